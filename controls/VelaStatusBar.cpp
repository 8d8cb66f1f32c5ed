// The HTML status bar: panels laid out as the window's parts, their texts
// sent before each paint, owner-drawn HTML and progress panels, the timed
// refresh, anchors under the mouse and the hint hand-over.

#include "controls/VelaStatusBar.h"

#include "controls/HtmlText.h"
#include "controls/ListViewUtils.h"

#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Services.h"
#include "platform/gui/StatusBarParts.h"
#include "platform/gui/StdActns.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Style = TVelaStatusPanelStyle;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Only web and mail addresses leave the program; every other anchor is the
// program's own, whatever it names.
bool IsShellAnchor(const AnsiString& anchor) {
    const std::string text = anchor.std_str();
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
           StartsWithNoCase(text, "mailto:");
}

bool HoldsBlink(const AnsiString& text) {
    std::string upper = text.std_str();
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return upper.find("<BLINK") != std::string::npos;
}

} // namespace

// ---------------------------------------------------------------------------
// Progress style

void TProgressStyle::Changed() {
    if (panel_ == nullptr) {
        return;
    }
    TVelaStatusBar* bar = panel_->GetBar();
    if (bar == nullptr) {
        return;
    }
    bar->HandleNeeded();
    bar->UpdatePanel(panel_->GetIndex());
}

void TProgressStyle::SetMin(int value) {
    min_ = value;
    Changed();
}

void TProgressStyle::SetMax(int value) {
    max_ = value;
    Changed();
}

void TProgressStyle::SetPosition(int value) {
    position_ = value;
    Changed();
}

void TProgressStyle::SetColor(TColor value) {
    color_ = value;
    Changed();
}

void TProgressStyle::SetBackGround(TColor value) {
    background_ = value;
    Changed();
}

void TProgressStyle::SetTextColor(TColor value) {
    textColor_ = value;
    Changed();
}

void TProgressStyle::SetIndication(TProgressIndication value) {
    indication_ = value;
    Changed();
}

void TProgressStyle::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TProgressStyle*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    min_ = other->min_;
    max_ = other->max_;
    position_ = other->position_;
    color_ = other->color_;
    background_ = other->background_;
    textColor_ = other->textColor_;
    indication_ = other->indication_;
    Changed();
}

int TProgressStyle::FilledWidth(int width) const {
    const int64_t range = static_cast<int64_t>(max_) - min_;
    if (range <= 0 || width <= 0) {
        return 0;
    }
    const int64_t done = static_cast<int64_t>(position_) - min_;
    const double fill = std::round(static_cast<double>(width) * static_cast<double>(done) /
                                   static_cast<double>(range));
    return static_cast<int>(std::clamp(fill, 0.0, static_cast<double>(width)));
}

AnsiString TProgressStyle::Caption(const AnsiString& panelText) const {
    switch (indication_) {
    case piPercentage: {
        const int64_t range = static_cast<int64_t>(max_) - min_;
        if (range <= 0) {
            return "0%";
        }
        const int64_t done = static_cast<int64_t>(position_) - min_;
        const auto percent = static_cast<long long>(
            std::llround(static_cast<double>(done) * 100.0 / static_cast<double>(range)));
        return AnsiString::Format("%lld%%", percent);
    }
    case piAbsolute:
        return AnsiString::Format("%d", position_);
    case piNone:
        break;
    }
    return panelText;
}

// ---------------------------------------------------------------------------
// Panels

TVelaStatusPanel::TVelaStatusPanel(TCollection* collection)
    : TCollectionItem(collection), timeFormat_(kDefaultTimeFormat), dateFormat_(kDefaultDateFormat),
      progress_(std::make_unique<TProgressStyle>(this)) {
    if (TVelaStatusBar* bar = GetBar()) {
        biDiMode_ = bar->GetBiDiMode();
    }
}

TVelaStatusPanel::~TVelaStatusPanel() = default;

TVelaStatusBar* TVelaStatusPanel::GetBar() const {
    const auto* panels = dynamic_cast<TVelaStatusPanels*>(GetCollection());
    return panels != nullptr ? panels->GetBar() : nullptr;
}

void TVelaStatusPanel::SetText(const AnsiString& value) {
    if (StoreChange(text_, value)) {
        Changed(false);
    }
}

void TVelaStatusPanel::SetWidth(int value) {
    if (StoreChange(width_, value)) {
        Changed(true);
    }
}

