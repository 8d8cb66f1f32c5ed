// Files dropped from the desktop: the toolkit's drags over a host are
// answered by the window under the pointer that accepts files (or the
// nearest parent that does), and a drop becomes a posted WM_DROPFILES
// carrying the files' names as the file system's bytes.

#include "Drop_p.h"
#include "LayerInternal.h"
#include "ShellAPI.h"

#include <QByteArray>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

using namespace winlayer;

namespace {

struct DropRecord {
    std::vector<std::string> files;
    POINT point{0, 0};
    bool inClient = false;
};

struct DropTable {
    std::unordered_map<uintptr_t, DropRecord> records;
    // Handles are never used twice, so a stale one finds nothing.
    uintptr_t next = 0xD000;
};

DropTable& Drops() {
    // Outlives every queued message whose payload still lets a drop go.
    static auto* table = new DropTable;
    return *table;
}

const DropRecord* Lookup(HDROP drop) {
    auto it = Drops().records.find(reinterpret_cast<uintptr_t>(drop));
    return it != Drops().records.end() ? &it->second : nullptr;
}

// Lets its drop go when the message's dispatch is over (or the message is
// dropped unseen), unless DragFinish did so before.
class DropRelease {
public:
    explicit DropRelease(uintptr_t id) : id_(id) {}
    ~DropRelease() { Drops().records.erase(id_); }
    DropRelease(const DropRelease&) = delete;
    DropRelease& operator=(const DropRelease&) = delete;

private:
    uintptr_t id_;
};

// A URL naming a file of this machine: its path's bytes, percent-decoded,
// exactly as the file system has them.
bool LocalFileName(const QUrl& url, std::string& name) {
    if (!url.isValid() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        return false;
    }
    const QByteArray bytes =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (bytes.isEmpty() || bytes.front() != '/' || bytes.contains('\0')) {
        return false;
    }
    name.assign(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return true;
}

std::vector<std::string> LocalFiles(const QMimeData* mime) {
    std::vector<std::string> files;
    if (mime == nullptr || !mime->hasUrls()) {
        return files;
    }
    for (const QUrl& url : mime->urls()) {
        std::string name;
        if (LocalFileName(url, name)) {
            files.push_back(std::move(name));
        }
    }
    return files;
}

// The window that takes files dropped at a screen point over `top`: the
// deepest one of top's there, or its nearest parent, that accepts files;
// null when none does or it cannot take input now. The desktop chose `top`
// by what the screen shows, so another top-level window the layer stacks
// above it does not take the drop.
HWND DropTarget(HWND top, POINT point) {
    HWND hit = WindowFromPointIn(top, point);
    if (hit == nullptr) {
        return nullptr;
    }
    for (HWND h = hit; h != nullptr;) {
        const WindowRecord* w = Find(h);
        if (w == nullptr) {
            return nullptr;
        }
        if ((w->exStyle & WS_EX_ACCEPTFILES) != 0) {
            return IsWindowEnabled(h) && IsWindowEnabled(top) ? h : nullptr;
        }
        if ((w->style & WS_CHILD) == 0) {
            return nullptr;
        }
        h = w->parent;
    }
    return nullptr;
}

void Answer(QDropEvent* e, bool take) {
    if (!take) {
        e->setDropAction(Qt::IgnoreAction);
        e->ignore();
        return;
    }
    // The files are read where they are, never moved away.
    e->setDropAction((e->possibleActions() & Qt::CopyAction) != 0 ? Qt::CopyAction
                                                                  : e->proposedAction());
    e->accept();
}

} // namespace

namespace winlayer {

bool HostDragEvent(HWND top, QEvent* event, POINT point) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        Answer(e, !LocalFiles(e->mimeData()).empty() && DropTarget(top, point) != nullptr);
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        Answer(e, false);
        const HWND target = DropTarget(top, point);
        std::vector<std::string> files = LocalFiles(e->mimeData());
        if (target == nullptr || files.empty()) {
            return true;
        }
        DropTable& table = Drops();
        const uintptr_t id = table.next++;
        DropRecord record;
        record.files = std::move(files);
        record.point = point;
        ScreenToClient(target, &record.point);
        RECT client{};
        GetClientRect(target, &client);
        record.inClient = client.Contains(record.point);
        table.records[id] = std::move(record);
        auto release = std::make_shared<DropRelease>(id);
        if (!PostMessageWithPayload(target, WM_DROPFILES, id, std::move(release))) {
            return true; // the record went with the refused payload
        }
        Answer(e, true);
        return true;
    }
    default:
        return false;
    }
}

} // namespace winlayer

void DragAcceptFiles(HWND hwnd, BOOL accept) {
    RequireUIThread("DragAcceptFiles");
    const LONG ex = GetWindowLongA(hwnd, GWL_EXSTYLE);
    const LONG want = accept ? (ex | static_cast<LONG>(WS_EX_ACCEPTFILES))
                             : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES));
    if (want != ex) {
        SetWindowLongA(hwnd, GWL_EXSTYLE, want);
    }
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
    RequireUIThread("DragQueryFile");
    const DropRecord* record = Lookup(drop);
    if (record == nullptr) {
        return 0;
    }
    if (index == 0xFFFFFFFFu) {
        return static_cast<UINT>(record->files.size());
    }
    if (index >= record->files.size()) {
        return 0;
    }
    const std::string& name = record->files[index];
    if (buffer == nullptr) {
        return static_cast<UINT>(name.size());
    }
    if (size == 0) {
        return 0;
    }
    const std::size_t n = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    RequireUIThread("DragQueryPoint");
    const DropRecord* record = Lookup(drop);
    if (record == nullptr || point == nullptr) {
        return FALSE;
    }
    *point = record->point;
    return record->inClient ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
    RequireUIThread("DragFinish");
    Drops().records.erase(reinterpret_cast<uintptr_t>(drop));
}
