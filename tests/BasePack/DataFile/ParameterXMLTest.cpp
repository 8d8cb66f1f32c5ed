/*
 * Exercises the XML form of a parameter set in both directions, reading and writing. Most read
 * cases put hand-written markup into a temporary file, load it through TDataFile, and then check
 * the return code, the loaded set and the dialogs shown on the way, because the number and text of
 * the dialogs are part of the expected behaviour. The write cases save a set with SaveXML and
 * either load it back or walk the parsed tree. The last cases run the parser with the reader's
 * filter and compare a compact rendering of what survives. A load returns 0 on success, so tests
 * check the code before they look at values.
 */
#include "BasePack/DataFile/DataFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "DataFileTestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "xml/RiVEVParser.h"

namespace {

using namespace DAT;
using enum TKZExceptions::TExceptionCode;

// The dialog text starts with the type number taken from the file, so this constant fits Type 7
// alone. Tests with other unknown types count the dialogs instead of comparing their text.
const char* const kUnknown7 =
    "7 - Unknown Data Aware Type in XML File : in TParameter::LoadXMLParameter";

// A document with the given content inside the top-level frame, after an
// empty frame information.
std::string Doc(const std::string& frameContent,
                const std::string& info = "<FrameInfo><Location>0</Location>"
                                          "<Index>0</Index><Size>0</Size></FrameInfo>") {
    // The default frame information declares no arrays. A document with nested frames needs its
    // own info, since their Location is looked up in the list of Type elements given there. The
    // frame stands after a Time element, so a walk from the root reaches it as the second child.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Quarvel><Time>now</Time>"
           "<Frame Name=\"x\">" +
           info + frameContent + "</Frame></Quarvel>\n";
}

// Holds what is left of a load once the file object, the recorder and the folder are gone. The
// code starts at -1 so that a result that was not filled in cannot pass for 0, which means
// success.
struct XmlLoad {
    int code = -1;
    TParameter set;
    std::vector<AnsiString> dialogs;
};

// Loads the text as a ".PRMX" data file.
XmlLoad LoadText(const std::string& text, bool loadData = true) {
    // The recorder has to exist before Load runs, or the dialogs of the load would not be caught.
    // The set and the dialog list are taken over before the locals end.
    qvtest::TempFolder dir;
    const std::string path = dir.File("doc.prmx");
    // EXPECT rather than ASSERT, because the fatal form needs a function that returns void. A
    // failed write therefore shows up as its own failure, and the load still goes on.
    EXPECT_TRUE(qvtest::WriteFile(path, text));
    qvtest::DialogRecorder recorder;
    TDataFile file;
    XmlLoad result;
    result.code = file.Load(path.c_str(), loadData);
    result.set = file.GetParameters();
    result.dialogs = recorder.lists;
    return result;
}

TEST(ParameterXML, HandWrittenFileLoads) {
    // Eight elements go in and five values come out. An element without Type, with Type 0 or with
    // a negative Type is passed over without an error, so the last three add nothing. The blanks
    // around 2450.25 do not disturb its conversion.
    const XmlLoad r =
        LoadText(Doc("<szTestMethod Type=\"2\" Code=\"0\">Gain &amp; Phase</szTestMethod>"
                     "<iYAxisWidth Type=\"3\" Code=\"91\">12</iYAxisWidth>"
                     "<dStartFreqMHz Type=\"4\" Code=\"0\"> 2450.25 </dStartFreqMHz>"
                     "<bAverageOn Type=\"5\" Code=\"0\">1</bAverageOn>"
                     "<bSmoothingOn Type=\"5\" Code=\"1\">2</bSmoothingOn>"
                     "<Comment>skipped: no Type</Comment>"
                     "<Zero Type=\"0\" Code=\"5\">skipped</Zero>"
                     "<Negative Type=\"-3\" Code=\"5\">skipped</Negative>"));
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.dialogs.empty());
    EXPECT_EQ(r.set.GetSzParameter(szTestMethod), "Gain & Phase");
    EXPECT_EQ(r.set.GetIParameter(iYAxisWidth), 12);
    EXPECT_EQ(r.set.GetDParameter(dStartFreqMHz), 2450.25);
    EXPECT_TRUE(r.set.GetBParameter(bAverageOn));
    EXPECT_FALSE(r.set.GetBParameter(bSmoothingOn)) << "only 1 is true";
    // bSmoothingOn counts among the five although its text 2 reads as false: a boolean that is not
    // 1 is still held, just not true.
    std::vector<TDataAwareTypes> ids;
    r.set.GetValidEnums(ids);
    EXPECT_EQ(ids.size(), 5u);
}

TEST(ParameterXML, TypeIsASignedByteAndCodeASignedShort) {
    // The identifier is the code plus a start that depends on the type. An integer with code 91
    // becomes 366, so integers start at 275, while a text with the same code becomes 92, so texts
    // start at 1. The negative code follows the same sum: -32677 + 275 = -32402. The tag name
    // "any" shows that the element's name plays no part in this.
    const XmlLoad r = LoadText(Doc("<any Type=\"259\" Code=\"91\">12</any>" // 259 is 3 as a byte
                                   "<any Type=\"258\" Code=\"91\">12</any>" // 258 is 2: a text
                                   "<any Type=\"3\" Code=\"-32677\">13</any>")); // 91 - 32768
    ASSERT_EQ(r.code, 0);
    std::vector<TDataAwareTypes> ids;
    r.set.GetValidEnums(ids);
    // The text comes first although an integer stands before it in the document, so the list
    // follows neither document order nor ascending identifiers. Comparing the whole vector pins
    // that order down.
    EXPECT_EQ(ids, (std::vector<TDataAwareTypes>{92, 366, -32402}));
    EXPECT_EQ(r.set.GetIParameter(366), 12);
    EXPECT_EQ(r.set.GetSzParameter(92), "12");
}

