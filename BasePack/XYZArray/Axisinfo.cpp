/*
 * Implements an axis description as a handle on a counted body that copies share. Each setter
 * first compares the new value with the stored one, then calls MakeUnique(), and only then writes,
 * so a change never shows through another holder of the same body. The captions are not stored:
 * they are put together on request from the body's fields, its flags and the name tables. The
 * graph-legend label lies beside the body and takes no part in sharing or comparison.
 */
#include "Axisinfo.h"

const char* const _DEFAULT_AXIS_FORMAT = "%g";

bool TAxisInfo::CompareWithDataFormat = false;

TAxisInfo::TAxisInfoValues::TAxisInfoValues() : Format(_DEFAULT_AXIS_FORMAT) {}

// UnitType and UnitMultiplier are compared in their full 16 bits, while the getters mask them to
// 8: stored units 0x0103 and 0x0003 both read as UT_Hertz, yet differ here.
bool TAxisInfo::TAxisInfoValues::operator==(const TAxisInfoValues& other) const {
    if (this == &other)
        return true;
    if (DataType != other.DataType || UnitType != other.UnitType ||
        UnitMultiplier != other.UnitMultiplier || AxisFlags != other.AxisFlags)
        return false;
    if (Label != other.Label || Units != other.Units || Description != other.Description)
        return false;
    // With the switch off, descriptions that differ only in "%g" against "%.2f" are equal. The
    // switch is static, so it governs every comparison in the program.
    return !TAxisInfo::CompareWithDataFormat || Format == other.Format;
}

// ---------------------------------------------------------------------------
// Construction and copying

namespace {
// One default description for every axis that has not been given its own: a
// file of a million empty arrays holds one body, not four million.
TAxisInfo::TAxisInfoValues* DefaultValues() {
    // Built on the first call, so an axis constructed during static initialisation finds it ready.
    // A direct write to this body would change the default for every axis holding it; changes must
    // go through MakeUnique().
    static TAxisInfo::TAxisInfoValues* const body = [] {
        auto* values = new TAxisInfo::TAxisInfoValues;
        values->pin();
        return values;
    }();
    return body;
}
} // namespace

TAxisInfo::TAxisInfo() : body_(DefaultValues()) {}

TAxisInfo::TAxisInfo(const TAxisInfo& other)
    : body_(other.body_), graphLegendLabel_(other.graphLegendLabel_) {}

// Delegates first, because the setters compare against an existing body. DT_None, UT_Default,
// UM_None, 0 and "%g" match the defaults, so such an axis keeps the shared body.
TAxisInfo::TAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
                     int32_t flags, const AnsiString& format)
    : TAxisInfo() {
    SetAxisInfo(dataType, unitType, multiplier, flags, format);
}

TAxisInfo::TAxisInfo(TKZDataType dataType, TKZUnitType unitType, TKZUnitMultiplier multiplier,
                     int32_t flags)
    : TAxisInfo(dataType, unitType, multiplier, flags, _DEFAULT_AXIS_FORMAT) {}

TAxisInfo::TAxisInfo(TKZDataType dataType, TKZBaseUnit baseUnit, int32_t flags,
                     const AnsiString& format)
    : TAxisInfo(dataType, baseUnit.GetUnitType(), baseUnit.GetUnitMultiplier(), flags, format) {}

TAxisInfo::TAxisInfo(TKZDataType dataType, TKZBaseUnit baseUnit, int32_t flags)
    : TAxisInfo(dataType, baseUnit.GetUnitType(), baseUnit.GetUnitMultiplier(), flags,
                _DEFAULT_AXIS_FORMAT) {}

TAxisInfo::TAxisInfo(const AnsiString& label, TKZBaseUnit baseUnit, int32_t flags) : TAxisInfo() {
    SetLabel(label);
    SetUnitType(baseUnit.GetUnitType());
    SetUnitMultiplier(baseUnit.GetUnitMultiplier());
    SetAxisFlags(flags);
    SetFormat(_DEFAULT_AXIS_FORMAT);
}

TAxisInfo::~TAxisInfo() = default;

TAxisInfo& TAxisInfo::operator=(const TAxisInfo& other) {
    body_ = other.body_;
    graphLegendLabel_ = other.graphLegendLabel_;
    return *this;
}

bool TAxisInfo::operator==(const TAxisInfo& other) const {
    return *body_ == *other.body_;
}

