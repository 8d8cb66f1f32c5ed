// The toolbar spin edit reads the texts a user types: whatever the bytes,
// each SetText either leaves the text as it was or stores the canonical
// text of a value (a fixed point of SetText that reads back as the value),
// inside the range; TextToValue answers a finite number for any text; a
// step up never lowers the value and a step down never raises it.
//
// Byte 0: bit 0 float values, bit 1 prefix at the start, bit 2 the "de"
// locale (decimal comma), bits 3..4 the range (none, from line 2 to line 3,
// both bounds line 2), bits 5..7 the increment's line (0: none).
// The rest is split at line feeds: the prefix, two bounds and the
// increment (C-syntax numbers), then the texts to set.
#include "FuzzSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include "platform/gui/GuiToolkit.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qvfuzz::Check;

void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiToolkit();
        return true;
    }();
    (void)started;
}

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(data[i]);
        }
    }
    return lines;
}

long double Number(const std::string& text) {
    double value = 0;
    return TryStrToFloat(AnsiString(text), value) ? value : 0.0;
}

// Float values pass through 15-digit texts: a bound reads back within a
// hair of itself.
bool Near(long double a, long double b, bool exact) {
    if (exact) {
        return a == b;
    }
    const long double scale = std::max<long double>({1, std::fabs(a), std::fabs(b)});
    return std::fabs(a - b) <= scale * 1e-13L;
}

void CheckCanonical(TqbBarSpinEdit* spin, bool exact) {
    const AnsiString text = spin->GetText();
    const long double value = spin->GetValue();
    Check(std::isfinite(value), "the value is finite");
    Check(spin->ValueToText(value) == text, "the text is the value's own");
    spin->SetText(text);
    Check(spin->GetText() == text, "the text is a fixed point of SetText");
    if (spin->CheckRange()) {
        Check(value >= spin->GetMinValue() || Near(value, spin->GetMinValue(), exact),
              "the value is not below the minimum");
        Check(value <= spin->GetMaxValue() || Near(value, spin->GetMaxValue(), exact),
              "the value is not above the maximum");
    }
    if (exact) {
        Check(value == std::trunc(value), "an integer value is whole");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Start();
    const uint8_t settings = data[0];
    const bool isFloat = (settings & 1) != 0;
    SetFormatSettingsPreset((settings & 4) != 0 ? "de" : "en");
    std::vector<std::string> lines = Lines(data + 1, size - 1);
    lines.resize(std::max<size_t>(lines.size(), 4));

    TqbBarSpinEdit spin(nullptr);
    spin.SetValueType(isFloat ? svtFloat : svtInteger);
    spin.SetPrefixPlace((settings & 2) != 0 ? ppStart : ppEnd);
    spin.SetPrefix(AnsiString(lines[0].substr(0, 8)));
    const int range = (settings >> 3) & 3;
    if (range == 1) {
        spin.SetMinValue(Number(lines[1]));
        spin.SetMaxValue(Number(lines[2]));
    } else if (range >= 2) {
        spin.SetMaxValue(Number(lines[1]));
        spin.SetMinValue(Number(lines[1]));
    }
    if (((settings >> 5) & 7) != 0) {
        spin.SetIncrement(Number(lines[3]));
    }
    Check(spin.GetIncrement() >= (isFloat ? 0 : 1) && spin.GetIncrement() != 0,
          "the increment is positive");
    Check(spin.GetMinValue() <= spin.GetMaxValue(), "the bounds are ordered");
    const bool exact = !isFloat;
    CheckCanonical(&spin, exact);

    for (size_t i = 4; i < lines.size() && i < 64; ++i) {
        const AnsiString typed(lines[i]);
        const AnsiString before = spin.GetText();
        const long double read = spin.TextToValue(typed);
        Check(std::isfinite(read), "any text reads as a finite number");
        spin.SetText(typed);
        Check(spin.GetText() == before || spin.GetText() == spin.ValueToText(spin.GetValue()),
              "a text is refused or stored canonical");
        CheckCanonical(&spin, exact);

        const long double start = spin.GetValue();
        spin.DoButtonClick((i & 1) != 0 ? sbUp : sbDown);
        CheckCanonical(&spin, exact);
        const long double stepped = spin.GetValue();
        if ((i & 1) != 0) {
            Check(stepped >= start || Near(stepped, start, exact), "a step up never lowers");
        } else {
            Check(stepped <= start || Near(stepped, start, exact), "a step down never raises");
        }
    }
    SetFormatSettingsPreset("en");
    return 0;
}
