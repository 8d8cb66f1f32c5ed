// The list view's files, office exchange, clipboard and column widths: the
// bytes each export writes, the imports with their round trips and their
// refusals, the member calls made of a recording automation server, and
// rows through the clipboard.

#include "VelaListViewFixture.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/ComObj.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/MemoryCeiling.h"

#include "office/OfficeServers.h"

#include "tests/support/CommonTest.h"
#include "tests/support/ConfigFolder.h"

#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Str(const AnsiString& s) {
    return s.std_str();
}

// The message of the E that `action` raised; "" when it raised nothing,
// "other: " and the message for an exception of another class.
template <class E, class F> std::string Raised(F action) {
    try {
        action();
    } catch (const Exception& e) {
        return dynamic_cast<const E*>(&e) != nullptr ? Str(e.Message) : "other: " + Str(e.Message);
    }
    return "";
}

class VelaFiles : public VelaListViewFixture {
protected:
    void SetUp() override {
        VelaListViewFixture::SetUp();
        previousClipboard_ = SetClipboardBackend(MakeMemoryClipboard());
    }
    void TearDown() override {
        SetClipboardBackend(previousClipboard_);
        VelaListViewFixture::TearDown();
    }

    // Three columns (left, right, centred) and four rows: an image, a link,
    // an empty caption, a two-line cell, a field needing quotes, missing
    // sub-items and characters that XML escapes.
    void FillSample() {
        AddColumn("Name", 100);
        AddColumn("Value", 80, taRightJustify);
        AddColumn("Note", 100, taCenter);
        AddRow({"alpha", "1", "mailto:ann@example.org"})->SetImageIndex(2);
        AddRow({"", "22", "up\r\ndown"});
        AddRow({"a,\"q\"", "3"});
        AddRow({"solo <&>"});
    }

    // A second list on the form, empty.
    TVelaListView* OtherList() {
        auto* other = new TVelaListView(form.get());
        other->SetViewStyle(vsReport);
        other->SetBounds(0, 0, 400, 200);
        other->SetParent(form.get());
        return other;
    }

    // Every row as its cells joined by "|", over the list's columns.
    static std::vector<std::string> Rows(TVelaListView* view) {
        std::vector<std::string> rows;
        for (int r = 0; r < view->GetItems()->GetCount(); ++r) {
            std::string row;
            for (int c = 0; c < view->GetColumns()->GetCount(); ++c) {
                row += (c > 0 ? "|" : "") + Str(view->GetTextAtColRow(c, r));
            }
            rows.push_back(row);
        }
        return rows;
    }
    // Every item as its caption and all its sub-items joined by "|",
    // whatever the columns.
    static std::vector<std::string> Items(TVelaListView* view) {
        std::vector<std::string> items;
        for (int r = 0; r < view->GetItems()->GetCount(); ++r) {
            TListItem* item = view->GetItems()->GetItem(r);
            std::string joined = Str(item->GetCaption());
            for (int s = 0; s < item->GetSubItems()->Count(); ++s) {
                joined += "|" + Str(item->GetSubItems()->Get(s));
            }
            items.push_back(joined);
        }
        return items;
    }
    static std::vector<std::string> Captions(TVelaListView* view) {
        std::vector<std::string> captions;
        for (int c = 0; c < view->GetColumns()->GetCount(); ++c) {
            captions.push_back(Str(view->GetColumns()->GetItem(c)->GetCaption()));
        }
        return captions;
    }

    qvtest::TempFolder folder;

private:
    std::shared_ptr<ClipboardBackend> previousClipboard_;
};

// ---------------------------------------------------------------------------
// Exports

