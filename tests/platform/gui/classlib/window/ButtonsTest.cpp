// Buttons with glyphs: where TBitBtn draws its glyph and what of it shows,
// its kinds, and speed buttons that stay down alone or in a group.

#include "platform/gui/Buttons.h"
#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"

#include <memory>
#include <string>
#include <vector>

using namespace wintest;

namespace {

class Buttons : public LayerFixture {};

// A 6 x 4 glyph on lime (its bottom-left pixel): blue at (1, 1) and (2, 1),
// red at (4, 0); lime also at (2, 2), inside the picture.
std::unique_ptr<TBitmap> Glyph(int pictures = 1) {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetSize(6 * pictures, 4);
    TCanvas* c = bmp->GetCanvas();
    c->GetBrush()->SetColor(clLime);
    c->FillRect(TRect(0, 0, 6 * pictures, 4));
    for (int i = 0; i < pictures; ++i) {
        // The second picture (disabled) is all yellow where the first has
        // colour.
        const bool second = i == 1;
        c->SetPixel(6 * i + 1, 1, second ? clYellow : clBlue);
        c->SetPixel(6 * i + 2, 1, second ? clYellow : clBlue);
        c->SetPixel(6 * i + 4, 0, second ? clYellow : clRed);
    }
    return bmp;
}

// The first pixel of colour, scanning rows from the top.
bool FindColour(const CapturedImage& img, COLORREF colour, POINT& at) {
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (img.At(x, y) == colour) {
                at = POINT{x, y};
                return true;
            }
        }
    }
    return false;
}

bool HasColour(const CapturedImage& img, COLORREF colour) {
    POINT at;
    return FindColour(img, colour, at);
}

TEST_F(Buttons, BitBtnGlyphIsCentredAndTransparentAtItsBottomLeftColour) {
    auto form = PlainForm();
    auto* btn = AddControl<TBitBtn>(form.get(), "btn", TRect(10, 10, 70, 40));
    btn->SetGlyph(Glyph().get());
    form->Show();
    LayerTest::Pump();
    const CapturedImage img = LayerTest::Capture(btn->GetHandle());
    // Inside the one-pixel frame (58 x 28): centred as (58 - 6 + 1) / 2,
    // (28 - 4 + 1) / 2.
    POINT blue;
    ASSERT_TRUE(FindColour(img, RGB(0, 0, 255), blue));
    const POINT origin{blue.x - 1, blue.y - 1};
    EXPECT_EQ(origin.x, 1 + 26);
    EXPECT_EQ(origin.y, 1 + 12);
    EXPECT_EQ(img.At(origin.x + 2, origin.y + 1), RGB(0, 0, 255));
    EXPECT_EQ(img.At(origin.x + 4, origin.y), RGB(255, 0, 0));
    // Lime nowhere: the button's face shows through, inside the picture too.
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(img.At(origin.x, origin.y + 3), face);
    EXPECT_EQ(img.At(origin.x + 2, origin.y + 2), face);
    EXPECT_EQ(img.At(origin.x + 5, origin.y), face);
    EXPECT_FALSE(HasColour(img, RGB(0, 255, 0)));

    // Held down, the picture moves one pixel right and down.
    RawMouseInput(RawMouseKind::Press, POINT{50, 35}, 1);
    LayerTest::Pump();
    const CapturedImage pressed = LayerTest::Capture(btn->GetHandle());
    EXPECT_EQ(pressed.At(origin.x + 2, origin.y + 2), RGB(0, 0, 255));
    EXPECT_EQ(pressed.At(origin.x + 5, origin.y + 1), RGB(255, 0, 0));
    RawMouseInput(RawMouseKind::Release, POINT{50, 35}, 1);
    LayerTest::Pump();
}

