/*
 * Checks TAxisInfo, which describes one axis by data type, unit type, multiplier, flag word and
 * texts, and the name tables from which its captions are built. Copies share one body until a
 * setter stores something new; IsSameAs tells whether two objects still share it, while ==
 * compares contents, with the format only when CompareWithDataFormat is on. The graph legend label
 * lies outside the shared body and takes no part in either. A parameterized suite runs a table of
 * descriptions through the four caption getters, and the last test reads the name functions
 * directly, up to and beyond the ends of their tables.
 */
#include "BasePack/XYZArray/Axisinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

std::string Text(const AnsiString& s) {
    return s.std_str();
}

// Lets a test pass numbers past the end of the name tables, such as 76; UT and UM do the same for
// units and multipliers.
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
    // Runs on each way out of a test, also when an ASSERT returns early. The switch is static, so
    // a leftover true would make formats count in the comparisons of later tests.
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
    // The sizes and the signed 32-bit flag type are checked at compile time, so a change to them
    // stops the build instead of failing a test.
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
    // Word packs the multiplier into the upper 16 bits and the unit type into the lower: 6 for
    // UM_Kilo and 3 for UT_Hertz. The raw word 0x00070003 below therefore reads back as UM_Mega.
    EXPECT_EQ(kHz.Word, 0x00060003u);
    const TAxisInfo base(DT_Frequency, kHz, 0x40, "%.1f");
    EXPECT_EQ(base.GetUnitType(), UT_Hertz);
    EXPECT_EQ(base.GetUnitMultiplier(), UM_Kilo);
    EXPECT_EQ(Text(base.GetFormat()), "%.1f");
    const TAxisInfo baseNoFormat(DT_Frequency, TKZBaseUnit(0x00070003u), 0);
    EXPECT_EQ(baseNoFormat.GetUnitMultiplier(), UM_Mega);
    EXPECT_EQ(Text(baseNoFormat.GetFormat()), "%g");

    // This form takes no data type: a label makes it DT_UserLabel, and the whole text with its
    // bars is stored, although captions show only the part before the first bar.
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
    // The label set before was cleared by the change to DT_Gain; this one turns the type back to
    // DT_UserLabel, which is what makes the next call a no-op.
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

    // Taken only after the source is fully set up. From here on, a setter that wrote anything,
    // even an equal value, would give source a body of its own and break IsSameAs.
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
    // The flags 0x11 hold no graph bits, so 0 is what that field already contains.
    source.SetGraphAxisFlags(0);
    EXPECT_TRUE(copy.IsSameAs(source)); // still one body

    source.SetUnitType(UT_Hertz); // clears the units text
    EXPECT_FALSE(copy.IsSameAs(source));
    EXPECT_EQ(source.GetUnitType(), UT_Hertz);
    // With the text gone the units are built from the type again; the "dB" in front comes from the
    // flags 0x11.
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
    // Replaces the graph bits as a whole: 0xF100 is dropped and 0x60C00 takes its place, while
    // 0x1, 0x40 and 0x10000 lie outside that field and stay.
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
    // The label survives because the type is DT_UserLabel again, and the units text because the
    // unit type is UT_User.
    info.SetAxisInfo(DT_UserLabel, UT_User, UM_Kilo, 0x4);
    EXPECT_EQ(Text(info.GetLabelSetting()), "Lbl");
    EXPECT_EQ(Text(info.GetUnits()), "Unt");
    EXPECT_EQ(info.GetUnitMultiplier(), UM_Kilo);
    EXPECT_EQ(info.GetAxisFlags(), 0x4);

    info.SetFormat("%.2f");
    // Neither text applies to DT_Time in UT_Second, so both go and the units are built as "ms".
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
    // Each row makes one call on a fresh copy of base. The row "description" stores the text that
    // base already has and so must compare equal; "Z" against "z" must not, which makes the
    // comparison case sensitive.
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
    // The setter can be called on a const object, because the legend text belongs to the object
    // and not to the shared body.
    constCopy.SetGraphLegendLabel("own legend");
    EXPECT_EQ(Text(source.GetGraphLegendLabel()), "source legend");
    EXPECT_TRUE(assigned.IsSameAs(source));

    // Unique() gives a private body with the same contents.
    assigned.Unique();
    EXPECT_FALSE(assigned.IsSameAs(source));
    EXPECT_TRUE(assigned == source);
    TAxisInfo sole;
    TAxisInfo soleAlias(sole);
    // Detaches the alias, so that sole becomes the only holder of the first body.
    soleAlias.ClearAxisInfo();
    sole.MakeUnique(); // held once now: stays in place
    EXPECT_FALSE(sole.IsSameAs(soleAlias));
}

