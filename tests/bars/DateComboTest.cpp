// The date combo: canonical texts under the "en" and "de" presets, the
// keys that step the typed date, the drop-down navigator with Today and
// Clear, and the "Select the date" dialog whose edit and navigator follow
// each other.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Tuesday 9 December 2025, noon.
constexpr TDateTime kToday = 46000.5;
constexpr UINT kVkF4 = 0x73;

std::string Str(const AnsiString& s) {
    return s.c_str();
}

void UsePreset(const char* name) {
    qbBarExtItemsShutDown();
    ASSERT_TRUE(SetFormatSettingsPreset(name));
    qbBarExtItemsStartUp();
}

// A borderless active form at (0, 0), client 640 x 400, a focused key box
// and the toolbar "Tools" (row 0) holding the date combo "qbDate" (width
// 120) after a button.
class BarsDateCombo : public ::testing::Test, protected BarsInput {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::Clock().SetNow(kToday);
        qbBarUnitStartUp();
        UsePreset("en");
        // The start-up pairs the item with its control.
        ASSERT_EQ(Str(qbBarItemControlClassOf(typeid(TqbBarDateCombo)).Name),
                  "TqbBarDateComboControl");
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        box_ = new TEdit(form_);
        box_->SetParent(form_);
        box_->SetBounds(10, 300, 200, 24);
        bar_ = manager_->GetBars()->Add();
        bar_->SetCaption("Tools");
        auto* button = new TqbBarButton(form_);
        button->SetCaption("&New");
        bar_->GetItemLinks()->Add()->SetItem(button);
        combo_ = new TqbBarDateCombo(form_);
        combo_->SetName("qbDate");
        combo_->SetWidth(120);
        combo_->OnChange = [this](TObject*) {
            trace_.push_back("change " + Str(combo_->GetText()));
        };
        bar_->GetItemLinks()->Add()->SetItem(combo_);
        bar_->SetRow(0);
        bar_->SetDockingStyle(dsTop);
        bar_->SetVisible(true);
        form_->Show();
        LayerTest::Pump();
        box_->SetFocus();
        LayerTest::Pump();
        trace_.clear();
    }
    void TearDown() override {
        delete form_;
        LayerTest::Clock().SetNow(kToday);
        UsePreset("en");
        LayerTest::Reset();
    }

    TqbBarDateComboControl* Control() const {
        for (int i = 0; i < combo_->GetLinkCount(); ++i) {
            if (auto* control =
                    dynamic_cast<TqbBarDateComboControl*>(combo_->GetLinks(i)->GetControl())) {
                return control;
            }
        }
        return nullptr;
    }
    HWND BarHandle() const { return bar_->GetControl()->GetHandle(); }
    // A point of the combo's rectangle, dx from its left (from its right
    // when negative), in screen coordinates.
    POINT OnCombo(int dx) const {
        const TRect r = Control()->GetItemLink()->GetItemRect();
        POINT p{dx >= 0 ? r.Left + dx : r.Right + dx, (r.Top + r.Bottom) / 2};
        ClientToScreen(BarHandle(), &p);
        return p;
    }
    void Type(UINT vk, const char16_t* text) {
        RawKeyInput(true, vk, 0, false, text);
        LayerTest::Pump();
        RawKeyInput(false, vk, 0, false, u"");
        LayerTest::Pump();
    }
    // A point of the navigator, client coordinates to screen.
    static POINT NavPoint(TqbBarDateNavigator* nav, POINT client) {
        ClientToScreen(nav->GetHandle(), &client);
        return client;
    }
    static POINT Centre(const TRect& r) {
        return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }
    // The centre of a day cell of the navigator's grid.
    static POINT CellPoint(TqbBarDateNavigator* nav, int col, int row) {
        const TRect days = nav->GetDaysRect();
        return POINT{days.Left + col * nav->GetCellWidth() + nav->GetCellWidth() / 2,
                     days.Top + row * nav->GetCellHeight() + nav->GetCellHeight() / 2};
    }
    bool DroppedDown() const { return Control() != nullptr && Control()->GetDroppedDown(); }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TEdit* box_ = nullptr;
    TqbBar* bar_ = nullptr;
    TqbBarDateCombo* combo_ = nullptr;
    std::vector<std::string> trace_;
};

