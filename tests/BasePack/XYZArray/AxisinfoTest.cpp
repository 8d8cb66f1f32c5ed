#include "BasePack/XYZArray/Axisinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

std::string Text(const AnsiString& s) {
    return s.std_str();
}

TKZDataType DT(int v) {
    return static_cast<TKZDataType>(v);
}
TKZUnitType UT(int v) {
    return static_cast<TKZUnitType>(v);
}
TKZUnitMultiplier UM(int v) {
    return static_cast<TKZUnitMultiplier>(v);
}

// Restores the global switch whatever a test does with it.
struct CompareWithDataFormatGuard {
    bool saved = TAxisInfo::CompareWithDataFormat;
    ~CompareWithDataFormatGuard() { TAxisInfo::CompareWithDataFormat = saved; }
};

TEST(TAxisInfo, Defaults) {
    const TAxisInfo info;
    EXPECT_EQ(info.GetDataType(), 0);
    EXPECT_EQ(info.GetUnitType(), 1);
    EXPECT_EQ(info.GetUnitMultiplier(), 0);
    EXPECT_EQ(info.GetAxisFlags(), 0);
    EXPECT_EQ(Text(info.GetLabelSetting()), "");
    EXPECT_EQ(Text(info.GetFormat()), "%g");
    EXPECT_EQ(Text(info.GetGraphLegendLabel()), "");
    EXPECT_EQ(Text(info.GetLabel()), "");
    EXPECT_EQ(Text(info.GetDescription()), "");
    EXPECT_EQ(Text(info.GetUnits()), "");
    EXPECT_STREQ(_DEFAULT_AXIS_FORMAT, "%g");
    EXPECT_FALSE(TAxisInfo::CompareWithDataFormat);
    static_assert(sizeof(TKZDataType) == 2 && sizeof(TKZUnitType) == 1 &&
                  sizeof(TKZUnitMultiplier) == 1);
    static_assert(std::is_same_v<decltype(info.GetAxisFlags()), int32_t>);
}

TEST(TAxisInfo, TypedConstructors) {
    const TAxisInfo full(DT_Frequency, UT_Hertz, UM_Mega, 0x41, "%.3f");
    EXPECT_EQ(full.GetDataType(), DT_Frequency);
    EXPECT_EQ(full.GetUnitType(), UT_Hertz);
    EXPECT_EQ(full.GetUnitMultiplier(), UM_Mega);
    EXPECT_EQ(full.GetAxisFlags(), 0x41);
    EXPECT_EQ(Text(full.GetFormat()), "%.3f");

    const TAxisInfo noFormat(DT_Gain, UT_Default, UM_None, 0x1);
    EXPECT_EQ(Text(noFormat.GetFormat()), "%g");

    const TKZBaseUnit kHz(UT_Hertz, UM_Kilo);
    EXPECT_EQ(kHz.Word, 0x00060003u);
    const TAxisInfo base(DT_Frequency, kHz, 0x40, "%.1f");
    EXPECT_EQ(base.GetUnitType(), UT_Hertz);
    EXPECT_EQ(base.GetUnitMultiplier(), UM_Kilo);
    EXPECT_EQ(Text(base.GetFormat()), "%.1f");
    const TAxisInfo baseNoFormat(DT_Frequency, TKZBaseUnit(0x00070003u), 0);
    EXPECT_EQ(baseNoFormat.GetUnitMultiplier(), UM_Mega);
    EXPECT_EQ(Text(baseNoFormat.GetFormat()), "%g");

    const TAxisInfo label("Counts|low|high", TKZBaseUnit(UT_Percent, UM_None), 0x2);
    EXPECT_EQ(label.GetDataType(), DT_UserLabel);
    EXPECT_EQ(Text(label.GetLabelSetting()), "Counts|low|high");
    EXPECT_EQ(label.GetUnitType(), UT_Percent);
    EXPECT_EQ(label.GetAxisFlags(), 0x2);
    const TAxisInfo emptyLabel("", TKZBaseUnit(UT_Hertz, UM_None), 0);
    EXPECT_EQ(emptyLabel.GetDataType(), DT_None);
}

