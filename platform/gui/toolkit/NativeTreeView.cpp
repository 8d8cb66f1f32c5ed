// "SysTreeView32" on the toolkit's tree widget, which covers the client area
// (the window's own non-client area stays the owner's to draw). The window
// keeps its items (HTREEITEM records: text, images, state, the caller's
// value) and answers every message from them; the widget only shows them.
// Mouse and keys are the window's own: a press selects the item under it
// or toggles its button, the arrows move the selection and open or close
// items, so that every selection and expansion asks the parent first
// (TVN_SELCHANGINGA, TVN_ITEMEXPANDINGA) and tells it afterwards. Only the
// widget's scroll bars take the mouse themselves.

#include "NativeTreeView_p.h"

#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace winlayer::natives::treeview {

// The lines run through the middle of each indent column: from the item's
// own column across to its label, up to the sibling or parent above and
// down to the next sibling; in an ancestor's column down the whole row
// while that ancestor has a sibling below. They are dotted on every other
// device pixel, alternating with the row and column so that the dots of
// the rows meet.
void TreeWidget::DrawLines(QPainter& p, const QRect& rect, const QModelIndex& index) const {
    const int indent = indentation();
    if (indent <= 0) {
        return;
    }
    const double ratio = p.device() != nullptr ? p.device()->devicePixelRatioF() : 1.0;
    const int scale = std::max(1, static_cast<int>(std::lround(ratio)));
    const QColor ink(128, 128, 128);
    const double dot = 1.0 / scale;
    // Device pixels [a, b) of a line along x at device row y (or along y
    // at device column x).
    auto along = [&](bool horizontal, int fixed, int a, int b) {
        for (int v = a; v < b; ++v) {
            const int x = horizontal ? v : fixed;
            const int y = horizontal ? fixed : v;
            if (((x + y) & 1) == 0) {
                p.fillRect(QRectF(x * dot, y * dot, dot, dot), ink);
            }
        }
    };
    const int top = rect.top() * scale;
    const int bottom = (rect.bottom() + 1) * scale;
    const int middle = (rect.top() + rect.height() / 2) * scale;
    auto centre = [&](int columnRight) { return (columnRight - indent + indent / 2) * scale; };
    int level = 0;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
        ++level;
    }
    const bool decorated = rootIsDecorated();
    // The item's own column.
    const int right = rect.right() + 1;
    if (level > 0 || decorated) {
        const int x = centre(right);
        const bool first = !index.parent().isValid() && index.row() == 0;
        const bool more = index.sibling(index.row() + 1, 0).isValid();
        along(true, middle, x, right * scale);
        along(false, x, first ? middle : top, more ? bottom : middle + 1);
    }
    // The ancestors' columns, while they have siblings below.
    int columnRight = right - indent;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent(), columnRight -= indent) {
        const bool isRoot = !up.parent().isValid();
        if (isRoot && !decorated) {
            break;
        }
        if (up.sibling(up.row() + 1, 0).isValid()) {
            along(false, centre(columnRight), top, bottom);
        }
    }
}

namespace {

std::unordered_map<HWND, TreeState>& Trees() {
    static std::unordered_map<HWND, TreeState> t;
    return t;
}

} // namespace

TreeState* StateOf(HWND hwnd) {
    auto it = Trees().find(hwnd);
    return it != Trees().end() && it->second.tree ? &it->second : nullptr;
}

namespace {

HWND NotifyTarget(HWND hwnd, const TreeState& t) {
    HWND parent = GetParent(hwnd);
    if (parent == nullptr && t.notify != nullptr && IsWindow(t.notify)) {
        parent = t.notify;
    }
    return parent;
}

TVITEMA Describe(HTREEITEM h, const TreeItemRecord* item) {
    TVITEMA out{};
    out.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    out.hItem = h;
    if (item != nullptr) {
        out.state = item->state;
        out.stateMask = 0xFFFF;
        out.lParam = item->param;
        out.iImage = item->image;
        out.iSelectedImage = item->selectedImage;
        out.cChildren = static_cast<int>(item->children.size());
    }
    return out;
}

} // namespace

