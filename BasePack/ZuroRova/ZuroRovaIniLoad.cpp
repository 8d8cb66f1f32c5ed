// Loading a grid file, first half: the walk of a load, the writer's version
// and its decoding flags, the grid's own keys and the print settings.
//
// A load completes or leaves the grid as it was. Everything that could make
// it fail (the version text, the keys and values of the row, column and cell
// sections) is read and checked before the first object is freed; a file
// that fails still gets the finishing steps (the cursor back to the first
// cell, formulas recalculated, the repaint) and then raises, with every row,
// column and cell, count, size and setting as before.

#include "ZuroRova.h"
#include "ZuroRovaCalc.h"
#include "ZuroRovaControl_p.h"
#include "ZuroRovaIniFile.h"
#include "ZuroRovaIniLoad_p.h"
#include "ZuroRova_p.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <exception>

namespace {

constexpr int kMaxLines = 134217725;

// One character of the version text (1-based) as a decimal digit; a
// position past the text or a character that is not a digit does not follow
// the pattern.
int VersionDigit(const AnsiString& text, int position) {
    if (position > text.Length()) {
        throw EConvertError("'' is not a valid integer value");
    }
    return StrToInt(AnsiString(text[position]));
}

} // namespace

namespace zurorova_iniload {

TFontStyles StyleFromBits(int32_t bits) {
    TFontStyles style;
    for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        if (((bits >> s) & 1) != 0) {
            style << s;
        }
    }
    return style;
}

int32_t StyleBits(TFontStyles style) {
    int32_t bits = 0;
    for (TFontStyle s : {fsBold, fsItalic, fsUnderline, fsStrikeOut}) {
        bits |= style.Contains(s) ? (1 << s) : 0;
    }
    return bits;
}

} // namespace zurorova_iniload

using zurorova_iniload::StyleBits;
using zurorova_iniload::StyleFromBits;

std::vector<AnsiString>& TZuroRova::MarkedEditionTexts() {
    static std::vector<AnsiString> texts;
    return texts;
}

void TZuroRovaIniReader::ReadVersion() {
    const AnsiString about = Ini->ReadString("Grid", "About", "");
    if (about.IsEmpty()) {
        WriterVersion = 0;
    } else {
        const int major = VersionDigit(about, 2);
        const int minor = VersionDigit(about, 4);
        int build = 0;
        int release = 0;
        if (major == 2) {
            build = VersionDigit(about, 5);
            release = StrToIntDef(about.SubString(7, 2).Trim(), 0);
        } else {
            build = VersionDigit(about, 6);
            release = StrToInt(about.SubString(8, 2).Trim());
        }
        WriterVersion = int64_t{major} * 10000 + minor * 1000 + build * 100 + release;
    }
    bool marked = false;
    for (const AnsiString& mark : TZuroRova::MarkedEditionTexts()) {
        marked = marked || (!mark.IsEmpty() && about.view().find(mark.view()) != std::string::npos);
    }
    LocaleFreeNumbers = WriterVersion >= 34407;
    if (WriterVersion < 34000) {
        Utf8Strings = false;
    } else if (WriterVersion < 34407) {
        Utf8Strings = !marked;
    } else {
        Utf8Strings = FromFile || !marked;
    }
}

void TZuroRovaIniReader::ReadCounts() {
    const bool absoluteCols = WriterVersion >= 23000;
    const bool absoluteRows = WriterVersion >= 31000;
    ColCount = std::clamp(
        Ini->ReadInteger("Grid", absoluteCols ? "AbsoluteColCount" : "ColCount", 5), 1, kMaxLines);
    RowCount = std::clamp(
        Ini->ReadInteger("Grid", absoluteRows ? "AbsoluteRowCount" : "RowCount", 5), 1, kMaxLines);
    ExportTag = Ini->ReadString("Grid", "ExportTag", "ZuroRovaTag");
}

void TZuroRovaIniReader::ApplyColumnCount() {
    const bool absolute = WriterVersion >= 23000;
    Grid->SetColCount(ColCount);
    Grid->SetFixedCols(Ini->ReadInteger("Grid", absolute ? "AbsoluteFixedCols" : "FixedCols", 1));
}

void TZuroRovaIniReader::ApplyRowCount() {
    const bool absolute = WriterVersion >= 31000;
    Grid->SetRowCount(RowCount);
    Grid->SetFixedRows(Ini->ReadInteger("Grid", absolute ? "AbsoluteFixedRows" : "FixedRows", 1));
}

