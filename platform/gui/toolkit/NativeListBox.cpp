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
constexpr UINT kSelected = 0x0001;
constexpr UINT kDisabled = 0x0004;
constexpr UINT kFocus = 0x0010;

constexpr int kDataRole = Qt::UserRole;       // the item's data (ULONG_PTR)
constexpr int kBytesRole = Qt::UserRole + 1;  // the item's text as given
constexpr int kImageRole = Qt::UserRole + 2;  // an owner-drawn item's picture
constexpr int kHeightRole = kListHeightRole;   // the item's height (pixels)

struct ListState {
    DWORD style = 0;
    DWORD bars = 0; // WS_VSCROLL and WS_HSCROLL as created
    int itemHeight = 13;
    int requestedHeight = 0; // the window height asked for, before fitting
    HFONT font = nullptr;
    // Where notifications, measuring and drawing go: the parent (or owner)
    // the list was created with, also after the list was set loose.
    HWND notify = nullptr;
    bool layoutDirty = true;

    bool OwnerDraw() const { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable() const { return (style & LBS_OWNERDRAWVARIABLE) != 0; }
    bool HasStrings() const { return !OwnerDraw() || (style & LBS_HASSTRINGS) != 0; }
    bool Multi() const { return (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
    bool Integral() const { return (style & LBS_NOINTEGRALHEIGHT) == 0 && !Variable(); }
};

std::unordered_map<HWND, ListState>& States() {
    static std::unordered_map<HWND, ListState> s;
    return s;
}

// Shows an owner-drawn item's picture, nothing else.
class PictureDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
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

QListWidget* ListOf(Native& n) {
    return qobject_cast<QListWidget*>(n.widget.data());
}

void LogUnsupported(UINT msg) {
    static std::set<UINT> logged;
    if (logged.insert(msg).second) {
        std::fprintf(stderr, "LISTBOX: message 0x%04X is not supported; it answers 0\n", msg);
    }
}

int LogicalHeight(int h) {
    const int s = Scale();
    return std::max(1, (h + s - 1) / s);
}

void Layout(HWND hwnd, QListWidget* list) {
    ListState& st = States()[hwnd];
    if (st.layoutDirty) {
        list->doItemsLayout();
        st.layoutDirty = false;
    }
}

void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
}

int HeightOf(const ListState& st, QListWidgetItem* item) {
    if (st.Variable() && item != nullptr && item->data(kHeightRole).isValid()) {
        return item->data(kHeightRole).toInt();
    }
    return st.itemHeight;
}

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
    SelectObject(dc, old);
    DeleteDC(dc);
    return std::max(1, static_cast<int>(tm.tmHeight));
}

// Windows' integral height: the window shrinks to whole items.
void FitIntegral(HWND hwnd, WINDOWPOS* pos) {
    const ListState& st = States()[hwnd];
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || pos == nullptr || (pos->flags & SWP_NOSIZE) != 0) {
        return;
    }
    States()[hwnd].requestedHeight = pos->cy;
    if (!st.Integral()) {
        return;
    }
    const int nonClient = w->rect.Height() - ClientHeight(*w);
    const int row = st.itemHeight;
    const int rows = (pos->cy - nonClient) / row;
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
        SetWindowPos(hwnd, nullptr, 0, 0, w->rect.Width(),
                     st.requestedHeight > 0 ? st.requestedHeight : w->rect.Height(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// The item's rectangle in client coordinates, the width of the list's
// viewport.
RECT ItemRect(Native& n, QListWidget* list, int row) {
    Layout(n.hwnd, list);
    const int s = Scale();
    const QRect r = static_cast<DeviceRowList*>(list)->DeviceRowRect(row);
    const QPoint at = list->viewport()->geometry().topLeft();
    const int top = at.y() * s + r.top();
    return RECT(at.x() * s, top, (at.x() + list->viewport()->width()) * s, top + r.height());
}

QColor QtColour(COLORREF c) {
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// One owner-drawn item through WM_DRAWITEM into a picture of its size.
QImage DrawItem(HWND hwnd, int row, const RECT& rc, UINT state, ULONG_PTR data, COLORREF base,
                COLORREF text) {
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
    Native* n = NativeOf(hwnd);
    if (n == nullptr || ListOf(*n) == nullptr) {
        return;
    }
    QListWidget* list = ListOf(*n);
    QPalette pal = list->palette();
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
    const ListState st = States()[hwnd];
    if (!st.OwnerDraw()) {
        return;
    }
    Layout(hwnd, list);
    const int count = list->count();
    const int viewHeight = list->viewport()->height() * Scale();
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool focused = GetFocus() == hwnd;
    for (int row = std::max(0, list->verticalScrollBar()->value()); row < count; ++row) {
        const RECT rc = ItemRect(*n, list, row);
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
        list->item(row)->setData(kImageRole, img);
    }
    list->viewport()->update();
}

void Measure(HWND hwnd, QListWidget* list, int row) {
    ListState& st = States()[hwnd];
    QListWidgetItem* item = list->item(row);
    if (!st.Variable()) {
        SetItemHeight(item, st.itemHeight);
        return;
    }
    WindowRecord* w = Find(hwnd);
    MEASUREITEMSTRUCT mis{ODT_LISTBOX,
                          w != nullptr ? static_cast<UINT>(w->id) : 0,
                          static_cast<UINT>(row),
                          static_cast<UINT>(w != nullptr ? ClientWidth(*w) : 0),
                          static_cast<UINT>(st.itemHeight),
                          static_cast<ULONG_PTR>(item->data(kDataRole).toULongLong())};
    if (w != nullptr && st.notify != nullptr && Find(st.notify) != nullptr) {
        SendMessageA(st.notify, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    }
    if (NativeOf(hwnd) != nullptr && row < list->count()) {
        SetItemHeight(list->item(row), std::max(1, static_cast<int>(mis.itemHeight)));
    }
}

int SortedPlace(QListWidget* list, const QByteArray& text) {
    int row = 0;
    while (row < list->count() &&
           strcasecmp(list->item(row)->data(kBytesRole).toByteArray().constData(),
                      text.constData()) <= 0) {
        ++row;
    }
    return row;
}

LRESULT Insert(HWND hwnd, Native& n, int at, LPARAM lParam) {
    QListWidget* list = ListOf(n);
    ListState& st = States()[hwnd];
    auto* item = new QListWidgetItem;
    QByteArray bytes;
    if (st.HasStrings()) {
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
    if (at > list->count()) {
        delete item;
        return LB_ERR;
    }
    {
        // A caret without a selection keeps its place, as a selected item
        // keeps its selection.
        const int caret = list->currentRow();
        const bool caretSelected = caret >= 0 && list->item(caret)->isSelected();
        QSignalBlocker block(list);
        list->insertItem(at, item);
        if (caret >= 0 && !caretSelected) {
            list->selectionModel()->setCurrentIndex(list->model()->index(caret, 0),
                                                    QItemSelectionModel::NoUpdate);
        }
    }
    SetItemHeight(item, st.itemHeight);
    st.layoutDirty = true;
    Measure(hwnd, list, at);
    Repaint(hwnd);
    return at;
}

struct Selection {
    int current = -1;
    std::vector<int> rows;
    bool operator==(const Selection&) const = default;
};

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
        onItem = list->itemAt(list->viewport()->mapFrom(list, WidgetPoint(n, lParam))) != nullptr;
        SetFocus(hwnd);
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
    if (msg == WM_LBUTTONUP && GetCapture() == hwnd) {
        ReleaseCapture();
    }
    Native* me = NativeOf(hwnd);
    if (me == nullptr || (list = ListOf(*me)) == nullptr) {
        return;
    }
    static_cast<DeviceRowList*>(list)->SetDevicePoint(std::nullopt);
    const bool arrow = msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN ||
                                             wParam == VK_LEFT || wParam == VK_RIGHT);
    const bool changed = !(SelectionOf(list) == before);
    if (changed || (press && onItem) || (arrow && States()[hwnd].Multi())) {
        if (changed) {
            Repaint(hwnd);
        }
        SendCommand(hwnd, LBN_SELCHANGE);
    }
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
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    list->setHorizontalScrollBarPolicy((st.bars & WS_HSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                   : Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy((st.bars & WS_VSCROLL) != 0 ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
    list->setUniformItemSizes(!st.Variable());
    list->setContextMenuPolicy(Qt::NoContextMenu);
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
        list->setItemDelegate(new PictureDelegate(list));
    }
    // Whatever changes what an owner-drawn list shows paints it again.
    QObject::connect(list, &QListWidget::itemSelectionChanged, [hwnd] { Repaint(hwnd); });
    QObject::connect(list, &QListWidget::currentRowChanged, [hwnd](int) { Repaint(hwnd); });
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged,
                     [hwnd](int) { Repaint(hwnd); });
    return list;
}

void SetTop(HWND hwnd, QListWidget* list, int row) {
    Layout(hwnd, list);
    list->verticalScrollBar()->setValue(row);
}

} // namespace

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        if (WindowRecord* w = Find(hwnd)) {
            ListState& st = States()[hwnd];
            st.style = w->style;
            st.bars = TakeScrollBars(*w);
            st.itemHeight = FontHeight(nullptr);
            st.notify = w->parent != nullptr ? w->parent : w->owner;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        if (Find(hwnd) == nullptr) {
            return -1;
        }
        ListState& st = States()[hwnd];
        st.requestedHeight = Find(hwnd)->rect.Height();
        QListWidget* list = MakeList(hwnd, st);
        list->setAttribute(Qt::WA_DontCreateNativeAncestors);
        Native n;
        n.hwnd = hwnd;
        n.widget = list;
        Natives()[hwnd] = n;
        Place(Natives()[hwnd]);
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
        ApplyIntegral(hwnd);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    if (n == nullptr) {
        return WithoutNative(States(), hwnd, msg, wParam, lParam);
    }
    ListState& st = States()[hwnd];
    QListWidget* list = ListOf(*n);
    switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // Space selects only in a list of several selected items.
        if ((msg == WM_CHAR ? wParam == ' ' : wParam == VK_SPACE) && !st.Multi()) {
            return 0;
        }
        UserInput(hwnd, *n, msg, wParam, lParam);
        return 0;
    case WM_WINDOWPOSCHANGING:
        FitIntegral(hwnd, reinterpret_cast<WINDOWPOS*>(lParam));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
        st.font = reinterpret_cast<HFONT>(wParam);
        n->font = st.font;
        if (list != nullptr) {
            ApplyFont(list, st.font);
        }
        if (!st.OwnerDraw() && list != nullptr) {
            st.itemHeight = FontHeight(st.font);
            for (int i = 0; i < list->count(); ++i) {
                SetItemHeight(list->item(i), st.itemHeight);
            }
            st.layoutDirty = true;
            ApplyIntegral(hwnd);
        }
        Repaint(hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(st.font);
    case WM_NCDESTROY:
        States().erase(hwnd);
        break;
    case WM_SIZE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
        st.layoutDirty = true;
        Repaint(hwnd);
        break;
    default:
        break;
    }
    bool handled = false;
    const LRESULT r = CommonMessage(*n, hwnd, msg, wParam, lParam, handled);
    if (handled || list == nullptr) {
        return handled ? r : DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    const int count = list->count();
    const int index = static_cast<int>(static_cast<intptr_t>(wParam));
    const bool valid = index >= 0 && index < count;
    switch (msg) {
    case WM_PAINT:
        PaintList(hwnd);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
        return Insert(hwnd, *n, -1, lParam);
    case LB_INSERTSTRING:
        return Insert(hwnd, *n, index < 0 ? count : index, lParam);
    case LB_DELETESTRING:
        if (!valid) {
            return LB_ERR;
        }
        {
            // A deleted caret leaves the caret at its place and a deleted
            // selection none behind (the widget would select the next item);
            // other items keep both.
            const bool caretDeleted = list->currentRow() == index;
            const bool selectionDeleted = list->item(index)->isSelected();
            QSignalBlocker block(list);
            delete list->takeItem(index);
            if (selectionDeleted && !st.Multi()) {
                list->clearSelection();
            }
            if (caretDeleted && list->count() > 0) {
                list->selectionModel()->setCurrentIndex(
                    list->model()->index(std::min(index, list->count() - 1), 0),
                    QItemSelectionModel::NoUpdate);
            }
        }
        st.layoutDirty = true;
        Repaint(hwnd);
        return list->count();
    case LB_RESETCONTENT: {
        QSignalBlocker block(list);
        list->clear();
        st.layoutDirty = true;
        Repaint(hwnd);
        return 0;
    }
    case LB_GETCOUNT:
        return count;
    case LB_GETTEXT:
    case LB_GETTEXTLEN: {
        if (!valid) {
            return LB_ERR;
        }
        QListWidgetItem* item = list->item(index);
        if (!st.HasStrings()) {
            if (msg == LB_GETTEXT && lParam != 0) {
                const ULONG_PTR data = item->data(kDataRole).toULongLong();
                std::memcpy(reinterpret_cast<void*>(lParam), &data, sizeof data);
            }
            return sizeof(ULONG_PTR);
        }
        const QByteArray bytes = item->data(kBytesRole).toByteArray();
        if (msg == LB_GETTEXT && lParam != 0) {
            std::memcpy(reinterpret_cast<char*>(lParam), bytes.constData(),
                        static_cast<size_t>(bytes.size()) + 1);
        }
        return bytes.size();
    }
    case LB_GETITEMDATA:
        return valid ? static_cast<LRESULT>(list->item(index)->data(kDataRole).toULongLong())
                     : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid) {
            return LB_ERR;
        }
        list->item(index)->setData(kDataRole,
                                   QVariant::fromValue<qulonglong>(static_cast<ULONG_PTR>(lParam)));
        Repaint(hwnd);
        return TRUE;
    case LB_SETCURSEL:
        if (st.Multi()) {
            return LB_ERR;
        }
        list->clearSelection();
        if (!valid) {
            list->setCurrentRow(-1);
            return LB_ERR;
        }
        list->setCurrentRow(index);
        Layout(hwnd, list);
        list->scrollToItem(list->item(index));
        return index;
    case LB_GETCURSEL:
        if (st.Multi()) {
            return list->currentRow() < 0 ? 0 : list->currentRow();
        }
        for (int i = 0; i < count; ++i) {
            if (list->item(i)->isSelected()) {
                return i;
            }
        }
        return LB_ERR;
    case LB_SETSEL: {
        if (!st.Multi()) {
            return LB_ERR;
        }
        const int row = static_cast<int>(lParam);
        if (row == -1) {
            for (int i = 0; i < count; ++i) {
                list->item(i)->setSelected(wParam != 0);
            }
            return 0;
        }
        if (row < 0 || row >= count) {
            return LB_ERR;
        }
        list->item(row)->setSelected(wParam != 0);
        return 0;
    }
    case LB_GETSEL:
        return valid ? (list->item(index)->isSelected() ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT: {
        if (!st.Multi()) {
            return LB_ERR;
        }
        return static_cast<LRESULT>(SelectionOf(list).rows.size());
    }
    case LB_GETSELITEMS: {
        if (!st.Multi()) {
            return LB_ERR;
        }
        const std::vector<int> rows = SelectionOf(list).rows;
        auto* out = reinterpret_cast<int*>(lParam);
        int written = 0;
        for (int row : rows) {
            if (out == nullptr || written >= index) {
                break;
            }
            out[written++] = row;
        }
        return written;
    }
    case LB_SETCARETINDEX:
        if (!valid) {
            return LB_ERR;
        }
        list->selectionModel()->setCurrentIndex(list->model()->index(index, 0),
                                                QItemSelectionModel::NoUpdate);
        return 0;
    case LB_GETCARETINDEX:
        return list->currentRow() < 0 ? 0 : list->currentRow();
    case LB_GETTOPINDEX:
        Layout(hwnd, list);
        return std::max(0, list->verticalScrollBar()->value());
    case LB_SETTOPINDEX:
        if (!valid && !(index == 0 && count == 0)) {
            return LB_ERR;
        }
        SetTop(hwnd, list, index);
        return 0;
    case LB_GETITEMHEIGHT:
        if (st.Variable()) {
            return valid ? HeightOf(st, list->item(index)) : LB_ERR;
        }
        return st.itemHeight;
    case LB_SETITEMHEIGHT: {
        const int h = LOWORD(static_cast<uintptr_t>(lParam));
        if (h <= 0 || h > 255) {
            return LB_ERR;
        }
        if (st.Variable()) {
            if (!valid) {
                return LB_ERR;
            }
            SetItemHeight(list->item(index), h);
        } else {
            st.itemHeight = h;
            for (int i = 0; i < count; ++i) {
                SetItemHeight(list->item(i), h);
            }
        }
        st.layoutDirty = true;
        ApplyIntegral(hwnd);
        Repaint(hwnd);
        return 0;
    }
    case LB_GETITEMRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        if (!valid || rect == nullptr) {
            return LB_ERR;
        }
        *rect = ItemRect(*n, list, index);
        return 1;
    }
    case LB_ITEMFROMPOINT: {
        WindowRecord* w = Find(hwnd);
        const int x = GET_X_LPARAM(lParam);
        const int y = GET_Y_LPARAM(lParam);
        if (count == 0 || w == nullptr) {
            return MAKELRESULT(0, 1);
        }
        Layout(hwnd, list);
        const bool outside = x < 0 || y < 0 || x >= ClientWidth(*w) || y >= ClientHeight(*w);
        int nearest = std::max(0, list->verticalScrollBar()->value());
        for (int row = nearest; row < count; ++row) {
            const RECT rc = ItemRect(*n, list, row);
            if (y < rc.Top) {
                break;
            }
            nearest = row;
            if (y < rc.Bottom) {
                return MAKELRESULT(row, outside ? 1 : 0);
            }
        }
        return MAKELRESULT(nearest, 1);
    }
    default:
        if (msg >= LB_ADDSTRING && msg <= 0x01AF) {
            LogUnsupported(msg);
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace winlayer::natives
