// "LISTBOX": a list on the toolkit's list widget, without its drag and drop.
// Owner-drawn items are drawn by the parent (WM_DRAWITEM) into a bitmap of
// the item's size when the list paints, and the widget shows those
// pictures; variable heights are asked for once per item (WM_MEASUREITEM)
// and kept.

#include "Gdi_p.h"
#include "NativeListBox_p.h"
#include "Natives_p.h"

#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <strings.h>

namespace winlayer::natives {

namespace {

// The owner-draw action and states Windows gives an item.
constexpr UINT kDrawEntire = 0x0001;
// PaintList combines these bits, so a selected item that also has the focus in an enabled list is
// drawn with state 0x0011.
constexpr UINT kSelected = 0x0001;
constexpr UINT kDisabled = 0x0004;
constexpr UINT kFocus = 0x0010;

constexpr int kDataRole = Qt::UserRole;      // the item's data (ULONG_PTR)
// Kept beside the display text, which TextOf has converted, so that LB_GETTEXT and the sorting
// work on the caller's own bytes.
constexpr int kBytesRole = Qt::UserRole + 1; // the item's text as given
// Unset until PaintList first reaches the row; PictureDelegate then paints plain background
// instead.
constexpr int kImageRole = Qt::UserRole + 2; // an owner-drawn item's picture
constexpr int kHeightRole = kListHeightRole; // the item's height (pixels)

// One list's state, held in States() from WM_NCCREATE until Forget erases it at WM_NCDESTROY.
// Heights here are device pixels, not the toolkit's logical ones.
struct ListState {
    DWORD style = 0;
    DWORD bars = 0; // WS_VSCROLL and WS_HSCROLL as created
    // The height shared by the rows. In a variable list it is the height proposed to the parent
    // before each item is measured.
    int itemHeight = 13;
    // ApplyIntegral starts from this height, not from the fitted one, each time the row height
    // changes.
    int requestedHeight = 0; // the window height asked for, before fitting
    // Null until WM_SETFONT arrives; FontHeight measures the system font for null.
    HFONT font = nullptr;
    // Where notifications, measuring and drawing go: the parent (or owner)
    // the list was created with, also after the list was set loose.
    HWND notify = nullptr;
    // Set by whatever changes items, heights or the window's size, and cleared by Layout. Code
    // that alters the rows must set it, or scroll positions and row rectangles are read from the
    // old layout.
    bool layoutDirty = true;

