// The parser: encodings, grammar, errors with their lines, and the faults
// it guards against.

#include "XmlTestSupport.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using xmltest::Parse;
using xmltest::ParseError;
using xmltest::W;

namespace {

// Builds UTF-16 input for the parser: a byte order mark, then two bytes for each code unit in the
// chosen order. It works on code units, not characters, so U+1F600 goes out as its surrogate pair
// D83D DE00, four bytes in all.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    // Neither mark holds a zero byte, so building the string from a plain literal cuts nothing
    // off. The zero halves of the text are appended below as single chars, which keeps them too.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : text) {
        char hi = static_cast<char>(c >> 8);
        char lo = static_cast<char>(c & 0xFF);
        // For U+20AC, hi is 0x20 and lo is 0xAC: big-endian gives 20 AC, little-endian AC 20.
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------
// Encodings

TEST(ParserEncodings, Utf16BothByteOrders) {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                          u"<a t=\"\u00E9\u0100\">\u00FC\u20AC\u4E00</a>";
    // U+0100 and U+4E00 have a zero low byte, while the ASCII characters have a zero high byte. A
    // decoder that swapped the halves or dropped one of them would fail on this text in either
    // order.
    for (bool bigEndian : {false, true}) {
        auto p = Parse(Utf16(text, bigEndian));
        EXPECT_EQ(p.Root()->GetAttribute(u"t"), W(u"\u00E9\u0100"));
        EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"\u00FC\u20AC\u4E00"));
        EXPECT_EQ(p.document->GetEncodingType(), UTF_16);
    }
    // A UTF-16 name as the root element's name.
    auto named = Parse(Utf16(u"<\u00C9l\u00E8ve/>", false));
    // There is no declaration here, so the byte order mark alone has to select the decoder before
    // the first name is read.
    EXPECT_EQ(named.Root()->TagName(), W(u"\u00C9l\u00E8ve"));
}

TEST(ParserEncodings, Utf8) {
    auto p =
        Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a t=\"\xC3\xA9\">\xE2\x82\xAC x</a>");
    // The bytes C3 A9 must come back as the single character U+00E9, and E2 82 AC as U+20AC. The
    // attribute and the character data are checked separately because both have to be decoded.
    EXPECT_EQ(p.Root()->GetAttribute(u"t"), W(u"\u00E9"));
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"\u20AC x"));
    EXPECT_EQ(p.document->GetEncodingType(), UTF_8);
    EXPECT_TRUE(p.parser->GetInvalidChars().IsEmpty());
    // Characters above U+FFFF, also at the start of character data.
    auto astral = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a t=\"\xF0\x9F\x98\x80\">"
                        "\xF0\x9F\x98\x80 x</a>");
    // The four bytes F0 9F 98 80 become two UTF-16 units, D83D DE00. Both must arrive, in that
    // order, even when the pair is the very first thing in the text.
    EXPECT_EQ(astral.Root()->GetFirstCharData()->Data(), W(u"\U0001F600 x"));
    EXPECT_EQ(astral.Root()->GetAttribute(u"t"), W(u"\U0001F600"));
    // The same character arrives here as a ready-made surrogate pair. A valid pair has to pass
    // through unchanged, unlike the lone half in the next test but one.
    EXPECT_EQ(Parse(Utf16(u"<a>\U0001F600</a>", true)).Root()->GetFirstCharData()->Data(),
              W(u"\U0001F600"));
    // A byte-order mark selects UTF-8 without any declaration.
    auto marked = Parse("\xEF\xBB\xBF<a>\xC3\xA9</a>");
    EXPECT_EQ(marked.Root()->GetFirstCharData()->Data(), W(u"\u00E9"));
}

// A lone surrogate in a UTF-16 document is an invalid character like a
// malformed UTF-8 sequence: recorded and replaced, so that writing the
// document as UTF-8 gives valid UTF-8 that reads back as it was.
TEST(ParserEncodings, Utf16LoneSurrogateIsAnInvalidCharacter) {
    // The length is given because the bytes contain zeros, at which a plain literal would end. It
    // is 2 for the mark, 6 for "<r>", 2 for the unit 0xD800 and 8 for "</r>", 18 in all.
    auto p = Parse(std::string("\xFF\xFE<\0r\0>\0\0\xD8<\0/\0r\0>\0", 18));
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"_"));
    // The list keeps the unit as it was read, while the tree holds just the replacement "_". The
    // list is therefore the place to learn what was lost.
    EXPECT_EQ(InvCharsToString(p.parser->GetInvalidChars()), AnsiString("(0xD800)"));

    p.document->SetEncoding(u"UTF-8");
    const std::string written = xmltest::Written(*p.document);
    EXPECT_NE(written.find("<r>_</r>"), std::string::npos) << written;
    // 0xED is the lead byte a surrogate would get if it were encoded as it stands: 0xD800 would
    // become ED A0 80, which is not valid UTF-8.
    EXPECT_EQ(written.find('\xED'), std::string::npos) << written;
    EXPECT_EQ(Parse(written).Root()->GetFirstCharData()->Data(), W(u"_"));

    // A lone half put into the tree by hand is replaced as it is written.
    const char16_t lone[] = {u'a', 0xDC00, 0};
    // The array ends in 0 because it is passed as a plain pointer. 0xDC00 is the second half of a
    // pair with no first half before it, so the writer meets the opposite case from the 0xD800
    // read above.
    p.Root()->GetFirstCharData()->SetValue(lone);
    EXPECT_NE(xmltest::Written(*p.document).find("<r>a_</r>"), std::string::npos);
    // The fault arose while writing, yet it is found in the parser's list, which now holds 0xDC00
    // alone: the 0xD800 from the parse is no longer there. Read the list before the next parse or
    // write if its content matters.
    EXPECT_EQ(InvCharsToString(p.parser->GetInvalidChars()), AnsiString("(0xDC00)"));
}

