#pragma once
// The class library's dialogs: message dialogs and boxes, and the file,
// colour and font dialogs. Each asks the dialog service (Services.h), so a
// test answers them from a script and nothing waits for a person.
//
// ShowMessage is the runtime layer's; once the GUI starts it shows its text
// through the dialog service.

#include "Controls.h"
#include "Graphics.h"
#include "WinUser.h"

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Dialogs.h"

#include <memory>
#include <vector>

class TForm;

// ---------------------------------------------------------------------------
// Modal results: what a dialog's buttons answer.

// ---------------------------------------------------------------------------
// Message dialogs

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
inline constexpr TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

// A button's name ("Yes", "NoToAll", ...), its caption ("&Yes", "N&o to
// All", ...) and its modal result (mrYes ...; mbHelp answers none).
const char* ButtonName(TMsgDlgBtn button);
const char* ButtonCaption(TMsgDlgBtn button);
TModalResult ButtonResult(TMsgDlgBtn button);
// The buttons of a set in the order a dialog shows them.
std::vector<TMsgDlgBtn> ButtonRow(TMsgDlgButtons buttons);
// A dialog's caption for its type: "Warning", "Error", "Information",
// "Confirm"; a custom dialog takes the application's title.
AnsiString DialogCaption(TMsgDlgType type);

// What a message dialog or box asks.
struct TMessageRequest {
    AnsiString Title;
    AnsiString Text;
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
    // The buttons in the order a box shows them; empty: the class library's
    // order (ButtonRow).
    std::vector<TMsgDlgBtn> Order;
    // The button Return presses; without one, OK, else Yes, else the first.
    bool HasDefault = false;
    TMsgDlgBtn Default = mbOK;
    int HelpContext = 0;
    // Where the dialog's top-left corner goes on the screen; -1 centres it.
    int X = -1;
    int Y = -1;
};

// The modal result of the button pressed.
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);
int MessageDlgPos(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                  int x, int y);

// The message dialog as a form of the layer's, owned by the application
// and freed by the caller: a bsDialog, poScreenCenter form captioned by its
// type ("Warning", "Error", "Information", "Confirm"; a custom dialog the
// application's title) holding the TImage "Image" with the type's picture,
// the word-wrapped TLabel "Message" and one TButton per button in a
// centred row, named "Yes", "No", "OK", ... and captioned "&Yes", "&No",
// "OK", ... with their modal results. Return presses OK, else Yes, else
// the first button; Escape and the close box Cancel, else No, else OK;
// Help asks for the dialog's HelpContext and leaves it open.
TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons);
// The dialog a request describes: its title, default button, help context
// and place (-1 centres it).
TForm* CreateMessageDialog(const TMessageRequest& request);

// The application's title, which custom dialogs and boxes without a caption
// show: the executable's base name unless a title was set. An empty title
// restores that.
AnsiString ApplicationTitle();
void SetApplicationTitle(const AnsiString& title);

// ---------------------------------------------------------------------------
// Message boxes (Windows' values)

inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_DEFMASK = 0x00000F00;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The request a box of this type makes (a null caption takes the
// application's title); an unknown button type shows OK.
TMessageRequest MessageBoxRequest(const char* text, const char* caption, UINT type);
// IDOK ... IDNO; 0 when a box cannot be shown.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
inline int MessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

// ---------------------------------------------------------------------------
// Find and replace options: the search direction (frDown; upwards without
// it), case and whole-word matching, and whether a match is replaced
// (frReplace) or every match is (frReplaceAll). The layer has no find
// dialog: find and replace are program interfaces that take these options.

enum TFindOption { frDown, frMatchCase, frWholeWord, frReplace, frReplaceAll };
using TFindOptions = TSet<TFindOption>;

// ---------------------------------------------------------------------------
// File dialogs

enum TOpenOption {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

// One entry of a filter: "Quarvel Files" with "*.raw", "*.qvl", ...
struct TFileFilter {
    AnsiString Text;
    std::vector<AnsiString> Patterns;
};
// Splits "text|patterns|text|patterns": the patterns at ";", blanks around
// them and empty ones dropped. A text without its patterns is no entry.
std::vector<TFileFilter> SplitFilter(const AnsiString& filter);

// What a file dialog asks, and the user's answer.
struct TFileRequest {
    bool Save = false;
    AnsiString Title; // "Open" or "Save As" unless the dialog has its own
    std::vector<TFileFilter> Filters;
    int FilterIndex = 1; // from 1
    AnsiString InitialDir;
    AnsiString FileName;
    AnsiString DefaultExt;
    TOpenOptions Options;
    // The answer: the names chosen, in the dialog's order, as the file
    // system's bytes, and the filter in use.
    std::vector<AnsiString> Files;
};

class TCommonDialog : public TComponent {
public:
    explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}

    // True when the user confirmed.
    virtual bool Execute() = 0;

    int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }

private:
    int helpContext_ = 0;
};

class TOpenDialog : public TCommonDialog {
public:
    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;

    // Shows the dialog; when confirmed, Files holds every name chosen (in
    // the dialog's order), FileName the first, FilterIndex the filter used.
    bool Execute() override;

    AnsiString GetFilter() const { return filter_; }
    void SetFilter(const AnsiString& filter) { filter_ = filter; }
    int GetFilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    AnsiString GetFileName() const { return fileName_; }
    void SetFileName(const AnsiString& name) { fileName_ = name; }
    AnsiString GetInitialDir() const { return initialDir_; }
    void SetInitialDir(const AnsiString& dir) { initialDir_ = dir; }
    AnsiString GetDefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const AnsiString& ext) { defaultExt_ = ext; }
    AnsiString GetTitle() const { return title_; }
    void SetTitle(const AnsiString& title) { title_ = title; }
    TOpenOptions GetOptions() const { return options_; }
    void SetOptions(TOpenOptions options) { options_ = options; }
    TStrings* GetFiles() const { return files_.get(); }

protected:
    virtual bool Saving() const { return false; }

private:
    AnsiString filter_;
    int filterIndex_ = 1;
    AnsiString fileName_;
    AnsiString initialDir_;
    AnsiString defaultExt_;
    AnsiString title_;
    TOpenOptions options_{ofHideReadOnly, ofEnableSizing};
    std::unique_ptr<TStringList> files_;
};

// With ofOverwritePrompt, a chosen file that exists is confirmed with a
// warning ("<name> already exists.\nDo you want to replace it?"); No shows
// the dialog again.
class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    bool Execute() override;

protected:
    bool Saving() const override { return true; }
};

enum TColorDialogOption { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TSet<TColorDialogOption>;

class TColorDialog : public TCommonDialog {
public:
    using TCommonDialog::TCommonDialog;
    bool Execute() override;

    TColor GetColor() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    // Kept and accepted: the toolkit's dialog always offers every colour,
    // its custom part open (cdFullOpen) or not.
    TColorDialogOptions GetOptions() const { return options_; }
    void SetOptions(TColorDialogOptions options) { options_ = options; }

private:
    TColor color_ = clBlack;
    TColorDialogOptions options_;
};

class TFontDialog : public TCommonDialog {
public:
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;
    bool Execute() override;

    TFont* GetFont() const { return font_.get(); }
    void SetFont(const TFont* font) { font_->Assign(font); }

private:
    std::unique_ptr<TFont> font_;
};
