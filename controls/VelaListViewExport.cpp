// The list view's exports: HTML, XML, fixed-width text, CSV, its own line
// file and its stream. Text lines end in CR LF.

#include "controls/VelaListView.h"

#include "controls/ListViewUtils.h"
#include "controls/VelaListView_p.h"
#include "controls/VelaRichEdit.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace vela_listview;

namespace {

constexpr const char* kCrLf = "\r\n";
// What a cell's colours are set to before OnDrawItemProp: a colour still
// holding it was left alone and is not written.
constexpr TColor kUnsetColor = 0x7FFFFFFF;

void Line(std::string& out, const AnsiString& text) {
    out += text.std_str();
    out += kCrLf;
}

// Six upper-case hexadecimal digits, red first.
std::string HtmlColor(TColor color) {
    const COLORREF rgb = ColorToRGB(color);
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", static_cast<unsigned>(rgb & 0xFF),
                  static_cast<unsigned>((rgb >> 8) & 0xFF),
                  static_cast<unsigned>((rgb >> 16) & 0xFF));
    return text;
}

std::string HtmlAlign(TAlignment alignment) {
    switch (alignment) {
    case taRightJustify:
        return " align=\"right\"";
    case taCenter:
        return " align=\"center\"";
    default:
        return "";
    }
}

// A header or footer file, line by line; only a regular file that can be
// read, so that a named device or pipe cannot stall the export.
void CopyFileLines(const AnsiString& name, std::string& out) {
    if (name.IsEmpty() || !FileExists(name)) {
        return;
    }
    TStringList lines;
    try {
        lines.LoadFromFile(name);
    } catch (const EStreamError&) {
        return;
    }
    for (int i = 0; i < lines.Count(); ++i) {
        Line(out, lines.Get(i));
    }
}

// The link of a cell with a scheme: the whole text with URLFull, else what
// follows the scheme.
AnsiString HtmlLink(const AnsiString& text, bool full) {
    AnsiString shown = text;
    if (!full) {
        const int scheme = text.Pos("://");
        if (scheme > 0) {
            shown = text.SubString(scheme + 3, 255);
        } else {
            shown = text.SubString(text.Pos("mailto:") + 7, 255);
        }
    }
    return "<A HREF=" + text + ">" + shown + "</A>";
}

std::string XmlEscape(const AnsiString& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text.view()) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A CSV field that holds the delimiter, a double quote or a line break goes
// in double quotes with its quotes doubled, so that the reader gets it back.
std::string CsvField(const AnsiString& text, char delimiter) {
    const std::string_view s = text.view();
    if (s.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string_view::npos) {
        return std::string(s);
    }
    std::string out = "\"";
    for (char c : s) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

// One cell of a fixed-width line, width + 1 characters: right-aligned texts
// get blanks in front up to the width, centred ones a blank on each side at
// a time until they reach it, then blanks follow.
std::string FixedCell(const AnsiString& text, TAlignment alignment, int width) {
    std::string s = text.std_str();
    const auto w = static_cast<std::size_t>(width);
    if (alignment == taRightJustify && s.size() < w) {
        s.insert(0, w - s.size(), ' ');
    } else if (alignment == taCenter) {
        while (s.size() < w) {
            s = " " + s + " ";
        }
    }
    if (s.size() < w + 1) {
        s.append(w + 1 - s.size(), ' ');
    }
    return s;
}

// The lines of a cell, split at CR (an LF right after it belongs to the
// break).
std::vector<AnsiString> CellLines(AnsiString text) {
    std::vector<AnsiString> lines;
    lines.push_back(GetNextLine(text, true));
    while (!text.IsEmpty()) {
        lines.push_back(GetNextLine(text, true));
    }
    return lines;
}

// The columns of an item that may hold text: its caption and its
// sub-items, so that an empty row costs a save nothing per column.
int FilledPlaces(TListItem* item, int columns) {
    return std::min(columns, item->GetSubItems()->Count() + 1);
}

} // namespace