TEST(TAxisInfo, LabelAndDataType) {
    TAxisInfo info(DT_MagneticAntennaFactor, UT_Default, UM_None, 0);
    info.SetLabel("Custom");
    EXPECT_EQ(info.GetDataType(), DT_UserLabel);
    EXPECT_EQ(Text(info.GetLabelSetting()), "Custom");

    info.SetDataType(DT_MagneticAntennaFactor); // clears the label again
    EXPECT_EQ(Text(info.GetLabelSetting()), "");

    info.SetLabel("Kept");
    info.SetDataType(DT_Gain);
    info.SetLabel("Kept2");
    info.SetDataType(DT_UserLabel); // already 1: nothing happens
    EXPECT_EQ(Text(info.GetLabelSetting()), "Kept2");

    // From another type, SetDataType(1) keeps whatever Label holds.
    TAxisInfo other;
    other.SetLabel("L");
    other.SetDataType(DT_Gain);
    EXPECT_EQ(Text(other.GetLabelSetting()), "");
}

TEST(TAxisInfo, SettersThatStoreNothingNewDoNothing) {
    TAxisInfo source(DT_Gain, UT_User, UM_None, 0x11);
    source.SetUnits("furlongs");
    source.SetLabel(""); // the stored text: the data type stays 9
    EXPECT_EQ(source.GetDataType(), DT_Gain);

    const TAxisInfo copy(source);
    ASSERT_TRUE(copy.IsSameAs(source));
    source.SetUnitType(UT_User);
    source.SetAxisFlag(0x11);
    source.ClearAxisFlag(0x20);
    source.SetDataType(DT_Gain);
    source.SetUnitMultiplier(UM_None);
    source.SetAxisFlags(0x11);
    source.SetUnits("furlongs");
    source.SetFormat("%g");
    source.SetDescription("");
    source.SetGraphAxisFlags(0);
    EXPECT_TRUE(copy.IsSameAs(source)); // still one body

    source.SetUnitType(UT_Hertz); // clears the units text
    EXPECT_FALSE(copy.IsSameAs(source));
    EXPECT_EQ(source.GetUnitType(), UT_Hertz);
    EXPECT_EQ(Text(source.GetUnits()), "dBHz");
    EXPECT_EQ(copy.GetUnitType(), UT_User);
    EXPECT_EQ(Text(copy.GetUnits()), "furlongs");
}

