// The colour combo (entries by colour, the automatic entry, the custom
// colour through the colour dialog, the custom-colour button and its keys,
// swatches) and the font-name combo (the family list with its marks, the
// names it takes, the font dialog), on a toolbar of a shown form.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scripted dialogs, recording what each colour and font dialog opened
// with and running a probe while it is open.
class ProbingDialogs : public ScriptedDialogs {
public:
    bool ChooseColor(TColor& color) override {
        colorsOpened.push_back(color);
        if (whileOpen) {
            whileOpen();
        }
        return ScriptedDialogs::ChooseColor(color);
    }
    bool ChooseFont(TFont& font) override {
        fontsOpened.push_back(font.GetName().c_str());
        return ScriptedDialogs::ChooseFont(font);
    }

    std::vector<TColor> colorsOpened;
    std::vector<std::string> fontsOpened;
    std::function<void()> whileOpen;
};

// A borderless active form at (0, 0), client 640 x 400, a focused key box
// and the docked bar "Items" with the colour combo "Color" (width 100) and
// the font-name combo "Font".
class ColorFontFixture : public ::testing::Test, protected BarsInput {
protected:
    void SetUp() override {
        LayerTest::Init();
        dialogs_ = std::make_shared<ProbingDialogs>();
        SetDialogService(dialogs_);
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        box_ = new TCustomControl(form_);
        box_->SetParent(form_);
        box_->SetTabStop(true);
        box_->SetBounds(10, 300, 200, 60);

        bar_ = manager_->GetBars()->Add();
        bar_->SetCaption("Items");
        color_ = new TqbBarColorCombo(form_);
        color_->SetName("qbColor");
        color_->OnChange = [this](TObject*) { trace_.push_back("change"); };
        bar_->GetItemLinks()->Add()->SetItem(color_);
        font_ = new TqbBarFontNameCombo(form_);
        font_->SetName("qbFont");
        bar_->GetItemLinks()->Add()->SetItem(font_);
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
        LayerTest::Reset();
    }

    HWND BarHandle() const { return bar_->GetControl()->GetHandle(); }
    template <class C> C* ControlOf(TqbBarItem* item) const {
        TqbBarItemLink* link = item->GetLinks(0);
        return link != nullptr ? dynamic_cast<C*>(link->GetControl()) : nullptr;
    }
    TqbBarColorComboControl* ColorControl() const {
        return ControlOf<TqbBarColorComboControl>(color_);
    }
    TRect ItemRect(TqbBarItem* item) const { return item->GetLinks(0)->GetItemRect(); }
    // A point of the bar window's client area on the screen.
    POINT Screen(int x, int y) const {
        POINT p{x, y};
        ClientToScreen(BarHandle(), &p);
        return p;
    }

    // Editing starts with a click on the combo's text field.
    void StartEditing(TqbBarItem* item) {
        const TRect r = ItemRect(item);
        Click(Screen(r.Left + 10, (r.Top + r.Bottom) / 2));
    }

    std::shared_ptr<ProbingDialogs> dialogs_;
    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TCustomControl* box_ = nullptr;
    TqbBar* bar_ = nullptr;
    TqbBarColorCombo* color_ = nullptr;
    TqbBarFontNameCombo* font_ = nullptr;
    std::vector<std::string> trace_;
};

class BarsColorCombo : public ColorFontFixture {};
class BarsFontCombo : public ColorFontFixture {};

constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kOdd = 0x123456;

