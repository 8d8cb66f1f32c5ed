#include "viewer/KZExceptionDlg.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/PlaceControl.h"

#include <memory>

namespace {} // namespace

void BuildKZExceptionDlg(TKZExceptionDlg* form) {
    form->SetName("KZExceptionDlg");
    form->SetBorderStyle(bsDialog);
    form->SetCaption("Quarvel Exception");
    form->SetClientSize(323, 241);
    form->SetPosition(poScreenCenter);
    form->SetKeyPreview(true);
    form->OnKeyDown = [form](TObject* sender, WORD& key, TShiftState shift) {
        form->FormKeyDown(sender, key, shift);
    };

    form->Label1 = PlaceControl<TLabel>(form, form, "Label1", 8, 8, 230, 13);
    form->Label1->SetCaption("Quarvel detected the following error condition:");

    form->mException = PlaceControl<TMemo>(form, form, "mException", 8, 24, 221, 73);
    form->mException->SetBorderStyle(bsNone);
    form->mException->SetParentColor(true);
    form->mException->SetReadOnly(true);

    form->OKBtn = PlaceControl<TButton>(form, form, "OKBtn", 240, 8, 75, 25);
    form->OKBtn->SetCaption("OK");
    form->OKBtn->SetDefault(true);
    form->OKBtn->SetModalResult(mrOk);

    form->bnHelp = PlaceControl<TButton>(form, form, "bnHelp", 240, 40, 75, 25);
    form->bnHelp->SetCaption("Help");
    form->bnHelp->OnClick = [form](TObject* sender) { form->bnHelpClick(sender); };

    // Both "Details >>" and "Copy " are cancel buttons: Escape presses the
    // first that can take it, so it toggles the details and never closes.
    form->bnMore = PlaceControl<TButton>(form, form, "bnMore", 240, 72, 75, 25);
    form->bnMore->SetCaption("Details >>");
    form->bnMore->SetCancel(true);
    form->bnMore->OnClick = [form](TObject* sender) { form->bnMoreClick(sender); };

    form->bnCopy = PlaceControl<TButton>(form, form, "bnCopy", 240, 104, 75, 25);
    form->bnCopy->SetCaption("Copy ");
    form->bnCopy->SetCancel(true);
    form->bnCopy->SetVisible(false);
    form->bnCopy->OnClick = [form](TObject* sender) { form->bnCopyClick(sender); };

    form->lbStack = PlaceControl<TLabel>(form, form, "lbStack", 8, 120, 80, 13);
    form->lbStack->SetCaption("Exception Stack:");
    form->lbStack->SetVisible(false);

    form->lbxStack = PlaceControl<TListBox>(form, form, "lbxStack", 8, 136, 309, 95);
    form->lbxStack->SetIntegralHeight(true);
    form->lbxStack->SetItemHeight(13);
}

TKZExceptionDlg::TKZExceptionDlg(TComponent* owner, const TKZExceptions& e)
    : TForm(owner), exception_(&e) {
    BuildKZExceptionDlg(this);
    // The details start hidden: the client ends where "Copy " begins.
    SetClientHeight(bnCopy->GetTop());
    // Each context goes on top of the ones further out, so the list reads
    // from the context nearest the first raised error outwards; the first
    // raised error itself is the memo's.
    const TKZExceptions* current = &e;
    while (current->GetPreviousException() != nullptr) {
        lbxStack->GetItems()->Insert(0, current->GetErrorMessage());
        current = current->GetPreviousException();
    }
    mException->SetText(current->GetErrorMessage());
}

void TKZExceptionDlg::bnMoreClick(TObject*) {
    details_ = !details_;
    bnMore->SetCaption(details_ ? "Hide <<" : "Details >>");
    lbStack->SetVisible(details_);
    bnCopy->SetVisible(details_);
    SetClientHeight(details_ ? lbxStack->GetTop() + lbxStack->GetHeight() + 8 : bnCopy->GetTop());
}

void TKZExceptionDlg::bnCopyClick(TObject*) {
    Clipboard()->SetAsText(exception_->GetErrorList());
}

void TKZExceptionDlg::bnHelpClick(TObject*) {
    Application->HelpCommand(HELP_CONTEXT, KZExceptionDlgHelpContext);
}

void TKZExceptionDlg::FormKeyDown(TObject* sender, WORD& key, TShiftState shift) {
    if (shift.Contains(ssCtrl) && key == 'C') {
        bnCopyClick(sender);
    }
}

void ShowKZExceptionDialog(const TKZExceptions& e, bool filter) {
    if (filter) {
        const TKZExceptions::TExceptionCode first = e.GetFirstStandardError();
        if (first == TKZExceptions::ecUserAbort || first == TKZExceptions::ecBatchTestComplete) {
            return;
        }
    }
    std::unique_ptr<TKZExceptionDlg> dialog(NewForm<TKZExceptionDlg>(Application, e));
    dialog->ShowModal();
}
