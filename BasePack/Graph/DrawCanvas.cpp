#include "DrawCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Region failures happen while painting, where a message box would stop the
// paint and come back with every repaint: they go to the log instead.
void LogGdiFailure(const char* what) {
    std::fprintf(stderr, "%s\n", what);
}

} // namespace

// ---------------------------------------------------------------------------
// TRegion

TRegion::TRegion(HRGN handle, int autoDelete) : TGdiBase(handle, autoDelete == 1) {}

TRegion::TRegion(const TRegion& other) : TGdiBase(nullptr, true) {
    // "No clipping" stays no clipping: an empty copy would clip everything.
    if (other.GetHandle() == nullptr) {
        owned_ = false;
        return;
    }
    handle_ = CreateRectRgn(0, 0, 0, 0);
    CheckCreated();
    if (handle_ != nullptr &&
        CombineRgn(GetHandle(), other.GetHandle(), nullptr, RGN_COPY) == ERROR) {
        LogGdiFailure("Unable to copy HRGN in TRegion");
    }
}

TRegion::TRegion(const TRect& rect) : TGdiBase(CreateRectRgnIndirect(&rect), true) {
    CheckCreated();
}

TRegion::TRegion(const TRect& rect, Elliptic) : TGdiBase(CreateEllipticRgnIndirect(&rect), true) {
    CheckCreated();
}

TRegion::~TRegion() {
    if (owned_ && handle_ != nullptr && !DeleteObject(handle_)) {
        LogGdiFailure("Unable to delete HRGN in TRegion");
    }
}

void TRegion::CheckCreated() {
    if (handle_ == nullptr) {
        LogGdiFailure("Invalid GDI Handle in TGdiBase");
    }
}

void SelectClipRegion(TCanvas* canvas, TRegion region) {
    SelectClipRgn(canvas->GetHandle(), region.GetHandle());
}

// ---------------------------------------------------------------------------
// TDrawCanvas

void TDrawCanvas::SetLineStyle(int style) {
    lineStyle_ = style;
    UpdateDashPattern();
}

void TDrawCanvas::SetDashUnit(int pixels) {
    dashUnit_ = pixels;
    UpdateDashPattern();
}

void TDrawCanvas::ResetDashPattern() {
    dashIndex_ = -1;
    gapIndex_ = -1;
    remaining_ = 0;
    drawing_ = 0;
}

void TDrawCanvas::UpdateDashPattern() {
    ResetDashPattern();
    if (lineStyle_ < 1 || lineStyle_ > 10) {
        return;
    }
    // Styles 6 to 10 are styles 1 to 5 at twice the length.
    static const double dashes[5][4] = {
        {8, -1, -1, -1}, {5, -1, -1, -1}, {6, 0, -1, -1}, {6, 2, -1, -1}, {7, 0, 0, -1}};
    static const double gaps[5][4] = {
        {2, -1, -1, -1}, {5, -1, -1, -1}, {2, 2, -1, -1}, {1, 1, -1, -1}, {1, 1, 1, -1}};
    const int row = (lineStyle_ - 1) % 5;
    const double k = (lineStyle_ <= 5 ? 0.1 : 0.2) * dashUnit_;
    for (int i = 0; i < 4; ++i) {
        dash_[i] = dashes[row][i] < 0 ? -1 : dashes[row][i] * k;
        gap_[i] = gaps[row][i] < 0 ? -1 : gaps[row][i] * k;
    }
    tablesFilled_ = true;
    usable_ = PatternUsable();
    period_ = PatternPeriod();
}

double TDrawCanvas::NextDash() {
    ++dashIndex_;
    if (dashIndex_ < 0 || dashIndex_ >= 4 || static_cast<float>(dash_[dashIndex_]) < 0) {
        dashIndex_ = 0;
    }
    return static_cast<float>(dash_[dashIndex_]);
}

double TDrawCanvas::NextGap() {
    ++gapIndex_;
    if (gapIndex_ < 0 || gapIndex_ >= 4 || static_cast<float>(gap_[gapIndex_]) < 0) {
        gapIndex_ = 0;
    }
    return static_cast<float>(gap_[gapIndex_]);
}

double TDrawCanvas::PatternPeriod() const {
    double sum = 0;
    for (int i = 0; i < 4 && static_cast<float>(dash_[i]) >= 0; ++i) {
        sum += static_cast<float>(dash_[i]);
    }
    for (int i = 0; i < 4 && static_cast<float>(gap_[i]) >= 0; ++i) {
        sum += static_cast<float>(gap_[i]);
    }
    return sum;
}