TEST(TAxisInfo, FlagOperations) {
    TAxisInfo info(DT_Gain, UT_Default, UM_None, 0x1);
    info.SetAxisFlag(0x11);
    EXPECT_EQ(info.GetAxisFlags(), 0x11);
    info.ClearAxisFlag(0x30);
    EXPECT_EQ(info.GetAxisFlags(), 0x1);
    info.ClearSetAxisFlag(0x1, 0x24);
    EXPECT_EQ(info.GetAxisFlags(), 0x24);

    info.SetAxisFlags(0x1 | 0x40 | 0x10000 | 0xF100);
    info.SetGraphAxisFlags(0x60C00);
    EXPECT_EQ(info.GetAxisFlags(), 0x1 | 0x40 | 0x10000 | 0x60C00);

    // The flag word is 32-bit signed: the top bit is kept as it is.
    info.SetAxisFlags(static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(static_cast<uint32_t>(info.GetAxisFlags()), 0x80000001u);
}

TEST(TAxisInfo, SetAxisInfoKeepsTextsOnlyWhereTheyStillApply) {
    TAxisInfo info;
    info.SetLabel("Lbl");
    info.SetUnits("Unt");
    info.SetAxisInfo(DT_UserLabel, UT_User, UM_Kilo, 0x4);
    EXPECT_EQ(Text(info.GetLabelSetting()), "Lbl");
    EXPECT_EQ(Text(info.GetUnits()), "Unt");
    EXPECT_EQ(info.GetUnitMultiplier(), UM_Kilo);
    EXPECT_EQ(info.GetAxisFlags(), 0x4);

    info.SetFormat("%.2f");
    info.SetAxisInfo(DT_Time, UT_Second, UM_Milli, 0); // format back to "%g"
    EXPECT_EQ(Text(info.GetLabelSetting()), "");
    EXPECT_EQ(Text(info.GetUnits()), "ms");
    EXPECT_EQ(Text(info.GetFormat()), "%g");

    info.SetAxisInfo(DT_Time, UT_Second, UM_None, 0, "%.4e");
    EXPECT_EQ(Text(info.GetFormat()), "%.4e");
}

TEST(TAxisInfo, EqualityAndFormatSwitch) {
    CompareWithDataFormatGuard guard;
    TAxisInfo a(DT_Frequency, UT_Hertz, UM_Giga, 0x40, "%g");
    TAxisInfo b(DT_Frequency, UT_Hertz, UM_Giga, 0x40, "%.9f");
    a.SetGraphLegendLabel("legend a"); // takes no part
    EXPECT_FALSE(a.IsSameAs(b));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    TAxisInfo::CompareWithDataFormat = true;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a == a);
    TAxisInfo::CompareWithDataFormat = false;

    struct Change {
        const char* what;
        void (*apply)(TAxisInfo&);
    };
    const Change changes[] = {
        {"data type", [](TAxisInfo& i) { i.SetDataType(DT_Time); }},
        {"unit type", [](TAxisInfo& i) { i.SetUnitType(UT_Second); }},
        {"multiplier", [](TAxisInfo& i) { i.SetUnitMultiplier(UM_Mega); }},
        {"flags", [](TAxisInfo& i) { i.SetAxisFlag(0x1); }},
        {"label", [](TAxisInfo& i) { i.SetLabel("x"); }},
        {"units", [](TAxisInfo& i) { i.SetUnits("y"); }},
        {"description", [](TAxisInfo& i) { i.SetDescription("z"); }},
        {"description case", [](TAxisInfo& i) { i.SetDescription("Z"); }},
    };
    TAxisInfo base(DT_Frequency, UT_Hertz, UM_Giga, 0x40);
    base.SetDescription("z");
    for (const Change& c : changes) {
        TAxisInfo changed(base);
        c.apply(changed);
        if (std::string(c.what) == "description")
            EXPECT_TRUE(changed == base) << c.what;
        else
            EXPECT_TRUE(changed != base) << c.what;
    }
}

TEST(TAxisInfo, CopiesShareTheBodyUntilOneChanges) {
    TAxisInfo source(DT_Power, UT_Watt, UM_Milli, 0x1, "%.2f");
    source.SetGraphLegendLabel("source legend");
    TAxisInfo copy(source);
    EXPECT_TRUE(copy.IsSameAs(source));
    EXPECT_EQ(Text(copy.GetGraphLegendLabel()), "source legend");

    copy.SetFormat("%.5f");
    EXPECT_FALSE(copy.IsSameAs(source));
    EXPECT_EQ(Text(source.GetFormat()), "%.2f");
    EXPECT_EQ(Text(copy.GetFormat()), "%.5f");

    // Assignment shares the body again and copies the legend text.
    TAxisInfo assigned;
    assigned = source;
    EXPECT_TRUE(assigned.IsSameAs(source));
    EXPECT_EQ(Text(assigned.GetGraphLegendLabel()), "source legend");
    assigned = assigned;
    EXPECT_TRUE(assigned.IsSameAs(source));

    // The legend label of one object is never seen through another, and
    // setting it never unshares the body.
    const TAxisInfo& constCopy = assigned;
    constCopy.SetGraphLegendLabel("own legend");
    EXPECT_EQ(Text(source.GetGraphLegendLabel()), "source legend");
    EXPECT_TRUE(assigned.IsSameAs(source));

    // Unique() gives a private body with the same contents.
    assigned.Unique();
    EXPECT_FALSE(assigned.IsSameAs(source));
    EXPECT_TRUE(assigned == source);
    TAxisInfo sole;
    TAxisInfo soleAlias(sole);
    soleAlias.ClearAxisInfo();
    sole.MakeUnique(); // held once now: stays in place
    EXPECT_FALSE(sole.IsSameAs(soleAlias));
}

