// The static item (a passive caption with glyph, border, indents and an
// optional fixed size) and the large button (a toolbar button with a large
// or hot glyph and its caption on one side of it), with their controls.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbarextitems_p.h"

#include <algorithm>

namespace {

// SetSizeValue clamps both indents, the fixed width and the fixed height to 0..600, so 900 is
// stored as 600 and -5 as 0.
constexpr int kMaxStaticSize = 600;
// The glyph box of a large button that has no image and knows no list.
constexpr int kNoImageSize = 20;

TRect Shifted(TRect r, int dx, int dy) {
    return TRect(r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy);
}

// The empty check matters to the callers here: an indent or a caption area may be cut down to
// nothing, and is then passed on without a test of its own.
void FillWithBrush(HDC dc, const TRect& r, HBRUSH brush) {
    if (!r.IsEmpty()) {
        FillRect(dc, &r, brush);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The static item

TqbBarStatic::TqbBarStatic(TComponent* AOwner) : TqbBarItem(AOwner) {}

// For siWidth and siHeight a result of 0 means that no size is fixed; the control then measures
// itself. An unknown index also gives 0.
int TqbBarStatic::GetSizeValue(int Index) const {
    switch (Index) {
    case siLeftIndent:
        return FLeftIndent;
    case siRightIndent:
        return FRightIndent;
    case siWidth:
        return FWidth;
    case siHeight:
        return FHeight;
    default:
        return 0;
    }
}

void TqbBarStatic::SetAlignment(TAlignment Value) {
    if (FAlignment == Value) {
        return;
    }
    // The value is stored even during loading, when no refresh is asked for. Alignment takes no
    // part in the measuring below, so Update is enough here, where a change of size goes through
    // UpdateEx.
    FAlignment = Value;
    if (!GetIsLoading()) {
        Update();
    }
}

void TqbBarStatic::SetBorderStyle(TqbBarStaticBorderStyle Value) {
    if (FBorderStyle == Value) {
        return;
    }
    FBorderStyle = Value;
    if (GetIsLoading()) {
        return;
    }
    // A fixed size holds the border inside it: nothing moves.
    if (FWidth != 0 && FHeight != 0) {
        Update();
    } else {
        // With an automatic width or height the border adds to the measured size. Going from
        // sbsNone to sbsEtched makes each automatic dimension 4 pixels larger, 2 for each side.
        UpdateEx();
    }
}

void TqbBarStatic::SetShowCaption(bool Value) {
    if (FShowCaption == Value) {
        return;
    }
    FShowCaption = Value;
    if (!GetIsLoading()) {
        UpdateEx();
    }
}

// The index picks the field, and the four values then share one path of clamping, comparing and
// storing. An unknown index leaves before anything is touched.
void TqbBarStatic::SetSizeValue(int Index, int Value) {
    int* field = nullptr;
    switch (Index) {
    case siLeftIndent:
        field = &FLeftIndent;
        break;
    case siRightIndent:
        field = &FRightIndent;
        break;
    case siWidth:
        field = &FWidth;
        break;
    case siHeight:
        field = &FHeight;
        break;
    default:
        return;
    }
    // Clamping comes before the comparison, so asking for 900 when 600 is already stored counts as
    // no change and causes no refresh.
    Value = std::clamp(Value, 0, kMaxStaticSize);
    if (*field == Value) {
        return;
    }
    *field = Value;
    if (!GetIsLoading()) {
        UpdateEx();
    }
}

// ---------------------------------------------------------------------------
// The static item's control

TqbBarStatic* TqbBarStaticControl::GetItem() const {
    // The cast gives null when the control has no item or one of another class. The getters below
    // turn that null into neutral values: no border, size 0, no caption, centred, not clickable.
    return dynamic_cast<TqbBarStatic*>(TqbBarItemControl::GetItem());
}

TqbBarStaticBorderStyle TqbBarStaticControl::GetBorderStyle() const {
    TqbBarStatic* item = GetItem();
    return item != nullptr ? item->GetBorderStyle() : sbsNone;
}

// The thickness is that of one side. Measuring code adds it twice, and Paint takes it off each of
// the four sides, so the two must stay in step with what is drawn: one line for lowered and
// raised, two for etched and bump.
int TqbBarStaticControl::GetBorderWidth() const {
    switch (GetBorderStyle()) {
    case sbsLowered:
    case sbsRaised:
        return 1;
    case sbsEtched:
    case sbsBump:
        return 2;
    case sbsNone:
        break;
    }
    return 0;
}

int TqbBarStaticControl::GetSizeValue(int Index) const {
    TqbBarStatic* item = GetItem();
    return item != nullptr ? item->GetSizeValue(Index) : 0;
}

bool TqbBarStaticControl::ShowsCaption() const {
    TqbBarStatic* item = GetItem();
    return item != nullptr && item->GetShowCaption();
}

bool TqbBarStaticControl::IsVerticalBar() const {
    return GetParent() != nullptr && GetParent()->IsRotatedWindow();
}

TAlignment TqbBarStaticControl::GetAlignment() {
    TqbBarStatic* item = GetItem();
    return item != nullptr ? item->GetAlignment() : taCenter;
}

bool TqbBarStaticControl::CanClicked() {
    TqbBarStatic* item = GetItem();
    return item != nullptr && item->GetAllowClick();
}

// A clickable caption acts like a command, so a click on it may close what holds it; a passive one
// answers false.
bool TqbBarStaticControl::IsDestroyOnClick() {
    return CanClicked();
}

bool TqbBarStaticControl::CanSelect() {
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetIsCustomizing()) {
        return TqbBarItemControl::CanSelect();
    }
    // Outside customising only a clickable caption: the mouse reaches no
    // control that cannot be selected.
    return CanClicked();
}

void TqbBarStaticControl::CaptionChanged() {
    // A fixed width does not follow the text.
    if (GetSizeValue(TqbBarStatic::siWidth) != 0) {
        Repaint();
    } else {
        TqbBarItemControl::CaptionChanged();
    }
}

// The whole bar is asked rather than this control alone, because gaining or losing an image
// changes the automatic width and height, and with them the place of the neighbours.
void TqbBarStaticControl::GlyphChanged() {
    if (GetParent() != nullptr) {
        GetParent()->RepaintBar();
    }
}

// Default width means the extent along the bar and default height the extent across it. On a
// rotated bar the two change places: a fixed size of 120 by 20 is reported here as 20 wide and 120
// high.
int TqbBarStaticControl::GetWidth() {
    return IsVerticalBar() ? GetDefaultHeight() : GetDefaultWidth();
}

int TqbBarStaticControl::GetHeight() {
    return IsVerticalBar() ? GetDefaultWidth() : GetDefaultHeight();
}

// Adds up the extent along the bar: caption, glyph box, indents and both borders. With a 50 pixel
// caption, an image, a button width of 23, indents of 2 and 3 and an etched border the sum is 50 +
// 23 + 4 + 5 + 4 = 86.
int TqbBarStaticControl::GetAutoWidth() {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || manager == nullptr) {
        return 0;
    }
    const bool caption = ShowsCaption();
    int width = caption ? CaptionTextWidth() : 0;
    // An item with neither image nor caption still gets a button-sized box, unless it may have
    // zero size; otherwise nothing of it would be left on the bar. The extra 4 pixels part the
    // glyph from a caption.
    if (ImageExists() || (!caption && !CanHaveZeroSize())) {
        width += (IsVerticalBar() ? manager->GetButtonHeight() : manager->GetButtonWidth()) +
                 (caption ? 4 : 0);
    } else if (caption) {
        // Half a text height is about a quarter at either end, which matches the offset
        // DrawGlyphAndCaption uses without an image. A text height of 16 gives 8 here and an
        // offset of 4 there.
        width += parent->GetTextHeight() / 2;
    }
    return width + GetSizeValue(TqbBarStatic::siLeftIndent) +
           GetSizeValue(TqbBarStatic::siRightIndent) + 2 * GetBorderWidth();
}

// A fixed width is the full extent of the control. Indents and border are not added to it; Paint
// cuts them out of it instead.
int TqbBarStaticControl::GetDefaultWidth() {
    const int width = GetSizeValue(TqbBarStatic::siWidth);
    return width != 0 ? width : GetAutoWidth();
}

// Gives the extent across the bar. On a toolbar with a button height of 22 and a text height of
// 16, an item with image, caption and raised border gets max(22, 13) + 2 = 24. Away from a toolbar
// the text height alone is the base.
int TqbBarStaticControl::GetDefaultHeight() {
    const int height = GetSizeValue(TqbBarStatic::siHeight);
    if (height != 0) {
        return height;
    }
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || manager == nullptr) {
        return 0;
    }
    const int textSize = parent->GetTextHeight();
    int a;
    if (ParentIsToolbar()) {
        const bool caption = ShowsCaption();
        a = 0;
        if (ImageExists() || (!caption && !CanHaveZeroSize())) {
            a = IsVerticalBar() ? manager->GetButtonWidth() : manager->GetButtonHeight();
        }
        // Still 0 when no glyph box was counted. This also covers an item without caption that may
        // have zero size: it keeps the height of a text line even though its width can shrink to
        // nothing.
        if (a == 0) {
            a = textSize - 3;
        }
        if (caption) {
            a = std::max(a, textSize - 3);
        }
    } else {
        a = textSize;
    }
    return a + 2 * GetBorderWidth();
}

