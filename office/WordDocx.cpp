// The word processor's document written out: a .docx package (our own XML
// in a zip archive) and the clipboard's HTML and text.

#include "office/WordDocument.h"

#include "platform/gui/Clipbrd.h"
#include "platform/rtl/GlobalMemory.h"
#include "platform/rtl/Utf8.h"

#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Last, after the libraries' headers: the calls to them below go to the
// libraries once loaded.
#include "office/OfficeLibraries.h"

namespace office_word {

namespace {

// Page text width of A4 with margins of an inch, in twentieths of a point.
constexpr int kTextWidthTwips = 11906 - 2 * 1440;

// Escapes the characters that have a meaning in XML and HTML and writes the rest as UTF-8. The
// double quote is included because results also go into attribute values, such as the font name in
// RunProps.
void Escape(std::string& out, char32_t c) {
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
    case '"':
        out += "&quot;";
        break;
    default:
        Utf8Append(out, c);
        break;
    }
}

// Turns UTF-16 into escaped UTF-8, for the .docx parts and the clipboard's HTML alike. It works on
// whole code points, since a surrogate half has no UTF-8 form of its own.
std::string EscapeText(const std::u16string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra ++i steps over the low half, which would otherwise be read again as a lone
            // surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner, including a high one at the very end of the text,
            // becomes the replacement character so that the output stays valid UTF-8.
            c = 0xFFFD;
        }
        Escape(out, c);
    }
    return out;
}

// Swaps the stored 0xBBGGRR order into the RRGGBB digits that the markup wants: 0x0000FF, pure
// red, gives "FF0000". RunProps and Table test for kUnset before calling, because -1 would print
// as "FFFFFF". Six digits and the terminator fit the buffer.
std::string Hex(int32_t color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return buffer;
}

std::string Num(long long value) {
    return std::to_string(value);
}

// Builds a run's properties from the fields that are set; an unset field writes nothing, so the
// defaults in kStyles show through. The elements stand in the order the WordprocessingML schema
// prescribes, so a new property has to go in at its schema place and not simply at the end. With
// nothing set the result is empty, without a bare w:rPr.
std::string RunProps(const TFontProps& f) {
    std::string out;
    if (!f.name.IsEmpty()) {
        const std::string name = EscapeText(f.name.u16());
        out +=
            "<w:rFonts w:ascii=\"" + name + "\" w:hAnsi=\"" + name + "\" w:cs=\"" + name + "\"/>";
    }
    // Three states: unset writes nothing, 1 writes the bare tag, which means on, and 0 writes
    // w:val="0", which turns the property off explicitly.
    auto flag = [&](const char* tag, int8_t value) {
        if (value != kUnset) {
            out += std::string("<w:") + tag + (value ? "/>" : " w:val=\"0\"/>");
        }
    };
    flag("b", f.bold);
    flag("i", f.italic);
    flag("strike", f.strike);
    if (f.color != kUnset) {
        out += "<w:color w:val=\"" + Hex(f.color) + "\"/>";
    }
    if (f.size > 0) {
        // w:sz counts half points, so 10.5 points becomes 21. Rounding to the nearest keeps a size
        // such as 11.999 from dropping to 23 half points.
        const std::string half = Num(std::llround(f.size * 2));
        out += "<w:sz w:val=\"" + half + "\"/><w:szCs w:val=\"" + half + "\"/>";
    }
    if (f.underline != kUnset) {
        out += std::string("<w:u w:val=\"") + (f.underline ? "single" : "none") + "\"/>";
    }
    if (f.shading != kUnset) {
        out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + Hex(f.shading) + "\"/>";
    }
    return out.empty() ? out : "<w:rPr>" + out + "</w:rPr>";
}

// The words w:jc expects for TItem::align. Paragraph calls this for a non-zero alignment only,
// since left needs no element.
const char* AlignName(int align) {
    switch (align) {
    case 1:
        return "center";
    case 2:
        return "right";
    case 3:
        return "both";
    default:
        return "left";
    }
}

// Writes the main document part. The picture list and the check box count grow as the text is
// written, so one Writer serves one call of Document(); a second call would go on numbering from
// the first.
class Writer {
public:
    explicit Writer(TDocument& doc) : doc_(doc) {}

