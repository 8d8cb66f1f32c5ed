// Windows' system menus: the standard items of a window's menu, their
// states read from the window whenever they are asked for.

#include "LayerInternal.h"
#include "Mdi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

using namespace winlayer;

namespace {

// A menu handle is the address of a SystemMenuRecord. This set tells whether such an address still
// belongs to a living record before anyone reads through it.
std::unordered_set<const SystemMenuRecord*>& LiveMenus() {
    static std::unordered_set<const SystemMenuRecord*> live;
    return live;
}

// The texts are string literals and the bitmaps predefined handles, so items can be copied freely
// and own nothing.
struct Item {
    UINT id = 0; // 0: a separator
    const char* text = "";
    HBITMAP bitmap = nullptr;
    UINT state = MFS_ENABLED;
};

// The window's items as they are now; empty for a handle that is no system
// menu (or whose window is going).
std::vector<Item> ItemsOf(HMENU menu) {
    const auto* record = reinterpret_cast<const SystemMenuRecord*>(menu);
    // The lookup compares addresses only; it must come before record->owner is read, since the
    // handle may be stale or foreign.
    if (menu == nullptr || LiveMenus().count(record) == 0) {
        return {};
    }
    const WindowRecord* w = Find(record->owner);
    if (w == nullptr) {
        return {};
    }
    const bool minimised = (w->style & WS_MINIMIZE) != 0;
    const bool maximised = (w->style & WS_MAXIMIZE) != 0;
    const auto greyed = [](bool grey) { return grey ? MFS_GRAYED : MFS_ENABLED; };
    // For a maximised window Restore is enabled while Move, Size and Maximize are greyed; Minimize
    // then depends on WS_MINIMIZEBOX alone.
    std::vector<Item> items{
        {SC_RESTORE, "&Restore", HBMMENU_POPUP_RESTORE, greyed(!minimised && !maximised)},
        {SC_MOVE, "&Move", nullptr, greyed(minimised || maximised)},
        {SC_SIZE, "&Size", nullptr,
         greyed(minimised || maximised || (w->style & WS_THICKFRAME) == 0)},
        {SC_MINIMIZE, "Mi&nimize", HBMMENU_POPUP_MINIMIZE,
         greyed(minimised || (w->style & WS_MINIMIZEBOX) == 0)},
        {SC_MAXIMIZE, "Ma&ximize", HBMMENU_POPUP_MAXIMIZE,
         greyed(maximised || (w->style & WS_MAXIMIZEBOX) == 0)},
        {0, "", nullptr, MFS_ENABLED},
    };
    if ((w->exStyle & WS_EX_MDICHILD) != 0) {
        items.push_back({SC_CLOSE, "&Close\tCtrl+F4", HBMMENU_POPUP_CLOSE, MFS_DEFAULT});
        items.push_back({0, "", nullptr, MFS_ENABLED});
        items.push_back({SC_NEXTWINDOW, "Nex&t\tCtrl+F6", nullptr, MFS_ENABLED});
    } else {
        items.push_back({SC_CLOSE, "&Close\tAlt+F4", HBMMENU_POPUP_CLOSE, MFS_DEFAULT});
    }
    return items;
}

// The item by command or by position; null when there is none.
const Item* ItemAt(const std::vector<Item>& items, UINT item, bool byPosition) {
    if (byPosition) {
        return item < items.size() ? &items[item] : nullptr;
    }
    const auto it =
        std::find_if(items.begin(), items.end(), [item](const Item& i) { return i.id == item; });
    // Separators have id 0, so a search for command 0 would hit one; it is answered with null
    // instead.
    return it != items.end() && item != 0 ? &*it : nullptr;
}

// Copies up to max - 1 bytes and a NUL; answers the bytes copied.
UINT CopyText(const char* text, char* buffer, UINT max) {
    if (max == 0) {
        return 0;
    }
    const size_t n = std::min<size_t>(max - 1, std::strlen(text));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

} // namespace

// Registers the address under which the menu will be known; the destructor takes it out again, and
// from then on ItemsOf treats the handle as unknown.
SystemMenuRecord::SystemMenuRecord(HWND window) : owner(window) {
    LiveMenus().insert(this);
}

SystemMenuRecord::~SystemMenuRecord() {
    LiveMenus().erase(this);
}

// The record is made on the first request and then kept by the window, so later calls return the
// same handle. A revert request gets null and needs no other work, as the items always follow the
// window's styles.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    RequireUIThread("GetSystemMenu");
    WindowRecord* w = Find(hwnd);
    if (w == nullptr || revert || (w->style & WS_SYSMENU) == 0) {
        return nullptr;
    }
    if (!w->systemMenu) {
        w->systemMenu = std::make_unique<SystemMenuRecord>(hwnd);
    }
    return reinterpret_cast<HMENU>(w->systemMenu.get());
}

