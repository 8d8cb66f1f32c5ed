// What keeps large grids quick.
//
// Measuring: re-fitting the rows measures every cell, and most cells hold a
// short number. A text of one line that fits its width is one line high, so
// the layer's text drawing is asked once per font for the line height and
// the widths of the characters up to U+00FF; only a text that breaks, or
// may, goes the long way.

#include "ZuroRova.h"

#include "platform/rtl/FloatText.h"

#include <algorithm>
#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Measuring

namespace {

// Everything of a font that its measures depend on (the colour does not),
// written into key, whose storage is reused from call to call.
void FontKey(const TFont& font, std::string& key) {
    const AnsiString& name = font.GetName();
    TFontStyles style = font.GetStyle();
    int styleBits = 0;
    for (const TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        styleBits |= style.Contains(s) ? 1 << s : 0;
    }
    const int numbers[] = {font.GetHeight(),
                           styleBits,
                           static_cast<int>(font.GetPitch()),
                           font.GetCharset(),
                           font.GetOrientation(),
                           font.GetPixelsPerInch()};
    key.assign(reinterpret_cast<const char*>(numbers), sizeof numbers);
    key.append(name.c_str(), name.Length());
}

int SingleLineExtent(HDC dc, const char16_t* text, int length, bool height) {
    RECT rect{0, 0, 0, 0};
    const int h = DrawTextWide(dc, text, length, &rect,
                               DT_CALCRECT | DT_NOCLIP | DT_NOPREFIX | DT_SINGLELINE);
    return height ? h : rect.Right - rect.Left;
}

} // namespace

TZuroRovaHeadlessHost::TLineMetrics& TZuroRovaHeadlessHost::LineMetricsOf(const TFont& font) {
    // Cells measured one after another mostly share their font: the last
    // font's metrics answer without a look-up, and while that font object
    // stays unchanged (its stamp), without even writing its key.
    if (lastMetrics_ && font.GetStamp() == lastStamp_) {
        return *lastMetrics_;
    }
    FontKey(font, fontKeyScratch_);
    lastStamp_ = font.GetStamp();
    if (lastMetrics_ && fontKeyScratch_ == lastFontKey_) {
        return *lastMetrics_;
    }
    std::string key = fontKeyScratch_;
    if (auto it = lineMetrics_.find(key); it != lineMetrics_.end()) {
        lastFontKey_ = std::move(key);
        lastMetrics_ = it->second.get();
        return *it->second;
    }
    auto metrics = std::make_unique<TLineMetrics>();
    const HDC dc = MeasureCanvas(font)->GetHandle();
    const char16_t probe = u'A';
    metrics->lineHeight = SingleLineExtent(dc, &probe, 1, true);
    for (int c = 0x20; c < 0x100; ++c) {
        const char16_t ch = static_cast<char16_t>(c);
        metrics->widths[c - 0x20] = SingleLineExtent(dc, &ch, 1, false);
    }
    // A run of 1024 of a character is 1024 times its width only when its
    // advance is within 1/2048 pixel of that whole number; advances come in
    // far coarser steps, so then it is that number.
    constexpr int kRun = 1024;
    std::u16string run;
    metrics->wholeAdvances = true;
    for (int c = 0x21; c < 0x100 && metrics->wholeAdvances; ++c) {
        run.assign(kRun, static_cast<char16_t>(c));
        metrics->wholeAdvances =
            SingleLineExtent(dc, run.data(), kRun, false) == kRun * metrics->widths[c - 0x20];
    }
    metrics->digitsAlike =
        std::all_of(metrics->widths + ('1' - 0x20), metrics->widths + ('9' + 1 - 0x20),
                    [&](int w) { return w == metrics->widths['0' - 0x20]; });
    for (int c = 0x21; c < 0x100; ++c) {
        int first = 0x21;
        while (metrics->widths[first - 0x20] != metrics->widths[c - 0x20]) {
            ++first;
        }
        metrics->sameAdvance[c - 0x20] = static_cast<char16_t>(first);
    }
    lastFontKey_ = key;
    lastMetrics_ = metrics.get();
    return *lineMetrics_.emplace(std::move(key), std::move(metrics)).first->second;
}

int TZuroRovaHeadlessHost::PlainLineHeight(const TFont& font, std::u16string_view chars, int length,
                                           int width, bool wordWrap) {
    // As KnownTextHeight answers each such text: with word wrap, one of the
    // widest characters repeated is the longest the text can be.
    if (font.GetOrientation() != 0 || length <= 0 || width <= 0) {
        return -1;
    }
    TLineMetrics& metrics = LineMetricsOf(font);
    if (wordWrap) {
        if (metrics.widestOf.empty() || chars != metrics.widestOf) {
            long widest = 0;
            for (const char16_t c : chars) {
                if (c < 0x20 || c > 0xFF) {
                    widest = -1;
                    break;
                }
                widest = std::max<long>(widest, metrics.widths[c - 0x20]);
            }
            metrics.widestOf.assign(chars);
            metrics.widest = widest;
        }
        if (metrics.widest < 0 || metrics.widest * length > width) {
            return -1;
        }
    }
    return metrics.lineHeight;
}

