// Surfaces of top-level windows and the window contexts drawn on them:
// visible regions as Windows computes them, GetDC/GetDCEx, BeginPaint and
// EndPaint, scrolling, and the system metrics of the screen.

#include "Gdi_p.h"
#include "HeapAhead_p.h"
#include "Integration.h"
#include "LayerInternal.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QScreen>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

using namespace winlayer;

namespace {

// Declared ahead because MakeWindowDc needs it for the resolution of a context; the definition is
// with the screen metrics.
int Scale();

// What ReleaseDC needs to undo a context: the bitmap to delete and the window whose surface was
// drawn on. A null hwnd marks a context of the screen, for which no drawing is reported.
struct WindowDc {
    HWND hwnd = nullptr;
    HBITMAP bitmap = nullptr;
    bool whole = false; // device coordinates are window coordinates
};

struct PaintState {
    std::unordered_map<HWND, std::shared_ptr<QImage>> surfaces; // by top-level window
    std::unordered_map<HDC, WindowDc> dcs;
    bool listening = false;
};

// Surfaces alive, whoever holds them.
std::atomic<size_t> g_liveSurfaces{0};

// The count goes up here and down in the deleter, so a surface that has left the map still counts
// while a context holds it.
std::shared_ptr<QImage> NewSurface(int w, int h) {
    ++g_liveSurfaces;
    return std::shared_ptr<QImage>(new QImage(w, h, QImage::Format_RGB32), [](QImage* image) {
        delete image;
        --g_liveSurfaces;
    });
}

PaintState& P() {
    static PaintState p;
    return p;
}

QRegion RegionOf(HRGN rgn) {
    auto r = gdi::LookupRgn(rgn);
    // A handle that names no region gives an empty one, so intersecting with it leaves nothing to
    // draw.
    return r ? r->rgn : QRegion();
}

QRect RectOf(const WindowRecord& w) {
    return QRect(w.rect.Left, w.rect.Top, w.rect.Width(), w.rect.Height());
}

// Registers the destroy listener once, however often SurfaceFor calls this. The listener drops the
// map's share of the surface; an open context keeps its own share and can go on drawing.
void Listen() {
    PaintState& p = P();
    if (p.listening) {
        return;
    }
    p.listening = true;
    FixAllocatorThresholds();
    DestroyListeners().push_back([](HWND hwnd) { P().surfaces.erase(hwnd); });
}

// The surface of a top-level window, made or resized to the window's size
// less the window manager's allowance (what it held is kept where it still
// fits).
std::shared_ptr<QImage> SurfaceFor(WindowRecord& top) {
    Listen();
    const RECT d = DecorationInsets(top);
    // At least one pixel each way, even for a window of zero size. MakeWindowDc clamps to width()
    // - 1 and height() - 1, which must not be negative.
    const int w = std::max(top.rect.Width() - d.Left - d.Right, 1);
    const int h = std::max(top.rect.Height() - d.Top - d.Bottom, 1);
    std::shared_ptr<QImage>& s = P().surfaces[top.handle];
    if (!s || s->width() != w || s->height() != h) {
        auto fresh = NewSurface(w, h);
        // White first, so that parts a larger window gains have defined pixels. Growing from
        // 100x50 to 120x60 keeps the old 100x50 block and leaves 20 columns and 10 rows white.
        fresh->fill(0xFFFFFFFFu);
        if (s) {
            const int cw = std::min(w, s->width());
            const int ch = std::min(h, s->height());
            for (int y = 0; y < ch; ++y) {
                std::memcpy(fresh->scanLine(y), s->constScanLine(y), static_cast<size_t>(cw) * 4);
            }
        }
        // `s` refers to the map's entry, so this replaces the stored surface. Contexts made
        // earlier still draw on the old image, and what they draw from now on does not reach the
        // new one.
        s = std::move(fresh);
    }
    return s;
}

// The top-level window of w, and where w's client area (its whole window
// with `whole`) begins on that window's surface.
WindowRecord* RootOf(WindowRecord& w, POINT& originInRoot, bool whole = false) {
    WindowRecord* r = &w;
    originInRoot = whole ? POINT{0, 0} : POINT{w.client.Left, w.client.Top};
    while (r->parent != nullptr) {
        WindowRecord* p = Find(r->parent);
        if (p == nullptr) {
            break;
        }
        // A child's rectangle is relative to its parent's client area, so each step adds the
        // child's position and the parent's client offset. A child at (10, 20) in a parent whose
        // client area starts at (4, 23) moves the origin by (14, 43).
        originInRoot.x += r->rect.Left + p->client.Left;
        originInRoot.y += r->rect.Top + p->client.Top;
        r = p;
    }
    // The surface leaves out the window manager's allowance, so its left and top come off. The
    // origin can turn negative, which MakeWindowDc and CaptureWindow both allow for.
    const RECT d = DecorationInsets(*r);
    originInRoot.x -= d.Left;
    originInRoot.y -= d.Top;
    return r;
}

bool UnderLock(const WindowRecord& w) {
    const HWND locked = LockedWindow();
    if (locked == nullptr) {
        return false;
    }
    // A lock on a window also covers its descendants, so the walk goes from the window itself up
    // to its top-level window.
    for (const WindowRecord* r = &w; r != nullptr;
         r = r->parent != nullptr ? Find(r->parent) : nullptr) {
        if (r->handle == locked) {
            return true;
        }
    }
    return false;
}

// The visible region of a window in its client coordinates (its window
// coordinates with `whole`).
QRegion VisibleRegion(WindowRecord& w, bool clipChildren, bool clipSiblings, bool whole = false) {
    if (!IsVisibleChain(w)) {
        return QRegion();
    }
    // Worked out in window coordinates.
    const QPoint co(w.client.Left, w.client.Top);
    QRegion r = whole ? QRegion(0, 0, w.rect.Width(), w.rect.Height())
                      : QRegion(QRect(co, QSize(ClientWidth(w), ClientHeight(w))));
    // The window region is in window coordinates, which is why the work is done in them and moved
    // to client coordinates at the end.
    if (w.windowRgn != nullptr) {
        r &= RegionOf(w.windowRgn);
    }
    if (clipChildren) {
        for (HWND c : w.children) {
            WindowRecord* cr = Find(c);
            if (cr != nullptr && (cr->style & WS_VISIBLE) != 0) {
                if (cr->windowRgn == nullptr) {
                    const QRect cover = RectOf(*cr).translated(co);
                    if (cover.intersects(r.boundingRect())) {
                        r -= QRegion(cover);
                    }
                    continue;
                }
                // The child's region starts at the child's own corner. It is moved first to the
                // child's place in the client area and then by the client offset into w's window
                // coordinates. Outside its region the child covers nothing.
                r -= RegionOf(cr->windowRgn).translated(cr->rect.Left, cr->rect.Top).translated(co);
            }
        }
    }
    // Up the parent chain: the parents' client areas bound the window, and
    // siblings above clip it where WS_CLIPSIBLINGS asks for it.
    WindowRecord* cur = &w;
    QPoint offset(0, 0); // cur's window origin in w's window coordinates
    bool siblings = clipSiblings;
    while (cur->parent != nullptr) {
        WindowRecord* p = Find(cur->parent);
        if (p == nullptr) {
            break;
        }
        // Where the parent's client area begins, in w's window coordinates. For a child at (10,
        // 20) it is (-10, -20); if the parent's client area starts at (4, 23) in its window, the
        // next offset is (-14, -43).
        const QPoint parentClient = offset - QPoint(cur->rect.Left, cur->rect.Top);
        if (siblings) {
            for (HWND s : p->children) {
                // The children are listed from the top down, so those before `cur` lie above it
                // and the ones after it cannot cover it.
                if (s == cur->handle) {
                    break;
                }
                WindowRecord* sr = Find(s);
                if (sr == nullptr || (sr->style & WS_VISIBLE) == 0) {
                    continue;
                }
                // Most siblings of a form's controls lie clear of the window:
                // nothing to take away, and no region made for it.
                const QRect above = RectOf(*sr).translated(parentClient);
                if (above.intersects(r.boundingRect())) {
                    r -= QRegion(above);
                }
            }
        }
        r &= QRegion(QRect(parentClient, QSize(ClientWidth(*p), ClientHeight(*p))));
        offset = parentClient - QPoint(p->client.Left, p->client.Top);
        cur = p;
        // The caller's choice holds for the window itself; from here on each ancestor's own style
        // decides whether its siblings clip.
        siblings = (cur->style & WS_CLIPSIBLINGS) != 0;
    }
    // The window manager's allowance of the top-level window is not drawn.
    const RECT d = DecorationInsets(*cur);
    if (d.Left != 0 || d.Top != 0 || d.Right != 0 || d.Bottom != 0) {
        r &= QRegion(
            QRect(offset + QPoint(d.Left, d.Top), QSize(cur->rect.Width() - d.Left - d.Right,
                                                        cur->rect.Height() - d.Top - d.Bottom)));
    }
    return whole ? r : r.translated(-co);
}

HDC MakeWindowDc(WindowRecord& w, const QRegion& visible, bool whole = false) {
    POINT origin;
    WindowRecord* root = RootOf(w, origin, whole);
    std::shared_ptr<QImage> surface = SurfaceFor(*root);
    // The context's bitmap is the surface seen from the window's origin, so
    // device coordinates are client coordinates.
    const int sx = std::clamp<int>(origin.x, 0, surface->width() - 1);
    const int sy = std::clamp<int>(origin.y, 0, surface->height() - 1);
    // The view borrows the surface's pixels without copying them. This extra share, freed by the
    // image's cleanup function, keeps them alive if the surface is replaced or the window
    // destroyed while the context is open.
    auto* keep = new std::shared_ptr<QImage>(surface);
    QImage view(
        surface->bits() + static_cast<qsizetype>(sy) * surface->bytesPerLine() + sx * 4,
        surface->width() - sx, surface->height() - sy, surface->bytesPerLine(),
        QImage::Format_RGB32,
        [](void* info) { delete static_cast<std::shared_ptr<QImage>*>(info); }, keep);
    auto bmp = std::make_shared<gdi::BitmapObj>();
    bmp->width = view.width();
    bmp->height = view.height();
    bmp->bpp = 32;
    bmp->img = std::move(view);
    HBITMAP bh = static_cast<HBITMAP>(gdi::G().table.Add(bmp));
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bh);
    auto obj = gdi::LookupDc(dc);
    // A window placed left of or above the surface keeps its coordinates.
    const QPoint shift(origin.x - sx, origin.y - sy);
    obj->st.org = POINT{shift.x(), shift.y()};
    obj->hasSystemClip = true;
    // The region arrives in the window's coordinates and gets the same shift as the origin, so the
    // clip and the drawing agree in the bitmap's coordinates.
    obj->systemClip = visible.translated(shift);
    obj->dpi = 96 * Scale();
    gdi::ClipChanged(*obj);
    // ReleaseDC accepts contexts recorded here, so each one must go back through it to free both
    // the context and its bitmap.
    P().dcs[dc] = WindowDc{w.handle, bh, whole};
    return dc;
}