// Sends a tree notification; answers the parent's answer (0 without one).
LRESULT SendTreeNotify(HWND hwnd, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem) {
    TreeState* t = StateOf(hwnd);
    if (t == nullptr) {
        return 0;
    }
    HWND parent = NotifyTarget(hwnd, *t);
    if (parent == nullptr) {
        return 0;
    }
    NMTREEVIEWA nm{};
    nm.hdr.hwndFrom = hwnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    nm.hdr.code = code;
    nm.action = action;
    nm.itemOld = Describe(oldItem, t->Item(oldItem));
    nm.itemNew = Describe(newItem, t->Item(newItem));
    return SendMessageA(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

namespace {

LRESULT SendSimpleNotify(HWND hwnd, UINT code) {
    TreeState* t = StateOf(hwnd);
    HWND parent = t != nullptr ? NotifyTarget(hwnd, *t) : nullptr;
    if (parent == nullptr) {
        return 0;
    }
    NMHDR nm{hwnd, static_cast<UINT_PTR>(GetDlgCtrlID(hwnd)), code};
    return SendMessageA(parent, WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// An image of a list as a picture (transparent where the image is).
QImage ImageOf(HIMAGELIST list, int index) {
    int w = 0;
    int h = 0;
    if (list == nullptr || index < 0 || index >= ImageList_GetImageCount(list) ||
        !ImageList_GetIconSize(list, &w, &h) || w <= 0 || h <= 0) {
        return QImage();
    }
    constexpr COLORREF kKey = 0x00FE01FE;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH key = CreateSolidBrush(kKey);
    const RECT all(0, 0, w, h);
    FillRect(dc, &all, key);
    DeleteObject(key);
    ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            out.setPixel(x, y,
                         c == kKey ? 0u
                                   : 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) |
                                         GetBValue(c));
        }
    }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return out;
}

QSize ListSize(HIMAGELIST list) {
    int w = 0;
    int h = 0;
    if (list == nullptr || !ImageList_GetIconSize(list, &w, &h)) {
        return QSize(0, 0);
    }
    return QSize(w, h);
}

// The width of the state image part of an item's picture (device pixels).
int StateWidth(const TreeState& t) {
    return ListSize(t.stateImages).width();
}

void ApplyIconSize(TreeState& t) {
    const QSize a = ListSize(t.stateImages);
    const QSize b = ListSize(t.images);
    const int s = Scale();
    t.tree->setIconSize(QSize((a.width() + b.width()) / s, std::max(a.height(), b.height()) / s));
}

// Asks the parent for the image indexes of an item inserted with
// I_IMAGECALLBACK.
void AskImages(HWND hwnd, HTREEITEM h, int& image, int& selectedImage) {
    TreeState* t = StateOf(hwnd);
    TreeItemRecord* item = t != nullptr ? t->Item(h) : nullptr;
    HWND parent = t != nullptr ? NotifyTarget(hwnd, *t) : nullptr;
    if (item == nullptr || parent == nullptr) {
        return;
    }
    NMTVDISPINFOA info{};
    info.hdr.hwndFrom = hwnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(hwnd));
    info.hdr.code = TVN_GETDISPINFOA;
    info.item.mask = (image == I_IMAGECALLBACK ? TVIF_IMAGE : 0U) |
                     (selectedImage == I_IMAGECALLBACK ? TVIF_SELECTEDIMAGE : 0U);
    info.item.hItem = h;
    info.item.state = item->state;
    info.item.lParam = item->param;
    info.item.iImage = image;
    info.item.iSelectedImage = selectedImage;
    SendMessageA(parent, WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info));
    if (image == I_IMAGECALLBACK) {
        image = info.item.iImage;
    }
    if (selectedImage == I_IMAGECALLBACK) {
        selectedImage = info.item.iSelectedImage;
    }
}

} // namespace