void TVelaStatusPanel::SetAlignment(TAlignment value) {
    if (StoreChange(alignment_, value)) {
        Changed(false);
    }
}

void TVelaStatusPanel::SetBevel(TVelaStatusPanelBevel value) {
    if (StoreChange(bevel_, value)) {
        Changed(false);
    }
}

void TVelaStatusPanel::SetBiDiMode(TBiDiMode value) {
    if (StoreChange(biDiMode_, value)) {
        parentBiDiMode_ = false;
        Changed(false);
    }
}

void TVelaStatusPanel::SetParentBiDiMode(bool value) {
    if (StoreChange(parentBiDiMode_, value)) {
        if (value) {
            if (TVelaStatusBar* bar = GetBar()) {
                biDiMode_ = bar->GetBiDiMode();
            }
        }
        Changed(false);
    }
}

void TVelaStatusPanel::SetStyle(TVelaStatusPanelStyle value) {
    if (StoreChange(style_, value)) {
        Changed(false);
    }
}

void TVelaStatusPanel::SetDateFormat(const AnsiString& value) {
    dateFormat_ = value;
    Changed(true);
}

void TVelaStatusPanel::SetTimeFormat(const AnsiString& value) {
    timeFormat_ = value;
    Changed(true);
}

void TVelaStatusPanel::SetProgressStyle(const TProgressStyle* value) {
    progress_->Assign(value);
    Changed(true);
}

void TVelaStatusPanel::SetHint(const AnsiString& value) {
    hint_ = value;
    Changed(true);
}

void TVelaStatusPanel::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TVelaStatusPanel*>(source);
    if (other == nullptr) {
        TCollectionItem::Assign(source);
        return;
    }
    text_ = other->text_;
    width_ = other->width_;
    alignment_ = other->alignment_;
    bevel_ = other->bevel_;
    biDiMode_ = other->biDiMode_;
    parentBiDiMode_ = other->parentBiDiMode_;
    style_ = other->style_;
    timeFormat_ = other->timeFormat_;
    dateFormat_ = other->dateFormat_;
    hint_ = other->hint_;
    progress_->Assign(other->progress_.get());
    Changed(true);
}

TVelaStatusPanels::TVelaStatusPanels(TVelaStatusBar* bar)
    : TOwnedCollection(bar, CollectionItemFactory<TVelaStatusPanel>()), bar_(bar) {}

TVelaStatusPanel* TVelaStatusPanels::Add() {
    return static_cast<TVelaStatusPanel*>(TCollection::Add());
}

TVelaStatusPanel* TVelaStatusPanels::GetItem(int index) const {
    return static_cast<TVelaStatusPanel*>(TCollection::GetItem(index));
}

void TVelaStatusPanels::SetItem(int index, TVelaStatusPanel* value) {
    TCollection::SetItem(index, value);
}

void TVelaStatusPanels::Update(TCollectionItem* item) {
    if (bar_ == nullptr) {
        return;
    }
    if (item == nullptr) {
        bar_->UpdatePanels(true, false);
    } else {
        bar_->UpdatePanel(item->GetIndex());
    }
}

// ---------------------------------------------------------------------------
// The bar

TVelaStatusBar::TVelaStatusBar(TComponent* owner)
    : TWinControl(owner), panels_(std::make_unique<TVelaStatusPanels>(this)),
      canvas_(std::make_unique<TControlCanvas>()) {
    ControlStyle =
        TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csAcceptsControls};
    canvas_->SetControl(this);
    width_ = 150;
    height_ = 19;
    align_ = alBottom;
    SetColor(clBtnFace);
    parentFont_ = false;
    ReadSystemFont();
}

TVelaStatusBar::~TVelaStatusBar() {
    canvas_->FreeHandle();
    // The panels must not reach back into a bar that is going away.
    panels_->bar_ = nullptr;
}

void TVelaStatusBar::ReadSystemFont() {
    if (useSystemFont_ && Screen != nullptr) {
        GetFont()->Assign(Screen->GetHintFont());
        // Following the screen's font is no font of the parent's.
        parentFont_ = false;
    }
}

void TVelaStatusBar::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "msctls_statusbar32");
    if (sizeGrip_ && StatusBarMayGrip(this)) {
        params.Style |= SBARS_SIZEGRIP;
    }
}

