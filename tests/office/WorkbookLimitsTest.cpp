// What a workbook file may cost the spreadsheet server: ordinary workbooks
// open whatever their size while they fit the load's memory ceiling, and past
// it are refused with what they would need; the files of
// tests/data/office/make_hostile_workbooks.py, small on disk and large in
// what a careless reader makes of them, are refused for what they make of
// their size; zip archives whose directory, local headers and sizes
// disagree, damaged entries and parts that declare a document type are
// refused, each refusal naming the file and its cause.

#include "OfficeServersFixture.h"
#include "tests/support/SourcePaths.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/Utf8.h"
#include "tests/support/CommonTest.h"
#include "tests/support/DataScripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST_F(OfficeServers, HostileWorkbooksCostWhatTheirSizeAllows) {
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_hostile_workbooks.py"),
                                     {dir_.string()}),
              "");
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");

    SCOPED_TRACE("cells at two far corners open, and tell the two places they hold");
    struct Corner {
        const char* file;
        const char* address;
        int last; // row and column of the far corner
    };
    for (const Corner& c : {Corner{"corners_fan4096.xlsx", "A1:FAN4096", 4096},
                            Corner{"corners_amj1024.xlsx", "A1:AMJ1024", 1024}}) {
        SCOPED_TRACE(c.file);
        books.OleFunction("Open", Path(c.file));
        const Variant used = app.OlePropertyGet("ActiveSheet").OlePropertyGet("UsedRange");
        EXPECT_EQ(used.OlePropertyGet("Address", false, false).AsString().std_str(), c.address);
        const Variant runs = used.OlePropertyGet("StoredCells");
        ASSERT_TRUE(runs.IsArray());
        ASSERT_EQ(VarArrayHighBound(runs, 1), 2);
        const int expected[2][3] = {{1, 1, 1}, {c.last, c.last, c.last}};
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(runs.GetElement(i + 1, j + 1).AsInt(), expected[i][j]) << i << "," << j;
        }
        app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
    }
    {
        SCOPED_TRACE("one long shared text in a thousand cells opens");
        books.OleFunction("Open", Path("long_text_1000_cells.xlsx"));
        const Variant sheet = app.OlePropertyGet("ActiveSheet");
        const WideString first =
            sheet.OlePropertyGet("Cells", 1, 1).OlePropertyGet("Value").TextValue();
        EXPECT_EQ(first.Length(), 100000);
        EXPECT_EQ(sheet.OlePropertyGet("Cells", 1000, 1).OlePropertyGet("Value").TextValue(),
                  first);
        app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
    }
    {
        // A copy in each of its thousand cells would take 60 MB, the ceiling
        // half of that.
        SCOPED_TRACE("one long number format on a thousand cells: kept, and charged, once");
        const TLoadCeilingScope ceiling(int64_t{32} << 20);
        const std::u16string format = u"0\"" + std::u16string(60000, u'q') + u"\"";
        for (const char* file : {"shared_format.xlsx", "shared_format.ods"}) {
            SCOPED_TRACE(file);
            books.OleFunction("Open", Path(file));
            const Variant sheet = app.OlePropertyGet("ActiveSheet");
            const Variant used = sheet.OlePropertyGet("UsedRange");
            EXPECT_EQ(used.OlePropertyGet("Address", false, false).AsString().std_str(), "A1:J100");
            const Variant all = used.OlePropertyGet("NumberFormat");
            ASSERT_EQ(all.VType(), varOleStr);
            EXPECT_TRUE(all.OleText().u16() == format);
            for (const auto& [row, column] : {std::pair{1, 1}, std::pair{100, 10}}) {
                const Variant cell = sheet.OlePropertyGet("Cells", row, column);
                EXPECT_EQ(&cell.OlePropertyGet("NumberFormat").OleText(), &all.OleText());
            }
            const WideString shown =
                sheet.OlePropertyGet("Cells", 100, 10).OlePropertyGet("Text").TextValue();
            EXPECT_TRUE(shown.u16() == u"10" + std::u16string(60000, u'q'));
            app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
        }
    }
    struct Case {
        const char* name;
        const char* file;
        const char* message;
    };
    // Refused for what they make of their size, however much memory the
    // machine has.
    const TLoadCeilingScope ceiling(int64_t{8} << 30);
    const Case refused[] = {
        {"many one-letter shared texts", "many_texts.xlsx",
         "unpacks to more than a file of its size may"},
        {"many one-digit cells", "many_cells.xlsx", "unpacks to more than a file of its size may"},
        {"a sheet of blanks", "blank_sheet.xlsx", "unpacks to more than a file of its size may"},
        {"a cell repeated down a million rows", "repeat_cell.ods",
         "repeats its cells to more than a file of its size may make"},
        {"a row of cells repeated down the rows", "repeat_to_cap.ods",
         "repeats its cells to more than a file of its size may make"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ExpectWorkbookRefused([&] { books.OleFunction("Open", Path(c.file)); }, Path(c.file),
                              c.message);
        EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    }
    app.OleProcedure("Quit");
}

