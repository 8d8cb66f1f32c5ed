#include "bars/editors/Qbbarnameed.h"

#include "bars/QbbarBars.h"
#include "bars/QbbarManager.h"
#include "bars/editors/Qbbarcustform.h"
#include "bars/editors/Qbbareditors_p.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/PlaceControl.h"
#include "platform/gui/Resources.h"

#include <memory>

void qbBarTakeCustomizingFont(TCustomForm* dialog) {
    if (TCustomForm* form = qbBarCustomizingForm()) {
        dialog->GetFont()->Assign(form->GetFont());
    }
}

void qbBarEditorFont(TCustomForm* dialog) {
    dialog->GetFont()->SetName("MS Sans Serif");
    dialog->GetFont()->SetHeight(-11);
}

namespace {} // namespace

void BuildqbBarNameEd(TqbBarNameEd* form) {
    form->SetName("qbBarNameEd");
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{});
    form->SetFormStyle(fsStayOnTop);
    form->SetPosition(poScreenCenter);
    form->SetClientSize(266, 87);
    qbBarEditorFont(form);
    form->OnCloseQuery = [form](TObject* sender, bool& canClose) {
        form->FormCloseQuery(sender, canClose);
    };

    form->LName = PlaceControl<TLabel>(form, form, "LName", 8, 8, 70, 13);
    form->LName->SetCaption("&Toolbar name:");

    form->EName = PlaceControl<TEdit>(form, form, "EName", 8, 27, 251, 21);
    form->EName->OnChange = [form](TObject* sender) { form->ENameChange(sender); };
    form->LName->SetFocusControl(form->EName);

    form->BOK = PlaceControl<TButton>(form, form, "BOK", 106, 58, 73, 23);
    form->BOK->SetCaption("OK");
    form->BOK->SetDefault(true);
    form->BOK->SetModalResult(mrOk);

    form->BCancel = PlaceControl<TButton>(form, form, "BCancel", 186, 58, 73, 23);
    form->BCancel->SetCaption("Cancel");
    form->BCancel->SetCancel(true);
    form->BCancel->SetModalResult(mrCancel);
}

TqbBarNameEd::TqbBarNameEd(TComponent* owner) : TForm(owner) {
    BuildqbBarNameEd(this);
}

void TqbBarNameEd::ENameChange(TObject*) {
    BOK->SetEnabled(!EName->GetText().IsEmpty());
}

void TqbBarNameEd::FormCloseQuery(TObject*, bool& CanClose) {
    if (GetModalResult() != mrOk || Kind != 0 || BarManager == nullptr) {
        return;
    }
    const AnsiString name = EName->GetText();
    TqbBar* other = BarManager->BarByCaption(name);
    if (other != nullptr && other != Bar) {
        CanClose = false;
        // The name goes in as text, never as a format of its own.
        AnsiString text = LoadResourceString("39011");
        if (const int at = text.Pos("%s"); at > 0) {
            text.Delete(at, 2);
            text.Insert(name, at);
        }
        MessageBoxA(GetHandle(), text.c_str(), Application->GetTitle().c_str(),
                    MB_OK | MB_ICONERROR);
    }
}

namespace {

struct TNameEdTexts {
    const char* caption;
    const char* label;
};

// Caption and label resource ids by kind and mode; null where the pair
// names no dialog.
TNameEdTexts NameEdTexts(int kind, int mode) {
    if (kind == 1) {
        switch (mode) {
        case 0:
            return {"39314", "39324"};
        case 1:
            return {"39315", "39324"};
        case 2:
            return {"39316", "39324"};
        default:
            break;
        }
    } else if (kind == 0) {
        switch (mode) {
        case 0:
            return {"39317", "39325"};
        case 1:
            return {"39318", "39325"};
        default:
            break;
        }
    }
    return {nullptr, nullptr};
}

} // namespace

bool qbBarEditName(AnsiString& name, int kind, int mode, TqbBarManager* barManager, TqbBar* bar) {
    std::unique_ptr<TqbBarNameEd, TqbFormFree> dialog(NewForm<TqbBarNameEd>(nullptr));
    qbBarTakeCustomizingFont(dialog.get());
    dialog->Kind = kind;
    dialog->BarManager = barManager;
    dialog->Bar = bar;
    const TNameEdTexts texts = NameEdTexts(kind, mode);
    if (texts.caption != nullptr) {
        dialog->SetCaption(LoadResourceString(texts.caption));
        dialog->LName->SetCaption(LoadResourceString(texts.label));
    }
    dialog->EName->SetText(name);
    dialog->ENameChange(dialog->EName);
    dialog->BOK->SetCaption(LoadResourceString("39210"));
    dialog->BCancel->SetCaption(LoadResourceString("39211"));
    dialog->SetActiveControl(dialog->EName);
    if (dialog->ShowModal() != mrOk) {
        return false;
    }
    name = dialog->EName->GetText();
    return true;
}
