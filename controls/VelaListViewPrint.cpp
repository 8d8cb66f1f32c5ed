// The list view's printing: the settings, pages in bands of columns that
// fit across, page texts, borders and the preview of the first page.
//
// The canvas works in tenths of a millimetre (MM_LOMETRIC): x grows to the
// right from the page's left edge, y grows upwards from its top edge, so a
// page lies below y = 0 and every row moves y down (more negative). What
// draws pixel by pixel (HTML cells, check boxes) switches to device pixels
// for the call.

#include "controls/VelaListView.h"

#include "controls/HtmlText.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Printers.h"
#include "platform/gui/WinControls.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace vela_listview;

// Turns the list into printed pages or a preview of the first one. Print and Preview prepare the
// canvas mapping and call BuildPage, where a PageBuilder measures the cells, fits the widths,
// splits the columns into bands and walks the rows again for each band. It writes widths, offsets
// and the current band into the view's own members through references, and GetPrintColWidth and
// GetPrintColOffset read them there. Setup, Measure and Fit must run in this order, and SetBand
// before any row, because each uses what the earlier ones stored. TPrintsettings owns its three
// fonts and supplies the page texts, margins and modes.
TPrintsettings::TPrintsettings()
    : font_(std::make_unique<TFont>()), headerFont_(std::make_unique<TFont>()),
      footerFont_(std::make_unique<TFont>()) {}

TPrintsettings::~TPrintsettings() = default;

// The font is copied into the object owned here, so the caller keeps its own. Null leaves the
// present font, which means the getters always have one to give; the header and footer setters
// work alike.
void TPrintsettings::SetFont(TFont* value) {
    if (value != nullptr) {
        font_->Assign(value);
    }
}

void TPrintsettings::SetHeaderFont(TFont* value) {
    if (value != nullptr) {
        headerFont_->Assign(value);
    }
}

void TPrintsettings::SetFooterFont(TFont* value) {
    if (value != nullptr) {
        footerFont_->Assign(value);
    }
}

// ---------------------------------------------------------------------------
// Layout arithmetic

std::array<AnsiString, 6> vela_listview::PageTexts(const TPrintsettings& settings, int pageNumber,
                                                   TDateTime now) {
    // Three top slots and then three bottom ones, each group in the order left, right, centre.
    // PrintPageTexts works out edge and alignment from the index, so the order of TPrintPosition
    // must match.
    std::array<AnsiString, 6> slots;
    const auto put = [&slots](TPrintPosition position, const AnsiString& part) {
        // A position outside the six places means that the text is not printed.
        if (position < ppTopLeft || position > ppBottomCenter) {
            return;
        }
        AnsiString& slot = slots[static_cast<size_t>(position - ppTopLeft)];
        const bool left = position == ppTopLeft || position == ppBottomLeft;
        if (slot.IsEmpty()) {
            slot = part;
        } else {
            // Left slots grow towards the front and the others towards the end. Time and date
            // sharing the top left give "date time", and at the top right "time date".
            slot = left ? part + " " + slot : slot + " " + part;
        }
    };
    // The order of these four calls decides the order within a shared slot, with the time nearest
    // the page's edge on both the left and the right.
    put(settings.GetTime(), FormatDateTime("hh:nn", now));
    put(settings.GetDate(), FormatDateTime(settings.GetDateFormat(), now));
    put(settings.GetPageNr(),
        settings.GetPagePrefix() + " " + IntToStr(pageNumber) + " " + settings.GetPageSuffix());
    put(settings.GetTitle(), settings.GetTitleText());
    return slots;
}

double vela_listview::FitFactor(int pageWidth, int leftSize, int rightSize, int spacing,
                                const std::vector<int>& widths) {
    // With a page of 2000, margins of 100 each, spacing 20 and widths 300 and 600, the factor is
    // (2000 - 200 - 40) / 900, about 1.96. Widths that add up to 0 give an infinity or NaN, and
    // margins wider than the page a negative factor; Fit filters these out.
    const auto n = static_cast<double>(widths.size());
    double sum = 0;
    for (int w : widths) {
        sum += w;
    }
    // The sum of (width + spacing) less n spacings is the sum of the widths.
    return (static_cast<double>(pageWidth) - rightSize - leftSize - n * spacing) / sum;
}

// A factor of 1.96 becomes 1.0 when only shrinking is allowed and stays 1.96 when growing is. NaN
// fails both comparisons and passes through, so the caller still has to test the result.
double vela_listview::LimitFit(TFitToPage mode, double factor) {
    switch (mode) {
    case fpNever:
        return 1.0;
    case fpShrink:
        return factor > 1.0 ? 1.0 : factor;
    case fpGrow:
        return factor < 1.0 ? 1.0 : factor;
    default:
        return factor;
    }
}

