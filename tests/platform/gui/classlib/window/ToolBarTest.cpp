// Tool bars: grouped check buttons, flat buttons under the mouse, hints
// and disabled images.

#include "WindowTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Com = LayerFixture;

struct Bar {
    std::unique_ptr<TForm> form;
    TToolBar* bar = nullptr;
    std::vector<TToolButton*> group1; // four check buttons
    std::vector<TToolButton*> group2; // five check buttons
    TToolButton* plain = nullptr;
    TToolButton* separator = nullptr;
    std::vector<int> clicks; // by button index on the bar
};

// The file view's bar: two plain buttons, a separator, a group of four, a
// separator, a group of five, a plain button, a separator, three plain.
std::unique_ptr<Bar> MakeBar() {
    auto b = std::make_unique<Bar>();
    b->form = std::make_unique<TForm>(nullptr);
    b->form->SetBorderStyle(bsNone);
    b->form->SetBounds(40, 40, 500, 80);
    b->bar = new TToolBar(b->form.get());
    b->bar->SetParent(b->form.get());
    b->bar->SetBounds(0, 0, 500, 29);
    b->bar->SetFlat(true);
    const char* layout = "pp|cccc|cccccp|ppp";
    Bar* raw = b.get();
    for (const char* k = layout; *k != '\0'; ++k) {
        auto* button = new TToolButton(b->form.get());
        button->SetParent(b->bar);
        const int index = button->GetIndex();
        raw->clicks.push_back(0);
        button->OnClick = [raw, index](TObject*) { ++raw->clicks[static_cast<size_t>(index)]; };
        if (*k == '|') {
            button->SetStyle(tbsSeparator);
            b->separator = button;
        } else if (*k == 'c') {
            button->SetStyle(tbsCheck);
            button->SetGrouped(true);
            (b->group1.size() < 4 ? b->group1 : b->group2).push_back(button);
        } else if (b->group2.size() == 5 && b->plain == nullptr) {
            b->plain = button;
        }
    }
    b->form->Show();
    LayerTest::Pump();
    return b;
}

POINT ScreenPointOf(TControl* c, int x, int y) {
    const TPoint p = c->ClientToScreen(TPoint(x, y));
    return POINT{p.x, p.y};
}

void ClickOn(TControl* c) {
    const POINT p = ScreenPointOf(c, c->GetWidth() / 2, c->GetHeight() / 2);
    RawMouseInput(RawMouseKind::Move, p);
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

std::string States(const Bar& b) {
    std::string s;
    for (const TToolButton* t : b.group1) {
        s += t->GetDown() ? '1' : '0';
    }
    s += '|';
    for (const TToolButton* t : b.group2) {
        s += t->GetDown() ? '1' : '0';
    }
    return s;
}

TEST_F(Com, ToolGroup) {
    auto b = MakeBar();
    ASSERT_EQ(b->bar->ButtonCount(), 18);
    // Buttons stand in order: separators are narrow.
    EXPECT_EQ(b->bar->Buttons(1)->GetLeft(), 23);
    EXPECT_EQ(b->bar->Buttons(3)->GetLeft(), 2 * 23 + 8);
    EXPECT_EQ(b->group1[0]->GetTop(), b->bar->Buttons(0)->GetTop());
    // A wider separator and a hidden button move the buttons after them.
    b->separator->SetWidth(20);
    EXPECT_EQ(b->bar->Buttons(b->separator->GetIndex() + 1)->GetLeft(),
              b->separator->GetLeft() + 20);
    b->bar->Buttons(0)->Hide();
    EXPECT_EQ(b->bar->Buttons(1)->GetLeft(), 0);
    b->bar->Buttons(0)->Show();
    EXPECT_EQ(b->bar->Buttons(1)->GetLeft(), 23);
    // The bar places its buttons: a button keeps the bar's width.
    b->bar->Buttons(1)->SetWidth(60);
    EXPECT_EQ(b->bar->Buttons(1)->GetWidth(), 23);

    struct Step {
        const char* name;
        std::function<void(Bar&)> act;
        const char* states;
    };
    const Step steps[] = {
        {"the program sets one of each group down",
         [](Bar& x) {
             x.group1[0]->SetDown(true);
             x.group2[0]->SetDown(true);
         },
         "1000|10000"},
        {"a click puts the button down and its group up", [](Bar& x) { ClickOn(x.group1[1]); },
         "0100|10000"},
        {"a click on the down one keeps it down", [](Bar& x) { ClickOn(x.group1[1]); },
         "0100|10000"},
        {"the program may set none down", [](Bar& x) { x.group1[1]->SetDown(false); },
         "0000|10000"},
        {"setting one down raises the rest of its group",
         [](Bar& x) { x.group2[3]->SetDown(true); }, "0000|00010"},
        {"a group with none down", [](Bar& x) { x.group2[3]->SetDown(false); }, "0000|00000"},
        {"a click with none down", [](Bar& x) { ClickOn(x.group2[4]); }, "0000|00001"},
        {"all may be up: a click raises the down one",
         [](Bar& x) {
             ClickOn(x.group1[2]);
             for (TToolButton* t : x.group1) {
                 t->SetAllowAllUp(true);
             }
             ClickOn(x.group1[2]);
         },
         "0000|00001"},
        {"a separator takes no click", [](Bar& x) { ClickOn(x.separator); }, "0000|00001"},
        {"a disabled button takes no click",
         [](Bar& x) {
             x.group2[0]->SetEnabled(false);
             ClickOn(x.group2[0]);
         },
         "0000|00001"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(*b);
        EXPECT_EQ(States(*b), step.states);
    }
    // Each click on an enabled button ran its OnClick once, the down one's too.
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->group1[1]->GetIndex())], 2);
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->group1[2]->GetIndex())], 2);
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->group2[4]->GetIndex())], 1);
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->group2[0]->GetIndex())], 0);
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->separator->GetIndex())], 0);
    // A plain button clicks without staying down.
    ClickOn(b->plain);
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->plain->GetIndex())], 1);
    EXPECT_FALSE(b->plain->GetDown());
    // A press dragged off the button is no click.
    const POINT on = ScreenPointOf(b->plain, 5, 5);
    const POINT off = ScreenPointOf(b->plain, 5, 60);
    RawMouseInput(RawMouseKind::Press, on, 1);
    RawMouseInput(RawMouseKind::Move, off);
    RawMouseInput(RawMouseKind::Release, off, 1);
    LayerTest::Pump();
    EXPECT_EQ(b->clicks[static_cast<size_t>(b->plain->GetIndex())], 1);
}