    bool OwnerDraw() const { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable() const { return (style & LBS_OWNERDRAWVARIABLE) != 0; }
    // Without strings, the lParam of an added item is not a text pointer but the item's data
    // itself, so this decides how Insert and GetText read memory.
    bool HasStrings() const { return !OwnerDraw() || (style & LBS_HASSTRINGS) != 0; }
    bool Multi() const { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    // Variable rows have no common height to round to, so such lists keep the size they are given.
    bool Integral() const { return (style & LBS_NOINTEGRALHEIGHT) == 0 && !Variable(); }
};

// References into an unordered_map stay valid while other lists are added, but not once the entry
// itself is erased. Looking up an unknown window with the index operator creates a default entry.
std::unordered_map<HWND, ListState>& States() {
    static std::unordered_map<HWND, ListState> s;
    return s;
}

// Shows an owner-drawn item's picture, nothing else.
class PictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Selection, focus and text are already part of the picture the parent drew, so the base class
    // is not called. The picture is placed at the row's corner and not stretched.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant v = index.data(kImageRole);
        if (v.isValid()) {
            painter->drawImage(option.rect.topLeft(), v.value<QImage>());
        } else {
            painter->fillRect(option.rect, option.palette.base());
        }
    }
};

// Null when the widget is gone or is not a list widget, so callers test the result before using
// it.
QListWidget* ListOf(Native& n) {
    return qobject_cast<QListWidget*>(n.widget.data());
}

// The set remembers the message numbers for the whole process, so a program that repeats a message
// writes one line and not a flood.
void LogUnsupported(UINT msg) {
    static std::set<UINT> logged;
    if (logged.insert(msg).second) {
        std::fprintf(stderr, "LISTBOX: message 0x%04X is not supported; it answers 0\n", msg);
    }
}

// Rounds up so that a row's logical height is never smaller than its pixels need: 13 pixels at
// scale 2 give (13 + 1) / 2 = 7. The lower bound keeps a row from vanishing.
int LogicalHeight(int h) {
    const int s = Scale();
    return std::max(1, (h + s - 1) / s);
}

// The toolkit puts off its layout, so the scroll bar's range and the row rectangles may be out of
// date after a change. Call this before reading or setting either; it costs nothing when the
// layout is current.
void Layout(HWND hwnd, QListWidget* list) {
    ListState& st = States()[hwnd];
    if (st.layoutDirty) {
        list->doItemsLayout();
        st.layoutDirty = false;
    }
}

// Marks the whole client area for painting and draws nothing itself. The pictures are renewed when
// WM_PAINT brings control to PaintList.
void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Falls back to the common height for a missing item or one without a stored height.
int HeightOf(const ListState& st, QListWidgetItem* item) {
    if (st.Variable() && item != nullptr && item->data(kHeightRole).isValid()) {
        return item->data(kHeightRole).toInt();
    }
    return st.itemHeight;
}

// Keeps both units, because the logical size is rounded: at scale 2 a 13-pixel row stores 13 in
// the role and 7 in the size hint. Set the height through this function so that the two agree.
void SetItemHeight(QListWidgetItem* item, int h) {
    item->setData(kHeightRole, h);
    item->setSizeHint(QSize(1, LogicalHeight(h)));
}

// The font's cell height, the height of a standard item.
int FontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // A font has to be selected out of the context again before the context is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

// Windows' integral height: the window shrinks to whole items.
void FitIntegral(HWND hwnd, WINDOWPOS* pos) {
    // Runs while the window's new position is still a proposal and edits it in place, so the size
    // is already fitted when default handling sees it.
    const ListState& st = States()[hwnd];
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || pos == nullptr || (pos->flags & SWP_NOSIZE) != 0) {
        return;
    }
    // Remembered before rounding, and for lists that are not rounded too.
    States()[hwnd].requestedHeight = pos->cy;
    if (!st.Integral()) {
        return;
    }
    const int nonClient = w->rect.Height() - ClientHeight(*w);
    const int row = st.itemHeight;
    // Only the client area holds rows. With 4 pixels of border, rows of 13 and a proposed height
    // of 100, 96 / 13 gives 7 rows and a height of 4 + 91 = 95.
    const int rows = (pos->cy - nonClient) / row;
    // A list too low for one whole row keeps the proposed height instead of shrinking to its
    // border.
    if (rows >= 1) {
        pos->cy = nonClient + rows * row;
    }
}

// Fits the height last asked for again (a new item height must not shrink
// an already shrunk list further).
void ApplyIntegral(HWND hwnd) {
    WindowRecord* w = Find(hwnd);
    const ListState& st = States()[hwnd];
    if (w != nullptr && st.Integral()) {
        // The rounding itself happens in FitIntegral, which this call reaches through
        // WM_WINDOWPOSCHANGING. If 100 was asked for and fitted to 95, a change to rows of 16
        // starts from 100 again and gives 4 + 6 * 16 = 100; starting from 95 would give 84.
        SetWindowPos(hwnd, nullptr, 0, 0, w->rect.Width(),
                     st.requestedHeight > 0 ? st.requestedHeight : w->rect.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The item's rectangle in client coordinates, the width of the list's
// viewport.
RECT ItemRect(Native& n, QListWidget* list, int row) {
    // The row's place depends on the scroll position and on the heights above it, so the layout
    // has to be current first.
    Layout(n.hwnd, list);
    const int s = Scale();
    const QRect r = static_cast<DeviceRowList*>(list)->DeviceRowRect(row);
    const QPoint at = list->viewport()->geometry().topLeft();
    // Two units meet here: the viewport's origin is logical and is multiplied by the scale, while
    // the row rectangle is in device pixels already. At scale 2, an origin of 1 and a row top of
    // 26 give 28.
    const int top = at.y() * s + r.top();
    return RECT(at.x() * s, top, (at.x() + list->viewport()->width()) * s, top + r.height());
}

QColor QtColour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// One owner-drawn item through WM_DRAWITEM into a picture of its size.
QImage DrawItem(HWND hwnd, int row, const RECT& rc, UINT state, ULONG_PTR data, COLORREF base,
                COLORREF text) {
    // Sends the item to the window the list notifies, with the colours PaintList got from the
    // parent, so the picture's background matches the widget's.
    OwnerDrawItem item;
    item.ctlType = ODT_LISTBOX;
    item.itemID = static_cast<UINT>(row);
    item.action = kDrawEntire;
    item.state = state;
    item.rect = rc;
    item.data = data;
    item.font = States()[hwnd].font;
    item.notify = States()[hwnd].notify;
    item.base = base;
    item.text = text;
    return OwnerDrawnItem(hwnd, item);
}

// The list paints: colours from the parent, owner-drawn items in view.
void PaintList(HWND hwnd) {
    // Colours from WM_CTLCOLORLISTBOX, for the widget's palette and the
    // owner-drawn items' contexts.
    COLORREF base = GetSysColor(COLOR_WINDOW);
    COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    ParentColours(hwnd, States()[hwnd].notify, WM_CTLCOLORLISTBOX, base, text);
    // Looked up after the colours are asked for, because the parent's handler can run any code,
    // including code that destroys this list.
    Native* n = NativeOf(hwnd);
    if (n == nullptr || ListOf(*n) == nullptr) {
        return;
    }
    QListWidget* list = ListOf(*n);
    QPalette pal = list->palette();
    // The active and inactive groups get equal colours, so the list does not change its look when
    // its window loses activation. Only disabled text differs.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(g, QPalette::Base, QtColour(base));
        pal.setColor(g, QPalette::Text,
                     g == QPalette::Disabled ? QtColour(GetSysColor(COLOR_GRAYTEXT))
                                             : QtColour(text));
        pal.setColor(g, QPalette::Highlight, QtColour(GetSysColor(COLOR_HIGHLIGHT)));
        pal.setColor(g, QPalette::HighlightedText, QtColour(GetSysColor(COLOR_HIGHLIGHTTEXT)));
    }
    // Only a change repaints.
    if (pal != list->palette()) {
        list->setPalette(pal);
    }
    // A copy rather than a reference: the drawing below calls the parent, and if that destroys the
    // list, its entry in States() is erased.
    const ListState st = States()[hwnd];
    if (!st.OwnerDraw()) {
        return;
    }
    Layout(hwnd, list);
    const int count = list->count();
    const int viewHeight = list->viewport()->height() * Scale();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool focused = GetFocus() == hwnd;
    // The list scrolls by items, so the scroll bar's value is the index of the first visible row.
    // Rows above it keep the pictures they have.
    for (int row = std::max(0, list->verticalScrollBar()->value()); row < count; ++row) {
        const RECT rc = ItemRect(*n, list, row);
        // Rows follow one another downwards, so the first one that starts below the viewport ends
        // the work.
        if (rc.Top >= viewHeight) {
            break;
        }
        QListWidgetItem* item = list->item(row);
        UINT state = 0;
        if (item->isSelected()) {
            state |= kSelected;
        }
        if (!enabled) {
            state |= kDisabled;
        }
        // The focus state marks the caret's row, selected or not, and only while the list has the
        // keyboard focus.
        if (focused && list->currentRow() == row) {
            state |= kFocus;
        }
        const ULONG_PTR data = item->data(kDataRole).toULongLong();
        const QImage img = DrawItem(hwnd, row, rc, state, data, base, text);
        // The handler may have changed or destroyed the list.
        n = NativeOf(hwnd);
        if (n == nullptr || (list = ListOf(*n)) == nullptr || row >= list->count()) {
            return;
        }
        // The item is fetched again by its row, since the pointer taken before the call may belong
        // to an item the handler deleted.
        list->item(row)->setData(kImageRole, img);
    }
    // Makes the widget show the new pictures through PictureDelegate.
    list->viewport()->update();
}

// Gives a new row its height. In a variable list this sends WM_MEASUREITEM, so the parent's code
// runs inside it; other lists use the common height without asking.
void Measure(HWND hwnd, QListWidget* list, int row) {
    ListState& st = States()[hwnd];
    QListWidgetItem* item = list->item(row);
    if (!st.Variable()) {
        SetItemHeight(item, st.itemHeight);
        return;
    }
    WindowRecord* w = Find(hwnd);
    // The common height goes in as the proposal and stands if the parent does not change it or
    // cannot be reached.
    MEASUREITEMSTRUCT mis{ODT_LISTBOX,
                          w != nullptr ? static_cast<UINT>(w->id) : 0,
                          static_cast<UINT>(row),
                          static_cast<UINT>(w != nullptr ? ClientWidth(*w) : 0),
                          static_cast<UINT>(st.itemHeight),
                          static_cast<ULONG_PTR>(item->data(kDataRole).toULongLong())};
    if (w != nullptr && st.notify != nullptr && Find(st.notify) != nullptr) {
        SendMessageA(st.notify, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    }
    // The handler may have destroyed the list or removed rows, so both are checked and the item is
    // fetched anew. A height of 0 is raised to 1.
    if (NativeOf(hwnd) != nullptr && row < list->count()) {
        SetItemHeight(list->item(row), std::max(1, static_cast<int>(mis.itemHeight)));
    }
}

// Finds the first row whose text sorts after the new one, ignoring case. Equal texts are passed
// over, so a new one goes behind them: "pear" added to "apple", "Pear" gets row 2. The result is a
// sorted list only if the rows were in order before.
int SortedPlace(QListWidget* list, const QByteArray& text) {
    int row = 0;
    while (row < list->count() &&
           strcasecmp(list->item(row)->data(kBytesRole).toByteArray().constData(),
                      text.constData()) <= 0) {
        ++row;
    }
    return row;
}

// Adds one item and returns its row. A negative position leaves the choice to the list: the sorted
// place with LBS_SORT and strings, otherwise the end.
LRESULT Insert(HWND hwnd, Native& n, int at, LPARAM lParam) {
    QListWidget* list = ListOf(n);
    ListState& st = States()[hwnd];
    auto* item = new QListWidgetItem;
    QByteArray bytes;
    if (st.HasStrings()) {
        // A null text pointer is stored as an empty string.
        bytes = QByteArray(lParam != 0 ? reinterpret_cast<const char*>(lParam) : "");
        item->setText(TextOf(bytes.constData()));
        item->setData(kDataRole, QVariant::fromValue<qulonglong>(0));
    } else {
        item->setData(kDataRole, QVariant::fromValue<qulonglong>(static_cast<ULONG_PTR>(lParam)));
    }
    item->setData(kBytesRole, bytes);
    if (at < 0) {
        at = (st.style & LBS_SORT) != 0 && st.HasStrings() ? SortedPlace(list, bytes)
                                                           : list->count();
    }
    // A position equal to the count appends; anything beyond it is refused. The list does not own
    // the item yet, so it is deleted here.
    if (at > list->count()) {
        delete item;
        return LB_ERR;
    }
    {
        // A caret without a selection keeps its place, as a selected item
        // keeps its selection.
        const int caret = list->currentRow();
        const bool caretSelected = caret >= 0 && list->item(caret)->isSelected();
        // Blocks the list's signals while the rows and the caret shift, so the half-finished state
        // does not reach the handlers connected in MakeList.
        QSignalBlocker block(list);
        list->insertItem(at, item);
        // The widget moves its current row along with the item. With an unselected caret on row 2
        // and an insertion at row 0 it would go to 3; this puts it back on 2 and leaves the
        // selection alone.
        if (caret >= 0 && !caretSelected) {
            list->selectionModel()->setCurrentIndex(list->model()->index(caret, 0),
                                                    QItemSelectionModel::NoUpdate);
        }
    }
    // The row has a usable height before Measure calls the parent, whose handler may already ask
    // this list about it.
    SetItemHeight(item, st.itemHeight);
    st.layoutDirty = true;
    Measure(hwnd, list, at);
    Repaint(hwnd);
    return at;
}

// A snapshot of the caret and the selected rows. UserInput compares two of them, so a move of the
// caret alone also counts as a change.
struct Selection {
    int current = -1;
    std::vector<int> rows;
    bool operator==(const Selection&) const = default;
};

// Walks the rows from the top, so the indices come out in ascending order; LB_GETSELITEMS hands
// them on in that order.
Selection SelectionOf(QListWidget* list) {
    Selection s;
    s.current = list->currentRow();
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) {
            s.rows.push_back(i);
        }
    }
    return s;
}

// Reports to the parent with the control's id in the low word and the code in the high word.
// Nothing is sent without LBS_NOTIFY or when the parent no longer exists. The parent's handler may
// destroy the list, so callers must look it up again afterwards.
void SendCommand(HWND hwnd, WORD code) {
    WindowRecord* w = Find(hwnd);
    const HWND parent = States()[hwnd].notify;
    if (w != nullptr && parent != nullptr && Find(parent) != nullptr &&
        (States()[hwnd].style & LBS_NOTIFY) != 0) {
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<int>(w->id), code),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

// The user's input replayed to the widget; the selection it changed is
// announced at once. A press on an item announces itself even when the
// item was selected already, as a click always does.
void UserInput(HWND hwnd, Native& n, UINT msg, WPARAM wParam, LPARAM lParam) {
    QListWidget* list = ListOf(n);
    if (list == nullptr) {
        return;
    }
    Layout(hwnd, list);
    // Taken before the input is replayed, as the widget changes its selection during the replay.
    const Selection before = SelectionOf(list);
    const bool press = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
    const bool key = msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR;
    if (!key) {
        // The rows lie at device pixels, which the replayed logical point
        // cannot tell apart.
        const int s = Scale();
        const QPoint at = list->viewport()->geometry().topLeft();
        static_cast<DeviceRowList*>(list)->SetDevicePoint(
            QPoint(GET_X_LPARAM(lParam) - at.x() * s, GET_Y_LPARAM(lParam) - at.y() * s));
    }
    bool onItem = false;
    if (press) {
        // Whether the press hits an item is settled first, because the focus change and the replay
        // can both alter or scroll the list.
        onItem = list->itemAt(list->viewport()->mapFrom(list, WidgetPoint(n, lParam))) != nullptr;
        SetFocus(hwnd);
        // Setting the focus sends messages to other windows, and a handler may have destroyed the
        // list.
        if (NativeOf(hwnd) == nullptr) {
            return;
        }
        // The list follows the mouse outside itself until the release.
        SetCapture(hwnd);
    }
    if (key) {
        ReplayKey(n, msg, wParam);
    } else {
        ReplayMouse(n, msg, wParam, lParam);
    }
    // The capture is given up after the replay, so the widget sees the button's release first.
    if (msg == WM_LBUTTONUP && GetCapture() == hwnd) {
        ReleaseCapture();
    }
    Native* me = NativeOf(hwnd);
    if (me == nullptr || (list = ListOf(*me)) == nullptr) {
        return;
    }
    // The exact point belongs to this one input; left in place, it would be used for later,
    // unrelated lookups.
    static_cast<DeviceRowList*>(list)->SetDevicePoint(std::nullopt);
    // With several selectable items an arrow key is announced even when nothing moved, for example
    // Up on the first row.
    const bool arrow = msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN ||
                                             wParam == VK_LEFT || wParam == VK_RIGHT);
    const bool changed = !(SelectionOf(list) == before);
    if (changed || (press && onItem) || (arrow && States()[hwnd].Multi())) {
        if (changed) {
            Repaint(hwnd);
        }
        SendCommand(hwnd, LBN_SELCHANGE);
    }
    // The selection change is sent before the double click, and its handler may have destroyed the
    // list in between.
    if (msg == WM_LBUTTONDBLCLK && onItem && NativeOf(hwnd) != nullptr) {
        SendCommand(hwnd, LBN_DBLCLK);
    }
}

QListWidget* MakeList(HWND hwnd, const ListState& st) {
    auto* list = new DeviceRowList(hwnd);
    ApplySystemLook(list);
    list->setFrameShape(QFrame::NoFrame);
    list->setDragEnabled(false);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setAcceptDrops(false);
    list->viewport()->setAcceptDrops(false);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Long items are cut at the edge, not shortened with an ellipsis.
    list->setTextElideMode(Qt::ElideNone);
    // Other code relies on this mode: it makes the scroll bar's value a row index, which
    // PaintList, GetTop, SetTop and ItemFromPoint use as such.
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setHorizontalScrollBarPolicy((st.bars & WS_HSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                   : Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy((st.bars & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
    // Uniform sizes let the toolkit take one row's size for the rest, which would be wrong for
    // variable heights.
    list->setUniformItemSizes(!st.Variable());
    list->setContextMenuPolicy(Qt::NoContextMenu);
    // The order of these tests decides between combined styles: LBS_NOSEL wins over the others,
    // and LBS_EXTENDEDSEL over LBS_MULTIPLESEL.
    if ((st.style & LBS_NOSEL) != 0) {
        list->setSelectionMode(QAbstractItemView::NoSelection);
    } else if ((st.style & LBS_EXTENDEDSEL) != 0) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else if ((st.style & LBS_MULTIPLESEL) != 0) {
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    } else {
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    if (st.OwnerDraw()) {
        // The view does not take ownership of a delegate, so the list is made its parent and
        // deletes it.
        list->setItemDelegate(new PictureDelegate(list));
    }
    // Whatever changes what an owner-drawn list shows paints it again.
    QObject::connect(list, &QListWidget::itemSelectionChanged, [hwnd] { Repaint(hwnd); });
    QObject::connect(list, &QListWidget::currentRowChanged, [hwnd](int) { Repaint(hwnd); });
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged,
                     [hwnd](int) { Repaint(hwnd); });
    return list;
}

// The layout comes first so that the scroll bar's range covers the present rows. The bar limits
// the value to its range, so a row near the end may not reach the top.
void SetTop(HWND hwnd, QListWidget* list, int row) {
    Layout(hwnd, list);
    list->verticalScrollBar()->setValue(row);
}

// WM_NCCREATE: the list's style, its bars for the widget, and where it
// notifies.
LRESULT PrepareList(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (WindowRecord* w = Find(hwnd)) {
        ListState& st = States()[hwnd];
        st.style = w->style;
        st.bars = TakeScrollBars(*w);
        // The system font's height serves until WM_SETFONT or the parent's WM_MEASUREITEM answer
        // replaces it.
        st.itemHeight = FontHeight(nullptr);
        // A window without a parent reports to its owner. Both may be null, which is why senders
        // test this handle.
        st.notify = w->parent != nullptr ? w->parent : w->owner;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT CreateList(HWND hwnd) {
    if (Find(hwnd) == nullptr) {
        // An answer of -1 to WM_CREATE makes the creation of the window fail.
        return -1;
    }
    ListState& st = States()[hwnd];
    st.requestedHeight = Find(hwnd)->rect.Height();
    QListWidget* list = MakeList(hwnd, st);
    list->setAttribute(Qt::WA_DontCreateNativeAncestors);
    Native n;
    n.hwnd = hwnd;
    n.widget = list;
    // Registered before the parent is asked to measure, so that messages its handler sends to the
    // list find the widget.
    Natives()[hwnd] = n;
    Place(Natives()[hwnd]);
    // A list with fixed owner-drawn rows asks once, here, before it has items, and the answer
    // holds for its rows. Variable lists ask in Measure for each inserted item.
    if ((st.style & LBS_OWNERDRAWFIXED) != 0) {
        WindowRecord* w = Find(hwnd);
        MEASUREITEMSTRUCT mis{ODT_LISTBOX,
                              static_cast<UINT>(w->id),
                              0,
                              static_cast<UINT>(ClientWidth(*w)),
                              static_cast<UINT>(st.itemHeight),
                              0};
        if (st.notify != nullptr) {
            SendMessageA(st.notify, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        }
        States()[hwnd].itemHeight = std::max(1, static_cast<int>(mis.itemHeight));
    }
    // Comes last because the fit depends on the row height just measured.
    ApplyIntegral(hwnd);
    return 0;
}

// Handles one message and lives no longer than that. The methods share the window, its state and
// the message's parameters through the base class.
class ListMessage : NativeMessage<ListState> {
public:
    using NativeMessage::NativeMessage;

    // The messages named here work without the widget or test for it themselves. The rest reach
    // DispatchToList only when list_ is set, so its methods use list_ without a test.
    LRESULT Dispatch() {
        switch (msg_) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
            return Input();
        case WM_WINDOWPOSCHANGING:
            return FitHeight();
        case WM_SETFONT:
            return SetFont();
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(st_->font);
        case WM_NCDESTROY:
            return Forget();
        case WM_SIZE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
            return ChangeLook();
        default:
            return list_ != nullptr ? DispatchToList() : CommonOrDefault();
        }
    }

private:
    // The messages that need the toolkit's list.
    LRESULT DispatchToList() {
        switch (msg_) {
        case WM_PAINT:
            return Paint();
        case WM_GETDLGCODE:
            // Asks a dialog to leave the arrow keys and characters to the list instead of using
            // them for its own navigation.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case LB_ADDSTRING:
            return Insert(hwnd_, *n_, -1, lParam_);
        case LB_INSERTSTRING:
            return InsertString();
        case LB_DELETESTRING:
            return DeleteString();
        case LB_RESETCONTENT:
            return ResetContent();
        case LB_GETCOUNT:
            return list_->count();
        case LB_GETTEXT:
        case LB_GETTEXTLEN:
            return GetText();
        case LB_GETITEMDATA:
            return GetItemData();
        case LB_SETITEMDATA:
            return SetItemData();
        case LB_SETCURSEL:
            return SetCurrentSelection();
        case LB_GETCURSEL:
            return GetCurrentSelection();
        case LB_SETSEL:
            return Select();
        case LB_GETSEL:
            return IsSelected();
        case LB_GETSELCOUNT:
            return CountSelected();
        case LB_GETSELITEMS:
            return GetSelectedItems();
        case LB_SETCARETINDEX:
            return SetCaret();
        case LB_GETCARETINDEX:
            // Without a caret the answer is row 0, not an error.
            return list_->currentRow() < 0 ? 0 : list_->currentRow();
        case LB_GETTOPINDEX:
            return GetTop();
        case LB_SETTOPINDEX:
            return SetTopIndex();
        case LB_GETITEMHEIGHT:
            return GetItemHeight();
        case LB_SETITEMHEIGHT:
            return SetItemHeights();
        case LB_GETITEMRECT:
            return GetItemRect();
        case LB_ITEMFROMPOINT:
            return ItemFromPoint();
        default:
            return CommonOrUnknown(msg_ >= LB_ADDSTRING && msg_ <= 0x01AF, LogUnsupported);
        }
    }

    // The item the message names (wParam).
    int Index() const { return static_cast<int>(static_cast<intptr_t>(wParam_)); }
    // The index is cut to an int, so a wParam of 0xFFFFFFFF counts as -1 and is refused like other
    // negative values.
    bool Valid() const { return Index() >= 0 && Index() < list_->count(); }

    LRESULT Input() {
        // Space selects only in a list of several selected items.
        if ((msg_ == WM_CHAR ? wParam_ == ' ' : wParam_ == VK_SPACE) && !st_->Multi()) {
            return 0;
        }
        UserInput(hwnd_, *n_, msg_, wParam_, lParam_);
        return 0;
    }

    LRESULT FitHeight() {
        // Fitted before the default handling, which then works with the changed height.
        FitIntegral(hwnd_, reinterpret_cast<WINDOWPOS*>(lParam_));
        return Default();
    }

    LRESULT SetFont() {
        st_->font = reinterpret_cast<HFONT>(wParam_);
        n_->font = st_->font;
        if (list_ != nullptr) {
            ApplyFont(list_, st_->font);
        }
        // Owner-drawn lists keep the height their parent gave; for the others the font decides the
        // row height, so the rows and the window are fitted anew.
        if (!st_->OwnerDraw() && list_ != nullptr) {
            st_->itemHeight = FontHeight(st_->font);
            for (int i = 0; i < list_->count(); ++i) {
                SetItemHeight(list_->item(i), st_->itemHeight);
            }
            st_->layoutDirty = true;
            ApplyIntegral(hwnd_);
        }
        Repaint(hwnd_);
        return 0;
    }

    LRESULT Forget() {
        // st_ refers to this entry, so nothing in this class may use it after this line.
        States().erase(hwnd_);
        return CommonOrDefault();
    }

    // Size, focus and enabling change what the list shows; the common
    // handling follows.
    LRESULT ChangeLook() {
        // A new size changes the viewport, so the layout is redone before the next use of a row's
        // position.
        st_->layoutDirty = true;
        Repaint(hwnd_);
        return CommonOrDefault();
    }

    LRESULT Paint() {
        PaintList(hwnd_);
        return Default();
    }

    LRESULT InsertString() {
        // A negative index appends. The count is passed on instead of -1, because -1 would make
        // Insert sort the item into an LBS_SORT list.
        return Insert(hwnd_, *n_, Index() < 0 ? list_->count() : Index(), lParam_);
    }

    LRESULT DeleteString() {
        const int index = Index();
        if (!Valid()) {
            return LB_ERR;
        }
        {
            // A deleted caret leaves the caret at its place and a deleted
            // selection none behind (the widget would select the next item);
            // other items keep both.
            const bool caretDeleted = list_->currentRow() == index;
            const bool selectionDeleted = list_->item(index)->isSelected();
            QSignalBlocker block(list_);
            // takeItem hands the item over to the caller, who has to delete it.
            delete list_->takeItem(index);
            // A list of several selections is left alone here, so the other selected items stay
            // selected.
            if (selectionDeleted && !st_->Multi()) {
                list_->clearSelection();
            }
            if (caretDeleted && list_->count() > 0) {
                list_->selectionModel()->setCurrentIndex(
                    list_->model()->index(std::min(index, list_->count() - 1), 0),
                    QItemSelectionModel::NoUpdate);
            }
        }
        st_->layoutDirty = true;
        Repaint(hwnd_);
        // Success is reported as the number of items left, so 0 means the list is now empty.
        return list_->count();
    }

    LRESULT ResetContent() {
        QSignalBlocker block(list_);
        list_->clear();
        st_->layoutDirty = true;
        Repaint(hwnd_);
        return 0;
    }

    // LB_GETTEXT and LB_GETTEXTLEN: the text's bytes as given, or the data of
    // an item without strings.
    LRESULT GetText() {
        if (!Valid()) {
            return LB_ERR;
        }
        QListWidgetItem* item = list_->item(Index());
        if (!st_->HasStrings()) {
            if (msg_ == LB_GETTEXT && lParam_ != 0) {
                const ULONG_PTR data = item->data(kDataRole).toULongLong();
                std::memcpy(reinterpret_cast<void*>(lParam_), &data, sizeof data);
            }
            // An item without strings has the fixed length of its data value, whatever that value
            // is.
            return sizeof(ULONG_PTR);
        }
        const QByteArray bytes = item->data(kBytesRole).toByteArray();
        if (msg_ == LB_GETTEXT && lParam_ != 0) {
            // The extra byte is the closing zero, which the returned length leaves out: "abc"
            // copies 4 bytes and answers 3. The caller's buffer must hold the length from
            // LB_GETTEXTLEN plus one.
            std::memcpy(reinterpret_cast<char*>(lParam_), bytes.constData(),
                        static_cast<size_t>(bytes.size()) + 1);
        }
        return bytes.size();
    }

    LRESULT GetItemData() {
        // A stored value of -1 looks the same to the caller as LB_ERR.
        return Valid() ? static_cast<LRESULT>(list_->item(Index())->data(kDataRole).toULongLong())
                       : LB_ERR;
    }

    LRESULT SetItemData() {
        if (!Valid()) {
            return LB_ERR;
        }
        list_->item(Index())->setData(
            kDataRole, QVariant::fromValue<qulonglong>(static_cast<ULONG_PTR>(lParam_)));
        // An owner-drawn item's picture may depend on its data, so the pictures are made again.
        Repaint(hwnd_);
        return TRUE;
    }

    LRESULT SetCurrentSelection() {
        const int index = Index();
        if (st_->Multi()) {
            return LB_ERR;
        }
        // Cleared before the index is checked: -1, or an index out of range, leaves the list
        // without selection and caret and answers LB_ERR. The parent is not notified, as only
        // UserInput does that.
        list_->clearSelection();
        if (!Valid()) {
            list_->setCurrentRow(-1);
            return LB_ERR;
        }
        list_->setCurrentRow(index);
        // Scrolling to the item needs the current layout, or it would aim at an old position.
        Layout(hwnd_, list_);
        list_->scrollToItem(list_->item(index));
        return index;
    }

    LRESULT GetCurrentSelection() {
        // With several selectable items the answer is the caret's row, or 0 without one. Otherwise
        // the selected item is searched for, because the caret may stand on an unselected row, as
        // after DeleteString.
        if (st_->Multi()) {
            return list_->currentRow() < 0 ? 0 : list_->currentRow();
        }
        const int count = list_->count();
        for (int i = 0; i < count; ++i) {
            if (list_->item(i)->isSelected()) {
                return i;
            }
        }
        return LB_ERR;
    }

    // LB_SETSEL: one item, or every item for -1.
    LRESULT Select() {
        if (!st_->Multi()) {
            return LB_ERR;
        }
        const int count = list_->count();
        // This message has its parameters the other way round: the row is in lParam, and wParam
        // says whether to select or deselect.
        const int row = static_cast<int>(lParam_);
        if (row == -1) {
            for (int i = 0; i < count; ++i) {
                list_->item(i)->setSelected(wParam_ != 0);
            }
            return 0;
        }
        if (row < 0 || row >= count) {
            return LB_ERR;
        }
        list_->item(row)->setSelected(wParam_ != 0);
        return 0;
    }

    LRESULT IsSelected() { return Valid() ? (list_->item(Index())->isSelected() ? 1 : 0) : LB_ERR; }

    LRESULT CountSelected() {
        if (!st_->Multi()) {
            return LB_ERR;
        }
        return static_cast<LRESULT>(SelectionOf(list_).rows.size());
    }

    LRESULT GetSelectedItems() {
        if (!st_->Multi()) {
            return LB_ERR;
        }
        const std::vector<int> rows = SelectionOf(list_).rows;
        auto* out = reinterpret_cast<int*>(lParam_);
        int written = 0;
        for (int row : rows) {
            // wParam is the room in the caller's array here, not an item. With rows 1, 4 and 6
            // selected and room for 2, rows 1 and 4 are written and the answer is 2.
            if (out == nullptr || written >= Index()) {
                break;
            }
            out[written++] = row;
        }
        return written;
    }

    LRESULT SetCaret() {
        if (!Valid()) {
            return LB_ERR;
        }
        // Moves the caret without touching the selection, which setCurrentRow would change.
        list_->selectionModel()->setCurrentIndex(list_->model()->index(Index(), 0),
                                                 QItemSelectionModel::NoUpdate);
        return 0;
    }

    LRESULT GetTop() {
        Layout(hwnd_, list_);
        return std::max(0, list_->verticalScrollBar()->value());
    }

    LRESULT SetTopIndex() {
        // Index 0 is accepted for an empty list, although it names no item.
        if (!Valid() && !(Index() == 0 && list_->count() == 0)) {
            return LB_ERR;
        }
        SetTop(hwnd_, list_, Index());
        return 0;
    }

    LRESULT GetItemHeight() {
        if (st_->Variable()) {
            // Only a variable list looks at the index; elsewhere it is ignored and the common
            // height is returned.
            return Valid() ? HeightOf(*st_, list_->item(Index())) : LB_ERR;
        }
        return st_->itemHeight;
    }

    // One item's height in a variable list, every item's in another.
    LRESULT SetItemHeights() {
        // The height is the low word of lParam and must lie between 1 and 255.
        const int h = LOWORD(static_cast<uintptr_t>(lParam_));
        if (h <= 0 || h > 255) {
            return LB_ERR;
        }
        if (st_->Variable()) {
            if (!Valid()) {
                return LB_ERR;
            }
            SetItemHeight(list_->item(Index()), h);
        } else {
            st_->itemHeight = h;
            const int count = list_->count();
            for (int i = 0; i < count; ++i) {
                SetItemHeight(list_->item(i), h);
            }
        }
        st_->layoutDirty = true;
        // Fits the window to the new row height; for a variable list this does nothing.
        ApplyIntegral(hwnd_);
        Repaint(hwnd_);
        return 0;
    }

    LRESULT GetItemRect() {
        auto* rect = reinterpret_cast<RECT*>(lParam_);
        if (!Valid() || rect == nullptr) {
            return LB_ERR;
        }
        *rect = ItemRect(*n_, list_, Index());
        return 1;
    }

    // The nearest item to a point of the client area, and whether the
    // point lies outside it (high word 1).
    LRESULT ItemFromPoint() {
        WindowRecord* w = Find(hwnd_);
        const int count = list_->count();
        const int x = GET_X_LPARAM(lParam_);
        const int y = GET_Y_LPARAM(lParam_);
        // An empty list answers item 0 with the outside mark, so callers must look at the high
        // word before using the index.
        if (count == 0 || w == nullptr) {
            return MAKELRESULT(0, 1);
        }
        Layout(hwnd_, list_);
        // The horizontal position matters only for this mark; the item is chosen by y alone.
        const bool outside = x < 0 || y < 0 || x >= ClientWidth(*w) || y >= ClientHeight(*w);
        int nearest = std::max(0, list_->verticalScrollBar()->value());
        // Starts at the first visible row. With three rows of 13 pixels, y = 20 passes row 0 and
        // lies in row 1 (13 to 26), so the answer is 1 with 0 in the high word.
        for (int row = nearest; row < count; ++row) {
            const RECT rc = ItemRect(*n_, list_, row);
            if (y < rc.Top) {
                break;
            }
            nearest = row;
            if (y < rc.Bottom) {
                return MAKELRESULT(row, outside ? 1 : 0);
            }
        }
        // Reached for points above the first visible row or below the last item. In that list of
        // three rows, y = 50 gives row 2 marked as outside, even if the client area extends that
        // far.
        return MAKELRESULT(nearest, 1);
    }

    // Taken once, when the message arrives. After a call that lets the parent's code run, look the
    // list up again through NativeOf instead of relying on this pointer.
    QListWidget* list_ = ListOf(*n_);
};

} // namespace

// The order of creation matters: WM_NCCREATE fills the state, WM_CREATE builds the widget from it,
// and later messages go to ListMessage.
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        return PrepareList(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        return CreateList(hwnd);
    }
    Native* n = NativeOf(hwnd);
    // Covers messages that come before the widget is registered or after it has been removed.
    if (n == nullptr) {
        return WithoutNative(States(), hwnd, msg, wParam, lParam);
    }
    return ListMessage(hwnd, *n, States()[hwnd], msg, wParam, lParam).Dispatch();
}

} // namespace winlayer::natives