HBRUSH ClassBrush(const WindowRecord& w, bool& owned) {
    owned = false;
    HBRUSH b = w.cls->wc.hbrBackground;
    const uintptr_t v = reinterpret_cast<uintptr_t>(b);
    // Small values are not handles: 6 means system colour 5. A brush made for such a value belongs
    // to the caller, which `owned` reports; a real class brush must not be deleted.
    if (v != 0 && v <= 31) {
        // A system colour index + 1.
        owned = true;
        return CreateSolidBrush(GetSysColor(static_cast<int>(v) - 1));
    }
    return b;
}

} // namespace

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    RequireUIThread("GetDCEx");
    // With either of these flags the function takes over the caller's region and deletes it on
    // each way out, failures included. Without them the region stays the caller's.
    auto dropClip = [&] {
        if (clip != nullptr && (flags & (DCX_EXCLUDERGN | DCX_INTERSECTRGN)) != 0) {
            DeleteObject(clip);
        }
    };
    if (hwnd == nullptr) {
        // The screen: a context to measure with.
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bh = CreateCompatibleBitmap(nullptr, 1, 1);
        SelectObject(dc, bh);
        P().dcs[dc] = WindowDc{nullptr, bh};
        dropClip();
        return dc;
    }
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        dropClip();
        return nullptr;
    }
    QRegion visible;
    const bool whole = (flags & DCX_WINDOW) != 0;
    // Clips to the parent's visible area instead of the window's, so drawing may go beyond the
    // window. The parent's client coordinates are moved to the child's: for a child at (10, 20)
    // whose client area starts at (2, 2), the parent's (12, 22) becomes (0, 0).
    if ((flags & DCX_PARENTCLIP) != 0 && w->parent != nullptr && Find(w->parent) != nullptr) {
        WindowRecord* p = Find(w->parent);
        visible = VisibleRegion(*p, false, (p->style & WS_CLIPSIBLINGS) != 0)
                      .translated(-w->rect.Left - (whole ? 0 : w->client.Left),
                                  -w->rect.Top - (whole ? 0 : w->client.Top));
    } else {
        // A flag can add clipping that the style lacks, but leaving it out does not remove
        // clipping that the style asks for.
        const bool children = (flags & DCX_CLIPCHILDREN) != 0 || (w->style & WS_CLIPCHILDREN) != 0;
        const bool siblings = (flags & DCX_CLIPSIBLINGS) != 0 || (w->style & WS_CLIPSIBLINGS) != 0;
        visible = VisibleRegion(*w, children, siblings, whole);
    }
    // The caller still gets a valid context, with an empty clip, so its drawing has no effect
    // while the lock lasts.
    if (UnderLock(*w) && (flags & DCX_LOCKWINDOWUPDATE) == 0) {
        visible = QRegion();
    }
    // If both flags are given, intersecting wins. The region must be read before dropClip deletes
    // it.
    if (clip != nullptr) {
        if ((flags & DCX_INTERSECTRGN) != 0) {
            visible &= RegionOf(clip);
        } else if ((flags & DCX_EXCLUDERGN) != 0) {
            visible -= RegionOf(clip);
        }
    }
    dropClip();
    return MakeWindowDc(*w, visible, whole);
}