    // Writes the blocks in document order and closes with the section properties, which must be
    // the last element of the body. The page and margin numbers are the ones kTextWidthTwips is
    // derived from (11906 - 2 * 1440 = 9026), so a change to either belongs in both.
    std::string Document() {
        std::string body;
        for (const TBlock& block : doc_.blocks) {
            if (block.table) {
                Table(body, *block.table);
            } else {
                Story(body, block.story);
            }
        }
        return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<w:document "
               "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/"
               "wordprocessingDrawing\" "
               "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
               "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>" +
               body +
               "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
               "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" "
               "w:footer=\"708\" "
               "w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
    }

    // The pictures the document shows, each once, in the order numbered.
    std::vector<uint32_t> pictures;

private:
    // Cuts a story into paragraphs, each being the items from i up to the next mark. An empty
    // story writes nothing.
    void Story(std::string& out, const TStory& story) {
        std::size_t i = 0;
        while (i < story.size()) {
            std::size_t mark = i;
            // There is no check for the story's end here: the search stops only because a story
            // always ends with a mark. Code that edits stories has to keep that rule.
            while (story[mark].kind != TItemKind::Mark) {
                ++mark;
            }
            Paragraph(out, story, i, mark);
            i = mark + 1;
        }
    }

    // Writes the items in [from, mark) as runs. The mark itself gives no text: it carries the
    // paragraph's alignment, and its font goes into the paragraph properties, where it formats the
    // paragraph mark. An empty paragraph (from == mark) is just those properties.
    void Paragraph(std::string& out, const TStory& story, std::size_t from, std::size_t mark) {
        const TItem& m = story[mark];
        out += "<w:p><w:pPr>";
        if (m.align != 0) {
            out += std::string("<w:jc w:val=\"") + AlignName(m.align) + "\"/>";
        }
        out += RunProps(doc_.fonts[m.font]) + "</w:pPr>";
        std::size_t i = from;
        while (i < mark) {
            const TItem& item = story[i];
            const std::string props = RunProps(doc_.fonts[item.font]);
            if (item.kind == TItemKind::Picture) {
                Picture(out, props, item.object);
                ++i;
                continue;
            }
            if (item.kind == TItemKind::CheckBox) {
                CheckBox(out, props, item.object);
                ++i;
                continue;
            }
            // Consecutive characters of one font share a run. Pictures and check boxes were
            // handled above and no mark lies before `mark`, so this item is a character: the loop
            // below takes at least one item, and the outer loop moves on.
            out += "<w:r>" + props;
            std::u16string text;
            auto flush = [&] {
                if (!text.empty()) {
                    // Without xml:space="preserve" a reader may drop spaces at the start or end of
                    // the piece, which matters where a word gap falls on a font change.
                    out += "<w:t xml:space=\"preserve\">" + EscapeText(text) + "</w:t>";
                    text.clear();
                }
            };
            while (i < mark && story[i].kind == TItemKind::Char && story[i].font == item.font) {
                const char16_t c = story[i].ch;
                if (c == u'\t') {
                    // Tabs and line breaks are elements, not text, so the text gathered so far
                    // must go out first to keep the order. "a\tb" becomes w:t "a", w:tab, w:t "b",
                    // all within one run.
                    flush();
                    out += "<w:tab/>";
                } else if (c == u'\v') {
                    flush();
                    out += "<w:br/>";
                } else {
                    text += c;
                }
                ++i;
            }
            flush();
            out += "</w:r>";
        }
        out += "</w:p>";
    }

    // Writes an inline picture and records its index in the writer's own list, which is not
    // doc_.pictures. The position in that list, from 1, becomes the id. SaveDocx counts the list
    // the same way to name the media files and the rIdImage relations, so both numberings must
    // change together.
    void Picture(std::string& out, const std::string& props, uint32_t index) {
        const TInlinePicture& p = doc_.pictures[index];
        pictures.push_back(index);
        const std::string id = Num(static_cast<long long>(pictures.size()));
        // Drawing sizes are in English Metric Units, 12700 to a point: a picture 72 points wide
        // gets 914400.
        const std::string cx = Num(std::llround(p.width * 12700));
        const std::string cy = Num(std::llround(p.height * 12700));
        out +=
            "<w:r>" + props +
            "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent "
            "cx=\"" +
            cx + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id +
            "\"/><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/drawingml/2006/"
            "picture\"><pic:pic><pic:nvPicPr><pic:cNvPr "
            "id=\"" +
            id + "\" name=\"image" + id + "." + p.extension +
            "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImage" + id +
            "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off "
            "x=\"0\" "
            "y=\"0\"/><a:ext cx=\"" +
            cx + "\" cy=\"" + cy +
            "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></"
            "a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
    }

