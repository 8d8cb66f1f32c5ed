// "SysTabControl32": the tab strip on the toolkit's tab bar. The bar lies
// in the top (TCS_BOTTOM: bottom) row of a transparent container over the
// client area; the display area below it is the layer's, framed here, and
// whatever lies in it (a page control's sheets) are layer windows.

#include "CommCtrl.h"
#include "Natives_p.h"

#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>

#include <algorithm>
#include <cstring>
#include <vector>

namespace winlayer::natives {

namespace {

// What the strip knows beyond the toolkit's bar.
struct TabState {
    // Clears itself when the toolkit deletes the bar; StateOf then answers null although the entry
    // is still in the map.
    QPointer<QTabBar> bar;
    // Read from TCS_BOTTOM once, at creation; a later change of the window style does not move the
    // row.
    bool bottom = false;
    // No item is selected (TCM_SETCURSEL -1, or the selected one deleted);
    // the bar keeps showing its current tab, which a click then selects.
    bool none = false;
    // Set by MeasureRow; anything in client coordinates multiplies it by Scale() first.
    int rowHeight = 0; // logical pixels
    // Borrowed from the program: the strip draws from it but does not destroy it, and hands it
    // back when another list replaces it.
    HIMAGELIST images = nullptr;
    // One entry per tab in the bar's order, -1 for no image. Each insertion or removal of a tab
    // must change this, itemParams and the bar together, or later indexes read another tab's data.
    std::vector<int> itemImages;
    std::vector<LPARAM> itemParams;
};

// Pointers to an entry stay valid while other windows' strips are added or erased, because an
// unordered_map does not move its elements. Erasing the window's own entry ends them.
std::unordered_map<HWND, TabState>& Tabs() {
    static std::unordered_map<HWND, TabState> t;
    return t;
}

// Null for a window without a strip and for one whose bar is already gone. Callers ask again after
// sending a message, since the receiver may have destroyed the strip.
TabState* StateOf(HWND hwnd) {
    auto it = Tabs().find(hwnd);
    return it != Tabs().end() && it->second.bar ? &it->second : nullptr;
}

// The row of tabs, in device pixels of the client area.
RECT RowRect(HWND hwnd, const TabState& t) {
    RECT c{};
    GetClientRect(hwnd, &c);
    // With a row of 22 logical pixels and a scale of 2 the row is 44 high: in a client area 300
    // high it covers 0..44, or 256..300 at the bottom. The clamps keep it inside a client area
    // lower than the row.
    const int h = t.rowHeight * Scale();
    return t.bottom ? RECT(0, std::max(0, c.Bottom - h), c.Right, c.Bottom)
                    : RECT(0, 0, c.Right, std::min(c.Bottom, h));
}

// Device pixels between the strip's outer edge and the display area on each side; unlike the row
// height it is not multiplied by Scale().
constexpr int kFrameMargin = 4;

// Converts between the whole strip and its display area; larger goes from the display area
// outwards, and the two directions undo each other. With tabs on top and a row of 20 device
// pixels, 0,0,200,100 becomes 4,24,196,96 and, with larger, turns back into 0,0,200,100.
void AdjustRect(const TabState& t, bool larger, RECT& r) {
    const int h = t.rowHeight * Scale();
    const int m = kFrameMargin;
    if (larger) {
        r = t.bottom ? RECT(r.Left - m, r.Top - m, r.Right + m, r.Bottom + m + h)
                     : RECT(r.Left - m, r.Top - m - h, r.Right + m, r.Bottom + m);
    } else {
        r = t.bottom ? RECT(r.Left + m, r.Top + m, r.Right - m, r.Bottom - m - h)
                     : RECT(r.Left + m, r.Top + m + h, r.Right - m, r.Bottom - m);
    }
}

// The row keeps the height of a tab, with an icon when there is a list,
// even with no tab in it.
void MeasureRow(TabState& t) {
    // The probe tab below would otherwise emit currentChanged when it is added to an empty bar and
    // again when it is removed.
    QSignalBlocker block(t.bar);
    // Measured alone, so the bar must be empty or its tallest tab counts.
    const int at = t.bar->addTab(QStringLiteral("X"));
    if (t.images != nullptr) {
        // Only the icon's size matters to the measurement; the black fill just makes it a real
        // pixmap.
        QPixmap icon(t.bar->iconSize());
        icon.fill(Qt::black);
        t.bar->setTabIcon(at, QIcon(icon));
    }
    t.rowHeight = t.bar->sizeHint().height();
    // The probe was appended at the end, so taking it away shifts no other tab's index, and
    // itemImages and itemParams need no entry for it.
    t.bar->removeTab(at);
}

// The container over the client area keeps the bar in its row whenever
// the layer places it.
class TabArea : public QWidget {
public:
    // Copies of the TabState values, because resizeEvent has no window handle to look the state up
    // with. LayoutBar refreshes them, and until its first call bar is null and Layout does
    // nothing.
    QPointer<QTabBar> bar;
    bool bottom = false;
    int rowHeight = 0;

