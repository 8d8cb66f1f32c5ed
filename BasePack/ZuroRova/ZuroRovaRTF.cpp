// Rich text of grid cells drawn and measured through a rich-edit control
// (ZuroRovaRTF.h).

#include "ZuroRovaRTF.h"

#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The rich edit a routine works on: the one it was given, or a temporary
// invisible one parented to the grid, freed with this object.
class RichEditFor {
public:
    RichEditFor(TRichEdit* given, TWinControl* parent) : rich_(given) {
        if (rich_ == nullptr) {
            temporary_ = std::make_unique<TRichEdit>(nullptr);
            temporary_->SetVisible(false);
            temporary_->SetParent(parent);
            rich_ = temporary_.get();
        }
    }
    TRichEdit* operator->() const { return rich_; }
    HWND Handle() const { return rich_->GetHandle(); }

private:
    std::unique_ptr<TRichEdit> temporary_;
    TRichEdit* rich_;
};

// Puts the rich text into the control through its stream, `font` being
// the default for what the text leaves unsaid, with `extra` appended.
void Load(const RichEditFor& rich, const AnsiString& rtf, const TFont& font,
          const std::u16string& extra = {}) {
    rich->GetDefAttributes()->Assign(&font);
    TStringStream stream(rtf);
    rich->GetLines()->LoadFromStream(&stream);
    if (!extra.empty()) {
        rich->SetSelStart(rich->GetTextLen());
        SETTEXTEX st{ST_SELECTION, CP_UNICODE};
        SendMessageA(rich.Handle(), EM_SETTEXTEX, reinterpret_cast<WPARAM>(&st),
                     reinterpret_cast<LPARAM>(extra.c_str()));
    }
}

// The text's length in the units of a format range: a paragraph break is one.
int TextLength(const RichEditFor& rich) {
    GETTEXTLENGTHEX gl{GTL_DEFAULT, CP_UNICODE};
    return static_cast<int>(
        SendMessageA(rich.Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0));
}

// The control's text with a CR for each paragraph break, so that a format
// range's character positions index it.
std::u16string ControlText(const RichEditFor& rich) {
    std::u16string text(static_cast<size_t>(TextLength(rich)) + 1, u'\0');
    GETTEXTEX gt{static_cast<DWORD>(text.size() * sizeof(char16_t)), GT_DEFAULT, CP_UNICODE,
                 nullptr, nullptr};
    const auto n = SendMessageA(rich.Handle(), EM_GETTEXTEX, reinterpret_cast<WPARAM>(&gt),
                                reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(n, 0)));
    return text;
}

// How many characters of the text fit a page of the size at the origin.
int CharsThatFit(const RichEditFor& rich, HDC dc, int width, int height) {
    FORMATRANGE fr{};
    InitFormatRange(fr, dc, TRect(0, 0, width, height));
    return static_cast<int>(
        SendMessageA(rich.Handle(), EM_FORMATRANGE, FALSE, reinterpret_cast<LPARAM>(&fr)));
}

void ReleaseFormatCache(const RichEditFor& rich) {
    SendMessageA(rich.Handle(), EM_FORMATRANGE, FALSE, 0);
}

// The least height from `from` up to the limit at which the whole text fits
// the width; the limit when it fits at none. More height never fits fewer
// characters, so halving the interval finds what growing one pixel at a
// time would.
int LeastHeight(const RichEditFor& rich, HDC dc, int width, int from) {
    const int length = TextLength(rich);
    auto fits = [&](int height) { return CharsThatFit(rich, dc, width, height) >= length; };
    int low = std::clamp(from, 0, RTFMeasureLimit);
    if (fits(low)) {
        return low;
    }
    int high = RTFMeasureLimit;
    if (!fits(high)) {
        return high;
    }
    // fits(low) is false and fits(high) true.
    while (high - low > 1) {
        const int mid = low + (high - low) / 2;
        if (fits(mid)) {
            high = mid;
        } else {
            low = mid;
        }
    }
    return high;
}

bool IsParagraphBreak(char16_t c) {
    return c == u'\r' || c == u'\n';
}

} // namespace

void InitFormatRange(FORMATRANGE& fr, HDC dc, const TRect& rect) {
    fr.hdc = dc;
    fr.hdcTarget = dc;
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    if (dpiX <= 0 || dpiY <= 0) {
        // A context without a resolution has no page: nothing fits it.
        fr.rc = RECT(0, 0, 0, 0);
    } else {
        fr.rc.Left = MulDiv(rect.Left, 1440, dpiX);
        fr.rc.Top = MulDiv(rect.Top, 1440, dpiY);
        fr.rc.Right = fr.rc.Left + MulDiv(rect.Right - rect.Left, 1440, dpiX);
        fr.rc.Bottom = fr.rc.Top + MulDiv(rect.Bottom - rect.Top, 1440, dpiY);
    }
    fr.rcPage = fr.rc;
    fr.chrg = CHARRANGE{0, -1};
}

