// Saving the grid as a grid file (TZuroRovaIniWriter): settings, print
// settings, row heights, column widths and every row, column and cell
// object, written through the grid ini file into a file or a caller's string
// list.

#include "ZuroRovaIniFile.h"
#include "ZuroRovaIniWriter.h"
#include "ZuroRova_p.h"

#include "platform/gui/Printers.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <sys/utsname.h>

#include <charconv>
#include <cstdint>
#include <memory>

namespace {

// The masks of a cell's stored tri-state and attribute codes (two flag
// bits each: 0 inherited, else the value's code), as the cell keeps them.
constexpr uint32_t kReadOnlyMask1 = 0x40000000u, kReadOnlyMask2 = 0x20000000u;
// Cell hands each pair to Get2Bits as a unit, and no two pairs share a bit; a further code needs
// two bits that none of these pairs covers.
constexpr uint32_t kEnabledMask1 = 0x10000000u, kEnabledMask2 = 0x08000000u;
constexpr uint32_t kButtonMask1 = 0x00800000u, kButtonMask2 = 0x00400000u;
constexpr uint32_t kCheckBoxMask1 = 0x00200000u, kCheckBoxMask2 = 0x00100000u;
constexpr uint32_t kCheckedMask1 = 0x00080000u, kCheckedMask2 = 0x00040000u;
constexpr uint32_t kCheckAlignMask1 = 0x00020000u, kCheckAlignMask2 = 0x00010000u;
constexpr uint32_t kTextLayoutMask1 = 0x00008000u, kTextLayoutMask2 = 0x00004000u;
constexpr uint32_t kGraphicAlignMask1 = 0x00002000u, kGraphicAlignMask2 = 0x00001000u;
constexpr uint32_t kGraphicLayoutMask1 = 0x00000800u, kGraphicLayoutMask2 = 0x00000400u;

// A key of one or two decimal numbers ("12", "3 12").
AnsiString NumberKey(int32_t a) {
    // The longest int32 text, "-2147483648", is 11 characters, so 16 bytes suffice and the
    // conversion result needs no error check.
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, a).ptr;
    return AnsiString(buffer, static_cast<std::size_t>(end - buffer));
}

// Column first, then row, so NumberKey(3, 12) gives "3 12". Cell uses this form for its keys and
// also for the far corner of a merged range.
AnsiString NumberKey(int32_t a, int32_t b) {
    // An int32 takes at most 11 characters, so the blank always fits.
    char buffer[32];
    // The limit of 12 holds the longest first number with a byte to spare. The worst case for the
    // whole key is 11 + 1 + 11 = 23 characters, within the 32.
    char* end = std::to_chars(buffer, buffer + 12, a).ptr;
    *end++ = ' ';
    end = std::to_chars(end, buffer + sizeof buffer, b).ptr;
    return AnsiString(buffer, static_cast<std::size_t>(end - buffer));
}

// The bit values must stay those the reader documents for stored styles: bold and underline
// together give 1 + 4 = 5. Grid, header, column and cell fonts all go through here.
int StyleBits(const TFont& font) {
    const TFontStyles style = font.GetStyle();
    return (style.Contains(fsBold) ? 1 : 0) | (style.Contains(fsItalic) ? 2 : 0) |
           (style.Contains(fsUnderline) ? 4 : 0) | (style.Contains(fsStrikeOut) ? 8 : 0);
}

// The picture of a cell as the grid file holds it: the type letter, the
// transparency of a bitmap or JPEG image, a bitmap's transparent colour,
// then the graphic's own stream form in hexadecimal.
AnsiString EncodeGraphic(TGraphic* graphic) {
    static const char kHex[] = "0123456789ABCDEF";
    const AnsiString className = graphic->ClassName();
    // The second character of the class name picks the form: "TBitmap" gives 'B', and a name
    // shorter than two characters gives '?'. The cast to TBitmap below rests on this letter alone,
    // so a graphic class whose name has B in second place must be a TBitmap.
    const char letter = className.Length() >= 2 ? className.data()[1] : '?';
    std::string text(1, letter);
    // The length of the head depends on the letter: 10 characters for 'B' (letter, flag, eight
    // colour digits), 2 for 'J' and 1 for the rest. Whoever decodes the text has to look at the
    // letter first to know where the stream bytes begin.
    if (letter == 'B' || letter == 'J') {
        text += graphic->GetTransparent() ? '1' : '0';
    }
    if (letter == 'B') {
        // Held unsigned so that a colour with its top bit set shifts down without sign extension.
        const auto color =
            static_cast<uint32_t>(static_cast<TBitmap*>(graphic)->GetTransparentColor());
        // Eight digits with the highest first and leading zeros kept, so the field has a fixed
        // width: 0x00FF8000 becomes "00FF8000".
        for (int shift = 28; shift >= 0; shift -= 4) {
            text += kHex[(color >> shift) & 15];
        }
    }
    TMemoryStream stream;
    graphic->SaveToStream(&stream);
    const auto size = static_cast<std::size_t>(stream.GetSize());
    const uint8_t* bytes = stream.Memory();
    // The text is sized once for two digits per byte and then filled in place. Byte i lands at
    // head + 2 * i, high half first, so 0x4D is stored as "4D". An empty stream leaves just the
    // head.
    const std::size_t head = text.size();
    text.resize(head + 2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text[head + 2 * i] = kHex[bytes[i] >> 4];
        text[head + 2 * i + 1] = kHex[bytes[i] & 15];
    }
    return AnsiString(std::move(text));
}