// A number that does not fit its field is a defect: wrapped, 65537 would
// stand for code 1 and take that value's place.
TEST(ParameterXML, NumbersOutOfTheirFieldAreDefects) {
    // Two kinds of limit are covered. 65537 and -32769 do not fit 16 bits at all. 32600 does fit,
    // but as an integer code it gives 32600 + 275 = 32875, which is past 32767, the highest
    // identifier a signed 16-bit number holds. 40000 is past it without any sum.
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"integer code above 16 bits", "<any Type=\"3\" Code=\"65537\">1</any>"},
        {"text code below 16 bits", "<any Type=\"2\" Code=\"-32769\">x</any>"},
        {"integer identifier past the range", "<any Type=\"3\" Code=\"32600\">1</any>"},
        {"blob code above 16 bits", "<BDATA Type=\"9\" Code=\"65537\">00</BDATA>"},
        {"graph type past the range", "<Graph><Name>g</Name><Type>40000</Type></Graph>"},
        {"dataset type past the range",
         "<DATA><Name>d</Name><Type>40000</Type><XYZ><Version>2</Version><Type>0</Type></XYZ>"
         "</DATA>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadText(Doc(c.content)).code, ecParameterReadError) << c.name;
    // The widest codes a field holds still read.
    const XmlLoad widest = LoadText(Doc("<any Type=\"2\" Code=\"65535\">x</any>"
                                        "<any Type=\"2\" Code=\"-32768\">y</any>"));
    ASSERT_EQ(widest.code, 0);
    std::vector<TDataAwareTypes> ids;
    widest.set.GetValidEnums(ids);
    // Text identifiers are the code plus 1. 65535 is accepted as the unsigned spelling of -1 and
    // gives 0, and -32768 gives -32767. Hence the accepted codes run from -32768 to 65535, and one
    // step past either end is an error.
    EXPECT_EQ(ids, (std::vector<TDataAwareTypes>{0, -32767}));
    // An array identifier of the frame information that no identifier holds.
    EXPECT_EQ(LoadText(Doc("", "<FrameInfo><Location>0</Location><Index>0</Index><Size>1</Size>"
                               "<Type>40000</Type></FrameInfo>"))
                  .code,
              ecParameterReadError);
}

// The text of a value is all its character data: pieces around a comment
// join, CDATA sections count.
TEST(ParameterXML, ValueTextIsAllCharacterData) {
    // Each value is split in a different way. szOpComments joins "a", "b", " & " and "c"; a reader
    // that took just the first piece would give "a", and iYAxisWidth would come out as 1 instead
    // of 12. Inside CDATA the ampersand and the angle brackets are plain characters and need no
    // escaping.
    const XmlLoad r = LoadText(
        Doc("<szTestMethod Type=\"2\" Code=\"0\"><![CDATA[Gain <dB>]]></szTestMethod>"
            "<szOpComments Type=\"2\" Code=\"22\">a<!--note-->b<![CDATA[ & ]]>c</szOpComments>"
            "<iYAxisWidth Type=\"3\" Code=\"91\">1<!--x-->2</iYAxisWidth>"
            "<dStartFreqMHz Type=\"4\" Code=\"0\"><![CDATA[2.5]]></dStartFreqMHz>"
            "<bAverageOn Type=\"5\" Code=\"0\"><?pi?>1</bAverageOn>"
            "<BDATA Type=\"9\" Code=\"1\">0a<!---->FF</BDATA>"));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.set.GetSzParameter(szTestMethod), "Gain <dB>");
    EXPECT_EQ(r.set.GetSzParameter(szOpComments), "ab & c");
    EXPECT_EQ(r.set.GetIParameter(iYAxisWidth), 12);
    EXPECT_EQ(r.set.GetDParameter(dStartFreqMHz), 2.5);
    EXPECT_TRUE(r.set.GetBParameter(bAverageOn));
    // Binary code 1 maps to identifier 2168. The hex digits on both sides of the empty comment
    // have to join to "0aFF", which makes two bytes.
    ASSERT_EQ(r.set.GetVPSize(2168), 2u);
    // A value of comments alone has no text.
    EXPECT_EQ(LoadText(Doc("<iYAxisWidth Type=\"3\" Code=\"91\"><!--12--></iYAxisWidth>")).code,
              ecParameterReadError);
}

// LoadXML replaces the set's values, keeping its enum texts as the binary
// reader does; a failed one leaves the set as it was.
TEST(ParameterXML, LoadXMLReplacesOrChangesNothing) {
    // The pair keeps the parser alive for as long as the document it made. Its second member is
    // destroyed before its first, so the document goes before the parser.
    auto parse = [](const std::string& text) {
        auto parser = std::make_unique<TRiVEVParser>(nullptr);
        std::unique_ptr<TRiVEVDocument> document;
        TStringStream stream{AnsiString(text)};
        parser->Parse(&stream, document);
        return std::make_pair(std::move(parser), std::move(document));
    };
    auto good = parse(Doc("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection>"));
    TParameter set;
    // This value is absent from the document and so must be gone after the load. The enum text is
    // pushed to this set alone and has to survive, which is why it is checked separately from the
    // comparison with the expected set.
    set.SetParameter(szTestMethod, "old");
    set.PushVEnumText(iTabSelection, "second");
    ASSERT_TRUE(set.LoadXML(good.second.get()));
    ASSERT_TRUE(set.LoadXML(good.second.get())) << "a second load of the same document";
    TParameter expected;
    expected.SetParameter(iTabSelection, 2);
    EXPECT_EQ(set, expected);
    EXPECT_EQ(set.ReturnIndexText(iTabSelection), AnsiString("second"));

    // The first element is valid and the second one fails to convert. A reader that wrote straight
    // into the set would leave szTestMethod as "new" behind, so the comparison after it shows that
    // values take effect once the whole document has been read.
    auto bad = parse(Doc("<szTestMethod Type=\"2\" Code=\"0\">new</szTestMethod>"
                         "<iYAxisWidth Type=\"3\" Code=\"91\">x</iYAxisWidth>"));
    EXPECT_FALSE(set.LoadXML(bad.second.get()));
    EXPECT_EQ(set, expected);
}

TEST(ParameterXML, TextWithoutValue) {
    const XmlLoad text = LoadText(Doc("<szOpComments Type=\"2\" Code=\"22\"/>"));
    ASSERT_EQ(text.code, 0);
    EXPECT_EQ(text.set.GetSzParameter(szOpComments), "");
    // An empty text loads without error but does not count as valid. An empty binary value
    // differs: BinaryData expects that one to be valid with size 0.
    EXPECT_FALSE(text.set.IsValid(szOpComments));

    // A number without text does not convert: at the top level no dialog.
    const XmlLoad number = LoadText(Doc("<iYAxisWidth Type=\"3\" Code=\"91\"></iYAxisWidth>"));
    EXPECT_EQ(number.code, ecParameterReadError);
    EXPECT_TRUE(number.dialogs.empty());
    // A comma is not accepted as the decimal separator, so the number is refused as a whole rather
    // than cut to 2.
    const XmlLoad bad = LoadText(Doc("<dStartFreqMHz Type=\"4\" Code=\"0\">2,5</dStartFreqMHz>"));
    EXPECT_EQ(bad.code, ecParameterReadError);
    EXPECT_TRUE(bad.dialogs.empty());
}

