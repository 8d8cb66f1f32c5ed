// Work, dialogs and text updates done on the UI thread for other threads.

#include "ViewsTestSupport.h"

#include "BasePack/Views/Dsamsg.h"
#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Services.h"
#include "platform/rtl/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using viewstest::ActivePart;
using viewstest::ClickActive;
using viewstest::ClickControl;
using viewstest::OnWorker;

class Marshal : public viewstest::ViewsFixture {};

// What the UI thread saw of the posted and sent calls, in order.
std::vector<std::string>* calls = nullptr;

int SyncFn() {
    calls->push_back(IsVCLThread() ? "fn ui" : "fn worker");
    return 31;
}
int SyncFnPtr(void* p) {
    return *static_cast<int*>(p) + 1;
}
void PostFn() {
    calls->push_back(IsVCLThread() ? "fn" : "fn off the UI thread");
}
void PostFnPtr(void* p) {
    calls->push_back("fn ptr " + std::to_string(*static_cast<int*>(p)));
}
void PostFnVariant(const Variant& v) {
    calls->push_back("fn variant " + v.AsString().std_str());
}

// ---------------------------------------------------------------------------

TEST_F(Marshal, Requests) {
    std::vector<std::string> seen;
    calls = &seen;

    // The four blocking kinds from a worker, each answering its callee's
    // result computed on the UI thread; and on the UI thread in place.
    int value = 41;
    struct Case {
        const char* name;
        std::function<int()> ask;
        int expected;
    };
    const Case cases[] = {
        {"closure", [] { return Synchronize([] { return IsVCLThread() ? 42 : -1; }); }, 42},
        {"closure with pointer",
         [&] {
             return SynchronizeVoidPtr(
                 [](void* p) { return IsVCLThread() ? *static_cast<int*>(p) : -1; }, &value);
         },
         41},
        {"function", [] { return SynchronizeFn(SyncFn); }, 31},
        {"function with pointer", [&] { return SynchronizeFnVoidPtr(SyncFnPtr, &value); }, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int answer = 0;
        OnWorker([&] { answer = c.ask(); });
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(c.ask(), c.expected) << "in place on the UI thread";
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"fn ui", "fn ui"}));

    // Posted requests run in posting order on the UI thread, after their
    // poster has ended; the trace shows the sent and the posted message at
    // the hidden window.
    seen.clear();
    HWND window = VCLInterfaceInstance()->GetHandle();
    LayerTest::StartTrace({window});
    int pointed = 5;
    std::vector<BOOL> queued;
    OnWorker([&] {
        Synchronize([] { return 0; });
        queued.push_back(Posterize([&] { seen.push_back(IsVCLThread() ? "closure" : "?"); }));
        queued.push_back(PosterizeFn(PostFn));
        queued.push_back(PosterizeVoidPtr(
            [&](void* p) { seen.push_back(p == &pointed ? "closure ptr" : "?"); }, &pointed));
        PosterizeVariant(
            [&](const Variant& v) { seen.push_back("variant " + v.AsString().std_str()); },
            Variant("a"));
        queued.push_back(PosterizeFn(PostFnPtr, &pointed));
        PosterizeFn(PostFnVariant, Variant(7));
    });
    EXPECT_TRUE(seen.empty()) << "nothing posted runs before the queue is served";
    LayerTest::Pump();
    LayerTest::StopTrace();
    EXPECT_EQ(queued, std::vector<BOOL>(4, TRUE));
    EXPECT_EQ(seen, (std::vector<std::string>{"closure", "fn", "closure ptr", "variant a",
                                              "fn ptr 5", "fn variant 7"}));
    std::vector<UINT> numbers = LayerTest::TracedNumbers();
    numbers.erase(
        std::remove_if(numbers.begin(), numbers.end(),
                       [](UINT m) { return m < WM_VCLI_MESSAGEDLG || m > WM_VCLI_DSAMESSAGEDLG; }),
        numbers.end());
    EXPECT_EQ(numbers, (std::vector<UINT>{1029, 1034, 1037, 1035, 1036, 1038, 1039}));

    // A worker's request is served while a modal dialog is open.
    int served = 0;
    bool stepped = false;
    LayerTest::OnModalIdle([&] {
        OnWorker([&] { served = Synchronize([] { return 7; }); });
        stepped = true;
        ClickActive("OK");
    });
    EXPECT_EQ(TSMessageDlg("Waiting.", mtInformation, TMsgDlgButtons{mbOK}), mrOk);
    EXPECT_TRUE(stepped);
    EXPECT_EQ(served, 7);

    // A callee's exception reaches the application's handler, on the UI
    // thread, and the worker's request answers 0.
    std::vector<std::string> reported;
    Application->OnException = [&](TObject*, Exception* e) {
        reported.push_back((IsVCLThread() ? "ui " : "worker ") + e->Message.std_str());
    };
    int failed = -1;
    OnWorker([&] { failed = Synchronize([]() -> int { throw Exception("Callee failed"); }); });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Synchronize([]() -> int { throw Exception("In place"); }), 0);
    EXPECT_TRUE(Posterize([] { throw Exception("Posted"); }));
    LayerTest::Pump();
    EXPECT_EQ(reported, (std::vector<std::string>{"ui Callee failed", "ui In place", "ui Posted"}));
    Application->OnException = nullptr;

    // A record queued when the window goes is freed without running; after
    // that nothing runs and every request answers 0 or false.
    auto sentinel = std::make_shared<int>(0);
    bool ran = false;
    ASSERT_TRUE(Posterize([&ran, sentinel] { ran = true; }));
    EXPECT_EQ(sentinel.use_count(), 2);
    DoneVCLInterface();
    EXPECT_EQ(VCLInterfaceInstance(), nullptr);
    LayerTest::Pump();
    EXPECT_FALSE(ran);
    EXPECT_EQ(sentinel.use_count(), 1) << "the record was freed";
    int late = -1;
    BOOL latePost = TRUE;
    OnWorker([&] {
        late = Synchronize([&] {
            ran = true;
            return 9;
        });
        latePost = Posterize([&] { ran = true; });
    });
    EXPECT_EQ(late, 0);
    EXPECT_FALSE(latePost);
    EXPECT_EQ(Synchronize([&] {
                  ran = true;
                  return 9;
              }),
              0);
    LayerTest::Pump();
    EXPECT_FALSE(ran);

    // A second InitVCLInterface keeps the one window.
    InitVCLInterface();
    TVCLInterface* first = VCLInterfaceInstance();
    InitVCLInterface();
    EXPECT_EQ(VCLInterfaceInstance(), first);

    // The critical section is recursive; another thread cannot enter while
    // it is held.
    TKZCriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    bool otherEntered = true;
    std::thread other([&] { otherEntered = section.TryEnter(); });
    other.join();
    EXPECT_FALSE(otherEntered);
    section.Leave();
    section.Leave();
    std::thread again([&] {
        otherEntered = section.TryEnter();
        if (otherEntered) {
            section.Leave();
        }
    });
    again.join();
    EXPECT_TRUE(otherEntered);
    calls = nullptr;
}