TEST_F(Com, ToolButtonsRaiseUnderTheMouseAndGiveTheirHint) {
    auto b = MakeBar();
    TToolButton* t = b->plain;
    t->SetHint("XZ Cut|XZ Cut of the pattern");
    const HWND form = b->form->GetHandle();
    const TPoint at = b->form->ScreenToClient(t->ClientToScreen(TPoint(0, 0)));
    const COLORREF face = ColorToRGB(clBtnFace);
    EXPECT_EQ(LayerTest::Capture(form).At(at.x, at.y + 5), face);
    RawMouseInput(RawMouseKind::Move, ScreenPointOf(t, 10, 10));
    LayerTest::Pump();
    EXPECT_TRUE(t->GetHot());
    EXPECT_EQ(LayerTest::Capture(form).At(at.x, at.y + 5), GetSysColor(COLOR_BTNHIGHLIGHT));

    Application->OnIdle = [](TObject*, bool& done) { done = false; };
    Application->HandleMessage();
    EXPECT_EQ(Application->GetHint(), AnsiString("XZ Cut of the pattern"));
    RawMouseInput(RawMouseKind::Move, ScreenPointOf(b->form.get(), 450, 70));
    LayerTest::Pump();
    Application->HandleMessage();
    EXPECT_EQ(Application->GetHint(), AnsiString());
    EXPECT_FALSE(t->GetHot());
    EXPECT_EQ(LayerTest::Capture(form).At(at.x, at.y + 5), face);
    Application->OnIdle = nullptr;
}