TEST(ParameterXML, UnknownTypeShowsItsDialog) {
    const XmlLoad r = LoadText(Doc("<x Type=\"7\" Code=\"0\">1</x>"));
    EXPECT_EQ(r.code, ecParameterReadError);
    ASSERT_EQ(r.dialogs.size(), 1u);
    EXPECT_EQ(r.dialogs[0], AnsiString(kUnknown7));
    // Types that are positive but unknown raise an error, whereas 0 and negative ones are passed
    // over. 127 is the highest value a signed byte holds, so it still counts as positive. None of
    // these elements has a Code, yet one dialog appears for each just the same.
    for (const char* type : {"1", "6", "127"}) {
        const XmlLoad other = LoadText(Doc(std::string("<x Type=\"") + type + "\">1</x>"));
        EXPECT_EQ(other.code, ecParameterReadError) << type;
        EXPECT_EQ(other.dialogs.size(), 1u) << type;
    }
}

TEST(ParameterXML, EmptyDocumentsReadAsFailureWithoutDialog) {
    // The cases run from no frame at all to a frame without frame information. In the last one a
    // frame exists but sits inside another element: the top frame has to be a direct child of the
    // root.
    for (const std::string& text :
         {std::string("<Quarvel/>"), std::string("<Quarvel><Time>t</Time></Quarvel>"),
          std::string("<Quarvel><Frame/></Quarvel>"),
          std::string("<Quarvel><Frame>text only</Frame></Quarvel>"),
          std::string("<Quarvel><Other><Frame><x/></Frame></Other></Quarvel>")}) {
        const XmlLoad r = LoadText(text);
        EXPECT_EQ(r.code, ecParameterReadError) << text;
        EXPECT_TRUE(r.dialogs.empty()) << text;
    }
}

TEST(ParameterXML, BinaryData) {
    const XmlLoad r =
        LoadText(Doc("<vpaGraphSettings Type=\"2\" Code=\"0\">t</vpaGraphSettings>"
                     "<BDATA Name=\"vpaGraphSettings\" Type=\"9\" Code=\"1\">0aFF</BDATA>"
                     "<BDATA Type=\"0\" Code=\"0\"></BDATA>"));
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.set.GetVPSize(vpaGraphSettings), 2u);
    // GetParameter is given no buffer size, so the buffer must be at least as large as GetVPSize
    // reports. The assertion on the size before this ends the test first if the two bytes would
    // not be enough.
    uint8_t bytes[2];
    r.set.GetParameter(vpaGraphSettings, static_cast<void*>(bytes));
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(r.set.GetVPSize(vpaGeneric), 0u);
    EXPECT_TRUE(r.set.IsValid(vpaGeneric)) << "an empty blob is still held";

    // In order: an odd number of hex digits, no Type, no Code, a negative Type and a negative
    // Code. They share one message. A negative code is an error here, although texts and integers
    // accept it.
    for (const char* bdata :
         {"<BDATA Type=\"9\" Code=\"1\">0aF</BDATA>", "<BDATA Code=\"1\">00</BDATA>",
          "<BDATA Type=\"9\">00</BDATA>", "<BDATA Type=\"-1\" Code=\"1\">00</BDATA>",
          "<BDATA Type=\"9\" Code=\"-2\">00</BDATA>"}) {
        const XmlLoad bad = LoadText(Doc(bdata));
        EXPECT_EQ(bad.code, ecParameterReadError) << bdata;
        ASSERT_EQ(bad.dialogs.size(), 1u) << bdata;
        EXPECT_EQ(bad.dialogs[0], AnsiString("XML error reading Binary DATA element. : in "
                                             "TParameter::LoadXMLParameter"));
    }
    // Every element's "Type" is read before its name is looked at: one that
    // does not convert fails as any conversion does, without a dialog here.
    const XmlLoad type = LoadText(Doc("<BDATA Type=\"x\" Code=\"1\">00</BDATA>"));
    EXPECT_EQ(type.code, ecParameterReadError);
    EXPECT_TRUE(type.dialogs.empty());
}

TEST(ParameterXML, FrameInformation) {
    // Size 2 but three Type elements: at the top level no dialog.
    const XmlLoad r = LoadText(Doc("", "<FrameInfo><Location>0</Location><Index>0</Index>"
                                       "<Size>2</Size><Type>3</Type><Type>1</Type><Type>0</Type>"
                                       "</FrameInfo>"));
    EXPECT_EQ(r.code, ecParameterReadError);
    EXPECT_TRUE(r.dialogs.empty());

    // Location, Index and Size must be numbers, and the count of Type elements must match Size: a
    // Size of 1 with no Type fails just as 2 with three does. The last case has no FrameInfo
    // element at all.
    for (const char* info :
         {"<FrameInfo><Index>0</Index><Size>0</Size></FrameInfo>",
          "<FrameInfo><Location>0</Location><Index>0</Index></FrameInfo>",
          "<FrameInfo><Location/><Index>0</Index><Size>0</Size></FrameInfo>",
          "<FrameInfo><Location>a</Location><Index>0</Index><Size>0</Size></FrameInfo>",
          "<FrameInfo><Location>0</Location><Index>0</Index><Size>1</Size></FrameInfo>",
          "<FrameInfo><Location>0</Location><Index>0</Index><Size>-1</Size></FrameInfo>",
          "<Info/>"}) {
        const XmlLoad bad = LoadText(Doc("", info));
        EXPECT_EQ(bad.code, ecParameterReadError) << info;
    }
}

// Two arrays in the top frame; nested frames find theirs by Location.
TEST(ParameterXML, NestedFramesJoinTheirArray) {
    // The position of a Type in this list is what Location refers to: 0 is paEquipmentList and 1
    // is paNodes. The number inside the element identifies the array, here 0 and 3, and Size says
    // how many nested frames are expected for it.
    const std::string info = "<FrameInfo><Location>0</Location><Index>0</Index><Size>2</Size>"
                             "<Type Size=\"1\" Code=\"paEquipmentList\">0</Type>"
                             "<Type Size=\"2\" Code=\"paNodes\">3</Type></FrameInfo>";
    // Builds a nested frame without arrays of its own. Location picks the array in the enclosing
    // frame's list and Index the place within it, while the id is stored as szIdString so that the
    // test can tell the frames apart.
    auto element = [](int location, int index, const char* id) {
        return "<Frame Name=\"" + std::string(id) + "\"><FrameInfo><Location>" +
               std::to_string(location) + "</Location><Index>" + std::to_string(index) +
               "</Index><Size>0</Size></FrameInfo><szIdString Type=\"2\" Code=\"25\">" + id +
               "</szIdString></Frame>";
    };
    const XmlLoad r =
        LoadText(Doc(element(1, 0, "n0") + element(0, 0, "e0") + element(1, 1, "n1"), info));
    ASSERT_EQ(r.code, 0);
    EXPECT_TRUE(r.dialogs.empty());
    ASSERT_EQ(r.set.GetPAPSize(paNodes), 2);
    ASSERT_EQ(r.set.GetPAPSize(paEquipmentList), 1);
    TParameter out;
    r.set.GetPAParameter(paNodes, out, 0);
    EXPECT_EQ(out.GetSzParameter(szIdString), "n0");
    r.set.GetPAParameter(paNodes, out, 1);
    EXPECT_EQ(out.GetSzParameter(szIdString), "n1");
    r.set.GetPAParameter(paEquipmentList, out, 0);
    EXPECT_EQ(out.GetSzParameter(szIdString), "e0");

    // A Location that names no array of the enclosing set.
    const XmlLoad bad = LoadText(Doc(element(2, 0, "x"), info));
    EXPECT_EQ(bad.code, ecParameterReadError);
    ASSERT_EQ(bad.dialogs.size(), 1u);
    EXPECT_EQ(bad.dialogs[0], AnsiString("XML Frame Location names no parameter array of its "
                                         "parent. : in TParameter::LoadXMLParameter"));
}

