// RTF from outside (a grid cell's rich text, a file, the clipboard) loaded
// into a hidden rich edit through its Lines, saved and loaded again: the
// second load shows the same text and character formats as the first, and
// writing it again gives the same stream. Nothing may crash or hang.
#include "FuzzSupport.h"
#include "RichEditFuzzSupport.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every character is compared on its own: longer streams reach nothing
    // new and take long.
    if (size > 8192) {
        return 0;
    }
    TRichEdit* rich = qvfuzz::HiddenRichEdit();
    qvfuzz::LoadRtf(rich, std::string(reinterpret_cast<const char*>(data), size));
    const qvfuzz::RichContent first = qvfuzz::ContentOf(rich);
    const std::string written = qvfuzz::SavedRtf(rich);
    qvfuzz::Check(written.rfind("{\\rtf1", 0) == 0, "the control writes RTF");
    qvfuzz::LoadRtf(rich, written);
    qvfuzz::Check(qvfuzz::ContentOf(rich) == first,
                  "what the control writes loads back to the same text and formats");
    qvfuzz::Check(qvfuzz::SavedRtf(rich) == written, "a stream written again is the same");
    return 0;
}