    // Writes a legacy form field: a begin character holding the field's data, the FORMCHECKBOX
    // instruction and an end character, each in a run of its own with the same properties. The
    // counter is raised first, so the names run Check1, Check2 and so on through the document.
    void CheckBox(std::string& out, const std::string& props, uint32_t index) {
        const bool value = doc_.fields[index].value;
        const std::string v = value ? "1" : "0";
        ++checkBoxes_;
        out += "<w:r>" + props +
               "<w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"Check" +
               Num(checkBoxes_) +
               "\"/><w:enabled/><w:calcOnExit w:val=\"0\"/><w:checkBox><w:sizeAuto/><w:default "
               "w:val=\"" +
               v + "\"/><w:checked w:val=\"" + v +
               "\"/></w:checkBox></w:ffData></w:fldChar></w:r><w:r>" + props +
               "<w:instrText xml:space=\"preserve\"> FORMCHECKBOX </w:instrText></w:r><w:r>" +
               props + "<w:fldChar w:fldCharType=\"end\"/></w:r>";
    }

    // w:sz counts eighths of a point, the unit of TBorder::width, so the default 4 is a line of
    // half a point. `set` is not looked at here; callers decide whether to write a border.
    static std::string Border(const char* tag, const TBorder& b) {
        return std::string("<w:") + tag + " w:val=\"single\" w:sz=\"" + Num(b.width) +
               "\" w:space=\"0\" w:color=\"" + Hex(b.color) + "\"/>";
    }

    // Writes the table in three steps: column widths, a map from each position to the merged area
    // that holds it, then the rows. WordprocessingML writes a horizontal span as one cell but
    // repeats a vertical one in every row it crosses, so the rows need that map and can't just
    // skip covered cells.
    void Table(std::string& out, TTable& t) {
        std::vector<int> twips(static_cast<std::size_t>(t.cols));
        for (int c = 0; c < t.cols; ++c) {
            const double w = t.widths[static_cast<std::size_t>(c)];
            // A twip is a twentieth of a point, so 100 points gives 2000. An unset column takes an
            // equal share of the full text width, whatever the others have: with four columns 9026
            // / 4 = 2256.
            twips[static_cast<std::size_t>(c)] = w > 0 ? static_cast<int>(std::lround(w * 20))
                                                       : std::max(kTextWidthTwips / t.cols, 1);
        }
        out += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>";
        // A default border, black and half a point wide, draws the whole grid; a cell's own
        // borders, written further down, take precedence over it.
        const TBorder thin;
        for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"}) {
            out += Border(side, thin);
        }
        out += "</w:tblBorders><w:tblLayout w:type=\"fixed\"/></w:tblPr><w:tblGrid>";
        for (int w : twips) {
            out += "<w:gridCol w:w=\"" + Num(w) + "\"/>";
        }
        out += "</w:tblGrid>";
        // Which merged area covers each position.
        std::vector<int> origin(t.cells.size(), -1);
        for (int r = 0; r < t.rows; ++r) {
            for (int c = 0; c < t.cols; ++c) {
                const TCell& cell = t.At(r, c);
                // A covered cell is filled in by the area over it, whose first cell stores its own
                // index at each position it spans. With 3 columns, a cell at row 0, column 1 with
                // colSpan 2 puts 1 into positions 1 and 2. Spans must stay inside the table, and
                // each covered position must lie under some area, since the rows below use the
                // index unchecked.
                if (cell.covered) {
                    continue;
                }
                for (int rr = r; rr < r + cell.rowSpan; ++rr) {
                    for (int cc = c; cc < c + cell.colSpan; ++cc) {
                        origin[static_cast<std::size_t>(rr * t.cols + cc)] = r * t.cols + c;
                    }
                }
            }
        }
        for (int r = 0; r < t.rows; ++r) {
            out += "<w:tr>";
            for (int c = 0; c < t.cols;) {
                const int o = origin[static_cast<std::size_t>(r * t.cols + c)];
                // Splits the index back into the area's first row and column. With 3 columns,
                // origin 4 is row 1, column 1.
                const int orow = o / t.cols;
                const int ocol = o % t.cols;
                TCell& area = t.cells[static_cast<std::size_t>(o)];
                if (ocol != c) {
                    ++c; // inside a horizontal span already written
                    continue;
                }
                int width = 0;
                for (int cc = c; cc < c + area.colSpan; ++cc) {
                    width += twips[static_cast<std::size_t>(cc)];
                }
                out += "<w:tc><w:tcPr><w:tcW w:w=\"" + Num(width) + "\" w:type=\"dxa\"/>";
                if (area.colSpan > 1) {
                    out += "<w:gridSpan w:val=\"" + Num(area.colSpan) + "\"/>";
                }
                // The area's first row starts the vertical merge and the later rows continue it
                // with a bare w:vMerge. A 2 by 2 area thus gives one cell with gridSpan 2 in each
                // of its two rows, the first marked "restart".
                if (area.rowSpan > 1) {
                    out += orow == r ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>";
                }
                // A merged area's borders: the top on its first row, the
                // bottom on its last, the sides on every row.
                const TBorder* b = area.borders;
                const bool firstRow = orow == r;
                // An area starting at row 1 with rowSpan 3 ends at 1 + 3 - 1 = 3. For an unmerged
                // cell the first and last row are the same, so it gets both its top and its bottom
                // border.
                const bool lastRow = orow + area.rowSpan - 1 == r;
                std::string borders;
                if (b[bsTop].set && firstRow) {
                    borders += Border("top", b[bsTop]);
                }
                if (b[bsLeft].set) {
                    borders += Border("left", b[bsLeft]);
                }
                if (b[bsBottom].set && lastRow) {
                    borders += Border("bottom", b[bsBottom]);
                }
                if (b[bsRight].set) {
                    borders += Border("right", b[bsRight]);
                }
                if (!borders.empty()) {
                    out += "<w:tcBorders>" + borders + "</w:tcBorders>";
                }
                if (area.shading != kUnset) {
                    out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"" + Hex(area.shading) +
                           "\"/>";
                }
                if (area.vAlign != 0) {
                    out += std::string("<w:vAlign w:val=\"") +
                           (area.vAlign == 1 ? "center" : "bottom") + "\"/>";
                }
                out += "</w:tcPr>";
                // The text belongs to the area's first row only; writing it again below would
                // repeat it and number its pictures and check boxes twice. The continuing cells
                // still need a paragraph, because a w:tc without one is not valid.
                if (firstRow) {
                    Story(out, area.story);
                } else {
                    out += "<w:p/>";
                }
                out += "</w:tc>";
                // Jumps past the columns this cell spans, so a colSpan of at least 1 is what keeps
                // the loop moving.
                c += area.colSpan;
            }
            out += "</w:tr>";
        }
        out += "</w:tbl>";
    }

    TDocument& doc_;
    int checkBoxes_ = 0;
};

