// RTF from outside streamed into a hidden rich edit through its messages:
// its plain text streamed out, the control's RTF streamed out and in again
// gives the same plain text and paragraph formats, and the windowless reader
// finds in what the control wrote the text the control shows. Bytes that are
// no RTF load as plain text. Nothing may crash or hang.
#include "FuzzSupport.h"
#include "RichEditFuzzSupport.h"

#include "platform/gui/RichText.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

std::u16string Units(const std::string& bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Each paragraph is asked for on its own: longer streams reach nothing
    // new and take long.
    if (size > 8192) {
        return 0;
    }
    TRichEdit* rich = qvfuzz::HiddenRichEdit();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qvfuzz::StreamIn(rich, bytes, SF_RTF);
    const std::u16string plain = Units(qvfuzz::StreamOut(rich, SF_TEXT | SF_UNICODE));
    const std::u16string text = qvfuzz::ContentOf(rich).text;
    const auto paragraphs = qvfuzz::ParagraphsOf(rich, text);

    const std::string written = qvfuzz::StreamOut(rich, SF_RTF);
    qvfuzz::Check(winlayer::rtf::IsRtf(written), "the control writes RTF");
    qvfuzz::StreamIn(rich, written, SF_RTF);
    qvfuzz::Check(Units(qvfuzz::StreamOut(rich, SF_TEXT | SF_UNICODE)) == plain,
                  "what the control writes reads back to the same plain text");
    qvfuzz::Check(qvfuzz::ParagraphsOf(rich, qvfuzz::ContentOf(rich).text) == paragraphs,
                  "what the control writes reads back to the same paragraph formats");
    qvfuzz::Check(qvfuzz::StreamOut(rich, SF_RTF) == written, "a stream written again is the same");
    // The windowless reader (a grid cell's plain text) agrees with the
    // control, which hands out a hard space as a space.
    std::u16string windowless = winlayer::rtf::PlainText(written);
    std::replace(windowless.begin(), windowless.end(), u'\u00A0', u' ');
    qvfuzz::Check(windowless == plain, "the windowless reader finds the control's plain text");
    return 0;
}