TEST_F(VelaFiles, Export) {
    FillSample();
    list->SetURLShow(true);
    list->SetSaveHeader(true);
    // The value of the first row in bold italics.
    list->OnDrawItemProp = [](TObject*, int item, int subitem, TOwnerDrawState, TBrush*,
                              TFont* font, const AnsiString&) {
        if (item == 0 && subitem == 0) {
            font->SetStyle(TFontStyles() << fsBold << fsItalic);
        }
    };

    // HTML, with a header file and a footer "file" that is a folder: only
    // regular files are copied.
    ASSERT_TRUE(qvtest::WriteFile(folder.File("head.txt"), "<html>\n<body>"));
    THTMLSettings* html = list->GetHTMLSettings();
    html->SetHeaderFile(folder.File("head.txt").c_str());
    html->SetFooterFile(folder.Path().c_str());
    html->SetPrefixTag("<h1>Traces</h1>");
    html->SetSuffixTag("</body>");
    html->SetSaveColor(false);
    list->SaveToHTML(folder.File("t.html").c_str());
    EXPECT_EQ(qvtest::ReadFile(folder.File("t.html")),
              "<html>\r\n<body>\r\n<h1>Traces</h1>\r\n"
              "<table border=\"1\" cellspacing=\"0\" width=\"100%\">\r\n<tr>\r\n"
              "<td nowrap><B>Name</B></td>\r\n"
              "<td nowrap align=\"right\"><B>Value</B></td>\r\n"
              "<td nowrap align=\"center\"><B>Note</B></td>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap>alpha</td>\r\n"
              "<td nowrap align=\"right\"><B><I>1</I></B></td>\r\n"
              "<td nowrap align=\"center\"><A HREF=mailto:ann@example.org>ann@example.org</A>"
              "</td>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap><br></td>\r\n<td nowrap align=\"right\">22</td>\r\n"
              "<td nowrap align=\"center\">up\r\ndown</td>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap>a,\"q\"</td>\r\n<td nowrap align=\"right\">3</td>\r\n"
              "<td nowrap><BR></td>\r\n</tr>\r\n"
              "<tr>\r\n<td nowrap>solo <&></td>\r\n</tr>\r\n"
              "</table><p>\r\n</body>\r\n");

    // Colours: the captions on the active-border colour, a cell's own
    // background and text colour red first; unset colours write nothing.
    html->SetSaveColor(true);
    html->SetHeaderFile("");
    list->OnDrawItemProp = [](TObject*, int item, int subitem, TOwnerDrawState, TBrush* brush,
                              TFont* font, const AnsiString&) {
        if (item == 2 && subitem == -1) {
            brush->SetColor(static_cast<TColor>(0x00332211));
            font->SetColor(clRed);
        }
    };
    list->SaveToHTML(folder.File("c.html").c_str());
    const std::string colored = qvtest::ReadFile(folder.File("c.html"));
    const COLORREF border = ColorToRGB(clActiveBorder);
    char borderHex[8];
    std::snprintf(borderHex, sizeof borderHex, "%02X%02X%02X", unsigned(border & 0xFF),
                  unsigned((border >> 8) & 0xFF), unsigned((border >> 16) & 0xFF));
    EXPECT_NE(colored.find("<td nowrap align=\"right\" BGCOLOR=\"#" + std::string(borderHex) +
                           "\"><B>Value</B></td>\r\n"),
              std::string::npos)
        << colored;
    EXPECT_NE(colored.find("<td nowrap BGCOLOR=\"#112233\"><font color=\"#FF0000\">a,\"q\"</font>"
                           "</td>\r\n"),
              std::string::npos)
        << colored;
    EXPECT_NE(colored.find("<td nowrap>alpha</td>\r\n"), std::string::npos) << colored;

    // XML: the field names given, then FIELD and the index; values escaped.
    TStringList fields;
    fields.Add("name");
    fields.Add("value");
    list->SaveToXML(folder.File("t.xml").c_str(), "list", "row", &fields);
    EXPECT_EQ(qvtest::ReadFile(folder.File("t.xml")),
              "<?xml version=\"1.0\"?>\r\n<list>\r\n"
              "<row>\r\n<name>alpha</name>\r\n<value>1</value>\r\n"
              "<FIELD2>mailto:ann@example.org</FIELD2>\r\n</row>\r\n"
              "<row>\r\n<name></name>\r\n<value>22</value>\r\n<FIELD2>up\r\ndown</FIELD2>\r\n"
              "</row>\r\n"
              "<row>\r\n<name>a,\"q\"</name>\r\n<value>3</value>\r\n<FIELD2></FIELD2>\r\n"
              "</row>\r\n"
              "<row>\r\n<name>solo &lt;&amp;&gt;</name>\r\n<value></value>\r\n"
              "<FIELD2></FIELD2>\r\n</row>\r\n</list>\r\n");

    // Fixed width: widths 8, 2 and 22 from the longest texts; right and
    // centred alignment; the second line of a cell under it; missing
    // sub-items as empty ones.
    list->SaveToAscii(folder.File("t.txt").c_str());
    EXPECT_EQ(qvtest::ReadFile(folder.File("t.txt")), "alpha     1 mailto:ann@example.org \r\n"
                                                      "         22           up           \r\n"
                                                      "                     down          \r\n"
                                                      "a,\"q\"     3                        \r\n"
                                                      "solo <&>                           \r\n");

    // CSV: the captions first; the fields with the delimiter, a quote or a
    // line break quoted; missing sub-items left out.
    list->SaveToCSV(folder.File("t.csv").c_str());
    EXPECT_EQ(qvtest::ReadFile(folder.File("t.csv")), "Name,Value,Note\r\n"
                                                      "alpha,1,mailto:ann@example.org\r\n"
                                                      ",22,\"up\r\ndown\"\r\n"
                                                      "\"a,\"\"q\"\"\",3\r\n"
                                                      "solo <&>\r\n");

    // The line file: counts, widths, captions, then each cell with text and
    // its image (the empty caption before "22" takes no line), rows from 1
    // after the captions, line breaks as TAB and backspace.
    list->SaveToFile(folder.File("t.lst").c_str());
    EXPECT_EQ(qvtest::ReadFile(folder.File("t.lst")),
              "3,4\r\ncw 0,100\r\ncw 1,80\r\ncw 2,100\r\n"
              "0,0,Name\r\n1,0,Value\r\n2,0,Note\r\n"
              "0,1,2,alpha\r\n1,1,-1,1\r\n2,1,-1,mailto:ann@example.org\r\n"
              "1,2,-1,22\r\n2,2,-1,up\t\bdown\r\n"
              "0,3,-1,a,\"q\"\r\n1,3,-1,3\r\n"
              "0,4,-1,solo <&>\r\n");

    // The stream: the caption row 0 counts as a row.
    TMemoryStream stream;
    list->SaveToStream(&stream);
    const std::vector<uint8_t> bytes = qvtest::StreamBytes(stream);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "3,5\r\n0,0,Name\r\n1,0,Value\r\n2,0,Note\r\n"
              "0,1,alpha\r\n1,1,1\r\n2,1,mailto:ann@example.org\r\n"
              "1,2,22\r\n2,2,up\t\bdown\r\n"
              "0,3,a,\"q\"\r\n1,3,3\r\n"
              "0,4,solo <&>\r\n");

    // HTML and CSV of a list without items write no file; files that cannot
    // be created raise the texts.
    TVelaListView* empty = OtherList();
    empty->GetColumns()->Add();
    empty->SaveToHTML(folder.File("none.html").c_str());
    empty->SaveToCSV(folder.File("none.csv").c_str());
    EXPECT_FALSE(qvtest::PathExists(folder.File("none.html")));
    EXPECT_FALSE(qvtest::PathExists(folder.File("none.csv")));
    const std::string missing = folder.File("no/such.html");
    EXPECT_EQ(Raised<EVelaListViewError>([&] { list->SaveToHTML(missing.c_str()); }),
              "File " + missing + " not found");
    EXPECT_EQ(Raised<EVelaListViewError>(
                  [&] { list->SaveToXML(missing.c_str(), "list", "row", nullptr); }),
              "Cannot create file " + missing);
}

// ---------------------------------------------------------------------------
// Imports