TEST_F(OfficeServers, ZipArchivesThatDisagreeWithThemselves) {
    // One stored (uncompressed) sheet, so that its bytes can be found and
    // changed in the archive.
    int status = 0;
    const std::string script =
        "import zipfile, sys\n"
        "M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
        "R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
        "P = 'http://schemas.openxmlformats.org/package/2006/relationships'\n"
        "def book(path, sheet):\n"
        "    with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED) as z:\n"
        "        z.writestr('xl/workbook.xml', '<workbook xmlns=\"%s\" xmlns:r=\"%s\"><sheets>'\n"
        "                   '<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>' "
        "% (M, R))\n"
        "        z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns=\"%s\">'\n"
        "                   '<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
        "Type=\"ws\"/>'\n"
        "                   '</Relationships>' % P)\n"
        "        z.writestr('xl/worksheets/sheet1.xml', sheet)\n"
        "good = '<worksheet xmlns=\"%s\"><sheetData><row r=\"1\"><c "
        "r=\"A1\"><v>7</v></c></row>'\\\n"
        "       '</sheetData></worksheet>' % M\n"
        "book(sys.argv[1] + '/good.xlsx', good)\n"
        "book(sys.argv[1] + '/doctype.xlsx', '<!DOCTYPE w [<!ENTITY a \"aaaa\">]>' + "
        "good.replace('<v>7', '<v>&a;'))\n";
    const std::string out = qvtest::RunPython3(script, {dir_.string()}, status);
    ASSERT_EQ(status, 0) << out;
    const std::string good = ReadAll(Path("good.xlsx"));
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    books.OleFunction("Open", Path("good.xlsx"));
    EXPECT_EQ(app.OlePropertyGet("ActiveSheet")
                  .OlePropertyGet("Cells", 1, 1)
                  .OlePropertyGet("Value")
                  .AsInt(),
              7);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");

    // The local header's copy of the sheet's name, changed: the central
    // directory names another entry there.
    const std::string name = "xl/worksheets/sheet1.xml";
    const std::size_t local = good.find(name);
    ASSERT_NE(local, std::string::npos);
    std::string renamed = good;
    renamed[local + name.size() - 5] = '2';
    WriteAll(Path("renamed.xlsx"), renamed);
    // The sheet's stored bytes changed after it was written: the checksum
    // the directory holds no longer fits them.
    std::string changed = good;
    const std::size_t seven = changed.find("<v>7</v>");
    ASSERT_NE(seven, std::string::npos);
    changed[seven + 3] = '8';
    WriteAll(Path("changed.xlsx"), changed);

    struct Case {
        const char* name;
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"a local header that names another entry", "renamed.xlsx", "disagree"},
        {"bytes that do not fit their checksum", "changed.xlsx", "damaged"},
        {"a part that declares a document type", "doctype.xlsx", "declares a document type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused([&] { books.OleFunction("Open", Path(c.file)); }, c.message);
        EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    }
    app.OleProcedure("Quit");
}