// Returns the first and last column of each band, both inclusive, with every column in exactly one
// band. Widths 500, 700 and 900 with spacing 20 and limit 1300 give (0, 1) and (2, 2): the first
// two take 1240, and the third would make it 2160. No columns give no bands.
std::vector<std::pair<int, int>> vela_listview::PrintBands(const std::vector<int>& widths,
                                                           int spacing, int limit) {
    std::vector<std::pair<int, int>> bands;
    const int count = static_cast<int>(widths.size());
    int first = 0;
    while (first < count) {
        // The first column always belongs to its band, however wide.
        int64_t sum = static_cast<int64_t>(widths[static_cast<size_t>(first)]) + spacing;
        int last = first;
        while (last + 1 < count && sum + widths[static_cast<size_t>(last + 1)] + spacing <=
                                       static_cast<int64_t>(limit)) {
            ++last;
            sum += static_cast<int64_t>(widths[static_cast<size_t>(last)]) + spacing;
        }
        bands.emplace_back(first, last);
        first = last + 1;
    }
    return bands;
}

// An inch is 254 tenths of a millimetre and 72 points, so 10 points become 35.
int TVelaListView::MapFontHeight(int points) {
    return static_cast<int>(std::lround(static_cast<double>(points) * 254.0 / 72.0));
}

// The inverse of MapFontHeight up to rounding: a height of 35 gives 9.92, which rounds back to 10
// points.
int TVelaListView::MapFontSize(int height) {
    return static_cast<int>(std::lround(static_cast<double>(height) * 72.0 / 254.0));
}

// Gives 0 for an index outside the list, and so also before anything has been measured.
int TVelaListView::GetPrintColWidth(int i) const {
    return i >= 0 && i < static_cast<int>(printColWidths_.size())
               ? printColWidths_[static_cast<size_t>(i)]
               : 0;
}

// The offsets belong to the band laid out last. Columns outside that band give 0, and the index
// after its last column gives the band's right edge.
int TVelaListView::GetPrintColOffset(int i) const {
    return i >= 0 && i < static_cast<int>(printColOffsets_.size())
               ? printColOffsets_[static_cast<size_t>(i)]
               : 0;
}

// ---------------------------------------------------------------------------
// Pages

namespace {

// Column widths stay within a hundred metres, so no sum of them overflows
// whatever a fit factor or a handler made of them.
constexpr int kMaxPrintWidth = 1000000;

int ClampWidth(double width) {
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(width > 0)) {
        return 0;
    }
    // The cap is tested before rounding, because lround has no defined result for a value that
    // does not fit its type.
    return width >= kMaxPrintWidth ? kMaxPrintWidth : static_cast<int>(std::lround(width));
}

