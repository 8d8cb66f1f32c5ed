/*
 * Keeps graph settings within ranges the painters can work with, and moves the program-wide
 * defaults to and from one ini section. ClampGraphSettings repairs a whole block in place through
 * the same single-value helpers that callers can use on one field. Loading and saving share their
 * key names, so a renamed key must change in both.
 */
#include "GraphSettings.h"

#include "platform/rtl/IniFiles.h"

#include <algorithm>
#include <cmath>

TDefaultGraphSettings DefaultGraphSettings;

namespace {
const char* const kSection = "DefaultGraphSettings";
} // namespace

int32_t ClampFontSize(int32_t points) {
    return std::clamp(points, GraphSettingsLimits::MinFontSize, GraphSettingsLimits::MaxFontSize);
}

int32_t ClampGridStepSize(int32_t step) {
    return std::clamp(step, GraphSettingsLimits::MinGridStep, GraphSettingsLimits::MaxGridStep);
}

float ClampAspect(float aspect) {
    // std::max would hand a NaN straight back, since comparisons with it are false, and no upper
    // bound stops infinity. Finite values only meet the lower limit: 0.5 becomes 2, 300 stays 300.
    if (!std::isfinite(aspect)) {
        return 5.0f;
    }
    return std::max(aspect, GraphSettingsLimits::MinAspect);
}

float ClampMagnification(float magnification) {
    // std::clamp lets a NaN through. Infinity also ends here, at 1 and not at the 100 limit.
    if (!std::isfinite(magnification)) {
        return 1.0f;
    }
    return std::clamp(magnification, GraphSettingsLimits::MinMagnification,
                      GraphSettingsLimits::MaxMagnification);
}

float SaneAngle(float radians) {
    // Finite angles are not wrapped: 10 radians stays 10.
    return std::isfinite(radians) ? radians : 0.0f;
}

void ClampGraphSettings(TGraphSettings& s) {
    s.FontSize = ClampFontSize(s.FontSize);
    s.GridStepSize = ClampGridStepSize(s.GridStepSize);
    s.Aspect = ClampAspect(s.Aspect);
    s.Magnification = ClampMagnification(s.Magnification);
    s.Azimuth = SaneAngle(s.Azimuth);
    s.Elevation = SaneAngle(s.Elevation);
    s.Roll = SaneAngle(s.Roll);
    // The fallbacks come from the field initialisers, so a default changed there is followed here.
    const TGraphSettings defaults;
    if (!std::isfinite(s.AnimationAzimuthStep)) {
        s.AnimationAzimuthStep = defaults.AnimationAzimuthStep;
    }
    if (!std::isfinite(s.AnimationElevationStep)) {
        s.AnimationElevationStep = defaults.AnimationElevationStep;
    }
    if (!std::isfinite(s.AnimationRollStep)) {
        s.AnimationRollStep = defaults.AnimationRollStep;
    }
    if (!std::isfinite(s.AnimationSpeed)) {
        s.AnimationSpeed = defaults.AnimationSpeed;
    }
    if (!std::isfinite(s.CenterX)) {
        s.CenterX = 0.5;
    }
    if (!std::isfinite(s.CenterY)) {
        s.CenterY = 0.5;
    }
}

bool TDefaultGraphSettings::LoadFromIniFile(TCustomIniFile* ini) {
    AutoScaleToVisible = ini->ReadBool(kSection, "AutoScaleToVisible", false);
    RotatePolarZero = ini->ReadBool(kSection, "RotatePolarZero", false);
    TabsOverPanes = ini->ReadBool(kSection, "TabsOverPanes", false);
    FileSettingsOverPreferences = ini->ReadBool(kSection, "FileSettingsOverPreferences", false);
    GraphInterval = ini->ReadInteger(kSection, "GraphInterval", 0);
    // Kept in a byte, as the trace records hold it.
    LineWidth =
        static_cast<int8_t>(static_cast<uint8_t>(ini->ReadInteger(kSection, "LineWidth", -1)));
    GPIBPlaybackFile = ini->ReadString(kSection, "GPIBPlaybackFile", "");
    Loaded = true;
    return true;
}

bool TDefaultGraphSettings::SaveToIniFile(TCustomIniFile* ini) {
    ini->WriteBool(kSection, "AutoScaleToVisible", AutoScaleToVisible);
    ini->WriteBool(kSection, "RotatePolarZero", RotatePolarZero);
    ini->WriteBool(kSection, "TabsOverPanes", TabsOverPanes);
    ini->WriteBool(kSection, "FileSettingsOverPreferences", FileSettingsOverPreferences);
    ini->WriteInteger(kSection, "GraphInterval", GraphInterval);
    // Widened to int, so automatic is stored as -1; loading turns it into 255 and back into -1.
    ini->WriteInteger(kSection, "LineWidth", LineWidth);
    Loaded = true;
    return true;
}