TEST(TAxisInfo, ClearAxisInfoLeavesSharersAlone) {
    TAxisInfo a(DT_Angle, UT_Degree, UM_None, 0x80, "%.1f");
    a.SetGraphLegendLabel("keep me");
    const TAxisInfo b(a);
    a.ClearAxisInfo();
    EXPECT_TRUE(a == TAxisInfo());
    EXPECT_EQ(Text(a.GetFormat()), "%g");
    EXPECT_EQ(Text(a.GetGraphLegendLabel()), "keep me");
    EXPECT_EQ(b.GetDataType(), DT_Angle);
    EXPECT_EQ(b.GetAxisFlags(), 0x80);
    EXPECT_EQ(Text(b.GetFormat()), "%.1f");
}

TEST(TAxisInfo, UnitMultiplierValues) {
    const double factors[] = {1, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1e3, 1e6, 1e9, 1e12, 1e-2, 1e-1};
    for (int m = 0; m < 12; ++m) {
        const TAxisInfo info(DT_Frequency, UT_Hertz, UM(m), 0);
        EXPECT_EQ(info.GetUnitMultiplierValue(), factors[m]) << "multiplier " << m;
    }
    for (int m : {12, 100, 255}) {
        const TAxisInfo info(DT_Frequency, UT_Hertz, UM(m), 0);
        EXPECT_EQ(info.GetUnitMultiplierValue(), 1.0) << "multiplier " << m;
    }
}

struct CaptionCase {
    int dataType;
    int unitType;
    int multiplier;
    int32_t flags;
    const char* label;       // set with SetLabel when not null
    const char* units;       // set with SetUnits when not null
    const char* description; // set with SetDescription when not null
    const char* expectLabel;
    const char* expectDescription;
    const char* expectUnits;
    const char* expectAxisLabel;
};