bool TAxisInfo::IsSameAs(const TAxisInfo& other) const {
    return body_.IsSameAs(other.body_);
}

// Must run before any write to the body. The other holders keep the old body, and this object goes
// on with its own copy.
void TAxisInfo::MakeUnique() {
    if (body_->isShared())
        body_ = new TAxisInfoValues(*body_);
}

void TAxisInfo::Unique() {
    MakeUnique();
}

// Goes back to the common default body without allocating one.
void TAxisInfo::ClearAxisInfo() {
    body_ = DefaultValues();
}

double TAxisInfo::GetUnitMultiplierValue() const {
    // Ordered by enumeration value, not by size: UM_Milli (5) gives 1e-3, UM_Kilo (6) gives 1e3,
    // and centi and deci come last.
    static const double factors[12] = {1,   1e-15, 1e-12, 1e-9, 1e-6, 1e-3,
                                       1e3, 1e6,   1e9,   1e12, 1e-2, 1e-1};
    unsigned multiplier = GetUnitMultiplier();
    // A multiplier read from a file may lie outside the table: no prefix, no factor.
    return multiplier < 12 ? factors[multiplier] : 1.0;
}

// ---------------------------------------------------------------------------
// Changing. A setter that would store what is already there does nothing, so
// a shared body stays shared.

void TAxisInfo::SetDataType(TKZDataType dataType) {
    if (body_->DataType == dataType)
        return;
    MakeUnique();
    body_->DataType = dataType;
    // Label is the caption only for DT_UserLabel. Since equality compares it, leftover text would
    // make two axes of the same quantity unequal.
    if (dataType != DT_UserLabel)
        body_->Label = AnsiString();
}

void TAxisInfo::SetUnitType(TKZUnitType unitType) {
    if (body_->UnitType == unitType)
        return;
    MakeUnique();
    body_->UnitType = unitType;
    // Units text follows the same rule: it goes as soon as the unit is no longer UT_User.
    if (unitType != UT_User)
        body_->Units = AnsiString();
}

void TAxisInfo::SetUnitMultiplier(TKZUnitMultiplier multiplier) {
    if (body_->UnitMultiplier == multiplier)
        return;
    MakeUnique();
    body_->UnitMultiplier = multiplier;
}

void TAxisInfo::SetAxisFlags(int32_t flags) {
    if (body_->AxisFlags == flags)
        return;
    MakeUnique();
    body_->AxisFlags = flags;
}

void TAxisInfo::SetAxisFlag(int32_t bits) {
    // Returns early only when all the bits are set: flags 0x1 with bits 0x5 go on and become 0x5.
    if ((body_->AxisFlags & bits) == bits)
        return;
    MakeUnique();
    body_->AxisFlags |= bits;
}

void TAxisInfo::ClearAxisFlag(int32_t bits) {
    // Returns early only when none of the bits is set: flags 0x5 with bits 0x4 become 0x1.
    if ((body_->AxisFlags & bits) == 0)
        return;
    MakeUnique();
    body_->AxisFlags &= ~bits;
}

// Replaces the bits under AF_GraphAxisMask and keeps the rest: 0x10101 with flags 0x200 becomes
// 0x10001, then 0x10201. AF_VSWR lies outside the mask and survives.
void TAxisInfo::SetGraphAxisFlags(int32_t flags) {
    ClearAxisFlag(AF_GraphAxisMask);
    SetAxisFlag(flags);
}

// Clearing comes first, so a bit named in both arguments ends up set.
void TAxisInfo::ClearSetAxisFlag(int32_t clearBits, int32_t setBits) {
    ClearAxisFlag(clearBits);
    SetAxisFlag(setBits);
}

// A changed text also turns the axis into DT_UserLabel. Text equal to the stored one leaves the
// data type alone.
void TAxisInfo::SetLabel(const AnsiString& label) {
    if (body_->Label == label)
        return;
    MakeUnique();
    body_->Label = label;
    body_->DataType = DT_UserLabel;
}

void TAxisInfo::SetUnits(const AnsiString& units) {
    if (body_->Units == units)
        return;
    MakeUnique();
    body_->Units = units;
    body_->UnitType = UT_User;
}

void TAxisInfo::SetDescription(const AnsiString& description) {
    if (body_->Description == description)
        return;
    MakeUnique();
    body_->Description = description;
}

