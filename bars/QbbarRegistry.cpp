// The item-class registry and the routines every bar, menu and control
// shares: texts, arrows, glyph cells, mouse-leave tracking, work areas.

#include "bars/QbbarRegistry.h"
#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/GdiExtra.h"
#include "platform/gui/MMSystem.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <utility>

namespace {

// Holds the state the bars share in function-local statics: the registered item classes, the live
// bar windows, the active bar and the checker brush. Registrations are appended and the lookups
// scan from the front, so the first matching entry answers. Around this state stand helpers for
// walking from a menu to its root bar, pumping and tracking mouse messages, and drawing with GDI.
// A glyph cell is composed in per-thread scratch bitmaps and reaches the caller's context in one
// copy. The checker brush must be built by RebuildPatternBrush before PatternBrush has anything to
// return.
struct RegistryEntry {
    TqbBarItemClass itemClass;
    TqbBarItemControlClass controlClass;
    bool visible = false;
};

// The list is constructed on the first call, so a registration made from a static initializer in
// another source file works whatever order those initializers run in.
std::vector<RegistryEntry>& Registry() {
    static std::vector<RegistryEntry> entries;
    return entries;
}

// The pointers are not owned: a bar has to be taken out through UnregisterBarControl before it is
// freed, or the list keeps a dangling address.
std::vector<TCustomqbBarControl*>& BarControls() {
    static std::vector<TCustomqbBarControl*> list;
    return list;
}

// Returns a reference to the pointer itself, so that callers assign the active bar through the
// call.
TCustomqbBarControl*& ActiveBar() {
    static TCustomqbBarControl* active = nullptr;
    return active;
}

HBRUSH& PatternBrushHandle() {
    static HBRUSH brush = nullptr;
    return brush;
}

} // namespace

TqbBarDesigner* qbBarDesigner = nullptr;

// ---------------------------------------------------------------------------
// Item-class registry

void qbBarRegisterItem(const TqbBarItemClass& itemClass, const TqbBarItemControlClass& controlClass,
                       bool visible) {
    // There is no test for duplicates. A class registered twice fills two entries, both are
    // counted, and the lookups by type answer from the earlier one.
    Registry().push_back({itemClass, controlClass, visible});
    // A class without a factory still enters the registry, but it is not registered by name for
    // creation.
    if (itemClass.CreateComponent) {
        RegisterClass(itemClass.Name, itemClass.CreateComponent);
    }
}

void qbBarUnregisterItem(const TqbBarItemClass& itemClass) {
    std::vector<RegistryEntry>& entries = Registry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->itemClass == itemClass) {
            // The name is copied out first because erase destroys the entry that the iterator
            // refers to.
            const AnsiString name = it->itemClass.Name;
            entries.erase(it);
            UnRegisterClass(name);
            // Only the first match is removed. The loop must end here in any case, since erase has
            // invalidated the iterator it would advance.
            return;
        }
    }
}

int qbBarItemCount() {
    return static_cast<int>(Registry().size());
}