TEST(ParserEncodings, UsAsciiRecordsWhatItCannotMap) {
    // With neither mark nor declaration the input counts as US-ASCII, so the two bytes above 0x7F
    // are invalid. Each becomes one "_", which keeps the length of the text, and the list holds
    // their byte values as characters in the order met.
    auto p = Parse("<a>caf\xE9 \x80</a>");
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"caf_ _"));
    EXPECT_EQ(p.parser->GetInvalidChars(), W(u"\u00E9\u0080"));
    auto declared = Parse("<?xml version=\"1.0\" encoding=\"us-ascii\"?><a>plain</a>");
    EXPECT_EQ(declared.document->GetEncodingType(), US_ASCII);
    EXPECT_TRUE(declared.parser->GetInvalidChars().IsEmpty());
}

TEST(ParserEncodings, IsoFamily) {
    // Apart from the ISO-8859-1 row, each byte maps to something else than it does in ISO-8859-1:
    // 0xC0 is U+0420 in ISO-8859-5 but U+00C0 there. A parser that fell back to ISO-8859-1 would
    // fail these rows.
    struct TCase {
        const char* name;
        char byte;
        char16_t expected;
    } cases[] = {{"ISO-8859-1", '\xE9', u'\u00E9'}, {"ISO-8859-2", '\xAB', u'\u0164'},
                 {"ISO-8859-3", '\xA1', u'\u0126'}, {"ISO-8859-4", '\xA1', u'\u0104'},
                 {"ISO-8859-5", '\xC0', u'\u0420'}, {"ISO-8859-6", '\xC7', u'\u0627'},
                 {"ISO-8859-7", '\xC1', u'\u0391'}, {"ISO-8859-8", '\xE0', u'\u05D0'},
                 {"ISO-8859-9", '\xF0', u'\u011F'}, {"iso-8859-10", '\xA1', u'\u0104'}};
    for (const TCase& c : cases) {
        // The byte goes into an attribute value and into character data, so that both ways through
        // the decoder are tried for each encoding.
        std::string xml = std::string("<?xml version=\"1.0\" encoding=\"") + c.name +
                          "\"?><a v=\"" + c.byte + "\">x" + c.byte + "</a>";
        auto p = Parse(xml);
        std::u16string expectedText = u"x";
        expectedText += c.expected;
        EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), WideString(expectedText)) << c.name;
        EXPECT_EQ(p.Root()->GetAttribute(u"v"), WideString(c.expected)) << c.name;
        EXPECT_EQ(p.document->GetEncodingType(), StringToEncoding(c.name)) << c.name;
        // GetEncoding gives the name as the document spelled it. The last row is in lower case to
        // show that the name is still recognised and is not rewritten.
        EXPECT_EQ(p.document->GetEncoding(), WideString(AnsiString(c.name)));
    }
    // Control bytes have no mapping in any row.
    auto p = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xA0\xFF\x85</a>");
    // 0xA0 and 0xFF sit at the two ends of the upper range of ISO-8859-1 and map to themselves.
    // 0x85 lies among the control bytes between 0x80 and 0x9F, so it is replaced and recorded.
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"\u00A0\u00FF_"));
    EXPECT_EQ(p.parser->GetInvalidChars(), W(u"\u0085"));
}

TEST(ParserEncodings, BeforeTheDeclarationTheInputIsUsAscii) {
    // The byte 0xE9 in the comment raises no error of its own. What fails the parse is the
    // declaration, which is refused once a comment has come before it.
    auto failure = ParseError("<!--\xE9--><?xml version=\"1.0\"?><a/>");
    EXPECT_EQ(failure.message, AnsiString("Illegal occurence of \"<?xml\""));
}

TEST(ParserEncodings, DeclaringUtf16WithoutAMarkKeepsTheDecoder) {
    // The input is one byte per character. Changing to two-byte units when the declaration is read
    // would join the remaining characters in pairs, so without a mark the declared name must not
    // change how bytes are read.
    auto p = Parse("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>ok</a>");
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"ok"));
}

TEST(ParserEncodings, OwnerComponentAppliesTheDefaultEncoding) {
    TComponent owner(nullptr);
    // The parser is not deleted here because the owner frees its components when it goes out of
    // scope. The document is declared later than the owner and is therefore destroyed before the
    // parser.
    auto* parser = new TRiVEVParser(&owner);
    // Without this call the byte 0xE9 would be read as US-ASCII and turned into "_". The default
    // applies because the stream has neither a mark nor a declaration, and the document then
    // reports it as its own encoding.
    parser->SetDefEncoding(i8859_1);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<a>\xE9</a>")};
    parser->Parse(&stream, document);
    EXPECT_EQ(document->GetDocumentElement()->GetFirstCharData()->Data(), W(u"\u00E9"));
    EXPECT_EQ(document->GetEncodingType(), i8859_1);
    EXPECT_EQ(owner.ComponentCount(), 1);
}

// ---------------------------------------------------------------------------
// Grammar

TEST(ParserGrammar, TheSuitesOwnForm) {
    auto p = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                   "<!-- Written by the suite -->\r\n<!-- second -->\r\n"
                   "<Root Kind=\"\xB0\">\r\n  <Child Code=\"1\">\r\n    <Leaf>\xE4\xF6</Leaf>\r\n"
                   "  </Child>\r\n  <Child Code=\"2\"/>\r\n</Root>\r\n");
    // The two attribute nodes at the front are the version and encoding of the declaration: the
    // document keeps them in the same list as its comments and its root element. The line breaks
    // between the top-level items leave no nodes.
    TRvNodeList* top = p.document->GetNodeList();
    std::vector<uint8_t> types;
    for (TRiVEVNode* n = top->GetFirst(); n; n = n->Next())
        types.push_back(n->GetType());
    EXPECT_EQ(types, (std::vector<uint8_t>{ATTRIBUTE_NODE, ATTRIBUTE_NODE, COMMENT_NODE,
                                           COMMENT_NODE, ELEMENT_NODE}));
    EXPECT_EQ(p.document->GetFirstComment()->Data(), W(u" Written by the suite "));
    TRiVEVElement* root = p.Root();
    // The document spells the name "Kind". Attribute lookup ignores case, so "kind" finds it.
    EXPECT_EQ(root->GetAttribute(u"kind"), W(u"\u00B0"));
    EXPECT_FALSE(root->HasCharData());
    TRiVEVElement* child = root->GetFirstChild();
    EXPECT_EQ(child->GetFirstChild()->GetFirstCharData()->Data(), W(u"\u00E4\u00F6"));
    EXPECT_EQ(child->NextSibling()->GetAttribute(u"Code"), W(u"2"));
    EXPECT_EQ(child->NextSibling()->NextSibling(), nullptr);
    // Only the attribute and the element: the blank runs left no node.
    int nodes = 0;
    for (TRiVEVNode* n = child->GetNodeList()->GetFirst(); n; n = n->Next())
        ++nodes;
    EXPECT_EQ(nodes, 2);
}

