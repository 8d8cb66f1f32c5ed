// The writer: exact output, encodings, files, and the round trip.

#include "XmlTestSupport.h"

#include <functional>

using xmltest::Parse;
using xmltest::W;
using xmltest::Written;

namespace {

// A document linked to its own parser, as the writer needs.
struct TBuilt {
    // Members are destroyed in reverse order, so the parser, declared first, outlives the document
    // that points to it.
    TRiVEVParser parser{nullptr};
    TRiVEVDocument document;
    TBuilt() { document.AssignParser(&parser); }
};

// Structural equality: names, values, types and order of every node.
void ExpectSameTree(TRiVEVNode* a, TRiVEVNode* b) {
    // A failed ASSERT leaves just the current call: the nodes below are not dereferenced, while
    // the caller goes on with the next pair of siblings. The walk follows child lists, so an
    // attribute needs its own check in the test.
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (!a)
        return;
    EXPECT_EQ(a->GetType(), b->GetType());
    EXPECT_EQ(a->GetName(), b->GetName());
    EXPECT_EQ(a->GetValue(), b->GetValue());
    TRvNodeList* la = a->GetChildList();
    TRvNodeList* lb = b->GetChildList();
    // A node without a list and a node with an empty list count as different here.
    ASSERT_EQ(la == nullptr, lb == nullptr);
    if (!la)
        return;
    TRiVEVNode* x = la->GetFirst();
    TRiVEVNode* y = lb->GetFirst();
    for (; x && y; x = x->Next(), y = y->Next())
        ExpectSameTree(x, y);
    // The loop stops at the end of the shorter list, so both pointers are null only if the lists
    // had equal length.
    EXPECT_EQ(x == nullptr, y == nullptr) << "lists differ in length";
}

} // namespace

// The same parts are added in two orders to show that the writer puts no line break directly after
// text, since that break would become part of the content. After "x" the element b follows at
// once; after b the end tag gets its own line.
TEST(Writer, TextBeforeAndAfterMarkup) {
    TBuilt b;
    b.document.SetEncoding(u"ISO-8859-1");
    TRiVEVElement* a = b.document.SetDocumentElement(b.document.CreateElement(u"a"));
    a->SetAttribute(u"n", u"1");
    a->SetCharData(b.document.CreateTextNode(u"x"));
    a->AppendChild(b.document.CreateElement(u"b"));
    EXPECT_EQ(Written(b.document), "<?xml version = \"1.0\" encoding = \"ISO-8859-1\"?>\r\n\r\n"
                                   "<a n = \"1\">x<b/>\r\n</a>");

    TBuilt c;
    c.document.SetEncoding(u"ISO-8859-1");
    TRiVEVElement* a2 = c.document.SetDocumentElement(c.document.CreateElement(u"a"));
    a2->SetAttribute(u"n", u"1");
    a2->AppendChild(c.document.CreateElement(u"b"));
    // SetCharData adds the text behind the child already there, hence "<b/>x" in the expected
    // bytes.
    a2->SetCharData(c.document.CreateTextNode(u"x"));
    EXPECT_EQ(Written(c.document), "<?xml version = \"1.0\" encoding = \"ISO-8859-1\"?>\r\n\r\n"
                                   "<a n = \"1\">\r\n   <b/>x</a>");
}