    void Layout() {
        if (bar) {
            // Works in logical pixels. A container 10 high with a row of 22 gives the bar y 0 and
            // height 10 in either placement.
            bar->setGeometry(0, bottom ? std::max(0, height() - rowHeight) : 0, width(),
                             std::min(height(), rowHeight));
        }
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        Layout();
    }
};

// Must follow each MeasureRow: the container keeps its own copy of the row height and would go on
// placing the bar by the old one.
void LayoutBar(Native& n, TabState& t) {
    if (auto* area = dynamic_cast<TabArea*>(n.widget.data())) {
        area->bar = t.bar;
        area->bottom = t.bottom;
        area->rowHeight = t.rowHeight;
        area->Layout();
    }
}

// Copies one image of the list into a toolkit icon, pixel by pixel. A missing list, an index out
// of range (such as the -1 of a tab without image) or an unknown size gives an empty icon, which
// clears the tab's picture.
QIcon IconOf(HIMAGELIST list, int index) {
    int cx = 0;
    int cy = 0;
    if (list == nullptr || index < 0 || index >= ImageList_GetImageCount(list) ||
        !ImageList_GetIconSize(list, &cx, &cy)) {
        return QIcon();
    }
    // The image over black, then its mask, read back through a memory
    // context.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(cx, cy, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, cx, cy};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
    QImage image(cx, cy, QImage::Format_ARGB32);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            // qRgb sets full opacity, so after this pass each pixel is opaque, including the black
            // background; the mask pass then cuts the background out.
            image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
        }
    }
    ImageList_Draw(list, index, dc, 0, 0, ILD_MASK);
    for (int y = 0; y < cy; ++y) {
        for (int x = 0; x < cx; ++x) {
            // White in the mask marks the transparent pixels. Judging by the mask rather than by
            // black keeps the black parts of the picture itself.
            if ((GetPixel(dc, x, y) & 0xFFFFFF) == 0xFFFFFF) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return QIcon(QPixmap::fromImage(image));
}

// Looks the image up again from the stored index, so it serves both a changed item and a changed
// list.
void ApplyIcon(TabState& t, int index) {
    if (index < 0 || index >= t.bar->count()) {
        return;
    }
    QSignalBlocker block(t.bar);
    t.bar->setTabIcon(index, IconOf(t.images, t.itemImages[static_cast<size_t>(index)]));
}

// Changes just the parts that item.mask names; the others keep their values. The index must be
// valid and the two vectors must already have an entry for it, as InsertItem and SetItem ensure.
void ApplyItem(TabState& t, int index, const TCITEMA& item) {
    QSignalBlocker block(t.bar);
    if ((item.mask & TCIF_TEXT) != 0) {
        t.bar->setTabText(index, TextOf(item.pszText));
    }
    if ((item.mask & TCIF_IMAGE) != 0) {
        // Stored before ApplyIcon, which reads the index from here. It is kept even without a
        // list, so a list set later finds it.
        t.itemImages[static_cast<size_t>(index)] = item.iImage;
        ApplyIcon(t, index);
    }
    if ((item.mask & TCIF_PARAM) != 0) {
        t.itemParams[static_cast<size_t>(index)] = item.lParam;
    }
}

// Use this rather than the bar's currentIndex wherever the program's view of the selection counts,
// since the bar still has a current tab while none is set.
int CurrentSelection(const TabState& t) {
    return t.none ? -1 : t.bar->currentIndex();
}

// The user's choice of a tab, by click or key: the parent may refuse it
// (TCN_SELCHANGING), and hears of it after (TCN_SELCHANGE).
void UserSelect(HWND hwnd, int index) {
    TabState* t = StateOf(hwnd);
    WindowRecord* w = Find(hwnd);
    // Choosing the selected tab again sends nothing. While none is set the selection is -1, so the
    // tab the bar still shows passes this test and can be chosen.
    if (t == nullptr || w == nullptr || index < 0 || index >= t->bar->count() ||
        index == CurrentSelection(*t)) {
        return;
    }
    // Copied before anything is sent, because the window record may be gone once the parent has
    // run.
    const HWND parent = w->parent;
    const auto id = static_cast<UINT_PTR>(w->id);
    if (parent != nullptr) {
        NMHDR changing{hwnd, id, TCN_SELCHANGING};
        // A nonzero answer refuses the change; the bar has not been touched yet, so there is
        // nothing to undo.
        if (SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(id),
                         reinterpret_cast<LPARAM>(&changing)) != 0) {
            return;
        }
    }
    // The parent may have changed or destroyed the strip meanwhile.
    if ((t = StateOf(hwnd)) == nullptr || index >= t->bar->count()) {
        return;
    }
    {
        QSignalBlocker block(t->bar);
        t->bar->setCurrentIndex(index);
    }
    t->none = false;
    // Sent after the bar and none are updated, so a parent that asks TCM_GETCURSEL from its
    // handler gets the new tab.
    if (parent != nullptr && Find(hwnd) != nullptr && Find(parent) != nullptr) {
        NMHDR change{hwnd, id, TCN_SELCHANGE};
        SendMessageA(parent, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&change));
    }
}

