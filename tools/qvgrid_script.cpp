// qvgrid's command script.
//
// One command a line; blank lines and lines whose first non-blank character
// is "#" are skipped. Arguments are separated by blanks; a TEXT argument
// takes the escapes \t \r \n \\ \" \0 and \s (a blank), every other
// character standing for itself (UTF-8). C,R is a visible column and row,
// L,T,R,B a rectangle of them.
//
//   cell C,R TEXT          the typed text's value, a formula for "=..."
//   select L,T,R,B         the selection replaced (SetSelection)
//   addselect L,T,R,B      a rectangle added to it (SetSelectionEx)
//   current C,R            FocusCell
//   clip TEXT              the clipboard holds TEXT as another program's text
//   clipget                prints what the clipboard holds
//   copy | cut             the selection's copy or cut
//   copyall | paste        the grid's copy of every cell or paste
//   load TEXT              LoadFromStrings of TEXT's lines (at LF)
//   sort C [desc]          sorts by column C
//   find TEXT [FLAGS]      FLAGS letters: u upwards, c case, w whole word
//   replace TEXT WITH [FLAGS]   and a: every match
//   merge L,T,R,B rows|cols [SEP]
//                          SEP between the cells of a row (rows) or of a
//                          column (cols)
//   insertrow R | deleterow R | insertcol C | moverow F T | movecol F T
//   border around|all|inside|left|top|right|bottom|none L,T,R,B [RRGGBB WIDTH]
//   options [+|-]NAME...   option names without their "pgo"; a bare name adds
//   prop NAME VALUE        a grid property (see SetProperty)
//   cells L,T,R,B | formula C,R | width C | height R
//   autosize C             the column fitted to its cells (AutoSizeColumn)
//   comment C,R TEXT       the cell's hint
//   hint [FILE]            prints the hint shown: `hint "TEXT" X,Y WxH`, its
//                          window in the grid's client coordinates, or
//                          `hint -`; FILE receives the window whole as PNG
//   ---- grid files and cell attributes ----
//   saveini FILE           SaveToIniFile
//   inilines               SaveToIniStrings into a list, then `ini TEXT` per
//                          string, its bytes as they are
//   counts                 `counts cols=C rows=R abscols=AC absrows=AR
//                          cells=N`, N the cell objects
//   reset                  every row, column and cell object freed
//   tag TEXT               SetExportTag
//   format C,R CODE        the cell's format code ("#" is part of it)
//   check C,R 0|1          the cell shows a check box in that state
//   hint C,R TEXT          the cell's hint
//   hide col N | hide row N    hides a visible column or row
//   colwidth C W | rowheight R H   a visible line's size
//   picture C,R FILE       the cell's picture read from FILE (false when
//                          it does not read)
//   ---- end of grid files and cell attributes ----
//   savecsv FILE | savetab FILE
//                          SaveToCSV or SaveToTabDelimited, then prints
//                          `bytes N`, the file's size
//   loadcsv FILE [C R] | loadtab FILE [C R]
//                          LoadFromCSV or LoadFromTabDelimited at the
//                          column and row offsets (0 0 unless given)
//   ---- printing ----
//   printer pdf FILE       the toolkit's printers, the PDF printer chosen
//                          and writing to FILE; prints
//                          `printer NAME WxH DPI` (its page in pixels)
//   print | printpage N | printrange L,T,R,B
//                          Print, PrintPage, PrintRange: the pages printed
//                          as RESULT (0 when nothing printed, -1 refused)
//   header TEXT | footer TEXT  the header's or footer's lines ("" none)
//   margins L T R B        the margins, fractions of the page
//   fit W T                ShrinkToPagesWide, ShrinkToPagesTall (0 off)
//   printopts [+|-]NAME... PrintOptions by their names without "po":
//                          +NAME adds, -NAME removes; a first NAME
//                          without a sign starts from none
//   color C,R RRGGBB       the cell's colour
//   ---- end of printing ----
//   strings                SaveToStrings; prints `strings "TEXT"` per string
//   bitmap FILE            SaveToBitmap, the picture saved as PNG; prints
//                          `bitmap W H`
//   loadini FILE           LoadFromIniFile; a file that fails answers false
//                          with its reason on the error stream
//   ---- export to a spreadsheet application ----
//   excel | excelclip | xlsx FILE
//                          ExportToExcel, ExportToExcelClipboard or
//                          ExportToExcelFile; prints `message TEXT` for each
//                          message shown, then `progress F/T` (the last
//                          progress call) or `progress -` when none came
//   servers on|off         the office servers registered (as the program
//                          registers them at start) or unregistered
//   stopafter N            the progress handler stops at step N (0: never)
//   ---- end of export to a spreadsheet application ----
//   ---- export to a word processor ----
//   word | wordclip | docx FILE
//                          ExportToWord, ExportToWordClipboard or
//                          ExportToWordFile; prints `message TEXT` for each
//                          message shown, then `progress F/T` (the last
//                          progress call) or `progress -` when none came;
//                          a document shown goes to the script's shell
//                          service, which prints `opened TARGET` for every
//                          file the script's commands ask it to open
//   ---- end of export to a word processor ----
//   ---- import from a spreadsheet file ----
//   import FILE [SHEET] [borders]
//                          ImportFromExcelFile: the active sheet, or SHEET
//                          (digits: its index from 1, else its name); with
//                          `borders` the cell borders too; prints `message
//                          TEXT` for each message shown, then `progress F/T`
//                          or `progress -` as the exports do (`stopafter`
//                          stops it too)
//   ---- end of import from a spreadsheet file ----
//   ---- print preview ----
//   preview FILE [N]       PrintPreview of page N (1 unless given; -1 every
//                          page over one another) into an image control,
//                          its metafile saved to FILE as EMF; the page count
//                          as RESULT (nothing saved when it is -1)
//   ---- end of print preview ----
//
// Input arrives through the toolkit's delivery, as a user's would, and
// answers "ok". The script runs on the layer's virtual clock with the grid
// focused at the start: time moves only with `wait`, save that a press the
// layer would pair with the last one into a double click (the same place
// within the double-click time) comes after that time, so that only
// `click ... double` clicks twice. POS is C,R (the centre of the cell's box,
// as --rect prints it) or @X,Y (the grid's client pixels).
//   key SHORTCUT           a short cut as the menus read it (Ctrl+C,
//                          Shift+Del, Esc, F2, Enter, Down, BkSp, Num 5...):
//                          its modifiers go down, the key down and up, the
//                          modifiers up; a key that types a character on
//                          the US layout types it
//   type TEXT              each character typed: an ASCII one by its key on
//                          the US layout (with Shift where the layout needs
//                          it; \s types Space, \t Tab, \r Enter; \n and
//                          \0 are refused, `key` gives the other keys), any
//                          other one as an input method's commit
//   click POS [shift] [ctrl] [double]
//                          the left button pressed and released (twice for
//                          double), the modifiers held meanwhile
//   press POS [shift] [ctrl]   a move there and the left button down
//   move POS               a move (the button as it is)
//   release POS            a move there and the left button up
//   drag POS POS           a press, four moves along the line, a release
//   hover POS              the pointer coming to rest at POS with no button
//                          down: two moves there
//   wheel N                N notches over the grid's centre, negative
//                          downwards
//   wait MS                the clock advances, timers firing on the way
//
// Printed: `cells R: F|F|...` per row, each field the plain text quoted
// with the escapes (other control characters \xHH) or "+" for a position a
// merge starting elsewhere covers; `clip FORMATS "TEXT"` (cells, text,
// bitmap) or `clip -`; `formula C,R TEXT` (escaped, "-" for none);
// `width C W`; `height R H`. Then every command prints
// `step N CMD RESULT cur=C,R sel=RECTS edit=EDIT`.