void TZuroRovaIniReader::ApplyGridKeys() {
    TZuroRova* g = Grid;
    TZuroRovaIniFile* ini = Ini;
    const char* grid = "Grid";
    const auto integer = [&](const char* key, int fallback) {
        return ini->ReadInteger(grid, key, fallback);
    };
    const auto boolean = [&](const char* key, bool fallback) {
        return ini->ReadBool(grid, key, fallback);
    };

    // Keys the layer has no property for (DoubleBuffered, DragMode,
    // DragCursor, DragKind, the size constraints) are passed over.
    // Enumerations outside their members and sizes no window can take keep
    // their defaults or are brought within bounds.
    const auto member = [&](const char* key, int fallback, int last) {
        const int value = integer(key, fallback);
        return value >= 0 && value <= last ? value : fallback;
    };
    g->SetVisible(boolean("Visible", true));
    g->SetBounds(g->GetLeft(), g->GetTop(), std::clamp(integer("Width", g->GetWidth()), 0, 32767),
                 std::clamp(integer("Height", g->GetHeight()), 0, 32767));
    g->SetEnabled(boolean("Enabled", true));
    g->SetTabStop(boolean("TabStop", true));
    g->SetHint(ini->ReadString(grid, "Hint", ""));
    g->SetShowHint(boolean("ShowHint", false));
    g->SetTag(integer("Tag", 0));
    g->SetCursor(static_cast<TCursor>(integer("Cursor", 0)));
    g->TCustomGrid::SetBorderStyle(static_cast<TBorderStyle>(member("BorderStyle", 1, 1)));
    g->SetCtl3D(boolean("Ctl3D", true));
    g->TCustomGrid::SetScrollBars(static_cast<TScrollStyle>(member("ScrollBars", 3, 3)));
    g->TCustomGrid::SetDefaultColWidth(std::clamp(integer("DefaultColWidth", 64), 0, 65535));
    g->TCustomGrid::SetDefaultRowHeight(std::clamp(integer("DefaultRowHeight", 18), 0, 65535));
    g->TCustomGrid::SetGridLineWidth(std::clamp(integer("GridLineWidth", 1), 0, 255));
    g->SetColor(integer("Color", static_cast<int>(clWindow)));
    g->TCustomGrid::SetFixedColor(integer("FixedColor", static_cast<int>(clBtnFace)));

    uint32_t options = static_cast<uint32_t>(integer("Options", static_cast<int>(0x0E8F8CDF)));
    if (WriterVersion == 0) {
        options |= pgoAutoIncreaseRowHeights | pgoAutoDecreaseRowHeights;
    }
    g->Options = options;
    TGridOptions base;
    const std::pair<uint32_t, TGridOption> mirrored[] = {
        {pgoRangeSelect, goRangeSelect},     {pgoRowSizing, goRowSizing},
        {pgoColSizing, goColSizing},         {pgoRowMoving, goRowMoving},
        {pgoColMoving, goColMoving},         {pgoRowSelect, goRowSelect},
        {pgoThumbTracking, goThumbTracking},
    };
    for (const auto& [option, baseOption] : mirrored) {
        if ((options & option) != 0) {
            base << baseOption;
        }
    }
    g->WriteFOptions(base);
    uint8_t editorOptions = static_cast<uint8_t>(integer("EditorOptions", 0xDF));
    if (WriterVersion < 23000) {
        if ((options & pgoAutoIncreaseRowHeights) != 0) {
            editorOptions |= eoAutoIncreaseRowHeight;
        }
        if ((options & pgoAutoDecreaseRowHeights) != 0) {
            editorOptions |= eoAutoDecreaseRowHeight;
        }
    }
    g->EditorOptions = editorOptions;
    g->EditControlOptions = static_cast<uint8_t>(integer("EditControlOptions", 0x1F));
    g->TabOptions = static_cast<uint8_t>(integer("TabOptions", 0));
    g->PrintOptions = static_cast<uint16_t>(integer("PrintOptions", 0x0FF4));
    g->LoadedEvents = static_cast<uint8_t>(integer("LoadedEvents", 0));
    g->WordWrap = boolean("WordWrap", true);
    g->HideSelection = boolean("HideSelection", false);
    g->EditColor = integer("EditColor", static_cast<int>(clWindow));
    g->EditFontColor = integer("EditFontColor", static_cast<int>(clWindowText));
    g->GridLineColor = integer("GridLineColor", 0xC0C0C0);
    g->FixedGridLineColor = integer("FixedGridLineColor", 0);
    g->ExportTag = ExportTag;
    g->SortDescending = boolean("SortDescending", false);
    g->SortIndicator = boolean("SortIndicator", false);
    g->sortOnDblClick_ = boolean("SortOnDblClick", false);
    g->sortOnClick_ = boolean("SortOnClick", false);
    g->control_->inplaceScrollBar = boolean("InplaceScrollBar", false);
    g->spreadsheetEnabled_ = boolean("SpreadsheetEnabled", true);
    g->sortColumn_ = integer("SortColumn", g->spreadsheetHeaders_ ? 1 : 0);
    g->SortIndicatorColor = integer("SortIndicatorColor", g->GetFixedColor());
    g->RTFMode = boolean("RTFMode", false);
    g->ButtonColor = integer("ButtonColor", static_cast<int>(clBtnFace));
    g->Format = ini->ReadWideString(grid, "Format", WideString(), Utf8Strings);
    const int alignment = integer("HorizontalAlignment", 0);
    g->HorizontalAlignment = alignment >= 0 && alignment <= 3
                                 ? static_cast<TZuroRovaHorizontalAlignment>(alignment)
                                 : haGeneral;
    g->EndEllipsis = boolean("EndEllipsis", true);
    const int style = integer("SpreadsheetStyle", g->SpreadsheetStyle);
    if (style == ssExcel2000 || style == ssExcelXP) {
        g->SpreadsheetStyle = static_cast<TZuroRovaSpreadsheetStyle>(style);
    }
    g->spreadsheetHeaders_ = boolean("SpreadsheetHeaders", false);
    g->SelectionColor = integer("SelectionColor", g->SelectionColor);
    g->SelectionFontColor = integer("SelectionFontColor", static_cast<int>(clWindowText));
    g->SpreadsheetOptions = static_cast<uint8_t>(integer("SpreadsheetOptions", 0x5F));
    uint8_t margins[4] = {
        static_cast<uint8_t>(integer("CellMargins.Left", 2)),
        static_cast<uint8_t>(integer("CellMargins.Top", 0)),
        static_cast<uint8_t>(integer("CellMargins.Right", 4)),
        static_cast<uint8_t>(integer("CellMargins.Bottom", 0)),
    };
    if (WriterVersion < 32100) {
        const int border = integer("BorderForText", 0);
        for (uint8_t& m : margins) {
            m = static_cast<uint8_t>(m + border);
        }
    }
    g->CellMargins.Left = margins[0];
    g->CellMargins.Top = margins[1];
    g->CellMargins.Right = margins[2];
    g->CellMargins.Bottom = margins[3];
    g->PrintToFitOptions->ShrinkToPagesWide =
        static_cast<uint8_t>(integer("PrintToFitOptions.ShrinkToPagesWide", 0));
    g->PrintToFitOptions->ShrinkToPagesTall =
        static_cast<uint8_t>(integer("PrintToFitOptions.ShrinkToPagesTall", 0));
    g->PrintToFitOptions->ExpandToPagesWide =
        static_cast<uint8_t>(integer("PrintToFitOptions.ExpandToPagesWide", 0));
    g->PrintToFitOptions->ExpandToPagesTall =
        static_cast<uint8_t>(integer("PrintToFitOptions.ExpandToPagesTall", 0));

    TFont font;
    font.SetName(ini->ReadString(grid, "Font.Name", "Arial"));
    font.SetSize(integer("Font.Size", 10));
    ReadFontRest(grid, "Font.", font);
    g->SetFont(&font);
    // The font-change handling compares with the loaded font from now on.
    g->appliedFont_->Assign(&font);

    g->PrintMargins->Left = ini->ReadFloat(grid, "PrintMargins.Left", 0.0);
    g->PrintMargins->Top = ini->ReadFloat(grid, "PrintMargins.Top", 0.0);
    g->PrintMargins->Right = ini->ReadFloat(grid, "PrintMargins.Right", 0.0);
    g->PrintMargins->Bottom = ini->ReadFloat(grid, "PrintMargins.Bottom", 0.0);
    ApplyPrintSettings();
}

