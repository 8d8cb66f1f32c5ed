#include "bars/editors/Qbbaritemed.h"

#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/editors/Qbbareditors_p.h"

#include "platform/gui/PlaceControl.h"

#include <memory>

namespace {

TLabel* PlaceLabel(TqbBarItemAddEditor* form, const char* name, const char* caption, int top) {
    auto* label = PlaceControl<TLabel>(form, form, name, 8, top, 47, 13);
    label->SetAutoSize(false);
    label->SetCaption(caption);
    return label;
}

} // namespace

void BuildqbBarItemAddEditor(TqbBarItemAddEditor* form) {
    form->SetName("qbBarItemAddEditor");
    form->SetBorderStyle(bsDialog);
    form->SetFormStyle(fsStayOnTop);
    form->SetPosition(poScreenCenter);
    form->SetCaption("New Item");
    form->SetClientSize(263, 150);
    qbBarEditorFont(form);
    form->OnShow = [form](TObject* sender) { form->FormShow(sender); };

    form->LType = PlaceLabel(form, "LType", "Type:", 12);
    form->ComboBox1 = PlaceControl<TComboBox>(form, form, "ComboBox1", 62, 8, 194, 21);
    form->ComboBox1->SetStyle(csDropDownList);
    // The class library's OnClick of a combo box is its choice of an entry.
    form->ComboBox1->OnSelect = [form](TObject* sender) { form->ComboBox1Click(sender); };

    form->LCategory = PlaceLabel(form, "LCategory", "Category:", 40);
    form->ComboBox2 = PlaceControl<TComboBox>(form, form, "ComboBox2", 62, 36, 194, 21);
    form->ComboBox2->SetStyle(csDropDownList);

    form->LName = PlaceLabel(form, "LName", "Name:", 68);
    form->Edit1 = PlaceControl<TEdit>(form, form, "Edit1", 62, 64, 194, 21);

    form->LCaption = PlaceLabel(form, "LCaption", "Caption:", 96);
    form->Edit2 = PlaceControl<TEdit>(form, form, "Edit2", 62, 92, 194, 21);
    form->Edit2->SetText("New Item");

    form->BOk = PlaceControl<TButton>(form, form, "BOk", 100, 122, 73, 23);
    form->BOk->SetCaption("OK");
    form->BOk->SetDefault(true);
    form->BOk->SetModalResult(mrOk);
    form->BOk->OnClick = [form](TObject* sender) { form->BOkClick(sender); };

    form->BCancel = PlaceControl<TButton>(form, form, "BCancel", 184, 122, 73, 23);
    form->BCancel->SetCaption("Cancel");
    form->BCancel->SetCancel(true);
    form->BCancel->SetModalResult(mrCancel);
}

TqbBarItemAddEditor::TqbBarItemAddEditor(TComponent* owner) : TForm(owner) {
    BuildqbBarItemAddEditor(this);
}

void TqbBarItemAddEditor::FormShow(TObject*) {
    Edit1->SetFocus();
}

AnsiString qbBarProposeItemName(TqbBarManager* barManager, const AnsiString& className) {
    const AnsiString base = className.SubString(2, className.Length() - 1);
    TComponent* owner = barManager != nullptr ? barManager->GetOwner() : nullptr;
    for (int n = 1;; ++n) {
        const AnsiString name = base + AnsiString(n);
        // A name any component of the owner carries would be refused as
        // well: proposing it again after a failure would leave the user
        // where they were.
        bool taken = owner != nullptr && owner->FindComponent(name) != nullptr;
        for (int i = 0; barManager != nullptr && i < barManager->GetItemCount() && !taken; ++i) {
            taken = barManager->GetItem(i)->GetName().CompareIC(name) == 0;
        }
        if (!taken) {
            return name;
        }
    }
}

void TqbBarItemAddEditor::ComboBox1Click(TObject*) {
    const int index = ComboBox1->GetItemIndex();
    if (index < 0) {
        return;
    }
    Edit1->SetText(qbBarProposeItemName(BarManager, ComboBox1->GetItems()->Get(index)));
}

void TqbBarItemAddEditor::BOkClick(TObject*) {
    const TqbBarItemClass itemClass = qbBarVisibleItemClass(ComboBox1->GetItemIndex());
    if (!itemClass || BarManager == nullptr) {
        SetModalResult(mrNone);
        return;
    }
    TqbBarItem* item = itemClass.Create(BarManager->GetOwner());
    try {
        item->SetName(Edit1->GetText());
        item->SetCategory(ComboBox2->GetItemIndex());
        item->SetCaption(Edit2->GetText());
        qbBarDesignerModified(BarManager);
    } catch (const Exception&) {
        // A name the owner refuses: the user gets a fresh proposal and
        // tries again, without a message.
        delete item;
        ComboBox1Click(ComboBox1);
        SetModalResult(mrNone);
        return;
    }
    Item = item;
}

TqbBarItem* qbBarItemAddEditor(TqbBarManager* barManager, int categoryIndex) {
    std::unique_ptr<TqbBarItemAddEditor, TqbFormFree> dialog(NewForm<TqbBarItemAddEditor>(nullptr));
    qbBarTakeCustomizingFont(dialog.get());
    dialog->BarManager = barManager;
    TStrings* categories = dialog->ComboBox2->GetItems();
    categories->Assign(barManager->GetCategories());
    dialog->ComboBox2->SetItemIndex(
        categoryIndex >= 0 && categoryIndex < categories->Count() ? categoryIndex : 0);
    for (int i = 0; i < qbBarVisibleItemCount(); ++i) {
        dialog->ComboBox1->GetItems()->Add(qbBarVisibleItemClass(i).Name);
    }
    dialog->ComboBox1->SetItemIndex(0);
    dialog->ComboBox1Click(dialog->ComboBox1);
    if (dialog->ShowModal() != mrOk) {
        return nullptr;
    }
    return dialog->Item;
}