TEST(Writer, NodeForms) {
    TBuilt b;
    TRiVEVElement* root = b.document.SetDocumentElement(b.document.CreateElement(u"r"));
    // Attribute values are written in double quotes, so the inner double quotes must become &quot;
    // while the apostrophe can stay.
    root->SetAttribute(u"q", u"say \"hi\" it's");
    TRiVEVElement* t = root->AppendChild(b.document.CreateElement(u"t"));
    t->SetCharData(b.document.CreateTextNode(u"a<b>c&d"));
    t->AppendChild(b.document.CreateComment(u"c"));
    TRiVEVElement* u = root->AppendChild(b.document.CreateElement(u"u"));
    // release() gives up the unique_ptr's ownership, because SetCData takes a plain pointer.
    u->SetCData(b.document.CreateCDATASection(u"<raw>").release());
    u->AppendChild(b.document.CreateProcessingInstruction(u"p", u"d"));
    // Data of a single blank is dropped on output: the result is <?e?>, with no space after the
    // target.
    u->AppendChild(b.document.CreateProcessingInstruction(u"e", u" "));
    // Children of the root are indented by three blanks and those of u by nine. The comment in t
    // stays on the text's line, but as the last child is markup, </t> still moves to a line of its
    // own.
    std::string expected = "<?xml version = \"1.0\" encoding = \"UTF-8\"?>\r\n"
                           "\r\n<r q = \"say &quot;hi&quot; it's\">"
                           "\r\n   <t>a&lt;b>c&amp;d<!--c-->"
                           "\r\n   </t>"
                           "\r\n   <u>"
                           "\r\n         <![CDATA[<raw>]]>"
                           "\r\n         <?p d?>"
                           "\r\n         <?e?>"
                           "\r\n   </u>"
                           "\r\n</r>";
    EXPECT_EQ(Written(b.document), expected);

    // Turning formatting off removes the indentation but not the line breaks: t and the CDATA
    // section still start on new lines, and no line begins with a blank.
    b.parser.SetFormatedOutput(false);
    std::string flat = Written(b.document);
    EXPECT_NE(flat.find("\r\n<t>"), std::string::npos);
    EXPECT_NE(flat.find("\r\n<![CDATA["), std::string::npos);
    EXPECT_EQ(flat.find("\r\n "), std::string::npos);
}

TEST(Writer, TextIsEscapedSoThatItReadsBackUnchanged) {
    TBuilt b;
    TRiVEVElement* root = b.document.SetDocumentElement(b.document.CreateElement(u"r"));
    // The node's data is the literal characters "&amp; &#38;". The writer has to escape each
    // ampersand even where it already seems to start a reference; passed through as it is, the
    // text would read back as "& &".
    TRiVEVText* text =
        root->AppendChild(std::make_unique<TRiVEVText>(u"&amp; &#38;", &b.document, true));
    (void)text;
    // The empty value creates the attribute node, which the next statement needs in order to set
    // the raw value on it.
    root->SetAttribute(u"v", u"");
    // A raw value, as a character reference in the source could have left it.
    root->GetAttributeNode(u"v")->SetValue(u"&amp;\t\n\r");
    std::string out = Written(b.document);
    EXPECT_NE(out.find(">&amp;amp; &amp;#38;</r>"), std::string::npos) << out;
    // Tab, line feed and carriage return go out as character references because XML turns the
    // literal characters into spaces when it normalises an attribute value.
    EXPECT_NE(out.find("v = \"&amp;amp;&#9;&#10;&#13;\""), std::string::npos) << out;
    auto back = Parse(out);
    EXPECT_EQ(back.Root()->GetFirstCharData()->Data(), W(u"&amp; &#38;"));
    EXPECT_EQ(back.Root()->GetAttribute(u"v"), W(u"&amp;\t\n\r"));
}

TEST(Writer, EmptyRootAndDocumentType) {
    // The source has neither an XML declaration nor an internal subset; the writer supplies the
    // first and writes the second as an empty "[]".
    auto p = Parse("<!DOCTYPE a><a x=\"1\"/>");
    EXPECT_EQ(
        Written(*p.document),
        "<?xml version = \"1.0\" encoding = \"UTF-8\"?>\r\n<!DOCTYPE a []>\r\n\r\n<a x = \"1\"/>");
    auto external = Parse("<!DOCTYPE a SYSTEM \"a.dtd\"><a/>");
    EXPECT_NE(Written(*external.document).find("<!DOCTYPE a SYSTEM \"a.dtd\" []>\r\n"),
              std::string::npos);
}

