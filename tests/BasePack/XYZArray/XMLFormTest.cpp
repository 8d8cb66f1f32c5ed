/*
 * Exercises the XML form of TXYZArray, a container whose X, Y and C axes hold numbers and whose Z
 * axis holds further arrays. Work goes two ways: an array is saved below the root of a built
 * document, turned into bytes and loaded again, or a hand-written text is parsed and loaded. The
 * helpers at the top do these steps, and the binary writer gives a second image of an array for
 * comparing two of them bit by bit. The tests share constant text only, and the one that changes
 * the global number settings puts them back before it checks its results. Element pointers are
 * borrowed, so the parsed or built document must stay alive while they are used.
 */
#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XMLText.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/CommonTest.h"
#include "xml/RiVEVParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using _QRB::_FILE_STREAM;

namespace {

// ---------------------------------------------------------------------------
// Helpers

// A parsed document with the parser that made it.
struct TParsed {
    // Stands before the document on purpose: members are destroyed in reverse order of
    // declaration, so the document goes first and its parser after it.
    std::unique_ptr<TRiVEVParser> parser = std::make_unique<TRiVEVParser>(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    // The pointer is good only while this object lives. A call such as Parse(text).Root() inside a
    // larger expression works because the temporary lasts to the end of the full expression.
    TRiVEVElement* Root() const { return document->GetDocumentElement(); }
};

// The parser hands the new document back through its second argument. The stream is local and gone
// on return, so callers work with the document alone.
TParsed Parse(const std::string& bytes) {
    TParsed parsed;
    TStringStream stream{AnsiString(bytes)};
    parsed.parser->Parse(&stream, parsed.document);
    return parsed;
}

// A new UTF-8 document with a root element "Doc".
struct TBuilt {
    std::unique_ptr<TRiVEVParser> parser = std::make_unique<TRiVEVParser>(nullptr);
    std::unique_ptr<TRiVEVDocument> document = std::make_unique<TRiVEVDocument>();
    TRiVEVElement* root = nullptr;
    // The root is created by the document and then set as its document element; the member keeps a
    // plain pointer to it, which tests use as the parent for what they save.
    TBuilt() {
        document->AssignParser(parser.get());
        document->SetEncoding(u"UTF-8");
        root = document->SetDocumentElement(document->CreateElement(u"Doc"));
    }
    // Writes the whole document, the "Doc" root included, into memory. What an array saved is
    // therefore one level below the root when these bytes are parsed again.
    std::string Bytes() {
        TStringStream out;
        document->Write(&out);
        return out.DataString().std_str();
    }
};

// A failed save is reported but does not stop the caller, which then gets the bytes of a document
// with whatever the save left under the root.
std::string XmlText(const TXYZArray& array) {
    TBuilt built;
    EXPECT_TRUE(array.SaveXML(built.document.get(), built.root));
    return built.Bytes();
}

// Writes the array into a document, the document into bytes, and reads the
// bytes back into a fresh array.
TXYZArray ThroughXmlText(const TXYZArray& array) {
    const TParsed parsed = Parse(XmlText(array));
    TXYZArray back;
    // The root is the "Doc" element of TBuilt, so the "XYZ" element to load is its first child,
    // not the root itself.
    EXPECT_TRUE(back.LoadXML(parsed.Root()->GetFirstChild()));
    return back;
}

// The binary form holds every description field and every value bit for bit.
std::vector<uint8_t> BinaryImage(const TXYZArray& array) {
    char* buffer = nullptr;
    std::size_t length = 0;
    // The memory behind the file grows as needed. Buffer and length are brought up to date only
    // when the file is flushed or closed, which is why the stream lives in an inner block that
    // ends before either is read.
    std::FILE* file = open_memstream(&buffer, &length);
    {
        _FILE_STREAM stream;
        stream.attach(file, _FILE_STREAM::WRITE);
        EXPECT_TRUE(array.write(stream));
    }
    std::vector<uint8_t> bytes(buffer, buffer + length);
    // The buffer was allocated by the C library, and its release is left to the caller; the bytes
    // have been copied into the vector by now.
    std::free(buffer);
    return bytes;
}

// Here the "XYZ" element is the document's root, with no "Doc" around it as in ThroughXmlText. A
// load that raises leaves through this function, which some tests rely on to catch a conversion
// error.
TXYZArray LoadText(const std::string& xyz) {
    const TParsed parsed = Parse(xyz);
    TXYZArray array;
    EXPECT_TRUE(array.LoadXML(parsed.Root()));
    return array;
}

// The message of the TKZExceptions that loading the text raises.
std::string LoadFailure(const std::string& xyz, TXYZArray* into = nullptr) {
    // With an array passed in, the caller can look afterwards at what the failed load left in it;
    // otherwise a local one is used and dropped. Exceptions of other types are not handled here
    // and reach the test.
    const TParsed parsed = Parse(xyz);
    TXYZArray own;
    TXYZArray& array = into ? *into : own;
    try {
        array.LoadXML(parsed.Root());
    } catch (TKZExceptions& e) {
        return e.GetErrorMessage().std_str();
    }
    // Reached when the load returned normally. The empty string that follows also differs from
    // every message the tests compare with, so the comparison fails as well.
    ADD_FAILURE() << "no TKZExceptions for " << xyz;
    return {};
}

// Version 2 is the one used for nearly all hand-written arrays. Versions 1 and -1 are read too,
// and 3 is refused, as later tests show.
const std::string V2 = "<Version>2</Version>";

// The type is a sum of axis bits: 1 for X, 2 for Y, 4 for Z and 8 for C. So 5 announces an X and a
// Z element, and 13 announces X, Z and C. The body has to supply the elements the bits ask for,
// unless the test wants the error.
std::string Xyz(int type, const std::string& body) {
    return "<XYZ>" + V2 + "<Type>" + std::to_string(type) + "</Type>" + body + "</XYZ>";
}

// The text of the first element of that name below (or at) e.
std::string TextAt(TRiVEVElement* e, const char16_t* name) {
    // The search includes e itself and goes down through nested elements, so a name that occurs at
    // several depths needs a start close to the wanted one. A missing element and one without text
    // both give "(none)", and of a text in several pieces only the first is returned.
    TRiVEVElement* found = e->GetFirstElementByTagName(name);
    if (!found || !found->GetFirstCharData())
        return "(none)";
    return WideToAnsi(found->GetFirstCharData()->Data()).std_str();
}

// Every present axis as long as the others, at every node.
void ExpectSizeRule(const TXYZArray& node) {
    // An absent axis passes by the left side of each condition, so only present axes are compared
    // with size(). The children in Z are then checked in the same way, each against its own size
    // and not the parent's.
    const unsigned int n = node.size();
    EXPECT_TRUE(!node.HasXAxis() || node.X.size() == n);
    EXPECT_TRUE(!node.HasYAxis() || node.Y.size() == n);
    EXPECT_TRUE(!node.HasZAxis() || node.Z.size() == n);
    EXPECT_TRUE(!node.HasCAxis() || node.C.size() == n);
    if (node.HasZAxis())
        for (const TXYZArray& child : node.Z)
            ExpectSizeRule(child);
}

// A tree with every axis kind, nested three levels, with descriptions whose
// texts hold markup, references, Windows-1252 characters and white space,
// and values that "%g" would have cut short.
TXYZArray EveryKindTree() {
    TXYZArray curve; // X and Y
    curve.push_back(0.1, 0.1234567);
    // The sign of the zero matters: -0.0 compares equal to 0.0, so a lost sign shows only in the
    // binary image or through signbit.
    curve.push_back(1e-300, -0.0);
    // The smallest positive and the largest finite double, the two ends of the range that a
    // decimal text has to carry without loss.
    curve.push_back(std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max());
    curve.X.SetAxisInfo(DT_Frequency, UT_Hertz, UM_Mega, AF_Decibel, "%.3f");
    // The five characters of the reference are the label itself. The writer has to escape the
    // ampersand, or the reader would give back a plain "&".
    curve.Y.SetLabel("Gain &amp; loss");
    curve.Y.SetUnits("&#38;dB");
    // The three bytes are Windows-1252 for the plus-minus sign, the degree sign and the euro sign,
    // so the text has to be converted on its way into UTF-8 and back. The sequence "]]>" may not
    // stand unescaped in XML character data.
    curve.Y.SetDescription("<b>\"quoted\" 'x'</b> \xB1\xB0\x80 ]]> a>b");
    // An XML parser turns a literal carriage return and line feed into a single line feed. This
    // text returns whole only when the carriage return is written as a character reference and the
    // outer blanks are not trimmed.
    curve.Y.SetFormat("  padded\r\n\ttext  ");
    // The flags are a signed 32-bit number, and this is its lowest value, whose magnitude has no
    // positive counterpart in the same type.
    curve.Y.SetAxisFlags(std::numeric_limits<int32_t>::min());

    TXYZArray complexCurve; // X and C
    complexCurve.push_back(-2.5, std::complex<double>(3.25, -1e-17));
    complexCurve.push_back(123456789.125, std::complex<double>(-0.0, 6.02214076e23));
    // 0x8006 is 32774, above the largest signed 16-bit number, so it comes back only if the field
    // is treated as unsigned throughout.
    complexCurve.C.SetDataType(static_cast<TKZDataType>(0x8006));

    TXYZArray yOnly(XYZ_Y_AXIS);
    yOnly.Y.push_back(42.0);
    yOnly.Y.push_back(-7.0);
    TXYZArray cOnly(XYZ_C_AXIS);
    cOnly.C.push_back(std::complex<double>(1.0, 2.0));
    TXYZArray empty;

    // One node with all four axes.
    TXYZArray all(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_Z_AXIS | XYZ_C_AXIS);
    // One element is filled and pushed twice. The second row changes x, y and z but leaves c as it
    // was, so both rows carry the same complex value while their children differ in kind: one has
    // only Y, the other only C.
    TXYZElement e;
    e.x = 1.0;
    e.y = 3.0;
    e.c = {0.5, -0.5};
    e.z = yOnly;
    all.push_back(e);
    e.x = 2.0;
    e.y = 4.0;
    e.z = cOnly;
    all.push_back(e);

    TXYZArray zOnly(XYZ_Z_AXIS);
    // Puts a child without axes beside one with data. Such a child still needs an element of its
    // own in the document, or the next child would move into its place.
    zOnly.Z.push_back(empty);
    zOnly.Z.push_back(curve);

    // Pushing a number with an array fills X and Z together, so each of the four children gets an
    // X value beside it.
    TXYZArray middle;
    middle.push_back(10.0, curve);
    middle.push_back(20.0, complexCurve);
    middle.push_back(30.0, all);
    middle.push_back(40.0, zOnly);
    middle.X.SetAxisInfo(DT_ThetaAngle, UT_Degree, UM_None, 0);
    middle.Z.SetLabel("children");

    TXYZArray root;
    root.push_back(0.0, middle);
    root.push_back(1.0, curve);
    root.X.SetAxisInfo(DT_DataSetType, UT_None, UM_None, 0);
    // The unit type is a bare number in the document. 0xFF has to return as 255, whether or not
    // the enumeration has a name for it.
    root.X.SetUnitType(static_cast<TKZUnitType>(0xFF));
    return root;
}

// ---------------------------------------------------------------------------
// Round trips

TEST(XMLForm, RoundTripThroughTextGivesTheSameTree) {
    const TXYZArray tree = EveryKindTree();
    const TXYZArray back = ThroughXmlText(tree);
    EXPECT_EQ(back, tree);
    // Comparing images is stricter than comparing doubles, where a lost sign of zero would go
    // unnoticed.
    EXPECT_EQ(BinaryImage(back), BinaryImage(tree));
    // The texts in particular, references included.
    const TXYZArray& curve = back.Z[0].Z[0];
    // The path leads from the root to its first child, "middle", and to that one's first child,
    // the curve with the awkward texts.
    EXPECT_EQ(curve.Y.GetLabelSetting(), AnsiString("Gain &amp; loss"));
    EXPECT_EQ(curve.Y.GetFormat(), AnsiString("  padded\r\n\ttext  "));
    EXPECT_EQ(curve.X.GetFormat(), AnsiString("%.3f"));
    EXPECT_EQ(std::signbit(curve.Y[1]), true);
    EXPECT_EQ(curve.X[2], std::numeric_limits<double>::denorm_min());
}

// Each text goes through all four text fields of a description. Escaping and resolving have to
// cancel out exactly once: "&amp;" must be in the file as "&amp;amp;" and come back as the same
// five characters.
TEST(XMLForm, ReferencesInTextsReadBackUnchanged) {
    // "&amp;" and "&#38;" are the texts themselves, not references to an "&".
    for (const char* text : {"&amp;", "&#38;", "&", "&lt;x&gt;", "a & b; c"}) {
        TXYZArray array;
        array.push_back(1.0);
        array.X.SetLabel(text);
        array.X.SetUnitType(UT_User);
        array.X.SetUnits(text);
        array.X.SetDescription(text);
        array.X.SetFormat(text);
        const std::string bytes = XmlText(array);
        const TXYZArray back = ThroughXmlText(array);
        EXPECT_EQ(back.X.GetLabelSetting(), AnsiString(text)) << bytes;
        EXPECT_EQ(back.X.GetUnits(), AnsiString(text));
        EXPECT_EQ(back.X.GetDescription(), AnsiString(text));
        EXPECT_EQ(back.X.GetFormat(), AnsiString(text));
        EXPECT_EQ(BinaryImage(back), BinaryImage(array));
    }
    // Written by hand, a reference in the file is resolved once.
    const TXYZArray read =
        LoadText(Xyz(1, "<X><Axis><DataType>0</DataType><UnitType>2</UnitType>"
                        "<UnitMultiplier>0</UnitMultiplier><AxisFlags>0</AxisFlags>"
                        "<Label>&amp;amp;</Label><Units>&amp;#38;</Units>"
                        "<Description>&#38;</Description><Format>%g</Format></Axis>"
                        "<Size>0</Size></X>"));
    // The parser resolves "&amp;amp;" to "&amp;" and stops there. A second pass over the result
    // would make it "&", and the Units text would go the same way from "&#38;".
    EXPECT_EQ(read.X.GetLabelSetting(), AnsiString("&amp;"));
    EXPECT_EQ(read.X.GetUnits(), AnsiString("&#38;"));
    EXPECT_EQ(read.X.GetDescription(), AnsiString("&"));
}

// Pins the element names, their order and the default texts, since documents written earlier have
// to stay readable and other readers may look for the same names.
TEST(XMLForm, WritesTheDocumentedTree) {
    TXYZArray array;
    array.push_back(1.0);
    array.push_back(2.5);
    TBuilt built;
    ASSERT_TRUE(array.SaveXML(built.document.get(), built.root));
    TRiVEVElement* xyz = built.root->GetFirstChild();
    ASSERT_NE(xyz, nullptr);
    EXPECT_EQ(xyz->TagName(), WideString(u"XYZ"));
    std::vector<std::string> names;
    for (TRiVEVElement* e = xyz->GetFirstChild(); e; e = e->NextSibling())
        names.push_back(WideToAnsi(e->TagName()).std_str());
    // The array holds numbers in X only, so its type is 1 and no element is written for the other
    // three axes.
    EXPECT_EQ(names, (std::vector<std::string>{"Version", "Type", "X"}));
    EXPECT_EQ(TextAt(xyz, u"Version"), "2");
    EXPECT_EQ(TextAt(xyz, u"Type"), "1");
    TRiVEVElement* x = xyz->GetFirstElementByTagName(u"X");
    names.clear();
    for (TRiVEVElement* e = x->GetFirstChild(); e; e = e->NextSibling())
        names.push_back(WideToAnsi(e->TagName()).std_str());
    // The description comes first, then the count, then one Value for each number. The count
    // stands before the values it is checked against.
    EXPECT_EQ(names, (std::vector<std::string>{"Axis", "Size", "Value", "Value"}));
    TRiVEVElement* axis = x->GetFirstChild();
    names.clear();
    std::vector<std::string> texts;
    for (TRiVEVElement* e = axis->GetFirstChild(); e; e = e->NextSibling()) {
        names.push_back(WideToAnsi(e->TagName()).std_str());
        texts.push_back(e->GetFirstCharData() ? WideToAnsi(e->GetFirstCharData()->Data()).std_str()
                                              : "(none)");
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"DataType", "UnitType", "UnitMultiplier", "AxisFlags",
                                        "Label", "Units", "Description", "Format"}));
    // Empty Label, Units and Description still get their elements, only without text. They cannot
    // be left out: the reader stops at the first missing field and would not get as far as Format.
    EXPECT_EQ(texts,
              (std::vector<std::string>{"0", "1", "0", "0", "(none)", "(none)", "(none)", "%g"}));
    EXPECT_EQ(TextAt(x, u"Size"), "2");
    TRiVEVElement* value = x->GetFirstElementByTagName(u"Value");
    // TextAt starts at the Value element itself, which is why the same name is asked for again.
    // The number 1.0 is written without a decimal part.
    EXPECT_EQ(TextAt(value, u"Value"), "1");
    EXPECT_EQ(TextAt(value->NextSibling(), u"Value"), "2.5");
}

