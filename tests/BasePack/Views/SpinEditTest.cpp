// The spin edit on a shown form, driven through the layer's input: values
// and texts of every type in both decimal conventions, the Format checks,
// the pop-up track bar of the drop button, the gauge's pixels and clicks,
// and the parts' places over the native edit.

#include "BasePack/Views/BMSpinEdit.h"

#include "platform/gui/CommCtrl.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Locale.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

// Drives a spin edit on a shown form through raw keys and mouse input and checks its text, value,
// events, focus and pixels. The fixture makes the form, the edit and a second edit that takes the
// focus away, since leaving commits typed text just as Enter does. Helpers turn control
// coordinates into screen points, and each input is pumped before the next check. The table tests
// reuse one edit for their rows, so each row first undoes the settings of the row before. The
// pop-up, gauge and layout tests compute their expected numbers from the control's pixel sizes.
constexpr int kFormLeft = 20;
// The form stands away from the screen's origin, so screen and client coordinates differ and a
// conversion left out shows up as a miss.
constexpr int kFormTop = 20;

// Builds on a base fixture, whose SetUp runs first and whose TearDown runs last. The tests start
// with a range of 0 to 100, an increment of 1 and two decimals, of which SetUp sets only the
// maximum.
class SpinEdit : public qvtest::FullStopDecimals {
protected:
    void SetUp() override {
        qvtest::FullStopDecimals::SetUp();
        LayerTest::Init();
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(kFormLeft, kFormTop, 400, 300);
        // A white form behind the edit; tests that read pixels also set the edit's own colour.
        form_->SetColor(clWhite);
        form_->Show();
        edit_ = new TBMSpinEdit(form_.get());
        edit_->SetParent(form_.get());
        edit_->SetBounds(10, 10, 120, 30);
        edit_->SetMaxValue(100);
        // Somewhere for the focus to go when it leaves the spin edit.
        other_ = new TEdit(form_.get());
        other_->SetParent(form_.get());
        other_->SetBounds(10, 200, 120, 24);
        LayerTest::Pump();
    }
    void TearDown() override {
        // Deletes the form together with the two edits it owns, before the layer is reset; edit_
        // and other_ dangle from here on.
        form_.reset();
        LayerTest::Reset();
        qvtest::FullStopDecimals::TearDown();
    }

    // Types into the focused edit, each key handled before the next.
    static void Type(const char* keys) {
        for (const char* c = keys; *c != '\0'; ++c) {
            // The character goes through unsigned char so that a code above 127 does not turn into
            // a wrong, sign-extended one. The second element ends the text.
            const char16_t text[2] = {static_cast<char16_t>(static_cast<unsigned char>(*c)), 0};
            // The low byte of VkKeyScanA is the virtual key. The high byte with the shift state is
            // dropped, because the character itself travels in text.
            const UINT vk = static_cast<UINT>(VkKeyScanA(*c) & 0xFF);
            RawKeyInput(true, vk, 0, false, text);
            RawKeyInput(false, vk);
            LayerTest::Pump();
        }
    }
    // For keys that act rather than write, such as Return or Up: no text goes with them. They
    // reach whichever window has the focus.
    static void Press(UINT vk) {
        RawKeyInput(true, vk);
        RawKeyInput(false, vk);
        LayerTest::Pump();
    }
    // Replaces the edit's text by typing, the edit focused.
    void Retype(const char* keys) {
        edit_->SetFocus();
        edit_->SelectAll();
        Press(VK_DELETE);
        Type(keys);
    }
    static POINT Screen(TControl* control, int x, int y) {
        const TPoint p = control->ClientToScreen(TPoint(x, y));
        return POINT{p.x, p.y};
    }
    // Takes screen points, unlike the coordinates of a control; use Screen to get one. Press and
    // release carry button 1, a move none.
    static void Mouse(RawMouseKind kind, POINT p) {
        RawMouseInput(kind, p, kind == RawMouseKind::Move ? 0 : 1);
        LayerTest::Pump();
    }
    // The track bar's thumb in screen coordinates.
    RECT Thumb() {
        TTrackBar* bar = edit_->GetPopupForm()->TrackBar;
        // The track bar answers in its own client coordinates, so its origin on the screen is
        // added to make the result comparable with the points given to Mouse.
        RECT r{};
        SendMessageA(bar->GetHandle(), TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&r));
        const TPoint origin = bar->ClientToScreen(TPoint(0, 0));
        return RECT(r.Left + origin.x, r.Top + origin.y, r.Right + origin.x, r.Bottom + origin.y);
    }
    // What the form shows at a point of a control.
    COLORREF Pixel(TControl* control, int x, int y) {
        // Goes from control to screen to form, because the capture is of the whole form. The
        // pop-up is a window of its own and cannot be read this way.
        LayerTest::Pump();
        const TPoint p = form_->ScreenToClient(control->ClientToScreen(TPoint(x, y)));
        return LayerTest::Capture(form_->GetHandle()).At(p.x, p.y);
    }

    std::unique_ptr<TForm> form_;
    TBMSpinEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

// Splits at each "|". A null or empty string gives an empty list, not a list with one empty item,
// which is what the rows without items need. A "|" at the very end adds no item either.
void SetItems(TBMSpinEdit* edit, const char* items) {
    TStringList list;
    for (const char* p = items; p != nullptr && *p != '\0';) {
        const char* bar = std::strchr(p, '|');
        const std::string item = bar ? std::string(p, bar) : std::string(p);
        list.Add(item.c_str());
        p = bar ? bar + 1 : nullptr;
    }
    edit->SetItems(&list);
}

