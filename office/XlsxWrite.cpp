// Writing a workbook as .xlsx: values, formulas, formats, merged areas,
// comments, pictures, column widths, row heights and frozen panes.

#include "office/Workbook_p.h"

#include "platform/rtl/Utf8.h"

#include <xlsxwriter.h>

#include <cmath>
#include <map>
#include <optional>

// Last, after the libraries' headers: the calls to them below go to the
// libraries once loaded.
#include "office/OfficeLibraries.h"

namespace office {

namespace {

// The sheet's colours are 0xBBGGRR; the writer takes 0xRRGGBB, with black
// spelled apart from "no colour".
lxw_color_t WriterColor(int bgr) {
    const unsigned v = static_cast<unsigned>(bgr) & 0xFFFFFFu;
    const lxw_color_t rgb = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    return rgb == 0 ? static_cast<lxw_color_t>(LXW_COLOR_BLACK) : rgb;
}

uint8_t HorizontalAlign(int value) {
    switch (value) {
    case -4131:
        return LXW_ALIGN_LEFT;
    case -4108:
        return LXW_ALIGN_CENTER;
    case -4152:
        return LXW_ALIGN_RIGHT;
    case 5:
        return LXW_ALIGN_FILL;
    case -4130:
        return LXW_ALIGN_JUSTIFY;
    case 7:
        return LXW_ALIGN_CENTER_ACROSS;
    case -4117:
        return LXW_ALIGN_DISTRIBUTED;
    default:
        return LXW_ALIGN_NONE;
    }
}

uint8_t VerticalAlign(int value) {
    switch (value) {
    case -4160:
        return LXW_ALIGN_VERTICAL_TOP;
    case -4108:
        return LXW_ALIGN_VERTICAL_CENTER;
    case -4130:
        return LXW_ALIGN_VERTICAL_JUSTIFY;
    case -4117:
        return LXW_ALIGN_VERTICAL_DISTRIBUTED;
    default:
        return LXW_ALIGN_VERTICAL_BOTTOM;
    }
}

uint8_t BorderStyle(const TBorderSide& side) {
    if (side.style == -4142)
        return LXW_BORDER_NONE;
    switch (side.weight) {
    case 1:
        return LXW_BORDER_HAIR;
    case -4138:
        return LXW_BORDER_MEDIUM;
    case 4:
        return LXW_BORDER_THICK;
    default:
        return LXW_BORDER_THIN;
    }
}

std::string FormatKey(const TCellFormat& f) {
    std::string key = f.numberFormat.str() + '\x1f' + f.font.name.str() + '\x1f' +
                      std::to_string(f.font.size) + '\x1f' + std::to_string(f.font.color) +
                      (f.font.bold ? "b" : "") + (f.font.italic ? "i" : "") +
                      (f.font.underline ? "u" : "") + (f.font.strike ? "s" : "") + '\x1f' +
                      std::to_string(f.fill) + '\x1f' + std::to_string(f.horizontal) + '\x1f' +
                      std::to_string(f.vertical) + (f.wrap ? "w" : "");
    for (const TBorderSide& side : f.borders) {
        key += '\x1f' + std::to_string(side.style) + ',' + std::to_string(side.weight) + ',' +
               std::to_string(side.color);
    }
    return key;
}

class TFormats {
public:
    explicit TFormats(lxw_workbook* book) : book_(book) {}
    // Neighbouring cells mostly share their format: the last one asked
    // answers again without its key being made.
    lxw_format* Get(const TCellFormat& f) {
        if (last_ && f == *last_)
            return lastFormat_;
        lxw_format* format = Find(f);
        last_ = f;
        lastFormat_ = format;
        return format;
    }

private:
    lxw_format* Find(const TCellFormat& f) {
        if (f == TCellFormat())
            return nullptr;
        const std::string key = FormatKey(f);
        auto it = cache_.find(key);
        if (it != cache_.end())
            return it->second;
        lxw_format* format = workbook_add_format(book_);
        if (f.numberFormat != "General")
            format_set_num_format(format, f.numberFormat.c_str());
        format_set_font_name(format, f.font.name.c_str());
        format_set_font_size(format, f.font.size);
        if (f.font.color != 0)
            format_set_font_color(format, WriterColor(f.font.color));
        if (f.font.bold)
            format_set_bold(format);
        if (f.font.italic)
            format_set_italic(format);
        if (f.font.underline)
            format_set_underline(format, LXW_UNDERLINE_SINGLE);
        if (f.font.strike)
            format_set_font_strikeout(format);
        if (f.fill != kNoColor) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, WriterColor(f.fill));
        }
        if (HorizontalAlign(f.horizontal) != LXW_ALIGN_NONE)
            format_set_align(format, HorizontalAlign(f.horizontal));
        if (f.vertical != -4107)
            format_set_align(format, VerticalAlign(f.vertical));
        if (f.wrap)
            format_set_text_wrap(format);
        // Sides: left, top, bottom, right.
        const TBorderSide* b = f.borders;
        if (BorderStyle(b[0])) {
            format_set_left(format, BorderStyle(b[0]));
            format_set_left_color(format, WriterColor(b[0].color));
        }
        if (BorderStyle(b[1])) {
            format_set_top(format, BorderStyle(b[1]));
            format_set_top_color(format, WriterColor(b[1].color));
        }
        if (BorderStyle(b[2])) {
            format_set_bottom(format, BorderStyle(b[2]));
            format_set_bottom_color(format, WriterColor(b[2].color));
        }
        if (BorderStyle(b[3])) {
            format_set_right(format, BorderStyle(b[3]));
            format_set_right_color(format, WriterColor(b[3].color));
        }
        cache_[key] = format;
        return format;
    }

