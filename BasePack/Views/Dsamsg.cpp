// Don't-show-again dialogs: the stored choices, the message dialog and the
// form with the check box.

#include "Dsamsg.h"

#include "platform/gui/Resources.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/IniFiles.h"

#include <algorithm>
#include <cstring>
#include <memory>

bool UseRegistry = true;
HKEY RegRootKey = HKEY_CURRENT_USER;

namespace {

constexpr const char* kCheckBoxName = "__DSA_CheckBox";
constexpr const char* kValueName = "DontShow";
// The check box's room beside its caption's text, and its height, at 96
// pixels per inch.
constexpr int kCheckBoxExtra = 19;
constexpr int kCheckBoxHeight = 17;

// Every character that is not alphanumeric (nor one of `keep`) becomes a
// blank; the ends are trimmed.
AnsiString Clean(const AnsiString& text, const char* keep) {
    std::string cleaned = text.std_str();
    for (char& c : cleaned) {
        if (!IsCharAlphaNumericA(c) && (c == '\0' || std::strchr(keep, c) == nullptr)) {
            c = ' ';
        }
    }
    return AnsiString(cleaned).Trim();
}

AnsiString CleanIdent(const AnsiString& ident) {
    return Clean(ident, "");
}

// The storage to use: DefaultFilename for an empty one; a registry path is
// cleaned (keeping its separators), an ini file's name is taken as given.
AnsiString ResolveStorage(const AnsiString& storage) {
    const AnsiString chosen = storage.IsEmpty() ? DefaultFilename() : storage;
    return UseRegistry ? Clean(chosen, ".:\\") : chosen.Trim();
}

AnsiString RegistryKey(const AnsiString& storage, const AnsiString& ident) {
    AnsiString key = storage;
    if (key.std_str().back() != '\\') {
        key += "\\";
    }
    return key + ident;
}

// A size of the box at the resolution the form is laid out at: a form
// built before the box came is scaled to the screen's already.
int AtFormScale(const TCustomForm* form, int size) {
    return MulDiv(size, form->GetPixelsPerInch(), 96);
}

TCheckBox* NewCheckBox(TCustomForm* form) {
    auto* box = new TCheckBox(form);
    box->SetName(kCheckBoxName);
    box->SetParent(form);
    box->SetHeight(AtFormScale(form, kCheckBoxHeight));
    return box;
}

// Places the check box under the anchor: left at the anchor's left, top at
// the old client height; the client grows by the box's height and the
// anchor's top (the gap above the first row), and widens to hold the box
// with the anchor's left on either side.
void PlaceCheckBox(TCustomForm* form, TCheckBox* box, int anchorLeft, int anchorTop) {
    box->SetCaption(DontShowMsgText());
    // Measured in the font the box draws its caption in, the form's: the
    // form's canvas takes that font only while the form paints.
    TCanvas* canvas = form->GetCanvas();
    canvas->GetFont()->Assign(form->GetFont());
    box->SetWidth(canvas->TextWidth(DontShowMsgText()) + AtFormScale(form, kCheckBoxExtra));
    box->SetLeft(anchorLeft);
    box->SetTop(form->GetClientHeight());
    form->SetClientHeight(form->GetClientHeight() + box->GetHeight() + anchorTop);
    form->SetClientWidth(std::max(form->GetClientWidth(), box->GetWidth() + 2 * anchorLeft));
}

void CentreVertically(TCustomForm* form) {
    const TRect work = Screen->GetWorkAreaRect();
    form->SetTop(work.Top + (work.Bottom - work.Top - form->GetHeight()) / 2);
}

} // namespace

AnsiString& DefaultFilename() {
    static AnsiString name = "Software\\" + ApplicationTitle() + "\\DSADialogs";
    return name;
}

AnsiString DontShowMsgText() {
    return LoadResourceString("DontShowMsgText");
}

