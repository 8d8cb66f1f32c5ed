// The toolkit side of cursors: the shape a cursor handle stands for (a
// system shape by its number, a resource cursor by its picture and hot
// spot), shown on the hosts of the layer's windows; the screen's one
// override shows over all of them.

#include "LayerInternal.h"
#include "Resources.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <map>

namespace {

bool overrideOn = false;

QCursor ShapeOf(HCURSOR cursor) {
    if (cursor == nullptr) {
        return QCursor(Qt::BlankCursor);
    }
    TResourceImage image;
    if (GetResourceCursorImage(cursor, image) && image.width > 0 && image.height > 0) {
        QImage picture(image.width, image.height, QImage::Format_ARGB32);
        for (int y = 0; y < image.height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < image.width; ++x) {
                row[x] = image.pixels[static_cast<size_t>(y * image.width + x)];
            }
        }
        return QCursor(QPixmap::fromImage(picture), image.hotspot.x, image.hotspot.y);
    }
    switch (reinterpret_cast<uintptr_t>(cursor)) {
    case 32513:
        return QCursor(Qt::IBeamCursor);
    case 32514:
        return QCursor(Qt::WaitCursor);
    case 32515:
        return QCursor(Qt::CrossCursor);
    case 32642:
        return QCursor(Qt::SizeFDiagCursor);
    case 32643:
        return QCursor(Qt::SizeBDiagCursor);
    case 32644:
        return QCursor(Qt::SizeHorCursor);
    case 32645:
        return QCursor(Qt::SizeVerCursor);
    case 32646:
        return QCursor(Qt::SizeAllCursor);
    case 32648:
        return QCursor(Qt::ForbiddenCursor);
    case 32649:
        return QCursor(Qt::PointingHandCursor);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

std::string NameOf(const QCursor& cursor) {
    switch (cursor.shape()) {
    case Qt::ArrowCursor:
        return "arrow";
    case Qt::IBeamCursor:
        return "ibeam";
    case Qt::WaitCursor:
        return "wait";
    case Qt::CrossCursor:
        return "cross";
    case Qt::SizeFDiagCursor:
        return "size-nwse";
    case Qt::SizeBDiagCursor:
        return "size-nesw";
    case Qt::SizeHorCursor:
        return "size-we";
    case Qt::SizeVerCursor:
        return "size-ns";
    case Qt::SizeAllCursor:
        return "size-all";
    case Qt::ForbiddenCursor:
        return "no";
    case Qt::PointingHandCursor:
        return "hand";
    case Qt::BlankCursor:
        return "none";
    case Qt::BitmapCursor: {
        const QPixmap pixmap = cursor.pixmap();
        char text[64];
        std::snprintf(text, sizeof text, "bitmap %dx%d at %d,%d", pixmap.width(), pixmap.height(),
                      cursor.hotSpot().x(), cursor.hotSpot().y());
        return text;
    }
    default:
        return "other";
    }
}

} // namespace

namespace winlayer {

void ShowCursorOnHosts(HCURSOR cursor) {
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    // Asked at every move of the mouse: the pictures are made once.
    static std::map<HCURSOR, QCursor> made;
    auto it = made.find(cursor);
    if (it == made.end()) {
        it = made.emplace(cursor, ShapeOf(cursor)).first;
    }
    const QCursor& shape = it->second;
    for (HWND top : Windows().topLevels) {
        auto* host = static_cast<QWidget*>(HostWidgetOf(top));
        if (host == nullptr) {
            continue;
        }
        const QCursor shown = host->cursor();
        if (shown.shape() != shape.shape() ||
            (shape.shape() == Qt::BitmapCursor &&
             shown.pixmap().cacheKey() != shape.pixmap().cacheKey())) {
            host->setCursor(shape);
        }
    }
}

void SetOverrideCursor(HCURSOR cursor, bool on) {
    if (QGuiApplication::instance() == nullptr) {
        return;
    }
    // One override at most: a new one replaces it, none removes it.
    if (!on) {
        if (overrideOn) {
            QGuiApplication::restoreOverrideCursor();
            overrideOn = false;
        }
        return;
    }
    if (overrideOn) {
        QGuiApplication::changeOverrideCursor(ShapeOf(cursor));
    } else {
        QGuiApplication::setOverrideCursor(ShapeOf(cursor));
        overrideOn = true;
    }
}

std::string HostCursorName(HWND top) {
    auto* host = static_cast<QWidget*>(HostWidgetOf(top));
    if (host == nullptr) {
        return std::string();
    }
    if (const QCursor* over = QGuiApplication::overrideCursor()) {
        return NameOf(*over);
    }
    return NameOf(host->cursor());
}

} // namespace winlayer
