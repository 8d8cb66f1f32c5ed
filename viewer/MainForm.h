#pragma once
// The viewer's main window: the multiple-document frame that owns the ini
// file and the recently-used list, offers the File, Window and Help menus
// and is the one place files are opened. Every road to a file (the Open
// dialog, a drop from the file manager, the command line, a second start's
// hand-over, a recently-used entry) ends in OpenFile.

#include "viewer/MRUFileList.h"

#include "platform/gui/ActnList.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdActns.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/IniFiles.h"

#include <memory>

class TFileAhead;

// The registered message a second start posts to the running instance's
// main window: wParam 0, lParam a global atom naming the path to open.
extern UINT WM_QUARVELVIEWMSG;
// Registers "QUARVELVIEWMSG" and keeps its number in WM_QUARVELVIEWMSG.
UINT RegisterQuarvelViewMessage();

// The main window's caption, which a second start looks for.
inline constexpr const char* MainFormCaption = "Quarvel File Viewer";

class TMainForm : public TForm {
public:
    explicit TMainForm(TComponent* owner);
    // The first file window opened takes `ahead`, what the start read of
    // its first file.
    TMainForm(TComponent* owner, std::unique_ptr<TFileAhead> ahead);
    ~TMainForm() override;

    TStatusBar* StatusBar = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* File1 = nullptr;
    TMenuItem* FileOpenItem = nullptr;
    TMenuItem* FileCloseItem = nullptr;
    TMenuItem* HistMenuSep = nullptr;
    TMenuItem* FileExitItem = nullptr;
    TMenuItem* Window1 = nullptr;
    TMenuItem* WindowCascadeItem = nullptr;
    TMenuItem* WindowTileItem = nullptr;
    TMenuItem* WindowTileItem2 = nullptr;
    TMenuItem* WindowMinimizeItem = nullptr;
    TMenuItem* CloseAll1 = nullptr;
    TMenuItem* Help1 = nullptr;
    TMenuItem* HelpContents = nullptr;
    TMenuItem* HelpAboutItem = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TActionList* ActionList1 = nullptr;
    TAction* FileNew1 = nullptr;
    TAction* FileOpen1 = nullptr;
    TWindowClose* FileClose1 = nullptr;
    TAction* FileSave1 = nullptr;
    TAction* FileSaveAs1 = nullptr;
    TAction* FileExit1 = nullptr;
    TEditCut* EditCut1 = nullptr;
    TEditCopy* EditCopy1 = nullptr;
    TEditPaste* EditPaste1 = nullptr;
    TWindowCascade* WindowCascade1 = nullptr;
    TWindowTileHorizontal* WindowTileHorizontal1 = nullptr;
    TWindowTileVertical* WindowTileVertical1 = nullptr;
    TWindowMinimizeAll* WindowMinimizeAll1 = nullptr;
    TWindowArrange* WindowArrangeAll1 = nullptr;
    TAction* HelpAbout1 = nullptr;
    TAction* CloseAll = nullptr;
    TImageList* ImageList1 = nullptr;

    // Opens the path in a new file view window and enters it in the
    // recently-used list, also when the load fails. Whatever the load lets
    // through is shown and closes that window; the caller goes on.
    void OpenFile(const AnsiString& path);
    void AddToRecentFiles(const AnsiString& path);
    // The File menu: Open, Close, "-", the entries newest first, "-", Exit.
    void RebuildRecentFilesMenu();

    TMRUFileList* GetRecentFiles() const { return FRecentFiles.get(); }
    TMemIniFile* GetIniFile() const { return FIniFile.get(); }

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FileOpen1Execute(TObject* Sender);
    void FileExit1Execute(TObject* Sender);
    void HelpAbout1Execute(TObject* Sender);
    void HelpContentsClick(TObject* Sender);
    void CloseAllExecute(TObject* Sender);
    void CloseAllUpdate(TObject* Sender);
    void Window1Click(TObject* Sender);
    void RecentFileClick(TObject* Sender);
    void WindowListClick(TObject* Sender);

protected:
    void Dispatch(TMessage& message) override;

private:
    friend void BuildMainForm(TMainForm* form);
    void HookedWndProc(TMessage& message);
    void WMDropFiles(TMessage& message);
    // The command line's files, in order, each by OpenFile.
    void OpenCommandLineFiles();
    void WMQuarvelViewMsg(TMessage& message);

    TWndMethod FFormWndProc;
    std::unique_ptr<TMemIniFile> FIniFile;
    std::unique_ptr<TMRUFileList> FRecentFiles;
    std::unique_ptr<TFileAhead> FFileAhead;
};

// Posted by the first show: the command line's files open once the window
// stands.
inline constexpr UINT WM_OPENCOMMANDLINEFILES = WM_APP + 1;
// The Open dialog's filter.
inline constexpr const char* OpenDialogFilter =
    "Quarvel Files|*.raw;*.rsp;*.qvl; *.pat|All files (*.*)|*.*";
// Where the recently-used items begin in the File menu, and where the
// window list begins in the Window menu.
inline constexpr int RecentFilesMenuIndex = 2;
inline constexpr int WindowListMenuIndex = 5;