void PaintDisplayArea(HWND hwnd, const TabState& t) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c{};
    GetClientRect(hwnd, &c);
    // Fills the whole client area, which is why WM_ERASEBKGND can answer 1 without painting.
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    const RECT row = RowRect(hwnd, t);
    RECT frame = t.bottom ? RECT(c.Left, c.Top, c.Right, row.Top)
                          : RECT(c.Left, row.Bottom, c.Right, c.Bottom);
    // Empty when the client area is no higher than the row: the row then ends at the client's edge
    // and no room is left to frame.
    if (frame.Right > frame.Left && frame.Bottom > frame.Top) {
        DrawEdge(dc, &frame, EDGE_RAISED, BF_RECT);
    }
    EndPaint(hwnd, &ps);
}

// Which part of which tab lies under a point of the bar: the tab's index
// (-1 for none) and TCHT_ flags. The parts are where the toolkit's style
// lays them out: the icon before the text, the text centred in the rest.
int HitTest(const QTabBar& bar, const QPoint& at, UINT& flags) {
    const int index = bar.tabAt(at);
    if (index < 0) {
        flags = TCHT_NOWHERE;
        return -1;
    }
    flags = TCHT_ONITEM;
    QStyleOptionTab option;
    option.initFrom(&bar);
    option.rect = bar.tabRect(index);
    option.shape = bar.shape();
    option.text = bar.tabText(index);
    option.icon = bar.tabIcon(index);
    option.iconSize = bar.iconSize();
    const QRect textArea = bar.style()->subElementRect(QStyle::SE_TabBarTabText, &option, &bar);
    if (!option.icon.isNull()) {
        const QSize icon = option.iconSize;
        // The icon ends 4 pixels before the text area. With a text area starting at x 30, a 16
        // pixel icon covers x 10 to 25.
        const QRect iconRect(textArea.left() - 4 - icon.width(),
                             option.rect.center().y() - icon.height() / 2, icon.width(),
                             icon.height());
        if (iconRect.contains(at)) {
            flags = TCHT_ONITEMICON;
            return index;
        }
    }
    QString shown = option.text;
    // Drops the mnemonic marks before measuring: "&File" becomes "File". In "&&" the first mark is
    // followed by another and stays while the second goes, so one "&" is left, as drawn.
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    const QFontMetrics metrics(bar.font());
    // A label wider than its area counts as the area's width. A point on the tab but outside both
    // icon and label keeps TCHT_ONITEM.
    const QSize label(std::min(metrics.horizontalAdvance(shown), textArea.width()),
                      metrics.height());
    if (!shown.isEmpty() &&
        QStyle::alignedRect(bar.layoutDirection(), Qt::AlignCenter, label, textArea).contains(at)) {
        flags = TCHT_ONITEMLABEL;
    }
    return index;
}