TEST(TAxisInfo, ClearAxisInfoLeavesSharersAlone) {
    TAxisInfo a(DT_Angle, UT_Degree, UM_None, 0x80, "%.1f");
    a.SetGraphLegendLabel("keep me");
    const TAxisInfo b(a);
    // Must switch to default contents in a separate body instead of resetting the one that b still
    // reads.
    a.ClearAxisInfo();
    // Holds in spite of the legend text that is kept, because == does not look at that text.
    EXPECT_TRUE(a == TAxisInfo());
    EXPECT_EQ(Text(a.GetFormat()), "%g");
    EXPECT_EQ(Text(a.GetGraphLegendLabel()), "keep me");
    EXPECT_EQ(b.GetDataType(), DT_Angle);
    EXPECT_EQ(b.GetAxisFlags(), 0x80);
    EXPECT_EQ(Text(b.GetFormat()), "%.1f");
}

TEST(TAxisInfo, UnitMultiplierValues) {
    // Indexed by the numeric multiplier, and not in order of size: 1 to 5 run from 1e-15 to 1e-3,
    // 6 to 9 from 1e3 to 1e12, and 10 and 11 are 1e-2 and 1e-1.
    const double factors[] = {1, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1e3, 1e6, 1e9, 1e12, 1e-2, 1e-1};
    for (int m = 0; m < 12; ++m) {
        const TAxisInfo info(DT_Frequency, UT_Hertz, UM(m), 0);
        EXPECT_EQ(info.GetUnitMultiplierValue(), factors[m]) << "multiplier " << m;
    }
    // 12 is the first value past the table and 255 fills the one-byte type; such values count as a
    // factor of 1 and must not be used as an index.
    for (int m : {12, 100, 255}) {
        const TAxisInfo info(DT_Frequency, UT_Hertz, UM(m), 0);
        EXPECT_EQ(info.GetUnitMultiplierValue(), 1.0) << "multiplier " << m;
    }
}

// One row of the caption table: the constructor arguments, up to three texts to set afterwards,
// and the four captions expected. A null text means that its setter is not called at all.
struct CaptionCase {
    // Becomes the name of the generated test, so GoogleTest needs it unique and made of letters,
    // digits and underscores only.
    const char* name;
    TKZDataType dataType;
    TKZUnitType unitType;
    TKZUnitMultiplier multiplier;
    int32_t flags;
    const char* label;       // set with SetLabel when not null
    const char* units;       // set with SetUnits when not null
    const char* description; // set with SetDescription when not null
    const char* expectLabel;
    const char* expectDescription;
    const char* expectUnits;
    const char* expectAxisLabel;
};

// Failures name the row.
void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << c.name;
}