// Shows an item's text and picture (state image, then its image).
void Render(HWND hwnd, HTREEITEM h) {
    TreeState* t = StateOf(hwnd);
    TreeItemRecord* item = t != nullptr ? t->Item(h) : nullptr;
    if (item == nullptr || item->row == nullptr) {
        return;
    }
    int image = item->image;
    int selectedImage = item->selectedImage;
    if (image == I_IMAGECALLBACK || selectedImage == I_IMAGECALLBACK) {
        AskImages(hwnd, h, image, selectedImage);
        t = StateOf(hwnd);
        item = t != nullptr ? t->Item(h) : nullptr;
        if (item == nullptr || item->row == nullptr) {
            return;
        }
    }
    QSignalBlocker block(t->tree);
    item->row->setText(0, TextOf(item->text.c_str()));
    const QSize a = ListSize(t->stateImages);
    const QSize b = ListSize(t->images);
    if (a.isEmpty() && b.isEmpty()) {
        item->row->setIcon(0, QIcon());
        return;
    }
    QImage picture(a.width() + b.width(), std::max(a.height(), b.height()), QImage::Format_ARGB32);
    picture.fill(0);
    QPainter painter(&picture);
    const int stateIndex = static_cast<int>((item->state & TVIS_STATEIMAGEMASK) >> 12);
    if (stateIndex > 0) {
        painter.drawImage(0, 0, ImageOf(t->stateImages, stateIndex));
    }
    const int shown = (item->state & TVIS_SELECTED) != 0 ? selectedImage : image;
    painter.drawImage(a.width(), 0, ImageOf(t->images, shown));
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(picture);
    pixmap.setDevicePixelRatio(Scale());
    item->row->setIcon(0, QIcon(pixmap));
}

namespace {

void RenderAll(HWND hwnd) {
    TreeState* t = StateOf(hwnd);
    if (t == nullptr) {
        return;
    }
    std::vector<HTREEITEM> all;
    for (auto& [h, item] : t->items) {
        all.push_back(h);
    }
    for (HTREEITEM h : all) {
        Render(hwnd, h);
    }
}

bool IsAncestor(TreeState& t, HTREEITEM ancestor, HTREEITEM h) {
    for (TreeItemRecord* item = t.Item(h); item != nullptr; item = t.Item(item->parent)) {
        if (item->parent == ancestor) {
            return true;
        }
    }
    return false;
}

} // namespace

// The items a user sees, top to bottom: roots and the children of expanded
// items.
std::vector<HTREEITEM> VisibleItems(TreeState& t) {
    std::vector<HTREEITEM> out;
    std::vector<HTREEITEM> stack(t.roots.rbegin(), t.roots.rend());
    while (!stack.empty()) {
        HTREEITEM h = stack.back();
        stack.pop_back();
        out.push_back(h);
        TreeItemRecord* item = t.Item(h);
        if (item != nullptr && (item->state & TVIS_EXPANDED) != 0) {
            stack.insert(stack.end(), item->children.rbegin(), item->children.rend());
        }
    }
    return out;
}