namespace {

uint32_t Crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void Put(std::string& out, uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// How the sheet's entry is written: with a data descriptor after its bytes
// (flag bit 3) or without, and which of its records are made to lie.
struct TSheetEntry {
    bool descriptor = true;
    bool signature = true;
    bool localFlag = true;        // the local header repeats flag bit 3
    int64_t descriptorCrc = 0;    // added to the checksum the descriptor gives
    int64_t descriptorPacked = 0; // added to its compressed size
    int64_t descriptorSize = 0;   // added to its size
    bool cutDescriptor = false;   // the archive ends inside the descriptor
};

// A stored workbook of one sheet whose A1 holds 7, written byte by byte so
// that each record can be made to disagree with the others.
std::string HandMadeWorkbook(const TSheetEntry& sheet) {
    const std::string m = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::pair<std::string, std::string> parts[] = {
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + m +
             "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" Type=\"ws\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + m +
             "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>"},
    };
    std::string out;
    std::string directory;
    int count = 0;
    for (const auto& [name, data] : parts) {
        const bool isSheet = name == "xl/worksheets/sheet1.xml";
        const bool described = isSheet && sheet.descriptor;
        const uint32_t crc = Crc32(data);
        const uint64_t offset = out.size();
        const uint16_t centralFlags = described ? 8 : 0;
        const uint16_t localFlags = described && !sheet.localFlag ? 0 : centralFlags;
        out += "PK\x03\x04";
        Put(out, 20, 2);
        Put(out, localFlags, 2);
        Put(out, 0, 2); // stored
        Put(out, 0, 4); // time and date
        Put(out, described ? 0 : crc, 4);
        Put(out, described ? 0 : data.size(), 4);
        Put(out, described ? 0 : data.size(), 4);
        Put(out, name.size(), 2);
        Put(out, 0, 2);
        out += name;
        out += data;
        if (described) {
            std::string d;
            if (sheet.signature)
                d += "PK\x07\x08";
            Put(d, static_cast<uint32_t>(crc + sheet.descriptorCrc), 4);
            Put(d, static_cast<uint32_t>(int64_t(data.size()) + sheet.descriptorPacked), 4);
            Put(d, static_cast<uint32_t>(int64_t(data.size()) + sheet.descriptorSize), 4);
            out += sheet.cutDescriptor ? d.substr(0, d.size() - 3) : d;
        }
        directory += "PK\x01\x02";
        Put(directory, 20, 2);
        Put(directory, 20, 2);
        Put(directory, centralFlags, 2);
        Put(directory, 0, 2);
        Put(directory, 0, 4);
        Put(directory, crc, 4);
        Put(directory, data.size(), 4);
        Put(directory, data.size(), 4);
        Put(directory, name.size(), 2);
        Put(directory, 0, 2 * 4); // extra, comment, disk, internal attributes
        Put(directory, 0, 4);     // external attributes
        Put(directory, offset, 4);
        directory += name;
        ++count;
    }
    const uint64_t directoryAt = out.size();
    out += directory;
    out += "PK\x05\x06";
    Put(out, 0, 4);
    Put(out, count, 2);
    Put(out, count, 2);
    Put(out, directory.size(), 4);
    Put(out, directoryAt, 4);
    Put(out, 0, 2);
    return out;
}

} // namespace