int ClampOffset(int64_t value) {
    // A value beyond the range of int stays at the nearest limit instead of wrapping to the other
    // side of the page.
    return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsTop(TPrintPosition p) {
    return p == ppTopLeft || p == ppTopRight || p == ppTopCenter;
}

bool IsBottom(TPrintPosition p) {
    return p == ppBottomLeft || p == ppBottomRight || p == ppBottomCenter;
}

// A font of the print settings on the canvas, its height mapped from its
// size in points to tenths of a millimetre.
void UseMappedFont(TCanvas* canvas, TFont* font) {
    // Assign brings the font's own height along, so the mapped height has to be set after it.
    canvas->GetFont()->Assign(font);
    canvas->GetFont()->SetHeight(TVelaListView::MapFontHeight(font->GetSize()));
}

// While it lives, the canvas draws in device pixels (MM_TEXT) with its font
// at the same size in pixels; afterwards the mapping and font are as they
// were. Logical rectangles given to Rect are converted to the pixels.
class DeviceUnits {
public:
    explicit DeviceUnits(TCanvas* canvas)
        : canvas_(canvas), dc_(canvas->GetHandle()), mode_(GetMapMode(dc_)),
          fontHeight_(canvas->GetFont()->GetHeight()) {
        // Two points are converted and subtracted so that the viewport origin cancels out and only
        // the length remains. A height of 35 is about 83 pixels at 600 dots per inch.
        POINT span[2] = {{0, 0}, {0, fontHeight_}};
        LPtoDP(dc_, span, 2);
        const int pixels = std::abs(span[1].y - span[0].y);
        // The extents are read before the switch to MM_TEXT, which replaces them.
        GetWindowExtEx(dc_, &windowExt_);
        GetViewportExtEx(dc_, &viewportExt_);
        SetMapMode(dc_, MM_TEXT);
        // The sign is kept because Windows reads a negative height as character height and a
        // positive one as cell height.
        canvas_->GetFont()->SetHeight(fontHeight_ < 0 ? -pixels : pixels);
    }
    // The mapping goes back first, then the font height that was meant for it. As this is a
    // destructor, it also happens on an early return or an exception.
    ~DeviceUnits() {
        Map(mode_);
        canvas_->GetFont()->SetHeight(fontHeight_);
    }
    DeviceUnits(const DeviceUnits&) = delete;
    DeviceUnits& operator=(const DeviceUnits&) = delete;

    // A rectangle of the mapping before, in the pixels of now.
    TRect Rect(const TRect& logical) const {
        POINT corners[2] = {{logical.Left, logical.Top}, {logical.Right, logical.Bottom}};
        // The corners are in the old mapping, so it is switched on just for the conversion and
        // MM_TEXT is set again before returning.
        Map(mode_);
        LPtoDP(dc_, corners, 2);
        SetMapMode(dc_, MM_TEXT);
        // Going from device points back to logical ones in MM_TEXT takes off the viewport origin,
        // which Preview has moved to the corner of its rectangle.
        DPtoLP(dc_, corners, 2);
        // In the old mapping y may grow upwards and in pixels it grows downwards. Sorting the
        // corners gives a rectangle with Left <= Right and Top <= Bottom either way.
        return TRect(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                     std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
    }
    HDC Handle() const { return dc_; }

private:
    // The mapping before, its extents too.
    void Map(int mode) const {
        SetMapMode(dc_, mode);
        // Only these two modes take their scale from the extents; the fixed modes bring their own.
        // The window extent is set before the viewport extent, as MM_ISOTROPIC requires.
        if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
            SetWindowExtEx(dc_, windowExt_.cx, windowExt_.cy, nullptr);
            SetViewportExtEx(dc_, viewportExt_.cx, viewportExt_.cy, nullptr);
        }
    }

    TCanvas* canvas_;
    // Must stay declared before mode_, whose initialiser reads it: members are initialised in the
    // order of their declaration.
    HDC dc_;
    int mode_;
    int fontHeight_;
    SIZE windowExt_{1, 1};
    SIZE viewportExt_{1, 1};
};

// One run of BuildPage: measuring, fitting, bands, pages and rows.
class PageBuilder {
public:
    PageBuilder(TVelaListView* view, TCanvas* canvas, bool preview, const TRect& previewRect,
                std::vector<int>& widths, std::vector<int>& offsets, int& bandFirst, int& bandLast,
                int& bandWidth)
        : view_(view), settings_(*view->GetPrintSettings()), canvas_(canvas), preview_(preview),
          previewRect_(previewRect), widths_(widths), offsets_(offsets), bandFirst_(bandFirst),
          bandLast_(bandLast), bandWidth_(bandWidth) {}

    void Run();

private:
    void Setup();
    AnsiString CellText(int col, int row);
    void MeasureCell(int col, int row, int& width, int& height);
    void Measure();
    void Fit();
    void SetBand(int first, int last);
    int RowTake(int row) const;
    void StartPage();
    void StartPrinterPage();
    void PrintPageTexts();
    void PrintRow(int row);
    void PrintHtml(const AnsiString& text, const TRect& cell);
    void PrintCheckBox(const TRect& box, bool checked);
    void DrawBorders();
    void FirePrintPage(int index);

    TVelaListView* view_;
    // The view's live settings, not a copy, so a handler that changes them during the run affects
    // what follows.
    TPrintsettings& settings_;
    TCanvas* canvas_;
    bool preview_;
    TRect previewRect_;
    // The references from here to bandWidth_ lead to the view's own members, so handlers called
    // during the run can ask the view for the current layout.
    std::vector<int>& widths_;
    std::vector<int>& offsets_;
    int& bandFirst_;
    int& bandLast_;
    int& bandWidth_;

    HDC dc_ = nullptr;
    // Printer pixels for each screen pixel, handed to the HTML drawing: 600 against 96 dots per
    // inch gives 6.25. It is 0 when either resolution is unknown.
    double ratio_ = 0;
    int checkBox_ = 0;
    int columns_ = 0;
    int items_ = 0;
    int headerHeight_ = 0;
    int footerHeight_ = 0;
    int lineHeight_ = 0;
    int inner_ = 0;  // p: an eighth of the line height
    int margin_ = 0; // a: the width of "a"
    int pageWidth_ = 0;
    int pageHeight_ = 0; // negative: y grows upwards
    int spacing_ = 0;
    int topMargin_ = 0;
    int bottomMargin_ = 0;
    std::vector<int> rowHeights_; // measured, row -1 first
    // The top edge of the next row, which is 0 or negative and falls as rows are printed.
    int y_ = 0;
    // Counts from 0; the page texts show it plus one.
    int pageIndex_ = 0;
};

void PageBuilder::Setup() {
    dc_ = canvas_->GetHandle();
    const int screenDpi = Screen->GetPixelsPerInch();
    const int dpiX = GetDeviceCaps(dc_, LOGPIXELSX);
    ratio_ = screenDpi > 0 && dpiX > 0 ? static_cast<double>(dpiX) / screenDpi : 0.0;
    // The check box is as wide as on the screen: 16 of its pixels, here in
    // tenths of a millimetre whatever the printer's resolution.
    checkBox_ = view_->GetCheckboxes() && screenDpi > 0
                    ? static_cast<int>(std::lround(16 * 254.0 / screenDpi))
                    : 0;
    columns_ = view_->GetColumns()->GetCount();
    items_ = view_->GetItems()->GetCount();

    TPen* pen = canvas_->GetPen();
    pen->SetColor(clBlack);
    pen->SetStyle(settings_.GetBorderStyle());
    // One millimetre for pbDouble and a fifth of one for the other kinds.
    pen->SetWidth(settings_.GetBorders() == pbDouble ? 10 : 2);
    UseMappedFont(canvas_, settings_.GetHeaderFont());
    headerHeight_ = canvas_->TextHeight("gh");
    UseMappedFont(canvas_, settings_.GetFooterFont());
    footerHeight_ = canvas_->TextHeight("gh");
    // The body font has to be selected last, since the line height, inner_ and margin_ below are
    // all measured with it.
    UseMappedFont(canvas_, settings_.GetFont());
    lineHeight_ = canvas_->TextHeight("gh");
    inner_ = lineHeight_ / 8;
    margin_ = canvas_->TextWidth("a");

    if (preview_) {
        const int dpiY = GetDeviceCaps(dc_, LOGPIXELSY);
        // The preview rectangle is in pixels: 800 of them at 96 dots per inch are a page 2117
        // units wide. An unknown resolution gives a page of no size.
        pageWidth_ =
            dpiX > 0 ? static_cast<int>(std::lround(254.0 / dpiX * previewRect_.Width())) : 0;
        pageHeight_ =
            dpiY > 0 ? -static_cast<int>(std::lround(254.0 / dpiY * previewRect_.Height())) : 0;
    } else {
        const TRect clip = canvas_->GetClipRect();
        pageWidth_ = clip.Right - clip.Left;
        pageHeight_ = clip.Bottom;
    }
    // Columns of a fixed width stand directly side by side; the others get the set spacing and 2
    // millimetres more.
    spacing_ = settings_.GetUseFixedWidth() ? 0 : settings_.GetColumnSpacing() + 20;

    topMargin_ = settings_.GetHeaderSize();
    bottomMargin_ = settings_.GetFooterSize() + inner_ + footerHeight_;
    const TPrintPosition positions[] = {settings_.GetTime(), settings_.GetDate(),
                                        settings_.GetPageNr(), settings_.GetTitle()};
    // Texts at the same edge share one line, so its height is added once however many there are.
    // The same holds for the bottom edge below.
    if (std::any_of(std::begin(positions), std::end(positions), IsTop)) {
        topMargin_ += inner_ + headerHeight_;
    }
    if (std::any_of(std::begin(positions), std::end(positions), IsBottom)) {
        bottomMargin_ += inner_ + footerHeight_;
    }
}

// The cell's text as printed and measured: a rich-text cell by its plain
// text.
AnsiString PageBuilder::CellText(int col, int row) {
    AnsiString text = view_->GetTextAtColRow(col, row);
    if (row >= 0 && text.Pos("{\\") > 0) {
        // Without a rich edit the raw markup is measured. Row -1 holds the column headings and is
        // never treated as rich text.
        if (TVelaRichEdit* rich = view_->GetRichEdit()) {
            view_->ItemToRich(row, col - 1, rich);
            text = rich->GetText();
        }
    }
    return text;
}

void PageBuilder::MeasureCell(int col, int row, int& width, int& height) {
    AnsiString text = CellText(col, row);
    UseMappedFont(canvas_, settings_.GetFont());
    canvas_->GetBrush()->SetStyle(bsClear);
    // Called after the settings' font is selected, so that a font changed for this cell counts in
    // its size. PrintRow keeps the same order, and the measured width holds for the printed text.
    view_->QueryDrawProp(row, col - 1, TOwnerDrawState(), canvas_->GetBrush(), canvas_->GetFont(),
                         text);
    if (text.Pos("</") > 0) {
        // Lives until the return below, so the HTML is measured in pixels and the canvas is back
        // in its old mapping afterwards.
        DeviceUnits device(canvas_);
        AnsiString anchor, plain, focusAnchor;
        int w = 0, h = 0, anchors = 0, under = 0;
        TRect hover;
        DrawFormattedText(canvas_, text, TRect(0, 0, 1000, 1000), view_->GetSmallImages(), 0, 0, -1,
                          -1, 1, false, true, true, false, true, false, true, ratio_,
                          view_->GetURLColor(), clNone, clNone, static_cast<TColor>(0x808080),
                          anchor, plain, focusAnchor, w, h, anchors, under, hover,
                          view_->GetPictureCache(), view_->GetVelaPictureContainer());
        // Back to tenths of a millimetre.
        const int dpiX = std::max(1, GetDeviceCaps(dc_, LOGPIXELSX));
        // At least 1, so a context that reports no resolution cannot cause a division by zero.
        const int dpiY = std::max(1, GetDeviceCaps(dc_, LOGPIXELSY));
        // 300 pixels at 600 dots per inch become 127 units.
        width = static_cast<int>(std::lround(w * 254.0 / dpiX));
        height = static_cast<int>(std::lround(h * 254.0 / dpiY));
        return;
    }
    const TSize size = canvas_->TextExtent(text);
    width = size.cx + checkBox_;
    height = size.cy;
}

void PageBuilder::Measure() {
    widths_.assign(static_cast<size_t>(columns_), 0);
    // One entry more than there are items: index 0 is for the headings, so row r is found at r +
    // 1.
    rowHeights_.assign(static_cast<size_t>(items_) + 1, 0);
    for (int col = 0; col < columns_; ++col) {
        int widest = 0;
        for (int row = -1; row < items_; ++row) {
            int w = 0;
            int h = 0;
            // Measuring can be skipped only when both sizes are fixed, because one pass over the
            // cells gives widths and heights together.
            if (!settings_.GetUseFixedWidth() || !settings_.GetUseFixedHeight()) {
                MeasureCell(col, row, w, h);
            }
            widest = std::max(widest, w + margin_);
            int& rowHeight = rowHeights_[static_cast<size_t>(row + 1)];
            rowHeight = std::max(rowHeight, h);
        }
        widths_[static_cast<size_t>(col)] =
            settings_.GetUseFixedWidth() ? settings_.GetFixedWidth() : widest;
    }
    if (settings_.GetUseFixedHeight()) {
        // The fixed height replaces whatever was measured, for the headings too.
        std::fill(rowHeights_.begin(), rowHeights_.end(), settings_.GetFixedHeight());
    }
}

void PageBuilder::Fit() {
    if (settings_.GetFitToPage() != fpNever && columns_ > 0) {
        double factor = LimitFit(settings_.GetFitToPage(),
                                 FitFactor(pageWidth_, settings_.GetLeftSize(),
                                           settings_.GetRightSize(), spacing_, widths_));
        // The handler is asked only in custom mode and only when the factor would change
        // something. It may alter the factor, or refuse it and so keep the measured widths.
        if (settings_.GetFitToPage() == fpCustom && factor != 1.0 && view_->OnFitToPage) {
            bool allow = true;
            view_->OnFitToPage(view_, factor, allow);
            if (!allow) {
                factor = 1.0;
            }
        }
        // A factor that is no positive number (no room left beside the
        // margins, columns of no width, a handler's NaN) leaves the widths.
        if (std::isfinite(factor) && factor > 0 && factor != 1.0) {
            int64_t sum = 0;
            // The sum before rounding. It tells widths that are meant to fit the room from those
            // that a factor makes wider on purpose.
            double exact = 0;
            for (int& w : widths_) {
                exact += w * factor;
                w = ClampWidth(w * factor);
                sum += w;
            }
            // Rounding up may leave columns that fill the room a few units
            // wider than it, which would push the last one into a band of
            // its own: the last columns give a unit back.
            const int64_t room = static_cast<int64_t>(pageWidth_) - settings_.GetLeftSize() -
                                 settings_.GetRightSize() -
                                 static_cast<int64_t>(columns_) * spacing_;
            // The small tolerance covers the error of the floating-point sum when the columns fill
            // the room exactly.
            const bool fits = exact <= static_cast<double>(room) + 1e-6;
            // Two columns of 5 scaled by 0.5 into a room of 5 both round to 3, which makes 6, and
            // the last goes back to 2. One pass is enough, since rounding adds at most half a unit
            // to a column.
            for (int col = columns_ - 1; fits && col >= 0 && sum > room; --col) {
                int& w = widths_[static_cast<size_t>(col)];
                if (w > 0) {
                    --w;
                    --sum;
                }
            }
        }
    }
    for (int col = 0; col < columns_; ++col) {
        int& w = widths_[static_cast<size_t>(col)];
        // The handler has the last word on each width, whether or not the columns were fitted.
        if (view_->OnPrintSetColumnWidth) {
            view_->OnPrintSetColumnWidth(view_, col, w);
        }
        // Limits what the handler left behind: a negative width becomes 0 and a huge one the
        // maximum.
        w = ClampWidth(w);
    }
}

void PageBuilder::SetBand(int first, int last) {
    // Starting from zeros clears the offsets of the band before. The extra entry gives the last
    // column a right edge as well.
    offsets_.assign(static_cast<size_t>(columns_) + 1, 0);
    int64_t at = settings_.GetCentered() ? 0 : settings_.GetLeftSize();
    int64_t bandWidth = 0;
    for (int col = first; col <= last; ++col) {
        offsets_[static_cast<size_t>(col)] = ClampOffset(at);
        at += static_cast<int64_t>(widths_[static_cast<size_t>(col)]) + spacing_;
        bandWidth += static_cast<int64_t>(widths_[static_cast<size_t>(col)]) + spacing_;
    }
    // The right edge of the band, which PrintRow and DrawBorders read as the offset after the last
    // column.
    offsets_[static_cast<size_t>(last) + 1] = ClampOffset(at);
    // A band of 1200 on a page of 2000 moves 400 to the right. One that is wider than the page
    // keeps starting at 0, so its first column stays on the paper.
    if (settings_.GetCentered() && bandWidth < pageWidth_) {
        const int64_t shift = (pageWidth_ - bandWidth) / 2;
        for (int col = first; col <= last + 1; ++col) {
            offsets_[static_cast<size_t>(col)] =
                ClampOffset(offsets_[static_cast<size_t>(col)] + shift);
        }
    }
    bandFirst_ = first;
    bandLast_ = last;
    bandWidth_ = ClampOffset(bandWidth);
}

// What a printed row takes: its height and an eighth, and p above and below.
int PageBuilder::RowTake(int row) const {
    // Must equal what PrintRow takes off y_, or Run would misjudge the room left. For h = 40 and
    // inner_ = 5 it is 40 + 5 + 10 = 55.
    const int h = rowHeights_[static_cast<size_t>(row + 1)];
    return h + h / 8 + 2 * inner_;
}

void PageBuilder::FirePrintPage(int index) {
    if (view_->OnPrintPage) {
        // The handler receives the height as it is kept here, negative, and can use it directly as
        // the y of the page's lower edge.
        view_->OnPrintPage(view_, canvas_, index, pageWidth_, pageHeight_);
    }
}

void PageBuilder::StartPage() {
    // Rows start below the top margin, and DrawBorders begins its vertical lines at the same
    // height.
    y_ = -topMargin_;
    PrintPageTexts();
}

void PageBuilder::StartPrinterPage() {
    Printer()->NewPage();
    // The mapping is set again for the new page, because all coordinates that follow are in tenths
    // of a millimetre.
    SetMapMode(dc_, MM_LOMETRIC);
    // Raised before the handler runs, so that it gets the index of the page just begun.
    ++pageIndex_;
    FirePrintPage(pageIndex_);
}

void PageBuilder::PrintPageTexts() {
    const std::array<AnsiString, 6> slots = PageTexts(settings_, pageIndex_ + 1, Now());
    canvas_->GetBrush()->SetStyle(bsClear);
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].IsEmpty()) {
            continue;
        }
        const bool header = i < 3;
        // The font must be selected before the width is taken, as right and centred texts are
        // placed by that width.
        UseMappedFont(canvas_, header ? settings_.GetHeaderFont() : settings_.GetFooterFont());
        const int width = canvas_->TextWidth(slots[i]);
        int x = 0;
        switch (i % 3) {
        case 0:
            x = settings_.GetLeftSize();
            break;
        case 1:
            // Ends 2 millimetres inside the right margin.
            x = pageWidth_ - width - settings_.GetRightSize() - 20;
            break;
        default:
            x = (pageWidth_ - width) / 2;
            break;
        }
        // Text hangs down from its y. With a page height of -2970, a footer height of 40, inner_ 5
        // and a footer size of 100, it starts at -2825 and ends near -2865.
        const int y = header ? -settings_.GetHeaderSize()
                             : pageHeight_ + footerHeight_ + inner_ + settings_.GetFooterSize();
        canvas_->TextOut(x, y, slots[i]);
    }
}