TEST(XMLForm, WritesTheShortestExactNumbersAndAxesInOrder) {
    // All four axis bits together give 1 + 2 + 4 + 8 = 15, the type text expected below.
    TXYZArray node(XYZ_X_AXIS | XYZ_Y_AXIS | XYZ_Z_AXIS | XYZ_C_AXIS);
    TXYZElement e;
    e.x = 0.1234567;
    e.y = 1e21;
    e.c = {0.1, -3e-7};
    node.push_back(e);
    TBuilt built;
    ASSERT_TRUE(node.SaveXML(built.document.get(), built.root));
    TRiVEVElement* xyz = built.root->GetFirstChild();
    std::vector<std::string> names;
    for (TRiVEVElement* c = xyz->GetFirstChild(); c; c = c->NextSibling())
        names.push_back(WideToAnsi(c->TagName()).std_str());
    // C is written before Z although its bit is the higher one. The order of the elements does not
    // follow the order of the bits.
    EXPECT_EQ(names, (std::vector<std::string>{"Version", "Type", "X", "Y", "C", "Z"}));
    EXPECT_EQ(TextAt(xyz, u"Type"), "15");
    EXPECT_EQ(TextAt(xyz->GetFirstElementByTagName(u"X"), u"Value"), "0.1234567");
    // An exponent carries its sign and has at least two digits, hence "1e+21" here and "-3e-07"
    // for the imaginary part.
    EXPECT_EQ(TextAt(xyz->GetFirstElementByTagName(u"Y"), u"Value"), "1e+21");
    EXPECT_EQ(TextAt(xyz, u"Real"), "0.1");
    EXPECT_EQ(TextAt(xyz, u"Imag"), "-3e-07");
    TRiVEVElement* z = xyz->GetFirstElementByTagName(u"Z");
    EXPECT_EQ(TextAt(z, u"Size"), "1");
    ASSERT_NE(z->GetFirstElementByTagName(u"XYZ"), nullptr);
    // The element's z was not set, so the child is an array without axes. It is still written,
    // with type 0.
    EXPECT_EQ(TextAt(z->GetFirstElementByTagName(u"XYZ"), u"Type"), "0");
}

