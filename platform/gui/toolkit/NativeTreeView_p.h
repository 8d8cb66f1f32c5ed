#pragma once
// "SysTreeView32"'s records, widget and state, and what its files share:
// NativeTreeView.cpp shows the records, selects, expands and takes the
// input and messages; NativeTreeItems.cpp inserts, deletes, reads and
// changes the items. Internal to the toolkit.

#include "CommCtrlTree.h"
#include "Natives_p.h"

#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct TreeItemRecord {
    HTREEITEM parent = nullptr;
    std::vector<HTREEITEM> children;
    std::string text;
    int image = 0;
    int selectedImage = 0;
    UINT state = 0; // TVIS_ bits and the state image index
    LPARAM param = 0;
    QTreeWidgetItem* row = nullptr;
};

namespace winlayer::natives::treeview {

// Lays out an item's cell as the widget draws it, for hit tests.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void Option(QStyleOptionViewItem& option, const QModelIndex& index) const {
        initStyleOption(&option, index);
    }
};

class TreeWidget : public QTreeWidget {
public:
    using QTreeWidget::indexFromItem;
    using QTreeWidget::initViewItemOption;
    using QTreeWidget::QTreeWidget;
    // Without TVS_HASBUTTONS the items show no button (the indent stays).
    bool buttons = true;
    // TVS_HASLINES: dotted lines join each item to its parent and its
    // siblings.
    bool lines = false;

protected:
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override {
        if (lines) {
            DrawLines(*painter, rect, index);
        }
        if (buttons && lines) {
            DrawBox(*painter, rect, index);
        } else if (buttons) {
            QTreeWidget::drawBranches(painter, rect, index);
        }
    }

private:
    void DrawLines(QPainter& p, const QRect& rect, const QModelIndex& index) const;
    // With lines, a node's button is a box on its line: a plus while its
    // children are hidden, a minus while they show.
    void DrawBox(QPainter& p, const QRect& rect, const QModelIndex& index) const {
        if (!model()->hasChildren(index) || (!index.parent().isValid() && !rootIsDecorated())) {
            return;
        }
        const int indent = indentation();
        const int cx = rect.right() + 1 - indent + indent / 2;
        const int cy = rect.top() + rect.height() / 2;
        const QRect box(cx - 4, cy - 4, 9, 9);
        p.fillRect(box, viewport()->palette().color(QPalette::Base));
        p.fillRect(QRect(box.left(), box.top(), 9, 1), QColor(128, 128, 128));
        p.fillRect(QRect(box.left(), box.bottom(), 9, 1), QColor(128, 128, 128));
        p.fillRect(QRect(box.left(), box.top(), 1, 9), QColor(128, 128, 128));
        p.fillRect(QRect(box.right(), box.top(), 1, 9), QColor(128, 128, 128));
        p.fillRect(QRect(cx - 2, cy, 5, 1), Qt::black);
        if (!isExpanded(index)) {
            p.fillRect(QRect(cx, cy - 2, 1, 5), Qt::black);
        }
    }
};

struct TreeState {
    QPointer<TreeWidget> tree;
    CellDelegate* delegate = nullptr;
    std::unordered_map<HTREEITEM, std::unique_ptr<TreeItemRecord>> items;
    std::unordered_map<QTreeWidgetItem*, HTREEITEM> rows;
    std::vector<HTREEITEM> roots;
    HTREEITEM selected = nullptr;
    HTREEITEM caret = nullptr;
    HIMAGELIST images = nullptr;
    HIMAGELIST stateImages = nullptr;
    int indent = 19;
    DWORD style = 0;
    // Where notifications go: the parent, or the one the tree was created
    // with once it was set loose.
    HWND notify = nullptr;
    bool scrollBarPress = false;

    TreeItemRecord* Item(HTREEITEM h) {
        auto it = items.find(h);
        return it != items.end() ? it->second.get() : nullptr;
    }
    std::vector<HTREEITEM>& Siblings(HTREEITEM parent) {
        TreeItemRecord* p = Item(parent);
        return p != nullptr ? p->children : roots;
    }
};

// Display, notifications and selection (NativeTreeView.cpp).
TreeState* StateOf(HWND hwnd);
LRESULT SendTreeNotify(HWND hwnd, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem);
void Render(HWND hwnd, HTREEITEM h);
std::vector<HTREEITEM> VisibleItems(TreeState& t);
void ShowSelection(TreeState& t);

// Items (NativeTreeItems.cpp).
LRESULT InsertItem(HWND hwnd, TreeState& t, const TVINSERTSTRUCTA* in);
void Collect(TreeState& t, HTREEITEM h, std::vector<HTREEITEM>& out);
LRESULT DeleteItem(HWND hwnd, HTREEITEM h);
LRESULT GetItem(TreeState& t, TVITEMA* out);
LRESULT SetItem(HWND hwnd, TreeState& t, const TVITEMA* in);
LRESULT NextItem(TreeState& t, WPARAM code, HTREEITEM h);

} // namespace winlayer::natives::treeview
