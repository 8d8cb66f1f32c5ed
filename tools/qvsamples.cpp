// qvsamples FOLDER: writes the sample data files into FOLDER with the
// project's own writers.
//   dipole_pattern.pat   spherical radiation pattern of a tilted half-wave
//                        dipole, two polarisations, three frequencies, dBi
//   dipole_sweep.rsp     return loss and VSWR of the same dipole over
//                        frequency
//   dipole_pattern.prmx  the pattern in the XML form
// The binary files carry the suite's own extensions, so that the viewer's
// Open dialog lists them under its first filter.
// The values come from the antenna's physical formula; nothing is measured.

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "BasePack/DataFile/DataFile.h"
#include "xml/RiVEVParser.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
constexpr double kResonanceMHz = 2450.0;
// The dipole lies in the x-z plane, tilted from the z axis, so that both
// polarisations carry power.
constexpr double kTilt = 30.0 * kDegree;
constexpr double kEfficiency = 0.92;
// What a measurement would show below the noise: -40 dBi.
constexpr double kFloor = 1e-4;

struct TField {
    double theta; // E along theta-hat
    double phi;   // E along phi-hat
};

// The far field of a centre-fed dipole of half a wavelength at resonance,
// split into its theta and phi components, in arbitrary units.
TField DipoleField(double theta, double phi, double frequencyMHz) {
    const double halfLength = kPi / 2.0 * frequencyMHz / kResonanceMHz; // k L / 2
    const double ax = std::sin(kTilt);
    const double az = std::cos(kTilt);
    const double rx = std::sin(theta) * std::cos(phi);
    const double rz = std::cos(theta);
    const double cosPsi = ax * rx + az * rz;
    const double sin2Psi = 1.0 - cosPsi * cosPsi;
    // The pattern divided by sin(psi) once more, for the projection of the
    // axis below carries a factor sin(psi); along the axis its limit holds.
    double amplitude;
    if (sin2Psi < 1e-12)
        amplitude = halfLength * std::sin(halfLength) / 2.0;
    else
        amplitude = (std::cos(halfLength * cosPsi) - std::cos(halfLength)) / sin2Psi;
    // The field points along the axis's part across the line of sight.
    const double thetaHatDotAxis = ax * std::cos(theta) * std::cos(phi) - az * std::sin(theta);
    const double phiHatDotAxis = -ax * std::sin(phi);
    return {amplitude * thetaHatDotAxis, amplitude * phiHatDotAxis};
}

// The radiated power over the sphere, for the directivity.
double TotalPower(double frequencyMHz) {
    const int steps = 360;
    const double d = kPi / steps;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        const double theta = (i + 0.5) * d;
        for (int j = 0; j < 2 * steps; ++j) {
            const TField e = DipoleField(theta, (j + 0.5) * d, frequencyMHz);
            sum += (e.theta * e.theta + e.phi * e.phi) * std::sin(theta) * d * d;
        }
    }
    return sum;
}

double GainDbi(double component, double totalPower) {
    const double gain = kEfficiency * 4.0 * kPi * component * component / totalPower;
    return 10.0 * std::log10(std::max(gain, kFloor));
}

// The top level the viewer expects: data-set flags on X, final data (8).
TXYZArray FinalData(const TXYZArray& data) {
    TXYZArray top;
    top.push_back(8.0, data);
    top.X.SetAxisInfo(DT_DataSetType, UT_None, UM_None, 0);
    return top;
}

TXYZArray Pattern() {
    const double frequencies[3] = {2400.0, 2450.0, 2500.0};
    // Polarisation names 6 and 7 read "Theta" and "Phi".
    const double polarisations[2] = {6.0, 7.0};
    TXYZArray byFrequency;
    for (double frequency : frequencies) {
        const double total = TotalPower(frequency);
        TXYZArray byPolarisation;
        for (double polarisation : polarisations) {
            TXYZArray byPhi;
            for (int phi = 0; phi <= 360; phi += 5) {
                TXYZArray cut;
                for (int theta = 0; theta <= 180; theta += 5) {
                    const TField e = DipoleField(theta * kDegree, phi * kDegree, frequency);
                    cut.push_back(theta, GainDbi(polarisation == 6.0 ? e.theta : e.phi, total));
                }
                cut.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
                cut.Y.SetAxisInfo(DT_Gain, UT_Isotropic, UM_None, AF_Decibel);
                byPhi.push_back(phi, cut);
            }
            byPhi.X.SetAxisInfo(DT_PhiAngle, UT_Degree, UM_None, 0);
            byPolarisation.push_back(polarisation, byPhi);
        }
        byPolarisation.X.SetAxisInfo(DT_Polarization, UT_None, UM_None, 0);
        byFrequency.push_back(frequency, byPolarisation);
    }
    byFrequency.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    return FinalData(byFrequency);
}