AnsiString BorderText(const TZuroRovaCellInnerBorder& b) {
    // The order is part of the file format: four widths, four side colours, four corner colours.
    // It has to match the twelve numbers the reader takes for a border line, so a reordering here
    // would swap values on load.
    const int32_t values[12] = {
        b.GetWidthLeft(),    b.GetWidthTop(),      b.GetWidthRight(),      b.GetWidthBottom(),
        b.GetColorLeft(),    b.GetColorTop(),      b.GetColorRight(),      b.GetColorBottom(),
        b.GetColorTopLeft(), b.GetColorTopRight(), b.GetColorBottomLeft(), b.GetColorBottomRight()};
    AnsiString text;
    for (int i = 0; i < 12; ++i) {
        // Blanks go between the numbers only, so the text has no leading or trailing one.
        if (i > 0) {
            text += " ";
        }
        text += NumberKey(values[i]);
    }
    return text;
}

// The release numbers of the running kernel as major.minor.patch, each 0
// where the release text gives none.
AnsiString KernelRelease(const char* release) {
    // Numbers that are not reached stay 0: "6.1.0-13-generic" gives "6.1.0", "5.15" gives
    // "5.15.0", and a text without a leading digit gives "0.0.0".
    long numbers[3] = {0, 0, 0};
    const char* p = release;
    for (int n = 0; n < 3; ++n) {
        long value = 0;
        bool digits = false;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            digits = true;
            // Clamped after each digit rather than at the end, so a long run of digits stays at
            // 2147483647 instead of growing until the multiplication overflows.
            if (value > 0x7FFFFFFF) {
                value = 0x7FFFFFFF;
            }
        }
        // A part without digits ends the scan and keeps its 0, as in "6.x", which gives "6.0.0".
        if (!digits) {
            break;
        }
        numbers[n] = value;
        // The number is stored before this test, so the last part counts even when a suffix such
        // as "-rc1" follows it.
        if (*p != '.') {
            break;
        }
        ++p;
    }
    return IntToStr(numbers[0]) + "." + IntToStr(numbers[1]) + "." + IntToStr(numbers[2]);
}

} // namespace

// The presence of the key carries the meaning. Which state it marks is up to the caller:
// "Col.Visible" lists the hidden columns, while "Col.ReadOnly" lists the read-only ones.
void TZuroRovaIniWriter::Flag(const AnsiString& section, const AnsiString& key) {
    ini_->WriteString(section, key, "");
}

void TZuroRovaIniWriter::Windows() {
    struct utsname system {};
    // The release is the key and the system name the value, for example "6.1.0=Linux". If uname
    // fails the line is left out and the save goes on.
    if (uname(&system) == 0) {
        ini_->WriteString("Windows", KernelRelease(system.release), system.sysname);
    }
    // The device the grid's canvas draws on: its window's, else the screen
    // the window would be on.
    const HWND wnd = grid_->HandleAllocated() ? grid_->GetHandle() : nullptr;
    // The context has to be given back with the same window handle it was taken with, null
    // included. Without a context both resolution lines are left out.
    if (HDC dc = GetDC(wnd)) {
        ini_->WriteInteger("Windows", "LOGPIXELSX", GetDeviceCaps(dc, LOGPIXELSX));
        ini_->WriteInteger("Windows", "LOGPIXELSY", GetDeviceCaps(dc, LOGPIXELSY));
        ReleaseDC(wnd, dc);
    }
    // The file's reader never uses these; a printer that cannot answer
    // leaves them out rather than failing the save.
    try {
        TPrinter* printer = Printer();
        // With no printer installed there is no device to ask, so the printer lines are left out.
        if (printer->GetPrinters()->Count() > 0) {
            HDC dc = printer->GetHandle();
            // All four values are fetched before the first is written. If one of these calls
            // raises, the catch below leaves the section without any printer line instead of with
            // half a set.
            const int x = GetDeviceCaps(dc, LOGPIXELSX);
            const int y = GetDeviceCaps(dc, LOGPIXELSY);
            const int width = printer->GetPageWidth();
            const int height = printer->GetPageHeight();
            ini_->WriteInteger("Windows", "PrinterLOGPIXELSX", x);
            ini_->WriteInteger("Windows", "PrinterLOGPIXELSY", y);
            ini_->WriteInteger("Windows", "PageWidth", width);
            ini_->WriteInteger("Windows", "PageHeight", height);
        }
    } catch (const Exception&) {
    }
}

