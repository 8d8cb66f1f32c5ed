// The spin edit's value rules, key filter, buttons and their mouse
// auto-repeat; the image combo's image indexes, their filing, drawing,
// measuring and selection dialog; the toolbars-list item's menu.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Copies the item's text into a std::string, so that comparisons are by content and a failed check
// prints readable text.
std::string Text(const TqbBarWindowItem* item) {
    return item->GetText().c_str();
}

// ---------------------------------------------------------------------------
// Value rules, without a bar

class SpinValues : public ManagerFixture {
protected:
    // The base set-up runs first because the item is built on form_. The preset comes before the
    // item, so its texts use '.' as the decimal separator whatever ran earlier.
    void SetUp() override {
        ManagerFixture::SetUp();
        SetFormatSettingsPreset("en");
        spin_ = new TqbBarSpinEdit(form_.get());
    }
    // Values switches the format settings to "de" and does not switch back. The settings belong to
    // no fixture object, so they are restored here even when a test has failed half-way.
    void TearDown() override {
        SetFormatSettingsPreset("en");
        ManagerFixture::TearDown();
    }
    // Constructed with the form as its owner, so the fixture does not delete it.
    TqbBarSpinEdit* spin_ = nullptr;
};

// One row of the value table. act runs on a newly built item; text is then expected both as the
// item's own text and as ValueToText of its value.
struct ValueCase {
    const char* name;
    std::function<void(TqbBarSpinEdit*)> act;
    const char* text;
};

// Both constants are long double, the type the setters are given, so no narrowing comes between
// the test and the check for finite values.
const long double kNaN = std::numeric_limits<long double>::quiet_NaN();
const long double kInf = std::numeric_limits<long double>::infinity();

// Each row starts from the defaults: integer type, text "0", increment 1, both bounds 0, no
// prefix. The order of the setters within a row matters, since a bound, a type or a prefix acts on
// the value present when it is set.
const ValueCase kValueCases[] = {
    {"integer truncates a fraction", [](TqbBarSpinEdit* s) { s->SetValue(2.7L); }, "2"},
    {"integer truncates towards zero", [](TqbBarSpinEdit* s) { s->SetValue(-2.7L); }, "-2"},
    {"no range at 0 and 0", [](TqbBarSpinEdit* s) { s->SetValue(123456789012.0L); },
     "123456789012"},
    {"equal bounds force the value from above",
     [](TqbBarSpinEdit* s) {
         // Equal bounds switch the range off only at 0 and 0. At 5 and 5 the range is live and has
         // one member, so 100 becomes 5.
         s->SetMinValue(5);
         s->SetMaxValue(5);
         s->SetValue(100);
     },
     "5"},
    {"equal bounds force the value from below",
     [](TqbBarSpinEdit* s) {
         // The bounds are set in the opposite order to the row above: 0..5 first, then 5..5. The
         // result must not depend on that order, and -3 is raised to 5.
         s->SetMaxValue(5);
         s->SetMinValue(5);
         s->SetValue(-3);
     },
     "5"},
    {"a range clamps",
     [](TqbBarSpinEdit* s) {
         s->SetMinValue(-10);
         s->SetMaxValue(10);
         s->SetValue(50);
     },
     "10"},
    {"a new minimum moves the value",
     [](TqbBarSpinEdit* s) {
         // No SetValue here: the value is the initial 0, which lies within 0..100, and raising the
         // minimum to 10 must itself rewrite the text.
         s->SetMaxValue(100);
         s->SetMinValue(10);
     },
     "10"},
    {"a maximum below the minimum pulls it",
     [](TqbBarSpinEdit* s) {
         // The bound set last wins. The maximum of 3 drags the minimum down from 10 to 3, and the
         // value has to follow to 3.
         s->SetMinValue(10);
         s->SetMaxValue(3);
     },
     "3"},
    {"a minimum above the maximum pushes it",
     [](TqbBarSpinEdit* s) {
         // The mirror case: the minimum of 8 lifts the maximum from 3 to 8, and the value 0 is
         // raised with it.
         s->SetMaxValue(3);
         s->SetMinValue(8);
     },
     "8"},
    {"float keeps a fraction",
     [](TqbBarSpinEdit* s) {
         // The type has to be set first; while the item is still an integer, 2.5 would be cut to
         // 2.
         s->SetValueType(svtFloat);
         s->SetValue(2.5L);
     },
     "2.5"},
    {"back to integer truncates the value",
     [](TqbBarSpinEdit* s) {
         // The text "2.5" does not read as an integer and would give the minimum, 0. The expected
         // 2 therefore shows that the number is truncated, not the old text read again.
         s->SetValueType(svtFloat);
         s->SetValue(2.5L);
         s->SetValueType(svtInteger);
     },
     "2"},
    // The float text no longer reads as an integer (it reads as the
    // minimum, 0): the value is still written.
    {"back to integer at the minimum",
     [](TqbBarSpinEdit* s) {
         s->SetValueType(svtFloat);
         s->SetValue(0.5L);
         s->SetValueType(svtInteger);
     },
     "0"},
    {"prefix at the end",
     [](TqbBarSpinEdit* s) {
         s->SetPrefix("cm");
         s->SetValue(12);
     },
     "12cm"},
    {"prefix at the start",
     [](TqbBarSpinEdit* s) {
         // The value is already written when the prefix and its place arrive, so each of these
         // setters must rewrite the existing text: "12", then "12cm", then "cm12".
         s->SetValue(12);
         s->SetPrefix("cm");
         s->SetPrefixPlace(ppStart);
     },
     "cm12"},
    {"a typed prefix in the wrong place",
     [](TqbBarSpinEdit* s) {
         // The place is still ppEnd. Reading accepts the prefix in front of the number, and
         // writing puts it back at the end.
         s->SetPrefix("cm");
         s->SetText("cm7");
     },
     "7cm"},
    {"a prefix of digits",
     [](TqbBarSpinEdit* s) {
         // Only the prefix itself may be stripped when reading. 12 is written as "121"; taking off
         // the final 1 gives 12 again, the step makes 13, and 13 is written as "131".
         s->SetPrefix("1");
         s->SetValue(12);
         s->SetValue(s->GetValue() + 1);
     },
     "131"},
    {"a text without digits keeps the old one",
     [](TqbBarSpinEdit* s) {
         // Without its prefix the text "cm" is empty, which is no number, so it is refused instead
         // of being read as 0.
         s->SetPrefix("cm");
         s->SetValue(12);
         s->SetText("cm");
     },
     "12cm"},
    {"an unreadable text keeps the old one",
     [](TqbBarSpinEdit* s) {
         // Neither text is a whole number. "4.5" is refused outright and not truncated, unlike the
         // number 4.5 passed to SetValue.
         s->SetValue(4);
         s->SetText("4.5");
         s->SetText("abc");
     },
     "4"},
    {"a text is range-checked",
     [](TqbBarSpinEdit* s) {
         // The blanks around the number are dropped, 42 is read, and the range 0..10 cuts it to
         // 10.
         s->SetMaxValue(10);
         s->SetText(" 42 ");
     },
     "10"},
    {"a step past 32 bits",
     [](TqbBarSpinEdit* s) {
         // 2147483647 is the largest signed 32-bit integer, so a step computed in 32 bits would
         // wrap to a negative number.
         s->SetValue(2147483647);
         s->DoButtonClick(sbUp);
     },
     "2147483648"},
    {"beyond 64 bits clamps high", [](TqbBarSpinEdit* s) { s->SetValue(1e30L); },
     "9223372036854775807"},
    {"beyond 64 bits clamps low", [](TqbBarSpinEdit* s) { s->SetValue(-1e30L); },
     "-9223372036854775808"},
    {"a step at the 64-bit top stays",
     [](TqbBarSpinEdit* s) {
         // The start value is given as text, so this row also covers reading all 19 digits
         // exactly. One step more would leave the signed 64-bit range, so the value stays put.
         s->SetText("9223372036854775807");
         s->DoButtonClick(sbUp);
     },
     "9223372036854775807"},
    {"values that are not finite are ignored",
     [](TqbBarSpinEdit* s) {
         // 3 is a value that none of the refused calls could produce. The NaN maximum must be
         // dropped as well, or it would leave a bound that no comparison can satisfy.
         s->SetValue(3);
         s->SetValue(kNaN);
         s->SetValue(kInf);
         s->SetCurValue(-kInf);
         s->SetMaxValue(kNaN);
     },
     "3"},
    {"a float beyond the double range shows the largest double",
     [](TqbBarSpinEdit* s) {
         // The text has 15 significant digits, with the rest cut off. The largest double is about
         // 1.7976931348623157E308; rounding it up to 1.79769313486232E308 would give a text beyond
         // the double range.
         s->SetValueType(svtFloat);
         // The literal is finite only where long double is wider than double. Elsewhere it would
         // be infinite, and an infinite value is ignored.
         s->SetValue(1e4000L);
     },
     "1.79769313486231E308"},
};

