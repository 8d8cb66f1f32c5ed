// The stored records of a graph, the program-wide defaults with their ini
// form, and the bounds that settings are kept within.

#include "BasePack/Graph/GraphSettings.h"
#include "BasePack/Graph/Graph.h"
#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Copies the raw object representation, so padding bytes take part in every comparison made with
// the result. T must be trivially copyable for memcpy to be valid, which is why callers first cast
// a graph or trace to its plain record base.
template <class T> std::vector<uint8_t> BytesOf(const T& record) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &record, sizeof(T));
    return bytes;
}

std::vector<uint8_t> FloatBytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

// Restores the program-wide defaults a test changed.
struct DefaultsGuard {
    // The constructor takes a full copy before the test changes anything, and the destructor puts
    // it back even when an ASSERT returns early. Without it, later tests would build their graphs
    // and traces from altered defaults.
    DefaultsGuard() : saved(DefaultGraphSettings) {}
    ~DefaultsGuard() { DefaultGraphSettings = saved; }
    TDefaultGraphSettings saved;
};

} // namespace

TEST(GraphSettings, NewGraphBlockHasTheStoredDefaults) {
    const TGraph graph;
    const std::vector<uint8_t> b = BytesOf(static_cast<const TGraphSettings&>(graph));
    ASSERT_EQ(b.size(), 88u);

    // Starting from zeros means that each offset not set below must hold zero in a new graph,
    // padding included. A field added or moved in the record therefore fails here, before it can
    // change the stored form.
    std::vector<uint8_t> expected(88, 0);
    expected[0] = 6;
    expected[4] = 12;
    expected[8] = expected[9] = expected[10] = expected[11] = 1;
    const auto put = [&](std::size_t at, const std::vector<uint8_t>& v) {
        std::copy(v.begin(), v.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(24, FloatBytes(5.0f));
    put(28, FloatBytes(1.0f));
    expected[32] = 5;
    expected[36] = 2;
    put(44, FloatBytes(10.0f));
    put(48, FloatBytes(5.0f));
    put(56, FloatBytes(10.0f));
    // 0.5 as a little-endian double: 00 .. 00 E0 3F.
    expected[78] = 0xE0;
    // The last two doubles start at 72 and 80. 0.5 is 0x3FE0000000000000, so only their bytes 6
    // and 7 are nonzero, at 78 and 79 and again at 86 and 87.
    expected[79] = 0x3F;
    expected[86] = 0xE0;
    expected[87] = 0x3F;
    EXPECT_EQ(b, expected);
}

TEST(GraphSettings, NewTraceHeaderIsAllAutomatic) {
    DefaultsGuard guard;
    // A new trace copies this width when it is constructed, so it is fixed at -1 first; kept in
    // one byte that gives the 0xFF at offset 5. Only the flags byte at the end is zero.
    DefaultGraphSettings.LineWidth = -1;
    const TTraceInfo trace;
    EXPECT_EQ(BytesOf(static_cast<const TTraceInfoHeader&>(trace)),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}));

    // A program-wide width goes into new traces.
    DefaultGraphSettings.LineWidth = 32;
    EXPECT_EQ(TTraceInfo().LineWidth, 32);
}

TEST(DefaultGraphSettings, LoadingWithoutTheSectionGivesTheIniDefaults) {
    TDefaultGraphSettings defaults;
    // The constructed value is true but the ini default is false, so the check after loading
    // proves that a missing section still overwrites the fields instead of leaving them as
    // constructed.
    EXPECT_TRUE(defaults.FileSettingsOverPreferences);
    TMemIniFile ini("");
    ASSERT_TRUE(defaults.LoadFromIniFile(&ini));
    EXPECT_TRUE(defaults.Loaded);
    EXPECT_FALSE(defaults.FileSettingsOverPreferences);
    EXPECT_FALSE(defaults.AutoScaleToVisible);
    EXPECT_EQ(defaults.GraphInterval, 0);
    EXPECT_EQ(defaults.LineWidth, -1);
    EXPECT_EQ(defaults.GPIBPlaybackFile, "");
}

TEST(DefaultGraphSettings, SaveThenLoadKeepsEveryValueButThePlaybackFile) {
    TDefaultGraphSettings written;
    written.AutoScaleToVisible = true;
    written.TabsOverPanes = true;
    // Constructed as true, so the value has to change for the check after reading to tell a loaded
    // false from an untouched field.
    written.FileSettingsOverPreferences = false;
    written.GraphInterval = 250;
    written.LineWidth = -1;
    written.GPIBPlaybackFile = "gpib.txt";
    TMemIniFile ini("");
    ASSERT_TRUE(written.SaveToIniFile(&ini));
    EXPECT_TRUE(written.Loaded);
    // The automatic width is written as a signed number, not as the 255 its byte would show
    // unsigned.
    EXPECT_EQ(ini.ReadString("DefaultGraphSettings", "LineWidth", "?"), "-1");
    EXPECT_FALSE(ini.ValueExists("DefaultGraphSettings", "GPIBPlaybackFile"));

    TDefaultGraphSettings read;
    read.LoadFromIniFile(&ini);
    EXPECT_TRUE(read.AutoScaleToVisible);
    EXPECT_FALSE(read.RotatePolarZero);
    EXPECT_TRUE(read.TabsOverPanes);
    EXPECT_FALSE(read.FileSettingsOverPreferences);
    EXPECT_EQ(read.GraphInterval, 250);
    EXPECT_EQ(read.LineWidth, -1);
    EXPECT_EQ(read.GPIBPlaybackFile, "");
}

