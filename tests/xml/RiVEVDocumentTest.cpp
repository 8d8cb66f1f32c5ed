// The document, its declaration attributes, factories and search.

#include "XmlTestSupport.h"

using xmltest::Parse;
using xmltest::W;

// Builds documents by hand or through Parse and checks what the document keeps about itself and
// its nodes. The XML declaration lives as attributes at the head of the document's own node list,
// so setting the encoding or standalone flag changes that list as well as the getters. Factories
// hand back owned nodes that join the tree when a setter takes them over. A parser is linked from
// outside, and either side may be destroyed first. TakeNext and Find then walk the finished tree,
// declaration attributes included. Expected failures are caught by type and compared by code or
// full message.
TEST(Document, NewDocument) {
    TRiVEVDocument document;
    TRiVEVNode* head = document.GetNodeList()->GetFirst();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetName(), W(u"version"));
    EXPECT_EQ(head->GetValue(), W(u"1.0"));
    EXPECT_EQ(head->Next(), nullptr);
    EXPECT_TRUE(static_cast<TRiVEVAttr*>(head)->StandardAttribute());
    EXPECT_EQ(document.GetDocumentElement(), nullptr);
    EXPECT_FALSE(document.GetStandalone());
    // The type can be read with no parser attached, while reading the encoding name in this state
    // raises, as WithoutParser shows.
    EXPECT_EQ(document.GetEncodingType(), UTF_8);
    EXPECT_EQ(document.GetByteOrder(), boBigEndian);
    EXPECT_EQ(document.GetWriteMode(), wmStandard);
    EXPECT_EQ(document.GetOwnerDocument(), &document);
    EXPECT_EQ(document.GetType(), DOCUMENT_NODE);
    EXPECT_EQ(document.GetVersion(), AnsiString("1.0"));
}

TEST(Document, WithoutParser) {
    TRiVEVDocument document;
    try {
        document.GetParser();
        // FAIL returns from the test function instead of throwing, so the handler below cannot
        // swallow it.
        FAIL();
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.Message, AnsiString("XMLParser component not assigned to XMLDocument. Use "
                                        "TRiVEVDocument.AssignParser method"));
    }
    EXPECT_THROW(document.GetEncoding(), ERiVEVParserError);
}

TEST(Document, EncodingDeclaration) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    // With no encoding attribute in the list yet, the name still reads US-ASCII once a parser is
    // linked; without one the same call raises.
    EXPECT_EQ(document.GetEncoding(), W(u"US-ASCII"));
    document.SetEncoding(u"iso-8859-1");
    EXPECT_EQ(document.GetEncodingType(), i8859_1);
    TRiVEVNode* version = document.GetNodeList()->GetFirst();
    // Encoding must follow version directly, since XML fixes the order version, encoding,
    // standalone.
    ASSERT_NE(version->Next(), nullptr);
    EXPECT_EQ(version->Next()->GetName(), W(u"encoding"));
    EXPECT_EQ(version->Next()->GetValue(), W(u"iso-8859-1"));
    document.SetStandalone(false);
    document.SetEncoding(u"UTF-8");
    EXPECT_EQ(document.GetEncodingType(), UTF_8);
    EXPECT_EQ(document.GetEncoding(), W(u"UTF-8"));
    // Three entries are version, encoding and standalone. Setting standalone to false still adds
    // its attribute, and the second SetEncoding changed the existing attribute in place; a fresh
    // one would make four.
    EXPECT_EQ(document.GetNodeList()->Length(), 3);
    EXPECT_EQ(document.GetNodeList()->GetLast()->GetName(), W(u"standalone"));
    try {
        document.SetEncoding(u"EBCDIC");
        FAIL();
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.Message,
                  AnsiString("Encoding 'EBCDIC' is not supported in this version of XMLParser."));
    }
    // The refused name leaves a mixed state: the type has already become n_sup, while the declared
    // text keeps the last accepted name.
    EXPECT_EQ(document.GetEncodingType(), n_sup);
    EXPECT_EQ(document.GetEncoding(), W(u"UTF-8"));
    // An unsupported default is not stored as such; the parser falls back to US_ASCII.
    parser.SetDefEncoding(n_sup);
    EXPECT_EQ(parser.GetDefaultEncoding(), US_ASCII);
}