class BarsSpinEdit : public SpinValues {};

// After the two tables the steps share spin_, and each builds on the type, bounds and text left by
// the one before. Moving a block changes the numbers expected further down.
TEST_F(BarsSpinEdit, Values) {
    // Construction.
    EXPECT_EQ(Text(spin_), "0");
    EXPECT_EQ(spin_->GetIncrement(), 1);
    EXPECT_EQ(spin_->GetPrefixPlace(), ppEnd);
    EXPECT_EQ(spin_->GetValueType(), svtInteger);
    // With both bounds 0 there is no range to check.
    EXPECT_FALSE(spin_->CheckRange());

    // The rows of the table above, each on a fresh item.
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.name);
        // A new item for each row keeps bounds, types and prefixes from leaking into the next. The
        // EXPECT checks do not leave the loop, so the delete below is reached after a failed row
        // too.
        auto* spin = new TqbBarSpinEdit(form_.get());
        c.act(spin);
        EXPECT_EQ(Text(spin), c.text);
        // Every text the item writes reads back as its value.
        EXPECT_EQ(std::string(spin->ValueToText(spin->GetValue()).c_str()), c.text);
        delete spin;
    }

    // The increment: at least 1 for integers (truncated), above 0 for floats.
    struct IncrementCase {
        const char* name;
        TqbBarSpinEditValueType type;
        long double set;
        long double expected;
    } increments[] = {
        {"integer half", svtInteger, 0.5L, 1},   {"integer fraction", svtInteger, 2.9L, 2},
        {"integer negative", svtInteger, -4, 1}, {"float half", svtFloat, 0.5L, 0.5L},
        {"float zero", svtFloat, 0, 1},          {"float negative", svtFloat, -2, 1},
    };
    for (const IncrementCase& c : increments) {
        SCOPED_TRACE(c.name);
        auto* spin = new TqbBarSpinEdit(form_.get());
        spin->SetValueType(c.type);
        // The type is already set, because it selects the rule. For integers 0.5 is cut to 0 and
        // then raised to 1, and 2.9 becomes 2. For floats 0.5 stays, while 0 and -2 both fall back
        // to 1.
        spin->SetIncrement(c.set);
        EXPECT_EQ(spin->GetIncrement(), c.expected);
        delete spin;
    }
    // A float increment becomes whole with the integer type; so do the
    // bounds.
    spin_->SetValueType(svtFloat);
    spin_->SetIncrement(2.5L);
    spin_->SetMinValue(-1.5L);
    spin_->SetMaxValue(7.9L);
    // Truncation is towards zero for all three: 2.5 becomes 2, -1.5 becomes -1 and not -2, and 7.9
    // becomes 7. The next checks rely on the range -1..7 left here.
    spin_->SetValueType(svtInteger);
    EXPECT_EQ(spin_->GetIncrement(), 2);
    EXPECT_EQ(spin_->GetMinValue(), -1);
    EXPECT_EQ(spin_->GetMaxValue(), 7);

    // An unreadable text reads as the minimum.
    EXPECT_EQ(spin_->TextToValue("x"), -1);
    // The minimum is -1 at this point, which tells the fallback apart from a plain 0 and from a
    // truncated 2.
    EXPECT_EQ(spin_->TextToValue("2.5"), -1);
    EXPECT_EQ(spin_->TextToValue("6"), 6);

    // 64 bits both ways.
    spin_->SetMinValue(0);
    // Both bounds at 0 switch the range off. With the old maximum of 7 still in force the
    // nine-digit and longer numbers below would be clamped.
    spin_->SetMaxValue(0);
    spin_->SetText("9000000000");
    EXPECT_EQ(spin_->GetIntValue(), 9000000000LL);
    spin_->SetIntValue(-9000000001LL);
    EXPECT_EQ(Text(spin_), "-9000000001");

    // OnChange only for a change of the text.
    int changes = 0;
    spin_->OnChange = [&changes](TObject*) { ++changes; };
    // The text goes from "-9000000001" to "5", which is the one change counted. The same value,
    // the same text and the refused "abc" all leave "5" standing.
    spin_->SetValue(5);
    spin_->SetValue(5);
    spin_->SetText("5");
    spin_->SetText("abc");
    // The handler stays attached and goes on counting during the later steps, so the count has to
    // be checked here.
    EXPECT_EQ(changes, 1);

    // Buttons step by the increment and report the button, sbNone too.
    std::vector<TqbBarSpinEditButton> clicked;
    spin_->OnButtonClick = [&clicked](TqbBarSpinEdit*, TqbBarSpinEditButton b) {
        clicked.push_back(b);
    };
    spin_->SetIncrement(3);
    // With the increment 3 the value runs 5, 8, then 5 and 2 on the two steps down.
    spin_->DoButtonClick(sbUp);
    EXPECT_EQ(Text(spin_), "8");
    spin_->DoButtonClick(sbDown);
    spin_->DoButtonClick(sbDown);
    EXPECT_EQ(Text(spin_), "2");
    // sbNone takes no step, so the text stays at "2", yet the handler is still told.
    spin_->DoButtonClick(sbNone);
    EXPECT_EQ(Text(spin_), "2");
    EXPECT_EQ(clicked, (std::vector<TqbBarSpinEditButton>{sbUp, sbDown, sbDown, sbNone}));

    // The locale's decimal separator, both ways.
    SetFormatSettingsPreset("de");
    // The type changes only after the preset has become "de", so the float text is both written
    // and read with ',' from here on.
    spin_->SetValueType(svtFloat);
    spin_->SetValue(2.5L);
    EXPECT_EQ(Text(spin_), "2,5");
    spin_->SetText("1,25");
    EXPECT_EQ(Text(spin_), "1,25");
    // 1.25 is exactly representable in binary, so an exact comparison is sound. The other
    // fractions stored and compared in this test, such as 0.5 and 2.5, are chosen alike.
    EXPECT_EQ(spin_->GetValue(), 1.25L);
    // Under "de" the dot is no decimal separator. The text is unreadable and the old "1,25" stays.
    spin_->SetText("3.5");
    EXPECT_EQ(Text(spin_), "1,25");
}

