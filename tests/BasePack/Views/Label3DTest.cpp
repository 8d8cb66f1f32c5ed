// The 3-D label as a user sees it on a shown form: the copies each text
// style draws, disabled text, borders, turned text, and the link behaviour
// through the layer's mouse input and the scripted shell.

#include "BasePack/Views/Label3D.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Puts one label on a white form and compares its pixels, written as rows of characters, with
// pictures the tests build themselves. PlainCaption captures the undecorated caption, Composed
// lays shifted copies under it, and Shown captures the label as it really looks, so no glyph
// shapes have to be stored. Sizes are checked against text measured on a scratch bitmap. Mouse
// tests send input to the form's window and pump the layer before they look at state or recorded
// events. Shown reads from these two offsets, so a test may resize the label but must leave it at
// this corner.
constexpr int kLeft = 10;
constexpr int kTop = 10;

class Label3D : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TForm>(nullptr));
        // Shown takes label coordinates as coordinates in the captured form, so no border may
        // shift the client area.
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 300, 200);
        form_->SetColor(clWhite);
        form_->Show();
        // The form owns the label; label_ is a plain pointer that is valid only until TearDown
        // resets the form.
        label_ = new TLabel3D(form_.get());
        label_->SetParent(form_.get());
        label_->SetColor(clWhite);
        label_->GetFont()->SetColor(clBlack);
        label_->GetFont()->SetSize(20);
        label_->SetCaption("AgW");
        label_->SetLeft(kLeft);
        label_->SetTop(kTop);
        LayerTest::Pump();
    }
    void TearDown() override {
        // The form and the label it owns go first, so no window of the test is left when the layer
        // is reset.
        form_.reset();
        LayerTest::Reset();
    }

    // The label's pixels, row by row, each as its legend's character ('?'
    // for any other colour).
    std::vector<std::string> Shown(const std::map<TColor, char>& legend) {
        // Changes made just before the call are painted by this pump; without it the capture could
        // show the previous state.
        LayerTest::Pump();
        const CapturedImage image = LayerTest::Capture(form_->GetHandle());
        std::map<COLORREF, char> byValue;
        for (const auto& [colour, c] : legend) {
            // System colours such as clGrayText are resolved to the values found in the capture.
            // Two legend colours with the same value would share one entry, and the later one in
            // the map's order would win.
            byValue[ColorToRGB(colour)] = c;
        }
        std::vector<std::string> rows;
        for (int y = 0; y < label_->GetHeight(); ++y) {
            std::string row;
            for (int x = 0; x < label_->GetWidth(); ++x) {
                const auto it = byValue.find(image.At(kLeft + x, kTop + y));
                row += it == byValue.end() ? '?' : it->second;
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The caption's own pixels ('#') drawn plainly in black on white.
    std::vector<std::string> PlainCaption() {
        // The style stays at tsNone afterwards, so a caller that wants another one sets it after
        // this call.
        label_->SetTextStyle(tsNone);
        return Shown({{clWhite, '.'}, {clBlack, '#'}});
    }

    // The caption's unturned extent in the label's font.
    TSize FlatExtent() {
        // The bitmap only lends a canvas to measure on; its size has no bearing on the extent.
        TBitmap bmp;
        bmp.SetSize(4, 4);
        bmp.GetCanvas()->SetFont(label_->GetFont());
        return bmp.GetCanvas()->TextExtent(label_->GetCaption());
    }

    void MoveMouse(POINT p) {
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Move, p);
        LayerTest::Pump();
    }
    // Worked out afresh from the current bounds, in the form's client coordinates, so it still
    // hits the label after a resize.
    POINT OverLabel() const {
        return {label_->GetLeft() + label_->GetWidth() / 2,
                label_->GetTop() + label_->GetHeight() / 2};
    }
    void ClickLabel() {
        // Well apart from any earlier click, so that it is no double click.
        LayerTest::Advance(2000);
        const POINT p = OverLabel();
        MoveMouse(p);
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Press, p, 1);
        LayerTest::QtMouse(form_->GetHandle(), RawMouseKind::Release, p, 1);
        LayerTest::Pump();
    }

    std::unique_ptr<TForm> form_;
    TLabel3D* label_ = nullptr;
};