namespace {

bool Select(HWND hwnd, HTREEITEM h, UINT action);

// Expands, collapses or toggles an item with children, asking the parent
// first; false when nothing changed.
bool Expand(HWND hwnd, HTREEITEM h, WPARAM code) {
    TreeState* t = StateOf(hwnd);
    TreeItemRecord* item = t != nullptr ? t->Item(h) : nullptr;
    if (item == nullptr || item->children.empty()) {
        return false;
    }
    const bool open = (item->state & TVIS_EXPANDED) != 0;
    bool expand = open;
    switch (code & 0x3) {
    case TVE_EXPAND:
        expand = true;
        break;
    case TVE_COLLAPSE:
        expand = false;
        break;
    case TVE_TOGGLE:
        expand = !open;
        break;
    default:
        return false;
    }
    if (expand == open) {
        return false;
    }
    const UINT action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    if (SendTreeNotify(hwnd, TVN_ITEMEXPANDINGA, action, nullptr, h) != 0) {
        return false;
    }
    t = StateOf(hwnd);
    item = t != nullptr ? t->Item(h) : nullptr;
    if (item == nullptr) {
        return false;
    }
    if (expand) {
        item->state |= TVIS_EXPANDED;
    } else {
        item->state &= ~TVIS_EXPANDED;
    }
    {
        QSignalBlocker block(t->tree);
        item->row->setExpanded(expand);
    }
    SendTreeNotify(hwnd, TVN_ITEMEXPANDEDA, action, nullptr, h);
    // A selection the collapse hid moves to the collapsed item.
    t = StateOf(hwnd);
    if (!expand && t != nullptr && t->selected != nullptr && IsAncestor(*t, h, t->selected)) {
        Select(hwnd, h, TVC_UNKNOWN);
    }
    return true;
}

// Opens every collapsed ancestor of an item and scrolls it into view.
void EnsureVisible(HWND hwnd, HTREEITEM h) {
    TreeState* t = StateOf(hwnd);
    if (t == nullptr || t->Item(h) == nullptr) {
        return;
    }
    std::vector<HTREEITEM> chain;
    for (HTREEITEM p = t->Item(h)->parent; p != nullptr && t->Item(p) != nullptr;
         p = t->Item(p)->parent) {
        chain.push_back(p);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Expand(hwnd, *it, TVE_EXPAND);
        t = StateOf(hwnd);
        if (t == nullptr) {
            return;
        }
    }
    if (TreeItemRecord* item = t->Item(h); item != nullptr && item->row != nullptr) {
        t->tree->scrollToItem(item->row);
    }
}

} // namespace

void ShowSelection(TreeState& t) {
    QSignalBlocker block(t.tree);
    t.tree->clearSelection();
    TreeItemRecord* caret = t.Item(t.caret);
    if (caret != nullptr) {
        t.tree->setCurrentItem(caret->row, 0, QItemSelectionModel::NoUpdate);
    }
    if (TreeItemRecord* item = t.Item(t.selected)) {
        item->row->setSelected(true);
    }
}

namespace {

// Selects an item (null: none), asking the parent first; the caret follows.
bool Select(HWND hwnd, HTREEITEM h, UINT action) {
    TreeState* t = StateOf(hwnd);
    if (t == nullptr || (h != nullptr && t->Item(h) == nullptr)) {
        return false;
    }
    if (h == t->selected) {
        if (h != nullptr) {
            EnsureVisible(hwnd, h);
        }
        return true;
    }
    const HTREEITEM old = t->selected;
    if (SendTreeNotify(hwnd, TVN_SELCHANGINGA, action, old, h) != 0) {
        return false;
    }
    t = StateOf(hwnd);
    if (t == nullptr || (h != nullptr && t->Item(h) == nullptr)) {
        return false;
    }
    if (TreeItemRecord* previous = t->Item(t->selected)) {
        previous->state &= ~(TVIS_SELECTED | TVIS_FOCUSED);
    }
    t->selected = h;
    t->caret = h;
    if (TreeItemRecord* item = t->Item(h)) {
        item->state |= TVIS_SELECTED | TVIS_FOCUSED;
    }
    ShowSelection(*t);
    // The selected image may differ from the image.
    Render(hwnd, old);
    Render(hwnd, h);
    if (h != nullptr) {
        EnsureVisible(hwnd, h);
    }
    if (StateOf(hwnd) != nullptr) {
        SendTreeNotify(hwnd, TVN_SELCHANGEDA, action, old, h);
    }
    return true;
}

struct ItemParts {
    bool shown = false;
    RECT row{};
    int cellLeft = 0;
    RECT stateIcon{};
    RECT icon{};
    RECT label{};
};

ItemParts PartsOf(TreeState& t, TreeItemRecord& item) {
    ItemParts p;
    TreeWidget* tree = t.tree;
    const QRect cell = tree->visualItemRect(item.row);
    if (!cell.isValid() || item.row->isHidden()) {
        return p;
    }
    for (TreeItemRecord* a = t.Item(item.parent); a != nullptr; a = t.Item(a->parent)) {
        if ((a->state & TVIS_EXPANDED) == 0) {
            return p;
        }
    }
    p.shown = true;
    const int s = Scale();
    const QPoint origin = tree->viewport()->geometry().topLeft();
    auto device = [&](const QRect& r) {
        const QRect m = r.translated(origin);
        return RECT(m.left() * s, m.top() * s, (m.right() + 1) * s, (m.bottom() + 1) * s);
    };
    QStyleOptionViewItem option;
    tree->initViewItemOption(&option);
    const QModelIndex index = tree->indexFromItem(item.row, 0);
    t.delegate->Option(option, index);
    option.rect = cell;
    const QStyle* style = tree->style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &option, tree);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
    const int width = option.fontMetrics.horizontalAdvance(option.text) + 2 * margin;
    p.row = device(QRect(0, cell.top(), tree->viewport()->width(), cell.height()));
    p.cellLeft = (cell.left() + origin.x()) * s;
    if ((option.features & QStyleOptionViewItem::HasDecoration) != 0) {
        const QRect deco = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, tree);
        const RECT d = device(deco);
        const int split = d.Left + StateWidth(t);
        p.stateIcon = RECT(d.Left, d.Top, split, d.Bottom);
        p.icon = RECT(split, d.Top, d.Right, d.Bottom);
    }
    p.label = device(QRect(text.left(), cell.top(), std::min(width, text.width()), cell.height()));
    return p;
}