// Accepts 0 to count - 1 over visible and hidden entries alike and throws otherwise. The result is
// a copy, so later changes to the registry do not affect it.
TqbBarItemClass qbBarItemClass(int index) {
    if (index < 0 || index >= qbBarItemCount()) {
        throw Exception(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return Registry()[static_cast<size_t>(index)].itemClass;
}

int qbBarVisibleItemCount() {
    return static_cast<int>(std::count_if(Registry().begin(), Registry().end(),
                                          [](const RegistryEntry& e) { return e.visible; }));
}

// Here the index counts visible entries only. With entries visible, hidden, visible, index 1 skips
// the hidden one and yields the third. An index out of range, negative ones included, gives an
// empty class instead of the exception qbBarItemClass throws.
TqbBarItemClass qbBarVisibleItemClass(int index) {
    int n = 0;
    for (const RegistryEntry& e : Registry()) {
        if (e.visible) {
            if (n == index) {
                return e.itemClass;
            }
            ++n;
        }
    }
    return {};
}

// Compares exact types without looking at base classes, so a derived item class needs a
// registration of its own to find a control class. An unknown type yields an empty result, which
// the caller has to test for.
TqbBarItemControlClass qbBarItemControlClassOf(const std::type_info& type) {
    for (const RegistryEntry& e : Registry()) {
        if (e.itemClass.Type != nullptr && *e.itemClass.Type == type) {
            return e.controlClass;
        }
    }
    return {};
}

// Like qbBarItemControlClassOf, this matches the exact type and lets the first matching entry
// decide. A null item and an unregistered class both give false. The null test has to stay ahead
// of the loop, which dereferences the item.
bool qbBarItemPublishesShortCut(const TqbBarItem* item) {
    if (item == nullptr) {
        return false;
    }
    for (const RegistryEntry& e : Registry()) {
        if (e.itemClass.Type != nullptr && *e.itemClass.Type == typeid(*item)) {
            return e.itemClass.PublishesShortCut;
        }
    }
    return false;
}

// The names live inside the entries, so they are all unregistered before the list is cleared.
void qbBarClearRegistry() {
    for (const RegistryEntry& e : Registry()) {
        UnRegisterClass(e.itemClass.Name);
    }
    Registry().clear();
}

// ---------------------------------------------------------------------------
// Bar windows

void RegisterBarControl(TCustomqbBarControl* barControl) {
    // Null is ignored, and so is a bar already listed, which keeps each bar in the list at most
    // once and BarControlCount exact.
    if (barControl != nullptr && !IsBarControlAlive(barControl)) {
        BarControls().push_back(barControl);
    }
}

void UnregisterBarControl(TCustomqbBarControl* barControl) {
    std::vector<TCustomqbBarControl*>& list = BarControls();
    // Removing a bar that was never listed changes nothing, and the order of the remaining bars is
    // kept.
    list.erase(std::remove(list.begin(), list.end(), barControl), list.end());
    // Without this reset ActiveBarControl would go on handing out the address of a bar that is
    // going away.
    if (ActiveBar() == barControl) {
        ActiveBar() = nullptr;
    }
}

// Looks only for the address and never dereferences it, so it can be asked about a pointer whose
// bar may already be gone. RegisterBarControl uses it as its duplicate test.
bool IsBarControlAlive(const TCustomqbBarControl* barControl) {
    const std::vector<TCustomqbBarControl*>& list = BarControls();
    return barControl != nullptr && std::find(list.begin(), list.end(), barControl) != list.end();
}

int BarControlCount() {
    return static_cast<int>(BarControls().size());
}

TCustomqbBarControl* ActiveBarControl() {
    return ActiveBar();
}

// Stores the pointer as given, without asking whether the bar is registered; null means that no
// bar is active.
void SetActiveBarControl(TCustomqbBarControl* barControl) {
    ActiveBar() = barControl;
}

// Climbs by parent bar first and, where there is none, by the item control that opened the menu.
// For example, a submenu leads to its parent menu, that menu to the button that dropped it down,
// and the button to its toolbar. The walk also stops at a bar that is being destroyed and returns
// that bar, so the result need not be the top of the chain. Null in gives null out.
TCustomqbBarControl* GetRootBarControl(TCustomqbBarControl* barControl) {
    TCustomqbBarControl* current = barControl;
    while (current != nullptr && !current->IsDestroying()) {
        if (current->GetParentBar() != nullptr) {
            current = current->GetParentBar();
            continue;
        }
        // A menu opened from an item control leads on to that control's
        // bar window (a button's drop-down menu has no parent bar).
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(current);
        TqbBarItemControl* opener = menu != nullptr ? menu->GetOpenerControl() : nullptr;
        // An opener without a parent ends the chain. An opener that sits on this very menu has to
        // end it too, because following it would lead back to the same window and loop forever.
        if (opener == nullptr || opener->GetParent() == nullptr || opener->GetParent() == current) {
            break;
        }
        current = opener->GetParent();
    }
    return current;
}

// Gives null when the chain ends in a menu window, as it does for a popup menu that no bar or item
// control leads on from.
TCustomqbBarControl* GetRootToolbarControl(TCustomqbBarControl* barControl) {
    TCustomqbBarControl* root = GetRootBarControl(barControl);
    return root != nullptr && root->IsMenuWindow() ? nullptr : root;
}

TCustomqbBarControl* GetItemRootBarControl(TqbBarItemControl* itemControl) {
    return itemControl != nullptr ? GetRootBarControl(itemControl->GetParent()) : nullptr;
}

TCustomqbBarControl* GetItemRootToolbarControl(TqbBarItemControl* itemControl) {
    return itemControl != nullptr ? GetRootToolbarControl(itemControl->GetParent()) : nullptr;
}

// Returns the one shared list by reference, so whatever a caller adds or removes is seen by the
// others.
std::vector<TqbBarItem*>& InternalItemList() {
    static std::vector<TqbBarItem*> list;
    return list;
}

// ---------------------------------------------------------------------------
// Windows and mouse

HWND FindControlOfWindow(HWND window) {
    // The window itself is tried first, then its ancestors. For a top-level popup GetParent
    // returns the owner, so the search can pass from a popup into the window that owns it. The
    // result is the window handle, not the control found for it.
    for (HWND w = window; w != nullptr; w = GetParent(w)) {
        if (TWinControl::FindControl(w) != nullptr) {
            return w;
        }
    }
    return nullptr;
}

// A window does not count as its own child: the walk starts at the parent, so equal handles give
// false. It follows GetParent, which leads on from an owned popup to its owner.
bool IsChildWindowOf(HWND window, HWND ancestor) {
    if (window == nullptr || ancestor == nullptr) {
        return false;
    }
    for (HWND w = GetParent(window); w != nullptr; w = GetParent(w)) {
        if (w == ancestor) {
            return true;
        }
    }
    return false;
}

HWND WindowAtScreenPoint(POINT point) {
    HWND window = WindowFromPoint(point);
    if (window == nullptr) {
        return nullptr;
    }
    // The top-level window under the point, then down its shown children.
    for (HWND parent = GetParent(window); parent != nullptr; parent = GetParent(window)) {
        window = parent;
    }
    for (;;) {
        // Each level starts again from the screen point, because client coordinates hold only for
        // the window they were converted for.
        POINT client = point;
        ScreenToClient(window, &client);
        // Only hidden children are skipped, so a disabled child is found here although
        // WindowFromPoint passes over it. Null (the point is outside the window) and the window
        // itself (no child lies there) both mean that the descent has ended.
        HWND child = ChildWindowFromPointEx(window, client, CWP_SKIPINVISIBLE);
        if (child == nullptr || child == window) {
            return window;
        }
        window = child;
    }
}

bool LeftButtonPressed() {
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the logical left one
    // has to be read as the right. The high bit tested below is set while the button is down at
    // this moment.
    const int vk = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_RBUTTON : VK_LBUTTON;
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool RightButtonPressed() {
    const int vk = GetSystemMetrics(SM_SWAPBUTTON) != 0 ? VK_LBUTTON : VK_RBUTTON;
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

namespace {

// Dispatches the waiting messages of that range for all windows of the calling thread and returns
// once none is left. The handlers run inside this call, so a caller must expect its own state to
// have changed when it returns.
void ProcessMessages(UINT first, UINT last) {
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, first, last, PM_REMOVE)) {
        // PeekMessage delivers WM_QUIT whatever range is asked for. It is posted again with its
        // exit code, as the outer message loop would otherwise never see it and the program would
        // not end.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        DispatchMessageA(&msg);
    }
}

} // namespace

void ProcessMouseMessages() {
    ProcessMessages(WM_MOUSEFIRST, WM_MOUSELAST);
}

void ProcessPaintMessages() {
    // PM_REMOVE does not take a WM_PAINT off the queue while the window still has an update
    // region. The loop ends because the paint handlers validate their windows.
    ProcessMessages(WM_PAINT, WM_PAINT);
}

bool IsMouseLeaveTracked(HWND window) {
    if (window == nullptr) {
        return false;
    }
    // TME_QUERY makes the call fill in the structure with the current tracking instead of starting
    // any. The window is compared afterwards because the tracking found may belong to another one.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_QUERY, window, 0};
    return TrackMouseEvent(&track) && (track.dwFlags & TME_LEAVE) != 0 && track.hwndTrack == window;
}

// Tracking is used up when WM_MOUSELEAVE arrives, so it has to be started again the next time the
// mouse enters. A request that is already pending is left alone.
void StartMouseLeaveTracking(HWND window) {
    if (window == nullptr || IsMouseLeaveTracked(window)) {
        return;
    }
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0};
    TrackMouseEvent(&track);
}

void StopMouseLeaveTracking(HWND window) {
    if (!IsMouseLeaveTracked(window)) {
        return;
    }
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_CANCEL, window, 0};
    TrackMouseEvent(&track);
    // Cancelled tracking delivers no message of its own, so the window is told here, and its leave
    // handler has run by the time this returns. A window that was not tracked has returned above
    // and gets no message.
    SendMessageA(window, WM_MOUSELEAVE, 0, 0);
}