TEST(Document, ClearReturnsToTheEmptyState) {
    auto p = Parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><x/></r>");
    p.document->Clear();
    // The parsed document was UTF-8, so this value shows that Clear resets the type along with the
    // nodes.
    EXPECT_EQ(p.document->GetEncodingType(), US_ASCII);
    EXPECT_EQ(p.document->GetNodeList()->GetFirst()->GetName(), W(u"version"));
    EXPECT_EQ(p.document->GetNodeList()->GetFirst()->Next(), nullptr);
    EXPECT_EQ(p.document->GetDocumentElement(), nullptr);
}

TEST(Document, RootAndDocumentType) {
    TRiVEVDocument document;
    document.SetDocumentElement(document.CreateElement(u"r"));
    try {
        document.SetDocumentElement(document.CreateElement(u"s"));
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INVALID_CHARACTER_ERR);
        EXPECT_EQ(e.Message,
                  AnsiString("TRiVEVDocument.setDocumentElement: DocumentElement alredy exists"));
    }
    auto documentType = std::make_unique<TRvDocumentType>(u"r", &document);
    // The setter gets a raw pointer while the smart pointer still owns the node, so an exception
    // here would not leak it. Ownership is released on the next line, once the document has taken
    // the node.
    document.SetDocumentType(documentType.get());
    TRvDocumentType* placed = documentType.release();
    EXPECT_EQ(document.GetDocumentType(), placed);
    // The document type goes in front of the root although it was set later, as the XML prolog
    // requires.
    EXPECT_EQ(placed->Next(), document.GetDocumentElement());
}

TEST(Document, DomImplementationFeatures) {
    TRiVEVDocument document;
    TDOMImplementation* dom = document.DomImplementation();
    // An empty version asks for the feature in whatever version; a given one has to match.
    EXPECT_TRUE(dom->HasFeature(u"xml", u""));
    EXPECT_TRUE(dom->HasFeature(u"Core", u"1.0"));
    EXPECT_FALSE(dom->HasFeature(u"XML", u"2.0"));
    EXPECT_FALSE(dom->HasFeature(u"HTML", u"1.0"));
}

TEST(Document, Factories) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    // Each factory treats its text differently: text nodes escape markup, CDATA sections keep it
    // literally, and comments resolve references, so &amp; becomes a plain ampersand. Attribute
    // values turn a tab into a space.
    EXPECT_EQ(document.CreateTextNode(u"a<b")->Data(), W(u"a&lt;b"));
    EXPECT_EQ(document.CreateCDATASection(u"<x>&amp;")->Data(), W(u"<x>&amp;"));
    EXPECT_EQ(document.CreateComment(u"a &amp; b")->Data(), W(u"a & b"));
    EXPECT_EQ(document.CreateComment(u"a < b")->Data(), W(u"a < b"));
    EXPECT_EQ(document.CreateAttribute(u"a", u"x\ty")->Value(), W(u"x y"));
    EXPECT_EQ(document.CreateEntityReference(u"e")->GetDestType(), dkUndeclared);
    EXPECT_EQ(document.CreateDocumentFragment()->GetType(), DOCUMENT_FRAGMENT_NODE);
    auto pi = document.CreateProcessingInstruction(u"xml-stylesheet", u"href='s'");
    EXPECT_EQ(pi->Data(), W(u"href='s'"));
    // XML reserves the target xml, and a name may not start with a digit; both raise the same
    // error.
    for (const char16_t* target : {u"xml", u"1pi"}) {
        try {
            document.CreateProcessingInstruction(target, u"");
            FAIL();
        } catch (ERvDOMException& e) {
            EXPECT_EQ(e.Code, INVALID_CHARACTER_ERR);
            EXPECT_EQ(e.Message, AnsiString("TRiVEVDocument.createProcessingInstruction: invalid "
                                            "character for name"));
        }
    }
}