void PageBuilder::PrintHtml(const AnsiString& text, const TRect& cell) {
    DeviceUnits device(canvas_);
    // The cell arrives in tenths of a millimetre, while the canvas already works in pixels, so it
    // has to be converted here.
    const TRect rect = device.Rect(cell);
    AnsiString anchor, plain, focusAnchor;
    int w = 0, h = 0, anchors = 0, under = 0;
    TRect hover;
    DrawFormattedText(canvas_, text, rect, view_->GetSmallImages(), 0, 0, -1, -1, 1, false, false,
                      true, false, true, false, true, ratio_, view_->GetURLColor(), clNone, clNone,
                      static_cast<TColor>(0x808080), anchor, plain, focusAnchor, w, h, anchors,
                      under, hover, view_->GetPictureCache(), view_->GetVelaPictureContainer());
}

void PageBuilder::PrintCheckBox(const TRect& box, bool checked) {
    DeviceUnits device(canvas_);
    // DrawFrameControl expects a rectangle whose top is above its bottom in pixels, which Rect
    // ensures by sorting the corners.
    RECT rect = device.Rect(box);
    DrawFrameControl(device.Handle(), &rect, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (checked ? DFCS_CHECKED : 0));
}

void PageBuilder::PrintRow(int row) {
    const int h = rowHeights_[static_cast<size_t>(row + 1)];
    const int rowHeight = h + h / 8;
    for (int col = bandFirst_; col <= bandLast_; ++col) {
        // The right edge is the next column's offset, so the cell includes the spacing. The bottom
        // is a smaller number than the top because y falls down the page.
        TRect cell(offsets_[static_cast<size_t>(col)], y_, offsets_[static_cast<size_t>(col) + 1],
                   y_ - rowHeight - 2 * inner_);
        // The raw text, not the plain text from CellText, since the markers in it choose how the
        // cell is printed.
        const AnsiString text = view_->GetTextAtColRow(col, row);
        // Selected again for each cell, because the QueryDrawProp call below or the painting of
        // the last cell may have changed it.
        UseMappedFont(canvas_, settings_.GetFont());
        canvas_->GetBrush()->SetStyle(bsClear);
        view_->QueryDrawProp(row, col - 1, TOwnerDrawState(), canvas_->GetBrush(),
                             canvas_->GetFont(), text);
        if (col == 0 && checkBox_ > 0 && row >= 0) {
            // A box no taller than its row, so it never covers the next.
            const int side = std::min(checkBox_, rowHeight);
            const bool checked = view_->GetItems()->GetItem(row)->GetChecked();
            PrintCheckBox(TRect(cell.Left, cell.Top, cell.Left + side, cell.Top - side), checked);
            // The content moves by the full box width even when a low row made the box smaller, so
            // the text lines up in all rows.
            cell.Left += checkBox_;
        }
        if (row >= 0 && text.Pos("{\\") > 0) {
            // The rich edit formats in device units; a cell in pixels serves
            // it whether or not it converts from a mapping itself.
            DeviceUnits device(canvas_);
            view_->RTFPaint(row, col - 1, canvas_, device.Rect(cell));
        } else if (text.Pos("</") > 0) {
            PrintHtml(text, cell);
        } else {
            const int width = canvas_->TextWidth(text);
            TAlignment alignment = view_->GetColumns()->GetItem(col)->GetAlignment();
            int x = cell.Left + margin_;
            if (alignment == taRightJustify) {
                x = cell.Right - margin_ - width;
            } else if (alignment == taCenter) {
                x = (cell.Left + cell.Right - width) / 2;
            }
            // The cell's rectangle clips the text, so a value wider than a fixed column does not
            // run into its neighbour.
            canvas_->TextRect(cell, x, y_ - inner_, text);
        }
    }
    const TPrintBorders borders = settings_.GetBorders();
    // Each row draws only its upper line. The one under the last row of a page comes from
    // DrawBorders.
    if (borders == pbSingle || borders == pbDouble || borders == pbHorizontal) {
        canvas_->GetBrush()->SetStyle(bsClear);
        canvas_->MoveTo(offsets_[static_cast<size_t>(bandFirst_)], y_);
        canvas_->LineTo(offsets_[static_cast<size_t>(bandLast_) + 1], y_);
    }
    // The same amount as RowTake gives, leaving y_ at the top of the next row.
    y_ -= rowHeight + 2 * inner_;
}

