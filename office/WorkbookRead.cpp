// Reading workbooks: .xlsx and .ods from their zip archives through the
// project's XML parser, .xls through its own reader. A file read is outside
// input: an entry too large unpacked, XML nested too deep, a count or a
// position beyond what the file can hold raise EOleException before anything
// of the file reaches a workbook.

#include "office/Workbook_p.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf8.h"
#include "xml/RiVEVDocument.h"
#include "xml/RiVEVElement.h"
#include "xml/RiVEVParser.h"
#include "xml/RvCharacterData.h"

#include <freexl.h>
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace office {

namespace {

// An entry unpacks to at most this many bytes.
constexpr zip_uint64_t kMaxEntryBytes = 256ull << 20;
// Elements nest at most this deep.
constexpr int kMaxDepth = 256;
// Cells with content a sheet may hold.
constexpr std::size_t kMaxCells = 16777216;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

[[noreturn]] void Bad(const std::string& message) {
    throw EOleException(AnsiString("the workbook cannot be read: " + message));
}

std::string Narrow(const WideString& text) {
    return Utf8EncodeWide(text).c_str();
}

class TZip {
public:
    explicit TZip(const std::string& path) {
        int error = 0;
        zip_ = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!zip_)
            Bad("not a zip archive");
    }
    ~TZip() {
        if (zip_)
            zip_discard(zip_);
    }
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    bool Has(const std::string& name) { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    // The entry's bytes; false when it is absent.
    bool Read(const std::string& name, std::string& bytes) {
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
        if (index < 0)
            return false;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
            Bad("the entry " + name + " cannot be read");
        }
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxEntryBytes) {
            Bad("the entry " + name + " unpacks to more than 256 MiB");
        }
        zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!file)
            Bad("the entry " + name + " cannot be opened");
        bytes.clear();
        char buffer[65536];
        while (true) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                zip_fclose(file);
                Bad("the entry " + name + " is damaged");
            }
            if (n == 0)
                break;
            // The size the archive states may lie; the bytes count.
            if (bytes.size() + static_cast<std::size_t>(n) > kMaxEntryBytes) {
                zip_fclose(file);
                Bad("the entry " + name + " unpacks to more than 256 MiB");
            }
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        zip_fclose(file);
        return true;
    }

private:
    zip_t* zip_ = nullptr;
};

// Refuses XML whose elements nest deeper than the limit, before the parser
// builds anything of it.
void CheckDepth(const std::string& xml, const std::string& name) {
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = xml.size();
    while (i < n) {
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        if (xml.compare(i, 4, "<!--") == 0) {
            const std::size_t end = xml.find("-->", i + 4);
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        if (xml.compare(i, 9, "<![CDATA[") == 0) {
            const std::size_t end = xml.find("]]>", i + 9);
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        const char kind = i + 1 < n ? xml[i + 1] : 0;
        // The tag's end, quoted attribute values skipped.
        std::size_t j = i + 1;
        char quote = 0;
        while (j < n && (quote || xml[j] != '>')) {
            if (quote && xml[j] == quote)
                quote = 0;
            else if (!quote && (xml[j] == '"' || xml[j] == '\''))
                quote = xml[j];
            ++j;
        }
        if (kind == '/') {
            --depth;
        } else if (kind != '?' && kind != '!' && !(j > 0 && j < n && xml[j - 1] == '/')) {
            if (++depth > kMaxDepth)
                Bad(name + " nests elements deeper than 256");
        }
        i = j + 1;
    }
}

struct TXml {
    std::unique_ptr<TRiVEVParser> parser;
    std::unique_ptr<TRiVEVDocument> document;
    TRiVEVElement* Root() const { return document->GetDocumentElement(); }
};

std::unique_ptr<TXml> ParseXml(const std::string& bytes, const std::string& name) {
    CheckDepth(bytes, name);
    auto xml = std::make_unique<TXml>();
    xml->parser = std::make_unique<TRiVEVParser>(nullptr);
    xml->document = std::make_unique<TRiVEVDocument>();
    xml->document->AssignParser(xml->parser.get());
    // A workbook's parts are read alone: no outside file or address.
    xml->parser->SetResolveExternals(false);
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.Seek(0, soBeginning);
    try {
        if (!xml->parser->Parse(&stream, *xml->document) || !xml->Root()) {
            Bad(name + " is not well-formed XML");
        }
    } catch (const EOleException&) {
        throw;
    } catch (const Exception& e) {
        Bad(name + ": " + e.Message.c_str());
    }
    return xml;
}

// The element's name without its namespace prefix.
std::string Local(const TRiVEVElement* e) {
    const std::string name = Narrow(e->TagName());
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Attr(const TRiVEVElement* e, const char16_t* name) {
    return Narrow(e->GetAttribute(WideString(name)));
}

template <typename Visit> void Children(const TRiVEVElement* e, Visit visit) {
    for (TRiVEVElement* c = e ? e->GetFirstChild() : nullptr; c; c = c->NextSibling())
        visit(c);
}

const TRiVEVElement* Child(const TRiVEVElement* e, const std::string& local) {
    for (TRiVEVElement* c = e ? e->GetFirstChild() : nullptr; c; c = c->NextSibling()) {
        if (Local(c) == local)
            return c;
    }
    return nullptr;
}

// All character data below the element, in order.
std::string TextOf(const TRiVEVElement* e) {
    std::string text;
    if (!e)
        return text;
    for (TRiVEVNode* n = e->GetFirstNode(); n; n = n->NextSibling()) {
        if (n->GetType() == TEXT_NODE || n->GetType() == CDATA_SECTION_NODE) {
            text += Narrow(static_cast<TRiVEVText*>(n)->Data());
        } else if (n->GetType() == ELEMENT_NODE) {
            text += TextOf(static_cast<TRiVEVElement*>(n));
        }
    }
    return text;
}

long long Number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != 0)
        Bad(what + " is not a number: " + text);
    return v;
}

double Real(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0 || !std::isfinite(v))
        Bad(what + " is not a number: " + text);
    return v;
}