// Every text the item takes is stored as the canonical text of its date
// (short day name, blank, the locale's short date) or, when it names no
// date, as the empty text. Only a day name is dropped from the front.
TEST_F(BarsDateCombo, Text) {
    struct Row {
        const char* name;
        const char* preset;
        const char* text;
        const char* stored;
    };
    const Row rows[] = {
        {"dots read as blanks", "en", "1.2.2026", "Fri 1/2/2026"},
        {"canonical text kept", "en", "Fri 1/2/2026", "Fri 1/2/2026"},
        {"a wrong day name is replaced", "en", "Mon 1/2/2026", "Fri 1/2/2026"},
        {"long day name dropped", "en", "Friday 1/2/2026", "Fri 1/2/2026"},
        {"day name in any case", "en", "FRI 1/2/2026", "Fri 1/2/2026"},
        {"a leading number is kept", "en", "2 15 2026", "Sun 2/15/2026"},
        {"month names", "en", "February 15 2026", "Sun 2/15/2026"},
        {"no date", "en", "abc", ""},
        {"day name alone", "en", "Fri", ""},
        {"no month 13", "en", "13/13/2026", ""},
        {"empty", "en", "", ""},
        {"German dots", "de", "15.2.2026", "So 15.02.2026"},
        {"German blanks keep the day", "de", "15 2 2026", "So 15.02.2026"},
        {"German canonical", "de", "So 15.02.2026", "So 15.02.2026"},
        {"German long day name", "de", "Sonntag 15.02.2026", "So 15.02.2026"},
        {"English day name is no German one", "de", "Sun 15.02.2026", ""},
        {"German no date", "de", "15.13.2026", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UsePreset(row.preset);
        combo_->SetText(row.text);
        EXPECT_EQ(Str(combo_->GetText()), row.stored);
        EXPECT_EQ(Str(qbGetDateText(combo_->GetDate())), row.stored);
    }

    // The date interface: today at start, the null date for no date.
    UsePreset("en");
    auto* fresh = new TqbBarDateCombo(form_);
    EXPECT_EQ(Str(fresh->GetText()), "Tue 12/9/2025");
    EXPECT_EQ(fresh->GetDate(), 46000.0);
    EXPECT_TRUE(fresh->GetShowTodayButton());
    EXPECT_TRUE(fresh->GetShowClearButton());
    EXPECT_EQ(fresh->GetGlyph()->GetWidth(), 16);
    fresh->SetDate(qbNullDate);
    EXPECT_EQ(Str(fresh->GetText()), "");
    EXPECT_EQ(fresh->GetDate(), qbNullDate);
    delete fresh;

    // Dates outside the calendar have no text (and raise nothing).
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Years before 100 have no text either: no text of theirs reads back.
    for (const double date : {qbNullDate, -693594.0, EncodeDate(1, 1, 1), EncodeDate(99, 12, 31),
                              2958466.0, 1e300, nan}) {
        SCOPED_TRACE(date);
        EXPECT_EQ(Str(qbGetDateText(date)), "");
    }
    EXPECT_EQ(Str(qbGetDateText(2958465.0)), "Fri 12/31/9999");

    // Every canonical text reads back to its date under both presets.
    for (const char* preset : {"en", "de"}) {
        SCOPED_TRACE(preset);
        UsePreset(preset);
        for (const TDateTime date :
             {EncodeDate(100, 1, 1), EncodeDate(1899, 12, 30), EncodeDate(2024, 2, 29),
              EncodeDate(2025, 12, 9), EncodeDate(9999, 12, 31)}) {
            const AnsiString text = qbGetDateText(date);
            SCOPED_TRACE(Str(text));
            EXPECT_EQ(qbGetDateOfText(text), date);
        }
    }
}

// '+' and '-' step the edited date by a day and are never typed; in an
// empty editor they do nothing.
TEST_F(BarsDateCombo, PlusMinus) {
    combo_->SetText("12/31/2025");
    Click(OnCombo(10));
    TqbBarDateComboControl* control = Control();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->GetFocused());
    Type(VK_ADD, u"+");
    EXPECT_EQ(Str(control->GetText()), "Thu 1/1/2026");
    Type(VK_SUBTRACT, u"-");
    Type(VK_SUBTRACT, u"-");
    EXPECT_EQ(Str(control->GetText()), "Tue 12/30/2025");
    EXPECT_EQ(control->GetDate(), EncodeDate(2025, 12, 30));
    // The item's date changes only when the editing ends.
    EXPECT_EQ(Str(combo_->GetText()), "Wed 12/31/2025");
    Type(VK_RETURN, u"\r");
    EXPECT_EQ(Str(combo_->GetText()), "Tue 12/30/2025");

    combo_->SetText("");
    Click(OnCombo(10));
    control = Control();
    ASSERT_TRUE(control->GetFocused());
    EXPECT_EQ(Str(control->GetText()), "");
    Type(VK_ADD, u"+");
    EXPECT_EQ(Str(control->GetText()), "");
    Type(VK_SUBTRACT, u"-");
    EXPECT_EQ(Str(control->GetText()), "");
    // Other characters type as usual.
    Type('1', u"1");
    EXPECT_EQ(Str(control->GetText()), "1");
}

