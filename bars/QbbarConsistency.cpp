// The dock sites' self-checks.

#include "bars/QbbarConsistency.h"

#include "bars/QbbarManager.h"

#include <set>

namespace {

std::string Named(const TqbBarControl* control) {
    const TqbBar* bar = control->GetBar();
    return bar != nullptr ? "\"" + std::string(bar->GetCaption().c_str()) + "\""
                          : "a barless window";
}

} // namespace

bool qbDockRowsConsistent(const TqbDockControl& dock, std::string& fault) {
    const TqbBars* bars = dock.GetBars();
    const bool loading = bars != nullptr && bars->GetLoading();
    std::set<const TqbBarControl*> seen;
    for (int r = 0; r < dock.GetRowCount(); ++r) {
        const TqbDockRow* row = dock.GetRow(r);
        const std::string where = "row " + std::to_string(r);
        if (row == nullptr || row->GetDockControl() != &dock) {
            fault = where + " is not the dock's own";
            return false;
        }
        if (row->GetColCount() == 0 && !loading) {
            fault = where + " is empty";
            return false;
        }
        for (int c = 0; c < row->GetColCount(); ++c) {
            const TqbDockCol* col = row->GetCol(c);
            const std::string at = where + " column " + std::to_string(c);
            if (col == nullptr || col->GetRow() != row) {
                fault = at + " is not the row's own";
                return false;
            }
            if (col->GetBarControl() == nullptr) {
                fault = at + " shows no toolbar window";
                return false;
            }
            if (!seen.insert(col->GetBarControl()).second) {
                fault =
                    at + " shows " + Named(col->GetBarControl()) + ", which another column shows";
                return false;
            }
        }
    }
    if (bars == nullptr) {
        return true;
    }
    for (int i = 0; i < bars->GetCount(); ++i) {
        const TqbBarControl* control = bars->GetItem(i)->GetControl();
        if (control != nullptr && control->GetDockControl() == &dock &&
            control->GetDockingStyle() != dsNone && !control->GetMoving() &&
            seen.count(control) == 0) {
            fault = "the docked window of " + Named(control) + " is in no row of its dock";
            return false;
        }
    }
    return true;
}

bool qbBarManagerDocksConsistent(const TqbBarManager& manager, std::string& fault) {
    const TqbBars* bars = manager.GetBars();
    if (bars == nullptr) {
        return true;
    }
    std::set<const TqbDockControl*> docks;
    for (TqbBarDockingStyle style : {dsLeft, dsTop, dsRight, dsBottom}) {
        docks.insert(bars->GetDockControl(style));
    }
    for (int i = 0; i < bars->GetCount(); ++i) {
        const TqbBar* bar = bars->GetItem(i);
        docks.insert(bar->GetDockControl());
        docks.insert(bar->GetDockedDockControl());
        if (const TqbBarControl* control = bar->GetControl()) {
            docks.insert(control->GetDockControl());
        }
    }
    docks.erase(nullptr);
    for (const TqbDockControl* dock : docks) {
        if (!qbDockRowsConsistent(*dock, fault)) {
            return false;
        }
    }
    return true;
}