// Works from the outside in: indents first, then the border, then the interior, with rect
// shrinking at each step. On a 100 pixel wide control with indents of 10 and 5 and an etched
// border the interior runs from 12 to 93.
void TqbBarStaticControl::Paint(const TRect& r, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    if (r.Right <= r.Left || parent == nullptr) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    HBRUSH background = BackgroundBrush();
    TRect rect = r;
    const bool vertical = paintType == ptVert;

    // The indents are blank bar background at either end.
    const int leftIndent = GetSizeValue(TqbBarStatic::siLeftIndent);
    const int rightIndent = GetSizeValue(TqbBarStatic::siRightIndent);
    if (leftIndent > 0) {
        TRect cut = rect;
        if (vertical) {
            // On a vertical bar the left indent lies at the top. The min keeps the cut inside the
            // control, so an indent larger than the control leaves an empty rect, not an inverted
            // one.
            cut.Bottom = std::min(rect.Bottom, rect.Top + leftIndent);
            rect.Top = cut.Bottom;
        } else {
            cut.Right = std::min(rect.Right, rect.Left + leftIndent);
            rect.Left = cut.Right;
        }
        FillWithBrush(dc, cut, background);
    }
    if (rightIndent > 0) {
        TRect cut = rect;
        if (vertical) {
            // The right indent is taken from what the left one has left over, so the two strips
            // cannot overlap however large they are.
            cut.Top = std::max(rect.Top, rect.Bottom - rightIndent);
            rect.Bottom = cut.Top;
        } else {
            cut.Left = std::max(rect.Left, rect.Right - rightIndent);
            rect.Right = cut.Left;
        }
        FillWithBrush(dc, cut, background);
    }

    const TqbBarStaticBorderStyle style = GetBorderStyle();
    const int border = GetBorderWidth();
    if (style != sbsNone) {
        // In flat style the four borders lose their relief: they become one or two nested frames
        // in the shadow colour, according to the border width.
        if (GetFlat()) {
            HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
            for (int i = 0; i < border; ++i) {
                const RECT frame(rect.Left + i, rect.Top + i, rect.Right - i, rect.Bottom - i);
                FrameRect(dc, &frame, shadow);
            }
        } else if (style == sbsBump) {
            // A bump is built from two single edges, a raised one outside and a sunken one a pixel
            // further in, which is why its border width is 2.
            RECT outer = rect;
            DrawEdge(dc, &outer, BDR_RAISEDINNER, BF_RECT);
            RECT inner(rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1);
            DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT);
        } else {
            const UINT edge = style == sbsLowered  ? BDR_SUNKENOUTER
                              : style == sbsRaised ? BDR_RAISEDINNER
                                                   : EDGE_ETCHED;
            RECT frame = rect;
            DrawEdge(dc, &frame, edge, BF_RECT);
        }
        rect =
            TRect(rect.Left + border, rect.Top + border, rect.Right - border, rect.Bottom - border);
    }
    // Indents and border are on the screen by now. The interior has to cover the whole of this
    // remainder, background included, since nothing else paints it.
    DrawInterior(dc, rect, paintType);
}