// ---------------------------------------------------------------------------

TEST_F(SpinEdit, Values) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // What is done after the start value is set. TypeEnter and TypeLeave use typed, Set uses set,
    // and the two step keys use neither.
    enum Act { TypeEnter, TypeLeave, Set, Up, Down };
    struct Case {
        const char* name;
        const char* locale;
        TVSEType type;
        // Only matters for vseList; the other rows carry vselString as a filler.
        TVSEListType list;
        // The list rows give 0 for both bounds and still reach values such as 10, so that pair
        // does not clamp a list.
        double min, max, increment;
        int precision;
        const char* format; // enabled when given
        const char* items;  // "|" between them
        double start;       // set first
        Act act;
        const char* typed;
        double set;
        // The text after the action, with the decimal sign of the row's locale.
        const char* text;
        // What GetValue gives then. It follows the shown text, not the input: 3.14159 with two
        // decimals reads back as 3.14. For a string list and a number index list it is the item's
        // index, for a number list the number itself, and -1 when no item matches.
        double value;
    };
    // The rows pin down three kinds of rounding and limiting. Integers round halves away from
    // zero, so 2.5 gives 3 and -2.5 gives -3. Integer and hex values stop at 2147483647 even when
    // the range allows more. Number lists take the nearest item: 4 is 1 away from 5 and 2 away
    // from 2, so it shows 5.
    const Case cases[] = {
        {"precision 2 shows two decimals", "en", vseFloat, vselString, 0, 100, 1, 2, nullptr,
         nullptr, 0, TypeEnter, "3.14159", 0, "3.14", 3.14},
        {"comma read in German", "de", vseFloat, vselString, 0, 100, 1, 2, nullptr, nullptr, 0,
         TypeEnter, "1,5", 0, "1,50", 1.5},
        {"full stop read in German", "de", vseFloat, vselString, 0, 100, 1, 2, nullptr, nullptr, 0,
         TypeEnter, "2.25", 0, "2,25", 2.25},
        {"comma ends the number in English", "en", vseFloat, vselString, 0, 100, 1, 2, nullptr,
         nullptr, 0, TypeEnter, "1,5", 0, "1.00", 1},
        {"no number reads 0", "en", vseFloat, vselString, -5, 5, 1, 1, nullptr, nullptr, 3,
         TypeEnter, "abc", 0, "0.0", 0},
        {"inf reads 0", "en", vseFloat, vselString, -5, 5, 1, 1, nullptr, nullptr, 3, TypeEnter,
         "inf", 0, "0.0", 0},
        {"nan reads 0", "de", vseFloat, vselString, -5, 5, 1, 1, nullptr, nullptr, 3, TypeEnter,
         "nan", 0, "0,0", 0},
        {"above the range clamps on Enter", "en", vseFloat, vselString, 0, 100, 1, 0, nullptr,
         nullptr, 0, TypeEnter, "250", 0, "100", 100},
        {"below the range clamps on leaving", "en", vseFloat, vselString, 0, 100, 1, 0, nullptr,
         nullptr, 0, TypeLeave, "-7", 0, "0", 0},
        {"literal prefix of Format skipped", "en", vseFloat, vselString, 0, 100, 1, 2,
         "Gain: %0.1f", nullptr, 0, TypeEnter, "Gain: 7.26", 0, "Gain: 7.3", 7.3},
        {"Format writes the German comma", "de", vseFloat, vselString, 0, 100, 1, 2, "%0.2f dB",
         nullptr, 0, Set, nullptr, 2.5, "2,50 dB", 2.5},
        {"not a number set shows 0", "en", vseFloat, vselString, -5, 5, 1, 2, nullptr, nullptr, 3,
         Set, nullptr, kNaN, "0.00", 0},
        {"infinity set shows the maximum", "en", vseFloat, vselString, -5, 5, 1, 2, nullptr,
         nullptr, 3, Set, nullptr, kInf, "5.00", 5},
        {"Up stops at the maximum", "en", vseFloat, vselString, 0, 10, 3, 0, nullptr, nullptr, 9,
         Up, nullptr, 0, "10", 10},
        {"Down stops at the minimum", "en", vseFloat, vselString, 0, 10, 3, 0, nullptr, nullptr, 1,
         Down, nullptr, 0, "0", 0},
        {"Up adds the increment", "de", vseFloat, vselString, 0, 10, 0.5, 1, nullptr, nullptr, 2,
         Up, nullptr, 0, "2,5", 2.5},
        {"integer rounds half away from zero", "en", vseInteger, vselString, -10, 10, 1, 2, nullptr,
         nullptr, 0, TypeEnter, "2.5", 0, "3", 3},
        {"negative integer rounds away from zero", "de", vseInteger, vselString, -10, 10, 1, 2,
         nullptr, nullptr, 0, TypeEnter, "-2,5", 0, "-3", -3},
        {"integer beyond 32 bits keeps to the int range", "en", vseInteger, vselString, -1e12, 1e12,
         1, 2, nullptr, nullptr, 0, Set, nullptr, 1e15, "2147483647", 2147483647.0},
        {"integer Format with flags and width", "en", vseInteger, vselString, 0, 100, 1, 2,
         "[%05d]", nullptr, 0, Set, nullptr, 42, "[00042]", 42},
        {"hex reads base 16", "en", vseHex, vselString, 0, 1000, 1, 2, nullptr, nullptr, 0,
         TypeEnter, "ff", 0, "FF", 255},
        {"hex skips a 0x", "en", vseHex, vselString, 0, 1000, 1, 2, nullptr, nullptr, 0, TypeEnter,
         " 0x1a", 0, "1A", 26},
        {"hex without digits reads 0", "en", vseHex, vselString, 0, 1000, 1, 2, nullptr, nullptr, 5,
         TypeEnter, "-5", 0, "0", 0},
        {"hex beyond 32 bits keeps to the int range", "en", vseHex, vselString, 0, 1e10, 1, 2,
         nullptr, nullptr, 0, Set, nullptr, 5e9, "7FFFFFFF", 2147483647.0},
        {"hex below zero shows 0", "en", vseHex, vselString, -10, 10, 1, 2, nullptr, nullptr, 0,
         Set, nullptr, -5, "0", 0},
        {"string list completes the typed start", "en", vseList, vselString, 0, 0, 1, 2, nullptr,
         "Low|Medium|High", 0, TypeLeave, "Me", 0, "Medium", 1},
        {"string edit list keeps the typed text", "en", vseList, vselStringEdit, 0, 0, 1, 2,
         nullptr, "Low|Medium|High", 0, TypeLeave, "Me", 0, "Me", -1},
        {"string edit list takes an exact item", "en", vseList, vselStringEdit, 0, 0, 1, 2, nullptr,
         "Low|Medium|High", 0, TypeLeave, "High", 0, "High", 2},
        {"number list shows the nearest", "en", vseList, vselNumber, 0, 0, 1, 2, nullptr,
         "1|2|5|10", 0, Set, nullptr, 4, "5", 5},
        {"number list reads German numbers", "de", vseList, vselNumber, 0, 0, 1, 2, nullptr,
         "0,5|1,5|2,5", 0, TypeEnter, "1.4", 0, "1,5", 1.5},
        {"number list steps to the next item", "en", vseList, vselNumber, 0, 0, 1, 2, nullptr,
         "1|2|5|10", 5, Up, nullptr, 0, "10", 10},
        {"number list stops at the last item", "en", vseList, vselNumber, 0, 0, 1, 2, nullptr,
         "1|2|5|10", 10, Up, nullptr, 0, "10", 10},
        {"number index list gives the index", "en", vseList, vselNumberIndex, 0, 0, 1, 2, nullptr,
         "1|2|5|10", 0, TypeEnter, "6", 0, "5", 2},
        {"string list without items", "en", vseList, vselString, 0, 0, 1, 2, nullptr, "", 0, Set,
         nullptr, 3, "", -1},
        {"number list without items", "en", vseList, vselNumber, 0, 0, 1, 2, nullptr, "", 0,
         TypeEnter, "7", 0, "", -1},
        {"number index list without items", "en", vseList, vselNumberIndex, 0, 0, 1, 2, nullptr, "",
         0, Up, nullptr, 0, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetFormatSettingsPreset(c.locale));
        // Switched off before the type changes, because a format left from an earlier row may not
        // fit the new type and would then raise EConvertError.
        edit_->SetFormatEnabled(false);
        edit_->SetType(vseFloat);
        // Opens the range as wide as the rows need before the new bounds go in one after the
        // other, so a new minimum never meets a smaller maximum left from an earlier row.
        edit_->SetMinValue(-1e300);
        edit_->SetMaxValue(1e300);
        edit_->SetType(c.type);
        edit_->SetListType(c.list);
        if (c.items != nullptr) {
            // After the list type, and before the start value, which has to find its item among
            // the new ones.
            SetItems(edit_, c.items);
        }
        edit_->SetMinValue(c.min);
        edit_->SetMaxValue(c.max);
        edit_->SetIncrement(c.increment);
        edit_->SetPrecision(c.precision);
        if (c.format != nullptr) {
            // The format is stored first and checked when it is enabled. It overrides the
            // precision: "Gain: %0.1f" shows 7.26 as 7.3 although the precision is 2.
            edit_->SetFormat(c.format);
            edit_->SetFormatEnabled(true);
        }
        // Gives the step keys something to start from: 9 with an increment of 3 would be 12 and
        // stops at 10.
        edit_->SetValue(c.start);
        switch (c.act) {
        case TypeEnter:
            Retype(c.typed);
            // Enter commits the text while the edit keeps the focus; the TypeLeave branch commits
            // by moving the focus away instead.
            Press(VK_RETURN);
            break;
        case TypeLeave:
            Retype(c.typed);
            other_->SetFocus();
            LayerTest::Pump();
            break;
        case Set:
            edit_->SetValue(c.set);
            break;
        case Up:
            edit_->SetFocus();
            Press(VK_UP);
            break;
        case Down:
            edit_->SetFocus();
            Press(VK_DOWN);
            break;
        }
        EXPECT_EQ(edit_->GetText(), c.text);
        // Stands between two checks of the text, because reading the value must not rewrite what
        // is shown.
        EXPECT_DOUBLE_EQ(edit_->GetValue(), c.value);
        EXPECT_EQ(edit_->GetText(), c.text) << "a second read changed the text";
        // Leaves the edit while this row's settings still hold, so that nothing typed here is
        // committed under the next row's type.
        other_->SetFocus();
        LayerTest::Pump();
    }

    // The value as an integer keeps to the int range; a list's item index
    // reads a number list by index.
    ASSERT_TRUE(SetFormatSettingsPreset("en"));
    edit_->SetType(vseFloat);
    edit_->SetMinValue(-1e300);
    edit_->SetMaxValue(1e300);
    // Tried with the range wide open, so the limits seen here come from the conversion to int and
    // not from clamping. The lowest int is written as a subtraction because 2147483648 does not
    // fit an int before the minus sign applies.
    const struct {
        double value;
        int asInteger;
    } integers[] = {{1e15, 2147483647}, {-1e15, -2147483647 - 1}, {2.5, 3}, {-2.5, -3}};
    for (const auto& i : integers) {
        edit_->SetValue(i.value);
        EXPECT_EQ(edit_->GetAsInteger(), i.asInteger) << i.value;
    }
    // Without a list type there is no item to point at, hence -1.
    EXPECT_EQ(edit_->GetItemIndex(), -1);
    edit_->SetType(vseList);
    edit_->SetListType(vselNumber);
    SetItems(edit_, "1|2|5|10");
    // Index 3 is the fourth item, "10". The value stays the number 10, and the list type must
    // still be vselNumber afterwards.
    edit_->SetItemIndex(3);
    EXPECT_EQ(edit_->GetText(), "10");
    EXPECT_EQ(edit_->GetItemIndex(), 3);
    EXPECT_EQ(edit_->GetValue(), 10);
    EXPECT_EQ(edit_->GetListType(), vselNumber);
}

