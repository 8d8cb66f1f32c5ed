// The item control base: the on-screen instance of one item link in one bar
// window, its state, its reactions to item changes, the click protocol and
// the painting primitives every item class uses.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include <algorithm>

namespace {

bool RectFits(const TRect& r, int width, int height) {
    return r.Right - r.Left >= width && r.Bottom - r.Top >= height;
}

TRect Shrunk(TRect r, int by) {
    r.Left += by;
    r.Top += by;
    r.Right -= by;
    r.Bottom -= by;
    return r;
}

void FillWith(HDC dc, const TRect& r, HBRUSH brush) {
    RECT rect = r;
    FillRect(dc, &rect, brush);
}

void FrameWith(HDC dc, const TRect& r, HBRUSH brush) {
    RECT rect = r;
    FrameRect(dc, &rect, brush);
}

void Line(HDC dc, int x1, int y1, int x2, int y2) {
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TqbBarItemControl::TqbBarItemControl(TqbBarItemLink* itemLink)
    : itemLink_(itemLink), parent_(itemLink != nullptr ? itemLink->GetBarControl() : nullptr) {
    qbLifeBegin(this);
}

TqbBarItemControl::~TqbBarItemControl() {
    qbLifeEnd(this);
    destroying_ = true;
    TqbBarManager* manager = GetBarManager();
    if (manager != nullptr && manager->GetSelectedItem() == this) {
        manager->SetSelectedItem(nullptr);
    }
    TqbBarItemLink* link = itemLink_;
    if (link != nullptr && link->GetControl() == this) {
        link->ClearControl();
    }
    if (parent_ == nullptr || !IsBarControlAlive(parent_)) {
        return;
    }
    parent_->ForgetControl(this);
    if ((manager == nullptr || !manager->GetIsDestroying()) && parent_->GetSelectedItem() == this &&
        (manager == nullptr || !manager->GetIsCustomizing())) {
        if (link == nullptr || link->GetVisibleIndex() == -1) {
            parent_->ClearSelectedItem();
        } else {
            parent_->SetMouseSelectedItem(nullptr);
        }
    }
    // Whatever the branch, the window must not keep a freed control.
    if (parent_->GetSelectedItem() == this) {
        parent_->ClearSelectedItem();
    }
}

// ---------------------------------------------------------------------------
// Properties and queries

TqbBarManager* TqbBarItemControl::GetBarManager() const {
    return itemLink_ != nullptr ? itemLink_->GetBarManager() : nullptr;
}

TqbBarItem* TqbBarItemControl::GetItem() const {
    return itemLink_ != nullptr ? itemLink_->GetItem() : nullptr;
}

bool TqbBarItemControl::GetFlat() const {
    TqbBarManager* manager = GetBarManager();
    return manager != nullptr && manager->GetFlat();
}

TqbBarItemAlign TqbBarItemControl::GetAlign() const {
    TqbBarItem* item = GetItem();
    TqbBarItemAlign align = item != nullptr ? item->GetAlign() : iaLeft;
    if (align != iaLeft && (parent_ == nullptr || !parent_->CanAlignControls())) {
        align = iaLeft;
    }
    return align;
}

bool TqbBarItemControl::GetIsSelected() const {
    if (parent_ == nullptr || parent_->GetSelectedItem() != this) {
        return false;
    }
    // A disabled item shows the selection only when reached by keyboard.
    return !(!const_cast<TqbBarItemControl*>(this)->GetEnabled() && mouseSelected_);
}

int TqbBarItemControl::GetRealWidth() {
    if (GetAlign() == iaClient && ParentIsToolbar() && !parent_->IsVerticalWindow()) {
        return GetMinWidth();
    }
    return GetWidth();
}

int TqbBarItemControl::CaptionTextWidth() {
    if (parent_ == nullptr) {
        return 0;
    }
    TCanvas* canvas = parent_->GetCanvas();
    const TFont* font = canvas->GetFont();
    AnsiString caption = GetCaption();
    if (captionMeasure_ && captionMeasure_->font == font &&
        captionMeasure_->fontChanges == font->GetChangeCount() &&
        captionMeasure_->caption == caption) {
        return captionMeasure_->width;
    }
    const int width = canvas->TextWidth(GetTextOf(caption));
    captionMeasure_ = CaptionMeasure{font, font->GetChangeCount(), std::move(caption), width};
    return width;
}

int TqbBarItemControl::GetRealHeight() {
    if (GetAlign() == iaClient && ParentIsToolbar() && parent_->IsVerticalWindow()) {
        return parent_->IsRotatedWindow() ? GetMinWidth() : GetMinHeight();
    }
    return GetHeight();
}

bool TqbBarItemControl::GetUnclickAfterDoing() const {
    TqbBarItem* item = GetItem();
    if (auto* button = dynamic_cast<TqbBarButton*>(item)) {
        return button->GetUnclickAfterDoing();
    }
    return true;
}

void TqbBarItemControl::SetPressed(bool value) {
    if (pressed_ != value) {
        pressed_ = value;
        PressedChanged();
    }
}

AnsiString TqbBarItemControl::GetCaption() {
    return itemLink_ != nullptr ? itemLink_->GetCaption() : AnsiString();
}

TBitmap* TqbBarItemControl::GetGlyph() {
    return itemLink_ != nullptr ? itemLink_->GetGlyph() : nullptr;
}

bool TqbBarItemControl::GetEnabled() {
    TqbBarItem* item = GetItem();
    return item != nullptr && item->GetEnabled();
}

int TqbBarItemControl::GetImageIndex() {
    TqbBarItem* item = GetItem();
    return item != nullptr ? item->GetImageIndex() : -1;
}

TCustomImageList* TqbBarItemControl::GetImages() {
    TqbBarItem* item = GetItem();
    TqbBarManager* manager = item != nullptr ? item->GetBarManager() : nullptr;
    return manager != nullptr ? manager->GetImages() : nullptr;
}

TCustomImageList* TqbBarItemControl::GetHotImages() {
    TqbBarItem* item = GetItem();
    TqbBarManager* manager = item != nullptr ? item->GetBarManager() : nullptr;
    return manager != nullptr ? manager->GetHotImages() : nullptr;
}

TCustomImageList* TqbBarItemControl::GetLargeImages() {
    TqbBarItem* item = GetItem();
    TqbBarManager* manager = item != nullptr ? item->GetBarManager() : nullptr;
    return manager != nullptr ? manager->GetLargeImages() : nullptr;
}

AnsiString TqbBarItemControl::GetHint() {
    TqbBarItem* item = GetItem();
    return item != nullptr ? item->GetHint() : AnsiString();
}

TShortCut TqbBarItemControl::GetShortCut() {
    TqbBarItem* item = GetItem();
    return item != nullptr ? item->GetShortCut() : TShortCut(0);
}

int TqbBarItemControl::GetTextAreaOffset() {
    if (ParentIsMenu()) {
        return parent_->GetTextHeight() + (GetFlat() ? 3 : 1);
    }
    return 0;
}

bool TqbBarItemControl::HasHint() {
    return !GetHint().IsEmpty() && ParentIsToolbar();
}

bool TqbBarItemControl::ImageIndexLinked() {
    TCustomImageList* images = GetImages();
    const int index = GetImageIndex();
    return images != nullptr && index >= 0 && index < images->GetCount();
}

bool TqbBarItemControl::ImageExists() {
    TBitmap* glyph = GetGlyph();
    return (glyph != nullptr && !glyph->GetEmpty()) || ImageIndexLinked();
}

bool TqbBarItemControl::CanCustomize() {
    TqbBarItem* item = GetItem();
    return item != nullptr && GetBarManager() == item->GetBarManager();
}

bool TqbBarItemControl::CanSelect() {
    if (parent_ != nullptr && parent_->GetIsCustomizing()) {
        return CanCustomize();
    }
    return true;
}

bool TqbBarItemControl::WantsDblClick() {
    TqbBarManager* manager = GetBarManager();
    return (manager != nullptr && manager->GetIsDesigning()) || IsExpandable();
}

void TqbBarItemControl::KeyDown(WORD) {}

bool TqbBarItemControl::WantsKey(WORD) {
    return false;
}

bool TqbBarItemControl::MousePressed() {
    if (!GetEnabled() || parent_ == nullptr || !parent_->HandleAllocated()) {
        return false;
    }
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(parent_->GetHandle(), &p);
    RECT r = parent_->GetItemRect(this);
    if (!r.Contains(p)) {
        return false;
    }
    // While the mouse hook runs, a control asked from inside it (or while
    // the press still waits in the queue) would read the button as it was
    // before the press: the physical state then.
    if (qbBarMouseHookInstalled()) {
        return LeftButtonPressed();
    }
    return GetKeyState(VK_LBUTTON) < 0;
}

void TqbBarItemControl::Repaint() {
    if (parent_ != nullptr && !parent_->IsDestroying()) {
        parent_->PaintItem(this);
    }
}

void TqbBarItemControl::Paint(const TRect&, TqbBarPaintType) {}

bool TqbBarItemControl::ParentIsMenu() const {
    return parent_ != nullptr && parent_->IsMenuWindow();
}

bool TqbBarItemControl::ParentIsToolbar() const {
    return parent_ != nullptr && parent_->IsToolbarWindow();
}

HBRUSH TqbBarItemControl::BackgroundBrush() const {
    if (parent_ != nullptr && parent_->GetBkBrush() != nullptr) {
        return parent_->GetBkBrush();
    }
    return GetSysColorBrush(COLOR_BTNFACE);
}

// ---------------------------------------------------------------------------
// Reactions to item changes

void TqbBarItemControl::BeginGroupChanged() {
    if (parent_ != nullptr) {
        parent_->RepaintBar();
    }
}

void TqbBarItemControl::CaptionChanged() {
    BeginGroupChanged();
}

void TqbBarItemControl::VisibleChanged() {
    BeginGroupChanged();
}

void TqbBarItemControl::AlignChanged() {
    BeginGroupChanged();
}

void TqbBarItemControl::ShortCutChanged() {
    if (ParentIsMenu()) {
        parent_->RepaintBar();
    }
}

void TqbBarItemControl::GlyphChanged() {
    Repaint();
}

void TqbBarItemControl::EnabledChanged() {
    if (parent_ != nullptr && !GetEnabled() && parent_->GetSelectedItem() == this) {
        parent_->ClearSelectedItem();
    }
    Repaint();
}

void TqbBarItemControl::PressedChanged() {
    if (!pressed_) {
        Repaint();
    }
}

// ---------------------------------------------------------------------------
// Activation and clicking

void TqbBarItemControl::ControlActivate(bool) {
    active_ = true;
}

void TqbBarItemControl::ControlInactivate(bool) {
    active_ = false;
}

void TqbBarItemControl::ControlClick(bool) {}

void TqbBarItemControl::Click(bool byMouse) {
    if (!GetEnabled()) {
        return;
    }
    const TqbLifeToken self(this);
    TCustomqbBarControl* parent = parent_;
    ControlClick(byMouse);
    if (!self.Alive()) {
        return;
    }
    if (IsBarControlAlive(parent) && parent->ItemExists(this)) {
        ControlUnclick(byMouse);
    }
}

// The click protocol. Every handler it calls may free the item, its links,
// this control or the bar window; after each one the watches tell what is
// left, and nothing freed is touched.
void TqbBarItemControl::ControlUnclick(bool) {
    if (ParentIsMenu() && dynamic_cast<TqbBarButtonControl*>(this) != nullptr) {
        PlayMenuSound(1);
    }
    const TqbLifeToken self(this);
    TqbBarItemLink* ownLink = itemLink_;
    TqbBarItemLink* realLink = ownLink != nullptr ? ownLink->GetRealItemLink() : nullptr;
    TqbBarItem* item = GetItem();
    const bool canClick = CanClicked();
    const bool destroy = IsDestroyOnClick();
    TCustomqbBarControl* parent = parent_;
    const TqbLifeToken parentWatch(parent);
    const TqbLifeToken itemWatch(item);
    const TqbLifeToken ownLinkWatch(ownLink);
    TqbLifeToken realLinkWatch(realLink);

    if (destroy) {
        try {
            if (realLink != nullptr) {
                realLink->BringToTopInRecentList(true);
            }
            if (ownLink != nullptr && ownLink != realLink && ownLinkWatch.Alive()) {
                ownLink->BringToTopInRecentList(true);
            }
        } catch (...) {
            // Counting a use never stops a click.
        }
    }
    const bool showPressed = self.Alive() && GetUnclickAfterDoing() &&
                             (!destroy || parent == nullptr || !parent->HideOnClick());
    if (showPressed) {
        SetPressed(true);
    }
    if (destroy) {
        if (parent != nullptr && parentWatch.Alive()) {
            parent->HideAll();
        }
    } else if (realLink == nullptr) {
        realLink = ownLink;
        realLinkWatch = ownLinkWatch;
    }
    if (canClick && item != nullptr && itemWatch.Alive()) {
        item->SetClickedLink(realLinkWatch.Alive() ? realLink : nullptr);
        try {
            item->DirectClick();
        } catch (...) {
            if (itemWatch.Alive()) {
                item->SetClickedLink(nullptr);
            }
            throw;
        }
        if (itemWatch.Alive()) {
            item->SetClickedLink(nullptr);
        }
    }
    if (showPressed && self.Alive() && parentWatch.Alive() && IsBarControlAlive(parent)) {
        try {
            SetPressed(false);
        } catch (...) {
            // The release look is cosmetic.
        }
    }
}

// ---------------------------------------------------------------------------
// Painting primitives

void TqbBarItemControl::DrawGlyph(TRect r, TqbBarPaintType paintType, bool noImage, bool selected,
                                  bool down, bool pressed, bool keepRectSize,
                                  bool plainBackground) {
    TqbBarManager* manager = GetBarManager();
    int w = r.Right - r.Left;
    int h = r.Bottom - r.Top;
    if (!keepRectSize && manager != nullptr) {
        if (paintType == ptHorz) {
            w = manager->GetButtonWidth();
        }
        if (paintType == ptVert) {
            h = manager->GetButtonHeight();
        }
    }
    const TRect box(r.Left, r.Top, r.Left + w, r.Top + h);
    if (!ImageExists()) {
        noImage = true;
    }
    TRect glyphRect = box;
    if (!noImage) {
        TBitmap* glyph = GetGlyph();
        int gw = 0;
        int gh = 0;
        if (glyph != nullptr && !glyph->GetEmpty()) {
            gw = glyph->GetWidth() * qbGlyphScale();
            gh = glyph->GetHeight() * qbGlyphScale();
        } else if (TCustomImageList* images = GetImages()) {
            gw = images->GetWidth();
            gh = images->GetHeight();
        }
        if (paintType != ptMenu && manager != nullptr && manager->GetLargeIcons()) {
            gw *= 2;
            gh *= 2;
        }
        if (paintType == ptMenu && manager != nullptr && manager->GetStretchGlyphs() &&
            parent_ != nullptr) {
            const int normal = parent_->GetNormalItemHeight();
            if (normal > 0) {
                gw = MulDiv(gw, keepRectSize ? h : w, normal);
                gh = MulDiv(gh, h, normal);
            }
        }
        const int left = box.Left + (w - gw) / 2;
        const int top = box.Top + (h - gh) / 2;
        glyphRect = TRect(left, top, left + gw, top + gh);
        if (!GetFlat()) {
            const int shift = (down ? 1 : 0) + (pressed ? 1 : 0);
            glyphRect.Left += shift;
            glyphRect.Right += shift;
            glyphRect.Top += shift;
            glyphRect.Bottom += shift;
        }
    }
    DrawGlyphAndBkgnd(box, glyphRect, paintType, GetGlyph(), GetImages(), GetImageIndex(), noImage,
                      selected, down, pressed, plainBackground, false);
}

void TqbBarItemControl::DrawGlyphAndBkgnd(TRect r, TRect glyphRect, TqbBarPaintType paintType,
                                          TBitmap* glyph, TCustomImageList* images, int imageIndex,
                                          bool noImage, bool selected, bool down, bool pressed,
                                          bool plainBackground, bool extra) {
    if (parent_ == nullptr) {
        return;
    }
    HDC dc = parent_->GetCanvas()->GetHandle();
    TqbBarManager* manager = GetBarManager();
    const bool flat = GetFlat();
    const bool enabled = GetEnabled();
    HBRUSH brush;
    if (down && enabled) {
        brush = selected ? parent_->GetToolbarDownedSelBrush() : parent_->GetToolbarDownedBrush();
    } else if (selected && (flat || (paintType == ptMenu && noImage && !down))) {
        brush = parent_->GetToolbarSelBrush();
    } else if (paintType == ptMenu && flat && !plainBackground && manager != nullptr) {
        brush = manager->GetFlatToolbarsBrush();
    } else {
        brush = BackgroundBrush();
    }
    bool fits;
    if (noImage) {
        const int size = manager != nullptr ? manager->GetGlyphSize() : 16;
        fits = RectFits(r, size + 2, size + 2);
        FillWith(dc, fits ? Shrunk(r, 1) : r, brush);
        if (paintType == ptMenu && down) {
            DrawCheckMark(dc, r, enabled);
        }
    } else {
        fits =
            RectFits(r, glyphRect.Right - glyphRect.Left + 2, glyphRect.Bottom - glyphRect.Top + 2);
        RECT target = fits ? Shrunk(r, 1) : r;
        RECT glyphBox = glyphRect;
        TransparentDraw(dc, brush, target, glyphBox, glyph, images, imageIndex, enabled, extra,
                        flat, selected, pressed,
                        manager != nullptr ? manager->GetImageListBkColor() : clNone);
    }
    if (!down && (!selected || (paintType == ptMenu && (noImage || flat)))) {
        if (fits) {
            FrameWith(dc, r, BackgroundBrush());
        }
    } else if (flat) {
        RECT rect = r;
        FrameFlatSelRect(dc, rect);
    } else {
        RECT rect = r;
        DrawEdge(dc, &rect, (down || pressed) ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
}

void TqbBarItemControl::DrawCheckMark(HDC dc, const TRect& r, bool enabled) {
    const int s = parent_ != nullptr && parent_->GetFont()->GetSize() >= 16 ? 2 : 1;
    const int x = (r.Left + r.Right - 9 * s) / 2;
    const int y = (r.Top + r.Bottom - 7 * s) / 2;
    const bool flat = GetFlat();
    auto stroke = [&](int k) {
        POINT points[3] = {
            {x + s, y + k + 2 * s}, {x + 3 * s, y + k + 4 * s}, {x + 8 * s, y + k - s}};
        Polyline(dc, points, 3);
    };
    auto withPen = [&](COLORREF colour, const std::function<void()>& draw) {
        HPEN pen = CreatePen(PS_SOLID, 1, colour);
        HGDIOBJ old = SelectObject(dc, pen);
        draw();
        SelectObject(dc, old);
        DeleteObject(pen);
    };
    if (enabled) {
        const bool blackFace = GetSysColor(COLOR_BTNFACE) == RGB(0, 0, 0);
        const COLORREF mark = blackFace ? RGB(255, 255, 255) : RGB(0, 0, 0);
        const COLORREF opposite = blackFace ? RGB(0, 0, 0) : RGB(255, 255, 255);
        int k = 0;
        if (!flat) {
            withPen(RGB(192, 192, 192), [&] {
                for (int i = 0; i < s; ++i) {
                    stroke(k++);
                }
            });
        }
        withPen(mark, [&] {
            for (int i = 0; i < 2 * s; ++i) {
                stroke(k++);
            }
        });
        if (!flat) {
            withPen(opposite, [&] {
                Line(dc, x + s - 1, y + 2 * s + 1, x + s - 1, y + 6 * s - 1);
                Line(dc, x + 8 * s, y - s + 2, x + 8 * s, y + 3 * s);
            });
        }
    } else {
        withPen(GetSysColor(COLOR_BTNSHADOW), [&] {
            for (int i = 0; i < 2 * s; ++i) {
                stroke(1 + i);
            }
        });
        if (!flat) {
            withPen(GetSysColor(COLOR_BTNHIGHLIGHT), [&] {
                for (int j = 0; j < s; ++j) {
                    Line(dc, x + 3 * s + 1, y + 7 * s - j - 1, x + 9 * s, y + s - j);
                    Line(dc, x + 4 * s, y + 7 * s - j, x + 9 * s, y + 2 * s - j);
                }
            });
        }
    }
}

void TqbBarItemControl::DrawItemText(HDC dc, const AnsiString& s, TRect r, UINT format,
                                     bool enabled, bool selected, bool rotated, bool clip,
                                     bool flat) {
    SetBkMode(dc, TRANSPARENT);
    UINT flags = DT_SINGLELINE;
    if (!clip || rotated) {
        flags |= DT_NOCLIP;
    }
    AnsiString text = s;
    int accel = -1;
    if (!rotated) {
        flags |= format | DT_VCENTER;
    } else {
        // The accelerator falls out of the text; a doubled mark leaves one
        // literal ampersand.
        std::string plain;
        const std::string source = s.c_str();
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '&' && i + 1 < source.size()) {
                ++i;
                if (source[i] != '&') {
                    accel = static_cast<int>(plain.size());
                }
            }
            plain += source[i];
        }
        text = plain.c_str();
        flags |= DT_NOPREFIX;
    }
    auto draw = [&](TRect box, COLORREF colour) {
        SetTextColor(dc, colour);
        if (!rotated) {
            RECT rect = box;
            DrawTextA(dc, text.c_str(), -1, &rect, flags);
            return;
        }
        SIZE extent{};
        GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &extent);
        const int height = box.Bottom - box.Top;
        int offset = 0;
        if (format == DT_CENTER) {
            offset = (height - extent.cx) / 2;
        } else if (format == DT_RIGHT) {
            offset = height - extent.cx;
        }
        RECT rect{box.Left + (box.Right - box.Left + extent.cy) / 2, box.Top + offset,
                  box.Right + (box.Right - box.Left + extent.cy) / 2, box.Bottom + offset};
        DrawTextA(dc, text.c_str(), -1, &rect, flags);
        if (accel >= 0) {
            TEXTMETRICA metrics{};
            GetTextMetricsA(dc, &metrics);
            SIZE before{};
            SIZE ch{};
            GetTextExtentPoint32A(dc, text.c_str(), accel, &before);
            GetTextExtentPoint32A(dc, text.c_str() + accel, 1, &ch);
            const int x = (box.Left + box.Right - extent.cy) / 2 + metrics.tmDescent - 2;
            HPEN pen = CreatePen(PS_SOLID, 1, colour);
            HGDIOBJ old = SelectObject(dc, pen);
            Line(dc, x, rect.Top + before.cx, x, rect.Top + before.cx + ch.cx);
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    };
    HRGN saved = nullptr;
    bool hadClip = false;
    if (clip && rotated) {
        saved = CreateRectRgn(0, 0, 0, 0);
        hadClip = GetClipRgn(dc, saved) == 1;
        IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    }
    if (enabled) {
        draw(r, GetSysColor(selected && !flat ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT));
    } else if (selected || flat) {
        draw(r, GetSysColor(COLOR_GRAYTEXT));
    } else {
        TRect shifted(r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1);
        draw(shifted, GetSysColor(COLOR_BTNHIGHLIGHT));
        draw(r, GetSysColor(COLOR_BTNSHADOW));
    }
    if (saved != nullptr) {
        SelectClipRgn(dc, hadClip ? saved : nullptr);
        DeleteObject(saved);
    }
    SetBkMode(dc, OPAQUE);
}

void TqbBarItemControl::DrawGlyphAndTextInSubMenu(HDC dc, TRect& r, bool selected, bool showGlyph,
                                                  bool down) {
    TqbBarManager* manager = GetBarManager();
    const bool flat = GetFlat();
    const int rowHeight = parent_ != nullptr ? parent_->GetTextHeight() : 0;
    if (flat) {
        if (!selected) {
            HBRUSH face = manager != nullptr ? manager->GetFlatToolbarsBrush() : BackgroundBrush();
            const int split = std::min(r.Right, r.Left + rowHeight + 1);
            FillWith(dc, TRect(r.Left, r.Top, split, r.Top + 1), face);
            FillWith(dc, TRect(r.Left, r.Bottom - 1, split, r.Bottom), face);
            FillWith(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), face);
            FillWith(dc, TRect(split, r.Top, r.Right, r.Top + 1), BackgroundBrush());
            FillWith(dc, TRect(split, r.Bottom - 1, r.Right, r.Bottom), BackgroundBrush());
            FillWith(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), BackgroundBrush());
        } else {
            RECT rect = r;
            FrameFlatSelRect(dc, rect);
        }
        r = Shrunk(r, 1);
    }
    const TRect square(r.Left, r.Top, r.Left + (r.Bottom - r.Top), r.Bottom);
    const bool noImage = !(showGlyph && ImageExists());
    DrawGlyph(square, ptMenu, noImage, selected, down, false, false, false);
    r.Left = square.Right;
    const int gap = flat ? 2 : 1;
    HBRUSH gapBrush;
    if (selected && (flat || (noImage && !down))) {
        gapBrush = parent_->GetToolbarSelBrush();
    } else if (flat && manager != nullptr) {
        gapBrush = manager->GetFlatToolbarsBrush();
    } else {
        gapBrush = BackgroundBrush();
    }
    FillWith(dc, TRect(r.Left, r.Top, r.Left + gap, r.Bottom), gapBrush);
    r.Left += gap;
    FillWith(dc, r, selected ? parent_->GetToolbarSelBrush() : BackgroundBrush());
    r.Left += flat ? 8 : 2;
    DrawItemText(dc, GetCaption(), r, DT_LEFT, GetEnabled(), selected, false, false, flat);
}

