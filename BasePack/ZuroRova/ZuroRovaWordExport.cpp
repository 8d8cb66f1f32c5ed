// The visible grid into a table of a new document of an outside word
// processor, driven by late-bound calls: the text goes across in one piece
// and becomes a table in one conversion, then column-wide formats through a
// selection, per cell what differs from its column, and the merged areas.

#include "ZuroRovaWordExport.h"
#include "ZuroRova_p.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace zurorova_detail;

namespace {

const char kProgId[] = "Word.Document";

// The application's enumeration values.
constexpr int kParagraphLeft = 0;
constexpr int kParagraphCenter = 1;
constexpr int kParagraphRight = 2;
constexpr int kCellTop = 0;
constexpr int kCellCenter = 1;
constexpr int kCellBottom = 3;
constexpr int kSeparateByTabs = 1;
constexpr int kFindContinue = 1;
constexpr int kReplaceAll = 2;
constexpr int kBorderLeft = -2;
constexpr int kBorderTop = -1;
constexpr int kBorderRight = -4;
constexpr int kBorderBottom = -3;
constexpr int kFieldCheckBox = 71;
constexpr int kStory = 6;
constexpr int kMove = 0;
constexpr int kNormalView = 1;
constexpr int kDoNotSave = 0;
// The first version that takes RGB colours.
constexpr int kRgbVersion = 9;

int Rgb(TColor color) {
    return static_cast<int>(ColorToRGB(color));
}

int ParagraphCode(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return kParagraphRight;
    case taCenter:
        return kParagraphCenter;
    default:
        return kParagraphLeft;
    }
}

int CellCode(TTextLayout layout) {
    switch (layout) {
    case tlCenter:
        return kCellCenter;
    case tlBottom:
        return kCellBottom;
    default:
        return kCellTop;
    }
}

// The leading decimal digits of a version text; 0 without any.
int LeadingInteger(const AnsiString& text) {
    int value = 0;
    for (int i = 1; i <= text.Length(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9' || value > 100000) {
            break;
        }
        value = value * 10 + (ch - '0');
    }
    return value;
}

// Rounds halves to even, as the conversions of the application's callers do.
int RoundPoints(double points) {
    return static_cast<int>(std::nearbyint(points));
}

// A colour as one of the application's sixteen palette indexes; 0 for any
// other.
int WordColorIndex(TColor color) {
    static const std::pair<int, int> palette[] = {
        {0x000000, 1},  {0xFF0000, 2},  {0xFFFF00, 3},  {0x00FF00, 4},
        {0xFF00FF, 5},  {0x0000FF, 6},  {0x00FFFF, 7},  {0xFFFFFF, 8},
        {0x800000, 9},  {0x808000, 10}, {0x008000, 11}, {0x800080, 12},
        {0x000080, 13}, {0x008080, 14}, {0x808080, 15}, {0xC0C0C0, 16}};
    const int rgb = Rgb(color);
    for (const auto& [value, index] : palette) {
        if (value == rgb) {
            return index;
        }
    }
    return 0;
}

// A border width in points as the application's line-width code.
int WordLineWidth(double points) {
    static const std::pair<double, int> codes[] = {{0.75, 6},  {1, 8},  {1.5, 12},
                                                   {2.25, 18}, {3, 24}, {4.5, 36}};
    for (const auto& [limit, code] : codes) {
        if (points <= limit) {
            return code;
        }
    }
    return 48;
}

} // namespace

struct TZuroRovaWordExport::TJob {
    TZuroRova& grid;
    const int mode;
    Variant doc;
    Variant app;
    Variant table;
    bool wasVisible = false;
    bool stop = false;
    int version = 0;
    int32_t step = 0;
    int32_t totalSteps = 0;
    int SH = 0;
    int R = 0;
    int C = 0;

    TJob(TZuroRova& g, int m) : grid(g), mode(m) {}

    void Step() {
        ++step;
        grid.ExportProgress(step, totalSteps, stop);
    }

