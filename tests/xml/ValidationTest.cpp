// Validation against the document type: every message from a small
// document, collected rather than raised, and nothing when validation is off.

#include "XmlTestSupport.h"

#include <vector>

namespace {

// Holds copies of what the checks need, since parser, errors and tree are gone once Validate
// returns. The two vectors run in parallel: entry i of nodeTypes belongs to message i, and 0
// stands for an error without a node.
struct TValidated {
    bool result = false;
    std::vector<std::string> messages;
    std::vector<uint8_t> nodeTypes;
};

TValidated Validate(const std::string& xml, bool validate = true) {
    TRiVEVParser parser(nullptr);
    // The switch has to be set before Parse, which validates as part of its run and returns false
    // when messages were collected.
    parser.SetValidateDocument(validate);
    // Declared after the parser, the document is destroyed before it.
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString(xml)};
    TValidated out;
    out.result = parser.Parse(&stream, document);
    for (int i = 0; i < parser.Errors()->Count(); ++i) {
        TRvError* error = parser.Errors()->Items(i);
        // Text and type are copied while the error and its node still exist; a stored pointer
        // would dangle after the return.
        out.messages.push_back(error->Message.std_str());
        out.nodeTypes.push_back(error->Node ? error->Node->GetType() : 0);
    }
    return out;
}

} // namespace

// Runs each small document twice, with validation and without. The documents are all well formed,
// so whatever is reported stems from the comparison with the declarations, and switching
// validation off must silence it.
TEST(Validation, EachMessageFromASmallDocument) {
    struct Case {
        const char* name;
        const char* xml;
        // The messages in the order they are reported, compared as a whole: a missing, additional
        // or reordered one fails the case. An empty list stands for a valid document.
        std::vector<std::string> messages;
    };
    // Some faults bring several messages. An ID value used twice is reported once for each holder,
    // and an IDREF of "1" is both no name and a reference to no ID. Others are merged: text and a
    // comment inside an EMPTY element give one message, and of "x y" just y is missing, so the
    // IDREFS value is reported once. In the mixed case c is declared but not listed for a, which
    // yields one message on a and one on c. In the notation case the value gif is fine; the
    // complaint concerns png, which appears merely in the attribute's declaration.
    const Case cases[] = {
        {"valid document", "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY>]><a><b/><b/></a>", {}},
        {"root name and undeclared root",
         "<!DOCTYPE a [<!ELEMENT a ANY>]><b/>",
         {"[DTD]: Root name \"a\" in declaration does not match root name \"b\" in document.",
          "[Element \"b\"]: Element is not declared."}},
        {"element declared twice",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT a EMPTY>]><a/>",
         {"[DTD]: Element \"a\" is declared more than once.",
          "[DTD]: Element \"a\" is declared more than once."}},
        {"unparsed entity without notation",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ENTITY p SYSTEM \"p.gif\" NDATA gif>]><a/>",
         {"[Unparsed entity declaration: \"p\"]: Notation name \"gif\" is not declared."}},
        {"content in an EMPTY element",
         "<!DOCTYPE a [<!ELEMENT a EMPTY>]><a>x<!--c--></a>",
         {"[Element \"a\"]: Element declared as EMPTY can not have a content."}},
        {"mixed content",
         "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b)*><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]>"
         "<a>x<b/><?p?><c/></a>",
         {"[Element \"a\"]: Element declared as MIXED has improper content.",
          "[Element \"c\"]: Element is not declared as a child of \"a\"."}},
        {"children with text and a wrong sequence",
         "<!DOCTYPE a [<!ELEMENT a (b,c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>]><a>x<c/><b/></a>",
         {"[Element \"a\"]: Element declared as CHILDREN has improper content.",
          "[Element \"a\"]: Content of the element does not match its declaration."}},
        {"required and undeclared attributes",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a r CDATA #REQUIRED s CDATA #REQUIRED>]>"
         "<a t=\"1\"/>",
         {"[Element: \"a\" Attribute: \"r\"]: Element does not contain #REQUIRED attribute.",
          "[Element: \"a\" Attribute: \"s\"]: Element does not contain #REQUIRED attribute.",
          "[Element: \"a\" Attribute: \"t\"]: Attribute is not declared."}},
        {"fixed value differs",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a f CDATA #FIXED \"x\">]><a f=\"y\"/>",
         {"[Element: \"a\" Attribute: \"f\" Value: \"y\"]: Attribute's value doesn't match the "
          "default value \"x\"."}},
        {"ID value twice",
         "<!DOCTYPE a [<!ELEMENT a (b*)><!ELEMENT b EMPTY><!ATTLIST b i ID #IMPLIED>]>"
         "<a><b i=\"x\"/><b i=\"x\"/></a>",
         {"[Element: \"b\" Attribute: \"i\" Value: \"x\"]: Attribute's value of type ID appears "
          "more than once.",
          "[Element: \"b\" Attribute: \"i\" Value: \"x\"]: Attribute's value of type ID appears "
          "more than once."}},
        {"ID not a name, two IDs, ID with a default",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED j ID \"k\">]><a i=\"1x\" "
         "j=\"k\"/>",
         {"[Element: \"a\" Attribute: \"i\" Value: \"1x\"]: Attribute's value doesn't match NAME "
          "production .",
          "[Element: \"a\"]: Element has more than one attribute of type ID.",
          "[Element: \"a\" Attribute: \"j\"]: An ID attribute must have a declared default of "
          "#IMPLIED or #REQUIRED."}},
        {"IDREFS naming one missing ID",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a i ID #IMPLIED r IDREFS #IMPLIED>]>"
         "<a i=\"x\" r=\"x y\"/>",
         {"[Element: \"a\" Attribute: \"r\" Value: \"x y\"]: The value of an IDREF Attribute "
          "matches the value of a nonexisting ID attribute."}},
        {"IDREF and IDREFS not names",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a r IDREF #IMPLIED s IDREFS #IMPLIED>]>"
         "<a r=\"1\" s=\"2\"/>",
         {"[Element: \"a\" Attribute: \"r\" Value: \"1\"]: Attribute's value doesn't match NAME "
          "production .",
          "[Element: \"a\" Attribute: \"r\" Value: \"1\"]: The value of an IDREF Attribute "
          "matches the value of a nonexisting ID attribute.",
          "[Element: \"a\" Attribute: \"s\" Value: \"2\"]: Attribute value doesn't match NAMES "
          "production .",
          "[Element: \"a\" Attribute: \"s\" Value: \"2\"]: The value of an IDREF Attribute "
          "matches the value of a nonexisting ID attribute."}},
        {"ENTITY and ENTITIES",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION gif SYSTEM \"v\">"
         "<!ENTITY p SYSTEM \"p.gif\" NDATA gif><!ENTITY t \"text\">"
         "<!ATTLIST a e ENTITY #IMPLIED s ENTITIES #IMPLIED>]><a e=\"t\" s=\"p 2\"/>",
         {"[Element: \"a\" Attribute: \"e\" Value: \"t\"]: The value of an ENTITY Attribute "
          "matches a nonexisting unparsed entity.",
          "[Element: \"a\" Attribute: \"s\" Value: \"p 2\"]: Attribute's value doesn't match "
          "NAMES production .",
          "[Element: \"a\" Attribute: \"s\" Value: \"p 2\"]: The value of an ENTITY Attribute "
          "matches a nonexisting unparsed entity."}},
        {"name tokens",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a t NMTOKEN #IMPLIED u NMTOKENS #IMPLIED>]>"
         "<a t=\"a b\" u=\"x ?\"/>",
         {"[Element: \"a\" Attribute: \"t\" Value: \"a b\"]: Attribute's value doesn't match "
          "NMTOKEN production .",
          "[Element: \"a\" Attribute: \"u\" Value: \"x ?\"]: Attribute's value doesn't match "
          "TOKENS production ."}},
        {"enumeration compared exactly",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a t (r|g) \"r\">]><a t=\"R\"/>",
         {"[Element: \"a\" Attribute: \"t\" Value: \"R\"]: Improper value of an enumerated "
          "attribute."}},
        {"notation type",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!NOTATION gif SYSTEM \"v\">"
         "<!ATTLIST a n NOTATION (gif|png) #IMPLIED>]><a n=\"gif\"/>",
         {"[DTD]: Notation name \"png\" is not declared."}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, as the line number is the same for all of them.
        SCOPED_TRACE(c.name);
        TValidated v = Validate(c.xml);
        EXPECT_EQ(v.messages, c.messages);
        // The result must agree with the list: true exactly when no message was expected.
        EXPECT_EQ(v.result, c.messages.empty());
        // Without validation the same document parses without a word.
        TValidated off = Validate(c.xml, false);
        // The reference, ID and notation faults above have to pass here too, because none of them
        // stops the parser from building a tree.
        EXPECT_TRUE(off.result);
        EXPECT_TRUE(off.messages.empty());
    }
}