TEST(Document, ParserLinkIsClearedWhenEitherSideGoes) {
    TRiVEVDocument document;
    {
        TRiVEVParser parser(nullptr);
        document.AssignParser(&parser);
        EXPECT_EQ(document.GetParser(), &parser);
    }
    // LinkedParser answers null where GetParser would raise, so it can be used to test for the
    // link.
    EXPECT_EQ(document.LinkedParser(), nullptr);
    TRiVEVParser parser(nullptr);
    {
        TRiVEVDocument temporary;
        temporary.AssignParser(&parser);
    }
    // The parser no longer knows the destroyed document; destroying it later
    // touches nothing.
    document.AssignParser(&parser);
    EXPECT_EQ(document.GetParser(), &parser);
}

TEST(Document, TakeNextWalksDocumentOrder) {
    auto p = Parse("<?xml version=\"1.0\"?><a x=\"1\"><b>t</b><c/></a>");
    std::vector<uint8_t> types;
    std::vector<WideString> names;
    // Starting from the document itself yields its first inner node; the document is not part of
    // the sequence.
    for (TRiVEVNode* n = p.document->TakeNext(p.document.get()); n; n = p.document->TakeNext(n)) {
        types.push_back(n->GetType());
        names.push_back(n->GetName());
    }
    // The sequence is version, a, x, b, the text t, c: attributes come before child nodes, and a
    // subtree is finished before the next sibling.
    EXPECT_EQ(types, (std::vector<uint8_t>{ATTRIBUTE_NODE, ELEMENT_NODE, ATTRIBUTE_NODE,
                                           ELEMENT_NODE, TEXT_NODE, ELEMENT_NODE}));
    EXPECT_EQ(names.back(), W(u"c"));
    EXPECT_EQ(p.document->TakeNext(nullptr), nullptr);
}

TEST(Document, Find) {
    auto p = Parse("<a><b k=\"Needle\">haystack</b><Needle/></a>");
    TRiVEVDocument& d = *p.document;
    // A null start node searches from the beginning. Without foCaseSensitive needle matches the
    // value Needle, and with it the same search finds nothing.
    TRiVEVNode* byValue = d.Find(u"needle", nullptr, foCompareValues);
    ASSERT_NE(byValue, nullptr);
    EXPECT_EQ(byValue->GetType(), ATTRIBUTE_NODE);
    EXPECT_EQ(d.Find(u"needle", nullptr, foCompareValues | foCaseSensitive), nullptr);
    // A part of the text is enough, so stack matches haystack until foWholeText is added.
    EXPECT_EQ(d.Find(u"stack", nullptr, foCompareValues)->GetType(), TEXT_NODE);
    EXPECT_EQ(d.Find(u"stack", nullptr, foCompareValues | foWholeText), nullptr);
    // Elements are compared only when asked for, but their children always.
    EXPECT_EQ(d.Find(u"Needle", nullptr, foCompareNames | foCaseSensitive), nullptr);
    TRiVEVNode* element = d.Find(u"Needle", nullptr, foCompareNames | foElements);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetType(), ELEMENT_NODE);
    // The given start node is itself excluded, so passing the last hit continues the search behind
    // it.
    EXPECT_EQ(d.Find(u"Needle", element, foCompareNames | foElements), nullptr);
    // The sought text comes first; the third argument asks for a whole match and the fourth for
    // case sensitivity.
    EXPECT_TRUE(TRiVEVDocument::TextCompare(u"ab", u"xaby", false, true));
    EXPECT_FALSE(TRiVEVDocument::TextCompare(u"AB", u"xaby", false, true));
    EXPECT_TRUE(TRiVEVDocument::TextCompare(u"AB", u"ab", true, false));
}