void TqbBarStaticControl::DrawInterior(HDC DC, TRect R, TqbBarPaintType PaintType) {
    DrawGlyphAndCaption(DC, R, PaintType, true);
}

// Splits R between glyph and caption and fills the background where no glyph goes. Centred does
// two things: it lets the glyph keep its rectangle size, and it spares a centred caption the
// offset at its end.
void TqbBarStaticControl::DrawGlyphAndCaption(HDC DC, TRect R, TqbBarPaintType PaintType,
                                              bool Centred) {
    TCustomqbBarControl* parent = GetParent();
    TqbBarManager* manager = GetBarManager();
    if (parent == nullptr || R.Right <= R.Left || R.Bottom <= R.Top) {
        return;
    }
    HBRUSH background = BackgroundBrush();
    const bool caption = ShowsCaption();
    TRect text = R;
    int offset;
    if (ImageExists()) {
        offset = 2;
        TRect glyph = R;
        bool keepRectSize = Centred;
        if (PaintType == ptMenu) {
            keepRectSize = Centred && !caption;
            if (!keepRectSize) {
                // In a menu the glyph of a captioned item gets a square as wide as the row is
                // high, so a row 20 pixels high gives a box of 20 by 20.
                glyph.Right = std::min(R.Right, R.Left + R.Height());
            }
        } else if (caption && manager != nullptr) {
            if (PaintType == ptVert) {
                // On a vertical bar the glyph box is measured down the bar by the button height,
                // the same figure GetAutoWidth counts there. A change to one needs the same change
                // to the other, or the caption no longer fits.
                glyph.Bottom = std::min(R.Bottom, R.Top + manager->GetButtonHeight());
            } else {
                glyph.Right = std::min(R.Right, R.Left + manager->GetButtonWidth());
            }
        }
        // The caption takes what the glyph leaves.
        if (PaintType == ptVert && glyph.Bottom < R.Bottom) {
            // The caption area is filled before the text is drawn over it. When the glyph takes
            // the whole of R neither branch runs, and text stays equal to R.
            text.Top = glyph.Bottom;
            FillWithBrush(DC, text, background);
        } else if (PaintType != ptVert && glyph.Right < R.Right) {
            text.Left = glyph.Right;
            FillWithBrush(DC, text, background);
        }
        DrawGlyph(glyph, PaintType, false, false, false, false, keepRectSize, false);
    } else {
        // Without an image the caption keeps a quarter of the text height clear of the edge, and
        // the background of the whole of R is painted here because DrawGlyph is not called.
        offset = parent->GetTextHeight() / 4;
        FillWithBrush(DC, R, background);
    }
    if (!caption) {
        return;
    }
    const TAlignment alignment = GetAlignment();
    // A caption centred in a centred layout needs no distance from the edge. Otherwise the offset
    // comes off the start for left alignment and off the far end for the others; on a vertical bar
    // start and end are top and bottom.
    if (!(Centred && alignment == taCenter)) {
        if (PaintType == ptVert) {
            if (alignment == taLeftJustify) {
                text.Top += offset;
            } else {
                text.Bottom -= offset;
            }
        } else if (alignment == taLeftJustify) {
            text.Left += offset;
        } else {
            text.Right -= offset;
        }
    }
    const UINT format = alignment == taLeftJustify    ? DT_LEFT
                        : alignment == taRightJustify ? DT_RIGHT
                                                      : DT_CENTER;
    DrawItemText(DC, GetCaption(), text, format, GetEnabled(), false, PaintType == ptVert, true,
                 GetFlat());
}

