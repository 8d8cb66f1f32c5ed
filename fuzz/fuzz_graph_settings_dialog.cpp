// The graph settings dialog on arbitrary input typed by a user. A graph that
// plotted a small two-level pattern opens the dialog (the first byte picks
// the graph type, the second how many levels its path cuts down). The rest
// is a list of steps: a byte names a control, the next its text's length,
// then the text. Edits take the text and are left, spin edits take it and
// Return, combos take it (a drop-down list picks the item its first byte
// names), check boxes and the trace list's items toggle. Then "Ok" writes
// the settings and the graph paints. No sanitizer may report, the dialog
// never writes a value the engine cannot draw, and the settings stream the
// graph writes reads back into a graph of the same data as the same bytes.
#include "FuzzSupport.h"
#include "GraphFuzzSupport.h"

#include "BasePack/Views/BMSpinEdit.h"
#include "BasePack/Views/KZGraphSettings.h"

#include "controls/VelaListView.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/Services.h"
#include "platform/rtl/Filer.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

std::vector<uint8_t> Settings(const TGraph& g) {
    TMemoryStream stream;
    TWriter writer(&stream);
    g.WriteSettings(&writer);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Two of the small pattern, at 1 and 2 on an outer level.
TXYZArray TwoLevels() {
    TXYZArray top;
    top.push_back(1, GraphFuzz::SmallPattern());
    top.push_back(2, GraphFuzz::SmallPattern());
    top.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Giga, 0);
    return top;
}

TGraph Plotted(uint8_t type, uint8_t levels) {
    TGraph g;
    g.Plot(TwoLevels());
    TDataPath path = g.GetDataPath();
    path.resize(levels % 3);
    g.SetDataPath(path);
    g.SetGraphType(static_cast<TGraphType>(type % 7));
    return g;
}

void Leave(TWinControl* control) {
    if (control->OnExit) {
        control->OnExit(control);
    }
}

void Step(TKZGraphSettings& d, uint8_t which, const AnsiString& text) {
    TEdit* const edits[] = {d.edXMax,          d.edXMin,          d.edXStep,        d.edYMax,
                            d.edYMin,          d.edYStep,         d.edZMax,         d.edZMin,
                            d.edZStep,         d.edTitle,         d.edXLabel,       d.edYLabel,
                            d.edZLabel,        d.edAzimuth,       d.edElevation,    d.edRoll,
                            d.edMagnification, d.edAspect,        d.edXPosition,    d.edYPosition,
                            d.edShapeFile,     d.edIconXPosition, d.edIconYPosition};
    TBMSpinEdit* const spins[] = {d.seIconScale, d.seAzimuthStep,    d.seElevationStep,
                                  d.seRollStep,  d.seAnimationSpeed, d.seReduceBy};
    TComboBox* const combos[] = {d.cbGridSize, d.cbSurfaceLineType, d.cbPresets,   d.cbShape,
                                 d.cbTop,      d.cbFront,           d.cbAnimate3D, d.cbColor,
                                 d.cbLineType, d.cbTraceWidth};
    TCheckBox* const boxes[] = {d.chXMax,   d.chLogX,      d.chAutoLogX,   d.chXStep,
                                d.chYMin,   d.chLogY,      d.chYStepped,   d.chZMax,
                                d.chLogZ,   d.chAutoTitle, d.chAutoXLabel, d.chAutoScaleToVisible,
                                d.chLegend, d.chAutoLegend};
    constexpr unsigned nEdits = std::size(edits);
    constexpr unsigned nSpins = std::size(spins);
    constexpr unsigned nCombos = std::size(combos);
    constexpr unsigned nBoxes = std::size(boxes);
    unsigned i = which % (nEdits + nSpins + nCombos + nBoxes + 2);
    if (i < nEdits) {
        edits[i]->SetText(text);
        Leave(edits[i]);
        return;
    }
    i -= nEdits;
    if (i < nSpins) {
        spins[i]->SetText(text);
        if (spins[i]->OnChange) {
            spins[i]->OnChange(spins[i]);
        }
        return;
    }
    i -= nSpins;
    if (i < nCombos) {
        TComboBox* combo = combos[i];
        if (combo->GetStyle() == csDropDown) {
            combo->SetText(text);
        } else {
            combo->SetItemIndex(text.IsEmpty() ? -1
                                               : static_cast<uint8_t>(text[1]) %
                                                     (combo->GetItems()->Count() + 1));
        }
        if (combo->OnChange) {
            combo->OnChange(combo);
        }
        return;
    }
    i -= nCombos;
    if (i < nBoxes) {
        boxes[i]->SetChecked(!boxes[i]->GetChecked());
        return;
    }
    i -= nBoxes;
    // The trace list: select, or toggle the check of, the item the text names.
    TListItems* items = d.alvTraces->GetItems();
    if (items->GetCount() == 0 || text.IsEmpty()) {
        return;
    }
    const int item = static_cast<uint8_t>(text[1]) % items->GetCount();
    if (i == 0) {
        items->GetItem(item)->SetSelected(!items->GetItem(item)->GetSelected());
        d.alvTracesClick(d.alvTraces);
    } else {
        items->GetItem(item)->SetChecked(!items->GetItem(item)->GetChecked());
        d.alvTracesCheckboxClick(d.alvTraces, item, items->GetItem(item)->GetChecked());
    }
}

// The colour and file dialogs a step may open are refused at once.
class Refusing : public DialogService {
public:
    int Message(const TMessageRequest&) override { return mrCancel; }
    bool ChooseFiles(TFileRequest&) override { return false; }
    bool ChooseColor(TColor&) override { return false; }
    bool ChooseFont(TFont&) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphFuzz::Headless();
    static const bool started = [] {
        EnsureGuiToolkit();
        SetDialogService(std::make_shared<Refusing>());
        return true;
    }();
    (void)started;
    if (size < 2) {
        return 0;
    }
    TGraph g = Plotted(data[0], data[1]);
    {
        std::unique_ptr<TKZGraphSettings> d(NewForm<TKZGraphSettings>(nullptr, 0, 0, &g));
        std::size_t at = 2;
        while (at + 2 <= size) {
            const uint8_t which = data[at];
            const std::size_t length = std::min<std::size_t>(data[at + 1] % 48, size - at - 2);
            Step(
                *d, which,
                AnsiString(reinterpret_cast<const char*>(data + at + 2), static_cast<int>(length)));
            at += 2 + length;
        }
        d->bnOkClick(d->bnOk);
    }
    // What the dialog's windows left queued goes now, not with the next input.
    Application->ProcessMessages();
    qvfuzz::Check(std::isfinite(g.Azimuth) && std::isfinite(g.Aspect) &&
                      std::isfinite(g.Magnification) && std::isfinite(g.CenterX) &&
                      std::isfinite(g.CenterY),
                  "the dialog wrote a value that is not finite");
    qvfuzz::Check(g.GridStepSize >= 1 && g.GridStepSize <= 360, "grid step out of bounds");
    GraphFuzz::PaintSmall(g);

    const std::vector<uint8_t> written = Settings(g);
    TGraph again = Plotted(data[0], data[1]);
    TMemoryStream stream;
    stream.Write(written.data(), static_cast<int>(written.size()));
    stream.SetPosition(0);
    TReader reader(&stream);
    again.ReadSettings(&reader, false);
    qvfuzz::Check(Settings(again) == written, "the settings stream did not round-trip");
    return 0;
}