// One shifted copy of the caption: positive offsets go right and down, and the colour is a legend
// character.
struct Copy {
    int dx;
    int dy;
    char colour;
};

// What the label should show: the caption's pixels copied at each offset in
// turn, within the label, then the caption itself over them.
std::vector<std::string> Composed(const std::vector<std::string>& caption,
                                  const std::vector<Copy>& copies) {
    // The first row gives the width for all, so the caption needs at least one row and rows of
    // equal length.
    std::vector<std::string> rows(caption.size(), std::string(caption[0].size(), '.'));
    const int h = static_cast<int>(caption.size());
    const int w = static_cast<int>(caption[0].size());
    auto stamp = [&](int dx, int dy, char colour) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int tx = x + dx;
                const int ty = y + dy;
                // Pixels pushed over an edge are dropped, as the label clips them: in a label 70
                // wide, dx 2 takes x 69 to 71, which is skipped.
                if (caption[y][x] == '#' && tx >= 0 && ty >= 0 && tx < w && ty < h) {
                    rows[ty][tx] = colour;
                }
            }
        }
    };
    for (const Copy& c : copies) {
        stamp(c.dx, c.dy, c.colour);
    }
    // Stamped last because later stamps overwrite earlier ones, and the caption lies on top.
    stamp(0, 0, '#');
    return rows;
}

TEST_F(Label3D, EscapementIsBroughtIntoZeroTo360) {
    // The kept values are those reached by adding or subtracting 360 until the angle lies from 0
    // to 360, both ends included. So 725 goes over 365 to 5, and -725 over -365 and -5 to 355,
    // while 720 stops at 360 and -360 at 0.
    const std::pair<int, int> cases[] = {
        {-30, 330}, {725, 5}, {0, 0}, {360, 360}, {720, 360}, {-360, 0}, {-725, 355}, {90, 90},
    };
    for (const auto& [given, kept] : cases) {
        label_->SetEscapement(given);
        EXPECT_EQ(label_->GetEscapement(), kept) << given;
    }
}

TEST_F(Label3D, Paint) {
    // A raised caption by default, in Arial.
    EXPECT_EQ(label_->GetTextStyle(), tsRaised);
    EXPECT_EQ(label_->GetShift(), 1);
    EXPECT_EQ(label_->GetFont()->GetName(), "Arial");

    // Fixed bounds keep every capture the same size, so the plain caption taken once serves as the
    // base for each style.
    label_->SetAutoSize(false);
    label_->SetBounds(kLeft, kTop, 70, 40);
    const std::vector<std::string> caption = PlainCaption();
    // Composed without copies turns everything but '#' into '.', so equality shows there is no '?'
    // in the capture. With blended edge pixels the comparisons below would mean nothing.
    ASSERT_EQ(Composed(caption, {}), caption) << "the plain caption is black on white only";

    struct Case {
        const char* name;
        TTextStyle style;
        int shift;
        std::vector<Copy> copies; // 'r' the recess colour, 'R' the raise colour
    };
    // Each offset is the shift on one or both axes; the light raised and heavy recessed styles add
    // the same three negated, in the other colour. The order within a list counts, since a later
    // copy covers an earlier one where they overlap.
    const Case cases[] = {
        {"shadow, shift 2", tsShadow, 2, {{2, 2, 'r'}}},
        {"raised", tsRaised, 1, {{1, 1, 'r'}, {1, 0, 'r'}, {0, 1, 'r'}}},
        {"light raised",
         tsLightRaised,
         1,
         {{1, 1, 'r'}, {1, 0, 'r'}, {0, 1, 'r'}, {-1, -1, 'R'}, {-1, 0, 'R'}, {0, -1, 'R'}}},
        {"recessed", tsRecessed, 1, {{1, 1, 'R'}, {1, 0, 'R'}, {0, 1, 'R'}}},
        {"heavy recessed, shift 2",
         tsHeavyRecessed,
         2,
         {{2, 2, 'R'}, {2, 0, 'R'}, {0, 2, 'R'}, {-2, -2, 'r'}, {-2, 0, 'r'}, {0, -2, 'r'}}},
    };
    // The recess colour comes first and the raise colour second, matching 'r' and 'R' in the
    // legend below.
    label_->SetColorRR(clBlue, clLime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        label_->SetTextStyle(c.style);
        label_->SetShift(c.shift);
        EXPECT_EQ(Shown({{clWhite, '.'}, {clBlack, '#'}, {clBlue, 'r'}, {clLime, 'R'}}),
                  Composed(caption, c.copies));
    }
}