void TAxisInfo::SetFormat(const AnsiString& format) {
    if (body_->Format == format)
        return;
    MakeUnique();
    body_->Format = format;
}

// The first setter that changes something unshares the body, and the later ones write to that same
// copy. Label and Units survive only with DT_UserLabel and UT_User; Description is not touched.
void TAxisInfo::SetAxisInfo(TKZDataType dataType, TKZUnitType unitType,
                            TKZUnitMultiplier multiplier, int32_t flags, const AnsiString& format) {
    SetDataType(dataType);
    SetUnitType(unitType);
    SetUnitMultiplier(multiplier);
    SetAxisFlags(flags);
    SetFormat(format);
}

void TAxisInfo::SetAxisInfo(TKZDataType dataType, TKZUnitType unitType,
                            TKZUnitMultiplier multiplier, int32_t flags) {
    SetAxisInfo(dataType, unitType, multiplier, flags, _DEFAULT_AXIS_FORMAT);
}

// ---------------------------------------------------------------------------
// Captions

namespace {

// The Label up to its first bar; the bars separate the names of enumerated
// values. The search ends at a NUL: a Label may carry bytes behind one, and
// then, without a bar before it, the whole Label is the caption.
AnsiString LabelBeforeBar(const AnsiString& label) {
    // "Polarization|H|V" gives "Polarization"; a bar in first place gives an empty caption.
    const std::string& text = label.std_str();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0')
            break;
        if (text[i] == '|')
            return AnsiString(text.substr(0, i));
    }
    return label;
}

// Magnitude wins over phase, and phase over VSWR; real wins over imaginary and wraps the result.
// "S21" with AF_Magnitude and AF_Real becomes "Re (S21 Magnitude)".
AnsiString Decorate(AnsiString text, int32_t flags, bool shortForm) {
    if (flags & AF_Magnitude)
        text += shortForm ? " Mag" : " Magnitude";
    else if (flags & AF_Phase)
        text += shortForm ? " Ph" : " Phase";
    else if (flags & AF_VSWR)
        text += " VSWR";
    if (flags & AF_Real)
        return "Re (" + text + ")";
    if (flags & AF_Imaginary)
        return "Im (" + text + ")";
    return text;
}

} // namespace

AnsiString TAxisInfo::GetLabel() const {
    if (body_->DataType == DT_UserLabel)
        return LabelBeforeBar(body_->Label);
    return Decorate(GetDataTypeName(body_->DataType), body_->AxisFlags, false);
}

// An explicit description comes first, then the user's label without decoration, then the
// decorated short name.
AnsiString TAxisInfo::GetDescription() const {
    if (!body_->Description.IsEmpty())
        return body_->Description;
    if (body_->DataType == DT_UserLabel)
        return LabelBeforeBar(body_->Label);
    return Decorate(GetDataTypeShortName(body_->DataType), body_->AxisFlags, true);
}

AnsiString TAxisInfo::GetUnits() const {
    const TKZUnitType unitType = GetUnitType();
    const TKZUnitMultiplier multiplier = GetUnitMultiplier();
    const bool decibel = (body_->AxisFlags & AF_Decibel) != 0;
    // These three cases bypass the multiplier; for UT_User the text is taken to be complete,
    // prefix included.
    switch (unitType) {
    case UT_None:
        return AnsiString();
    case UT_Default:
        return decibel ? AnsiString("dB") : AnsiString();
    case UT_User:
        return body_->Units;
    default:
        break;
    }
    // UM_Milli with UT_Volt gives "mV", and "dBmV" with the decibel flag.
    AnsiString unit = AnsiString(GetUnitMultiplierPrefix(multiplier)) + GetUnitTypeName(unitType);
    if (!decibel)
        return unit;
    // The usual notation is "dBm"; the general rule below would give "dBmW".
    if (unitType == UT_Watt && multiplier == UM_Milli)
        return "dBm";
    // The unit name of UT_Isotropic is empty, so the "i" has to come from here. A multiplier is
    // dropped.
    if (unitType == UT_Isotropic)
        return "dBi";
    return "dB" + unit;
}

// DT_Frequency in UT_Hertz with UM_Mega gives "Frequency  (MHz)", with two spaces before the
// bracket.
AnsiString TAxisInfo::GetAxisLabel() const {
    AnsiString units = GetUnits();
    if (units.IsEmpty())
        return GetLabel();
    return GetLabel() + "  (" + units + ")";
}
