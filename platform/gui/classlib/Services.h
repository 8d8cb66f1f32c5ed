#pragma once
// What the desktop does for a dialog or a control: sounds, opening an
// address or a file with the user's own program, dialogs and help. Each service has the
// program's implementation and a scripted one that records what it was
// asked; tests install theirs with ServiceScope:
//
//     auto shell = std::make_shared<ScriptedShell>();
//     ServiceScope<ShellService, SetShellService> scope(shell);

#include "Dialogs.h"
#include "WinUser.h"

#include "platform/rtl/AnsiString.h"

#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Sounds

class SoundService {
public:
    virtual ~SoundService() = default;
    // The warning sound of a refused action (MessageBeep).
    virtual void Beep() = 0;
    // A sound of the desktop's scheme by its alias ("MenuPopup").
    virtual void Play(const AnsiString& alias) = 0;
};

// The program's sounds: silent. A viewer that beeps at its user on every
// refused key is more annoying than helpful, and a headless run has no one
// to hear it.
class SilentSound : public SoundService {
public:
    void Beep() override {}
    void Play(const AnsiString&) override {}
};

// Records each request: "beep" for Beep, the alias for Play.
class ScriptedSound : public SoundService {
public:
    void Beep() override { requests.push_back("beep"); }
    void Play(const AnsiString& alias) override { requests.push_back(alias); }

    std::vector<AnsiString> requests;
};

std::shared_ptr<SoundService> GetSoundService();
// Installs a service and answers the previous one; null restores the
// silent one.
std::shared_ptr<SoundService> SetSoundService(std::shared_ptr<SoundService> service);

// The sound service's Beep with MessageBeep's signature, for the window
// layer's replaceable sound function.
void ServiceMessageBeep(UINT type);

// ---------------------------------------------------------------------------
// Opening addresses and files

// What a target given to the shell is.
enum class TShellTarget {
    Refused, // anything else: never handed on
    Url,     // http:, https:, mailto: or file: (the scheme in any case)
    Path,    // an existing file or folder
};
TShellTarget ClassifyShellTarget(const AnsiString& target);

class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens the target with the user's program for it; false when it is
    // refused or cannot be handed on.
    virtual bool Open(const AnsiString& target) = 0;
};

// Hands URLs and existing paths to the desktop's opener (xdg-open), as
// one argument of a program started directly, never through a shell; a
// path goes as an absolute path, so no target can pass for an option.
class DesktopShell : public ShellService {
public:
    bool Open(const AnsiString& target) override;
};

// Records each target it accepts and answers `answer`.
class ScriptedShell : public ShellService {
public:
    bool Open(const AnsiString& target) override {
        opened.push_back(target);
        return answer;
    }

    std::vector<AnsiString> opened;
    bool answer = true;
};

std::shared_ptr<ShellService> GetShellService();
// Installs a service and answers the previous one; null restores the
// desktop's.
std::shared_ptr<ShellService> SetShellService(std::shared_ptr<ShellService> service);

inline constexpr int SE_ERR_NOASSOC = 31;

// The verb "open" (or none) on a target the shell service takes: a value
// above 32 when it was handed on; SE_ERR_NOASSOC (31) for every other verb
// and target and when the service fails. Parameters and folder are not
// used.
HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters,
                        const char* folder, int show);
inline HINSTANCE ShellExecute(HWND window, const char* verb, const char* file,
                              const char* parameters, const char* folder, int show) {
    return ShellExecuteA(window, verb, file, parameters, folder, show);
}

// ---------------------------------------------------------------------------
// Dialogs

class DialogService {
public:
    virtual ~DialogService() = default;
    // A message dialog or box: the modal result of the button pressed.
    virtual int Message(const TMessageRequest& request) = 0;
    // A file dialog: true when confirmed, with request.Files and
    // request.FilterIndex set.
    virtual bool ChooseFiles(TFileRequest& request) = 0;
    // The colour and font dialogs: true when confirmed, with the choice in
    // the argument.
    virtual bool ChooseColor(TColor& color) = 0;
    virtual bool ChooseFont(TFont& font) = 0;
};

// The program's dialogs: message dialogs are the layer's own modal windows;
// the file, colour and font dialogs are the toolkit's, each running its
// own loop while the layer's queue keeps being served.
class DesktopDialogs : public DialogService {
public:
    int Message(const TMessageRequest& request) override;
    bool ChooseFiles(TFileRequest& request) override;
    bool ChooseColor(TColor& color) override;
    bool ChooseFont(TFont& font) override;
};