TEST(ParameterXML, GraphHoldsANestedSet) {
    // Type 2 selects tpSettings as the place of the nested set. The comment before Name must not
    // get in the way of finding the child elements.
    const XmlLoad r =
        LoadText(Doc("<Graph><!--Graph parameters--><Name>tpSettings</Name><Type>2</Type>"
                     "<iTabSelection Type=\"3\" Code=\"99\">1</iTabSelection></Graph>"));
    ASSERT_EQ(r.code, 0);
    TParameter nested;
    r.set.GetParameter(tpSettings, nested);
    EXPECT_EQ(nested.GetIParameter(iTabSelection), 1);

    const XmlLoad noType = LoadText(Doc("<Graph><Name>tpSettings</Name></Graph>"));
    EXPECT_EQ(noType.code, ecParameterReadError);
    ASSERT_EQ(noType.dialogs.size(), 1u);
    EXPECT_EQ(noType.dialogs[0],
              AnsiString("XML GRAPH missing Type element. : in TParameter::LoadXMLParameter"));
    // A nested set's Type is its own, not its parent's.
    const XmlLoad nestedType =
        LoadText(Doc("<Graph><Name>a</Name><Graph><Name>b</Name><Type>2</Type></Graph></Graph>"));
    // The inner Graph is complete and the outer one lacks a Type. A search through all descendants
    // would find the inner 2 and accept the outer Graph. The number of dialogs is left open here,
    // and the last one is compared.
    EXPECT_EQ(nestedType.code, ecParameterReadError);
    EXPECT_EQ(nestedType.dialogs.back(),
              AnsiString("XML GRAPH missing Type element. : in TParameter::LoadXMLParameter"));
    const XmlLoad noValue = LoadText(Doc("<Graph><Type/></Graph>"));
    ASSERT_EQ(noValue.dialogs.size(), 1u);
    EXPECT_EQ(noValue.dialogs[0], AnsiString("XML DATA Type element must have a value : in "
                                             "TParameter::LoadXMLParameter"));
}

// One dialog per level above the failing element, plus one at its own level
// when what it raised is already a TKZExceptions.
TEST(ParameterXML, DialogsOfNestedDefects) {
    const std::string convert = "<iTabSelection Type=\"3\" Code=\"99\">x</iTabSelection>";
    const std::string unknown = "<x Type=\"7\" Code=\"0\">1</x>";
    auto graph = [](const std::string& content) {
        return "<Graph><Name>tpSettings</Name><Type>2</Type>" + content + "</Graph>";
    };
    // The failing number lies in a Graph inside the top frame. A conversion error shows nothing at
    // its own level, and the frame's level above adds one dialog with the general text. Directly
    // in the top frame the same defect shows none, as TextWithoutValue expects.
    const XmlLoad one = LoadText(Doc(graph(convert)));
    EXPECT_EQ(one.code, ecParameterReadError);
    ASSERT_EQ(one.dialogs.size(), 1u);
    EXPECT_EQ(one.dialogs[0],
              AnsiString("XML Error Loading File : in TParameter::LoadXMLParameter"));

    // Two Graphs around the number leave two levels above it, so there are two dialogs. Both carry
    // the same general text, because the conversion error has no message of this kind to pass up.
    const XmlLoad two = LoadText(Doc(graph(graph(convert))));
    ASSERT_EQ(two.dialogs.size(), 2u);
    EXPECT_EQ(two.dialogs[0], two.dialogs[1]);

    // An unknown type raises a TKZExceptions, which already shows a dialog at its own level. The
    // frame above it adds one more, which makes two.
    const XmlLoad inner = LoadText(Doc(graph(unknown)));
    ASSERT_EQ(inner.dialogs.size(), 2u);
    EXPECT_EQ(inner.dialogs[0], AnsiString(kUnknown7));
    // Each level chains the exception it caught and throws that one on.
    EXPECT_EQ(inner.dialogs[1], AnsiString(kUnknown7));
}

TEST(ParameterXML, DatasetElementsAreChecked) {
    struct Case {
        const char* data;
        const char* first;
    };
    // The second case lacks both Type and XYZ and reports the Type, so the order of the checks
    // shows in the message. A new case should leave out one piece at a time unless it is that
    // order it wants to test.
    const Case cases[] = {
        {"<DATA/>", "XML DATA element must have sub elements."},
        {"<DATA><Name>n</Name></DATA>", "XML DATA missing Type element."},
        {"<DATA><Type/></DATA>", "XML DATA Type element must have a value"},
        {"<DATA><Type>1</Type></DATA>", "XML DATA missing XYZ element."},
        // Pieces are the element's own children, never a nested element's.
        {"<DATA><Wrap><Type>1</Type></Wrap></DATA>", "XML DATA missing Type element."},
        {"<DATA><Type>1</Type><Wrap><XYZ><Version>2</Version><Type>0</Type></XYZ></Wrap></DATA>",
         "XML DATA missing XYZ element."},
    };
    for (const Case& c : cases) {
        const XmlLoad r = LoadText(Doc(c.data));
        EXPECT_EQ(r.code, ecParameterReadError) << c.data;
        // The reader's own dialog, then that of the element's level.
        ASSERT_EQ(r.dialogs.size(), 2u) << c.data;
        EXPECT_EQ(r.dialogs[0], AnsiString(c.first) + " : in TParameter::LoadXMLXYZData");
        EXPECT_EQ(r.dialogs[1], AnsiString(c.first) + " : in TParameter::LoadXMLParameter");
    }
}

TEST(ParameterXML, MissingAndBrokenFiles) {
    qvtest::TempFolder dir;
    TDataFile file;
    // A missing file and a folder given as the file both count as failing to open. Content that
    // opens but cannot be parsed, an empty file included, gives the read error instead.
    EXPECT_EQ(file.Load(dir.File("missing.prmx").c_str(), true), ecFileOpenError);
    EXPECT_EQ(file.Load(dir.Path().c_str(), true), ecFileOpenError);
    EXPECT_EQ(LoadText("<Quarvel><Frame>").code, ecParameterReadError);
    EXPECT_EQ(LoadText("not xml at all").code, ecParameterReadError);
    EXPECT_EQ(LoadText("").code, ecParameterReadError);
}