#include "qvgrid_script.h"

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaRects.h"
#include "BasePack/ZuroRova/ZuroRovaSelection.h"
#include "BasePack/ZuroRova/ZuroRovaValues.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/ServiceScope.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A line that cannot be read.
struct ScriptError {
    std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
    throw ScriptError{message};
}

std::string Escaped(const std::string& bytes) {
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case 0:
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                static const char hex[] = "0123456789ABCDEF";
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

std::string Utf8(const WideString& text) {
    return Utf8EncodeWide(text).std_str();
}

std::string Quoted(const WideString& text) {
    return "\"" + Escaped(Utf8(text)) + "\"";
}

// A TEXT argument's bytes with its escapes resolved.
std::string Unescaped(const std::string& token) {
    std::string out;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '\\') {
            out += token[i];
            continue;
        }
        if (++i == token.size()) {
            Fail("a text ends in a lone backslash");
        }
        switch (token[i]) {
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case '0':
            out += '\0';
            break;
        case 's':
            out += ' ';
            break;
        default:
            Fail(std::string("unknown escape \\") + token[i]);
        }
    }
    return out;
}

WideString WideText(const std::string& token) {
    return Utf8DecodeWide(AnsiString(Unescaped(token)));
}

long Number(const std::string& text, long min, const char* what) {
    if (text.empty() || (text[0] != '-' && (text[0] < '0' || text[0] > '9'))) {
        Fail(std::string("bad ") + what + " \"" + text + "\"");
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > 0x7FFFFFFF) {
        Fail(std::string("bad ") + what + " \"" + text + "\"");
    }
    return value;
}

int Index(const std::string& text, const char* what) {
    return static_cast<int>(Number(text, 0, what));
}

// `count` non-negative integers joined by commas.
std::vector<int> Coords(const std::string& text, std::size_t count, const char* what) {
    std::vector<int> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        out.push_back(
            Index(text.substr(start, comma == std::string::npos ? comma : comma - start), what));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (out.size() != count) {
        Fail(std::string("bad ") + what + " \"" + text + "\"");
    }
    return out;
}

TGridRect RectArg(const std::string& text) {
    const std::vector<int> v = Coords(text, 4, "rectangle L,T,R,B");
    return TGridRect{v[0], v[1], v[2], v[3]};
}

TFindOptions FindFlags(const std::string& text, bool replacing) {
    TFindOptions options{frDown};
    for (const char c : text) {
        if (c == 'u') {
            options >> frDown;
        } else if (c == 'c') {
            options << frMatchCase;
        } else if (c == 'w') {
            options << frWholeWord;
        } else if (c == 'a' && replacing) {
            options << frReplaceAll;
        } else {
            Fail(std::string("unknown flag '") + c + "' in \"" + text + "\"");
        }
    }
    if (replacing && !options.Contains(frReplaceAll)) {
        options << frReplace;
    }
    return options;
}

TColor ColorArg(const std::string& text) {
    unsigned value = 0;
    if (text.size() != 6) {
        Fail("bad colour \"" + text + "\" (RRGGBB)");
    }
    for (const char c : text) {
        const char* digits = "0123456789ABCDEF";
        const char* at = std::strchr(digits, std::toupper(static_cast<unsigned char>(c)));
        if (c == '\0' || at == nullptr) {
            Fail("bad colour \"" + text + "\" (RRGGBB)");
        }
        value = value * 16 + static_cast<unsigned>(at - digits);
    }
    return static_cast<TColor>(RGB(static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 8),
                                   static_cast<BYTE>(value)));
}

const char* const kOptionNames[32] = {
    "FixedVertLine",
    "FixedHorzLine",
    "VertLine",
    "HorzLine",
    "RangeSelect",
    "DrawFocusSelected",
    "RowSizing",
    "ColSizing",
    "RowMoving",
    "ColMoving",
    "Editing",
    "Tabs",
    "RowSelect",
    "AlwaysShowEditor",
    "ThumbTracking",
    "AutoIncreaseRowHeights",
    "AutoDecreaseRowHeights",
    "DrawFocusRectangle",
    "MultiLineCells",
    "MultiSelect",
    "SelectFixedCols",
    "SelectFixedRows",
    "EnterThrough",
    "ClearCellOnDel",
    "TabThrough",
    "Cut",
    "Copy",
    "Paste",
    "AddColsOnPaste",
    "AddRowsOnPaste",
    "StretchImages",
    "FreeCellObjects",
};

uint32_t OptionBit(const std::string& name) {
    for (unsigned n = 0; n < 32; ++n) {
        if (AnsiString(name.c_str()).LowerCase() == AnsiString(kOptionNames[n]).LowerCase()) {
            return 1u << n;
        }
    }
    Fail("unknown option \"" + name + "\"");
}

bool BoolArg(const std::string& text) {
    if (text == "true" || text == "1") {
        return true;
    }
    if (text == "false" || text == "0") {
        return false;
    }
    Fail("bad Boolean \"" + text + "\" (true, false, 1 or 0)");
}

// A decimal or 0x-prefixed hexadecimal number within 0 ... max.
unsigned long FlagsArg(const std::string& text, unsigned long max) {
    errno = 0;
    char* end = nullptr;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const unsigned long value =
        text.empty() || text[0] == '-' ? max + 1 : std::strtoul(text.c_str(), &end, hex ? 16 : 10);
    if (text.empty() || errno != 0 || end == nullptr || *end != '\0' || value > max) {
        Fail("bad value \"" + text + "\"");
    }
    return value;
}

void SetProperty(TZuroRova* grid, const std::string& name, const std::string& value) {
    if (name == "SortOnClick") {
        grid->SetSortOnClick(BoolArg(value));
    } else if (name == "SortOnDblClick") {
        grid->SetSortOnDblClick(BoolArg(value));
    } else if (name == "SortIndicator") {
        grid->SetSortIndicator(BoolArg(value));
    } else if (name == "SortDescending") {
        grid->SetSortDescending(BoolArg(value));
    } else if (name == "SortColumn") {
        grid->SetSortColumn(Index(value, "column"));
    } else if (name == "SpreadsheetHeaders") {
        grid->SetSpreadsheetHeaders(BoolArg(value));
    } else if (name == "SpreadsheetEnabled") {
        grid->SetSpreadsheetEnabled(BoolArg(value));
    } else if (name == "ShowHint") {
        grid->SetShowHint(BoolArg(value));
    } else if (name == "RTFMode") {
        grid->RTFMode = BoolArg(value);
        grid->Invalidate();
    } else if (name == "EditorOptions") {
        grid->SetEditorOptions(static_cast<uint8_t>(FlagsArg(value, 0xFF)));
    } else if (name == "SpreadsheetOptions") {
        grid->SetSpreadsheetOptions(static_cast<uint8_t>(FlagsArg(value, 0xFF)));
    } else if (name == "Options") {
        grid->SetOptions(static_cast<uint32_t>(FlagsArg(value, 0xFFFFFFFFul)));
    } else if (name == "ColCount") {
        grid->SetColCount(Index(value, "count"));
    } else if (name == "RowCount") {
        grid->SetRowCount(Index(value, "count"));
    } else if (name == "FixedCols") {
        grid->SetFixedCols(Index(value, "count"));
    } else if (name == "FixedRows") {
        grid->SetFixedRows(Index(value, "count"));
    } else if (name == "DefaultColWidth") {
        grid->SetDefaultColWidth(Index(value, "width"));
    } else if (name == "DefaultRowHeight") {
        grid->SetDefaultRowHeight(Index(value, "height"));
    } else {
        Fail("unknown property \"" + name + "\"");
    }
}