// ---------------------------------------------------------------------------
// The large button

TqbBarLargeButton::TqbBarLargeButton(TComponent* AOwner)
    : TqbBarButton(AOwner), FLargeGlyph(std::make_unique<TBitmap>()),
      FHotGlyph(std::make_unique<TBitmap>()) {
    // Changes made directly to the bitmap reach the controls through this handler, and so does the
    // Assign in SetLargeGlyph. That is why the two glyph setters send no notice of their own.
    FLargeGlyph->OnChange = [this](TObject*) { LargeGlyphChanged(); };
    FHotGlyph->OnChange = [this](TObject*) { HotGlyphChanged(); };
}

TqbBarLargeButton::~TqbBarLargeButton() {
    // The bitmaps go first and say nothing on their way.
    FLargeGlyph->OnChange = nullptr;
    FHotGlyph->OnChange = nullptr;
}

// Visits the controls that show this item, one per link. A link may have no control yet, or one of
// another class; both fail the cast and are passed over.
template <class F> void TqbBarLargeButton::ForEachLargeButtonControl(F f) {
    for (int i = 0; i < GetLinkCount(); ++i) {
        TqbBarItemLink* link = GetLinks(i);
        if (link == nullptr) {
            continue;
        }
        if (auto* control = dynamic_cast<TqbBarLargeButtonControl*>(link->GetControl())) {
            f(control);
        }
    }
}

// Graying changes colours but no measure, so Update is enough and the controls are not told one by
// one.
void TqbBarLargeButton::SetAutoGrayScale(bool Value) {
    if (FAutoGrayScale != Value) {
        FAutoGrayScale = Value;
        Update();
    }
}

void TqbBarLargeButton::SetGlyphLayout(TqbBarGlyphLayout Value) {
    if (FGlyphLayout != Value) {
        FGlyphLayout = Value;
        GlyphLayoutChanged();
    }
}

// A negative height is ignored without notice. 0 is a valid value and returns the button to its
// automatic height.
void TqbBarLargeButton::SetHeight(int Value) {
    if (Value >= 0 && FHeight != Value) {
        FHeight = Value;
        HeightChanged();
    }
}