// A format has to hold exactly one directive that fits the type, with literal text and "%%"
// allowed around it. The check matters because the format is given a single argument: a second
// directive, a star width or a wrong letter would read something that is not there or is of
// another type.
TEST_F(SpinEdit, ValuesFormatChecks) {
    struct Case {
        const char* name;
        TVSEType type;
        const char* format;
        const char* text; // null: EConvertError
    };
    const Case cases[] = {
        {"float directive", vseFloat, "%0.1f", "12.5"},
        {"flags, width, precision", vseFloat, "%+08.2f", "+0012.50"},
        {"exponent form", vseFloat, "%.1E", "1.2E+01"},
        {"percent sign around", vseFloat, "%% %g %%", "% 12.5 %"},
        {"integer directive on a float", vseFloat, "%d", nullptr},
        {"string directive", vseFloat, "%s", nullptr},
        {"two directives", vseFloat, "%f %f", nullptr},
        {"no directive", vseFloat, "value", nullptr},
        {"lone percent at the end", vseFloat, "%0.1f %", nullptr},
        {"length modifier", vseFloat, "%lf", nullptr},
        {"star width", vseFloat, "%*f", nullptr},
        {"four-digit width", vseFloat, "%1000f", nullptr},
        {"count directive", vseInteger, "%n", nullptr},
        {"float directive on an integer", vseInteger, "%f", nullptr},
        {"integer directive", vseInteger, "%i items", "13 items"},
        {"unsigned hex of an integer", vseInteger, "0x%04x", "0x000d"},
        {"hex in capitals", vseHex, "%X", "D"},
        {"pointer directive", vseHex, "%p", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rejected format from the previous row is still in force, so it is switched off before
        // type, precision and value are set.
        edit_->SetFormatEnabled(false);
        edit_->SetType(c.type);
        // Three decimals make the plain text 12.500, so a row that expects 12.5 can only pass
        // through the format.
        edit_->SetPrecision(3);
        edit_->SetValue(c.type == vseFloat ? 12.5 : 13);
        // The plain text, kept to show that a refused format leaves the display alone.
        const AnsiString before = edit_->GetText();
        edit_->SetFormat(c.format);
        if (c.text != nullptr) {
            edit_->SetFormatEnabled(true);
            EXPECT_EQ(edit_->GetText(), c.text);
            continue;
        }
        try {
            edit_->SetFormatEnabled(true);
            // Reached only when enabling did not throw; the row then fails here instead of passing
            // unnoticed.
            ADD_FAILURE() << "no EConvertError";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, AnsiString("Format '") + c.format +
                                     "' invalid or incompatible with argument");
        }
        EXPECT_EQ(edit_->GetText(), before);
        // The refusal is not forgotten: the bad format stays enabled, so each new value throws as
        // well and the old text remains.
        EXPECT_THROW(edit_->SetValue(1), EConvertError);
        EXPECT_EQ(edit_->GetText(), before);
    }
}