TEST_F(BarsColorCombo, Index) {
    EXPECT_EQ(color_->GetItems()->Count(), 16);
    EXPECT_EQ(color_->GetItems()->Get(0), "Black");
    EXPECT_EQ(color_->GetItems()->Get(15), "White");
    EXPECT_EQ(color_->GetItemIndex(), 0);
    EXPECT_EQ(color_->GetColor(), clBlack);
    EXPECT_FALSE(color_->GetShowEditor());

    struct Case {
        const char* name;
        bool showAuto;
        TColor autoColor;
        TColor value;
        int index;
    };
    const Case cases[] = {
        {"a standard colour", false, clWindowText, kRed, 9},
        {"white, the last entry", false, clWindowText, clWhite, 15},
        {"a system colour takes the standard one it resolves to", false, clWindowText, clWindow,
         15},
        {"a system colour of no standard value", false, clWindowText, clBtnFace, -1},
        {"an RGB value of no entry", false, clWindowText, kOdd, -1},
        {"clNone", false, clWindowText, clNone, -1},
        {"the automatic colour itself", true, clWindowText, clWindowText, 0},
        {"black is not the automatic colour", true, clWindowText, clBlack, 1},
        {"an automatic colour that is also a standard one", true, kRed, kRed, 0},
        {"a system colour behind the automatic entry", true, clWindowText, clWindow, 16},
        {"the text colour when another colour is automatic", true, kRed, clWindowText, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        color_->SetShowAutoColor(c.showAuto);
        color_->SetAutoColor(c.autoColor);
        EXPECT_EQ(color_->GetIndexOfColor(c.value), c.index);
        color_->SetColor(0x010203);
        color_->SetColor(c.value);
        EXPECT_EQ(color_->GetItemIndex(), c.index);
        EXPECT_EQ(color_->GetColor(), c.value) << "the colour stays as given";
        EXPECT_EQ(color_->GetCurColor(), c.index < 0 ? c.value : color_->GetColorByIndex(c.index));
    }

    // SetColor fires OnChange also when the entry stays, not for the same
    // colour; an entry chosen from the list sets the colour.
    color_->SetShowAutoColor(false);
    color_->SetColor(kRed);
    trace_.clear();
    struct Step {
        const char* name;
        std::function<void()> act;
        int index;
        TColor color;
        size_t changes;
    };
    const Step steps[] = {
        {"a custom colour", [&] { color_->SetColor(kOdd); }, -1, kOdd, 1},
        {"another custom colour, the entry stays", [&] { color_->SetColor(0x654321); }, -1,
         0x654321, 2},
        {"the same colour again", [&] { color_->SetColor(0x654321); }, -1, 0x654321, 2},
        {"a standard colour", [&] { color_->SetColor(kRed); }, 9, kRed, 3},
        {"its value as a system colour, the entry stays", [&] { color_->SetColor(clWindow); }, 15,
         clWindow, 4},
        {"an entry of the list", [&] { color_->SetItemIndex(12); }, 12, kBlue, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(color_->GetItemIndex(), s.index);
        EXPECT_EQ(color_->GetColor(), s.color);
        EXPECT_EQ(trace_.size(), s.changes);
    }

    // The automatic entry comes first; a drop-down count left at its
    // automatic value follows it, a chosen one stays.
    struct Count {
        const char* name;
        int before;
        int on;
        int off;
    };
    const Count counts[] = {{"the automatic count", 16, 17, 16}, {"a chosen count", 10, 10, 10}};
    for (const Count& c : counts) {
        SCOPED_TRACE(c.name);
        color_->SetDropDownCount(c.before);
        color_->SetColor(kBlue);
        color_->SetShowAutoColor(true);
        EXPECT_EQ(color_->GetDropDownCount(), c.on);
        EXPECT_EQ(color_->GetItems()->Count(), 17);
        EXPECT_EQ(color_->GetItems()->Get(0), "(automatic)");
        EXPECT_EQ(color_->GetItemIndex(), 13) << "the selection follows the colour";
        EXPECT_EQ(color_->GetColor(), kBlue);
        EXPECT_FALSE(color_->IsDropDownCountStored() && c.on == 17);
        color_->SetShowAutoColor(false);
        EXPECT_EQ(color_->GetDropDownCount(), c.off);
        EXPECT_EQ(color_->GetItems()->Get(0), "Black");
        EXPECT_EQ(color_->GetItemIndex(), 12);
    }

    // A new automatic colour equal to the colour selects the automatic
    // entry; a new automatic text renames it.
    color_->SetShowAutoColor(true);
    color_->SetAutoColor(clWindowText);
    color_->SetColor(kRed);
    EXPECT_EQ(color_->GetItemIndex(), 10);
    color_->SetAutoColor(kRed);
    EXPECT_EQ(color_->GetItemIndex(), 0);
    EXPECT_EQ(color_->GetColor(), kRed);
    color_->SetAutoColorText("Auto");
    EXPECT_EQ(color_->GetItems()->Get(0), "Auto");
    EXPECT_TRUE(color_->IsAutoColorTextStored());
}

TEST_F(BarsColorCombo, Dialog) {
    // OK takes the dialog's colour; Cancel changes nothing.
    dialogs_->AnswerColor("Color", kOdd);
    color_->SetColor(kRed);
    trace_.clear();
    color_->DirectClick();
    EXPECT_EQ(dialogs_->colorsOpened, std::vector<TColor>{kRed});
    EXPECT_EQ(color_->GetColor(), kOdd);
    EXPECT_EQ(color_->GetItemIndex(), -1);
    EXPECT_EQ(trace_.size(), 1u);

    dialogs_->Answer("Color", mrCancel);
    trace_.clear();
    color_->DirectClick();
    EXPECT_EQ(dialogs_->colorsOpened.size(), 2u);
    EXPECT_EQ(color_->GetColor(), kOdd);
    EXPECT_TRUE(trace_.empty());

    // A click handler or ReadOnly keeps both dialogs shut; the handler runs.
    struct Case {
        const char* name;
        bool handler;
        bool readOnly;
    };
    const Case cases[] = {{"a click handler", true, false}, {"read only", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0;
        TNotifyEvent handler;
        if (c.handler) {
            handler = [&](TObject*) { ++clicks; };
        }
        color_->OnClick = handler;
        font_->OnClick = handler;
        color_->SetReadOnly(c.readOnly);
        font_->SetReadOnly(c.readOnly);
        dialogs_->log.clear();
        color_->DirectClick();
        font_->DirectClick();
        EXPECT_TRUE(dialogs_->log.empty());
        EXPECT_EQ(clicks, c.handler ? 2 : 0);
        EXPECT_FALSE(color_->GetFromButton());
    }
}

TEST_F(BarsColorCombo, Keys) {
    // Ctrl+Return while editing opens the dialog at the colour the editor
    // shows, not at the item's; Cancel keeps everything.
    color_->SetColor(kRed); // entry 9
    StartEditing(color_);
    TqbBarColorComboControl* control = ColorControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->GetFocused());
    Tap(VK_DOWN);
    EXPECT_EQ(control->GetLocalItemIndex(), 10);
    EXPECT_EQ(color_->GetCurColor(), TColor(0x00FF00));
    dialogs_->Answer("Color", mrCancel);
    trace_.clear();
    TapWith(VK_CONTROL, VK_RETURN);
    EXPECT_EQ(dialogs_->colorsOpened, std::vector<TColor>{0x00FF00});
    EXPECT_EQ(color_->GetColor(), kRed);
    EXPECT_TRUE(trace_.empty());
    EXPECT_FALSE(color_->GetFromButton());

    // Plain Return takes the shown entry and opens no dialog.
    Tap(VK_RETURN);
    EXPECT_EQ(dialogs_->colorsOpened.size(), 1u);
    EXPECT_EQ(color_->GetColor(), TColor(0x00FF00));
    EXPECT_FALSE(control->GetFocused());

    // The dialog's choice while editing reaches the item and the editor.
    StartEditing(color_);
    dialogs_->AnswerColor("Color", kOdd);
    TapWith(VK_CONTROL, VK_RETURN);
    EXPECT_EQ(color_->GetColor(), kOdd);
    EXPECT_EQ(control->GetLocalItemIndex(), -1);
    EXPECT_EQ(color_->GetCurColor(), kOdd);
}

TEST_F(BarsColorCombo, CustomButton) {
    TqbBarColorComboControl* control = ColorControl();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->GetCustomButtonRect().IsEmpty()) << "none without the option";
    color_->SetShowCustomColorButton(true);
    LayerTest::Pump();
    const TRect r = ItemRect(color_);
    const int height = r.Bottom - r.Top;
    const int size = (height - 4) / 7 * 7 + 4;
    const TRect button = control->GetCustomButtonRect();
    EXPECT_EQ(button, TRect(r.Right - size + 1, r.Top + 2, r.Right - 1, r.Bottom - 2));

    // Three dots in the button text colour along the bottom, D = width / 7.
    const int d = (button.Right - button.Left) / 7;
    ASSERT_GT(d, 0);
    const CapturedImage shot = LayerTest::Capture(BarHandle());
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shot.At(button.Left + d + 2 * d * i, button.Bottom - d - 1), text);
        EXPECT_NE(shot.At(button.Left + 2 * d + 2 * d * i, button.Bottom - d - 1), text)
            << "a gap after the dot";
    }

    // A press on it opens the dialog at the colour shown, the button drawn
    // pressed meanwhile; OK takes the colour.
    color_->SetColor(kBlue);
    bool pressedMeanwhile = false;
    dialogs_->whileOpen = [&] { pressedMeanwhile = control->GetPressed(); };
    dialogs_->AnswerColor("Color", kOdd);
    trace_.clear();
    Click(Screen((button.Left + button.Right) / 2, (button.Top + button.Bottom) / 2));
    EXPECT_EQ(dialogs_->colorsOpened, std::vector<TColor>{kBlue});
    EXPECT_TRUE(pressedMeanwhile);
    EXPECT_FALSE(control->GetPressed());
    EXPECT_EQ(color_->GetColor(), kOdd);
    EXPECT_EQ(trace_.size(), 1u);
    EXPECT_FALSE(color_->GetDroppedDown());
    Tap(VK_ESCAPE);
    Tap(VK_ESCAPE);

    // No wider than twice the button: no button, the combo takes the whole
    // width and a press at its right edge drops the list down.
    color_->SetWidth(2 * size);
    LayerTest::Pump();
    const TRect narrow = ItemRect(color_);
    ASSERT_EQ(narrow.Right - narrow.Left, 2 * size);
    control = ColorControl();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->GetCustomButtonRect().IsEmpty());
    Click(Screen(narrow.Right - 4, (narrow.Top + narrow.Bottom) / 2));
    EXPECT_TRUE(color_->GetDroppedDown());
    EXPECT_EQ(dialogs_->colorsOpened.size(), 1u);
    Tap(VK_ESCAPE);
    Tap(VK_ESCAPE);

    // One pixel wider and the button is back.
    color_->SetWidth(2 * size + 2);
    LayerTest::Pump();
    EXPECT_FALSE(ColorControl()->GetCustomButtonRect().IsEmpty());
}