bool Inside(const RECT& r, POINT p) {
    return p.x >= r.Left && p.x < r.Right && p.y >= r.Top && p.y < r.Bottom;
}

HTREEITEM HitTest(HWND hwnd, TreeState& t, POINT p, UINT& flags) {
    RECT client{};
    GetClientRect(hwnd, &client);
    flags = 0;
    if (p.y < 0) {
        flags |= TVHT_ABOVE;
    } else if (p.y >= client.Bottom) {
        flags |= TVHT_BELOW;
    }
    if (p.x < 0) {
        flags |= TVHT_TOLEFT;
    } else if (p.x >= client.Right) {
        flags |= TVHT_TORIGHT;
    }
    if (flags != 0) {
        return nullptr;
    }
    const int s = Scale();
    const QPoint origin = t.tree->viewport()->geometry().topLeft();
    QTreeWidgetItem* row = t.tree->itemAt(QPoint(p.x / s, p.y / s) - origin);
    auto found = t.rows.find(row);
    TreeItemRecord* item = found != t.rows.end() ? t.Item(found->second) : nullptr;
    const QRect viewport = t.tree->viewport()->geometry();
    if (item == nullptr || !viewport.contains(QPoint(p.x / s, p.y / s))) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    const ItemParts parts = PartsOf(t, *item);
    if (!parts.shown) {
        flags = TVHT_NOWHERE;
        return nullptr;
    }
    const int indentation = t.tree->indentation() * s;
    const bool hasButton = !item->children.empty() && (t.style & TVS_HASBUTTONS) != 0 &&
                           (item->parent != nullptr || (t.style & TVS_LINESATROOT) != 0);
    if (p.x < parts.cellLeft) {
        flags = hasButton && p.x >= parts.cellLeft - indentation ? TVHT_ONITEMBUTTON
                                                                 : TVHT_ONITEMINDENT;
    } else if (Inside(parts.stateIcon, p)) {
        flags = TVHT_ONITEMSTATEICON;
    } else if (Inside(parts.icon, p)) {
        flags = TVHT_ONITEMICON;
    } else if (Inside(parts.label, p)) {
        flags = TVHT_ONITEMLABEL;
    } else if (p.x < parts.label.Left) {
        flags = TVHT_ONITEMINDENT;
    } else {
        flags = TVHT_ONITEMRIGHT;
    }
    return found->second;
}