HDC GetDC(HWND hwnd) {
    RequireUIThread("GetDC");
    return GetDCEx(hwnd, nullptr, 0);
}

HDC GetWindowDC(HWND hwnd) {
    RequireUIThread("GetWindowDC");
    // The whole window, its non-client area included; device coordinates
    // are window coordinates.
    return GetDCEx(hwnd, nullptr, DCX_WINDOW | DCX_CLIPSIBLINGS);
}

int ReleaseDC(HWND, HDC dc) {
    RequireUIThread("ReleaseDC");
    // The window handle passed in is ignored; the record tells which window the context belongs
    // to. An unknown context, or one already released, gives 0 and nothing is deleted.
    auto it = P().dcs.find(dc);
    if (it == P().dcs.end()) {
        return 0;
    }
    const HBITMAP bitmap = it->second.bitmap;
    const HWND owner = it->second.hwnd;
    const bool it_whole = it->second.whole;
    P().dcs.erase(it);
    // The host shows what the context could have drawn.
    if (auto obj = gdi::LookupDc(dc); obj && owner != nullptr && obj->hasSystemClip) {
        if (WindowRecord* w = Find(owner)) {
            POINT origin;
            WindowRecord* root = RootOf(*w, origin, it_whole);
            // From bitmap to surface coordinates: subtracting the context's origin gives window or
            // client coordinates, and adding the window's origin gives the place on the surface.
            // With an origin of 14 and no shift, a clip starting at 3 is reported from 17.
            const QRect box = obj->systemClip.boundingRect().translated(origin.x - obj->st.org.x,
                                                                        origin.y - obj->st.org.y);
            // QRect::right() and bottom() name the last pixel inside, while RECT ends one past it,
            // hence the + 1 here and in the other conversions.
            if (!box.isEmpty()) {
                Toolkit().SurfaceDrawn(
                    root->handle, RECT(box.left(), box.top(), box.right() + 1, box.bottom() + 1));
            }
        }
    }
    // The context goes first, because the bitmap is still selected into it.
    DeleteDC(dc);
    DeleteObject(bitmap);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    RequireUIThread("BeginPaint");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || paint == nullptr) {
        return nullptr;
    }
    // An invalid frame is painted first.
    PaintFrameIfDirty(hwnd);
    // Painting the frame can run the window's own code, so the record is looked up again before
    // use.
    if ((w = Find(hwnd)) == nullptr) {
        return nullptr;
    }
    // A copy of the region, taken before its handle is deleted below.
    QRegion update = w->updateRgn != nullptr ? RegionOf(w->updateRgn) : QRegion();
    const bool erase = w->eraseNeeded;
    // Emptied before anything is painted: what the painting invalidates
    // again is painted once more.
    if (w->updateRgn != nullptr) {
        DeleteObject(w->updateRgn);
        w->updateRgn = nullptr;
    }
    w->eraseNeeded = false;
    const bool children = (w->style & WS_CLIPCHILDREN) != 0;
    const bool siblings = (w->style & WS_CLIPSIBLINGS) != 0;
    QRegion visible = VisibleRegion(*w, children, siblings) & update;
    if (UnderLock(*w)) {
        visible = QRegion();
    }
    *paint = PAINTSTRUCT{};
    paint->hdc = MakeWindowDc(*w, visible);
    // The box comes from the update region and not from the clip, so a window covered by others,
    // or locked, still learns which part was invalid.
    const QRect box = update.boundingRect() & QRect(0, 0, ClientWidth(*w), ClientHeight(*w));
    paint->rcPaint =
        box.isEmpty() ? RECT() : RECT(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
    paint->fErase = TRUE;
    if (erase) {
        // The context is already in `paint` when the message goes out. A nonzero reply says the
        // background has been erased and clears fErase; zero leaves the erasing to the caller.
        paint->fErase =
            SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
    }
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    RequireUIThread("EndPaint");
    if (paint == nullptr) {
        return FALSE;
    }
    // Releasing the context is what reports the drawing to the host. The update region is left
    // alone, so anything invalidated since BeginPaint stays pending.
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

namespace winlayer {

LRESULT DefaultPaintMessage(WindowRecord& w, UINT msg, WPARAM wParam) {
    // A window that does not handle WM_PAINT still needs this pair: BeginPaint empties the update
    // region and sends WM_ERASEBKGND. Without it the same area would stay invalid.
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        BeginPaint(w.handle, &ps);
        EndPaint(w.handle, &ps);
        return 0;
    }
    // WM_ERASEBKGND: the class brush over the client area.
    bool owned = false;
    HBRUSH brush = ClassBrush(w, owned);
    // With no class brush nothing is erased, and the 0 makes BeginPaint leave fErase set.
    if (brush == nullptr) {
        return 0;
    }
    RECT r(0, 0, ClientWidth(w), ClientHeight(w));
    FillRect(reinterpret_cast<HDC>(wParam), &r, brush);
    if (owned) {
        DeleteObject(brush);
    }
    return 1;
}

std::vector<RECT> VisibleRects(HWND hwnd) {
    std::vector<RECT> out;
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return out;
    }
    // Layer windows above or inside a native show through it.
    const QRegion r = VisibleRegion(*w, true, true);
    for (const QRect& rc : r) {
        out.push_back(RECT(rc.left(), rc.top(), rc.right() + 1, rc.bottom() + 1));
    }
    return out;
}