// Numbers are written and read with a full stop whatever the user's locale.
TEST(XMLForm, NumbersDoNotDependOnTheLocale) {
    // The settings are global, so they are copied here and put back further down. All checks wait
    // until then: an ASSERT in between would return from the test and leave the decimal comma in
    // force for the tests that follow.
    const TFormatSettings savedSettings = FormatSettings;
    // Held in an optional so that the object can be ended by reset() in the middle of the test,
    // rather than at its end.
    std::optional<qvtest::NumericLocale> locale(std::in_place, qvtest::CommaLocaleName());
    FormatSettings.DecimalSeparator = ',';
    const bool comma = locale->Set();
    char probe[16];
    // Shows that the C library really prints a comma under this locale. Without this probe, the
    // test could pass under a locale that uses a full stop and prove nothing. The result is
    // checked only when the locale could be set.
    std::snprintf(probe, sizeof probe, "%g", 2.5);

    TXYZArray array;
    array.push_back(2.5, std::complex<double>(-1234.5678, 0.1));
    const std::string bytes = XmlText(array);
    const TXYZArray back = ThroughXmlText(array);
    // The blanks around the number are allowed and do not change its value.
    const TXYZArray handWritten = LoadText(Xyz(1, "<X><Size>1</Size><Value> 2.5 </Value></X>"));
    bool commaRefused = false;
    try {
        LoadText(Xyz(1, "<X><Size>1</Size><Value>2,5</Value></X>"));
    } catch (EConvertError&) {
        commaRefused = true;
    }

    locale.reset();
    FormatSettings = savedSettings;
    if (comma) {
        EXPECT_EQ(std::string(probe), "2,5") << "the test locale has no decimal comma";
    }
    // The brackets on both sides make the search match a complete element text, so "12.5" or
    // "2.50" would not do.
    EXPECT_NE(bytes.find(">2.5<"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(">-1234.5678<"), std::string::npos) << bytes;
    EXPECT_EQ(back, array);
    ASSERT_EQ(handWritten.X.size(), 1u);
    EXPECT_EQ(handWritten.X[0], 2.5);
    EXPECT_TRUE(commaRefused);
}

// ---------------------------------------------------------------------------
// Reading hand-written elements

TEST(XMLForm, ReadsAHandWrittenElement) {
    const TXYZArray array = LoadText(
        "<XYZ>\n  <Version>2</Version>\n  <Type>13</Type>\n"
        "  <X>\n    <Axis><DataType>2</DataType><UnitType>9</UnitType>"
        "<UnitMultiplier>4</UnitMultiplier><AxisFlags>-3</AxisFlags><Label>Phi</Label>"
        "<Units>deg</Units><Description>Azimuth &#176;</Description><Format>%.1f</Format></Axis>\n"
        "    <Size>2</Size>\n    <Value>0</Value>\n    <Value>1.5e1</Value>\n  </X>\n"
        "  <C><Size>2</Size><Value><Real>1</Real></Value><Value><Imag>-2</Imag>"
        "<Real>+3</Real></Value></C>\n"
        "  <Z><Size>2</Size>"
        "<XYZ><Version>1</Version><Type>2</Type><Y><Size>1</Size><Value>7</Value></Y></XYZ>"
        "<XYZ><Version>-1</Version><Type>0</Type></XYZ></Z>\n"
        "</XYZ>");
    // Type 13 is 1 + 4 + 8, so X, Z and C are read. The line breaks and indentation between the
    // elements have no effect on the result.
    EXPECT_EQ(array.GetArrayType(), XYZ_X_AXIS | XYZ_Z_AXIS | XYZ_C_AXIS);
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array.X[1], 15.0);
    EXPECT_EQ(array.X.GetDataType(), static_cast<TKZDataType>(2));
    EXPECT_EQ(array.X.GetUnitType(), static_cast<TKZUnitType>(9));
    EXPECT_EQ(array.X.GetUnitMultiplier(), static_cast<TKZUnitMultiplier>(4));
    EXPECT_EQ(array.X.GetAxisFlags(), -3);
    EXPECT_EQ(array.X.GetLabelSetting(), AnsiString("Phi"));
    // The reference to character 176 becomes the single Windows-1252 byte 0xB0 in the description.
    EXPECT_EQ(array.X.GetDescription(), AnsiString("Azimuth \xB0"));
    EXPECT_EQ(array.X.GetFormat(), AnsiString("%.1f"));
    // A complex value may lack a part, which then counts as zero. The second value has Imag before
    // Real and still reads as 3 - 2i, so the parts are found by name and not by position.
    EXPECT_EQ(array.C[0], std::complex<double>(1.0, 0.0));
    EXPECT_EQ(array.C[1], std::complex<double>(3.0, -2.0));
    // The nested arrays carry versions 1 and -1, both of which are accepted beside the parent's 2.
    EXPECT_EQ(array.Z[0].GetArrayType(), XYZ_Y_AXIS);
    EXPECT_EQ(array.Z[0].Y[0], 7.0);
    EXPECT_EQ(array.Z[1].GetArrayType(), 0);
}