namespace vela_listview {

AnsiString CellText(TListItem* item, int col) {
    if (col <= 0) {
        return item->GetCaption();
    }
    TStrings* sub = item->GetSubItems();
    return col - 1 < sub->Count() ? sub->Get(col - 1) : AnsiString();
}

void WriteFileBytes(const AnsiString& name, const std::string& bytes) {
    TFileStream file(name, fmCreate);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        file.WriteBuffer(bytes.data() + done, chunk);
        done += static_cast<std::size_t>(chunk);
    }
}

AnsiString ColumnLetters(int column) {
    std::string letters;
    while (column > 0) {
        --column;
        letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
        column /= 26;
    }
    return letters;
}

TBusyCursor::TBusyCursor() : old_(Screen->GetCursor()) {
    Screen->SetCursor(crHourGlass);
}

TBusyCursor::~TBusyCursor() {
    Screen->SetCursor(old_);
}

} // namespace vela_listview

// ---------------------------------------------------------------------------
// HTML

// The text a cell exports: a rich-text cell as its plain text.
static AnsiString ExportText(TVelaListView* view, int item, int col, const AnsiString& text) {
    if (text.view().substr(0, 2) != "{\\") {
        return text;
    }
    TVelaRichEdit* rich = view->GetRichEdit();
    if (rich == nullptr) {
        return text;
    }
    view->ItemToRich(item, col - 1, rich);
    return rich->GetText();
}

void TVelaListView::SaveToHTML(const AnsiString& name) {
    TListColumns* columns = GetColumns();
    TListItems* items = GetItems();
    if (columns->GetCount() == 0 || items->GetCount() == 0) {
        return;
    }
    const THTMLSettings* html = htmlSettings_.get();
    std::string out;
    CopyFileLines(html->GetHeaderFile(), out);
    if (!html->GetPrefixTag().IsEmpty()) {
        Line(out, html->GetPrefixTag());
    }
    Line(out, "<table border=\"" + IntToStr(html->GetBorderSize()) + "\" cellspacing=\"" +
                  IntToStr(html->GetCellSpacing()) + "\" width=\"" + IntToStr(html->GetWidth()) +
                  "%\">");
    Line(out, "<tr>");
    const std::string headerColor =
        html->GetSaveColor() ? " BGCOLOR=\"#" + HtmlColor(clActiveBorder) + "\"" : "";
    for (int c = 0; c < columns->GetCount(); ++c) {
        const TListColumn* column = columns->GetItem(c);
        const AnsiString caption =
            column->GetCaption().IsEmpty() ? AnsiString("<BR>") : column->GetCaption();
        Line(out, "<td nowrap" + HtmlAlign(column->GetAlignment()) + headerColor + "><B>" +
                      caption + "</B></td>");
    }
    Line(out, "</tr>");

    TBrush brush;
    TFont font;
    for (int i = 0; i < items->GetCount(); ++i) {
        TListItem* item = items->GetItem(i);
        Line(out, "<tr>");
        const int cellCount = item->GetSubItems()->Count() > 0 ? columns->GetCount() : 1;
        for (int c = 0; c < cellCount; ++c) {
            const AnsiString raw = CellText(item, c);
            AnsiString text = ExportText(this, i, c, raw);
            if (urlShow_ && text.Pos("</") == 0 &&
                (text.Pos("://") > 0 || text.Pos("mailto:") > 0)) {
                text = HtmlLink(text, urlFull_);
            }
            const bool empty = text.IsEmpty();
            if (empty) {
                text = c == 0 ? "<br>" : "<BR>";
            }
            brush.SetColor(kUnsetColor);
            font.SetColor(kUnsetColor);
            font.SetStyle(TFontStyles());
            QueryDrawProp(i, c - 1, TOwnerDrawState(), &brush, &font, raw);
            std::string cell = "<td nowrap";
            if (c == 0 || !empty) {
                cell += HtmlAlign(columns->GetItem(c)->GetAlignment());
            }
            std::string open;
            std::string close;
            if (html->GetSaveColor()) {
                if (brush.GetColor() != kUnsetColor) {
                    cell += " BGCOLOR=\"#" + HtmlColor(brush.GetColor()) + "\"";
                }
                if (font.GetColor() != kUnsetColor) {
                    open = "<font color=\"#" + HtmlColor(font.GetColor()) + "\">";
                    close = "</font>";
                }
            }
            if (html->GetSaveFonts()) {
                const TFontStyles style = font.GetStyle();
                const bool bold = style.Contains(fsBold);
                const bool italic = style.Contains(fsItalic);
                const bool underline = style.Contains(fsUnderline);
                open += std::string(bold ? "<B>" : "") + (italic ? "<I>" : "") +
                        (underline ? "<U>" : "");
                close = std::string(underline ? "</U>" : "") + (italic ? "</I>" : "") +
                        (bold ? "</B>" : "") + close;
            }
            Line(out, cell + ">" + open + text.std_str() + close + "</td>");
        }
        Line(out, "</tr>");
    }
    Line(out, "</table><p>");
    if (!html->GetSuffixTag().IsEmpty()) {
        Line(out, html->GetSuffixTag());
    }
    CopyFileLines(html->GetFooterFile(), out);
    try {
        WriteFileBytes(name, out);
    } catch (const EStreamError&) {
        throw EVelaListViewError("File " + name + " not found");
    }
}

