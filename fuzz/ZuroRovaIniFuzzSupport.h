#pragma once
// The grid the grid-file fuzz target loads into and its seed maker saves:
// a headless grid with formulas on, holding values, a formula and a merge.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "platform/rtl/Classes.h"

#include <string>

namespace qvfuzz {

inline TZuroRova* MakeIniGrid(TComponent* form) {
    auto* grid = new TZuroRova(form);
    // Never shown: the model's host answers for the window.
    grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
    grid->SetColCount(6);
    grid->SetRowCount(6);
    grid->SetSpreadsheetEnabled(true);
    grid->GetAbsoluteCells(1, 1)->SetValue(Variant(2.5));
    grid->GetAbsoluteCells(2, 1)->SetValue(Variant(WideString(u"text")));
    grid->GetAbsoluteCells(1, 2)->SetFormula(u"B2*2");
    grid->MergeHoriz(3, 4, 3, WideString());
    return grid;
}

// The grid's file as a string list's text, without the writer's machine
// section. A grid whose cells show one long text many times may write more
// than the machine gives a save, which refuses it.
inline std::string SavedText(TZuroRova* grid) {
    TStringList list;
    try {
        if (!grid->SaveToIniStrings(&list)) {
            return "<not saved>";
        }
    } catch (const EWriteError&) {
        return "<refused>";
    }
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Get(i).view() == "[Windows]") {
            while (i + 1 < list.Count() && !list.Get(i + 1).IsEmpty()) {
                ++i;
            }
            continue;
        }
        text += list.Get(i).std_str();
        text += '\n';
    }
    return text;
}

} // namespace qvfuzz
