// qvdialogs [OUT_DIR]
//
// Drives the view layer's marshalling and dialogs headless, on the window
// layer's virtual clock, in a fresh configuration folder (QV_CONFIG_DIR, a
// temporary folder removed at exit). Every dialog is answered through the
// layer's input, clicks and keys, never by calling its handlers. Prints:
//   synchronize 42 ui 1            a worker's Synchronize of a closure that
//                                  answers 42; 1 when it ran on the UI thread
//   posted 10000 last Row 9999     the texts a shown label took from a
//                                  worker's 10,000 posted updates, its caption
//   button Cancel kept 1           a button's caption after a text update,
//                                  1 when the caller's pointer was kept
//   dsa shown 1 result 6           the "PROFOUTSIZE" question ticked and
//   dsa shown 0 result 7           answered Yes, then asked again
//   dsa stored KEY DontShow 1      the stored choice read back
//   exception CAPTION WxH          the exception dialog of a chain of three:
//   memo TEXT                      caption and client size, the memo, the
//   details CAPTION WxH            details button and size once shown, the
//   stack A|B                      context list, the clipboard after Ctrl+C,
//   clipboard TEXT                 the button and size after Escape, the
//   escape CAPTION WxH             modal result after Return
//   exception result 1
//   progress H1 H2 H3              the progress window's heights: built,
//                                  with the auxiliary bar, without it again
//   progress cancel 1 open 1       after a click on Cancel
//   about CAPTION WxH [VERSION]    the About box
//   splash MS open|freed           the splash at 2000, 4000 and 6000 ms
//   cursors N PICTURE              the filled cursor slots, what the host
//                                  shows for slot 3
//   label3d A B                    the 3-D label's angle after -30 and 725
// With OUT_DIR it saves exception.png (the dialog with its details shown)
// and splash.png (the splash as it appears). Exit status 0 when every step
// did what it should, else 1 after a line "failed: STEP".

#include "BasePack/Views/CursorCapture.h"
#include "BasePack/Views/Dsamsg.h"
#include "BasePack/Views/Label3D.h"
#include "BasePack/Views/ProgressFrm.h"
#include "BasePack/Views/VCLInterface.h"
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "viewer/KZExceptionDlg.h"
#include "viewer/ViewerAboutBox.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Resources.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UIThread.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Registry.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

// The configuration folder of this run: made fresh, pointed at by
// QV_CONFIG_DIR, removed with everything in it at exit.
class ConfigFolder {
public:
    ConfigFolder() {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string pattern = (ec ? std::filesystem::path("/tmp") : base) / "qvdialogs-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
            setenv("QV_CONFIG_DIR", path_.c_str(), 1);
        }
    }
    ~ConfigFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;
    bool Made() const { return !path_.empty(); }

private:
    std::string path_;
};

// Prints the line; when it is not the expected one, also "failed: STEP".
bool Line(const std::string& actual, const std::string& expected, const char* step) {
    std::printf("%s\n", actual.c_str());
    if (actual != expected) {
        std::printf("failed: %s\n", step);
        std::fflush(stdout);
        return false;
    }
    std::fflush(stdout);
    return true;
}

bool Fail(const char* step) {
    std::printf("failed: %s\n", step);
    std::fflush(stdout);
    return false;
}

std::string Size(TControl* c) {
    return std::to_string(c->GetClientWidth()) + "x" + std::to_string(c->GetClientHeight());
}

// ---------------------------------------------------------------------------
// Input, as a user gives it

// A left click on the middle of the control, queued for the loop running.
void Click(TControl* control) {
    const TPoint p =
        control->ClientToScreen(TPoint(control->GetWidth() / 2, control->GetHeight() / 2));
    RawMouseInput(RawMouseKind::Press, POINT{p.x, p.y}, 1);
    RawMouseInput(RawMouseKind::Release, POINT{p.x, p.y}, 1);
}

void Key(UINT vk, const char16_t* text) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
}

void CtrlKey(UINT vk, const char16_t* text) {
    RawKeyInput(true, VK_CONTROL);
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
    RawKeyInput(false, VK_CONTROL);
}