bool DSAIdentsGetState(const AnsiString& storage, const AnsiString& ident) {
    const AnsiString cleanIdent = CleanIdent(ident);
    const AnsiString cleanStorage = ResolveStorage(storage);
    if (cleanIdent.IsEmpty() || cleanStorage.IsEmpty()) {
        throw Exception("DSAIdentsGetState storage specifier blank");
    }
    if (UseRegistry) {
        TRegistry registry;
        registry.SetRootKey(RegRootKey);
        if (!registry.OpenKey(RegistryKey(cleanStorage, cleanIdent), false)) {
            return true;
        }
        try {
            return !registry.ReadBool(kValueName);
        } catch (const ERegistryException&) {
            return true; // missing or of another type: show
        }
    }
    const TIniFile ini(cleanStorage);
    return !ini.ReadBool(cleanIdent, kValueName, false);
}

void DSAIdentsSetState(const AnsiString& storage, const AnsiString& ident, bool showable) {
    const AnsiString cleanIdent = CleanIdent(ident);
    const AnsiString cleanStorage = ResolveStorage(storage);
    if (cleanIdent.IsEmpty() || cleanStorage.IsEmpty()) {
        throw Exception("DSAIdentsSetState storage specifier blank");
    }
    // A choice that cannot be stored is asked again next time; nothing else
    // depends on it.
    if (UseRegistry) {
        try {
            TRegistry registry;
            registry.SetRootKey(RegRootKey);
            if (registry.OpenKey(RegistryKey(cleanStorage, cleanIdent), true)) {
                registry.WriteBool(kValueName, !showable);
                registry.CloseKey();
            }
        } catch (const ERegistryException&) {
        }
        return;
    }
    try {
        TIniFile ini(cleanStorage);
        ini.WriteBool(cleanIdent, kValueName, !showable);
    } catch (const EFCreateError&) {
    }
}

void DSAIdentsClear(const AnsiString& storage, const AnsiString& ident) {
    DSAIdentsSetState(storage, ident, true);
}

bool DSAGetState(const AnsiString& ident) {
    return DSAIdentsGetState("", ident);
}

void DSASetState(const AnsiString& ident, bool showable) {
    DSAIdentsSetState("", ident, showable);
}

void DSAClear(const AnsiString& ident) {
    DSAIdentsClear("", ident);
}

bool DSAFormGetState(const AnsiString& className) {
    return DSAGetState(className);
}

void DSAFormSetState(const AnsiString& className, bool showable) {
    DSASetState(className, showable);
}

void DSAFormClear(const AnsiString& className) {
    DSAClear(className);
}

// ---------------------------------------------------------------------------
// The message dialog

uint16_t DSAIdentsMessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                             int defaultResult, const AnsiString& ident, const AnsiString& storage,
                             unsigned short helpContext) {
    const AnsiString id = ident.IsEmpty() ? msg : ident;
    if (!DSAIdentsGetState(storage, id)) {
        return static_cast<uint16_t>(defaultResult);
    }
    std::unique_ptr<TForm> dialog(CreateMessageDialog(msg, type, buttons));
    dialog->SetHelpContext(helpContext);
    TCheckBox* box = NewCheckBox(dialog.get());
    auto* anchor = dynamic_cast<TControl*>(dialog->FindComponent("Image"));
    if (anchor == nullptr) {
        anchor = dynamic_cast<TControl*>(dialog->FindComponent("Message"));
    }
    if (anchor != nullptr) {
        PlaceCheckBox(dialog.get(), box, anchor->GetLeft(), anchor->GetTop());
        CentreVertically(dialog.get());
    } else {
        delete box;
        box = nullptr;
    }
    const int result = dialog->ShowModal();
    if (box != nullptr) {
        DSAIdentsSetState(storage, id, !box->GetChecked());
    }
    return static_cast<uint16_t>(result);
}

uint16_t DSAMessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                       int defaultResult, unsigned short helpContext) {
    return DSAIdentsMessageDlg(msg, type, buttons, defaultResult, "", "", helpContext);
}

// ---------------------------------------------------------------------------
// Any form