TEST_F(OfficeServers, DataDescriptorsAreHeldToTheDirectory) {
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    struct Good {
        const char* name;
        TSheetEntry sheet;
    };
    const Good good[] = {
        {"no descriptor", {.descriptor = false}},
        {"a descriptor with its signature", {}},
        {"a descriptor without its signature", {.signature = false}},
    };
    for (const Good& c : good) {
        SCOPED_TRACE(c.name);
        WriteAll(Path("good.xlsx"), HandMadeWorkbook(c.sheet));
        books.OleFunction("Open", Path("good.xlsx"));
        ASSERT_EQ(books.OlePropertyGet("Count").AsInt(), 1);
        EXPECT_EQ(app.OlePropertyGet("ActiveSheet")
                      .OlePropertyGet("Cells", 1, 1)
                      .OlePropertyGet("Value")
                      .AsInt(),
                  7);
        app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
    }

    struct Bad {
        const char* name;
        TSheetEntry sheet;
    };
    const Bad bad[] = {
        {"a descriptor's checksum", {.descriptorCrc = 1}},
        {"a descriptor's compressed size", {.descriptorPacked = 1}},
        {"a descriptor's size", {.descriptorSize = -1}},
        {"an unsigned descriptor's size", {.signature = false, .descriptorSize = 5}},
        {"a descriptor cut by the end of the entries", {.cutDescriptor = true}},
        {"a local header without the directory's descriptor flag", {.localFlag = false}},
    };
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        WriteAll(Path("bad.xlsx"), HandMadeWorkbook(c.sheet));
        ExpectRefused([&] { books.OleFunction("Open", Path("bad.xlsx")); }, "disagree");
        EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    }
    app.OleProcedure("Quit");
}

namespace {

// Ordinary workbooks of many numbers: 16,000 rows of 10 integers written by
// openpyxl (.xlsx) and the same numbers as an .ods written as an office
// suite writes them, and 160,000 plain numbers written tersely in some
// 30 kB. Each holds r * 10 + c - 11 at row r, column c (400 columns of
// (r * 400 + c) % 199 for the terse one).
std::string MakeOrdinaryBooks(const std::string& dir) {
    return qvtest::RunPython3(R"PY(
import os, sys, zipfile, openpyxl
d = r')PY" + dir + R"PY('
wb = openpyxl.Workbook()
ws = wb.active
for r in range(16000):
    ws.append([r * 10 + c for c in range(10)])
wb.save(os.path.join(d, 'ints.xlsx'))

NS = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
      'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')
rows = ''.join('<table:table-row>' + ''.join(
    '<table:table-cell office:value-type="float" office:value="%d"><text:p>%d</text:p>'
    '</table:table-cell>' % (r * 10 + c, r * 10 + c) for c in range(10)) + '</table:table-row>'
    for r in range(16000))
with zipfile.ZipFile(os.path.join(d, 'ints.ods'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('mimetype', 'application/vnd.oasis.opendocument.spreadsheet',
               compress_type=zipfile.ZIP_STORED)
    z.writestr('content.xml', '<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               + NS + '><office:body><office:spreadsheet><table:table table:name="Sheet1">'
               + rows + '</table:table></office:spreadsheet></office:body>'
               '</office:document-content>')

M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
P = 'http://schemas.openxmlformats.org/package/2006/relationships'
rows = ''.join('<row>' + ''.join('<c><v>%d</v></c>' % ((r * 400 + c) % 199) for c in range(400))
               + '</row>' for r in range(400))
with zipfile.ZipFile(os.path.join(d, 'plain.xlsx'), 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
               '<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>' % (M, R))
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="%s"><Relationship '
               'Id="rId1" Target="worksheets/sheet1.xml" Type="ws"/></Relationships>' % P)
    z.writestr('xl/worksheets/sheet1.xml',
               '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (M, rows))
)PY");
}

std::string Text(const Variant& v) {
    return Utf8EncodeWide(v.TextValue()).c_str();
}

double CellNumber(const Variant& sheet, int row, int column) {
    return sheet.OlePropertyGet("Cells", row, column).OlePropertyGet("Value").AsDouble();
}

} // namespace

// Workbooks of plain numbers cost some hundreds of bytes a cell whatever
// their files spend on them: they open while they fit the load's ceiling,
// and past it are refused with the memory they would need.
TEST_F(OfficeServers, OrdinaryWorkbooksOpenWhileTheyFitTheCeiling) {
    ASSERT_EQ(MakeOrdinaryBooks(dir_.string()), "");
    struct Case {
        const char* name;
        const char* file;
        const char* used; // the used range's address
        int row, column;  // a cell and its number
        double number;
    };
    const Case cases[] = {
        {"16,000 rows of ten integers from openpyxl", "ints.xlsx", "A1:J16000", 16000, 10, 159999},
        {"the same numbers as .ods", "ints.ods", "A1:J16000", 9000, 3, 89992},
        {"160,000 plain numbers in some 30 kB", "plain.xlsx", "A1:OJ400", 400, 400,
         (399 * 400 + 399) % 199},
    };
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    {
        // A small machine's ceiling.
        const TLoadCeilingScope ceiling(int64_t{256} << 20);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            books.OleFunction("Open", Path(c.file));
            ASSERT_EQ(books.OlePropertyGet("Count").AsInt(), 1);
            const Variant sheet = app.OlePropertyGet("ActiveSheet");
            EXPECT_EQ(
                Text(sheet.OlePropertyGet("UsedRange").OlePropertyGet("Address", false, false)),
                c.used);
            EXPECT_EQ(CellNumber(sheet, 1, 1), 0);
            EXPECT_EQ(CellNumber(sheet, c.row, c.column), c.number);
            app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("past the ceiling: ") + c.name);
        const TLoadCeilingScope ceiling(8000000);
        try {
            books.OleFunction("Open", Path(c.file));
            ADD_FAILURE() << "opened past the ceiling";
        } catch (const EOleException& e) {
            const std::string message = e.Message.c_str();
            EXPECT_EQ(message.rfind("The workbook " + Path(c.file) + " cannot be read: ", 0), 0u)
                << message;
            // The need is told from what was read so far, scaled to the
            // whole: more than the ceiling, and of the order the cells take.
            const std::size_t about = message.find("it would need about ");
            ASSERT_NE(about, std::string::npos) << message;
            char* end = nullptr;
            const double need = std::strtod(message.c_str() + about + 20, &end);
            const std::string unit(end, std::min<std::size_t>(3, std::strlen(end)));
            ASSERT_TRUE(unit == " MB" || unit == " GB") << message;
            const double megabytes = unit == " GB" ? need * 1000 : need;
            EXPECT_GT(megabytes, 8) << message;
            EXPECT_LT(megabytes, 2000) << message;
            EXPECT_NE(message.find("of memory, more than the 8 MB this machine can give it now"),
                      std::string::npos)
                << message;
        }
        EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    }
    app.OleProcedure("Quit");
}