// True for a number format that shows a date: d, m or y outside quotes and
// brackets.
bool IsDateFormat(const std::string& format) {
    bool quoted = false;
    bool bracket = false;
    for (char ch : format) {
        if (ch == '"')
            quoted = !quoted;
        else if (!quoted && ch == '[')
            bracket = true;
        else if (!quoted && ch == ']')
            bracket = false;
        else if (!quoted && !bracket && (ch == 'd' || ch == 'y' || ch == 'D' || ch == 'Y'))
            return true;
    }
    return false;
}

std::string BuiltinFormat(int id) {
    static const std::map<int, std::string> formats = {{0, "General"},      {1, "0"},
                                                       {2, "0.00"},         {3, "#,##0"},
                                                       {4, "#,##0.00"},     {9, "0%"},
                                                       {10, "0.00%"},       {11, "0.00E+00"},
                                                       {14, "mm-dd-yy"},    {15, "d-mmm-yy"},
                                                       {16, "d-mmm"},       {17, "mmm-yy"},
                                                       {18, "h:mm AM/PM"},  {19, "h:mm:ss AM/PM"},
                                                       {20, "h:mm"},        {21, "h:mm:ss"},
                                                       {22, "m/d/yy h:mm"}, {49, "@"}};
    auto it = formats.find(id);
    return it == formats.end() ? "General" : it->second;
}

// A colour "AARRGGBB" of the file as the sheet's 0xBBGGRR.
int FileColor(const std::string& argb) {
    if (argb.size() < 6)
        return 0;
    const unsigned v =
        static_cast<unsigned>(std::strtoul(argb.substr(argb.size() - 6).c_str(), nullptr, 16));
    return static_cast<int>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

void CheckPosition(int r, int c) {
    if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) {
        Bad("a cell lies outside the sheet");
    }
}

TArea ParseRef(const std::string& ref) {
    const std::size_t colon = ref.find(':');
    TArea rect;
    if (!ParseCellName(ref.substr(0, colon), rect.r1, rect.c1))
        Bad("a bad range " + ref);
    rect.r2 = rect.r1;
    rect.c2 = rect.c1;
    if (colon != std::string::npos && !ParseCellName(ref.substr(colon + 1), rect.r2, rect.c2)) {
        Bad("a bad range " + ref);
    }
    CheckPosition(rect.r1, rect.c1);
    CheckPosition(rect.r2, rect.c2);
    if (rect.r2 < rect.r1 || rect.c2 < rect.c1)
        Bad("a bad range " + ref);
    return rect;
}