void TqbBarItemControl::DrawLowered(HDC dc, TRect& r) {
    if (GetFlat()) {
        HBRUSH brush = GetSysColorBrush(COLOR_BTNSHADOW);
        FrameWith(dc, r, brush);
    } else {
        RECT rect = r;
        DrawEdge(dc, &rect, BDR_SUNKENOUTER, BF_RECT);
    }
    r = Shrunk(r, 1);
}

void TqbBarItemControl::FrameAndFillRect(HDC dc, TRect& r, bool selected, bool down) {
    const bool flat = GetFlat();
    HBRUSH fill = BackgroundBrush();
    if (!selected) {
        FrameWith(dc, r, BackgroundBrush());
    } else if (flat) {
        RECT rect = r;
        FrameFlatSelRect(dc, rect);
        fill = parent_->GetToolbarSelBrush();
    } else {
        RECT rect = r;
        DrawEdge(dc, &rect, down ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    r = Shrunk(r, 1);
    FillWith(dc, r, fill);
}

void TqbBarItemControl::GetArrowParams(TqbBarPaintType, bool selected, bool droppedDown,
                                       HBRUSH& brush, int& arrowColor) {
    arrowColor = COLOR_BTNTEXT;
    if (!selected || !GetFlat()) {
        brush = BackgroundBrush();
    } else if (droppedDown) {
        brush = parent_->GetToolbarDownedSelBrush();
        arrowColor = COLOR_HIGHLIGHTTEXT;
    } else {
        brush = parent_->GetToolbarSelBrush();
    }
}