int DSAIdentsShowModal(TForm* form, const AnsiString& storage, const AnsiString& ident,
                       unsigned short defaultResult) {
    const AnsiString id = ident.IsEmpty() ? form->ClassName() : ident;
    if (!DSAIdentsGetState(storage, id)) {
        return defaultResult;
    }
    TControl* leftMost = nullptr;
    TControl* topMost = nullptr;
    for (int i = 0; i < form->ControlCount(); ++i) {
        TControl* control = form->Controls(i);
        if (leftMost == nullptr || control->GetLeft() < leftMost->GetLeft()) {
            leftMost = control;
        }
        if (topMost == nullptr || control->GetTop() < topMost->GetTop()) {
            topMost = control;
        }
    }
    TCheckBox* box = nullptr;
    if (leftMost != nullptr && topMost != nullptr) {
        box = dynamic_cast<TCheckBox*>(form->FindComponent(kCheckBoxName));
        if (box == nullptr) {
            box = NewCheckBox(form);
        }
        PlaceCheckBox(form, box, leftMost->GetLeft(), topMost->GetTop());
        if (form->GetPosition() == poScreenCenter) {
            CentreVertically(form);
        }
    }
    const int result = form->ShowModal();
    if (box != nullptr) {
        DSAIdentsSetState(storage, id, !box->GetChecked());
    }
    return result;
}

int DSAShowModal(TForm* form, unsigned short defaultResult) {
    return DSAIdentsShowModal(form, "", "", defaultResult);
}

// ---------------------------------------------------------------------------
// TdfsDSAForm

TdfsDSAForm::TdfsDSAForm(TComponent* owner) : TForm(owner) {}

TdfsDSAForm::~TdfsDSAForm() {
    // The choice of a form that was shown is kept when it goes.
    TCheckBox* box = GetDSA_CheckBox();
    if (box != nullptr && !closedUnshown_) {
        try {
            SetDSA_Showable(!box->GetChecked());
        } catch (const Exception&) {
            // A blank identifier stores nothing; a destructor cannot report.
        }
    }
}

void TdfsDSAForm::AfterConstruction() {
    TForm::AfterConstruction();
    // The builder has made the form's controls by now, and the class name is
    // the derived class's (in the destructor it would be this class's).
    checkBox_ = FindCheckBox();
    className_ = ClassName();
}

TCheckBox* TdfsDSAForm::FindCheckBox() const {
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* box = dynamic_cast<TCheckBox*>(Components(i))) {
            return box;
        }
    }
    return nullptr;
}

TCheckBox* TdfsDSAForm::GetDSA_CheckBox() {
    if (checkBox_ == nullptr) {
        checkBox_ = FindCheckBox();
    }
    return checkBox_;
}

void TdfsDSAForm::SetDSA_CheckBox(TCheckBox* box) {
    checkBox_ = box;
}

void TdfsDSAForm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation == opRemove && component == checkBox_) {
        checkBox_ = nullptr;
    }
}

AnsiString TdfsDSAForm::Ident() {
    if (!DSA_ID.IsEmpty()) {
        return DSA_ID;
    }
    return className_.IsEmpty() ? ClassName() : className_;
}

bool TdfsDSAForm::GetDSA_Showable() {
    const bool saved = UseRegistry;
    UseRegistry = DSA_UseRegistry;
    try {
        const bool showable = DSAIdentsGetState(DSA_Filename, Ident());
        UseRegistry = saved;
        return showable;
    } catch (...) {
        UseRegistry = saved;
        throw;
    }
}

void TdfsDSAForm::SetDSA_Showable(bool showable) {
    if (ComponentState.Contains(csLoading) || ComponentState.Contains(csReading)) {
        return;
    }
    const bool saved = UseRegistry;
    UseRegistry = DSA_UseRegistry;
    try {
        DSAIdentsSetState(DSA_Filename, Ident(), showable);
        UseRegistry = saved;
    } catch (...) {
        UseRegistry = saved;
        throw;
    }
}

void TdfsDSAForm::DSAShow() {
    if (GetDSA_CheckBox() == nullptr || GetDSA_Showable()) {
        Show();
        return;
    }
    closedUnshown_ = true;
    Close();
}

int TdfsDSAForm::DSAShowModal() {
    TCheckBox* box = GetDSA_CheckBox();
    if (box == nullptr) {
        return ShowModal();
    }
    if (GetDSA_Showable()) {
        const int result = ShowModal();
        SetDSA_Showable(!box->GetChecked());
        return result;
    }
    closedUnshown_ = true;
    Close();
    return DSA_DefaultResult;
}

void TdfsDSAForm::DSAClear() {
    SetDSA_Showable(true);
}