// Nearly every key is written whatever its value, unlike the column, row and cell sections, which
// list departures from a default. Those sections lean on the defaults stored here, such as
// DefaultColWidth, DefaultRowHeight, WordWrap and the grid font.
void TZuroRovaIniWriter::Settings() {
    TZuroRova* g = grid_;
    const char* s = "Grid";
    ini_->WriteString(s, "About", TZuroRova::GetAbout());
    ini_->WriteInteger(s, "Width", g->GetWidth());
    ini_->WriteInteger(s, "Height", g->GetHeight());
    ini_->WriteInteger(s, "ScrollBars", static_cast<int>(g->GetScrollBars()));
    ini_->WriteInteger(s, "BorderStyle", g->GetBorderStyle() == bsNone ? 0 : 1);
    ini_->WriteString(s, "Hint", g->GetHint());
    ini_->WriteBool(s, "ShowHint", g->GetShowHint());
    ini_->WriteInteger(s, "Tag", g->GetTag());
    // The layer's controls have no drag mode, drag cursor, drag kind, size
    // constraints or double buffering: the values every control has.
    ini_->WriteInteger(s, "DragMode", 0);
    ini_->WriteInteger(s, "DragCursor", crDrag);
    ini_->WriteInteger(s, "Cursor", g->GetCursor());
    ini_->WriteBool(s, "Enabled", g->GetEnabled());
    ini_->WriteBool(s, "Visible", g->GetVisible());
    ini_->WriteBool(s, "TabStop", g->GetTabStop());
    ini_->WriteInteger(s, "DragKind", 0);
    ini_->WriteInteger(s, "Constraints.MaxHeight", 0);
    ini_->WriteInteger(s, "Constraints.MaxWidth", 0);
    ini_->WriteInteger(s, "Constraints.MinHeight", 0);
    ini_->WriteInteger(s, "Constraints.MinWidth", 0);
    ini_->WriteBool(s, "DoubleBuffered", false);
    ini_->WriteInteger(s, "DefaultColWidth", g->GetDefaultColWidth());
    ini_->WriteInteger(s, "DefaultRowHeight", g->GetDefaultRowHeight());
    ini_->WriteInteger(s, "GridLineWidth", g->GetGridLineWidth());
    // The counts are the absolute ones because the row, column and cell sections are keyed by
    // absolute numbers, which have to fit within them.
    ini_->WriteInteger(s, "AbsoluteColCount", g->GetAbsoluteColCount());
    ini_->WriteInteger(s, "AbsoluteRowCount", g->GetAbsoluteRowCount());
    ini_->WriteInteger(s, "AbsoluteFixedCols", g->AbsoluteFixedCols);
    ini_->WriteInteger(s, "AbsoluteFixedRows", g->AbsoluteFixedRows);
    ini_->WriteBool(s, "WordWrap", g->WordWrap);
    ini_->WriteBool(s, "Ctl3D", g->GetCtl3D());
    ini_->WriteInteger(s, "Color", g->GetColor());
    ini_->WriteInteger(s, "FixedColor", g->GetFixedColor());
    ini_->WriteInteger(s, "GridLineColor", g->GridLineColor);
    ini_->WriteInteger(s, "FixedGridLineColor", g->FixedGridLineColor);
    ini_->WriteInteger(s, "Options", static_cast<int32_t>(g->GetOptions()));
    ini_->WriteInteger(s, "TabOptions", g->TabOptions);
    ini_->WriteInteger(s, "EditorOptions", g->GetEditorOptions());
    ini_->WriteInteger(s, "EditControlOptions", g->EditControlOptions);
    ini_->WriteInteger(s, "EditColor", g->EditColor);
    ini_->WriteInteger(s, "SelectionColor", g->SelectionColor);
    ini_->WriteInteger(s, "EditFontColor", g->EditFontColor);
    ini_->WriteInteger(s, "SelectionFontColor", g->SelectionFontColor);
    // The grid font is stored in full since ColumnFont leaves out whatever a column shares with
    // it.
    const TFont& font = g->GridFont();
    ini_->WriteInteger(s, "Font.Charset", font.GetCharset());
    ini_->WriteInteger(s, "Font.Color", font.GetColor());
    ini_->WriteString(s, "Font.Name", font.GetName());
    ini_->WriteInteger(s, "Font.Pitch", static_cast<int>(font.GetPitch()));
    ini_->WriteInteger(s, "Font.Size", font.GetSize());
    ini_->WriteInteger(s, "Font.Style", StyleBits(font));
    const TZuroRovaPrintMargins* margins = g->PrintMargins.get();
    ini_->WriteFloat(s, "PrintMargins.Left", margins->Left);
    ini_->WriteFloat(s, "PrintMargins.Top", margins->Top);
    ini_->WriteFloat(s, "PrintMargins.Right", margins->Right);
    ini_->WriteFloat(s, "PrintMargins.Bottom", margins->Bottom);
    ini_->WriteInteger(s, "PrintOptions", g->PrintOptions);
    // The same tag is passed to WriteVariant for cell values and custom data, so it has to be in
    // the file for the reader, which fetches it before checking the entries.
    ini_->WriteString(s, "ExportTag", g->ExportTag);
    ini_->WriteInteger(s, "SortColumn", g->GetSortColumn());
    ini_->WriteBool(s, "SortDescending", g->SortDescending);
    ini_->WriteBool(s, "SortIndicator", g->SortIndicator);
    ini_->WriteBool(s, "SortOnDblClick", g->GetSortOnDblClick());
    ini_->WriteBool(s, "SortOnClick", g->GetSortOnClick());
    ini_->WriteBool(s, "InplaceScrollBar", g->GetInplaceScrollBar());
    ini_->WriteBool(s, "SpreadsheetEnabled", g->GetSpreadsheetEnabled());
    ini_->WriteBool(s, "SpreadsheetHeaders", g->GetSpreadsheetHeaders());
    ini_->WriteBool(s, "HideSelection", g->HideSelection);
    ini_->WriteInteger(s, "LoadedEvents", g->LoadedEvents);
    ini_->WriteInteger(s, "SpreadsheetOptions", g->GetSpreadsheetOptions());
    ini_->WriteInteger(s, "SortIndicatorColor", g->SortIndicatorColor);
    ini_->WriteInteger(s, "CellMargins.Left", g->CellMargins.Left);
    ini_->WriteInteger(s, "CellMargins.Top", g->CellMargins.Top);
    ini_->WriteInteger(s, "CellMargins.Right", g->CellMargins.Right);
    ini_->WriteInteger(s, "CellMargins.Bottom", g->CellMargins.Bottom);
    ini_->WriteBool(s, "RTFMode", g->RTFMode);
    ini_->WriteInteger(s, "ButtonColor", g->ButtonColor);
    ini_->WriteInteger(s, "SpreadsheetStyle", static_cast<int>(g->SpreadsheetStyle));
    // Format and HorizontalAlignment are the two settings left out at their default, so a missing
    // key stands for an empty format or haGeneral.
    if (!g->Format.IsEmpty()) {
        ini_->WriteWideString(s, "Format", g->Format);
    }
    if (g->HorizontalAlignment != haGeneral) {
        ini_->WriteInteger(s, "HorizontalAlignment", static_cast<int>(g->HorizontalAlignment));
    }
    ini_->WriteBool(s, "EndEllipsis", g->EndEllipsis);
    const TZuroRovaPrintToFitOptions* fit = g->PrintToFitOptions.get();
    ini_->WriteInteger(s, "PrintToFitOptions.ShrinkToPagesWide", fit->ShrinkToPagesWide);
    ini_->WriteInteger(s, "PrintToFitOptions.ShrinkToPagesTall", fit->ShrinkToPagesTall);
    ini_->WriteInteger(s, "PrintToFitOptions.ExpandToPagesWide", fit->ExpandToPagesWide);
    ini_->WriteInteger(s, "PrintToFitOptions.ExpandToPagesTall", fit->ExpandToPagesTall);
}