TEST_F(VelaFiles, Import) {
    FillSample();
    list->SetSaveHeader(true);
    list->GetColumns()->GetItem(1)->SetCaption("Two\r\nlines");
    list->GetItems()->GetItem(3)->SetCaption("solo\r\n\r\nend");
    const std::vector<std::string> rows = Rows(list);

    // The line file gives back cells, multi-line texts whole, captions,
    // widths and images.
    list->SaveToFile(folder.File("t.lst").c_str());
    TVelaListView* other = OtherList();
    other->SetLoadHeader(true);
    other->LoadFromFile(folder.File("t.lst").c_str());
    EXPECT_EQ(Rows(other), rows);
    EXPECT_EQ(Captions(other), (std::vector<std::string>{"Name", "Two\r\nlines", "Note"}));
    EXPECT_EQ(other->GetColumns()->GetItem(1)->GetWidth(), 80);
    EXPECT_EQ(other->GetItems()->GetItem(0)->GetImageIndex(), 2);
    EXPECT_TRUE(other->GetSubImages());

    // The stream the same, read from its start whatever its position.
    TMemoryStream stream;
    list->SaveToStream(&stream);
    TVelaListView* third = OtherList();
    third->LoadFromStream(&stream);
    EXPECT_EQ(Rows(third), rows);
    EXPECT_EQ(Captions(third), Captions(other));

    // CSV: ";" is the candidate equally frequent in the first two lines and
    // stays the list's; quotes are undoubled, an unclosed quote runs to the
    // end of its line, a line ending in the delimiter adds nothing more.
    const std::string second = "a;\"b;\"\"c\"\"\";d";
    ASSERT_TRUE(qvtest::WriteFile(folder.File("semi.csv"), "h1;h2;h3;h4\r\n" + second +
                                                               "\r\n"
                                                               "e;;\"\"\r\n"
                                                               "\"f;g\n"
                                                               "x,y;z;\r\n"));
    TVelaListView* csv = OtherList();
    csv->SetLoadHeader(true);
    csv->LoadFromCSV(folder.File("semi.csv").c_str());
    EXPECT_EQ(csv->GetDelimiter(), ';');
    EXPECT_EQ(Captions(csv), (std::vector<std::string>{"h1", "h2", "h3", "h4"}));
    EXPECT_EQ(Rows(csv), (std::vector<std::string>{"a|b;\"c\"|d|", "e|||", "f;g|||", "x,y|z||"}));
    EXPECT_EQ(csv->GetItems()->GetItem(1)->GetSubItems()->Count(), 2);
    EXPECT_EQ(csv->GetItems()->GetItem(3)->GetSubItems()->Count(), 1);
    // Inserting adds the header line as a row; the kept ";" writes again,
    // the quoted field as it was read.
    csv->InsertFromCSV(folder.File("semi.csv").c_str());
    EXPECT_EQ(csv->GetItems()->GetCount(), 9);
    EXPECT_EQ(Rows(csv)[4], "h1|h2|h3|h4");
    csv->SetSaveHeader(true);
    csv->SaveToCSV(folder.File("again.csv").c_str());
    const std::string expected = "h1;h2;h3;h4\r\n" + second + "\r\n";
    EXPECT_EQ(qvtest::ReadFile(folder.File("again.csv")).substr(0, expected.size()), expected);

    // A CSV line with more fields than the column limit adds columns only
    // up to it.
    std::string wide = "c";
    for (int i = 0; i < 5000; ++i) {
        wide += ",f";
    }
    ASSERT_TRUE(qvtest::WriteFile(folder.File("wide.csv"), wide + "\r\n" + wide + "\r\n"));
    // Without a window, which would take every column as it comes.
    auto* broad = new TVelaListView(form.get());
    broad->LoadFromCSV(folder.File("wide.csv").c_str());
    EXPECT_EQ(broad->GetColumns()->GetCount(), 4096);
    EXPECT_EQ(broad->GetItems()->GetItem(0)->GetSubItems()->Count(), 5000);
    EXPECT_EQ(
        Raised<EVelaListViewError>([&] { broad->LoadFromCSV(folder.File("none.csv").c_str()); }),
        "File cannot be opened");

    // Hostile files leave the list as it was.
    const std::vector<std::string> before = Rows(list);
    struct Case {
        const char* name;
        const char* bytes;
    };
    // Counts missing, zero, negative or past the limits of 4,096 columns,
    // 1,048,576 items and 16,777,216 cells.
    const Case refused[] = {
        {"empty", ""},
        {"no comma", "3"},
        {"not numbers", "a,b\r\n"},
        {"no items", "3,0\r\n"},
        {"negative", "-3,2\r\n"},
        {"columns", "4097,1\r\n"},
        {"items", "1,1048577\r\n"},
        {"cells", "4096,4097\r\n"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("bad.lst");
        ASSERT_TRUE(qvtest::WriteFile(path, c.bytes));
        EXPECT_EQ(Raised<EVelaListViewError>([&] { list->LoadFromFile(path.c_str()); }),
                  "File contains no data or corrupt file " + path);
        EXPECT_EQ(Rows(list), before);
    }
    const std::string missing = folder.File("missing.lst");
    EXPECT_EQ(Raised<EVelaListViewError>([&] { list->LoadFromFile(missing.c_str()); }),
              "File " + missing + " not found");
    EXPECT_EQ(Raised<EVelaListViewError>([&] { list->LoadFromFile(folder.Path().c_str()); }),
              "File " + folder.Path() + " not found");

    // Lines naming cells outside the declared counts, and lines that are no
    // cells, are skipped; widths outside 0 to 32,767 too.
    ASSERT_TRUE(qvtest::WriteFile(folder.File("ranges.lst"), "2,2\r\n"
                                                             "cw 0,-1\r\ncw 1,40000\r\ncw 5,9\r\n"
                                                             "cw 1,33\r\n"
                                                             "0,0,-1,kept\r\n"
                                                             "2,0,-1,column 2\r\n"
                                                             "-1,0,-1,column -1\r\n"
                                                             "0,2,-1,row 2\r\n"
                                                             "1,-1,-1,row -1\r\n"
                                                             "x,1,-1,no column\r\n"
                                                             "1,1,-1\r\n"
                                                             "1,1,z,no image\r\n"
                                                             "1,1,-1,also kept\r\n"));
    TVelaListView* ranged = OtherList();
    ranged->LoadFromFile(folder.File("ranges.lst").c_str());
    EXPECT_EQ(Rows(ranged), (std::vector<std::string>{"kept|", "|also kept"}));
    EXPECT_EQ(ranged->GetColumns()->GetItem(0)->GetWidth(), 50);
    EXPECT_EQ(ranged->GetColumns()->GetItem(1)->GetWidth(), 33);
    EXPECT_FALSE(ranged->GetSubImages());

    // The stream: counts past the limits are refused before the list
    // changes, numbers that are none raise the conversion error, cells
    // outside the counts are skipped.
    const Case streams[] = {
        {"columns", "4097,2\r\n"},
        {"items", "1,1048578\r\n"},
        {"cells", "4096,4098\r\n"},
        {"negative", "2,-1\r\n"},
    };
    for (const Case& c : streams) {
        SCOPED_TRACE(c.name);
        TStringStream stream(c.bytes);
        EXPECT_EQ(Raised<EVelaListViewError>([&] { list->LoadFromStream(&stream); }),
                  "File contains no data or corrupt file ");
        EXPECT_EQ(Rows(list), before);
    }
    TStringStream words("x,y\r\n");
    EXPECT_NE(Raised<EConvertError>([&] { list->LoadFromStream(&words); }), "");
    EXPECT_EQ(Rows(list), before);
    TStringStream outside("2,2\r\n0,1,in\r\n0,2,row 2\r\n2,1,column 2\r\n1,0,Cap\r\n");
    ranged->LoadFromStream(&outside);
    EXPECT_EQ(Rows(ranged), (std::vector<std::string>{"in|"}));
    EXPECT_EQ(Captions(ranged), (std::vector<std::string>{"", "Cap"}));
}

// The counts a line file or stream declares are the list's items and
// columns: the rows no line names come as empty items, as the list's own
// saves write only the cells with text.
TEST_F(VelaFiles, DeclaredCountsMakeTheList) {
    enum TReader { kLineFile, kLineFileWithCaptions, kStream };
    struct Case {
        const char* name;
        TReader reader;
        std::string bytes;
        int items;
        int columns;
        std::map<int, std::string> filled; // row by item; every other row empty
    };
    std::string everyOther = "3,1000\r\n";
    std::map<int, std::string> everyOtherRows;
    for (int r = 0; r < 1000; r += 2) {
        everyOther += "0," + std::to_string(r) + ",-1,row " + std::to_string(r) + "\r\n";
        everyOtherRows[r] = "row " + std::to_string(r) + "||";
    }
    const Case cases[] = {
        {"one item, the last of 206 (29 bytes)",
         kLineFile,
         "1,206\r\ncw 0,100\r\n0,205,-1,x\r\n",
         206,
         1,
         {{205, "x"}}},
        {"counts without lines", kLineFile, "16,2000\r\n", 2000, 16, {}},
        {"a cell of the second column", kLineFile, "2,3\r\n1,0,-1,b\r\n", 3, 2, {{0, "|b"}}},
        {"a later line empties a cell",
         kLineFile,
         "2,4\r\n0,0,-1,a\r\n1,2,-1,b\r\n1,2,-1,\r\n",
         4,
         2,
         {{0, "a|"}}},
        {"every other row of a thousand", kLineFile, everyOther, 1000, 3, everyOtherRows},
        {"with captions row 1 is the first item",
         kLineFileWithCaptions,
         "2,3\r\n0,0,Name\r\n1,3,-1,z\r\n",
         3,
         2,
         {{2, "|z"}}},
        {"the stream's caption row counts as a row",
         kStream,
         "2,4\r\n0,0,Cap\r\n1,2,two\r\n",
         3,
         2,
         {{1, "|two"}}},
        {"a stream of no items", kStream, "3,1\r\n", 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVelaListView* loaded = OtherList();
        if (c.reader == kStream) {
            TStringStream stream(c.bytes);
            loaded->LoadFromStream(&stream);
        } else {
            const std::string path = folder.File("counts.lst");
            ASSERT_TRUE(qvtest::WriteFile(path, c.bytes));
            loaded->SetLoadHeader(c.reader == kLineFileWithCaptions);
            loaded->LoadFromFile(path.c_str());
        }
        ASSERT_EQ(loaded->GetItems()->GetCount(), c.items);
        ASSERT_EQ(loaded->GetColumns()->GetCount(), c.columns);
        const std::vector<std::string> rows = Rows(loaded);
        for (int r = 0; r < c.items; ++r) {
            const auto filled = c.filled.find(r);
            EXPECT_EQ(rows[static_cast<std::size_t>(r)],
                      filled != c.filled.end() ? filled->second : std::string(c.columns - 1, '|'))
                << "row " << r;
        }
        delete loaded;
    }
}

// A list's empty rows take no line of its line file or stream: the item
// count carries them, and the list reads back the same.
TEST_F(VelaFiles, EmptyRowsSaveAsTheCountAlone) {
    AddColumn("", 100);
    AddColumn("", 80);
    list->GetItems()->BeginUpdate();
    for (int r = 0; r < 210; ++r) {
        list->GetItems()->Add();
    }
    list->GetItems()->EndUpdate();
    AddRow({"end", "x"})->SetImageIndex(3);
    const std::vector<std::string> rows = Rows(list);
    ASSERT_EQ(rows.size(), 211u);

    const std::string path = folder.File("sparse.lst");
    list->SaveToFile(path.c_str());
    EXPECT_EQ(qvtest::ReadFile(path),
              "2,211\r\ncw 0,100\r\ncw 1,80\r\n0,210,3,end\r\n1,210,-1,x\r\n");
    TVelaListView* fromFile = OtherList();
    fromFile->LoadFromFile(path.c_str());
    EXPECT_EQ(Rows(fromFile), rows);
    EXPECT_EQ(fromFile->GetColumns()->GetItem(1)->GetWidth(), 80);
    EXPECT_EQ(fromFile->GetItems()->GetItem(210)->GetImageIndex(), 3);
    EXPECT_EQ(fromFile->GetItems()->GetItem(209)->GetImageIndex(), -1);

    TStringStream stream("");
    list->SaveToStream(&stream);
    EXPECT_EQ(Str(stream.DataString()), "2,212\r\n0,211,end\r\n1,211,x\r\n");
    TVelaListView* fromStream = OtherList();
    fromStream->LoadFromStream(&stream);
    EXPECT_EQ(Rows(fromStream), rows);
    EXPECT_EQ(fromStream->GetColumns()->GetCount(), 2);
}

// Ordinary files open whatever an item costs beside the bytes the file
// spends on it, and every list the list saves reads back the same; files
// whose few bytes declare or name far-away places are held to the
// machine's ceiling, here one of 64 MB.
TEST_F(VelaFiles, OrdinaryFilesOpenFarPlacesMeetTheCeiling) {
    enum TReader { kLineFile, kStream, kCsv };
    // What the list saves of a list that `fill` makes.
    const auto saved = [&](TReader reader, const std::function<void(TVelaListView*)>& fill) {
        TVelaListView* source = OtherList();
        source->GetItems()->BeginUpdate();
        fill(source);
        source->GetItems()->EndUpdate();
        const std::string path = folder.File("saved");
        std::string bytes;
        if (reader == kStream) {
            TStringStream stream("");
            source->SaveToStream(&stream);
            bytes = Str(stream.DataString());
        } else {
            if (reader == kCsv) {
                source->SaveToCSV(path.c_str());
            } else {
                source->SaveToFile(path.c_str());
            }
            bytes = qvtest::ReadFile(path);
        }
        std::pair<std::string, std::vector<std::string>> file(std::move(bytes), Items(source));
        delete source;
        return file;
    };
    const auto words = [](int rows) {
        return [rows](TVelaListView* view) {
            view->GetColumns()->Add();
            for (int r = 0; r < rows; ++r) {
                view->GetItems()->Add()->SetCaption("word");
            }
        };
    };
    const auto emptyRowsFirst = [](TVelaListView* view) {
        view->GetColumns()->Add();
        view->GetColumns()->Add();
        for (int r = 0; r < 205; ++r) {
            view->GetItems()->Add();
        }
        TListItem* last = view->GetItems()->Add();
        last->GetSubItems()->Add("x");
    };
    const auto lastOfManyCells = [](TVelaListView* view) {
        for (int c = 0; c < 300; ++c) {
            view->GetColumns()->Add();
        }
        for (int r = 0; r < 50; ++r) {
            TStrings* sub = view->GetItems()->Add()->GetSubItems();
            sub->BeginUpdate();
            for (int c = 1; c < 299; ++c) {
                sub->Add("");
            }
            sub->Add("z");
            sub->EndUpdate();
        }
    };
    std::string farColumns = "4096,1000\r\n";
    for (int r = 0; r < 1000; ++r) {
        farColumns += "4095," + std::to_string(r) + ",-1,x\r\n";
    }
    struct Case {
        const char* name;
        TReader reader;
        std::pair<std::string, std::vector<std::string>> file; // bytes, items read back
        bool opens;
    };
    const Case cases[] = {
        {"200,000 one-word rows in the line file", kLineFile, saved(kLineFile, words(200000)),
         true},
        {"200,000 one-word rows in the stream", kStream, saved(kStream, words(200000)), true},
        {"200,000 one-word rows of CSV", kCsv, saved(kCsv, words(200000)), true},
        {"205 empty rows before a filled one, line file", kLineFile,
         saved(kLineFile, emptyRowsFirst), true},
        {"205 empty rows before a filled one, stream", kStream, saved(kStream, emptyRowsFirst),
         true},
        {"rows whose last of 300 cells alone is filled", kLineFile,
         saved(kLineFile, lastOfManyCells), true},
        {"one line naming the last of a million items",
         kLineFile,
         {"1,1048576\r\n0,1048575,-1,x\r\n", {}},
         false},
        {"the stream alike", kStream, {"1,1048577\r\n0,1048576,x\r\n", {}}, false},
        {"the million items declared alone", kLineFile, {"1,1048576\r\n", {}}, false},
        {"a thousand lines naming the last of 4,096 columns", kLineFile, {farColumns, {}}, false},
    };
    FillSample();
    const std::vector<std::string> before = Rows(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("case");
        ASSERT_TRUE(qvtest::WriteFile(path, c.file.first));
        TStringStream stream(c.file.first);
        TVelaListView* target = c.opens ? OtherList() : list;
        const auto load = [&] {
            if (c.reader == kStream) {
                target->LoadFromStream(&stream);
            } else if (c.reader == kCsv) {
                target->LoadFromCSV(path.c_str());
            } else {
                target->LoadFromFile(path.c_str());
            }
        };
        if (!c.opens) {
            TLoadCeilingScope ceiling(64000000);
            const std::string named = c.reader == kStream ? "the list" : "file " + path;
            const std::string message = Raised<EVelaListViewError>(load);
            const std::string head = "Not enough memory to open " + named + ": it needs about ";
            EXPECT_EQ(message.substr(0, head.size()), head);
            EXPECT_NE(message.find(" MB, 64 MB can be spared"), std::string::npos) << message;
            EXPECT_EQ(Rows(list), before);
            continue;
        }
        EXPECT_EQ(Raised<EVelaListViewError>(load), "");
        EXPECT_EQ(Items(target), c.file.second);
        delete target;
    }
}

// Past the machine's ceiling each reader refuses with one message naming
// the file and what it would need, and the list stays as it was; the same
// file opens under a ceiling it fits. The items a line file or stream
// declares count though no line fills them.
TEST_F(VelaFiles, LoadsPastTheMachinesCeilingAreRefused) {
    std::string lines = "1,20000\r\n";
    std::string stream = "1,20001\r\n";
    std::string csv;
    for (int r = 0; r < 20000; ++r) {
        lines += "0," + std::to_string(r) + ",-1,word\r\n";
        stream += "0," + std::to_string(r + 1) + ",word\r\n";
        csv += "word;" + std::to_string(r) + "\r\n";
    }
    const std::string linePath = folder.File("ceiling.lst");
    const std::string csvPath = folder.File("ceiling.csv");
    const std::string countsPath = folder.File("counts.lst");
    ASSERT_TRUE(qvtest::WriteFile(linePath, lines));
    ASSERT_TRUE(qvtest::WriteFile(csvPath, csv));
    ASSERT_TRUE(qvtest::WriteFile(countsPath, "1,20000\r\n"));
    struct Case {
        const char* name;
        std::function<void(TVelaListView*)> load;
        std::string named;
    };
    const Case cases[] = {
        {"line file", [&](TVelaListView* v) { v->LoadFromFile(linePath.c_str()); },
         "file " + linePath},
        {"stream",
         [&](TVelaListView* v) {
             TStringStream bytes(stream);
             v->LoadFromStream(&bytes);
         },
         "the list"},
        {"CSV", [&](TVelaListView* v) { v->LoadFromCSV(csvPath.c_str()); }, "file " + csvPath},
        {"CSV added to the list", [&](TVelaListView* v) { v->InsertFromCSV(csvPath.c_str()); },
         "file " + csvPath},
        {"line file of the counts alone",
         [&](TVelaListView* v) { v->LoadFromFile(countsPath.c_str()); }, "file " + countsPath},
        {"stream of the counts alone",
         [&](TVelaListView* v) {
             TStringStream bytes("1,20001\r\n");
             v->LoadFromStream(&bytes);
         },
         "the list"},
    };
    FillSample();
    list->SetLoadHeader(true);
    const std::vector<std::string> before = Rows(list);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TLoadCeilingScope ceiling(2000000);
            const std::string message = Raised<EVelaListViewError>([&] { c.load(list); });
            const std::string head = "Not enough memory to open " + c.named + ": it needs about ";
            EXPECT_EQ(message.substr(0, head.size()), head);
            EXPECT_NE(message.find(" MB, 2 MB can be spared"), std::string::npos) << message;
            EXPECT_EQ(Rows(list), before);
            EXPECT_EQ(list->GetDelimiter(), 0);
        }
        TLoadCeilingScope ceiling(64000000);
        TVelaListView* other = OtherList();
        EXPECT_EQ(Raised<EVelaListViewError>([&] { c.load(other); }), "");
        EXPECT_EQ(other->GetItems()->GetCount(), 20000);
        delete other;
    }
}