// Damaged workbooks are refused with one message that names the file and
// the cause.
TEST_F(OfficeServers, DamagedWorkbooksAreRefusedNamingFileAndCause) {
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_damaged_workbooks.py"),
                                     {dir_.string()}),
              "");
    struct Case {
        const char* name;
        const char* file;
        const char* cause;
    };
    const Case cases[] = {
        {"stored bytes changed after writing", "checksum.xlsx",
         "its entry xl/worksheets/sheet1.xml is damaged: its bytes do not match their checksum"},
        {"compressed bytes changed after writing", "inflate.xlsx",
         "its entry xl/worksheets/sheet1.xml is damaged"},
        {"the archive cut short inside an entry", "cut.xlsx",
         "it is not a zip archive, or one cut short"},
        {"a part declaring a document type", "doctype.xlsx",
         "xl/worksheets/sheet1.xml declares a document type"},
        {"a part nesting too deep", "deep.xlsx",
         "xl/worksheets/sheet1.xml nests elements deeper than 256"},
    };
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    books.OleFunction("Open", Path("whole.xlsx"));
    EXPECT_EQ(CellNumber(app.OlePropertyGet("ActiveSheet"), 1999, 1), 1999 * 37 % 1000);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectWorkbookRefused([&] { books.OleFunction("Open", Path(c.file)); }, Path(c.file),
                              c.cause);
        EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    }
    app.OleProcedure("Quit");
}

