// "msctls_statusbar32", drawn by the layer without a toolkit widget: parts
// along the bar (or one simple part), each with a text of up to three
// tab-separated pieces (left, centred, right-aligned), a border and, for
// owner-drawn parts, WM_DRAWITEM to the parent; a size grip that sizes the
// framed window holding the bar.

#include "CommCtrl.h"
#include "LayerInternal.h"
#include "Mdi.h"
#include "WinControls.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// PartRect starts parts at this y and SB_GETBORDERS reports the same value, so drawing and answer
// change together.
constexpr int kBorderY = 2;          // above each part
constexpr int kBetweenParts = 2;     // gap between parts
constexpr UINT kDrawEntire = 0x0001; // an owner-drawn part's itemAction

// SBT_OWNERDRAW in flags decides which member counts: with it DrawPart hands data to the parent,
// without it DrawPart draws text.
struct Part {
    std::string text;
    // Kept in bits 8 to 15, just as they arrive in wParam, so they compare with the SBT_ constants
    // without a shift.
    WPARAM flags = 0; // SBT_ flags
    LPARAM data = 0;  // an owner-drawn part's value
};

struct StatusState {
    // Right edge of each part in client pixels; a negative one reaches to the bar's right end.
    // This vector and parts keep the same length, at least one, which is why WM_SETTEXT may write
    // parts[0] unchecked.
    std::vector<int> edges{-1};
    std::vector<Part> parts{Part{}};
    // Held apart from parts, so that switching simple mode on and off loses no text.
    Part simple;
    bool isSimple = false;
    COLORREF background = CLR_DEFAULT;
    // Borrowed from the sender of WM_SETFONT and not deleted here; null makes PaintBar use
    // DEFAULT_GUI_FONT.
    HFONT font = nullptr;
};

// An entry lives from WM_NCCREATE to WM_NCDESTROY. An unordered_map keeps references to its
// elements valid when others are added, so a bar created while another handles a message doesn't
// disturb that one's state.
std::unordered_map<HWND, StatusState>& Bars() {
    static std::unordered_map<HWND, StatusState> b;
    return b;
}

// Works from the current client width, so nothing needs recomputing on WM_SIZE. With edges {100,
// 200, -1} and a width of 300 the parts span 0-100, 102-200 and 202-300. The index must be below
// edges.size() unless the bar is simple, when it is ignored.
RECT PartRect(HWND hwnd, const StatusState& s, int index) {
    RECT c{};
    GetClientRect(hwnd, &c);
    if (s.isSimple) {
        return RECT(0, kBorderY, c.Right, c.Bottom);
    }
    int left = 0;
    for (int i = 0; i < index; ++i) {
        const int edge = s.edges[static_cast<size_t>(i)];
        left = (edge < 0 ? c.Right : std::min(edge, c.Right)) + kBetweenParts;
    }
    const int edge = s.edges[static_cast<size_t>(index)];
    const int right = edge < 0 ? c.Right : std::min(edge, c.Right);
    // Keeps the left side from passing the right one. At a width of 150 the third part of {100,
    // 200, -1} would start at 152 and end at 150; it becomes 150-150, an empty part that PaintBar
    // skips.
    return RECT(std::min(left, right), kBorderY, right, c.Bottom);
}

// A text read right to left, in the order it shows: runs of letters and
// digits (with what lies between two of them) keep their order inside, the
// runs and the characters outside them come from the right, and brackets
// outside runs face the other way. ANSI text holds no right-to-left
// letters, so this is the whole reordering it needs.
std::string RightToLeftOrder(const std::string& text) {
    // The parameter is unsigned because isalnum is undefined for negative values, which a plain
    // char above 0x7F may have.
    auto strong = [](unsigned char c) { return std::isalnum(c) != 0 || c >= 0xC0; };
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < text.size()) {
        if (!strong(static_cast<unsigned char>(text[i]))) {
            char c = text[i];
            const char* pairs = "()[]{}<>";
            // strchr also finds the terminating NUL, so a NUL in the text must be excluded or the
            // index below would run past the pairs.
            if (const char* at = std::strchr(pairs, c); at != nullptr && c != '\0') {
                const auto k = static_cast<size_t>(at - pairs);
                // Partners sit at an even index and the odd one after it, so flipping the lowest
                // bit goes from either to the other: '(' at 0 gives ')' at 1 and back.
                c = pairs[k ^ 1];
            }
            pieces.emplace_back(1, c);
            ++i;
            continue;
        }
        // The run reaches the last strong character before the next
        // stretch of neutrals that no strong character follows.
        size_t end = i + 1;
        size_t lastStrong = i;
        while (end < text.size()) {
            if (strong(static_cast<unsigned char>(text[end]))) {
                lastStrong = end;
            } else if (text[end] == '\t') {
                // A tab ends the run even if letters follow, so the stretches around it change
                // places.
                break;
            }
            ++end;
        }
        pieces.push_back(text.substr(i, lastStrong + 1 - i));
        i = lastStrong + 1;
    }
    std::string out;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        out += *it;
    }
    return out;
}