// A click on the named part of the active form; false without one.
bool ClickActive(const char* name) {
    TCustomForm* form = Screen->GetActiveForm();
    auto* part = form != nullptr ? dynamic_cast<TControl*>(form->FindComponent(name)) : nullptr;
    if (part == nullptr) {
        return false;
    }
    Click(part);
    LayerTest::Pump();
    return true;
}

template <class T> T* OpenForm() {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (auto* form = dynamic_cast<T*>(Screen->Forms(i))) {
            return form;
        }
    }
    return nullptr;
}

// Modal steps belong to one phase and do nothing outside it, so that a step
// a dialog left unused cannot act on a later dialog. Each phase ends with a
// rescue: should its dialog still be open when its steps ran out, the
// rescue notes it and ends the dialog instead of leaving the loop starved.
int phase = 0;

void Step(int owner, std::function<void()> step) {
    LayerTest::OnModalIdle([owner, step = std::move(step)] {
        if (phase == owner) {
            step();
        }
    });
}

void Rescue(int owner, bool& stuck) {
    Step(owner, [&stuck] {
        stuck = true;
        if (TCustomForm* form = Screen->GetActiveForm()) {
            form->SetModalResult(mrCancel);
        }
    });
}

// Runs `work` on a worker while the UI thread serves what it sends.
bool OnWorker(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool finished = WaitWhilePumping([&] { return done.load(); }, 60000);
    worker.join();
    return finished;
}

// A label that counts the texts it takes.
class CountingLabel : public TLabel {
public:
    using TLabel::TLabel;
    int texts = 0;

protected:
    void WndProc(TMessage& message) override {
        TLabel::WndProc(message);
        if (message.Msg == CM_TEXTCHANGED) {
            ++texts;
        }
    }
};

// ---------------------------------------------------------------------------
// The steps

bool Marshalling() {
    int answer = 0;
    bool onUi = false;
    if (!OnWorker([&] {
            answer = Synchronize([&] {
                onUi = IsVCLThread();
                return 42;
            });
        })) {
        return Fail("synchronize");
    }
    if (!Line("synchronize " + std::to_string(answer) + " ui " + std::to_string(onUi ? 1 : 0),
              "synchronize 42 ui 1", "synchronize")) {
        return false;
    }

    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetCaption("qvdialogs");
    form->SetClientSize(300, 100);
    auto* label = new CountingLabel(form.get());
    label->SetName("Rows");
    label->SetParent(form.get());
    auto* button = new TButton(form.get());
    button->SetName("CancelButton");
    button->SetParent(form.get());
    button->SetBounds(8, 40, 75, 25);
    button->SetCaption("Cancel");
    form->Show();
    LayerTest::Pump();

    // The worker ends before the UI thread serves anything it posted.
    int queued = 0;
    std::thread poster([&] {
        for (int i = 0; i < 10000; ++i) {
            queued += PostFormatTextToComponent(label, "Row %d", i) ? 1 : 0;
        }
    });
    poster.join();
    LayerTest::Pump();
    if (queued != 10000) {
        return Fail("posted");
    }
    if (!Line("posted " + std::to_string(label->texts) + " last " + label->GetCaption().std_str(),
              "posted 10000 last Row 9999", "posted")) {
        return false;
    }

    TComponent* target = button;
    bool took = true;
    if (!OnWorker([&] { took = TextToComponent(target, "x"); }) || took) {
        return Fail("button");
    }
    return Line("button " + button->GetCaption().std_str() + " kept " +
                    std::to_string(target == button ? 1 : 0),
                "button Cancel kept 1", "button");
}