TEST(Validation, ErrorsNameTheNodesOfTheTree) {
    // Shows the order of the walk: first the content of a, then its attribute, then the child b.
    // The attribute is present, so #REQUIRED is met and the value x is the sole complaint about
    // it.
    TValidated v = Validate("<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a t (r|g) #REQUIRED>]>"
                            "<a t=\"x\"><b/></a>");
    // An assertion, not an expectation, since the lines below index three entries.
    ASSERT_EQ(v.messages.size(), 3u);
    EXPECT_EQ(v.nodeTypes[0], ELEMENT_NODE);   // EMPTY with content
    EXPECT_EQ(v.nodeTypes[1], ATTRIBUTE_NODE); // improper enumerated value
    EXPECT_EQ(v.nodeTypes[2], ELEMENT_NODE);   // b not declared

    // Reading an external declaration makes the document not standalone;
    // declared standalone afterwards, each external entity is reported.
    TRiVEVParser parser(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<!DOCTYPE a [<!ELEMENT a EMPTY><!ENTITY x SYSTEM "
                                    "\"missing-x.ent\"><!ENTITY y \"in\">]><a/>")};
    // The external entity x is declared but never referenced in the document, and the parse
    // succeeds. Its declaration alone is enough to clear the standalone flag checked next.
    ASSERT_TRUE(parser.Parse(&stream, document));
    EXPECT_FALSE(document->GetStandalone());
    // Contradicts the declarations on purpose. Of the two entities just x is external, so one
    // error is expected; y has its text in the declaration and does not count.
    document->SetStandalone(true);
    // Validate works on the finished tree without a new parse, which is how a change made after
    // parsing gets checked. Its messages go to the same error list of the parser.
    EXPECT_FALSE(parser.Validate(document.get()));
    ASSERT_EQ(parser.Errors()->Count(), 1);
    EXPECT_EQ(parser.Errors()->Items(0)->Message,
              AnsiString("[XML]: Wrong document standalone declaration."));
    // Compares the pointers, so the error must refer to the very node in this tree, not to a copy.
    // That works while the document is alive, which is why this part does not go through the
    // helper above.
    EXPECT_EQ(parser.Errors()->Items(0)->Node, document->GetAttributeNode(u"standalone"));
}