// ---------------------------------------------------------------------------
// Office applications through a recording automation server

// What the server's objects were asked, in order, and which objects live.
struct Journal {
    std::vector<std::string> calls;
    int live = 0;
    // Answers of property reads by member name in lower case; any other
    // member answers a new object named after its path.
    std::map<std::string, Variant> answers;
    // The values written, by member name.
    std::map<std::string, Variant> puts;
    // A member that fails.
    std::string failing;
    TCursor cursorSeen = crDefault;
};

std::string Lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

class Recorder : public IOleDispatch {
public:
    Recorder(std::shared_ptr<Journal> journal, std::string path)
        : journal_(std::move(journal)), path_(std::move(path)) {
        ++journal_->live;
    }
    ~Recorder() override { --journal_->live; }

    Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                   const std::vector<Variant>& args) override {
        journal_->cursorSeen = Screen->GetCursor();
        const std::string member = Str(name);
        const std::size_t shown =
            kind == TOleInvokeKind::PropertyPut ? args.size() - 1 : args.size();
        std::string entry = path_ + "." + member;
        if (kind == TOleInvokeKind::Method || shown > 0) {
            entry += "(";
            for (std::size_t i = 0; i < shown; ++i) {
                entry += (i > 0 ? "," : "") + Text(args[i]);
            }
            entry += ")";
        }
        if (kind == TOleInvokeKind::PropertyPut) {
            entry += " = " + Text(args.back());
            journal_->puts[member] = args.back();
        }
        journal_->calls.push_back(entry);
        if (member == journal_->failing) {
            throw Exception("the server failed");
        }
        if (kind == TOleInvokeKind::PropertyPut) {
            return Variant();
        }
        const auto answer = journal_->answers.find(Lower(member));
        if (answer != journal_->answers.end()) {
            return answer->second;
        }
        return Variant::FromDispatch(std::make_shared<Recorder>(journal_, path_ + "." + member));
    }