// The selection's rectangles in the order the region lists them.
std::string SelectionRects(const TZuroRova* grid) {
    const TZuroRovaSelection* selection = grid->GetCellSelection();
    std::vector<TRect> rects;
    if (selection == nullptr || selection->IsEmpty() ||
        !ReadRegionRects(selection->GetRegion().Handle(), rects) || rects.empty()) {
        return "-";
    }
    std::string out;
    for (const TRect& r : rects) {
        if (!out.empty()) {
            out += ';';
        }
        out += std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
               std::to_string(r.Right - 1) + "," + std::to_string(r.Bottom - 1);
    }
    return out;
}

// The clipboard's text as UTF-8: another program's text as it came, the
// program's own 8-bit text as the display shows it.
std::string ClipboardText() {
    const TClipboardData data = GetClipboardBackend()->Read();
    if (const std::string* utf8 = data.Find("text/plain")) {
        return *utf8;
    }
    return Clipboard()->GetAsText().ToDisplayUtf8();
}

void PrintClipboard() {
    TClipboard* clipboard = Clipboard();
    std::string formats;
    const auto add = [&](bool present, const char* name) {
        if (present) {
            formats += formats.empty() ? "" : ",";
            formats += name;
        }
    };
    add(clipboard->HasFormat(ComponentClipboardFormat()), "cells");
    const bool text = clipboard->HasFormat(CF_TEXT);
    add(text, "text");
    add(clipboard->HasFormat(CF_BITMAP), "bitmap");
    if (formats.empty()) {
        std::printf("clip -\n");
        return;
    }
    std::printf("clip %s \"%s\"\n", formats.c_str(), text ? Escaped(ClipboardText()).c_str() : "");
}

// Puts the text as another program puts its text: UTF-8 plain text only,
// every byte kept (a NUL included).
void PutClipboardText(const std::string& bytes) {
    TClipboardData data;
    data.Set("text/plain", bytes);
    GetClipboardBackend()->Write(data);
}

void PrintCells(TZuroRova* grid, const TGridRect& r) {
    if (r.Left > r.Right || r.Top > r.Bottom || r.Right >= grid->GetColCount() ||
        r.Bottom >= grid->GetRowCount()) {
        Fail("cells: the rectangle lies outside the grid or is reversed");
    }
    for (int row = r.Top; row <= r.Bottom; ++row) {
        std::string line = "cells " + std::to_string(row) + ": ";
        for (int col = r.Left; col <= r.Right; ++col) {
            if (col > r.Left) {
                line += '|';
            }
            const TZuroRovaCell* cell = grid->ReadCell(col, row);
            if (cell != nullptr && (cell->GetAbsoluteCol() != grid->ColumnAbsoluteNumber(col) ||
                                    cell->GetAbsoluteRow() != grid->RowAbsoluteNumber(row))) {
                line += '+';
            } else {
                line += Quoted(cell != nullptr ? cell->GetPlainText() : WideString());
            }
        }
        std::printf("%s\n", line.c_str());
    }
}

void CheckPosition(const TZuroRova* grid, int col, int row, const char* command) {
    if (col >= grid->GetColCount() || row >= grid->GetRowCount()) {
        Fail(std::string(command) + ": " + std::to_string(col) + "," + std::to_string(row) +
             " lies outside the grid");
    }
}

void SetCellText(TZuroRova* grid, int col, int row, const WideString& text) {
    CheckPosition(grid, col, row, "cell");
    TZuroRovaCell* cell = grid->GetCells(col, row);
    if (!text.IsEmpty() && text[1] == u'=') {
        cell->SetFormula(text.SubString(2, text.Length() - 1));
        return;
    }
    if (!cell->GetFormula().IsEmpty()) {
        cell->SetFormula(WideString());
    }
    Variant value;
    StrToCellValue(value, text, -1, true);
    cell->SetValue(value);
}

