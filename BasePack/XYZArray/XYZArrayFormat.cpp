// Value formatting: how one value of a number axis is shown. Names come from
// the Label of an enumerated axis or from the fixed tables of the special data
// types; everything else goes through the axis's Format with the C library.

#include "XYZArray.h"

#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// Texts here are Windows-1252: 0xB0 is the degree sign, 0xB1 plus-minus.

const char* const kPolarization[] = {"Horizontal",
                                     "Vertical",
                                     "Total",
                                     "X",
                                     "Y",
                                     "Z",
                                     "Theta",
                                     "Phi",
                                     "Net",
                                     "All",
                                     "Other",
                                     "Attenuation at Throughput",
                                     "Linearization Curve",
                                     "Intermediate Channel"};

const char* const kTestPosition[] = {"Center", "Front", "Back", "Left", "Right",
                                     "North",  "South", "East", "West"};

const char* const kSParameters[] = {"S11", "S12", "S21", "S22"};

// Components of the Format data type, indexed by component / 100 - 1.
const char* const kFormatComponents[] = {"Horizontal ",
                                         "Vertical ",
                                         "Phi ",
                                         "Theta ",
                                         "X ",
                                         "Y ",
                                         "Z ",
                                         "Total ",
                                         "Major Axis ",
                                         "Minor Axis ",
                                         "Left Circular ",
                                         "Right Circular ",
                                         "Elliptical Semimajor ",
                                         "Elliptical Semiminor ",
                                         "AxialRatio ",
                                         "AxialRatio (1/AR) "};

// Modes of the Format data type; mode 9 has no text of its own.
const char* const kFormatModes[] = {"Real",           "Imaginary",
                                    "Magnitude",      "Phase",
                                    "Log Magnitude",  "Linear Magnitude",
                                    "VSWR",           "Linearized Phase",
                                    "Total",          "",
                                    "Attributes",     "Power",
                                    "AxialRatio",     "Tilt",
                                    "Relative Phase", "Gain"};

const char* const kCorrectionArray[] = {"Horizontal Corrections",
                                        "Vertical Corrections",
                                        "Horizontal and Vertical Corrections",
                                        "Antenna Port Input Power",
                                        "Axis Polarization",
                                        "Conducted Sensitity",
                                        "X Axis",
                                        "Y Axis",
                                        "Z Axis"};

const char* const kStdDataview[] = {"Trace", "Standard", "Difference"};