TEST_F(BarsSpinEdit, KeyFilter) {
    struct KeyCase {
        const char* name;
        char key;
        // A minus key is let through only for a minimum below 0. At the default 0 and 0 it is
        // blocked, although SetValue itself accepts negative numbers there.
        long double minValue;
        TqbBarSpinEditValueType type;
        bool passes;
    } cases[] = {
        {"digit", '7', 0, svtInteger, true},
        {"backspace", 8, 0, svtInteger, true},
        {"letter", 'a', 0, svtInteger, false},
        {"blank", ' ', 0, svtInteger, false},
        {"minus without negative minimum", '-', 0, svtInteger, false},
        {"minus with negative minimum", '-', -5, svtInteger, true},
        {"separator for integers", '.', 0, svtInteger, false},
        {"separator for floats", '.', 0, svtFloat, true},
        {"another separator for floats", ',', 0, svtFloat, false},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* spin = new TqbBarSpinEdit(form_.get());
        spin->SetValueType(c.type);
        spin->SetMinValue(c.minValue);
        char key = c.key;
        // KeyPress takes the key by reference and answers through it: an accepted key is left as
        // it was, a refused one is set to 0.
        spin->KeyPress(key);
        EXPECT_EQ(key, c.passes ? c.key : 0);
        delete spin;
    }
    // The item's own handler runs first and sees every key.
    std::string seen;
    // The handler records the key as it receives it. Had the filter run first, the string would
    // hold the 0 character instead of "x".
    spin_->OnKeyPress = [&seen](TObject*, char& key) { seen += key; };
    char key = 'x';
    spin_->KeyPress(key);
    EXPECT_EQ(seen, "x");
    EXPECT_EQ(key, 0);
}

// ---------------------------------------------------------------------------
// On a toolbar

// A borderless active form at (0, 0), client 640 x 400, and the bar "Tools"
// (row 0) with the spin edit "Count" (width 60, 0..10) and the image combo
// "Pictures" (width 120; entries "red", "none", "green" with images 0, -,
// 1 of a 16 x 16 list of two solid images).
class SpinBarFixture : public ::testing::Test, protected BarsInput {
protected:
    // Builds the whole scene in dependency order: test layer, form, manager, images, items, then
    // the bar's placement. Only after the form is shown and messages are pumped do the tests look
    // for item controls and rectangles.
    void SetUp() override {
        LayerTest::Init();
        SetFormatSettingsPreset("en");
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);

        images_ = new TImageList(form_);
        // The order of the colours fixes the image indexes: red is 0 and lime is 1. Solid fills
        // let the tests recognise an image by one exact pixel colour.
        for (TColor color : {clRed, clLime}) {
            TBitmap bitmap;
            bitmap.SetWidth(16);
            bitmap.SetHeight(16);
            bitmap.GetCanvas()->GetBrush()->SetColor(color);
            RECT all{0, 0, 16, 16};
            FillRect(bitmap.GetCanvas()->GetHandle(), &all,
                     bitmap.GetCanvas()->GetBrush()->GetHandle());
            images_->Add(&bitmap, nullptr);
        }

        tools_ = manager_->GetBars()->Add();
        tools_->SetCaption("Tools");
        spin_ = new TqbBarSpinEdit(form_);
        spin_->SetCaption("Count");
        spin_->SetWidth(60);
        spin_->SetMaxValue(10);
        // The two handlers write different words: "change" when the item's stored text changes,
        // "editing" while the text in the editor changes. The tests use this to tell a step in the
        // editor from a committed value.
        spin_->OnChange = [this](TObject*) { trace_.push_back("change " + Text(spin_)); };
        spin_->OnCurChange = [this](TObject*) {
            trace_.push_back(std::string("editing ") + spin_->GetCurText().c_str());
        };
        tools_->GetItemLinks()->Add()->SetItem(spin_);
        combo_ = new TqbBarImageCombo(form_);
        combo_->SetCaption("Pictures");
        combo_->SetWidth(120);
        for (const char* s : {"red", "none", "green"}) {
            combo_->GetItems()->Add(s);
        }
        // The indexes are kept in the entries' object slots, so the entries must exist first.
        // Entry 1 is deliberately left alone, to have one without an image.
        combo_->SetImageIndexes(0, 0);
        combo_->SetImageIndexes(2, 1);
        combo_->SetImages(images_);
        tools_->GetItemLinks()->Add()->SetItem(combo_);
        tools_->SetRow(0);
        tools_->SetDockingStyle(dsTop);
        tools_->SetVisible(true);