// In a menu the custom-colour keys close the menus first: the control has
// no pressed look to show there.
TEST_F(BarsColorCombo, InMenu) {
    auto links = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
    auto* combo = new TqbBarColorCombo(form_);
    combo->SetCaption("Colour");
    combo->SetColor(kBlue); // entry 12
    links->Add()->SetItem(combo);
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links->CreateBarControl());
    ASSERT_NE(menu, nullptr);
    qbBarShowMenuAt(menu, TPoint(100, 50), 0, 0, false);
    LayerTest::Pump();
    auto* control = ControlOf<TqbBarColorComboControl>(combo);
    ASSERT_NE(control, nullptr);
    const TRect field = control->GetTextFieldRect();
    POINT p{(field.Left + field.Right) / 2, (field.Top + field.Bottom) / 2};
    ClientToScreen(menu->GetHandle(), &p);
    Click(p);
    ASSERT_TRUE(control->GetFocused());
    Tap(VK_DOWN);
    dialogs_->AnswerColor("Color", kOdd);
    TapWith(VK_CONTROL, VK_RETURN);
    EXPECT_EQ(dialogs_->colorsOpened, std::vector<TColor>{0xFF00FF});
    EXPECT_EQ(links->GetBarControl(), nullptr) << "the menu closed";
    EXPECT_EQ(combo->GetColor(), kOdd);
    EXPECT_FALSE(combo->GetFromButton());
    links.reset();
}