TEST(ParserGrammar, Declarations) {
    // An undeclared document still reports a version and an encoding. These are defaults for the
    // document, and UTF_8 here does not mean the input was decoded as UTF-8: undeclared bytes
    // above 0x7F are refused as US-ASCII.
    auto none = Parse("<a/>");
    EXPECT_EQ(none.document->GetVersion(), AnsiString("1.0"));
    EXPECT_EQ(none.document->GetEncodingType(), UTF_8);
    // Outside the strict mode the declaration is matched without regard to case, both in "<?XML"
    // and in the names inside it.
    auto upper = Parse("<?XML VERSION=\"1.0\" Standalone=\"yes\"?><a/>");
    EXPECT_TRUE(upper.document->GetStandalone());
    // An unknown name in the declaration is kept as an attribute of the document. The strict
    // parser below refuses the same input.
    auto extra = Parse("<?xml version=\"1.0\" custom=\"x\"?><a/>");
    EXPECT_EQ(extra.document->GetAttribute(u"custom"), W(u"x"));

    // One strict parser is used for all three inputs. The last one has to succeed, which shows
    // that two failed parses leave no state behind that spoils the next. Its standalone value "NO"
    // also shows that the strict mode accepts capitals there.
    TRiVEVParser strict(nullptr);
    strict.SetStandardXML(true);
    EXPECT_EQ(ParseError("<?xml version=\"1.0\" standalone=\"maybe\"?><a/>", &strict).message,
              AnsiString("Standalone declaration: incorrect attribute value"));
    EXPECT_EQ(ParseError("<?xml version=\"1.0\" custom=\"x\"?><a/>", &strict).message,
              AnsiString("Illegal occurence of \"custom\""));
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream ok{
        AnsiString("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"NO\"?><a/>")};
    EXPECT_TRUE(strict.Parse(&ok, document));
}

TEST(ParserGrammar, ContentAndWhiteSpace) {
    // Blank runs between tags make no nodes, so the first node in the list is the element itself
    // and nothing follows it.
    auto onlyChild = Parse("<a>  <b/>  </a>");
    EXPECT_EQ(onlyChild.Root()->GetNodeList()->GetFirst(), onlyChild.Root()->GetFirstChild());
    EXPECT_EQ(onlyChild.Root()->GetFirstChild()->Next(), nullptr);
    // Blanks are dropped only when the whole run is blank. Once there is other text in the run,
    // the blanks around it belong to the data and stay.
    EXPECT_EQ(Parse("<a> x </a>").Root()->GetFirstCharData()->Data(), W(u" x "));
    // Character data keeps its line break as two characters, while the attribute value below turns
    // the same CR LF into one space.
    EXPECT_EQ(Parse("<a>a\r\nb</a>").Root()->GetFirstCharData()->Data(), W(u"a\r\nb"));
    EXPECT_EQ(Parse("<a v=\"p\r\nq\"/>").Root()->GetAttribute(u"v"), W(u"p q"));
    EXPECT_EQ(Parse("<a>]]> > x -- y</a>").Root()->GetFirstCharData()->Data(), W(u"]]> > x -- y"));
    // A control character is accepted in the middle of text. As the first thing after a tag it is
    // an error, as a row in MessagesAndLines shows.
    EXPECT_EQ(Parse("<a>x\x01y</a>").Root()->GetFirstCharData()->Data(), W(u"x\u0001y"));
    auto comment = Parse("<a><!-- a  b\r\n c --></a>");
    // Each run of white space inside a comment becomes one space: the two blanks after "a" shrink
    // to one, and so do the CR, LF and blank before "c".
    EXPECT_EQ(comment.Root()->GetFirstComment()->Data(), W(u" a b c "));
    auto pi = Parse("<?xml-stylesheet href=\"s\"?><a><?p  two  spaces?></a>");
    EXPECT_EQ(pi.document->GetFirstPI()->Target(), W(u"xml-stylesheet"));
    EXPECT_EQ(pi.document->GetFirstPI()->Data(), W(u"href=\"s\""));
    // Exactly one blank after the target is taken as the separator. Two stood there, so one is
    // left at the start of the data, and the double blank inside the data is untouched.
    EXPECT_EQ(pi.Root()->GetFirstPI()->Data(), W(u" two  spaces"));
    // An end tag without a name closes the element that is open. The strict mode refuses it, which
    // MessagesAndLines checks at its end.
    auto end = Parse("<a>x</>");
    EXPECT_EQ(end.Root()->GetFirstCharData()->Data(), W(u"x"));
}

