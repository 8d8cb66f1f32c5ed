// The standard items: radio groups of check buttons, and the edit's limits
// and text events.

#include "BarsTestSupport.h"

#include <string>
#include <vector>

namespace {

class BarButton : public ManagerFixture {
protected:
    TqbBarButton* CheckButton(int group) {
        auto* b = new TqbBarButton(form_.get());
        b->SetButtonStyle(bsChecked);
        b->SetGroupIndex(group);
        return b;
    }
};

std::string Downs(const std::vector<TqbBarButton*>& buttons) {
    std::string s;
    for (const TqbBarButton* b : buttons) {
        s += (s.empty() ? "" : ",") + std::to_string(b->GetDown() ? 1 : 0);
    }
    return s;
}

TEST_F(BarButton, RadioGroups) {
    const std::vector<TqbBarButton*> group = {CheckButton(1), CheckButton(1), CheckButton(1)};
    TqbBarButton* other = CheckButton(2);
    other->SetDown(true);

    group[0]->SetDown(true);
    EXPECT_EQ(Downs(group), "1,0,0");
    group[1]->SetDown(true);
    EXPECT_EQ(Downs(group), "0,1,0");
    // The only pressed button of the group stays down.
    group[1]->SetDown(false);
    EXPECT_EQ(Downs(group), "0,1,0");
    EXPECT_TRUE(other->GetDown());

    // AllowAllUp spreads to the group, and then all may be up.
    group[2]->SetAllowAllUp(true);
    EXPECT_TRUE(group[0]->GetAllowAllUp());
    EXPECT_TRUE(group[1]->GetAllowAllUp());
    EXPECT_FALSE(other->GetAllowAllUp());
    group[1]->SetDown(false);
    EXPECT_EQ(Downs(group), "0,0,0");

    // A programmatic click presses and releases like the user.
    group[2]->Click();
    EXPECT_EQ(Downs(group), "0,0,1");
    group[0]->Click();
    EXPECT_EQ(Downs(group), "1,0,0");

    // Changing the style releases the button; only check buttons go down
    // or keep a group.
    group[0]->SetButtonStyle(bsDefault);
    EXPECT_FALSE(group[0]->GetDown());
    group[0]->SetDown(true);
    EXPECT_FALSE(group[0]->GetDown());
    group[0]->SetGroupIndex(3);
    EXPECT_EQ(group[0]->GetGroupIndex(), 0);
    // A button without group toggles on its own.
    auto* single = CheckButton(0);
    single->SetDown(true);
    single->SetDown(false);
    EXPECT_FALSE(single->GetDown());
}

class BarEdit : public ManagerFixture {};

TEST_F(BarEdit, Limits) {
    struct Case {
        const char* name;
        int value;
        int stored;
    };
    const Case widths[] = {
        {"below the least", 5, 20}, {"the least", 20, 20},         {"inside", 300, 300},
        {"the most", 600, 600},     {"above the most", 1000, 600}, {"negative", -4, 20},
    };
    auto* edit = new TqbBarEdit(form_.get());
    EXPECT_EQ(edit->GetWidth(), 100);
    for (const Case& c : widths) {
        SCOPED_TRACE(c.name);
        edit->SetWidth(c.value);
        EXPECT_EQ(edit->GetWidth(), c.stored);
    }
    const Case lengths[] = {{"negative", -3, 0}, {"none", 0, 0}, {"some", 50, 50}};
    for (const Case& c : lengths) {
        SCOPED_TRACE(c.name);
        edit->SetMaxLength(c.value);
        EXPECT_EQ(edit->GetMaxLength(), c.stored);
    }

    // OnChange only for a new text, and never while loading.
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    edit->SetText("abc");
    edit->SetText("abc");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(edit->GetCurText(), "abc");
    edit->SetCurText("xyz");
    EXPECT_EQ(edit->GetText(), "xyz");
    EXPECT_EQ(changes, 2);
    edit->ComponentState << csLoading;
    edit->SetText("loaded");
    EXPECT_EQ(edit->GetText(), "loaded");
    EXPECT_EQ(changes, 2);
    edit->ComponentState >> csLoading;

    // Keys pass through the item's events, which may change them.
    edit->OnKeyDown = [](TObject*, WORD& key, TShiftState) { key = 0; };
    WORD key = VK_RETURN;
    edit->KeyDown(key, TShiftState{});
    EXPECT_EQ(key, 0);

    // The text area: filled with the canvas brush, the text inside R less 2
    // at each side, its "&" shown as it is.
    TBitmap bitmap;
    bitmap.SetSize(120, 20);
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->GetBrush()->SetColor(clBlack);
    canvas->FillRect(TRect(0, 0, 120, 20));
    canvas->GetBrush()->SetColor(clWhite);
    canvas->GetFont()->SetColor(clBlack);
    edit->SetText("W&W");
    edit->DrawInterior(canvas, TRect(10, 0, 110, 20), nullptr);
    EXPECT_EQ(canvas->GetPixel(9, 10), clBlack);
    EXPECT_EQ(canvas->GetPixel(10, 0), clWhite);
    EXPECT_EQ(canvas->GetPixel(109, 19), clWhite);
    int firstInk = -1;
    int lastInk = -1;
    for (int x = 10; x < 110; ++x) {
        for (int y = 0; y < 20; ++y) {
            if (canvas->GetPixel(x, y) != clWhite) {
                firstInk = firstInk < 0 ? x : firstInk;
                lastInk = x;
            }
        }
    }
    EXPECT_GE(firstInk, 12);
    // Three characters wide, the ampersand among them.
    EXPECT_GE(lastInk - firstInk + 1, canvas->TextWidth("W&W") - 2);

    // The accelerator needs the item enabled.
    EXPECT_TRUE(edit->HasAccel(nullptr));
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->HasAccel(nullptr));
}

} // namespace