LRESULT CreateTabStrip(HWND hwnd) {
    auto* area = new TabArea;
    area->setAttribute(Qt::WA_DontCreateNativeAncestors);
    area->setAcceptDrops(false);
    ApplySystemLook(area);
    auto* bar = new QTabBar(area);
    bar->setAcceptDrops(false);
    // The frame around the display area comes from PaintDisplayArea, so the bar draws no base line
    // of its own.
    bar->setDrawBase(false);
    bar->setExpanding(false);
    // The keyboard focus belongs to the layer's window: SelectByClick sets it there and
    // SelectByKey handles the keys.
    bar->setFocusPolicy(Qt::NoFocus);
    TabState t;
    t.bar = bar;
    t.bottom = (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & TCS_BOTTOM) != 0;
    bar->setShape(t.bottom ? QTabBar::RoundedSouth : QTabBar::RoundedNorth);
    // Done while the bar has no tabs, so the probe tab alone decides the height.
    MeasureRow(t);
    Tabs()[hwnd] = t;
    Native& n = Natives()[hwnd];
    n = Native{};
    n.hwnd = hwnd;
    n.widget = area;
    Place(n);
    // The container has no bar until this call, so a resize during Place lays out nothing; here it
    // gets the bar and the measured row.
    LayoutBar(n, Tabs()[hwnd]);
    return 0;
}

class TabMessage : NativeMessage<TabState> {
public:
    using NativeMessage::NativeMessage;

    LRESULT Dispatch() {
        switch (msg_) {
        case WM_LBUTTONDOWN:
        // In a window class that takes double clicks, the second of two quick presses arrives as
        // this message instead of WM_LBUTTONDOWN; without it a fast click on another tab would be
        // lost.
        case WM_LBUTTONDBLCLK:
            return SelectByClick();
        // The wheel over the strip changes no tab; it goes on to the parent.
        case WM_MOUSEWHEEL:
            return Default();
        case WM_KEYDOWN:
            return SelectByKey();
        case WM_KEYUP:
        case WM_CHAR:
            return Default();
        case WM_GETDLGCODE:
            // Tells the dialog manager to leave the arrow keys to the strip instead of moving the
            // focus with them.
            return DLGC_WANTARROWS;
        case WM_PAINT:
            return Paint();
        case WM_ERASEBKGND:
            return 1;
        case WM_SETFONT:
            return SetFont();
        case WM_NCDESTROY:
            return Forget();
        case TCM_GETITEMCOUNT:
            return bar_->count();
        case TCM_GETCURSEL:
            return CurrentSelection(*st_);
        case TCM_SETCURSEL:
            return SetSelection();
        case TCM_INSERTITEMA:
            return InsertItem();
        case TCM_SETITEMA:
            return SetItem();
        case TCM_GETITEMA:
            return GetItem();
        case TCM_DELETEITEM:
            return DeleteItem();
        case TCM_DELETEALLITEMS:
            return DeleteAllItems();
        case TCM_GETITEMRECT:
            return GetItemRect();
        case TCM_HITTEST:
            return HitTestPoint();
        case TCM_ADJUSTRECT:
            return AdjustDisplayRect();
        case TCM_SETIMAGELIST:
            return SetImageList();
        case TCM_GETIMAGELIST:
            return reinterpret_cast<LRESULT>(st_->images);
        default:
            return CommonOrDefault();
        }
    }

private:
    // A press on another tab asks the parent first; the bar itself never
    // changes the selection.
    LRESULT SelectByClick() {
        SetFocus(hwnd_);
        Native* n = NativeOf(hwnd_);
        // Looked up after SetFocus, whose messages may run program code that destroys the strip;
        // st_ and bar_ could be stale by now.
        TabState* t = StateOf(hwnd_);
        if (n == nullptr || t == nullptr || !n->widget) {
            return 0;
        }
        const QPoint p = t->bar->mapFrom(n->widget.data(), WidgetPoint(*n, lParam_));
        UserSelect(hwnd_, t->bar->tabAt(p));
        return 0;
    }

    LRESULT SelectByKey() {
        const int count = bar_->count();
        // Steps from the tab the bar shows, even when none is selected. There is no wrapping:
        // Right on the last of three tabs gives 3, which fails the range test below and is
        // ignored. The key still counts as handled.
        const int current = bar_->currentIndex();
        int target = -1;
        switch (wParam_) {
        case VK_LEFT:
        case VK_UP:
            target = current - 1;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            target = current + 1;
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = count - 1;
            break;
        default:
            return Default();
        }
        if (target >= 0 && target < count) {
            UserSelect(hwnd_, target);
        }
        return 0;
    }