    lxw_workbook* book_;
    std::map<std::string, lxw_format*> cache_;
    std::optional<TCellFormat> last_;
    lxw_format* lastFormat_ = nullptr;
};

// A picture's own size in pixels from its header (PNG, GIF, BMP, JPEG);
// false when the bytes are none of them.
bool ImagePixels(const std::vector<unsigned char>& b, double& width, double& height) {
    auto be16 = [&](std::size_t i) { return (b[i] << 8) | b[i + 1]; };
    auto be32 = [&](std::size_t i) {
        return (static_cast<unsigned>(b[i]) << 24) | (b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3];
    };
    auto le16 = [&](std::size_t i) { return b[i] | (b[i + 1] << 8); };
    auto le32 = [&](std::size_t i) {
        return static_cast<int32_t>(static_cast<uint32_t>(le16(i)) |
                                    (static_cast<uint32_t>(le16(i + 2)) << 16));
    };
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        width = be32(16);
        height = be32(20);
    } else if (b.size() >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F') {
        width = le16(6);
        height = le16(8);
    } else if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        width = std::abs(le32(18));
        height = std::abs(le32(22));
    } else if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        std::size_t i = 2;
        width = height = 0;
        while (i + 9 < b.size() && b[i] == 0xFF) {
            const int marker = b[i + 1];
            const std::size_t length = static_cast<std::size_t>(be16(i + 2));
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                marker != 0xCC) {
                height = be16(i + 5);
                width = be16(i + 7);
                break;
            }
            i += 2 + length;
        }
    } else {
        return false;
    }
    return width > 0 && height > 0;
}

void Check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) {
        throw EOleException(AnsiString(std::string(what) + ": " + lxw_strerror(error)));
    }
}

void WriteCell(lxw_worksheet* ws, int r, int c, const TCell& cell, lxw_format* format) {
    const lxw_row_t row = static_cast<lxw_row_t>(r - 1);
    const lxw_col_t col = static_cast<lxw_col_t>(c - 1);
    if (!cell.formula.empty()) {
        // The formula goes without its "=", with its result when it has one.
        const std::string formula = cell.formula.substr(1);
        if (cell.value.VType() == varDouble) {
            Check(worksheet_write_formula_num(ws, row, col, formula.c_str(), format,
                                              cell.value.AsDouble()),
                  "a formula cannot be written");
        } else {
            Check(worksheet_write_formula(ws, row, col, formula.c_str(), format),
                  "a formula cannot be written");
        }
        return;
    }
    const Variant& v = cell.value;
    switch (v.VType()) {
    case varEmpty:
        if (format)
            Check(worksheet_write_blank(ws, row, col, format), "a cell cannot be written");
        return;
    case varDouble:
    case varDate:
        Check(worksheet_write_number(ws, row, col, v.AsDouble(), format),
              "a number cannot be written");
        return;
    case varBoolean:
        Check(worksheet_write_boolean(ws, row, col, v.BoolValue() ? 1 : 0, format),
              "a Boolean cannot be written");
        return;
    case varError:
        Check(worksheet_write_formula_str(ws, row, col, "NA()", format, "#N/A"),
              "an error value cannot be written");
        return;
    default: {
        // The text as stored: its format's text section is for showing it.
        const std::string text = v.IsText() ? std::string(Utf8EncodeWide(v.TextValue()).c_str())
                                            : std::string(v.AsString().c_str());
        Check(worksheet_write_string(ws, row, col, text.c_str(), format),
              "a text cannot be written");
    }
    }
}

} // namespace

