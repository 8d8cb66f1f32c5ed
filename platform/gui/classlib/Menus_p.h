#pragma once
// Internal to platform/gui: what the menu classes (Menus.cpp) and the
// toolkit side of menus (MenuBand.cpp) share.

#include "Menus.h"

namespace menus_internal {

// Live items by their command, menus by their handle (null when gone).
TMenuItem* ItemOfCommand(WORD command);
TMenu* MenuOfHandle(HMENU menu);

// A menu is opening: the parent item's OnClick (not for a menu's root,
// whose opening is the pop-up menu's OnPopup), then its items' actions
// update. Runs inside the exception barrier.
void Opening(TMenuItem* parent);

// The chosen item runs, and the hovered item's hint shows, from the queue:
// after the menu closed, inside the dispatch barrier. A null item clears
// the hint.
void PostCommand(TMenuItem* item);
void PostHint(TMenuItem* item);

// The toolkit side learns of changes (MenuBand.cpp): an item's look, or the
// items under it (structure); an item going away.
void ItemChanged(TMenuItem* item, bool structure);
void ItemGone(TMenuItem* item);

// A client's Action: the link is made on the first action and freed with
// a null one; answers whether the client now has an action.
template <class Link, class Client>
bool SetActionLink(Link*& link, Client* client, TBasicAction* action) {
    if (action == nullptr) {
        Link* old = link;
        link = nullptr;
        delete old;
        return false;
    }
    if (link == nullptr) {
        link = new Link(client);
    }
    link->SetAction(action);
    return true;
}

// The caption without its "&" marks ("&&" stays one "&").
AnsiString StripHotkey(const AnsiString& caption);

} // namespace menus_internal

namespace winlayer {

// The menu band's part of the class library's integration (Integration.h;
// MenuBand.cpp): the mouse on HTMENU and SC_KEYMENU, the band's bar placed
// over its window, an MDI frame's band buttons drawn.
bool MenuBandMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PlaceMenuBand(HWND top);
void DrawMdiBandButtons(HWND frame, HDC dc);

} // namespace winlayer
