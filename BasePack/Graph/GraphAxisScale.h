#pragma once
// The scale of one graph axis: the range of the data seen, the range the user
// asked for, and the range, tick step and engineering exponent computed from
// them for the painters; for logarithmic axes also the decade bounds.

#include "BasePack/XYZArray/XYZArray.h"
#include "platform/rtl/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// The persisted part of a scale, stored raw (112 bytes) in the graph settings
// stream. The padding is a member so that a raw copy writes zeros there.
struct TGraphAxisScaleHeader {
    double DataMax = -std::numeric_limits<double>::infinity();
    double DataMin = std::numeric_limits<double>::infinity();
    double UserMax = 0.0;
    double UserMin = 0.0;
    double ScaleMax = 0.0;
    double ScaleMin = 0.0;
    double UserStep = 0.0;
    double Step = 0.0;
    double LogMax = 0.0;
    double LogMin = 0.0;
    // Decades per tick.
    double LogStep = 0.0;
    // 10 to the power minus Exponent: multiplies a value into its label.
    double ExponentFactor = 0.0;
    // Engineering exponent of the tick labels, a multiple of 3.
    int32_t Exponent = 0;
    bool AutoMax = true;
    bool AutoMin = true;
    bool Log = false;
    bool AutoLog = true;
    bool AutoStep = true;
    bool Stepped = false;
    // The grid moves with the lower limit.
    bool FloatingGrid = false;
    bool LogData = false;
    uint8_t Padding[4] = {0, 0, 0, 0};
};
static_assert(sizeof(TGraphAxisScaleHeader) == 112);
static_assert(offsetof(TGraphAxisScaleHeader, ExponentFactor) == 88);
static_assert(offsetof(TGraphAxisScaleHeader, Exponent) == 96);
static_assert(offsetof(TGraphAxisScaleHeader, AutoMax) == 100);
static_assert(offsetof(TGraphAxisScaleHeader, LogData) == 107);

// A power of ten at a decade end of a logarithmic axis, with its exponent.
struct TDecadeLabel {
    double Value = 0.0;
    int Exponent = 0;
};

class TGraphAxisScale : public TGraphAxisScaleHeader {
public:
    // More ticks than this on one axis draw none: such a step cannot be
    // meant, and walking it would stall the paint.
    static constexpr unsigned int MaxTickCount = 10000;

    TGraphAxisScale() = default;

    const TGraphAxisScaleHeader& GetHeader() const { return *this; }
    // Copies the whole header in, then recomputes.
    void SetHeader(const TGraphAxisScaleHeader& header);

    // Recomputes the scale from the data range, the user values and the flags.
    void AdjustScaleValues();
    void AdjustScaleValues(double max, double min, double step);
    void ResetDataRange();
    // Widens the data range by the axis's values; values that are not finite
    // are passed over.
    void DataMinMax(const TXYZNumericAxis<double>& axis);
    void AutoScale(bool on);
    void SetAutoScale(bool on) { AutoMax = AutoMin = on; }
    void SetStepped(bool on) { Stepped = on; }
    void SetNoZeroScale(bool on) { NoZeroScale = on; }
    void SetLogData(bool on) { LogData = on; }
    double GetMax() const { return ScaleMax; }
    double GetMin() const { return ScaleMin; }
    bool IsLog() const { return Log; }

    void ComputeLinearScale(double max, double min, double step);
    void ComputeLogScale(double max, double min);

    // ---- Ticks for the painters ----
    // The ticks of a linear axis strictly between the scale ends, with the
    // zero tick exact. None (false) when the step is not a positive finite
    // number, the range is not finite, or there would be more than
    // MaxTickCount of them.
    bool LinearTicks(std::vector<double>& ticks) const;
    // The decade walk of a logarithmic axis: grid lines strictly above the
    // scale minimum and below the maximum, and the decade ends below the
    // maximum that get a power-of-ten label. None (false) when the log step
    // or the scale minimum is not positive, a bound is not finite, or the
    // walk would exceed MaxTickCount lines.
    bool LogTicks(std::vector<double>& lines, std::vector<TDecadeLabel>& labels) const;
    // The text of a linear tick: "%g" of value x ExponentFactor.
    AnsiString TickLabel(double value) const;
    // The end label of a logarithmic axis for value (a scale end) with its
    // log10: value = mantissa x 10^exponent.
    static void LogEndLabel(double value, double logValue, double& mantissa, int& exponent);

    // Y scales start with it set: a flat data range is widened around itself.
    bool NoZeroScale = false;
};
