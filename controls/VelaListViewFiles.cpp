// The list view's column widths in an ini file or the registry, and its
// rows on the clipboard as tab-separated lines. The file forms are in
// VelaListViewExport.cpp and VelaListViewImport.cpp, the office exchange in
// VelaListViewOffice.cpp.

#include "controls/VelaListView.h"

#include "controls/VelaListView_p.h"

#include "platform/gui/Clipbrd.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Registry.h"

#include <memory>
#include <string>
#include <string_view>

using namespace vela_listview;

TSubItemsBatch::~TSubItemsBatch() {
    for (Held& held : held_) {
        held.strings->OnChange = std::move(held.changed);
        if (held.strings->OnChange) {
            held.strings->OnChange(held.strings);
        }
    }
}

TStrings* TSubItemsBatch::Edit(TListItem* item) {
    TStrings* strings = item->GetSubItems();
    auto* list = dynamic_cast<TStringList*>(strings);
    if (list == nullptr || index_.count(strings) != 0) {
        return strings;
    }
    index_.emplace(strings, held_.size());
    held_.push_back({list, std::move(list->OnChange)});
    list->OnChange = nullptr;
    return strings;
}

void TVelaListView::LoadFromCSV(const AnsiString& name) {
    InputFromCSV(name, false);
}

void TVelaListView::InsertFromCSV(const AnsiString& name) {
    InputFromCSV(name, true);
}

// ---------------------------------------------------------------------------
// Column widths

namespace {

// The store of the widths: a registry key under the current user or an ini
// file, both named by Key.
std::unique_ptr<TCustomIniFile> SizeStore(const TColumnSize* size) {
    if (size->GetStorage() == stRegistry) {
        return std::make_unique<TRegistryIniFile>(size->GetKey());
    }
    return std::make_unique<TMemIniFile>(size->GetKey());
}

AnsiString WidthKey(int column) {
    return "col" + IntToStr(column);
}

} // namespace

// Widths are kept only when asked to, with a place to keep them, and not
// while the form is being designed.
static bool KeepsSizes(const TVelaListView* view, const TColumnSize* size) {
    return size->GetSave() && !size->GetKey().IsEmpty() && !size->GetSection().IsEmpty() &&
           !view->ComponentState.Contains(csDesigning);
}

void TVelaListView::SaveColumnSizes() {
    const TColumnSize* size = columnSize_.get();
    if (!KeepsSizes(this, size)) {
        return;
    }
    std::unique_ptr<TCustomIniFile> store = SizeStore(size);
    for (int c = 0; c < GetColumns()->GetCount(); ++c) {
        store->WriteInteger(size->GetSection(), WidthKey(c), GetColumns()->GetItem(c)->GetWidth());
    }
    store->UpdateFile();
}

void TVelaListView::LoadColumnSizes() {
    const TColumnSize* size = columnSize_.get();
    if (!KeepsSizes(this, size)) {
        return;
    }
    std::unique_ptr<TCustomIniFile> store = SizeStore(size);
    for (int c = 0; c < GetColumns()->GetCount(); ++c) {
        const int width = store->ReadInteger(size->GetSection(), WidthKey(c), -1);
        // -1 and -2 would size the column to its texts; a width that no
        // window has is somebody else's value.
        if (width >= 0 && width <= kMaxColumnWidth) {
            GetColumns()->GetItem(c)->SetWidth(width);
        }
    }
}

// ---------------------------------------------------------------------------
// Clipboard

namespace {

// With single cells selectable, the current cell of the selected item;
// otherwise the rows (all, or the selected ones), each as its caption and
// its sub-items after tabs, ended by CR LF.
AnsiString CopyText(TVelaListView* view, bool selectedOnly) {
    TListItem* selected = view->GetSelected();
    if ((view->GetSubItemSelect() || view->GetSubItemEdit()) && selected != nullptr) {
        return CellText(selected, view->GetCurrentColumn());
    }
    std::string text;
    TListItems* items = view->GetItems();
    for (int i = 0; i < items->GetCount(); ++i) {
        TListItem* item = items->GetItem(i);
        if (selectedOnly && !item->GetSelected()) {
            continue;
        }
        text += item->GetCaption().std_str();
        TStrings* sub = item->GetSubItems();
        for (int s = 0; s < sub->Count(); ++s) {
            text += '\t';
            text += sub->Get(s).std_str();
        }
        text += "\r\n";
    }
    return text;
}

} // namespace

