#pragma once
// The toolbar library's shared names: its classes declared ahead and the
// enumerations and sets every part of it uses.

#include "platform/rtl/Classes.h"

#include <cstdint>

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
class TqbBarTempForm;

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