TEST_F(Com, DisabledToolButtonImagesAreGrey) {
    auto b = MakeBar();
    TImageList images(nullptr);
    TBitmap red;
    red.SetWidth(16);
    red.SetHeight(16);
    red.GetCanvas()->GetBrush()->SetColor(clRed);
    red.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
    red.GetCanvas()->GetBrush()->SetColor(clWhite);
    red.GetCanvas()->FillRect(TRect(0, 0, 1, 1)); // the mask colour
    ASSERT_EQ(images.AddMasked(&red, clDefault), 0);
    b->bar->SetImages(&images);
    TToolButton* t = b->plain;
    t->SetImageIndex(0);
    LayerTest::Pump();
    const HWND form = b->form->GetHandle();
    const TPoint c =
        b->form->ScreenToClient(t->ClientToScreen(TPoint(t->GetWidth() / 2, t->GetHeight() / 2)));
    EXPECT_EQ(LayerTest::Capture(form).At(c.x, c.y), RGB(255, 0, 0));
    t->SetEnabled(false);
    LayerTest::Pump();
    // Embossed: the image's pixels in the shadow colour, none of them red.
    const CapturedImage shot = LayerTest::Capture(form);
    int shadow = 0;
    int redLeft = 0;
    for (int y = c.y - 8; y < c.y + 8; ++y) {
        for (int x = c.x - 8; x < c.x + 8; ++x) {
            shadow += shot.At(x, y) == GetSysColor(COLOR_BTNSHADOW) ? 1 : 0;
            redLeft += shot.At(x, y) == RGB(255, 0, 0) ? 1 : 0;
        }
    }
    EXPECT_GT(shadow, 100);
    EXPECT_EQ(redLeft, 0);
    // The list going away leaves the bar without images.
    b->bar->SetImages(nullptr);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::Capture(form).At(c.x, c.y), ColorToRGB(clBtnFace));
}

} // namespace

namespace {

TEST_F(Com, ToolButtonsFollowTheirActions) {
    auto b = MakeBar();
    TActionList list(b->form.get());
    auto make = [&](const char* caption, int image) {
        auto* a = new TAction(b->form.get());
        a->SetActionList(&list);
        a->SetCaption(caption);
        a->SetHint(AnsiString(caption) + "|" + caption);
        a->SetImageIndex(image);
        return a;
    };
    int cartesianRuns = 0;
    TAction* cartesian = make("Cartesian", 10);
    cartesian->OnExecute = [&](TObject*) { ++cartesianRuns; };
    TAction* polar = make("Polar", 11);
    polar->OnExecute = [](TObject*) {};
    TAction* cut = make("XZ Cut", 20);
    bool cutChecked = true;
    cut->OnExecute = [](TObject*) {};
    cut->OnUpdate = [&](TObject*) { cut->SetChecked(cutChecked); };
    TToolButton* cartesianButton = b->group1[0];
    TToolButton* polarButton = b->group1[1];
    cartesianButton->SetAction(cartesian);
    polarButton->SetAction(polar);
    b->plain->SetAction(cut);
    EXPECT_EQ(cartesianButton->GetImageIndex(), 10);
    EXPECT_EQ(cartesianButton->GetHint(), AnsiString("Cartesian|Cartesian"));

    // Checked shows as Down, within the button's group.
    cartesian->SetChecked(true);
    EXPECT_EQ(States(*b), "1000|00000");
    polar->SetChecked(true);
    EXPECT_EQ(States(*b), "0100|00000");
    // A click runs the action; a button with another OnClick runs that.
    ClickOn(polarButton);
    EXPECT_EQ(b->clicks[static_cast<size_t>(polarButton->GetIndex())], 1);
    cartesianButton->OnClick = nullptr;
    ClickOn(cartesianButton);
    EXPECT_EQ(cartesianRuns, 1);
    EXPECT_EQ(States(*b), "1000|00000");
    // A plain button is down while its action is checked; updates at idle.
    UpdateActionsOnIdle();
    EXPECT_TRUE(b->plain->GetDown());
    cutChecked = false;
    UpdateActionsOnIdle();
    EXPECT_FALSE(b->plain->GetDown());
    cartesian->SetEnabled(false);
    EXPECT_FALSE(cartesianButton->GetEnabled());
    ClickOn(cartesianButton);
    EXPECT_EQ(cartesianRuns, 1);
    cartesian->SetImageIndex(12);
    EXPECT_EQ(cartesianButton->GetImageIndex(), 12);
}

} // namespace

namespace {

// A 16 x 16 picture: red, its top-left quarter blue, its top-left pixel
// white (the mask colour, so transparent).
void AddQuarters(TImageList& images) {
    TBitmap picture;
    picture.SetWidth(16);
    picture.SetHeight(16);
    TCanvas* c = picture.GetCanvas();
    c->GetBrush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, 16, 16));
    c->GetBrush()->SetColor(clBlue);
    c->FillRect(TRect(0, 0, 8, 8));
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, 1, 1));
    ASSERT_EQ(images.AddMasked(&picture, clDefault), 0);
}