TEST(ParserGrammar, AfterTheRootElement) {
    // Comments and processing instructions after the root are read whatever
    // white space comes before them: the writer puts them on lines of their own.
    auto spaced = Parse("<a>x</a>\r\n  <!--c-->\n<?p d?>\n");
    ASSERT_TRUE(spaced.document->HasComment());
    EXPECT_EQ(spaced.document->GetFirstComment()->Data(), W(u"c"));
    EXPECT_TRUE(spaced.document->HasPI());
    auto direct = Parse("<a>x</a><!--c--><?p d?>");
    EXPECT_TRUE(direct.document->HasComment());
    EXPECT_TRUE(direct.document->HasPI());

    // A second element is no longer dropped without a word.
    struct Case {
        const char* name;
        const char* xml;
        const char* message;
    };
    // The message for stray text depends on what comes after it. The text is reported as such when
    // markup follows, but when the input ends with it the parser reports the end of file.
    const Case cases[] = {
        {"second element", "<a/><b/>",
         "An element follows the root element: a document has one root element."},
        {"element after a comment", "<a/>\n<!--c-->\n<b>x</b>",
         "An element follows the root element: a document has one root element."},
        {"text before markup", "<a/>tail<!--c-->", "Text follows the root element."},
        {"text at the end", "<a/>tail", "Unexpected end of file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseError(c.xml).message, AnsiString(c.message));
    }
}

TEST(ParserGrammar, DocumentTypeAndItsSubset) {
    auto p = Parse("<?xml version=\"1.0\"?>\n<!doctype r SYSTEM \"r.dtd\" [\n"
                   "  <!ENTITY e \"in ] quotes\">\n  <!-- a ] comment -->\n"
                   "  <!ATTLIST r a CDATA '>'>\n  <?pi ]?>\n]>\n<r a=\"1\">&e;</r>");
    TRvDocumentType* documentType = p.document->GetDocumentType();
    ASSERT_NE(documentType, nullptr);
    EXPECT_EQ(documentType->GetName(), W(u"r"));
    EXPECT_EQ(documentType->GetSystemLiteral(), W(u"r.dtd"));
    // A "]" inside a literal, comment or processing instruction does not end
    // the subset; the declarations it holds are in force.
    ASSERT_NE(documentType->GetEntityDecl(u"e"), nullptr);
    EXPECT_NE(documentType->GetPI(u"pi"), nullptr);
    // The quoted ">" is the attribute's default value and must not end the ATTLIST declaration
    // early.
    EXPECT_EQ(documentType->GetAttDef(u"r", u"a")->GetDefaultValue(), W(u">"));
    // The document type and the root element are neighbours in the document's list, since the line
    // break between them leaves no node.
    EXPECT_EQ(documentType->Next(), p.Root());
    // The reference in the text is replaced by the entity's value from the subset, so the "]"
    // reaches the tree as plain text.
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"in ] quotes"));

    auto pub = Parse("<!DOCTYPE r PUBLIC \"-//x//y\" \"r.dtd\"><r/>");
    EXPECT_EQ(pub.document->GetDocumentType()->GetPublicLiteral(), W(u"-//x//y"));
    EXPECT_EQ(pub.document->GetDocumentType()->GetSystemLiteral(), W(u"r.dtd"));
    EXPECT_EQ(ParseError("<!DOCTYPE r OTHER \"x\"><r/>").message,
              AnsiString("Illegal occurence of \"OTHER\"."));
    // The quote is never closed, so "]>" is read as part of the literal and the input runs out. In
    // the next case an open comment takes "]>" in the same way, but it is reported with the
    // message for comments.
    EXPECT_EQ(ParseError("<!DOCTYPE r [ <!ENTITY e \"x]>").message,
              AnsiString("Unexpected end of file."));
    EXPECT_EQ(ParseError("<!DOCTYPE r [ <!-- x ]>").message,
              AnsiString("Comment does not have a matching end-tag."));
}

TEST(ParserGrammar, EntityMode) {
    TRiVEVParser parser(nullptr);
    // In mode 'e' the input is content without a root element of its own. The parser supplies an
    // element named "_root" to hold it, so the tree has the same shape as after a normal parse.
    parser.SetParserMode('e');
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("x<b>y</b>")};
    parser.Parse(&stream, document);
    TRiVEVElement* root = document->GetDocumentElement();
    EXPECT_EQ(root->TagName(), W(u"_root"));
    EXPECT_EQ(root->GetFirstCharData()->Data(), W(u"x"));
    EXPECT_EQ(root->GetFirstChild()->TagName(), W(u"b"));
    // An optional text declaration may lead; stray markup is refused.
    TStringStream declared{AnsiString("<?xml encoding=\"ISO-8859-1\"?>\xE9")};
    parser.Parse(&declared, document);
    EXPECT_EQ(document->GetDocumentElement()->GetFirstCharData()->Data(), W(u"\u00E9"));
    // The supplied root has no tags in the input, so an end tag with nothing open before it has
    // nothing to match and the parse throws.
    TStringStream stray{AnsiString("x</b>")};
    EXPECT_THROW(parser.Parse(&stray, document), ERiVEVParserError);
    // The rule is the reverse of that for a whole document: there the version is required and the
    // encoding may be missing, while here a declaration that gives just a version is refused.
    TStringStream noEncoding{AnsiString("<?xml version=\"1.0\"?>x")};
    try {
        parser.Parse(&noEncoding, document);
        FAIL();
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.Message, AnsiString("Encoding declaration required"));
    }
}

