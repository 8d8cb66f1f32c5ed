// The progress form of long exports.

#include "ProgressFrm.h"

#include "platform/gui/PlaceControl.h"

#include "platform/rtl/SysUtils.h"

namespace {

const char* const kStartText = "Percent Completed:  0%";

AnsiString PercentText(int percent) {
    return "Percent Complete:  " + IntToStr(percent) + "%";
}

// A centred, fixed-size label that follows the window's width.
TLabel* AddStatusLabel(TProgressFrm& form, const char* name, int top, int width, bool wrap) {
    auto* label = PlaceControl<TLabel>(&form, &form, name, 8, top, width, 13);
    label->SetAutoSize(false);
    label->SetAlignment(taCenter);
    label->SetWordWrap(wrap);
    label->SetAnchors(TAnchors{akLeft, akTop, akRight});
    return label;
}

TProgressBar* AddBar(TProgressFrm& form, const char* name, int top, int width) {
    auto* bar = PlaceControl<TProgressBar>(&form, &form, name, 8, top, width, 16);
    bar->SetMin(0);
    bar->SetMax(100);
    return bar;
}

int BottomOf(const TControl* control) {
    return control->GetTop() + control->GetHeight();
}

} // namespace

void ProgressFrmBuilder(TProgressFrm& form) {
    form.SetBorderStyle(bsDialog);
    form.SetCaption("Status");
    form.SetClientSize(342, 170);
    form.SetFormStyle(fsStayOnTop);
    form.SetPosition(poMainFormCenter);
    form.OnCloseQuery = [&form](TObject* sender, bool& canClose) {
        form.FormCloseQuery(sender, canClose);
    };

    form.lblStatus = AddStatusLabel(form, "lblStatus", 8, 324, false);
    form.lblStatus->SetCaption(kStartText);
    form.ProgressBar1 = AddBar(form, "ProgressBar1", 28, 324);
    form.lbStatusText = AddStatusLabel(form, "lbStatusText", 52, 324, true);

    form.lblAuxStatus = AddStatusLabel(form, "lblAuxStatus", 76, 325, false);
    form.lblAuxStatus->SetCaption(kStartText);
    form.lblAuxStatus->SetVisible(false);
    form.AuxBar = AddBar(form, "AuxBar", 96, 325);
    form.AuxBar->SetVisible(false);
    form.lblAuxStatusText = AddStatusLabel(form, "lblAuxStatusText", 120, 325, true);
    form.lblAuxStatusText->SetVisible(false);

    form.Button1 = PlaceControl<TButton>(&form, &form, "Button1", 133, 144, 75, 21);
    form.Button1->SetCaption("Cancel");
    // Kept at its distance to the bottom edge: at the short height its
    // designed place lies outside the window, where nobody could cancel.
    form.Button1->SetAnchors(TAnchors{akLeft, akBottom});
    form.Button1->OnClick = [&form](TObject* sender) { form.Button1Click(sender); };

    // Where the window ends at the short and at the full height.
    form.MarkHalf = PlaceControl<TLabel>(&form, &form, "MarkHalf", 336, 94, 43, 40);
    form.MarkHalf->SetAutoSize(false);
    form.MarkHalf->SetVisible(false);
    form.MarkFull = PlaceControl<TLabel>(&form, &form, "MarkFull", 332, 159, 40, 40);
    form.MarkFull->SetAutoSize(false);
    form.MarkFull->SetVisible(false);

    form.SetVisible(true);
}

TProgressFrm::TProgressFrm(TComponent* owner) : TForm(owner) {
    ProgressFrmBuilder(*this);
    SetHeight(BottomOf(MarkHalf));
}

void TProgressFrm::Progress(int percent, const AnsiString& text) {
    state_ = StateRunning;
    ProgressBar1->SetPosition(percent);
    lblStatus->SetCaption(PercentText(percent));
    lbStatusText->SetCaption(text);
    if (percent == 100) {
        state_ = StateComplete;
    }
}

void TProgressFrm::AuxProgress(int percent, const AnsiString& text) {
    if (!AuxBar->GetVisible()) {
        SetHeight(BottomOf(MarkFull));
        AuxBar->SetVisible(true);
        lblAuxStatus->SetVisible(true);
        lblAuxStatusText->SetVisible(true);
    }
    AuxBar->SetPosition(percent);
    lblAuxStatus->SetCaption(PercentText(percent));
    lblAuxStatusText->SetCaption(text);
}

void TProgressFrm::CloseAuxProgress() {
    AuxBar->SetVisible(false);
    lblAuxStatus->SetVisible(false);
    lblAuxStatusText->SetVisible(false);
    AuxBar->SetPosition(0);
    lblAuxStatus->SetCaption(PercentText(0));
    lblAuxStatusText->SetCaption("");
    SetHeight(BottomOf(MarkHalf));
}

void TProgressFrm::Abort() {
    state_ = StateAborted;
    Close();
}

void TProgressFrm::FormCloseQuery(TObject*, bool& CanClose) {
    CanClose = state_ != StateRunning;
}

void TProgressFrm::Button1Click(TObject*) {
    abortRequested_ = true;
}