class Captions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Captions, AreBuiltFromTheDescription) {
    const CaptionCase& c = GetParam();
    // The setters follow the constructor, so a label overrides the data type of the row: the user
    // label rows pass DT_None and end up as DT_UserLabel.
    TAxisInfo info(c.dataType, c.unitType, c.multiplier, c.flags);
    if (c.label)
        info.SetLabel(c.label);
    if (c.units)
        info.SetUnits(c.units);
    if (c.description)
        info.SetDescription(c.description);
    const TAxisInfo copy(info);
    // The long name comes first, then one suffix, with magnitude before phase before VSWR, and
    // then a wrapper, with real before imaginary: DT_Gain with AF_Real, AF_Phase and AF_VSWR gives
    // "Re (Gain Phase)". A user label is cut at its first bar and takes neither suffix nor
    // wrapper.
    EXPECT_EQ(Text(info.GetLabel()), c.expectLabel);
    // A stored description is returned as it is. Otherwise the short name, or the long one where a
    // type has no short name, goes through the same steps with the suffixes "Mag", "Ph" and
    // "VSWR", as in "Re (Gain Ph)".
    EXPECT_EQ(Text(info.GetDescription()), c.expectDescription);
    // A units text replaces the decibel mark, and UT_None gives no text even with decibels.
    // Otherwise the parts are "dB" if flagged, multiplier prefix and unit name, as in "dBuV/m".
    // Decibel watts are special: UM_Milli gives "dBm" and UM_None "dBW". Isotropic decibels give
    // "dBi" with or without UM_Kilo, but without decibels the prefix alone remains, as in "k".
    EXPECT_EQ(Text(info.GetUnits()), c.expectUnits);
    // Joins the label, two spaces and the units in parentheses, and drops the second part when
    // there are no units. An empty label does not suppress it: units "k" alone give "  (k)".
    EXPECT_EQ(Text(info.GetAxisLabel()), c.expectAxisLabel);
    EXPECT_TRUE(copy.IsSameAs(info)); // captions read without unsharing
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(DataTypesUnitsAndFlags, Captions, ::testing::Values(
    CaptionCase{"FrequencyInKilohertz", DT_Frequency, UT_Hertz, UM_Kilo, 0, nullptr, nullptr, nullptr,
                "Frequency", "Freq", "kHz", "Frequency  (kHz)"},
    CaptionCase{"PowerMagnitudeInDecibels", DT_Power, UT_Watt, UM_Milli, AF_Decibel | AF_Magnitude, nullptr, nullptr, nullptr,
                "Power Magnitude", "P Mag", "dBm", "Power Magnitude  (dBm)"},
    CaptionCase{"PowerInMilliwatts", DT_Power, UT_Watt, UM_Milli, 0, nullptr, nullptr, nullptr,
                "Power", "P", "mW", "Power  (mW)"},
    CaptionCase{"PowerInDecibelWatts", DT_Power, UT_Watt, UM_None, AF_Decibel, nullptr, nullptr, nullptr,
                "Power", "P", "dBW", "Power  (dBW)"},
    CaptionCase{"MagnitudeWinsOverPhase", DT_Gain, UT_Default, UM_None, AF_Decibel | AF_Magnitude | AF_Phase, nullptr, nullptr, nullptr,
                "Gain Magnitude", "Gain Mag", "dB", "Gain Magnitude  (dB)"},
    CaptionCase{"RealPartOfPhase", DT_Gain, UT_Default, UM_None, AF_Real | AF_Phase | AF_VSWR, nullptr, nullptr, nullptr,
                "Re (Gain Phase)", "Re (Gain Ph)", "", "Re (Gain Phase)"},
    CaptionCase{"RealWinsOverImaginary", DT_Gain, UT_Default, UM_None, AF_Real | AF_Imaginary | AF_VSWR, nullptr, nullptr, nullptr,
                "Re (Gain VSWR)", "Re (Gain VSWR)", "", "Re (Gain VSWR)"},
    CaptionCase{"ImaginaryPartOfVSWR", DT_Gain, UT_Default, UM_None, AF_Imaginary | AF_VSWR, nullptr, nullptr, nullptr,
                "Im (Gain VSWR)", "Im (Gain VSWR)", "", "Im (Gain VSWR)"},
    // A user label: text before the first bar, flags add nothing.
    CaptionCase{"UserLabelBeforeFirstBar", DT_None, UT_Default, UM_None, AF_Decibel | AF_Real | AF_Magnitude | AF_VSWR, "Level|low|high", nullptr, nullptr,
                "Level", "Level", "dB", "Level  (dB)"},
    CaptionCase{"UserLabelStartingWithBar", DT_None, UT_None, UM_None, AF_Real | AF_Magnitude, "|a|b", nullptr, nullptr,
                "", "", "", ""},
    CaptionCase{"UserLabelWithoutBars", DT_None, UT_None, UM_None, AF_Real | AF_Magnitude, "No bars", nullptr, nullptr,
                "No bars", "No bars", "", "No bars"},
    CaptionCase{"UserLabelWithTrailingNul", DT_None, UT_None, UM_None, 0, "a|b\0", nullptr, nullptr,
                "a", "a", "", "a"},
    // A description is returned untouched whatever the flags.
    CaptionCase{"DescriptionStaysUntouched", DT_Gain, UT_Default, UM_None, AF_Real | AF_Magnitude, nullptr, nullptr, "My Gain",
                "Re (Gain Magnitude)", "My Gain", "", "Re (Gain Magnitude)"},
    // Units.
    CaptionCase{"DefaultUnitWithoutDecibels", DT_Response, UT_Default, UM_None, 0, nullptr, nullptr, nullptr,
                "Response", "Rsp", "", "Response"},
    CaptionCase{"NoUnitEvenWithDecibels", DT_Response, UT_None, UM_Kilo, AF_Decibel, nullptr, nullptr, nullptr,
                "Response", "Rsp", "", "Response"},
    CaptionCase{"UserUnitsReplaceDecibels", DT_Response, UT_Default, UM_None, AF_Decibel, nullptr, "furlongs", nullptr,
                "Response", "Rsp", "furlongs", "Response  (furlongs)"},
    CaptionCase{"IsotropicDecibels", DT_Gain, UT_Isotropic, UM_None, AF_Decibel, nullptr, nullptr, nullptr,
                "Gain", "Gain", "dBi", "Gain  (dBi)"},
    CaptionCase{"IsotropicDecibelsIgnoreMultiplier", DT_Gain, UT_Isotropic, UM_Kilo, AF_Decibel, nullptr, nullptr, nullptr,
                "Gain", "Gain", "dBi", "Gain  (dBi)"},
    CaptionCase{"IsotropicWithoutDecibels", DT_Gain, UT_Isotropic, UM_Kilo, 0, nullptr, nullptr, nullptr,
                "Gain", "Gain", "k", "Gain  (k)"},
    CaptionCase{"ElectricFieldInDecibelMicrovolts", DT_ElectricField, UT_VoltPerMeter, UM_Micro, AF_Decibel, nullptr, nullptr, nullptr,
                "Electric Field", "E", "dBuV/m", "Electric Field  (dBuV/m)"},
    CaptionCase{"VoltageInDecibelVolts", DT_Voltage, UT_Volt, UM_None, AF_Decibel, nullptr, nullptr, nullptr,
                "Voltage", "V", "dBV", "Voltage  (dBV)"},
    CaptionCase{"AngleInDegrees", DT_Angle, UT_Degree, UM_None, 0, nullptr, nullptr, nullptr,
                "Angle", "Angle", "\xB0", "Angle  (\xB0)"},
    CaptionCase{"ThetaInRadians", DT_ThetaAngle, UT_Radian, UM_None, 0, nullptr, nullptr, nullptr,
                "Theta Angle", "Theta", "Rad", "Theta Angle  (Rad)"},
    CaptionCase{"ImpedanceInKiloohms", DT_Impedance, UT_Ohm, UM_Kilo, 0, nullptr, nullptr, nullptr,
                "Impedance", "Imp", "kOhms", "Impedance  (kOhms)"},
    CaptionCase{"ThroughputInMegabits", DT_Throughput, UT_BitsPerSecond, UM_Mega, 0, nullptr, nullptr, nullptr,
                "Throughput", "ThrPt", "Mbps", "Throughput  (Mbps)"},
    CaptionCase{"CapacitanceInPicofarads", DT_Capacitance, UT_Farad, UM_Pico, 0, nullptr, nullptr, nullptr,
                "Capacitance", "C", "pF", "Capacitance  (pF)"},
    CaptionCase{"TransferImpedancePerDecimeter", DT_TransferImpedance, UT_PerMeter, UM_Deci, 0, nullptr, nullptr, nullptr,
                "Transfer Impedance", "xfer Imp", "d/m", "Transfer Impedance  (d/m)"},
    CaptionCase{"ErrorRateInPercent", DT_ErrorRate, UT_Percent, UM_None, 0, nullptr, nullptr, nullptr,
                "Error Rate", "Error Rate", "%", "Error Rate  (%)"},
    // Types without a short name describe themselves with their long name.
    CaptionCase{"AxialRatioMagnitude", DT_AxialRatio, UT_Default, UM_None, AF_Magnitude, nullptr, nullptr, nullptr,
                "Axial Ratio Magnitude", "Axial Ratio Mag", "", "Axial Ratio Magnitude"},
    CaptionCase{"IntermedChanDegradation", DT_IntermedChanDegradation, UT_Default, UM_None, 0, nullptr, nullptr, nullptr,
                "Intermed. Chan. Degrad.", "Intermed. Chan. Degrad.", "", "Intermed. Chan. Degrad."},
    CaptionCase{"Attenuation", DT_Attenuation, UT_Default, UM_None, 0, nullptr, nullptr, nullptr,
                "Attenuation", "Atten", "", "Attenuation"},
    // Special types.
    CaptionCase{"DataSetType", DT_DataSetType, UT_None, UM_None, 0, nullptr, nullptr, nullptr,
                "DataSetType", "Type", "", "DataSetType"},
    CaptionCase{"CorrectionArray", DT_CorrectionArray, UT_None, UM_None, 0, nullptr, nullptr, nullptr,
                "Correction Array", "Cor'n Array", "", "Correction Array"},
    CaptionCase{"DataSet", DT_DataSet, UT_None, UM_None, 0, nullptr, nullptr, nullptr,
                "Data Set", "Data Set", "", "Data Set"},
    CaptionCase{"SpecialHasNoCaption", DT_Special, UT_None, UM_None, 0, nullptr, nullptr, nullptr,
                "", "", "", ""},
    // Values outside every table: empty texts, the rules apply to the rest.
    CaptionCase{"DataTypeAboveTheTable", DT(76), UT_Default, UM_None, AF_Magnitude, nullptr, nullptr, nullptr,
                " Magnitude", " Mag", "", " Magnitude"},
    CaptionCase{"SpecialTypeAboveTheTable", DT(0x800A), UT_Default, UM_None, AF_Real, nullptr, nullptr, nullptr,
                "Re ()", "Re ()", "", "Re ()"},
    CaptionCase{"DataTypeAndUnitAboveTheTables", DT(0x7FFF), UT(24), UM_Kilo, 0, nullptr, nullptr, nullptr,
                "", "", "k", "  (k)"},
    CaptionCase{"MultiplierAboveTheTable", DT_Frequency, UT_Hertz, UM(12), AF_Decibel, nullptr, nullptr, nullptr,
                "Frequency", "Freq", "dBHz", "Frequency  (dBHz)"},
    CaptionCase{"UnitAndMultiplierFarAboveTheTables", DT_Frequency, UT(200), UM(255), AF_Decibel, nullptr, nullptr, nullptr,
                "Frequency", "Freq", "dB", "Frequency  (dB)"}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(TAxisInfo, DegreeSignIsOneWindows1252Byte) {
    const TAxisInfo info(DT_PhiAngle, UT_Degree, UM_None, 0);
    const AnsiString units = info.GetUnits();
    // An ASSERT, because reading units[1] makes sense only if the string holds a character. In
    // UTF-8 the degree sign would take two bytes and fail here.
    ASSERT_EQ(units.Length(), 1);
    // AnsiString counts characters from 1, while the table name below is a plain char pointer that
    // counts from 0. The cast is needed where char is signed: 0xB0 would otherwise compare as -80.
    EXPECT_EQ(static_cast<unsigned char>(units[1]), 0xB0);
    EXPECT_EQ(static_cast<unsigned char>(GetUnitTypeName(UT_Degree)[0]), 0xB0);
}

TEST(TAxisInfo, LabelSearchStopsAtNul) {
    // Bytes behind a NUL are kept when no bar comes before it.
    TAxisInfo info;
    // The length 6 is passed because a std::string built from the literal alone would end at the
    // NUL. The bar at index 4 lies behind the NUL at index 2, so it is not found and the whole
    // text comes back.
    info.SetLabel(AnsiString(std::string("ab\0c|d", 6)));
    EXPECT_EQ(info.GetLabel().std_str(), std::string("ab\0c|d", 6));
    EXPECT_EQ(info.GetDescription().std_str(), std::string("ab\0c|d", 6));
    // Here the bar at index 1 comes before the NUL at index 3, so the label is cut as usual.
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
    // 76 is the first number past the ordinary types, 0x800A lies past the special ones, and
    // 0xFFFF fills the 16-bit type. The answer must be an empty string and not null, because
    // EXPECT_STREQ tells the two apart.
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