void TqbBarLargeButton::SetWidth(int Value) {
    if (Value >= 0 && FWidth != Value) {
        FWidth = Value;
        WidthChanged();
    }
}

// The index is stored without a range check, so it may be set before the image list is there.
// IsHotImageLinked does the checking whenever the image is wanted.
void TqbBarLargeButton::SetHotImageIndex(int Value) {
    if (FHotImageIndex != Value) {
        FHotImageIndex = Value;
        HotGlyphChanged();
    }
}

void TqbBarLargeButton::SetLargeImageIndex(int Value) {
    if (FLargeImageIndex != Value) {
        FLargeImageIndex = Value;
        LargeGlyphChanged();
    }
}

// Null clears the glyph by assigning an empty bitmap; FLargeGlyph itself stays non-null. With an
// empty bitmap GetCurrentImage turns to the image list.
void TqbBarLargeButton::SetLargeGlyph(TBitmap* Value) {
    TBitmap empty;
    FLargeGlyph->Assign(Value != nullptr ? Value : &empty);
}

void TqbBarLargeButton::SetHotGlyph(TBitmap* Value) {
    TBitmap empty;
    FHotGlyph->Assign(Value != nullptr ? Value : &empty);
}

void TqbBarLargeButton::SetShowCaption(bool Value) {
    if (FShowCaption != Value) {
        FShowCaption = Value;
        ShowCaptionChanged();
    }
}

bool TqbBarLargeButton::IsHotImageLinked() const {
    TqbBarManager* manager = GetBarManager();
    TCustomImageList* images = manager != nullptr ? manager->GetHotImages() : nullptr;
    return images != nullptr && FHotImageIndex >= 0 && FHotImageIndex < images->GetCount();
}

bool TqbBarLargeButton::IsLargeImageLinked() const {
    TqbBarManager* manager = GetBarManager();
    TCustomImageList* images = manager != nullptr ? manager->GetLargeImages() : nullptr;
    return images != nullptr && FLargeImageIndex >= 0 && FLargeImageIndex < images->GetCount();
}

// With its caption hidden on a toolbar the button shows no accelerator letter, so it claims none.
// In a link without a bar the caption setting is not considered, and the base class decides.
bool TqbBarLargeButton::HasAccel(TqbBarItemLink* ItemLink) {
    const bool onToolbar = ItemLink != nullptr && ItemLink->GetLinks() != nullptr &&
                           ItemLink->GetLinks()->GetBar() != nullptr;
    if (onToolbar && !FShowCaption) {
        return false;
    }
    return TqbBarButton::HasAccel(ItemLink);
}

void TqbBarLargeButton::HotGlyphChanged() {
    ForEachLargeButtonControl([](TqbBarLargeButtonControl* c) { c->HotGlyphChanged(); });
}

void TqbBarLargeButton::LargeGlyphChanged() {
    ForEachLargeButtonControl([](TqbBarLargeButtonControl* c) { c->LargeGlyphChanged(); });
}

void TqbBarLargeButton::GlyphLayoutChanged() {
    ForEachLargeButtonControl([](TqbBarLargeButtonControl* c) { c->GlyphLayoutChanged(); });
}

void TqbBarLargeButton::HeightChanged() {
    ForEachLargeButtonControl([](TqbBarLargeButtonControl* c) { c->HeightChanged(); });
}

void TqbBarLargeButton::ShowCaptionChanged() {
    ForEachLargeButtonControl([](TqbBarLargeButtonControl* c) { c->ShowCaptionChanged(); });
}

void TqbBarLargeButton::WidthChanged() {
    ForEachLargeButtonControl([](TqbBarLargeButtonControl* c) { c->WidthChanged(); });
}

// ---------------------------------------------------------------------------
// The large button's control

TqbBarLargeButton* TqbBarLargeButtonControl::GetItem() const {
    return dynamic_cast<TqbBarLargeButton*>(TqbBarItemControl::GetItem());
}

TBitmap* TqbBarLargeButtonControl::GetHotGlyph() const {
    TqbBarLargeButton* item = GetItem();
    return item != nullptr ? item->GetHotGlyph() : nullptr;
}

TBitmap* TqbBarLargeButtonControl::GetLargeGlyph() const {
    TqbBarLargeButton* item = GetItem();
    return item != nullptr ? item->GetLargeGlyph() : nullptr;
}

// Both dimensions must be fixed. With a width of 80 and a height of 0 the height still follows the
// glyph, and a new glyph must lay out the bar again.
bool TqbBarLargeButtonControl::IsSizeAssigned() const {
    TqbBarLargeButton* item = GetItem();
    return item != nullptr && item->GetWidth() != 0 && item->GetHeight() != 0;
}