// ---------------------------------------------------------------------------
// XML

void TVelaListView::SaveToXML(const AnsiString& name, const AnsiString& listTag,
                              const AnsiString& recordTag, TStrings* fieldNames) {
    const int columns = GetColumns()->GetCount();
    std::vector<std::string> fields;
    for (int c = 0; c < columns; ++c) {
        fields.push_back(fieldNames != nullptr && c < fieldNames->Count()
                             ? fieldNames->Get(c).std_str()
                             : "FIELD" + std::to_string(c));
    }
    std::string out;
    Line(out, "<?xml version=\"1.0\"?>");
    Line(out, "<" + listTag + ">");
    for (int i = 0; i < GetItems()->GetCount(); ++i) {
        TListItem* item = GetItems()->GetItem(i);
        Line(out, "<" + recordTag + ">");
        for (int c = 0; c < columns; ++c) {
            Line(out,
                 "<" + fields[c] + ">" + XmlEscape(CellText(item, c)) + "</" + fields[c] + ">");
        }
        Line(out, "</" + recordTag + ">");
    }
    Line(out, "</" + listTag + ">");
    try {
        WriteFileBytes(name, out);
    } catch (const EStreamError&) {
        throw EVelaListViewError("Cannot create file " + name);
    }
}

// ---------------------------------------------------------------------------
// Fixed-width text

void TVelaListView::SaveToAscii(const AnsiString& name) {
    TBusyCursor busy;
    TListItems* items = GetItems();
    const int columns = GetColumns()->GetCount();
    std::vector<int> widths(static_cast<std::size_t>(columns), 0);
    std::vector<TAlignment> alignments;
    for (int c = 0; c < columns; ++c) {
        alignments.push_back(GetColumns()->GetItem(c)->GetAlignment());
        for (int i = 0; i < items->GetCount(); ++i) {
            widths[c] = std::max(widths[c], CellText(items->GetItem(i), c).Length());
        }
    }
    std::string out;
    std::vector<std::vector<AnsiString>> cells(static_cast<std::size_t>(columns));
    for (int i = 0; i < items->GetCount(); ++i) {
        std::size_t lineCount = 1;
        std::string first;
        for (int c = 0; c < columns; ++c) {
            cells[c] = CellLines(CellText(items->GetItem(i), c));
            lineCount = std::max(lineCount, cells[c].size());
            first += FixedCell(cells[c][0], alignments[c], widths[c]);
        }
        Line(out, first);
        // Further lines of multi-line cells, each under its cell.
        for (std::size_t k = 1; k < lineCount; ++k) {
            std::string more;
            std::size_t start = 0;
            for (int c = 0; c < columns; ++c) {
                if (k < cells[c].size()) {
                    more.append(start - more.size(), ' ');
                    more += FixedCell(cells[c][k], alignments[c], widths[c]);
                }
                start += static_cast<std::size_t>(widths[c]) + 1;
            }
            Line(out, more);
        }
    }
    WriteFileBytes(name, out);
}

// ---------------------------------------------------------------------------
// CSV