        form_->Show();
        LayerTest::Pump();
        // Drops whatever the set-up itself reported, so that a test can compare the full trace
        // with its own actions.
        trace_.clear();
    }

    // Manager, images and items were constructed with the form as owner, so deleting the form is
    // the only delete needed. It comes before the layer is reset, while its windows can still be
    // destroyed normally.
    void TearDown() override {
        delete form_;
        LayerTest::Reset();
    }

    HWND ToolsHandle() const { return tools_->GetControl()->GetHandle(); }
    // Returns the control of the first link that has one, or null when none has. The tests ask
    // again after layout changes instead of holding a pointer that may have been replaced.
    TqbBarItemControl* ControlOf(TqbBarItem* item) const {
        for (int i = 0; i < item->GetLinkCount(); ++i) {
            if (TqbBarItemControl* control = item->GetLinks(i)->GetControl()) {
                return control;
            }
        }
        return nullptr;
    }
    // Null both when the item has no control and when the control is of another type.
    TqbBarSpinEditControl* SpinControl() const {
        return dynamic_cast<TqbBarSpinEditControl*>(ControlOf(spin_));
    }
    // The rectangles used by the tests are in the bar's client coordinates, while Mouse is given
    // screen positions. p is a copy, so the caller's point is unchanged.
    POINT ToScreen(POINT p) const {
        ClientToScreen(ToolsHandle(), &p);
        return p;
    }
    // The middle of the up or down button, in screen coordinates.
    POINT OnButton(TqbBarSpinEditButton button) const {
        const TRect r = SpinControl()->GetButtonsRect();
        // Across, the point is in the middle; down, it is 3 pixels inside the outer edge. That
        // keeps it in the wanted half without having to know where the halves meet.
        const int y = button == sbUp ? r.Top + 3 : r.Bottom - 3;
        return ToScreen(POINT{(r.Left + r.Right) / 2, y});
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    // Set to null by the test that deletes the list early. Otherwise it goes with the form.
    TImageList* images_ = nullptr;
    TqbBar* tools_ = nullptr;
    TqbBarSpinEdit* spin_ = nullptr;
    TqbBarImageCombo* combo_ = nullptr;
    // Events in the order they were fired, as "change <text>" and "editing <text>".
    std::vector<std::string> trace_;
};

class BarsSpinButtons : public SpinBarFixture {};

TEST_F(BarsSpinButtons, Geometry) {
    TqbBarSpinEditControl* control = SpinControl();
    ASSERT_NE(control, nullptr);
    const TRect item = control->GetItemLink()->GetItemRect();
    const int height = item.Bottom - item.Top;
    // s is the arrow's height in rows and b the width set aside for the buttons. An item 22 high
    // gives (11 - 2) / 2 = 4 for s and 4 * 4 + 3 = 19 for b, so the button rectangle itself is 17
    // wide.
    const int s = (height / 2 - 2) / 2;
    const int b = 4 * s + 3;
    ASSERT_GT(s, 0);
    // The buttons take B less a column each side at the right end; the text
    // field ends before them.
    const TRect buttons = control->GetButtonsRect();
    EXPECT_EQ(buttons.Left, item.Right - b + 1);
    EXPECT_EQ(buttons.Right, item.Right - 1);
    EXPECT_EQ(buttons.Top, item.Top);
    EXPECT_EQ(buttons.Bottom, item.Bottom);
    EXPECT_LE(control->GetTextFieldRect().Right, item.Right - b);

    // The arrows: the up one's base row below its apex, the down one's
    // above, both in the button-text colour.
    const CapturedImage image = LayerTest::Capture(ToolsHandle());
    const COLORREF arrow = GetSysColor(COLOR_BTNTEXT);
    const int half = (buttons.Bottom - buttons.Top) / 2;
    // The arrow is 2s - 1 pixels wide and x is its middle column, which holds both apex and base.
    // For s = 4 that is Left + 8, the centre of the 17 columns.
    const int x = buttons.Left + 1 + s + (2 * s - 1) / 2;
    // Each arrow is centred in its own half. With Top 0, height 22 and s 4, the up arrow fills
    // rows 3 to 6, so its base is 6 and its apex 3. The down arrow has its base at row 14 and its
    // apex at 17.
    const int upBase = (buttons.Top + 1 + buttons.Top + half - 1 - s) / 2 + s - 1;
    const int downBase = (buttons.Top + half + 1 + buttons.Bottom - 1 - s) / 2;
    EXPECT_EQ(image.At(x, upBase), arrow);
    EXPECT_EQ(image.At(x, upBase - (2 * s - 1) / 2), arrow);
    // The row just past the base must be free. Without this check a solid block in the arrow
    // colour would pass.
    EXPECT_NE(image.At(x, upBase + 1), arrow);
    EXPECT_EQ(image.At(x, downBase), arrow);
    EXPECT_EQ(image.At(x, downBase + (2 * s - 1) / 2), arrow);
    EXPECT_NE(image.At(x, downBase - 1), arrow);

    // Buttons only while they take less than half the width; otherwise the
    // whole rectangle edits.
    const struct {
        // For b = 19 the limit lies between 38, where the buttons take exactly half and are left
        // out, and 39, where they appear.
        const char* name;
        int width;
        bool buttons;
    } widths[] = {{"the narrowest", 20, false},
                  {"exactly half", 2 * b, false},
                  {"just over half", 2 * b + 1, true}};
    for (const auto& c : widths) {
        SCOPED_TRACE(c.name);
        spin_->SetWidth(c.width);
        LayerTest::Pump();
        // Fetched again after the pump, because the new width changes the bar's layout and the old
        // pointer may no longer be the item's control.
        control = SpinControl();
        ASSERT_NE(control, nullptr);
        UpdateWindow(ToolsHandle());
        LayerTest::Pump();
        const TRect r = control->GetItemLink()->GetItemRect();
        // Makes sure the layout really used the requested width; otherwise the limit would be
        // tested at some other size.
        ASSERT_EQ(r.Right - r.Left, c.width);
        // An empty rectangle is how the control reports that it has no buttons.
        EXPECT_EQ(control->GetButtonsRect().Right > control->GetButtonsRect().Left, c.buttons);
        EXPECT_EQ(control->GetTextFieldRect().Right >= r.Right - b, !c.buttons);
    }
}