bool DontShowAgain() {
    const auto ask = [] {
        return DSAIdentsMessageDlg("Continue?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 7,
                                   "PROFOUTSIZE", "", 0);
    };
    bool shown = false;
    bool clicked = false;
    bool stuck = false;
    phase = 1;
    Step(1, [&] {
        shown = true;
        clicked = ClickActive("__DSA_CheckBox") && ClickActive("Yes");
    });
    Rescue(1, stuck);
    int result = ask();
    phase = 0;
    if (!clicked || stuck) {
        return Fail("dsa");
    }
    if (!Line("dsa shown " + std::to_string(shown ? 1 : 0) + " result " + std::to_string(result),
              "dsa shown 1 result 6", "dsa")) {
        return false;
    }

    // Asked again, it must not show; should it, "No" answers it.
    shown = false;
    phase = 2;
    Step(2, [&] {
        shown = true;
        ClickActive("No");
    });
    Rescue(2, stuck);
    result = ask();
    phase = 0;
    if (!Line("dsa shown " + std::to_string(shown ? 1 : 0) + " result " + std::to_string(result),
              "dsa shown 0 result 7", "dsa again")) {
        return false;
    }

    const AnsiString key = DefaultFilename() + "\\PROFOUTSIZE";
    int stored = -1;
    TRegistry registry;
    if (registry.OpenKey(key, false)) {
        try {
            stored = registry.ReadInteger("DontShow");
        } catch (const ERegistryException&) {
            stored = -1;
        }
    }
    return Line("dsa stored " + key.std_str() + " DontShow " + std::to_string(stored),
                "dsa stored Software\\qvdialogs\\DSADialogs\\PROFOUTSIZE DontShow 1", "dsa stored");
}

bool ExceptionDialog(const std::string& outDir) {
    const TKZExceptions c{AnsiString("Stream read error")};
    const TKZExceptions b{c, AnsiString("in TParameter::load().")};
    const TKZExceptions a{b, AnsiString("in TDataFile::Load().")};

    std::string opened, memo, details, stack, clipboard, escaped;
    bool saved = true;
    bool stuck = false;
    phase = 3;
    int result = -1;
    Step(3, [&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        // The dialog frees itself: its modal result is read as it goes.
        d->OnDestroy = [&result, d](TObject*) { result = d->GetModalResult(); };
        opened = d->GetCaption().std_str() + " " + Size(d);
        memo = d->mException->GetText().std_str();
        Click(d->bnMore);
    });
    Step(3, [&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        details = d->bnMore->GetCaption().std_str() + " " + Size(d);
        for (int i = 0; i < d->lbxStack->GetItems()->Count(); ++i) {
            stack += (i > 0 ? "|" : "") + d->lbxStack->GetItems()->Get(i).std_str();
        }
        if (!outDir.empty()) {
            saved = LayerTest::SavePng(LayerTest::Capture(d->GetHandle()),
                                       (outDir + "/exception.png").c_str());
        }
        // Into the memo, as a user copying the text would; Return then
        // presses the default button instead of the focused one.
        Click(d->mException);
    });
    Step(3, [&] {
        Clipboard()->SetAsText("");
        CtrlKey('C', u"\x03");
    });
    Step(3, [&] {
        clipboard = Clipboard()->GetAsText().std_str();
        Key(VK_ESCAPE, u"\x1b");
    });
    Step(3, [&] {
        TKZExceptionDlg* d = OpenForm<TKZExceptionDlg>();
        escaped = d->bnMore->GetCaption().std_str() + " " + Size(d);
        Key(VK_RETURN, u"\r");
    });
    Rescue(3, stuck);
    ShowKZExceptionDialog(a, false);
    phase = 0;
    if (stuck) {
        return Fail("exception");
    }
    if (!saved) {
        return Fail("save exception.png");
    }
    return Line("exception " + opened, "exception Quarvel Exception 323x104", "exception") &&
           Line("memo " + memo, "memo Stream read error", "memo") &&
           Line("details " + details, "details Hide << 323x239", "details") &&
           Line("stack " + stack, "stack in TParameter::load().|in TDataFile::Load().", "stack") &&
           Line("clipboard " + clipboard,
                "clipboard Stream read error : in TParameter::load(). : in TDataFile::Load().",
                "clipboard") &&
           Line("escape " + escaped, "escape Details >> 323x104", "escape") &&
           Line("exception result " + std::to_string(result), "exception result 1",
                "exception result");
}

