// "SysTreeView32"'s items: inserted under their parent, deleted with their
// descendants (each announced to the parent), read and changed, and the
// neighbours TVM_GETNEXTITEM names.

#include "NativeTreeView_p.h"

#include <QSignalBlocker>

#include <algorithm>
#include <cstring>
#include <memory>

namespace winlayer::natives::treeview {

namespace {

void ApplyItem(TreeItemRecord& item, const TVITEMA& in) {
    if ((in.mask & TVIF_TEXT) != 0) {
        item.text = in.pszText != nullptr ? in.pszText : "";
    }
    if ((in.mask & TVIF_IMAGE) != 0) {
        item.image = in.iImage;
    }
    if ((in.mask & TVIF_SELECTEDIMAGE) != 0) {
        item.selectedImage = in.iSelectedImage;
    }
    if ((in.mask & TVIF_PARAM) != 0) {
        item.param = in.lParam;
    }
}

} // namespace

LRESULT InsertItem(HWND hwnd, TreeState& t, const TVINSERTSTRUCTA* in) {
    if (in == nullptr) {
        return 0;
    }
    HTREEITEM parent = in->hParent == TVI_ROOT ? nullptr : in->hParent;
    if (parent != nullptr && t.Item(parent) == nullptr) {
        return 0;
    }
    std::vector<HTREEITEM>& siblings = t.Siblings(parent);
    size_t at = siblings.size();
    if (in->hInsertAfter == TVI_FIRST) {
        at = 0;
    } else if (in->hInsertAfter != TVI_LAST && in->hInsertAfter != nullptr) {
        auto it = std::find(siblings.begin(), siblings.end(), in->hInsertAfter);
        if (it != siblings.end()) {
            at = static_cast<size_t>(it - siblings.begin()) + 1;
        }
    }
    auto record = std::make_unique<TreeItemRecord>();
    HTREEITEM h = record.get();
    record->parent = parent;
    ApplyItem(*record, in->item);
    const UINT stateMask = (in->item.mask & TVIF_STATE) != 0 ? in->item.stateMask : 0;
    record->state = in->item.state & stateMask & (TVIS_EXPANDED | TVIS_STATEIMAGEMASK);
    auto* row = new QTreeWidgetItem;
    record->row = row;
    t.rows[row] = h;
    t.items[h] = std::move(record);
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), h);
    {
        QSignalBlocker block(t.tree);
        if (TreeItemRecord* p = t.Item(parent)) {
            p->row->insertChild(static_cast<int>(at), row);
            p->row->setExpanded((p->state & TVIS_EXPANDED) != 0);
        } else {
            t.tree->insertTopLevelItem(static_cast<int>(at), row);
        }
        row->setExpanded((t.Item(h)->state & TVIS_EXPANDED) != 0);
    }
    // A selection or caret given at insertion is taken without asking: the
    // caller restores what it had.
    if ((in->item.state & stateMask & TVIS_SELECTED) != 0) {
        if (TreeItemRecord* previous = t.Item(t.selected)) {
            previous->state &= ~(TVIS_SELECTED | TVIS_FOCUSED);
        }
        t.selected = h;
        t.caret = h;
        t.Item(h)->state |= TVIS_SELECTED | TVIS_FOCUSED;
        ShowSelection(t);
    } else if ((in->item.state & stateMask & TVIS_FOCUSED) != 0) {
        t.caret = h;
        t.Item(h)->state |= TVIS_FOCUSED;
        ShowSelection(t);
    }
    Render(hwnd, h);
    return reinterpret_cast<LRESULT>(h);
}

void Collect(TreeState& t, HTREEITEM h, std::vector<HTREEITEM>& out) {
    TreeItemRecord* item = t.Item(h);
    if (item == nullptr) {
        return;
    }
    for (HTREEITEM c : item->children) {
        Collect(t, c, out);
    }
    out.push_back(h);
}

// Deletes an item with its children (null: every item), telling the parent
// of each one, children first.
LRESULT DeleteItem(HWND hwnd, HTREEITEM h) {
    TreeState* t = StateOf(hwnd);
    if (t == nullptr) {
        return FALSE;
    }
    std::vector<HTREEITEM> tops;
    if (h == nullptr || h == TVI_ROOT) {
        tops = t->roots;
    } else if (t->Item(h) != nullptr) {
        tops.push_back(h);
    } else {
        return FALSE;
    }
    for (HTREEITEM top : tops) {
        t = StateOf(hwnd);
        if (t == nullptr || t->Item(top) == nullptr) {
            continue;
        }
        std::vector<HTREEITEM> doomed;
        Collect(*t, top, doomed);
        for (HTREEITEM d : doomed) {
            SendTreeNotify(hwnd, TVN_DELETEITEMA, 0, d, nullptr);
            if (StateOf(hwnd) == nullptr) {
                return TRUE;
            }
        }
        t = StateOf(hwnd);
        TreeItemRecord* item = t->Item(top);
        if (item == nullptr) {
            continue;
        }
        std::vector<HTREEITEM>& siblings = t->Siblings(item->parent);
        siblings.erase(std::remove(siblings.begin(), siblings.end(), top), siblings.end());
        {
            QSignalBlocker block(t->tree);
            delete item->row;
        }
        for (HTREEITEM d : doomed) {
            // The selection goes with its item; nothing else is selected.
            if (d == t->selected) {
                t->selected = nullptr;
            }
            if (d == t->caret) {
                t->caret = nullptr;
            }
            if (TreeItemRecord* gone = t->Item(d)) {
                t->rows.erase(gone->row);
            }
            t->items.erase(d);
        }
    }
    return TRUE;
}