// A new label is in Arial whatever its parent's font, and sizes itself to
// its caption in that face.
TEST_F(Label3D, ANewLabelKeepsItsOwnFaceInAParentOfAnotherFont) {
    // Face and size both differ from the label's own, so a font taken over from the parent would
    // show in the name and in the measured size.
    form_->GetFont()->SetName("Times New Roman");
    form_->GetFont()->SetSize(18);
    auto* label = new TLabel3D(form_.get());
    EXPECT_EQ(label->GetFont()->GetName(), "Arial");
    label->SetParent(form_.get());
    label->SetCaption("Level");
    EXPECT_EQ(label->GetFont()->GetName(), "Arial");
    EXPECT_FALSE(label->GetParentFont());
    // Only the name is set, so the extent also checks that the label kept the default size and not
    // the parent's 18.
    TFont arial;
    arial.SetName("Arial");
    TBitmap bmp;
    bmp.SetSize(4, 4);
    bmp.GetCanvas()->SetFont(&arial);
    const TSize extent = bmp.GetCanvas()->TextExtent("Level");
    // The box is exactly the text's extent; the copies of the default raised style get no extra
    // room.
    EXPECT_EQ(label->GetWidth(), extent.cx);
    EXPECT_EQ(label->GetHeight(), extent.cy);
}

TEST_F(Label3D, DisabledTextIsGrey) {
    const std::vector<std::string> caption = PlainCaption();
    label_->SetEnabled(false);
    // Grey stands for '#' here, so the picture equals the enabled one only if the same pixels are
    // inked and just their colour has changed.
    const std::map<TColor, char> legend{{clWhite, '.'}, {clGrayText, '#'}};
    EXPECT_EQ(Shown(legend), caption);
    // The copies keep their colours; only the caption turns grey.
    label_->SetTextStyle(tsShadow);
    label_->SetRecessColor(clBlue);
    EXPECT_EQ(Shown({{clWhite, '.'}, {clGrayText, '#'}, {clBlue, 'r'}}),
              Composed(caption, {{1, 1, 'r'}}));
}