void TVelaStatusBar::CreateWnd() {
    TWinControl::CreateWnd();
    SendMessageA(handle_, SB_SETBKCOLOR, 0, static_cast<LPARAM>(ColorToRGB(color_)));
    UpdatePanels(true, false);
    SendSimpleText();
    SendMessageA(handle_, SB_SIMPLE, simplePanel_ ? TRUE : FALSE, 0);
    SetTimer(handle_, kTimerId, kTimerInterval, nullptr);
}

void TVelaStatusBar::DestroyWnd() {
    if (handle_ != nullptr) {
        KillTimer(handle_, kTimerId);
    }
    TWinControl::DestroyWnd();
}

void TVelaStatusBar::Loaded() {
    TWinControl::Loaded();
    UpdateStatusBar();
}

void TVelaStatusBar::SendSimpleText() {
    if (!HandleAllocated()) {
        return;
    }
    AnsiString text = simpleText_;
    // Right-to-left alignment moves the text over to the right on screen;
    // the stored text stays as it was given.
    if (UseRightToLeftAlignment()) {
        text = AnsiString("\t\t") + text;
    }
    WPARAM flags = SB_SIMPLEID;
    if (UseRightToLeftReading()) {
        flags |= SBT_RTLREADING;
    }
    SendMessageA(handle_, SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

void TVelaStatusBar::UpdatePanels(bool updateParts, bool sendTexts) {
    if (!HandleAllocated()) {
        return;
    }
    const int count = std::min(panels_->GetCount(), kStatusBarMaxParts);
    if (updateParts) {
        SetStatusBarParts(handle_, count,
                          [this](int i) { return panels_->GetItem(i)->GetWidth(); });
    }
    for (int i = 0; i < count; ++i) {
        TVelaStatusPanel* panel = panels_->GetItem(i);
        if (!sendTexts) {
            panel->pending_ = true;
            InvalidateRect(handle_, nullptr, FALSE);
        } else if (panel->pending_) {
            panel->pending_ = false;
            SendPanel(i);
        }
    }
}

void TVelaStatusBar::UpdatePanel(int index) {
    if (!HandleAllocated() || index < 0 ||
        index >= std::min(panels_->GetCount(), kStatusBarMaxParts)) {
        return;
    }
    panels_->GetItem(index)->pending_ = true;
    const TRect r = PanelRect(index);
    RECT rect(r.Left, r.Top, r.Right, r.Bottom);
    InvalidateRect(handle_, &rect, FALSE);
}

TRect TVelaStatusBar::PanelRect(int index) const {
    RECT r{};
    if (handle_ == nullptr || !SendMessageA(handle_, SB_GETRECT, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(&r))) {
        return TRect();
    }
    return TRect(r.Left, r.Top, r.Right, r.Bottom);
}

void TVelaStatusBar::SendPanel(int index) {
    TVelaStatusPanel* panel = panels_->GetItem(index);
    WPARAM flags = static_cast<WPARAM>(index);
    if (panel->GetBevel() == TVelaStatusPanelBevel::pbNone) {
        flags |= SBT_NOBORDERS;
    } else if (panel->GetBevel() == TVelaStatusPanelBevel::pbRaised) {
        flags |= SBT_POPOUT;
    }
    if (panel->UseRightToLeftReading()) {
        flags |= SBT_RTLREADING;
    }
    const Style style = panel->GetStyle();
    if (style == Style::psHTML || style == Style::psOwnerDraw || style == Style::psProgress) {
        SendMessageA(handle_, SB_SETTEXTA, flags | SBT_OWNERDRAW, reinterpret_cast<LPARAM>(panel));
        return;
    }
    TAlignment alignment = panel->GetAlignment();
    if (panel->UseRightToLeftAlignment()) {
        if (alignment == taLeftJustify) {
            alignment = taRightJustify;
        } else if (alignment == taRightJustify) {
            alignment = taLeftJustify;
        }
    }
    AnsiString text = panel->GetText();
    if (alignment == taCenter) {
        text = AnsiString("\t") + text;
    } else if (alignment == taRightJustify) {
        text = AnsiString("\t\t") + text;
    }
    SendMessageA(handle_, SB_SETTEXTA, flags, reinterpret_cast<LPARAM>(text.c_str()));
}

int TVelaStatusBar::GetPanel(int x) const {
    if (handle_ == nullptr || simplePanel_) {
        return -1;
    }
    const int count = std::min(panels_->GetCount(), kStatusBarMaxParts);
    for (int i = 0; i < count; ++i) {
        const TRect r = PanelRect(i);
        if (x >= r.Left && x <= r.Right) {
            return i;
        }
    }
    return -1;
}

AnsiString TVelaStatusBar::IsAnchor(int x, int y) {
    const int index = GetPanel(x);
    if (index < 0) {
        return AnsiString();
    }
    TVelaStatusPanel* panel = panels_->GetItem(index);
    if (panel->GetStyle() != Style::psHTML) {
        return AnsiString();
    }
    TRect r = PanelRect(index);
    // The rectangle the window hands to the owner drawing: inside the border.
    r = TRect(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    canvas_->GetFont()->Assign(GetFont());
    AnsiString anchor, plain, focus;
    int w = 0, h = 0, anchors = 0, under = -1;
    TRect hover;
    const bool hit =
        DrawStatusFormattedText(canvas_.get(), panel->GetText(), r, images_, x, y, -1, -1, 1, true,
                                false, false, true, true, false, true, 1.0, urlColor_, clNone,
                                clNone, clGray, anchor, plain, focus, w, h, anchors, under, hover);
    canvas_->FreeHandle();
    return hit ? anchor : AnsiString();
}

void TVelaStatusBar::DrawProgress(TVelaStatusPanel* panel, const TRect& area) {
    const TProgressStyle* p = panel->GetProgress();
    TCanvas* c = canvas_.get();
    const TColor frame = c->GetBrush()->GetColor();
    const TRect r(area.Left + 2, area.Top + 2, area.Right - 2, area.Bottom - 2);
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    const AnsiString text = p->Caption(panel->GetText());
    const int fill = p->FilledWidth(r.Width());
    const TRect done(r.Left, r.Top, r.Left + fill, r.Bottom);
    const TRect rest(r.Left + fill, r.Top, r.Right, r.Bottom);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    const HDC dc = c->GetHandle();
    auto drawPart = [&](const TRect& part, TColor back, COLORREF ink) {
        if (part.Right <= part.Left) {
            return;
        }
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, part.Left, part.Top, part.Right, part.Bottom);
        c->GetBrush()->SetColor(back);
        c->GetBrush()->SetStyle(bsSolid);
        c->FillRect(part);
        c->GetBrush()->SetStyle(bsClear);
        c->GetFont()->SetColor(static_cast<TColor>(ink));
        RECT box(r.Left, r.Top, r.Right, r.Bottom);
        DrawTextA(c->GetHandle(), text.c_str(), static_cast<int>(text.size()), &box, format);
        RestoreDC(dc, saved);
    };
    drawPart(done, p->GetColor(), ColorToRGB(p->GetTextColor()));
    drawPart(rest, p->GetBackGround(), ColorToRGB(p->GetBackGround()) ^ 0x00FFFFFF);
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(frame);
    c->FrameRect(TRect(r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1));
    c->FrameRect(TRect(r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2));
}

void TVelaStatusBar::DrawPanel(int index, const TRect& rect) {
    TVelaStatusPanel* panel = panels_->GetItem(index);
    switch (panel->GetStyle()) {
    case Style::psHTML: {
        AnsiString anchor, plain, focus;
        int w = 0, h = 0, anchors = 0, under = -1;
        TRect hover;
        DrawStatusFormattedText(canvas_.get(), panel->GetText(), rect, images_, -1, -1, -1, -1, 1,
                                false, false, false, false, tick_ > 5, false, true, 1.0, urlColor_,
                                clNone, clNone, clGray, anchor, plain, focus, w, h, anchors, under,
                                hover);
        break;
    }
    case Style::psProgress:
        DrawProgress(panel, rect);
        break;
    case Style::psOwnerDraw:
        if (OnDrawPanel) {
            OnDrawPanel(this, panel, rect);
        } else {
            canvas_->FillRect(rect);
        }
        break;
    default:
        break;
    }
}

void TVelaStatusBar::UpdateStatusBar() {
    const int count = panels_->GetCount();
    for (int i = 0; i < count; ++i) {
        TVelaStatusPanel* panel = panels_->GetItem(i);
        switch (panel->GetStyle()) {
        case Style::psHTML:
            if ((tick_ == 5 || tick_ == 10) && HoldsBlink(panel->GetText())) {
                const AnsiString text = panel->GetText();
                panel->SetText("");
                panel->SetText(text);
            }
            break;
        case Style::psTime:
            panel->SetText(FormatDateTime(panel->GetTimeFormat(), Now()));
            break;
        case Style::psDate:
            panel->SetText(FormatDateTime(panel->GetDateFormat(), Now()));
            break;
        case Style::psNumLock:
            panel->SetText((GetKeyState(VK_NUMLOCK) & 1) != 0 ? "NUM" : "");
            break;
        case Style::psCapsLock:
            panel->SetText((GetKeyState(VK_CAPITAL) & 1) != 0 ? "CAP" : "");
            break;
        case Style::psScrollLock:
            panel->SetText((GetKeyState(VK_SCROLL) & 1) != 0 ? "SCRL" : "");
            break;
        default:
            break;
        }
    }
}

bool TVelaStatusBar::DoHint() {
    if (OnHint) {
        OnHint(this);
        return true;
    }
    return false;
}

bool TVelaStatusBar::ExecuteAction(TBasicAction* action) {
    auto* hint = dynamic_cast<THintAction*>(action);
    if (autoHint_ && hint != nullptr && !DoHint()) {
        const AnsiString text = GetLongHint(hint->GetHint());
        if (simplePanel_ || panels_->GetCount() == 0) {
            SetSimpleText(text);
        } else {
            panels_->GetItem(0)->SetText(text);
        }
        return true;
    }
    return TWinControl::ExecuteAction(action);
}

void TVelaStatusBar::MouseMove(TShiftState shift, int x, int y) {
    TWinControl::MouseMove(shift, x, y);
    const int index = GetPanel(x);
    if (index != mousePanel_) {
        mousePanel_ = index;
        Application->CancelHint();
    }
    const AnsiString anchor = IsAnchor(x, y);
    if (!anchor.IsEmpty()) {
        if (GetCursor() == crDefault || anchor != lastAnchor_) {
            lastAnchor_ = anchor;
            SetCursor(crHandPoint);
            if (anchorHint_) {
                Application->CancelHint();
            }
            if (OnAnchorEnter) {
                OnAnchorEnter(this, anchor);
            }
        }
    } else if (GetCursor() == crHandPoint) {
        lastAnchor_ = AnsiString();
        SetCursor(crDefault);
        if (OnAnchorExit) {
            OnAnchorExit(this, AnsiString());
        }
    }
}

void TVelaStatusBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TWinControl::MouseDown(button, shift, x, y);
    const AnsiString anchor = IsAnchor(x, y);
    if (anchor.IsEmpty()) {
        return;
    }
    if (IsShellAnchor(anchor)) {
        ShellExecuteA(handle_, "open", anchor.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    } else if (OnAnchorClick) {
        OnAnchorClick(this, anchor);
    }
}

void TVelaStatusBar::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_) {
        images_ = nullptr;
    }
}