void WriteXlsx(const TWorkbook& book, const std::string& path) {
    lxw_workbook_options options = {};
    options.constant_memory = LXW_FALSE;
    lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
    if (!wb) {
        throw EOleException(AnsiString("the workbook cannot be written: " + path));
    }
    try {
        TFormats formats(wb);
        for (std::size_t index = 0; index < book.sheets.size(); ++index) {
            const auto& sheet = book.sheets[index];
            lxw_worksheet* ws = workbook_add_worksheet(wb, sheet->name.c_str());
            if (!ws) {
                throw EOleException(AnsiString("a sheet cannot be named " + sheet->name));
            }
            if (static_cast<int>(index) == book.active) {
                worksheet_activate(ws);
            }
            // Widths and heights go in pixels at 96 dots per inch, with the
            // column's format and whether it is hidden.
            std::map<int, bool> columns;
            for (const auto& [c, points] : sheet->columnWidths)
                columns[c] = true;
            for (const auto& [c, hiddenFlag] : sheet->hiddenColumns)
                columns[c] = true;
            for (const auto& [c, format] : sheet->columnFormats)
                columns[c] = true;
            for (const auto& [c, unused] : columns) {
                (void)unused;
                lxw_row_col_options hidden = {};
                auto h = sheet->hiddenColumns.find(c);
                hidden.hidden = h != sheet->hiddenColumns.end() && h->second;
                auto w = sheet->columnWidths.find(c);
                const double points =
                    w == sheet->columnWidths.end() ? kDefaultColumnWidth : w->second;
                Check(worksheet_set_column_pixels_opt(
                          ws, static_cast<lxw_col_t>(c - 1), static_cast<lxw_col_t>(c - 1),
                          static_cast<uint32_t>(std::lround(points * 96.0 / 72.0)),
                          formats.Get(sheet->BaseFormat(c)), &hidden),
                      "a column cannot be written");
            }
            if (sheet->defaultRowHeight != 15) {
                worksheet_set_default_row(ws, sheet->defaultRowHeight, LXW_FALSE);
            }
            std::map<int, bool> rows;
            for (const auto& [r, points] : sheet->rowHeights)
                rows[r] = true;
            for (const auto& [r, hiddenFlag] : sheet->hiddenRows)
                rows[r] = true;
            for (const auto& [r, unused] : rows) {
                (void)unused;
                auto height = sheet->rowHeights.find(r);
                auto h = sheet->hiddenRows.find(r);
                lxw_row_col_options hidden = {};
                hidden.hidden = h != sheet->hiddenRows.end() && h->second;
                Check(worksheet_set_row_opt(ws, static_cast<lxw_row_t>(r - 1),
                                            height == sheet->rowHeights.end()
                                                ? sheet->defaultRowHeight
                                                : height->second,
                                            nullptr, &hidden),
                      "a row height cannot be written");
            }
            for (const TArea& m : sheet->merges) {
                const TCell* first = sheet->Find(m.r1, m.c1);
                Check(worksheet_merge_range(
                          ws, static_cast<lxw_row_t>(m.r1 - 1), static_cast<lxw_col_t>(m.c1 - 1),
                          static_cast<lxw_row_t>(m.r2 - 1), static_cast<lxw_col_t>(m.c2 - 1), "",
                          first ? formats.Get(first->format) : nullptr),
                      "a merged area cannot be written");
            }
            for (const auto& [at, cell] : sheet->cells) {
                WriteCell(ws, at.first, at.second, cell, formats.Get(cell.format));
                if (!cell.comment.empty()) {
                    Check(worksheet_write_comment(ws, static_cast<lxw_row_t>(at.first - 1),
                                                  static_cast<lxw_col_t>(at.second - 1),
                                                  cell.comment.c_str()),
                          "a comment cannot be written");
                }
            }
            for (const TPictureShape& picture : sheet->pictures) {
                // The picture's cell and offset from its place in points.
                int c = 1;
                double x = 0;
                while (true) {
                    auto w = sheet->columnWidths.find(c);
                    const double width =
                        w == sheet->columnWidths.end() ? kDefaultColumnWidth : w->second;
                    if (x + width > picture.left || c >= 16384)
                        break;
                    x += width;
                    ++c;
                }
                int r = 1;
                double y = 0;
                while (true) {
                    auto h = sheet->rowHeights.find(r);
                    const double height =
                        h == sheet->rowHeights.end() ? sheet->defaultRowHeight : h->second;
                    if (y + height > picture.top || r >= 1048576)
                        break;
                    y += height;
                    ++r;
                }
                lxw_image_options image = {};
                // The picture takes the size it was given, in pixels at 96 dpi.
                double naturalWidth = 0;
                double naturalHeight = 0;
                if (ImagePixels(picture.bytes, naturalWidth, naturalHeight)) {
                    image.x_scale = picture.width * 96 / 72 / naturalWidth;
                    image.y_scale = picture.height * 96 / 72 / naturalHeight;
                }
                image.x_offset = static_cast<int32_t>(std::lround((picture.left - x) * 96 / 72));
                image.y_offset = static_cast<int32_t>(std::lround((picture.top - y) * 96 / 72));
                Check(worksheet_insert_image_buffer_opt(
                          ws, static_cast<lxw_row_t>(r - 1), static_cast<lxw_col_t>(c - 1),
                          picture.bytes.data(), picture.bytes.size(), &image),
                      "a picture cannot be written");
            }
            if (sheet->frozen && (sheet->splitRow > 0 || sheet->splitColumn > 0)) {
                worksheet_freeze_panes(ws, static_cast<lxw_row_t>(sheet->splitRow),
                                       static_cast<lxw_col_t>(sheet->splitColumn));
            }
        }
    } catch (...) {
        // The writer frees its workbook only by closing it; the file it
        // leaves is removed.
        workbook_close(wb);
        std::remove(path.c_str());
        throw;
    }
    const lxw_error error = workbook_close(wb);
    if (error != LXW_NO_ERROR) {
        throw EOleException(
            AnsiString("the workbook cannot be written: " + path + ": " + lxw_strerror(error)));
    }
}

} // namespace office