RECT GetWorkArea(POINT point) {
    MONITORINFO info{};
    // GetMonitorInfo fails unless the size is filled in beforehand.
    info.cbSize = sizeof(MONITORINFO);
    // A point outside every monitor is assigned to the nearest one, so a position just off the
    // screen still gets a usable area.
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    if (monitor != nullptr && GetMonitorInfoA(monitor, &info)) {
        return info.rcWork;
    }
    RECT work{};
    // The fallback is the work area of the primary monitor, whatever the point was.
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

int GetSmallCaptionHeight() {
    return GetSystemMetrics(SM_CYSMCAPTION);
}

// Index 0 plays the sound for a menu opening and 1 the one for a chosen command; other values are
// ignored. The flags make the call return at once, keep it silent if the alias has no sound, and
// let a sound already playing finish.
void PlayMenuSound(int index) {
    static const char* const aliases[2] = {"MenuPopup", "MenuCommand"};
    if (index < 0 || index > 1) {
        return;
    }
    PlaySoundA(aliases[index], nullptr,
               SND_ALIAS | SND_ASYNC | SND_NODEFAULT | SND_NOSTOP | SND_NOWAIT);
}

// ---------------------------------------------------------------------------
// Texts, fonts and colours

AnsiString GetTextOf(const AnsiString& caption) {
    std::string text = caption.c_str();
    std::string result;
    result.reserve(text.size());
    // Drops each ampersand that marks a shortcut letter and keeps the character after it, whatever
    // that is. So "&File" gives "File" and "A && B" gives "A & B". An ampersand at the very end
    // has nothing to mark and stays.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        result += text[i];
    }
    return AnsiString(result.c_str());
}

TqbBarItemVisible VisibleToqbBarVisible(bool visible) {
    return visible ? ivAlways : ivNever;
}

// The result is a separate GDI object that the caller has to delete; its life does not depend on
// the source font. Null stands for a null handle, one that cannot be read, or a failed creation.
HFONT CloneFont(HFONT font) {
    LOGFONTA description{};
    if (font == nullptr || GetObjectA(font, sizeof(description), &description) == 0) {
        return nullptr;
    }
    return CreateFontIndirectA(&description);
}