std::vector<RECT> VisibleWindowRects(HWND hwnd) {
    std::vector<RECT> out;
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return out;
    }
    for (const QRect& rc : VisibleRegion(*w, true, true, true)) {
        out.push_back(RECT(rc.left(), rc.top(), rc.right() + 1, rc.bottom() + 1));
    }
    return out;
}

PaintingResources LivePaintingResources() {
    PaintingResources r;
    r.windowDcs = P().dcs.size();
    r.gdiObjects = gdi::G().table.LiveCount();
    r.surfaces = g_liveSurfaces.load();
    return r;
}

bool SurfaceOf(HWND top, SurfaceView& view) {
    // Looks up without creating, so a window not yet drawn on gives false. The view borrows the
    // pixels and takes no share: it must not be used after the surface is resized or the window
    // destroyed.
    auto it = P().surfaces.find(top);
    if (it == P().surfaces.end() || !it->second) {
        return false;
    }
    const QImage& img = *it->second;
    view.bits = img.constBits();
    view.width = img.width();
    view.height = img.height();
    view.bytesPerLine = static_cast<int>(img.bytesPerLine());
    return true;
}

// Test kit: a copy of what the window shows on its surface.
bool CaptureWindow(HWND hwnd, std::vector<uint32_t>& pixels, int& width, int& height, bool whole) {
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return false;
    }
    POINT origin;
    WindowRecord* root = RootOf(*w, origin, whole);
    std::shared_ptr<QImage> s = SurfaceFor(*root);
    width = whole ? w->rect.Width() : ClientWidth(*w);
    height = whole ? w->rect.Height() : ClientHeight(*w);
    // Starts out white, so pixels that fall outside the surface stay white. The mask in the loop
    // drops the unused top byte, which lets callers compare plain colour values.
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFF);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = origin.x + x;
            const int sy = origin.y + y;
            if (sx >= 0 && sy >= 0 && sx < s->width() && sy < s->height()) {
                pixels[static_cast<size_t>(y) * width + x] = s->pixel(sx, sy) & 0xFFFFFF;
            }
        }
    }
    if (!whole) {
        Toolkit().ComposeNatives(hwnd, pixels, width, height);
    }
    Toolkit().ComposeWindowBars(hwnd, pixels, width, height, whole);
    return true;
}