TEST(ParameterXML, RootWithoutXYZLoadsParametersOnly) {
    // The data flag must make no difference when the root has no XYZ element. The upper-case
    // extension has to be recognised as well. LoadText is not used, since the file object itself
    // is examined after the load.
    for (bool loadData : {true, false}) {
        qvtest::TempFolder dir;
        const std::string path = dir.File("p.PRMX");
        EXPECT_TRUE(qvtest::WriteFile(
            path, Doc("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection>")));
        TDataFile file;
        ASSERT_EQ(file.Load(path.c_str(), loadData), 0);
        EXPECT_EQ(file.GetParameters().GetIParameter(iTabSelection), 2);
        // Without data the whole array is simply an empty one, while asking for the final data
        // throws.
        EXPECT_EQ(file.GetDataArray(DST_WholeArray), TXYZArray());
        EXPECT_EQ(file.GetFileName(), AnsiString(path));
        EXPECT_THROW(file.GetDataArray(DST_FinalData), TKZExceptions);
    }
}

TEST(ParameterXML, NumbersReadWithAFullStopInEveryLocale) {
    // Two independent settings could spoil the conversion: the runtime library's decimal separator
    // and the C library's numeric locale. Both are switched to a comma for the load.
    const TFormatSettings saved = FormatSettings;
    FormatSettings.DecimalSeparator = ',';
    std::optional<qvtest::NumericLocale> locale(std::in_place, qvtest::CommaLocaleName());
    const XmlLoad r = LoadText(Doc("<dStartFreqMHz Type=\"4\" Code=\"0\">0.125</dStartFreqMHz>"));
    // Both settings are restored before the first assertion. ASSERT_EQ leaves the function on
    // failure, and any restoring placed after it would be missed, so later tests would run with a
    // comma. The optional exists so that the locale can be ended at this point rather than at the
    // end of the scope.
    locale.reset();
    FormatSettings = saved;
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.set.GetDParameter(dStartFreqMHz), 0.125);
}

TEST(ParameterXML, NestingPastTheLimitIsADefect) {
    // The document grows from the inside out, each pass wrapping one more Graph around it. The
    // first count has to stay above MaxNesting for the test to mean anything.
    std::string inner;
    for (int i = 0; i < 300; ++i)
        inner = "<Graph><Type>0</Type>" + inner + "</Graph>";
    const XmlLoad r = LoadText(Doc(inner));
    EXPECT_EQ(r.code, ecParameterReadError);
    // An ordinary defect at this depth would show one dialog for each level above it. Excess depth
    // must not do that, so the list has to be empty.
    EXPECT_TRUE(r.dialogs.empty());

    // Exactly MaxNesting Graphs still load, although they stand inside the top-level frame.
    std::string fits;
    for (int i = 0; i < TParameter::MaxNesting; ++i)
        fits = "<Graph><Type>0</Type>" + fits + "</Graph>";
    EXPECT_EQ(LoadText(Doc(fits)).code, 0);
}

// ---------------------------------------------------------------------------
// Writer and reader together

TParameter RichSet() {
    // A set with values of many kinds, shared by the round trip, the array information and the
    // dataset tests. WriterArrayInformation relies on its contents: the name of the top frame, two
    // elements in paNodes, and a single Graph at the top level. A change here must keep those in
    // step.
    TParameter p;
    p.SetParameter(szIdString, "Top & <frame>");
    // The text holds the five characters of an escape literally. The writer has to escape the
    // ampersand again, or the reader would turn it into a bare "&".
    p.SetParameter(szTestMethod, "&amp; stays &amp;");
    // Windows-1252 letters, the euro sign, curly quotes, an undefined byte,
    // markup characters, line ends and blanks at both ends.
    p.SetParameter(
        szOpComments,
        std::string("  caf\xE9 \x80 \x93q\x94 \x81 5\xB0 \"q\" 'a' > ]]>\r\nline 2\n\tend  "));
    // The lowest 32-bit integer. It is written as a difference because 2147483648 does not fit an
    // int, so a minus sign in front of it would not yield an int constant.
    p.SetParameter(iTabSelection, -2147483647 - 1);
    p.SetParameter(iYAxisWidth, 12);
    p.SetParameter(dStartFreqMHz, 0.1);
    p.SetParameter(dStopFreqMHz, 1e-300);
    // An identifier given by number instead of by name. The literal has more digits than a double
    // keeps, so the text written must lead back to the same rounded value.
    p.SetParameter(DAT::dStartFreqMHz + 2, 123456789.123456789);
    p.SetParameter(bAverageOn, true);
    p.SetParameter(bSmoothingOn, false);
    // The bytes include zero and values above 0x7F, which would show a blob treated as a
    // terminated string or as signed characters.
    uint8_t blob[4] = {0x00, 0x7F, 0x80, 0xFF};
    p.SetParameter(vpaGraphSettings, 4, blob);
    p.SetParameter(vpaGeneric, 1, blob);

    TParameter graph;
    graph.SetParameter(szIdString, "inside a graph"); // would open a frame elsewhere
    graph.SetParameter(iTabSelection, 1);
    TParameter deeper;
    deeper.SetParameter(bAverageOn, true);
    graph.SetParameter(tpEquipment, deeper);
    p.SetParameter(tpSettings, graph);

    // The sets are built from the inside out, so each is complete when it is put into its parent.
    // Some elements have a text that opens their frame and others do not, and one array sits
    // inside an element of another.
    TParameter node;
    node.SetParameter(szprmNodeTag, "node 0");
    node.SetParameter(iTabSelection, 5);
    TParameter plain; // no frame-opening text
    plain.SetParameter(iYAxisWidth, 7);
    TParameter subNode;
    subNode.SetParameter(szIUTFrame, "sub");
    node.SetParameter(paNodes, subNode, 0);
    p.SetParameter(paNodes, node, 0);
    p.SetParameter(paNodes, plain, 1);
    p.SetParameter(paEquipmentList, plain, 0);
    return p;
}

TEST(ParameterXML, WriterReaderRoundTrip) {
    qvtest::TempFolder dir;
    const std::string path = dir.File("round.prmx");
    TParameter p = RichSet();
    ASSERT_TRUE(p.SaveXML(path.c_str()));

    // Set up after the save, so the list holds the dialogs of the load alone.
    qvtest::DialogRecorder dialogs;
    TDataFile file;
    ASSERT_EQ(file.Load(path.c_str(), true), 0);
    EXPECT_TRUE(dialogs.lists.empty());
    EXPECT_EQ(file.GetParameters(), p);
    // The text form of both sets is compared as well, which gives a second view of the contents
    // that does not depend on the equality operator.
    TStringList a, b;
    TParameter(file.GetParameters()).TextFormatSave("", &a, "");
    p.TextFormatSave("", &b, "");
    EXPECT_EQ(a.GetText().std_str(), b.GetText().std_str());
}