TEST(XMLForm, EdgeCasesOfReading) {
    // Version and Type alone.
    EXPECT_EQ(LoadText(Xyz(0, "")).GetArrayType(), 0);
    // More Value elements than Size reads the first ones.
    TXYZArray two =
        LoadText(Xyz(1, "<X><Size>2</Size><Value>1</Value><Value>2</Value><Value>3</Value></X>"));
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(two.X[1], 2.0);
    // Size 0 without Value elements.
    EXPECT_EQ(LoadText(Xyz(1, "<X><Size>0</Size></X>")).size(), 0u);
    // A C Value without parts is 0 + 0i.
    EXPECT_EQ(LoadText(Xyz(8, "<C><Size>1</Size><Value/></C>")).C[0], std::complex<double>());
    // Z counts its XYZ children, not its Size, and passes other names over.
    const TXYZArray z =
        LoadText(Xyz(4, "<Z><Size>5</Size><XYZ>" + V2 + "<Type>0</Type></XYZ><Other/><xyz/><XYZ>" +
                            V2 + "<Type>0</Type></XYZ></Z>"));
    // Two, for the two children named "XYZ". The lower-case "xyz" is passed over because XML names
    // are case-sensitive, and the Size of 5 is not held against the count.
    EXPECT_EQ(z.Z.size(), 2u);
    // A missing X of its own is not borrowed from a nested array.
    EXPECT_EQ(
        LoadFailure(Xyz(5, "<Z><Size>1</Size><XYZ>" + V2 +
                               "<Type>1</Type><X><Size>1</Size><Value>9</Value></X></XYZ></Z>")),
        "XYZ element missing X axis");
}