// One part fills two sections: for "PrintHeader" the text goes to "PrintHeader.Lines" and the
// font, alignment and distance to "PrintHeader" itself.
void TZuroRovaIniWriter::HeaderFooter(const char* section, TZuroRovaPrintHeaderFooter* part) {
    const AnsiString linesSection = AnsiString(section) + ".Lines";
    const TStrings* lines = part->GetLines();
    for (int i = 0; i < lines->Count(); ++i) {
        // Lines are keyed by their index from 0, so the order can be rebuilt from the keys. A part
        // without lines writes nothing here.
        ini_->WriteString(linesSection, NumberKey(i), lines->Get(i));
    }
    const TFont& font = *part->GetFont();
    ini_->WriteInteger(section, "Font.Charset", font.GetCharset());
    ini_->WriteInteger(section, "Font.Color", font.GetColor());
    ini_->WriteString(section, "Font.Name", font.GetName());
    ini_->WriteInteger(section, "Font.Pitch", static_cast<int>(font.GetPitch()));
    ini_->WriteInteger(section, "Font.Size", font.GetSize());
    ini_->WriteInteger(section, "Font.Style", StyleBits(font));
    // 0 left, 1 right, 2 centre: the order of the alignments.
    ini_->WriteInteger(section, "Alignment", static_cast<int>(part->Alignment));
    ini_->WriteFloat(section, "Distance", part->Distance);
}