TEST(ParserGrammar, AParserParsesOneDocumentAfterAnother) {
    TRiVEVParser parser(nullptr);
    // This document is owned by the test and handed over by reference, so both parses fill the
    // same object instead of making a new one.
    TRiVEVDocument document;
    TStringStream first{AnsiString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><one/>")};
    TStringStream second{AnsiString("<two>2</two>")};
    EXPECT_TRUE(parser.Parse(&first, document));
    EXPECT_EQ(document.GetEncodingType(), UTF_8);
    EXPECT_TRUE(parser.Parse(&second, document));
    EXPECT_EQ(document.GetDocumentElement()->TagName(), W(u"two"));
    // An existing document is emptied first: no declaration, so US-ASCII.
    EXPECT_EQ(document.GetEncodingType(), US_ASCII);
    // The single node is the element "two". The version and encoding attributes that the first
    // declaration put into the list are gone as well.
    EXPECT_EQ(document.GetNodeList()->Length(), 1);
}

TEST(ParserGrammar, Files) {
    const qvtest::TempFile file("<?xml version=\"1.0\"?>\n<a>\n<b>file</b>\n</a>\n");
    TRiVEVParser parser(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    EXPECT_TRUE(parser.Parse(AnsiString(file.Path()), document));
    EXPECT_EQ(document->GetDocumentElement()->GetFirstChild()->GetFirstCharData()->Data(),
              W(u"file"));

    const qvtest::TempFile broken("<a>\n<b>\n</c>\n");
    try {
        // This overload fills the document that the earlier parse created. The exception must
        // carry the path and the line, since a caller who passed a file name has no other hint
        // where the fault lies.
        parser.Parse(AnsiString(broken.Path()), *document);
        FAIL();
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.FileName, AnsiString(broken.Path()));
        EXPECT_EQ(e.LineNumber, 3);
        EXPECT_EQ(e.Message, AnsiString("Start-tag name \"b\" does not match end-tag name \"c\""));
    }

    // A missing file touches no document.
    TRiVEVDocument kept;
    kept.SetDocumentElement(kept.CreateElement(u"kept"));
    try {
        // The file has to be opened before the document is emptied. In the other order a wrong
        // path would cost the caller the tree that is checked below.
        parser.Parse(AnsiString("/nonexistent/dir/file.xml"), kept);
        FAIL();
    } catch (EFCreateError& e) {
        EXPECT_EQ(e.Message,
                  AnsiString("Error creating file stream for /nonexistent/dir/file.xml"));
    }
    EXPECT_EQ(kept.GetDocumentElement()->TagName(), W(u"kept"));
    // A directory exists but cannot be read as a document, so it must fail while it is being
    // opened, with the same exception as a missing file.
    EXPECT_THROW(parser.Parse(AnsiString("/tmp"), kept), EFCreateError);
}

TEST(ParserGrammar, ValidationWithoutDeclarations) {
    TRiVEVParser parser(nullptr);
    parser.SetValidateDocument(true);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream plain{AnsiString("<a/>")};
    // With validation on, the result of Parse tells whether the document is valid. The input is
    // well formed, so nothing is thrown: false here means that the reasons are in Errors().
    EXPECT_FALSE(parser.Parse(&plain, document));
    TStringList messages;
    parser.Errors()->CreateMessagesList(&messages);
    ASSERT_EQ(messages.Count(), 1);
    EXPECT_EQ(messages.Strings[0], AnsiString("[XML]: Document type declaration not found."));
    TStringList nodes;
    parser.Errors()->CreateNodesList(&nodes);
    EXPECT_EQ(nodes.Strings[0], AnsiString(""));
    TStringStream declared{AnsiString("<!DOCTYPE a [<!ELEMENT a EMPTY>]><a/>")};
    EXPECT_TRUE(parser.Parse(&declared, document));
    // The list starts afresh with each parse, otherwise the message from the first document would
    // still be in it.
    EXPECT_EQ(parser.Errors()->Count(), 0);
    // A null document is an ordinary failed validation: it is recorded in the list and does not
    // throw.
    EXPECT_FALSE(parser.Validate(nullptr));
    EXPECT_EQ(parser.Errors()->Items(0)->Message, AnsiString("[XML]: The document is empty."));
    document->SetVersion(u"2.0");
    // Validate works on the tree as it stands, so a version set after the parse is noticed. Index
    // 0 holds the new message, not the one about the empty document, because the list was started
    // again.
    EXPECT_FALSE(parser.Validate(document.get()));
    EXPECT_EQ(parser.Errors()->Items(0)->Message,
              AnsiString("[XML]: Unsupported version number \"2.0\"."));
    EXPECT_EQ(parser.Errors()->Items(0)->Node, document.get());
}

TEST(ParserGrammar, PropertiesAndSupportedEncodings) {
    TRiVEVParser parser(nullptr);
    EXPECT_EQ(parser.GetParserMode(), 'd');
    EXPECT_TRUE(parser.GetFormatedOutput());
    // Opening a file never reaches the network unless asked to.
    EXPECT_FALSE(parser.GetRetrieveInternetURI());
    EXPECT_TRUE(parser.GetPublicIdResolverHost().IsEmpty());
    EXPECT_FALSE(parser.GetStandardXML());
    EXPECT_FALSE(parser.GetValidateDocument());
    // This default is why input with neither a mark nor a declaration is decoded as US-ASCII in
    // the tests above.
    EXPECT_EQ(parser.GetDefaultEncoding(), US_ASCII);
    TStringList names;
    parser.SupportedEncodings(&names);
    ASSERT_EQ(names.Count(), 13);
    EXPECT_EQ(names.Strings[0], AnsiString("ISO-8859-1"));
    EXPECT_EQ(names.Strings[12], AnsiString("UTF-16"));
}

// ---------------------------------------------------------------------------
// Errors and their lines

TEST(ParserErrors, MessagesAndLines) {
    struct TCase {
        std::string xml;
        const char* message;
        int line;
    } cases[] = {
        {"", "Unexpected end of file.", 1},
        {"  \n \n", "Unexpected end of file.", 3},
        {"<?xml version=\"1.1\"?><a/>", "Version declaration: version \"1.1\" is not supported.",
         1},
        {"<?xml version=\" \"?><a/>", "Version declaration: version number required", 1},
        {"<?xml encoding=\"UTF-8\"?><a/>", "XML declaration: version declaration required", 1},
        {"<?xml version=\"1.0\" version=\"\xff"
         "1.0\"?><a/>",
         "Attribute \"version\" appears more than once in the XML declaration.", 1},
        {"<?xml version=\"1.0\" x=\"1\"\n X=\"2\"?><a/>",
         "Attribute \"X\" appears more than once in the XML declaration.", 2},
        {"<?xml version=\"1.0\"\n encoding=\"latin1\"?><a/>",
         "Encoding 'latin1' is not supported in this version of XMLParser.", 2},
        {"<a>\n<b>\n</B>\n</a>", "Start-tag name \"b\" does not match end-tag name \"B\"", 3},
        {"<a", "Illegal occurence of \"\"", 1},
        {"<a\nx=\"1>\n</a>", "Unexpected end of file.", 3},
        {"<a x='1/>", "Unexpected end of file.", 1},
        {"<!--c--><?xml version=\"1.0\"?><a/>", "Illegal occurence of \"<?xml\"", 1},
        {"<a/>tail", "Unexpected end of file.", 1},
        {"<a/>\n\ntail\n", "Unexpected end of file.", 4},
        {"<!FOO>", "Wrong declaration: \"<!\".", 1},
        {"<!-x>", "Wrong declaration (comment?): \"<!-\".", 1},
        {"<a>\n<!-- x -- y -->\n</a>", "Comment contains wrong entry \"--\"", 2},
        {"<a><![CDATA[x\n</a>", "CDSection does not have a matching end-tag.", 2},
        {"<a><!-- x\n\n", "Comment does not have a matching end-tag.", 3},
        {"<a><?pi x", "PI does not have a matching end-tag.", 1},
        {"<a b/>", "Illegal occurence of \"/>\"", 1},
        {"<a b=c/>", "Attribute value required or incorrect", 1},
        {"<a #FOO/>", "Unsupported keyword: \"#FOO/>\".", 1},
        {"<a #x/>", "Wrong declaration: \"#\".", 1},
        {"<a>x</a", "Unexpected end of file.", 1},
        {"<a -x/>", "Illegal occurence of : \"--\".", 1},
        {"<a / >", "Illegal occurence of : \"/\".", 1},
        {"<a>]]x", "Unexpected end of file.", 1},
        {"<a b=\"1\" ]]x/>", "Illegal occurence of : \"]]\".", 1},
        {"<a><![IGNORE[x]]></a>", "Illegal occurence of \"<![IGNORE\"", 1},
        {"<a>\x01</a>", "Illegal occurence of \"\x01\"", 1},
        {"<a>\n&#1;</a>", "Illegal character reference \"&#1;\".", 2},
        {"<a>x &amp</a>", "Illegal character in the text value '&&'.", 1},
        {"<a>x & ;</a>", "Illegal (empty) reference name.", 1},
        {"<a x=\"&\"/>", "Illegal character in the attribute value '&'.", 1},
    };
    // Both checks print the input, since many rows share a message and the text alone tells which
    // one failed.
    for (const TCase& c : cases) {
        auto failure = ParseError(c.xml);
        EXPECT_EQ(failure.message, AnsiString(c.message)) << c.xml;
        EXPECT_EQ(failure.line, c.line) << c.xml;
    }
    TRiVEVParser strict(nullptr);
    strict.SetStandardXML(true);
    // The same input parses without an error when the strict mode is off.
    EXPECT_EQ(ParseError("<a>x</>", &strict).message, AnsiString("Illegal occurence of \">\""));
}

TEST(ParserErrors, LineNumbersCountEveryLineFeedOnce) {
    // Line feeds inside comments, CDATA, literals, processing instructions,
    // character data and between tags all count; a look-ahead that is read
    // and put back does not count twice.
    std::string xml = "<?xml version=\"1.0\"\n?>\n<!--\n-->\n<?p\n?>\n<a\nb=\"\n\">\n"
                      "<![CDATA[\n]]>\ntext\n<c\n/>\n<d";
    auto failure = ParseError(xml);
    // There are 14 line feeds before "<d", and counting starts at 1. A line feed counted twice
    // gives a higher number and a missed one a lower number.
    EXPECT_EQ(failure.line, 15);
    EXPECT_EQ(failure.message, AnsiString("Illegal occurence of \"\""));
}

TEST(ParserErrors, NestingIsLimited) {
    // Opens the given number of elements inside one another and closes them again, so the input is
    // well formed and depth is the sole thing that can fail.
    auto nested = [](int depth) {
        std::string xml;
        for (int i = 0; i < depth; ++i)
            xml += "<n>";
        for (int i = 0; i < depth; ++i)
            xml += "</n>";
        return xml;
    };
    // The limit itself is still allowed; one level more is refused. The pair of calls pins the
    // boundary from both sides.
    auto ok = Parse(nested(TRiVEVParser::MaxElementDepth));
    EXPECT_EQ(ok.Root()->TagName(), W(u"n"));
    auto failure = ParseError(nested(TRiVEVParser::MaxElementDepth + 1));
    EXPECT_EQ(failure.message,
              AnsiString("Elements are nested too deeply (more than 4096 levels)."));
    // Far deeper input fails the same way, without exhausting the stack.
    EXPECT_EQ(ParseError(nested(200000)).message, failure.message);
}

TEST(ParserErrors, TheTreeStaysAsFarAsItWasBuilt) {
    TRiVEVParser parser(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<a><b>1</b><c>")};
    // The input ends while "a" and "c" are still open. The exception must not take away the
    // document, which the caller's pointer has to hold by then.
    EXPECT_THROW(parser.Parse(&stream, document), ERiVEVParserError);
    ASSERT_NE(document, nullptr);
    TRiVEVElement* root = document->GetDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetFirstChild()->GetFirstCharData()->Data(), W(u"1"));
    // Children are counted from 1, so 2 is the element after "b". It is in the tree although its
    // end tag was never read, which means elements are attached when they start.
    EXPECT_EQ(root->GetChild(2)->TagName(), W(u"c"));
}

// ---------------------------------------------------------------------------
// Faults the parser guards against

TEST(ParserFaults, PercentSignsInUserTextSurvive) {
    // "%p;" and "%x;" have the form of parameter entity references, and "%d" that of a format
    // specifier. Outside a document type they are plain text, so no part of them may be expanded,
    // checked or dropped.
    auto p = Parse("<a n=\"50%Test\" m=\"100%\" k=\"5%d\" l=\"50%p;\">10%x; %y</a>");
    EXPECT_EQ(p.Root()->GetAttribute(u"n"), W(u"50%Test"));
    EXPECT_EQ(p.Root()->GetAttribute(u"m"), W(u"100%"));
    EXPECT_EQ(p.Root()->GetAttribute(u"k"), W(u"5%d"));
    EXPECT_EQ(p.Root()->GetAttribute(u"l"), W(u"50%p;"));
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"10%x; %y"));
    auto pi = Parse("<a><?p 50%Test?></a>");
    EXPECT_EQ(pi.Root()->GetFirstPI()->Data(), W(u"50%Test"));
}

