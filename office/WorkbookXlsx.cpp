// Reading an .xlsx: the workbook part and its relationships, the styles,
// the shared texts, and each sheet with its comments and drawing. Sheets and
// shared texts are parsed as they inflate; the small parts are read whole
// into the document parser.

#include "office/WorkbookRead_p.h"

#include "office/NumberFormatText.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Utf8.h"
#include "xml/RiVEVDocument.h"
#include "xml/RiVEVElement.h"
#include "xml/RiVEVParser.h"
#include "xml/RvCharacterData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace office::reading {

namespace {

// A part read whole into the document parser: its tree costs several times
// its bytes, so such parts may take a share of the budget only.
std::uint64_t TreeLimit(const TBudget& budget) {
    // With a limit of 800 MB, for instance, one tree part may hold at most 100 MB of XML text.
    return budget.Limit() / 8;
}

// Refuses XML whose elements nest deeper than the limit, before the parser
// builds anything of it.
void CheckDepth(const std::string& xml, const std::string& name) {
    // Counts tags in the raw text, in one pass and without recursion, so a hostile depth costs no
    // stack here. The check is not a test of well-formed XML; that is left to the parser. TextOf
    // relies on this bound, as it calls itself once per level.
    int depth = 0;
    std::size_t i = 0;
    const std::size_t n = xml.size();
    while (i < n) {
        if (xml[i] != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA sections may hold a bare '<' that opens nothing, so both are jumped
        // over whole. One that never closes ends the scan, and the parser is left to judge the
        // text.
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
        // A '>' inside a quoted value does not end the tag: in <a b="x>y"> the scan stops at the
        // second '>'. Only the quote character that opened the value closes it, so an apostrophe
        // inside double quotes changes nothing.
        while (j < n && (quote || xml[j] != '>')) {
            if (quote && xml[j] == quote)
                quote = 0;
            else if (!quote && (xml[j] == '"' || xml[j] == '\''))
                quote = xml[j];
            ++j;
        }
        // Only a start tag with content below it adds a level. Declarations and instructions ('!'
        // and '?') and self-closed tags such as <b/> have no end tag that would take the level off
        // again.
        if (kind == '/') {
            --depth;
        } else if (kind != '?' && kind != '!' && !(j > 0 && j < n && xml[j - 1] == '/')) {
            if (++depth > kMaxDepth)
                Bad(name + " nests elements deeper than 256");
        }
        i = j + 1;
    }
}

// The order of the members matters: they are destroyed in reverse, so the document goes before the
// parser it was assigned to. Element pointers got from Root() lead into the document, so the TXml
// must be kept for as long as they are used.
struct TXml {
    std::unique_ptr<TRiVEVParser> parser;
    std::unique_ptr<TRiVEVDocument> document;
    // Not null for a TXml that came from ParseXml, which refuses a document without a root
    // element.
    TRiVEVElement* Root() const { return document->GetDocumentElement(); }
};

// Checks the depth first, then parses from a memory stream. Bad is relied on not to return, so a
// caller that gets a result has a tree with a root.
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
    // Writing left the position at the end of the stream; the parser has to start at the first
    // byte.
    stream.Seek(0, soBeginning);
    try {
        if (!xml->parser->Parse(&stream, *xml->document) || !xml->Root()) {
            Bad(name + " is not well-formed XML");
        }
    } catch (const EOleException&) {
        // An EOleException goes on as it is. Other exceptions of the parser are turned into Bad,
        // with the part's name put before their message.
        throw;
    } catch (const Exception& e) {
        Bad(name + ": " + e.Message.c_str());
    }
    return xml;
}

// The element's name without its namespace prefix.
std::string Local(const TRiVEVElement* e) {
    // For example "x:row" gives "row", so parts are read alike whether or not they prefix their
    // elements.
    const std::string name = Narrow(e->TagName());
    const std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string Attr(const TRiVEVElement* e, const char16_t* name) {
    // The name is matched as given, prefix included, unlike element names that go through Local: a
    // caller asks for "r:embed", not "embed". Callers take an empty result to mean that the
    // attribute was not given.
    return Narrow(e->GetAttribute(WideString(name)));
}

// Visits the direct child elements in document order. A null element has no children, so the
// result of Child can be passed in without a test, and an optional section that is absent is
// simply skipped.
template <typename Visit> void Children(const TRiVEVElement* e, Visit visit) {
    for (TRiVEVElement* c = e ? e->GetFirstChild() : nullptr; c; c = c->NextSibling())
        visit(c);
}

// Gives the first direct child of that local name, or null. Null is also accepted as the parent,
// which lets calls be chained, as in Child(Child(pic, "blipFill"), "blip").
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
    // Walks nodes rather than elements, since character data stands between them. Rich text split
    // into runs is joined this way without any separator.
    for (TRiVEVNode* n = e->GetFirstNode(); n; n = n->NextSibling()) {
        if (n->GetType() == TEXT_NODE || n->GetType() == CDATA_SECTION_NODE) {
            text += Narrow(static_cast<TRiVEVText*>(n)->Data());
        } else if (n->GetType() == ELEMENT_NODE) {
            text += TextOf(static_cast<TRiVEVElement*>(n));
        }
    }
    return text;
}

// True for a number format that shows a date: d, m or y outside quotes and
// brackets.
bool IsDateFormat(const std::string& format) {
    // Only d and y, in either case, are tested; m also stands for minutes and does not count by
    // itself. So "yyyy-mm" gives true, "h:mm" gives false, and the d in "[Red]0.00" is passed over
    // because it stands in brackets.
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

// A colour "AARRGGBB" of the file as the sheet's 0xBBGGRR.
int FileColor(const std::string& argb) {
    // Fewer than six digits give 0, which is black.
    if (argb.size() < 6)
        return 0;
    // Takes the last six digits, so the alpha pair is dropped and "RRGGBB" works too. "FFFF8000"
    // gives v = 0xFF8000; swapping its outer bytes gives 0x0080FF.
    const unsigned v =
        static_cast<unsigned>(std::strtoul(argb.substr(argb.size() - 6).c_str(), nullptr, 16));
    return static_cast<int>(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
}

// Reads "B2:D5" as rows 2 to 5 and columns 2 to 4, both ends included and counted from 1. A lone
// "B2" is a range of one cell. A range that runs backwards or leaves the sheet is refused, so
// later code can rely on r1 <= r2 and c1 <= c2.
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
    // "xl/workbook.xml" gives "xl/"; an entry at the top of the archive gives an empty folder.
    const std::size_t slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

// A relationship target relative to the part's folder, ".." resolved.
std::string Resolve(const std::string& folder, const std::string& target) {
    // A leading slash means the root of the package; it is cut off because the entry names used
    // here have none.
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    std::string path = folder;
    std::size_t i = 0;
    // Each "../" drops one folder: "xl/worksheets/" with "../comments1.xml" becomes "xl/", then
    // "xl/comments1.xml". The trailing slash has to go first, or Folder would return the same path
    // again. At the top the path stays empty, so further steps up change nothing.
    while (target.compare(i, 3, "../") == 0) {
        if (!path.empty())
            path.pop_back();
        path = Folder(path);
        i += 3;
    }
    return path + target.substr(i);
}

// Maps relationship ids to entry names. The relationships of "xl/workbook.xml" are read from
// "xl/_rels/workbook.xml.rels", with their targets taken relative to "xl/", the folder of the part
// itself and not that of the .rels entry.
std::map<std::string, std::string> Relationships(TZip& zip, const std::string& part) {
    std::map<std::string, std::string> targets;
    const std::string folder = Folder(part);
    const std::string name = folder + "_rels/" + part.substr(folder.size()) + ".rels";
    std::string bytes;
    // A part need not have relationships, so an entry that cannot be read gives an empty map and
    // no error.
    if (!zip.Read(name, bytes, TreeLimit(zip.Budget())))
        return targets;
    auto xml = ParseXml(bytes, name);
    Children(xml->Root(), [&](const TRiVEVElement* r) {
        if (Local(r) == "Relationship") {
            // If an id is repeated, the last target is kept.
            targets[Attr(r, u"Id")] = Resolve(folder, Attr(r, u"Target"));
        }
    });
    return targets;
}

// The cell formats by their index; a cell takes its format's texts without
// a copy of them. Whether a format shows dates is decided once per format,
// not for each cell that has it.
struct TStyles {
    // The two vectors run in step: dates[i] belongs to xfs[i], so whatever adds to one must add to
    // the other. A cell's "s" attribute is an index into both.
    std::vector<TCellFormat> xfs;
    std::vector<bool> dates;
};

// Number formats, fonts, fills and borders are collected first, because the cell formats at the
// end refer to them: number formats by id, the others by position. That is why each font, fill and
// border element adds an entry even if it sets nothing; skipping one would shift those after it.
TStyles ReadStyles(TZip& zip, const std::string& part) {
    TStyles styles;
    std::string bytes;
    // Without a styles part the list stays empty, and a cell or column that names a style is then
    // refused as beyond the styles.
    if (part.empty() || !zip.Read(part, bytes, TreeLimit(zip.Budget())))
        return styles;
    auto xml = ParseXml(bytes, part);
    std::map<int, TSharedText> numFmts;
    std::vector<TFontAttrs> fonts;
    std::vector<int> fills;
    std::vector<std::array<TBorderSide, 4>> borders;
    // Each text is kept and charged once, however many formats name it.
    Children(Child(xml->Root(), "numFmts"), [&](const TRiVEVElement* f) {
        const int id = static_cast<int>(Number(Attr(f, u"numFmtId"), "a format number"));
        std::string code = Attr(f, u"formatCode");
        zip.Budget().Charge(SharedTextCost(code.size()));
        numFmts[id] = TSharedText(std::move(code));
    });
    Children(Child(xml->Root(), "fonts"), [&](const TRiVEVElement* f) {
        TFontAttrs font;
        Children(f, [&](const TRiVEVElement* p) {
            const std::string n = Local(p);
            const std::string val = Attr(p, u"val");
            // A bare <b/> has no val and means on; only "0" and "false" switch the attribute off.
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
            else if (n == "name") {
                zip.Budget().Charge(SharedTextCost(val.size()));
                font.name = val;
            } else if (n == "color" && !Attr(p, u"rgb").empty())
                font.color = FileColor(Attr(p, u"rgb"));
        });
        fonts.push_back(font);
    });
    Children(Child(xml->Root(), "fills"), [&](const TRiVEVElement* f) {
        // Only a solid pattern with an rgb foreground gives a fill. Other patterns, and colours
        // given in another way than rgb, keep kNoColor.
        int fill = kNoColor;
        const TRiVEVElement* pattern = Child(f, "patternFill");
        if (pattern && Attr(pattern, u"patternType") == "solid") {
            const TRiVEVElement* fg = Child(pattern, "fgColor");
            if (fg && !Attr(fg, u"rgb").empty())
                fill = FileColor(Attr(fg, u"rgb"));
        }
        fills.push_back(fill);
    });
    Children(Child(xml->Root(), "borders"), [&](const TRiVEVElement* b) {
        std::array<TBorderSide, 4> sides;
        // The order is carried over unchanged into the borders array of the cell format, so it has
        // to match what the readers of that array expect.
        const char* const names[4] = {"left", "top", "bottom", "right"};
        for (int k = 0; k < 4; ++k) {
            const TRiVEVElement* e = Child(b, names[k]);
            const std::string style = e ? Attr(e, u"style") : std::string();
            // A side without a line keeps the defaults of TBorderSide.
            if (style.empty() || style == "none")
                continue;
            TBorderSide& side = sides[static_cast<std::size_t>(k)];
            // Line and weight as the sheet's object model names them.
            side.style = style.find("dashDot") != std::string::npos ? 4
                         : style.find("dash") != std::string::npos  ? -4115
                         : style == "dotted"                        ? -4118
                         : style == "double"                        ? -4119
                                                                    : 1;
            // The prefix test gives "medium" and names such as "mediumDashed" the same weight. A
            // double line takes the weight of a thick one, and a name not listed takes the weight
            // 2.
            side.weight = style == "hair"                         ? 1
                          : style.compare(0, 6, "medium") == 0    ? -4138
                          : style == "thick" || style == "double" ? 4
                                                                  : 2;
            const TRiVEVElement* color = Child(e, "color");
            if (color && !Attr(color, u"rgb").empty())
                side.color = FileColor(Attr(color, u"rgb"));
        }
        borders.push_back(sides);
    });
    Children(Child(xml->Root(), "cellXfs"), [&](const TRiVEVElement* x) {
        TCellFormat format;
        zip.Budget().Charge(sizeof(TCellFormat));
        const std::string numFmt = Attr(x, u"numFmtId");
        if (!numFmt.empty()) {
            const int id = static_cast<int>(Number(numFmt, "a format number"));
            auto it = numFmts.find(id);
            // An id the file does not define is looked up among the built-in formats. The result
            // is put into the map, so the next cell format with that id finds it there and shares
            // the text without a second charge.
            if (it == numFmts.end()) {
                std::string code = BuiltinNumberFormat(id);
                zip.Budget().Charge(SharedTextCost(code.size()));
                it = numFmts.emplace(id, TSharedText(std::move(code))).first;
            }
            format.numberFormat = it->second;
        }
        const std::string fontId = Attr(x, u"fontId");
        if (!fontId.empty()) {
            const long long i = Number(fontId, "a font number");
            // The number is compared in its wide signed type before the cast to size_t, which
            // would turn a negative value into a huge index. Fill, border, style and shared text
            // numbers are checked in the same way.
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
        const std::string borderId = Attr(x, u"borderId");
        if (!borderId.empty()) {
            const long long i = Number(borderId, "a border number");
            if (i < 0 || i >= static_cast<long long>(borders.size()))
                Bad("a border beyond the borders");
            const auto& sides = borders[static_cast<std::size_t>(i)];
            std::copy(sides.begin(), sides.end(), format.borders);
        }
        // Without an alignment element the defaults of TCellFormat stand. With one, both
        // directions are set: a missing or unknown horizontal value gives 1, a missing or unknown
        // vertical one gives -4107, which is the bottom.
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
        // Has to come before the next line, which moves the format and its number format text
        // away.
        styles.dates.push_back(IsDateFormat(format.numberFormat));
        styles.xfs.push_back(std::move(format));
    });
    return styles;
}

// A text of the workbook file writes a character XML cannot carry (and the
// "_x" that would read as one) as "_xHHHH_", the code in UTF-16; surrogate
// pairs come as two. A lone surrogate becomes U+FFFD. The text only shrinks.
std::string DecodeEscapes(const std::string& text) {
    // Most texts hold no escape, and those are returned without being scanned byte by byte.
    if (text.find("_x") == std::string::npos)
        return text;
    const auto unit = [&](std::size_t at, char32_t& code) {
        // An escape is exactly seven bytes: '_', a small 'x', four hex digits in either case and
        // '_'. On failure the code may be half built, so it is used only after a true result.
        if (at + 7 > text.size() || text[at] != '_' || (text[at + 1] != 'x') || text[at + 6] != '_')
            return false;
        code = 0;
        for (std::size_t k = at + 2; k < at + 6; ++k) {
            const char c = text[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return true;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        if (!unit(i, code)) {
            // Bytes that begin no escape are copied as they are, which leaves UTF-8 sequences
            // whole. "_x005F_x000D_" decodes its first seven bytes to "_" and copies the rest,
            // giving the literal text "_x000D_"; the output is never scanned again.
            out += text[i++];
            continue;
        }
        i += 7;
        char32_t low = 0;
        // "_xD83D__xDE00_" is a pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. If the second unit
        // is no low surrogate, i stays before it, so it is decoded by itself in the next round.
        if (code >= 0xD800 && code <= 0xDBFF && unit(i, low) && low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 7;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        Utf8Append(out, code);
    }
    return out;
}

// Shared texts, each one Variant that every cell showing it shares.
class TSharedStrings : public TSax {
public:
    TSharedStrings(TBudget& budget, std::vector<Variant>& strings)
        : budget_(budget), strings_(strings) {}
    // Text is taken only from "t" elements inside an "si" and outside any "rPh", whose phonetic
    // readings are not part of the shown text. An item may have several "t" runs; text_ joins them
    // while run_ holds the current one.
    void Start(const std::string& local, const char**) override {
        if (local == "si") {
            inItem_ = true;
            text_.clear();
        } else if (local == "rPh") {
            ++phonetic_;
        } else if (local == "t" && inItem_ && phonetic_ == 0) {
            inText_ = true;
            run_.clear();
        }
    }
    void End(const std::string& local) override {
        if (local == "si") {
            // Every item is added, even an empty one, because cells refer to the texts by
            // position. The cost is charged before the wide text is made.
            budget_.Charge(TextCost(text_.size()) + sizeof(Variant));
            strings_.push_back(Variant(Utf8DecodeWide(AnsiString(text_))));
            inItem_ = false;
            text_.clear();
        } else if (local == "rPh") {
            --phonetic_;
        } else if (local == "t" && inText_) {
            // Each run is escaped on its own.
            text_ += DecodeEscapes(run_);
            run_.clear();
            inText_ = false;
        }
    }
    // One run may arrive in several pieces, and an escape may be split between two of them, so
    // pieces are only gathered here and decoded when the "t" ends. The budget is asked at each
    // piece, so that an oversized text is stopped while it grows and not after it is complete.
    void Text(const char* p, int n) override {
        if (!inText_)
            return;
        run_.append(p, static_cast<std::size_t>(n));
        budget_.Check(text_.size() + run_.size());
    }

private:
    TBudget& budget_;
    std::vector<Variant>& strings_;
    std::string text_;
    std::string run_;
    bool inItem_ = false;
    bool inText_ = false;
    // A count of open "rPh" elements; text is taken only while it is zero.
    int phonetic_ = 0;
};

std::vector<Variant> ReadSharedStrings(TZip& zip, const std::string& part) {
    std::vector<Variant> strings;
    // With no texts in the list, a cell that refers to a shared text is refused later by its index
    // check.
    if (part.empty())
        return strings;
    TSharedStrings handler(zip.Budget(), strings);
    ParseEntry(zip, part, handler);
    return strings;
}

void ReadComments(TZip& zip, const std::string& part, TSheet& sheet) {
    std::string bytes;
    // A comments part that cannot be read leaves the sheet without comments; it does not fail the
    // workbook.
    if (!zip.Read(part, bytes, TreeLimit(zip.Budget())))
        return;
    auto xml = ParseXml(bytes, part);
    Children(Child(xml->Root(), "commentList"), [&](const TRiVEVElement* c) {
        int r = 0;
        int col = 0;
        if (!ParseCellName(Attr(c, u"ref"), r, col))
            Bad("a comment without a cell");
        CheckPosition(r, col);
        std::string text = TextOf(Child(c, "text"));
        // The comment may belong to a cell that has no entry in the sheet data, so the cost of a
        // cell is charged along with the text.
        zip.Budget().Charge(kCellCost + text.size());
        sheet.At(r, col).comment = std::move(text);
    });
}

// Pictures anchored on the sheet: their image bytes and place in points
// (an anchor's cell corner plus its offset in EMU, 12700 to the point).
// Anchors other than pictures, and images the drawing does not carry, are
// passed over.

void ReadDrawing(TZip& zip, const std::string& part, TSheet& sheet) {
    std::string bytes;
    if (!zip.Read(part, bytes, TreeLimit(zip.Budget())))
        return;
    auto xml = ParseXml(bytes, part);
    const auto media = Relationships(zip, part);
    // Used for the cell numbers of an anchor as well as for its offsets; a missing element counts
    // as 0. A NaN would slip through the range test on col and row, since its comparisons are
    // false, and then be cast to int, so values that are not finite become 0 here.
    const auto emu = [](const TRiVEVElement* e, const char* local) {
        const TRiVEVElement* c = Child(e, local);
        if (!c)
            return 0.0;
        const double v = Real(TextOf(c), "a drawing offset");
        return std::isfinite(v) ? v : 0.0;
    };
    // Each image alone may reach kMaxPictureBytes, and so may all images of this drawing together.
    // An image shown by two anchors is read and counted twice.
    std::size_t total = 0;
    Children(xml->Root(), [&](const TRiVEVElement* anchor) {
        const std::string kind = Local(anchor);
        if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor")
            return;
        const TRiVEVElement* pic = Child(anchor, "pic");
        const TRiVEVElement* blip = Child(Child(pic, "blipFill"), "blip");
        // Charts and other shapes have no pic, and the null passes through the chained Child calls
        // down to here.
        if (!blip)
            return;
        auto target = media.find(Attr(blip, u"r:embed"));
        if (target == media.end())
            return;
        if (sheet.pictures.size() >= kMaxPictures)
            Bad("more pictures than a sheet holds");
        TPictureShape shape;
        std::string image;
        if (!zip.Read(target->second, image, kMaxPictureBytes))
            return;
        total += image.size();
        if (total > kMaxPictureBytes)
            Bad("the pictures are too large");
        shape.bytes.assign(image.begin(), image.end());
        if (const TRiVEVElement* from = Child(anchor, "from")) {
            // The anchor counts columns and rows from 0, while the sheet's maps count from 1. A
            // value of 2 therefore means that columns 1 and 2 lie to the left of the picture.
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
                // Adds the default rows before this one and then its own height, going up through
                // the stored rows. With a default of 15, a height of 30 for row 3 and an anchor
                // row of 5: (3 - 1) * 15 + 30 = 60, and the last step adds (5 + 1 - 4) * 15 = 30,
                // making 90 for the five rows above.
                shape.top += (it->first - r) * sheet.defaultRowHeight + it->second;
                r = it->first + 1;
            }
            shape.top += (static_cast<int>(row) + 1 - r) * sheet.defaultRowHeight;
            // The offset within the cell comes on top of the cell's corner; 63500 EMU add 5
            // points.
            shape.left += emu(from, "colOff") / 12700;
            shape.top += emu(from, "rowOff") / 12700;
        } else if (const TRiVEVElement* pos = Child(anchor, "pos")) {
            shape.left = Real(Attr(pos, u"x"), "a picture place") / 12700;
            shape.top = Real(Attr(pos, u"y"), "a picture place") / 12700;
        }
        // The anchor's own extent, else the picture's frame.
        const TRiVEVElement* ext = Child(anchor, "ext");
        // A twoCellAnchor gives its size by a second corner, "to", which is not read here; the
        // size then comes from the picture's own frame. If there is no extent there either, width
        // and height keep their defaults.
        if (!ext)
            ext = Child(Child(Child(pic, "spPr"), "xfrm"), "ext");
        if (ext) {
            shape.width = Real(Attr(ext, u"cx"), "a picture size") / 12700;
            shape.height = Real(Attr(ext, u"cy"), "a picture size") / 12700;
        }
        // The positions and sizes taken straight from attributes have not gone through the emu
        // guard, so the finished shape is tested as a whole before it is stored.
        if (!std::isfinite(shape.left) || !std::isfinite(shape.top) ||
            !std::isfinite(shape.width) || !std::isfinite(shape.height))
            Bad("a picture's place is not a number");
        sheet.pictures.push_back(std::move(shape));
    });
}

// A worksheet part read as it streams: panes, default height, columns,
// rows of cells and merged areas.
class TXlsxSheet : public TSax {
public:
    // Keeps references only: the sheet, the styles and the texts must outlive the parse. Styles
    // and texts must be complete by then, as cells look up their indexes while the sheet streams.
    TXlsxSheet(TBudget& budget, TSheet& sheet, const TStyles& styles,
               const std::vector<Variant>& strings)
        : budget_(budget), sheet_(sheet), styles_(styles), strings_(strings) {}

    // Inside a cell only the parts of a cell are looked at, and the return keeps everything else
    // there from being taken for an element of the sheet. Outside, inData_ and inRow_ admit "row"
    // only within sheetData and "c" only within a row.
    void Start(const std::string& local, const char** a) override {
        if (inCell_) {
            if (local == "v" || local == "f" || (local == "t" && inInline_)) {
                // text_ selects the buffer that Text fills until the element ends. The inline
                // buffer can take several runs, so its present length marks where this run starts;
                // for "v" and "f" the mark is not used.
                text_ = local == "v" ? &value_ : local == "f" ? &formula_ : &inline_;
                runStart_ = inline_.size();
            } else if (local == "is") {
                inInline_ = true;
            } else if (local == "rPh") {
                ++phonetic_;
            }
            return;
        }
        if (local == "c" && inRow_) {
            StartCell(a);
        } else if (local == "row" && inData_) {
            StartRow(a);
        } else if (local == "sheetData") {
            inData_ = true;
        } else if (local == "pane") {
            Pane(a);
        } else if (local == "sheetFormatPr") {
            const std::string h = AttrOf(a, "defaultRowHeight");
            if (!h.empty())
                sheet_.defaultRowHeight = Real(h, "a row height");
        } else if (local == "col") {
            Column(a);
        } else if (local == "mergeCell") {
            // The fixed cost is charged for each range, since the number of merged areas is set by
            // the file.
            budget_.Charge(sizeof(TArea));
            sheet_.merges.push_back(ParseRef(AttrOf(a, "ref")));
        }
    }

    void End(const std::string& local) override {
        if (inCell_) {
            if (local == "c") {
                EndCell();
            } else if (local == "is") {
                inInline_ = false;
            } else if (local == "rPh") {
                --phonetic_;
            } else if (local == "v" || local == "f" || local == "t") {
                // Each run of an inline text is escaped on its own.
                if (text_ == &inline_ && phonetic_ == 0)
                    inline_.replace(runStart_, std::string::npos,
                                    DecodeEscapes(inline_.substr(runStart_)));
                // Character data between elements, such as the white space of indented XML, is
                // dropped from here on.
                text_ = nullptr;
            }
            return;
        }
        if (local == "row")
            inRow_ = false;
        else if (local == "sheetData")
            inData_ = false;
    }

    void Text(const char* p, int n) override {
        // Without a chosen buffer the text belongs to nothing that is kept. Phonetic text is
        // dropped as well, though its "t" did choose the inline buffer.
        if (!text_ || phonetic_ > 0)
            return;
        text_->append(p, static_cast<std::size_t>(n));
        budget_.Check(text_->size());
    }

private:
    void Pane(const char** a) {
        const std::string state = AttrOf(a, "state");
        // A pane that is merely split, not frozen, leaves the sheet unchanged.
        if (state != "frozen" && state != "frozenSplit")
            return;
        sheet_.frozen = true;
        const std::string x = AttrOf(a, "xSplit");
        const std::string y = AttrOf(a, "ySplit");
        // The splits are counts of frozen columns and rows; a missing one means that nothing is
        // frozen in that direction.
        sheet_.splitColumn = x.empty() ? 0 : static_cast<int>(Real(x, "a split"));
        sheet_.splitRow = y.empty() ? 0 : static_cast<int>(Real(y, "a split"));
        if (sheet_.splitColumn < 0 || sheet_.splitColumn >= kMaxColumns || sheet_.splitRow < 0 ||
            sheet_.splitRow >= kMaxRows) {
            Bad("the frozen panes lie outside the sheet");
        }
    }

    void Column(const char** a) {
        const long long first = Number(AttrOf(a, "min"), "a column");
        const long long last = Number(AttrOf(a, "max"), "a column");
        // Columns count from 1 and both ends belong to the range.
        if (first < 1 || last < first || last > kMaxColumns)
            Bad("columns outside the sheet");
        const std::string width = AttrOf(a, "width");
        const std::string hiddenText = AttrOf(a, "hidden");
        const bool hidden = hiddenText == "1" || hiddenText == "true";
        // A column's own format; the standard one (0) is no format.
        const std::string style = AttrOf(a, "style");
        const TCellFormat* format = nullptr;
        if (!style.empty()) {
            const long long i = Number(style, "a style");
            if (i < 0 || i >= static_cast<long long>(styles_.xfs.size()))
                Bad("a style beyond the styles");
            // The pointer leads into styles_ and is used only within this call; each column gets
            // its own copy of the format below.
            if (i != 0)
                format = &styles_.xfs[static_cast<std::size_t>(i)];
        }
        // A width of every column to the last is how a sheet says "the rest".
        if (last - first > 1024 && width.empty() && !hidden && !format)
            return;
        const double w = width.empty() ? 0 : Real(width, "a column width");
        // At most 1025 columns of one range are stored, so a range that starts at column 1 fills
        // columns 1 to 1025 and those after it get no entry. A negative width becomes 0.
        for (long long c = first; c <= last && c - first <= 1024; ++c) {
            budget_.Charge(format ? sizeof(TCellFormat) + 64 : 64);
            // The stored width counts digits of 7 pixels, padding included.
            if (!width.empty())
                sheet_.columnWidths[static_cast<int>(c)] = std::max(0.0, w) * kPointsPerWidthUnit;
            if (hidden)
                sheet_.hiddenColumns[static_cast<int>(c)] = true;
            if (format)
                sheet_.columnFormats[static_cast<int>(c)] = *format;
        }
    }

    void StartRow(const char** a) {
        inRow_ = true;
        const std::string rText = AttrOf(a, "r");
        // A row may leave out its number and then follows the one before: after row 5 comes row 6.
        // The columns start again at 1 for each row.
        row_ = rText.empty() ? nextRow_ : static_cast<int>(Number(rText, "a row"));
        CheckPosition(row_, 1);
        nextRow_ = row_ + 1;
        nextColumn_ = 1;
        const std::string ht = AttrOf(a, "ht");
        const std::string custom = AttrOf(a, "customHeight");
        // Without customHeight the stored height is not taken, and the row keeps the sheet's
        // default.
        if (!ht.empty() && (custom == "1" || custom == "true")) {
            budget_.Charge(64);
            sheet_.rowHeights[row_] = Real(ht, "a row height");
        }
        const std::string hidden = AttrOf(a, "hidden");
        if (hidden == "1" || hidden == "true") {
            budget_.Charge(64);
            sheet_.hiddenRows[row_] = true;
        }
    }

    void StartCell(const char** a) {
        inCell_ = true;
        cellRow_ = row_;
        // A cell without a reference stands right after the previous one. A reference replaces
        // both row and column: after "C7" the next cell without one goes to column 4.
        cellColumn_ = nextColumn_;
        const std::string ref = AttrOf(a, "r");
        if (!ref.empty() && !ParseCellName(ref, cellRow_, cellColumn_))
            Bad("a cell lies outside the sheet or is misnamed: " + ref);
        CheckPosition(cellRow_, cellColumn_);
        nextColumn_ = cellColumn_ + 1;
        // The style and type are kept as text until EndCell, because the value they apply to has
        // not arrived yet.
        style_ = AttrOf(a, "s");
        type_ = AttrOf(a, "t");
        // The buffers serve every cell in turn; one that was not cleared would hand its text on to
        // the next cell.
        value_.clear();
        formula_.clear();
        inline_.clear();
        text_ = nullptr;
        inInline_ = false;
        phonetic_ = 0;
    }

    void EndCell() {
        inCell_ = false;
        text_ = nullptr;
        TCell cell;
        bool date = false;
        if (!style_.empty()) {
            const long long i = Number(style_, "a style");
            if (i < 0 || i >= static_cast<long long>(styles_.xfs.size()))
                Bad("a style beyond the styles");
            cell.format = styles_.xfs[static_cast<std::size_t>(i)];
            date = styles_.dates[static_cast<std::size_t>(i)];
            // Style 0 is the standard format: the cell still receives it but does not count as
            // formatted.
            cell.formatted = i != 0;
        }
        // The file stores formulas without their equals sign. An "f" element without text leaves
        // the cell with its value alone.
        if (!formula_.empty())
            cell.formula = "=" + formula_;
        if (type_ == "s") {
            if (!value_.empty()) {
                const long long i = Number(value_, "a shared text");
                if (i < 0 || i >= static_cast<long long>(strings_.size()))
                    Bad("a shared text beyond the texts");
                // The text is shared, not copied.
                cell.value = strings_[static_cast<std::size_t>(i)];
            }
        } else if (type_ == "inlineStr") {
            // End has already decoded each run, so nothing is decoded here. A second pass would
            // turn the literal "_x000D_", got from "_x005F_x000D_", into a carriage return.
            budget_.Charge(TextCost(inline_.size()));
            cell.value = Variant(Utf8DecodeWide(AnsiString(inline_)));
        } else if (type_ == "str") {
            if (!value_.empty()) {
                budget_.Charge(TextCost(value_.size()));
                // The value of a "str" cell is gathered as one piece, so its escapes are decoded
                // here and not in End.
                cell.value = Variant(Utf8DecodeWide(AnsiString(DecodeEscapes(value_))));
            }
        } else if (type_ == "b") {
            if (!value_.empty())
                cell.value = Variant(value_ == "1");
        } else if (type_ == "e") {
            // The wording of the error is not kept: "#N/A" and "#DIV/0!" give the same error
            // value.
            if (!value_.empty())
                cell.value = Variant::FromError(static_cast<int32_t>(0x800A07FA));
        } else if (!value_.empty()) {
            // A missing or unlisted type is read as a number. The file does not mark dates on the
            // cell; only the number format tells: 45000 under "yyyy-mm-dd" becomes a date, under
            // "0.00" a plain number.
            const double number = Real(value_, "a cell value");
            cell.value = date ? Variant::FromDate(number) : Variant(number);
        }
        // Comes after the cell is filled, because the cost is worked out from its content.
        budget_.Charge(CellCost(cell));
        auto& cells = sheet_.cells;
        // Pairs compare by row first and then by column, which is the order of cells in a sheet. A
        // position that comes twice keeps the later cell.
        const std::pair<int, int> key{cellRow_, cellColumn_};
        // Cells come in row order; the end is the place to try first.
        if (cells.empty() || std::prev(cells.end())->first < key)
            cells.emplace_hint(cells.end(), key, std::move(cell));
        else
            cells[key] = std::move(cell);
    }

    TBudget& budget_;
    TSheet& sheet_;
    const TStyles& styles_;
    const std::vector<Variant>& strings_;
    bool inData_ = false, inRow_ = false, inCell_ = false, inInline_ = false;
    int phonetic_ = 0;
    int row_ = 0, nextRow_ = 1, nextColumn_ = 1, cellRow_ = 0, cellColumn_ = 0;
    std::string style_, type_, value_, formula_, inline_;
    // Where the current run begins in inline_, so that End decodes that run alone.
    std::size_t runStart_ = 0;
    // Null while text is to be ignored, else the address of one of this object's own strings; the
    // handler must therefore not be copied or moved during a parse.
    std::string* text_ = nullptr;
};

std::shared_ptr<TSheet> ReadXlsxSheet(TZip& zip, const std::string& part, const std::string& name,
                                      const TStyles& styles, const std::vector<Variant>& strings) {
    zip.Budget().Charge(sizeof(TSheet) + name.size());
    auto sheet = std::make_shared<TSheet>();
    sheet->name = name;
    TXlsxSheet handler(zip.Budget(), *sheet, styles, strings);
    // Unlike comments and drawings, a sheet that the workbook lists must be there.
    if (!ParseEntry(zip, part, handler))
        Bad("the sheet " + part + " is missing");
    // Has to follow the parse of the sheet. EndCell may replace a whole cell, which would lose a
    // comment set earlier, and ReadDrawing adds up the column widths and row heights stored by
    // then.
    for (const auto& [id, target] : Relationships(zip, part)) {
        (void)id;
        // The kind of part is told by its path: "xl/comments1.xml" and "xl/drawings/drawing1.xml"
        // are read, while "xl/drawings/vmlDrawing1.vml" matches neither test.
        if (target.find("comments") != std::string::npos)
            ReadComments(zip, target, *sheet);
        else if (target.find("drawings/drawing") != std::string::npos)
            ReadDrawing(zip, target, *sheet);
    }
    return sheet;
}

} // namespace

// Runs from the workbook part to its relationships, then styles and shared texts, and last the
// sheets, whose cells refer to both by index. Sheets keep the order in which the workbook lists
// them, not that of their ids or file names.
std::shared_ptr<TWorkbook> ReadXlsx(TZip& zip) {
    auto book = std::make_shared<TWorkbook>();
    const std::string workbookPart = "xl/workbook.xml";
    std::string bytes;
    // The result is not tested: if nothing was read there is no root element, and ParseXml refuses
    // the part.
    zip.Read(workbookPart, bytes, TreeLimit(zip.Budget()));
    auto xml = ParseXml(bytes, workbookPart);
    const auto targets = Relationships(zip, workbookPart);
    std::string stylesPart;
    std::string stringsPart;
    for (const auto& [id, target] : targets) {
        // The length test comes first because the size is unsigned: for a shorter target, size() -
        // 10 would wrap round and compare would throw.
        if (target.size() >= 10 && target.compare(target.size() - 10, 10, "styles.xml") == 0)
            stylesPart = target;
        if (target.find("sharedStrings") != std::string::npos)
            stringsPart = target;
    }
    const TStyles styles = ReadStyles(zip, stylesPart);
    const std::vector<Variant> strings = ReadSharedStrings(zip, stringsPart);
    Children(Child(xml->Root(), "sheets"), [&](const TRiVEVElement* s) {
        // The sheet names its part by relationship id, which carries a prefix, so the attribute is
        // asked for as "r:id".
        auto target = targets.find(Narrow(s->GetAttribute(WideString(u"r:id"))));
        if (target == targets.end())
            Bad("a sheet without its part");
        book->sheets.push_back(
            ReadXlsxSheet(zip, target->second, Attr(s, u"name"), styles, strings));
    });
    if (const TRiVEVElement* views = Child(xml->Root(), "bookViews")) {
        const std::string active = Attr(Child(views, "workbookView"), u"activeTab");
        // The number counts from 0 and fits book->sheets directly, as every listed sheet was added
        // in order.
        if (!active.empty())
            book->active = static_cast<int>(Number(active, "the active sheet"));
    }
    if (book->sheets.empty())
        Bad("the workbook has no sheet");
    // An active sheet outside the list is not worth refusing the workbook for; the first is taken.
    // The test before has made sure that there is one.
    if (book->active < 0 || book->active >= static_cast<int>(book->sheets.size()))
        book->active = 0;
    return book;
}

} // namespace office::reading