// Swatches only for colours that are colours.
TEST_F(BarsColorCombo, Swatch) {
    TBitmap bitmap;
    bitmap.SetSize(120, 24);
    TCanvas* canvas = bitmap.GetCanvas();
    struct Case {
        const char* name;
        bool showAuto;
        TColor color;
        bool swatch;
    };
    const Case cases[] = {
        {"an RGB colour", false, kOdd, true},
        {"system colour 24", false, static_cast<TColor>(clSystemColor | 24), true},
        {"system colour 30", false, static_cast<TColor>(clSystemColor | 30), false},
        {"clNone", false, clNone, false},
        {"clDefault", false, clDefault, false},
        {"a palette colour", false, 0x02123456, false},
        {"clNone as the automatic colour", true, clNone, false},
        {"the text colour as the automatic colour", true, clWindowText, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(qbBarColorHasSwatch(c.color), c.swatch);
        color_->SetShowAutoColor(c.showAuto);
        if (c.showAuto) {
            color_->SetAutoColor(c.color);
        }
        color_->SetColor(c.color);
        ASSERT_EQ(color_->GetItemIndex(), c.showAuto ? 0 : -1);
        canvas->GetBrush()->SetColor(clWhite);
        canvas->FillRect(TRect(0, 0, 120, 24));
        color_->DrawInterior(canvas, TRect(0, 0, 120, 24), nullptr);
        // The swatch's inner frame in the shadow colour, its fill in the
        // colour; the white text area otherwise.
        const TColor corner = canvas->GetPixel(1, 1);
        if (c.swatch) {
            EXPECT_EQ(corner, static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW)));
            EXPECT_EQ(canvas->GetPixel(15, 12), static_cast<TColor>(ColorToRGB(c.color)));
        } else {
            EXPECT_EQ(corner, clWhite);
        }
    }
}