    // A colour as the application's version takes it: a palette index
    // before version 9, else RGB.
    void PutColor(const Variant& object, const char* rgbMember, const char* indexMember,
                  TColor color) const {
        if (version < kRgbVersion) {
            object.OlePropertySet(indexMember, WordColorIndex(color));
        } else {
            object.OlePropertySet(rgbMember, Rgb(color));
        }
    }

    void PutFontColor(const Variant& font, TColor color) const {
        PutColor(font, "Color", "ColorIndex", color);
    }

    void PutShading(const Variant& shading, TColor color) const {
        PutColor(shading, "BackgroundPatternColor", "BackgroundPatternColorIndex", color);
    }

    // Obtains the document and the application; false, with the message
    // shown, when no document can be made.
    bool Obtain() {
        try {
            doc = CreateOleObject(kProgId);
        } catch (const Exception& e) {
            ShowMessage(e.Message);
            return false;
        } catch (const std::exception& e) {
            ShowMessage(e.what());
            return false;
        }
        return true;
    }

    void Open() {
        app = doc.OlePropertyGet("Application");
        version = LeadingInteger(app.OlePropertyGet("Version").AsString());
        wasVisible = app.OlePropertyGet("Visible").AsBool();
        if (wasVisible) {
            app.OlePropertySet("Visible", false);
        }
        const Variant options = app.OlePropertyGet("Options");
        options.OlePropertySet("CheckSpellingAsYouType", false);
        options.OlePropertySet("CheckGrammarAsYouType", false);
        options.OlePropertySet("Pagination", false);
        Step();
    }

    void DocumentFont() {
        const TFont& f = grid.GridFont();
        const Variant font = doc.OlePropertyGet("Range").OlePropertyGet("Font");
        font.OlePropertySet("Name", f.GetName());
        font.OlePropertySet("Size", f.GetSize());
        PutFontColor(font, f.GetColor());
        const TFontStyles style = f.GetStyle();
        const std::pair<TFontStyle, const char*> styles[] = {{fsBold, "Bold"},
                                                             {fsItalic, "Italic"},
                                                             {fsUnderline, "Underline"},
                                                             {fsStrikeOut, "StrikeThrough"}};
        for (const auto& [s, name] : styles) {
            if (style.Contains(s)) {
                font.OlePropertySet(name, true);
            }
        }
        Step();
    }

    // Every visible row from the first below the headings as a line of C
    // cells between tabs, each line ending in CR LF; a line break inside a
    // cell's text as the grid's export tag.
    WideString TabbedText() {
        const int colCount = grid.GetColCount();
        const int rowCount = grid.GetRowCount();
        std::u16string out;
        const std::u16string tag = WideString(grid.ExportTag).u16();
        const auto Tabs = [&](int count) {
            if (count > 0) {
                out.append(static_cast<std::size_t>(count), u'\t');
            }
        };
        const auto EndLine = [&](int col) {
            Tabs(colCount - 1 - col);
            out += u"\r\n";
        };
        TZuroRovaDualCollection& cells = *grid.UsedCells;
        if (cells.SortOrder != 2) {
            cells.SetSortOrder(2);
        }
        int line = SH;
        int col = SH;
        for (int i = 0; i < cells.Count(); ++i) {
            TZuroRovaCell* cell = cells.Cell(i);
            if (!cell->GetVisible()) {
                continue;
            }
            const int f = cell->GetStartCol();
            const int g = cell->GetStartRow();
            if (f < SH || g < SH) {
                continue;
            }
            if (g > line) {
                EndLine(col);
                col = SH;
                for (int k = line + 1; k < g; ++k) {
                    EndLine(SH);
                }
            }
            Tabs(f - col);
            const WideString plain = cell->GetPlainText();
            const std::u16string& text = plain.u16();
            for (std::size_t k = 0; k < text.size(); ++k) {
                if (text[k] == u'\r' && k + 1 < text.size() && text[k + 1] == u'\n') {
                    out += tag;
                    ++k;
                } else {
                    out += text[k];
                }
            }
            col = f;
            line = std::max(line, g);
        }
        EndLine(col);
        for (int k = line + 1; k < rowCount; ++k) {
            EndLine(SH);
        }
        return WideString(std::move(out));
    }