// One dialog as the scripted service saw it: its kind ("message", "open",
// "save", "color", "font"), title, text, the names of its buttons joined
// by "," in the order it shows them, and the answer given.
struct TDialogRecord {
    AnsiString Kind;
    AnsiString Title;
    AnsiString Text;
    AnsiString Buttons;
    int Result = 0;
};

// Answers dialogs from a script. Each dialog takes the first answer whose
// key equals its title or its text, or occurs in its text, and uses it up.
// A dialog that no answer fits ends the process with "unanswered dialog: "
// and its text (a file, colour or font dialog's text is its title), so no
// test waits for a person.
class ScriptedDialogs : public DialogService {
public:
    // A message dialog's button (mrYes ...); mrCancel refuses any dialog.
    void Answer(const AnsiString& key, int result);
    // A file dialog's choice, in the dialog's order; a filter index of 0
    // keeps the dialog's.
    void AnswerFiles(const AnsiString& key, std::vector<AnsiString> files, int filterIndex = 0);
    void AnswerColor(const AnsiString& key, TColor color);
    void AnswerFont(const AnsiString& key, const AnsiString& name, int size, TFontStyles style);

    int Message(const TMessageRequest& request) override;
    bool ChooseFiles(TFileRequest& request) override;
    bool ChooseColor(TColor& color) override;
    bool ChooseFont(TFont& font) override;

    std::vector<TDialogRecord> log;

private:
    struct Reply {
        AnsiString key;
        int result = mrOk;
        std::vector<AnsiString> files;
        int filterIndex = 0;
        TColor color = clBlack;
        AnsiString fontName;
        int fontSize = 0;
        TFontStyles fontStyle;
    };
    Reply Take(const AnsiString& title, const AnsiString& text);
    std::vector<Reply> replies_;
};

std::shared_ptr<DialogService> GetDialogService();
// Installs a service and answers the previous one; null restores the
// desktop's.
std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service);

// Makes the dialog service the runtime layer's default ShowMessage (done
// when the GUI starts; a handler a program or test installed stays). The
// controls core's help function falls back on the help service by itself.
void ConnectServices();

// ---------------------------------------------------------------------------
// Help

// The help file the program names (its pages lie in "help/" beside it).
AnsiString HelpFileName();
void SetHelpFileName(const AnsiString& name);

class HelpService {
public:
    virtual ~HelpService() = default;
    // True when help was shown.
    virtual bool Contents() = 0;
    virtual bool Context(int context) = 0;
    // Help for a context at a point of the screen (a pop-up where help can
    // pop up).
    virtual bool ContextPopup(int context, POINT point) = 0;
};

// The page of a help file for a context: "help/<context>.html" beside the
// file when it exists, else "help/index.html" when that exists, else "".
// Context 0 asks for the contents, index.html.
AnsiString HelpPage(const AnsiString& helpFile, int context);

// Opens the page through the shell service; where there is none, or the
// shell refuses it, a box says "Help is not available.". A page cannot pop
// up at a point, so ContextPopup opens the context's page.
class FileHelp : public HelpService {
public:
    bool Contents() override { return Context(0); }
    bool Context(int context) override;
    bool ContextPopup(int context, POINT) override { return Context(context); }
};

// Records each request: "contents", "context N", "popup N at X,Y"; answers
// `answer`.
class ScriptedHelp : public HelpService {
public:
    bool Contents() override;
    bool Context(int context) override;
    bool ContextPopup(int context, POINT point) override;

    std::vector<AnsiString> requests;
    bool answer = true;
};

std::shared_ptr<HelpService> GetHelpService();
// Installs a service and answers the previous one; null restores the
// help files'.
std::shared_ptr<HelpService> SetHelpService(std::shared_ptr<HelpService> service);

// ---------------------------------------------------------------------------
// Printing

// The name of the printer that writes PDF files, always the last of the
// printers.
inline constexpr const char* kPdfPrinterName = "PDF";

// A printer's page in its device pixels: its resolution, the printable
// area's size, the whole sheet's size and where the printable area begins.
struct TPrinterPage {
    int Dpi = 0;
    int Width = 0;
    int Height = 0;
    int PhysicalWidth = 0;
    int PhysicalHeight = 0;
    int OffsetX = 0;
    int OffsetY = 0;
};

