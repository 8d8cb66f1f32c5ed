#pragma once
// The rich edit window class "RICHEDIT20A": its messages, notifications and
// records, with Windows' numbers. Character positions count a paragraph
// break as one character; lengths and indents of the records are in twips
// (1/1440 inch).

#include "WinUser.h"

inline constexpr const char* RICHEDIT_CLASSA = "RICHEDIT20A";

inline constexpr DWORD ES_DISABLENOSCROLL = 0x00002000;
inline constexpr DWORD ES_SUNKEN = 0x00004000;
inline constexpr DWORD ES_SAVESEL = 0x00008000;

// Edit messages the rich edit shares with the edit class.
inline constexpr UINT EM_SCROLL = 0x00B5;
inline constexpr UINT EM_LINESCROLL = 0x00B6;
inline constexpr UINT EM_SCROLLCARET = 0x00B7;
inline constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr UINT EM_POSFROMCHAR = 0x00D6;
inline constexpr UINT EM_CHARFROMPOS = 0x00D7;

inline constexpr UINT EM_CANPASTE = WM_USER + 50;
inline constexpr UINT EM_EXGETSEL = WM_USER + 52;
inline constexpr UINT EM_EXLIMITTEXT = WM_USER + 53;
inline constexpr UINT EM_EXLINEFROMCHAR = WM_USER + 54;
inline constexpr UINT EM_EXSETSEL = WM_USER + 55;
inline constexpr UINT EM_FINDTEXT = WM_USER + 56;
inline constexpr UINT EM_FORMATRANGE = WM_USER + 57;
inline constexpr UINT EM_GETCHARFORMAT = WM_USER + 58;
inline constexpr UINT EM_GETEVENTMASK = WM_USER + 59;
inline constexpr UINT EM_GETPARAFORMAT = WM_USER + 61;
inline constexpr UINT EM_GETSELTEXT = WM_USER + 62;
inline constexpr UINT EM_HIDESELECTION = WM_USER + 63;
inline constexpr UINT EM_PASTESPECIAL = WM_USER + 64;
inline constexpr UINT EM_REQUESTRESIZE = WM_USER + 65;
inline constexpr UINT EM_SELECTIONTYPE = WM_USER + 66;
inline constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;
inline constexpr UINT EM_SETCHARFORMAT = WM_USER + 68;
inline constexpr UINT EM_SETEVENTMASK = WM_USER + 69;
inline constexpr UINT EM_SETPARAFORMAT = WM_USER + 71;
inline constexpr UINT EM_SETTARGETDEVICE = WM_USER + 72;
inline constexpr UINT EM_STREAMIN = WM_USER + 73;
inline constexpr UINT EM_STREAMOUT = WM_USER + 74;
inline constexpr UINT EM_GETTEXTRANGE = WM_USER + 75;
inline constexpr UINT EM_FINDTEXTEX = WM_USER + 79;
inline constexpr UINT EM_GETTEXTEX = WM_USER + 94;
inline constexpr UINT EM_FINDTEXTEXW = WM_USER + 124;
inline constexpr UINT EM_GETTEXTLENGTHEX = WM_USER + 95;
inline constexpr UINT EM_SETTEXTEX = WM_USER + 97;
// Shows (lParam TRUE) or hides the scroll bar wParam names (SB_VERT,
// SB_HORZ): shown, it appears while the text overflows (always with
// ES_DISABLENOSCROLL).
inline constexpr UINT EM_SHOWSCROLLBAR = WM_USER + 96;
inline constexpr UINT EM_GETSCROLLPOS = WM_USER + 221;
inline constexpr UINT EM_SETSCROLLPOS = WM_USER + 222;
// The composition an input method has under way (not yet in the text), as
// UTF-16 into lParam's buffer; answers its length, 0 when none is.
inline constexpr UINT EM_GETIMECOMPTEXT = WM_USER + 242;
struct IMECOMPTEXT {
    LONG cb; // bytes of the buffer
    DWORD flags;
};
inline constexpr DWORD ICT_RESULTREADSTR = 1;

// Notifications: EN_CHANGE comes as WM_COMMAND, the others as WM_NOTIFY,
// each only while the event mask holds its bit.
inline constexpr WORD EN_REQUESTRESIZE = 0x0701;
inline constexpr WORD EN_SELCHANGE = 0x0702;
inline constexpr DWORD ENM_NONE = 0x00000000;
inline constexpr DWORD ENM_CHANGE = 0x00000001;
inline constexpr DWORD ENM_UPDATE = 0x00000002;
inline constexpr DWORD ENM_SCROLL = 0x00000004;
inline constexpr DWORD ENM_KEYEVENTS = 0x00010000;
inline constexpr DWORD ENM_MOUSEEVENTS = 0x00020000;
inline constexpr DWORD ENM_REQUESTRESIZE = 0x00040000;
inline constexpr DWORD ENM_SELCHANGE = 0x00080000;