TEST(Writer, NeverWritesWhatDoesNotParse) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TRiVEVNode>(TRiVEVDocument&)> make;
    };
    // Comments and processing instructions have no escape mechanism: "--" may not occur in a
    // comment, a final "-" would run into "-->", and the first "?>" ends an instruction. Such
    // content can only be refused.
    const Case refused[] = {
        {"comment holding --", [](TRiVEVDocument& d) { return d.CreateComment(u"a--b"); }},
        {"comment ending with -", [](TRiVEVDocument& d) { return d.CreateComment(u"a-"); }},
        {"PI data holding ?>",
         [](TRiVEVDocument& d) { return d.CreateProcessingInstruction(u"p", u"x?>y"); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TBuilt b;
        TRiVEVElement* root = b.document.SetDocumentElement(b.document.CreateElement(u"r"));
        root->AppendChild(c.make(b.document));
        TStringStream out;
        try {
            b.document.Write(&out);
            ADD_FAILURE() << "written: " << out.DataString().std_str();
        } catch (ERvDOMException& e) {
            EXPECT_EQ(e.Code, INVALID_CHARACTER_ERR);
        }
        // The start tag of r comes before the refused node, so an empty stream shows that a failed
        // write does not leave half a document behind.
        EXPECT_EQ(out.DataString().Length(), 0);
    }

    // A CDATA section holding "]]>" is split in two and keeps its text.
    TBuilt b;
    TRiVEVElement* root = b.document.SetDocumentElement(b.document.CreateElement(u"r"));
    root->SetCData(b.document.CreateCDATASection(u"a]]>b]]>").release());
    std::string out = Written(b.document);
    // Each "]]>" is cut before its ">", so the text becomes three sections holding "a]]", ">b]]"
    // and ">", which join to the original.
    EXPECT_NE(out.find("<![CDATA[a]]]]><![CDATA[>b]]]]><![CDATA[>]]>"), std::string::npos) << out;
    auto back = Parse(out);
    WideString joined;
    for (TRiVEVNode* n = back.Root()->GetFirstNode(); n; n = n->Next())
        if (n->GetType() == CDATA_SECTION_NODE)
            joined += n->GetValue();
    EXPECT_EQ(joined, W(u"a]]>b]]>"));
}

TEST(Writer, DeclaresTheEncodingItWrites) {
    // A document whose encoding was set without a declaration attribute, and
    // one whose attribute names another encoding than the one in force.
    TBuilt b;
    TRiVEVElement* root = b.document.SetDocumentElement(b.document.CreateElement(u"r"));
    // This character is the single byte E9 in both ISO-8859-1 and ISO-8859-2, so reading it back
    // cannot tell the two apart; the comparison of the declaration does that. Under a UTF-8
    // declaration the lone byte would be malformed.
    root->SetCharData(b.document.CreateTextNode(u"\u00E9"));
    b.document.SetEncodingType(i8859_1);
    std::string out = Written(b.document);
    EXPECT_EQ(out.substr(0, out.find("?>")), "<?xml version = \"1.0\" encoding = \"ISO-8859-1\"");
    EXPECT_EQ(Parse(out).Root()->GetFirstCharData()->Data(), W(u"\u00E9"));

    b.document.SetEncoding(u"UTF-8");
    // The type set last wins over the name stored by SetEncoding, and the declaration follows it.
    b.document.SetEncodingType(i8859_2);
    out = Written(b.document);
    EXPECT_EQ(out.substr(0, out.find("?>")), "<?xml version = \"1.0\" encoding = \"ISO-8859-2\"");
    EXPECT_EQ(Parse(out).Root()->GetFirstCharData()->Data(), W(u"\u00E9"));
}

TEST(Writer, EncodingsAndByteOrder) {
    TBuilt b;
    TRiVEVElement* root = b.document.SetDocumentElement(b.document.CreateElement(u"r"));
    root->SetCharData(b.document.CreateTextNode(u"\u00E9\u20AC"));
    b.document.SetEncoding(u"UTF-8");
    EXPECT_NE(Written(b.document).find("<r>\xC3\xA9\xE2\x82\xAC</r>"), std::string::npos);

    // A character above U+FFFF is written as its one UTF-8 sequence and reads back.
    root->AppendChild(b.document.CreateElement(u"s"))
        ->SetCharData(b.document.CreateTextNode(u"\U0001F600"));
    std::string astral = Written(b.document);
    EXPECT_NE(astral.find("<s>\xF0\x9F\x98\x80</s>"), std::string::npos);
    EXPECT_EQ(Parse(astral).Root()->GetFirstChild()->GetFirstCharData()->Data(), W(u"\U0001F600"));
    // GetFirstChild passes over the leading text and yields s. It has to go because the checks
    // below expect </r> right behind the text.
    root->RemoveChild(root->GetFirstChild());

    b.document.SetEncoding(u"ISO-8859-1");
    std::string latin = Written(b.document);
    // ISO-8859-1 has no euro sign: the writer puts "_" in its place and reports the character
    // through the parser's GetInvalidChars.
    EXPECT_NE(latin.find("<r>\xE9_</r>"), std::string::npos);
    EXPECT_EQ(b.parser.GetInvalidChars(), W(u"\u20AC"));

    b.document.SetEncoding(u"UTF-16");
    std::string wide = Written(b.document);
    // UTF-16 is big-endian unless set otherwise, and a stream gets no byte order mark. The
    // explicit length keeps the zero bytes in the expected string.
    EXPECT_EQ(wide.substr(0, 4), std::string("\0<\0?", 4));
    b.document.SetByteOrder(boLittleEndian);
    EXPECT_EQ(Written(b.document).substr(0, 4), std::string("<\0?\0", 4));
    // The euro sign recorded by the ISO-8859-1 write is gone after the later writes.
    EXPECT_TRUE(b.parser.GetInvalidChars().IsEmpty());

    // Raw output overrides the UTF-16 setting and writes one byte per character here; 80 is the
    // euro sign's place in Windows-1252.
    b.document.SetRawOutput(true);
    EXPECT_NE(Written(b.document).find("<r>\xE9\x80</r>"), std::string::npos);
}

TEST(Writer, Files) {
    const qvtest::TempFile file("", "out.xml");
    const std::string& path = file.Path();
    {
        TBuilt b;
        // U+0100 is the bytes 01 00 in big-endian order and would read as U+0001 if swapped, so
        // the text exposes a wrong byte order.
        b.document.SetDocumentElement(b.document.CreateElement(u"r"))
            ->SetCharData(b.document.CreateTextNode(u"\u0100"));
        b.document.SetEncoding(u"UTF-16");
        b.document.Write(AnsiString(path));
        std::string bytes = qvtest::ReadFile(path);
        // Unlike a stream, a file starts with the byte order mark, here FE FF, followed by "<?" in
        // two-byte units.
        EXPECT_EQ(bytes.substr(0, 6), std::string("\xFE\xFF\0<\0?", 6));
        EXPECT_FALSE(b.document.IsWritingToFile());
        // The file reads back with its mark.
        TRiVEVParser reader(nullptr);
        std::unique_ptr<TRiVEVDocument> back;
        reader.Parse(AnsiString(path), back);
        EXPECT_EQ(back->GetDocumentElement()->GetFirstCharData()->Data(), W(u"\u0100"));

        b.document.SetByteOrder(boLittleEndian);
        b.document.Write(AnsiString(path));
        EXPECT_EQ(qvtest::ReadFile(path).substr(0, 4), std::string("\xFF\xFE<\0", 4));
        try {
            // The folder does not exist, so creation fails; a try block is used instead of
            // EXPECT_THROW because the message is compared too.
            b.document.Write(AnsiString("/nonexistent/dir/out.xml"));
            FAIL();
        } catch (EFCreateError& e) {
            EXPECT_EQ(e.Message,
                      AnsiString("Error creating file stream for /nonexistent/dir/out.xml"));
        }
    }

    // Without a parser assigned, Write raises before a single byte reaches the stream.
    TRiVEVDocument orphan;
    TStringStream out;
    EXPECT_THROW(orphan.Write(&out), ERiVEVParserError);
    EXPECT_EQ(out.GetSize(), 0);
}

TEST(Writer, RoundTripKeepsTheTree) {
    const char* xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--head-->\n"
                      "<Data Name=\"x &amp; y &lt; &quot;z&quot;\" Tab=\"a&#9;b\">\n"
                      "  <Value Type=\"1\">1.5</Value>\n  <Value>caf\xC3\xA9 \xE2\x82\xAC "
                      "&amp;amp; &lt;tag&gt;</Value>\n"
                      "  <Mixed>one<i>two</i>three<![CDATA[<cd>]]><?pi data?><!--in--></Mixed>\n"
                      "  <Empty/>\n  <Text>line\r\nbreak</Text>\n</Data>";
    auto original = Parse(xml);
    std::string written = Written(*original.document);
    auto again = Parse(written);
    // The trees can match only if the line breaks and indentation added by the writer, as between
    // the CDATA section and the instruction in Mixed, do not come back as nodes.
    ExpectSameTree(original.document.get(), again.document.get());
    EXPECT_EQ(again.Root()->GetAttribute(u"Name"), W(u"x & y < \"z\""));
    // Writing the re-read tree gives the same bytes.
    EXPECT_EQ(Written(*again.document), written);
}

TEST(ErrorsList, CollectsMessagesAndNodes) {
    TRiVEVDocument document;
    TRvErrorsList list;
    TRiVEVElement* e = document.SetDocumentElement(document.CreateElement(u"node"));
    list.Add("first", e);
    // An error without a node still takes a line, an empty one, in the nodes list, so both lists
    // keep the same indexes.
    list.Add(std::make_unique<TRvError>("second", nullptr));
    EXPECT_EQ(list.Count(), 2);
    TStringList messages;
    TStringList nodes;
    list.CreateMessagesList(&messages);
    list.CreateNodesList(&nodes);
    EXPECT_EQ(messages.GetText(), AnsiString("first\r\nsecond\r\n"));
    EXPECT_EQ(nodes.Strings[0], AnsiString("node"));
    EXPECT_EQ(nodes.Strings[1], AnsiString(""));
    // Valid indexes run from 0 to Count() - 1, so 2 is the first one out of range.
    EXPECT_THROW(list.Items(2), EStringListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(FileStreams, HandleStreamReadsWritesAndSizes) {
    const qvtest::TempFile file("", "stream.bin");
    const char* name = file.Path().c_str();
    {
        TXMLFileStream out(name, xfGenericRead | xfGenericWrite, 0, xfCreateAlways,
                           xfFileAttributeNormal);
        EXPECT_EQ(out.Write("hello", 5), 5);
        EXPECT_EQ(out.Seek(1, soBeginning), 1);
        char buffer[8] = {};
        // Five bytes were written and the position is 1, so a request for eight returns the
        // remaining four. The zeroed buffer supplies the terminator for the string comparison.
        EXPECT_EQ(out.Read(buffer, 8), 4);
        EXPECT_STREQ(buffer, "ello");
        out.SetSize(2);
        EXPECT_EQ(out.GetSize(), 2);
    }
    // The stream is destroyed at the end of the block above, before the file is read; SetSize(2)
    // cut "hello" to "he".
    EXPECT_EQ(qvtest::ReadFile(name), "he");
    // With an invalid handle, reads and writes report zero bytes instead of raising.
    TXMLHandleStream invalid(-1);
    char c;
    EXPECT_EQ(invalid.Read(&c, 1), 0);
    EXPECT_EQ(invalid.Write(&c, 1), 0);
}
