// The unit's start-up and shut-down: the lists, the checker brush, the
// item classes it registers, the cursors of item dragging and edit sizing.

#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"
#include "platform/rtl/SysUtils.h"

#include <cstdlib>

namespace {

bool started = false;
// Stays true through a shut-down, so starting the unit again does not add the exit handler a
// second time.
bool exitRegistered = false;

// The registered item classes in registration order, each with its control
// class and whether designers are offered it.
struct StandardClass {
    TqbBarItemClass itemClass;
    TqbBarItemControlClass controlClass;
    bool visible;
};

// Start-up walks this list forwards and shut-down walks it backwards, so an entry added here is
// both registered and unregistered. It is built afresh on each call, so shut-down at exit does not
// rely on a static list still existing. The list item shares the container item's control class.
std::vector<StandardClass> StandardClasses() {
    return {
        {qbItemClassOf<TqbBarButton>("TqbBarButton"),
         qbItemControlClassOf<TqbBarButtonControl>("TqbBarButtonControl"), true},
        {qbItemClassOf<TqbBarEdit>("TqbBarEdit"),
         qbItemControlClassOf<TqbBarEditControl>("TqbBarEditControl"), true},
        {qbItemClassOf<TCustomqbBarCombo>("TCustomqbBarCombo"),
         qbItemControlClassOf<TCustomqbBarComboControl>("TCustomqbBarComboControl"), true},
        {qbItemClassOf<TqbBarCombo>("TqbBarCombo"),
         qbItemControlClassOf<TqbBarComboControl>("TqbBarComboControl"), true},
        {qbItemClassOf<TqbBarSubItem>("TqbBarSubItem"),
         qbItemControlClassOf<TqbBarSubItemControl>("TqbBarSubItemControl"), true},
        {qbItemClassOf<TqbBarListItem>("TqbBarListItem"),
         qbItemControlClassOf<TqbBarContainerItemControl>("TqbBarContainerItemControl"), true},
        {qbItemClassOf<TqbBarContainerItem>("TqbBarContainerItem"),
         qbItemControlClassOf<TqbBarContainerItemControl>("TqbBarContainerItemControl"), true},
        {qbItemClassOf<TqbBarQuickCustExtButton>("TqbBarQuickCustExtButton"),
         qbItemControlClassOf<TqbBarQuickCustExtButtonControl>("TqbBarQuickCustExtButtonControl"),
         false},
        {qbItemClassOf<TqbBarQuickCustItem>("TqbBarQuickCustItem"),
         qbItemControlClassOf<TqbBarQuickCustItemControl>("TqbBarQuickCustItemControl"), false},
        {qbItemClassOf<TSystemMenuSubItem>("TSystemMenuSubItem"),
         qbItemControlClassOf<TSystemMenuSubItemControl>("TSystemMenuSubItemControl"), false},
    };
}

} // namespace

// The position in this array is the offset from crqbBarDragCursor, so the order must match the
// cursor numbers.
const char* const qbBarCursorNames[4] = {"QBBARDRAGCURSOR", "QBBARDRAGCOPYCURSOR",
                                         "QBBARDRAGNODROPCURSOR", "QBBAREDITSIZINGCURSOR"};

// Does nothing without a screen object. A slot counts as empty when it reads the same as the
// default cursor.
void qbBarFillCursorSlots() {
    if (Screen == nullptr) {
        return;
    }
    const HCURSOR none = Screen->GetCursors(crDefault);
    for (int i = 0; i < 4; ++i) {
        // A slot the program filled with a cursor of its own keeps it.
        if (Screen->GetCursors(crqbBarDragCursor + i) == none) {
            Screen->Cursors[crqbBarDragCursor + i] = LoadCursorA(HInstance, qbBarCursorNames[i]);
        }
    }
}

bool qbBarUnitStarted() {
    return started;
}

// Repeated calls return at once. The manager list and the pattern brush are made before the item
// classes are registered.
void qbBarUnitStartUp() {
    if (started) {
        return;
    }
    started = true;
    qbBarManagerList = new TqbBarManagerList;
    InternalItemList().clear();
    RebuildPatternBrush();
    RegisterClass("TqbBarGroup",
                  [](TComponent* owner) -> TComponent* { return new TqbBarGroup(owner); });
    for (const StandardClass& entry : StandardClasses()) {
        qbBarRegisterItem(entry.itemClass, entry.controlClass, entry.visible);
    }
    qbBarExtItemsStartUp();
    qbBarFillCursorSlots();
    // The exit handler is registered once per process. If the program has already shut the unit
    // down itself, the handler finds the started flag cleared and returns.
    if (!exitRegistered) {
        exitRegistered = true;
        std::atexit(qbBarUnitShutDown);
    }
}

// Undoes start-up: extension items first, then the standard classes in reverse order of
// registration, then the registry, brush and lists.
void qbBarUnitShutDown() {
    if (!started) {
        return;
    }
    qbBarExtItemsShutDown();
    const auto classes = StandardClasses();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        qbBarUnregisterItem(it->itemClass);
    }
    qbBarClearRegistry();
    qbBarDeletePatternBrush();
    InternalItemList().clear();
    delete qbBarManagerList;
    qbBarManagerList = nullptr;
    UnRegisterClass("TqbBarGroup");
    // Cleared last, so qbBarUnitStarted still answers true while the pieces are being taken down,
    // and a later start-up can run in full.
    started = false;
}
