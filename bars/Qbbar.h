#pragma once
// The toolbar and menu library: one bar manager per form owns the bars, the
// items with their categories and groups; an item shows on a bar or in a
// menu through an item link, and every bar window makes, for each visible
// link, one item control of the class the item-class registry pairs with
// the item's class. No Qt: the library stands on the window layer.

#include "platform/gui/ActnList.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The library's classes, those built here and those the bars, menus and
// customisation will bring.
class TqbBarManager;
class TqbBarManagerList;
class TqbBarDesigner;
class TqbBarGroup;
class TqbBarItem;
class TqbBarItemActionLink;
class TqbBarButton;
class TqbBarEdit;
class TqbBarWindowItem;
class TqbBarStatic;
class TCustomqbBarCombo;
class TqbBarCombo;
class TCustomqbBarSubItem;
class TqbBarSubItem;
class TCustomqbBarContainerItem;
class TqbBarContainerItem;
class TqbBarListItem;
class TqbBarQuickCustItem;
class TqbBarQuickCustExtButton;
class TSystemMenuSubItem;
class TqbBarItemLink;
class TqbBarItemLinks;
class TqbBarItemControl;
class TqbBarButtonControl;
class TqbBarWinControl;
class TqbBarEditControl;
class TCustomqbBarComboControl;
class TqbBarComboControl;
class TqbBarSubItemControl;
class TqbBarContainerItemControl;
class TqbBarQuickCustItemControl;
class TqbBarQuickCustExtButtonControl;
class TSystemMenuSubItemControl;
class TCustomqbBarControl;
class TqbBarControl;
class TqbBarSubMenuControl;
class TqbBarQuickControl;
class TqbBarHintWindow;
class TqbBar;
class TqbBars;
class TqbDockControl;
class TqbBarPopupMenu;
class TqbBarPopupMenuLinks;
class TqbBarDropDownListBox;
class TqbBarCustomizingPopup;

// Enumerations (their names and orders are the library's published ones).
enum TqbBarManagerStyle { bmsStandard, bmsEnhanced, bmsFlat };
enum TqbBarItemVisible { ivNever, ivInCustomizing, ivAlways };
enum TqbBarDockingStyle { dsNone, dsLeft, dsTop, dsRight, dsBottom };
using TqbBarDockingStyles = TSet<TqbBarDockingStyle>;
enum TqbBarMenuAnimations { maNone, maRandom, maUnfold, maSlide };
enum TqbBarPaintType { ptHorz, ptMenu, ptVert };
enum TqbBarMarkState { msNone, msSelected, msPressed };
enum TqbCorner : uint8_t { coTopLeft, coTopRight, coBottomLeft, coBottomRight };
enum TqbArrowType { atRight, atDown };
enum TqbBarItemAlign : uint8_t { iaLeft, iaCenter, iaRight, iaClient };
enum TqbBarButtonStyle { bsDefault, bsChecked, bsDropDown };
enum TqbBarPaintStyle { psStandard, psCaption, psCaptionInMenu, psCaptionGlyph };
enum TqbBarUserDefine { udCaption, udGlyph, udPaintStyle, udWidth };
using TqbBarUserDefines = TSet<TqbBarUserDefine>;

// ---- i37-model: registry and shared routines, bar manager, categories,
// groups, unit start-up ----

// The caption without its accelerator marks: every "&" followed by a
// character goes and that character stays ("&&" gives "&"); a last "&" stays.
AnsiString GetTextOf(const AnsiString& caption);
// ---- end i37-model ----

// ---- i37-items: bar item base, standard items, item links ----
// ---- end i37-items ----

// ---- i37-win: item controls, standard controls, common bar window ----
// ---- end i37-win ----

// ---- i37-plat: hint window and hint timing ----
// ---- end i37-plat ----