void TZuroRovaIniReader::ReadFontRest(const char* section, const char* prefix, TFont& font) {
    const auto key = [&](const char* name) { return AnsiString(prefix) + name; };
    const int pitch = Ini->ReadInteger(section, key("Pitch"), font.GetPitch());
    if (pitch >= fpDefault && pitch <= fpFixed) {
        font.SetPitch(static_cast<TFontPitch>(pitch));
    }
    font.SetCharset(
        static_cast<uint8_t>(Ini->ReadInteger(section, key("Charset"), font.GetCharset())));
    font.SetStyle(
        StyleFromBits(Ini->ReadInteger(section, key("Style"), StyleBits(font.GetStyle()))));
    font.SetColor(Ini->ReadInteger(section, key("Color"), font.GetColor()));
}

void TZuroRovaIniReader::ApplyPrintSettings() {
    const char* const sections[2] = {"PrintHeader", "PrintFooter"};
    const char* const lineSections[2] = {"PrintHeader.Lines", "PrintFooter.Lines"};
    TZuroRovaPrintHeaderFooter* parts[2] = {Grid->PrintHeader.get(), Grid->PrintFooter.get()};
    for (int k = 0; k < 2; ++k) {
        TZuroRovaPrintHeaderFooter* part = parts[k];
        part->Distance = Ini->ReadFloat(sections[k], "Distance", 0.0);
        TFont font;
        font.Assign(Grid->GetFont());
        font.SetName(Ini->ReadString(sections[k], "Font.Name", Grid->GetFont()->GetName()));
        font.SetSize(Ini->ReadInteger(sections[k], "Font.Size", font.GetSize()));
        ReadFontRest(sections[k], "Font.", font);
        part->SetFont(&font);
        const int alignment = Ini->ReadInteger(sections[k], "Alignment", 0);
        part->Alignment =
            alignment >= 0 && alignment <= 2 ? static_cast<TAlignment>(alignment) : taLeftJustify;
    }
    for (int k = 0; k < 2; ++k) {
        TStringList lines;
        int index = 0;
        for (const AnsiString& line : Section(lineSections[k])) {
            // Each line loses its index's digits and the "=" after them.
            const int cut = AnsiString(index).Length() + 1;
            lines.Add(line.SubString(cut + 1, std::max(0, line.Length() - cut)));
            ++index;
        }
        parts[k]->SetLines(&lines);
    }
}

