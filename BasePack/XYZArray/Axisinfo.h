#pragma once
// Axis descriptions: which quantity an axis holds, in which unit and with which
// decimal prefix, its display and graph flags, and its texts. A description is
// a copy-on-write value: copies share one counted body until one of them is
// changed. The graph-legend label beside the body belongs to one object only.

#include "Refcount.h"
#include "platform/rtl/AnsiString.h"

#include <cstdint>

// The quantity an axis holds. 0 to 75 are measured quantities; from 0x8000 on
// the values are categories whose values are shown as names.
enum TKZDataType : uint16_t {
    DT_None = 0,
    DT_UserLabel = 1, // the Label text is the caption
    DT_Frequency = 2,
    DT_Time = 3,
    DT_AntennaFactor = 4,
    DT_MagneticAntennaFactor = 5,
    DT_ElectricField = 6,
    DT_MagneticField = 7,
    DT_Response = 8,
    DT_Gain = 9,
    DT_Loss = 10,
    DT_VSWR = 11,
    DT_Reflectivity = 12,
    DT_TransferImpedance = 13,
    DT_Impedance = 14,
    DT_Resistance = 15,
    DT_Capacitance = 16,
    DT_Inductance = 17,
    DT_Voltage = 18,
    DT_Current = 19,
    DT_Power = 20,
    DT_ForwardPower = 21,
    DT_ReversePower = 22,
    DT_TotalPower = 23,
    DT_ConversionFactor = 24,
    DT_Position = 25,
    DT_Height = 26,
    DT_Angle = 27,
    DT_PhiAngle = 28,
    DT_ThetaAngle = 29,
    DT_S11 = 30,
    DT_S12 = 31,
    DT_S21 = 32,
    DT_S22 = 33,
    DT_Target = 34,
    DT_Delay = 35,
    DT_X = 36,
    DT_Y = 37,
    DT_EIRP = 38,
    DT_EIS = 39,
    DT_EDRP = 40,
    DT_EDS = 41,
    DT_RelativePower = 42,
    DT_Pattern = 43,
    DT_Z = 44,
    DT_AOverR = 45,
    DT_BOverR = 46,
    DT_AOverB = 47,
    DT_RowCount = 48,
    DT_ColumnCount = 49,
    DT_Throughput = 50,
    DT_Attenuation = 51,
    DT_AxialRatio = 52,
    DT_RSS = 53,
    DT_RSSSensitivity = 54,
    DT_RSSCurve = 55,
    DT_Phase = 56,
    DT_TIS = 57,
    DT_EISWithInterferer = 58,
    DT_Degradation = 59,
    DT_TRP = 60,
    DT_OutputPort = 61,
    DT_InputPort = 62,
    DT_EmulatorStep = 63,
    DT_TotalGain = 64,
    DT_InternalGain = 65,
    DT_ExternalGain = 66,
    DT_RelativeGain = 67,
    DT_TotalPhase = 68,
    DT_RelativePhase = 69,
    DT_CenterFrequency = 70,
    DT_Amplitude = 71,
    DT_ErrorRate = 72,
    DT_GoniometerAngle = 73,
    DT_InterfererFrequency = 74,
    DT_IntermedChanDegradation = 75,

    DT_Special = 0x8000,
    DT_Polarization = 0x8001,
    DT_DataSetType = 0x8002,
    DT_TestPosition = 0x8003,
    DT_PointValues = 0x8004,
    DT_SParameters = 0x8005,
    DT_Format = 0x8006,
    DT_CorrectionArray = 0x8007,
    DT_StdDataview = 0x8008,
    DT_DataSet = 0x8009
};

// The unit of an axis.
enum TKZUnitType : uint8_t {
    UT_None = 0,    // no unit, not even with the decibel flag
    UT_Default = 1, // "dB" with the decibel flag, else nothing
    UT_User = 2,    // the Units text is the unit
    UT_Hertz = 3,
    UT_Second = 4,
    UT_Watt = 5,
    UT_Volt = 6,
    UT_Ampere = 7,
    UT_Ohm = 8,
    UT_Farad = 9,
    UT_Henry = 10,
    UT_VoltPerMeter = 11,
    UT_AmperePerMeter = 12,
    UT_Meter = 13,
    UT_PerMeter = 14,
    UT_Degree = 15,
    UT_Radian = 16,
    UT_Siemens = 17,
    UT_SiemensPerMeter = 18,
    UT_Minute = 19,
    UT_Hour = 20,
    UT_Isotropic = 21, // "dBi" with the decibel flag
    UT_BitsPerSecond = 22,
    UT_Percent = 23
};