// The drop-down navigator: today on an empty item; a chosen day, Today
// and Clear set the item and close it.
TEST_F(BarsDateCombo, DropDown) {
    combo_->SetText("");
    Click(OnCombo(-3));
    ASSERT_TRUE(DroppedDown());
    TqbBarDateNavigator* nav = combo_->GetDateNavigator();
    ASSERT_TRUE(nav->HandleAllocated());
    EXPECT_TRUE(IsWindowVisible(nav->GetHandle()));
    EXPECT_EQ(combo_->GetDropDownWindow(), nav->GetHandle());
    EXPECT_EQ(nav->GetFirstDate(), EncodeDate(2025, 12, 1));
    EXPECT_EQ(nav->GetSelStart(), EncodeDate(2025, 12, 9));
    EXPECT_TRUE(nav->GetPopupMode());
    // Below the item's text field.
    RECT w{};
    GetWindowRect(nav->GetHandle(), &w);
    const TRect item = Control()->GetItemLink()->GetItemRect();
    POINT below{item.Left, item.Bottom};
    ClientToScreen(BarHandle(), &below);
    EXPECT_EQ(w.Top, below.y);
    // In the bar's edit font ("0" 6 x 13, 8 points): 7 columns of 18 and
    // margins of 12, 6 rows of 15 under an 18-pixel header and a 16-pixel
    // weekday row, a 30-pixel button area, the dialog frame and the flat
    // edge.
    EXPECT_EQ(w.Right - w.Left, 158);
    EXPECT_EQ(w.Bottom - w.Top, 163);

    // Clear empties the item and closes the drop-down.
    Click(NavPoint(nav, Centre(nav->GetClearButtonRect())));
    EXPECT_FALSE(DroppedDown());
    EXPECT_EQ(Str(combo_->GetText()), "");
    EXPECT_FALSE(nav->HandleAllocated() && IsWindowVisible(nav->GetHandle()));

    // Today sets today's date.
    Click(OnCombo(-3));
    ASSERT_TRUE(DroppedDown());
    Click(NavPoint(nav, Centre(nav->GetTodayButtonRect())));
    EXPECT_FALSE(DroppedDown());
    EXPECT_EQ(Str(combo_->GetText()), "Tue 12/9/2025");

    // A day of the grid; the drop-down opens on the item's month.
    combo_->SetText("3/15/2026");
    Click(OnCombo(-3));
    ASSERT_TRUE(DroppedDown());
    const int withButtons = nav->GetHeight();
    EXPECT_EQ(nav->GetFirstDate(), EncodeDate(2026, 3, 1));
    Click(NavPoint(nav, CellPoint(nav, 3, 4))); // 1 March is a Sunday: 25 March
    EXPECT_FALSE(DroppedDown());
    EXPECT_EQ(Str(combo_->GetText()), "Wed 3/25/2026");
    EXPECT_EQ(trace_.back(), "change Wed 3/25/2026");

    // With the editor focused, the step keys go to the open navigator and
    // Return takes its date.
    Click(OnCombo(10));
    ASSERT_TRUE(Control()->GetFocused());
    Type(kVkF4, u"");
    ASSERT_TRUE(DroppedDown());
    Type(VK_RIGHT, u"");
    Type(VK_NEXT, u"");
    EXPECT_EQ(nav->GetSelStart(), EncodeDate(2026, 4, 26));
    EXPECT_EQ(Str(combo_->GetText()), "Wed 3/25/2026");
    Type(VK_RETURN, u"\r");
    EXPECT_FALSE(DroppedDown());
    EXPECT_EQ(Str(combo_->GetText()), "Sun 4/26/2026");
    box_->SetFocus();
    LayerTest::Pump();

    // Without either button there is no button area.
    combo_->SetShowTodayButton(false);
    combo_->SetShowClearButton(false);
    Click(OnCombo(-3));
    ASSERT_TRUE(DroppedDown());
    EXPECT_EQ(nav->GetHeight(), withButtons - nav->GetButtonsRegionHeight());
    EXPECT_EQ(nav->GetTodayButtonRect().Width(), 0);
    EXPECT_EQ(nav->GetClearButtonRect().Width(), 0);
    // Escape closes it and changes nothing.
    Type(VK_ESCAPE, u"\x1b");
    EXPECT_FALSE(DroppedDown());
    EXPECT_EQ(Str(combo_->GetText()), "Sun 4/26/2026");
}