int TZuroRovaHeadlessHost::KnownTextHeight(std::u16string_view text, const TFont& font, int width,
                                           bool wordWrap) {
    return KnownTextHeight(text, font, width, wordWrap, nullptr);
}

int TZuroRovaHeadlessHost::KnownTextHeight(std::u16string_view text, const TFont& font, int width,
                                           bool wordWrap, TLineMetrics** unknownShape) {
    // A text of one line that fits is one line high; a word-wrapped text
    // without spaces breaks between characters only by their advances, so
    // texts whose characters advance alike, one for one, take the same lines
    // at the same width (numbers of one form, as digits advance alike in most
    // fonts) and share one measurement. Both in one pass over the text: this
    // runs for every real of a sheet whose rows are fitted.
    if (unknownShape != nullptr) {
        *unknownShape = nullptr;
    }
    if (text.empty() || width <= 0 || font.GetOrientation() != 0) {
        return -1;
    }
    TLineMetrics& metrics = LineMetricsOf(font);
    if (!wordWrap) {
        for (const char16_t c : text) {
            if (c < 0x20 || c > 0xFF) {
                return -1;
            }
        }
        return metrics.lineHeight;
    }
    bool shaped = metrics.wholeAdvances && text.size() <= kLongestShape;
    char16_t key[kLongestShape + 2];
    key[0] = static_cast<char16_t>(static_cast<uint32_t>(width) >> 16);
    key[1] = static_cast<char16_t>(static_cast<uint32_t>(width) & 0xFFFF);
    uint64_t hash = (14695981039346656037ull ^ static_cast<uint32_t>(width)) * 1099511628211ull;
    long extent = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x20 || c > 0xFF) {
            return -1;
        }
        extent += metrics.widths[c - 0x20];
        if (c == 0x20) {
            shaped = false;
        } else if (shaped) {
            const char16_t same = metrics.sameAdvance[c - 0x20];
            key[i + 2] = same;
            hash = (hash ^ same) * 1099511628211ull;
        }
    }
    if (extent <= width) {
        return metrics.lineHeight;
    }
    if (!shaped) {
        return -1;
    }
    const std::size_t length = text.size() + 2;
    TLineMetrics::TRecentShape& recent = metrics.recentShapes[(hash ^ (hash >> 32)) % 32];
    if (recent.hash == hash && recent.length == length &&
        std::equal(key, key + length, recent.key)) {
        return recent.height;
    }
    shapeKey_.assign(key, length);
    const auto it = metrics.wrappedHeights.find(shapeKey_);
    if (it == metrics.wrappedHeights.end()) {
        if (unknownShape != nullptr) {
            *unknownShape = &metrics;
        }
        return -1;
    }
    recent.hash = hash;
    recent.length = length;
    recent.height = it->second;
    std::copy(key, key + length, recent.key);
    return it->second;
}

int TZuroRovaHeadlessHost::RealTextHeight(const TFloatTextForm& form, char decimalSeparator,
                                          const TFont& font, int width, bool wordWrap) {
    // A real's text is a sign, digits, the separator and an exponent: its
    // form and the separator set where each stands. Where the digits all
    // advance alike, every text of a form is as wide as the form's pattern
    // and breaks where it does, so the pattern's height is the text's.
    const auto separator = static_cast<unsigned char>(decimalSeparator);
    if (width <= 0 || separator < 0x20 || separator > 0x7E || font.GetOrientation() != 0) {
        return -1;
    }
    TLineMetrics& metrics = LineMetricsOf(font);
    if (!wordWrap) {
        return metrics.lineHeight;
    }
    if (!metrics.digitsAlike || form.digits < 1 || form.digits > 15 || form.exponent < -512 ||
        form.exponent > 511) {
        return -1;
    }
    const uint64_t key = (uint64_t(1) << 63) | (uint64_t(static_cast<uint32_t>(width)) << 23) |
                         (uint64_t(separator) << 15) |
                         (uint64_t(static_cast<uint32_t>(form.exponent + 512)) << 5) |
                         (uint64_t(form.digits) << 1) | (form.negative ? 1u : 0u);
    TLineMetrics::TRealHeight& known =
        metrics.realHeights[((key * 0x9E3779B97F4A7C15ull) >> 58) & 63];
    if (known.key == key) {
        return known.height;
    }
    char bytes[kFloatTextMax];
    const char* end = FloatFormPattern(form, bytes, decimalSeparator);
    char16_t text[kFloatTextMax];
    std::size_t length = 0;
    for (const char* b = bytes; b < end; ++b) {
        text[length++] = static_cast<char16_t>(static_cast<unsigned char>(*b));
    }
    const int height = KnownTextHeight(std::u16string_view(text, length), font, width, true);
    if (height >= 0) {
        known.key = key;
        known.height = height;
    }
    return height;
}
