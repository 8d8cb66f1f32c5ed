// The spreadsheet server's pictures of opened workbooks: read from the
// drawing of an .xlsx with their place and size, and copied as an enhanced
// metafile; bad drawings refused. And an .xls whose compound directory
// would lead the .xls reader past its buffers, refused before it reads.

#include "OfficeServersFixture.h"
#include "tests/support/CommonTest.h"
#include "tests/support/SourcePaths.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A workbook of two pictures another program made: one at C3 of a sheet
// whose column A is wider and row 2 taller, one at A1 with an offset.
std::string MakeBook(const std::string& path) {
    return qvtest::RunPython3("import openpyxl\n"
                              "from openpyxl.drawing.image import Image\n"
                              "from PIL import Image as P\n"
                              "wb = openpyxl.Workbook(); ws = wb.active\n"
                              "ws['A1'] = 1\n"
                              "ws.column_dimensions['A'].width = 20\n"
                              "ws.row_dimensions[2].height = 30\n"
                              "P.new('RGB', (12, 6), (255, 0, 0)).save(r'" +
                              path +
                              ".png')\n"
                              "P.new('RGB', (5, 7), (0, 0, 255)).save(r'" +
                              path +
                              ".jpg')\n"
                              "ws.add_image(Image(r'" +
                              path +
                              ".png'), 'C3')\n"
                              "ws.add_image(Image(r'" +
                              path +
                              ".jpg'), 'A1')\n"
                              "wb.save(r'" +
                              path + "')\n");
}

TEST_F(OfficeServers, PicturesOfOpenedWorkbooks) {
    const std::string path = Path("pictures.xlsx");
    ASSERT_EQ(MakeBook(path), "");
    Variant app = CreateOleObject("Excel.Application");
    app.OlePropertyGet("Workbooks").OleProcedure("Open", Variant(AnsiString(path.c_str())));
    const Variant shapes = app.OlePropertyGet("ActiveSheet").OlePropertyGet("Shapes");
    ASSERT_EQ(shapes.OlePropertyGet("Count").AsInt(), 2);
    // Column A: 20 digits of 5.25 points; B: the default 48 points. Row 1
    // the default 15 points, row 2 30.
    const Variant first = shapes.OleFunction("Item", 1);
    EXPECT_DOUBLE_EQ(first.OlePropertyGet("Left").AsDouble(), 20 * 5.25 + 48);
    EXPECT_DOUBLE_EQ(first.OlePropertyGet("Top").AsDouble(), 15 + 30);
    const Variant second = shapes.OleFunction("Item", 2);
    EXPECT_DOUBLE_EQ(second.OlePropertyGet("Left").AsDouble(), 0);
    EXPECT_DOUBLE_EQ(second.OlePropertyGet("Top").AsDouble(), 0);

    // Each copies as a metafile of its pixel size, a PNG and a JPEG alike.
    struct Case {
        int item;
        int width;
        int height;
    };
    for (const Case& c : {Case{1, 12, 6}, Case{2, 5, 7}}) {
        SCOPED_TRACE(c.item);
        Clipboard()->Clear();
        shapes.OleFunction("Item", c.item).OleProcedure("CopyPicture");
        ASSERT_TRUE(Clipboard()->HasFormat(CF_ENHMETAFILE));
        ASSERT_TRUE(Clipboard()->HasFormat(CF_METAFILEPICT));
        HGLOBAL block = Clipboard()->GetAsHandle(CF_ENHMETAFILE);
        ASSERT_NE(block, nullptr);
        const auto* p = static_cast<const char*>(GlobalLock(block));
        const std::string bytes(p, GlobalSize(block));
        GlobalUnlock(block);
        TMetafile metafile;
        ASSERT_TRUE(metafile.LoadFromBytes(bytes));
        EXPECT_EQ(metafile.GetWidth(), c.width);
        EXPECT_EQ(metafile.GetHeight(), c.height);
    }
    app.OleProcedure("Quit");
}