    void TextAndTable() {
        const WideString text = TabbedText();
        doc.OlePropertyGet("Range").OlePropertySet("Text", Variant::ByRef(Variant(text)));
        Step();
        if (stop) {
            return;
        }
        const Variant rows(R);
        const Variant cols(C);
        table = doc.OlePropertyGet("Range").OleFunction("ConvertToTable", kSeparateByTabs,
                                                        Variant::ByRef(rows), Variant::ByRef(cols));
        Step();
        if (stop) {
            return;
        }
        const WideString tag(grid.ExportTag);
        if (!tag.IsEmpty() && text.Pos(tag) != 0) {
            doc.OlePropertyGet("Range").OlePropertyGet("Find").OleFunction(
                "Execute", Variant::ByRef(Variant(tag)), true, false, false, false, false, true,
                kFindContinue, false, WideString(u"^p"), kReplaceAll);
        }
        Step();
        if (stop) {
            return;
        }
        try {
            const Variant width(RoundPoints(PixelsToPointsX(grid, grid.GetDefaultColWidth())));
            table.OlePropertyGet("Columns").OlePropertySet("Width", Variant::ByRef(width));
        } catch (const EOleError&) {
        }
        Step();
        if (stop) {
            return;
        }
        PutShading(table.OlePropertyGet("Range").OlePropertyGet("Shading"), grid.GetColor());
        Step();
        if (stop) {
            return;
        }
        // The table keeps the borders its conversion gives it: the grid's
        // line options do not reach them.
        Step();
    }

    static bool SameFont(const TFont& a, const TFont& b) {
        return a.GetName() == b.GetName() && a.GetSize() == b.GetSize() &&
               Rgb(a.GetColor()) == Rgb(b.GetColor()) && a.GetStyle() == b.GetStyle();
    }

    // Nine steps per table column: its width, vertical alignment, and
    // through a selection its paragraph alignment, font and shading where
    // they differ from the grid's.
    void ColumnPass() {
        const TFont& gridFont = grid.GridFont();
        Variant columns;
        for (int i = 1; i <= C && !stop; ++i) {
            TZuroRovaColumn* col = grid.GetCols(i + SH - 1);
            const TFont& font = col->CalcFont(false);
            const auto Item = [&] {
                if (columns.IsEmpty()) {
                    columns = table.OlePropertyGet("Columns");
                }
                return columns.OleFunction("Item", i);
            };
            const auto Sub = [&](auto&& body) {
                if (stop) {
                    return;
                }
                body();
                Step();
            };
            Sub([&] {
                if (col->GetWidth() != grid.GetDefaultColWidth()) {
                    const int w = std::max(11, RoundPoints(PixelsToPointsX(grid, col->GetWidth())));
                    Item().OlePropertySet("Width", w);
                }
            });
            Sub([&] {
                const TTextLayout layout = col->Normal.TextLayout;
                if (layout != tlTop) {
                    Item().OlePropertyGet("Cells").OlePropertySet("VerticalAlignment",
                                                                  CellCode(layout));
                }
            });
            const TZuroRovaHorizontalAlignment align = col->GetHorizontalAlignment(false);
            const bool plain = (align == haGeneral || align == haLeft) &&
                               SameFont(font, gridFont) &&
                               Rgb(col->GetColor(false)) == Rgb(grid.GetColor());
            Variant selection;
            Sub([&] {
                if (!plain) {
                    Item().OleProcedure("Select");
                    selection = app.OlePropertyGet("Selection");
                }
            });
            Variant selFont;
            const auto SelFont = [&]() -> const Variant& {
                if (selFont.IsEmpty()) {
                    selFont = selection.OlePropertyGet("Font");
                }
                return selFont;
            };
            Sub([&] {
                if (!plain && (align == haCenter || align == haRight)) {
                    selection.OlePropertyGet("Paragraphs")
                        .OlePropertySet("Alignment",
                                        align == haCenter ? kParagraphCenter : kParagraphRight);
                }
            });
            Sub([&] {
                if (!plain && !(font.GetName() == gridFont.GetName())) {
                    SelFont().OlePropertySet("Name", font.GetName());
                }
            });
            Sub([&] {
                if (!plain && font.GetSize() != gridFont.GetSize()) {
                    SelFont().OlePropertySet("Size", font.GetSize());
                }
            });
            Sub([&] {
                if (!plain && Rgb(font.GetColor()) != Rgb(gridFont.GetColor())) {
                    PutFontColor(SelFont(), font.GetColor());
                }
            });
            Sub([&] {
                if (plain) {
                    return;
                }
                const TFontStyles a = font.GetStyle();
                const TFontStyles b = gridFont.GetStyle();
                if (a.Contains(fsBold) != b.Contains(fsBold)) {
                    SelFont().OlePropertySet("Bold", a.Contains(fsBold));
                }
                Variant rangeFont;
                const std::pair<TFontStyle, const char*> styles[] = {
                    {fsItalic, "Italic"},
                    {fsUnderline, "Underline"},
                    {fsStrikeOut, "StrikeThrough"}};
                for (const auto& [style, name] : styles) {
                    if (a.Contains(style) != b.Contains(style)) {
                        if (rangeFont.IsEmpty()) {
                            rangeFont = selection.OlePropertyGet("Range").OlePropertyGet("Font");
                        }
                        rangeFont.OlePropertySet(name, a.Contains(style));
                    }
                }
            });
            Sub([&] {
                if (!plain && Rgb(col->GetColor(false)) != Rgb(grid.GetColor())) {
                    PutShading(selection.OlePropertyGet("Range").OlePropertyGet("Shading"),
                               col->GetColor(false));
                }
            });
        }
    }