TEST(ParameterXML, WriterLayout) {
    qvtest::TempFolder dir;
    const std::string path = dir.File("layout.prmx");
    TParameter p;
    p.SetParameter(iYAxisWidth, 12); // no text opens the frame: it is opened anyway
    p.SetParameter(dStartFreqMHz, 2.0 / 3.0);
    ASSERT_TRUE(p.SaveXML(path.c_str()));

    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    // This form of Parse fills a document that already exists, so the document is tied to its
    // parser first. The other form, used with a stream, creates the document itself.
    document.AssignParser(&parser);
    ASSERT_TRUE(parser.Parse(path.c_str(), document));
    TRiVEVElement* root = document.GetDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->TagName(), WideString(u"Quarvel"));
    ASSERT_NE(root->GetFirstComment(), nullptr);
    EXPECT_EQ(
        root->GetFirstComment()->Data(),
        WideString(u"Note: Incorrectly editing this file will make Quarvel unable to load it."));
    // The walk from here on uses neighbours instead of searching by name, so it checks the order
    // too: Time, Frame, and inside that FrameInfo ahead of the values. FrameInfo is expected even
    // though this set has no arrays.
    TRiVEVElement* time = root->GetFirstChild();
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->TagName(), WideString(u"Time"));
    TRiVEVElement* frame = time->NextSibling();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->TagName(), WideString(u"Frame"));
    TRiVEVElement* info = frame->GetFirstChild();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->TagName(), WideString(u"FrameInfo"));
    TRiVEVElement* width = info->NextSibling();
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(width->TagName(), WideString(u"iYAxisWidth"));
    EXPECT_EQ(width->GetAttribute(u"Type"), WideString(u"3"));
    EXPECT_EQ(width->GetAttribute(u"Code"), WideString(u"91"));
    EXPECT_EQ(width->GetFirstCharData()->Data(), WideString(u"12"));
    TRiVEVElement* start = width->NextSibling();
    ASSERT_NE(start, nullptr);
    // The shortest text that reads back exactly, not six digits.
    EXPECT_EQ(start->GetFirstCharData()->Data(), WideString(u"0.6666666666666666"));

    // The encoding is checked in the raw bytes of the file, since the walk through the tree does
    // not look at the XML declaration.
    const std::vector<uint8_t> bytes = qvtest::ReadBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // UTF-8 holds every Windows-1252 character of the texts.
    EXPECT_NE(text.find("\"UTF-8\""), std::string::npos);
}