void Expect(const std::vector<std::string>& args, std::size_t min, std::size_t max) {
    if (args.size() - 1 < min || args.size() - 1 > max) {
        Fail(args[0] + ": " +
             (min == max ? "takes " + std::to_string(min)
                         : "takes " + std::to_string(min) + " to " + std::to_string(max)) +
             " argument(s), not " + std::to_string(args.size() - 1));
    }
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// What the script's input keeps between its lines.
struct Session {
    TZuroRova* grid = nullptr;
    HWND top = nullptr;
    bool pressed = false; // the left button is down
    // The last press, as the layer pairs presses into double clicks.
    bool havePress = false;
    bool lastDouble = false;
    uint32_t lastTick = 0;
    POINT lastPoint{0, 0};
};

// A position: "@X,Y" in client pixels, else "C,R" for the centre of the
// cell's box less its grid lines.
POINT PointArg(TZuroRova* grid, const std::string& text, const char* command) {
    if (!text.empty() && text[0] == '@') {
        const std::size_t comma = text.find(',');
        if (comma == std::string::npos) {
            Fail(std::string("bad point \"") + text + "\" (@X,Y)");
        }
        return POINT{static_cast<LONG>(Number(text.substr(1, comma - 1), -32768, "point @X,Y")),
                     static_cast<LONG>(Number(text.substr(comma + 1), -32768, "point @X,Y"))};
    }
    const std::vector<int> p = Coords(text, 2, "position C,R");
    CheckPosition(grid, p[0], p[1], command);
    TRect r = grid->TCustomGrid::CellRect(p[0], p[1]);
    if (r.Right > r.Left) {
        r.Right -= grid->ColumnGridLineWidth(p[0]);
    }
    if (r.Bottom > r.Top) {
        r.Bottom -= grid->RowGridLineWidth(p[1]);
    }
    if (r.IsEmpty()) {
        Fail(std::string(command) + ": the cell " + text + " is not shown");
    }
    return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// The grid's client point in the coordinates the toolkit's delivery takes.
POINT OnTop(const Session& s, POINT client) {
    ClientToScreen(s.grid->GetHandle(), &client);
    ScreenToClient(s.top, &client);
    return client;
}

void Mouse(const Session& s, RawMouseKind kind, POINT client, int wheelDelta = 0) {
    LayerTest::QtMouse(s.top, kind, OnTop(s, client),
                       kind == RawMouseKind::Press || kind == RawMouseKind::Release ? 1 : 0,
                       wheelDelta);
    LayerTest::Pump();
}

// The left button down at `p`: the second press of a double click when
// `second`, else a click of its own. The layer pairs a press with the last
// one at the same place within the double-click time, so before a press of
// its own there the clock moves past that time (the one move of the clock
// that `wait` does not make).
void PressLeft(Session& s, POINT p, bool second) {
    const uint32_t doubleTime = LayerTest::Clock().DoubleClickTime();
    const int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const int dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    const uint32_t since = LayerTest::Clock().TickCount() - s.lastTick;
    if (!second && s.havePress && !s.lastDouble && std::abs(p.x - s.lastPoint.x) <= dx &&
        std::abs(p.y - s.lastPoint.y) <= dy && since <= doubleTime) {
        LayerTest::Advance(doubleTime - since + 1);
    }
    Mouse(s, RawMouseKind::Press, p);
    s.lastDouble = second;
    s.havePress = true;
    s.lastTick = LayerTest::Clock().TickCount();
    s.lastPoint = p;
}

// A key down or up, handled before the next arrives (the focus may move
// between them, into the editor); `text` is what it types, null for nothing.
void Key(const Session& s, bool down, UINT vk, const char* text = nullptr) {
    LayerTest::QtKey(s.top, down, vk, text);
    LayerTest::Pump();
}

void Modifiers(const Session& s, bool down, bool shift, bool ctrl, bool alt = false) {
    const std::pair<bool, UINT> keys[] = {{ctrl, VK_CONTROL}, {shift, VK_SHIFT}, {alt, VK_MENU}};
    for (std::size_t n = 0; n < 3; ++n) {
        const auto& [held, vk] = keys[down ? n : 2 - n];
        if (held) {
            Key(s, down, vk);
        }
    }
}

// The flags after a position: each of `allowed` at most once.
std::vector<std::string> Flags(const std::vector<std::string>& a, std::size_t from,
                               const std::vector<std::string>& allowed) {
    std::vector<std::string> seen;
    for (std::size_t i = from; i < a.size(); ++i) {
        bool known = false;
        for (const std::string& name : allowed) {
            known = known || a[i] == name;
        }
        for (const std::string& name : seen) {
            known = known && a[i] != name;
        }
        if (!known) {
            Fail(a[0] + ": unknown or repeated flag \"" + a[i] + "\"");
        }
        seen.push_back(a[i]);
    }
    return seen;
}

bool Has(const std::vector<std::string>& flags, const char* name) {
    for (const std::string& f : flags) {
        if (f == name) {
            return true;
        }
    }
    return false;
}

void RequireButton(const Session& s, bool down, const std::string& command) {
    if (s.pressed != down) {
        Fail(command + (down ? ": no button is down (press first)"
                             : ": the button is down (release it first)"));
    }
}

// The character a key types on the US layout with Shift as given, 0 for
// none.
char TypedBy(UINT vk, bool shift) {
    for (int c = 0x20; c < 0x7F; ++c) {
        const short scan = VkKeyScanA(static_cast<char>(c));
        if (scan != -1 && static_cast<UINT>(scan & 0xFF) == vk && ((scan & 0x100) != 0) == shift) {
            return static_cast<char>(c);
        }
    }
    return 0;
}

void PressShortCut(const Session& s, const std::string& text) {
    const TShortCut shortCut = TextToShortCut(AnsiString(text.c_str()));
    if (shortCut == scNone) {
        Fail("key: unknown short cut \"" + text + "\"");
    }
    const UINT vk = shortCut & 0xFF;
    const bool shift = (shortCut & scShift) != 0;
    const bool ctrl = (shortCut & scCtrl) != 0;
    const bool alt = (shortCut & scAlt) != 0;
    // What the toolkit reports the key types: the layout's character, or
    // with Ctrl a letter's control character.
    char typed[2] = {TypedBy(vk, shift), 0};
    if (ctrl) {
        typed[0] = vk >= 'A' && vk <= 'Z' ? static_cast<char>(vk - 'A' + 1) : 0;
    }
    Modifiers(s, true, shift, ctrl, alt);
    Key(s, true, vk, typed[0] != 0 ? typed : nullptr);
    Key(s, false, vk);
    Modifiers(s, false, shift, ctrl, alt);
}

void TypeText(const Session& s, const std::string& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t cp = 0;
        const std::size_t length = Utf8Decode(p + at, bytes.size() - at, cp);
        if (length == 0) {
            Fail("type: the text is not UTF-8");
        }
        const std::string one = bytes.substr(at, length);
        at += length;
        if (cp >= 0x80) {
            LayerTest::QtInputMethodCommit(s.top, one.c_str());
            LayerTest::Pump();
            continue;
        }
        const short scan = VkKeyScanA(static_cast<char>(cp));
        if (scan == -1) {
            Fail("type: no key types \"" + Escaped(one) + "\" (see `key`)");
        }
        const bool shift = (scan & 0x100) != 0;
        const UINT vk = static_cast<UINT>(scan & 0xFF);
        Modifiers(s, true, shift, false);
        Key(s, true, vk, one.c_str());
        Key(s, false, vk);
        Modifiers(s, false, shift, false);
    }
}

// Runs an input command; false when `a` is none.
bool RunInput(Session& s, const std::vector<std::string>& a) {
    const std::string& cmd = a[0];
    if (cmd == "key") {
        if (a.size() < 2) {
            Expect(a, 1, 1);
        }
        // A key's name may hold a blank ("Num 5").
        std::string text = a[1];
        for (std::size_t i = 2; i < a.size(); ++i) {
            text += " " + a[i];
        }
        PressShortCut(s, text);
        return true;
    }
    if (cmd == "type") {
        Expect(a, 1, 1);
        TypeText(s, Unescaped(a[1]));
        return true;
    }
    if (cmd == "click" || cmd == "press") {
        if (a.size() < 2) {
            Expect(a, 1, 1);
        }
        const POINT p = PointArg(s.grid, a[1], cmd.c_str());
        const std::vector<std::string> flags = cmd == "click"
                                                   ? Flags(a, 2, {"shift", "ctrl", "double"})
                                                   : Flags(a, 2, {"shift", "ctrl"});
        RequireButton(s, false, cmd);
        const bool shift = Has(flags, "shift");
        const bool ctrl = Has(flags, "ctrl");
        Modifiers(s, true, shift, ctrl);
        Mouse(s, RawMouseKind::Move, p);
        PressLeft(s, p, false);
        if (cmd == "click") {
            Mouse(s, RawMouseKind::Release, p);
            if (Has(flags, "double")) {
                PressLeft(s, p, true);
                Mouse(s, RawMouseKind::Release, p);
            }
        } else {
            s.pressed = true;
        }
        Modifiers(s, false, shift, ctrl);
        return true;
    }
    if (cmd == "move" || cmd == "hover" || cmd == "release") {
        Expect(a, 1, 1);
        const POINT p = PointArg(s.grid, a[1], cmd.c_str());
        if (cmd != "move") {
            RequireButton(s, cmd == "release", cmd);
        }
        Mouse(s, RawMouseKind::Move, p);
        if (cmd == "hover") {
            // A pointer comes to rest with more than one move; a control
            // that restarts its hint at the first move into a place sees
            // the second.
            Mouse(s, RawMouseKind::Move, p);
        }
        if (cmd == "release") {
            Mouse(s, RawMouseKind::Release, p);
            s.pressed = false;
        }
        return true;
    }
    if (cmd == "drag") {
        Expect(a, 2, 2);
        const POINT from = PointArg(s.grid, a[1], "drag");
        const POINT to = PointArg(s.grid, a[2], "drag");
        RequireButton(s, false, cmd);
        Mouse(s, RawMouseKind::Move, from);
        PressLeft(s, from, false);
        for (int step = 1; step <= 4; ++step) {
            Mouse(s, RawMouseKind::Move,
                  POINT{from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4});
        }
        Mouse(s, RawMouseKind::Release, to);
        return true;
    }
    if (cmd == "wheel") {
        Expect(a, 1, 1);
        const long notches = Number(a[1], -1000, "notch count");
        if (notches > 1000) {
            Fail("wheel: at most 1000 notches either way");
        }
        const TRect client = s.grid->GetClientRect();
        const POINT centre{(client.Left + client.Right) / 2, (client.Top + client.Bottom) / 2};
        for (long n = 0; n < (notches < 0 ? -notches : notches); ++n) {
            Mouse(s, RawMouseKind::Wheel, centre, notches < 0 ? -WHEEL_DELTA : WHEEL_DELTA);
        }
        return true;
    }
    if (cmd == "wait") {
        Expect(a, 1, 1);
        LayerTest::Advance(static_cast<uint32_t>(Number(a[1], 0, "milliseconds")));
        return true;
    }
    return false;
}

// The hint shown now, its window in the grid's client coordinates; with
// `png` its window saved whole.
void PrintHint(TZuroRova* grid, const char* png) {
    const HWND hint = LayerTest::ShownHintWindow();
    if (hint == nullptr) {
        std::printf("hint -\n");
        return;
    }
    RECT r{};
    GetWindowRect(hint, &r);
    POINT at{r.Left, r.Top};
    ScreenToClient(grid->GetHandle(), &at);
    // The window's text is 8-bit.
    const WideString text(AnsiString(LayerTest::ShownHint().c_str()));
    std::printf("hint %s %d,%d %dx%d\n", Quoted(text).c_str(), static_cast<int>(at.x),
                static_cast<int>(at.y), static_cast<int>(r.Width()), static_cast<int>(r.Height()));
    if (png != nullptr && !LayerTest::SavePng(LayerTest::CaptureFrame(hint), png)) {
        Fail(std::string("hint: cannot write ") + png);
    }
}

// ---- grid files and cell attributes ----
// Runs a command of grid files and cell attributes; false when `a` is none.
bool RunFileCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    const std::string& cmd = a[0];
    result = "ok";
    if (cmd == "saveini") {
        Expect(a, 1, 1);
        result = Bool(grid->SaveToIniFile(AnsiString(Unescaped(a[1]))));
        return true;
    }
    if (cmd == "inilines") {
        Expect(a, 0, 0);
        TStringList lines;
        const bool saved = grid->SaveToIniStrings(&lines);
        for (int i = 0; i < lines.Count(); ++i) {
            const AnsiString& line = lines.Get(i);
            std::printf("ini ");
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::printf("\n");
        }
        result = Bool(saved);
        return true;
    }
    if (cmd == "counts") {
        Expect(a, 0, 0);
        std::printf("counts cols=%d rows=%d abscols=%d absrows=%d cells=%d\n", grid->GetColCount(),
                    grid->GetRowCount(), grid->GetAbsoluteColCount(), grid->GetAbsoluteRowCount(),
                    grid->UsedCells->Count());
        return true;
    }
    if (cmd == "reset") {
        Expect(a, 0, 0);
        result = Bool(grid->Reset());
        return true;
    }
    if (cmd == "tag") {
        Expect(a, 1, 1);
        grid->SetExportTag(AnsiString(Unescaped(a[1])));
        return true;
    }
    if (cmd == "format" || cmd == "check" || cmd == "picture" || (cmd == "hint" && a.size() == 3)) {
        Expect(a, 2, 2);
        const std::vector<int> p = Coords(a[1], 2, "position C,R");
        CheckPosition(grid, p[0], p[1], cmd.c_str());
        if (cmd == "picture") {
            TPicture picture;
            try {
                picture.LoadFromFile(AnsiString(Unescaped(a[2])));
            } catch (const Exception& e) {
                std::fprintf(stderr, "qvgrid: picture: %s\n", e.Message.c_str());
                result = "false";
                return true;
            }
            grid->GetCells(p[0], p[1])->SetPicture(&picture);
            result = "true";
            return true;
        }
        TZuroRovaCell* cell = grid->GetCells(p[0], p[1]);
        if (cmd == "format") {
            cell->SetFormat(WideText(a[2]));
        } else if (cmd == "hint") {
            cell->SetHint(WideText(a[2]).ToAnsi());
        } else {
            if (a[2] != "0" && a[2] != "1") {
                Fail("check: the state is 0 or 1");
            }
            cell->SetCheckBox(true);
            cell->SetCheckBoxChecked(a[2] == "1");
        }
        return true;
    }
    if (cmd == "hide") {
        Expect(a, 2, 2);
        if (a[1] != "col" && a[1] != "row") {
            Fail("hide: the first argument is \"col\" or \"row\"");
        }
        const bool col = a[1] == "col";
        const int index = Index(a[2], col ? "column" : "row");
        if (index >= (col ? grid->GetColCount() : grid->GetRowCount())) {
            Fail("hide: " + a[2] + " lies outside the grid");
        }
        if (col) {
            grid->HideColumn(index);
        } else {
            grid->HideRow(index);
        }
        return true;
    }
    if (cmd == "colwidth" || cmd == "rowheight") {
        Expect(a, 2, 2);
        const bool col = cmd == "colwidth";
        const int index = Index(a[1], col ? "column" : "row");
        const int size = Index(a[2], col ? "width" : "height");
        if (col) {
            grid->SetColWidths(index, size);
        } else {
            grid->SetRowHeights(index, size);
        }
        return true;
    }
    return false;
}
// ---- end of grid files and cell attributes ----