void TVelaListView::CopyToClipBoard() {
    Clipboard()->SetAsText(CopyText(this, false));
}

void TVelaListView::CopySelectionToClipboard() {
    Clipboard()->SetAsText(CopyText(this, true));
}

void TVelaListView::CutToClipboard() {
    CopySelectionToClipboard();
    CutFunc();
}

void TVelaListView::PasteFromClipboard() {
    PasteFunc();
}

void TVelaListView::CutFunc() {
    TListItems* items = GetItems();
    for (int i = items->GetCount() - 1; i >= 0; --i) {
        if (items->GetItem(i)->GetSelected()) {
            items->Delete(i);
        }
    }
}

void TVelaListView::PasteFunc() {
    TClipboard* clipboard = Clipboard();
    AnsiString text;
    clipboard->Open();
    const bool hasText = clipboard->HasFormat(CF_TEXT);
    if (hasText) {
        text = clipboard->GetAsText();
    }
    clipboard->Close();
    if (!hasText) {
        return;
    }
    if (subItemSelect_ || subItemEdit_) {
        TListItem* selected = GetSelected();
        if (selected == nullptr) {
            return;
        }
        if (currentColumn_ == 0) {
            selected->SetCaption(text);
        } else if (currentColumn_ > 0 && currentColumn_ - 1 < selected->GetSubItems()->Count()) {
            selected->GetSubItems()->Put(currentColumn_ - 1, text);
        }
        return;
    }
    // Lines end at CR LF, the last one also at the end of the text; fields
    // are separated by tabs.
    TListItems* items = GetItems();
    TListItem* last = nullptr;
    const std::string_view all = text.view();
    {
        TItemsUpdate update(items);
        TSubItemsBatch batch;
        for (std::size_t pos = 0; pos < all.size();) {
            std::size_t end = all.find("\r\n", pos);
            const std::string_view line =
                all.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            pos = end == std::string_view::npos ? all.size() : end + 2;
            TListItem* item = items->Add();
            item->SetImageIndex(-1);
            int fields = 0;
            for (std::size_t start = 0;; ++fields) {
                const std::size_t tab = line.find('\t', start);
                const AnsiString field(
                    line.substr(start, tab == std::string_view::npos ? tab : tab - start));
                if (fields == 0) {
                    item->SetCaption(field);
                } else {
                    batch.Edit(item)->Add(field);
                }
                if (tab == std::string_view::npos) {
                    break;
                }
                start = tab + 1;
            }
            while (GetColumns()->GetCount() < fields + 1 &&
                   GetColumns()->GetCount() < kMaxFileColumns) {
                GetColumns()->Add();
            }
            item->SetSelected(true);
            last = item;
        }
    }
    if (last != nullptr) {
        if (HandleAllocated()) {
            Scroll(0, 65535);
        }
        last->SetFocused(true);
    }
}

bool TVelaListView::KeyDownClipboard(WORD key, TShiftState shift) {
    if (!clipboardEnable_) {
        return false;
    }
    const bool ctrl = shift.Contains(ssCtrl);
    const bool shifted = shift.Contains(ssShift);
    if (ctrl && key == 'X') {
        CutToClipboard();
    } else if (ctrl && key == 'V') {
        PasteFromClipboard();
    } else if (ctrl && (key == 'C' || key == VK_INSERT)) {
        CopySelectionToClipboard();
    } else if (shifted && key == VK_INSERT) {
        PasteFromClipboard();
    } else if (shifted && key == VK_DELETE) {
        CutToClipboard();
    } else {
        return false;
    }
    return true;
}