TEST(ParserFaults, TextThatReadsLikeALexemeIsNoLexeme) {
    // "=" met as character data or as a literal first must not turn the "="
    // of a later attribute into text.
    auto p = Parse("<r><a>=</a><v x=\"=\"/><b x=\"1\" y = \"[\"/><c>[</c><d z=\"]\"/></r>");
    // Counting from 1, the children are "a", "v", "b", "c" and "d", so 3 is "b". By the time its
    // attributes are read, "=" has already been seen as text in "a" and as a value in "v".
    TRiVEVElement* b = p.Root()->GetChild(3);
    EXPECT_EQ(b->GetAttribute(u"x"), W(u"1"));
    EXPECT_EQ(b->GetAttribute(u"y"), W(u"["));
    EXPECT_EQ(p.Root()->GetChild(2)->GetAttribute(u"x"), W(u"="));
    EXPECT_EQ(p.Root()->GetChild(1)->GetFirstCharData()->Data(), W(u"="));
    // Here the order is turned round: "]" is first read as the end of the subset and then has to
    // be plain text in the element.
    auto doctype = Parse("<!DOCTYPE r [ ]><r>]</r>");
    EXPECT_EQ(doctype.Root()->GetFirstCharData()->Data(), W(u"]"));
}

TEST(SymbolTable, LookupIgnoresCaseAndFindsTheFirst) {
    TSymTab table;
    // Both spellings are stored as separate entries although lookups treat them as equal. The
    // exact spelling of a name would be lost if the second one were merged into the first.
    int upper = table.Insert(u"NAME", tkName);
    int lower = table.Insert(u"name", tkName);
    EXPECT_NE(upper, lower);
    // A handle combines the bucket, which is its remainder by 256, with the position inside that
    // bucket. Two entries of one bucket therefore differ by a multiple of 256.
    EXPECT_EQ(upper % 256, lower % 256); // one bucket
    // "Name" matches both entries when case is ignored, and the one inserted first is returned.
    EXPECT_EQ(table.Lookup(u"Name"), upper);
    // The entries so far are names, and LookupLexeme does not count those as matches. This is what
    // keeps text that looks like markup apart from the markup itself.
    EXPECT_EQ(table.LookupLexeme(u"Name"), -1);
    int lexeme = table.Insert(u"<!DOCTYPE", tkDocType);
    EXPECT_EQ(table.LookupLexeme(u"<!doctype"), lexeme);
    EXPECT_EQ(table.GetToken(lexeme), tkDocType);
    EXPECT_EQ(table.GetLexem(lower), W(u"name"));
    EXPECT_EQ(WideString(table.GetLexemPtr(upper)), W(u"NAME"));
    EXPECT_EQ(table.Lookup(u"missing"), -1);
    // -1 is the answer of a failed lookup, so it can be passed on as a handle and gives a null
    // pointer.
    EXPECT_EQ(table.GetLexemPtr(-1), nullptr);
    // Lookup searches one bucket, so it can ignore case only if the hash does so too.
    EXPECT_EQ(TSymTab::Hash(u"abc"), TSymTab::Hash(u"ABC"));
}