TEST_F(Label3D, Borders) {
    label_->SetTextStyle(tsNone);
    // With no caption, whatever differs from the background must come from the border.
    label_->SetCaption("");
    label_->SetAutoSize(false);
    label_->SetBounds(kLeft, kTop, 40, 20);
    label_->SetBorder(true);
    label_->SetBorderColor(clRed);
    struct Case {
        const char* name;
        TBorderType type;
        char topLeft;
        char bottomRight;
    };
    const Case cases[] = {
        {"a rectangle in the border colour", btDefault, 'R', 'R'},
        {"recessed: grey above and left, white below and right", btRecessed, 'g', '.'},
        {"raised: white above and left, grey below and right", btRaised, '.', 'g'},
    };
    // Drawn on the label's own colour, so a white edge shows against it.
    label_->SetColor(clYellow);
    const std::map<TColor, char> legend{
        {clYellow, 'y'}, {clWhite, '.'}, {clRed, 'R'}, {static_cast<TColor>(0x808080), 'g'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        label_->SetBorderType(c.type);
        const std::vector<std::string> rows = Shown(legend);
        const int w = label_->GetWidth();
        const int h = label_->GetHeight();
        // The corners are left out: in a two-coloured border each belongs to two edges, and the
        // test does not fix which colour wins.
        for (int x = 1; x < w - 1; ++x) {
            EXPECT_EQ(rows[0][x], c.topLeft) << "top, x " << x;
            EXPECT_EQ(rows[h - 1][x], c.bottomRight) << "bottom, x " << x;
        }
        for (int y = 1; y < h - 1; ++y) {
            EXPECT_EQ(rows[y][0], c.topLeft) << "left, y " << y;
            EXPECT_EQ(rows[y][w - 1], c.bottomRight) << "right, y " << y;
        }
        // Inside, only the label's colour.
        EXPECT_EQ(rows[h / 2].substr(1, w - 2), std::string(w - 2, 'y'));
    }
    // No border without a width, nor with Border off.
    label_->SetBorderWidth(0);
    EXPECT_EQ(Shown(legend)[0], std::string(label_->GetWidth(), 'y'));
    // The width is restored first, so that Border alone is what hides the edge in the last check.
    label_->SetBorderWidth(1);
    label_->SetBorder(false);
    EXPECT_EQ(Shown(legend)[0], std::string(label_->GetWidth(), 'y'));
}

TEST_F(Label3D, ATurnedAutoSizeLabelTakesTheTurnedBox) {
    label_->SetTextStyle(tsNone);
    const TSize flat = FlatExtent();
    // A caption as high as it is wide would hide a missing swap of the sides.
    ASSERT_GT(flat.cx, flat.cy);
    EXPECT_EQ(label_->GetWidth(), flat.cx);
    EXPECT_EQ(label_->GetHeight(), flat.cy);

    label_->SetEscapement(90);
    EXPECT_EQ(label_->GetWidth(), flat.cy);
    EXPECT_EQ(label_->GetHeight(), flat.cx);
    // Turning back must give the flat size again, which shows that the box is derived from the
    // text and not from the previous box.
    label_->SetEscapement(0);
    EXPECT_EQ(label_->GetWidth(), flat.cx);
    EXPECT_EQ(label_->GetHeight(), flat.cy);
}

TEST_F(Label3D, TurnedTextLiesInsideItsBoxAtEveryQuadrant) {
    label_->SetTextStyle(tsNone);
    label_->SetCaption("Wide");
    auto inkOf = [this] {
        int n = 0;
        for (const std::string& row : Shown({{clWhite, '.'}, {clBlack, '#'}})) {
            n += static_cast<int>(std::count(row.begin(), row.end(), '#'));
        }
        return n;
    };
    const int flat = inkOf();
    // Enough ink that a few pixels of difference between angles cannot decide the result.
    ASSERT_GT(flat, 100);
    // A start point in the wrong place of the box would cut much of the
    // text away at the label's edges; turned, it keeps about its ink.
    for (int angle : {30, 90, 120, 180, 225, 270, 300, 360}) {
        SCOPED_TRACE(angle);
        label_->SetEscapement(angle);
        const int ink = inkOf();
        // Rasterising at an angle changes the pixel count a little, hence a band: 200 flat pixels
        // allow 161 to 249.
        EXPECT_GT(ink, flat * 4 / 5);
        EXPECT_LT(ink, flat * 5 / 4);
    }
}

TEST_F(Label3D, TurnedTextWithoutAutoSizeFollowsTheAlignment) {
    label_->SetTextStyle(tsNone);
    label_->SetCaption("Wide");
    const TSize flat = FlatExtent();
    label_->SetAutoSize(false);
    label_->SetBounds(kLeft, kTop, 120, 120);
    label_->SetEscapement(90);
    auto inkBox = [this] {
        const std::vector<std::string> rows = Shown({{clWhite, '.'}, {clBlack, '#'}});
        // Starts inside out so that the first ink pixel sets all four sides. Without ink Right
        // stays -1, which the assertion on the left-aligned box catches. Right and Bottom are
        // exclusive.
        TRect box(1000, 1000, -1, -1);
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
                if (rows[y][x] == '#') {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
            }
        }
        return box;
    };
    // Turned by 90 degrees the text's box is cy wide and cx high: left
    // alignment puts it at the corner, centring moves it by half the room
    // left, right alignment by all of it.
    const TRect left = inkBox();
    ASSERT_GT(left.Right, 0);
    EXPECT_LE(left.Right, flat.cy);
    EXPECT_LE(left.Bottom, flat.cx);
    struct Case {
        const char* name;
        TAlignment alignment;
        int divisor; // of the room left
    };
    const Case cases[] = {{"centred", taCenter, 2}, {"right", taRightJustify, 1}};
    for (const auto& [name, alignment, divisor] : cases) {
        SCOPED_TRACE(name);
        label_->SetAlignment(alignment);
        const TRect moved = inkBox();
        // Comparing with the left-aligned ink cancels the blank margin between ink and text box.
        // With cy 30 the room is 90, so centring moves the ink by 45 and right alignment by 90.
        // The alignment acts on the vertical room as well.
        EXPECT_EQ(moved.Left - left.Left, (120 - flat.cy) / divisor);
        EXPECT_EQ(moved.Top - left.Top, (120 - flat.cx) / divisor);
        EXPECT_EQ(moved.Width(), left.Width());
        EXPECT_EQ(moved.Height(), left.Height());
    }
}