void TZuroRovaIniWriter::PrintSettings() {
    HeaderFooter("PrintHeader", grid_->PrintHeader.get());
    HeaderFooter("PrintFooter", grid_->PrintFooter.get());
}

void TZuroRovaIniWriter::RowHeights(const std::vector<int>* heights) {
    // The list serves just as a sign that the grid keeps individual heights; the values themselves
    // come from the grid below. A null list means there is nothing beyond the default to write.
    if (heights == nullptr) {
        return;
    }
    const int fallback = grid_->GetDefaultRowHeight();
    for (int row = 0; row < grid_->GetRowCount(); ++row) {
        // The qualified call takes the base class's height and bypasses any override in the grid
        // class.
        const int height = grid_->TCustomGrid::GetRowHeights(row);
        if (height != fallback) {
            // The loop runs over row positions, but the file is keyed by absolute number, so the
            // position has to be translated. Rows adds the heights of hidden rows to this same
            // section.
            ini_->WriteInteger("RowHeights", NumberKey(grid_->RowAbsoluteNumber(row)), height);
        }
    }
}

void TZuroRovaIniWriter::ColWidths(const std::vector<int>* widths) {
    // Works as RowHeights does: the list is tested for null, and the widths are read from the base
    // class. Hidden columns get their width from Column, in the same "Col.Width" section.
    if (widths == nullptr) {
        return;
    }
    const int fallback = grid_->GetDefaultColWidth();
    for (int col = 0; col < grid_->GetColCount(); ++col) {
        const int width = grid_->TCustomGrid::GetColWidths(col);
        // Comparing with the default keeps the section short; with a default of 64, a column of 64
        // writes no line and one of 80 does.
        if (width != fallback) {
            ini_->WriteInteger("Col.Width", NumberKey(grid_->ColumnAbsoluteNumber(col)), width);
        }
    }
}

// A column's own font: each attribute that differs from the grid's font.
void TZuroRovaIniWriter::ColumnFont(const AnsiString& key, const char* prefix, const TFont& font,
                                    const TFont& grid) {
    // The prefix ends in a dot and forms one section per attribute: "Col.Font." gives
    // "Col.Font.Size", where column 3 with size 12 reads "3=12". A font that equals the grid's in
    // all six attributes leaves no line, even if the column stores one of its own.
    const AnsiString p(prefix);
    if (font.GetName() != grid.GetName()) {
        ini_->WriteString(p + "Name", key, font.GetName());
    }
    if (font.GetSize() != grid.GetSize()) {
        ini_->WriteInteger(p + "Size", key, font.GetSize());
    }
    if (font.GetCharset() != grid.GetCharset()) {
        ini_->WriteInteger(p + "Charset", key, font.GetCharset());
    }
    if (font.GetPitch() != grid.GetPitch()) {
        ini_->WriteInteger(p + "Pitch", key, static_cast<int>(font.GetPitch()));
    }
    if (!(font.GetStyle() == grid.GetStyle())) {
        ini_->WriteInteger(p + "Style", key, StyleBits(font));
    }
    if (font.GetColor() != grid.GetColor()) {
        ini_->WriteInteger(p + "Color", key, font.GetColor());
    }
}

