// The grid's value layer on fuzzed text: typed text to a cell value in both
// presets, the three formatters with fuzzed format codes, UTF-8 decoding and
// the rich-text reader. Nothing may crash; decoding what was encoded gives the
// text back.
#include "BasePack/ZuroRova/ZuroRovaValues.h"
#include "FuzzSupport.h"
#include "platform/rtl/Locale.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using qvfuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > 4096) {
        return 0;
    }
    SetFormatSettingsPreset((data[0] & 1) ? "de" : "en");
    double number = 0;
    std::memcpy(&number, data + 1, sizeof number);
    const std::string bytes(reinterpret_cast<const char*>(data) + 9, size - 9);
    const AnsiString ansi(bytes);
    const WideString text = Utf8DecodeWide(ansi);
    Check(Utf8DecodeWide(Utf8EncodeWide(text)) == text, "UTF-8 round trip");

    Variant value;
    StrToCellValue(value, text, -1, true);
    StrToCellValue(value, text, varCurrency, false);
    if (value.VType() != varEmpty && !value.IsText()) {
        try {
            (void)VarDefaultText(value);
        } catch (const Exception&) {
        }
    }
    (void)FormatFloatValue(text, number);
    (void)FormatCurrencyValue(text, static_cast<int64_t>(data[1]) * 1000003 - 500000);
    (void)FormatDateTimeValue(text, number);
    (void)FormatDateTimeValue(text, static_cast<double>(data[2]) * 1000.25);
    (void)RtfPlainText(ansi);
    Check(DequoteWide(QuoteWide(text)) == text, "quoting round trip");
    return 0;
}
