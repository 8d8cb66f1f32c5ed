// The static item and the large button: automatic and fixed sizes, clamps,
// which changes repaint and which re-lay the bar out, clicks, selection and
// accelerators, the choice of the large or hot image, the glyph's place by
// layout and orientation, and the large button's menu look.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"
#include "bars/Qbbarextitems.h"

#include "platform/gui/Forms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A colour as decimal channels, so that a failed comparison prints readable values: RGB(255, 0, 0)
// becomes "255,0,0".
std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

// Takes a COLOR_ index, not a colour, and reads the system colour at the time of the call.
// Expected edge and text colours thus follow the colours set on the machine.
std::string Sys(int index) {
    return Rgb(GetSysColor(index));
}

// A static item whose control may be 0 pixels wide, as a progress bar's.
class TZeroStatic : public TqbBarStatic {
public:
    explicit TZeroStatic(TComponent* owner) : TqbBarStatic(owner) {}
};
class TZeroStaticControl : public TqbBarStaticControl {
public:
    explicit TZeroStaticControl(TqbBarItemLink* link) : TqbBarStaticControl(link) {}
    // The sizing in the base control asks this. With neither caption nor image an ordinary static
    // falls back to one button's size, while this one keeps just its indents and border; the end
    // of the Sizes test compares them.
    bool CanHaveZeroSize() override { return true; }
};

// The row window counting what reaches it: re-layouts and item paints.
class CountingRow : public TqbTestRowBar {
public:
    explicit CountingRow(TComponent* owner) : TqbTestRowBar(owner) {}
    int relayouts = 0;
    int paints = 0;
    // Counts and then forwards, so the bar is still really laid out. The fixture's Add calls this
    // too, hence tests set the counter to 0 just before the change they measure.
    void RepaintBar() override {
        ++relayouts;
        TqbTestRowBar::RepaintBar();
    }
    // Counted apart from re-layouts, so a test can tell a change that merely redraws the item from
    // one that moves or resizes it.
    void PaintItem(TqbBarItemControl* control) override {
        ++paints;
        TqbTestRowBar::PaintItem(control);
    }
};

// A bitmap of w x h in one colour, its bottom-left pixel (the transparent
// colour) white.
void FillGlyph(TBitmap& bitmap, int w, int h, TColor colour) {
    // The size must be set before the canvas is filled, as there are no pixels to paint on before
    // that.
    bitmap.SetWidth(w);
    bitmap.SetHeight(h);
    bitmap.GetCanvas()->GetBrush()->SetColor(colour);
    bitmap.GetCanvas()->FillRect(TRect(0, 0, w, h));
    // Comes after the fill, which would cover it. The white corner does not shrink the box InkBox
    // finds: in a 12 x 10 glyph pixel (0, 9) is white, but column 0 has colour in rows 0 to 8 and
    // row 9 in columns 1 to 11.
    bitmap.GetCanvas()->SetPixel(0, h - 1, clWhite);
}

// An image list of two w x h images, both red.
TImageList* RedImages(TComponent* owner, int w, int h) {
    // The owner frees the list, so callers keep a plain pointer. Indices 0 and 1 are valid; tests
    // use 5 and 7 as indices outside the list.
    auto* images = new TImageList(owner);
    images->SetWidth(w);
    images->SetHeight(h);
    TBitmap bitmap;
    FillGlyph(bitmap, w, h, TColor(RGB(255, 0, 0)));
    images->Add(&bitmap, nullptr);
    images->Add(&bitmap, nullptr);
    return images;
}

// The bounding box of the pixels of that colour within r of the image, in
// r's coordinates; empty when there are none.
TRect InkBox(const CapturedImage& shot, const TRect& r, COLORREF colour) {
    // Starts inside out, so the first matching pixel sets all four sides through min and max.
    TRect box(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Left; x < r.Right; ++x) {
            // The match is exact: a pixel blended with its background, as at the edge of smoothed
            // text, does not count as ink.
            if (shot.At(x, y) == colour) {
                box.Left = std::min(box.Left, x - r.Left);
                box.Top = std::min(box.Top, y - r.Top);
                // Right and Bottom lie one past the last pixel, so Width() and Height() are pixel
                // counts. A single pixel at offset (3, 2) gives the box (3, 2, 4, 3).
                box.Right = std::max(box.Right, x - r.Left + 1);
                box.Bottom = std::max(box.Bottom, y - r.Top + 1);
            }
        }
    }
    // The four sides are set together, so an untouched Left means no pixel matched. Returning an
    // empty rectangle instead of the inside-out one lets callers test IsEmpty().
    return box.Left == INT32_MAX ? TRect() : box;
}