TEST_F(SpinEdit, ValuesEnterAndLeaveFireOnChange) {
    int changes = 0;
    edit_->OnChange = [&changes](TObject*) { ++changes; };
    // Typing alone fires nothing while IgnoreEditChanged is on.
    Retype("42");
    EXPECT_EQ(changes, 0);
    // Enter commits once and clears the modified flag, so moving on does not report the same edit
    // a second time.
    Press(VK_RETURN);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(edit_->GetModified());
    // Leaving with the text modified fires once more.
    Retype("7");
    other_->SetFocus();
    LayerTest::Pump();
    EXPECT_EQ(changes, 2);
    // Leaving also brings the typed 7 into the usual form with two decimals.
    EXPECT_EQ(edit_->GetText(), "7.00");
    // A number outside the range is clamped on leaving, and that is all.
    Retype("250");
    other_->SetFocus();
    LayerTest::Pump();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(edit_->GetText(), "100.00");
    // Leaving an untouched text fires nothing.
    edit_->SetFocus();
    // The focus goes in and out without a key, so the modified flag stays clear and the count
    // stays at 2.
    other_->SetFocus();
    LayerTest::Pump();
    EXPECT_EQ(changes, 2);
    // With the editor off typing changes nothing; the keys still step.
    edit_->SetEditorEnabled(false);
    edit_->SetFocus();
    edit_->SelectAll();
    // Everything is selected, so if the key got through it would replace the whole text with 5.
    Type("5");
    EXPECT_EQ(edit_->GetText(), "100.00");
    Press(VK_DOWN);
    EXPECT_EQ(edit_->GetText(), "99.00");
    edit_->SetEditorEnabled(true);
    // Without IgnoreEditChanged every change of the text fires.
    edit_->SetIgnoreEditChanged(false);
    Retype("7");
    // A lower bound only, since Retype empties the text and then types, and each of these changes
    // can fire.
    EXPECT_GE(changes, 3);
}