bool Progress() {
    std::unique_ptr<TProgressFrm> form(NewForm<TProgressFrm>(nullptr));
    LayerTest::Pump();
    const int built = form->GetHeight();
    form->AuxProgress(25, "Sheet 2");
    LayerTest::Pump();
    const int tall = form->GetHeight();
    form->CloseAuxProgress();
    LayerTest::Pump();
    const int shortAgain = form->GetHeight();
    if (!Line("progress " + std::to_string(built) + " " + std::to_string(tall) + " " +
                  std::to_string(shortAgain),
              "progress 134 199 134", "progress")) {
        return false;
    }
    Click(form->Button1);
    LayerTest::Pump();
    return Line("progress cancel " + std::to_string(form->ProgressAbort() ? 1 : 0) + " open " +
                    std::to_string(form->Showing() ? 1 : 0),
                "progress cancel 1 open 1", "progress cancel");
}

bool AboutAndSplash(const std::string& outDir) {
    std::string about;
    bool stuck = false;
    std::unique_ptr<TViewerAboutBox> box(NewForm<TViewerAboutBox>(Application));
    phase = 4;
    Step(4, [&] {
        about = box->GetCaption().std_str() + " " + Size(box.get()) + " [" +
                box->lbVersion->GetCaption().std_str() + "]";
        Key(VK_RETURN, u"\r");
    });
    Rescue(4, stuck);
    const int result = box->ShowModal();
    phase = 0;
    box.reset();
    if (stuck || result != mrOk) {
        return Fail("about");
    }
    if (!Line("about " + about, "about About Quarvel Viewer 389x391 [ Version 1.08.01 ]",
              "about")) {
        return false;
    }

    // The splash frees itself: only the list of open forms tells.
    LayerTest::Clock().SetTickCount(0);
    NewForm<TViewerAboutBox>(Application)->ShowSplash();
    LayerTest::Pump();
    if (!outDir.empty()) {
        TViewerAboutBox* splash = OpenForm<TViewerAboutBox>();
        if (splash == nullptr || !LayerTest::SavePng(LayerTest::Capture(splash->GetHandle()),
                                                     (outDir + "/splash.png").c_str())) {
            return Fail("save splash.png");
        }
    }
    for (int ms = 2000; ms <= 6000; ms += 2000) {
        LayerTest::Advance(2000);
        TViewerAboutBox* open = OpenForm<TViewerAboutBox>();
        const std::string state = open == nullptr      ? "freed"
                                  : open->GetVisible() ? "open"
                                                       : "hidden";
        const std::string line = "splash " + std::to_string(ms) + " ";
        if (!Line(line + state, line + (ms < 6000 ? "open" : "freed"), "splash")) {
            return false;
        }
    }
    return true;
}

bool Cursors() {
    InitCursors();
    const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
    int filled = 0;
    for (TCursor slot = 1; slot <= 7; ++slot) {
        const HCURSOR cursor = Screen->Cursors[slot];
        filled += cursor != nullptr && cursor != arrow ? 1 : 0;
    }
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 200, 100);
    form->Show();
    LayerTest::Pump();
    std::string shown;
    {
        TCursorCapture crosshair(crCrosshairCursor);
        LayerTest::Pump();
        shown = LayerTest::HostCursor(form->GetHandle());
    }
    return Line("cursors " + std::to_string(filled) + " " + shown,
                "cursors 7 bitmap 32x32 at 15,15", "cursors");
}

bool Label3D() {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    auto* label = new TLabel3D(form.get());
    label->SetParent(form.get());
    label->SetCaption("Level");
    label->SetEscapement(-30);
    const int first = label->GetEscapement();
    label->SetEscapement(725);
    return Line("label3d " + std::to_string(first) + " " + std::to_string(label->GetEscapement()),
                "label3d 330 5", "label3d");
}

int Run(const std::string& outDir) {
    LayerTest::Init();
    InitVCLInterface();
    const bool ok = Marshalling() && DontShowAgain() && ExceptionDialog(outDir) && Progress() &&
                    AboutAndSplash(outDir) && Cursors() && Label3D();
    DoneVCLInterface();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: qvdialogs [OUT_DIR]\n");
        return 2;
    }
    const std::string outDir = argc == 2 ? argv[1] : "";
    if (!outDir.empty() && !std::filesystem::is_directory(outDir)) {
        std::fprintf(stderr, "qvdialogs: %s is no folder\n", outDir.c_str());
        return 2;
    }
    const ConfigFolder config;
    if (!config.Made()) {
        std::printf("failed: configuration folder\n");
        return 1;
    }
    return Run(outDir);
}