TEST(XMLForm, DescriptionsReadWhatTheyHave) {
    // A load replaces the array: an X without Axis has the default
    // description, not the one the array had.
    TXYZArray kept;
    kept.X.SetLabel("mine");
    // The array had a label before the load, so the empty label checked next can only come from
    // the load itself.
    kept.LoadXML(Parse(Xyz(1, "<X><Size>0</Size></X>")).Root());
    EXPECT_EQ(kept.X.GetLabelSetting(), AnsiString());
    EXPECT_EQ(kept.X.GetFormat(), TXYZArray().X.GetFormat());

    // An Axis without Units reads up to Label and leaves the rest at the
    // default; the array still loads.
    TXYZArray partial;
    // Both fields are given values of their own first. After the load the format is the default,
    // neither this "%.2f" nor the "%e" in the document, which tells a reset from a field kept or
    // read.
    partial.X.SetUnits("old units");
    partial.X.SetFormat("%.2f");
    partial.LoadXML(Parse(Xyz(1, "<X><Axis><DataType>7</DataType><UnitType/>"
                                 "<UnitMultiplier>3</UnitMultiplier><AxisFlags>8</AxisFlags>"
                                 "<Label>L</Label><Description>D</Description>"
                                 "<Format>%e</Format></Axis><Size>1</Size><Value>1</Value></X>"))
                        .Root());
    EXPECT_EQ(partial.X.GetDataType(), static_cast<TKZDataType>(7));
    EXPECT_EQ(partial.X.GetUnitType(), static_cast<TKZUnitType>(0)); // no text: 0, not 1
    EXPECT_EQ(partial.X.GetUnitMultiplier(), static_cast<TKZUnitMultiplier>(3));
    EXPECT_EQ(partial.X.GetAxisFlags(), 8);
    EXPECT_EQ(partial.X.GetLabelSetting(), AnsiString("L"));
    // Format is present in the element, but it stands after the missing Units. Fields are read in
    // their set order and reading ends at the first gap, so this one is not reached.
    EXPECT_EQ(partial.X.GetFormat(), TXYZArray().X.GetFormat());
    EXPECT_EQ(partial.X.size(), 1u);

    // The description alone: false at the first missing field, or at a
    // number that does not convert, never an exception.
    TAxisInfo info;
    info.SetLabel("before");
    const TParsed missing = Parse("<Axis><DataType>3</DataType></Axis>");
    EXPECT_FALSE(info.LoadXML(missing.Root()));
    // The description's own reader stores each field as it goes. A failed read therefore keeps the
    // DataType it found and leaves the label, which it did not reach, untouched. The load of a
    // whole array behaves differently: a failure there leaves the array unchanged.
    EXPECT_EQ(info.GetDataType(), static_cast<TKZDataType>(3));
    EXPECT_EQ(info.GetUnitType(), static_cast<TKZUnitType>(0));
    EXPECT_EQ(info.GetLabelSetting(), AnsiString("before"));
    const TParsed bad = Parse("<Axis><DataType>x</DataType></Axis>");
    EXPECT_FALSE(info.LoadXML(bad.Root()));
    // A null element is answered with false, like any other description that cannot be read.
    EXPECT_FALSE(info.LoadXML(nullptr));

    // Reading unshares the description: a copy keeps its own.
    TXYZArray original;
    original.X.SetLabel("original");
    TXYZArray copy = original;
    copy.LoadXML(Parse(Xyz(1, "<X><Axis><DataType>0</DataType><UnitType>1</UnitType>"
                              "<UnitMultiplier>0</UnitMultiplier><AxisFlags>0</AxisFlags>"
                              "<Label>new</Label><Units/><Description/><Format>%g</Format>"
                              "</Axis><Size>0</Size></X>"))
                     .Root());
    EXPECT_EQ(copy.X.GetLabelSetting(), AnsiString("new"));
    // The copy was made from this array and then loaded. If both still shared one description, the
    // new label would show up here too.
    EXPECT_EQ(original.X.GetLabelSetting(), AnsiString("original"));
}