POINT ClientOriginOnSurface(HWND hwnd) {
    POINT origin{0, 0};
    if (WindowRecord* w = Find(hwnd)) {
        RootOf(*w, origin);
    }
    return origin;
}

} // namespace winlayer

// ---------------------------------------------------------------------------
// Scrolling

BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
              RECT* update) {
    RequireUIThread("ScrollDC");
    auto obj = gdi::LookupDc(dc);
    // Scrolling moves pixels within the selected bitmap, so a context without one has nothing to
    // move.
    if (!obj || !obj->st.bitmap || obj->st.bitmap->img.isNull()) {
        return FALSE;
    }
    QImage& img = obj->st.bitmap->img;
    const QPoint org(obj->st.org.x, obj->st.org.y);
    // Both rectangles arrive in the context's coordinates and are moved to the bitmap's. Without a
    // scroll rectangle the whole bitmap is the source; without a clip the source bounds itself.
    QRect src =
        scroll != nullptr
            ? QRect(scroll->Left, scroll->Top, scroll->Width(), scroll->Height()).translated(org)
            : QRect(QPoint(0, 0), img.size());
    QRect bound = clip != nullptr
                      ? QRect(clip->Left, clip->Top, clip->Width(), clip->Height()).translated(org)
                      : src;
    QRegion area = QRegion(src & bound);
    if (obj->hasSystemClip) {
        area &= obj->systemClip;
    }
    const QRegion moved =
        area.translated(dx, dy) & QRegion(bound) & area.united(area.translated(dx, dy));
    // Every moved pixel comes from inside the area: rows are copied whole
    // from a copy of the source box.
    const QRect inside = img.rect() & img.rect().translated(dx, dy);
    const QRect sourceBox = moved.translated(-dx, -dy).boundingRect() & img.rect();
    // Source and target usually overlap, so reading from the image itself could pick up pixels
    // already overwritten. Copying just the source box keeps it cheap, and the box's corner is
    // subtracted when rows are read.
    const QImage before = img.copy(sourceBox);
    const int depth = img.depth() / 8;
    for (const QRect& whole : moved) {
        const QRect r = whole & inside;
        if (r.isEmpty()) {
            continue;
        }
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // Target pixel (x, y) comes from (x - dx, y - dy). With dy = -10, row 0 is filled from
            // row 10.
            const uchar* from = before.constScanLine(y - dy - sourceBox.top()) +
                                static_cast<qsizetype>(r.left() - dx - sourceBox.left()) * depth;
            std::memcpy(img.scanLine(y) + static_cast<qsizetype>(r.left()) * depth, from,
                        static_cast<size_t>(r.width()) * static_cast<size_t>(depth));
        }
    }
    // What the move uncovered: the area minus what was filled from inside it.
    const QRegion filled = area.translated(dx, dy) & area;
    const QRegion uncovered = (area - filled).translated(-org);
    if (updateRgn != nullptr) {
        if (auto r = gdi::LookupRgn(updateRgn)) {
            r->rgn = uncovered;
        }
    }
    if (update != nullptr) {
        const QRect b = uncovered.boundingRect();
        *update = b.isEmpty() ? RECT() : RECT(b.left(), b.top(), b.right() + 1, b.bottom() + 1);
    }
    return TRUE;
}

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN updateRgn,
                   RECT* update, UINT flags) {
    RequireUIThread("ScrollWindowEx");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr) {
        return ERROR;
    }
    HDC dc = GetDCEx(hwnd, nullptr, DCX_CLIPCHILDREN | DCX_CLIPSIBLINGS);
    HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
    ScrollDC(dc, dx, dy, scroll, clip, uncovered, nullptr);
    ReleaseDC(hwnd, dc);
    // Releasing the context calls out to the host, so the window is looked up again before its
    // record is used.
    if ((w = Find(hwnd)) == nullptr) {
        DeleteObject(uncovered);
        return ERROR;
    }
    // The part of the update region that moved moves along.
    if (w->updateRgn != nullptr) {
        OffsetRgn(w->updateRgn, dx, dy);
    }
    if ((flags & SW_SCROLLCHILDREN) != 0) {
        // Works on a copy of the list and looks each child up again, because moving a child can
        // run code that changes the list or destroys windows. The zero sizes are ignored under
        // SWP_NOSIZE.
        for (HWND c : std::vector<HWND>(w->children)) {
            if (WindowRecord* cr = Find(c)) {
                SetWindowPos(c, nullptr, cr->rect.Left + dx, cr->rect.Top + dy, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
            }
        }
    }
    // SW_ERASE has an effect only together with SW_INVALIDATE. Without the latter the caller must
    // repaint the uncovered part from the region or box handed back.
    if ((flags & SW_INVALIDATE) != 0) {
        RedrawWindow(hwnd, nullptr, uncovered,
                     RDW_INVALIDATE | ((flags & SW_ERASE) != 0 ? RDW_ERASE : 0) | RDW_ALLCHILDREN);
    }
    if (updateRgn != nullptr) {
        CombineRgn(updateRgn, uncovered, nullptr, RGN_COPY);
    }
    RECT box{};
    // The result tells the kind of the uncovered region, so the caller can see from it whether
    // anything needs painting.
    const int type = GetRgnBox(uncovered, &box);
    if (update != nullptr) {
        *update = box;
    }
    DeleteObject(uncovered);
    return type;
}