void TVelaStatusBar::SetPanels(const TVelaStatusPanels* value) {
    panels_->Assign(value);
}

void TVelaStatusBar::SetSimplePanel(bool value) {
    if (StoreChange(simplePanel_, value) && HandleAllocated()) {
        SendMessageA(handle_, SB_SIMPLE, value ? TRUE : FALSE, 0);
    }
}

void TVelaStatusBar::SetSimpleText(const AnsiString& value) {
    if (StoreChange(simpleText_, value)) {
        SendSimpleText();
    }
}

void TVelaStatusBar::SetSizeGrip(bool value) {
    if (StoreChange(sizeGrip_, value)) {
        RecreateWnd();
    }
}

void TVelaStatusBar::ChangeScale(int m, int d) {
    if (!useSystemFont_) {
        TWinControl::ChangeScale(m, d);
        return;
    }
    if (m == d || d == 0) {
        return;
    }
    DisableAlign();
    for (int i = 0; i < ControlCount(); ++i) {
        Controls(i)->ChangeScale(m, d);
    }
    SetTop(MulDiv(GetTop(), m, d));
    EnableAlign();
}

void TVelaStatusBar::SetUseSystemFont(bool value) {
    if (value != useSystemFont_) {
        useSystemFont_ = value;
        if (value) {
            SetParentFont(false);
            ReadSystemFont();
        }
    }
}

