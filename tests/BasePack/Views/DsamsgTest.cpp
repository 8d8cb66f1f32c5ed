// Don't-show-again dialogs: what they store, where the check box goes, and
// the forms that carry the option.

#include "ViewsTestSupport.h"

#include "BasePack/Views/Dsamsg.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/rtl/Registry.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using viewstest::ActivePart;
using viewstest::ClickActive;
using viewstest::ClickControl;

class Dsa : public viewstest::ViewsFixture {
protected:
    void TearDown() override {
        UseRegistry = true;
        ViewsFixture::TearDown();
    }
};

// The stored dword of a key, -1 without one.
int StoredValue(const AnsiString& key) {
    TRegistry registry;
    if (!registry.OpenKey(key, false)) {
        return -1;
    }
    try {
        return registry.ReadInteger("DontShow");
    } catch (const ERegistryException&) {
        return -1;
    }
}

std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.Message.std_str();
    }
    return "";
}

TEST_F(Dsa, States) {
    // The table's question: ticked and answered Yes once, then refused with
    // the default result and without a dialog.
    int shown = 0;
    LayerTest::OnModalIdle([&] {
        ++shown;
        ClickActive("__DSA_CheckBox");
        ClickActive("Yes");
    });
    EXPECT_EQ(DSAIdentsMessageDlg("Continue?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 7,
                                  "PROFOUTSIZE", "", 0),
              mrYes);
    EXPECT_EQ(shown, 1);
    // The storage name is cleaned as the identifier is.
    EXPECT_EQ(StoredValue("Software\\Views tests\\DSADialogs\\PROFOUTSIZE"), 1);
    LayerTest::OnModalIdle([&] {
        ++shown;
        ClickActive("No");
    });
    EXPECT_EQ(DSAIdentsMessageDlg("Continue?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 7,
                                  "PROFOUTSIZE", "", 0),
              7);
    EXPECT_EQ(shown, 1);
    // Cleared, it is stored as showable. The step left unused answers the
    // next dialog: the text is its identifier, and unticked it shows again.
    DSAClear("PROFOUTSIZE");
    EXPECT_EQ(StoredValue("Software\\Views tests\\DSADialogs\\PROFOUTSIZE"), 0);
    EXPECT_EQ(DSAMessageDlg("Continue?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 7, 0), mrNo);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(DSAGetState("Continue?"));

    // Identifiers and registry storage names are cleaned.
    DSAIdentsSetState("Software\\Dsa.Test:1", "a/b", false);
    EXPECT_EQ(StoredValue("Software\\Dsa.Test:1\\a b"), 1);
    EXPECT_FALSE(DSAIdentsGetState("Software\\Dsa.Test:1\\", "  a b "));
    EXPECT_TRUE(DSAIdentsGetState("Software\\Dsa.Test:1", "a"));
    // A value of another type reads as "show".
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Dsa.Test:1\\typed", true));
        registry.WriteString("DontShow", "1");
    }
    EXPECT_TRUE(DSAIdentsGetState("Software\\Dsa.Test:1", "typed"));

    struct Blank {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    const Blank blanks[] = {
        {"get, identifier of punctuation", [] { DSAGetState("/?!"); },
         "DSAIdentsGetState storage specifier blank"},
        {"get, storage of blanks", [] { DSAIdentsGetState("  /", "x"); },
         "DSAIdentsGetState storage specifier blank"},
        {"set, empty identifier", [] { DSASetState("", false); },
         "DSAIdentsSetState storage specifier blank"},
        {"form state of no class", [] { DSAFormClear(""); },
         "DSAIdentsSetState storage specifier blank"},
    };
    for (const Blank& b : blanks) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(ErrorOf(b.call), b.message);
    }

    // Where the box goes: under the picture, as wide as its caption + 19
    // and 17 high at 96 pixels per inch (the dialog's scale on a finer
    // screen), and the client grows to hold it.
    const int scale = LayerTest::LayerScale();
    const std::unique_ptr<TForm> plain(
        CreateMessageDialog("Replace the file?", mtWarning, TMsgDlgButtons{mbOK, mbCancel}));
    auto* plainImage = dynamic_cast<TControl*>(plain->FindComponent("Image"));
    ASSERT_NE(plainImage, nullptr);
    const int oldClientHeight = plain->GetClientHeight();
    const int oldClientWidth = plain->GetClientWidth();
    TBitmap measure;
    measure.GetCanvas()->GetFont()->Assign(plain->GetFont());
    const int captionWidth = measure.GetCanvas()->TextWidth(DontShowMsgText());
    int boxLeft = 0, boxTop = 0, boxWidth = 0, boxHeight = 0, clientHeight = 0, clientWidth = 0;
    AnsiString caption;
    LayerTest::OnModalIdle([&] {
        auto* box = ActivePart<TCheckBox>("__DSA_CheckBox");
        ASSERT_NE(box, nullptr);
        caption = box->GetCaption();
        boxLeft = box->GetLeft();
        boxTop = box->GetTop();
        boxWidth = box->GetWidth();
        boxHeight = box->GetHeight();
        clientHeight = Screen->GetActiveForm()->GetClientHeight();
        clientWidth = Screen->GetActiveForm()->GetClientWidth();
        ClickActive("Cancel");
    });
    EXPECT_EQ(DSAMessageDlg("Replace the file?", mtWarning, TMsgDlgButtons{mbOK, mbCancel}, 1, 0),
              mrCancel);
    EXPECT_EQ(caption, "&Don't show this message again");
    EXPECT_EQ(boxWidth, captionWidth + 19 * scale);
    EXPECT_EQ(boxHeight, 17 * scale);
    EXPECT_EQ(boxLeft, plainImage->GetLeft());
    EXPECT_EQ(boxTop, oldClientHeight);
    EXPECT_EQ(clientHeight, oldClientHeight + boxHeight + plainImage->GetTop());
    EXPECT_EQ(clientWidth, std::max(oldClientWidth, boxWidth + 2 * plainImage->GetLeft()));

    // The ini file's bytes.
    UseRegistry = false;
    const std::string ini = ConfigFile("dsa.ini");
    DSAIdentsSetState(ini.c_str(), "PROFOUTSIZE", false);
    DSAIdentsSetState(ini.c_str(), "a/b", true);
    EXPECT_EQ(qvtest::ReadFile(ini), "[PROFOUTSIZE]\r\nDontShow=1\r\n\r\n[a b]\r\nDontShow=0\r\n");
    EXPECT_FALSE(DSAIdentsGetState(ini.c_str(), "PROFOUTSIZE"));
    EXPECT_TRUE(DSAIdentsGetState(ini.c_str(), "a b"));
    EXPECT_TRUE(DSAIdentsGetState(ConfigFile("missing.ini").c_str(), "PROFOUTSIZE"));
    // A file that cannot be written is ignored.
    EXPECT_EQ(
        ErrorOf([&] { DSAIdentsSetState(ConfigFile("no/such/dsa.ini").c_str(), "x", false); }), "");
}

// ---------------------------------------------------------------------------

// A form with one button that ends it with OK, apart from the edges.
class TPlainForm : public TForm {
public:
    explicit TPlainForm(TComponent* owner) : TForm(owner) {
        SetClientSize(240, 60);
        Ok = new TButton(this);
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetBounds(16, 12, 75, 25);
        Ok->SetModalResult(mrOk);
    }
    TButton* Ok;
};

// A form with the option built in: a check box and an OK button.
class TAskForm : public TdfsDSAForm {
public:
    explicit TAskForm(TComponent* owner) : TdfsDSAForm(owner) {
        SetClientSize(240, 90);
        Ok = new TButton(this);
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetBounds(16, 12, 75, 25);
        Ok->SetModalResult(mrOk);
        Box = new TCheckBox(this);
        Box->SetName("Box");
        Box->SetParent(this);
        Box->SetBounds(16, 50, 200, 17);
        DSA_DefaultResult = 4;
    }
    TButton* Ok;
    TCheckBox* Box;
};

TEST_F(Dsa, Forms) {
    // A form without controls shows without the box, and again next time.
    const std::unique_ptr<TForm> empty(NewForm<TForm>(nullptr));
    int shown = 0;
    bool hadBox = false;
    const auto closeEmpty = [&] {
        ++shown;
        hadBox = hadBox || empty->FindComponent("__DSA_CheckBox") != nullptr;
        LayerTest::QtClose(empty->GetHandle());
        LayerTest::Pump();
    };
    LayerTest::OnModalIdle(closeEmpty);
    EXPECT_EQ(DSAIdentsShowModal(empty.get(), "", "EmptyForm", 5), mrCancel);
    LayerTest::OnModalIdle(closeEmpty);
    EXPECT_EQ(DSAIdentsShowModal(empty.get(), "", "EmptyForm", 5), mrCancel);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(hadBox);
    EXPECT_TRUE(DSAGetState("EmptyForm"));

    // A form with controls gets the box under them, at the form's scale,
    // named by its class; ticked once, it is not shown again.
    const int scale = LayerTest::LayerScale();
    const std::unique_ptr<TPlainForm> plain(NewForm<TPlainForm>(nullptr));
    const int oldClientHeight = plain->GetClientHeight();
    LayerTest::OnModalIdle([&] {
        auto* box = ActivePart<TCheckBox>("__DSA_CheckBox");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetLeft(), 16 * scale);
        EXPECT_EQ(box->GetTop(), oldClientHeight);
        EXPECT_EQ(box->GetHeight(), 17 * scale);
        EXPECT_EQ(plain->GetClientHeight(), oldClientHeight + box->GetHeight() + 12 * scale);
        ClickControl(box);
        ClickControl(plain->Ok);
    });
    EXPECT_EQ(DSAShowModal(plain.get(), 5), mrOk);
    EXPECT_FALSE(DSAFormGetState("TPlainForm"));
    EXPECT_EQ(DSAShowModal(plain.get(), 5), 5);

    // The form base: its first check box is the option's box.
    TAskForm* ask = NewForm<TAskForm>(nullptr);
    EXPECT_EQ(ask->GetDSA_CheckBox(), ask->Box);
    LayerTest::OnModalIdle([&] {
        ClickControl(ask->Box);
        ClickControl(ask->Ok);
    });
    EXPECT_EQ(ask->DSAShowModal(), mrOk);
    EXPECT_FALSE(ask->GetDSA_Showable());
    EXPECT_FALSE(DSAFormGetState("TAskForm"));
    delete ask;
    // Not showable: closed unshown with the default result, and its
    // destruction stores nothing (the box is not ticked on this one).
    ask = NewForm<TAskForm>(nullptr);
    EXPECT_EQ(ask->DSAShowModal(), 4);
    EXPECT_FALSE(ask->GetVisible());
    delete ask;
    EXPECT_FALSE(DSAFormGetState("TAskForm"));
    // Shown without a modal loop, it stores the box's state when it goes.
    DSAFormClear("TAskForm");
    ask = NewForm<TAskForm>(nullptr);
    ask->DSAShow();
    LayerTest::Pump();
    EXPECT_TRUE(ask->GetVisible());
    ClickControl(ask->Box);
    delete ask;
    EXPECT_FALSE(DSAFormGetState("TAskForm"));
    // A removed box is forgotten.
    ask = NewForm<TAskForm>(nullptr);
    delete ask->Box;
    EXPECT_EQ(ask->GetDSA_CheckBox(), nullptr);
    delete ask;

    // With DSA_UseRegistry false the form's state goes to its ini file, and
    // the unit-wide setting is kept.
    const std::string ini = ConfigFile("forms.ini");
    ask = NewForm<TAskForm>(nullptr);
    ask->DSA_UseRegistry = false;
    ask->DSA_Filename = ini.c_str();
    ask->DSA_ID = "Ask/Export";
    ask->SetDSA_Showable(false);
    EXPECT_TRUE(UseRegistry);
    EXPECT_EQ(qvtest::ReadFile(ini), "[Ask Export]\r\nDontShow=1\r\n");
    EXPECT_EQ(ask->DSAShowModal(), 4);
    delete ask;
}

} // namespace