// The type asked for is replaced by one that can hold the current kind of value. A float has no
// index, so vsevIndex becomes vsevFloat, while vsevString is kept.
TEST_F(SpinEdit, ValuesVariableTypeFollowsTheType) {
    struct Case {
        const char* name;
        TVSEType type;
        TVSEListType list;
        TVSEVariableType asked;
        TVSEVariableType kept;
    };
    const Case cases[] = {
        {"float keeps string", vseFloat, vselString, vsevString, vsevString},
        {"float turns index to float", vseFloat, vselString, vsevIndex, vsevFloat},
        {"integer turns float to integer", vseInteger, vselString, vsevFloat, vsevInteger},
        {"hex turns index to integer", vseHex, vselString, vsevIndex, vsevInteger},
        {"string list turns integer to string", vseList, vselString, vsevInteger, vsevString},
        {"string edit list is always string", vseList, vselStringEdit, vsevIndex, vsevString},
        {"number list turns index to float", vseList, vselNumber, vsevIndex, vsevFloat},
        {"number index list turns float to index", vseList, vselNumberIndex, vsevFloat, vsevIndex},
    };
    for (const Case& c : cases) {
        edit_->SetType(c.type);
        edit_->SetListType(c.list);
        // Has to follow the type and list type, since those decide what is kept.
        edit_->SetVariableType(c.asked);
        EXPECT_EQ(edit_->GetVariableType(), c.kept) << c.name;
    }
}

// ---------------------------------------------------------------------------