const char* const kDataPointValues[] = {
    // 0
    "Tot. Rad. Pwr. (dBm)", "Peak EIRP (dBm)", "Directivity (dBi)", "Efficiency (dB)", "Gain (dBi)",
    "Front/Back Ratio (dB)", "Phi BW (\xB0)", "+ Phi BW (\xB0)", "- Phi BW (\xB0)",
    "Theta BW (\xB0)",
    // 10
    "+ Th. BW (\xB0)", "- Th. BW (\xB0)", "Boresight Phi (\xB0)", "Boresight Th. (\xB0)",
    "Ant. Port Input Pwr. (dBm)", "Maximum (dB)", "Minimum (dB)", "Average (dB)",
    "Log Average (dB)", "Maximum Power (dBm)",
    // 20
    "Minimum Power (dBm)", "Average Power (dBm)", "Max/Min Ratio (dB)", "Max/Avg Ratio (dB)",
    "Min/Avg Ratio (dB)", "Beamwidth (\xB0)", "+ Beamwidth (\xB0)", "- Beamwidth (\xB0)",
    "Boresight Angle (\xB0)", "NHPRP \xB1Pi/4 (dBm)",
    // 30
    "NHPRP \xB1Pi/8 (dBm)", "TIS (dBm)", "Min. EIS (dBm)", "NHPIS \xB1Pi/4 (dBm)",
    "NHPIS \xB1Pi/8 (dBm)", "NHPIS \xB1Pi/6 (dBm)", "NHPRP \xB1Pi/6 (dBm)", "Max Ripple (dB)",
    "Ripple Std Dev. (dB)", "Uncertainty, k=2 (dB)",
    // 40
    "X Axis field (V/m)", "Y Axis field (V/m)", "Z Axis field (V/m)", "Total field (V/m)",
    "Forward Power (dBm)", "Reverse Power (dBm)", "Net Power (dBm)", "Power Meter Chan 1 (dBm)",
    "Power Meter Chan 2 (dBm)", "Peak Throughput (Mbps)",
    // 50
    "Average Throughput (Mbps)", "Throughput Quality Factor", "Vector Max", "Atten at 4 Mbps (dB)",
    "Atten at 3 Mbps (dB)", "Atten at 2 Mbps (dB)", "Atten at 1 Mbps (dB)", "Throughput Min (Mbps)",
    "Throughput Max (Mbps)", "Throughput Meas Time (Sec)",
    // 60
    "Throughput Rec Cnt", "Cond. Sensitivity (dBm)", "Source Pwr @ Boresight (dBm)",
    "Hor. Src Pwr @ Boresight (dBm)", "Vert. Src Pwr @ Boresight (dBm)",
    "Phi Src Pwr @ Boresight (dBm)", "Th. Src Pwr @ Boresight (dBm)", "Average Gain (dB)",
    "E-Plane BW (\xB0)", "+ E-Plane BW (\xB0)",
    // 70
    "- E-Plane BW (\xB0)", "H-Plane BW (\xB0)", "+ H-Plane BW (\xB0)", "- H-Plane BW (\xB0)",
    "Upper Hem. PRP (dBm)", "Lower Hem. PRP (dBm)", "UHPRP / TRP Ratio (dB)",
    "LHPRP / TRP Ratio (dB)", "NHPRP4 / TRP Ratio (dB)", "NHPRP6 / TRP Ratio (dB)",
    // 80
    "NHPRP8 / TRP Ratio (dB)", "UHPRP / TRP Ratio (%)", "LHPRP / TRP Ratio (%)",
    "NHPRP4 / TRP Ratio (%)", "NHPRP6 / TRP Ratio (%)", "NHPRP8 / TRP Ratio (%)", "Efficiency (%)",
    "Axial Ratio", "Axial Ratio (dB)", "Elliptical Tilt (\xB0)",
    // 90
    "Upper Hem. PIS (dBm)", "Lower Hem. PIS (dBm)", "TIS / UHPIS Ratio (dB)",
    "TIS / LHPIS Ratio (dB)", "TIS / NHPIS4 Ratio (dB)", "TIS / NHPIS6 Ratio (dB)",
    "TIS / NHPIS8 Ratio (dB)", "TIS / UHPIS Ratio (%)", "TIS / LHPIS Ratio (%)",
    "TIS / NHPIS4 Ratio (%)",
    // 100
    "TIS / NHPIS6 Ratio (%)", "TIS / NHPIS8 Ratio (%)", "PIS (dBm) (theta = 0 to 120)", "ICD (dB)",
    "Near Horz. TRP for \xB1Pi/4 (dBm)", "Near Horz. TRP for \xB1Pi/6 (dBm)",
    "Near Horz. TRP for \xB1Pi/8 (dBm)", "Near Horz. TIS for \xB1Pi/4 (dBm)",
    "Near Horz. TIS for \xB1Pi/6 (dBm)", "Near Horz. TIS for \xB1Pi/8 (dBm)",
    // 110
    "Total PIS (dBm) (theta = 0 to 120)", "Upper Hem.Total Radiated Pwr (dBm)",
    "Lower Hem. Total Radiated Pwr(dBm)", "Upper Hem. Total Isotropic Sens. (dBm)",
    "Lower Hem. Total Isotropic Sens.(dBm)", "Average Log Power (dBm)", "Linear Power Average (dB)",
    "Linear Voltage Average (dB)", "Power at 1.0dB Compression (dBm)", "ICD Frequency (MHz)"};
static_assert(std::size(kDataPointValues) == 120);

template <std::size_t N>
std::optional<AnsiString> FromTable(const char* const (&table)[N], int32_t n) {
    if (n < 0 || static_cast<std::size_t>(n) >= N)
        return std::nullopt;
    return AnsiString(table[n]);
}