// ---- Text and picture exchange commands ----
// Runs a command of the text exchange; false for another command.
bool RunTextCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    const std::string& cmd = a[0];
    if (cmd == "savecsv" || cmd == "savetab") {
        Expect(a, 1, 1);
        const AnsiString file(Unescaped(a[1]));
        const bool saved =
            cmd == "savecsv" ? grid->SaveToCSV(file) : grid->SaveToTabDelimited(file);
        if (saved) {
            std::FILE* f = std::fopen(file.c_str(), "rb");
            if (f == nullptr) {
                Fail(cmd + ": cannot read " + a[1] + " back");
            }
            std::fseek(f, 0, SEEK_END);
            const long size = std::ftell(f);
            std::fclose(f);
            std::printf("bytes %ld\n", size);
        }
        result = Bool(saved);
        return true;
    }
    if (cmd == "loadcsv" || cmd == "loadtab") {
        Expect(a, 1, 3);
        if (a.size() == 3) {
            Fail(cmd + ": give both offsets or neither");
        }
        const AnsiString file(Unescaped(a[1]));
        const int col = a.size() == 4 ? Index(a[2], "column offset") : 0;
        const int row = a.size() == 4 ? Index(a[3], "row offset") : 0;
        result = Bool(cmd == "loadcsv" ? grid->LoadFromCSV(file, col, row)
                                       : grid->LoadFromTabDelimited(file, col, row));
        return true;
    }
    if (cmd == "strings") {
        Expect(a, 0, 0);
        TStringList lines;
        const bool saved = grid->SaveToStrings(&lines);
        for (int i = 0; i < lines.Count(); ++i) {
            std::printf("strings %s\n", Quoted(WideString(lines.Get(i))).c_str());
        }
        result = Bool(saved);
        return true;
    }
    if (cmd == "bitmap") {
        Expect(a, 1, 1);
        TBitmap bitmap;
        const bool drawn = grid->SaveToBitmap(&bitmap);
        if (drawn) {
            bitmap.SavePNG(AnsiString(Unescaped(a[1])));
            std::printf("bitmap %d %d\n", bitmap.GetWidth(), bitmap.GetHeight());
        }
        result = Bool(drawn);
        return true;
    }
    return false;
}
// ---- end of text and picture exchange commands ----