struct CHARRANGE {
    LONG cpMin;
    LONG cpMax; // -1: to the end
};

struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp;
};
inline constexpr WORD SEL_EMPTY = 0x0000;
inline constexpr WORD SEL_TEXT = 0x0001;
inline constexpr WORD SEL_MULTICHAR = 0x0004;

struct REQRESIZE {
    NMHDR nmhdr;
    RECT rc;
};

// Streams: EM_STREAMIN replaces the whole text with what the callback
// hands over, EM_STREAMOUT hands the whole text to it; both answer the
// characters moved. The callback answers 0 to go on; anything else stops the
// transfer and is kept in dwError. A stream read as SF_RTF that does not
// start with "{\rtf" is read as SF_TEXT.
using EDITSTREAMCALLBACK = DWORD (*)(ULONG_PTR cookie, BYTE* buffer, LONG size, LONG* done);
struct EDITSTREAM {
    ULONG_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};
inline constexpr WPARAM SF_TEXT = 0x0001; // 8-bit text, CR LF between paragraphs
inline constexpr WPARAM SF_RTF = 0x0002;
inline constexpr WPARAM SF_UNICODE = 0x0010; // with SF_TEXT: UTF-16 units

struct POINTL {
    LONG x;
    LONG y;
};

// Text in a code page: 1200 is UTF-16 (WideString's units), anything else
// the 8-bit text as the display edge takes it.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UNICODE = 1200;
struct GETTEXTEX {
    DWORD cb; // bytes of the buffer
    DWORD flags;
    UINT codepage;
    const char* lpDefaultChar;
    BOOL* lpUsedDefChar;
};
inline constexpr DWORD GT_DEFAULT = 0;
inline constexpr DWORD GT_USECRLF = 1;
inline constexpr DWORD GT_SELECTION = 2;
struct GETTEXTLENGTHEX {
    DWORD flags;
    UINT codepage;
};
inline constexpr DWORD GTL_DEFAULT = 0;
inline constexpr DWORD GTL_USECRLF = 1;
inline constexpr DWORD GTL_PRECISE = 2;
inline constexpr DWORD GTL_CLOSE = 4;
inline constexpr DWORD GTL_NUMCHARS = 8;
inline constexpr DWORD GTL_NUMBYTES = 16;
struct SETTEXTEX {
    DWORD flags;
    UINT codepage;
};
inline constexpr DWORD ST_DEFAULT = 0;
inline constexpr DWORD ST_KEEPUNDO = 1;
inline constexpr DWORD ST_SELECTION = 2;

struct FINDTEXTA {
    CHARRANGE chrg;
    const char* lpstrText;
};
struct FINDTEXTEXA {
    CHARRANGE chrg;
    const char* lpstrText;
    CHARRANGE chrgText; // the match, cpMin -1 when none
};
// The 16-bit search: the text as UTF-16 units, a NUL ending it.
struct FINDTEXTEXW {
    CHARRANGE chrg;
    const char16_t* lpstrText;
    CHARRANGE chrgText; // the match, cpMin -1 when none
};
inline constexpr WPARAM FR_DOWN = 0x00000001;
inline constexpr WPARAM FR_WHOLEWORD = 0x00000002;
inline constexpr WPARAM FR_MATCHCASE = 0x00000004;

struct TEXTRANGEA {
    CHARRANGE chrg;
    char* lpstrText;
};