// A cause the XML parser words as a sentence of its own keeps its one full
// stop; any other cause gets one.
TEST_F(OfficeServers, RefusalsEndInOneFullStop) {
    ASSERT_EQ(qvtest::RunPython3File(qvtest::TestData("/office/make_damaged_workbooks.py"),
                                     {dir_.string()}),
              "");
    struct Case {
        const char* name;
        const char* file;
        const char* cause;
    };
    const Case cases[] = {
        {"entities expanding past the limit", "entities.xlsx",
         "xl/workbook.xml: Entity expansion exceeds 16777216 characters."},
        {"'<' in an attribute value", "attribute.xlsx",
         "xl/workbook.xml: Illegal character in the attribute value '<'."},
        {"a cause of the reader's own", "text.xlsx", "it is not a workbook file."},
    };
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            books.OleFunction("Open", Path(c.file));
            ADD_FAILURE() << "opened";
        } catch (const EOleException& e) {
            EXPECT_EQ(std::string(e.Message.c_str()),
                      "The workbook " + Path(c.file) + " cannot be read: " + c.cause);
        }
    }
    app.OleProcedure("Quit");
}

// A workbook whose sheets all name one part: each reading of the part
// counts against what the file may inflate to, so that the time spent stays
// in proportion to the file; sheets of a small part all open, each a sheet
// of its own.
TEST_F(OfficeServers, SheetsNamingOnePartCostTheFileItsSize) {
    ASSERT_EQ(qvtest::RunPython3(R"PY(
import os, zipfile
d = r')PY" + dir_.string() + R"PY('
M = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
P = 'http://schemas.openxmlformats.org/package/2006/relationships'
def book(name, sheets, rows):
    with zipfile.ZipFile(os.path.join(d, name), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s"><sheets>' % (M, R) +
                   ''.join('<sheet name="S%d" sheetId="%d" r:id="rId1"/>' % (i, i + 1)
                           for i in range(sheets)) + '</sheets></workbook>')
        z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="%s"><Relationship '
                   'Id="rId1" Target="worksheets/sheet1.xml" Type="ws"/></Relationships>' % P)
        z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns="%s"><sheetData>' % M + ''.join(
            '<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (r, r, r * 7919 % 10007)
            for r in range(1, rows + 1)) + '</sheetData></worksheet>')
book('small_part.xlsx', 300, 3)
book('large_part.xlsx', 2000, 2000)
)PY"),
              "");
    Variant app = CreateOleObject("Excel.Application");
    Variant books = app.OlePropertyGet("Workbooks");
    books.OleFunction("Open", Path("small_part.xlsx"));
    const Variant sheets = app.OlePropertyGet("ActiveWorkbook").OlePropertyGet("Sheets");
    ASSERT_EQ(sheets.OlePropertyGet("Count").AsInt(), 300);
    const Variant first = sheets.OleFunction("Item", 1);
    const Variant last = sheets.OleFunction("Item", 300);
    EXPECT_EQ(Text(last.OlePropertyGet("Name")), "S299");
    EXPECT_EQ(CellNumber(last, 3, 1), 3 * 7919 % 10007);
    first.OlePropertyGet("Cells", 3, 1).OlePropertySet("Value", 5);
    EXPECT_EQ(CellNumber(last, 3, 1), 3 * 7919 % 10007);
    app.OlePropertyGet("ActiveWorkbook").OleProcedure("Close");

    const TLoadCeilingScope ceiling(int64_t{8} << 30);
    ExpectWorkbookRefused([&] { books.OleFunction("Open", Path("large_part.xlsx")); },
                          Path("large_part.xlsx"),
                          "its entry xl/worksheets/sheet1.xml unpacks to more than a file of "
                          "its size may");
    EXPECT_EQ(books.OlePropertyGet("Count").AsInt(), 0);
    app.OleProcedure("Quit");
}