// The dialog: its edit and navigator follow each other; OK takes the
// edit's date, Cancel nothing; Today and Clear set the navigator; a double
// click on a day is OK.
TEST_F(BarsDateCombo, Dialog) {
    combo_->SetText("3/15/2026");
    std::vector<std::string> seen;
    LayerTest::OnModalIdle([&] {
        TForm* form = combo_->GetDialogForm();
        ASSERT_NE(form, nullptr);
        seen.push_back(Str(form->GetCaption()));
        TEdit* edit = combo_->GetDialogEdit();
        TqbBarDateNavigator* nav = combo_->GetDialogNavigator();
        seen.push_back(Str(edit->GetText()));
        EXPECT_EQ(nav->GetSelStart(), EncodeDate(2026, 3, 15));
        EXPECT_EQ(nav->GetStyle(), cs3D);
        EXPECT_FALSE(nav->GetPopupMode());
        // The layout: edit over navigator, the buttons in a column beside.
        EXPECT_EQ(edit->GetWidth(), nav->GetWidth());
        const int g = nav->GetButtonsHeight() / 4;
        EXPECT_EQ(edit->GetLeft(), g);
        EXPECT_EQ(nav->GetTop(), edit->GetTop() + edit->GetHeight() + g);
        EXPECT_EQ(form->GetClientWidth(),
                  nav->GetWidth() + MulDiv(nav->GetTodayButtonWidth(), 3, 2) + 3 * g);
        std::vector<TButton*> buttons;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            if (auto* b = dynamic_cast<TButton*>(form->Components(i))) {
                buttons.push_back(b);
                seen.push_back(Str(b->GetCaption()) + " " + std::to_string(b->GetTag()));
            }
        }
        ASSERT_EQ(buttons.size(), 4u);
        EXPECT_TRUE(buttons[0]->GetDefault());
        EXPECT_TRUE(buttons[1]->GetCancel());
        EXPECT_EQ(buttons[3]->GetTop() + buttons[3]->GetHeight() + g, form->GetClientHeight());

        // The edit moves the navigator; an incomplete date does not.
        edit->SetText("12/24/2025");
        EXPECT_EQ(nav->GetSelStart(), EncodeDate(2025, 12, 24));
        EXPECT_EQ(nav->GetFirstDate(), EncodeDate(2025, 12, 1));
        edit->SetText("12/");
        EXPECT_EQ(nav->GetSelStart(), EncodeDate(2025, 12, 24));
        edit->SetText("");
        EXPECT_EQ(nav->GetSelStart(), qbNullDate);
        // Clear and Today set the navigator and the edit.
        buttons[2]->Click();
        EXPECT_EQ(nav->GetSelStart(), EncodeDate(2025, 12, 9));
        seen.push_back(Str(edit->GetText()));
        buttons[3]->Click();
        EXPECT_EQ(nav->GetSelStart(), qbNullDate);
        seen.push_back("[" + Str(edit->GetText()) + "]");
        // A click on a day writes it into the edit.
        LayerTest::Advance(1000);
        const POINT p = NavPoint(nav, CellPoint(nav, 5, 3)); // 26 December
        RawMouseInput(RawMouseKind::Move, p, 0);
        RawMouseInput(RawMouseKind::Press, p, 1);
        RawMouseInput(RawMouseKind::Release, p, 1);
    });
    LayerTest::OnModalIdle([&] {
        TEdit* edit = combo_->GetDialogEdit();
        seen.push_back(Str(edit->GetText()));
        // The combo's text stays until OK.
        seen.push_back(Str(combo_->GetText()));
        for (int i = 0; i < combo_->GetDialogForm()->ComponentCount(); ++i) {
            auto* b = dynamic_cast<TButton*>(combo_->GetDialogForm()->Components(i));
            if (b != nullptr && b->GetDefault()) {
                b->Click();
            }
        }
    });
    combo_->DoClick();
    EXPECT_EQ(combo_->GetDialogForm(), nullptr);
    const std::vector<std::string> expected = {
        "Select the date", "Sun 3/15/2026", "OK 0", "Cancel 0",       "Today 1",
        "Clear 2",         "Tue 12/9/2025", "[]",   "Fri 12/26/2025", "Sun 3/15/2026"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Str(combo_->GetText()), "Fri 12/26/2025");

    // Cancel changes nothing.
    LayerTest::OnModalIdle([&] {
        combo_->GetDialogEdit()->SetText("1/1/2027");
        combo_->GetDialogForm()->SetModalResult(mrCancel);
    });
    combo_->DoClick();
    EXPECT_EQ(Str(combo_->GetText()), "Fri 12/26/2025");

    // A double click on a day closes with OK; without the buttons' flags
    // the dialog has only OK and Cancel.
    combo_->SetShowTodayButton(false);
    combo_->SetShowClearButton(false);
    int buttonCount = 0;
    LayerTest::OnModalIdle([&] {
        TForm* form = combo_->GetDialogForm();
        for (int i = 0; i < form->ComponentCount(); ++i) {
            buttonCount += dynamic_cast<TButton*>(form->Components(i)) != nullptr ? 1 : 0;
        }
        TqbBarDateNavigator* nav = combo_->GetDialogNavigator();
        LayerTest::Advance(1000);
        const POINT p = NavPoint(nav, CellPoint(nav, 1, 1)); // 8 December
        RawMouseInput(RawMouseKind::Move, p, 0);
        RawMouseInput(RawMouseKind::Press, p, 1);
        RawMouseInput(RawMouseKind::Release, p, 1);
        RawMouseInput(RawMouseKind::Press, p, 1);
        RawMouseInput(RawMouseKind::Release, p, 1);
    });
    combo_->DoClick();
    EXPECT_EQ(buttonCount, 2);
    EXPECT_EQ(Str(combo_->GetText()), "Mon 12/8/2025");

    // An OnClick handler, or ReadOnly, keeps the dialog shut (an unscripted
    // dialog would starve the modal loop).
    int clicks = 0;
    combo_->OnClick = [&](TObject*) { ++clicks; };
    combo_->DoClick();
    EXPECT_EQ(clicks, 1);
    combo_->OnClick = nullptr;
    combo_->SetReadOnly(true);
    combo_->DoClick();
    EXPECT_EQ(Str(combo_->GetText()), "Mon 12/8/2025");
}