// ---- printing ----
double Fraction(const std::string& text, const char* what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0 && value < 1)) {
        Fail(std::string("bad ") + what + " \"" + text + "\"");
    }
    return value;
}

bool RunPrintCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    const std::string& cmd = a[0];
    if (cmd == "printer") {
        Expect(a, 2, 2);
        if (a[1] != "pdf") {
            Fail("unknown printer \"" + a[1] + "\"");
        }
        SetPrinterService(std::make_shared<ToolkitPrinters>());
        SetPrinter(nullptr);
        TPrinter* printer = Printer();
        printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
        printer->SetFileName(AnsiString(a[2]));
        std::printf("printer %s %dx%d %d\n", kPdfPrinterName, printer->GetPageWidth(),
                    printer->GetPageHeight(), GetDeviceCaps(printer->GetHandle(), LOGPIXELSY));
        result = "ok";
        return true;
    }
    if (cmd == "print") {
        Expect(a, 0, 0);
        result = std::to_string(grid->Print());
        return true;
    }
    if (cmd == "printpage") {
        Expect(a, 1, 1);
        result =
            std::to_string(grid->PrintPage(static_cast<int>(Number(a[1], -0x7FFFFFFF, "page"))));
        return true;
    }
    if (cmd == "printrange") {
        Expect(a, 1, 1);
        const TGridRect r = RectArg(a[1]);
        result = std::to_string(grid->PrintRange(r.Left, r.Top, r.Right, r.Bottom));
        return true;
    }
    if (cmd == "header" || cmd == "footer") {
        Expect(a, 1, 1);
        TStrings* lines = (cmd == "header" ? grid->PrintHeader : grid->PrintFooter)->GetLines();
        lines->Clear();
        const std::string text = a[1] == "\"\"" ? std::string() : Unescaped(a[1]);
        if (!text.empty()) {
            lines->SetText(AnsiString(text));
        }
        result = "ok";
        return true;
    }
    if (cmd == "margins") {
        Expect(a, 4, 4);
        TZuroRovaPrintMargins& m = *grid->PrintMargins;
        m.Left = m.Top = m.Right = m.Bottom = 0;
        m.SetLeft(Fraction(a[1], "margin"));
        m.SetTop(Fraction(a[2], "margin"));
        m.SetRight(Fraction(a[3], "margin"));
        m.SetBottom(Fraction(a[4], "margin"));
        result = "ok";
        return true;
    }
    if (cmd == "fit") {
        Expect(a, 2, 2);
        const int wide = Index(a[1], "pages");
        const int tall = Index(a[2], "pages");
        if (wide > 255 || tall > 255) {
            Fail("bad pages \"" + a[1] + " " + a[2] + "\"");
        }
        grid->PrintToFitOptions->ShrinkToPagesWide = static_cast<uint8_t>(wide);
        grid->PrintToFitOptions->ShrinkToPagesTall = static_cast<uint8_t>(tall);
        result = "ok";
        return true;
    }
    if (cmd == "printopts") {
        Expect(a, 1, 12);
        static const char* const names[] = {"RepeatFixedCols",      "RepeatFixedRows",
                                            "PrintGridLines",       "PrintSpreadsheetHeaders",
                                            "UseCellColors",        "UseFontColors",
                                            "UseGridColor",         "UseFixedColor",
                                            "UseGridLineColor",     "UseFixedGridLineColor",
                                            "UseInnerBorderColors", "UseOuterBorderColors"};
        uint16_t options = grid->PrintOptions;
        for (std::size_t i = 1; i < a.size(); ++i) {
            const char sign = a[i][0] == '+' || a[i][0] == '-' ? a[i][0] : 0;
            const std::string name = sign ? a[i].substr(1) : a[i];
            int bit = -1;
            for (int n = 0; n < 12; ++n) {
                if (name == names[n]) {
                    bit = n;
                }
            }
            if (bit < 0) {
                Fail("unknown print option \"" + name + "\"");
            }
            if (!sign && i == 1) {
                options = 0;
            }
            if (sign == '-') {
                options &= static_cast<uint16_t>(~(1u << bit));
            } else {
                options |= static_cast<uint16_t>(1u << bit);
            }
        }
        grid->PrintOptions = options;
        result = "ok";
        return true;
    }
    if (cmd == "color") {
        Expect(a, 2, 2);
        const std::vector<int> p = Coords(a[1], 2, "position C,R");
        CheckPosition(grid, p[0], p[1], "color");
        char* end = nullptr;
        const unsigned long rgb = std::strtoul(a[2].c_str(), &end, 16);
        if (a[2].size() != 6 || *end != '\0') {
            Fail("bad colour \"" + a[2] + "\"");
        }
        grid->GetCells(p[0], p[1])
            ->SetColor(static_cast<TColor>(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
        result = "ok";
        return true;
    }
    return false;
}
// ---- end of printing ----
// ---- Export to a spreadsheet application ----
void (*officeServerRegistration)() = nullptr;
int32_t officeStopAfter = 0;

// Runs one exchange call with the script's progress handler on `event` and
// its messages printed, then prints `progress F/T` (the last progress call)
// or `progress -`; the handler and message road are put back also when the
// call raises.
std::string RunWithProgress(TZuroRova::TZuroRovaExportImportProgressEvent& event,
                            const std::function<bool()>& call) {
    int32_t finished = -1;
    int32_t total = -1;
    const auto saved = event;
    event = [&](TZuroRova*, int32_t step, int32_t steps, bool& stop) {
        finished = step;
        total = steps;
        if (officeStopAfter > 0 && step >= officeStopAfter) {
            stop = true;
        }
    };
    const TShowMessageHandler previous = SetShowMessageHandler(
        [](const AnsiString& text) { std::printf("message %s\n", text.c_str()); });
    bool done = false;
    try {
        done = call();
    } catch (...) {
        SetShowMessageHandler(previous);
        event = saved;
        throw;
    }
    SetShowMessageHandler(previous);
    event = saved;
    if (finished < 0) {
        std::printf("progress -\n");
    } else {
        std::printf("progress %d/%d\n", finished, total);
    }
    return Bool(done);
}

// Runs an export command with the script's progress handler and messages
// printed; false for another command.
bool RunOfficeCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    const std::string& cmd = a[0];
    if (cmd == "servers") {
        Expect(a, 1, 1);
        if (a[1] == "off") {
            UnregisterAutomationServer("Excel.Application");
            UnregisterAutomationServer("Word.Document");
            UnregisterAutomationServer("Word.Application");
        } else if (a[1] == "on") {
            if (officeServerRegistration != nullptr) {
                officeServerRegistration();
            }
        } else {
            Fail("servers: on or off");
        }
        result = "ok";
        return true;
    }
    if (cmd == "stopafter") {
        Expect(a, 1, 1);
        officeStopAfter = Index(a[1], "step");
        result = "ok";
        return true;
    }
    if (cmd != "excel" && cmd != "excelclip" && cmd != "xlsx") {
        return false;
    }
    Expect(a, cmd == "xlsx" ? 1 : 0, cmd == "xlsx" ? 1 : 0);
    result = RunWithProgress(grid->OnExportProgress, [&] {
        return cmd == "excel"       ? grid->ExportToExcel()
               : cmd == "excelclip" ? grid->ExportToExcelClipboard()
                                    : grid->ExportToExcelFile(AnsiString(Unescaped(a[1])));
    });
    return true;
}
// ---- end of export to a spreadsheet application ----
// ---- Export to a word processor ----
// The script's shell service: it prints what it is asked to open and opens
// nothing, so that a script never starts the desktop's programs.
class PrintingShell : public ShellService {
public:
    bool Open(const AnsiString& target) override {
        std::printf("opened %s\n", target.c_str());
        return true;
    }
};