TEST_F(BarsSpinButtons, MouseRepeat) {
    ASSERT_NE(SpinControl(), nullptr);
    // A press on the up button starts editing and steps once at once.
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, OnButton(sbUp), 0);
    // The press has to do three things at once: open the editor, take the first step and start the
    // repeat.
    Mouse(RawMouseKind::Press, OnButton(sbUp));
    TqbBarSpinEditControl* control = SpinControl();
    ASSERT_TRUE(control->GetFocused());
    // The trace holds no "change" entry: the step went into the editor's text, and the stored text
    // is untouched.
    EXPECT_EQ(trace_, (std::vector<std::string>{"editing 1"}));
    EXPECT_EQ(control->GetActiveButton(), sbUp);
    EXPECT_TRUE(control->GetButtonPressed());
    // With the capture the control also receives the moves and the release that happen outside its
    // buttons.
    EXPECT_EQ(GetCapture(), control->GetHandle());

    // The second step comes after the double-click time less 100 ms, then
    // one every 100 ms.
    const uint32_t first = ClockDoubleClickTime() - 100;
    // With a double-click time of 500 ms, first is 400. At 499 ms the text is still "1", and the
    // last millisecond brings the step at 500, one 100 ms tick after the initial wait.
    LayerTest::Advance(first + 99);
    EXPECT_EQ(spin_->GetCurText(), "1");
    LayerTest::Advance(1);
    EXPECT_EQ(spin_->GetCurText(), "2");
    // Two further ticks of 100 ms take the text from 2 to 4.
    LayerTest::Advance(200);
    EXPECT_EQ(spin_->GetCurText(), "4");

    // Off the button the repetition pauses, back on it goes on.
    Mouse(RawMouseKind::Move, OnButton(sbDown), 0);
    EXPECT_FALSE(control->GetButtonPressed());
    LayerTest::Advance(300);
    EXPECT_EQ(spin_->GetCurText(), "4");
    Mouse(RawMouseKind::Move, OnButton(sbUp), 0);
    // One tick is enough after coming back, so the long initial wait is not started again.
    LayerTest::Advance(100);
    EXPECT_EQ(spin_->GetCurText(), "5");

    // The release ends it: no capture, no button, no timer; the item's
    // text is still the old one until editing ends.
    Mouse(RawMouseKind::Release, OnButton(sbUp));
    EXPECT_EQ(control->GetActiveButton(), sbNone);
    EXPECT_FALSE(control->GetButtonPressed());
    EXPECT_EQ(control->GetTimerID(), 0u);
    EXPECT_EQ(GetCapture(), nullptr);
    LayerTest::Advance(500);
    EXPECT_EQ(spin_->GetCurText(), "5");
    // The editor shows 5 while the item still holds 0. Return is what moves the text across and
    // fires OnChange.
    EXPECT_EQ(Text(spin_), "0");
    Key(true, VK_RETURN);
    Key(false, VK_RETURN);
    EXPECT_EQ(trace_.back(), "change 5");
    EXPECT_FALSE(control->GetFocused());

    // A press soon after a click at the same place (a double click to the
    // system) starts editing and steps once, from the stored text.
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Press, OnButton(sbUp));
    Mouse(RawMouseKind::Release, OnButton(sbUp));
    Key(true, VK_RETURN);
    Key(false, VK_RETURN);
    EXPECT_EQ(trace_.back(), "change 6");
    trace_.clear();
    // Close in time and place to the last click, so this press arrives as a double click. It must
    // still count as a single press: from the stored 6 to 7, with one trace entry.
    Mouse(RawMouseKind::Press, OnButton(sbUp));
    EXPECT_EQ(trace_, (std::vector<std::string>{"editing 7"}));
    // A wait of first alone is one tick short of the second step, so 7 must stand.
    LayerTest::Advance(first);
    EXPECT_EQ(std::string(spin_->GetCurText().c_str()), "7");
    Mouse(RawMouseKind::Release, OnButton(sbUp));
    // Leaves the editor by Escape, so that the next part opens it with a new press. The wait that
    // follows keeps that press from being paired with this click.
    Key(true, VK_ESCAPE);
    Key(false, VK_ESCAPE);
    LayerTest::Advance(1000);

    // The range holds while repeating down.
    trace_.clear();
    Mouse(RawMouseKind::Move, OnButton(sbDown), 0);
    Mouse(RawMouseKind::Press, OnButton(sbDown));
    // The press and ten ticks make eleven steps, more than the value can need to reach 0. The
    // surplus steps must stop at the minimum and not go negative.
    LayerTest::Advance(first + 1000);
    EXPECT_EQ(spin_->GetCurText(), "0");
    Mouse(RawMouseKind::Release, OnButton(sbDown));
    Key(true, VK_RETURN);
    Key(false, VK_RETURN);
    EXPECT_EQ(trace_.back(), "change 0");
    EXPECT_FALSE(control->GetFocused());

    // A read-only item's buttons do nothing.
    spin_->SetReadOnly(true);
    trace_.clear();
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Press, OnButton(sbUp));
    // Neither an active button nor a timer may appear, so the press is refused before any repeat
    // is set up, not just robbed of its effect on the text.
    EXPECT_EQ(SpinControl()->GetActiveButton(), sbNone);
    EXPECT_EQ(SpinControl()->GetTimerID(), 0u);
    Mouse(RawMouseKind::Release, OnButton(sbUp));
    EXPECT_EQ(spin_->GetCurText(), "0");
}

TEST_F(BarsSpinButtons, ArrowKeys) {
    LayerTest::Advance(1000);
    const TRect field = SpinControl()->GetTextFieldRect();
    // A point inside the text field opens the editor without a step. The exact trace compared
    // below would show any step this click had caused.
    const POINT inField = ToScreen(POINT{field.Left + 5, (field.Top + field.Bottom) / 2});
    Mouse(RawMouseKind::Move, inField, 0);
    Mouse(RawMouseKind::Press, inField);
    Mouse(RawMouseKind::Release, inField);
    TqbBarSpinEditControl* control = SpinControl();
    ASSERT_TRUE(control->GetFocused());
    ASSERT_EQ(GetFocus(), control->GetHandle());

    // Up steps and shows the up button pressed until the key comes up.
    Key(true, VK_UP);
    EXPECT_EQ(spin_->GetCurText(), "1");
    EXPECT_EQ(control->GetActiveButton(), sbUp);
    // A second key-down without a key-up between them is what a held key sends; each one must
    // step.
    Key(true, VK_UP);
    EXPECT_EQ(spin_->GetCurText(), "2");
    Key(false, VK_UP);
    EXPECT_EQ(control->GetActiveButton(), sbNone);
    Key(true, VK_DOWN);
    Key(false, VK_DOWN);
    EXPECT_EQ(spin_->GetCurText(), "1");
    EXPECT_EQ(trace_, (std::vector<std::string>{"editing 1", "editing 2", "editing 1"}));

    // Typing goes through the filter.
    RawKeyInput(true, 'A', 0, false, u"x9");
    // The one key event carries two characters, 'x' and '9', so that a refused and an accepted
    // character arrive together.
    LayerTest::Pump();
    RawKeyInput(false, 'A', 0, false, u"");
    LayerTest::Pump();
    // Only the absence of 'x' is checked. Where the 9 lands depends on the caret and selection,
    // which this test does not fix.
    EXPECT_EQ(std::string(spin_->GetCurText().c_str()).find('x'), std::string::npos);

    // Focus loss in the middle of a press ends the repeat.
    Mouse(RawMouseKind::Move, OnButton(sbUp), 0);
    Mouse(RawMouseKind::Press, OnButton(sbUp));
    // The repeat must really be running here, or the checks after the loss of focus would pass
    // without proving anything.
    ASSERT_NE(control->GetTimerID(), 0u);
    SetFocus(form_->GetHandle());
    LayerTest::Pump();
    EXPECT_EQ(control->GetActiveButton(), sbNone);
    EXPECT_EQ(control->GetTimerID(), 0u);
    // The button is still down for the simulated mouse. The late release must do no harm after the
    // repeat has ended, and it leaves the mouse up.
    Mouse(RawMouseKind::Release, OnButton(sbUp));
}