// Under a flat manager the drop-down is ultra-flat: a one-pixel frame in
// the shadow colour instead of the dialog frame, and the selected day in
// the manager's flat selection colour inside today's frame.
TEST_F(BarsDateCombo, FlatLook) {
    manager_->SetStyle(bmsFlat);
    LayerTest::Pump();
    Click(OnCombo(-3));
    ASSERT_TRUE(DroppedDown());
    TqbBarDateNavigator* nav = combo_->GetDateNavigator();
    EXPECT_EQ(nav->GetStyle(), csUltraFlat);
    RECT w{};
    GetWindowRect(nav->GetHandle(), &w);
    EXPECT_EQ(w.Right - w.Left, 152);
    EXPECT_EQ(w.Bottom - w.Top, 157);
    const CapturedImage frame = LayerTest::CaptureFrame(nav->GetHandle());
    EXPECT_EQ(frame.At(0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(frame.At(151, 156), GetSysColor(COLOR_BTNSHADOW));

    // Today, 9 December, is the selected day: column 2 of row 1.
    const CapturedImage client = LayerTest::Capture(nav->GetHandle());
    const TRect days = nav->GetDaysRect();
    const int left = days.Left + 2 * nav->GetCellWidth();
    const int top = days.Top + nav->GetCellHeight();
    EXPECT_EQ(client.At(left, top), COLORREF{0x000080});
    EXPECT_EQ(client.At(left + 1, top + 1), manager_->GetFlatToolbarsSelColor());
    // The header's last row is a shadow line.
    EXPECT_EQ(client.At(nav->GetClientWidth() / 2, nav->GetHeaderHeight() - 1),
              GetSysColor(COLOR_BTNSHADOW));
}

} // namespace