bool TDrawCanvas::PatternUsable() const {
    // A negative first entry would be read as a piece of negative length,
    // and a pattern of nothing but dots never moves along the line.
    return tablesFilled_ && static_cast<float>(dash_[0]) >= 0 && static_cast<float>(gap_[0]) >= 0 &&
           PatternPeriod() > 0;
}

namespace {

// The part [t0, t1] of the segment p + t d, 0 <= t <= len, inside the box;
// false when it misses the box.
bool ClipToBox(double px, double py, double dx, double dy, double len, const TRect& box, double& t0,
               double& t1) {
    t0 = 0;
    t1 = len;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {px - box.Left, box.Right - px, py - box.Top, box.Bottom - py};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    return t0 <= t1;
}

} // namespace

namespace {

// Length of the segment (ex, ey). Upright and level segments of up to 2^26
// pixels have an exact square, whose square root is the length itself.
double SegmentLength(double ex, double ey) {
    constexpr double kExact = 1 << 26;
    if (ex == 0 && std::abs(ey) <= kExact) {
        return std::abs(ey);
    }
    if (ey == 0 && std::abs(ex) <= kExact) {
        return std::abs(ex);
    }
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

void TDrawCanvas::BeginBatch() {
    DropBatch();
    TPen* pen = GetPen();
    batching_ = pen->GetStyle() == psSolid;
    mergeUpright_ = pen->GetMode() == pmCopy;
    if (batching_) {
        batchPos_ = GetPenPos();
    }
}

void TDrawCanvas::EndBatch() {
    if (!batching_) {
        return;
    }
    FlushBatch();
    batching_ = false;
    MoveTo(batchPos_.x, batchPos_.y);
}

void TDrawCanvas::DropBatch() {
    batching_ = false;
    batch_.clear();
    counts_.clear();
    upright_.clear();
    chainOpen_ = false;
}

void TDrawCanvas::FlushUpright() {
    if (upright_.empty()) {
        return;
    }
    std::sort(upright_.begin(), upright_.end());
    // Overlapping and touching row ranges become one line each; a line to
    // the row after the last draws exactly the rows up to that one.
    std::pair<int, int> run = upright_.front();
    auto emit = [this](const std::pair<int, int>& r) {
        batch_.push_back(TPoint(uprightX_, r.first));
        batch_.push_back(TPoint(uprightX_, r.second + 1));
        counts_.push_back(2);
    };
    for (std::size_t i = 1; i < upright_.size(); ++i) {
        const std::pair<int, int>& r = upright_[i];
        if (static_cast<long long>(r.first) <= static_cast<long long>(run.second) + 1) {
            run.second = std::max(run.second, r.second);
        } else {
            emit(run);
            run = r;
        }
    }
    emit(run);
    upright_.clear();
    chainOpen_ = false;
}

void TDrawCanvas::FlushBatch() {
    FlushUpright();
    if (!counts_.empty()) {
        PolyPolyline(GetHandle(), batch_.data(), counts_.data(),
                     static_cast<DWORD>(counts_.size()));
    }
    batch_.clear();
    counts_.clear();
    chainOpen_ = false;
}

void TDrawCanvas::BatchMoveTo(int x, int y) {
    if (!batching_) {
        MoveTo(x, y);
        return;
    }
    chainOpen_ = false;
    batchPos_ = TPoint(x, y);
}

void TDrawCanvas::BatchLineTo(int x, int y) {
    if (!batching_) {
        LineTo(x, y);
        return;
    }
    if (x == batchPos_.x && y == batchPos_.y) {
        // A line of no length draws nothing.
        return;
    }
    if (mergeUpright_ && x == batchPos_.x) {
        if (!upright_.empty() && x != uprightX_) {
            FlushUpright();
        }
        uprightX_ = x;
        // The end point is left out, as LineTo leaves it out.
        const int from = batchPos_.y;
        const std::pair<int, int> rows =
            from < y ? std::make_pair(from, y - 1) : std::make_pair(y + 1, from);
        if (!upright_.empty() && rows.first <= upright_.back().second + 1 &&
            rows.second + 1 >= upright_.back().first) {
            upright_.back().first = std::min(upright_.back().first, rows.first);
            upright_.back().second = std::max(upright_.back().second, rows.second);
        } else {
            upright_.push_back(rows);
        }
        batchPos_.y = y;
        chainOpen_ = false;
        return;
    }
    if (!chainOpen_) {
        batch_.push_back(batchPos_);
        counts_.push_back(1);
        chainOpen_ = true;
    }
    batchPos_ = TPoint(x, y);
    batch_.push_back(batchPos_);
    ++counts_.back();
    // Long batches go out in pieces.
    constexpr std::size_t kPiece = 8192;
    if (batch_.size() >= kPiece) {
        FlushBatch();
    }
}

void TDrawCanvas::DashedLineTo(int x, int y) {
    if (!DashesDrawn()) {
        BatchLineTo(x, y);
        return;
    }
    const TPoint start = batching_ ? batchPos_ : GetPenPos();
    if (start.x == x && start.y == y) {
        return;
    }
    const double ex = static_cast<double>(x) - start.x;
    const double ey = static_cast<double>(y) - start.y;
    const double length = SegmentLength(ex, ey);
    // Most segments of a dense trace end inside the piece they start in:
    // no direction, no clip box, no walk.
    if (length < remaining_) {
        if (drawing_) {
            BatchLineTo(x, y);
        } else {
            BatchMoveTo(x, y);
        }
        remaining_ -= length;
        return;
    }
    const int h = GetPen()->GetWidth() / 2;
    const double dx = ex / length;
    const double dy = ey / length;
    double px = start.x;
    double py = start.y;
    double r = length;
    double s = remaining_;

    // A segment longer than a couple of rounds of the pattern skips whole
    // rounds where nothing can be seen (outside the clip box), so that a
    // trace running far out of the plot never stalls the paint. The pattern
    // looks the same after any whole number of rounds, so the dashes inside
    // keep their phase.
    const double period = period_;
    const bool skipping = length > 2 * period;
    bool visible = false;
    double tIn = 0;
    double tOut = 0;
    if (skipping) {
        RECT box{};
        GetClipBox(GetHandle(), &box);
        const int margin = GetPen()->GetWidth() + 2;
        const TRect grown(box.Left - margin, box.Top - margin, box.Right + margin,
                          box.Bottom + margin);
        visible = ClipToBox(px, py, dx, dy, length, grown, tIn, tOut);
    }

    for (;;) {
        if (skipping) {
            const double done = length - r;
            const double unseen = (visible && done < tOut) ? tIn - done : r;
            if (unseen > 2 * period) {
                const double skip = (std::floor(unseen / period) - 1) * period;
                px += dx * skip;
                py += dy * skip;
                r -= skip;
                if (drawing_) {
                    BatchMoveTo(static_cast<int>(px), static_cast<int>(py));
                }
            }
        }
        if (drawing_) {
            if (r < s) {
                BatchLineTo(x, y);
                remaining_ = s - r;
                return;
            }
            if (s != 0) {
                px += dx * s;
                py += dy * s;
                r -= s;
                BatchLineTo(static_cast<int>(px), static_cast<int>(py));
            }
            s = NextGap();
            drawing_ = 0;
        } else {
            if (r < s) {
                break;
            }
            if (s != 0) {
                px += dx * s;
                py += dy * s;
                r -= s;
                BatchMoveTo(static_cast<int>(px), static_cast<int>(py));
            }
            s = NextDash();
            if (s != 0) {
                drawing_ = 1;
            } else {
                // A dot: pen width + 1 pixels across the point.
                const int ix = static_cast<int>(px);
                const int iy = static_cast<int>(py);
                BatchMoveTo(static_cast<int>(px - h), iy);
                BatchLineTo(static_cast<int>(px + h + 1), iy);
                BatchMoveTo(ix, iy);
                s = NextGap();
            }
        }
    }
    BatchMoveTo(x, y);
    remaining_ = s - r;
}

// ---------------------------------------------------------------------------

void DrawExponentText(TCanvas* canvas, TFont* font, TFont* smallFont, const char* mantissa,
                      const char* exponent, const char* suffix, int x, int y, int align) {
    // Fonts carry a colour of their own; the text keeps the caller's.
    auto saved = std::make_unique<TFont>();
    saved->Assign(canvas->GetFont());
    const TColor colour = saved->GetColor();
    auto select = [&](TFont* f) {
        canvas->GetFont()->Assign(f);
        canvas->GetFont()->SetColor(colour);
    };

    select(smallFont);
    const int e = canvas->TextWidth(exponent);
    select(font);
    const int m = canvas->TextWidth(mantissa);
    const int t = canvas->TextWidth(suffix);
    const int w = m + e + t;

    int x0 = x;
    if (align < 0) {
        x0 = x - w;
    } else if (align == 0) {
        x0 = x - w / 2;
    }
    canvas->TextOut(x0, y, mantissa);
    canvas->TextOut(x0 + m + e, y, suffix);
    select(smallFont);
    canvas->TextOut(x0 + m, y - 1, exponent);

    canvas->GetFont()->Assign(saved.get());
}