TEST_F(Buttons, BitBtnLayoutMarginAndDisabledPictures) {
    auto form = PlainForm();
    auto* top = AddControl<TBitBtn>(form.get(), "top", TRect(10, 10, 70, 50));
    top->SetGlyph(Glyph().get());
    top->SetLayout(blGlyphTop);
    top->SetMargin(2);
    auto* right = AddControl<TBitBtn>(form.get(), "right", TRect(100, 10, 160, 50));
    right->SetGlyph(Glyph().get());
    right->SetLayout(blGlyphRight);
    right->SetMargin(3);
    auto* two = AddControl<TBitBtn>(form.get(), "two", TRect(200, 10, 260, 50));
    two->SetGlyph(Glyph(2).get());
    // Pictures that are not square are counted by hand.
    EXPECT_EQ(two->GetNumGlyphs(), 3);
    two->SetNumGlyphs(2);
    auto* one = AddControl<TBitBtn>(form.get(), "one", TRect(300, 10, 360, 50));
    one->SetGlyph(Glyph().get());
    form->Show();
    LayerTest::Pump();
    POINT blue;
    ASSERT_TRUE(FindColour(LayerTest::Capture(top->GetHandle()), RGB(0, 0, 255), blue));
    EXPECT_EQ(blue.y - 1, 1 + 2);
    ASSERT_TRUE(FindColour(LayerTest::Capture(right->GetHandle()), RGB(0, 0, 255), blue));
    EXPECT_EQ(blue.x - 1, 59 - 3 - 6);
    // The second of two pictures shows disabled.
    two->SetEnabled(false);
    one->SetEnabled(false);
    LayerTest::Pump();
    const CapturedImage disabled = LayerTest::Capture(two->GetHandle());
    EXPECT_TRUE(HasColour(disabled, RGB(255, 255, 0)));
    EXPECT_FALSE(HasColour(disabled, RGB(0, 0, 255)));
    // Square pictures side by side are counted, up to four.
    TBitmap squares;
    squares.SetSize(16, 8);
    one->SetGlyph(&squares);
    EXPECT_EQ(one->GetNumGlyphs(), 2);
    squares.SetSize(40, 8);
    one->SetGlyph(&squares);
    EXPECT_EQ(one->GetNumGlyphs(), 1);
    one->SetGlyph(Glyph().get());
    LayerTest::Pump();
    // With one picture the disabled glyph is its shape engraved.
    const CapturedImage engraved = LayerTest::Capture(one->GetHandle());
    EXPECT_FALSE(HasColour(engraved, RGB(0, 0, 255)));
    EXPECT_FALSE(HasColour(engraved, RGB(255, 0, 0)));
    const POINT origin{1 + 26, 1 + 17};
    EXPECT_EQ(engraved.At(origin.x + 1, origin.y + 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(engraved.At(origin.x + 5, origin.y + 1), GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(Buttons, BitBtnKindsGiveCaptionResultAndKeys) {
    struct Case {
        TBitBtnKind kind;
        const char* caption;
        TModalResult result;
        bool isDefault;
        bool isCancel;
    };
    const Case cases[] = {
        {bkOK, "OK", mrOk, true, false},
        {bkCancel, "Cancel", mrCancel, false, true},
        {bkYes, "&Yes", mrYes, true, false},
        {bkNo, "&No", mrNo, false, true},
        {bkAbort, "Abort", mrAbort, false, false},
        {bkRetry, "&Retry", mrRetry, false, false},
        {bkIgnore, "&Ignore", mrIgnore, false, false},
        {bkAll, "&All", mrAll, false, false},
        {bkHelp, "&Help", mrNone, false, false},
        {bkClose, "&Close", mrNone, false, false},
    };
    auto form = PlainForm();
    for (const Case& c : cases) {
        auto* b = AddControl<TBitBtn>(form.get(), "b", TRect(10, 10, 85, 35));
        b->SetKind(c.kind);
        EXPECT_EQ(b->GetCaption(), c.caption) << c.caption;
        EXPECT_EQ(b->GetModalResult(), c.result) << c.caption;
        EXPECT_EQ(b->GetDefault(), c.isDefault) << c.caption;
        EXPECT_EQ(b->GetCancel(), c.isCancel) << c.caption;
        EXPECT_FALSE(b->GetGlyph()->GetEmpty()) << c.caption;
        delete b;
    }
    // A click on an OK kind ends the dialog with OK; Return presses it.
    auto* ok = AddControl<TBitBtn>(form.get(), "ok", TRect(10, 10, 85, 35));
    ok->SetKind(bkOK);
    auto* help = AddControl<TBitBtn>(form.get(), "help", TRect(100, 10, 175, 35));
    help->SetKind(bkHelp);
    form->SetHelpContext(1750);
    static std::vector<int> contexts;
    contexts.clear();
    const THelpFunction previous = SetHelpFunction([](int context) {
        contexts.push_back(context);
        return true;
    });
    form->Show();
    LayerTest::Pump();
    RawKeyInput(true, VK_RETURN, 0, false, u"\r");
    RawKeyInput(false, VK_RETURN);
    LayerTest::Pump();
    EXPECT_EQ(form->GetModalResult(), mrOk);
    SendMessageA(help->GetHandle(), BM_CLICK, 0, 0);
    EXPECT_EQ(contexts, std::vector<int>{1750});
    SetHelpFunction(previous);
}

// ---------------------------------------------------------------------------
// Speed buttons

struct Speeds {
    std::unique_ptr<TForm> form = PlainForm();
    TPanel* other = AddControl<TPanel>(form.get(), "other", TRect(200, 100, 300, 150));
    std::vector<TSpeedButton*> group;
    TSpeedButton* elsewhere = AddControl<TSpeedButton>(other, "elsewhere", TRect(10, 10, 33, 32));
    std::vector<std::string> clicks;

    Speeds() {
        for (int i = 0; i < 3; ++i) {
            const std::string name = "s" + std::to_string(i);
            auto* b = AddControl<TSpeedButton>(form.get(), name.c_str(),
                                               TRect(10 + 30 * i, 10, 33 + 30 * i, 32));
            b->SetGroupIndex(1);
            group.push_back(b);
        }
        elsewhere->SetGroupIndex(1);
        for (TSpeedButton* b : {group[0], group[1], group[2], elsewhere}) {
            b->OnClick = [this, b](TObject*) { clicks.push_back(b->GetName().c_str()); };
        }
        form->Show();
        LayerTest::Pump();
    }

    void Click(TSpeedButton* b) {
        const TPoint p = b->ClientToScreen(TPoint(5, 5));
        RawMouseInput(RawMouseKind::Press, POINT{p.x, p.y}, 1);
        LayerTest::Pump();
        RawMouseInput(RawMouseKind::Release, POINT{p.x, p.y}, 1);
        LayerTest::Pump();
    }

    std::vector<bool> Downs() const {
        std::vector<bool> d;
        for (TSpeedButton* b : group) {
            d.push_back(b->GetDown());
        }
        d.push_back(elsewhere->GetDown());
        return d;
    }
};

TEST_F(Buttons, SpeedButtonDownReleasesItsGroupInItsParent) {
    Speeds s;
    s.elsewhere->SetDown(true);
    s.Click(s.group[0]);
    EXPECT_EQ(s.Downs(), (std::vector<bool>{true, false, false, true}));
    s.Click(s.group[1]);
    EXPECT_EQ(s.Downs(), (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(s.group[1]->GetState(), bsExclusive);
    EXPECT_EQ(s.group[0]->GetState(), bsUp);
    // Without AllowAllUp the last one stays down.
    s.Click(s.group[1]);
    EXPECT_TRUE(s.group[1]->GetDown());
    EXPECT_EQ(s.clicks, (std::vector<std::string>{"s0", "s1", "s1"}));
    // The program's Down releases the others and fires nothing.
    s.group[2]->SetDown(true);
    EXPECT_EQ(s.Downs(), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(s.clicks.size(), 3u);
    // AllowAllUp, shared by the group, lets the last one up.
    s.group[0]->SetAllowAllUp(true);
    s.Click(s.group[2]);
    EXPECT_EQ(s.Downs(), (std::vector<bool>{false, false, false, true}));
}

TEST_F(Buttons, SpeedButtonClickCountsOnlyWhenLetGoInside) {
    Speeds s;
    TSpeedButton* b = s.group[0];
    const TPoint p = b->ClientToScreen(TPoint(5, 5));
    RawMouseInput(RawMouseKind::Press, POINT{p.x, p.y}, 1);
    LayerTest::Pump();
    EXPECT_EQ(b->GetState(), bsDown);
    RawMouseInput(RawMouseKind::Move, POINT{p.x + 100, p.y});
    LayerTest::Pump();
    EXPECT_EQ(b->GetState(), bsUp);
    RawMouseInput(RawMouseKind::Release, POINT{p.x + 100, p.y}, 1);
    LayerTest::Pump();
    EXPECT_FALSE(b->GetDown());
    EXPECT_TRUE(s.clicks.empty());
    // Outside any group a click is a click, and the button comes back up.
    b->SetGroupIndex(0);
    s.Click(b);
    EXPECT_FALSE(b->GetDown());
    EXPECT_EQ(b->GetState(), bsUp);
    EXPECT_EQ(s.clicks, std::vector<std::string>{"s0"});
    // Leaving its group releases a button that was down.
    s.group[1]->SetDown(true);
    s.group[1]->SetGroupIndex(0);
    EXPECT_FALSE(s.group[1]->GetDown());
}

TEST_F(Buttons, SpeedButtonShowsItsStates) {
    auto form = PlainForm();
    form->SetColor(clWhite);
    auto* flat = AddControl<TSpeedButton>(form.get(), "flat", TRect(10, 10, 40, 40));
    flat->SetFlat(true);
    flat->SetColor(clWhite);
    auto* raised = AddControl<TSpeedButton>(form.get(), "raised", TRect(50, 10, 80, 40));
    raised->SetGroupIndex(3);
    raised->SetGlyph(Glyph().get());
    form->Show();
    LayerTest::Pump();
    const auto pixel = [&](int x, int y) { return LayerTest::Capture(form->GetHandle()).At(x, y); };
    // A flat button shows no frame until the mouse is over it.
    EXPECT_EQ(pixel(10, 10), RGB(255, 255, 255));
    RawMouseInput(RawMouseKind::Move, POINT{45, 45});
    LayerTest::Pump();
    EXPECT_EQ(pixel(10, 10), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(pixel(39, 39), GetSysColor(COLOR_BTNSHADOW));
    // Down, the face is checked and the glyph moves in by one pixel.
    POINT blue;
    ASSERT_TRUE(FindColour(LayerTest::Capture(form->GetHandle()), RGB(0, 0, 255), blue));
    raised->SetDown(true);
    LayerTest::Pump();
    const CapturedImage down = LayerTest::Capture(form->GetHandle());
    EXPECT_EQ(down.At(blue.x + 1, blue.y + 1), RGB(0, 0, 255));
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    EXPECT_TRUE(down.At(55, 15) == light || down.At(56, 15) == light);
}

} // namespace