// ---------------------------------------------------------------------------

// A form whose button ends it with Yes.
class YesForm : public TForm {
public:
    explicit YesForm(TComponent* owner) : TForm(owner) {
        SetClientSize(200, 80);
        Button = new TButton(this);
        Button->SetName("YesButton");
        Button->SetParent(this);
        Button->SetBounds(10, 10, 75, 25);
        Button->SetCaption("Yes");
        Button->SetModalResult(mrYes);
    }
    TButton* Button;
};

TEST_F(Marshal, Dialogs) {
    // 1025: the first button captioned "OK" or "&Retry" is the active
    // control, also when another button comes first in the row.
    struct Case {
        const char* name;
        TMsgDlgButtons buttons;
        const char* active;
        const char* press;
        int result;
    };
    const Case cases[] = {
        {"retry and cancel", TMsgDlgButtons{mbRetry, mbCancel}, "Retry", "Cancel", mrCancel},
        {"ok and cancel", TMsgDlgButtons{mbOK, mbCancel}, "OK", "OK", mrOk},
        {"abort, retry, ignore", mbAbortRetryIgnore, "Retry", "Retry", mrRetry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string active;
        LayerTest::OnModalIdle([&] {
            TCustomForm* form = Screen->GetActiveForm();
            ASSERT_NE(form, nullptr);
            if (TWinControl* control = form->GetActiveControl()) {
                active = control->GetName().std_str();
            }
            ClickActive(c.press);
        });
        int result = -1;
        OnWorker([&] { result = TSMessageDlg("Disk not ready.", mtWarning, c.buttons); });
        EXPECT_EQ(active, c.active);
        EXPECT_EQ(result, c.result);
    }

    // 1026: the caption and the help context.
    AnsiString caption;
    int helpContext = 0;
    LayerTest::OnModalIdle([&] {
        TCustomForm* form = Screen->GetActiveForm();
        ASSERT_NE(form, nullptr);
        caption = form->GetCaption();
        helpContext = form->GetHelpContext();
        ClickActive("Yes");
    });
    int result = -1;
    OnWorker([&] {
        result = TSKZMessageDlg("Replace it?", "Table", mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                                1750);
    });
    EXPECT_EQ(caption, "Table");
    EXPECT_EQ(helpContext, 1750);
    EXPECT_EQ(result, mrYes);

    // 1027: a form made on the UI thread, shown for a worker; its modal
    // result is the answer.
    YesForm* form = nullptr;
    LayerTest::OnModalIdle([&] { ClickControl(form->Button); });
    OnWorker([&] {
        Synchronize([&] {
            form = NewForm<YesForm>(Application);
            return 0;
        });
        result = TSKZModalDialog(form);
    });
    EXPECT_EQ(result, mrYes);
    delete form;

    // 1033 reaches the dialog service; 1028 shows nothing and answers 0.
    LayerTest::Dialogs().Answer("Export finished.", mrOk);
    OnWorker([&] { TSShowMessage("Export finished."); });
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text, "Export finished.");
    OnWorker([&] { result = TSMsgEmailDlg("Mail it?", TMsgDlgButtons{mbYes}, mtConfirmation); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(Screen->GetActiveForm(), nullptr);

    // 1040: the text is the identifier; once ticked, the next call shows
    // nothing and answers the default result 0.
    LayerTest::OnModalIdle([&] {
        ClickActive("__DSA_CheckBox");
        ClickActive("Yes");
    });
    OnWorker([&] {
        result = TSDSAMessageDlg("Overwrite?", TMsgDlgButtons{mbYes, mbNo}, mtConfirmation);
    });
    EXPECT_EQ(result, mrYes);
    // The storage is cleaned too: the program's title "Views_tests" becomes
    // "Views tests".
    EXPECT_EQ(DefaultFilename(), "Software\\Views_tests\\DSADialogs");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Software\\Views tests\\DSADialogs\\Overwrite", false));
    EXPECT_TRUE(registry.ReadBool("DontShow"));
    OnWorker([&] {
        result = TSDSAMessageDlg("Overwrite?", TMsgDlgButtons{mbYes, mbNo}, mtConfirmation);
    });
    EXPECT_EQ(result, 0);
}

// ---------------------------------------------------------------------------

// A label that records each text it takes and where the stack stood then.
class RecordingLabel : public TLabel {
public:
    using TLabel::TLabel;
    std::vector<std::string> texts;
    uintptr_t lowest = UINTPTR_MAX;
    uintptr_t highest = 0;
    bool throwOnChange = false;

protected:
    void WndProc(TMessage& message) override {
        TLabel::WndProc(message);
        if (message.Msg == CM_TEXTCHANGED) {
            const char marker = 0;
            const auto here = reinterpret_cast<uintptr_t>(&marker);
            lowest = std::min(lowest, here);
            highest = std::max(highest, here);
            texts.push_back(GetCaption().std_str());
            if (throwOnChange) {
                throw Exception("Label refused");
            }
        }
    }
};

TEST_F(Marshal, TextUpdates) {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    auto* edit = new TEdit(form.get());
    edit->SetParent(form.get());
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    auto* button = new TButton(form.get());
    button->SetParent(form.get());
    button->SetCaption("Cancel");
    form->Show();
    LayerTest::Pump();

    // Blocking updates from a worker: the target classes take the text; a
    // button keeps its text and the caller its pointer.
    TComponent* editTarget = edit;
    TComponent* labelTarget = label;
    TComponent* buttonTarget = button;
    bool took[3] = {};
    OnWorker([&] {
        took[0] = TextToComponent(editTarget, "Edited");
        took[1] = FormatTextToComponent(labelTarget, "Row %d of %s", 3, "9");
        took[2] = TextToComponent(buttonTarget, "x");
    });
    EXPECT_TRUE(took[0]);
    EXPECT_TRUE(took[1]);
    EXPECT_FALSE(took[2]);
    EXPECT_EQ(edit->GetText(), "Edited");
    EXPECT_EQ(label->GetCaption(), "Row 3 of 9");
    EXPECT_EQ(button->GetCaption(), "Cancel");
    EXPECT_EQ(buttonTarget, button);
    TComponent* none = nullptr;
    EXPECT_FALSE(TextToComponent(none, "x"));

    // A blocking update whose setter throws clears the caller's pointer;
    // later calls with it do nothing.
    auto* refusing = new RecordingLabel(form.get());
    refusing->SetParent(form.get());
    refusing->throwOnChange = true;
    TComponent* refusingTarget = refusing;
    OnWorker([&] { EXPECT_FALSE(TextToComponent(refusingTarget, "first")); });
    EXPECT_EQ(refusingTarget, nullptr);
    OnWorker([&] { EXPECT_FALSE(TextToComponent(refusingTarget, "second")); });
    EXPECT_EQ(refusing->texts, std::vector<std::string>{"first"});

    // A posted update to a component destroyed before it runs does nothing,
    // also when a new component has taken the address meanwhile.
    alignas(TLabel) unsigned char room[sizeof(TLabel)];
    auto* doomed = new (room) TLabel(nullptr);
    doomed->SetParent(form.get());
    OnWorker([&] { EXPECT_TRUE(PostTextToComponent(doomed, "stale")); });
    doomed->~TLabel();
    auto* successor = new (room) TLabel(nullptr);
    successor->SetParent(form.get());
    successor->SetCaption("fresh");
    LayerTest::Pump();
    EXPECT_EQ(successor->GetCaption(), "fresh");
    OnWorker([&] { EXPECT_TRUE(PostTextToComponent(successor, "later")); });
    LayerTest::Pump();
    EXPECT_EQ(successor->GetCaption(), "later") << "a later update reaches the new one";
    successor->~TLabel();

    // Ten thousand posted updates run in posting order, one after another
    // and never nested inside each other's processing.
    auto* rows = new RecordingLabel(form.get());
    rows->SetParent(form.get());
    OnWorker([&] {
        for (int i = 0; i < 10000; ++i) {
            PostFormatTextToComponent(rows, "Row %d", i);
        }
    });
    LayerTest::Pump();
    ASSERT_EQ(rows->texts.size(), 10000u);
    bool inOrder = true;
    for (int i = 0; i < 10000; ++i) {
        inOrder = inOrder && rows->texts[static_cast<std::size_t>(i)] == "Row " + std::to_string(i);
    }
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(rows->GetCaption(), "Row 9999");
    // Nested, each update would stand one frame deeper than the one before.
    EXPECT_LT(rows->highest - rows->lowest, 16384u);

    // Without a target or a window, nothing is queued.
    EXPECT_FALSE(PostTextToComponent(nullptr, "x"));
    DoneVCLInterface();
    EXPECT_FALSE(PostTextToComponent(label, "x"));
}

} // namespace