TEST_F(BarsFontCombo, List) {
    // The layer's families, sorted, once each, outline faces marked.
    struct Entry {
        const char* name;
        bool trueType;
    };
    const Entry expected[] = {{"Arial", true},     {"Courier New", true},
                              {"Fixed", false},    {"Liberation Serif", true},
                              {"Terminal", false}, {"Times New Roman", true}};
    font_->LoadFontNames();
    TStrings* items = font_->GetItems();
    ASSERT_EQ(items->Count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(items->Get(i), expected[i].name);
        EXPECT_EQ(font_->IsTrueTypeEntry(i), expected[i].trueType);
    }
    EXPECT_EQ(font_->GetWidth(), 160);
    EXPECT_EQ(font_->GetDropDownCount(), 12);
    EXPECT_FALSE(font_->GetShowEditor());

    // Each entry's mark sits at its left edge, vertically centred.
    TBitmap entry;
    entry.SetSize(200, 21);
    TCanvas* canvas = entry.GetCanvas();
    for (int i : {0, 2}) {
        SCOPED_TRACE(expected[i].name);
        TBitmap* mark =
            expected[i].trueType ? qbBarTrueTypeFontBitmap() : qbBarNonTrueTypeFontBitmap();
        ASSERT_NE(mark, nullptr);
        ASSERT_EQ(mark->GetWidth(), 13);
        font_->SetItemIndex(i);
        canvas->GetBrush()->SetColor(clWhite);
        font_->DrawInterior(canvas, TRect(0, 0, 200, 21), nullptr);
        const TColor transparent = mark->GetCanvas()->GetPixel(0, mark->GetHeight() - 1);
        int same = 0;
        int inked = 0;
        for (int y = 0; y < 13; ++y) {
            for (int x = 0; x < 13; ++x) {
                const TColor pixel = mark->GetCanvas()->GetPixel(x, y);
                if (pixel != transparent) {
                    ++inked;
                    same += canvas->GetPixel(x, 4 + y) == pixel ? 1 : 0;
                }
            }
        }
        EXPECT_GT(inked, 0);
        EXPECT_EQ(same, inked);
    }

    // Before it is shown any name is taken.
    font_->SetText("Nowhere Sans");
    EXPECT_EQ(font_->GetText(), "Nowhere Sans");
    EXPECT_EQ(font_->GetItemIndex(), -1);

    // While shown, typing a name no entry begins with is refused; a start
    // of one takes the whole entry.
    font_->SetShowEditor(true);
    font_->SetText("Arial");
    struct Typed {
        const char* name;
        const char16_t* text;
        const char* stored;
    };
    const Typed typed[] = {
        {"no entry begins with it", u"Zapf", "Arial"},
        {"the start of an entry", u"tim", "Times New Roman"},
        {"an entry in another case", u"fixed", "Fixed"},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(t.name);
        StartEditing(font_);
        ASSERT_NE(font_->GetCurItemLink(), nullptr);
        Type(t.text);
        Tap(VK_RETURN);
        EXPECT_EQ(font_->GetText(), t.stored);
    }
    StartEditing(font_);
    font_->SetText("Nowhere Sans");
    EXPECT_EQ(font_->GetText(), "Fixed") << "refused from code too";
    font_->SetText("");
    EXPECT_EQ(font_->GetText(), "") << "an empty text is taken";

    // The font dialog opens at the text; its choice counts as typed.
    font_->SetText("Arial");
    dialogs_->AnswerFont("Font", "Nowhere Sans", 0, TFontStyles());
    font_->DirectClick();
    EXPECT_EQ(font_->GetText(), "Arial");
    dialogs_->AnswerFont("Font", "Terminal", 0, TFontStyles());
    font_->DirectClick();
    EXPECT_EQ(font_->GetText(), "Terminal");
    EXPECT_EQ(dialogs_->fontsOpened, (std::vector<std::string>{"Arial", "Arial"}));
}

} // namespace
