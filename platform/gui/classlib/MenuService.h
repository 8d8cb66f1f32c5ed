#pragma once
// How a pop-up menu is shown: the program's service runs the toolkit's menu
// in a nested loop of its own (marked on the layer's loop stack, so the
// queue waits); the scripted one picks items by caption, for tests:
//
//     auto menus = std::make_shared<ScriptedMenu>();
//     menus->picks.push_back("Copy");
//     ServiceScope<MenuService, SetMenuService> scope(menus);
//
// A scripted menu with no pick left aborts the process with "unanswered
// popup menu: " and the menu's captions, so no test waits for a person.

#include "Menus.h"

#include <deque>
#include <memory>
#include <vector>

class MenuService {
public:
    virtual ~MenuService() = default;
    // Shows the menu at a screen point (device pixels) and answers the item
    // chosen, or null. The menu's OnPopup and its items' updates have run;
    // a sub-menu's opening (menus_internal::Opening) is the service's.
    virtual TMenuItem* Popup(TPopupMenu* menu, int x, int y) = 0;
};

// The toolkit's pop-up menu, run until it closes.
class ToolkitMenu : public MenuService {
public:
    TMenuItem* Popup(TPopupMenu* menu, int x, int y) override;
};

class ScriptedMenu : public MenuService {
public:
    // Each pop-up takes the first pick: the caption of a visible item, at
    // any depth, with or without its "&" marks; "" closes the menu without
    // a choice, as does a disabled item's caption.
    std::deque<AnsiString> picks;
    // The captions of each menu shown, its sub-menus' items after their
    // parent's, "-" for lines.
    std::vector<std::vector<AnsiString>> shown;
    // Where each was shown.
    std::vector<TPoint> points;

    TMenuItem* Popup(TPopupMenu* menu, int x, int y) override;
};

std::shared_ptr<MenuService> GetMenuService();
// Installs a service and answers the previous one; null restores the
// toolkit's.
std::shared_ptr<MenuService> SetMenuService(std::shared_ptr<MenuService> service);