// The window's own keys: moving the selection and opening or closing items.
LRESULT KeyDown(HWND hwnd, TreeState& t, WPARAM key) {
    const std::vector<HTREEITEM> visible = VisibleItems(t);
    if (visible.empty()) {
        return 0;
    }
    HTREEITEM current = t.selected != nullptr ? t.selected : t.caret;
    auto at = std::find(visible.begin(), visible.end(), current);
    const int count = static_cast<int>(visible.size());
    const int index = at != visible.end() ? static_cast<int>(at - visible.begin()) : -1;
    const int page =
        std::max(1, static_cast<int>(SendMessageA(hwnd, TVM_GETVISIBLECOUNT, 0, 0)) - 1);
    auto go = [&](int i) {
        Select(hwnd, visible[static_cast<size_t>(std::clamp(i, 0, count - 1))], TVC_BYKEYBOARD);
        return 0;
    };
    TreeItemRecord* item = t.Item(current);
    switch (key) {
    case VK_UP:
        return go(index < 0 ? 0 : index - 1);
    case VK_DOWN:
        return go(index + 1);
    case VK_HOME:
        return go(0);
    case VK_END:
        return go(count - 1);
    case VK_PRIOR:
        return go(index - page);
    case VK_NEXT:
        return go(index < 0 ? page : index + page);
    case VK_RIGHT:
        if (item == nullptr) {
            return go(0);
        }
        if (!item->children.empty()) {
            if ((item->state & TVIS_EXPANDED) == 0) {
                Expand(hwnd, current, TVE_EXPAND);
            } else {
                Select(hwnd, item->children.front(), TVC_BYKEYBOARD);
            }
        }
        return 0;
    case VK_LEFT:
        if (item == nullptr) {
            return go(0);
        }
        if (!item->children.empty() && (item->state & TVIS_EXPANDED) != 0) {
            Expand(hwnd, current, TVE_COLLAPSE);
        } else if (item->parent != nullptr) {
            Select(hwnd, item->parent, TVC_BYKEYBOARD);
        }
        return 0;
    case VK_ADD:
        Expand(hwnd, current, TVE_EXPAND);
        return 0;
    case VK_SUBTRACT:
        Expand(hwnd, current, TVE_COLLAPSE);
        return 0;
    case VK_MULTIPLY: {
        // Opens everything below the current item.
        std::vector<HTREEITEM> below;
        Collect(t, current, below);
        for (auto it = below.rbegin(); it != below.rend(); ++it) {
            Expand(hwnd, *it, TVE_EXPAND);
            if (StateOf(hwnd) == nullptr) {
                return 0;
            }
        }
        return 0;
    }
    case VK_RETURN:
        SendSimpleNotify(hwnd, NM_RETURN);
        return 0;
    default:
        return 0;
    }
}

bool OnScrollBar(TreeState& t, LPARAM lParam) {
    const int s = Scale();
    const QPoint p(GET_X_LPARAM(lParam) / s, GET_Y_LPARAM(lParam) / s);
    return !t.tree->viewport()->geometry().contains(p) && t.tree->rect().contains(p);
}

// A press takes the focus first (whose handlers may destroy the window).
LRESULT Press(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SetFocus(hwnd);
    TreeState* state = StateOf(hwnd);
    Native* native = NativeOf(hwnd);
    if (state == nullptr || native == nullptr) {
        return 0;
    }
    if (OnScrollBar(*state, lParam)) {
        state->scrollBarPress = true;
        ReplayMouse(*native, msg, wParam, lParam);
        return 0;
    }
    UINT flags = 0;
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HTREEITEM h = HitTest(hwnd, *state, p, flags);
    if (h == nullptr) {
        return 0;
    }
    if ((flags & TVHT_ONITEMBUTTON) != 0) {
        Expand(hwnd, h, TVE_TOGGLE);
        return 0;
    }
    if (msg == WM_LBUTTONDBLCLK && (flags & TVHT_ONITEM) != 0) {
        if (SendSimpleNotify(hwnd, NM_DBLCLK) == 0 && StateOf(hwnd) != nullptr) {
            Expand(hwnd, h, TVE_TOGGLE);
        }
        return 0;
    }
    if ((flags & TVHT_ONITEM) != 0 && msg == WM_LBUTTONDOWN) {
        Select(hwnd, h, TVC_BYMOUSE);
    }
    return 0;
}