    // The border of a table cell from the grid cell's outer border; a line
    // width the application refuses is left as it is.
    void CellBorders(const Variant& w, TZuroRovaCell* cell) const {
        const TZuroRovaCellOuterBorder* border = cell->ReadFOuterBorder();
        if (border == nullptr) {
            return;
        }
        const Variant borders = w.OlePropertyGet("Borders");
        const auto LineWidth = [&](const Variant& object, const char* member, int pixels) {
            try {
                object.OlePropertySet(member, WordLineWidth(PixelsToPointsX(grid, pixels)));
            } catch (const EOleError&) {
            }
        };
        if (border->GetWidth() != 0 && border->GetColor() != clNone) {
            PutColor(borders, "OutsideColor", "OutsideColorIndex", border->GetColor());
            LineWidth(borders, "OutsideLineWidth", border->GetWidth());
            return;
        }
        struct Side {
            int item;
            int width;
            TColor color;
        };
        const Side sides[] = {
            {kBorderLeft, border->GetWidthLeft(), border->EffectiveColorLeft()},
            {kBorderTop, border->GetWidthTop(), border->EffectiveColorTop()},
            {kBorderRight, border->GetWidthRight(), border->EffectiveColorRight()},
            {kBorderBottom, border->GetWidthBottom(), border->EffectiveColorBottom()}};
        for (const Side& s : sides) {
            if (s.width == 0) {
                continue;
            }
            const Variant item = borders.OleFunction("Item", s.item);
            PutColor(item, "Color", "ColorIndex", s.color);
            LineWidth(item, "LineWidth", s.width);
        }
    }

    static bool HasOuterBorder(const TZuroRovaCell* cell) {
        const TZuroRovaCellOuterBorder* b = cell->ReadFOuterBorder();
        return b != nullptr && (b->GetWidthLeft() != 0 || b->GetWidthTop() != 0 ||
                                b->GetWidthRight() != 0 || b->GetWidthBottom() != 0);
    }