// ---------------------------------------------------------------------------
// The image combo

class BarsImageCombo : public SpinBarFixture {};

TEST_F(BarsImageCombo, Indexes) {
    // Slots hold index + 1; an empty slot is -1.
    EXPECT_EQ(combo_->GetImageIndexes(0), 0);
    EXPECT_EQ(combo_->GetImageIndexes(1), -1);
    EXPECT_EQ(combo_->GetItems()->GetObject(1), nullptr);
    // The shift by one keeps image 0 apart from no image: index 0 is stored as 1, so a null object
    // can stand for -1.
    EXPECT_EQ(reinterpret_cast<intptr_t>(combo_->GetItems()->GetObject(0)), 1);
    EXPECT_EQ(reinterpret_cast<intptr_t>(combo_->GetItems()->GetObject(2)), 2);

    // Filing: one integer per entry, read to the list's end.
    struct FileCase {
        const char* name;
        // The extreme row matters because of the shift: 2147483647 is kept as 2147483648, which a
        // signed 32-bit slot could not hold.
        std::vector<int> stored;
        std::vector<int> expected;
    } cases[] = {
        {"as many as entries", {4, -1, 7}, {4, -1, 7}},
        {"fewer: the rest have none", {3}, {3, -1, -1}},
        {"more: the surplus is dropped", {1, 2, 3, 4, 5}, {1, 2, 3}},
        {"none", {}, {-1, -1, -1}},
        {"the 32-bit extremes", {2147483647, -2147483647 - 1, 0}, {2147483647, -2147483647 - 1, 0}},
    };
    // The rows share combo_, so every read has to overwrite all three slots. After the surplus row
    // has left 1, 2, 3, the empty list must give -1 throughout and not the old numbers.
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        {
            // The inner block ends the writer's life before the stream is rewound, so that
            // whatever it has buffered reaches the stream.
            TWriter writer(&stream);
            writer.WriteListBegin();
            for (int v : c.stored) {
                writer.WriteInteger(v);
            }
            writer.WriteListEnd();
            // The property after the list still reads.
            writer.WriteString("next");
        }
        stream.SetPosition(0);
        TReader reader(&stream);
        combo_->ReadImageIndexes(reader);
        // Reading "next" succeeds only if the surplus integers and the end mark of the list have
        // been consumed, even when there are more integers than entries.
        EXPECT_EQ(reader.ReadString(), "next");
        std::vector<int> got;
        for (int i = 0; i < combo_->GetItems()->Count(); ++i) {
            got.push_back(combo_->GetImageIndexes(i));
        }
        EXPECT_EQ(got, c.expected);
    }
    // Written and read back.
    combo_->SetImageIndexes(0, 1);
    combo_->SetImageIndexes(1, -1);
    combo_->SetImageIndexes(2, 0);
    TMemoryStream stream;
    {
        TWriter writer(&stream);
        combo_->WriteImageIndexes(writer);
    }
    auto* copy = new TqbBarImageCombo(form_);
    copy->GetItems()->Assign(combo_->GetItems());
    // Assigning a string list also copies the objects, so the copy would hold the right indexes
    // before any reading. Filling it with 9 makes sure the results come from the stream.
    for (int i = 0; i < copy->GetItems()->Count(); ++i) {
        copy->SetImageIndexes(i, 9);
    }
    stream.SetPosition(0);
    TReader reader(&stream);
    copy->ReadImageIndexes(reader);
    EXPECT_EQ(copy->GetImageIndexes(0), 1);
    EXPECT_EQ(copy->GetImageIndexes(1), -1);
    EXPECT_EQ(copy->GetImageIndexes(2), 0);
    // The reader must stop exactly behind the list's end mark.
    EXPECT_EQ(reader.BytesLeft(), 0);
    delete copy;

    // A truncated list is a read error, not a crash.
    TMemoryStream cut;
    {
        TWriter writer(&cut);
        // The list is begun and given one integer but no end mark, so the reader runs out of data
        // while looking for the next entry.
        writer.WriteListBegin();
        writer.WriteInteger(1);
    }
    cut.SetPosition(0);
    TReader cutReader(&cut);
    EXPECT_THROW(combo_->ReadImageIndexes(cutReader), EReadError);
}