// A stored 255 is 0xFF in a byte, which reads back as -1 when signed, so it means the same as an
// automatic width.
TEST(DefaultGraphSettings, LineWidthIsKeptInAByte) {
    TMemIniFile ini("");
    ini.WriteInteger("DefaultGraphSettings", "LineWidth", 255);
    TDefaultGraphSettings read;
    read.LoadFromIniFile(&ini);
    EXPECT_EQ(read.LineWidth, -1);
}

// The flags are taken over while a graph is constructed, so each half sets Loaded first and then
// builds its own graph. With Loaded false, both flags are ignored even though they are true.
TEST(DefaultGraphSettings, NewGraphTakesFlagsOnlyFromLoadedDefaults) {
    DefaultsGuard guard;
    DefaultGraphSettings.AutoScaleToVisible = true;
    DefaultGraphSettings.RotatePolarZero = true;
    DefaultGraphSettings.Loaded = false;
    {
        const TGraph graph;
        EXPECT_FALSE(graph.AutoScaleToVisible);
        EXPECT_FALSE(graph.RotatePolarZero);
    }
    DefaultGraphSettings.Loaded = true;
    {
        const TGraph graph;
        EXPECT_TRUE(graph.AutoScaleToVisible);
        EXPECT_TRUE(graph.RotatePolarZero);
    }
}

TEST(GraphSettingsClamps, SettersKeepValuesWithinBounds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    TGraph g;
    struct IntCase {
        int in;
        int font;
        int grid;
    };
    // Font sizes stay within 1 to 500 and grid steps within 1 to 360. An input of 1000 thus
    // becomes 500 for one and 360 for the other, while 360 passes both unchanged.
    for (const IntCase& c : {IntCase{0, 1, 1}, IntCase{-7, 1, 1}, IntCase{12, 12, 12},
                             IntCase{1000, 500, 360}, IntCase{360, 360, 360}}) {
        g.SetFontSize(c.in);
        g.SetGridStepSize(c.in);
        EXPECT_EQ(g.GetFontSize(), c.font) << c.in;
        EXPECT_EQ(g.GetGridStepSize(), c.grid) << c.in;
    }
    struct FloatCase {
        float in;
        float aspect;
        float magnification;
    };
    // Finite values go to the nearest bound: aspect is at least 2, magnification is 0.1 to 100.
    // NaN and infinity have no nearest bound and give the defaults 5 and 1, so infinity does not
    // become the maximum.
    for (const FloatCase& c : {FloatCase{1.0f, 2.0f, 1.0f}, FloatCase{0.0f, 2.0f, 0.1f},
                               FloatCase{1000.0f, 1000.0f, 100.0f}, FloatCase{7.5f, 7.5f, 7.5f},
                               FloatCase{nan, 5.0f, 1.0f}, FloatCase{inf, 5.0f, 1.0f}}) {
        g.SetAspect(c.in);
        g.SetMagnification(c.in);
        EXPECT_EQ(g.Aspect, c.aspect) << c.in;
        EXPECT_EQ(g.Magnification, c.magnification) << c.in;
    }
    // A finite negative angle is kept as it is; only non-finite angles are replaced, by 0.
    g.SetAzimuth(-0.5f);
    g.SetElevation(nan);
    g.SetRoll(-inf);
    EXPECT_EQ(g.GetAzimuth(), -0.5f);
    EXPECT_EQ(g.GetElevation(), 0.0f);
    EXPECT_EQ(g.GetRoll(), 0.0f);
}

// Assigning the fields directly bypasses the setters, so out-of-range values stay until
// AdjustGraphSettings applies the same bounds to the whole block. An infinite centre falls back to
// 0.5, while the valid 0.25 beside it must survive.
TEST(GraphSettingsClamps, AdjustGraphSettingsMendsABlockWrittenDirectly) {
    TGraph g;
    g.FontSize = -3;
    g.GridStepSize = 100000;
    g.Aspect = 0.5f;
    g.Magnification = 1e9f;
    g.Azimuth = std::numeric_limits<float>::quiet_NaN();
    g.CenterX = std::numeric_limits<double>::infinity();
    g.CenterY = 0.25;
    g.AdjustGraphSettings();
    EXPECT_EQ(g.FontSize, 1);
    EXPECT_EQ(g.GridStepSize, 360);
    EXPECT_EQ(g.Aspect, 2.0f);
    EXPECT_EQ(g.Magnification, 100.0f);
    EXPECT_EQ(g.Azimuth, 0.0f);
    EXPECT_EQ(g.CenterX, 0.5);
    EXPECT_EQ(g.CenterY, 0.25);
}