    // One grid cell into table cell (r, c): what differs from its column,
    // its border, picture and check box. The table cell and its range,
    // paragraphs and font are asked for once, when first needed.
    void ExportCell(TZuroRovaCell* cell, TZuroRovaColumn* col, int c, int r) {
        Variant w;
        Variant range;
        Variant paragraphs;
        Variant font;
        const auto W = [&]() -> const Variant& {
            if (w.IsEmpty()) {
                w = table.OleFunction("Cell", r, c);
            }
            return w;
        };
        const auto Range = [&]() -> const Variant& {
            if (range.IsEmpty()) {
                range = W().OlePropertyGet("Range");
            }
            return range;
        };
        const auto Paragraphs = [&]() -> const Variant& {
            if (paragraphs.IsEmpty()) {
                paragraphs = Range().OlePropertyGet("Paragraphs");
            }
            return paragraphs;
        };
        const auto Font = [&]() -> const Variant& {
            if (font.IsEmpty()) {
                font = Range().OlePropertyGet("Font");
            }
            return font;
        };

        const TAlignment align = cell->GetTextAlignment();
        if (align != taLeftJustify) {
            Paragraphs().OlePropertySet("Alignment", ParagraphCode(align));
        }
        const TTextLayout layout = cell->GetTextLayout();
        if (layout != col->Normal.TextLayout) {
            W().OlePropertySet("VerticalAlignment", Variant::ByRef(Variant(CellCode(layout))));
        }

        TFont drawn;
        drawn.Assign(&cell->CalcFont());
        TColor color = cell->GetColor();
        TGridDrawState state;
        if (cell->GetFixed()) {
            state << gdFixed;
        }
        grid.GetDrawState(cell->GetStartCol(), cell->GetStartRow(), state, color, &drawn);
        const TFont& colFont = col->CalcFont(false);
        if (!(drawn.GetName() == colFont.GetName())) {
            Font().OlePropertySet("Name", drawn.GetName());
        }
        if (Rgb(drawn.GetColor()) != Rgb(colFont.GetColor())) {
            PutFontColor(Font(), drawn.GetColor());
        }
        if (drawn.GetSize() != colFont.GetSize()) {
            Font().OlePropertySet("Size", drawn.GetSize());
        }
        const TFontStyles a = drawn.GetStyle();
        const TFontStyles b = colFont.GetStyle();
        const std::pair<TFontStyle, const char*> styles[] = {{fsBold, "Bold"},
                                                             {fsItalic, "Italic"},
                                                             {fsUnderline, "Underline"},
                                                             {fsStrikeOut, "StrikeThrough"}};
        for (const auto& [style, name] : styles) {
            if (a.Contains(style) != b.Contains(style)) {
                Font().OlePropertySet(name, a.Contains(style));
            }
        }
        if (Rgb(color) != Rgb(col->GetColor(false))) {
            PutShading(Range().OlePropertyGet("Shading"), color);
        }
        if (!cell->GetMerged() && HasOuterBorder(cell)) {
            CellBorders(W(), cell);
        }

        const TPicture* picture = cell->ReadFPicture();
        TGraphic* graphic = picture != nullptr ? picture->GetGraphic() : nullptr;
        if (graphic != nullptr && dynamic_cast<TIcon*>(graphic) == nullptr) {
            const bool textEmpty = cell->GetPlainText().IsEmpty();
            const TAlignment gAlign = cell->GetGraphicAlignment();
            const TTextLayout gLayout = cell->GetGraphicLayout();
            const AnsiString temp = MakeTempFileName();
            try {
                graphic->SaveToFile(temp);
                const Variant shapes = doc.OlePropertyGet("InlineShapes");
                const auto Add = [&](const Variant& where) {
                    return shapes.OleFunction("AddPicture", Variant::ByRef(Variant(temp)), false,
                                              true, where);
                };
                const auto AtCellEnd = [&] {
                    const int p = W().OlePropertyGet("Range").OlePropertyGet("End").AsInt() - 1;
                    return doc.OleFunction("Range", p, p);
                };
                Variant shape;
                if (gAlign == taRightJustify && align != taRightJustify && gLayout == layout) {
                    shape = Add(AtCellEnd());
                    if (textEmpty) {
                        Paragraphs().OlePropertySet("Alignment", ParagraphCode(gAlign));
                    }
                } else if (gLayout == tlTop && layout == tlBottom && !textEmpty) {
                    Range().OleProcedure("InsertParagraphBefore");
                    shape = Add(W().OlePropertyGet("Range"));
                    Paragraphs().OlePropertyGet("First").OlePropertySet("Alignment",
                                                                        ParagraphCode(gAlign));
                } else if (gLayout == tlBottom && layout == tlTop && !textEmpty) {
                    Range().OleProcedure("InsertParagraphAfter");
                    shape = Add(AtCellEnd());
                    Paragraphs().OlePropertyGet("Last").OlePropertySet("Alignment",
                                                                       ParagraphCode(gAlign));
                } else {
                    shape = Add(W().OlePropertyGet("Range"));
                    if (textEmpty) {
                        Paragraphs().OlePropertySet("Alignment", ParagraphCode(gAlign));
                        W().OlePropertySet("VerticalAlignment",
                                           Variant::ByRef(Variant(CellCode(gLayout))));
                    }
                }
                shape.OlePropertySet("Height", Variant::FromSingle(static_cast<float>(
                                                   PixelsToPointsY(grid, graphic->GetHeight()))));
                shape.OlePropertySet("Width", Variant::FromSingle(static_cast<float>(
                                                  PixelsToPointsX(grid, graphic->GetWidth()))));
            } catch (...) {
                std::remove(temp.c_str());
                throw;
            }
            std::remove(temp.c_str());
        }

        if (cell->GetCheckBox()) {
            const int s = Range().OlePropertyGet("Start").AsInt();
            const Variant field =
                doc.OlePropertyGet("FormFields")
                    .OleFunction("Add", doc.OleFunction("Range", s, s), kFieldCheckBox);
            field.OlePropertyGet("CheckBox").OlePropertySet("Value", cell->GetCheckBoxChecked());
            Paragraphs().OlePropertySet("Alignment", ParagraphCode(cell->GetCheckBoxAlignment()));
        }
    }