// The dipole near resonance as a series resonant circuit on a 50 ohm line.
TXYZArray Sweep() {
    const double resistance = 73.0;
    const double quality = 9.0;
    TXYZArray returnLoss;
    TXYZArray vswr;
    for (int i = 0; i <= 200; ++i) {
        const double frequency = 2250.0 + 2.0 * i;
        const double detuning = frequency / kResonanceMHz - kResonanceMHz / frequency;
        const double reactance = resistance * quality * detuning;
        const double re = resistance;
        // |Gamma| of (Z - 50) / (Z + 50)
        const double gamma = std::sqrt(((re - 50) * (re - 50) + reactance * reactance) /
                                       ((re + 50) * (re + 50) + reactance * reactance));
        returnLoss.push_back(frequency, -20.0 * std::log10(gamma));
        vswr.push_back(frequency, (1 + gamma) / (1 - gamma));
    }
    for (TXYZArray* trace : {&returnLoss, &vswr})
        trace->X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    returnLoss.Y.SetAxisInfo(DT_UserLabel, UT_Default, UM_None, AF_Decibel);
    returnLoss.Y.SetLabel("Return Loss");
    vswr.Y.SetAxisInfo(DT_VSWR, UT_None, UM_None, 0);

    // Format values 4 and 6 name the traces "Log Magnitude" and "VSWR".
    TXYZArray traces;
    traces.push_back(4.0, returnLoss);
    traces.push_back(6.0, vswr);
    traces.X.SetAxisInfo(DT_Format, UT_None, UM_None, 0);
    return FinalData(traces);
}

TParameter Parameters(const char* method, double startMHz, double stopMHz, int points) {
    TParameter p;
    p.SetParameter(DAT::szTestMethod, method);
    p.SetParameter(DAT::szOperator, "Sample writer");
    p.SetParameter(DAT::szIUTManufacturer, "Quarvel samples");
    p.SetParameter(DAT::szIUTModel, "Half-wave dipole, 2450 MHz");
    p.SetParameter(DAT::szIUTSerialNo, "SIM-0001");
    p.SetParameter(DAT::szIUTType, "Antenna");
    p.SetParameter(DAT::szOpComments, "Computed from the dipole's far-field formula.");
    p.SetParameter(DAT::szTestTime, "Mon Jan  5 10:00:00 2026");
    p.SetParameter(DAT::szTestEndTime, "Mon Jan  5 10:42:00 2026");
    p.SetParameter(DAT::szNetworkAnalyzer, "Simulated network analyzer");
    p.SetParameter(DAT::iPointsPerTrace, points);
    p.SetParameter(DAT::dStartFreqMHz, startMHz);
    p.SetParameter(DAT::dStopFreqMHz, stopMHz);
    p.SetParameter(DAT::bAverageOn, false);
    return p;
}

TParameter PatternParameters() {
    TParameter p = Parameters("Spherical Pattern", 2400.0, 2500.0, 3);
    p.SetParameter(DAT::szPositioner1, "Simulated azimuth positioner");
    p.SetParameter(DAT::szPositioner2, "Simulated elevation positioner");
    TXYZArray list;
    for (double f : {2400.0, 2450.0, 2500.0})
        list.push_back(f);
    list.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, 0);
    p.SetParameter(DAT::xyzFrequencyListMHz, list);
    TParameter equipment;
    equipment.SetParameter(DAT::szIdString, "Network analyzer");
    equipment.SetParameter(DAT::szEquipmentModuleDescription, "Simulated network analyzer");
    p.SetParameter(DAT::paEquipmentList, equipment, 0);
    equipment.SetParameter(DAT::szIdString, "Positioner");
    equipment.SetParameter(DAT::szEquipmentModuleDescription, "Simulated positioner");
    p.SetParameter(DAT::paEquipmentList, equipment, 1);
    return p;
}

bool WriteXmlSample(const std::string& path, TParameter parameters, const TXYZArray& data) {
    if (!parameters.SaveXML(path.c_str()))
        return false;
    // The data array joins the written set as the root's "XYZ" element.
    try {
        auto parser = std::make_unique<TRiVEVParser>(nullptr);
        auto document = std::make_unique<TRiVEVDocument>();
        document->AssignParser(parser.get());
        if (!parser->Parse(path.c_str(), *document))
            return false;
        if (!data.SaveXML(document.get(), document->GetDocumentElement()))
            return false;
        document->Write(path.c_str());
    } catch (...) {
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvsamples FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const TXYZArray pattern = Pattern();
    const TParameter patternParameters = PatternParameters();
    bool ok = true;
    auto write = [&](const std::string& name, const TParameter& p, const TXYZArray& data) {
        const std::string path = folder + "/" + name;
        if (!WriteDataFile(path.c_str(), p, data)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            ok = false;
        }
    };
    write("dipole_pattern.pat", patternParameters, pattern);
    write("dipole_sweep.rsp", Parameters("Return Loss", 2250.0, 2650.0, 201), Sweep());
    if (!WriteXmlSample(folder + "/dipole_pattern.prmx", patternParameters, pattern)) {
        std::fprintf(stderr, "cannot write %s/dipole_pattern.prmx\n", folder.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