void TZuroRovaIniWriter::Column(TZuroRovaColumn* c) {
    // The absolute number is the key in every section below, so one column's data is spread over
    // many sections and tied together by this key.
    const AnsiString key = NumberKey(c->AbsoluteNumber);
    if (c->GetHidden()) {
        Flag("Col.Visible", key);
        // For a hidden column the width to keep is HeldWidth, which goes into the section
        // ColWidths fills for the others. Without this a hidden column with its own width would
        // come back at the default.
        if (c->HeldWidth != grid_->GetDefaultColWidth()) {
            ini_->WriteInteger("Col.Width", key, c->HeldWidth);
        }
    }
    // Movable, Resizable, TabStop and Sortable are listed when off, so a column missing from the
    // section has them on.
    if (!c->Movable) {
        Flag("Col.Movable", key);
    }
    if (!c->Resizable) {
        Flag("Col.Resizable", key);
    }
    if (c->IsGridLineColorStored()) {
        ini_->WriteInteger("Col.GridLineColor", key, c->GridLineColor);
    }
    if (c->IsGridLineWidthStored()) {
        ini_->WriteInteger("Col.GridLineWidth", key, c->GridLineWidth);
    }
    if (!c->TabStop) {
        Flag("Col.TabStop", key);
    }
    if (!c->Sortable) {
        Flag("Col.Sortable", key);
    }
    if (c->MaxWidth != 0) {
        ini_->WriteInteger("Col.MaxWidth", key, c->MaxWidth);
    }
    if (c->MinWidth != 0) {
        ini_->WriteInteger("Col.MinWidth", key, c->MinWidth);
    }
    const TFont& gridFont = grid_->GridFont();
    // The argument picks the variant, false for the normal rows and true for the fixed rows, and
    // each variant has its own set of sections.
    if (c->IsFontStored(false)) {
        ColumnFont(key, "Col.Font.", *c->GetFont(false), gridFont);
    }
    if (c->IsFontStored(true)) {
        ColumnFont(key, "Col.FixedRowsFont.", *c->GetFont(true), gridFont);
    }
    if (c->IsColorStored(false)) {
        ini_->WriteInteger("Col.Color", key, c->GetColor(false));
    }
    if (c->IsColorStored(true)) {
        ini_->WriteInteger("Col.FixedRowsColor", key, c->GetColor(true));
    }
    if (c->IsButtonColorStored(false)) {
        ini_->WriteInteger("Col.ButtonColor", key, c->Normal.ButtonColor);
    }
    if (c->IsButtonColorStored(true)) {
        ini_->WriteInteger("Col.FixedRowsButtonColor", key, c->FixedRows.ButtonColor);
    }
    if (c->Normal.MaxLength != 0) {
        ini_->WriteInteger("Col.MaxLength", key, c->Normal.MaxLength);
    }
    if (c->FixedRows.MaxLength != 0) {
        ini_->WriteInteger("Col.FixedRowsMaxLength", key, c->FixedRows.MaxLength);
    }
    // Both variants, the normal rows' sections without "FixedRows".
    for (const bool fixed : {false, true}) {
        // The prefix alone separates the variants: ReadOnly goes to "Col.ReadOnly" or
        // "Col.FixedRowsReadOnly". A property added in this loop therefore gets both sections.
        const AnsiString p = fixed ? "Col.FixedRows" : "Col.";
        const TZuroRovaColumnValues& v = fixed ? c->FixedRows : c->Normal;
        // The flag says that the column differs from the grid, not that it wraps. In a grid with
        // WordWrap on, a listed column does not wrap; with it off, a listed column does.
        if (c->GetWordWrap(fixed) != grid_->WordWrap) {
            Flag(p + "WordWrap", key);
        }
        if (c->IsFormatStored(fixed)) {
            ini_->WriteWideString(p + "Format", key, c->GetFormat(fixed));
        }
        if (c->IsHorizontalAlignmentStored(fixed)) {
            ini_->WriteInteger(p + "HorizontalAlignment", key,
                               static_cast<int>(c->GetHorizontalAlignment(fixed)));
        }
        if (v.TextLayout != tlTop) {
            ini_->WriteInteger(p + "TextLayout", key, static_cast<int>(v.TextLayout));
        }
        if (v.GraphicAlignment != taLeftJustify) {
            ini_->WriteInteger(p + "GraphicAlignment", key, static_cast<int>(v.GraphicAlignment));
        }
        if (v.GraphicLayout != tlTop) {
            ini_->WriteInteger(p + "GraphicLayout", key, static_cast<int>(v.GraphicLayout));
        }
        if (v.ReadOnly) {
            Flag(p + "ReadOnly", key);
        }
        // Enabled is on by default and so is listed when off, the reverse of ReadOnly, CheckBox
        // and Button around it.
        if (!v.Enabled) {
            Flag(p + "Enabled", key);
        }
        if (v.CheckBox) {
            Flag(p + "CheckBox", key);
        }
        if (v.CheckBoxAlignment != taCenter) {
            ini_->WriteInteger(p + "CheckBoxAlignment", key, static_cast<int>(v.CheckBoxAlignment));
        }
        if (v.CheckBoxChecked) {
            Flag(p + "CheckBoxChecked", key);
        }
        if (v.Button) {
            Flag(p + "Button", key);
        }
    }
    // Written without a test here, so how an empty value is treated is left to WriteVariant.
    ini_->WriteVariant("Col.CustomData", key, c->CustomData, grid_->ExportTag);
}

void TZuroRovaIniWriter::Columns() {
    // The walk covers the column objects the grid holds, not its column count. A width set on a
    // column without an object still reaches the file through ColWidths.
    const TZuroRovaCollection& columns = *grid_->UsedColumns;
    for (int i = 0; i < columns.Count(); ++i) {
        Column(static_cast<TZuroRovaColumn*>(columns.Items(i)));
    }
}