private:
    static std::string Text(const Variant& v) {
        if (v.IsDispatch()) {
            auto* recorder = dynamic_cast<Recorder*>(v.DispatchObject().get());
            return recorder != nullptr ? "<" + recorder->path_ + ">" : "<object>";
        }
        if (VarArrayDimCount(v) == 2) {
            return "[" + std::to_string(VarArrayLowBound(v, 1)) + ".." +
                   std::to_string(VarArrayHighBound(v, 1)) + "," +
                   std::to_string(VarArrayLowBound(v, 2)) + ".." +
                   std::to_string(VarArrayHighBound(v, 2)) + "]";
        }
        if (v.IsText()) {
            return "\"" + Str(v.AsString()) + "\"";
        }
        return Str(v.AsString());
    }

    std::shared_ptr<Journal> journal_;
    std::string path_;
};

class RecordingServer : public IOleServer {
public:
    explicit RecordingServer(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::shared_ptr<IOleDispatch> CreateObject() override {
        return std::make_shared<Recorder>(journal_, "app");
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Registers the server under a name while it lives.
class ServerScope {
public:
    ServerScope(const char* name, std::shared_ptr<Journal> journal) : name_(name) {
        RegisterOleServer(name_, std::make_shared<RecordingServer>(std::move(journal)));
    }
    ~ServerScope() { UnregisterOleServer(name_); }

private:
    AnsiString name_;
};

// A list of `rows` rows and `columns` columns whose cells name themselves.
void FillGrid(TVelaListView* view, int rows, int columns) {
    for (int c = 0; c < columns; ++c) {
        view->GetColumns()->Add();
    }
    for (int r = 0; r < rows; ++r) {
        TListItem* item = view->GetItems()->Add();
        item->SetCaption(("r" + std::to_string(r) + "c0").c_str());
        for (int c = 1; c < columns; ++c) {
            item->GetSubItems()->Add(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
        }
    }
}

TEST_F(VelaFiles, Office) {
    Screen->SetCursor(crDefault);

    // Without servers: the texts, the word processor's as the class
    // library's general exception; the cursor comes back.
    FillGrid(list, 2, 3);
    EXPECT_EQ(Raised<EVelaListViewError>([&] { list->SaveToXLS("/tmp/a.xls"); }),
              "Excel OLE server not found");
    EXPECT_EQ(Raised<EVelaListViewError>([&] { list->LoadFromXLS("/tmp/a.xls"); }),
              "Excel OLE server not found");
    EXPECT_EQ(Raised<EVelaListViewError>([&] { list->SaveToDOC("/tmp/a.doc"); }),
              "other: Word OLE server not found");
    EXPECT_EQ(Raised<Exception>([&] { list->SaveToDOC("/tmp/a.doc"); }),
              "Word OLE server not found");
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    EXPECT_EQ(list->GetItems()->GetCount(), 2);

    auto journal = std::make_shared<Journal>();
    {
        ServerScope excel("Excel.Application", journal);
        ServerScope word("word.application", journal);

        // A workbook: the cells as one array from 0, the range from A1, the
        // hourglass meanwhile; every object released afterwards.
        list->SaveToXLS("/tmp/t.xls");
        EXPECT_EQ(journal->calls, (std::vector<std::string>{
                                      "app.WorkBooks",
                                      "app.WorkBooks.Add()",
                                      "app.WorkBooks.Add.WorkSheets",
                                      "app.WorkBooks.Add.WorkSheets.Add()",
                                      "app.WorkBooks.Add.WorkSheets.Add.Range(\"A1:C2\")",
                                      "app.WorkBooks.Add.WorkSheets.Add.Range.Value = [0..1,0..2]",
                                      "app.WorkBooks.Add.SaveAs(\"/tmp/t.xls\")",
                                      "app.Quit()",
                                  }));
        const Variant cells = journal->puts["Value"];
        EXPECT_EQ(Str(cells.GetElement(0, 0).AsString()), "r0c0");
        EXPECT_EQ(Str(cells.GetElement(1, 2).AsString()), "r1c2");
        EXPECT_EQ(journal->cursorSeen, crHourGlass);
        EXPECT_EQ(Screen->GetCursor(), crDefault);
        EXPECT_EQ(journal->live, 0);

        // Column names past Z.
        struct Size {
            const char* name;
            int rows;
            int columns;
            const char* range;
        };
        for (const Size& s :
             {Size{"28 columns", 4, 28, "A1:AB4"}, Size{"52 columns", 1, 52, "A1:AZ1"},
              Size{"53 columns", 1, 53, "A1:BA1"}}) {
            SCOPED_TRACE(s.name);
            TVelaListView* view = OtherList();
            FillGrid(view, s.rows, s.columns);
            journal->calls.clear();
            view->SaveToXLS("/tmp/w.xls");
            ASSERT_GE(journal->calls.size(), 5u);
            EXPECT_EQ(journal->calls[4],
                      "app.WorkBooks.Add.WorkSheets.Add.Range(\"" + std::string(s.range) + "\")");
        }

        // A failing member propagates; the cursor and the objects are let go.
        journal->calls.clear();
        journal->failing = "SaveAs";
        EXPECT_EQ(Raised<EOleException>([&] { list->SaveToXLS("/tmp/t.xls"); }),
                  "the server failed");
        EXPECT_EQ(Screen->GetCursor(), crDefault);
        EXPECT_EQ(journal->live, 0);
        journal->failing.clear();

        // Reading a workbook: the used range's address gives the size, the
        // values come from A1; empty and error values read as empty text.
        Variant block = VarArrayCreate({1, 2, 1, 3}, varVariant);
        block.PutElement(Variant("name"), 1, 1);
        block.PutElement(Variant(7), 1, 2);
        block.PutElement(Variant::FromError(0x800A07D7), 1, 3);
        block.PutElement(Variant("dipole"), 2, 1);
        block.PutElement(Variant("x"), 2, 3);
        journal->answers["address"] = Variant("$A$1:$C$2");
        journal->answers["value"] = block;
        journal->calls.clear();
        TVelaListView* read = OtherList();
        FillGrid(read, 5, 5);
        read->LoadFromXLS("/tmp/in.xls");
        EXPECT_EQ(journal->calls, (std::vector<std::string>{
                                      "app.WorkBooks",
                                      "app.WorkBooks.Open(\"/tmp/in.xls\")",
                                      "app.WorkBooks.Open.ActiveSheet",
                                      "app.WorkBooks.Open.ActiveSheet.UsedRange",
                                      "app.WorkBooks.Open.ActiveSheet.UsedRange.Address",
                                      "app.WorkBooks.Open.ActiveSheet.Range(\"A1:C2\")",
                                      "app.WorkBooks.Open.ActiveSheet.Range.Value",
                                      "app.WorkBooks.Open.Close(False)",
                                      "app.Quit()",
                                  }));
        EXPECT_EQ(Rows(read), (std::vector<std::string>{"name|7|", "dipole||x"}));
        EXPECT_EQ(journal->live, 0);
        EXPECT_EQ(Screen->GetCursor(), crDefault);

        // Only what the array holds is read, whatever the address says; a
        // whole-row address spans 256 columns.
        struct Address {
            const char* address;
            const char* range;
            int rows;
            int columns;
        };
        for (const Address& a :
             {Address{"$A$1:$E$9", "A1:E9", 2, 3}, Address{"$1:$2", "A1:IV2", 2, 3},
              Address{"$B$1:$B$1", "A1:A1", 1, 1}, Address{"A1", "A1:A1", 1, 1},
              Address{"$A$x:$C$2", "A1:A1", 1, 1}}) {
            SCOPED_TRACE(a.address);
            journal->answers["address"] = Variant(a.address);
            journal->calls.clear();
            read->LoadFromXLS("/tmp/in.xls");
            EXPECT_EQ(journal->calls[5],
                      "app.WorkBooks.Open.ActiveSheet.Range(\"" + std::string(a.range) + "\")");
            EXPECT_EQ(read->GetItems()->GetCount(), a.rows);
            EXPECT_EQ(read->GetColumns()->GetCount(), a.columns);
        }

        // A document: a table of the rows, each cell's text inserted, right
        // and centred columns aligned.
        TVelaListView* doc = OtherList();
        doc->GetColumns()->Add();
        doc->GetColumns()->Add()->SetAlignment(taRightJustify);
        doc->GetColumns()->Add()->SetAlignment(taCenter);
        TListItem* item = doc->GetItems()->Add();
        item->SetCaption("a");
        item->GetSubItems()->Add("1");
        journal->calls.clear();
        doc->SaveToDOC("/tmp/t.doc");
        const std::string cell = "app.Documents.Add.Tables.Add.Cell";
        EXPECT_EQ(journal->calls, (std::vector<std::string>{
                                      "app.Documents",
                                      "app.Documents.Add()",
                                      "app.Documents.Add.Range(0,0)",
                                      "app.Documents.Add.Tables",
                                      "app.Documents.Add.Tables.Add(<app.Documents.Add.Range>,1,3)",
                                      "app.Documents.Add.Tables.Add.Cell(1,1)",
                                      cell + ".Range",
                                      cell + ".Range.InsertAfter(\"a\")",
                                      "app.Documents.Add.Tables.Add.Cell(1,2)",
                                      cell + ".Range",
                                      cell + ".Range.InsertAfter(\"1\")",
                                      cell + ".Range",
                                      cell + ".Range.ParagraphFormat",
                                      cell + ".Range.ParagraphFormat.Alignment = 2",
                                      "app.Documents.Add.Tables.Add.Cell(1,3)",
                                      cell + ".Range",
                                      cell + ".Range.InsertAfter(\"\")",
                                      cell + ".Range",
                                      cell + ".Range.ParagraphFormat",
                                      cell + ".Range.ParagraphFormat.Alignment = 1",
                                      "app.Documents.Add.SaveAs(\"/tmp/t.doc\")",
                                      "app.Quit()",
                                  }));
        EXPECT_EQ(journal->live, 0);
    }
}

// ---------------------------------------------------------------------------
// Office exchange through the project's own servers, the files read back by
// outside readers

// The active sheet's name, then every row of it as openpyxl reads it:
// cells joined by "|", line breaks shown as \r and \n.
std::vector<std::string> WorkbookRows(const std::string& path) {
    int status = 0;
    const std::string out =
        qvtest::RunPython3("import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(open(sys.argv[1], 'rb')).active\n"
                           "print(ws.title)\n"
                           "for row in ws.iter_rows(values_only=True):\n"
                           "    print('|'.join('' if v is None else str(v).replace('\\r', '\\\\r')"
                           ".replace('\\n', '\\\\n') for v in row))\n",
                           {path}, status);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(out.substr(start, end - start));
    }
    if (status != 0) {
        lines.push_back("python3 failed: " + out);
    }
    return lines;
}

TEST_F(VelaFiles, OfficeThroughTheServers) {
    UnregisterOfficeServers();
    RegisterOfficeServers();
    // A left, a right and a centred column; an empty caption, a two-line
    // cell (a spreadsheet's line break is LF), a field with quotes,
    // missing sub-items and characters that XML escapes.
    AddColumn("Name", 100);
    AddColumn("Value", 80, taRightJustify);
    AddColumn("Note", 100, taCenter);
    AddRow({"alpha", "1", "mailto:ann@example.org"});
    AddRow({"", "22", "up\ndown"});
    AddRow({"a,\"q\"", "3"});
    AddRow({"solo <&>"});
    const std::vector<std::string> rows = Rows(list);

    // The list names its servers in lower case; the workbook's cells are
    // the list's texts, on the sheet it added, which is the active one.
    const std::string xls = folder.File("list.xls");
    list->SaveToXLS(xls.c_str());
    EXPECT_EQ(WorkbookRows(xls), (std::vector<std::string>{
                                     "Sheet2",
                                     "alpha|1|mailto:ann@example.org",
                                     "|22|up\\ndown",
                                     "a,\"q\"|3|",
                                     "solo <&>||",
                                 }));

    // Read back into another list: the same rows and as many columns.
    TVelaListView* read = OtherList();
    read->LoadFromXLS(xls.c_str());
    EXPECT_EQ(read->GetColumns()->GetCount(), 3);
    EXPECT_EQ(Rows(read), rows);

    // A workbook another program made: numbers read as their texts, an
    // empty cell as empty text.
    const std::string made = folder.File("made.xlsx");
    int status = 0;
    const std::string out = qvtest::RunPython3("import sys, openpyxl\n"
                                               "wb = openpyxl.Workbook(); ws = wb.active\n"
                                               "ws.append(['x', None, 1.5]); ws.append([7, 'y'])\n"
                                               "wb.save(sys.argv[1])\n",
                                               {made}, status);
    ASSERT_EQ(status, 0) << out;
    read->LoadFromXLS(made.c_str());
    EXPECT_EQ(Rows(read), (std::vector<std::string>{"x||1.5", "7|y|"}));

    // A document: one table of the rows, the right and centred columns'
    // paragraphs aligned so.
    const std::string doc = folder.File("list.doc");
    list->SaveToDOC(doc.c_str());
    const std::string document = qvtest::RunPython3(
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "print(len(d.tables))\n"
        "t = d.tables[0]\n"
        "for row in t.rows:\n"
        "    print('|'.join(c.text.replace('\\n', '/') for c in row.cells))\n"
        "print(','.join(str(c.paragraphs[0].alignment) for c in t.rows[0].cells))\n",
        {doc}, status);
    ASSERT_EQ(status, 0) << document;
    EXPECT_EQ(document, "1\n"
                        "alpha|1|mailto:ann@example.org\n"
                        "|22|up/down\n"
                        "a,\"q\"|3|\n"
                        "solo <&>||\n"
                        "None,RIGHT (2),CENTER (1)\n");
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    UnregisterOfficeServers();
}

// ---------------------------------------------------------------------------
// Clipboard and column widths

TEST_F(VelaFiles, ClipboardAndSizes) {
    AddColumn("Name", 100);
    AddColumn("Value", 80);
    AddRow({"alpha", "1"});
    AddRow({"", "2"});
    AddRow({"gamma"});
    const std::vector<std::string> rows = Rows(list);

    // All rows as tab-separated lines; pasted into an empty list they come
    // back, selected, with the columns they need and no row for the final
    // line break.
    list->CopyToClipBoard();
    EXPECT_EQ(Str(Clipboard()->GetAsText()), "alpha\t1\r\n\t2\r\ngamma\r\n");
    TVelaListView* other = OtherList();
    Show();
    other->PasteFromClipboard();
    EXPECT_EQ(Rows(other), rows);
    EXPECT_EQ(other->GetColumns()->GetCount(), 2);
    EXPECT_EQ(other->GetSelCount(), 3);
    EXPECT_TRUE(other->GetItems()->GetItem(2)->GetFocused());

    // A single line without a line break adds one item.
    Clipboard()->SetAsText("one\ttwo\tthree");
    other->PasteFromClipboard();
    EXPECT_EQ(other->GetItems()->GetCount(), 4);
    EXPECT_EQ(Rows(other).back(), "one|two|three");

    // The selection only; cutting removes the selected rows.
    list->GetItems()->GetItem(1)->SetSelected(true);
    list->CopySelectionToClipboard();
    EXPECT_EQ(Str(Clipboard()->GetAsText()), "\t2\r\n");
    list->CutToClipboard();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"alpha|1", "gamma|"}));