    // One step per grid column. A cell goes across once, at its first
    // visible position: the other positions a merged cell covers become
    // part of that table cell when the areas merge.
    void CellPass() {
        for (int k = SH; k < grid.GetColCount() && !stop; ++k) {
            TZuroRovaColumn* col = grid.GetCols(k);
            for (int v = SH; v < grid.GetRowCount(); ++v) {
                TZuroRovaCell* cell = grid.GetCells(k, v);
                const int startRow = cell->GetStartRow();
                if (startRow >= SH && cell->GetStartCol() == k && startRow == v) {
                    ExportCell(cell, col, k - SH + 1, startRow - SH + 1);
                }
            }
            Step();
        }
    }

    // The grid's merged cells whose visible part spans more than one table
    // cell become merged table cells, keeping the first cell's paragraph
    // alignment.
    void Merges() {
        std::vector<std::pair<Variant, Variant>> pairs;
        std::vector<TZuroRovaCell*> list;
        TZuroRovaDualCollection& cells = *grid.UsedCells;
        for (int i = 0; i < cells.Count(); ++i) {
            TZuroRovaCell* cell = cells.Cell(i);
            if (SH == 1 && (cell->GetAbsoluteRow() == 0 || cell->GetAbsoluteCol() == 0)) {
                continue;
            }
            const int r1 = cell->GetStartRow();
            const int c1 = cell->GetStartCol();
            const int r2 = cell->GetEndRow();
            const int c2 = cell->GetEndCol();
            if (r1 == r2 && c1 == c2) {
                continue;
            }
            if (r1 < SH || c1 < SH) {
                continue;
            }
            Variant first = table.OleFunction("Cell", r1 - SH + 1, c1 - SH + 1);
            Variant last = table.OleFunction("Cell", r2 - SH + 1, c2 - SH + 1);
            pairs.emplace_back(std::move(first), std::move(last));
            list.push_back(cell);
        }
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            Variant& first = pairs[i].first;
            const Variant a = first.OlePropertyGet("Range")
                                  .OlePropertyGet("Paragraphs")
                                  .OlePropertyGet("Alignment");
            first.OleProcedure("Merge", pairs[i].second);
            pairs[i].second = Unassigned;
            first.OlePropertyGet("Range")
                .OlePropertyGet("Paragraphs")
                .OlePropertySet("Alignment", a);
            if (HasOuterBorder(list[i])) {
                CellBorders(first, list[i]);
            }
            first = Unassigned;
        }
        Step();
    }

    static AnsiString SavePath(const AnsiString& fileName) {
        if (fileName.Pos("/") != 0) {
            return fileName;
        }
        return ExtractFilePath(ParamStr(0)) + fileName;
    }

    void CloseUnsaved() { doc.OleProcedure("Close", kDoNotSave, EmptyParam, EmptyParam); }

    void Finish(const AnsiString& fileName, int32_t fileFormat) {
        if (stop) {
            table = Unassigned;
            CloseUnsaved();
            if (wasVisible) {
                app.OlePropertySet("Visible", true);
            }
            return;
        }
        if (step != totalSteps) {
            AssertionFailure("every export step was counted");
        }
        app.OlePropertyGet("Selection").OleProcedure("HomeKey", kStory, kMove);
        app.OlePropertyGet("ActiveWindow")
            .OlePropertyGet("View")
            .OlePropertySet("Type", kNormalView);
        if (mode == 0) {
            table = Unassigned;
            app.OlePropertySet("Visible", true);
            app.OleProcedure("Activate");
        } else if (mode == 1) {
            table = Unassigned;
            const Variant path(WideString(SavePath(fileName)));
            const Variant format(fileFormat);
            doc.OleProcedure("SaveAs", Variant::ByRef(path), Variant::ByRef(format));
            doc.OleProcedure("Close");
            if (wasVisible) {
                app.OlePropertySet("Visible", true);
            }
        } else {
            table.OlePropertyGet("Range").OleProcedure("Copy");
            table = Unassigned;
            CloseUnsaved();
            if (wasVisible) {
                app.OlePropertySet("Visible", true);
            }
        }
    }

    // After a failure: the document closes unsaved and the application is
    // shown again when it was; failures of either are ignored.
    void Abandon() noexcept {
        table = Unassigned;
        try {
            CloseUnsaved();
        } catch (...) {
        }
        try {
            if (wasVisible) {
                app.OlePropertySet("Visible", true);
            }
        } catch (...) {
        }
    }

    bool Run(const AnsiString& fileName, int32_t fileFormat) {
        if (!Obtain()) {
            return false;
        }
        try {
            SH = grid.GetSpreadsheetHeaders() ? 1 : 0;
            R = grid.GetRowCount() - SH;
            C = grid.GetColCount() - SH;
            totalSteps = static_cast<int32_t>(std::min<int64_t>(10LL * C + 9, INT32_MAX));
            Open();
            if (!stop) {
                DocumentFont();
            }
            if (!stop) {
                TextAndTable();
            }
            if (!stop) {
                ColumnPass();
            }
            if (!stop) {
                CellPass();
            }
            if (!stop) {
                Merges();
            }
            Finish(fileName, fileFormat);
            return !stop;
        } catch (...) {
            Abandon();
            return false;
        }
    }
};

bool TZuroRovaWordExport::Export(TZuroRova& grid, int mode, const AnsiString& fileName,
                                 int32_t fileFormat) {
    CoInitialize(nullptr);
    bool result = false;
    {
        TJob run(grid, mode);
        result = run.Run(fileName, fileFormat);
        run.table = Unassigned;
        run.app = Unassigned;
        run.doc = Unassigned;
    }
    CoUninitialize();
    return result;
}

bool TZuroRova::DoExportToWord(int mode, const AnsiString& fileName, int32_t fileFormat) {
    return TZuroRovaWordExport::Export(*this, mode, fileName, fileFormat);
}

bool TZuroRova::ExportToWord() {
    return zurorova_detail::ExportOutsideEditor(
        *this, [this] { return DoExportToWord(0, AnsiString(), 0); });
}

bool TZuroRova::ExportToWordClipboard() {
    return zurorova_detail::ExportOutsideEditor(
        *this, [this] { return DoExportToWord(2, AnsiString(), 0); });
}

bool TZuroRova::ExportToWordFile(const AnsiString& fileName, int32_t fileFormat) {
    return zurorova_detail::ExportOutsideEditor(
        *this, [&] { return DoExportToWord(1, fileName, fileFormat); });
}
