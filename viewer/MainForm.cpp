#include "viewer/MainForm.h"

#include "viewer/KZExceptionDlg.h"
#include "viewer/QuarvelFileViewForm.h"
#include "viewer/ViewerAboutBox.h"

#include "BasePack/Views/CursorCapture.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/gui/ShellAPI.h"
#include "platform/gui/WinBase.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <exception>
#include <string>
#include <vector>

UINT WM_QUARVELVIEWMSG = 0;

UINT RegisterQuarvelViewMessage() {
    WM_QUARVELVIEWMSG = RegisterWindowMessageA("QUARVELVIEWMSG");
    return WM_QUARVELVIEWMSG;
}

namespace {

struct TActionText {
    const char* category;
    const char* caption;
    const char* hint;
    TShortCut shortCut;
};

template <class T> T* NewAction(TMainForm* form, const char* name, const TActionText& text) {
    auto* action = new T(form);
    action->SetName(name);
    action->SetActionList(form->ActionList1);
    action->SetCategory(text.category);
    action->SetCaption(text.caption);
    action->SetHint(text.hint);
    action->SetShortCut(text.shortCut);
    return action;
}

TMenuItem* NewItem(TMainForm* form, TMenuItem* parent, const char* name, TBasicAction* action) {
    auto* item = new TMenuItem(form);
    item->SetName(name);
    if (action != nullptr) {
        item->SetAction(action);
    }
    parent->Add(item);
    return item;
}

TMenuItem* NewMenu(TMainForm* form, const char* name, const char* caption, const char* hint) {
    auto* item = NewItem(form, form->MainMenu1->GetItems(), name, nullptr);
    item->SetCaption(caption);
    item->SetHint(hint);
    return item;
}

TShortCut Ctrl(char key) {
    return ShortCut(static_cast<WORD>(key), TShiftState{ssCtrl});
}

// Whether the form still exists: a load's dialog runs the queue, where a
// closed window is freed.
bool FormExists(const TCustomForm* form) {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (Screen->Forms(i) == form) {
            return true;
        }
    }
    return false;
}

} // namespace