TEST_F(SpinEdit, Popup) {
    edit_->SetPrecision(0);
    edit_->SetValue(50);
    TSpeedButton* button = edit_->GetDropButton();
    TBMPopupForm* popup = edit_->GetPopupForm();
    int changes = 0;
    edit_->OnChange = [&changes](TObject*) { ++changes; };
    // With this on and IgnoreEditChanged off, text changes would normally be told at once; here
    // they are held back until the button is released.
    edit_->SetChangeOnMouseUp(true);
    edit_->SetIgnoreEditChanged(false);
    // Remembered so that the later checks can show that the pop-up never takes the activation from
    // the form.
    const HWND active = GetActiveWindow();

    const POINT press = Screen(button, button->GetWidth() / 2, button->GetHeight() / 2);
    Mouse(RawMouseKind::Press, press);
    // Checks the control's own state and, on the next line, the native window, which have to
    // agree. The rest of the test needs the pop-up open.
    ASSERT_TRUE(popup->GetVisible());
    ASSERT_TRUE(IsWindowVisible(popup->GetHandle()));
    bool frameless = false;
    EXPECT_EQ(LayerTest::HostKind(popup->GetHandle(), &frameless), "tool");
    EXPECT_TRUE(frameless);
    EXPECT_NE(GetWindowLongA(popup->GetHandle(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetActiveWindow(), active);
    // The keyboard stays with the edit while the pop-up is open.
    EXPECT_EQ(GetFocus(), edit_->GetHandle());
    EXPECT_TRUE(button->GetDown());
    // The track bar runs from 0 to 1000 over the whole range, so 50 of 0 to 100 stands at 500.
    EXPECT_EQ(popup->TrackBar->GetPosition(), 500);
    // The thumb lies under the press point, the pop-up below the button.
    RECT thumb = Thumb();
    // One pixel of play, because halving a thumb of odd width loses half a pixel.
    EXPECT_LE(std::abs((thumb.Left + thumb.Right) / 2 - press.x), 1);
    EXPECT_GE(popup->GetTop(), Screen(button, 0, button->GetHeight()).y);

    // The thumb follows the pointer, the value with it.
    const int step = (thumb.Right - thumb.Left) * 2;
    Mouse(RawMouseKind::Move, POINT{press.x + step, press.y + 3});
    thumb = Thumb();
    EXPECT_LE(std::abs((thumb.Left + thumb.Right) / 2 - (press.x + step)), 1);
    EXPECT_GT(edit_->GetValue(), 50);
    // With no decimals the value is whole, so ten times it is exactly the track bar's place.
    EXPECT_EQ(popup->TrackBar->GetPosition(), static_cast<int>(edit_->GetValue() * 10));
    // Far beyond either end the value stops at the range's bounds, and the pointer still steers it
    // because the drag goes on.
    Mouse(RawMouseKind::Move, POINT{press.x - 1000, press.y});
    EXPECT_EQ(edit_->GetText(), "0");
    Mouse(RawMouseKind::Move, POINT{press.x + 1000, press.y});
    EXPECT_EQ(edit_->GetText(), "100");
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(GetFocus(), edit_->GetHandle());
    // The changes wait for the release.
    EXPECT_EQ(changes, 0);

    Mouse(RawMouseKind::Release, POINT{press.x + 1000, press.y});
    // One change in all, however many values the drag went through.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(popup->GetVisible());
    EXPECT_FALSE(IsWindowVisible(popup->GetHandle()));
    EXPECT_FALSE(button->GetDown());
    // A speed button can stay down only with a group index other than 0, so back at 0 it is a
    // plain button again.
    EXPECT_EQ(button->GetGroupIndex(), 0);
    // The whole text is selected, ready to be typed over.
    EXPECT_EQ(edit_->GetSelLength(), edit_->GetText().Length());
    EXPECT_EQ(GetActiveWindow(), active);
}

TEST_F(SpinEdit, PopupUprightAndSnapped) {
    edit_->SetTrackBarOrientation(trVertical);
    edit_->SetIncrementGauge(25);
    edit_->SetPrecision(0);
    edit_->SetValue(50);
    TSpeedButton* button = edit_->GetDropButton();
    TBMPopupForm* popup = edit_->GetPopupForm();
    const POINT press = Screen(button, button->GetWidth() / 2, button->GetHeight() / 2);
    Mouse(RawMouseKind::Press, press);
    ASSERT_TRUE(popup->GetVisible());
    // The middle of the bar is 500 in both orientations; only the ends tell the direction apart.
    EXPECT_EQ(popup->TrackBar->GetPosition(), 500);
    // An upright pop-up opens beside the button, at its right edge, and its height is what
    // TrackBarWidth gives.
    EXPECT_EQ(popup->GetLeft(), Screen(button, button->GetWidth(), 0).x);
    EXPECT_EQ(popup->GetHeight(), edit_->GetTrackBarWidth());
    RECT thumb = Thumb();
    EXPECT_LE(std::abs((thumb.Top + thumb.Bottom) / 2 - press.y), 1);
    // Up raises the value, by steps of IncrementGauge.
    Mouse(RawMouseKind::Move, POINT{press.x, press.y - 30});
    const double up = edit_->GetValue();
    EXPECT_GT(up, 50);
    // Snapped to 25, a value above 50 can only be 75 or 100.
    EXPECT_EQ(std::fmod(up, 25), 0);
    Mouse(RawMouseKind::Move, POINT{press.x, press.y + 1000});
    EXPECT_EQ(edit_->GetValue(), 0);
    // Upright, the track bar counts from the top down, so the lowest value, 0, stands at 1000.
    EXPECT_EQ(popup->TrackBar->GetPosition(), 1000);
    Mouse(RawMouseKind::Release, POINT{press.x, press.y + 1000});
    EXPECT_FALSE(popup->GetVisible());
}

TEST_F(SpinEdit, PopupCornerCases) {
    TSpeedButton* button = edit_->GetDropButton();
    TBMPopupForm* popup = edit_->GetPopupForm();
    const POINT press = Screen(button, button->GetWidth() / 2, button->GetHeight() / 2);

    // A channel no longer than the thumb leaves the value.
    edit_->SetValue(30);
    Mouse(RawMouseKind::Press, press);
    ASSERT_TRUE(popup->GetVisible());
    // Leaves the thumb no way to travel, so a pointer position cannot be turned into a share of
    // the range; the value has to stay 30.
    popup->SetWidth(12);
    LayerTest::Pump();
    Mouse(RawMouseKind::Move, POINT{press.x + 5, press.y});
    EXPECT_EQ(edit_->GetValue(), 30);
    Mouse(RawMouseKind::Release, POINT{press.x + 5, press.y});

    // A range beyond the double range puts the thumb within the bar.
    edit_->SetMinValue(-DBL_MAX);
    edit_->SetMaxValue(DBL_MAX);
    edit_->SetValue(0);
    Mouse(RawMouseKind::Press, press);
    ASSERT_TRUE(popup->GetVisible());
    EXPECT_GE(popup->TrackBar->GetPosition(), 0);
    EXPECT_LE(popup->TrackBar->GetPosition(), 1000);
    Mouse(RawMouseKind::Move, POINT{press.x + 30, press.y});
    // The move must yield a real number, not infinity or NaN.
    EXPECT_TRUE(std::isfinite(edit_->GetValue()));
    Mouse(RawMouseKind::Release, POINT{press.x + 30, press.y});

    // Read-only: no pop-up.
    edit_->SetReadOnly(true);
    Mouse(RawMouseKind::Press, press);
    EXPECT_FALSE(popup->GetVisible());
    Mouse(RawMouseKind::Release, press);
}

// ---------------------------------------------------------------------------

TEST_F(SpinEdit, Gauge) {
    // Pure blue to pure red makes the mix readable: the red part grows with the value as the blue
    // part shrinks.
    edit_->SetGaugeBeginColor(static_cast<TColor>(RGB(0, 0, 255)));
    edit_->SetGaugeEndColor(static_cast<TColor>(RGB(255, 0, 0)));
    edit_->SetColor(clWhite);
    TBMSpinEdit::TAGauge* gauge = edit_->GetGauge();
    // The edit's width of 120 less 4. The pixel counts below add up to 116, so nothing after this
    // line holds for another width.
    ASSERT_EQ(gauge->GetWidth(), 116);
    const int middle = gauge->GetHeight() / 2;
    const COLORREF face = ColorToRGB(clBtnFace);
    const COLORREF white = RGB(255, 255, 255);
    // The pixels of the middle row, as bar ('#'), line ('|'), edit colour
    // ('.'), frame ('f') or other ('?').
    auto row = [&](COLORREF bar) {
        std::string out;
        LayerTest::Pump();
        for (int x = 0; x < gauge->GetWidth(); ++x) {
            const COLORREF p = Pixel(gauge, x, middle);
            // The bar's colour is compared first, so a bar with one of the other colours would be
            // read as bar.
            out += p == bar                         ? '#'
                   : p == ColorToRGB(clWindowFrame) ? '|'
                   : p == white                     ? '.'
                   : p == face                      ? 'f'
                                                    : '?';
        }
        return out;
    };
    // Builds the plain pattern: frame, bar, empty part and one closing frame pixel. For 50 that is
    // 1 + 58 + 56 + 1 = 116.
    auto expect = [](int frame, int bar, int rest) {
        return std::string(frame, 'f') + std::string(bar, '#') + std::string(rest, '.') + "f";
    };
    // 50 of 0..100: 59 pixels long (the first under the frame), colour
    // fraction 129 of 256.
    edit_->SetValue(50);
    // 255 * 129 / 256 cuts to 128 for red, which leaves 127 for blue.
    EXPECT_EQ(row(RGB(128, 0, 127)), expect(1, 58, 56));
    EXPECT_EQ(Pixel(gauge, 10, 0), face);
    // A gauge range of its own; values outside it keep the bar within the
    // gauge and the colour at its ends.
    edit_->SetGaugeMinValue(0);
    edit_->SetGaugeMaxValue(10);
    // 50 lies above 0 to 10: the bar fills the 114 pixels inside the frame and is wholly red.
    EXPECT_EQ(row(RGB(255, 0, 0)), expect(1, 114, 0));
    edit_->SetGaugeMinValue(60);
    edit_->SetGaugeMaxValue(80);
    // 50 lies below 60 to 80: no bar at all.
    EXPECT_EQ(row(RGB(0, 0, 255)), expect(1, 0, 114));
    // A gauge range that is not positive counts as 100 long.
    edit_->SetGaugeMinValue(100);
    edit_->SetGaugeMaxValue(0);
    // Counted as 100 to 200, the range starts above the value 50, so the bar is empty.
    EXPECT_EQ(row(RGB(0, 0, 255)), expect(1, 0, 114));
    edit_->SetGaugeMinValue(0);
    EXPECT_EQ(row(RGB(128, 0, 127)), expect(1, 58, 56));

    // Around the centre: the bar runs from the centre's line to the value.
    edit_->SetGaugeMinValue(0);
    edit_->SetGaugeMaxValue(0);
    // With both gauge bounds at 0 the edit's own range counts, now -100 to 100, which puts the
    // centre 0 midway at pixel 59.
    edit_->SetMinValue(-100);
    edit_->SetGaugeAroundCenter(0);
    // 1 + 58 + 1 + 27 + 28 + 1 = 116. The colour follows the distance from the centre: 50 of 100
    // is half, as it is for -50 below, where the bar lies on the other side of the line.
    EXPECT_EQ(row(RGB(128, 0, 127)),
              "f" + std::string(58, '.') + "|" + std::string(27, '#') + std::string(28, '.') + "f");
    edit_->SetValue(-50);
    EXPECT_EQ(row(RGB(128, 0, 127)),
              "f" + std::string(29, '.') + std::string(29, '#') + "|" + std::string(55, '.') + "f");
    edit_->SetGaugeAroundCenter(-100); // at an end: no centre
    // Measured from -100 again, -50 is a quarter of the way, so the bar is 29 pixels and the
    // colour a quarter of the way to red.
    EXPECT_EQ(row(RGB(64, 0, 191)), expect(1, 29, 85));
}

TEST_F(SpinEdit, GaugeClickAndDrag) {
    TBMSpinEdit::TAGauge* gauge = edit_->GetGauge();
    const int y = gauge->GetHeight() / 2;
    // x of 114 (the width less 2) is the whole range.
    Mouse(RawMouseKind::Press, Screen(gauge, 57, y));
    EXPECT_EQ(edit_->GetValue(), 50);
    // The capture lets the gauge see the moves outside its own area that follow.
    EXPECT_TRUE(gauge->GetMouseCapture());
    Mouse(RawMouseKind::Move, Screen(gauge, 500, y));
    EXPECT_EQ(edit_->GetValue(), 100);
    Mouse(RawMouseKind::Move, Screen(gauge, -20, y));
    EXPECT_EQ(edit_->GetValue(), 0);
    Mouse(RawMouseKind::Release, Screen(gauge, 57, y));
    // The release sets the value from its own place too: 0 before it, 50 after.
    EXPECT_EQ(edit_->GetValue(), 50);
    EXPECT_FALSE(gauge->GetMouseCapture());
    // Moves after the release change nothing.
    Mouse(RawMouseKind::Move, Screen(gauge, 100, y));
    EXPECT_EQ(edit_->GetValue(), 50);

    // Snapped to IncrementGauge.
    edit_->SetIncrementGauge(10);
    // 40 / 114 * 100 is about 35.1, and the nearest multiple of 10 is 40.
    Mouse(RawMouseKind::Press, Screen(gauge, 40, y));
    Mouse(RawMouseKind::Release, Screen(gauge, 40, y));
    EXPECT_EQ(edit_->GetValue(), 40);

    // Read-only: clicks change nothing.
    edit_->SetReadOnly(true);
    Mouse(RawMouseKind::Press, Screen(gauge, 100, y));
    Mouse(RawMouseKind::Release, Screen(gauge, 100, y));
    EXPECT_EQ(edit_->GetValue(), 40);
    edit_->SetReadOnly(false);

    // A gauge 2 pixels wide leaves the value.
    edit_->SetWidth(6);
    ASSERT_EQ(gauge->GetWidth(), 2);
    const POINT p = Screen(gauge, 1, y);
    Mouse(RawMouseKind::Press, p);
    Mouse(RawMouseKind::Release, p);
    EXPECT_EQ(edit_->GetValue(), 40);
}

// ---------------------------------------------------------------------------

TEST_F(SpinEdit, Layout) {
    const int height = edit_->GetHeight();
    const int width = edit_->GetWidth();
    ASSERT_EQ(width, 120);
    // The font's minimum may raise the 30 asked for, so the expected places below use the height
    // read back.
    ASSERT_GE(height, 30);
    TPanel* panel = edit_->GetButtonPanel();
    const int panelHeight = height - 5 - 4;
    // 29 pixels wide: two parts of 13 with one pixel before, between and after them.
    EXPECT_EQ(panel->GetBoundsRect(), TRect(width - 13 - 13 - 7, 0, width - 4, panelHeight));
    EXPECT_EQ(edit_->GetUpDown()->GetBoundsRect(), TRect(1, 1, 14, panelHeight - 2));
    EXPECT_EQ(edit_->GetDropButton()->GetBoundsRect(), TRect(15, 1, 28, panelHeight - 2));
    // 7 pixels high, the gauge's 5 and a frame pixel above and below; it spans the edit's width
    // less 4.
    EXPECT_EQ(edit_->GetGauge()->GetBoundsRect(), TRect(0, height - 10, width - 4, height - 3));
    EXPECT_TRUE(edit_->GetGauge()->Showing());
    EXPECT_TRUE(edit_->GetDropButton()->GetVisible());
    // This style keeps the native edit from painting over the parts, which are its child windows.
    EXPECT_NE(GetWindowLongA(edit_->GetHandle(), GWL_STYLE) & WS_CLIPCHILDREN, 0);

    // The parts show over the native edit.
    edit_->SetColor(clWhite);
    EXPECT_EQ(Pixel(panel, 1, panelHeight - 2), ColorToRGB(clBtnFace));
    EXPECT_EQ(Pixel(edit_->GetGauge(), 0, 2), ColorToRGB(clBtnFace));
    // The same point is read before and after the value goes to 100: white while the bar is short
    // of it, then the red of the full bar.
    EXPECT_EQ(Pixel(edit_->GetGauge(), 100, 2), RGB(255, 255, 255));
    edit_->SetValue(100);
    EXPECT_EQ(Pixel(edit_->GetGauge(), 100, 2), ColorToRGB(clRed));

    // Too low a height is raised to the minimum the font and gauge leave.
    const int minimum = edit_->MinimumHeight();
    edit_->SetHeight(4);
    EXPECT_EQ(edit_->GetHeight(), minimum);
    EXPECT_GT(minimum, 5 + 4);

    // Hiding the gauge shortens the control by the gauge's room.
    edit_->SetHeight(40);
    edit_->SetGaugeVisible(false);
    EXPECT_EQ(edit_->GetHeight(), 40 - 7);
    EXPECT_FALSE(edit_->GetGauge()->GetVisible());
    // 40 - 7 - 2 is the 31 the panel has with the gauge showing as well (40 - 9), so the buttons
    // keep their height.
    EXPECT_EQ(panel->GetHeight(), 40 - 7 - 2);
    EXPECT_EQ(edit_->MinimumHeight(), minimum - 5 - 2);
    edit_->SetGaugeVisible(true);
    EXPECT_EQ(edit_->GetHeight(), 40);
    EXPECT_TRUE(edit_->GetGauge()->Showing());

    // Without the track bar the drop button goes and the panel narrows.
    edit_->SetTrackBarEnabled(false);
    EXPECT_FALSE(edit_->GetDropButton()->GetVisible());
    // The panel gives up the drop button's 13 pixels and keeps its right edge, so 16 remain.
    EXPECT_EQ(panel->GetBoundsRect(), TRect(width - 13 - 7, 0, width - 4, 40 - 9));
    EXPECT_FALSE(Pixel(panel, 20, 5) == CLR_INVALID);

    // Up and Down on the up-down's halves step the value; with
    // ChangeOnMouseUp the change is told at the release.
    edit_->SetValue(10);
    int changes = 0;
    edit_->OnChange = [&changes](TObject*) { ++changes; };
    edit_->SetChangeOnMouseUp(true);
    edit_->SetIgnoreEditChanged(false);
    TUpDown* upDown = edit_->GetUpDown();
    // Two pixels from the top is the upper half, which steps up by the increment of 1; the press
    // two pixels from the bottom further down steps back.
    Mouse(RawMouseKind::Press, Screen(upDown, 6, 2));
    EXPECT_EQ(changes, 0);
    Mouse(RawMouseKind::Release, Screen(upDown, 6, 2));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit_->GetValue(), 11);
    // The up-down's own position reads 50 while the value is 11, so it does not hold the value;
    // the edit does.
    EXPECT_EQ(upDown->GetPosition(), 50);
    Mouse(RawMouseKind::Press, Screen(upDown, 6, upDown->GetHeight() - 2));
    Mouse(RawMouseKind::Release, Screen(upDown, 6, upDown->GetHeight() - 2));
    EXPECT_EQ(edit_->GetValue(), 10);
    // Clicking the up-down leaves the focus in the edit, so the user can go on typing.
    EXPECT_EQ(GetFocus(), edit_->GetHandle());
}

} // namespace