// A form with a manager, the row window at (10, 10) showing a link
// collection of the manager's own, and the two item classes registered.
class ExtRow : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(20, 20, 600, 400);
        manager_ = new TqbBarManager(form_);
        // The classes are registered before any item is added, since the registry is what pairs an
        // item class with the control class that shows it.
        Register<TqbBarStatic, TqbBarStaticControl>("TqbBarStatic", "TqbBarStaticControl");
        Register<TqbBarLargeButton, TqbBarLargeButtonControl>("TqbBarLargeButton",
                                                              "TqbBarLargeButtonControl");
        Register<TZeroStatic, TZeroStaticControl>("TZeroStatic", "TZeroStaticControl");
        links_ = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
        row_ = new CountingRow(manager_);
        row_->SetParent(form_);
        row_->SetBounds(10, 10, 580, 80);
        row_->SetVisible(true);
        form_->Show();
        row_->HandleNeeded();
        // The row gets a plain pointer while links_ keeps the ownership, so the row must not
        // outlive the collection.
        row_->ShowLinks(links_.get());
        LayerTest::Pump();
    }

    // Takes things down in the reverse order of use: the row before the links it shows, the links
    // before the form, whose deletion also deletes the manager and the items it owns. The classes
    // are unregistered after that, when no item of them is left.
    void TearDown() override {
        const TqbLifeToken rowAlive(row_);
        if (rowAlive.Alive()) {
            delete row_;
        }
        links_.reset();
        delete form_;
        for (auto it = registered_.rbegin(); it != registered_.rend(); ++it) {
            qbBarUnregisterItem(*it);
        }
        LayerTest::Reset();
    }

    // Registers the pair unless the unit's start-up did.
    template <class T, class C> void Register(const char* name, const char* controlName) {
        // Looks the item class up by its type and remembers just the names added here. TearDown
        // therefore leaves alone what was registered before the test, and later tests still find
        // it.
        if (!qbBarItemControlClassOf(typeid(T))) {
            qbBarRegisterItem(qbItemClassOf<T>(name), qbItemControlClassOf<C>(controlName), true);
            registered_.push_back(qbItemClassOf<T>(name));
        }
    }

    // The form owns the item and links_ owns the link. The explicit RepaintBar lays the row out at
    // once, so the caller can ask for the item's control, size and rectangle straight away.
    template <class T> T* Add(const char* caption) {
        auto* item = new T(form_);
        item->SetCaption(caption);
        links_->Add()->SetItem(item);
        row_->RepaintBar();
        return item;
    }

    // Gives the first link showing the item, or null when there is none. ControlOf, SizeOf and
    // ScreenCentre use the result unchecked, so they are for items that are still in links_.
    TqbBarItemLink* LinkOf(TqbBarItem* item) {
        for (int i = 0; i < links_->GetCount(); ++i) {
            if (links_->GetItem(i)->GetItem() == item) {
                return links_->GetItem(i);
            }
        }
        return nullptr;
    }
    TqbBarItemControl* ControlOf(TqbBarItem* item) { return LinkOf(item)->GetControl(); }
    // Reads the control on the bar, not the item's own width and height, where 0 stands for an
    // automatic size.
    TSize SizeOf(TqbBarItem* item) {
        TqbBarItemControl* c = ControlOf(item);
        return TSize(c->GetWidth(), c->GetHeight());
    }
    // Repaints and pumps first, so the picture shows the current state and not an older paint. Its
    // pixels are in the row's client coordinates, the same as GetItemRect, so an item's rectangle
    // can index it directly.
    CapturedImage Shot() {
        row_->Repaint();
        LayerTest::Pump();
        return LayerTest::Capture(row_->GetHandle());
    }

    // Item rectangles are in client coordinates and the raw mouse input takes screen points, hence
    // the conversion.
    POINT ScreenCentre(TqbBarItem* item) {
        const TRect r = LinkOf(item)->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ClientToScreen(row_->GetHandle(), &p);
        return p;
    }
    void ClickOn(TqbBarItem* item) {
        // Puts time between two clicks on the same spot, which could otherwise count as a double
        // click.
        LayerTest::Advance(1000);
        const POINT p = ScreenCentre(item);
        // The move comes first so that the row sees the mouse over the item before the press.
        // Pumping after each step lets it be handled before the next one is sent.
        for (RawMouseKind kind : {RawMouseKind::Move, RawMouseKind::Press, RawMouseKind::Release}) {
            RawMouseInput(kind, p, 0);
            LayerTest::Pump();
        }
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::unique_ptr<TqbBarItemLinks> links_;
    CountingRow* row_ = nullptr;
    // Holds just the item classes this fixture registered itself, in order; TearDown walks it
    // backwards.
    std::vector<TqbBarItemClass> registered_;
};

// ---------------------------------------------------------------------------
// The static item

using BarsStatic = ExtRow;

// The sizes are built from parts. A caption takes its text width plus half the text size, and the
// text size less 3 in height: a text height of 13 gives ts = 19, so tw + 9 by 16. A lowered or
// raised border adds 1 pixel at each side, a bump or etched one 2.
TEST_F(BarsStatic, Sizes) {
    TBitmap glyph;
    FillGlyph(glyph, 16, 16, TColor(RGB(0, 0, 255)));
    TCanvas* canvas = row_->GetCanvas();
    const int ts = row_->GetTextHeight();
    const int bw = manager_->GetButtonWidth();
    const int bh = manager_->GetButtonHeight();
    // Measured without the "&" of the caption used below, as the accelerator mark takes no room.
    const int tw = canvas->TextWidth("Ready");
    ASSERT_GT(tw, 0);
    ASSERT_EQ(ts, canvas->TextHeight("0") + 6);

    const struct {
        const char* name;
        std::function<void(TqbBarStatic*)> setUp;
        int width;
        int height;
    } rows[] = {
        {"caption", [](TqbBarStatic*) {}, tw + ts / 2, ts - 3},
        {"caption, lowered border", [](TqbBarStatic* s) { s->SetBorderStyle(sbsLowered); },
         tw + ts / 2 + 2, ts - 3 + 2},
        {"caption, bump border", [](TqbBarStatic* s) { s->SetBorderStyle(sbsBump); },
         tw + ts / 2 + 4, ts - 3 + 4},
        {"caption, indents 3 and 5",
         [](TqbBarStatic* s) {
             // Indents count in full, 3 + 5 = 8, and in the width alone; the height stays that of
             // the plain caption.
             s->SetLeftIndent(3);
             s->SetRightIndent(5);
         },
         tw + ts / 2 + 8, ts - 3},
        {"neither caption nor image: one button", [](TqbBarStatic* s) { s->SetShowCaption(false); },
         bw, bh},
        {"glyph and caption", [&](TqbBarStatic* s) { s->SetGlyph(&glyph); }, tw + bw + 4,
         std::max(bh, ts - 3)},
        {"glyph only, etched",
         [&](TqbBarStatic* s) {
             // A glyph without caption takes one button's size, here widened by the 2 pixels of
             // the etched border at each side.
             s->SetGlyph(&glyph);
             s->SetShowCaption(false);
             s->SetBorderStyle(sbsEtched);
         },
         bw + 4, bh + 4},
        {"fixed width holds the border",
         [](TqbBarStatic* s) {
             // A fixed width is the outer one: it stays 50 with the border on. The height is still
             // automatic and grows by the border's 2 pixels.
             s->SetWidth(50);
             s->SetBorderStyle(sbsRaised);
         },
         50, ts - 3 + 2},
        {"fixed height", [](TqbBarStatic* s) { s->SetHeight(30); }, tw + ts / 2, 30},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* item = Add<TqbBarStatic>("&Ready");
        // The item is already on the bar when it is changed, and its size is read with no pump
        // between, so the new size must be there as soon as the setter returns.
        row.setUp(item);
        EXPECT_EQ(SizeOf(item), TSize(row.width, row.height));
    }

    // Only a control that may have zero size (the progress bar's) shrinks
    // to its indents and border without caption and image.
    auto* zero = Add<TZeroStatic>("Ready");
    // With caption and image gone the width is the left indent of 2 plus the lowered border's 2,
    // so 4 pixels. The height keeps the text row and the border.
    zero->SetShowCaption(false);
    zero->SetLeftIndent(2);
    zero->SetBorderStyle(sbsLowered);
    EXPECT_EQ(SizeOf(zero), TSize(2 + 2, ts - 3 + 2));
    // Showing the caption again brings back the full text width on top of the same 4 pixels.
    zero->SetShowCaption(true);
    EXPECT_EQ(SizeOf(zero), TSize(tw + ts / 2 + 2 + 2, ts - 3 + 2));
}