// Buckets are made on their first entry: a search or a handle that names a
// bucket holding nothing yet finds nothing, before and after other entries.
TEST(SymbolTable, BucketsWithoutEntriesAnswerNothing) {
    TSymTab table;
    // The hash serves as a handle here: it names position 0 of its bucket, which is where the
    // first entry will go. Adding 256 names position 1 of the same bucket.
    const int unused = TSymTab::Hash(u"abc");
    EXPECT_EQ(table.Lookup(u"abc"), -1);
    EXPECT_EQ(table.LookupLexeme(u"abc"), -1);
    EXPECT_EQ(table.GetToken(unused), 0);
    EXPECT_EQ(table.GetLexemPtr(unused + 256), nullptr);
    const int other = table.Insert(u"x", tkName);
    // If "x" shared the bucket of "abc", the checks below would no longer be about a bucket
    // without entries, so the test stops here in that case.
    ASSERT_NE(other % 256, unused);
    EXPECT_EQ(table.Lookup(u"abc"), -1);
    EXPECT_EQ(table.GetToken(unused), 0);
    EXPECT_EQ(table.Insert(u"ABC", tkName), unused);
    EXPECT_EQ(table.Lookup(u"abc"), unused);
    // The bucket now exists but holds one entry. Position 1 is past its end and must give 0, just
    // as a bucket without entries does.
    EXPECT_EQ(table.GetToken(unused + 256), 0);
}

TEST(ParserLexer, MarkupLexemes) {
    // "<!doctype" is the DOCTYPE keyword written in lower case.
    auto p = Parse("<!doctype a><a/>");
    EXPECT_NE(p.document->GetDocumentType(), nullptr);
    EXPECT_EQ(ParseError("<!doctype a").message, AnsiString("Unexpected end of file."));
    // "<?xml-..." is a processing instruction; "<?xml " the declaration.
    EXPECT_EQ(Parse("<?xml-x d?><a/>").document->GetFirstPI()->Target(), W(u"xml-x"));
}

TEST(ParserGrammar, InvalidUtf8NeverTakesTheMarkupAfterIt) {
    // A Latin-1 sharp s in a file declared UTF-8, once before a letter and
    // once right before the end tag.
    auto p = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Stra\xDF"
                   "e<b>\xDF</b></a>");
    // 0xDF has the form of the first byte of a two-byte UTF-8 sequence, but neither "e" nor "<"
    // can continue one. Only the bad byte is replaced and the next one is read again as a
    // character of its own. Otherwise "</b>" would lose its "<".
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"Stra_e"));
    EXPECT_EQ(p.Root()->GetFirstChild()->GetFirstCharData()->Data(), W(u"_"));
    // The byte occurs twice in the input but is listed once: the list tells which characters were
    // invalid, not how often they came.
    EXPECT_EQ(InvCharsToString(p.parser->GetInvalidChars()), AnsiString("(0x00DF)"));
}