TEST_F(BarsImageCombo, Drawing) {
    combo_->SetImageIndexes(0, 0);
    combo_->SetImageIndexes(2, 1);
    // Measuring: tall enough for the images; wide enough for image and text.
    int height = 0;
    combo_->MeasureItem(0, height);
    EXPECT_GE(height, 18);
    int withText = 0;
    combo_->MeasureItemWidth(0, withText);
    combo_->SetShowText(false);
    int imageOnly = 0;
    combo_->MeasureItemWidth(0, imageOnly);
    // Image width 16 plus one pixel on each side.
    EXPECT_EQ(imageOnly, 18);
    EXPECT_GT(withText, imageOnly);
    combo_->SetShowText(true);
    // The control is at least the image height + 6 on a horizontal bar.
    EXPECT_GE(ControlOf(combo_)->GetHeight(), 22);
    // 24 + 6 = 30 exactly, because with this image height the images and not the text decide the
    // control's height.
    images_->SetHeight(24);
    EXPECT_EQ(ControlOf(combo_)->GetHeight(), 30);
    images_->SetHeight(16);
    // Resizing an image list discards its images. Red and lime are added again so that indexes 0
    // and 1 mean the same as in the set-up.
    for (TColor color : {clRed, clLime}) {
        TBitmap bitmap;
        bitmap.SetWidth(16);
        bitmap.SetHeight(16);
        bitmap.GetCanvas()->GetBrush()->SetColor(color);
        RECT all{0, 0, 16, 16};
        FillRect(bitmap.GetCanvas()->GetHandle(), &all,
                 bitmap.GetCanvas()->GetBrush()->GetHandle());
        images_->Add(&bitmap, nullptr);
    }

    // imageLeft is the first image column in a bitmap 100 wide: 1 beside a text, (100 - 16) / 2 =
    // 42 when the image stands alone.
    struct DrawCase {
        const char* name;
        int index;
        bool showText;
        int imageLeft; // -1: no image drawn
        COLORREF color;
    } cases[] = {
        {"image at the left with text", 0, true, 1, RGB(255, 0, 0)},
        {"image centred without text", 2, false, (100 - 16) / 2, RGB(0, 255, 0)},
        {"an entry without an image", 1, true, -1, 0},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        combo_->SetShowText(c.showText);
        combo_->SetItemIndex(c.index);
        TBitmap bitmap;
        bitmap.SetWidth(100);
        bitmap.SetHeight(20);
        TCanvas* canvas = bitmap.GetCanvas();
        canvas->GetBrush()->SetColor(clWhite);
        canvas->GetFont()->SetColor(clBlack);
        combo_->DrawInterior(canvas, TRect(0, 0, 100, 20), nullptr);
        // The image is vertically centred: rows 2..17.
        bool anyRed = false;
        bool anyGreen = false;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 100; ++x) {
                const COLORREF p = GetPixel(canvas->GetHandle(), x, y);
                anyRed = anyRed || p == RGB(255, 0, 0);
                anyGreen = anyGreen || p == RGB(0, 255, 0);
            }
        }
        if (c.imageLeft < 0) {
            EXPECT_FALSE(anyRed || anyGreen);
            // The text moves to where the image would start.
            bool textNearLeft = false;
            for (int y = 0; y < 20 && !textNearLeft; ++y) {
                for (int x = 3; x < 8; ++x) {
                    // A black pixel in columns 3 to 7 can only be text. If room were still kept
                    // for an image, the text would start right of column 16.
                    textNearLeft = textNearLeft || GetPixel(canvas->GetHandle(), x, y) == 0;
                }
            }
            EXPECT_TRUE(textNearLeft);
            continue;
        }
        // The probes pin the position to the pixel: the top left and bottom right corners have the
        // colour, while the neighbours to the left, above and to the right do not. With imageLeft
        // 42 the image covers columns 42 to 57.
        EXPECT_EQ(GetPixel(canvas->GetHandle(), c.imageLeft, 2), c.color);
        EXPECT_EQ(GetPixel(canvas->GetHandle(), c.imageLeft + 15, 17), c.color);
        EXPECT_NE(GetPixel(canvas->GetHandle(), c.imageLeft - 1, 2), c.color);
        EXPECT_NE(GetPixel(canvas->GetHandle(), c.imageLeft, 1), c.color);
        EXPECT_NE(GetPixel(canvas->GetHandle(), c.imageLeft + 16, 17), c.color);
    }
    // An image index past the list draws no image.
    combo_->SetShowText(true);
    // The list has two images, so 7 names none of them. Drawing must cope with this, since an
    // index is stored without regard to the list's size.
    combo_->SetImageIndexes(0, 7);
    combo_->SetItemIndex(0);
    TBitmap bitmap;
    bitmap.SetWidth(100);
    bitmap.SetHeight(20);
    bitmap.GetCanvas()->GetBrush()->SetColor(clWhite);
    combo_->DrawInterior(bitmap.GetCanvas(), TRect(0, 0, 100, 20), nullptr);
    // The pixel (1, 2) is where the first drawing case found the corner of entry 0's red image.
    EXPECT_NE(GetPixel(bitmap.GetCanvas()->GetHandle(), 1, 2), RGB(255, 0, 0));
}

TEST_F(BarsImageCombo, DropDownList) {
    // A click on the item (its editor hidden) drops the list down; each row
    // shows its entry's image at its left, one pixel in.
    const TRect r = ControlOf(combo_)->GetItemLink()->GetItemRect();
    POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    ClientToScreen(ToolsHandle(), &p);
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Move, p, 0);
    Mouse(RawMouseKind::Press, p);
    Mouse(RawMouseKind::Release, p);
    ASSERT_TRUE(combo_->GetDroppedDown());
    TqbBarDropDownListBox* list = combo_->GetListBox();
    ASSERT_TRUE(list->HandleAllocated());
    ASSERT_TRUE(IsWindowVisible(list->GetHandle()));
    // Forces the pending paint, so the capture shows the rows and not an unpainted window.
    UpdateWindow(list->GetHandle());
    const CapturedImage image = LayerTest::Capture(list->GetHandle());
    // Rows at least the image height + 2: the images of rows 0 and 2 in
    // their colours, none in row 1.
    const int row = combo_->GetItemsHeight(0);
    EXPECT_GE(row, 18);
    // Column 4 lies inside the image, which starts one pixel in, and the row is probed at half its
    // height. With rows of 18, entry 2 is probed at y = 2 * 18 + 9 = 45.
    auto colourAt = [&](int index) { return image.At(4, index * row + row / 2); };
    EXPECT_EQ(colourAt(0), RGB(255, 0, 0));
    EXPECT_NE(colourAt(1), RGB(255, 0, 0));
    EXPECT_NE(colourAt(1), RGB(0, 255, 0));
    EXPECT_EQ(colourAt(2), RGB(0, 255, 0));
    Key(true, VK_ESCAPE);
    Key(false, VK_ESCAPE);
}