bool TqbBarLargeButtonControl::ShowsCaption() const {
    TqbBarLargeButton* item = GetItem();
    return item != nullptr && item->GetShowCaption();
}

bool TqbBarLargeButtonControl::IsVerticalBar() const {
    return GetParent() != nullptr && GetParent()->IsRotatedWindow();
}

// Finds what to draw, either a bitmap or a list with an index. Within one kind the bitmap goes
// before the list; between kinds the hot one goes first when Hot is set and the large one
// otherwise, each standing in for the other. The results are cleared first, so a missing item
// leaves them null and -1.
bool TqbBarLargeButtonControl::GetCurrentImage(bool Hot, TBitmap*& Glyph, TCustomImageList*& Images,
                                               int& ImageIndex) {
    Glyph = nullptr;
    Images = nullptr;
    ImageIndex = -1;
    TqbBarLargeButton* item = GetItem();
    if (item == nullptr) {
        return false;
    }
    auto hotSource = [&] {
        TBitmap* hot = item->GetHotGlyph();
        if (!hot->GetEmpty()) {
            Glyph = hot;
            return true;
        }
        if (item->IsHotImageLinked()) {
            Images = GetHotImages();
            ImageIndex = item->GetHotImageIndex();
            return Images != nullptr;
        }
        return false;
    };
    auto largeSource = [&] {
        TBitmap* large = item->GetLargeGlyph();
        if (!large->GetEmpty()) {
            Glyph = large;
            return true;
        }
        if (item->IsLargeImageLinked()) {
            Images = GetLargeImages();
            ImageIndex = item->GetLargeImageIndex();
            return Images != nullptr;
        }
        return false;
    };
    if (Hot ? (hotSource() || largeSource()) : (largeSource() || hotSource())) {
        return true;
    }
    // A source can set the index and still fail for want of a list, so the results are reset. A
    // list is nevertheless handed back with the false result: its image size is used to reserve
    // room for the missing image.
    Glyph = nullptr;
    ImageIndex = -1;
    Images = GetLargeImages() != nullptr ? GetLargeImages() : GetHotImages();
    return false;
}

TSize TqbBarLargeButtonControl::ImageSize(bool Hot) {
    TBitmap* glyph = nullptr;
    TCustomImageList* images = nullptr;
    int index = -1;
    // The return value is ignored on purpose: after a failure the list still gives a usable size.
    // Bitmaps are multiplied by the glyph scale, list images are taken as they are.
    GetCurrentImage(Hot, glyph, images, index);
    if (glyph != nullptr) {
        return TSize(glyph->GetWidth() * qbGlyphScale(), glyph->GetHeight() * qbGlyphScale());
    }
    if (images != nullptr) {
        return TSize(images->GetWidth(), images->GetHeight());
    }
    return TSize(kNoImageSize, kNoImageSize);
}

int TqbBarLargeButtonControl::ArrowWidth() {
    if (ParentIsToolbar()) {
        TqbBarManager* manager = GetBarManager();
        return manager != nullptr ? manager->GetRealLargeButtonArrowWidth() : 0;
    }
    return TqbBarButtonControl::ArrowWidth();
}

// With a 32 by 32 image and a text height of 13, a glyph on top gives 6 + 32 + 13 + 1 = 52, while
// a glyph on the left gives max(38, 19) = 38. A fixed height replaces this sum, but a lowered
// button adds 2 to either.
int TqbBarLargeButtonControl::GetDefaultHeight() {
    TqbBarLargeButton* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    if (!ParentIsToolbar() || item == nullptr || parent == nullptr) {
        return TqbBarButtonControl::GetDefaultHeight();
    }
    int height = item->GetHeight();
    if (height == 0) {
        const bool caption = item->GetShowCaption();
        // The plain image is measured, not the hot one, so the button does not change size when
        // the mouse comes over it.
        const TSize image = ImageSize(false);
        // On a rotated bar a captioned button has width and height exchanged by GetWidth and
        // GetHeight, while the image itself is not turned. So its width counts here, and its
        // height in GetDefaultWidth.
        height = 6 + (IsVerticalBar() && caption ? image.cx : image.cy);
        if (caption) {
            const int t = parent->GetCanvas()->TextHeight("Qq");
            if (item->GetGlyphLayout() == glTop || item->GetGlyphLayout() == glBottom) {
                height += t + 1;
            } else {
                height = std::max(height, t + 6);
            }
        }
    }
    return height + (GetLowered() ? 2 : 0);
}