LRESULT GetItem(TreeState& t, TVITEMA* out) {
    TreeItemRecord* item = out != nullptr ? t.Item(out->hItem) : nullptr;
    if (item == nullptr) {
        return FALSE;
    }
    if ((out->mask & TVIF_TEXT) != 0 && out->pszText != nullptr && out->cchTextMax > 0) {
        const size_t n = std::min(item->text.size(), static_cast<size_t>(out->cchTextMax - 1));
        std::memcpy(out->pszText, item->text.data(), n);
        out->pszText[n] = '\0';
    }
    if ((out->mask & TVIF_IMAGE) != 0) {
        out->iImage = item->image;
    }
    if ((out->mask & TVIF_SELECTEDIMAGE) != 0) {
        out->iSelectedImage = item->selectedImage;
    }
    if ((out->mask & TVIF_PARAM) != 0) {
        out->lParam = item->param;
    }
    if ((out->mask & TVIF_STATE) != 0) {
        out->state = item->state & out->stateMask;
    }
    if ((out->mask & TVIF_CHILDREN) != 0) {
        out->cChildren = item->children.empty() ? 0 : 1;
    }
    return TRUE;
}

LRESULT SetItem(HWND hwnd, TreeState& t, const TVITEMA* in) {
    TreeItemRecord* item = in != nullptr ? t.Item(in->hItem) : nullptr;
    if (item == nullptr) {
        return FALSE;
    }
    ApplyItem(*item, *in);
    if ((in->mask & TVIF_STATE) != 0) {
        const UINT mask = in->stateMask & (TVIS_STATEIMAGEMASK | TVIS_FOCUSED);
        item->state = (item->state & ~mask) | (in->state & mask);
        if ((mask & TVIS_FOCUSED) != 0 && (in->state & TVIS_FOCUSED) != 0 && t.caret != in->hItem) {
            if (TreeItemRecord* old = t.Item(t.caret)) {
                old->state &= ~TVIS_FOCUSED;
            }
            t.caret = in->hItem;
            ShowSelection(t);
        } else if ((mask & TVIS_FOCUSED) != 0 && (in->state & TVIS_FOCUSED) == 0 &&
                   t.caret == in->hItem && t.selected != in->hItem) {
            t.caret = nullptr;
            ShowSelection(t);
        }
    }
    Render(hwnd, in->hItem);
    return TRUE;
}

LRESULT NextItem(TreeState& t, WPARAM code, HTREEITEM h) {
    TreeItemRecord* item = t.Item(h);
    auto result = [](HTREEITEM r) { return reinterpret_cast<LRESULT>(r); };
    switch (code) {
    case TVGN_ROOT:
        return t.roots.empty() ? 0 : result(t.roots.front());
    case TVGN_CARET:
        return result(t.selected);
    case TVGN_PARENT:
        return item != nullptr ? result(item->parent) : 0;
    case TVGN_CHILD:
        if (h == nullptr || h == TVI_ROOT) {
            return t.roots.empty() ? 0 : result(t.roots.front());
        }
        return item != nullptr && !item->children.empty() ? result(item->children.front()) : 0;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
        if (item == nullptr) {
            return 0;
        }
        const std::vector<HTREEITEM>& siblings = t.Siblings(item->parent);
        auto it = std::find(siblings.begin(), siblings.end(), h);
        if (code == TVGN_NEXT) {
            return it + 1 < siblings.end() ? result(*(it + 1)) : 0;
        }
        return it != siblings.begin() ? result(*(it - 1)) : 0;
    }
    case TVGN_FIRSTVISIBLE: {
        QTreeWidgetItem* top = t.tree->itemAt(0, 0);
        auto it = t.rows.find(top);
        return it != t.rows.end() ? result(it->second) : 0;
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
        const std::vector<HTREEITEM> visible = VisibleItems(t);
        auto it = std::find(visible.begin(), visible.end(), h);
        if (it == visible.end()) {
            return 0;
        }
        if (code == TVGN_NEXTVISIBLE) {
            return it + 1 < visible.end() ? result(*(it + 1)) : 0;
        }
        return it != visible.begin() ? result(*(it - 1)) : 0;
    }
    default:
        return 0;
    }
}

} // namespace winlayer::natives::treeview