int GetMenuItemCount(HMENU menu) {
    const std::vector<Item> items = ItemsOf(menu);
    // A valid menu always has items, so an empty list can only mean a bad handle or a window that
    // is gone.
    return items.empty() ? -1 : static_cast<int>(items.size());
}

// Fills in just the fields that fMask asks for and leaves the others as the caller set them.
BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info) {
    const std::vector<Item> items = ItemsOf(menu);
    const Item* found = ItemAt(items, item, byPosition != FALSE);
    if (found == nullptr || info == nullptr) {
        return FALSE;
    }
    const bool separator = found->id == 0;
    const UINT type = separator ? MFT_SEPARATOR : MFT_STRING;
    if ((info->fMask & (MIIM_TYPE | MIIM_FTYPE)) != 0) {
        info->fType = type;
    }
    if ((info->fMask & MIIM_STATE) != 0) {
        info->fState = found->state;
    }
    if ((info->fMask & MIIM_ID) != 0) {
        info->wID = found->id;
    }
    if ((info->fMask & MIIM_SUBMENU) != 0) {
        info->hSubMenu = nullptr;
    }
    if ((info->fMask & MIIM_CHECKMARKS) != 0) {
        info->hbmpChecked = nullptr;
        info->hbmpUnchecked = nullptr;
    }
    if ((info->fMask & MIIM_DATA) != 0) {
        info->dwItemData = 0;
    }
    if ((info->fMask & MIIM_BITMAP) != 0) {
        info->hbmpItem = found->bitmap;
    }
    // A separator has no text: MIIM_TYPE leaves the buffer alone.
    const bool text =
        (info->fMask & MIIM_STRING) != 0 || ((info->fMask & MIIM_TYPE) != 0 && !separator);
    if (text) {
        // cch works both ways. Without a buffer it returns the text length, without the NUL; with
        // one it must come in as the buffer size and goes out as the bytes copied. A caller thus
        // asks once, adds one and asks again.
        if (info->dwTypeData == nullptr) {
            info->cch = static_cast<UINT>(std::strlen(found->text));
        } else {
            info->cch = CopyText(found->text, info->dwTypeData, info->cch);
        }
    }
    return TRUE;
}

int GetMenuStringA(HMENU menu, UINT item, char* buffer, int max, UINT flags) {
    const std::vector<Item> items = ItemsOf(menu);
    const Item* found = ItemAt(items, item, (flags & MF_BYPOSITION) != 0);
    if (found == nullptr) {
        return 0;
    }
    if (buffer == nullptr) {
        return static_cast<int>(std::strlen(found->text));
    }
    // A negative max is raised to 0 before the cast, which would otherwise turn it into a huge
    // size.
    return static_cast<int>(CopyText(found->text, buffer, static_cast<UINT>(std::max(max, 0))));
}

// ItemsOf marks Close as the default, so the answer is position 6 or SC_CLOSE, and -1 for an
// unknown menu. A greyed default counts only with GMDI_USEDISABLED.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
    const std::vector<Item> items = ItemsOf(menu);
    for (size_t i = 0; i < items.size(); ++i) {
        if ((items[i].state & MFS_DEFAULT) == 0) {
            continue;
        }
        if ((items[i].state & MFS_GRAYED) != 0 && (flags & GMDI_USEDISABLED) == 0) {
            break;
        }
        return byPosition != 0 ? static_cast<UINT>(i) : items[i].id;
    }
    return static_cast<UINT>(-1);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    const std::vector<Item> items = ItemsOf(menu);
    const Item* found = ItemAt(items, item, (flags & MF_BYPOSITION) != 0);
    if (found == nullptr) {
        // All bits set marks a missing item, as 0 is a valid answer: an enabled text item.
        return static_cast<UINT>(-1);
    }
    return (found->id == 0 ? MF_SEPARATOR : MF_STRING) | found->state;
}