// With a 32 pixel image and a 40 pixel caption, a glyph on the left gives 42 + 46 = 88; a glyph on
// top gives max(42, 56) = 56, as caption and glyph then share the same width.
int TqbBarLargeButtonControl::GetDefaultWidth() {
    TqbBarLargeButton* item = GetItem();
    TCustomqbBarControl* parent = GetParent();
    if (!ParentIsToolbar() || item == nullptr || parent == nullptr) {
        return TqbBarButtonControl::GetDefaultWidth();
    }
    int width = item->GetWidth();
    if (width == 0) {
        const bool caption = item->GetShowCaption();
        const TSize image = ImageSize(false);
        width = 10 + (IsVerticalBar() && caption ? image.cy : image.cx);
        if (caption) {
            const int textWidth = CaptionTextWidth() + 6;
            if (item->GetGlyphLayout() == glLeft || item->GetGlyphLayout() == glRight) {
                width += textWidth;
            } else {
                width = std::max(width, textWidth + 10);
            }
        }
    }
    return width + (GetLowered() ? 2 : 0);
}

int TqbBarLargeButtonControl::GetWidth() {
    if (!ParentIsToolbar()) {
        return TqbBarButtonControl::GetWidth();
    }
    int width = IsVerticalBar() && ShowsCaption() ? GetDefaultHeight() : GetDefaultWidth();
    if (GetButtonStyle() == bsDropDown) {
        TqbBarManager* manager = GetBarManager();
        // The arrow is added after the exchange of width and height, so it widens the button on
        // the screen on a rotated bar too. Paint relies on this when it takes the arrow strip off
        // the right side.
        width += manager != nullptr ? manager->GetRealLargeButtonArrowWidth() : 0;
    }
    return width;
}

int TqbBarLargeButtonControl::GetHeight() {
    if (!ParentIsToolbar()) {
        return TqbBarButtonControl::GetHeight();
    }
    return IsVerticalBar() && ShowsCaption() ? GetDefaultWidth() : GetDefaultHeight();
}