TEST(XMLForm, EachMissingPieceHasItsMessage) {
    const std::string v = V2;
    // The rows follow the order in which the pieces are needed: the element's name, Version, Type,
    // then Size and values of each axis. Each text has one defect, so the message names the piece
    // that is wrong. Messages are compared to the last character, and the one for the number of C
    // values ends in a blank.
    const struct {
        std::string xml;
        const char* message;
    } cases[] = {
        {"<xyz>" + v + "<Type>0</Type></xyz>", "Malformed XYZ DATA element"},
        {"<XYZ><Type>0</Type></XYZ>", "XYZ element must have a Version"},
        {"<XYZ><Version/><Type>0</Type></XYZ>", "XYZ Version element must have a value"},
        {"<XYZ><Version>  </Version><Type>0</Type></XYZ>", "XYZ Version element must have a value"},
        {"<XYZ><Version>3</Version><Type>0</Type></XYZ>",
         "Incorrect XYZ version value in XML file"},
        {"<XYZ>" + v + "</XYZ>", "XYZ element must have a Type"},
        {"<XYZ>" + v + "<Type></Type></XYZ>", "XYZ Type element must have a value"},
        {Xyz(1, ""), "XYZ element missing X axis"},
        {Xyz(1, "<X/>"), "XML X element must have a Size"},
        {Xyz(1, "<X><Size/></X>"), "XML X Size element must have a value"},
        {Xyz(1, "<X><Size>1</Size></X>"), "XML X Axis must have Value elements"},
        {Xyz(1, "<X><Size>2</Size><Value>1</Value><Value/></X>"),
         "XML X Value element must have data"},
        {Xyz(1, "<X><Size>3</Size><Value>1</Value><Value>2</Value></X>"),
         "XML X Axis: Number of Value elements does not agree with Size value"},
        {Xyz(1, "<X><Size>-1</Size><Value>1</Value></X>"),
         "XML X Axis: Number of Value elements does not agree with Size value"},
        {Xyz(2, ""), "XYZ element missing Y axis"},
        {Xyz(2, "<Y/>"), "XML Y element must have a Size"},
        {Xyz(2, "<Y><Size/></Y>"), "XML Y Size element must have a value"},
        {Xyz(2, "<Y><Size>1</Size></Y>"), "XML Y Axis must have Value elements"},
        {Xyz(2, "<Y><Size>1</Size><Value/></Y>"), "XML Y Value element must have data"},
        {Xyz(2, "<Y><Size>2</Size><Value>1</Value></Y>"),
         "XML Y Axis: Number of Value elements does not agree with Size value"},
        {Xyz(8, ""), "Could not find a C axis"},
        {Xyz(8, "<C/>"), "C Axis must have a size element"},
        {Xyz(8, "<C><Size>1</Size></C>"), "XML C Axis must have Value elements"},
        {Xyz(8, "<C><Size>2</Size><Value/></C>"),
         "XML C Axis: Number of Value elements does not agree with Size value "},
        {Xyz(4, ""), "Could not find the Z axis in a XYZ element"},
        {Xyz(4, "<Z/>"), "XML XYZ Z element must have a Size"},
        {Xyz(4, "<Z><Size/></Z>"), "XML XYZ Z Size element must have a value"},
        // A nested array's defect leaves every level above it.
        {Xyz(4, "<Z><Size>1</Size><XYZ>" + v + "</XYZ></Z>"), "XYZ element must have a Type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoadFailure(c.xml), c.message) << c.xml;

    // The C axis's Size without text is raised as the text alone.
    const TParsed parsed = Parse(Xyz(8, "<C><Size/></C>"));
    TXYZArray array;
    try {
        array.LoadXML(parsed.Root());
        ADD_FAILURE() << "nothing raised";
    } catch (const char* text) {
        EXPECT_EQ(std::string(text), "C Axis Size Element must have a value");
    }

    // A number text that does not convert raises the conversion error.
    for (const std::string& xml : std::vector<std::string>{
             "<XYZ><Version>two</Version><Type>0</Type></XYZ>", Xyz(1, "<X><Size>1.5</Size></X>"),
             Xyz(1, "<X><Size>4294967297</Size></X>"),
             Xyz(1, "<X><Size>1</Size><Value>nan</Value></X>"),
             Xyz(1, "<X><Size>1</Size><Value>0x10</Value></X>"),
             Xyz(8, "<C><Size>1</Size><Value><Real>1e999</Real></Value></C>"),
             Xyz(4, "<Z><Size>many</Size></Z>")}) {
        // 4294967297 is 2^32 + 1 and would become 1 if it were cut to 32 bits. The others are a
        // fraction where a count is due, words, a hexadecimal number and a value beyond the range
        // of a double.
        const TParsed p = Parse(xml);
        TXYZArray a;
        EXPECT_THROW(a.LoadXML(p.Root()), EConvertError) << xml;
    }
    // No element at all is not an error in the content: the load answers false and raises nothing.
    EXPECT_FALSE(array.LoadXML(nullptr));
}

// A number is read from its text where the text stands when it can be: the
// value, or the conversion's error, is the one the conversion of the text
// gives, for values of an axis and parts of a complex value alike.
TEST(XMLForm, NumberTextsReadAsTheirConversionReadsThem) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Texts chosen to leave the simple path. 9007199254740993 is 2^53 + 1, midway between two
    // doubles, and has to round to the even one, 9007199254740992. The CDATA case joins to
    // "1.5e1", which is 15, and the comment case to 17. The two cases beyond ASCII are an
    // Arabic-Indic digit three and a no-break space, both in UTF-8.
    const Case cases[] = {
        {"short", "2.5"},
        {"shortest exact", "0.36100000000000004"},
        {"halfway between two doubles", "9007199254740993"},
        {"blanks and a sign", " +3.25e-2 "},
        {"in two pieces", "1<![CDATA[.5]]>e1"},
        {"split by a comment", "1<!--x-->7"},
        {"longer than the quick reading takes", "0." + std::string(80, '3')},
        {"a digit beyond ASCII", "\xD9\xA3"},
        {"a blank beyond ASCII", "1.5\xC2\xA0"},
        {"too large", "1e999"},
        {"too small to hold", "1e-999"},
        {"no number", "nan"},
    };
    for (const Case& c : cases) {
        // Names the encoding, since two of the texts hold bytes beyond ASCII.
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        const TParsed reference = Parse(declaration + "<V>" + c.text + "</V>");
        // Stays empty when the conversion fails; its message is then kept in the string below. The
        // conversion sets the standard here, so the table needs no expected values.
        std::optional<double> expected;
        std::string error;
        try {
            expected = StrToFloat(WideToAnsi(ElementText(reference.Root())));
        } catch (const EConvertError& e) {
            error = e.Message.std_str();
        }
        // The same text is read once as an X value and once as the real part of a complex value,
        // so both ways of reading are held to the same result.
        const std::string documents[] = {
            declaration + Xyz(1, "<X><Size>1</Size><Value>" + c.text + "</Value></X>"),
            declaration +
                Xyz(8, "<C><Size>1</Size><Value><Real>" + c.text + "</Real></Value></C>")};
        for (const std::string& document : documents) {
            const TParsed parsed = Parse(document);
            TXYZArray array;
            try {
                ASSERT_TRUE(array.LoadXML(parsed.Root())) << c.name;
                // Catches a text that the array accepts although the conversion refuses it. The
                // reverse case ends in the handler below, where the message is compared with an
                // empty string.
                ASSERT_TRUE(expected.has_value()) << c.name << ": read, where the conversion fails";
                const double got = array.HasXAxis() ? array.X[0] : array.C[0].real();
                // Compares the bytes and not the values, so that a zero with the wrong sign counts
                // as a difference.
                EXPECT_EQ(std::memcmp(&got, &*expected, sizeof got), 0)
                    << c.name << ": " << got << " against " << *expected;
            } catch (const EConvertError& e) {
                EXPECT_EQ(e.Message.std_str(), error) << c.name;
            }
        }
    }
}

// A load replaces what the array held, and a failed one leaves it as it was.
TEST(XMLForm, ALoadReplacesOrChangesNothing) {
    TXYZArray array;
    array.push_back(7.0);
    array.X.SetLabel("before");
    // Taken before any load and compared after each failed one.
    const TXYZArray before = array;
    // The first two values are good and only the third has no text. Had the numbers gone straight
    // into the array, 1 and 2 would be left in it.
    EXPECT_EQ(LoadFailure(Xyz(1, "<X><Size>3</Size><Value>1</Value><Value>2</Value><Value/></X>"),
                          &array),
              "XML X Value element must have data");
    EXPECT_EQ(array, before);
    // Here the defect is one level down, and the outer array has to stay as it was all the same.
    EXPECT_EQ(LoadFailure(Xyz(4, "<Z><Size>1</Size><XYZ>" + V2 + "</XYZ></Z>"), &array),
              "XYZ element must have a Type");
    EXPECT_EQ(array, before);

    // The same element read twice into one array gives it once.
    const TParsed parsed = Parse(Xyz(1, "<X><Size>1</Size><Value>1</Value></X>"));
    array.Name = "mine";
    array.X.SetGraphLegendLabel("legend");
    ASSERT_TRUE(array.LoadXML(parsed.Root()));
    // Appending instead of replacing would give two values after this second load.
    ASSERT_TRUE(array.LoadXML(parsed.Root()));
    // The fresh array has no name or legend label, yet the two must be equal. So equality does not
    // take these into account, and they need the separate checks that follow.
    EXPECT_EQ(array, LoadText(Xyz(1, "<X><Size>1</Size><Value>1</Value></X>")));
    // The name and the legend labels are no part of the form: they stay.
    EXPECT_EQ(array.Name, AnsiString("mine"));
    EXPECT_EQ(array.X.GetGraphLegendLabel(), AnsiString("legend"));
}

// Every node keeps the container's rule, as after the binary reader: each
// present axis is cut to the shortest present one, on success and failure.
TEST(XMLForm, EveryNodeKeepsTheSizeRule) {
    const TXYZArray fewerChildren =
        LoadText(Xyz(5, "<X><Size>3</Size><Value>1</Value><Value>2</Value><Value>3</Value></X>"
                        "<Z><Size>3</Size><XYZ>" +
                            V2 + "<Type>0</Type></XYZ><XYZ>" + V2 + "<Type>0</Type></XYZ></Z>"));
    // X had three values, but Z has only two children whatever its Size says, so the third X value
    // is dropped.
    EXPECT_EQ(fewerChildren.X.size(), 2u);
    EXPECT_EQ(fewerChildren.Z.size(), 2u);

    // Type 3 is X and Y, with two values against one. Each Size agrees with its own axis, so
    // nothing is raised and X is cut to one value.
    const TXYZArray unequal = LoadText(Xyz(3, "<X><Size>2</Size><Value>1</Value><Value>2</Value>"
                                              "</X><Y><Size>1</Size><Value>5</Value></Y>"));
    EXPECT_EQ(unequal.X.size(), 1u);
    EXPECT_EQ(unequal.Y.size(), 1u);
    ExpectSizeRule(unequal);

    TXYZArray failed;
    EXPECT_EQ(LoadFailure(Xyz(3, "<X><Size>2</Size><Value>1</Value><Value>2</Value></X>"
                                 "<Y><Size>2</Size><Value>5</Value><Value/></Y>"),
                          &failed),
              "XML Y Value element must have data");
    ExpectSizeRule(failed);
    // X was complete when the second Y value turned out to be empty. The array still has no rows,
    // as before the load.
    EXPECT_EQ(failed.size(), 0u);
}

// Every piece is looked up among the element's own children: values are the
// "Value" children of the axis element in order, a "Value" inside another
// element is none of them, and a "Value" that holds elements is a defect.
TEST(XMLForm, LooksPiecesUpAmongOwnChildren) {
    const TXYZArray array =
        LoadText(Xyz(1, "<X><G><Size>9</Size><Value>2</Value></G><Size>3</Size><Value>1</Value>"
                        "<G><Value>2</Value></G><Value>5</Value><Value>6</Value></X>"));
    // Size 3 is met by 1, 5 and 6. Taking the Size or either of the values inside the G elements
    // would change the count or the numbers.
    EXPECT_EQ(std::vector<double>(array.X.begin(), array.X.end()), (std::vector<double>{1, 5, 6}));

    // Version and Type of a nested array are not the parent's.
    EXPECT_EQ(LoadFailure("<XYZ><Z><XYZ>" + V2 + "<Type>0</Type></XYZ></Z></XYZ>"),
              "XYZ element must have a Version");
    EXPECT_EQ(LoadFailure("<XYZ><Wrap>" + V2 + "<Type>0</Type></Wrap></XYZ>"),
              "XYZ element must have a Version");

    // In both rows the text before the inner element is 3, which would convert, and the number of
    // values agrees with Size. Only the check for child elements can refuse them.
    const struct {
        const char* name;
        std::string xml;
        const char* message;
    } defects[] = {
        {"X value holding a value",
         Xyz(1, "<X><Size>2</Size><Value>3<Value>4</Value></Value><Value>5</Value></X>"),
         "XML X Value element must hold a number only"},
        {"Y value holding any element", Xyz(2, "<Y><Size>1</Size><Value>3<b/></Value></Y>"),
         "XML Y Value element must hold a number only"},
    };
    for (const auto& d : defects)
        EXPECT_EQ(LoadFailure(d.xml), d.message) << d.name;
}

// The text of an element is all its character data: text pieces around
// comments and processing instructions join, CDATA sections count, and
// numbers that do not fit their 16-bit field are refused, not wrapped.
TEST(XMLForm, TextsAreAllTheCharacterDataOfTheElement) {
    const TXYZArray joined = LoadText(
        "<XYZ><Version>2</Version><Type>1<!-- the X axis --></Type>"
        "<X><Axis><DataType>1<?pi x?>2</DataType><UnitType>1</UnitType>"
        "<UnitMultiplier>0</UnitMultiplier><AxisFlags>0</AxisFlags>"
        "<Label><![CDATA[Gain <dB>]]></Label><Units/><Description>d<![CDATA[B]]>i</Description>"
        "<Format>%g</Format></Axis>"
        "<Size><![CDATA[2]]></Size><Value>1<!--x-->2</Value><Value><![CDATA[3.5]]></Value></X>"
        "</XYZ>");
    ASSERT_EQ(joined.GetArrayType(), XYZ_X_AXIS);
    // "1" and "2" on both sides of a comment join to 12 and are not added or cut to the first
    // piece. The count itself is in a CDATA section.
    EXPECT_EQ(std::vector<double>(joined.X.begin(), joined.X.end()),
              (std::vector<double>{12, 3.5}));
    EXPECT_EQ(joined.X.GetDataType(), static_cast<TKZDataType>(12));
    EXPECT_EQ(joined.X.GetLabelSetting(), AnsiString("Gain <dB>"));
    EXPECT_EQ(joined.X.GetDescription(), AnsiString("dBi"));

    // A number inside a comment is no character data, so the element counts as empty.
    EXPECT_EQ(LoadFailure(Xyz(1, "<X><Size>1</Size><Value><!--1--></Value></X>")),
              "XML X Value element must have data");
    // Cut to 16 bits, these would be 0, 1 and 65535. The first would pass as an array without axes
    // and the second as one with X.
    for (const char* type : {"65536", "65537", "-1"})
        EXPECT_EQ(LoadFailure(std::string("<XYZ>") + V2 + "<Type>" + type + "</Type></XYZ>"),
                  "XYZ Type element must hold a number from 0 to 65535")
            << type;

    // A description field out of its range fails the description, which
    // leaves the axis with the fields read before it; the array loads.
    for (const char* field : {"DataType", "UnitType", "UnitMultiplier"}) {
        const std::string axis = std::string("<X><Axis><DataType>1</DataType><UnitType>1</UnitType>"
                                             "<UnitMultiplier>1</UnitMultiplier>") +
                                 "<AxisFlags>0</AxisFlags><Label>L</Label><Units/><Description/>"
                                 "<Format>%g</Format></Axis><Size>0</Size></X>";
        std::string wide = axis;
        // The bracket after the digit makes the search match the whole text of the field, so
        // exactly this one number is replaced.
        const std::string open = std::string("<") + field + ">1<";
        // 65537 cut to 16 bits is 1, the very value that stood there before. Wrapping would go
        // unnoticed without the refusal.
        wide.replace(wide.find(open), open.size(), std::string("<") + field + ">65537<");
        TAxisInfo info;
        const TParsed parsed = Parse(wide);
        EXPECT_FALSE(info.LoadXML(parsed.Root()->GetFirstChild())) << field;
        // Label comes after all three number fields, so whichever one is refused, it has not been
        // read.
        EXPECT_NE(info.GetLabelSetting(), AnsiString("L")) << field;
        EXPECT_EQ(LoadText(Xyz(1, wide)).X.size(), 0u) << field;
    }
}

// Only the axis bits of the type word say which elements follow; every other
// bit is kept as it is, through a document written and read again too.
TEST(XMLForm, TypeBitsWithoutAnAxisAreKept) {
    // Offers an empty element for each axis, so the same text serves every combination of axis
    // bits. It also closes the "XYZ" element that the caller opens.
    const std::string allAxes = "<X><Size>0</Size></X><Y><Size>0</Size></Y><C><Size>0</Size></"
                                "C><Z><Size>0</Size></Z></XYZ>";
    // 15 has the four axis bits alone, 16 has none of them, the third mixes an unknown bit with X
    // and Y, and 0xFFFF is the highest type that is accepted.
    for (const int type : {15, 16, 0x100 | XYZ_X_AXIS | XYZ_Y_AXIS, 0xFFFF}) {
        SCOPED_TRACE(type);
        const TXYZArray loaded = LoadText(std::string("<XYZ>") + V2 + "<Type>" +
                                          std::to_string(type) + "</Type>" + allAxes);
        EXPECT_EQ(loaded.GetArrayType(), type);
        // For type 16 the first text offers axis elements that are not asked for. The loaded array
        // has none of them, and must be the same after being written and read again.
        EXPECT_EQ(ThroughXmlText(loaded), loaded);
    }

    // A child with the bit and values keeps both; its siblings stay plain.
    TXYZArray odd(0x100 | XYZ_X_AXIS | XYZ_Y_AXIS);
    odd.push_back(TXYZElement{1.5, -2.0, {}, {}});
    TXYZArray tree;
    tree.push_back(1.0, odd);
    // A plain child with the same two axes but no rows. It would show if the extra bit of its
    // sibling were carried over.
    tree.push_back(2.0, TXYZArray(XYZ_X_AXIS | XYZ_Y_AXIS));
    const TXYZArray back = ThroughXmlText(tree);
    EXPECT_EQ(back, tree);
    ASSERT_EQ(back.Z.size(), 2u);
    EXPECT_EQ(back.Z[0].GetArrayType(), 0x100 | XYZ_X_AXIS | XYZ_Y_AXIS);
    EXPECT_EQ(back.Z[0].Y[0], -2.0);
    EXPECT_EQ(back.Z[1].GetArrayType(), XYZ_X_AXIS | XYZ_Y_AXIS);
}

// ---------------------------------------------------------------------------
// Limits and texts that XML cannot hold

// An "XYZ" element nested `levels` deep, each level a Z-only array.
std::string Nested(int levels) {
    std::string open;
    std::string close;
    // Runs one time less than the number of levels, because the innermost array is added after the
    // loop with type 0. Nested(3) thus has two Z-only arrays around one without axes.
    for (int i = 1; i < levels; ++i) {
        open += "<XYZ>" + V2 + "<Type>4</Type><Z><Size>1</Size>";
        close = "</Z></XYZ>" + close;
    }
    return open + "<XYZ>" + V2 + "<Type>0</Type></XYZ>" + close;
}

TEST(XMLForm, NestingIsLimitedTo256Levels) {
    const TXYZArray deepest = LoadText(Nested(256));
    // The depth counts the steps below the outermost array, so 256 nested elements give 255.
    EXPECT_EQ(deepest.ZDepth(), 255u);
    EXPECT_EQ(LoadFailure(Nested(257)), "XML XYZ elements are nested more than 256 levels deep");

    // What could not be read is not written either, and the parent stays empty.
    TXYZArray tree;
    // Wraps an empty array 256 times, which makes 257 levels, one more than allowed. The tree is
    // built directly because no text of this depth can be loaded.
    for (int i = 1; i < 257; ++i) {
        TXYZArray level(XYZ_Z_AXIS);
        level.Z.push_back(tree);
        tree = level;
    }
    TBuilt built;
    EXPECT_THROW(tree.SaveXML(built.document.get(), built.root), TKZExceptions);
    EXPECT_FALSE(built.root->HasChild());
    // The first child has one level less, exactly the limit. It is saved into the same document,
    // which the refused save must have left usable.
    TXYZArray fits = tree.Z[0];
    EXPECT_TRUE(fits.SaveXML(built.document.get(), built.root));
}

TEST(XMLForm, WhatXmlCannotHoldIsRefused) {
    struct Case {
        const char* what;
        TXYZArray array;
        const char* message;
    };
    std::vector<Case> cases;
    TXYZArray nan;
    nan.push_back(std::numeric_limits<double>::quiet_NaN());
    cases.push_back({"NaN", nan, "XML cannot hold a value that is not a finite number."});
    TXYZArray inf;
    // The infinity is in the imaginary part, so both parts of a complex value have to be checked.
    inf.push_back(1.0, std::complex<double>(0.0, -std::numeric_limits<double>::infinity()));
    cases.push_back({"infinity", inf, "XML cannot hold a value that is not a finite number."});
    TXYZArray control;
    control.push_back(1.0);
    // The length is given because the text has zero bytes inside it. Without it, the string would
    // end after "queue", which XML can hold. The nine bytes are the five letters, a zero, the byte
    // 3 and two more zeros.
    control.X.SetLabel(AnsiString("queue\0\x03\0\0\0", 9));
    cases.push_back({"control", control, "XML cannot hold a control character of a text."});
    TXYZArray blank;
    blank.push_back(1.0);
    // Blanks around other characters are kept, as the padded format in EveryKindTree shows. Only a
    // text with nothing else in it is refused.
    blank.X.SetUnits(" \t ");
    cases.push_back({"blank", blank, "XML cannot hold a text of blanks alone."});
    TXYZArray noFormat;
    noFormat.push_back(1.0, 2.0);
    // Format differs from the other texts here: an empty Label, Units or Description is written as
    // an element without text.
    noFormat.Y.SetFormat("");
    cases.push_back({"empty format", noFormat, "XML cannot hold an empty Format."});
    TXYZArray nested;
    // The defect is in the child's description and has to stop the save of the parent as well.
    nested.push_back(1.0, blank);
    cases.push_back({"nested", nested, "XML cannot hold a text of blanks alone."});
    for (const Case& c : cases) {
        TBuilt built;
        try {
            c.array.SaveXML(built.document.get(), built.root);
            ADD_FAILURE() << c.what;
        } catch (TKZExceptions& e) {
            EXPECT_EQ(e.GetErrorMessage(), AnsiString(c.message)) << c.what;
        }
        // All or nothing: even when the defect lies in a nested array, no part of the outer
        // element may be left under the root.
        EXPECT_FALSE(built.root->HasChild()) << c.what;
    }

    // The description's own writer answers false and appends nothing.
    TBuilt built;
    // Called on an axis, SaveXML writes the description only. It reports the bad label by its
    // result, where the array's own SaveXML raises an exception.
    EXPECT_FALSE(control.X.SaveXML(built.document.get(), built.root));
    EXPECT_FALSE(built.root->HasChild());
    // The NaN is among the axis values, which are not part of the description, so this save
    // succeeds.
    EXPECT_TRUE(nan.X.SaveXML(built.document.get(), built.root));
    EXPECT_TRUE(built.root->HasChild());
    // Without a document or without a parent there is nowhere to write. The answer is false, and
    // it comes before the NaN could raise anything.
    EXPECT_FALSE(nan.SaveXML(nullptr, built.root));
    EXPECT_FALSE(nan.SaveXML(built.document.get(), nullptr));
}

} // namespace
