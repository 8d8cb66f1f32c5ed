// What a workbook file may cost the spreadsheet server: the files of
// tests/data/office/make_hostile_workbooks.py, small on disk and large in
// what a careless reader makes of them, either open at a cost in proportion
// to their size or are refused by the file's budget; zip archives whose
// directory, local headers and sizes disagree, and parts that declare a
// document type, are refused.

#include "OfficeServersFixture.h"

#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Runs a Python script; its output, and its exit status in `status`.
std::string RunScript(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    status = pipe ? ::pclose(pipe) : -1;
    return out;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST_F(OfficeServers, HostileWorkbooksCostWhatTheirSizeAllows) {
    int status = 0;
    const std::string out = RunScript(
        "/usr/bin/python3 " QV_TEST_DATA "/office/make_hostile_workbooks.py " + dir_.string(),
        status);
    ASSERT_EQ(status, 0) << out;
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
    struct Case {
        const char* name;
        const char* file;
        const char* message;
    };
    const Case refused[] = {
        {"many one-letter shared texts", "many_texts.xlsx",
         "needs more memory than a file of its size"},
        {"many one-digit cells", "many_cells.xlsx", "needs more memory than a file of its size"},
        {"a sheet of blanks", "blank_sheet.xlsx", "unpacks to more than a file of its size"},
        {"a cell repeated down a million rows", "repeat_cell.ods",
         "needs more memory than a file of its size"},
        {"a row of cells repeated down the rows", "repeat_to_cap.ods",
         "needs more memory than a file of its size"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        ExpectRefused([&] { books.OleFunction("Open", Path(c.file)); }, c.message);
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
    std::ofstream(Path("make.py")) << script;
    const std::string out =
        RunScript("/usr/bin/python3 " + Path("make.py") + " " + dir_.string(), status);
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