// The folder part of an entry name, with its slash.
std::string Folder(const std::string& entry) {
    const std::size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

// A relationship target relative to the part's folder, ".." resolved.
std::string Resolve(const std::string& folder, const std::string& target) {
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string path = folder;
    std::size_t i = 0;
    while (target.compare(i, 3, "../") == 0) {
        if (!path.empty())
            path.pop_back();
        path = Folder(path);
        i += 3;
    }
    return path + target.substr(i);
}

std::map<std::string, std::string> Relationships(TZip& zip, const std::string& part) {
    std::map<std::string, std::string> targets;
    const std::string folder = Folder(part);
    const std::string name = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::string bytes;
    if (!zip.Read(name, bytes))
        return targets;
    auto xml = ParseXml(bytes, name);
    Children(xml->Root(), [&](const TRiVEVElement* r) {
        if (Local(r) == "Relationship") {
            targets[Attr(r, u"Id")] = Resolve(folder, Attr(r, u"Target"));
        }
    });
    return targets;
}

struct TStyles {
    std::vector<TCellFormat> xfs;
};

TStyles ReadStyles(TZip& zip, const std::string& part) {
    TStyles styles;
    std::string bytes;
    if (part.empty() || !zip.Read(part, bytes))
        return styles;
    auto xml = ParseXml(bytes, part);
    std::map<int, std::string> numFmts;
    std::vector<TFontAttrs> fonts;
    std::vector<int> fills;
    Children(Child(xml->Root(), "numFmts"), [&](const TRiVEVElement* f) {
        numFmts[static_cast<int>(Number(Attr(f, u"numFmtId"), "a format number"))] =
            Attr(f, u"formatCode");
    });
    Children(Child(xml->Root(), "fonts"), [&](const TRiVEVElement* f) {
        TFontAttrs font;
        Children(f, [&](const TRiVEVElement* p) {
            const std::string n = Local(p);
            const std::string val = Attr(p, u"val");
            const bool on = val.empty() || (val != "0" && val != "false");
            if (n == "b")
                font.bold = on;
            else if (n == "i")
                font.italic = on;
            else if (n == "strike")
                font.strike = on;
            else if (n == "u")
                font.underline = val != "none";
            else if (n == "sz")
                font.size = Real(val, "a font size");
            else if (n == "name")
                font.name = val;
            else if (n == "color" && !Attr(p, u"rgb").empty())
                font.color = FileColor(Attr(p, u"rgb"));
        });
        fonts.push_back(font);
    });
    Children(Child(xml->Root(), "fills"), [&](const TRiVEVElement* f) {
        int fill = kNoColor;
        const TRiVEVElement* pattern = Child(f, "patternFill");
        if (pattern && Attr(pattern, u"patternType") == "solid") {
            const TRiVEVElement* fg = Child(pattern, "fgColor");
            if (fg && !Attr(fg, u"rgb").empty())
                fill = FileColor(Attr(fg, u"rgb"));
        }
        fills.push_back(fill);
    });
    Children(Child(xml->Root(), "cellXfs"), [&](const TRiVEVElement* x) {
        TCellFormat format;
        const std::string numFmt = Attr(x, u"numFmtId");
        if (!numFmt.empty()) {
            const int id = static_cast<int>(Number(numFmt, "a format number"));
            auto it = numFmts.find(id);
            format.numberFormat = it != numFmts.end() ? it->second : BuiltinFormat(id);
        }
        const std::string fontId = Attr(x, u"fontId");
        if (!fontId.empty()) {
            const long long i = Number(fontId, "a font number");
            if (i < 0 || i >= static_cast<long long>(fonts.size()))
                Bad("a font beyond the fonts");
            format.font = fonts[static_cast<std::size_t>(i)];
        }
        const std::string fillId = Attr(x, u"fillId");
        if (!fillId.empty()) {
            const long long i = Number(fillId, "a fill number");
            if (i < 0 || i >= static_cast<long long>(fills.size()))
                Bad("a fill beyond the fills");
            format.fill = fills[static_cast<std::size_t>(i)];
        }
        if (const TRiVEVElement* a = Child(x, "alignment")) {
            const std::string h = Attr(a, u"horizontal");
            format.horizontal = h == "left"               ? -4131
                                : h == "center"           ? -4108
                                : h == "right"            ? -4152
                                : h == "centerContinuous" ? 7
                                : h == "justify"          ? -4130
                                : h == "fill"             ? 5
                                : h == "distributed"      ? -4117
                                                          : 1;
            const std::string v = Attr(a, u"vertical");
            format.vertical = v == "top"           ? -4160
                              : v == "center"      ? -4108
                              : v == "justify"     ? -4130
                              : v == "distributed" ? -4117
                                                   : -4107;
            format.wrap = Attr(a, u"wrapText") == "1" || Attr(a, u"wrapText") == "true";
        }
        styles.xfs.push_back(format);
    });
    return styles;
}

std::vector<std::string> ReadSharedStrings(TZip& zip, const std::string& part) {
    std::vector<std::string> strings;
    std::string bytes;
    if (part.empty() || !zip.Read(part, bytes))
        return strings;
    auto xml = ParseXml(bytes, part);
    Children(xml->Root(), [&](const TRiVEVElement* si) {
        std::string text;
        Children(si, [&](const TRiVEVElement* p) {
            if (Local(p) == "t")
                text += TextOf(p);
            else if (Local(p) == "r")
                text += TextOf(Child(p, "t"));
        });
        strings.push_back(text);
    });
    return strings;
}

void ReadComments(TZip& zip, const std::string& part, TSheet& sheet) {
    std::string bytes;
    if (!zip.Read(part, bytes))
        return;
    auto xml = ParseXml(bytes, part);
    Children(Child(xml->Root(), "commentList"), [&](const TRiVEVElement* c) {
        int r = 0;
        int col = 0;
        if (!ParseCellName(Attr(c, u"ref"), r, col))
            Bad("a comment without a cell");
        CheckPosition(r, col);
        sheet.At(r, col).comment = TextOf(Child(c, "text"));
    });
}

// Pictures anchored on the sheet: their image bytes and place in points
// (an anchor's cell corner plus its offset in EMU, 12700 to the point).
// Anchors other than pictures, and images the drawing does not carry, are
// passed over.
constexpr std::size_t kMaxPictures = 4096;
constexpr std::size_t kMaxPictureBytes = 64u << 20;

void ReadDrawing(TZip& zip, const std::string& part, TSheet& sheet) {
    std::string bytes;
    if (!zip.Read(part, bytes))
        return;
    auto xml = ParseXml(bytes, part);
    const auto media = Relationships(zip, part);
    const auto emu = [](const TRiVEVElement* e, const char* local) {
        const TRiVEVElement* c = Child(e, local);
        if (!c)
            return 0.0;
        const double v = Real(TextOf(c), "a drawing offset");
        return std::isfinite(v) ? v : 0.0;
    };
    std::size_t total = 0;
    Children(xml->Root(), [&](const TRiVEVElement* anchor) {
        const std::string kind = Local(anchor);
        if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor")
            return;
        const TRiVEVElement* pic = Child(anchor, "pic");
        const TRiVEVElement* blip = Child(Child(pic, "blipFill"), "blip");
        if (!blip)
            return;
        auto target = media.find(Attr(blip, u"r:embed"));
        if (target == media.end())
            return;
        if (sheet.pictures.size() >= kMaxPictures)
            Bad("more pictures than a sheet holds");
        TPictureShape shape;
        std::string image;
        if (!zip.Read(target->second, image))
            return;
        total += image.size();
        if (total > kMaxPictureBytes)
            Bad("the pictures are too large");
        shape.bytes.assign(image.begin(), image.end());
        if (const TRiVEVElement* from = Child(anchor, "from")) {
            const double col = emu(from, "col");
            const double row = emu(from, "row");
            if (col < 0 || col >= kMaxColumns || row < 0 || row >= kMaxRows)
                Bad("a picture lies outside the sheet");
            for (int c = 1; c <= static_cast<int>(col); ++c) {
                auto w = sheet.columnWidths.find(c);
                shape.left += w == sheet.columnWidths.end() ? kDefaultColumnWidth : w->second;
            }
            // Rows past the stored heights all have the default one.
            int r = 1;
            for (auto it = sheet.rowHeights.begin();
                 it != sheet.rowHeights.end() && it->first <= static_cast<int>(row); ++it) {
                shape.top += (it->first - r) * sheet.defaultRowHeight + it->second;
                r = it->first + 1;
            }
            shape.top += (static_cast<int>(row) + 1 - r) * sheet.defaultRowHeight;
            shape.left += emu(from, "colOff") / 12700;
            shape.top += emu(from, "rowOff") / 12700;
        } else if (const TRiVEVElement* pos = Child(anchor, "pos")) {
            shape.left = Real(Attr(pos, u"x"), "a picture place") / 12700;
            shape.top = Real(Attr(pos, u"y"), "a picture place") / 12700;
        }
        // The anchor's own extent, else the picture's frame.
        const TRiVEVElement* ext = Child(anchor, "ext");
        if (!ext)
            ext = Child(Child(Child(pic, "spPr"), "xfrm"), "ext");
        if (ext) {
            shape.width = Real(Attr(ext, u"cx"), "a picture size") / 12700;
            shape.height = Real(Attr(ext, u"cy"), "a picture size") / 12700;
        }
        if (!std::isfinite(shape.left) || !std::isfinite(shape.top) ||
            !std::isfinite(shape.width) || !std::isfinite(shape.height))
            Bad("a picture's place is not a number");
        sheet.pictures.push_back(std::move(shape));
    });
}

std::shared_ptr<TSheet> ReadXlsxSheet(TZip& zip, const std::string& part, const std::string& name,
                                      const TStyles& styles,
                                      const std::vector<std::string>& strings) {
    auto sheet = std::make_shared<TSheet>();
    sheet->name = name;
    std::string bytes;
    if (!zip.Read(part, bytes))
        Bad("the sheet " + part + " is missing");
    auto xml = ParseXml(bytes, part);
    const TRiVEVElement* root = xml->Root();
    if (const TRiVEVElement* views = Child(root, "sheetViews")) {
        if (const TRiVEVElement* pane = Child(Child(views, "sheetView"), "pane")) {
            if (Attr(pane, u"state") == "frozen" || Attr(pane, u"state") == "frozenSplit") {
                sheet->frozen = true;
                const std::string x = Attr(pane, u"xSplit");
                const std::string y = Attr(pane, u"ySplit");
                sheet->splitColumn = x.empty() ? 0 : static_cast<int>(Real(x, "a split"));
                sheet->splitRow = y.empty() ? 0 : static_cast<int>(Real(y, "a split"));
                if (sheet->splitColumn < 0 || sheet->splitColumn >= kMaxColumns ||
                    sheet->splitRow < 0 || sheet->splitRow >= kMaxRows) {
                    Bad("the frozen panes lie outside the sheet");
                }
            }
        }
    }
    if (const TRiVEVElement* format = Child(root, "sheetFormatPr")) {
        const std::string h = Attr(format, u"defaultRowHeight");
        if (!h.empty())
            sheet->defaultRowHeight = Real(h, "a row height");
    }
    Children(Child(root, "cols"), [&](const TRiVEVElement* col) {
        const long long first = Number(Attr(col, u"min"), "a column");
        const long long last = Number(Attr(col, u"max"), "a column");
        if (first < 1 || last < first || last > kMaxColumns)
            Bad("columns outside the sheet");
        const std::string width = Attr(col, u"width");
        const bool hidden = Attr(col, u"hidden") == "1" || Attr(col, u"hidden") == "true";
        // A column's own format; the standard one (0) is no format.
        const std::string style = Attr(col, u"style");
        const TCellFormat* format = nullptr;
        if (!style.empty()) {
            const long long i = Number(style, "a style");
            if (i < 0 || i >= static_cast<long long>(styles.xfs.size())) {
                Bad("a style beyond the styles");
            }
            if (i != 0)
                format = &styles.xfs[static_cast<std::size_t>(i)];
        }
        // A width of every column to the last is how a sheet says "the rest".
        if (last - first > 1024 && width.empty() && !hidden && !format)
            return;
        for (long long c = first; c <= last && c - first <= 1024; ++c) {
            if (!width.empty()) {
                // The stored width counts digits of 7 pixels, padding included.
                const double w = Real(width, "a column width");
                sheet->columnWidths[static_cast<int>(c)] = std::max(0.0, w) * kPointsPerWidthUnit;
            }
            if (hidden)
                sheet->hiddenColumns[static_cast<int>(c)] = true;
            if (format)
                sheet->columnFormats[static_cast<int>(c)] = *format;
        }
    });
    std::size_t count = 0;
    int nextRow = 1;
    Children(Child(root, "sheetData"), [&](const TRiVEVElement* row) {
        if (Local(row) != "row")
            return;
        const std::string rText = Attr(row, u"r");
        const int r = rText.empty() ? nextRow : static_cast<int>(Number(rText, "a row"));
        CheckPosition(r, 1);
        nextRow = r + 1;
        const std::string ht = Attr(row, u"ht");
        if (!ht.empty() &&
            (Attr(row, u"customHeight") == "1" || Attr(row, u"customHeight") == "true")) {
            sheet->rowHeights[r] = Real(ht, "a row height");
        }
        if (Attr(row, u"hidden") == "1" || Attr(row, u"hidden") == "true")
            sheet->hiddenRows[r] = true;
        int nextColumn = 1;
        Children(row, [&](const TRiVEVElement* c) {
            if (Local(c) != "c")
                return;
            int cr = r;
            int cc = nextColumn;
            const std::string ref = Attr(c, u"r");
            if (!ref.empty() && !ParseCellName(ref, cr, cc)) {
                Bad("a cell lies outside the sheet or is misnamed: " + ref);
            }
            CheckPosition(cr, cc);
            nextColumn = cc + 1;
            if (++count > kMaxCells)
                Bad("more cells than a sheet holds");
            TCell cell;
            const std::string s = Attr(c, u"s");
            if (!s.empty()) {
                const long long i = Number(s, "a style");
                if (i < 0 || i >= static_cast<long long>(styles.xfs.size()))
                    Bad("a style beyond the styles");
                cell.format = styles.xfs[static_cast<std::size_t>(i)];
                cell.formatted = i != 0;
            }
            const std::string t = Attr(c, u"t");
            const TRiVEVElement* v = Child(c, "v");
            const TRiVEVElement* f = Child(c, "f");
            if (f && !TextOf(f).empty())
                cell.formula = "=" + TextOf(f);
            if (t == "s") {
                if (v) {
                    const long long i = Number(TextOf(v), "a shared text");
                    if (i < 0 || i >= static_cast<long long>(strings.size()))
                        Bad("a shared text beyond the texts");
                    cell.value =
                        Variant(Utf8DecodeWide(AnsiString(strings[static_cast<std::size_t>(i)])));
                }
            } else if (t == "inlineStr") {
                cell.value = Variant(Utf8DecodeWide(AnsiString(TextOf(Child(c, "is")))));
            } else if (t == "str") {
                if (v && cell.formula.empty())
                    cell.value = Variant(Utf8DecodeWide(AnsiString(TextOf(v))));
                else if (v)
                    cell.value = Variant(Utf8DecodeWide(AnsiString(TextOf(v))));
            } else if (t == "b") {
                if (v)
                    cell.value = Variant(TextOf(v) == "1");
            } else if (t == "e") {
                if (v)
                    cell.value = Variant::FromError(static_cast<int32_t>(0x800A07FA));
            } else if (v && !TextOf(v).empty()) {
                const double number = Real(TextOf(v), "a cell value");
                cell.value = IsDateFormat(cell.format.numberFormat) ? Variant::FromDate(number)
                                                                    : Variant(number);
            }
            sheet->cells[{cr, cc}] = std::move(cell);
        });
    });
    Children(Child(root, "mergeCells"),
             [&](const TRiVEVElement* m) { sheet->merges.push_back(ParseRef(Attr(m, u"ref"))); });
    for (const auto& [id, target] : Relationships(zip, part)) {
        (void)id;
        if (target.find("comments") != std::string::npos)
            ReadComments(zip, target, *sheet);
        else if (target.find("drawings/drawing") != std::string::npos)
            ReadDrawing(zip, target, *sheet);
    }
    return sheet;
}

std::shared_ptr<TWorkbook> ReadXlsx(TZip& zip) {
    auto book = std::make_shared<TWorkbook>();
    const std::string workbookPart = "xl/workbook.xml";
    std::string bytes;
    zip.Read(workbookPart, bytes);
    auto xml = ParseXml(bytes, workbookPart);
    const auto targets = Relationships(zip, workbookPart);
    std::string stylesPart;
    std::string stringsPart;
    for (const auto& [id, target] : targets) {
        if (target.size() >= 10 && target.compare(target.size() - 10, 10, "styles.xml") == 0)
            stylesPart = target;
        if (target.find("sharedStrings") != std::string::npos)
            stringsPart = target;
    }
    const TStyles styles = ReadStyles(zip, stylesPart);
    const std::vector<std::string> strings = ReadSharedStrings(zip, stringsPart);
    Children(Child(xml->Root(), "sheets"), [&](const TRiVEVElement* s) {
        auto target = targets.find(Narrow(s->GetAttribute(WideString(u"r:id"))));
        if (target == targets.end())
            Bad("a sheet without its part");
        book->sheets.push_back(
            ReadXlsxSheet(zip, target->second, Attr(s, u"name"), styles, strings));
    });
    if (const TRiVEVElement* views = Child(xml->Root(), "bookViews")) {
        const std::string active = Attr(Child(views, "workbookView"), u"activeTab");
        if (!active.empty())
            book->active = static_cast<int>(Number(active, "the active sheet"));
    }
    if (book->sheets.empty())
        Bad("the workbook has no sheet");
    if (book->active < 0 || book->active >= static_cast<int>(book->sheets.size()))
        book->active = 0;
    return book;
}

// Days from 30 December 1899 of a civil date.
double SerialOf(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe - 719468; // from 1970
    return static_cast<double>(days + 25569);
}

// "2024-05-17", "2024-05-17T12:30:00" or "12:30:00" as a serial number.
bool ParseIsoDate(const std::string& text, double& serial) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    double s = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &mo, &d) == 3) {
        if (mo < 1 || mo > 12 || d < 1 || d > 31 || y < 1 || y > 9999)
            return false;
        serial = SerialOf(y, mo, d);
        const std::size_t t = text.find_first_of("T ");
        if (t != std::string::npos &&
            std::sscanf(text.c_str() + t + 1, "%d:%d:%lf", &h, &mi, &s) >= 2) {
            serial += (h * 3600 + mi * 60 + s) / 86400.0;
        }
        return true;
    }
    if (std::sscanf(text.c_str(), "%d:%d:%lf", &h, &mi, &s) >= 2) {
        serial = (h * 3600 + mi * 60 + s) / 86400.0;
        return true;
    }
    return false;
}

