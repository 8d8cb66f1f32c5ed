#pragma once
// The records a graph stores byte for byte in its settings stream (inside
// data files, so every offset below is a file format), and the program-wide
// graph defaults with their ini form.

#include "platform/rtl/AnsiString.h"

#include <cstddef>
#include <cstdint>

class TCustomIniFile;

enum TGraphType : uint8_t {
    GT_Cartesian = 0,
    GT_Polar = 1,
    GT_Cartesian3D = 2,
    GT_Spherical = 3,
    GT_Temperature = 4,
    GT_Radar = 5,
    GT_Default = 6
};

// "Proportional", none, minimum.
enum TSurfaceLineType : uint8_t { SLT_Default = 0, SLT_None = 1, SLT_Minimum = 2 };

enum TCutType : uint8_t { GCT_None = 0, GCT_Positive = 1, GCT_Negative = 2 };

enum TGraphAxes : uint8_t { X_Axis = 0, Y_Axis = 1, Z_Axis = 2 };

// Automatic axis labels: the label follows the data's axis caption.
struct TGraphAxisFlags {
    bool X = true;
    bool Y = true;
    bool Z = true;
};

// The settings block at the start of every graph: 88 bytes, little-endian.
// Padding is spelled out so that a raw copy writes zeros there.
struct TGraphSettings {
    TGraphType GraphType = GT_Default;
    uint8_t Padding1[3] = {0, 0, 0};
    // Points.
    int32_t FontSize = 12;
    TGraphAxisFlags AutoLabel;
    bool AutoTitle = true;
    // Radians.
    float Azimuth = 0.0f;
    float Elevation = 0.0f;
    float Roll = 0.0f;
    // Perspective distance.
    float Aspect = 5.0f;
    float Magnification = 1.0f;
    int32_t GridStepSize = 5;
    TSurfaceLineType SurfaceLineType = SLT_Minimum;
    TCutType XCut = GCT_None;
    TCutType YCut = GCT_None;
    TCutType ZCut = GCT_None;
    // Hidden traces do not widen the scales.
    bool AutoScaleToVisible = false;
    // Polar graphs put zero along the horizontal axis.
    bool RotatePolarZero = false;
    uint8_t Padding2[2] = {0, 0};
    // Degrees per animation step, frames per second.
    float AnimationAzimuthStep = 10.0f;
    float AnimationElevationStep = 5.0f;
    float AnimationRollStep = 0.0f;
    float AnimationSpeed = 10.0f;
    // 0 "None", 1 "Standard", 2 "Pattern Points", 3 "Pattern Test".
    uint8_t AnimationMode = 0;
    uint8_t Padding3[3] = {0, 0, 0};
    int32_t Linked = 0;
    uint8_t Padding4[4] = {0, 0, 0, 0};
    // The 3-D view centre as fractions of the plot rectangle.
    double CenterX = 0.5;
    double CenterY = 0.5;
};
static_assert(sizeof(TGraphSettings) == 88);
static_assert(offsetof(TGraphSettings, FontSize) == 4);
static_assert(offsetof(TGraphSettings, AutoLabel) == 8);
static_assert(offsetof(TGraphSettings, AutoTitle) == 11);
static_assert(offsetof(TGraphSettings, Azimuth) == 12);
static_assert(offsetof(TGraphSettings, GridStepSize) == 32);
static_assert(offsetof(TGraphSettings, SurfaceLineType) == 36);
static_assert(offsetof(TGraphSettings, AutoScaleToVisible) == 40);
static_assert(offsetof(TGraphSettings, AnimationAzimuthStep) == 44);
static_assert(offsetof(TGraphSettings, AnimationMode) == 60);
static_assert(offsetof(TGraphSettings, Linked) == 64);
static_assert(offsetof(TGraphSettings, CenterX) == 72);
static_assert(offsetof(TGraphSettings, CenterY) == 80);

// Bounds of the settings that the painters divide by or loop over. A block
// written by the settings dialog or read from a file is brought within them
// where it enters the graph.
namespace GraphSettingsLimits {
inline constexpr int32_t MinFontSize = 1;
inline constexpr int32_t MaxFontSize = 500;
inline constexpr int32_t MinGridStep = 1;
inline constexpr int32_t MaxGridStep = 360;
inline constexpr float MinAspect = 2.0f;
inline constexpr float MinMagnification = 0.1f;
inline constexpr float MaxMagnification = 100.0f;
} // namespace GraphSettingsLimits

int32_t ClampFontSize(int32_t points);
int32_t ClampGridStepSize(int32_t step);
// At least 2; 5 (the default) when not finite.
float ClampAspect(float aspect);
// 0.1 to 100; 1 (the default) when not finite.
float ClampMagnification(float magnification);
// The angle, or 0 when it is not finite.
float SaneAngle(float radians);
// Every field above, and the view centre (0.5 when not finite).
void ClampGraphSettings(TGraphSettings& settings);

// Trace flags.
enum : uint8_t {
    TIF_Hidden = 0x01,
    TIF_NoLegend = 0x02,
    TIF_UserNamed = 0x04,
};

// One trace's attributes: 8 bytes. Negative style, colour -1 and width bit 7
// ask for the automatic choice.
struct TTraceInfoHeader {
    // 0x00BBGGRR; -1 automatic.
    int32_t Color = -1;
    int8_t LineStyle = -1;
    // Sixteenths of the font pixel height; bit 7 set: automatic.
    uint8_t LineWidth = 0xFF;
    uint8_t MarkType = 0xFF;
    uint8_t Flags = 0;
};
static_assert(sizeof(TTraceInfoHeader) == 8);
static_assert(offsetof(TTraceInfoHeader, LineStyle) == 4);
static_assert(offsetof(TTraceInfoHeader, Flags) == 7);

// The program-wide graph defaults.
class TDefaultGraphSettings {
public:
    // Reads section "DefaultGraphSettings"; absent keys read as false, 0, -1
    // and "". Returns true.
    bool LoadFromIniFile(TCustomIniFile* ini);
    // Writes the four flags, "GraphInterval" and "LineWidth"; returns true.
    bool SaveToIniFile(TCustomIniFile* ini);

    bool Loaded = false;
    bool AutoScaleToVisible = false;
    bool RotatePolarZero = false;
    bool TabsOverPanes = false;
    bool FileSettingsOverPreferences = true;
    int GraphInterval = 0;
    // -1: automatic.
    int8_t LineWidth = -1;
    AnsiString GPIBPlaybackFile;
};

extern TDefaultGraphSettings DefaultGraphSettings;
