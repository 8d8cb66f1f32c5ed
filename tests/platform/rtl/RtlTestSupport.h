#pragma once
// Fixtures and stream helpers that tests of several modules share.

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace rtltest {

// FormatSettings is program-wide: every test of a fixture derived from this
// one starts with a full stop as the decimal separator and gets the settings
// put back afterwards, whatever it changed.
class FullStopDecimals : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = FormatSettings;
        FormatSettings.DecimalSeparator = '.';
    }
    void TearDown() override { FormatSettings = saved_; }

private:
    TFormatSettings saved_;
};

// Everything the stream holds, whatever its position.
inline std::vector<uint8_t> StreamBytes(TMemoryStream& stream) {
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Replaces the stream's content with the bytes and rewinds it.
inline void LoadStream(TMemoryStream& stream, const std::vector<uint8_t>& bytes) {
    stream.Clear();
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
}

} // namespace rtltest