void TVelaListView::SaveToCSV(const AnsiString& name) {
    TListItems* items = GetItems();
    const int columns = GetColumns()->GetCount();
    if (columns == 0 || items->GetCount() == 0) {
        return;
    }
    const char delimiter = delimiter_ != 0 ? delimiter_ : ',';
    std::string out;
    if (saveHeader_) {
        std::string header;
        for (int c = 0; c < columns; ++c) {
            if (c > 0) {
                header += delimiter;
            }
            header += CsvField(GetColumns()->GetItem(c)->GetCaption(), delimiter);
        }
        Line(out, header);
    }
    for (int i = 0; i < items->GetCount(); ++i) {
        TListItem* item = items->GetItem(i);
        std::string line = CsvField(item->GetCaption(), delimiter);
        TStrings* sub = item->GetSubItems();
        for (int c = 0; c < columns && c < sub->Count(); ++c) {
            line += delimiter;
            line += CsvField(sub->Get(c), delimiter);
        }
        Line(out, line);
    }
    WriteFileBytes(name, out);
}

// ---------------------------------------------------------------------------
// The line file: the counts, the widths, the captions with SaveHeader and
// every cell that holds text, each with its image, texts on one line. The
// counts carry the empty rows, which take no line: the read makes every
// item they declare.

void TVelaListView::SaveToFile(const AnsiString& name) {
    TListItems* items = GetItems();
    TListColumns* columns = GetColumns();
    std::string out;
    Line(out, IntToStr(columns->GetCount()) + "," + IntToStr(items->GetCount()));
    for (int c = 0; c < columns->GetCount(); ++c) {
        Line(out, "cw " + IntToStr(c) + "," + IntToStr(columns->GetItem(c)->GetWidth()));
    }
    const int firstRow = saveHeader_ ? 1 : 0;
    if (saveHeader_) {
        for (int c = 0; c < columns->GetCount(); ++c) {
            const AnsiString& caption = columns->GetItem(c)->GetCaption();
            if (!caption.IsEmpty()) {
                Line(out, IntToStr(c) + ",0," + LfToFile(caption));
            }
        }
    }
    for (int i = 0; i < items->GetCount(); ++i) {
        TListItem* item = items->GetItem(i);
        for (int c = 0; c < FilledPlaces(item, columns->GetCount()); ++c) {
            const AnsiString text = CellText(item, c);
            if (text.IsEmpty()) {
                continue;
            }
            const int image = c == 0 ? item->GetImageIndex() : GetSubItemImage(i, c - 1);
            Line(out, IntToStr(c) + "," + IntToStr(i + firstRow) + "," + IntToStr(image) + "," +
                          LfToFile(text));
        }
    }
    WriteFileBytes(name, out);
}

// ---------------------------------------------------------------------------
// The stream: the counts (the caption row included), then the captions with
// text as row 0 and the cells with text of the item rows from 1, in the
// places the line file names; empty rows and columns only in the counts.

void TVelaListView::SaveToStream(TStream* stream) {
    TListItems* items = GetItems();
    TListColumns* columns = GetColumns();
    std::string out;
    Line(out, IntToStr(columns->GetCount()) + "," + IntToStr(items->GetCount() + 1));
    for (int c = 0; c < columns->GetCount(); ++c) {
        const AnsiString& caption = columns->GetItem(c)->GetCaption();
        if (!caption.IsEmpty()) {
            Line(out, IntToStr(c) + ",0," + LfToFile(caption));
        }
    }
    for (int i = 0; i < items->GetCount(); ++i) {
        TListItem* item = items->GetItem(i);
        for (int c = 0; c < FilledPlaces(item, columns->GetCount()); ++c) {
            const AnsiString text = CellText(item, c);
            if (!text.IsEmpty()) {
                Line(out, IntToStr(c) + "," + IntToStr(i + 1) + "," + LfToFile(text));
            }
        }
    }
    std::size_t done = 0;
    while (done < out.size()) {
        const int chunk = static_cast<int>(std::min<std::size_t>(out.size() - done, 1 << 20));
        stream->WriteBuffer(out.data() + done, chunk);
        done += static_cast<std::size_t>(chunk);
    }
}