TEST_F(Label3D, Link) {
    auto shell = std::dynamic_pointer_cast<ScriptedShell>(GetShellService());
    ASSERT_NE(shell, nullptr);
    label_->SetTextStyle(tsNone);
    label_->GetFont()->SetColor(clNavy);
    std::vector<std::string> events;
    label_->OnMouseEnter = [&](TObject*) { events.push_back("enter"); };
    label_->OnMouseExit = [&](TObject*) { events.push_back("exit"); };
    label_->OnClick = [&](TObject*) {
        // Noting how many addresses were opened by then makes the order visible: the shell must be
        // called before OnClick.
        events.push_back("click after " + std::to_string(shell->opened.size()) + " opened");
    };

    struct Case {
        const char* name;
        TLabelStyle style;
        const char* address;
        std::vector<AnsiString> opened;
        bool underlines;
    };
    const Case cases[] = {
        {"mail", lsEMailAddress, "someone@example.org", {"mailto:someone@example.org"}, true},
        {"web", lsWWWAddress, "https://example.org/a", {"https://example.org/a"}, true},
        {"a link without an address clicks plainly", lsWWWAddress, "", {}, true},
        {"a plain label keeps its address to itself", lsDefault, "https://example.org", {}, false},
    };
    const std::map<TColor, char> legend{{clWhite, '.'}, {clNavy, 'n'}, {clRed, 'h'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        label_->SetLabelStyle(c.style);
        label_->SetAddress(c.address);
        shell->opened.clear();
        events.clear();
        const std::string away = c.underlines ? "h" : "n";

        MoveMouse(OverLabel());
        EXPECT_EQ(label_->GetFont()->GetStyle().Contains(fsUnderline), c.underlines);
        EXPECT_EQ(label_->GetFont()->GetColor(), c.underlines ? clRed : clNavy);
        EXPECT_EQ(label_->GetCursor(), c.underlines ? crHandPoint : crDefault);
        // The label repaints in the hover colour.
        std::vector<std::string> rows = Shown(legend);
        std::string ink;
        for (const std::string& row : rows) {
            ink += row;
        }
        // No pixel may keep the other colour, and the next check demands some ink, so an empty
        // label cannot pass.
        EXPECT_EQ(ink.find(c.underlines ? 'n' : 'h'), std::string::npos);
        EXPECT_NE(ink.find(c.underlines ? 'h' : 'n'), std::string::npos);

        ClickLabel();
        EXPECT_EQ(shell->opened, c.opened);

        // A point on the form well clear of the label, so that the mouse leaves it.
        MoveMouse(POINT{250, 150});
        EXPECT_FALSE(label_->GetFont()->GetStyle().Contains(fsUnderline));
        EXPECT_EQ(label_->GetFont()->GetColor(), clNavy);
        EXPECT_EQ(label_->GetCursor(), crDefault);
        const std::string clicked = "click after " + std::to_string(c.opened.size()) + " opened";
        // ClickLabel moves over the label once more, yet only one enter may be recorded.
        EXPECT_EQ(events, (std::vector<std::string>{"enter", clicked, "exit"}));
    }
}

// A shell whose opening fails with an exception.
class FailingShell : public ShellService {
public:
    bool Open(const AnsiString&) override { throw Exception("no opener"); }
};

TEST_F(Label3D, AFailingShellStillLeadsToThePlainClick) {
    ServiceScope<ShellService, SetShellService> scope(std::make_shared<FailingShell>());
    label_->SetLabelStyle(lsWWWAddress);
    label_->SetAddress("https://example.org");
    int clicks = 0;
    label_->OnClick = [&](TObject*) { ++clicks; };
    // Click is called directly, so that the exception arrives here and not in the layer's input
    // handling.
    EXPECT_THROW(label_->Click(), Exception);
    // OnClick has run exactly once although the exception still reaches the caller.
    EXPECT_EQ(clicks, 1);
    // The link cursor is in place after the failure, though this test moves no mouse.
    EXPECT_EQ(label_->GetCursor(), crHandPoint);
}

} // namespace