void PageBuilder::DrawBorders() {
    const TPrintBorders borders = settings_.GetBorders();
    // y_ is then just below the last row printed, so this must be called before StartPage moves it
    // back to the top.
    const int bottom = y_ + inner_ / 2;
    if (borders == pbSingle || borders == pbDouble || borders == pbHorizontal) {
        canvas_->MoveTo(offsets_[static_cast<size_t>(bandFirst_)], bottom);
        canvas_->LineTo(offsets_[static_cast<size_t>(bandLast_) + 1], bottom);
    }
    if (borders == pbSingle || borders == pbDouble || borders == pbVertical) {
        // Goes one past the last column to close the band on its right side.
        for (int col = bandFirst_; col <= bandLast_ + 1; ++col) {
            canvas_->MoveTo(offsets_[static_cast<size_t>(col)], -topMargin_);
            canvas_->LineTo(offsets_[static_cast<size_t>(col)], bottom);
        }
    }
}

void PageBuilder::Run() {
    Setup();
    Measure();
    Fit();
    const std::vector<std::pair<int, int>> bands =
        PrintBands(widths_, spacing_, pageWidth_ - settings_.GetRightSize());
    // Without columns nothing is printed and OnPrintPage does not fire; the offsets are still
    // reset to a single 0.
    if (bands.empty()) {
        offsets_.assign(static_cast<size_t>(columns_) + 1, 0);
        return;
    }
    // The lowest y a row may reach: a page height of -2970 and a bottom margin of 150 give -2820.
    const int limit = pageHeight_ + bottomMargin_;
    for (size_t band = 0; band < bands.size(); ++band) {
        SetBand(bands[band].first, bands[band].second);
        if (band == 0) {
            // Later bands begin on a page that was started, with its index.
            FirePrintPage(0);
        }
        StartPage();
        // Row -1, the column headings, opens every band.
        for (int row = -1; row < items_; ++row) {
            PrintRow(row);
            const int next = row + 1;
            if (next >= items_) {
                break;
            }
            bool newPage = false;
            // The handler can force a break before the next row but cannot prevent one that the
            // page's height demands.
            if (view_->OnPrintNewPage) {
                view_->OnPrintNewPage(view_, next, newPage);
            }
            // A page takes the row that starts it whatever its height, so a
            // row taller than the page prints on a page of its own.
            if (newPage || y_ - RowTake(next) < limit) {
                // The borders reach down to the last row of this page, so they are drawn before
                // the printer moves on and y_ is reset.
                DrawBorders();
                if (preview_) {
                    return;
                }
                StartPrinterPage();
                StartPage();
                if (settings_.GetRepeatHeaders() && next > 0) {
                    PrintRow(0);
                }
            }
        }
        DrawBorders();
        if (preview_) {
            return;
        }
        // Only between bands, so that no blank page follows the last one.
        if (band + 1 < bands.size()) {
            StartPrinterPage();
        }
    }
}

} // namespace