class Captions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Captions, AreBuiltFromTheDescription) {
    const CaptionCase& c = GetParam();
    TAxisInfo info(DT(c.dataType), UT(c.unitType), UM(c.multiplier), c.flags);
    if (c.label)
        info.SetLabel(c.label);
    if (c.units)
        info.SetUnits(c.units);
    if (c.description)
        info.SetDescription(c.description);
    const TAxisInfo copy(info);
    EXPECT_EQ(Text(info.GetLabel()), c.expectLabel);
    EXPECT_EQ(Text(info.GetDescription()), c.expectDescription);
    EXPECT_EQ(Text(info.GetUnits()), c.expectUnits);
    EXPECT_EQ(Text(info.GetAxisLabel()), c.expectAxisLabel);
    EXPECT_TRUE(copy.IsSameAs(info)); // captions read without unsharing
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(DataTypesUnitsAndFlags, Captions, ::testing::Values(
    CaptionCase{2, 3, 6, 0, nullptr, nullptr, nullptr,
                "Frequency", "Freq", "kHz", "Frequency  (kHz)"},
    CaptionCase{20, 5, 5, 0x11, nullptr, nullptr, nullptr,
                "Power Magnitude", "P Mag", "dBm", "Power Magnitude  (dBm)"},
    CaptionCase{20, 5, 5, 0x0, nullptr, nullptr, nullptr, "Power", "P", "mW", "Power  (mW)"},
    CaptionCase{20, 5, 0, 0x1, nullptr, nullptr, nullptr, "Power", "P", "dBW", "Power  (dBW)"},
    CaptionCase{9, 1, 0, 0x31, nullptr, nullptr, nullptr,
                "Gain Magnitude", "Gain Mag", "dB", "Gain Magnitude  (dB)"},
    CaptionCase{9, 1, 0, 0x10024, nullptr, nullptr, nullptr,
                "Re (Gain Phase)", "Re (Gain Ph)", "", "Re (Gain Phase)"},
    CaptionCase{9, 1, 0, 0x1000C, nullptr, nullptr, nullptr,
                "Re (Gain VSWR)", "Re (Gain VSWR)", "", "Re (Gain VSWR)"},
    CaptionCase{9, 1, 0, 0x10008, nullptr, nullptr, nullptr,
                "Im (Gain VSWR)", "Im (Gain VSWR)", "", "Im (Gain VSWR)"},
    // A user label: text before the first bar, flags add nothing.
    CaptionCase{0, 1, 0, 0x10015, "Level|low|high", nullptr, nullptr,
                "Level", "Level", "dB", "Level  (dB)"},
    CaptionCase{0, 0, 0, 0x14, "|a|b", nullptr, nullptr, "", "", "", ""},
    CaptionCase{0, 0, 0, 0x14, "No bars", nullptr, nullptr, "No bars", "No bars", "", "No bars"},
    CaptionCase{0, 0, 0, 0, "a|b\0", nullptr, nullptr, "a", "a", "", "a"},
    // A description is returned untouched whatever the flags.
    CaptionCase{9, 1, 0, 0x14, nullptr, nullptr, "My Gain",
                "Re (Gain Magnitude)", "My Gain", "", "Re (Gain Magnitude)"},
    // Units.
    CaptionCase{8, 1, 0, 0, nullptr, nullptr, nullptr, "Response", "Rsp", "", "Response"},
    CaptionCase{8, 0, 6, 0x1, nullptr, nullptr, nullptr, "Response", "Rsp", "", "Response"},
    CaptionCase{8, 1, 0, 0x1, nullptr, "furlongs", nullptr,
                "Response", "Rsp", "furlongs", "Response  (furlongs)"},
    CaptionCase{9, 21, 0, 0x1, nullptr, nullptr, nullptr, "Gain", "Gain", "dBi", "Gain  (dBi)"},
    CaptionCase{9, 21, 6, 0x1, nullptr, nullptr, nullptr, "Gain", "Gain", "dBi", "Gain  (dBi)"},
    CaptionCase{9, 21, 6, 0x0, nullptr, nullptr, nullptr, "Gain", "Gain", "k", "Gain  (k)"},
    CaptionCase{6, 11, 4, 0x1, nullptr, nullptr, nullptr,
                "Electric Field", "E", "dBuV/m", "Electric Field  (dBuV/m)"},
    CaptionCase{18, 6, 0, 0x1, nullptr, nullptr, nullptr, "Voltage", "V", "dBV", "Voltage  (dBV)"},
    CaptionCase{27, 15, 0, 0, nullptr, nullptr, nullptr, "Angle", "Angle", "\xB0", "Angle  (\xB0)"},
    CaptionCase{29, 16, 0, 0, nullptr, nullptr, nullptr,
                "Theta Angle", "Theta", "Rad", "Theta Angle  (Rad)"},
    CaptionCase{14, 8, 6, 0, nullptr, nullptr, nullptr, "Impedance", "Imp", "kOhms", "Impedance  (kOhms)"},
    CaptionCase{50, 22, 7, 0, nullptr, nullptr, nullptr, "Throughput", "ThrPt", "Mbps", "Throughput  (Mbps)"},
    CaptionCase{16, 9, 2, 0, nullptr, nullptr, nullptr, "Capacitance", "C", "pF", "Capacitance  (pF)"},
    CaptionCase{13, 14, 11, 0, nullptr, nullptr, nullptr,
                "Transfer Impedance", "xfer Imp", "d/m", "Transfer Impedance  (d/m)"},
    CaptionCase{72, 23, 0, 0, nullptr, nullptr, nullptr, "Error Rate", "Error Rate", "%", "Error Rate  (%)"},
    // Types without a short name describe themselves with their long name.
    CaptionCase{52, 1, 0, 0x10, nullptr, nullptr, nullptr,
                "Axial Ratio Magnitude", "Axial Ratio Mag", "", "Axial Ratio Magnitude"},
    CaptionCase{75, 1, 0, 0, nullptr, nullptr, nullptr,
                "Intermed. Chan. Degrad.", "Intermed. Chan. Degrad.", "", "Intermed. Chan. Degrad."},
    CaptionCase{51, 1, 0, 0, nullptr, nullptr, nullptr, "Attenuation", "Atten", "", "Attenuation"},
    // Special types.
    CaptionCase{0x8002, 0, 0, 0, nullptr, nullptr, nullptr, "DataSetType", "Type", "", "DataSetType"},
    CaptionCase{0x8007, 0, 0, 0, nullptr, nullptr, nullptr,
                "Correction Array", "Cor'n Array", "", "Correction Array"},
    CaptionCase{0x8009, 0, 0, 0, nullptr, nullptr, nullptr, "Data Set", "Data Set", "", "Data Set"},
    CaptionCase{0x8000, 0, 0, 0, nullptr, nullptr, nullptr, "", "", "", ""},
    // Values outside every table: empty texts, the rules apply to the rest.
    CaptionCase{76, 1, 0, 0x10, nullptr, nullptr, nullptr, " Magnitude", " Mag", "", " Magnitude"},
    CaptionCase{0x800A, 1, 0, 0x4, nullptr, nullptr, nullptr, "Re ()", "Re ()", "", "Re ()"},
    CaptionCase{0x7FFF, 24, 6, 0, nullptr, nullptr, nullptr, "", "", "k", "  (k)"},
    CaptionCase{2, 3, 12, 0x1, nullptr, nullptr, nullptr, "Frequency", "Freq", "dBHz", "Frequency  (dBHz)"},
    CaptionCase{2, 200, 255, 0x1, nullptr, nullptr, nullptr, "Frequency", "Freq", "dB", "Frequency  (dB)"}));
// clang-format on

TEST(TAxisInfo, DegreeSignIsOneWindows1252Byte) {
    const TAxisInfo info(DT_PhiAngle, UT_Degree, UM_None, 0);
    const AnsiString units = info.GetUnits();
    ASSERT_EQ(units.Length(), 1);
    EXPECT_EQ(static_cast<unsigned char>(units[1]), 0xB0);
    EXPECT_EQ(static_cast<unsigned char>(GetUnitTypeName(UT_Degree)[0]), 0xB0);
}

TEST(TAxisInfo, LabelSearchStopsAtNul) {
    // Bytes behind a NUL are kept when no bar comes before it.
    TAxisInfo info;
    info.SetLabel(AnsiString(std::string("ab\0c|d", 6)));
    EXPECT_EQ(info.GetLabel().std_str(), std::string("ab\0c|d", 6));
    EXPECT_EQ(info.GetDescription().std_str(), std::string("ab\0c|d", 6));
    info.SetLabel(AnsiString(std::string("a|b\0c", 5)));
    EXPECT_EQ(Text(info.GetLabel()), "a");
}

TEST(NameTables, BoundsAndCounts) {
    int longNames = 0;
    for (int t = 0; t <= 75; ++t)
        longNames += *GetDataTypeName(DT(t)) != '\0';
    EXPECT_EQ(longNames, 74); // 0 and 1 are empty
    EXPECT_STREQ(GetDataTypeShortName(DT_VSWR), "VSWR");
    EXPECT_STREQ(GetDataTypeShortName(DT_Height), "Hgt");
    EXPECT_STREQ(GetDataTypeShortName(DT_RowCount), "# Rows");
    EXPECT_STREQ(GetDataTypeName(DT_AOverR), "A/R");
    EXPECT_STREQ(GetDataTypeName(DT_RSSSensitivity), "RSS Sensitivity");
    EXPECT_STREQ(GetDataTypeName(DT_Polarization), "Polarization");
    EXPECT_STREQ(GetDataTypeShortName(DT_Polarization), "Plr");
    EXPECT_STREQ(GetDataTypeShortName(DT_StdDataview), "Std Dataview");
    for (int t : {76, 1000, 0x7FFF, 0x800A, 0xFFFF}) {
        EXPECT_STREQ(GetDataTypeName(DT(t)), "") << t;
        EXPECT_STREQ(GetDataTypeShortName(DT(t)), "") << t;
    }
    EXPECT_STREQ(GetUnitTypeName(UT_Ohm), "Ohms");
    EXPECT_STREQ(GetUnitTypeName(UT(23)), "%");
    EXPECT_STREQ(GetUnitTypeName(UT(24)), "");
    EXPECT_STREQ(GetUnitMultiplierPrefix(UM_Micro), "u");
    EXPECT_STREQ(GetUnitMultiplierPrefix(UM_Centi), "c");
    EXPECT_STREQ(GetUnitMultiplierPrefix(UM(12)), "");
}

} // namespace