TEST(ParameterXML, WriterArrayInformation) {
    qvtest::TempFolder dir;
    const std::string path = dir.File("arrays.prmx");
    TParameter p = RichSet();
    ASSERT_TRUE(p.SaveXML(path.c_str()));
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    ASSERT_TRUE(parser.Parse(path.c_str(), document));
    // Time is the first child of the root and the frame is the one after it. The frame takes its
    // name from the set's szIdString, and the attribute must come back unescaped.
    TRiVEVElement* frame = document.GetDocumentElement()->GetFirstChild()->NextSibling();
    EXPECT_EQ(frame->GetAttribute(u"Name"), WideString(u"Top & <frame>"));
    TRiVEVElement* info = frame->GetFirstChild();
    // paNodes comes first in the list although its number is 3 and that of paEquipmentList is 0,
    // so the list is not sorted by number. Size 2 matches the two elements that RichSet stores.
    TRiVEVElement* type = info->GetFirstElementByTagName(u"Type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetFirstCharData()->Data(), WideString(u"3"));
    EXPECT_EQ(type->GetAttribute(u"Size"), WideString(u"2"));
    EXPECT_EQ(type->GetAttribute(u"Code"), WideString(u"paNodes"));
    // No frame inside a Graph.
    TRiVEVElement* graph = frame->GetFirstChild()->GetFirstElementByTagName(u"Graph");
    EXPECT_EQ(graph, nullptr) << "FrameInfo holds no Graph";
    // Counts direct children of the frame. RichSet has a second nested set, but that one lies
    // inside the first and does not add to the count. The text szIdString within the Graph would
    // open a frame in other places and must not do so here.
    int graphs = 0;
    for (TRiVEVElement* e = frame->GetFirstChild(); e != nullptr; e = e->NextSibling()) {
        if (e->TagName() == WideString(u"Graph")) {
            ++graphs;
            EXPECT_EQ(e->GetFirstElementByTagName(u"Frame"), nullptr);
        }
    }
    EXPECT_EQ(graphs, 1);
}

TEST(ParameterXML, WriterRefusesWhatCannotReadBack) {
    qvtest::TempFolder dir;
    TParameter nan;
    // NaN has no text that the number reader would take back, so the save fails instead of
    // producing a file that cannot be loaded.
    nan.SetParameter(dStartFreqMHz, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(nan.SaveXML(dir.File("nan.prmx").c_str()));

    TParameter graph;
    // Array elements are written as frames, and a Graph holds no frames, so a nested set with an
    // array has no place for its elements. The refusal has to come from the outer set that holds
    // it.
    graph.SetParameter(paNodes, TParameter(), 0);
    TParameter holder;
    holder.SetParameter(tpSettings, graph);
    EXPECT_FALSE(holder.SaveXML(dir.File("graph.prmx").c_str()));

    TParameter control;
    // XML 1.0 does not allow the character with code 7, not even as a character reference, so a
    // text containing it cannot be written.
    control.SetParameter(szOpComments, std::string("bell\x07"));
    EXPECT_FALSE(control.SaveXML(dir.File("control.prmx").c_str()));

    TParameter fine;
    EXPECT_FALSE(fine.SaveXML("/nonexistent-dir/x.prmx"));
}

// Datasets travel in the XML form: a "DATA" element of the set holds its
// array as an "XYZ" element, and the root's "XYZ" element is the file's data.
TEST(ParameterXML, DatasetsInTheXmlForm) {
    // A set with datasets, nested ones included, round trips through a file.
    TXYZArray curve;
    curve.push_back(0.1, 2.0);
    curve.push_back(2.0, -3.5e-9);
    curve.Y.SetLabel("S11 &amp; S21");
    TXYZArray sphere;
    // The sphere is an array whose entries are whole arrays: one copy of the curve at 0 and one at
    // 90. The checks after the load look into the entry at index 1, so they reach values and
    // labels two levels down.
    sphere.push_back(0.0, curve);
    sphere.push_back(90.0, curve);
    sphere.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    TParameter p = RichSet();
    p.SetParameter(xyzOutputPointsArray, curve);
    p.SetParameter(xyzFrequencyListMHz, sphere);
    // Unlike an array of sets, a dataset is allowed inside a Graph. This set goes into the
    // top-level tpEquipment and leaves the one nested in tpSettings as it is.
    TParameter graph;
    graph.SetParameter(xyzOutputPointsArray, sphere);
    p.SetParameter(tpEquipment, graph);
    qvtest::TempFolder dir;
    const std::string path = dir.File("d.prmx");
    ASSERT_TRUE(p.SaveXML(path.c_str()));
    TDataFile file;
    ASSERT_EQ(file.Load(path.c_str(), true), 0);
    EXPECT_EQ(file.GetParameters(), p);
    TXYZArray read;
    file.GetParameters().GetParameter(xyzFrequencyListMHz, read);
    EXPECT_EQ(read, sphere);
    EXPECT_EQ(read.Z[1].Y.GetLabelSetting(), AnsiString("S11 &amp; S21"));
    EXPECT_EQ(read.Z[1].X[0], 0.1);

    // A hand-written dataset loads.
    const XmlLoad hand = LoadText(Doc("<DATA><Name>n</Name><Type>1</Type><XYZ><Version>2</Version>"
                                      "<Type>1</Type><X><Size>2</Size><Value>4</Value>"
                                      "<Value>5.5</Value></X></XYZ></DATA>"));
    ASSERT_EQ(hand.code, 0);
    EXPECT_TRUE(hand.dialogs.empty());
    TXYZArray handArray;
    hand.set.GetParameter(xyzOutputPointsArray, handArray);
    ASSERT_EQ(handArray.size(), 2u);
    EXPECT_EQ(handArray.X[1], 5.5);

    // The array reader's defects fail the load with the dialogs of the
    // dataset and of the element's level; its one plain-text defect arrives
    // as a TKZExceptions with that text, shown at the element's level only.
    const struct {
        const char* xyz;
        const char* message;
        std::size_t dialogs;
    } defects[] = {
        {"<XYZ><Type>1</Type></XYZ>", "XYZ element must have a Version", 2},
        {"<XYZ><Version>2</Version><Type>8</Type><C><Size/></C></XYZ>",
         "C Axis Size Element must have a value", 1},
    };
    for (const auto& d : defects) {
        const XmlLoad r = LoadText(Doc(std::string("<DATA><Type>1</Type>") + d.xyz + "</DATA>"));
        EXPECT_EQ(r.code, ecParameterReadError) << d.xyz;
        ASSERT_EQ(r.dialogs.size(), d.dialogs) << d.xyz;
        // The last dialog is the one from the element's own level, which is present in both cases,
        // whether one or two were shown.
        EXPECT_EQ(r.dialogs.back(), AnsiString(d.message) + " : in TParameter::LoadXMLParameter");
    }
    // A number the array reader cannot convert is another exception.
    EXPECT_EQ(LoadText(Doc("<DATA><Type>1</Type><XYZ><Version>x</Version></XYZ></DATA>")).code,
              ecParameterReadError);

    // The root's own "XYZ" element is the file's data when data is asked for.
    std::string withArray = Doc("<iTabSelection Type=\"3\" Code=\"99\">2</iTabSelection>");
    withArray.insert(withArray.find("</Quarvel>"),
                     "<XYZ><Version>2</Version><Type>2</Type><Y><Size>1</Size>"
                     "<Value>-1.25</Value></Y></XYZ>");
    {
        TDataFile data;
        qvtest::TempFolder d;
        const std::string file2 = d.File("root.prmx");
        EXPECT_TRUE(qvtest::WriteFile(file2, withArray));
        ASSERT_EQ(data.Load(file2.c_str(), true), 0);
        const TXYZArray& whole = data.GetDataArray(DST_WholeArray);
        ASSERT_EQ(whole.GetArrayType(), XYZ_Y_AXIS);
        EXPECT_EQ(whole.Y[0], -1.25);
        // With the data flag off, the same file loads its parameters while the array stays empty.
        TDataFile parametersOnly;
        ASSERT_EQ(parametersOnly.Load(file2.c_str(), false), 0);
        EXPECT_EQ(parametersOnly.GetDataArray(DST_WholeArray), TXYZArray());
    }
    // Twenty characters are exactly the text "<Version>2</Version>", which leaves an array without
    // a version. With data requested this gives the dataset error instead of the parameter error,
    // and without data the element is not read, so the load succeeds.
    withArray.replace(withArray.find("<Version>2</Version><Type>2"), 20, "");
    EXPECT_EQ(LoadText(withArray, true).code, ecDatasetReadError) << "a defect of the array";
    EXPECT_EQ(LoadText(withArray, false).code, 0);

    // A dataset the XML form cannot hold fails the writer.
    TParameter bad;
    TXYZArray nan;
    nan.push_back(std::numeric_limits<double>::quiet_NaN());
    bad.SetParameter(xyzOutputPointsArray, nan);
    EXPECT_FALSE(bad.SaveXML(dir.File("nan-data.prmx").c_str()));
    // So does one that would read back otherwise: an empty Format comes back
    // as the default.
    TXYZArray noFormat;
    noFormat.push_back(1.0);
    noFormat.X.SetFormat("");
    // This case depends on the call putting noFormat in the place of the NaN dataset. If the set
    // still held that one, the writer would refuse it for the earlier reason and the empty format
    // would go untested.
    bad.SetParameter(xyzOutputPointsArray, noFormat);
    EXPECT_FALSE(bad.SaveXML(dir.File("format-data.prmx").c_str()));
}

// What a parse through the data files' filter keeps, as compact markup:
// attributes in the start tag, then the content in order.
std::string Render(const TRiVEVNode& node) {
    const std::string name = WideToAnsi(node.GetName()).std_str();
    const std::string value = WideToAnsi(node.GetValue()).std_str();
    // The cast to an element further down is valid because text, comments and instructions have
    // returned by then and attributes are handled by the loop without a recursive call. A node of
    // any other kind must not be passed in.
    switch (node.GetType()) {
    case TEXT_NODE:
        return value;
    case COMMENT_NODE:
        return "<!--" + value + "-->";
    case PROCESSING_INSTRUCTION_NODE:
        return "<?" + name + " " + value + "?>";
    default:
        break;
    }
    std::string tag = "<" + name;
    std::string content;
    for (const TRiVEVNode* n = static_cast<const TRiVEVElement&>(node).GetFirstNode(); n;
         n = n->Next()) {
        // Attributes sit in the same node list as the content, so they are sorted out here: they
        // extend the start tag, and all else is rendered in order.
        if (n->GetType() == ATTRIBUTE_NODE)
            tag += " " + WideToAnsi(n->GetName()).std_str() + "=\"" +
                   WideToAnsi(n->GetValue()).std_str() + "\"";
        else
            content += Render(*n);
    }
    // An element without content is written in the short form, so the expected texts must use it
    // too. Nothing is escaped, which makes the result fit for comparing but not for parsing again.
    return content.empty() ? tag + "/>" : tag + ">" + content + "</" + name + ">";
}

std::string Kept(const std::string& text) {
    // The filter object keeps state between calls and is captured by reference, so it has to live
    // until the parse is over. Each call makes a fresh one, which keeps one case from affecting
    // the next. The node filter needs no object.
    TRiVEVParser parser(nullptr);
    TParameter::TXMLReadFilter filter;
    parser.SetElementFilter(
        [&filter](const TRiVEVElement& element) { return filter.ElementMatters(element); });
    parser.SetNodeFilter(&TParameter::TXMLReadFilter::NodeMatters);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString(text)};
    parser.Parse(&stream, document);
    // Both pointers are used without a check, so the text passed in must parse and have a root
    // element.
    return Render(*document->GetDocumentElement());
}

// The filter keeps what the readers take and nothing else: below each
// element the pieces they look up (the first of a name, or every one in
// order until an empty one fails the reading), the values of a set by their
// attributes, the first element inside a number or a "DATA", and the sets
// wherever they stand; never a comment, an instruction or an attribute that
// no reader takes. Text on both sides of what it drops stays one text.
TEST(ParameterXML, ReadFilterKeepsWhatTheReadersTake) {
    // The expected text is in the form Render gives: no comments or instructions, and empty
    // elements in the short form. In the set case "Name" vanishes from the value while "type" and
    // "code" in lower case are kept, so attribute names match regardless of case. BDATA and Graph
    // stay by their names, without needing attributes.
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    // An element whose reading fails ends the interest in later values: after the empty DATA the
    // value and the second DATA go, while the nested Frame and the FrameInfo stay. Real values
    // stop at an empty one, but complex values go on past it. In "1<a/>2<!--c-->3<b/>4" the first
    // element inside the number is kept and the second dropped, which leaves "1<a/>234" with the
    // later pieces joined.
    const Case cases[] = {
        {"the document element: the first frame and array, sets anywhere",
         "<Q a=\"1\"><!--c--><a>x</a><Frame><v Type=\"3\" Code=\"1\">1</v></Frame><Frame/>"
         "<XYZ><Version>2</Version></XYZ><XYZ/><?pi?></Q>",
         "<Q><Frame><v Type=\"3\" Code=\"1\">1</v></Frame><Frame/><XYZ><Version>2</Version></XYZ>"
         "</Q>"},
        {"a set: values by their attributes, sets and data by name",
         "<Q><Frame Name=\"f\"><!--c--><?app x?><FrameInfo><Size>0</Size></FrameInfo><FrameInfo/>"
         "<a/><X/><Value>1</Value><v Type=\"3\" Code=\"9\" Name=\"n\">2</v><w Code=\"\">3</w>"
         "<u type=\"2\" code=\"1\"/><Graph><Type>1</Type><Type>2</Type><b/></Graph><BDATA/></Frame>"
         "</Q>",
         "<Q><Frame><FrameInfo><Size>0</Size></FrameInfo><v Type=\"3\" Code=\"9\">2</v>"
         "<u type=\"2\" code=\"1\"/><Graph><Type>1</Type></Graph><BDATA/></Frame></Q>"},
        {"a set after an element whose reading fails",
         "<Q><Frame><DATA/><v Type=\"3\" Code=\"9\">2</v><DATA><Type>1</Type></DATA><Frame/>"
         "<FrameInfo/></Frame></Q>",
         "<Q><Frame><DATA/><Frame/><FrameInfo/></Frame></Q>"},
        {"the frame information: the first of each, then the types up to an empty one",
         "<Q><Frame><FrameInfo><a/><Location>0</Location><Location>1</Location><Index>0</Index>"
         "<b>x</b><Type>1</Type><c>2</c><Size>2</Size><d/><Type>3</Type><e>4</e></FrameInfo>"
         "</Frame></Q>",
         "<Q><Frame><FrameInfo><Location>0</Location><Index>0</Index><Type>1</Type><c>2</c>"
         "<Size>2</Size><d/></FrameInfo></Frame></Q>"},
        {"an array: the first of each piece, the values up to an empty one",
         "<Q><XYZ Type=\"1\"><Version>2</Version><Version>3</Version><Type>5</Type><a/><X><Axis>"
         "<Label>L</Label><Label>M</Label><a/></Axis><Size>3</Size><Value>1</Value><Value/>"
         "<Value>3</Value><Size>9</Size></X><X/><Y><Size>1</Size><Value Code=\"1\">2</Value></Y>"
         "</XYZ></Q>",
         "<Q><XYZ><Version>2</Version><Type>5</Type><X><Axis><Label>L</Label></Axis><Size>3</Size>"
         "<Value>1</Value><Value/></X><Y><Size>1</Size><Value>2</Value></Y></XYZ></Q>"},
        {"complex values and children",
         "<Q><XYZ><C><Size>3</Size><Value/><Value/><Value><Real>1</Real><Real>2</Real><a/>"
         "<Imag>3</Imag></Value></C><Z><Size>2</Size><XYZ/><XYZ><Version>1</Version></XYZ></Z>"
         "</XYZ></Q>",
         "<Q><XYZ><C><Size>3</Size><Value/><Value/><Value><Real>1</Real><Imag>3</Imag></Value>"
         "</C><Z><Size>2</Size><XYZ/></Z></XYZ></Q>"},
        {"a number and DATA: only their first element counts",
         "<Q><Frame><DATA><a/><Type>4</Type><b/><XYZ/><XYZ/></DATA></Frame><XYZ><X><Size>1</Size>"
         "<Value>1<a/>2<!--c-->3<b/>4</Value></X></XYZ></Q>",
         "<Q><Frame><DATA><a/><Type>4</Type><XYZ/></DATA></Frame><XYZ><X><Size>1</Size>"
         "<Value>1<a/>234</Value></X></XYZ></Q>"},
        {"below an element whose children no reader takes, only sets",
         "<Q><Frame><v Type=\"3\" Code=\"1\">1<a><b/></a>2<c><Frame/></c>3</v><Size>4<x/>5</Size>"
         "</Frame></Q>",
         "<Q><Frame><v Type=\"3\" Code=\"1\">12<c><Frame/></c>3</v></Frame></Q>"},
    };
    // The check is not fatal, so one differing case does not hide the others, and the name tells
    // which one it was.
    for (const Case& c : cases)
        EXPECT_EQ(Kept(c.text), c.kept) << c.name;
}

} // namespace