void BuildMainForm(TMainForm* form) {
    form->SetName("MainForm");
    form->SetFormStyle(fsMDIForm);
    form->SetColor(clAppWorkSpace);
    form->SetPosition(poDefault);
    form->SetBounds(0, 0, 376, 301);
    form->OnCreate = [form](TObject* sender) { form->FormCreate(sender); };
    form->OnShow = [form](TObject* sender) { form->FormShow(sender); };

    form->ImageList1 = new TImageList(form);
    form->ImageList1->SetName("ImageList1");

    form->StatusBar = new TStatusBar(form);
    form->StatusBar->SetName("StatusBar");
    form->StatusBar->SetParent(form);
    form->StatusBar->SetAlign(alBottom);
    form->StatusBar->SetSimplePanel(true);
    form->StatusBar->SetAutoHint(true);

    form->OpenDialog = new TOpenDialog(form);
    form->OpenDialog->SetName("OpenDialog");
    form->OpenDialog->SetFilter(OpenDialogFilter);
    form->OpenDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofAllowMultiSelect, ofEnableSizing});

    form->ActionList1 = new TActionList(form);
    form->ActionList1->SetName("ActionList1");
    form->ActionList1->SetImages(form->ImageList1);
    form->FileNew1 =
        NewAction<TAction>(form, "FileNew1", {"File", "&New", "New|Create a new file", Ctrl('N')});
    form->FileOpen1 =
        NewAction<TAction>(form, "FileOpen1", {"File", "&Open", "Open|Open a file", Ctrl('O')});
    form->FileOpen1->SetImageIndex(0);
    form->FileOpen1->OnExecute = [form](TObject* sender) { form->FileOpen1Execute(sender); };
    form->FileClose1 = NewAction<TWindowClose>(
        form, "FileClose1", {"File", "&Close", "Close|Close current file", scNone});
    form->FileSave1 = NewAction<TAction>(form, "FileSave1",
                                         {"File", "&Save", "Save|Save current file", Ctrl('S')});
    form->FileSaveAs1 = NewAction<TAction>(
        form, "FileSaveAs1",
        {"File", "Save &As...", "Save As|Save current file with different name", scNone});
    form->FileExit1 =
        NewAction<TAction>(form, "FileExit1", {"File", "E&xit", "Exit|Exit application", scNone});
    form->FileExit1->OnExecute = [form](TObject* sender) { form->FileExit1Execute(sender); };
    form->EditCut1 = NewAction<TEditCut>(
        form, "EditCut1",
        {"Edit", "Cu&t", "Cut|Cuts the selection and puts it on the Clipboard", Ctrl('X')});
    form->EditCopy1 = NewAction<TEditCopy>(
        form, "EditCopy1",
        {"Edit", "&Copy", "Copy|Copies the selection and puts it on the Clipboard", Ctrl('C')});
    form->EditPaste1 = NewAction<TEditPaste>(
        form, "EditPaste1", {"Edit", "&Paste", "Paste|Inserts Clipboard contents", Ctrl('V')});
    form->WindowCascade1 = NewAction<TWindowCascade>(form, "WindowCascade1",
                                                     {"Window", "&Cascade", "Cascade", scNone});
    form->WindowTileHorizontal1 = NewAction<TWindowTileHorizontal>(
        form, "WindowTileHorizontal1",
        {"Window", "Tile &Horizontally", "Tile Horizontally", scNone});
    form->WindowTileVertical1 = NewAction<TWindowTileVertical>(
        form, "WindowTileVertical1", {"Window", "Tile &Vertically", "Tile Vertically", scNone});
    form->WindowMinimizeAll1 = NewAction<TWindowMinimizeAll>(
        form, "WindowMinimizeAll1", {"Window", "&Minimize All", "Minimize All", scNone});
    form->WindowArrangeAll1 = NewAction<TWindowArrange>(
        form, "WindowArrangeAll1", {"Window", "&Arrange All", "Arrange All", scNone});
    form->HelpAbout1 = NewAction<TAction>(form, "HelpAbout1", {"Help", "&About...", "", scNone});
    form->HelpAbout1->OnExecute = [form](TObject* sender) { form->HelpAbout1Execute(sender); };
    form->CloseAll =
        NewAction<TAction>(form, "CloseAll", {"Window", "Close All", "Close All", scNone});
    form->CloseAll->OnExecute = [form](TObject* sender) { form->CloseAllExecute(sender); };
    form->CloseAll->OnUpdate = [form](TObject* sender) { form->CloseAllUpdate(sender); };
    // Every window action works on this frame.
    for (TWindowAction* action : {static_cast<TWindowAction*>(form->FileClose1),
                                  static_cast<TWindowAction*>(form->WindowCascade1),
                                  static_cast<TWindowAction*>(form->WindowTileHorizontal1),
                                  static_cast<TWindowAction*>(form->WindowTileVertical1),
                                  static_cast<TWindowAction*>(form->WindowMinimizeAll1),
                                  static_cast<TWindowAction*>(form->WindowArrangeAll1)}) {
        action->SetForm(form);
    }

    form->MainMenu1 = new TMainMenu(form);
    form->MainMenu1->SetName("MainMenu1");
    form->MainMenu1->SetImages(form->ImageList1);
    form->File1 = NewMenu(form, "File1", "&File", "File related commands");
    form->FileOpenItem = NewItem(form, form->File1, "FileOpenItem", form->FileOpen1);
    form->FileCloseItem = NewItem(form, form->File1, "FileCloseItem", form->FileClose1);
    form->HistMenuSep = NewItem(form, form->File1, "HistMenuSep", nullptr);
    form->HistMenuSep->SetCaption("-");
    form->FileExitItem = NewItem(form, form->File1, "FileExitItem", form->FileExit1);

    form->Window1 = NewMenu(form, "Window1", "&Window", "Window related commands");
    form->Window1->OnClick = [form](TObject* sender) { form->Window1Click(sender); };
    form->WindowCascadeItem =
        NewItem(form, form->Window1, "WindowCascadeItem", form->WindowCascade1);
    form->WindowTileItem =
        NewItem(form, form->Window1, "WindowTileItem", form->WindowTileHorizontal1);
    form->WindowTileItem2 =
        NewItem(form, form->Window1, "WindowTileItem2", form->WindowTileVertical1);
    form->WindowMinimizeItem =
        NewItem(form, form->Window1, "WindowMinimizeItem", form->WindowMinimizeAll1);
    form->CloseAll1 = NewItem(form, form->Window1, "CloseAll1", form->CloseAll);

    form->Help1 = NewMenu(form, "Help1", "&Help", "Help topics");
    form->HelpContents = NewItem(form, form->Help1, "HelpContents", nullptr);
    form->HelpContents->SetCaption("Quarvel Viewer &Help");
    form->HelpContents->SetHint("Help|Display Help Contents");
    form->HelpContents->OnClick = [form](TObject* sender) { form->HelpContentsClick(sender); };
    form->HelpAboutItem = NewItem(form, form->Help1, "HelpAboutItem", form->HelpAbout1);
    form->HelpAboutItem->SetCaption("&About Quarvel Viewer...");
    form->SetMenu(form->MainMenu1);
}