LRESULT TreeMessage(HWND hwnd, Native& n, TreeState& t, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCDESTROY: {
        Trees().erase(hwnd);
        bool handled = false;
        return CommonMessage(n, hwnd, msg, wParam, lParam, handled);
    }
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
        return KeyDown(hwnd, t, wParam);
    case WM_CHAR:
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return Press(hwnd, msg, wParam, lParam);
    case WM_RBUTTONDOWN:
        SetFocus(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (t.scrollBarPress) {
            ReplayMouse(n, msg, wParam, lParam);
        }
        return 0;
    case WM_LBUTTONUP:
        if (t.scrollBarPress) {
            t.scrollBarPress = false;
            ReplayMouse(n, msg, wParam, lParam);
            return 0;
        }
        SendSimpleNotify(hwnd, NM_CLICK);
        return 0;
    case WM_RBUTTONUP:
        if (SendSimpleNotify(hwnd, NM_RCLICK) != 0) {
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_STYLECHANGED:
        t.style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        t.tree->setRootIsDecorated((t.style & TVS_LINESATROOT) != 0);
        t.tree->buttons = (t.style & TVS_HASBUTTONS) != 0;
        t.tree->lines = (t.style & TVS_HASLINES) != 0;
        t.tree->viewport()->update();
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case TVM_INSERTITEMA:
        return InsertItem(hwnd, t, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam));
    case TVM_DELETEITEM:
        return DeleteItem(hwnd, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_EXPAND:
        return Expand(hwnd, reinterpret_cast<HTREEITEM>(lParam), wParam) ? TRUE : FALSE;
    case TVM_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        HTREEITEM h = nullptr;
        if (r == nullptr) {
            return FALSE;
        }
        std::memcpy(&h, r, sizeof h);
        TreeItemRecord* item = t.Item(h);
        if (item == nullptr) {
            return FALSE;
        }
        const ItemParts parts = PartsOf(t, *item);
        if (!parts.shown) {
            return FALSE;
        }
        *r = wParam != 0 ? parts.label : parts.row;
        return TRUE;
    }
    case TVM_GETCOUNT:
        return static_cast<LRESULT>(t.items.size());
    case TVM_GETINDENT:
        return t.indent;
    case TVM_SETINDENT:
        // The toolkit indents by whole logical pixels: the indent answered
        // is the one drawn.
        t.indent = std::max(0, static_cast<int>(wParam)) / Scale() * Scale();
        t.tree->setIndentation(t.indent / Scale());
        return 0;
    case TVM_GETIMAGELIST:
        return reinterpret_cast<LRESULT>(wParam == TVSIL_STATE ? t.stateImages : t.images);
    case TVM_SETIMAGELIST: {
        HIMAGELIST& slot = wParam == TVSIL_STATE ? t.stateImages : t.images;
        const HIMAGELIST previous = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        ApplyIconSize(t);
        RenderAll(hwnd);
        return reinterpret_cast<LRESULT>(previous);
    }
    case TVM_GETNEXTITEM:
        return NextItem(t, wParam, reinterpret_cast<HTREEITEM>(lParam));
    case TVM_SELECTITEM:
        if (wParam != TVGN_CARET) {
            return FALSE;
        }
        return Select(hwnd, reinterpret_cast<HTREEITEM>(lParam), TVC_UNKNOWN) ? TRUE : FALSE;
    case TVM_GETITEMA:
        return GetItem(t, reinterpret_cast<TVITEMA*>(lParam));
    case TVM_SETITEMA:
        return SetItem(hwnd, t, reinterpret_cast<const TVITEMA*>(lParam));
    case TVM_GETVISIBLECOUNT: {
        const int row = std::max(1, t.tree->sizeHintForRow(0));
        return std::max(1, t.tree->viewport()->height() / row);
    }
    case TVM_HITTEST: {
        auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
        if (info == nullptr) {
            return 0;
        }
        info->hItem = HitTest(hwnd, t, info->pt, info->flags);
        return reinterpret_cast<LRESULT>(info->hItem);
    }
    case TVM_ENSUREVISIBLE:
        EnsureVisible(hwnd, reinterpret_cast<HTREEITEM>(lParam));
        return FALSE;
    case TVM_SORTCHILDRENCB: {
        const auto* sort = reinterpret_cast<const TVSORTCB*>(lParam);
        if (sort == nullptr || sort->lpfnCompare == nullptr) {
            return FALSE;
        }
        HTREEITEM parent = sort->hParent == TVI_ROOT ? nullptr : sort->hParent;
        if (parent != nullptr && t.Item(parent) == nullptr) {
            return FALSE;
        }
        std::vector<HTREEITEM>& siblings = t.Siblings(parent);
        std::stable_sort(siblings.begin(), siblings.end(), [&](HTREEITEM a, HTREEITEM b) {
            return sort->lpfnCompare(t.Item(a)->param, t.Item(b)->param, sort->lParam) < 0;
        });
        QSignalBlocker block(t.tree);
        TreeItemRecord* p = t.Item(parent);
        for (size_t i = 0; i < siblings.size(); ++i) {
            QTreeWidgetItem* row = t.Item(siblings[i])->row;
            if (p != nullptr) {
                p->row->removeChild(row);
                p->row->insertChild(static_cast<int>(i), row);
            } else {
                t.tree->takeTopLevelItem(t.tree->indexOfTopLevelItem(row));
                t.tree->insertTopLevelItem(static_cast<int>(i), row);
            }
            // A row taken out loses its open state in the widget.
            std::vector<HTREEITEM> below;
            Collect(t, siblings[i], below);
            for (HTREEITEM h : below) {
                t.Item(h)->row->setExpanded((t.Item(h)->state & TVIS_EXPANDED) != 0);
            }
        }
        ShowSelection(t);
        return TRUE;
    }
    default:
        break;
    }
    bool handled = false;
    const LRESULT r = CommonMessage(n, hwnd, msg, wParam, lParam, handled);
    if (handled) {
        return r;
    }
    if (msg >= TV_FIRST && msg <= TV_LAST) {
        return UnknownClassMessage("SysTreeView32", msg);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

} // namespace

} // namespace winlayer::natives::treeview