// The view's members are passed by reference and keep the widths and the last band after the run.
// The canvas must already be in MM_LOMETRIC, which Print and Preview see to.
void TVelaListView::BuildPage(TCanvas* canvas, bool preview) {
    if (canvas == nullptr) {
        return;
    }
    PageBuilder(this, canvas, preview, previewRect_, printColWidths_, printColOffsets_, bandFirst_,
                bandLast_, bandWidth_)
        .Run();
}

void TVelaListView::Print() {
    const TCursor cursor = Screen->GetCursor();
    Screen->SetCursor(crHourGlass);
    TPrinter* printer = Printer();
    // Separates a failure of BeginDoc from one that comes later: only a document begun by this
    // call may be aborted.
    bool begun = false;
    try {
        // The orientation has to be set before BeginDoc, since it cannot be changed while a
        // document is being printed.
        printer->SetOrientation(printSettings_->GetOrientation());
        printer->Title = printSettings_->GetJobName();
        printer->BeginDoc();
        begun = true;
        TCanvas* canvas = printer->GetCanvas();
        // Set after BeginDoc, on the context of the document that was just begun.
        SetMapMode(canvas->GetHandle(), MM_LOMETRIC);
        BuildPage(canvas, false);
        printer->EndDoc();
    } catch (...) {
        // A document this call began is dropped, never left open for the
        // next print to run into.
        if (begun && printer->GetPrinting()) {
            printer->Abort();
        }
        // The cursor is given back on this path as well as on the normal one, before the exception
        // goes on to the caller.
        Screen->SetCursor(cursor);
        throw;
    }
    Screen->SetCursor(cursor);
}