// The decimal prefix of the unit.
enum TKZUnitMultiplier : uint8_t {
    UM_None = 0,
    UM_Femto = 1,
    UM_Pico = 2,
    UM_Nano = 3,
    UM_Micro = 4,
    UM_Milli = 5,
    UM_Kilo = 6,
    UM_Mega = 7,
    UM_Giga = 8,
    UM_Tera = 9,
    UM_Centi = 10,
    UM_Deci = 11
};

// A unit type and a multiplier passed together as one 32-bit word: the unit
// type in bits 0 to 7, the multiplier in bits 16 to 23.
struct TKZBaseUnit {
    uint32_t Word = 0;

    constexpr TKZBaseUnit() = default;
    constexpr explicit TKZBaseUnit(uint32_t word) : Word(word) {}
    constexpr TKZBaseUnit(TKZUnitType unitType, TKZUnitMultiplier multiplier)
        : Word(uint32_t(unitType) | (uint32_t(multiplier) << 16)) {}
    constexpr TKZUnitType GetUnitType() const { return TKZUnitType(Word & 0xFF); }
    constexpr TKZUnitMultiplier GetUnitMultiplier() const {
        return TKZUnitMultiplier((Word >> 16) & 0xFF);
    }
};
static_assert(sizeof(TKZBaseUnit) == 4);

// Axis flag bits.
enum : int32_t {
    AF_Decibel = 0x1,
    AF_Real = 0x4,
    AF_Imaginary = 0x8,
    AF_Magnitude = 0x10,
    AF_Phase = 0x20,
    AF_Logarithmic = 0x40,
    AF_MultiGraph = 0x80,
    AF_NoCartesian = 0x100,
    AF_NoPolar = 0x200,
    AF_NoCartesian3D = 0x400,
    AF_NoSpherical = 0x800,
    AF_DefaultGraphTypeMask = 0xF000,
    AF_VSWR = 0x10000,
    AF_NoTemperature = 0x20000,
    AF_NoRadar = 0x40000,
    AF_OfferDefault = 0x80000,
    AF_NotGraphable = 0x100000,
    AF_GraphAxisMask = 0xEFF00
};

// Every default or reset Format is taken from here.
extern const char* const _DEFAULT_AXIS_FORMAT;

// Name tables. Values outside a table have no text: these return "" for them
// and never read past a table.
const char* GetDataTypeName(TKZDataType type);
// The short name; types without one (52 to 75 and 0x8009) give their long name.
const char* GetDataTypeShortName(TKZDataType type);
const char* GetUnitTypeName(TKZUnitType type);
const char* GetUnitMultiplierPrefix(TKZUnitMultiplier multiplier);

// ---- Binary form of a description: declared in File_stream.h ----
namespace _QRB {
class _FILE_STREAM;
}

// ---- XML form of a description: the parser's tree, declared in xml/ ----
class TRiVEVDocument;
class TRiVEVElement;

class TAxisInfo {
public:
    // The shared body of a description.
    class TAxisInfoValues : public RCObject {
    public:
        TAxisInfoValues();
        TAxisInfoValues(const TAxisInfoValues&) = default;
        TAxisInfoValues& operator=(const TAxisInfoValues&) = default;
        ~TAxisInfoValues() override = default;

        bool operator==(const TAxisInfoValues& other) const;
        bool operator!=(const TAxisInfoValues& other) const { return !(*this == other); }

        TKZDataType DataType = DT_None;
        // Unit type and multiplier travel as 8-bit values but are held in 16
        // bits, as the stored forms carry them.
        uint16_t UnitType = UT_Default;
        uint16_t UnitMultiplier = UM_None;
        int32_t AxisFlags = 0;
        AnsiString Label;
        AnsiString Units;
        AnsiString Description;
        AnsiString Format;

        // ---- Binary form (XYZArrayBinary.cpp) ----
        // The eight fields in order, little-endian: DataType, UnitType and
        // UnitMultiplier in 2 bytes each, AxisFlags in 4, then Label, Units,
        // Description and Format as length-prefixed strings. A stored string
        // of length 0 keeps the field's text. Both answer the stream's
        // operator bool afterwards, failures recorded before the call included.
        bool writeAxisInfo(_QRB::_FILE_STREAM& stream) const;
        bool readAxisInfo(_QRB::_FILE_STREAM& stream);