    // With single cells selectable, the current cell of the selected item.
    list->GetItems()->GetItem(0)->SetSelected(true);
    list->SetSubItemSelect(true);
    list->CopyToClipBoard();
    EXPECT_EQ(Str(Clipboard()->GetAsText()), "alpha");
    Clipboard()->SetAsText("beta");
    list->PasteFromClipboard();
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"beta|1", "gamma|"}));
    list->SetSubItemSelect(false);

    // The keys, only with ClipboardEnable.
    list->SetFocus();
    LayerTest::Pump();
    auto keys = [&](std::initializer_list<UINT> held, UINT vk) {
        for (UINT h : held) {
            LayerTest::QtKey(form->GetHandle(), true, h);
        }
        Key(vk);
        for (UINT h : held) {
            LayerTest::QtKey(form->GetHandle(), false, h);
        }
        LayerTest::Pump();
    };
    Clipboard()->SetAsText("untouched");
    keys({VK_CONTROL}, 'C');
    EXPECT_EQ(Str(Clipboard()->GetAsText()), "untouched");
    list->SetClipboardEnable(true);
    keys({VK_CONTROL}, 'C');
    EXPECT_EQ(Str(Clipboard()->GetAsText()), "beta\t1\r\n");
    keys({VK_SHIFT}, VK_DELETE);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"gamma|"}));
    keys({VK_SHIFT}, VK_INSERT);
    EXPECT_EQ(Rows(list), (std::vector<std::string>{"gamma|", "beta|1"}));

    // Column widths through an ini file: written as col0, col1; read back
    // only within 0 to 32,767.
    TColumnSize* size = list->GetColumnSize();
    const std::string ini = folder.File("sizes.ini");
    size->SetKey(ini.c_str());
    size->SetSection("Trace list");
    list->SaveColumnSizes();
    EXPECT_FALSE(qvtest::PathExists(ini));
    size->SetSave(true);
    list->SaveColumnSizes();
    {
        TIniFile file(ini.c_str());
        EXPECT_EQ(file.ReadInteger("Trace list", "col0", 0), 100);
        EXPECT_EQ(file.ReadInteger("Trace list", "col1", 0), 80);
    }
    struct Stored {
        const char* name;
        const char* value;
        int width;
    };
    for (const Stored& s :
         {Stored{"kept", "60", 60}, Stored{"zero", "0", 0}, Stored{"largest", "32767", 32767},
          Stored{"auto size", "-1", 77}, Stored{"header size", "-2", 77},
          Stored{"too wide", "32768", 77}, Stored{"not a number", "wide", 77}}) {
        SCOPED_TRACE(s.name);
        list->GetColumns()->GetItem(1)->SetWidth(77);
        ASSERT_TRUE(qvtest::WriteFile(ini, std::string("[Trace list]\r\ncol0=55\r\ncol1=") +
                                               s.value + "\r\n"));
        list->LoadColumnSizes();
        EXPECT_EQ(list->GetColumns()->GetItem(0)->GetWidth(), 55);
        EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), s.width);
    }

    // The same through the registry, a key under the current user, in a
    // settings folder of the test's own.
    qvtest::ConfigFolder config;
    size->SetStorage(stRegistry);
    size->SetKey("Software\\Quarvel\\Trace list");
    size->SetSection("Widths");
    list->GetColumns()->GetItem(0)->SetWidth(120);
    list->GetColumns()->GetItem(1)->SetWidth(45);
    list->SaveColumnSizes();
    {
        TRegistryIniFile store("Software\\Quarvel\\Trace list");
        EXPECT_EQ(store.ReadInteger("Widths", "col0", 0), 120);
        EXPECT_EQ(store.ReadInteger("Widths", "col1", 0), 45);
        store.WriteInteger("Widths", "col0", 70);
        store.WriteInteger("Widths", "col1", 40000);
    }
    list->LoadColumnSizes();
    EXPECT_EQ(list->GetColumns()->GetItem(0)->GetWidth(), 70);
    EXPECT_EQ(list->GetColumns()->GetItem(1)->GetWidth(), 45);
    // The list's end would save again, after the settings folder is gone.
    size->SetSave(false);
}

} // namespace