void TZuroRovaIniWriter::Rows() {
    const TZuroRovaCollection& rows = *grid_->UsedRows;
    for (int i = 0; i < rows.Count(); ++i) {
        auto* r = static_cast<TZuroRovaRow*>(rows.Items(i));
        const AnsiString key = NumberKey(r->AbsoluteNumber);
        // Mirrors the hidden column case: the height comes from HeldHeight and joins the lines
        // RowHeights wrote earlier in the save.
        if (r->GetHidden()) {
            Flag("Row.Visible", key);
            if (r->HeldHeight != grid_->GetDefaultRowHeight()) {
                ini_->WriteInteger("RowHeights", key, r->HeldHeight);
            }
        }
        if (!r->Movable) {
            Flag("Row.Movable", key);
        }
        if (!r->Resizable) {
            Flag("Row.Resizable", key);
        }
        if (r->IsGridLineColorStored()) {
            ini_->WriteInteger("Row.GridLineColor", key, r->GridLineColor);
        }
        if (r->IsGridLineWidthStored()) {
            ini_->WriteInteger("Row.GridLineWidth", key, r->GridLineWidth);
        }
        if (r->MaxHeight != 0) {
            ini_->WriteInteger("Row.MaxHeight", key, r->MaxHeight);
        }
        if (r->MinHeight != 0) {
            ini_->WriteInteger("Row.MinHeight", key, r->MinHeight);
        }
        ini_->WriteVariant("Row.CustomData", key, r->CustomData, grid_->ExportTag);
    }
}

void TZuroRovaIniWriter::Cell(TZuroRovaCell* cell) {
    const AnsiString key = NumberKey(cell->AbsoluteNumber, cell->AbsoluteRow);
    // The value is the last cell of the merged range, not its size: a cell at column 3, row 12
    // with AddCols 2 and AddRows 1 gives "3 12=5 13".
    if (cell->GetMerged()) {
        ini_->WriteString(
            "Unions", key,
            NumberKey(cell->AbsoluteNumber + cell->AddCols, cell->AbsoluteRow + cell->AddRows));
    }
    const WideString formula = cell->GetFormula();
    // A cell has a line in "Formula" or in "Value", not in both; when there is a formula, the
    // cell's value is not stored.
    if (!formula.IsEmpty()) {
        ini_->WriteWideString("Formula", key, formula);
    } else {
        ini_->WriteVariant("Value", key, cell->Value, grid_->ExportTag);
    }
    // Everything else lives in the cell's record; a cell without one has
    // none of it.
    if (cell->Properties == nullptr && cell->Flags == 0) {
        return;
    }
    ini_->WriteVariant("Cell.CustomData", key, cell->GetCustomData(), grid_->ExportTag);
    if (cell->IsFormatStored()) {
        ini_->WriteWideString("Cell.Format", key, cell->GetFormat());
    }
    if (cell->IsHorizontalAlignmentStored()) {
        ini_->WriteInteger("Cell.HorizontalAlignment", key,
                           static_cast<int>(cell->GetHorizontalAlignment()));
    }
    if (cell->IsColorStored()) {
        ini_->WriteInteger("Cell.Color", key, cell->GetColor());
    }
    const AnsiString hint = cell->GetHint();
    if (!hint.IsEmpty()) {
        ini_->WriteString("Hint", key, hint);
    }
    if (cell->IsButtonColorStored()) {
        ini_->WriteInteger("Cell.ButtonColor", key, cell->GetButtonColor());
    }
    if (cell->IsSelectedColorStored()) {
        ini_->WriteInteger("Cell.SelectedColor", key, cell->GetSelectedColor());
    }
    if (cell->IsSelectedFontColorStored()) {
        ini_->WriteInteger("Cell.SelectedFontColor", key, cell->GetSelectedFontColor());
    }
    if (cell->IsFontStored()) {
        // The comparison is with the font the cell would otherwise inherit, not with the grid font
        // as in ColumnFont, so the same cell font can give different lines under different
        // parents.
        const TFont& own = *cell->Properties->Font;
        const TFont& parent = cell->CalcParentFont();
        if (own.GetCharset() != parent.GetCharset()) {
            ini_->WriteInteger("Cell.Font.Charset", key, own.GetCharset());
        }
        if (own.GetColor() != parent.GetColor()) {
            ini_->WriteInteger("Cell.Font.Color", key, own.GetColor());
        }
        if (own.GetName() != parent.GetName()) {
            ini_->WriteString("Cell.Font.Name", key, own.GetName());
        }
        if (own.GetPitch() != parent.GetPitch()) {
            ini_->WriteInteger("Cell.Font.Pitch", key, static_cast<int>(own.GetPitch()));
        }
        if (own.GetSize() != parent.GetSize()) {
            ini_->WriteInteger("Cell.Font.Size", key, own.GetSize());
        }
        if (!(own.GetStyle() == parent.GetStyle())) {
            ini_->WriteInteger("Cell.Font.Style", key, StyleBits(own));
        }
    }
    // Code 0 means inherited and is left out, so a line in these sections stands for a value set
    // on the cell itself. The code is written raw, as the cell keeps it.
    const auto code = [&](const char* section, uint32_t mask1, uint32_t mask2) {
        if (const uint8_t value = cell->Get2Bits(mask1, mask2); value != 0) {
            ini_->WriteInteger(section, key, value);
        }
    };
    code("Cell.TextLayout", kTextLayoutMask1, kTextLayoutMask2);
    code("Cell.GraphicAlignment", kGraphicAlignMask1, kGraphicAlignMask2);
    code("Cell.GraphicLayout", kGraphicLayoutMask1, kGraphicLayoutMask2);
    if (const uint32_t maxLength = cell->ReadFMaxLength(); maxLength != 0) {
        ini_->WriteInteger("Cell.MaxLength", key, static_cast<int32_t>(maxLength));
    }
    code("Cell.ReadOnly", kReadOnlyMask1, kReadOnlyMask2);
    code("Cell.Enabled", kEnabledMask1, kEnabledMask2);
    // Word wrap does not go through the raw codes: it is stored as a boolean, and a cell that
    // turns wrapping off still gets a line because the test is whether it is stored, not whether
    // it is on.
    if (cell->IsWordWrapStored()) {
        ini_->WriteBool("Cell.WordWrap", key, cell->GetWordWrap());
    }
    code("Cell.CheckBox", kCheckBoxMask1, kCheckBoxMask2);
    code("Cell.CheckBoxChecked", kCheckedMask1, kCheckedMask2);
    code("Cell.CheckBoxAlignment", kCheckAlignMask1, kCheckAlignMask2);
    code("Cell.Button", kButtonMask1, kButtonMask2);
    if (const TPicture* picture = cell->ReadFPicture()) {
        // A picture object may exist without a graphic, in which case the cell gets no line.
        if (TGraphic* graphic = picture->GetGraphic()) {
            ini_->WriteString("Graphic", key, EncodeGraphic(graphic));
        }
    }
    if (const TZuroRovaCellInnerBorder* inner = cell->ReadFInnerBorder()) {
        ini_->WriteString("InnerBorders", key, BorderText(*inner));
    }
    // Same twelve numbers and order as for the inner border; just the section name tells the two
    // apart.
    if (const TZuroRovaCellOuterBorder* outer = cell->ReadFOuterBorder()) {
        ini_->WriteString("OuterBorders", key, BorderText(*outer));
    }
}