// Replaces the font in handle and frees the one before, so handle must be null or a font owned by
// the caller and not selected into any context. With a null font the old one is still freed and
// handle stays null.
void CreateEditFontHandle(TFont* font, HFONT& handle, bool scaled) {
    if (handle != nullptr) {
        DeleteObject(handle);
        handle = nullptr;
    }
    if (font == nullptr) {
        return;
    }
    LOGFONTA description{};
    GetObjectA(font->GetHandle(), sizeof(description), &description);
    if (scaled) {
        LOGFONTA iconTitle{};
        // Scaling takes over only the height of the system's icon title font; face, weight and
        // style remain those of the given font. If the query fails, the font's own height is kept.
        if (SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(iconTitle), &iconTitle, 0)) {
            description.lfHeight = iconTitle.lfHeight;
        }
        // Negative heights measure characters in pixels, so larger values mean smaller text: -8
        // becomes -11, while -13 stays. Zero and positive heights also pass this test and become
        // -11.
        if (description.lfHeight >= -10) {
            description.lfHeight = -11;
        }
    }
    handle = CreateFontIndirectA(&description);
}

COLORREF GetRealColor(COLORREF color) {
    return color;
}

COLORREF AdjustedSystemColor(int systemColor, int red, int green, int blue) {
    const COLORREF c = GetSysColor(systemColor);
    // Clamping is needed because RGB keeps only the low byte of each channel: 240 + 30 would come
    // out as 14 instead of 255.
    auto channel = [](int value, int delta) { return std::clamp(value + delta, 0, 255); };
    return RGB(channel(GetRValue(c), red), channel(GetGValue(c), green),
               channel(GetBValue(c), blue));
}

void CheckEditWidth(int& width) {
    // Changes the caller's variable in place: 5 becomes 20, 700 becomes 600, and widths from 20 to
    // 600 stay.
    width = std::clamp(width, 20, 600);
}

// ---------------------------------------------------------------------------
// Drawing

void FrameFlatSelRect(HDC dc, const RECT& rect) {
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FrameRect(dc, &rect, brush);
    DeleteObject(brush);
}

// Gives the arrow's depth from base to tip; its base is 2 * size - 1 pixels long. The extent is
// measured along the base, less a margin. For a downward arrow in a rectangle 23 wide, d is 15 and
// the size 8, with a base of 15; at width 24, d is 16 and the size 7, with a base of 13. Small or
// negative extents end at 3.
int ItemArrowSize(const RECT& rect, TqbArrowType arrowType) {
    const int d =
        arrowType == atRight ? (rect.Bottom - rect.Top) - 6 : (rect.Right - rect.Left) - 8;
    return std::max(3, (d % 2 != 0 ? 1 : 0) + (d - 1) / 2);
}

// Corners 0 and 1 are the ends of the base and corner 2 is the tip, and DrawLargeItemArrow relies
// on corner 0 being the top-left one. For a downward arrow of size 4 in a 20 by 20 rectangle at
// the origin they are (6, 8), (12, 8) and (9, 11).
void ItemArrowCorners(const RECT& rect, TqbArrowType arrowType, int size, POINT corners[3]) {
    const int s = size;
    if (arrowType == atRight) {
        const int x = (rect.Left + rect.Right - s) / 2;
        const int y = (rect.Top + rect.Bottom - 2 * s + 1) / 2;
        corners[0] = {x, y};
        corners[1] = {x, y + 2 * s - 2};
        corners[2] = {x + s - 1, y + s - 1};
    } else {
        const int x = (rect.Left + rect.Right - 2 * s + 1) / 2;
        const int y = (rect.Top + rect.Bottom - s) / 2;
        corners[0] = {x, y};
        corners[1] = {x + 2 * s - 2, y};
        corners[2] = {x + s - 1, y + s - 1};
    }
}

void DrawItemArrow(HDC dc, RECT rect, TqbArrowType arrowType, bool enabled, bool selected,
                   bool flat) {
    // The callee takes selected before enabled, the reverse of this function's order. Both are
    // bool, so a mix-up would compile without complaint.
    DrawLargeItemArrow(dc, rect, arrowType, ItemArrowSize(rect, arrowType), selected, enabled,
                       flat);
}

// Takes finished corners and a system colour index, not a colour value; enabledColor has no effect
// on a disabled triangle. Its embossing is a second whole triangle, whereas DrawLargeItemArrow
// draws two edge lines.
void qbBarDrawButtonTriangle(HDC dc, const POINT (&corners)[3], bool enabled, bool flat,
                             int enabledColor) {
    auto fill = [&](int offset, int systemColor) {
        const POINT p[3] = {{corners[0].x + offset, corners[0].y + offset},
                            {corners[1].x + offset, corners[1].y + offset},
                            {corners[2].x + offset, corners[2].y + offset}};
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(systemColor));
        HBRUSH brush = CreateSolidBrush(GetSysColor(systemColor));
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        Polygon(dc, p, 3);
        // The old objects go back first, because a pen or brush cannot be deleted while it is
        // selected.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        DeleteObject(brush);
    };
    if (enabled) {
        fill(0, enabledColor);
        return;
    }
    // The highlight is drawn one pixel right and down, and before the shadow triangle. In the
    // reverse order it would cover most of that triangle.
    if (!flat) {
        fill(1, COLOR_BTNHIGHLIGHT);
    }
    fill(0, COLOR_BTNSHADOW);
}

