#pragma once
// Message dialogs and forms with a check box "&Don't show this message
// again". Once the user ticks it, later calls for the same identifier show
// nothing and answer a default result. The choices are kept per user in the
// registry (key storage\identifier, dword "DontShow") or, when UseRegistry
// is false, in an ini file (section identifier, key "DontShow").
//
// Identifiers are cleaned: a character that is not alphanumeric becomes a
// blank and the ends are trimmed ("a/b" is kept as "a b"); a registry
// storage name also keeps ".", ":" and "\". An ini storage is a file name
// and is used as given.

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Registry.h"

// Store in the registry (true, initially) or in the ini file the storage
// names.
extern bool UseRegistry;
// The registry root, initially HKEY_CURRENT_USER.
extern HKEY RegRootKey;
// The storage used when a call gives none: "Software\" + the application's
// title + "\DSADialogs", built on first use.
AnsiString& DefaultFilename();
// The check box's caption, "&Don't show this message again".
AnsiString DontShowMsgText();

// True when the dialog of that identifier is to be shown (also when nothing
// is stored or the stored value cannot be read). An empty storage means
// DefaultFilename. Exception "DSAIdentsGetState storage specifier blank"
// when the identifier or the storage is blank once cleaned.
bool DSAIdentsGetState(const AnsiString& storage, const AnsiString& ident);
// Stores the choice; write errors are ignored. Exception "DSAIdentsSetState
// storage specifier blank" as above.
void DSAIdentsSetState(const AnsiString& storage, const AnsiString& ident, bool showable);
void DSAIdentsClear(const AnsiString& storage, const AnsiString& ident);
bool DSAGetState(const AnsiString& ident);
void DSASetState(const AnsiString& ident, bool showable);
void DSAClear(const AnsiString& ident);
// The same for a form class, by its class name ("TMyForm").
bool DSAFormGetState(const AnsiString& className);
void DSAFormSetState(const AnsiString& className, bool showable);
void DSAFormClear(const AnsiString& className);

// The class library's message dialog with the check box under its picture
// (or text), shown modally when the identifier's state says so; answers the
// button pressed and stores whether the box was ticked. Not to be shown, it
// answers defaultResult. An empty identifier is the message text itself.
uint16_t DSAIdentsMessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                             int defaultResult, const AnsiString& ident, const AnsiString& storage,
                             unsigned short helpContext);
uint16_t DSAMessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                       int defaultResult, unsigned short helpContext);

// Shows a form modally with the check box "__DSA_CheckBox" added under its
// controls (a form without controls shows without it, and always again).
// An empty identifier is the form's class name.
int DSAIdentsShowModal(TForm* form, const AnsiString& storage, const AnsiString& ident,
                       unsigned short defaultResult);
int DSAShowModal(TForm* form, unsigned short defaultResult);

// A form base with the option: its first check box is DSA_CheckBox, whose
// state it stores under DSA_Filename and DSA_ID (or its class name).
class TdfsDSAForm : public TForm {
public:
    explicit TdfsDSAForm(TComponent* owner);
    ~TdfsDSAForm() override;

    bool DSA_UseRegistry = true;
    AnsiString DSA_Filename;
    AnsiString DSA_ID;
    int DSA_DefaultResult = mrOk;

    // The first TCheckBox the form owns; null without one.
    TCheckBox* GetDSA_CheckBox();
    void SetDSA_CheckBox(TCheckBox* box);
    // The stored state of this form's identifier; writing is ignored while
    // the form is being built.
    bool GetDSA_Showable();
    void SetDSA_Showable(bool showable);
    AnsiString GetVersion() const { return "1.0"; }

    // Shows the form, or closes it unshown when the user chose not to see
    // it again.
    void DSAShow();
    // ShowModal and store the box's state; not showable, closes the form
    // unshown and answers DSA_DefaultResult.
    int DSAShowModal();
    void DSAClear();

    void AfterConstruction() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    AnsiString Ident();
    TCheckBox* FindCheckBox() const;

    TCheckBox* checkBox_ = nullptr;
    bool closedUnshown_ = false;
    AnsiString className_;
};