TMainForm::TMainForm(TComponent* owner) : TMainForm(owner, nullptr) {}

TMainForm::TMainForm(TComponent* owner, std::unique_ptr<TFileAhead> ahead)
    : TForm(owner), FFileAhead(std::move(ahead)) {
    BuildMainForm(this);
    FIniFile = std::make_unique<TMemIniFile>(ViewerIniFileName());
    FRecentFiles = std::make_unique<TMRUFileList>(FIniFile.get());
    MRUCapacity = 5;
    if (WM_QUARVELVIEWMSG == 0) {
        RegisterQuarvelViewMessage();
    }
    FFormWndProc = WindowProc;
    WindowProc = TWndMethod(this, &TMainForm::HookedWndProc);
    SetCaption(MainFormCaption);
    DragAcceptFiles(GetHandle(), TRUE);
    InitCursors();
    // The splash frees itself.
    NewForm<TViewerAboutBox>(this)->ShowSplash();
    Application->ProcessMessages();
}

TMainForm::~TMainForm() {
    // The last messages arrive while the base classes take the window down.
    WindowProc = FFormWndProc;
    while (Window1->GetCount() > WindowListMenuIndex) {
        delete Window1->Items(WindowListMenuIndex);
    }
    while (File1->GetCount() > RecentFilesMenuIndex &&
           File1->Items(RecentFilesMenuIndex) != HistMenuSep) {
        delete File1->Items(RecentFilesMenuIndex);
    }
    FRecentFiles->SaveToIni();
    UpdateIniFileAtExit(*FIniFile);
    FIniFile.reset();
    FRecentFiles.reset();
}

void TMainForm::HookedWndProc(TMessage& message) {
    if (WM_QUARVELVIEWMSG != 0 && message.Msg == WM_QUARVELVIEWMSG) {
        WMQuarvelViewMsg(message);
    }
    FFormWndProc(message);
}

void TMainForm::Dispatch(TMessage& message) {
    if (message.Msg == WM_DROPFILES) {
        WMDropFiles(message);
        return;
    }
    if (message.Msg == WM_OPENCOMMANDLINEFILES) {
        OpenCommandLineFiles();
        return;
    }
    TForm::Dispatch(message);
}

void TMainForm::FormCreate(TObject*) {
    FRecentFiles->LoadFromIni();
    RebuildRecentFilesMenu();
}

void TMainForm::FormShow(TObject*) {
    // The show is under way: a load's dialog shown now would come before the
    // window it speaks for. The files open from the queue, once it stands.
    if (ParamCount() > 0) {
        PostMessageA(GetHandle(), WM_OPENCOMMANDLINEFILES, 0, 0);
    }
}

void TMainForm::OpenCommandLineFiles() {
    Update();
    for (int i = 1; i <= ParamCount(); ++i) {
        OpenFile(ParamStr(i));
    }
}

void TMainForm::OpenFile(const AnsiString& path) {
    // A copy: the caller's text may belong to a menu item rebuilt meanwhile.
    const AnsiString name = path;
    TQuarvelFileViewForm* child = nullptr;
    try {
        child = NewForm<TQuarvelFileViewForm>(Application, name);
        // What the start read ahead serves the first window, or none.
        child->LoadFile(std::move(FFileAhead));
    } catch (TKZExceptions& e) {
        TKZExceptions error = e;
        if (child != nullptr && FormExists(child)) {
            child->Close();
        }
        ShowExceptionDialog(error, false);
    } catch (...) {
        // Out of memory or a fault of the layer: this file is not shown, the
        // next one of a drop or a selection still opens.
        const std::exception_ptr error = std::current_exception();
        if (child != nullptr && FormExists(child)) {
            child->Close();
        }
        Application->HandleException(this, error);
    }
    AddToRecentFiles(name);
}

void TMainForm::AddToRecentFiles(const AnsiString& path) {
    FRecentFiles->AddFile(path, 0);
    RebuildRecentFilesMenu();
}