// A length such as "2.5cm", "0.889in" or "72pt" in points; 0 when unknown.
double LengthPoints(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const std::string unit = end ? end : "";
    if (!std::isfinite(v))
        return 0;
    if (unit == "pt")
        return v;
    if (unit == "in")
        return v * 72;
    if (unit == "cm")
        return v * 72 / 2.54;
    if (unit == "mm")
        return v * 72 / 25.4;
    if (unit == "px")
        return v * 0.75;
    return 0;
}

std::shared_ptr<TWorkbook> ReadOds(TZip& zip) {
    auto book = std::make_shared<TWorkbook>();
    std::string bytes;
    if (!zip.Read("content.xml", bytes))
        Bad("the document has no content");
    auto xml = ParseXml(bytes, "content.xml");
    // Column widths by their automatic style's name.
    std::map<std::string, double> columnStyles;
    std::map<std::string, double> rowStyles;
    Children(Child(xml->Root(), "automatic-styles"), [&](const TRiVEVElement* style) {
        const std::string name = Attr(style, u"style:name");
        if (const TRiVEVElement* p = Child(style, "table-column-properties")) {
            const double w = LengthPoints(Attr(p, u"style:column-width"));
            if (w > 0)
                columnStyles[name] = w;
        }
        if (const TRiVEVElement* p = Child(style, "table-row-properties")) {
            const double h = LengthPoints(Attr(p, u"style:row-height"));
            if (h > 0)
                rowStyles[name] = h;
        }
    });
    const TRiVEVElement* spreadsheet = Child(Child(xml->Root(), "body"), "spreadsheet");
    std::size_t count = 0;
    Children(spreadsheet, [&](const TRiVEVElement* table) {
        if (Local(table) != "table")
            return;
        auto sheet = std::make_shared<TSheet>();
        sheet->name = Attr(table, u"table:name");
        long long column = 1;
        long long row = 1;
        auto repeat = [](const TRiVEVElement* e, const char16_t* name) {
            const std::string text = Attr(e, name);
            const long long n = text.empty() ? 1 : Number(text, "a repeat count");
            if (n < 1)
                Bad("a repeat count below 1");
            return n;
        };
        auto readRow = [&](const TRiVEVElement* r) {
            const long long rows = repeat(r, u"table:number-rows-repeated");
            long long c = 1;
            bool content = false;
            auto h = rowStyles.find(Attr(r, u"table:style-name"));
            Children(r, [&](const TRiVEVElement* cellElement) {
                const std::string kind = Local(cellElement);
                if (kind != "table-cell" && kind != "covered-table-cell")
                    return;
                const long long columns = repeat(cellElement, u"table:number-columns-repeated");
                TCell cell;
                const std::string type = Attr(cellElement, u"office:value-type");
                if (type == "float" || type == "percentage" || type == "currency") {
                    cell.value = Variant(Real(Attr(cellElement, u"office:value"), "a cell value"));
                } else if (type == "date") {
                    double serial = 0;
                    if (!ParseIsoDate(Attr(cellElement, u"office:date-value"), serial))
                        Bad("a bad date");
                    cell.value = Variant::FromDate(serial);
                    cell.format.numberFormat = "dd/mm/yyyy";
                } else if (type == "time") {
                    cell.value = Variant(0.0);
                } else if (type == "boolean") {
                    cell.value = Variant(Attr(cellElement, u"office:boolean-value") == "true");
                } else if (type == "string") {
                    std::string text;
                    bool first = true;
                    Children(cellElement, [&](const TRiVEVElement* p) {
                        if (Local(p) != "p")
                            return;
                        text += (first ? "" : "\n") + TextOf(p);
                        first = false;
                    });
                    cell.value = Variant(Utf8DecodeWide(AnsiString(text)));
                }
                std::string formula = Attr(cellElement, u"table:formula");
                if (!formula.empty()) {
                    // "of:=SUM([.A1:.B2])" in the sheet's own notation.
                    const std::size_t eq = formula.find('=');
                    formula = eq == std::string::npos ? formula : formula.substr(eq);
                    std::string plain;
                    for (std::size_t i = 0; i < formula.size(); ++i) {
                        const char ch = formula[i];
                        if (ch == '[' || ch == ']')
                            continue;
                        if (ch == '.' && i > 0 && (formula[i - 1] == '[' || formula[i - 1] == ':'))
                            continue;
                        plain += ch == ';' ? ',' : ch;
                    }
                    cell.formula = plain;
                }
                const std::string spanC = Attr(cellElement, u"table:number-columns-spanned");
                const std::string spanR = Attr(cellElement, u"table:number-rows-spanned");
                const bool hasContent = !cell.value.IsEmpty() || !cell.formula.empty();
                if (hasContent || !spanC.empty() || !spanR.empty()) {
                    if (row + rows - 1 > kMaxRows || c + columns - 1 > kMaxColumns) {
                        Bad("cells lie outside the sheet");
                    }
                    const unsigned long long many = static_cast<unsigned long long>(rows) *
                                                    static_cast<unsigned long long>(columns);
                    if (many > kMaxCells || (count += many) > kMaxCells)
                        Bad("more cells than a sheet holds");
                    for (long long i = 0; i < rows; ++i) {
                        for (long long j = 0; j < columns; ++j) {
                            if (hasContent)
                                sheet->cells[{static_cast<int>(row + i), static_cast<int>(c + j)}] =
                                    cell;
                        }
                    }
                    content = true;
                    const long long sc = spanC.empty() ? 1 : Number(spanC, "a span");
                    const long long sr = spanR.empty() ? 1 : Number(spanR, "a span");
                    if (sc < 1 || sr < 1 || c + sc - 1 > kMaxColumns || row + sr - 1 > kMaxRows) {
                        Bad("a merged area outside the sheet");
                    }
                    if (sc > 1 || sr > 1) {
                        sheet->merges.push_back(TArea{static_cast<int>(row), static_cast<int>(c),
                                                      static_cast<int>(row + sr - 1),
                                                      static_cast<int>(c + sc - 1)});
                    }
                }
                c += columns;
            });
            if (h != rowStyles.end() && rows <= 1024 && row + rows - 1 <= kMaxRows) {
                for (long long i = 0; i < rows; ++i)
                    sheet->rowHeights[static_cast<int>(row + i)] = h->second;
            }
            (void)content;
            row += rows;
        };
        Children(table, [&](const TRiVEVElement* e) {
            const std::string kind = Local(e);
            if (kind == "table-column") {
                const long long n = repeat(e, u"table:number-columns-repeated");
                auto w = columnStyles.find(Attr(e, u"table:style-name"));
                if (w != columnStyles.end() && n <= 1024 && column + n - 1 <= kMaxColumns) {
                    for (long long i = 0; i < n; ++i)
                        sheet->columnWidths[static_cast<int>(column + i)] = w->second;
                }
                column += n;
            } else if (kind == "table-row") {
                readRow(e);
            } else if (kind == "table-header-rows" || kind == "table-rows" ||
                       kind == "table-row-group") {
                Children(e, [&](const TRiVEVElement* r) {
                    if (Local(r) == "table-row")
                        readRow(r);
                });
            }
        });
        book->sheets.push_back(sheet);
    });
    if (book->sheets.empty())
        Bad("the document has no sheet");
    return book;
}