// ---------------------------------------------------------------------------
// The walk

bool TZuroRova::LoadFromIniFile(const AnsiString& fileName) {
    if (!FileExists(fileName)) {
        return false;
    }
    return DoLoadFromIniFile(fileName, nullptr);
}

bool TZuroRova::LoadFromIniStrings(TStrings* strings) {
    if (!strings) {
        return false;
    }
    return DoLoadFromIniFile(AnsiString(), strings);
}

bool TZuroRova::DoLoadFromIniFile(const AnsiString& fileName, TStrings* strings) {
    if (CheckEditorMode()) {
        return false;
    }
    std::unique_ptr<TZuroRovaIniFile> ini;
    try {
        ini = std::make_unique<TZuroRovaIniFile>(fileName, strings, false);
    } catch (...) {
        CheckAlwaysShowEditor();
        return false;
    }
    TZuroRovaIniReader load(this, ini.get(), !fileName.IsEmpty() && FileExists(fileName));

    LockUpdates();
    const bool windowLocked = HandleAllocated() && LockWindowUpdate(GetHandle()) != FALSE;
    GridFileLoading = true;
    IniLoading = true;
    std::exception_ptr failure;
    bool loaded = false;
    try {
        // What could fail is read first: a file that fails changes nothing.
        load.ReadVersion();
        load.ReadCounts();
        load.ChargeText();
        load.Check();

        // Cells leave the formula list before their rows and columns go.
        UsedCells.reset();
        UsedColumns->Clear();
        UsedRows->Clear();
        UsedCells = std::make_unique<TZuroRovaDualCollection>(this);

        load.ApplyGridKeys();
        load.ApplyColumnCount();
        load.ApplyColumns();
        load.ApplyRowCount();
        load.ApplyRows();
        load.ApplyCells();
        load.ApplyHiding();
        loaded = true;
    } catch (...) {
        failure = std::current_exception();
    }
    ini.reset();
    GridFileLoading = false;
    IniLoading = false;
    Initialize();
    CheckSelection();
    RecalculateFormulas(nullptr);
    UnlockUpdates();
    Invalidate();
    if (windowLocked) {
        LockWindowUpdate(nullptr);
    }
    CheckAlwaysShowEditor();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return loaded;
}
