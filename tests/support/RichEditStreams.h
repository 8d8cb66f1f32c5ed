#pragma once
// A rich edit loaded from RTF bytes and saved back through its Lines, for the
// test programs and fuzz targets that compare what a stream makes of it.
// Header only: the test_support library itself does not depend on it.

#include "platform/gui/ComCtrls.h"
#include "platform/rtl/Classes.h"

#include <string>

inline void LoadRtf(TRichEdit* rich, const std::string& bytes) {
    TStringStream in(AnsiString(bytes.data(), static_cast<int>(bytes.size())));
    rich->GetLines()->LoadFromStream(&in);
}

inline std::string SavedRtf(TRichEdit* rich) {
    TStringStream out;
    rich->GetLines()->SaveToStream(&out);
    const AnsiString data = out.DataString();
    return std::string(data.data(), static_cast<size_t>(data.Length()));
}