// Each size is held within 0 to 600: values below become 0 and values above become 600.
TEST_F(BarsStatic, SizeValuesClamp) {
    auto* item = Add<TqbBarStatic>("Ready");
    const struct {
        const char* name;
        int index;
        int value;
        int stored;
    } rows[] = {
        {"negative width", TqbBarStatic::siWidth, -5, 0},
        {"large width", TqbBarStatic::siWidth, 1000, 600},
        {"negative height", TqbBarStatic::siHeight, -5, 0},
        {"large height", TqbBarStatic::siHeight, 1000, 600},
        {"largest left indent kept", TqbBarStatic::siLeftIndent, 600, 600},
        {"negative right indent", TqbBarStatic::siRightIndent, -1, 0},
        {"large left indent", TqbBarStatic::siLeftIndent, 601, 600},
    };
    for (const auto& row : rows) {
        // A value that no row expects goes in first. Without it a setter that ignored -5 could
        // still pass, because 0 might already be stored.
        item->SetSizeValue(row.index, 17);
        item->SetSizeValue(row.index, row.value);
        EXPECT_EQ(item->GetSizeValue(row.index), row.stored) << row.name;
    }
    // Indices 0 and 5 name no size; reading them gives 0 instead of failing.
    EXPECT_EQ(item->GetSizeValue(0), 0);
    EXPECT_EQ(item->GetSizeValue(5), 0);
    item->SetSizeValue(5, 40); // no such size: nothing changes
    EXPECT_EQ(item->GetSizeValue(5), 0);
}