TEST_F(BarsImageCombo, SelectionDialog) {
    combo_->SetItemIndex(1);
    // OK takes the list's choice; the dialog's layout follows the manager's
    // font.
    std::string caption;
    // -2 is neither an entry nor the -1 for no selection, so it shows up if the idle step did not
    // run.
    int startIndex = -2;
    std::vector<std::string> shown;
    TRect okBounds;
    TRect cancelBounds;
    TRect listBounds;
    TSize client;
    // The step is registered before DirectClick, which returns only when the dialog has closed.
    // Everything wanted from the dialog is copied into the locals here, as its controls are gone
    // afterwards.
    LayerTest::OnModalIdle([&] {
        TForm* dialog = combo_->GetDialogForm();
        TListBox* list = combo_->GetDialogListBox();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(list, nullptr);
        caption = dialog->GetCaption().c_str();
        startIndex = list->GetItemIndex();
        for (int i = 0; i < list->GetItems()->Count(); ++i) {
            shown.push_back(list->GetItems()->Get(i).c_str());
        }
        listBounds = TRect(list->GetLeft(), list->GetTop(), list->GetLeft() + list->GetWidth(),
                           list->GetTop() + list->GetHeight());
        for (int i = 0; i < dialog->ControlCount(); ++i) {
            auto* button = dynamic_cast<TButton*>(dialog->Controls(i));
            if (button == nullptr) {
                continue;
            }
            const TRect b(button->GetLeft(), button->GetTop(),
                          button->GetLeft() + button->GetWidth(),
                          button->GetTop() + button->GetHeight());
            (button->GetCaption() == "OK" ? okBounds : cancelBounds) = b;
        }
        client = TSize{dialog->GetClientWidth(), dialog->GetClientHeight()};
        // The choice is made before the modal result is set, because the result ends the dialog. 1
        // is the result of OK.
        list->SetItemIndex(2);
        dialog->SetModalResult(1);
    });
    combo_->DirectClick();
    EXPECT_EQ(combo_->GetDialogForm(), nullptr);
    EXPECT_EQ(caption, "Select item");
    EXPECT_EQ(startIndex, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"red", "none", "green"}));
    EXPECT_EQ(combo_->GetItemIndex(), 2);
    EXPECT_EQ(Text(combo_), "green");
    // List at (M, M), OK beside it at the right margin, Cancel M below OK.
    const int m = listBounds.Left;
    const int h = okBounds.Bottom - okBounds.Top;
    EXPECT_GT(m, 0);
    // The margin comes from the button height: a button 25 high gives 25 / 4 = 6.
    EXPECT_EQ(m, h / 4);
    EXPECT_EQ(listBounds.Top, m);
    EXPECT_EQ(okBounds.Top, m);
    EXPECT_EQ(okBounds.Right, client.cx - m);
    EXPECT_EQ(cancelBounds.Left, okBounds.Left);
    // Cancel thus ends at 2M + 2H. The list starts at M, so its least height of M + 2H brings it
    // down at least as far as Cancel.
    EXPECT_EQ(cancelBounds.Top, okBounds.Bottom + m);
    EXPECT_EQ(cancelBounds.Right - cancelBounds.Left, okBounds.Right - okBounds.Left);
    // The three margins are those left of the list, between list and buttons, and right of the
    // buttons.
    EXPECT_EQ(client.cx,
              listBounds.Right - listBounds.Left + (okBounds.Right - okBounds.Left) + 3 * m);
    EXPECT_EQ(client.cy, listBounds.Bottom - listBounds.Top + 2 * m);
    // Three rows are fewer than M + 2H of height: the list is raised to it.
    EXPECT_GE(listBounds.Bottom - listBounds.Top, m + 2 * h);

    // Cancel changes nothing.
    LayerTest::OnModalIdle([&] {
        // Another entry is chosen first, so that a Cancel which still took over the selection
        // would be noticed.
        combo_->GetDialogListBox()->SetItemIndex(0);
        combo_->GetDialogForm()->SetModalResult(2);
    });
    combo_->DirectClick();
    EXPECT_EQ(combo_->GetItemIndex(), 2);

    // An OnClick handler, or read-only, shows no dialog (a dialog would find
    // no idle step and stop the test).
    int clicks = 0;
    combo_->OnClick = [&clicks](TObject*) { ++clicks; };
    combo_->DirectClick();
    EXPECT_EQ(clicks, 1);
    // The handler is removed so that the next click is stopped by read-only alone.
    combo_->OnClick = nullptr;
    combo_->SetReadOnly(true);
    combo_->DirectClick();
    EXPECT_EQ(combo_->GetItemIndex(), 2);
}

TEST_F(BarsImageCombo, ImageListLife) {
    // A change of the list re-lays out the bars; its going clears Images.
    auto itemHeight = [this] {
        // Lets a pending layout finish first, so that the rectangle read is the new one.
        LayerTest::Pump();
        const TRect r = ControlOf(combo_)->GetItemLink()->GetItemRect();
        return r.Bottom - r.Top;
    };
    const int before = itemHeight();
    // A height of 30 from the start would make the check after the resize meaningless.
    ASSERT_LT(before, 30);
    images_->SetHeight(24);
    EXPECT_EQ(itemHeight(), 30);
    delete images_;
    // The form is deleted later in TearDown; the member is cleared so that nothing uses the
    // deleted list in between.
    images_ = nullptr;
    EXPECT_EQ(combo_->GetImages(), nullptr);
    EXPECT_LT(ControlOf(combo_)->GetHeight(), 30);
}

// ---------------------------------------------------------------------------
// The toolbars-list item

class BarsToolbarsList : public SpinBarFixture {};

TEST_F(BarsToolbarsList, Menu) {
    auto* second = manager_->GetBars()->Add();
    second->SetCaption("Second");
    // Hidden, so that the menu has one checked and one unchecked entry to show.
    second->SetVisible(false);
    auto* list = new TqbBarToolbarsListItem(form_);
    list->SetCaption("Toolbars");
    tools_->GetItemLinks()->Add()->SetItem(list);
    LayerTest::Pump();
    auto* control = dynamic_cast<TqbBarToolbarsListItemControl*>(ControlOf(list));
    ASSERT_NE(control, nullptr);

    // One checked entry per toolbar, down while the bar shows.
    control->CreateSubMenuControl();
    TqbBarSubMenuControl* menu = control->GetSubMenuControl();
    ASSERT_NE(menu, nullptr);
    TqbBarItemLinks* links = list->GetItemLinks();
    ASSERT_GE(links->GetCount(), 2);
    std::vector<std::string> captions;
    std::vector<bool> down;
    // Only checked buttons count as toolbar entries. The links may hold other items too, which is
    // why the count above is tested with "at least".
    for (int i = 0; i < links->GetCount(); ++i) {
        auto* button = dynamic_cast<TqbBarButton*>(links->GetItem(i)->GetItem());
        if (button != nullptr && button->GetButtonStyle() == bsChecked) {
            captions.push_back(button->GetCaption().c_str());
            down.push_back(button->GetDown());
        }
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Tools", "Second"}));
    EXPECT_EQ(down, (std::vector<bool>{true, false}));
    // The menu works on the item's own links, not on a copy, so the entries can be inspected
    // through the item.
    EXPECT_EQ(menu->GetItemLinks(), links);
    // Kept to show later that a second opening replaces the entries and does not append to them.
    const int entries = links->GetCount();
    // The links belong to the item and outlive the menu. They are detached first so that they do
    // not go on referring to a deleted control.
    links->SetBarControl(nullptr);
    delete menu;

    // Opened again, the list is made afresh: a bar shown since is checked.
    second->SetVisible(true);
    control->CreateSubMenuControl();
    menu = control->GetSubMenuControl();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(links->GetCount(), entries);
    // Index 1 because the entries follow the manager's order of bars, "Tools" first and then
    // "Second".
    auto* secondButton = dynamic_cast<TqbBarButton*>(links->GetItem(1)->GetItem());
    ASSERT_NE(secondButton, nullptr);
    EXPECT_EQ(secondButton->GetCaption(), "Second");
    EXPECT_TRUE(secondButton->GetDown());
    links->SetBarControl(nullptr);
    delete menu;

    // Customising: no menu.
    manager_->Customizing(true);
    LayerTest::Pump();
    // Looked up again after the pump, as entering customising may have given the item another
    // control.
    control = dynamic_cast<TqbBarToolbarsListItemControl*>(ControlOf(list));
    ASSERT_NE(control, nullptr);
    control->CreateSubMenuControl();
    EXPECT_EQ(control->GetSubMenuControl(), nullptr);
    // Ends customising before TearDown, so the form is not destroyed in that mode.
    manager_->Customizing(false);
}

} // namespace