// The document's look for whatever RunProps leaves out: w:sz 24 is 12 points. Cells get 108 twips,
// 5.4 points, of space at the left and right.
const char* kStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Liberation Serif\" "
    "w:hAnsi=\"Liberation "
    "Serif\" w:cs=\"Liberation Serif\"/><w:sz w:val=\"24\"/><w:szCs "
    "w:val=\"24\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault/></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
    "w:val=\"Normal\"/></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal "
    "Table\"/><w:tblPr><w:tblCellMar><w:left w:w=\"108\" w:type=\"dxa\"/><w:right w:w=\"108\" "
    "w:type=\"dxa\"/></w:tblCellMar></w:tblPr></w:style></w:styles>";

// Leads a reader from the package's root to the main part, so its target must match the entry name
// SaveDocx uses for the document.
const char* kRootRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

// Adds the entries and writes the archive; false with the reason.
bool WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries,
              std::string& reason) {
    int error = 0;
    // The path usually names the empty file that mkstemp made; ZIP_TRUNCATE has libzip start a new
    // archive whatever the file holds.
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        // The message belongs to the error object, so it is copied into `reason` before
        // zip_error_fini releases it.
        reason = zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    for (const auto& [name, data] : entries) {
        // The last argument 0 means that libzip neither copies nor frees the data. It reads the
        // buffers only in zip_close, so `entries` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        if (!source || zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            if (source) {
                zip_source_free(source);
            }
            reason = zip_strerror(zip);
            zip_discard(zip);
            return false;
        }
    }
    // The archive is written here, so a full disk shows up at this point. A failed close leaves
    // the handle open: the reason is read from it first, then it is discarded.
    if (zip_close(zip) < 0) {
        reason = zip_strerror(zip);
        zip_discard(zip);
        return false;
    }
    return true;
}