// A drawing whose picture lies outside the sheet, or whose image is no
// picture, is refused or cannot be copied.
TEST_F(OfficeServers, BadPictures) {
    const std::string path = Path("bad.xlsx");
    ASSERT_EQ(MakeBook(path), "");
    const std::string edit =
        "import zipfile, sys\n"
        "src = zipfile.ZipFile(r'" +
        path +
        "')\n"
        "def rewrite(out, change):\n"
        "    with zipfile.ZipFile(out, 'w') as z:\n"
        "        for i in src.infolist():\n"
        "            data = src.read(i.filename)\n"
        "            z.writestr(i.filename, change(i.filename, data))\n"
        "def far(name, data):\n"
        "    if name.startswith('xl/drawings/drawing'):\n"
        "        return data.replace(b'<col>2</col>', b'<col>99999</col>')\n"
        "    return data\n"
        "def junk(name, data):\n"
        "    return b'not a picture' if name.startswith('xl/media/') else data\n"
        "rewrite(r'" +
        path +
        ".far.xlsx', far)\n"
        "rewrite(r'" +
        path + ".junk.xlsx', junk)\n";
    ASSERT_EQ(qvtest::RunPython3(edit), "");
    Variant app = CreateOleObject("Excel.Application");
    const Variant books = app.OlePropertyGet("Workbooks");
    ExpectRefused(
        [&] { books.OleProcedure("Open", Variant(AnsiString((path + ".far.xlsx").c_str()))); },
        "outside the sheet");
    books.OleProcedure("Open", Variant(AnsiString((path + ".junk.xlsx").c_str())));
    const Variant shapes = app.OlePropertyGet("ActiveSheet").OlePropertyGet("Shapes");
    ASSERT_EQ(shapes.OlePropertyGet("Count").AsInt(), 2);
    ExpectRefused([&] { shapes.OleFunction("Item", 1).OleProcedure("CopyPicture"); },
                  "cannot be read");
    app.OleProcedure("Quit");
}

// A directory entry naming more than its 64 bytes, a directory chain
// beyond the file or looping: refused, nothing opened; the fixture itself
// opens.
TEST_F(OfficeServers, XlsCompoundDirectory) {
    const std::string fixture = qvtest::TestData("/office/sample.xls");
    const std::string patch =
        "import struct, sys\n"
        "d = bytearray(open(r'" +
        fixture +
        "', 'rb').read())\n"
        "ss = 1 << struct.unpack_from('<H', d, 0x1E)[0]\n"
        "first = struct.unpack_from('<I', d, 0x30)[0]\n"
        "def save(name, data): open(r'" +
        Path("") +
        "' + name, 'wb').write(data)\n"
        "e = bytearray(d); struct.pack_into('<H', e, (first + 1) * ss + 128 + 0x40, 0x2F00)\n"
        "save('long_name.xls', e)\n"
        "e = bytearray(d); struct.pack_into('<I', e, 0x30, 0x00FFFFFF)\n"
        "save('far_directory.xls', e)\n"
        "fat = struct.unpack_from('<I', d, 0x4C)[0]\n"
        "e = bytearray(d); struct.pack_into('<I', e, (fat + 1) * ss + 4 * first, first)\n"
        "save('looping_directory.xls', e)\n";
    ASSERT_EQ(qvtest::RunPython3(patch), "");
    Variant app = CreateOleObject("Excel.Application");
    const Variant books = app.OlePropertyGet("Workbooks");
    struct Case {
        const char* file;
        const char* message;
    };
    for (const Case& c :
         {Case{"long_name.xls", "more than its room"}, Case{"far_directory.xls", "chain is broken"},
          Case{"looping_directory.xls", "chain is broken"}}) {
        SCOPED_TRACE(c.file);
        ExpectRefused(
            [&] { books.OleProcedure("Open", Variant(AnsiString(Path(c.file).c_str()))); },
            c.message);
    }
    EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    books.OleProcedure("Open", Variant(AnsiString(fixture.c_str())));
    EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 1);
    app.OleProcedure("Quit");
}

} // namespace