void TVelaStatusBar::SetURLColor(TColor value) {
    if (value != urlColor_) {
        urlColor_ = value;
        Invalidate();
    }
}

void TVelaStatusBar::SetImages(TCustomImageList* value) {
    images_ = value;
    if (value != nullptr) {
        value->FreeNotification(this);
    }
    Invalidate();
}

void TVelaStatusBar::FlipChildren(bool) {
    const int count = panels_->GetCount();
    if (!HandleAllocated() || simplePanel_ || count == 0) {
        return;
    }
    // The width the last panel has on screen: the rest of the client area.
    int others = 0;
    for (int i = 0; i < count - 1; ++i) {
        others += panels_->GetItem(i)->GetWidth();
    }
    const int lastOnScreen = GetClientWidth() - others;
    const int firstWidth = panels_->GetItem(0)->GetWidth();
    TVelaStatusPanels copy(nullptr);
    copy.Assign(panels_.get());
    panels_->BeginUpdate();
    try {
        for (int i = 0; i < count; ++i) {
            panels_->GetItem(i)->Assign(copy.GetItem(count - 1 - i));
        }
        if (count > 1) {
            panels_->GetItem(count - 1)->width_ = firstWidth;
            panels_->GetItem(0)->width_ = lastOnScreen;
        }
    } catch (...) {
        panels_->EndUpdate();
        throw;
    }
    panels_->EndUpdate();
}

void TVelaStatusBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_PAINT:
        // The marked panels' texts reach the window before it paints.
        UpdatePanels(false, true);
        break;
    case CN_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
        if (item == nullptr || static_cast<int>(item->itemID) >= panels_->GetCount()) {
            break;
        }
        DrawStatusBarItem(canvas_.get(), GetFont(), *item, [&](const TRect& rect) {
            DrawPanel(static_cast<int>(item->itemID), rect);
        });
        m.Result = TRUE;
        return;
    }
    case WM_TIMER:
        if (m.WParam == kTimerId) {
            UpdateStatusBar();
            tick_ = tick_ >= 10 ? 0 : tick_ + 1;
            m.Result = 0;
            return;
        }
        break;
    case WM_GETTEXTLENGTH:
        m.Result = static_cast<LRESULT>(simpleText_.size());
        return;
    case CM_HINTSHOW: {
        THintInfo* info = TCMHintShow(m).HintInfo();
        m.Result = 0;
        if (info == nullptr) {
            return;
        }
        const int index = GetPanel(info->CursorPos.x);
        if (index < 0) {
            return;
        }
        TVelaStatusPanel* panel = panels_->GetItem(index);
        info->CursorRect = PanelRect(index);
        const AnsiString anchor = panel->GetStyle() == Style::psHTML && anchorHint_
                                      ? IsAnchor(info->CursorPos.x, info->CursorPos.y)
                                      : AnsiString();
        if (!anchor.IsEmpty()) {
            info->HintStr = anchor;
            const TPoint at = ClientToScreen(info->CursorPos);
            info->HintPos = TPoint(at.x + 10, at.y - 10);
        } else if (!panel->GetHint().IsEmpty()) {
            info->HintStr = panel->GetHint();
        }
        return;
    }
    case CM_COLORCHANGED:
        if (HandleAllocated()) {
            RecreateWnd();
        }
        break;
    case CM_SYSFONTCHANGED:
        ReadSystemFont();
        break;
    case CM_WININICHANGE:
        // The hint font is one of the non-client metrics; a general change
        // may have touched it too.
        if (m.WParam == 0 || m.WParam == SPI_SETNONCLIENTMETRICS) {
            ReadSystemFont();
        }
        break;
    case CM_SYSCOLORCHANGE:
        // The common control takes its colours at creation.
        if (HandleAllocated()) {
            RecreateWnd();
        }
        break;
    case CM_PARENTFONTCHANGED:
        if (GetParentFont()) {
            useSystemFont_ = false;
        }
        break;
    case CM_BIDIMODECHANGED:
        if (simplePanel_) {
            SendSimpleText();
        } else {
            for (int i = 0; i < panels_->GetCount(); ++i) {
                TVelaStatusPanel* panel = panels_->GetItem(i);
                if (panel->parentBiDiMode_) {
                    panel->biDiMode_ = GetBiDiMode();
                }
            }
            UpdatePanels(true, false);
        }
        break;
    case WM_SIZE:
        TWinControl::Dispatch(m);
        Invalidate();
        return;
    default:
        break;
    }
    TWinControl::Dispatch(m);
}