// The process's file mode creation mask, which reading it through umask
// would change for a moment under other threads: the kernel's status file
// tells it, else the usual 022.
mode_t CreationMask() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    mode_t mask = 022;
    if (status != nullptr) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            // The kernel prints the mask in octal, so a line with 0022 gives 022. Other lines fail
            // to match, and if none matches the default stays.
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// The mode a saved document takes: the replaced file's, else a new file's.
mode_t NewFileMode(const std::string& target) {
    struct stat st {};
    // stat follows a symbolic link, so the mode is that of the file it leads to. A target that is
    // missing or not a regular file gets a new file's mode: with mask 022, 0666 becomes 0644.
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        return st.st_mode & 07777;
    }
    return 0666 & ~CreationMask();
}

} // namespace

// Gathers all parts in memory, writes them to a temporary file and renames that over the target.
// Each failure ends in Refuse, which raises and does not return, so cleaning up has to come before
// it. The document's `path` field is not set here.
void SaveDocx(TDocument& doc, const AnsiString& path) {
    if (path.IsEmpty()) {
        Refuse("The document needs a file name");
    }
    Writer writer(doc);
    std::vector<std::pair<std::string, std::string>> entries;
    // This has to come before the picture loop below, because writing the text is what fills
    // writer.pictures.
    entries.emplace_back("word/document.xml", writer.Document());
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdStyles\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
        "Target=\"styles.xml\"/>";
    std::vector<std::string> extensions;
    for (std::size_t k = 0; k < writer.pictures.size(); ++k) {
        const TInlinePicture& p = doc.pictures[writer.pictures[k]];
        // Numbers from 1, as Writer::Picture did, so that rIdImage1 in the text leads to
        // media/image1. A picture index listed twice gets two numbers and two copies of its bytes.
        const std::string name = "image" + Num(static_cast<long long>(k + 1)) + "." + p.extension;
        entries.emplace_back("word/media/" + name, p.bytes);
        rels +=
            "<Relationship Id=\"rIdImage" + Num(static_cast<long long>(k + 1)) +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"media/" +
            name + "\"/>";
        // A content type is declared once per extension, since a repeated Default is not allowed
        // in a package. The first picture with an extension supplies the MIME type for all of that
        // extension.
        if (std::find(extensions.begin(), extensions.end(), p.extension) == extensions.end()) {
            extensions.push_back(p.extension);
            types += "<Default Extension=\"" + p.extension + "\" ContentType=\"" + p.mime + "\"/>";
        }
    }
    // The extension's default only says plain XML, so these two parts are given their exact types
    // by name.
    types += "<Override PartName=\"/word/document.xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
             "<Override PartName=\"/word/styles.xml\" "
             "ContentType=\"application/"
             "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/></Types>";
    rels += "</Relationships>";
    entries.emplace_back("[Content_Types].xml", types);
    entries.emplace_back("_rels/.rels", kRootRels);
    entries.emplace_back("word/_rels/document.xml.rels", rels);
    entries.emplace_back("word/styles.xml", kStyles);

    // A new file beside the target, moved over it once complete, so a
    // failed save leaves an earlier file as it was.
    const std::string target = path.c_str();
    std::string temp = target + ".XXXXXX";
    // mkstemp replaces the X's in place, which is why it gets the string's writable buffer; `temp`
    // holds the real name afterwards. Standing in the target's directory, the file can later be
    // renamed without crossing file systems.
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        Refuse("Cannot save the document as " + path + ": " + AnsiString(std::strerror(errno)));
    }
    // The moved file is the user's document, not a private temporary one:
    // it keeps the mode of the file it replaces, else takes that of any
    // new file.
    fchmod(fd, NewFileMode(target));
    // Only the name and the mode are needed from here on; WriteZip opens the file again by its
    // path.
    close(fd);
    std::string reason;
    if (!WriteZip(temp, entries, reason)) {
        std::remove(temp.c_str());
        Refuse("Cannot save the document as " + path + ": " + AnsiString(reason));
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        // Taken before the removal, which may overwrite errno.
        const AnsiString why = std::strerror(errno);
        std::remove(temp.c_str());
        Refuse("Cannot save the document as " + path + ": " + why);
    }
}

