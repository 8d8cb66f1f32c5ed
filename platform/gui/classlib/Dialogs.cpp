// The class library's dialogs on top of the dialog service: what each asks
// and what it makes of the answer. Qt-free; the service shows them.

#include "Dialogs.h"

#include "Forms.h"
#include "Services.h"
#include "UIThread.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns each message box, file, colour or font question into a request for the dialog service and
// turns the service's answer back into a modal result or into dialog state. One button table
// supplies names, captions, results and display order to the message functions. Message boxes
// first decode their Windows flag word into the same request that message dialogs fill directly.
// The file, colour and font dialogs hand over copies of their state and store the answer only when
// the service confirms. ConnectServices routes the runtime layer's messages, exception boxes and
// beeps to these services.
struct ButtonInfo {
    TMsgDlgBtn button;
    const char* name;
    const char* caption;
    TModalResult result;
};

// The row order matters twice: ButtonRow lists a set's buttons in this order, and Info falls back
// to the row at index 2.
constexpr ButtonInfo kButtons[] = {
    {mbYes, "Yes", "&Yes", mrYes},
    {mbNo, "No", "&No", mrNo},
    {mbOK, "OK", "OK", mrOk},
    {mbCancel, "Cancel", "Cancel", mrCancel},
    {mbAbort, "Abort", "&Abort", mrAbort},
    {mbRetry, "Retry", "&Retry", mrRetry},
    {mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {mbAll, "All", "&All", mrAll},
    {mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
    {mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
    {mbHelp, "Help", "&Help", mrNone},
};

const ButtonInfo& Info(TMsgDlgBtn button) {
    for (const ButtonInfo& info : kButtons) {
        if (info.button == button) {
            return info;
        }
    }
    // A value outside the table is treated as OK, the third row. Inserting a row above OK would
    // change this fallback.
    return kButtons[2];
}

AnsiString ExecutableBaseName() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // whole buffer counts as possibly cut off and the C library's short program name is used,
    // extension included.
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) {
        return AnsiString(program_invocation_short_name);
    }
    path.resize(static_cast<std::size_t>(n));
    // Without a slash rfind gives npos, and adding 1 wraps to 0, which keeps the whole name.
    // "/opt/app/tool.bin" gives "tool.bin" here and "tool" below; a name whose only dot is its
    // first character stays whole.
    std::string base = path.substr(path.rfind('/') + 1);
    // Without its extension, as the application's own title.
    if (const std::size_t dot = base.rfind('.'); dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return AnsiString(base);
}

AnsiString Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return AnsiString();
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return AnsiString(text.substr(first, last - first + 1));
}

bool Exists(const AnsiString& path) {
    struct stat info {};
    // stat follows symbolic links and accepts directories, so a directory counts as existing,
    // while a dangling link or a path that cannot be examined counts as absent.
    return !path.IsEmpty() && ::stat(path.c_str(), &info) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Message dialogs

const char* ButtonName(TMsgDlgBtn button) {
    return Info(button).name;
}

const char* ButtonCaption(TMsgDlgBtn button) {
    return Info(button).caption;
}

TModalResult ButtonResult(TMsgDlgBtn button) {
    return Info(button).result;
}

std::vector<TMsgDlgBtn> ButtonRow(TMsgDlgButtons buttons) {
    std::vector<TMsgDlgBtn> row;
    for (const ButtonInfo& info : kButtons) {
        // A set holds no order and no duplicates, so walking the table gives one fixed order
        // whatever order the buttons were added in.
        if (buttons.Contains(info.button)) {
            row.push_back(info.button);
        }
    }
    return row;
}

AnsiString DialogCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    case mtCustom:
        break;
    }
    return ApplicationTitle();
}

// The application's Title is the one title of the program.
AnsiString ApplicationTitle() {
    const AnsiString title = Application->GetTitle();
    return title.IsEmpty() ? ExecutableBaseName() : title;
}

void SetApplicationTitle(const AnsiString& title) {
    // An empty title is replaced by the base name before it is stored, so the application itself
    // holds a usable title, not just the callers of ApplicationTitle.
    Application->SetTitle(title.IsEmpty() ? ExecutableBaseName() : title);
}

int MessageDlgPos(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext,
                  int x, int y) {
    TMessageRequest request;
    request.Title = DialogCaption(type);
    request.Text = msg;
    request.Type = type;
    // A dialog without buttons could never be closed by a button.
    request.Buttons = buttons.Empty() ? TMsgDlgButtons{mbOK} : buttons;
    request.HelpContext = helpContext;
    request.X = x;
    request.Y = y;
    // The service's answer is passed on unchanged; unlike MessageBoxA, nothing here maps a closed
    // dialog to one of its buttons.
    return GetDialogService()->Message(request);
}