        // ---- XML form (XYZArrayXML.cpp) ----
        // One "Axis" element holding the eight fields as texts, appended to
        // parent; false, with nothing appended, when a text would not read
        // back (a control character, blanks alone, an empty Format).
        bool SaveXML(TRiVEVDocument* document, TRiVEVElement* parent) const;
        // Reads the fields in order and answers false at the first one
        // missing (or not a number), the fields before it read; never raises.
        bool LoadXML(TRiVEVElement* axis);
    };

    // Whether equality of descriptions also compares Format.
    static bool CompareWithDataFormat;

    TAxisInfo();
    TAxisInfo(const TAxisInfo& other);
    TAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
              int32_t flags, const AnsiString& format);
    TAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
              int32_t flags);
    TAxisInfo(TKZDataType dataType, TKZBaseUnit baseUnit, int32_t flags, const AnsiString& format);
    TAxisInfo(TKZDataType dataType, TKZBaseUnit baseUnit, int32_t flags);
    TAxisInfo(const AnsiString& label, TKZBaseUnit baseUnit, int32_t flags);
    virtual ~TAxisInfo();

    TAxisInfo& operator=(const TAxisInfo& other);
    bool operator==(const TAxisInfo& other) const;
    bool operator!=(const TAxisInfo& other) const { return !(*this == other); }
    // Identity: both hold the very same body.
    bool IsSameAs(const TAxisInfo& other) const;
    // Holds the very body of `other`, as a copy would; the legend label stays.
    void ShareDescription(const TAxisInfo& other) { body_ = other.body_; }

    void MakeUnique();
    virtual void Unique();
    // A new default body; copies sharing the old one keep it. The legend label stays.
    void ClearAxisInfo();

    TKZDataType GetDataType() const { return body_->DataType; }
    TKZUnitType GetUnitType() const { return TKZUnitType(body_->UnitType & 0xFF); }
    TKZUnitMultiplier GetUnitMultiplier() const {
        return TKZUnitMultiplier(body_->UnitMultiplier & 0xFF);
    }
    int32_t GetAxisFlags() const { return body_->AxisFlags; }
    AnsiString GetFormat() const { return body_->Format; }
    // The stored Label itself, as opposed to the caption GetLabel().
    const AnsiString& GetLabelSetting() const { return body_->Label; }
    double GetUnitMultiplierValue() const;
    AnsiString GetGraphLegendLabel() const { return graphLegendLabel_; }

    void SetDataType(TKZDataType dataType);
    void SetUnitType(TKZUnitType unitType);
    void SetUnitMultiplier(TKZUnitMultiplier multiplier);
    void SetAxisFlags(int32_t flags);
    void SetAxisFlag(int32_t bits);
    void ClearAxisFlag(int32_t bits);
    void SetGraphAxisFlags(int32_t flags);
    void ClearSetAxisFlag(int32_t clearBits, int32_t setBits);
    void SetLabel(const AnsiString& label);
    void SetUnits(const AnsiString& units);
    void SetDescription(const AnsiString& description);
    void SetFormat(const AnsiString& format);
    void SetAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
                     int32_t flags, const AnsiString& format);
    void SetAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
                     int32_t flags);
    // Allowed on a constant description; never unshares the body.
    void SetGraphLegendLabel(const AnsiString& label) const { graphLegendLabel_ = label; }

    // ---- Binary form (XYZArrayBinary.cpp) ----
    // As on the body; reading unshares the description first.
    bool writeAxisInfo(_QRB::_FILE_STREAM& stream) const;
    bool readAxisInfo(_QRB::_FILE_STREAM& stream);
    // The array's reader and writer check every transfer of a description
    // on its own, which the stream's sticky state cannot tell them.
    friend class TXYZArrayBinaryForm;

    // ---- XML form (XYZArrayXML.cpp) ----
    // As on the body; reading unshares the description first.
    bool SaveXML(TRiVEVDocument* document, TRiVEVElement* parent) const;
    bool LoadXML(TRiVEVElement* axis);
    friend class TXYZArrayXMLForm;

    // Captions built from the description.
    AnsiString GetLabel() const;
    AnsiString GetDescription() const;
    AnsiString GetUnits() const;
    AnsiString GetAxisLabel() const;

private:
    RCPtr<TAxisInfoValues> body_;
    mutable AnsiString graphLegendLabel_;
};