void TVelaListView::Preview(TCanvas* canvas, const TRect& rect) {
    if (canvas == nullptr) {
        return;
    }
    HDC dc = canvas->GetHandle();
    // The page is drawn from the rectangle's top-left corner; the caller's
    // mapping is given back afterwards.
    const int mode = GetMapMode(dc);
    POINT origin{};
    GetViewportOrgEx(dc, &origin);
    SIZE windowExt{}, viewportExt{};
    GetWindowExtEx(dc, &windowExt);
    GetViewportExtEx(dc, &viewportExt);
    // The mode comes first, because the extents can be set only once a mode that uses them is
    // active. Both ways out of this method run it.
    const auto restore = [&] {
        SetMapMode(dc, mode);
        if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
            SetWindowExtEx(dc, windowExt.cx, windowExt.cy, nullptr);
            SetViewportExtEx(dc, viewportExt.cx, viewportExt.cy, nullptr);
        }
        SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    };
    POINT corner{rect.Left, rect.Top};
    // The corner is converted while the caller's mapping is still in force; after SetMapMode the
    // same numbers would mean another place.
    LPtoDP(dc, &corner, 1);
    SetMapMode(dc, MM_LOMETRIC);
    // The viewport origin is in device units, so the converted corner fits as it is. From there
    // the page extends downwards with negative y.
    SetViewportOrgEx(dc, corner.x, corner.y, nullptr);
    // Must be stored before BuildPage, which takes the size of the page from it.
    previewRect_ = rect;
    try {
        BuildPage(canvas, true);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