// A border change needs a new layout unless both dimensions are fixed, since it alters whichever
// is automatic. A caption change needs it just while the width is automatic. Indents and glyphs
// re-lay the bar out here, the glyph even at a fixed size, and alignment merely repaints.
TEST_F(BarsStatic, RepaintOrRelayout) {
    auto* item = Add<TqbBarStatic>("Ready");
    TBitmap glyph;
    FillGlyph(glyph, 16, 16, TColor(RGB(0, 0, 255)));
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> change;
        bool relayout;
    } rows[] = {
        {"border, automatic size", [] {}, [&] { item->SetBorderStyle(sbsEtched); }, true},
        {"border, only the width fixed", [&] { item->SetWidth(60); },
         [&] { item->SetBorderStyle(sbsEtched); }, true},
        {"border, fixed size",
         [&] {
             item->SetWidth(60);
             item->SetHeight(20);
         },
         [&] { item->SetBorderStyle(sbsEtched); }, false},
        {"caption, automatic width", [] {}, [&] { item->SetCaption("Busy now"); }, true},
        {"caption, fixed width", [&] { item->SetWidth(60); }, [&] { item->SetCaption("Busy now"); },
         false},
        {"alignment", [] {}, [&] { item->SetAlignment(taLeftJustify); }, false},
        {"indent", [] {}, [&] { item->SetLeftIndent(4); }, true},
        {"glyph, fixed size",
         [&] {
             item->SetWidth(60);
             item->SetHeight(20);
         },
         [&] { item->SetGlyph(&glyph); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same state, as the item is shared and keeps what the last row
        // did to it. A width or height of 0 makes that dimension automatic again.
        item->SetWidth(0);
        item->SetHeight(0);
        item->SetBorderStyle(sbsNone);
        item->SetCaption("Ready");
        item->SetAlignment(taCenter);
        item->SetLeftIndent(0);
        item->SetGlyph(nullptr);
        row.setUp();
        // Lets the work caused by the reset and the row's own set-up finish before the counters
        // are cleared, so that none of it is counted for the change under test.
        LayerTest::Pump();
        row_->relayouts = 0;
        row_->paints = 0;
        row.change();
        // Asks whether a re-layout happened, not how many: one change may cause several.
        EXPECT_EQ(row_->relayouts > 0, row.relayout);
        if (!row.relayout) {
            EXPECT_GT(row_->paints, 0) << "the item is repainted";
        }
    }
}

// The static starts with clicks not allowed. AllowClick decides both whether OnClick fires and
// whether a click closes a menu, but it never gives the caption's "&" an accelerator.
TEST_F(BarsStatic, ClicksAndKeys) {
    auto* item = Add<TqbBarStatic>("&Ready");
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    TqbBarItemControl* control = ControlOf(item);

    // A static caption is not a command: no click, no selection, and no
    // accelerator from its caption.
    ClickOn(item);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(control->IsDestroyOnClick()) << "a menu stays open";
    // The click moved the mouse over the item first, so this also shows that hovering does not
    // select it.
    EXPECT_NE(row_->GetSelectedItem(), control);
    EXPECT_FALSE(item->HasAccel(LinkOf(item)));

    item->SetAllowClick(true);
    ClickOn(item);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(control->IsDestroyOnClick());
    EXPECT_FALSE(item->HasAccel(LinkOf(item)));

    // While customising it can be selected, to be moved or deleted.
    item->SetAllowClick(false);
    EXPECT_FALSE(control->CanSelect());
    manager_->Customizing(true);
    // The control is looked up afresh, so the check does not depend on the old one surviving the
    // switch to customising.
    EXPECT_TRUE(ControlOf(item)->CanSelect());
    manager_->Customizing(false);
}

// With a left indent of 4, a right one of 3 and a border 1 pixel wide, columns Left to Left + 3
// are blank and Left + 4 is the edge. On the other side Right - 4 is the edge and Right - 3 to
// Right - 1 are blank.
TEST_F(BarsStatic, Paint) {
    auto* item = Add<TqbBarStatic>("Ready");
    item->SetLeftIndent(4);
    item->SetRightIndent(3);
    item->SetBorderStyle(sbsLowered);
    CapturedImage shot = Shot();
    TRect r = LinkOf(item)->GetItemRect();
    int mid = (r.Top + r.Bottom) / 2;
    // The background is sampled from the indent itself, so the test need not know which colour the
    // bar is painted in.
    const std::string background = Rgb(shot.At(r.Left, mid));
    EXPECT_EQ(Rgb(shot.At(r.Left + 3, mid)), background) << "the left indent is blank";
    EXPECT_EQ(Rgb(shot.At(r.Right - 3, mid)), background) << "the right indent is blank";
    // The sunken edge inside the indents: shadow on the left, highlight on
    // the right.
    EXPECT_EQ(Rgb(shot.At(r.Left + 4, mid)), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(shot.At(r.Right - 4, mid)), Sys(COLOR_BTNHIGHLIGHT));

    // The caption centred; left-aligned it starts a quarter of the text
    // size inside the border.
    item->SetWidth(100);
    shot = Shot();
    const TRect wide = LinkOf(item)->GetItemRect();
    // Leaves out the indents and the border: 4 + 1 at the left, 3 + 1 at the right and 1 at top
    // and bottom. The boxes found are relative to this rectangle, so Left is the distance from the
    // border.
    const TRect inside(wide.Left + 5, wide.Top + 1, wide.Right - 4, wide.Bottom - 1);
    const TRect centred = InkBox(shot, inside, GetSysColor(COLOR_BTNTEXT));
    ASSERT_FALSE(centred.IsEmpty()) << "the caption shows";
    item->SetAlignment(taLeftJustify);
    shot = Shot();
    const TRect left = InkBox(shot, inside, GetSysColor(COLOR_BTNTEXT));
    ASSERT_FALSE(left.IsEmpty());
    EXPECT_LT(left.Left, centred.Left);
    // Half the extra width of an automatic caption lies on each side, hence a quarter of the text
    // size. One more pixel is allowed because a letter's ink may start a little inside its cell:
    // with a text size of 19 the first ink is at 4 or 5.
    EXPECT_GE(left.Left, row_->GetTextHeight() / 4);
    EXPECT_LE(left.Left, row_->GetTextHeight() / 4 + 1);

    // In the flat style the border is framed in the shadow colour all round.
    r = wide;
    mid = (r.Top + r.Bottom) / 2;
    manager_->SetStyle(bmsFlat);
    shot = Shot();
    EXPECT_EQ(Rgb(shot.At(r.Left + 4, mid)), Sys(COLOR_BTNSHADOW));
    EXPECT_EQ(Rgb(shot.At(r.Right - 4, mid)), Sys(COLOR_BTNSHADOW));
}

// In a menu: a row of the text height (and the border), and a click that
// closes the menu only when the item allows clicks.
using BarsStaticMenu = BarsMenu;

TEST_F(BarsStaticMenu, ClickAndHeight) {
    // This button takes index 0, so the caption is the link at index 1.
    AddButtons(1);
    auto* caption = new TqbBarStatic(form_);
    caption->SetCaption("Status");
    caption->SetBorderStyle(sbsEtched);
    int clicks = 0;
    caption->OnClick = [&](TObject*) { ++clicks; };
    links_->Add()->SetItem(caption);
    TqbBarSubMenuControl* menu = OpenAt(POINT{200, 150});
    ASSERT_NE(menu, nullptr);
    TqbBarItemLink* link = links_->GetItem(1);
    ASSERT_NE(link->GetControl(), nullptr);
    // A menu row has the whole text height, without the 3 pixels taken off on a bar, plus 2 for
    // the etched border at top and bottom.
    EXPECT_EQ(link->GetControl()->GetHeight(), menu->GetTextHeight() + 4);

    Click(CentreOf(link));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(Menu(), menu) << "the menu stays open";
    EXPECT_TRUE(IsWindowVisible(menu->GetHandle()));

    caption->SetAllowClick(true);
    Click(CentreOf(link));
    EXPECT_EQ(clicks, 1);
    // The menu may be gone or merely hidden, and both count as closed. The null test must come
    // first, as the window is asked for only when there is a menu.
    EXPECT_TRUE(Menu() == nullptr || !IsWindowVisible(Menu()->GetHandle())) << "the menu closed";
}

// ---------------------------------------------------------------------------
// The large button

using BarsLargeButton = ExtRow;

// The button is its image plus 10 in width and 6 in height; without any image it measures as if
// the image were 20 x 20, so 30 x 26. A stacked caption adds its height plus 1, one beside the
// image adds its width. With t = 13 and tw = 30, the caption above gives 40 x 40 and beside it 60
// x 26.
TEST_F(BarsLargeButton, Layout) {
    TBitmap big;
    FillGlyph(big, 32, 32, TColor(RGB(255, 0, 0)));
    TCanvas* canvas = row_->GetCanvas();
    const int t = canvas->TextHeight("Qq");
    // The text width includes 6 pixels of padding, which the expected sizes below take as part of
    // the caption.
    const int tw = canvas->TextWidth("Big") + 6;
    const int arrow = manager_->GetRealLargeButtonArrowWidth();
    ASSERT_GT(arrow, 0);

    const struct {
        const char* name;
        std::function<void(TqbBarLargeButton*)> setUp;
        int width;
        int height;
    } rows[] = {
        {"nothing at all", [](TqbBarLargeButton* b) { b->SetShowCaption(false); }, 30, 26},
        {"nothing at all, lowered",
         [](TqbBarLargeButton* b) {
             // The lowered edge adds 1 pixel at each side: 30 x 26 becomes 32 x 28.
             b->SetShowCaption(false);
             b->SetLowered(true);
         },
         32, 28},
        {"caption above", [](TqbBarLargeButton*) {}, std::max(30, tw + 10), 26 + t + 1},
        {"caption below", [](TqbBarLargeButton* b) { b->SetGlyphLayout(glBottom); },
         std::max(30, tw + 10), 26 + t + 1},
        {"caption beside", [](TqbBarLargeButton* b) { b->SetGlyphLayout(glLeft); }, 30 + tw,
         std::max(26, t + 6)},
        {"caption on the left", [](TqbBarLargeButton* b) { b->SetGlyphLayout(glRight); }, 30 + tw,
         std::max(26, t + 6)},
        {"32 x 32 glyph",
         [&](TqbBarLargeButton* b) {
             b->SetShowCaption(false);
             b->SetLargeGlyph(&big);
         },
         42, 38},
        {"fixed size, lowered",
         [](TqbBarLargeButton* b) {
             // Unlike the static item's border, the lowered edge comes on top of a fixed size, so
             // 50 x 40 becomes 52 x 42.
             b->SetWidth(50);
             b->SetHeight(40);
             b->SetLowered(true);
         },
         52, 42},
        {"drop-down arrow",
         [](TqbBarLargeButton* b) {
             // The arrow widens the button and leaves its height alone.
             b->SetShowCaption(false);
             b->SetButtonStyle(bsDropDown);
         },
         30 + arrow, 26},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* button = Add<TqbBarLargeButton>("Big");
        row.setUp(button);
        EXPECT_EQ(SizeOf(button), TSize(row.width, row.height));
    }

    // The large image list's image size, even when the index is not in it.
    manager_->SetLargeImages(RedImages(form_, 24, 24));
    auto* listed = Add<TqbBarLargeButton>("Big");
    listed->SetShowCaption(false);
    listed->SetLargeImageIndex(1);
    EXPECT_EQ(SizeOf(listed), TSize(34, 30));
    listed->SetLargeImageIndex(7);
    EXPECT_EQ(SizeOf(listed), TSize(34, 30));

    // Negative sizes are ignored; the old value stays.
    auto* fixed = Add<TqbBarLargeButton>("Big");
    fixed->SetWidth(44);
    fixed->SetHeight(33);
    // The static item turns a negative size into 0, which means automatic; here that would lose
    // the fixed size of 44 x 33.
    fixed->SetWidth(-1);
    fixed->SetHeight(-20);
    EXPECT_EQ(fixed->GetWidth(), 44);
    EXPECT_EQ(fixed->GetHeight(), 33);
    EXPECT_EQ(SizeOf(fixed), TSize(44, 33));
}

// With a fixed size a new glyph is merely redrawn, unlike the static item's. A new layout or
// caption visibility re-lays the bar out even then.
TEST_F(BarsLargeButton, RepaintOrRelayout) {
    auto* button = Add<TqbBarLargeButton>("Big");
    TBitmap glyph;
    FillGlyph(glyph, 24, 24, TColor(RGB(255, 0, 0)));
    manager_->SetHotImages(RedImages(form_, 24, 24));
    const struct {
        const char* name;
        bool fixed;
        std::function<void()> change;
        bool relayout;
    } rows[] = {
        {"large glyph, automatic size", false, [&] { button->SetLargeGlyph(&glyph); }, true},
        {"large glyph, fixed size", true, [&] { button->SetLargeGlyph(&glyph); }, false},
        {"hot glyph, fixed size", true, [&] { button->SetHotGlyph(&glyph); }, false},
        {"hot image index, automatic size", false, [&] { button->SetHotImageIndex(1); }, true},
        {"layout, fixed size", true, [&] { button->SetGlyphLayout(glLeft); }, true},
        {"caption shown, fixed size", true, [&] { button->SetShowCaption(false); }, true},
        {"width", false, [&] { button->SetWidth(70); }, true},
        {"height", false, [&] { button->SetHeight(50); }, true},
        {"grey scale", false, [&] { button->SetAutoGrayScale(false); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        button->SetLargeGlyph(nullptr);
        button->SetHotGlyph(nullptr);
        button->SetHotImageIndex(-1);
        button->SetGlyphLayout(glTop);
        button->SetShowCaption(true);
        button->SetAutoGrayScale(true);
        // 0 makes the size automatic, and 60 x 45 fixes both dimensions.
        button->SetWidth(row.fixed ? 60 : 0);
        button->SetHeight(row.fixed ? 45 : 0);
        // Drains what the reset caused before the counters are cleared.
        LayerTest::Pump();
        row_->relayouts = 0;
        row_->paints = 0;
        row.change();
        EXPECT_EQ(row_->relayouts > 0, row.relayout);
        if (!row.relayout) {
            EXPECT_GT(row_->paints, 0) << "the button is repainted";
        }
    }
    // The same value again changes nothing.
    row_->relayouts = 0;
    row_->paints = 0;
    // These values are the ones the last table row leaves behind: an automatic height, no grey
    // scale and the glyph on top. If a row is added after it or the order changes, they must be
    // matched to the new last row.
    button->SetHeight(0);
    button->SetAutoGrayScale(false);
    button->SetGlyphLayout(glTop);
    EXPECT_EQ(row_->relayouts, 0);
    EXPECT_EQ(row_->paints, 0);
}

// The bitmaps and image lists have different sizes and the two glyphs their own colours, so both
// the reported choice and the pixels on the bar tell which source was used.
TEST_F(BarsLargeButton, ImageChoice) {
    TBitmap hot;
    FillGlyph(hot, 20, 20, TColor(RGB(0, 255, 0)));
    TBitmap large;
    FillGlyph(large, 30, 30, TColor(RGB(0, 0, 255)));
    TImageList* largeImages = RedImages(form_, 24, 24);
    TImageList* hotImages = RedImages(form_, 22, 22);

    // One result of GetCurrentImage. A bitmap comes with no list and index -1, an image from a
    // list with no bitmap. When nothing is found, a list may still be named, with index -1.
    struct Choice {
        bool found;
        TBitmap* glyph;
        TCustomImageList* images;
        int index;
    };
    auto choose = [&](TqbBarLargeButton* b, bool isHot) {
        // Starts zeroed, so an expected index of -1 shows that the call itself filled it in.
        Choice c{};
        c.found = dynamic_cast<TqbBarLargeButtonControl*>(ControlOf(b))
                      ->GetCurrentImage(isHot, c.glyph, c.images, c.index);
        return c;
    };
    auto expect = [](const Choice& c, bool found, TBitmap* glyph, TCustomImageList* images,
                     int index) {
        EXPECT_EQ(c.found, found);
        EXPECT_EQ(c.glyph, glyph);
        EXPECT_EQ(c.images, images);
        EXPECT_EQ(c.index, index);
    };

    // No lists at all: nothing found, nothing known.
    auto* bare = Add<TqbBarLargeButton>("Bare");
    expect(choose(bare, false), false, nullptr, nullptr, -1);

    // Only the hot list: not found still names it.
    manager_->SetHotImages(hotImages);
    expect(choose(bare, true), false, nullptr, hotImages, -1);
    manager_->SetLargeImages(largeImages);
    // Once both lists exist, the large one is named even when the hot image was asked for.
    expect(choose(bare, true), false, nullptr, largeImages, -1);

    // A hot glyph wins while selected even over a valid large image.
    auto* both = Add<TqbBarLargeButton>("Both");
    both->SetHotGlyph(&hot);
    both->SetLargeImageIndex(1);
    // The expected bitmap is taken from the getter and not from &hot, so nothing is assumed about
    // which bitmap object the button holds.
    expect(choose(both, true), true, both->GetHotGlyph(), nullptr, -1);
    expect(choose(both, false), true, nullptr, largeImages, 1);

    // Without a hot source the large glyph shows in both states.
    auto* largeOnly = Add<TqbBarLargeButton>("Large");
    largeOnly->SetLargeGlyph(&large);
    largeOnly->SetHotImageIndex(5); // outside the hot list: not linked
    expect(choose(largeOnly, true), true, largeOnly->GetLargeGlyph(), nullptr, -1);
    expect(choose(largeOnly, false), true, largeOnly->GetLargeGlyph(), nullptr, -1);

    // Only a hot image: shown in both states too.
    auto* hotOnly = Add<TqbBarLargeButton>("Hot");
    hotOnly->SetHotImageIndex(0);
    // With no large source the hot image also serves the normal state, so the button is not left
    // blank.
    expect(choose(hotOnly, false), true, nullptr, hotImages, 0);

    // On the bar: the hot glyph while the mouse is over the button.
    both->SetAutoGrayScale(false);
    both->SetShowCaption(false);
    // Taken after the caption is hidden, because that changes the button's size.
    const TRect r = LinkOf(both)->GetItemRect();
    CapturedImage shot = Shot();
    EXPECT_FALSE(InkBox(shot, r, RGB(255, 0, 0)).IsEmpty()) << "the large image";
    EXPECT_TRUE(InkBox(shot, r, RGB(0, 255, 0)).IsEmpty());
    row_->SetIsActive(true);
    RawMouseInput(RawMouseKind::Move, ScreenCentre(both), 0);
    LayerTest::Pump();
    // Makes sure that the mouse has selected the button; otherwise the pixels below would say
    // nothing about the hot state.
    ASSERT_EQ(row_->GetSelectedItem(), ControlOf(both));
    // Captures directly instead of through Shot(), which repaints the row: the change of selection
    // must have redrawn the button by itself.
    shot = LayerTest::Capture(row_->GetHandle());
    EXPECT_EQ(InkBox(shot, r, RGB(0, 255, 0)).Width(), 20) << "the hot glyph";
    EXPECT_TRUE(InkBox(shot, r, RGB(255, 0, 0)).IsEmpty());
}

TEST_F(BarsLargeButton, GlyphPlaceHorizontal) {
    TBitmap glyph;
    FillGlyph(glyph, 12, 10, TColor(RGB(255, 0, 0)));
    // Width and height differ, so a mix-up of the two would show in the box.
    const int w = 12;
    const int h = 10;
    // The content rectangle C is the button's rectangle less 1 pixel all
    // round; the glyph's corner by the layout (x, y relative to C).
    const struct {
        const char* name;
        bool caption;
        TqbBarGlyphLayout layout;
        std::function<TPoint(const TRect&)> at;
    } rows[] = {
        {"no caption", false, glTop, [](const TRect& c) { return TPoint(c.Left + 4, c.Top + 2); }},
        {"above the caption", true, glTop,
         [&](const TRect& c) { return TPoint((c.Left + c.Right - w) / 2, c.Top + 2); }},
        {"below the caption", true, glBottom,
         [&](const TRect& c) { return TPoint((c.Left + c.Right - w) / 2, c.Bottom - 2 - h); }},
        {"left of the caption", true, glLeft,
         [&](const TRect& c) { return TPoint(c.Left + 4, (c.Top + c.Bottom - h) / 2); }},
        {"right of the caption", true, glRight,
         [&](const TRect& c) { return TPoint(c.Right - 4 - w, (c.Top + c.Bottom - h) / 2); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* button = Add<TqbBarLargeButton>("Caption");
        button->SetAutoGrayScale(false);
        button->SetLargeGlyph(&glyph);
        button->SetShowCaption(row.caption);
        button->SetGlyphLayout(row.layout);
        // A fixed size makes the centring visible.
        button->SetWidth(81);
        button->SetHeight(47);
        const TRect r = LinkOf(button)->GetItemRect();
        const TRect c(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        const TPoint at = row.at(c);
        // InkBox answers relative to the button, so its corner is taken off the expected place,
        // which is in row coordinates.
        EXPECT_EQ(InkBox(Shot(), r, RGB(255, 0, 0)), Bounds(at.x - r.Left, at.y - r.Top, w, h));
        // The caption beside the glyph, never over it.
        if (row.caption) {
            const TRect text = InkBox(Shot(), r, GetSysColor(COLOR_BTNTEXT));
            ASSERT_FALSE(text.IsEmpty());
            const TRect g = Bounds(at.x - r.Left, at.y - r.Top, w, h);
            // Two boxes are apart when one ends before the other begins in either direction. Right
            // and Bottom are exclusive, so boxes that just touch count as apart.
            const bool apart = text.Right <= g.Left || text.Left >= g.Right ||
                               text.Bottom <= g.Top || text.Top >= g.Bottom;
            EXPECT_TRUE(apart);
        }
        // Removes the link just added, so that the next button is alone in the row again. The item
        // itself stays with the form until TearDown.
        links_->Delete(links_->GetCount() - 1);
    }
}

// Items on a toolbar docked at the form's left whose bar rotates: sizes
// swap, and what runs along a horizontal bar runs down this one.
class BarsRotated : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        // A fixed work area keeps the layout independent of the real screen; the form at (50, 50)
        // with 600 x 500 lies inside it.
        LayerTest::SetWorkArea(RECT{0, 0, 1000, 800});
        Application->CreateForm(form_);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(50, 50, 600, 500);
        manager_ = new TqbBarManager(form_);
        // Registers the class when it has no control class yet, and notes it in registered_ so
        // that TearDown undoes just this test's own registration.
        if (!qbBarItemControlClassOf(typeid(TqbBarLargeButton))) {
            qbBarRegisterItem(
                qbItemClassOf<TqbBarLargeButton>("TqbBarLargeButton"),
                qbItemControlClassOf<TqbBarLargeButtonControl>("TqbBarLargeButtonControl"), true);
            registered_ = true;
        }
        form_->Show();
        bar_ = manager_->GetBars()->Add();
        bar_->SetCaption("Side");
    }
    // Docks the bar, its items added, at the form's left.
    void Dock() {
        // Tests add their items first and then call this. The pump lets the bar's window be made
        // and laid out, so GetControl and the item rectangles can be used afterwards.
        bar_->SetDockingStyle(dsLeft);
        bar_->SetVisible(true);
        LayerTest::Pump();
    }
    void TearDown() override {
        // The manager goes with the form that owns it, and the class is unregistered after its
        // items are gone.
        delete form_;
        if (registered_) {
            qbBarUnregisterItem(qbItemClassOf<TqbBarLargeButton>("TqbBarLargeButton"));
        }
        LayerTest::Reset();
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TqbBar* bar_ = nullptr;
    bool registered_ = false;
};

// The places are those of the horizontal bar turned a quarter clockwise: top becomes right, bottom
// left, left top and right bottom. The margins turn too, 2 pixels across the bar and 4 along it.
TEST_F(BarsRotated, LargeButtonSizesAndGlyphPlace) {
    TBitmap glyph;
    FillGlyph(glyph, 12, 10, TColor(RGB(255, 0, 0)));
    const int w = 12;
    const int h = 10;
    const struct {
        const char* name;
        TqbBarGlyphLayout layout;
        std::function<TPoint(const TRect&)> at;
    } rows[] = {
        {"top", glTop,
         [&](const TRect& c) { return TPoint(c.Right - 2 - w, (c.Top + c.Bottom - h) / 2); }},
        {"bottom", glBottom,
         [&](const TRect& c) { return TPoint(c.Left + 2, (c.Top + c.Bottom - h) / 2); }},
        {"left", glLeft,
         [&](const TRect& c) { return TPoint((c.Left + c.Right - w) / 2, c.Top + 4); }},
        {"right", glRight,
         [&](const TRect& c) { return TPoint((c.Left + c.Right - w) / 2, c.Bottom - 4 - h); }},
    };
    for (const auto& row : rows) {
        auto* button = new TqbBarLargeButton(form_);
        button->SetCaption("Go");
        button->SetAutoGrayScale(false);
        button->SetLargeGlyph(&glyph);
        button->SetGlyphLayout(row.layout);
        bar_->GetItemLinks()->Add()->SetItem(button);
    }
    Dock();
    TqbBarControl* window = bar_->GetControl();
    ASSERT_NE(window, nullptr);
    // The expectations below hold for a rotated window only, so the test stops here if docking did
    // not rotate it.
    ASSERT_TRUE(window->IsRotatedWindow());
    window->Repaint();
    LayerTest::Pump();
    const CapturedImage shot = LayerTest::Capture(window->GetHandle());
    const int t = window->GetCanvas()->TextHeight("Qq");
    const int tw = window->GetCanvas()->TextWidth("Go") + 6;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        // The buttons were added in table order, so link i belongs to row i, and one picture
        // serves them all.
        TqbBarItemLink* link = bar_->GetItemLinks()->GetItem(static_cast<int>(i));
        auto* control = dynamic_cast<TqbBarLargeButtonControl*>(link->GetControl());
        ASSERT_NE(control, nullptr);
        // With a caption the default sizes swap on a rotated bar; across
        // the bar the image's width counts, along it its height.
        const bool stacked = row.layout == glTop || row.layout == glBottom;
        // The default sizes are still named as on a horizontal bar. With t = 13 and tw = 20, a
        // stacked button has height 6 + 12 + 13 + 1 = 32 and width max(20, 30) = 30, one with the
        // caption beside has height max(18, 19) = 19 and width 10 + 10 + 20 = 40.
        EXPECT_EQ(control->GetDefaultHeight(), stacked ? 6 + w + t + 1 : std::max(6 + w, t + 6));
        EXPECT_EQ(control->GetDefaultWidth(), stacked ? std::max(10 + h, tw + 10) : 10 + h + tw);
        // The control on the bar takes the two defaults the other way round, so the stacked
        // example is 32 wide and 30 high.
        EXPECT_EQ(control->GetWidth(), control->GetDefaultHeight());
        EXPECT_EQ(control->GetHeight(), control->GetDefaultWidth());
        const TRect r = link->GetItemRect();
        const TRect c(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
        const TPoint at = row.at(c);
        // The glyph moves but is not turned: its box is still 12 wide and 10 high.
        EXPECT_EQ(InkBox(shot, r, RGB(255, 0, 0)), Bounds(at.x - r.Left, at.y - r.Top, w, h));
    }
}

TEST_F(BarsRotated, StaticSizesAndIndent) {
    TBitmap glyph;
    FillGlyph(glyph, 16, 16, TColor(RGB(0, 0, 255)));
    auto* item = new TqbBarStatic(form_);
    item->SetCaption("Ready");
    item->SetGlyph(&glyph);
    item->SetLeftIndent(4);
    item->SetBorderStyle(sbsLowered);
    bar_->GetItemLinks()->Add()->SetItem(item);
    Dock();
    TqbBarControl* window = bar_->GetControl();
    ASSERT_TRUE(window->IsRotatedWindow());
    TqbBarItemLink* link = bar_->GetItemLinks()->GetItem(0);
    auto* control = dynamic_cast<TqbBarStaticControl*>(link->GetControl());
    ASSERT_NE(control, nullptr);
    // Along a rotated bar the button's height counts for the glyph, across
    // it the button's width; the two sizes swap.
    const int tw = window->GetCanvas()->TextWidth("Ready");
    // Caption, glyph cell and the 4 pixels that go with a glyph as on a horizontal bar, then the
    // left indent of 4 and the lowered border's 2.
    EXPECT_EQ(control->GetDefaultWidth(), tw + manager_->GetButtonHeight() + 4 + 4 + 2);
    EXPECT_EQ(control->GetDefaultHeight(),
              std::max(manager_->GetButtonWidth(), window->GetTextHeight() - 3) + 2);
    EXPECT_EQ(control->GetWidth(), control->GetDefaultHeight());
    EXPECT_EQ(control->GetHeight(), control->GetDefaultWidth());

    // The left indent is blank at the top, the sunken edge below it.
    window->Repaint();
    LayerTest::Pump();
    const CapturedImage shot = LayerTest::Capture(window->GetHandle());
    const TRect r = link->GetItemRect();
    const int mid = (r.Left + r.Right) / 2;
    // The indent of 4 covers rows Top to Top + 3, so its last row must look like its first.
    EXPECT_EQ(Rgb(shot.At(mid, r.Top + 3)), Rgb(shot.At(mid, r.Top)));
    EXPECT_EQ(Rgb(shot.At(mid, r.Top + 4)), Sys(COLOR_BTNSHADOW));
    // Across the bar there is no indent, so the edge lies on the very first column. Row Top + 10
    // is well below the blank strip.
    EXPECT_EQ(Rgb(shot.At(r.Left, r.Top + 10)), Sys(COLOR_BTNSHADOW));
    // The glyph takes the first button height below the border.
    const TRect blue = InkBox(shot, r, RGB(0, 0, 255));
    ASSERT_FALSE(blue.IsEmpty());
    // The 5 is the indent of 4 plus 1 pixel of border. Bottom is exclusive, so the glyph may fill
    // its cell to the last row.
    EXPECT_GE(blue.Top, 5);
    EXPECT_LE(blue.Bottom, 5 + manager_->GetButtonHeight());
}

// One item is shown through two links, first on the toolbar and then in a menu, and the answers
// differ by the link that is asked about.
TEST_F(BarsRotated, LargeButtonAcceleratorAndMenuLook) {
    auto* large = new TqbBarLargeButton(form_);
    large->SetCaption("&Go");
    bar_->GetItemLinks()->Add()->SetItem(large);
    Dock();
    TqbBarItemLink* onBar = bar_->GetItemLinks()->GetItem(0);
    EXPECT_TRUE(large->HasAccel(onBar));
    large->SetShowCaption(false);
    EXPECT_FALSE(large->HasAccel(onBar)) << "a hidden caption gives no key on a toolbar";

    // In a menu it looks and measures like an ordinary button of the same
    // caption, and keeps its accelerator.
    large->SetShowCaption(true);
    auto* plain = new TqbBarButton(form_);
    plain->SetCaption("&Go");
    TBitmap glyph;
    FillGlyph(glyph, 32, 32, TColor(RGB(255, 0, 0)));
    large->SetLargeGlyph(&glyph);
    auto links = std::make_unique<TqbBarItemLinks>(manager_, nullptr);
    links->Add()->SetItem(large);
    links->Add()->SetItem(plain);
    // Hidden just for this check and shown again before the menu is made, so that the later
    // comparison with the plain button starts from equal captions.
    large->SetShowCaption(false);
    EXPECT_TRUE(large->HasAccel(links->GetItem(0))) << "a menu shows the caption anyway";
    large->SetShowCaption(true);
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(links->CreateBarControl());
    ASSERT_NE(menu, nullptr);
    qbBarShowMenuAt(menu, TPoint(300, 200), 0, 0, false);
    LayerTest::Pump();
    TqbBarItemControl* a = links->GetItem(0)->GetControl();
    TqbBarItemControl* b = links->GetItem(1)->GetControl();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The 32 x 32 glyph set above would make the rows differ if the menu used the large button's
    // own measures.
    EXPECT_EQ(a->GetWidth(), b->GetWidth());
    EXPECT_EQ(a->GetHeight(), b->GetHeight());
    const TRect ra = links->GetItem(0)->GetItemRect();
    const TRect rb = links->GetItem(1)->GetItemRect();
    const CapturedImage shot = LayerTest::Capture(menu->GetHandle());
    EXPECT_TRUE(InkBox(shot, ra, RGB(255, 0, 0)).IsEmpty()) << "no large glyph in a menu";
    const TRect textA = InkBox(shot, ra, GetSysColor(COLOR_MENUTEXT));
    const TRect textB = InkBox(shot, rb, GetSysColor(COLOR_MENUTEXT));
    // Each box is relative to its own row, so equal Left values mean that the captions start in
    // the same column although the rows lie one below the other.
    EXPECT_EQ(textA.Left, textB.Left);
    EXPECT_EQ(textA.Width(), textB.Width());
    qbBarCloseMenus();
    // The collection is asked again instead of using menu, which closing may have destroyed. A
    // menu that is still there is hidden, and the pump lets this finish before the links it shows
    // are freed.
    if (auto* open = dynamic_cast<TqbBarSubMenuControl*>(links->GetBarControl())) {
        open->Hide();
    }
    LayerTest::Pump();
    links.reset();
}

} // namespace