// The compound file around an .xls as the .xls reader walks it: its FAT,
// then the directory's chain of sectors. The reader converts each entry's
// name by the length the entry states without checking it against the 64
// bytes the name has, so an entry claiming more is refused here, as are a
// header, FAT or chain that point outside the file.
void CheckCompoundDirectory(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Bad("no file " + path);
    std::string bytes;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.append(buffer, n);
        if (bytes.size() > kMaxEntryBytes) {
            std::fclose(f);
            Bad("the .xls file is too large");
        }
    }
    std::fclose(f);
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    };
    if (bytes.size() < 512)
        Bad("the .xls file is cut short");
    const unsigned shift = u16(0x1E);
    if (shift != 9 && shift != 12)
        Bad("the .xls file's sectors have no valid size");
    const std::size_t sectorSize = std::size_t{1} << shift;
    const std::size_t sectors = bytes.size() / sectorSize; // header sector included
    const auto sectorAt = [&](std::uint32_t s) -> std::size_t {
        if ((std::size_t{s} + 2) * sectorSize > bytes.size())
            Bad("a sector of the .xls file lies outside it");
        return (std::size_t{s} + 1) * sectorSize;
    };
    // FAT sectors: 109 in the header, more in the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const std::uint32_t s = u32(0x4C + 4 * static_cast<std::size_t>(i));
        if (s < 0xFFFFFFFA)
            fatSectors.push_back(s);
    }
    std::uint32_t difat = u32(0x44);
    for (std::uint32_t blocks = u32(0x48); blocks > 0 && difat < 0xFFFFFFFA; --blocks) {
        if (fatSectors.size() > sectors)
            Bad("the .xls file's FAT is larger than the file");
        const std::size_t at = sectorAt(difat);
        const std::size_t last = sectorSize / 4 - 1;
        for (std::size_t i = 0; i < last; ++i) {
            const std::uint32_t s = u32(at + 4 * i);
            if (s < 0xFFFFFFFA)
                fatSectors.push_back(s);
        }
        difat = u32(at + 4 * last);
    }
    if (fatSectors.size() > sectors)
        Bad("the .xls file's FAT is larger than the file");
    std::vector<std::uint32_t> fat;
    for (std::uint32_t s : fatSectors) {
        const std::size_t at = sectorAt(s);
        for (std::size_t i = 0; i < sectorSize / 4; ++i)
            fat.push_back(u32(at + 4 * i));
    }
    std::vector<bool> seen(sectors + 1, false);
    for (std::uint32_t s = u32(0x30); s != 0xFFFFFFFE;) {
        if (s >= fat.size() || s >= seen.size() || seen[s])
            Bad("the .xls file's directory chain is broken");
        seen[s] = true;
        const std::size_t at = sectorAt(s);
        for (std::size_t entry = at; entry + 128 <= at + sectorSize; entry += 128) {
            if (u16(entry + 0x40) > 64)
                Bad("a directory entry of the .xls file names more than its room");
        }
        s = fat[s];
    }
}