void DrawRTF(TRichEdit* richEdit, TWinControl* parent, HDC dc, const AnsiString& rtf,
             const TRect& rect, TColor color, const TFont& font, TAlignment alignment,
             bool wordWrap, bool enabled, double scaleX, double scaleY) {
    FORMATRANGE fr{};
    InitFormatRange(fr, dc, rect);
    RichEditFor rich(richEdit, parent);
    Load(rich, rtf, font);
    if (!enabled) {
        // The context shows no window state of the control: the text itself
        // says that the cell is disabled.
        rich->GetDefAttributes()->SetColor(clGrayText);
    }
    rich->SetEnabled(enabled);
    rich->SetColor(color);
    // The alignment is a paragraph's: every paragraph of the text takes it.
    rich->SelectAll();
    rich->GetParagraph()->SetAlignment(alignment);
    rich->SetWordWrap(wordWrap);
    // Printing passes its zoom: the rectangle is in units of the unzoomed
    // page, and an isotropic mapping makes the text, laid out at the
    // context's resolution, land zoomed in its cell. The extents are as
    // large as 16 bits allow for the factor, so that rounding the viewport's
    // stays far below a pixel.
    const bool zoomed = scaleX != 0;
    int previousMode = 0;
    SIZE previousWindow{};
    SIZE previousViewport{};
    if (zoomed) {
        const auto extent = [](double scale) {
            return scale >= 1 ? static_cast<int>(std::trunc(32767 / scale)) : 32767;
        };
        const int xe = extent(scaleX);
        const int ye = extent(scaleY);
        previousMode = SetMapMode(dc, MM_ISOTROPIC);
        SetWindowExtEx(dc, xe, ye, &previousWindow);
        SetViewportExtEx(dc, static_cast<int>(std::lround(scaleX * xe)),
                         static_cast<int>(std::lround(scaleY * ye)), &previousViewport);
    }
    SendMessageA(rich.Handle(), EM_FORMATRANGE, TRUE, reinterpret_cast<LPARAM>(&fr));
    ReleaseFormatCache(rich);
    if (zoomed) {
        SetViewportExtEx(dc, previousViewport.cx, previousViewport.cy, nullptr);
        SetWindowExtEx(dc, previousWindow.cx, previousWindow.cy, nullptr);
        SetMapMode(dc, previousMode);
    }
}

int MeasureRTFHeight(TRichEdit* richEdit, TWinControl* parent, HDC measureDC, const AnsiString& rtf,
                     const TFont& font, const TRect& rect) {
    RichEditFor rich(richEdit, parent);
    rich->SetWordWrap(true);
    Load(rich, rtf, font);
    const int width = std::max(0, rect.Right - rect.Left);
    const int from = rect.Bottom - rect.Top;
    int height = LeastHeight(rich, measureDC, width, from);
    if (height == 0) {
        // An empty text: it takes one empty line, the first of a text that is
        // a single paragraph break.
        Load(rich, rtf, font, u"\r\n");
        height = LeastHeight(rich, measureDC, width, from);
    }
    ReleaseFormatCache(rich);
    return height;
}

int MeasureRTFWidth(TRichEdit* richEdit, TWinControl* parent, HDC measureDC, TCanvas* measureCanvas,
                    const AnsiString& rtf, const TFont& font) {
    RichEditFor rich(richEdit, parent);
    rich->SetWordWrap(true);
    Load(rich, rtf, font);
    const int length = TextLength(rich);
    const std::u16string text = ControlText(rich);
    int width = 0;
    int height = 0;
    for (;;) {
        const int fit = CharsThatFit(rich, measureDC, width, height);
        if (fit >= length) {
            break;
        }
        // Nothing fits a page lower than a line; a last fitted line that ends
        // its paragraph needs room for the next line, any other was cut by
        // the page's width.
        const bool taller = fit <= 0 || (static_cast<size_t>(fit) <= text.size() &&
                                         IsParagraphBreak(text[static_cast<size_t>(fit) - 1]));
        int& grow = taller ? height : width;
        if (grow >= RTFMeasureLimit) {
            break;
        }
        ++grow;
    }
    ReleaseFormatCache(rich);
    if (width == 0 && measureCanvas != nullptr) {
        TFont saved;
        saved.Assign(measureCanvas->GetFont());
        measureCanvas->GetFont()->Assign(&font);
        width = measureCanvas->TextWidth("A");
        measureCanvas->GetFont()->Assign(&saved);
    }
    return width;
}