void TMainForm::RebuildRecentFilesMenu() {
    while (File1->GetCount() > RecentFilesMenuIndex &&
           File1->Items(RecentFilesMenuIndex) != HistMenuSep) {
        delete File1->Items(RecentFilesMenuIndex);
    }
    auto* separator = new TMenuItem(this);
    separator->SetCaption("-");
    File1->Insert(RecentFilesMenuIndex, separator);
    for (unsigned i = 0; i < FRecentFiles->GetCount(); ++i) {
        AnsiString display;
        AnsiString path;
        int tag = 0;
        if (!FRecentFiles->GetDisplayName(i, display) || !FRecentFiles->GetFile(i, path, tag)) {
            continue;
        }
        auto* item = new TMenuItem(this);
        item->SetCaption(display);
        item->SetHint(path);
        item->SetTag(static_cast<int>(i));
        item->OnClick = [this](TObject* sender) { RecentFileClick(sender); };
        File1->Insert(RecentFilesMenuIndex + 1, item);
    }
}

void TMainForm::RecentFileClick(TObject* Sender) {
    const auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (item == nullptr || item->GetTag() < 0) {
        return;
    }
    AnsiString path;
    int tag = 0;
    if (!FRecentFiles->GetFile(static_cast<unsigned>(item->GetTag()), path, tag)) {
        return;
    }
    if (FileExists(path)) {
        OpenFile(path);
    } else {
        MessageBoxA(GetFocus(), "File Does Not Exist.", "File Open Error", MB_ICONERROR);
    }
}

void TMainForm::FileOpen1Execute(TObject*) {
    if (!OpenDialog->Execute()) {
        return;
    }
    // The names first: the next Execute, from a dialog of a load, would
    // replace them.
    std::vector<AnsiString> files;
    TStrings* chosen = OpenDialog->GetFiles();
    for (int i = 0; i < chosen->Count(); ++i) {
        files.push_back(chosen->Get(i));
    }
    for (const AnsiString& file : files) {
        OpenFile(file);
    }
}

void TMainForm::WMDropFiles(TMessage& message) {
    const auto drop = reinterpret_cast<HDROP>(message.WParam);
    // The names first, whole: opening a file runs the queue.
    std::vector<AnsiString> files;
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        std::string name(length + 1, '\0');
        const UINT copied = DragQueryFileA(drop, i, name.data(), length + 1);
        name.resize(copied);
        files.emplace_back(name.c_str());
    }
    DragFinish(drop);
    for (const AnsiString& file : files) {
        OpenFile(file);
    }
    SetForegroundWindow(Application->GetHandle());
    message.Result = 0;
}

void TMainForm::WMQuarvelViewMsg(TMessage& message) {
    if (message.LParam == 0) {
        return;
    }
    const auto atom = static_cast<ATOM>(message.LParam & 0xFFFF);
    // An atom's name holds at most 255 bytes.
    char name[256] = {};
    if (GlobalGetAtomNameA(atom, name, sizeof name) == 0 || name[0] == '#') {
        return;
    }
    GlobalDeleteAtom(atom);
    Application->Restore();
    OpenFile(name);
}

void TMainForm::Window1Click(TObject*) {
    while (Window1->GetCount() > WindowListMenuIndex) {
        delete Window1->Items(WindowListMenuIndex);
    }
    auto* separator = new TMenuItem(this);
    separator->SetCaption("-");
    Window1->Add(separator);
    TCustomForm* active = GetActiveMDIChild();
    for (int i = 0; i < GetMDIChildCount(); ++i) {
        TCustomForm* child = MDIChildren(i);
        auto* item = new TMenuItem(this);
        item->SetCaption(child->GetCaption());
        item->SetChecked(child == active);
        item->SetTag(i);
        item->OnClick = [this](TObject* sender) { WindowListClick(sender); };
        Window1->Add(item);
    }
}

void TMainForm::WindowListClick(TObject* Sender) {
    const auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (item == nullptr || item->GetTag() < 0 || item->GetTag() >= GetMDIChildCount()) {
        return;
    }
    TCustomForm* child = MDIChildren(item->GetTag());
    if (child->GetWindowState() == wsMinimized) {
        child->SetWindowState(wsNormal);
    } else {
        child->BringToFront();
    }
}

void TMainForm::CloseAllExecute(TObject*) {
    for (int i = GetMDIChildCount() - 1; i >= 0; --i) {
        MDIChildren(i)->Close();
    }
}

void TMainForm::CloseAllUpdate(TObject*) {
    CloseAll->SetEnabled(GetMDIChildCount() > 0);
}

void TMainForm::HelpContentsClick(TObject*) {
    Application->HelpCommand(HELP_CONTENTS, 0);
}

void TMainForm::HelpAbout1Execute(TObject*) {
    std::unique_ptr<TViewerAboutBox> about(NewForm<TViewerAboutBox>(this));
    about->ShowModal();
}

void TMainForm::FileExit1Execute(TObject*) {
    Close();
}