// The value truncated toward zero as a signed 32-bit integer. A value that is
// not finite or does not fit has no integer, and therefore no name.
std::optional<int32_t> IntegerOf(double value) {
    if (!std::isfinite(value) || !(value > -2147483649.0 && value < 2147483648.0))
        return std::nullopt;
    return static_cast<int32_t>(value);
}

// The Label as the name rules read it: up to its first NUL byte.
std::string_view LabelText(const TAxisInfo& info) {
    const std::string_view label = info.GetLabelSetting().view();
    return label.substr(0, label.find('\0'));
}

bool HasNameList(const TAxisInfo& info) {
    return info.GetDataType() == DT_UserLabel &&
           LabelText(info).find('|') != std::string_view::npos;
}

bool IsSpecial(const TAxisInfo& info) {
    return info.GetDataType() >= DT_Special;
}

// The name of n in a Label "Caption|Name0|Name1|...": empty past the last
// name and for negative n.
AnsiString EnumeratedName(std::string_view label, int32_t n) {
    std::string_view list = label.substr(label.find('|') + 1);
    if (n < 0)
        return AnsiString();
    for (int32_t i = 0; i < n; ++i) {
        const std::size_t bar = list.find('|');
        if (bar == std::string_view::npos)
            return AnsiString();
        list.remove_prefix(bar + 1);
    }
    return AnsiString(list.substr(0, list.find('|')));
}

std::optional<AnsiString> FormatTypeName(int32_t n) {
    const int32_t mode = n % 100;
    const int32_t component = n - mode;
    if (mode < 0 || mode > 15)
        return std::nullopt;
    AnsiString text;
    if (component >= 100 && component <= 1600 && component % 100 == 0)
        text = kFormatComponents[component / 100 - 1];
    return text + kFormatModes[mode];
}

std::optional<AnsiString> SpecialName(TKZDataType type, int32_t n) {
    switch (type) {
    case DT_Polarization:
        return FromTable(kPolarization, n);
    case DT_DataSetType:
        switch (n) {
        case 1:
            return AnsiString("Raw Data");
        case 2:
            return AnsiString("Corrections");
        case 4:
            return AnsiString("Corrected Data");
        case 8:
            return AnsiString("Final Data");
        case 9:
            return AnsiString("Raw/Final Data");
        case 16:
            return AnsiString("Temporary Data");
        case 0x8000:
            return AnsiString("All Data");
        default:
            return std::nullopt;
        }
    case DT_TestPosition:
        return FromTable(kTestPosition, n);
    case DT_PointValues: {
        AnsiString text = XYZValueFormat::DataPointValue(n);
        if (text.IsEmpty())
            return std::nullopt;
        return text;
    }
    case DT_SParameters:
        return FromTable(kSParameters, n);
    case DT_Format:
        return FormatTypeName(n);
    case DT_CorrectionArray:
        return FromTable(kCorrectionArray, n);
    case DT_StdDataview:
        return FromTable(kStdDataview, n);
    case DT_DataSet:
        return "Data Set " + IntToStr(n);
    default:
        return std::nullopt;
    }
}

// The Format that is used: a text from a file that is not exactly one double
// conversion would make printf read an argument that is not there.
const char* EffectiveFormat(const AnsiString& format) {
    return IsSingleDoubleFormat(format.c_str()) ? format.c_str() : "%g";
}

AnsiString NumericText(const TAxisInfo& info, double value) {
    const AnsiString format = info.GetFormat();
    return CFormatDouble(EffectiveFormat(format), value);
}

