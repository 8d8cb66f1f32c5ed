// The date combo's texts a user types: whatever the bytes, a text reads as
// the null date or as a date whose canonical text is non-empty, reads back
// to that date's day and is a fixed point of the reading; a day number
// from the bytes either has no text or its text reads back to it. Under
// the "en" and the "de" presets.
//
// Byte 0: bit 0 the "de" preset. Bytes 1..4: a day number (little-endian,
// signed) for the round trip. The rest: the text.
#include "FuzzSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include "platform/rtl/Locale.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace {

using qvfuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) {
        return 0;
    }
    SetFormatSettingsPreset((data[0] & 1) != 0 ? "de" : "en");
    const auto day = static_cast<int32_t>(
        static_cast<uint32_t>(data[1]) | (static_cast<uint32_t>(data[2]) << 8) |
        (static_cast<uint32_t>(data[3]) << 16) | (static_cast<uint32_t>(data[4]) << 24));
    const std::string text(reinterpret_cast<const char*>(data + 5), size - 5);

    // Any text: the null date, or a date with a canonical text.
    const TDateTime date = qbGetDateOfText(AnsiString(text.c_str()));
    if (date != qbNullDate) {
        Check(std::isfinite(date), "a date read from text is finite");
        const AnsiString canonical = qbGetDateText(date);
        Check(!canonical.IsEmpty(), "a date read from text has a text");
        const TDateTime back = qbGetDateOfText(canonical);
        Check(back == std::trunc(date), "the canonical text reads back to the day");
        Check(qbGetDateText(back) == canonical, "the canonical text is a fixed point");
    }

    // A day number: no text, or one that reads back to it.
    const AnsiString dayText = qbGetDateText(day);
    if (!dayText.IsEmpty()) {
        Check(qbGetDateOfText(dayText) == day, "a day's text reads back to the day");
    }
    SetFormatSettingsPreset("en");
    return 0;
}