// Runs a word-processor export command as the spreadsheet's commands run
// theirs; false for another command.
bool RunWordCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    const std::string& cmd = a[0];
    if (cmd != "word" && cmd != "wordclip" && cmd != "docx") {
        return false;
    }
    Expect(a, cmd == "docx" ? 1 : 0, cmd == "docx" ? 1 : 0);
    result = RunWithProgress(grid->OnExportProgress, [&] {
        return cmd == "word"       ? grid->ExportToWord()
               : cmd == "wordclip" ? grid->ExportToWordClipboard()
                                   : grid->ExportToWordFile(AnsiString(Unescaped(a[1])));
    });
    return true;
}
// ---- end of export to a word processor ----
// ---- Import from a spreadsheet file ----
// `import FILE [SHEET] [borders]`: ImportFromExcelFile with the script's
// progress handler and messages printed; false for another command.
bool RunImportCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    if (a[0] != "import") {
        return false;
    }
    Expect(a, 1, 3);
    std::vector<std::string> rest(a.begin() + 2, a.end());
    const bool borders = !rest.empty() && rest.back() == "borders";
    if (borders) {
        rest.pop_back();
    }
    if (rest.size() > 1) {
        Fail("import: FILE [SHEET] [borders]");
    }
    // A sheet of digits is an index from 1, any other a name.
    Variant sheet = Variant::Null();
    if (!rest.empty()) {
        const std::string& name = rest[0];
        const bool digits =
            !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
        sheet = digits ? Variant(Index(name, "sheet")) : Variant(AnsiString(Unescaped(name)));
    }
    result = RunWithProgress(grid->OnImportProgress, [&] {
        return grid->ImportFromExcelFile(AnsiString(Unescaped(a[1])), sheet, borders);
    });
    return true;
}
// ---- end of import from a spreadsheet file ----

// ---- print preview ----
bool RunPreviewCommand(TZuroRova* grid, const std::vector<std::string>& a, std::string& result) {
    if (a[0] != "preview") {
        return false;
    }
    Expect(a, 1, 2);
    const int page = a.size() == 3 ? static_cast<int>(Number(a[2], -1, "page")) : 1;
    TImage image(nullptr);
    const int pages = grid->PrintPreview(&image, page);
    if (pages >= 0) {
        auto* metafile = dynamic_cast<TMetafile*>(image.GetPicture()->GetGraphic());
        if (metafile == nullptr) {
            Fail("preview: no metafile");
        }
        metafile->SetEnhanced(true);
        metafile->SaveToFile(AnsiString(Unescaped(a[1])));
    }
    result = std::to_string(pages);
    return true;
}
// ---- end of print preview ----