// The text "%g" writes for the magnitude of the value, each significant
// digit shown as 0: the display mask of a value in that format. A table fill
// asks this of every value, so the C library's way is kept for what the
// short way below does not settle.
AnsiString GeneralShape(double value) {
    const double magnitude = std::fabs(value);
    // Between 10^-4 and 10^6 "%g" of precision 6 writes the value without an
    // exponent, its shape given by the decimal exponent and the count of
    // significant digits, trailing zeros dropped, of the value rounded to six
    // digits. The value times 10^(5 - exponent), a power of ten a real holds
    // exactly, is rounded to an integer exactly: the product's rounding error
    // (fma) tells on which side of a half the exact product lies, and an
    // exact half goes to the even integer, as the C library rounds.
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static constexpr double kTenths[] = {1e-1, 1e-2, 1e-3, 1e-4};
    int exponent = 99;
    if (magnitude >= 1 && magnitude < 1e6) {
        exponent = 0;
        while (magnitude >= kTens[exponent + 1]) {
            ++exponent;
        }
    } else if (magnitude >= 1e-4 && magnitude < 1) {
        exponent = -1;
        while (magnitude < kTenths[-exponent - 1]) {
            --exponent;
        }
    }
    if (exponent != 99) {
        const double scale = kTens[5 - exponent];
        const double product = magnitude * scale;
        const double error = std::fma(magnitude, scale, -product);
        const double whole = std::floor(product);
        const double fraction = product - whole;
        auto digits = static_cast<int64_t>(whole);
        if (fraction > 0.5 || (fraction == 0.5 && (error > 0 || (error == 0 && digits % 2 != 0)))) {
            ++digits;
        }
        if (digits == 1000000) {
            digits = 100000;
            ++exponent;
        }
        // An exponent read off a power of ten that is not exact can be one
        // too large; "%g" writes 10^6 and above with an exponent.
        if (digits >= 100000 && digits < 1000000 && exponent < 6) {
            int significant = 6;
            while (digits % 10 == 0) {
                digits /= 10;
                --significant;
            }
            char shape[16];
            std::size_t length = 0;
            const int integers = exponent >= 0 ? exponent + 1 : 1;
            const int decimals = significant - exponent - 1;
            for (int i = 0; i < integers; ++i) {
                shape[length++] = '0';
            }
            if (decimals > 0) {
                shape[length++] = '.';
                for (int i = 0; i < decimals; ++i) {
                    shape[length++] = '0';
                }
            }
            return AnsiString(shape, length);
        }
    }
    char text[64];
    const auto res =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::general, 6);
    AnsiString shape = res.ec != std::errc() || !std::isfinite(magnitude)
                           ? CFormatDouble("%g", magnitude)
                           : AnsiString(text, static_cast<std::size_t>(res.ptr - text));
    for (int i = 1; i <= shape.Length(); ++i) {
        if (shape[i] >= '1' && shape[i] <= '9') {
            shape[i] = '0';
        }
    }
    return shape;
}

} // namespace

namespace XYZValueFormat {

AnsiString DataPointValue(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= std::size(kDataPointValues))
        return AnsiString();
    return kDataPointValues[index];
}

AnsiString FormatData(const TAxisInfo& info, double value) {
    const TKZDataType type = info.GetDataType();
    const bool named = HasNameList(info) || (type >= DT_Polarization && type <= DT_DataSet);
    if (named) {
        if (const std::optional<int32_t> n = IntegerOf(value)) {
            if (type == DT_UserLabel)
                return EnumeratedName(LabelText(info), *n);
            if (std::optional<AnsiString> name = SpecialName(type, *n))
                return *name;
        }
    }
    return NumericText(info, value);
}

AnsiString FormatDataWithUnit(const TAxisInfo& info, double value) {
    if (HasNameList(info) || IsSpecial(info))
        return FormatData(info, value);
    const char* separator = info.GetUnitType() == UT_Degree ? "" : " ";
    return NumericText(info, value) + separator + info.GetUnits();
}

Variant FormattedVariant(const TAxisInfo& info, double value, AnsiString& mask) {
    if (IsSpecial(info) || info.GetDataType() == DT_UserLabel) {
        mask = AnsiString();
        return Variant(FormatData(info, value));
    }
    const AnsiString format = info.GetFormat();
    const char* used = EffectiveFormat(format);
    if (std::string_view(used) == "%g") {
        mask = GeneralShape(value);
    } else {
        mask = CFormatDouble(used, 0.0);
    }
    return Variant(value);
}

} // namespace XYZValueFormat
