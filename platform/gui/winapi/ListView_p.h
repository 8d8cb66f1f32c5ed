#pragma once
// The "SysListView32" class's state and what its files share. The class's
// procedure (ListViewClass.cpp) answers the messages with the helpers of
// ListViewLayout.cpp (geometry, states, scrolling, the header child),
// ListViewItems.cpp (items, columns, sorting), ListViewPaint.cpp and
// ListViewInput.cpp (the label editor, mouse and keys). Internal to the
// Windows interface.

#include "CommCtrlList.h"
#include "DrawnClass_p.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace winlayer::listview {

inline constexpr int kStateImage = 16;       // the check box's width in the caption cell
inline constexpr int kCheckedRowHeight = 17; // rows at least this high with boxes or images
inline constexpr int kTextGap = 2;           // text from its cell's edges
inline constexpr UINT_PTR kEditTimer = 0x4C56;
inline constexpr int kDefaultColumnWidth = 50;

struct Item {
    std::string text;
    std::vector<std::string> sub; // sub-items 1..
    std::vector<int> subImages;
    int image = -1;
    int indent = 0;
    UINT state = 0;
    LPARAM param = 0;
};

struct Column {
    std::string text;
    int fmt = LVCFMT_LEFT;
    int width = kDefaultColumnWidth;
    int image = -1;
};

struct ListState {
    std::vector<Item> items;
    std::vector<Column> columns;
    std::vector<int> order; // columns by position
    int top = 0;            // first shown row
    int scrollX = 0;        // pixels
    DWORD exStyle = 0;
    DWORD hoverTime = 400;
    HWND tooltips = nullptr;
    HWND header = nullptr;
    COLORREF back = CLR_DEFAULT;
    COLORREF textBack = CLR_DEFAULT;
    COLORREF text = CLR_DEFAULT;
    HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
    HFONT font = nullptr;
    int rowHeight = 0; // 0: not measured yet
    bool redraw = true;
    // The label editor.
    HWND edit = nullptr;
    int editItem = -1;
    WNDPROC editProc = nullptr;
    bool ending = false;
    // Mouse state.
    int anchor = -1;
    bool pressed = false;
    bool pressDouble = false;
    bool pendingEdit = false;
    int pressItem = -1;
    int pressSub = -1;
};

// Where the caption cell's parts begin: past the indent, the state image
// and the small image.
struct CaptionParts {
    int stateLeft;
    int iconLeft;
    int labelLeft;
};

using drawn::FontOf;
using drawn::Style;

inline ListState* StateOf(HWND hwnd) {
    return drawn::FindState<ListState>(hwnd);
}

// Geometry, states, scrolling and the header child (ListViewLayout.cpp).
int Count(const ListState& s);
bool ValidItem(const ListState& s, int i);
void Measure(HWND hwnd, ListState& s);
int RowHeight(HWND hwnd, ListState& s);
int HeaderHeight(HWND hwnd, const ListState& s);
int TotalWidth(const ListState& s);
int CountPerPage(HWND hwnd, ListState& s);
bool ColumnEdges(const ListState& s, int col, int* left, int* right);
CaptionParts CaptionLayout(const ListState& s, const Item& item, int cellLeft);
bool SubItemRect(HWND hwnd, ListState& s, int item, int sub, int code, RECT* out);
LVHITTESTINFO HitTest(HWND hwnd, ListState& s, POINT pt);
LRESULT Notify(HWND hwnd, NMHDR* hdr, UINT code);
void InvalidateItem(HWND hwnd, ListState& s, int item);
bool SetState(HWND hwnd, int item, UINT state, UINT mask);
void SetAllStates(HWND hwnd, UINT state, UINT mask, int except = -1);
int NextItem(const ListState& s, int start, UINT flags);
int Focused(const ListState& s);
void UpdateScrollBars(HWND hwnd, ListState& s);
void Relayout(HWND hwnd, ListState& s);
void ScrollTo(HWND hwnd, ListState& s, int top, int x);
bool EnsureVisible(HWND hwnd, ListState& s, int item, bool partialOk);
void PlaceHeader(HWND hwnd, ListState& s);
void PushHeaderItem(ListState& s, int col, bool insert);
void PushHeaderWidth(ListState& s, int col);
void PushHeaderOrder(ListState& s);

// Items, columns and sorting (ListViewItems.cpp).
void SortItems(std::vector<Item>& items, PFNLVCOMPARE compare, LPARAM data);
void CopyText(const std::string& text, char* out, int size);
bool SetItem(HWND hwnd, ListState& s, const LVITEMA& in);
bool GetItem(const ListState& s, LVITEMA& out);
void ColumnFrom(Column& c, const LVCOLUMNA& in);
void SetColumnWidth(HWND hwnd, ListState& s, int col, int width);
LRESULT HeaderNotify(HWND hwnd, ListState& s, NMHDR* hdr);

// Painting (ListViewPaint.cpp).
COLORREF Resolve(COLORREF c, int sys);
void PaintList(HWND hwnd, ListState& s);

// The label editor and input (ListViewInput.cpp).
void PlaceEditor(HWND hwnd, ListState& s);
void EndEdit(HWND hwnd, bool save);
HWND EditLabel(HWND hwnd, int item);
void MoveTo(HWND hwnd, int item, bool extend, bool toggle);
void ItemActivate(HWND hwnd, UINT code, int item, int sub, POINT pt);
void OnPress(HWND hwnd, ListState& s, POINT pt, bool doubleClick);
void OnRelease(HWND hwnd, ListState& s, POINT pt);
bool OnKey(HWND hwnd, ListState& s, WPARAM vk);
void OnScroll(HWND hwnd, ListState& s, int bar, int code);
void DeleteItemAt(HWND hwnd, ListState& s, int item);

} // namespace winlayer::listview