int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    return MessageDlgPos(msg, type, buttons, helpContext, -1, -1);
}

// ---------------------------------------------------------------------------
// Message boxes

TMessageRequest MessageBoxRequest(const char* text, const char* caption, UINT type) {
    // The flag word is read as separate hex digits. 0x124, which is MB_YESNO, MB_ICONQUESTION and
    // MB_DEFBUTTON2, gives 4 for Yes and No, 0x20 for a confirmation, and 0x100 shifted right by
    // 8, so index 1, which makes No the default.
    TMessageRequest request;
    request.Title = caption != nullptr ? AnsiString(caption) : ApplicationTitle();
    request.Text = AnsiString(text);
    // The buttons in the order a box shows them, which MB_DEFBUTTONn counts.
    std::vector<TMsgDlgBtn> order;
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        order = {mbOK, mbCancel};
        break;
    case MB_ABORTRETRYIGNORE:
        order = {mbAbort, mbRetry, mbIgnore};
        break;
    case MB_YESNOCANCEL:
        order = {mbYes, mbNo, mbCancel};
        break;
    case MB_YESNO:
        order = {mbYes, mbNo};
        break;
    case MB_RETRYCANCEL:
        order = {mbRetry, mbCancel};
        break;
    default:
        order = {mbOK};
        break;
    }
    for (TMsgDlgBtn b : order) {
        request.Buttons << b;
    }
    // The set alone would lose the box's order: ButtonRow lists Cancel before Retry, but a retry
    // box shows Retry first.
    request.Order = order;
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        request.Type = mtError;
        break;
    case MB_ICONQUESTION:
        request.Type = mtConfirmation;
        break;
    case MB_ICONEXCLAMATION:
        request.Type = mtWarning;
        break;
    case MB_ICONASTERISK:
        request.Type = mtInformation;
        break;
    default:
        request.Type = mtCustom;
        break;
    }
    const std::size_t index = (type & MB_DEFMASK) >> 8;
    request.HasDefault = true;
    // A default beyond the last button falls back to the first: MB_DEFBUTTON3 on an OK and Cancel
    // box gives index 2 of 2 buttons, so OK. Every case above fills the order, so front() has an
    // element.
    request.Default = index < order.size() ? order[index] : order.front();
    return request;
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    const TMessageRequest request = MessageBoxRequest(text, caption, type);
    const int result = GetDialogService()->Message(request);
    const std::vector<TMsgDlgBtn> row = ButtonRow(request.Buttons);
    // The answer is accepted only if it belongs to a button this box has; anything else is treated
    // as a close without a press.
    if (std::any_of(row.begin(), row.end(),
                    [result](TMsgDlgBtn b) { return ButtonResult(b) == result; })) {
        return result;
    }
    // Closed another way (the close box, Escape): the box's cancel button
    // answers, as it does on Windows.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
        // The first of the three that the box has wins, so closing a Yes and No box answers No,
        // and closing a plain OK box answers OK.
        if (request.Buttons.Contains(b)) {
            return ButtonResult(b);
        }
    }
    // Only the Abort, Retry, Ignore box has none of the three buttons above; its last button in
    // table order is Ignore.
    return ButtonResult(row.back());
}

// ---------------------------------------------------------------------------
// File dialogs

std::vector<TFileFilter> SplitFilter(const AnsiString& filter) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : filter.std_str()) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no separator after it, so it is added here. An empty filter therefore
    // yields one empty part and no entries.
    parts.push_back(part);
    std::vector<TFileFilter> filters;
    // Parts are taken in pairs, and an unpaired last one is left out. "Text|*.txt; *.log|All|*"
    // gives four parts and two entries, the first with the patterns "*.txt" and "*.log".
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry;
        entry.Text = AnsiString(parts[i]);
        std::string pattern;
        const std::string& list = parts[i + 1];
        // Runs one step past the end so that the last pattern is stored without a semicolon after
        // it.
        for (std::size_t at = 0; at <= list.size(); ++at) {
            if (at == list.size() || list[at] == ';') {
                const AnsiString p = Trimmed(pattern);
                if (!p.IsEmpty()) {
                    entry.Patterns.push_back(p);
                }
                pattern.clear();
            } else {
                pattern += list[at];
            }
        }
        // An entry with a text but no patterns is kept. Filter indexes count the kept entries, so
        // dropping one shifts those after it.
        if (entry.Text.IsEmpty() && entry.Patterns.empty()) {
            continue; // the empty end of a filter written with a closing "|"
        }
        filters.push_back(std::move(entry));
    }
    return filters;
}

