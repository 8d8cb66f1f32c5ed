// The special items' start-up and shut-down: the shared dialogs and font
// marks, the first day of the week, the date buttons' captions and the
// item classes of these items in their registration order.

#include "bars/QbbarItemControls.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbarextitems_p.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Guards both entry points: a second start-up would otherwise create another set of dialogs and
// bitmaps over the first and register the classes twice, and a shut-down without a start-up does
// nothing.
bool started = false;
// Counted from Sunday as 0. A locale value of 0 (Monday) becomes (0 + 1) % 7 = 1, and 6 (Sunday)
// becomes 7 % 7 = 0.
int firstDayOfWeek = 0;
AnsiString todayCaption;
AnsiString clearCaption;
// The dialogs and bitmaps belong to this unit. The dialogs are created without an owner, so no
// component frees them and shut-down has to. The getters below only lend the pointers, which are
// null before start-up and again after shut-down.
TColorDialog* colorDialog = nullptr;
TFontDialog* fontDialog = nullptr;
TBitmap* trueTypeBitmap = nullptr;
TBitmap* nonTrueTypeBitmap = nullptr;

// Start-up hands both halves to the registry together; shut-down needs the item class alone.
struct ExtClass {
    TqbBarItemClass itemClass;
    TqbBarItemControlClass controlClass;
};

// The thirteen classes in their registration order, every one offered in
// the new-item dialog.
std::vector<ExtClass> ExtClasses() {
    // The list is built anew on each call. Start-up walks it forwards and shut-down backwards, so
    // a class added here is registered and unregistered without further changes. The item class is
    // the key for unregistering.
    return {
        {qbItemClassOf<TqbBarStatic>("TqbBarStatic"),
         qbItemControlClassOf<TqbBarStaticControl>("TqbBarStaticControl")},
        {qbItemClassOf<TqbBarLargeButton>("TqbBarLargeButton"),
         qbItemControlClassOf<TqbBarLargeButtonControl>("TqbBarLargeButtonControl")},
        {qbItemClassOf<TqbBarColorCombo>("TqbBarColorCombo"),
         qbItemControlClassOf<TqbBarColorComboControl>("TqbBarColorComboControl")},
        {qbItemClassOf<TqbBarFontNameCombo>("TqbBarFontNameCombo"),
         qbItemControlClassOf<TqbBarComboControl>("TqbBarComboControl")},
        {qbItemClassOf<TqbBarDateCombo>("TqbBarDateCombo"),
         qbItemControlClassOf<TqbBarDateComboControl>("TqbBarDateComboControl")},
        {qbItemClassOf<TqbBarTreeViewCombo>("TqbBarTreeViewCombo"),
         qbItemControlClassOf<TqbBarTreeViewComboControl>("TqbBarTreeViewComboControl")},
        {qbItemClassOf<TqbBarImageCombo>("TqbBarImageCombo"),
         qbItemControlClassOf<TqbBarImageComboControl>("TqbBarImageComboControl")},
        {qbItemClassOf<TqbBarToolbarsListItem>("TqbBarToolbarsListItem"),
         qbItemControlClassOf<TqbBarToolbarsListItemControl>("TqbBarToolbarsListItemControl")},
        {qbItemClassOf<TqbBarSpinEdit>("TqbBarSpinEdit"),
         qbItemControlClassOf<TqbBarSpinEditControl>("TqbBarSpinEditControl")},
        {qbItemClassOf<TqbBarControlContainerItem>("TqbBarControlContainerItem"),
         qbItemControlClassOf<TqbBarControlContainerControl>("TqbBarControlContainerControl")},
        {qbItemClassOf<TqbBarProgressItem>("TqbBarProgressItem"),
         qbItemControlClassOf<TqbBarProgressControl>("TqbBarProgressControl")},
        {qbItemClassOf<TqbBarMRUListItem>("TqbBarMRUListItem"),
         qbItemControlClassOf<TqbBarContainerItemControl>("TqbBarContainerItemControl")},
        {qbItemClassOf<TqbBarInPlaceSubItem>("TqbBarInPlaceSubItem"),
         qbItemControlClassOf<TqbBarInPlaceSubItemControl>("TqbBarInPlaceSubItemControl")},
    };
}

// The caller owns the returned bitmap and must delete it.
TBitmap* LoadMark(const char* name) {
    auto* bitmap = new TBitmap;
    LoadResourceBitmap(name, bitmap);
    return bitmap;
}

} // namespace

bool qbBarExtItemsStarted() {
    return started;
}

void qbBarExtItemsStartUp() {
    if (started) {
        return;
    }
    // Set before the work begins, so a call that comes back here during start-up returns at once.
    started = true;
    trueTypeBitmap = LoadMark("QBBARTRUETYPEFONT");
    nonTrueTypeBitmap = LoadMark("QBBARNONTRUETYPEFONT");
    colorDialog = new TColorDialog(nullptr);
    fontDialog = new TFontDialog(nullptr);
    // The locale counts from Monday (0) to Sunday (6); the calendar from
    // Sunday (0) to Saturday (6).
    firstDayOfWeek = (FormatSettings.FirstDayOfWeek + 1) % 7;
    todayCaption = LoadResourceString("39450");
    clearCaption = LoadResourceString("39451");
    // Registration comes last, when the dialogs, bitmaps and captions that the getters hand out
    // are already in place.
    for (const ExtClass& entry : ExtClasses()) {
        qbBarRegisterItem(entry.itemClass, entry.controlClass, true);
    }
}

void qbBarExtItemsShutDown() {
    if (!started) {
        return;
    }
    // Kept in a local because rbegin() and rend() must come from the same vector; two calls of
    // ExtClasses() would give iterators into two different ones.
    const auto classes = ExtClasses();
    // Classes go in the reverse of their registration order, and before the shared objects are
    // deleted.
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        qbBarUnregisterItem(it->itemClass);
    }
    delete fontDialog;
    fontDialog = nullptr;
    delete colorDialog;
    colorDialog = nullptr;
    delete nonTrueTypeBitmap;
    nonTrueTypeBitmap = nullptr;
    delete trueTypeBitmap;
    trueTypeBitmap = nullptr;
    // The caption getters return references to these variables, so a caller that kept one sees the
    // text become empty here.
    todayCaption = AnsiString();
    clearCaption = AnsiString();
    started = false;
}

int qbBarFirstDayOfWeek() {
    return firstDayOfWeek;
}

const AnsiString& qbBarTodayCaption() {
    return todayCaption;
}

const AnsiString& qbBarClearCaption() {
    return clearCaption;
}

TColorDialog* qbBarColorDialog() {
    return colorDialog;
}

TFontDialog* qbBarFontDialog() {
    return fontDialog;
}

TBitmap* qbBarTrueTypeFontBitmap() {
    return trueTypeBitmap;
}

TBitmap* qbBarNonTrueTypeFontBitmap() {
    return nonTrueTypeBitmap;
}