// Character formats: CHARFORMAT2A extends CHARFORMATA; cbSize tells which.
inline constexpr int LF_FACESIZE_RE = 32;
struct CHARFORMATA {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight; // twips
    LONG yOffset; // twips, positive raises
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[LF_FACESIZE_RE];
};
struct CHARFORMAT2A : CHARFORMATA {
    WORD wWeight;
    int16_t sSpacing;
    COLORREF crBackColor;
    DWORD lcid;
    DWORD dwReserved;
    int16_t sStyle;
    WORD wKerning;
    BYTE bUnderlineType;
    BYTE bAnimation;
    BYTE bRevAuthor;
    BYTE bReserved1;
};
inline constexpr DWORD CFM_BOLD = 0x00000001;
inline constexpr DWORD CFM_ITALIC = 0x00000002;
inline constexpr DWORD CFM_UNDERLINE = 0x00000004;
inline constexpr DWORD CFM_STRIKEOUT = 0x00000008;
inline constexpr DWORD CFM_PROTECTED = 0x00000010;
inline constexpr DWORD CFM_BACKCOLOR = 0x04000000;
inline constexpr DWORD CFM_CHARSET = 0x08000000;
inline constexpr DWORD CFM_OFFSET = 0x10000000;
inline constexpr DWORD CFM_FACE = 0x20000000;
inline constexpr DWORD CFM_COLOR = 0x40000000;
inline constexpr DWORD CFM_SIZE = 0x80000000;
inline constexpr DWORD CFM_EFFECTS =
    CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED;
inline constexpr DWORD CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
inline constexpr DWORD CFE_BOLD = 0x00000001;
inline constexpr DWORD CFE_ITALIC = 0x00000002;
inline constexpr DWORD CFE_UNDERLINE = 0x00000004;
inline constexpr DWORD CFE_STRIKEOUT = 0x00000008;
inline constexpr DWORD CFE_PROTECTED = 0x00000010;
inline constexpr DWORD CFE_AUTOBACKCOLOR = CFM_BACKCOLOR;
// Only in a CHARFORMAT2A: the background and super- and subscript.
inline constexpr DWORD CFE_SUBSCRIPT = 0x00010000;
inline constexpr DWORD CFE_SUPERSCRIPT = 0x00020000;
inline constexpr DWORD CFM_SUBSCRIPT = CFE_SUBSCRIPT | CFE_SUPERSCRIPT;
inline constexpr DWORD CFM_SUPERSCRIPT = CFM_SUBSCRIPT;
inline constexpr DWORD CFE_AUTOCOLOR = 0x40000000;
inline constexpr WPARAM SCF_DEFAULT = 0x0000;
inline constexpr WPARAM SCF_SELECTION = 0x0001;
inline constexpr WPARAM SCF_WORD = 0x0002;
inline constexpr WPARAM SCF_ALL = 0x0004;

// Paragraph formats: PARAFORMAT2 extends PARAFORMAT.
inline constexpr int MAX_TAB_STOPS = 32;
struct PARAFORMAT {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wEffects;
    LONG dxStartIndent; // the first line's indent
    LONG dxRightIndent;
    LONG dxOffset; // the other lines' indent relative to the first line
    WORD wAlignment;
    int16_t cTabCount;
    LONG rgxTabs[MAX_TAB_STOPS];
};
struct PARAFORMAT2 : PARAFORMAT {
    LONG dySpaceBefore;
    LONG dySpaceAfter;
    LONG dyLineSpacing;
    int16_t sStyle;
    BYTE bLineSpacingRule;
    BYTE bOutlineLevel;
    WORD wShadingWeight;
    WORD wShadingStyle;
    WORD wNumberingStart;
    WORD wNumberingStyle;
    WORD wNumberingTab;
    WORD wBorderSpace;
    WORD wBorderWidth;
    WORD wBorders;
};
inline constexpr DWORD PFM_STARTINDENT = 0x00000001;
inline constexpr DWORD PFM_RIGHTINDENT = 0x00000002;
inline constexpr DWORD PFM_OFFSET = 0x00000004;
inline constexpr DWORD PFM_ALIGNMENT = 0x00000008;
inline constexpr DWORD PFM_TABSTOPS = 0x00000010;
inline constexpr DWORD PFM_NUMBERING = 0x00000020;
inline constexpr DWORD PFM_OFFSETINDENT = 0x80000000;
inline constexpr DWORD PFM_ALL = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT |
                                 PFM_TABSTOPS | PFM_NUMBERING | PFM_OFFSETINDENT;
inline constexpr WORD PFN_BULLET = 1;
inline constexpr WORD PFA_LEFT = 1;
inline constexpr WORD PFA_RIGHT = 2;
inline constexpr WORD PFA_CENTER = 3;
inline constexpr WORD PFA_JUSTIFY = 4;

// Formats a range into a device context: rc and rcPage in twips of hdc's
// resolution. wParam non-zero renders, zero measures; the answer is the
// first character that did not fit, and rc.bottom comes back as the
// bottom of the last line that did. A null record frees the formatting
// cache.
struct FORMATRANGE {
    HDC hdc;
    HDC hdcTarget;
    RECT rc;
    RECT rcPage;
    CHARRANGE chrg;
};