// Draws into r, which PartRect worked out. The index serves just as the itemID an owner-drawing
// parent sees, and is SB_SIMPLEID for the simple part.
void DrawPart(HWND hwnd, HDC dc, const Part& part, RECT r, int index) {
    if ((part.flags & SBT_NOBORDERS) == 0) {
        RECT edge = r;
        DrawEdge(dc, &edge, (part.flags & SBT_POPOUT) != 0 ? BDR_RAISEDINNER : BDR_SUNKENOUTER,
                 BF_RECT);
    }
    // Leaves room for the one-pixel edge, also in a part without borders, so that text stands at
    // the same place in both.
    RECT inner(r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1);
    if ((part.flags & SBT_OWNERDRAW) != 0) {
        const HWND parent = GetParent(hwnd);
        if (parent != nullptr) {
            DRAWITEMSTRUCT item{};
            item.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
            item.itemID = static_cast<UINT>(index);
            item.itemAction = kDrawEntire;
            item.hwndItem = hwnd;
            item.hDC = dc;
            item.rcItem = inner;
            item.itemData = static_cast<ULONG_PTR>(part.data);
            // The parent may select its own objects or change colours while it draws; restoring
            // the DC keeps that from reaching the parts drawn after this one.
            const int saved = SaveDC(dc);
            SendMessageA(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
            RestoreDC(dc, saved);
        }
        return;
    }
    // Left, centred and right-aligned pieces, split at tabs.
    std::string pieces[3];
    if ((part.flags & SBT_NOTABPARSING) != 0) {
        pieces[0] = part.text;
    } else {
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            // The third piece takes the whole rest, further tabs included: "a\tb\tc\td" gives "a",
            // "b" and "c\td". A text without a tab is left-aligned as a whole.
            const size_t tab = i < 2 ? part.text.find('\t', at) : std::string::npos;
            pieces[i] =
                part.text.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
            if (tab == std::string::npos) {
                break;
            }
            at = tab + 1;
        }
    }
    // Comes after the split, so each piece is reordered inside itself and keeps its alignment.
    if ((part.flags & SBT_RTLREADING) != 0) {
        for (std::string& piece : pieces) {
            piece = RightToLeftOrder(piece);
        }
    }
    RECT text(inner.Left + 2, inner.Top, inner.Right - 2, inner.Bottom);
    const UINT align[3] = {DT_LEFT, DT_CENTER, DT_RIGHT};
    for (int i = 0; i < 3; ++i) {
        if (!pieces[i].empty()) {
            // Every piece gets a fresh copy of the full box, as DrawTextA may write to the
            // rectangle it is given; long pieces can therefore overlap.
            RECT box = text;
            DrawTextA(dc, pieces[i].c_str(), static_cast<int>(pieces[i].size()), &box,
                      align[i] | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        }
    }
}

// Fills the background, then draws the parts and last the grip, which has to lie on top of the
// last part.
void PaintBar(HWND hwnd, const StatusState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT c{};
    GetClientRect(hwnd, &c);
    const COLORREF back = s.background == CLR_DEFAULT ? GetSysColor(COLOR_BTNFACE) : s.background;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &c, brush);
    DeleteObject(brush);
    // The old font is put back before EndPaint, so the DC doesn't go back with the bar's font
    // selected.
    HGDIOBJ oldFont =
        SelectObject(dc, s.font != nullptr ? s.font : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (s.isSimple) {
        DrawPart(hwnd, dc, s.simple, PartRect(hwnd, s, 0), SB_SIMPLEID);
    } else {
        for (size_t i = 0; i < s.parts.size(); ++i) {
            const RECT r = PartRect(hwnd, s, static_cast<int>(i));
            if (r.Right > r.Left) {
                const int saved = SaveDC(dc);
                // Holds text and owner drawing inside the part, so that a long text can't run into
                // its neighbour.
                IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
                DrawPart(hwnd, dc, s.parts[i], r, static_cast<int>(i));
                RestoreDC(dc, saved);
            }
        }
    }
    if ((static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & SBARS_SIZEGRIP) != 0) {
        // OverSizeGrip computes the same square; change both together, or the grip will answer
        // beside where it is drawn.
        const int size = std::min(c.Bottom, GetSystemMetrics(SM_CXVSCROLL));
        RECT grip(c.Right - size, c.Bottom - size, c.Right, c.Bottom);
        DrawFrameControl(dc, &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

// MAKELONG(length, flags) of a part's text, as SB_GETTEXT answers.
LRESULT TextResult(const Part& p) {
    return MAKELPARAM(static_cast<WORD>(p.text.size()), static_cast<WORD>(p.flags));
}

// The framed window the grip sizes: the nearest top-level window or MDI
// child holding the bar.
HWND FrameOf(HWND hwnd) {
    HWND w = GetParent(hwnd);
    while (w != nullptr && (static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_CHILD) != 0 &&
           (static_cast<DWORD>(GetWindowLongA(w, GWL_EXSTYLE)) & WS_EX_MDICHILD) == 0) {
        w = GetParent(w);
    }
    return w;
}

// The grip answers as the bottom-right corner of the window it sizes, while
// that window has a sizing frame and is not maximised.
bool OverSizeGrip(HWND hwnd, POINT screen) {
    if ((static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & SBARS_SIZEGRIP) == 0) {
        return false;
    }
    const HWND frame = FrameOf(hwnd);
    if (frame == nullptr) {
        return false;
    }
    const auto frameStyle = static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE));
    if ((frameStyle & WS_THICKFRAME) == 0 || (frameStyle & WS_MAXIMIZE) != 0) {
        return false;
    }
    RECT c{};
    GetClientRect(hwnd, &c);
    ScreenToClient(hwnd, &screen);
    const int size = std::min(c.Bottom, GetSystemMetrics(SM_CXVSCROLL));
    return screen.x >= c.Right - size && screen.x < c.Right && screen.y >= c.Bottom - size &&
           screen.y < c.Bottom;
}

} // namespace

namespace winlayer {

// Window procedure of the class. Handlers change the StatusState and invalidate the bar; drawing
// itself waits for WM_PAINT. Messages that come before WM_NCCREATE or after WM_NCDESTROY find no
// state and get the default handling.
LRESULT StatusBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        // Assignment rather than insertion, so a handle value used before starts with fresh state.
        Bars()[hwnd] = StatusState{};
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    auto it = Bars().find(hwnd);
    if (it == Bars().end()) {
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    StatusState& s = it->second;
    switch (msg) {
    case WM_NCDESTROY:
        // s refers into the entry erased here, so nothing below may touch it.
        Bars().erase(it);
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_PAINT:
        PaintBar(hwnd, s);
        return 0;
    case WM_ERASEBKGND:
        // PaintBar fills the whole client area itself; reporting the background as erased avoids
        // painting it twice.
        return 1;
    case WM_NCHITTEST:
        // The answer comes back as wParam of WM_NCLBUTTONDOWN when the button goes down there,
        // which starts the sizing below.
        if (OverSizeGrip(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)})) {
            return HTBOTTOMRIGHT;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_NCLBUTTONDOWN:
        if (wParam == static_cast<WPARAM>(HTBOTTOMRIGHT)) {
            // The frame's own corner would size the bar; the grip sizes its
            // form.
            if (const HWND frame = FrameOf(hwnd)) {
                // The low four bits of the command name the edge to size, so the frame receives
                // 0xF008, SC_SIZE plus 8.
                SendMessageA(frame, WM_SYSCOMMAND, SC_SIZE + WMSZ_BOTTOMRIGHT, lParam);
            }
            return 0;
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    case WM_SIZE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(s.font);
    case WM_SETTEXT:
        // The window's text is the first part's.
        DefWindowProcA(hwnd, msg, wParam, lParam);
        s.parts[0].text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        // The part now holds text; with the bit left set, DrawPart would still ask the parent to
        // draw it.
        s.parts[0].flags &= ~SBT_OWNERDRAW;
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    case SB_SETTEXTA: {
        // wParam packs the part in its low byte and the flags in the next: 0x0102 is part 2 with
        // SBT_NOBORDERS. SB_SIMPLEID reaches the simple part in either mode.
        const WPARAM index = wParam & 0xFF;
        Part* part = index == SB_SIMPLEID     ? &s.simple
                     : index < s.parts.size() ? &s.parts[index]
                                              : nullptr;
        if (part == nullptr) {
            return FALSE;
        }
        part->flags = wParam & 0xFF00;
        if ((part->flags & SBT_OWNERDRAW) != 0) {
            // Here lParam is the application's own value and not a string, so it must not be read
            // as one.
            part->data = lParam;
            part->text.clear();
        } else {
            part->data = 0;
            part->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        }
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETTEXTA:
    case SB_GETTEXTLENGTHA: {
        const WPARAM index = wParam & 0xFF;
        const Part* part = index == SB_SIMPLEID     ? &s.simple
                           : index < s.parts.size() ? &s.parts[index]
                                                    : nullptr;
        if (part == nullptr) {
            return 0;
        }
        if ((part->flags & SBT_OWNERDRAW) != 0) {
            return msg == SB_GETTEXTA ? part->data : 0;
        }
        // The message carries no buffer size: the caller must provide room for the text and its
        // NUL, and can learn the length from SB_GETTEXTLENGTHA.
        if (msg == SB_GETTEXTA && lParam != 0) {
            std::memcpy(reinterpret_cast<char*>(lParam), part->text.c_str(), part->text.size() + 1);
        }
        return TextResult(*part);
    }
    case SB_SETPARTS: {
        const auto* edges = reinterpret_cast<const int*>(lParam);
        const int count = static_cast<int>(wParam);
        if (edges == nullptr || count < 1 || count > kStatusBarMaxParts) {
            return FALSE;
        }
        s.edges.assign(edges, edges + count);
        // Parts that remain keep their text and flags; added ones start blank.
        s.parts.resize(static_cast<size_t>(count));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    case SB_GETPARTS: {
        auto* edges = reinterpret_cast<int*>(lParam);
        const int count = static_cast<int>(s.edges.size());
        if (edges != nullptr) {
            for (int i = 0; i < std::min(count, static_cast<int>(wParam)); ++i) {
                edges[i] = s.edges[static_cast<size_t>(i)];
            }
        }
        // The full count, even if fewer edges were copied, so a caller can pass null first to size
        // its array.
        return count;
    }
    case SB_GETBORDERS:
        // The caller's array must hold three ints: horizontal border, vertical border and gap.
        if (auto* borders = reinterpret_cast<int*>(lParam)) {
            borders[0] = 0;
            borders[1] = kBorderY;
            borders[2] = kBetweenParts;
            return TRUE;
        }
        return FALSE;
    case SB_SIMPLE:
        // Redraws just on a real change, so repeated requests cause no flicker.
        if (s.isSimple != (wParam != 0)) {
            s.isSimple = wParam != 0;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        return 0;
    case SB_ISSIMPLE:
        return s.isSimple ? TRUE : FALSE;
    case SB_GETRECT: {
        auto* rect = reinterpret_cast<RECT*>(lParam);
        const int index = static_cast<int>(wParam);
        // In simple mode any index is accepted and yields the one rectangle.
        if (rect == nullptr ||
            (!s.isSimple && (index < 0 || index >= static_cast<int>(s.parts.size())))) {
            return FALSE;
        }
        *rect = PartRect(hwnd, s, s.isSimple ? 0 : index);
        return TRUE;
    }
    case SB_SETBKCOLOR: {
        const COLORREF previous = s.background;
        s.background = static_cast<COLORREF>(lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        // Handing back the old colour lets the caller restore it later; CLR_DEFAULT stands for the
        // button face colour.
        return static_cast<LRESULT>(previous);
    }
    default:
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

} // namespace winlayer