// ---------------------------------------------------------------------------
// Element filter

// The filter is asked as each element below the document element ends, with
// its attributes and content already read; what it refuses leaves the tree
// with its subtree, and the parse goes on in the right parent.
TEST(ParserElementFilter, RefusedElementsLeaveTheTreeAsTheyEnd) {
    TRiVEVParser parser(nullptr);
    std::vector<std::u16string> asked;
    parser.SetElementFilter([&](const TRiVEVElement& element) {
        // The name is copied because a refused element is no longer in the tree when the list is
        // compared.
        asked.push_back(element.TagName().u16());
        // Refuses every "drop" without attributes, whatever it holds.
        return !(element.TagName() == W(u"drop")) || element.HasAttribute();
    });
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<root><drop/><keep><drop><deep/>text</drop></keep>"
                                    "<drop id=\"1\"/><keep/></root>")};
    parser.Parse(&stream, document);

    TRiVEVElement* root = document->GetDocumentElement();
    ASSERT_NE(root, nullptr);
    // An element ends after its children, so "deep" is asked about before the "drop" around it. It
    // is accepted itself, yet it leaves the tree together with its parent.
    const std::vector<std::u16string> order = {u"drop", u"deep", u"drop",
                                               u"keep", u"drop", u"keep"};
    EXPECT_EQ(asked, order) << "each element once, at its end; never the document element";
    TRiVEVElement* first = root->GetFirstChild();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TagName(), W(u"keep"));
    EXPECT_FALSE(first->HasChild()) << "the refused child went with its own children";
    TRiVEVElement* second = first->NextSibling();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->TagName(), W(u"drop"));
    EXPECT_EQ(second->GetAttribute(u"id"), W(u"1")) << "kept: the filter saw its attribute";
    ASSERT_NE(second->NextSibling(), nullptr);
    EXPECT_EQ(second->NextSibling()->TagName(), W(u"keep"));
    // Four "keep" and "drop" elements stood directly under the root. One was refused, so the list
    // must end after the third, with its links closed over the gap.
    EXPECT_EQ(second->NextSibling()->NextSibling(), nullptr);

    // Without a filter every element stays.
    auto plain = xmltest::Parse("<root><drop/><keep/></root>");
    ASSERT_NE(plain.Root()->GetFirstChild(), nullptr);
    EXPECT_EQ(plain.Root()->GetFirstChild()->TagName(), W(u"drop"));
}

// The node filter is asked for each attribute as it is read and for each
// comment and processing instruction inside an element as it ends, with the
// element they belong to; what it refuses never enters the tree, and text
// on both sides of refused markup becomes one node. Markup outside the
// document element is never asked about.
TEST(ParserNodeFilter, RefusedNodesNeverEnterTheTree) {
    TRiVEVParser parser(nullptr);
    std::vector<std::pair<uint8_t, std::u16string>> asked;
    parser.SetNodeFilter([&](const TRiVEVNode& node, const TRiVEVElement& element) {
        asked.emplace_back(node.GetType(), element.TagName().u16());
        // Accepts attributes with a name other than "drop" and refuses the rest, including all
        // comments and processing instructions it is asked about.
        return node.GetType() == ATTRIBUTE_NODE && !(node.GetName() == W(u"drop"));
    });
    // The element filter is set as well, so that a refused element can stand between two pieces of
    // text just like a refused comment.
    parser.SetElementFilter(
        [](const TRiVEVElement& element) { return !(element.TagName() == W(u"gone")); });
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{
        AnsiString("<?xml version=\"1.0\"?><!--before--><root keep=\"1\" drop=\"2\">"
                   "<!--c--><a>1<!--c-->2<?pi data?>3<gone/>4</a><?pi?></root>"
                   "<!--after-->")};
    parser.Parse(&stream, document);

    // The version in the declaration and the comments before and after the root do not appear. The
    // refused attribute does, since the filter must see a node to refuse it.
    const std::vector<std::pair<uint8_t, std::u16string>> order = {
        {ATTRIBUTE_NODE, u"root"},
        {ATTRIBUTE_NODE, u"root"},
        {COMMENT_NODE, u"root"},
        {COMMENT_NODE, u"a"},
        {PROCESSING_INSTRUCTION_NODE, u"a"},
        {PROCESSING_INSTRUCTION_NODE, u"root"}};
    EXPECT_EQ(asked, order);
    TRiVEVElement* root = document->GetDocumentElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetAttribute(u"keep"), W(u"1"));
    EXPECT_EQ(root->GetAttributeNode(u"drop"), nullptr);
    EXPECT_FALSE(root->HasComment());
    EXPECT_FALSE(root->HasPI());
    TRiVEVElement* a = root->GetFirstChild();
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->HasComment() || a->HasPI() || a->HasChild());
    ASSERT_NE(a->GetFirstCharData(), nullptr);
    // The pieces "1", "2", "3" and "4" were parted by a comment, a processing instruction and the
    // refused element "gone". Leaving those out must not leave neighbouring text nodes behind.
    EXPECT_EQ(a->GetFirstCharData()->Data(), W(u"1234")) << "one text node across refused markup";
    EXPECT_EQ(a->GetFirstCharData()->Next(), nullptr);
    EXPECT_EQ(document->GetFirstComment()->Data(), W(u"before")) << "outside the document element";

    // A refused attribute is still read and checked.
    parser.SetNodeFilter([](const TRiVEVNode&, const TRiVEVElement&) { return false; });
    // "b" and "B" are the same name because case is ignored. The first was refused and is not in
    // the tree, so the check for repeated names cannot rely on the attributes the element holds.
    const auto repeated = xmltest::ParseError("<r b=\"1\" B=\"2\"/>", &parser);
    EXPECT_NE(repeated.message.std_str().find("more than once"), std::string::npos)
        << repeated.message.std_str();
}