void DrawLargeItemArrow(HDC dc, RECT rect, TqbArrowType arrowType, int size, bool selected,
                        bool enabled, bool flat) {
    // The disabled state takes precedence, so selected matters only for an enabled arrow.
    const int colorIndex =
        !enabled ? COLOR_BTNSHADOW : (selected ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
    const COLORREF color = GetSysColor(colorIndex);
    POINT p[3];
    ItemArrowCorners(rect, arrowType, size, p);
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, p, 3);
    if (!enabled && !flat) {
        // The embossed edge below the triangle's lower side.
        HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        SelectObject(dc, light);
        const int x = p[0].x;
        const int y = p[0].y;
        const int s = size;
        // LineTo leaves out its end point. For a downward arrow of size 4 with corner 0 at (6, 8),
        // the first line sets (10, 11), (11, 10) and (12, 9), just right of the slanted side, and
        // the second sets the four pixels below it from (10, 12) to (13, 9).
        if (arrowType == atRight) {
            MoveToEx(dc, x + s - 1, y + s, nullptr);
            LineTo(dc, x, y + 2 * s - 1);
            MoveToEx(dc, x + s, y + s, nullptr);
            LineTo(dc, x, y + 2 * s);
        } else {
            MoveToEx(dc, x + s, y + s - 1, nullptr);
            LineTo(dc, x + 2 * s - 1, y);
            MoveToEx(dc, x + s, y + s, nullptr);
            LineTo(dc, x + 2 * s, y);
        }
        // Deselects the light pen so that it can be deleted on the next line.
        SelectObject(dc, pen);
        DeleteObject(light);
    }
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The colour parameters come in pairs by channel, start and end value of red, then of green, then
// of blue, and not as two complete colours.
void DrawVerticalGradient(TCanvas* canvas, const RECT& rect, uint8_t red1, uint8_t red2,
                          uint8_t green1, uint8_t green2, uint8_t blue1, uint8_t blue2) {
    HDC dc = canvas->GetHandle();
    const int height = rect.Bottom - rect.Top;
    int top = rect.Top;
    for (int i = 0; i < 256; ++i) {
        // MulDiv rounds, and the last step lands exactly on rect.Bottom, so no strip is left over.
        // With a height of 100, step 0 rounds to 0 and is skipped and step 1 rounds to 1 and fills
        // the first row. With a height above 256 some bands are more than one row high.
        const int bottom = rect.Top + MulDiv(i + 1, height, 256);
        const int r = red1 + MulDiv(red2 - red1, i, 255);
        const int g = green1 + MulDiv(green2 - green1, i, 255);
        const int b = blue1 + MulDiv(blue2 - blue1, i, 255);
        if (bottom > top) {
            RECT band{rect.Left, top, rect.Right, bottom};
            HBRUSH brush = CreateSolidBrush(RGB(r, g, b));
            FillRect(dc, &band, brush);
            DeleteObject(brush);
        }
        top = std::max(top, bottom);
    }
}

namespace {

// A memory device context with one bitmap selected, both freed together.
class MemoryBitmap {
public:
    // The colour bitmap is made compatible with the reference and not with dc_, because a new
    // memory context holds a monochrome bitmap and would pass that format on.
    MemoryBitmap(HDC reference, int width, int height, bool monochrome)
        : dc_(CreateCompatibleDC(reference)),
          bitmap_(monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                             : CreateCompatibleBitmap(reference, width, height)) {
        old_ = SelectObject(dc_, bitmap_);
    }
    ~MemoryBitmap() {
        // The bitmap has to be deselected before it can be deleted. Copying is ruled out below
        // because two copies would free the same handles.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryBitmap(const MemoryBitmap&) = delete;
    MemoryBitmap& operator=(const MemoryBitmap&) = delete;
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

// Bits per pixel of the bitmap selected into dc; 0 when there is none.
int DepthOf(HDC dc) {
    BITMAP info{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof(info), &info) == 0) {
        return 0;
    }
    return info.bmBitsPixel;
}

// An off-screen bitmap that glyph cell after glyph cell reuses: it is made
// again only when a cell asks for another size or depth (or when its
// objects were lost), and every use starts from the colours of a new
// memory context, so that a cell's pixels do not depend on the one before.
class ScratchBitmap {
public:
    ScratchBitmap() = default;
    ~ScratchBitmap() { Release(); }
    ScratchBitmap(const ScratchBitmap&) = delete;
    ScratchBitmap& operator=(const ScratchBitmap&) = delete;

    // A context with a bitmap of that size selected, either monochrome or
    // of the reference context's depth; the bitmap's pixels are those the
    // last use left.
    void Take(HDC reference, int width, int height, bool monochrome) {
        const int depth = monochrome ? 1 : DepthOf(reference);
        // The handles are checked on every use: the context must still be a memory context and
        // must still have this bitmap selected.
        const bool lost = dc_ != nullptr && (GetObjectType(dc_) != OBJ_MEMDC ||
                                             GetCurrentObject(dc_, OBJ_BITMAP) != bitmap_);
        if (dc_ == nullptr || lost || width != width_ || height != height_ || depth != depth_) {
            Release();
            dc_ = CreateCompatibleDC(reference);
            bitmap_ = monochrome ? CreateBitmap(width, height, 1, 1, nullptr)
                                 : CreateCompatibleBitmap(reference, width, height);
            old_ = SelectObject(dc_, bitmap_);
            width_ = width;
            height_ = height;
            depth_ = depth;
        }
        // Blits between monochrome and colour bitmaps read these two colours, and the cell before
        // may have left its transparent colour as the background.
        SetTextColor(dc_, RGB(0, 0, 0));
        SetBkColor(dc_, RGB(255, 255, 255));
    }
    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }
    int depth() const { return depth_; }

private:
    // Works on an empty object too. The fields are cleared at the end, so that Take builds anew
    // and a second call does not delete the handles again.
    void Release() {
        if (dc_ != nullptr) {
            SelectObject(dc_, old_);
            DeleteDC(dc_);
        }
        if (bitmap_ != nullptr) {
            DeleteObject(bitmap_);
        }
        dc_ = nullptr;
        bitmap_ = nullptr;
        old_ = nullptr;
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
};

// The three off-screen bitmaps of a glyph cell: the cell, the glyph in
// colour and its mask. Drawing happens on the thread that owns the windows,
// so one set per thread serves every cell.
struct GlyphScratch {
    // This one has the size of the target, the two below that of the image. A run of cells with
    // equal sizes and depth therefore reuses all three.
    ScratchBitmap work;
    ScratchBitmap glyph;
    ScratchBitmap mask;
};

// The reference leads to the same three bitmaps on every call of a thread, so their pixels last
// only until the next cell is drawn.
GlyphScratch& Scratch() {
    thread_local GlyphScratch scratch;
    return scratch;
}

// Whether pixels of that depth are white with every bit set and black with
// none (not so for the palette depths, whose white and black are entries).
bool AllBitsAreWhite(int depth) {
    return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Every pixel of a glyph bitmap of 24 or 32 bits that is not `clear` becomes
// `colour`; when keyClear, every pixel that is becomes `key`.
void RecolorGlyph(const ScratchBitmap& glyph, int width, int height, COLORREF clear, bool keyClear,
                  COLORREF colour, COLORREF key) {
    // Bytes per pixel: 3 or 4 at the depths this function is meant for. Other depths would make
    // the byte offsets below wrong, so TransparentDraw tests the depth before calling.
    const int step = glyph.depth() / 8;
    // The pixels compared below have a zero high byte, so that byte is removed here as well.
    clear &= 0xFFFFFF;
    for (int y = 0; y < height; ++y) {
        BYTE* p = GetBitmapRow(glyph.bitmap(), y);
        if (p == nullptr) {
            return;
        }
        for (int x = 0; x < width; ++x, p += step) {
            // Stored blue, green, red.
            const bool isClear = RGB(p[2], p[1], p[0]) == clear;
            if (isClear && !keyClear) {
                continue;
            }
            const COLORREF c = isClear ? key : colour;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            // At 24 bits this byte would already be the blue of the next pixel, hence the test.
            if (step == 4) {
                p[3] = 0xFF;
            }
        }
    }
}

// Every pixel of the glyph bitmap that is not the transparent colour
// becomes grey with the mean of its red, green and blue; rows of 24 and 32
// bits are worked on in place, other depths through the context.
void GreyGlyph(const ScratchBitmap& glyph, int width, int height, COLORREF transparent) {
    const int depth = glyph.depth();
    if (depth == 24 || depth == 32) {
        const int step = depth / 8;
        for (int y = 0; y < height; ++y) {
            BYTE* p = GetBitmapRow(glyph.bitmap(), y);
            if (p == nullptr) {
                return;
            }
            for (int x = 0; x < width; ++x, p += step) {
                // Stored blue, green, red.
                if (RGB(p[2], p[1], p[0]) == transparent) {
                    continue;
                }
                // For example, red 200, green 100 and blue 30 give 330 / 3 = 110. The sum is
                // computed as int, so it cannot overflow a byte.
                const BYTE mean = static_cast<BYTE>((p[0] + p[1] + p[2]) / 3);
                p[0] = mean;
                p[1] = mean;
                p[2] = mean;
                if (step == 4) {
                    p[3] = 0xFF;
                }
            }
        }
        return;
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(glyph.dc(), x, y);
            if (c != transparent) {
                const int mean = (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3;
                SetPixelV(glyph.dc(), x, y, RGB(mean, mean, mean));
            }
        }
    }
}

// The brush-through raster operation: the pattern where the source is
// white, the destination where it is black.
constexpr DWORD kPatternThroughMask = 0x00E20746;

// Paints `color` through the mask's clear pixels at (x, y), stretched.
void PaintThroughMask(HDC dest, int x, int y, int width, int height, HDC mask, int maskWidth,
                      int maskHeight, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    HGDIOBJ old = SelectObject(dest, brush);
    // The mask's clear (visible) pixels arrive white, its set ones black.
    const COLORREF oldText = SetTextColor(dest, RGB(255, 255, 255));
    const COLORREF oldBk = SetBkColor(dest, RGB(0, 0, 0));
    StretchBlt(dest, x, y, width, height, mask, 0, 0, maskWidth, maskHeight, kPatternThroughMask);
    SetTextColor(dest, oldText);
    SetBkColor(dest, oldBk);
    SelectObject(dest, old);
    DeleteObject(brush);
}

} // namespace

int qbGlyphScale() {
    // Rounds to the nearest whole multiple of 96: 120 gives 168 / 96 = 1, 144 gives 2 and 240
    // gives 3. Lower resolutions are raised to 1.
    return std::max(1, (Screen->GetPixelsPerInch() + 48) / 96);
}

// A non-empty bitmap takes precedence over the image list. The greyed flag counts only for an
// enabled glyph, and selected and down only decide whether an enabled flat glyph is lifted. The
// image is stretched to glyphRect, while everything outside target is cut off by the work bitmap.
// The brush fills the whole cell first, so whatever dc showed there is lost.
void TransparentDraw(HDC dc, HBRUSH brush, const RECT& target, const RECT& glyphRect,
                     TBitmap* bitmap, TCustomImageList* images, int imageIndex, bool enabled,
                     bool greyed, bool flat, bool selected, bool down, TColor imageBkColor) {
    const int width = target.Right - target.Left;
    const int height = target.Bottom - target.Top;
    if (width <= 0 || height <= 0) {
        return;
    }
    const bool fromBitmap = bitmap != nullptr && !bitmap->GetEmpty();
    if (!fromBitmap && (images == nullptr || imageIndex < 0 || imageIndex >= images->GetCount())) {
        RECT r{0, 0, width, height};
        ScratchBitmap& work = Scratch().work;
        work.Take(dc, width, height, false);
        FillRect(work.dc(), &r, brush);
        BitBlt(dc, target.Left, target.Top, width, height, work.dc(), 0, 0, SRCCOPY);
        return;
    }
    const int gw = fromBitmap ? bitmap->GetWidth() : images->GetWidth();
    const int gh = fromBitmap ? bitmap->GetHeight() : images->GetHeight();
    // Positions become relative to the work bitmap, whose origin is the target's corner: a glyph
    // at 104 in a target starting at 100 gets gx = 4.
    const int gx = glyphRect.Left - target.Left;
    const int gy = glyphRect.Top - target.Top;
    const int dw = glyphRect.Right - glyphRect.Left;
    const int dh = glyphRect.Bottom - glyphRect.Top;

    GlyphScratch& scratch = Scratch();
    ScratchBitmap& work = scratch.work;
    work.Take(dc, width, height, false);
    RECT all{0, 0, width, height};
    FillRect(work.dc(), &all, brush);

    // The glyph in colour, its transparent colour that of the bottom-left pixel.
    ScratchBitmap& glyph = scratch.glyph;
    glyph.Take(dc, gw, gh, false);
    if (fromBitmap) {
        BitBlt(glyph.dc(), 0, 0, gw, gh, bitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    } else {
        RECT g{0, 0, gw, gh};
        HBRUSH bk = CreateSolidBrush(ColorToRGB(imageBkColor));
        FillRect(glyph.dc(), &g, bk);
        DeleteObject(bk);
        ImageList_Draw(images->GetHandle(), imageIndex, glyph.dc(), 0, 0, ILD_NORMAL);
    }
    // An image list's glyph shows where it is not the background it was
    // drawn on when disabled; otherwise the bottom-left pixel is transparent.
    const COLORREF transparent =
        !enabled && !fromBitmap ? ColorToRGB(imageBkColor) : GetPixel(glyph.dc(), 0, gh - 1);
    // The transparent colour is read before this step, and GreyGlyph leaves pixels of that colour
    // alone, so it still identifies the background afterwards.
    if (enabled && greyed) {
        GreyGlyph(glyph, gw, gh, transparent);
    }

    // The mask: set where the glyph is transparent.
    ScratchBitmap& mask = scratch.mask;
    auto makeMask = [&] {
        mask.Take(dc, gw, gh, true);
        // A colour bitmap copied to a monochrome one gives 1 where a pixel equals the source
        // context's background colour and 0 elsewhere. The mask is made on demand, since several
        // paths below do without it.
        SetBkColor(glyph.dc(), transparent);
        BitBlt(mask.dc(), 0, 0, gw, gh, glyph.dc(), 0, 0, SRCCOPY);
    };

    if (enabled) {
        int x = gx;
        int y = gy;
        const bool lifted = flat && selected && !down;
        if (lifted) {
            makeMask();
            // The shadow: button shadow where the glyph shows, the brush's
            // own fill where it is transparent.
            PaintThroughMask(work.dc(), gx + 1, gy + 1, dw, dh, mask.dc(), gw, gh,
                             GetSysColor(COLOR_BTNSHADOW));
            // The glyph moves one pixel up and left while its shadow lies one pixel down and
            // right: with gx = 4 the shadow is at 5 and the glyph at 3. The shadow is already
            // painted, so the glyph covers it where they overlap.
            --x;
            --y;
        }
        const bool blackFace = GetSysColor(COLOR_BTNFACE) == RGB(0, 0, 0) && !greyed && !lifted;
        if (!blackFace && AllBitsAreWhite(work.depth())) {
            // Whitening the glyph's area through the mask and then combining
            // the glyph whitened where it is transparent leaves the work
            // bitmap as it was where the glyph is transparent and gives the
            // glyph's colour elsewhere: when white has every bit set and
            // black none, that is the glyph copied without its transparent
            // colour, in one pass and without the mask.
            TransparentBlt(work.dc(), x, y, dw, dh, glyph.dc(), 0, 0, gw, gh, transparent);
        } else {
            // A lifted glyph already has its mask from the shadow. It must exist before the glyph
            // is whitened below, because it is derived from the glyph's original pixels.
            if (!lifted) {
                makeMask();
            }
            // The mask's 0 and 1 bits have to arrive as pure black and white in both contexts, and
            // makeMask has just set the glyph context's background to the transparent colour.
            SetTextColor(work.dc(), RGB(0, 0, 0));
            SetBkColor(work.dc(), RGB(255, 255, 255));
            SetTextColor(glyph.dc(), RGB(0, 0, 0));
            SetBkColor(glyph.dc(), RGB(255, 255, 255));
            StretchBlt(glyph.dc(), 0, 0, gw, gh, mask.dc(), 0, 0, gw, gh, SRCPAINT);
            // On a black button face the order is reversed: the glyph is combined first, then
            // every visible pixel is set to white. The result is a white silhouette, which stands
            // out where dark glyph colours would vanish.
            if (blackFace) {
                StretchBlt(work.dc(), x, y, dw, dh, glyph.dc(), 0, 0, gw, gh, SRCAND);
                StretchBlt(work.dc(), x, y, dw, dh, mask.dc(), 0, 0, gw, gh, MERGEPAINT);
            } else {
                // MERGEPAINT turns the visible pixels white and leaves the others. The AND that
                // follows then yields the glyph's own colours on the white and, as the glyph is
                // white where transparent, keeps the background elsewhere.
                StretchBlt(work.dc(), x, y, dw, dh, mask.dc(), 0, 0, gw, gh, MERGEPAINT);
                StretchBlt(work.dc(), x, y, dw, dh, glyph.dc(), 0, 0, gw, gh, SRCAND);
            }
        }
    } else if (glyph.depth() == 24 || glyph.depth() == 32) {
        // Painting a colour through the mask is copying a glyph of that one
        // colour without its transparent pixels: the glyph is recoloured in
        // place, its transparent pixels given a key colour of their own.
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        COLORREF key = RGB(0, 0, 0);
        // Both system colours may be black in some colour schemes. The key must differ from them,
        // or TransparentBlt would leave out the painted pixels as well. Two steps at most are
        // enough.
        while (key == light || key == shadow) {
            ++key;
        }
        RecolorGlyph(glyph, gw, gh, transparent, true, flat ? shadow : light, key);
        if (!flat) {
            TransparentBlt(work.dc(), gx + 1, gy + 1, dw, dh, glyph.dc(), 0, 0, gw, gh, key);
            // The glyph already holds the highlight colour on the key, so the key is now the clear
            // colour. Its pixels stay untouched and only the shape changes to shadow, to be drawn
            // over the highlight.
            RecolorGlyph(glyph, gw, gh, key, false, shadow, key);
        }
        TransparentBlt(work.dc(), gx, gy, dw, dh, glyph.dc(), 0, 0, gw, gh, key);
    } else {
        // The same embossing for the remaining depths, where the pixels are not edited as bytes
        // and the mask decides what is painted.
        makeMask();
        if (!flat) {
            PaintThroughMask(work.dc(), gx + 1, gy + 1, dw, dh, mask.dc(), gw, gh,
                             GetSysColor(COLOR_BTNHIGHLIGHT));
        }
        PaintThroughMask(work.dc(), gx, gy, dw, dh, mask.dc(), gw, gh,
                         GetSysColor(COLOR_BTNSHADOW));
    }
    BitBlt(dc, target.Left, target.Top, width, height, work.dc(), 0, 0, SRCCOPY);
}

// The two system colours are read now and fixed in the brush, so a later change of them shows only
// after another call. The old brush is deleted, which makes handles obtained earlier from
// PatternBrush invalid.
void RebuildPatternBrush() {
    HBRUSH& brush = PatternBrushHandle();
    if (brush != nullptr) {
        DeleteObject(brush);
        brush = nullptr;
    }
    HDC screen = GetDC(nullptr);
    // The screen serves as reference so that the bitmap gets the display's colour depth. It can be
    // released right after, as the memory context does not depend on it.
    MemoryBitmap checker(screen, 8, 8, false);
    ReleaseDC(nullptr, screen);
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Where x and y are both even or both odd the pixel gets the face colour: (0, 0) and
            // (1, 1) are face, (1, 0) is light. With an even side of 8 the pattern continues
            // without a seam when tiled.
            SetPixelV(checker.dc(), x, y, (x % 2) == (y % 2) ? face : light);
        }
    }
    // The brush keeps a copy of the bitmap.
    brush = CreatePatternBrush(checker.bitmap());
}

// Null until RebuildPatternBrush has run and again after qbBarDeletePatternBrush. The handle stays
// owned here, so callers must not delete it.
HBRUSH PatternBrush() {
    return PatternBrushHandle();
}

// Resetting the handle to null makes a second call harmless and lets RebuildPatternBrush create a
// new brush later.
void qbBarDeletePatternBrush() {
    HBRUSH& brush = PatternBrushHandle();
    if (brush != nullptr) {
        DeleteObject(brush);
        brush = nullptr;
    }
}