// What a document is printed with.
struct TPrintJob {
    AnsiString Printer; // a destination's name or kPdfPrinterName
    // Not empty: the document is written to this PDF file whatever the
    // printer (the PDF printer needs one), when it ends.
    AnsiString FileName;
    AnsiString Title;
    int Copies = 1;
    bool Landscape = false;
};

// One document being printed.
class PrintDocument {
public:
    virtual ~PrintDocument() = default;
    // Prints a page: `page` is a 24-bit bitmap of the printable area's size
    // (GetBitmapRow reads it); false when the page cannot be printed.
    virtual bool AddPage(HBITMAP page) = 0;
    // Whether the document takes its pages as the records of their drawing
    // (AddRecords) rather than as bitmaps (AddPage): a document that prints
    // vectors and text.
    virtual bool TakesRecords() const { return false; }
    // Prints a page from the records of its drawing, in the printable
    // area's device pixels; false when the page cannot be printed.
    virtual bool AddRecords(HENHMETAFILE page) {
        (void)page;
        return false;
    }
    // Ends the document (the file is complete, the job handed on); false
    // when it cannot be ended.
    virtual bool Finish() = 0;
    // Drops the document: nothing is printed, nothing written, and a file
    // of the job's name is left as it was.
    virtual void Abort() = 0;
};

class PrinterService {
public:
    virtual ~PrinterService() = default;
    // The destinations besides the PDF printer, in the order the desktop
    // gives them.
    virtual std::vector<AnsiString> Destinations() = 0;
    // The desktop's default destination, "" when there is none.
    virtual AnsiString DefaultDestination() = 0;
    // The page of a printer (a destination or the PDF printer) in an
    // orientation; false for an unknown printer.
    virtual bool PageOf(const AnsiString& printer, bool landscape, TPrinterPage& page) = 0;
    // Starts a document; nullptr when it cannot be started (the printer is
    // gone, the file cannot be made).
    virtual std::unique_ptr<PrintDocument> Start(const TPrintJob& job) = 0;
};

// The program's printers, on the toolkit's print support. The PDF printer
// writes an A4 sheet at 600 pixels per inch, the whole sheet printable:
// 4958 x 7017 pixels upright, the sides swapped in landscape; each page is
// embedded as an image cut to the part that is not white. A destination
// prints through the toolkit's printer at 600 pixels per inch, its page and
// margins as the desktop reports them.
class ToolkitPrinters : public PrinterService {
public:
    std::vector<AnsiString> Destinations() override;
    AnsiString DefaultDestination() override;
    bool PageOf(const AnsiString& printer, bool landscape, TPrinterPage& page) override;
    std::unique_ptr<PrintDocument> Start(const TPrintJob& job) override;
};

// Keeps what is printed instead of printing it: each document with its job
// and page, and each page's pixels. Every printer, the PDF printer too, has
// a whole sheet of sheetWidth x sheetHeight points (A4 unless changed) at
// dpi pixels per inch, without margins; nothing is written anywhere.
class RecordingPrinter : public PrinterService {
public:
    struct Page {
        int Width = 0;
        int Height = 0;
        std::vector<COLORREF> Pixels; // row by row
        // CLR_INVALID outside the page.
        COLORREF At(int x, int y) const;
        // The smallest rectangle holding every pixel that is not white;
        // empty (0, 0, 0, 0) for a white page.
        TRect Inked() const;
    };
    struct Document {
        TPrintJob Job;
        TPrinterPage Format;
        std::vector<Page> Pages;
        bool Finished = false;
        bool Aborted = false;
    };

    explicit RecordingPrinter(int pixelsPerInch = 96) : dpi(pixelsPerInch) {}

    std::vector<AnsiString> Destinations() override { return destinations; }
    AnsiString DefaultDestination() override { return defaultDestination; }
    bool PageOf(const AnsiString& printer, bool landscape, TPrinterPage& page) override;
    std::unique_ptr<PrintDocument> Start(const TPrintJob& job) override;

    int dpi;
    int sheetWidth = 595;
    int sheetHeight = 842;
    std::vector<AnsiString> destinations;
    AnsiString defaultDestination;
    // Start fails for a printer of this name.
    AnsiString refuse;
    std::vector<Document> documents;
};

std::shared_ptr<PrinterService> GetPrinterService();
// Installs a service and answers the previous one; null restores the
// toolkit's.
std::shared_ptr<PrinterService> SetPrinterService(std::shared_ptr<PrinterService> service);