// Builds the text and the HTML side by side and puts both on the clipboard. If the first segment
// is a whole cell, the cells go out as a table; otherwise the target's text is split into
// paragraphs.
void CopyToClipboard(TDocument& doc, const TTarget& target) {
    const std::vector<TSegment> segs = doc.Resolve(target);
    std::u16string text;
    std::string html = "<html><body>";
    auto cellText = [&](const TStory& story, bool forHtml) {
        std::u16string out;
        // Stops before the last item, which is the mark for the cell's end. Marks inside the cell
        // become a line break for HTML but a space in the text, where a new line would look like a
        // new table row. Pictures and check boxes are left out.
        for (std::size_t i = 0; i + 1 < story.size(); ++i) {
            const TItem& item = story[i];
            if (item.kind == TItemKind::Char) {
                out += item.ch;
            } else if (item.kind == TItemKind::Mark) {
                out += forHtml ? u'\n' : u' ';
            }
        }
        return out;
    };
    auto htmlText = [](const std::u16string& s) {
        std::string out;
        std::size_t start = 0;
        for (;;) {
            const std::size_t nl = s.find(u'\n', start);
            // Each line is escaped by itself and the <br> is added afterwards, so the tag isn't
            // escaped too. An empty string comes back empty.
            out += EscapeText(s.substr(start, nl == std::u16string::npos ? nl : nl - start));
            if (nl == std::u16string::npos) {
                return out;
            }
            out += "<br>";
            start = nl + 1;
        }
    };
    // A whole table (or a part of one: its rows and columns) as a table.
    const bool cells = !segs.empty() && segs.front().table && segs.front().wholeCell;
    if (cells) {
        TTable& t = *segs.front().table;
        int top = t.rows;
        int bottom = -1;
        int left = t.cols;
        int right = -1;
        // The smallest rectangle around the segments; everything inside it is copied. The segments
        // are taken to lie in the first one's table.
        for (const TSegment& s : segs) {
            top = std::min(top, s.row);
            bottom = std::max(bottom, s.row);
            left = std::min(left, s.col);
            right = std::max(right, s.col);
        }
        html += "<table border=\"1\">";
        for (int r = top; r <= bottom; ++r) {
            html += "<tr>";
            for (int c = left; c <= right; ++c) {
                const TCell& cell = t.At(r, c);
                // The tab comes before the test for a covered cell, so later columns keep their
                // place in the text: a cell A spanning two columns followed by B gives "A", two
                // tabs, "B". The HTML has no td for the covered place, since colspan or rowspan
                // already fills it.
                if (c > left) {
                    text += u'\t';
                }
                if (cell.covered) {
                    continue;
                }
                text += cellText(cell.story, false);
                html += "<td";
                if (cell.colSpan > 1) {
                    html += " colspan=\"" + Num(cell.colSpan) + "\"";
                }
                if (cell.rowSpan > 1) {
                    html += " rowspan=\"" + Num(cell.rowSpan) + "\"";
                }
                html += ">" + htmlText(cellText(cell.story, true)) + "</td>";
            }
            html += "</tr>";
            text += u"\r\n";
        }
        html += "</table>";
    } else {
        const std::u16string all = doc.Text(target).u16();
        std::u16string para;
        for (char16_t c : all) {
            // Both a paragraph mark and a cell's end close a paragraph. Of the control characters
            // only the tab is kept, which also drops the U+0001 that Text gives for an inline
            // object.
            if (c == u'\r' || c == u'\a') {
                html += "<p>" + EscapeText(para) + "</p>";
                text += para + u"\r\n";
                para.clear();
            } else if (c >= 0x20 || c == u'\t') {
                para += c;
            }
        }
        // A target that ends in the middle of a paragraph leaves text without a mark. It becomes a
        // paragraph in the HTML, but the plain text gets no line end that wasn't selected.
        if (!para.empty()) {
            html += "<p>" + EscapeText(para) + "</p>";
            text += para;
        }
    }
    html += "</body></html>";
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    clipboard->Clear();
    // The size is in bytes and includes the terminating zero, which marks the end for readers of
    // CF_UNICODETEXT. Both formats are set within a single open, so they appear together as one
    // copy.
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    HGLOBAL unicode = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(unicode), text.c_str(), bytes);
    GlobalUnlock(unicode);
    clipboard->SetAsHandle(CF_UNICODETEXT, unicode);
    HGLOBAL markup = GlobalAlloc(GMEM_MOVEABLE, html.size() + 1);
    std::memcpy(GlobalLock(markup), html.c_str(), html.size() + 1);
    GlobalUnlock(markup);
    clipboard->SetAsHandle(RegisterClipboardFormat("HTML Format"), markup);
    clipboard->Close();
}

} // namespace office_word
