// make_zurorova_inifile_seeds DIR: writes grid files of our writer into DIR
// (fuzz/corpus/fuzz_zurorova_inifile):
//   full        every section the writer knows: settings, print header and
//               footer lines, hidden and sized rows and columns, own column
//               fonts, merges, formulas, typed values of every kind, cell
//               attributes, borders, and a picture of each kind (bitmap,
//               JPEG image, icon)
//   bare        a grid without any row, column or cell object
//   full_cut_N  the full file cut after N of its lines
// Exit status 0 when every seed was written, 1 otherwise.
#include "ZuroRovaIniFuzzSupport.h"

#include "platform/gui/Graphics.h"
#include "platform/gui/Jpeg.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

namespace {

bool WriteSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // One test covers both failures: on a stream that did not open, the insertion above does
    // nothing and the error state stays set.
    if (!out || bytes.empty()) {
        std::fprintf(stderr, "make_zurorova_inifile_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A file that can't be opened gives an empty string, not an error.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// An icon file image with one PNG entry.
std::string IconBytes(const std::string& dir) {
    TBitmap bitmap;
    bitmap.SetSize(4, 4);
    bitmap.GetCanvas()->SetPixel(1, 1, 0x00FF00);
    // SavePNG is given a path, so the image goes through a temporary file in the output directory,
    // which is removed once read.
    const std::string png = dir + "/.entry.png";
    bitmap.SavePNG(AnsiString(png));
    const std::string data = FileBytes(png);
    std::remove(png.c_str());
    // The icon directory's header in little-endian 16-bit fields: reserved 0, type 1 for icons,
    // one image. The length is explicit because the literal starts with a zero byte.
    std::string ico("\0\0\1\0\1\0", 6);
    const auto size = static_cast<uint32_t>(data.size());
    // The directory entry: 4 x 4 pixels, no palette count, 1 plane, 32 bits, then the PNG's size
    // with its low byte first. The image offset 22 is the 6-byte header plus this 16-byte entry,
    // so it must change if either grows or an entry is added.
    const unsigned char entry[16] = {4,
                                     4,
                                     0,
                                     0,
                                     1,
                                     0,
                                     32,
                                     0,
                                     static_cast<unsigned char>(size),
                                     static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16),
                                     static_cast<unsigned char>(size >> 24),
                                     22,
                                     0,
                                     0,
                                     0};
    ico.append(reinterpret_cast<const char*>(entry), 16);
    return ico + data;
}

// Fills one grid with a sample of each feature the full seed is to hold. The counts come first,
// since the indexes below reach 7 and 8; dir is needed only for the icon's temporary file.
void Furnish(TZuroRova* g, const std::string& dir) {
    g->SetColCount(8);
    g->SetRowCount(9);
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->SetSpreadsheetHeaders(true);
    g->WordWrap = false;
    g->PrintHeader->GetLines()->Add("head line");
    g->PrintFooter->GetLines()->Add("foot");
    g->PrintMargins->Left = 0.125;
    g->Format = u"0.00";
    // One row takes a value of each kind: a fraction, text with a line break and a non-ASCII
    // letter, an integer, an error, a NaN, a currency amount and a boolean.
    g->GetAbsoluteCells(1, 1)->SetValue(Variant(1.5));
    g->GetAbsoluteCells(2, 1)->SetValue(Variant(WideString(u"a\r\nb \u03B1")));
    g->GetAbsoluteCells(3, 1)->SetValue(Variant(int32_t{7}));
    g->GetAbsoluteCells(4, 1)->SetValue(Variant::FromError(kErrorDiv0Code));
    g->GetAbsoluteCells(5, 1)->SetValue(Variant(std::numeric_limits<double>::quiet_NaN()));
    g->GetAbsoluteCells(6, 1)->SetValue(Variant::FromCurrency(12345));
    g->GetAbsoluteCells(7, 1)->SetValue(Variant(true));
    g->GetAbsoluteCells(1, 2)->SetFormula(u"A1*2");
    // This cell carries the attributes, so that they meet in one cell's record apart from the
    // typed values.
    TZuroRovaCell* c = g->GetAbsoluteCells(2, 3);
    c->SetHint("a hint");
    c->SetColor(0x123456);
    c->SetFormat(u"#,##0");
    c->SetHorizontalAlignment(haRight);
    c->SetCheckBox(true);
    c->SetCheckBoxChecked(true);
    c->SetReadOnly(true);
    c->SetMaxLength(12);
    c->SetCustomData(Variant(WideString(u"custom")));
    c->GetFont()->SetName("Liberation Mono");
    c->GetOuterBorder()->SetColor(0x00FF00);
    c->GetOuterBorder()->SetWidth(2);
    c->GetInnerBorder()->SetWidthLeft(3);
    TBitmap bitmap;
    bitmap.SetSize(5, 4);
    bitmap.GetCanvas()->SetPixel(2, 2, 0x0000FF);
    g->GetAbsoluteCells(3, 3)->GetPicture()->SetGraphic(&bitmap);
    // The bitmap turns transparent only after the first cell was given it; the next cell gets it
    // with a transparent colour.
    bitmap.SetTransparent(true);
    bitmap.SetTransparentColor(0x0000FF);
    g->GetAbsoluteCells(3, 4)->GetPicture()->SetGraphic(&bitmap);
    TJPEGImage jpeg;
    jpeg.Assign(&bitmap);
    g->GetAbsoluteCells(4, 3)->GetPicture()->SetGraphic(&jpeg);
    TIcon icon;
    const std::string iconBytes = IconBytes(dir);
    TMemoryStream stream;
    stream.WriteBuffer(iconBytes.data(), static_cast<int>(iconBytes.size()));
    // Writing left the position at the end, where the icon would find nothing to read.
    stream.SetPosition(0);
    icon.LoadFromStream(&stream);
    g->GetAbsoluteCells(5, 3)->GetPicture()->SetGraphic(&icon);
    TZuroRovaColumn* col = g->GetAbsoluteCols(3);
    col->SetColor(false, 0x202020);
    col->SetColor(true, 0x303030);
    col->SetFormat(true, u"@");
    col->SetHorizontalAlignment(false, haCenter);
    col->SetReadOnly(false, true);
    col->Movable = false;
    col->SetMinWidth(10);
    col->CustomData = Variant(2.25);
    TFont font;
    // Starting from the grid's font leaves the size as the one deliberate change.
    font.Assign(g->GetFont());
    font.SetSize(9);
    col->SetFont(false, font);
    TZuroRovaRow* row = g->GetAbsoluteRows(4);
    row->Resizable = false;
    row->SetMaxHeight(90);
    g->SetColWidths(2, 80);
    g->SetRowHeights(5, 33);
    g->MergeHoriz(5, 6, 6, WideString());
    // With 8 columns and 9 rows, 7 and 8 are the last indexes. Column 7 also holds the boolean set
    // above, so a hidden column has content too.
    g->HideColumn(7);
    g->HideRow(8);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_zurorova_inifile_seeds DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    TComponent form(nullptr);
    bool ok = true;
    TZuroRova* bare = qvfuzz::MakeIniGrid(&form);
    bare->Reset();
    // The call stands left of && so that it runs whatever ok holds already.
    ok = bare->SaveToIniFile(AnsiString(dir + "/bare")) && ok;
    TZuroRova* full = qvfuzz::MakeIniGrid(&form);
    Furnish(full, dir);
    ok = full->SaveToIniFile(AnsiString(dir + "/full")) && ok;
    // The cuts are taken from the file as saved, so they follow the writer's own line order.
    const std::string bytes = FileBytes(dir + "/full");
    int lines = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The counter moves only at a line feed, and each 25th line gives a cut: a file of 60
        // lines yields full_cut_25 and full_cut_50.
        if (bytes[i] == '\n' && ++lines % 25 == 0) {
            // i + 1 keeps the line feed, so a cut ends at a whole line.
            ok = WriteSeed(dir, "full_cut_" + std::to_string(lines), bytes.substr(0, i + 1)) && ok;
        }
    }
    return ok ? 0 : 1;
}