namespace winlayer::natives {

LRESULT TreeViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace treeview;
    if (msg == WM_NCCREATE) {
        if (WindowRecord* w = Find(hwnd)) {
            TakeScrollBars(*w);
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    if (msg == WM_CREATE) {
        auto* tree = new TreeWidget;
        tree->setAttribute(Qt::WA_DontCreateNativeAncestors);
        ApplySystemLook(tree);
        tree->setAcceptDrops(false);
        tree->setFocusPolicy(Qt::NoFocus);
        tree->setFrameShape(QFrame::NoFrame);
        tree->setHeaderHidden(true);
        tree->setColumnCount(1);
        tree->setUniformRowHeights(true);
        tree->setItemsExpandable(false);
        tree->setExpandsOnDoubleClick(false);
        tree->setAnimated(false);
        tree->setSelectionMode(QAbstractItemView::SingleSelection);
        tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
        auto* delegate = new CellDelegate(tree);
        tree->setItemDelegate(delegate);
        TreeState t;
        t.tree = tree;
        t.delegate = delegate;
        t.style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        t.notify = GetParent(hwnd);
        tree->setRootIsDecorated((t.style & TVS_LINESATROOT) != 0);
        tree->buttons = (t.style & TVS_HASBUTTONS) != 0;
        tree->lines = (t.style & TVS_HASLINES) != 0;
        // The standard indent grows with the screen's resolution, as the
        // pictures beside it do.
        t.indent *= Scale();
        tree->setIndentation(t.indent / Scale());
        tree->setIconSize(QSize(0, 0));
        Trees()[hwnd] = std::move(t);
        Adopt(hwnd, tree);
        return 0;
    }
    Native* n = NativeOf(hwnd);
    TreeState* t = StateOf(hwnd);
    if (n == nullptr || t == nullptr) {
        return WithoutNative(Trees(), hwnd, msg, wParam, lParam);
    }
    return TreeMessage(hwnd, *n, *t, msg, wParam, lParam);
}

} // namespace winlayer::natives