// Runs one command; answers its RESULT.
std::string RunCommand(Session& s, const std::vector<std::string>& a) {
    TZuroRova* grid = s.grid;
    const std::string& cmd = a[0];
    if (RunInput(s, a)) {
        return "ok";
    }
    if (std::string result; RunFileCommand(grid, a, result)) {
        return result;
    }
    if (std::string result; RunTextCommand(grid, a, result)) {
        return result;
    }
    // ---- printing ----
    if (std::string result; RunPrintCommand(grid, a, result)) {
        return result;
    }
    // ---- end of printing ----
    if (std::string result; RunOfficeCommand(grid, a, result)) {
        return result;
    }
    // ---- export to a word processor ----
    if (std::string result; RunWordCommand(grid, a, result)) {
        return result;
    }
    // ---- end of export to a word processor ----
    // ---- import from a spreadsheet file ----
    if (std::string result; RunImportCommand(grid, a, result)) {
        return result;
    }
    // ---- end of import from a spreadsheet file ----
    // ---- print preview ----
    if (std::string result; RunPreviewCommand(grid, a, result)) {
        return result;
    }
    // ---- end of print preview ----
    if (cmd == "hint") {
        Expect(a, 0, 1);
        PrintHint(grid, a.size() == 2 ? a[1].c_str() : nullptr);
        return "ok";
    }
    if (cmd == "comment") {
        Expect(a, 2, 2);
        const std::vector<int> p = Coords(a[1], 2, "position C,R");
        CheckPosition(grid, p[0], p[1], "comment");
        grid->GetCells(p[0], p[1])->SetHint(WideText(a[2]).ToAnsi());
        return "ok";
    }
    if (cmd == "cell") {
        Expect(a, 2, 2);
        const std::vector<int> p = Coords(a[1], 2, "position C,R");
        SetCellText(grid, p[0], p[1], WideText(a[2]));
        return "ok";
    }
    if (cmd == "select" || cmd == "addselect") {
        Expect(a, 1, 1);
        const TGridRect r = RectArg(a[1]);
        return Bool(cmd == "select" ? grid->SetSelection(r.Left, r.Top, r.Right, r.Bottom)
                                    : grid->SetSelectionEx(r.Left, r.Top, r.Right, r.Bottom));
    }
    if (cmd == "current") {
        Expect(a, 1, 1);
        const std::vector<int> p = Coords(a[1], 2, "position C,R");
        return Bool(grid->FocusCell(p[0], p[1]));
    }
    if (cmd == "clip") {
        Expect(a, 1, 1);
        PutClipboardText(Unescaped(a[1]));
        return "ok";
    }
    if (cmd == "clipget") {
        Expect(a, 0, 0);
        PrintClipboard();
        return "ok";
    }
    if (cmd == "copy" || cmd == "cut" || cmd == "copyall" || cmd == "paste") {
        Expect(a, 0, 0);
        TZuroRovaSelection* selection = grid->GetCellSelection();
        if (cmd == "copy") {
            return Bool(selection->CopyToClipboard());
        }
        if (cmd == "cut") {
            return Bool(selection->CutToClipboard());
        }
        return Bool(cmd == "copyall" ? grid->CopyToClipboard() : grid->PasteFromClipboard());
    }
    if (cmd == "load") {
        Expect(a, 1, 1);
        // Lines end at LF; a final LF ends the last line without adding one.
        const WideString text = WideText(a[1]);
        const std::u16string_view v = text.view();
        TStringList lines;
        std::size_t start = 0;
        while (start < v.size()) {
            std::size_t end = v.find(u'\n', start);
            if (end == std::u16string_view::npos) {
                end = v.size();
            }
            lines.Add(WideString(v.substr(start, end - start)).ToAnsi());
            start = end + 1;
        }
        return Bool(grid->LoadFromStrings(&lines));
    }
    if (cmd == "sort") {
        Expect(a, 1, 2);
        const int col = Index(a[1], "column");
        if (a.size() == 3 && a[2] != "desc") {
            Fail("sort: the second argument is \"desc\" or nothing");
        }
        grid->SetSortColumn(col);
        if (grid->GetSortColumn() != col) {
            return "false";
        }
        grid->SetSortDescending(a.size() == 3);
        return Bool(grid->Sort());
    }
    if (cmd == "find") {
        Expect(a, 1, 2);
        const TFindOptions options = FindFlags(a.size() == 3 ? a[2] : "", false);
        return Bool(grid->Find(WideText(a[1]), options));
    }
    if (cmd == "replace") {
        Expect(a, 2, 3);
        const TFindOptions options = FindFlags(a.size() == 4 ? a[3] : "", true);
        return Bool(grid->FindAndReplace(WideText(a[1]), WideText(a[2]), options));
    }
    if (cmd == "merge") {
        Expect(a, 2, 3);
        const TGridRect r = RectArg(a[1]);
        if (a[2] != "rows" && a[2] != "cols") {
            Fail("merge: the second argument is \"rows\" or \"cols\"");
        }
        const bool byRows = a[2] == "rows";
        const WideString sep = a.size() == 4 ? WideText(a[3]) : WideString();
        // The other direction's separator stays empty, as in MergeHoriz and
        // MergeVert.
        return Bool(
            grid->MergeRect(r, byRows, byRows ? sep : WideString(), byRows ? WideString() : sep));
    }
    if (cmd == "insertrow" || cmd == "deleterow" || cmd == "insertcol") {
        Expect(a, 1, 1);
        const int index = Index(a[1], cmd == "insertcol" ? "column" : "row");
        if (cmd == "insertrow") {
            return Bool(grid->InsertRow(index));
        }
        return Bool(cmd == "deleterow" ? grid->DeleteRow(index) : grid->InsertColumn(index));
    }
    if (cmd == "moverow" || cmd == "movecol") {
        Expect(a, 2, 2);
        const int from = Index(a[1], "index");
        const int to = Index(a[2], "index");
        return Bool(cmd == "moverow" ? grid->MoveRow(from, to) : grid->MoveColumn(from, to));
    }
    if (cmd == "border") {
        Expect(a, 2, 4);
        const std::string& kind = a[1];
        const TGridRect r = RectArg(a[2]);
        if (kind == "none") {
            Expect(a, 2, 2);
            return Bool(grid->UnBorderAll(r));
        }
        if (a.size() == 4) {
            Fail("border: give the colour and the width, or neither");
        }
        const TColor color = a.size() == 5 ? ColorArg(a[3]) : clBlack;
        const auto width = static_cast<uint8_t>(a.size() == 5 ? Number(a[4], 1, "width") : 1);
        if (a.size() == 5 && Number(a[4], 1, "width") > 255) {
            Fail("border: a width from 1 to 255");
        }
        if (kind == "around") {
            return Bool(grid->BorderAround(r, color, width));
        }
        if (kind == "all") {
            return Bool(grid->BorderAll(r, color, width));
        }
        if (kind == "inside") {
            return Bool(grid->BorderInside(r, color, width));
        }
        if (kind == "left") {
            return Bool(grid->EdgeLeft(r, color, width, true, true));
        }
        if (kind == "top") {
            return Bool(grid->EdgeTop(r, color, width, true, true));
        }
        if (kind == "right") {
            return Bool(grid->EdgeRight(r, color, width, true, true));
        }
        if (kind == "bottom") {
            return Bool(grid->EdgeBottom(r, color, width, true, true));
        }
        Fail("border: unknown kind \"" + kind + "\"");
    }
    if (cmd == "options") {
        uint32_t options = grid->GetOptions();
        for (std::size_t i = 1; i < a.size(); ++i) {
            const std::string& item = a[i];
            const bool off = item[0] == '-';
            const uint32_t bit = OptionBit(item[0] == '+' || off ? item.substr(1) : item);
            options = off ? options & ~bit : options | bit;
        }
        grid->SetOptions(options);
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(grid->GetOptions()));
        return hex;
    }
    if (cmd == "prop") {
        Expect(a, 2, 2);
        SetProperty(grid, a[1], a[2]);
        return "ok";
    }
    if (cmd == "cells") {
        Expect(a, 1, 1);
        PrintCells(grid, RectArg(a[1]));
        return "ok";
    }
    if (cmd == "formula") {
        Expect(a, 1, 1);
        const std::vector<int> p = Coords(a[1], 2, "position C,R");
        CheckPosition(grid, p[0], p[1], "formula");
        const TZuroRovaCell* cell = grid->ReadCell(p[0], p[1]);
        const WideString formula = cell != nullptr ? cell->GetFormula() : WideString();
        std::printf("formula %d,%d %s\n", p[0], p[1],
                    formula.IsEmpty() ? "-" : Escaped(Utf8(formula)).c_str());
        return "ok";
    }
    if (cmd == "autosize") {
        Expect(a, 1, 1);
        // False when the width stayed, as for a column outside the grid.
        return Bool(grid->AutoSizeColumn(Index(a[1], "column")));
    }
    if (cmd == "width" || cmd == "height") {
        Expect(a, 1, 1);
        const int index = Index(a[1], cmd == "width" ? "column" : "row");
        const int size = cmd == "width" ? grid->GetColWidths(index) : grid->GetRowHeights(index);
        std::printf("%s %d %d\n", cmd.c_str(), index, size);
        return "ok";
    }
    // ---- Grid file loading ----
    if (cmd == "loadini") {
        Expect(a, 1, 1);
        // A file that fails leaves the grid as it was: the script goes on
        // with false and the reason on the error stream.
        try {
            return Bool(grid->LoadFromIniFile(AnsiString(a[1])));
        } catch (Exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "qvgrid: loadini: %s\n", e.Message.c_str());
            return "false";
        }
    }
    // ---- end of grid file loading ----
    Fail("unknown command \"" + cmd + "\"");
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

} // namespace

int RunGridScript(TZuroRova* grid, std::FILE* in, const char* name) {
    Session session;
    session.grid = grid;
    // ---- export to a word processor ----
    const ServiceScope<ShellService, SetShellService> shell(std::make_shared<PrintingShell>());
    // ---- end of export to a word processor ----
    session.top = GetAncestor(grid->GetHandle(), GA_ROOT);
    std::string line;
    int lineNumber = 0;
    int step = 0;
    for (;;) {
        line.clear();
        int c = 0;
        while ((c = std::fgetc(in)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        if (c == EOF && line.empty()) {
            break;
        }
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::vector<std::string> args = Split(line);
        if (args.empty() || args[0][0] == '#') {
            continue;
        }
        ++step;
        try {
            const std::string result = RunCommand(session, args);
            const WideString edit =
                grid->EditorMode() ? grid->GetHost()->GetEditorText() : WideString();
            std::printf("step %d %s %s cur=%d,%d sel=%s edit=%s\n", step, args[0].c_str(),
                        result.c_str(), grid->GetCol(), grid->GetRow(),
                        SelectionRects(grid).c_str(),
                        grid->EditorMode() ? Quoted(edit).c_str() : "-");
            std::fflush(stdout);
        } catch (const ScriptError& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "qvgrid: %s:%d: %s\n", name, lineNumber, e.message.c_str());
            return 2;
        } catch (Exception& e) {
            std::fflush(stdout);
            std::fprintf(stderr, "qvgrid: %s:%d: %s: %s\n", name, lineNumber, args[0].c_str(),
                         e.Message.c_str());
            return 1;
        }
    }
    return 0;
}

// ---- Export to a spreadsheet application ----
void SetOfficeServerRegistration(void (*registerServers)()) {
    officeServerRegistration = registerServers;
}
// ---- end of export to a spreadsheet application ----