    LRESULT Paint() {
        PaintDisplayArea(hwnd_, *st_);
        return 0;
    }

    // The row takes the height of the font's tabs.
    LRESULT SetFont() {
        bool handled = false;
        Common(handled);
        Native* n = NativeOf(hwnd_);
        TabState* t = StateOf(hwnd_);
        if (n != nullptr && t != nullptr) {
            // The order matters: the height is measured after the shared font handling has run,
            // then the bar is placed by it, then the frame, which starts at the row's edge, is
            // repainted.
            MeasureRow(*t);
            LayoutBar(*n, *t);
            InvalidateRect(hwnd_, nullptr, TRUE);
        }
        return 0;
    }

    LRESULT Forget() {
        // st_ points to a destroyed entry from here on.
        Tabs().erase(hwnd_);
        return CommonOrDefault();
    }

    // -1 selects none; answers the previous selection.
    LRESULT SetSelection() {
        const int index = static_cast<int>(wParam_);
        const int previous = CurrentSelection(*st_);
        // The bar itself is left alone, and the flag alone makes the strip answer -1. An index
        // past the end also returns -1 but changes nothing.
        if (index < 0) {
            st_->none = true;
            return previous;
        }
        if (index >= bar_->count()) {
            return -1;
        }
        // A selection made by the program is not reported: the parent gets neither TCN_SELCHANGING
        // nor TCN_SELCHANGE, which come from UserSelect.
        QSignalBlocker block(bar_);
        bar_->setCurrentIndex(index);
        st_->none = false;
        return previous;
    }

    LRESULT InsertItem() {
        const auto* item = reinterpret_cast<const TCITEMA*>(lParam_);
        if (item == nullptr) {
            return -1;
        }
        const bool wasEmpty = bar_->count() == 0;
        // An index past the end appends: 10 in a strip of three tabs becomes 3. A negative one
        // inserts at the front.
        int at = std::clamp(static_cast<int>(wParam_), 0, bar_->count());
        {
            QSignalBlocker block(bar_);
            at = bar_->insertTab(at, QString());
        }
        // Both vectors get their entry, with no image and a zero parameter, before ApplyItem
        // writes to them by index.
        st_->itemImages.insert(st_->itemImages.begin() + at, -1);
        st_->itemParams.insert(st_->itemParams.begin() + at, 0);
        ApplyItem(*st_, at, *item);
        // The toolkit makes the first tab of an empty bar current, so it counts as selected and
        // ends the state DeleteAllItems leaves behind.
        if (wasEmpty) {
            st_->none = false;
        }
        return at;
    }

    // The item record's item (lParam) for the item the message names
    // (wParam); null when either is missing.
    TCITEMA* NamedItem() const {
        auto* item = reinterpret_cast<TCITEMA*>(lParam_);
        const int index = static_cast<int>(wParam_);
        return item != nullptr && index >= 0 && index < bar_->count() ? item : nullptr;
    }

    LRESULT SetItem() {
        TCITEMA* item = NamedItem();
        if (item == nullptr) {
            return FALSE;
        }
        ApplyItem(*st_, static_cast<int>(wParam_), *item);
        return TRUE;
    }

    LRESULT GetItem() {
        TCITEMA* item = NamedItem();
        if (item == nullptr) {
            return FALSE;
        }
        const int index = static_cast<int>(wParam_);
        if ((item->mask & TCIF_TEXT) != 0 && item->pszText != nullptr && item->cchTextMax > 0) {
            const std::string text = Utf8Of(bar_->tabText(index));
            // cchTextMax includes the terminating zero: with 5, "Settings" is returned as "Sett"
            // and a zero.
            const size_t n = std::min(text.size(), static_cast<size_t>(item->cchTextMax - 1));
            std::memcpy(item->pszText, text.data(), n);
            item->pszText[n] = '\0';
        }
        if ((item->mask & TCIF_IMAGE) != 0) {
            item->iImage = st_->itemImages[static_cast<size_t>(index)];
        }
        if ((item->mask & TCIF_PARAM) != 0) {
            item->lParam = st_->itemParams[static_cast<size_t>(index)];
        }
        return TRUE;
    }