// In a menu the base class paints the item. On a bar the steps are the lowered edge, the arrow
// strip, the state, the glyph's place, the glyph with its background, the caption and at last the
// arrow; the caption's place depends on glyphRect, so the glyph must be placed first.
void TqbBarLargeButtonControl::Paint(const TRect& r, TqbBarPaintType paintType) {
    TCustomqbBarControl* parent = GetParent();
    TqbBarLargeButton* item = GetItem();
    if (paintType == ptMenu || item == nullptr) {
        TqbBarButtonControl::Paint(r, paintType);
        return;
    }
    if (r.Right <= r.Left || parent == nullptr) {
        return;
    }
    HDC dc = parent->GetCanvas()->GetHandle();
    const bool flat = GetFlat();
    TRect whole = r;
    if (GetLowered()) {
        DrawLowered(dc, whole);
    }
    TRect content = whole;
    if (GetButtonStyle() == bsDropDown) {
        content.Right -= ArrowWidth();
    }
    const bool selected = DrawSelected();
    const bool down = GetDown();
    // Held by the mouse on an active bar with nothing dropped down, or pressed by the item itself.
    // A checked button is left out of the second case; its state shows through down.
    const bool pressed =
        (selected && parent->GetIsActive() && MousePressed() && !GetDroppedDown()) ||
        (GetPressed() && GetButtonStyle() != bsChecked);
    const TRect frame = content;
    content = TRect(content.Left + 1, content.Top + 1, content.Right - 1, content.Bottom - 1);
    if (!flat) {
        // In the raised style glyph and caption move one pixel right and down when the button is
        // down, and one more while it is pressed, so both together move them by 2. The frame was
        // saved before and stays put.
        const int shift = (down ? 1 : 0) + (pressed ? 1 : 0);
        content = Shifted(content, shift, shift);
    }

    TBitmap* glyph = nullptr;
    TCustomImageList* images = nullptr;
    int index = -1;
    const bool found = GetCurrentImage(selected, glyph, images, index);
    // The same sizes as in ImageSize, but for the state being drawn. When no image is found the
    // box is still placed, and the caption keeps its position beside it.
    int w = kNoImageSize;
    int h = kNoImageSize;
    if (glyph != nullptr) {
        w = glyph->GetWidth() * qbGlyphScale();
        h = glyph->GetHeight() * qbGlyphScale();
    } else if (images != nullptr) {
        w = images->GetWidth();
        h = images->GetHeight();
    }
    const bool caption = item->GetShowCaption();
    const bool vertical = paintType == ptVert;
    const TqbBarGlyphLayout layout = item->GetGlyphLayout();
    const TRect& c = content;
    int x;
    int y;
    // These distances match the automatic size: a width of 10 + 32 less the one pixel frame leaves
    // 40, so 4 on the left leaves 4 on the right, and 2 above leaves 2 below. In a larger fixed
    // size the glyph stays in the upper left corner.
    if (!caption) {
        x = c.Left + 4;
        y = c.Top + 2;
    } else if (!vertical) {
        switch (layout) {
        case glTop:
            x = (c.Left + c.Right - w) / 2;
            y = c.Top + 2;
            break;
        case glBottom:
            x = (c.Left + c.Right - w) / 2;
            y = c.Bottom - 2 - h;
            break;
        case glLeft:
            x = c.Left + 4;
            y = (c.Top + c.Bottom - h) / 2;
            break;
        default:
            x = c.Right - 4 - w;
            y = (c.Top + c.Bottom - h) / 2;
            break;
        }
    } else {
        // On a vertical bar the layout is turned a quarter clockwise: a glyph above the caption
        // goes to the right of it, and one to the left of the caption goes to the top.
        switch (layout) {
        case glTop:
            x = c.Right - 2 - w;
            y = (c.Top + c.Bottom - h) / 2;
            break;
        case glBottom:
            x = c.Left + 2;
            y = (c.Top + c.Bottom - h) / 2;
            break;
        case glLeft:
            x = (c.Left + c.Right - w) / 2;
            y = c.Top + 4;
            break;
        default:
            x = (c.Left + c.Right - w) / 2;
            y = c.Bottom - 4 - h;
            break;
        }
    }
    const TRect glyphRect = Bounds(x, y, w, h);
    // Graying is held back while the button is selected, so the glyph gets its colours under the
    // mouse.
    DrawGlyphAndBkgnd(frame, glyphRect, paintType, glyph, images, index, !found, selected, down,
                      pressed, false, item->GetAutoGrayScale() && !selected);

    if (caption) {
        TRect text = content;
        UINT format = DT_CENTER;
        switch (layout) {
        case glLeft:
            format = DT_LEFT;
            if (vertical) {
                // The caption begins 3 pixels after the glyph. Across the page, with content
                // starting at 1 and a 32 pixel glyph, the glyph covers 5 to 37 and the text starts
                // at 40; here the same distance is taken downwards.
                text.Top = glyphRect.Bottom + 3;
            } else {
                text.Left = glyphRect.Right + 3;
            }
            break;
        case glRight:
            format = DT_RIGHT;
            if (vertical) {
                text.Bottom = glyphRect.Top - 3;
            } else {
                text.Right = glyphRect.Left - 3;
            }
            break;
        case glTop:
            if (vertical) {
                text.Right = glyphRect.Left;
            } else {
                text.Top = glyphRect.Bottom;
            }
            break;
        case glBottom:
            if (vertical) {
                text.Left = glyphRect.Right;
            } else {
                text.Bottom = glyphRect.Top;
            }
            break;
        }
        DrawItemText(dc, GetCaption(), text, format, GetEnabled(), false, vertical, false, flat);
    }
    if (GetButtonStyle() == bsDropDown) {
        // The arrow is given the whole button, since content has already lost the strip the arrow
        // stands in.
        DrawArrow(whole, selected, paintType);
    }
}

// Layout, size and caption settings matter on a toolbar alone; elsewhere measuring and painting
// come from the base class. The three methods below end here because each of those settings can
// change the measured size, so the bar has to be done again.
void TqbBarLargeButtonControl::GlyphLayoutChanged() {
    if (ParentIsToolbar()) {
        GetParent()->RepaintBar();
    }
}

void TqbBarLargeButtonControl::HeightChanged() {
    GlyphLayoutChanged();
}

void TqbBarLargeButtonControl::ShowCaptionChanged() {
    GlyphLayoutChanged();
}

void TqbBarLargeButtonControl::WidthChanged() {
    GlyphLayoutChanged();
}

void TqbBarLargeButtonControl::LargeGlyphChanged() {
    if (!ParentIsToolbar()) {
        return;
    }
    // A fixed size does not follow the glyph.
    if (IsSizeAssigned()) {
        Repaint();
    } else {
        GetParent()->RepaintBar();
    }
}

// The hot image stands in where there is no large one, and then decides the button's size as well.
// So it is treated like a change of the large glyph.
void TqbBarLargeButtonControl::HotGlyphChanged() {
    LargeGlyphChanged();
}