void TZuroRovaIniWriter::Cells() {
    TZuroRovaDualCollection& cells = *grid_->UsedCells;
    // The count is taken once, so writing a cell must not add cells to the collection or remove
    // them from it.
    const int count = cells.Count();
    for (int i = 0; i < count; ++i) {
        Cell(cells.Cell(i));
    }
}

bool TZuroRova::SaveToIniFile(const AnsiString& fileName) {
    return DoSaveToIniFile(fileName, nullptr);
}

bool TZuroRova::SaveToIniStrings(TStrings* strings) {
    // Without a list there is nowhere to write: the file of no name is not
    // tried.
    if (strings == nullptr) {
        return false;
    }
    return DoSaveToIniFile(AnsiString(), strings);
}

bool TZuroRova::DoSaveToIniFile(const AnsiString& fileName, TStrings* strings) {
    return TZuroRovaIniWriter::Save(this, fileName, strings);
}

bool TZuroRovaIniWriter::Save(TZuroRova* grid, const AnsiString& fileName, TStrings* strings) {
    // Nothing has been opened yet, so a refusal here returns without the editor call that the
    // later exits make.
    if (grid->CheckEditorMode()) {
        return false;
    }
    std::unique_ptr<TZuroRovaIniFile> ini;
    try {
        // A target that cannot be opened is reported by returning false, whereas a failure while
        // writing is passed on to the caller as an exception.
        ini = std::make_unique<TZuroRovaIniFile>(fileName, strings, true);
    } catch (...) {
        grid->CheckAlwaysShowEditor();
        return false;
    }
    try {
        // The writer borrows both the grid and the ini object, and it goes out of scope before the
        // ini object is released below.
        TZuroRovaIniWriter writer(grid, ini.get());
        writer.Windows();
        writer.Settings();
        writer.PrintSettings();
        writer.RowHeights(grid->ReadFRowHeights());
        writer.ColWidths(grid->ReadFColWidths());
        writer.Columns();
        writer.Rows();
        writer.Cells();
        // Comes after every section is written and inside the try block, so an error raised here
        // reaches the caller as one from the writing steps does.
        ini->UpdateFile();
    } catch (...) {
        // The ini object is released before the editor is brought back, on this path as on the
        // successful one, and the exception then continues unchanged.
        ini.reset();
        grid->CheckAlwaysShowEditor();
        throw;
    }
    ini.reset();
    grid->CheckAlwaysShowEditor();
    return true;
}