// ---------------------------------------------------------------------------
// Metrics of the screen

namespace {

// Rounds the screen's ratio to a whole factor of at least 1: 1.25 gives 1 and 1.5 gives 2. Each
// call also refreshes the screen resolution that the drawing code keeps, 96 or a multiple of it.
int Scale() {
    int s = 1;
    if (QGuiApplication::instance() != nullptr && QGuiApplication::primaryScreen() != nullptr) {
        s = std::max(
            1, static_cast<int>(std::lround(QGuiApplication::primaryScreen()->devicePixelRatio())));
    }
    gdi::G().screenDpi.store(96 * s, std::memory_order_relaxed);
    return s;
}

std::optional<RECT>& WorkAreaOverride() {
    static std::optional<RECT> area;
    return area;
}

QRect ScreenRect(bool work) {
    // An override is returned as it was set, without scaling, so it must be given in device
    // pixels.
    if (work && WorkAreaOverride()) {
        const RECT& a = *WorkAreaOverride();
        return QRect(a.Left, a.Top, a.Right - a.Left, a.Bottom - a.Top);
    }
    QScreen* screen =
        QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    if (screen == nullptr) {
        return QRect(0, 0, 1920, 1080);
    }
    const QRect r = work ? screen->availableGeometry() : screen->geometry();
    // Qt reports sizes in logical units, and the exact ratio turns them into device pixels:
    // 1280x720 at 1.5 becomes 1920x1080. Scale() would round that ratio to 2.
    const double s = screen->devicePixelRatio();
    return QRect(static_cast<int>(std::lround(r.x() * s)), static_cast<int>(std::lround(r.y() * s)),
                 static_cast<int>(std::lround(r.width() * s)),
                 static_cast<int>(std::lround(r.height() * s)));
}

} // namespace