std::shared_ptr<TWorkbook> ReadXls(const std::string& path) {
    CheckCompoundDirectory(path);
    const void* handle = nullptr;
    struct TClose {
        const void*& h;
        ~TClose() {
            if (h)
                freexl_close(h);
        }
    } closer{handle};
    if (freexl_open(path.c_str(), &handle) != FREEXL_OK)
        Bad("not a readable .xls file");
    unsigned int sheets = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) {
        Bad("the .xls file has no sheet");
    }
    auto book = std::make_shared<TWorkbook>();
    std::size_t count = 0;
    for (unsigned short s = 0; s < sheets && s < 256; ++s) {
        if (freexl_select_active_worksheet(handle, s) != FREEXL_OK)
            Bad("a sheet cannot be read");
        auto sheet = std::make_shared<TSheet>();
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle, s, &name) == FREEXL_OK && name)
            sheet->name = name;
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            Bad("a sheet's size");
        if (rows > 65536 || columns > 256)
            Bad("a sheet larger than the format allows");
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    Bad("a cell cannot be read");
                TCell cell;
                double serial = 0;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    cell.value = Variant(static_cast<double>(value.value.int_value));
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell.value = Variant(value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    cell.value = Variant(Utf8DecodeWide(
                        AnsiString(value.value.text_value ? value.value.text_value : "")));
                    break;
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (value.value.text_value && ParseIsoDate(value.value.text_value, serial)) {
                        cell.value = Variant::FromDate(serial);
                        cell.format.numberFormat =
                            value.type == FREEXL_CELL_TIME ? "hh:nn:ss" : "dd/mm/yyyy";
                    }
                    break;
                default:
                    continue;
                }
                if (++count > kMaxCells)
                    Bad("more cells than a sheet holds");
                sheet->cells[{static_cast<int>(r + 1), c + 1}] = std::move(cell);
            }
        }
        book->sheets.push_back(sheet);
    }
    return book;
}

} // namespace

std::shared_ptr<TWorkbook> ReadWorkbook(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        Bad("no file " + path);
    unsigned char head[8] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    std::shared_ptr<TWorkbook> book;
    if (n >= 4 && std::memcmp(head, "PK\x03\x04", 4) == 0) {
        TZip zip(path);
        if (zip.Has("xl/workbook.xml"))
            book = ReadXlsx(zip);
        else if (zip.Has("content.xml"))
            book = ReadOds(zip);
        else
            Bad("a zip archive that holds no workbook");
    } else if (n == 8 && std::memcmp(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) == 0) {
        book = ReadXls(path);
    } else {
        Bad("not a workbook file");
    }
    book->path = path;
    return book;
}

} // namespace office