TOpenDialog::TOpenDialog(TComponent* owner)
    : TCommonDialog(owner), files_(std::make_unique<TStringList>()) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
    // The request carries the question out and the answer back; the dialog's own fields stay
    // untouched until the service has confirmed.
    TFileRequest request;
    request.Save = Saving();
    request.Title = !title_.IsEmpty() ? title_ : AnsiString(Saving() ? "Save As" : "Open");
    request.Filters = SplitFilter(filter_);
    const int count = static_cast<int>(request.Filters.size());
    // An index outside 1 to count, or any index when there are no filters, is sent as 1; the
    // stored index is not changed by this.
    request.FilterIndex = filterIndex_ >= 1 && filterIndex_ <= count ? filterIndex_ : 1;
    request.InitialDir = initialDir_;
    request.FileName = fileName_;
    request.DefaultExt = defaultExt_;
    request.Options = options_;
    // A confirmation without names counts as a cancel, which also guarantees the first element
    // that resize and front() below rely on.
    if (!GetDialogService()->ChooseFiles(request) || request.Files.empty()) {
        return false;
    }
    if (!options_.Contains(ofAllowMultiSelect)) {
        request.Files.resize(1);
    }
    files_->Clear();
    for (const AnsiString& name : request.Files) {
        files_->Add(name);
    }
    fileName_ = request.Files.front();
    // clamp needs a lower bound no greater than the upper one, so without filters the stored index
    // is left alone.
    if (count > 0) {
        filterIndex_ = std::clamp(request.FilterIndex, 1, count);
    }
    return true;
}

bool TSaveDialog::Execute() {
    for (;;) {
        // The base call has already stored the chosen name, so after a refused replacement the
        // dialog opens again with that name filled in.
        if (!TOpenDialog::Execute()) {
            return false;
        }
        const AnsiString name = GetFileName();
        if (!GetOptions().Contains(ofOverwritePrompt) || !Exists(name)) {
            return true;
        }
        TMessageRequest request;
        request.Title = !GetTitle().IsEmpty() ? GetTitle() : AnsiString("Save As");
        request.Text = name + " already exists.\nDo you want to replace it?";
        request.Type = mtWarning;
        request.Buttons = {mbYes, mbNo};
        request.HasDefault = true;
        request.Default = mbNo;
        // Any answer but Yes, including closing the warning, goes round again; the loop ends with
        // an accepted name or a cancelled file dialog.
        if (GetDialogService()->Message(request) == mrYes) {
            return true;
        }
    }
}

bool TColorDialog::Execute() {
    // The service edits a copy, so a cancelled dialog leaves the stored colour as it was.
    TColor color = color_;
    if (!GetDialogService()->ChooseColor(color)) {
        return false;
    }
    color_ = color;
    return true;
}

TFontDialog::TFontDialog(TComponent* owner)
    : TCommonDialog(owner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

bool TFontDialog::Execute() {
    TFont chosen;
    chosen.Assign(font_.get());
    if (!GetDialogService()->ChooseFont(chosen)) {
        return false;
    }
    // Assigns into the existing font instead of replacing the object, so a pointer obtained from
    // GetFont stays valid.
    font_->Assign(&chosen);
    return true;
}

// ---------------------------------------------------------------------------
// The GUI's start

void ConnectServices() {
    // The service is looked up for each message rather than captured, so a service put in place
    // later is the one used.
    SetDefaultShowMessageHandler([](const AnsiString& message) {
        if (!IsVCLThread()) {
            // Only the UI thread shows windows; a worker's message is not
            // lost for that.
            std::fprintf(stderr, "%s\n", message.ToDisplayUtf8().c_str());
            return;
        }
        TMessageRequest request;
        request.Title = ApplicationTitle();
        request.Text = message;
        request.Buttons = {mbOK};
        GetDialogService()->Message(request);
    });
    // The application's box for an exception: the dialog service's error
    // box, unless a box of the program's own is in place.
    TExceptionBoxFunction box = SetExceptionBoxFunction(nullptr);
    // Clearing the exception box was the way to read the previous one, so whichever box is chosen,
    // it has to be installed again below.
    if (!box) {
        box = [](const AnsiString& title, const AnsiString& text) {
            GetDialogService()->Message(
                MessageBoxRequest(text.c_str(), title.c_str(), MB_OK | MB_ICONERROR));
        };
    }
    SetExceptionBoxFunction(std::move(box));
    // The sound service sounds the layer's beeps. Off the UI thread (a
    // program that draws before it shows windows) Application->Initialize
    // connects it later.
    if (IsVCLThread()) {
        // Setting the function returns the previous one. If the program had installed its own, it
        // is put back; on a repeated call the previous one is already ServiceMessageBeep and
        // stays.
        const SoundFunction sound = SetSoundFunction(ServiceMessageBeep);
        if (sound != nullptr && sound != ServiceMessageBeep) {
            SetSoundFunction(sound);
        }
    }
}