// The images are designed at 96 pixels per inch: at the screen's scale s
// each of their pixels is an s x s square, in every colour it has, and the
// sizes read back are the drawn ones.
TEST_F(Com, ImageListsAreDrawnAtTheScreensScale) {
    auto form = std::make_unique<TForm>(nullptr);
    form->Show(); // the layer reads the screen's scale
    LayerTest::Pump();
    const int s = LayerTest::LayerScale();
    TImageList images(nullptr);
    AddQuarters(images);
    EXPECT_EQ(images.GetWidth(), 16 * s);
    EXPECT_EQ(images.GetHeight(), 16 * s);
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(images.GetHandle(), &cx, &cy));
    EXPECT_EQ(cx, 16 * s);
    EXPECT_EQ(cy, 16 * s);

    const COLORREF green = RGB(0, 255, 0);
    const auto draw = [&](bool enabled) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->SetWidth(24 * s);
        bitmap->SetHeight(24 * s);
        bitmap->GetCanvas()->GetBrush()->SetColor(static_cast<TColor>(green));
        bitmap->GetCanvas()->FillRect(TRect(0, 0, 24 * s, 24 * s));
        images.Draw(bitmap->GetCanvas(), 4, 4, 0, enabled);
        return bitmap;
    };
    // Every device pixel of the square of image pixel (x, y) drawn at (4, 4).
    const auto square = [&](TBitmap& b, int x, int y) {
        std::vector<COLORREF> seen;
        for (int j = 0; j < s; ++j) {
            for (int i = 0; i < s; ++i) {
                const COLORREF c =
                    ColorToRGB(b.GetCanvas()->GetPixel(4 + x * s + i, 4 + y * s + j));
                if (std::find(seen.begin(), seen.end(), c) == seen.end()) {
                    seen.push_back(c);
                }
            }
        }
        return seen;
    };
    using Colours = std::vector<COLORREF>;
    const COLORREF red = RGB(255, 0, 0);
    const COLORREF blue = RGB(0, 0, 255);
    auto shown = draw(true);
    struct Case {
        const char* what;
        int x;
        int y;
        COLORREF colour;
    };
    const Case cases[] = {
        {"the transparent corner", 0, 0, green}, {"blue beside it", 1, 0, blue},
        {"blue's last pixel", 7, 7, blue},       {"red's first pixel", 8, 8, red},
        {"red's last pixel", 15, 15, red},       {"past the right edge", 16, 15, green},
        {"past the bottom edge", 15, 16, green},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(square(*shown, c.x, c.y), Colours{c.colour}) << c.what;
    }
    // Disabled: the highlight lies one image pixel off, however large.
    auto disabled = draw(false);
    const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    EXPECT_EQ(square(*disabled, 15, 15), Colours{shadow});
    EXPECT_EQ(square(*disabled, 16, 16), Colours{highlight});
    EXPECT_EQ(square(*disabled, 0, 0), Colours{green});
}

// A tool bar scaled with its form makes its buttons large enough for the
// images drawn at the same scale.
TEST_F(Com, ToolBarsScaleTheirButtonsWithTheirForm) {
    auto b = MakeBar();
    TImageList images(nullptr);
    AddQuarters(images);
    b->bar->SetButtonWidth(26);
    b->bar->SetImages(&images);
    b->plain->SetImageIndex(0);
    const int s = LayerTest::LayerScale();
    b->form->ChangeScale(96 * s, 96);
    LayerTest::Pump();
    EXPECT_EQ(b->bar->GetButtonWidth(), 26 * s);
    EXPECT_EQ(b->bar->GetButtonHeight(), 22 * s);
    EXPECT_EQ(b->plain->GetWidth(), 26 * s);
    EXPECT_EQ(b->plain->GetHeight(), 22 * s);
    // The picture's outer pixels lie inside the button: blue at the top
    // left (after the transparent corner), red at the bottom right.
    const CapturedImage shot = LayerTest::Capture(b->form->GetHandle());
    const TPoint origin = b->form->ScreenToClient(b->plain->ClientToScreen(TPoint(0, 0)));
    const int left = origin.x + (b->plain->GetWidth() - 16 * s) / 2;
    const int top = origin.y + (b->plain->GetHeight() - 16 * s) / 2;
    EXPECT_EQ(shot.At(left + s, top), RGB(0, 0, 255));
    EXPECT_EQ(shot.At(left + 16 * s - 1, top + 16 * s - 1), RGB(255, 0, 0));
    EXPECT_NE(shot.At(left + 16 * s, top + 16 * s - 1), RGB(255, 0, 0));
}

} // namespace