int GetSystemMetrics(int index) {
    RequireUIThread("GetSystemMetrics");
    // The fixed sizes below are for 96 dpi and are multiplied by this factor. The screen sizes are
    // already in device pixels and must not be scaled again.
    const int s = Scale();
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
        return ScreenRect(false).width();
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN:
        return ScreenRect(false).height();
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1 * s;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return 2 * s;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3 * s;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4 * s;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return 19 * s;
    case SM_CYSMCAPTION:
        return 16 * s;
    case SM_CXSIZE:
    case SM_CYSIZE:
    case SM_CXMENUSIZE: // the menu bar's buttons are the caption's
    case SM_CYMENUSIZE:
        return 18 * s;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return 16 * s;
    case SM_CXDRAG:
    case SM_CYDRAG:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4 * s;
    case SM_CXICON:
    case SM_CYICON:
        return 32 * s;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16 * s;
    case SM_SWAPBUTTON:
        return 0; // the buttons as they are
    default:
        return 0;
    }
}

namespace {

// The desktop's font of captions, menus, status bars and messages.
LOGFONTA SystemFont(int s, bool bold) {
    LOGFONTA font{};
    // A negative height asks for a character height rather than a cell height. At a scale of 2 it
    // is -22.
    font.lfHeight = -11 * s;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed structure, so the name stays
    // terminated.
    std::strncpy(font.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
    return font;
}

} // namespace

BOOL SystemParametersInfoA(UINT action, UINT, void* value, UINT) {
    RequireUIThread("SystemParametersInfo");
    if (value == nullptr) {
        return FALSE;
    }
    if (action == SPI_GETWORKAREA) {
        const QRect r = ScreenRect(true);
        *static_cast<RECT*>(value) =
            RECT(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        return TRUE;
    }
    if (action == SPI_GETDRAGFULLWINDOWS) {
        *static_cast<BOOL*>(value) = TRUE;
        return TRUE;
    }
    if (action == SPI_GETNONCLIENTMETRICS) {
        auto* m = static_cast<NONCLIENTMETRICSA*>(value);
        // The caller must set cbSize before the call; another size means a different layout, and
        // nothing is written.
        if (m->cbSize != sizeof(NONCLIENTMETRICSA)) {
            return FALSE;
        }
        const int s = Scale();
        m->iBorderWidth = 1 * s;
        m->iScrollWidth = m->iScrollHeight = 16 * s;
        m->iCaptionWidth = m->iCaptionHeight = 18 * s;
        m->lfCaptionFont = SystemFont(s, true);
        m->iSmCaptionWidth = m->iSmCaptionHeight = 15 * s;
        m->lfSmCaptionFont = SystemFont(s, false);
        m->iMenuWidth = m->iMenuHeight = 18 * s;
        m->lfMenuFont = m->lfStatusFont = m->lfMessageFont = SystemFont(s, false);
        return TRUE;
    }
    if (action == SPI_GETICONTITLELOGFONT) {
        *static_cast<LOGFONTA*>(value) = SystemFont(Scale(), false);
        return TRUE;
    }
    return FALSE;
}

namespace winlayer {

namespace {

void SendToTopLevels(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A handler may create or destroy top-level windows, so the loop runs over a copy and checks
    // each handle again. Windows created meanwhile do not get the message.
    for (HWND top : std::vector<HWND>(Windows().topLevels)) {
        if (Find(top) != nullptr) {
            SendMessageA(top, msg, wParam, lParam);
        }
    }
}

} // namespace

void WorkAreaChanged() {
    // Dropped before the message goes out, so a handler that asks for the work area gets the
    // screen's own.
    WorkAreaOverride().reset();
    SendToTopLevels(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
}

void DisplayChanged() {
    const QRect r = ScreenRect(false);
    // The colour depth travels in wParam, the width in the low word of lParam and the height in
    // the high word.
    SendToTopLevels(WM_DISPLAYCHANGE, 32, MAKELPARAM(r.width(), r.height()));
}

void SystemColoursChanged() {
    SendToTopLevels(WM_SYSCOLORCHANGE, 0, 0);
}

void SetWorkArea(const RECT& area) {
    WorkAreaOverride() = area;
    SendToTopLevels(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
}

void ClearWorkArea() {
    // Unlike WorkAreaChanged, this tells no window about the change.
    WorkAreaOverride().reset();
}

} // namespace winlayer

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    RequireUIThread("MonitorFromPoint");
    // One monitor: the primary screen.
    const QRect r = ScreenRect(false);
    // Only MONITOR_DEFAULTTONULL can give null, and only for a point off the screen. Otherwise the
    // answer is the fixed value 1, a token that GetMonitorInfoA compares and that must not be
    // dereferenced.
    if (flags == MONITOR_DEFAULTTONULL && !r.contains(point.x, point.y)) {
        return nullptr;
    }
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1));
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
    RequireUIThread("GetMonitorInfo");
    if (monitor != reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(1)) || info == nullptr) {
        return FALSE;
    }
    const QRect r = ScreenRect(false);
    const QRect a = ScreenRect(true);
    // The ends are computed as start plus size because QRect::right() would be one pixel short: a
    // screen 1920 wide starting at 0 ends at 1920, not 1919.
    info->rcMonitor = RECT(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    info->rcWork = RECT(a.left(), a.top(), a.left() + a.width(), a.top() + a.height());
    info->dwFlags = MONITORINFOF_PRIMARY;
    return TRUE;
}