    // Deleting the selected item leaves none selected.
    LRESULT DeleteItem() {
        const int index = static_cast<int>(wParam_);
        if (index < 0 || index >= bar_->count()) {
            return FALSE;
        }
        // Read before the removal, which renumbers the bar's current tab. With tab 2 selected,
        // deleting tab 0 makes the current index 1 and the same tab stays selected.
        const int selected = CurrentSelection(*st_);
        {
            QSignalBlocker block(bar_);
            bar_->removeTab(index);
        }
        st_->itemImages.erase(st_->itemImages.begin() + index);
        st_->itemParams.erase(st_->itemParams.begin() + index);
        // The bar moves on to a neighbouring tab by itself; the flag keeps that from counting as a
        // selection.
        if (selected == index) {
            st_->none = true;
        }
        return TRUE;
    }

    LRESULT DeleteAllItems() {
        QSignalBlocker block(bar_);
        while (bar_->count() > 0) {
            bar_->removeTab(0);
        }
        st_->itemImages.clear();
        st_->itemParams.clear();
        st_->none = true;
        return TRUE;
    }

    LRESULT GetItemRect() {
        auto* rect = reinterpret_cast<RECT*>(lParam_);
        const int index = static_cast<int>(wParam_);
        if (rect == nullptr || index < 0 || index >= bar_->count() || !n_->widget) {
            return FALSE;
        }
        // tabRect is relative to the bar; adding the bar's position makes it relative to the
        // container, which covers the client area.
        const QRect r = bar_->tabRect(index).translated(bar_->pos());
        const int s = Scale();
        *rect = RECT(r.left() * s, r.top() * s, (r.right() + 1) * s, (r.bottom() + 1) * s);
        return TRUE;
    }

    LRESULT HitTestPoint() {
        auto* info = reinterpret_cast<TCHITTESTINFO*>(lParam_);
        if (info == nullptr || !n_->widget) {
            return -1;
        }
        // Whole toolkit pixels, rounding down on both sides of zero.
        const int s = Scale();
        // Plain division would turn -1 at a scale of 2 into 0, a point inside the strip; this
        // gives (-1 - 2 + 1) / 2 = -1, and -3 gives -2.
        const auto down = [s](int v) { return v >= 0 ? v / s : (v - s + 1) / s; };
        const QPoint at =
            bar_->mapFrom(n_->widget.data(), QPoint(down(info->pt.x), down(info->pt.y)));
        return HitTest(*bar_, at, info->flags);
    }

    LRESULT AdjustDisplayRect() {
        auto* rect = reinterpret_cast<RECT*>(lParam_);
        if (rect != nullptr) {
            AdjustRect(*st_, wParam_ != 0, *rect);
        }
        return 0;
    }

    // The icons come from the list at its size; answers the previous list.
    LRESULT SetImageList() {
        const HIMAGELIST previous = st_->images;
        st_->images = reinterpret_cast<HIMAGELIST>(lParam_);
        int cx = 0;
        int cy = 0;
        if (st_->images != nullptr && ImageList_GetIconSize(st_->images, &cx, &cy)) {
            const int s = Scale();
            // The list's size is in device pixels and the bar's in logical ones: 32 at a scale of
            // 2 becomes 16. The minimum of 1 keeps a tiny image from vanishing.
            bar_->setIconSize(QSize(std::max(1, cx / s), std::max(1, cy / s)));
        }
        // The stored indexes now refer to the new list; without a list each tab loses its icon.
        for (int i = 0; i < bar_->count(); ++i) {
            ApplyIcon(*st_, i);
        }
        MeasureRow(*st_);
        LayoutBar(*n_, *st_);
        return reinterpret_cast<LRESULT>(previous);
    }

    // Taken once, when the message object is built. Handlers that go on working after a call that
    // can destroy the strip look the state up again instead.
    QTabBar* bar_ = st_->bar;
};

} // namespace

LRESULT TabProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CREATE) {
        return CreateTabStrip(hwnd);
    }
    Native* n = NativeOf(hwnd);
    TabState* t = StateOf(hwnd);
    if (n == nullptr || t == nullptr) {
        if (msg == WM_NCDESTROY) {
            // StateOf also answers null when just the bar is gone, so an entry may still be here
            // to remove.
            Tabs().erase(hwnd);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    return TabMessage(hwnd, *n, *t, msg, wParam, lParam).Dispatch();
}

} // namespace winlayer::natives
