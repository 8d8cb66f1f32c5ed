#pragma once
// The "SysHeader32" class's state and what its files share. The class's
// procedure (HeaderClass.cpp) answers the messages with the helpers of
// HeaderItems.cpp (items, their places and filters), HeaderPaint.cpp and
// HeaderInput.cpp (the mouse's gestures and the filters' typing). Internal
// to the Windows interface.

#include "CommCtrl.h"
#include "DrawnClass_p.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace winlayer::header {

inline constexpr int kMargin = 6;      // between an item's edge, picture and text
inline constexpr int kDividerSlop = 4; // the divider answers this far either side
inline constexpr UINT_PTR kFilterTimer = 1;
inline constexpr UINT kDefaultFilterTimeout = 1000;

struct Item {
    std::string text;
    int width = 0;
    int fmt = HDF_LEFT | HDF_STRING;
    LPARAM data = 0;
    HBITMAP bitmap = nullptr;
    int image = -1;
    UINT filterType = HDFT_ISSTRING | HDFT_HASNOVALUE;
    std::string filterText;
    int filterNumber = 0;
    HWND filterEdit = nullptr;
};

enum class Mode { None, Press, Track, Drag };

struct HeaderState {
    std::vector<Item> items;
    std::vector<int> order; // item index at each display position
    HFONT font = nullptr;
    HIMAGELIST images = nullptr;
    UINT filterTimeout = kDefaultFilterTimeout;
    int filterPending = -2; // -2 nothing typed, -1 several items, else the item
    bool settingFilter = false;
    int hot = -1;
    // The mouse's gesture under way.
    Mode mode = Mode::None;
    int item = -1;       // the pressed, tracked or dragged item
    int pressX = 0;      // where the press was (client x)
    int trackOffset = 0; // the press's distance from the tracked divider
    int trackWidth = 0;  // the width tracked so far
    bool inside = false; // the pressed item is under the mouse
    int dragX = 0;
    bool dragRefused = false; // asked once per press
    bool parentAnsi = true;
};

using drawn::FontOf;
using drawn::Style;

inline HeaderState* FindHeader(HWND hwnd) {
    return drawn::FindState<HeaderState>(hwnd);
}

// Items, their places and filters (HeaderItems.cpp).
bool HasFilterBar(HWND hwnd);
int LayoutHeight(HWND hwnd, const HeaderState& s);
int TitleBottom(HWND hwnd);
int PositionOf(const HeaderState& s, int item);
RECT ItemRect(HWND hwnd, const HeaderState& s, int item);
RECT FilterButtonRect(HWND hwnd, const RECT& item);
int HitTest(HWND hwnd, const HeaderState& s, POINT pt, UINT* flags);
LRESULT NotifyItem(HWND hwnd, UINT code, int item, HDITEMA* pitem = nullptr, int button = 0);
void PlaceFilters(HWND hwnd, HeaderState& s);
void ShowFilterText(HeaderState& s, Item& item);
void SyncFilters(HWND hwnd, HeaderState& s);
bool ParseNumber(const std::string& text, int* value);
void SetFilter(Item& item, UINT type, const void* value);
void GetItem(const HeaderState& s, int index, HDITEMA& out);
void MoveToPosition(HeaderState& s, int item, int position);
bool ChangeItem(HWND hwnd, int index, HDITEMA change);
int Insert(HWND hwnd, HeaderState& s, int index, const HDITEMA& in);
void Delete(HWND hwnd, HeaderState& s, int index);
int DropPosition(HWND hwnd, const HeaderState& s, int x);

// Painting (HeaderPaint.cpp).
void Paint(HWND hwnd, const HeaderState& s);

// The mouse and the filters' typing (HeaderInput.cpp).
void EndGesture(HWND hwnd, HeaderState& s);
void FilterTyped(HWND hwnd, HeaderState& s, HWND edit);
void MouseDown(HWND hwnd, HeaderState& s, POINT pt, bool doubleClick);
void MouseMove(HWND hwnd, HeaderState& s, POINT pt);
void MouseUp(HWND hwnd, HeaderState& s, POINT pt);

} // namespace winlayer::header
