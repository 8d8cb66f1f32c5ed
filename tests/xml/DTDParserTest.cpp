// The document-type model and its parsers: declarations read into the model,
// entities expanded and defaults applied in the tree, the declarations
// written and read back, and the content-model matcher.

#include "XmlTestSupport.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using xmltest::Parse;
using xmltest::ParseError;
using xmltest::W;
using xmltest::Written;

namespace {

// Tests the document-type model from both sides: what declarations leave in TRvDocumentType and
// what they do to the parsed tree. Most tests parse a short document given as text, then look up
// declarations by name or read the elements. Failures are compared by message, and limits are
// crossed with generated input. External subsets are files in a temporary folder, named by path in
// the DOCTYPE. The content-model matcher is run last without a parser, on models built from text.
// Particle steps along a group's child list and gives null when the index is past its end, so
// callers must ask for particles that exist.
TRvContentModel* Particle(TRvContentModel* group, int index) {
    TRiVEVNode* n = group->GetChildList()->GetFirst();
    for (int i = 0; n && i < index; ++i)
        n = n->Next();
    return static_cast<TRvContentModel*>(n);
}

} // namespace

TEST(DTDParser, ElementAndAttributeListDeclarations) {
    auto p = Parse("<!DOCTYPE r [<!ELEMENT r (a,b?)><!ATTLIST r id ID #REQUIRED>]><r id=\"x\"/>");
    TRvDocumentType* dt = p.document->GetDocumentType();
    TRvElementDecl* r = dt->GetElementDecl(u"r");
    ASSERT_NE(r, nullptr);
    TRvContentModel* model = r->GetContentModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetKind(), cmChildren);
    // The delimiter belongs to the group and the occurrence to each particle: in (a,b?) the group
    // has the comma and occurs once, while b alone is optional.
    EXPECT_EQ(model->GetDelimiter(), u',');
    EXPECT_EQ(model->GetOccurrence(), occOnce);
    EXPECT_EQ(Particle(model, 0)->GetName(), W(u"a"));
    EXPECT_EQ(Particle(model, 0)->GetOccurrence(), occOnce);
    EXPECT_EQ(Particle(model, 1)->GetName(), W(u"b"));
    EXPECT_EQ(Particle(model, 1)->GetOccurrence(), occOptional);
    TRvAttDef* id = dt->GetAttDef(u"r", u"id");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->GetAttType(), atID);
    EXPECT_EQ(id->GetDefaultCode(), adRequired);
    // The list was declared for "r" and is found as "R": lookups by element name ignore case. A
    // definition's parent is the list that holds it.
    EXPECT_EQ(id->GetParent(), dt->GetAttListDecl(u"R"));
    // The attribute in the tree takes its type from the declaration, not from how it is written in
    // the tag.
    EXPECT_EQ(p.Root()->GetAttributeNode(u"id")->GetAttrType(), atID);

    // The keyword of g is in lower case and must be read as well.
    auto mixed = Parse("<!DOCTYPE e [<!ELEMENT e (#PCDATA|a|b)*><!ELEMENT f EMPTY>"
                       "<!element g ANY><!ELEMENT h (#PCDATA)>]><e/>");
    dt = mixed.document->GetDocumentType();
    TRvContentModel* e = dt->GetElementDecl(u"e")->GetContentModel();
    EXPECT_EQ(e->GetKind(), cmMixed);
    // #PCDATA sets the kind of the model and is no particle, so index 0 is already a.
    EXPECT_EQ(Particle(e, 0)->GetName(), W(u"a"));
    EXPECT_EQ(Particle(e, 1)->GetName(), W(u"b"));
    EXPECT_EQ(dt->GetElementDecl(u"f")->GetContentModel()->GetKind(), cmEmpty);
    EXPECT_EQ(dt->GetElementDecl(u"g")->GetContentModel()->GetKind(), cmAny);
    // (#PCDATA) alone, without names or a star, is a mixed model too.
    EXPECT_EQ(dt->GetElementDecl(u"h")->GetContentModel()->GetKind(), cmMixed);

    auto types = Parse("<!DOCTYPE r [<!ATTLIST r a CDATA \"v\" a ID #IMPLIED\n"
                       " n NOTATION (x|y) #IMPLIED c (1|b2) '1' f NMTOKENS #FIXED 'k l'>]><r/>");
    dt = types.document->GetDocumentType();
    TRvAttDef* a = dt->GetAttDef(u"r", u"a");
    EXPECT_EQ(a->GetAttType(), atCDATA);
    EXPECT_EQ(a->GetDefaultCode(), adValue);
    EXPECT_EQ(a->GetDefaultValue(), W(u"v"));
    // The list has five definitions, but a is there twice and the second is dropped, which leaves
    // a, n, c and f.
    EXPECT_EQ(dt->GetAttListDecl(u"r")->GetAttList()->Length(), 4);
    EXPECT_EQ(dt->GetAttDef(u"r", u"n")->GetAttType(), atNOTATION);
    EXPECT_TRUE(dt->GetAttDef(u"r", u"n")->GetEnumeration()->Contains(u"y"));
    EXPECT_EQ(dt->GetAttDef(u"r", u"c")->GetAttType(), atEnumeration);
    // Enumeration values are name tokens, which unlike names may begin with a digit.
    EXPECT_TRUE(dt->GetAttDef(u"r", u"c")->GetEnumeration()->Contains(u"1"));
    EXPECT_EQ(dt->GetAttDef(u"r", u"f")->GetDefaultCode(), adFixed);
    EXPECT_EQ(dt->GetAttDef(u"r", u"f")->GetDefaultValue(), W(u"k l"));
}

TEST(DTDParser, ErrorsOfDeclarations) {
    struct Case {
        const char* name;
        const char* subset;
        const char* message;
    };
    // Each subset is put into a document that has no other error. The messages are compared whole,
    // so their spelling and closing full stops are part of what the parser must keep.
    const Case cases[] = {
        {"separators mixed in a group", "<!ELEMENT e (a|b,c)>", "Illegal occurence of \",\""},
        {"unknown attribute type", "<!ATTLIST r a FOO #IMPLIED>",
         "Unknown attribute type: \"FOO\"."},
        {"missing default", "<!ATTLIST r a CDATA>", "Attribute defaults required or incorrect."},
        {"unknown keyword", "<!ATTLIST r a CDATA #DEFAULT>", "Unsupported keyword: \"#DEFAULT\"."},
        {"bad external identifier", "<!ENTITY e OTHER 'x'>", "Illegal occurence of \"OTHER\"."},
        {"undeclared parameter entity", "<!ELEMENT e %m;>",
         "Can't retrieve parameter entity value. Entity \"m\" is not declared."},
        {"parameter reference not closed", "<!ENTITY % m '(a)'><!ELEMENT e %m>",
         "Entity reference does not have closing semicolon."},
        {"text in the subset", "<!ELEMENT e ANY> junk", "Illegal occurence of \"junk\""},
        {"unterminated declaration", "<!ELEMENT e (a", "Unexpected end of file."},
        {"unterminated comment", "<!-- x", "Comment does not have a matching end-tag."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = std::string("<!DOCTYPE r [") + c.subset + "]><r/>";
        EXPECT_EQ(ParseError(xml).message, AnsiString(c.message));
    }
    // A name twice in a mixed model is an error of the tree.
    TRiVEVParser parser(nullptr);
    // This error comes as ERvDOMException and carries a code, so the test parses and catches it
    // directly to check both the code and the message.
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<!DOCTYPE r [<!ELEMENT e (#PCDATA|a|a)*>]><r/>")};
    try {
        parser.Parse(&stream, document);
        ADD_FAILURE() << "no error";
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, DUPLICATE_MIXED_CONTENT_ERR);
        EXPECT_EQ(e.Message,
                  AnsiString("Duplicate typesdeclaration is not allowed in mixed content."));
    }
    // Errors carry the document's line.
    auto failure = ParseError("<!DOCTYPE r [\n<!ELEMENT a ANY>\n<!ATTLIST r a FOO #IMPLIED>]><r/>");
    // Lines count from 1, and two line breaks precede the faulty list.
    EXPECT_EQ(failure.line, 3);
}

TEST(DTDParser, FirstDeclarationBindsAndRepeatedDefinitionsAreDropped) {
    auto p = Parse("<!DOCTYPE r [<!ENTITY e \"a\"><!ENTITY e \"b\">"
                   "<!ATTLIST r a CDATA \"v\" a ID #IMPLIED><!ATTLIST r a NMTOKEN 'w' b CDATA 'x'>"
                   "]><r>&e;</r>");
    TRvDocumentType* dt = p.document->GetDocumentType();
    // Declared as "e" and found as "E": entity lookup ignores case as well.
    TRvCustomEntityDecl* e = dt->GetEntityDecl(u"E");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetValue(), W(u"a"));
    int entities = 0;
    // Counting the nodes shows that the second declaration is not kept in the tree either, which
    // the lookup by name alone would not reveal.
    for (TRiVEVNode* n = dt->GetFirstNode(); n; n = n->Next())
        entities += n->GetType() == ENTITY_NODE ? 1 : 0;
    EXPECT_EQ(entities, 1);
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"a"));
    TRvAttDef* a = dt->GetAttDef(u"r", u"a");
    // Two later definitions try to change a: the ID in the same list and the NMTOKEN with default
    // 'w' in the second list. Neither may touch the type or the default of the first.
    EXPECT_EQ(a->GetAttType(), atCDATA);
    EXPECT_EQ(a->GetDefaultValue(), W(u"v"));
    // The second list for r adds what the first lacked.
    EXPECT_EQ(dt->GetAttDef(u"r", u"b")->GetDefaultValue(), W(u"x"));
}

TEST(DTDParser, EntitiesExpandAndDefaultsApply) {
    auto p = Parse("<!DOCTYPE r [\n"
                   "  <!ENTITY co \"Quarvel  Labs\">\n"
                   "  <!ENTITY gt2 \"x&gt;y\">\n"
                   "  <!ENTITY e \"<b>x</b>\">\n"
                   "  <!ATTLIST r unit CDATA \"dB\" kind (a|b) #FIXED \"a\" note CDATA #IMPLIED>\n"
                   "]>\n<r name=\"&co; v1\" unit=\"V\">1&e;2 &co;</r>");
    TRiVEVElement* r = p.Root();
    // The entity's value has two spaces between its words, and the expanded attribute has one, so
    // white space is collapsed after the expansion too.
    EXPECT_EQ(r->GetAttribute(u"name"), W(u"Quarvel Labs v1"));
    // A value in the tag beats the default; defaults fill what it lacks.
    EXPECT_EQ(r->GetAttribute(u"unit"), W(u"V"));
    EXPECT_EQ(r->GetAttribute(u"kind"), W(u"a"));
    // An #IMPLIED attribute has no value to apply, so no node is made for it. A null node tells
    // that apart from an attribute with an empty value.
    EXPECT_EQ(r->GetAttributeNode(u"note"), nullptr);
    // The text on both sides of the element from &e; is joined into one node: "1", then "2 " and
    // the value of co, again with a single space.
    EXPECT_EQ(r->GetFirstCharData()->Data(), W(u"12 Quarvel Labs"));
    // The entity's value holds markup, and its use in content makes a real element of it.
    TRiVEVElement* b = r->GetFirstChild();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->TagName(), W(u"b"));
    EXPECT_EQ(b->GetFirstCharData()->Data(), W(u"x"));
    // An undeclared reference in an entity value stays as written.
    EXPECT_EQ(p.document->GetDocumentType()->GetEntityDecl(u"gt2")->GetValue(), W(u"x&gt;y"));

    // Parameter entities may stand for parts of declarations and for whole
    // declarations.
    auto pe = Parse("<!DOCTYPE r [<!ENTITY % m \"(a|b)*\"><!ENTITY % decls "
                    "'<!ENTITY x \"1\"><!ATTLIST r t CDATA \"d\">'>"
                    "<!ELEMENT r %m;>%decls;]><r>&x;</r>");
    TRvDocumentType* dt = pe.document->GetDocumentType();
    // The reference stood for the whole content model, and the model reads as if it had been
    // written in place.
    EXPECT_EQ(dt->GetElementDecl(u"r")->GetContentModel()->ToString(), AnsiString("(a|b)*"));
    // Parameter entities have a lookup of their own, apart from GetEntityDecl for general ones.
    EXPECT_NE(dt->GetPReference(u"decls"), nullptr);
    // Both x and the default of t were declared inside the value of decls, so these two checks
    // show that the replaced text was read as declarations.
    EXPECT_EQ(pe.Root()->GetFirstCharData()->Data(), W(u"1"));
    EXPECT_EQ(pe.Root()->GetAttribute(u"t"), W(u"d"));
}

TEST(DTDParser, EntitiesThatReferToThemselvesAreErrors) {
    struct Case {
        const char* name;
        const char* xml;
        const char* message;
    };
    // In the second case a leads to b and b back to a. The error names a, the entity whose
    // expansion was already under way when it was met again.
    const Case cases[] = {
        {"directly", "<!DOCTYPE r [<!ENTITY a \"x&a;\">]><r>&a;</r>",
         "Entity \"a\" refers to itself."},
        {"through another", "<!DOCTYPE r [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]><r>&a;</r>",
         "Entity \"a\" refers to itself."},
        {"in an attribute value", "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r v=\"&a;\"/>",
         "Entity \"a\" refers to itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseError(c.xml).message, AnsiString(c.message));
    }
    // Fan-out without a cycle stops at the expansion limit, not by memory.
    std::string bomb = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxxxxxxxx\">";
    // Each level refers four times to the one below, so a11 stands for 16 * 4^11 = 67,108,864
    // characters from a document of little more than a dozen short declarations.
    for (int i = 1; i < 12; ++i)
        bomb += "<!ENTITY a" + std::to_string(i) + " \"" + std::string("&a") +
                std::to_string(i - 1) + ";" + "&a" + std::to_string(i - 1) + ";&a" +
                std::to_string(i - 1) + ";&a" + std::to_string(i - 1) + ";\">";
    bomb += "]><r>&a11;</r>";
    // Pos counts from 1 and gives 0 when the text is not found, so this asks whether the message
    // contains the word.
    EXPECT_NE(ParseError(bomb).message.Pos("exceeds"), 0);
    // The same with parameter entities, whose values take in the values they
    // refer to when they are declared.
    std::string parameters = "<!DOCTYPE r [<!ENTITY % p0 \"xxxxxxxxxxxxxxxx\">";
    // The growth is the same fourfold one, but nothing in the body refers to p11: the declarations
    // alone must reach the limit.
    for (int i = 1; i < 12; ++i) {
        std::string ref = "%p" + std::to_string(i - 1) + ";";
        parameters += "<!ENTITY % p" + std::to_string(i) + " \"" + ref + ref + ref + ref + "\">";
    }
    parameters += "]><r/>";
    EXPECT_NE(ParseError(parameters).message.Pos("exceeds"), 0);
    // And a long default value on many elements.
    std::string defaults =
        "<!DOCTYPE r [<!ATTLIST e a CDATA \"" + std::string(100000, 'x') + "\">]><r>";
    // 200 elements with a default of 100,000 characters would take 20,000,000 characters of
    // copies. No entity is involved, so this covers the count for defaults alone.
    for (int i = 0; i < 200; ++i)
        defaults += "<e/>";
    defaults += "</r>";
    EXPECT_NE(ParseError(defaults).message.Pos("exceeds"), 0);
}

// Every default an element takes becomes an attribute node of its own, so
// the copies count against the parse's expansion limit whatever their size:
// many declared defaults, empty ones included, on many empty elements stop
// with the limit's error, and the nodes made until then take no more memory
// than the limit's own units do.
TEST(DTDParser, DefaultAttributesCountAgainstTheExpansionLimit) {
    constexpr int kDefinitions = 1000;
    // Enough elements to pass the limit even at one unit for each name and
    // value.
    const long elements = MaxEntityExpansionUnits / (kDefinitions * 6L) + 1;
    for (const char* value : {"", "x"}) {
        SCOPED_TRACE(std::string("default \"") + value + "\"");
        std::string xml = "<!DOCTYPE r [<!ATTLIST e";
        // The names run from a1000 to a1999 and so have five characters each. With the one
        // character of "x" that makes the 6 units by which the element count above is worked out.
        for (int i = 0; i < kDefinitions; ++i)
            xml += " a" + std::to_string(1000 + i) + " CDATA \"" + value + "\"";
        xml += ">]><r>";
        for (long i = 0; i < elements; ++i)
            xml += "<e/>";
        xml += "</r>";

        TRiVEVParser parser(nullptr);
        long ended = 0;
        // Counts the elements completed before the error, which is the only way to see how far the
        // parse came, as no document is returned.
        parser.SetElementFilter([&ended](const TRiVEVElement&) {
            ++ended;
            return true;
        });
        EXPECT_EQ(ParseError(xml, &parser).message,
                  AnsiString::Format(
                      "Expansion of attribute defaults and entities exceeds %ld characters.",
                      MaxEntityExpansionUnits));
        // If the limit were checked just once at the end, all elements would be counted here.
        EXPECT_LT(ended, elements);
        // One is added for the element being filled when the limit was met. Each element takes
        // kDefinitions attribute nodes, so the product is the most memory those nodes can have
        // used.
        const double nodeBytes = (ended + 1.0) * kDefinitions * sizeof(TRiVEVAttr);
        EXPECT_LE(nodeBytes, MaxEntityExpansionUnits * double(sizeof(char16_t)));
    }
    // A few defaults on a few elements are all applied.
    std::string few = "<!DOCTYPE r [<!ATTLIST e a CDATA \"\" b CDATA #FIXED \"f\">]><r>";
    for (int i = 0; i < 100; ++i)
        few += "<e/>";
    auto p = Parse(few + "<e a=\"given\"/></r>");
    int elementsSeen = 0;
    for (TRiVEVElement* e = p.Root()->GetFirstChild(); e; e = e->NextSibling()) {
        ++elementsSeen;
        // An empty default must still make a node. GetAttribute would return an empty text in
        // either case, so the node itself is asked for.
        ASSERT_NE(e->GetAttributeNode(u"a"), nullptr);
        EXPECT_EQ(e->GetAttribute(u"b"), W(u"f"));
    }
    // The 100 empty elements and the one that gives a itself.
    EXPECT_EQ(elementsSeen, 101);
    EXPECT_EQ(p.Root()->GetFirstChild()->GetAttribute(u"a"), W(u""));
    TRiVEVElement* last = p.Root()->GetFirstChild();
    // The element with its own value was written last, so the walk goes to the end of the
    // siblings.
    while (last->NextSibling())
        last = last->NextSibling();
    EXPECT_EQ(last->GetAttribute(u"a"), W(u"given"));
}

// Defaults apply in the order of their definitions, those between definitions
// without a default included; a name the tag gives in any case keeps the
// tag's value; and the copies after the first share the definition's name
// instead of a copy of their own.
TEST(DTDParser, DefaultsBetweenDefinitionsWithoutOneApplyInOrder) {
    auto p = Parse("<!DOCTYPE r [<!ATTLIST e i1 CDATA #IMPLIED b CDATA \"1\" c CDATA \"2\""
                   " q CDATA #REQUIRED f CDATA #FIXED \"3\" i2 CDATA #IMPLIED h CDATA \"4\">"
                   "]><r><e C=\"x\"/><e/><e h=\"y\" I1=\"z\"/></r>");
    // Attributes from the tag come first, as written, and the defaults follow in the order of
    // their definitions. For C="x" that gives C, b, f, h: the definition of c is passed over
    // because the tag's name matches it without regard to case, and i1 and q have nothing to
    // apply.
    const struct {
        const char* name;
        std::vector<std::pair<std::u16string, std::u16string>> attributes;
    } kCases[] = {
        {"tag gives c in another case", {{u"C", u"x"}, {u"b", u"1"}, {u"f", u"3"}, {u"h", u"4"}}},
        {"tag gives nothing", {{u"b", u"1"}, {u"c", u"2"}, {u"f", u"3"}, {u"h", u"4"}}},
        {"tag gives the last default and an implied one",
         {{u"h", u"y"}, {u"I1", u"z"}, {u"b", u"1"}, {u"c", u"2"}, {u"f", u"3"}}},
    };
    TRvAttListDecl* list = p.document->GetDocumentType()->GetAttListDecl(u"e");
    ASSERT_NE(list, nullptr);
    TRiVEVElement* e = p.Root()->GetFirstChild();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(e, nullptr);
        std::vector<std::pair<std::u16string, std::u16string>> seen;
        for (TRiVEVNode* n = e->GetNodeList()->GetFirst(); n; n = n->Next()) {
            // The node list of an element holds its content along with its attributes, so other
            // kinds of node are passed over.
            if (n->GetType() != ATTRIBUTE_NODE)
                continue;
            seen.emplace_back(n->GetName().u16(), n->GetValue().u16());
        }
        EXPECT_EQ(seen, c.attributes);
        // The cases stand in the order of the elements, so both advance together.
        e = e->NextSibling();
    }
    // In the second element, the defaults the first applied share the
    // definition's name; c, which the first element gave itself, is the
    // first copy and has its name checked as a new one.
    std::vector<std::pair<std::u16string, bool>> sharing;
    for (TRiVEVNode* n = p.Root()->GetFirstChild()->NextSibling()->GetNodeList()->GetFirst(); n;
         n = n->Next()) {
        TRvAttDef* definition = list->GetAtt(n->GetName());
        ASSERT_NE(definition, nullptr);
        sharing.emplace_back(n->GetName().u16(),
                             n->GetSharedName().SharesBodyWith(definition->GetSharedName()));
    }
    const std::vector<std::pair<std::u16string, bool>> expected = {
        {u"b", true}, {u"c", false}, {u"f", true}, {u"h", true}};
    EXPECT_EQ(sharing, expected);
}

// A definition keeps its default text, type and enumeration apart: setting
// one leaves the others, in the definition and in its clone.
TEST(DTDParser, AttributeDefinitionPartsAreKeptApart) {
    // The document serves only as the owner that the definitions built below by hand require.
    auto p = Parse("<r/>");
    TRiVEVDocument* document = p.document.get();
    TRvAttDef plain(u"a", document);
    EXPECT_EQ(plain.GetDefaultValue(), W(u""));
    EXPECT_EQ(plain.GetEnumeration(), nullptr);
    EXPECT_EQ(plain.GetAttType(), atCDATA);
    EXPECT_EQ(plain.GetDefaultCode(), adImplied);

    TRvAttDef def(u"a", atEnumeration, u"x", adValue, document);
    // A definition made with an enumerated type has its list from the start, ready to be filled.
    ASSERT_NE(def.GetEnumeration(), nullptr);
    def.GetEnumeration()->AddElement(u"x");
    EXPECT_EQ(def.GetDefaultValue(), W(u"x"));
    // An empty default is a value like others and must not take the enumeration with it.
    def.SetDefaultValue(u"");
    EXPECT_EQ(def.GetDefaultValue(), W(u""));
    EXPECT_TRUE(def.GetEnumeration()->Contains(u"x"));
    def.SetDefaultValue(u"y");
    // CDATA has no enumeration, so changing the type drops the list, while the default "y" set
    // just before stays.
    def.SetAttType(atCDATA);
    EXPECT_EQ(def.GetEnumeration(), nullptr);
    EXPECT_EQ(def.GetDefaultValue(), W(u"y"));
    // Changing back to a type with an enumeration makes a list again and still leaves the default
    // alone.
    def.SetAttType(atNOTATION);
    ASSERT_NE(def.GetEnumeration(), nullptr);
    EXPECT_EQ(def.GetDefaultValue(), W(u"y"));

    auto clone = def.CloneNode();
    auto* copy = static_cast<TRvAttDef*>(clone.get());
    EXPECT_EQ(copy->GetDefaultValue(), W(u"y"));
    EXPECT_EQ(copy->GetAttType(), atNOTATION);
    EXPECT_EQ(copy->GetDefaultCode(), adValue);
    // Changed after the clone was taken: if the two shared their default text, the copy would now
    // read "z".
    def.SetDefaultValue(u"z");
    EXPECT_EQ(copy->GetDefaultValue(), W(u"y"));
}

// The definitions of one element are found by name without regard to case,
// also among very many, and also those appended to the list directly.
TEST(DTDParser, AttributeDefinitionsAreFoundByName) {
    constexpr int kDefinitions = 20000;
    std::string xml = "<!DOCTYPE r [<!ATTLIST r";
    for (int i = 0; i < kDefinitions; ++i)
        xml += " a" + std::to_string(i) + " CDATA #IMPLIED";
    // Repeated in another case: dropped, the first binds.
    xml += " A7 NMTOKEN #IMPLIED>]><r/>";
    auto p = Parse(xml);
    TRvAttListDecl* list = p.document->GetDocumentType()->GetAttListDecl(u"r");
    ASSERT_NE(list, nullptr);
    // The repeated A7 is not counted, although it differs from a7 in case and type.
    EXPECT_EQ(list->GetAttList()->Length(), kDefinitions);
    // The first, the middle and the last definition, and 7, the one repeated as NMTOKEN, which
    // must still be CDATA. Each is asked for in upper case and must come back under its declared
    // lower-case name.
    for (int i : {0, 7, kDefinitions / 2, kDefinitions - 1}) {
        const std::string name = "A" + std::to_string(i);
        TRvAttDef* definition = list->GetAtt(WideString(name.c_str()));
        ASSERT_NE(definition, nullptr) << name;
        EXPECT_EQ(definition->GetName(), WideString(("a" + std::to_string(i)).c_str()));
        EXPECT_EQ(definition->GetAttType(), atCDATA);
    }
    EXPECT_EQ(list->GetAtt(u"a" + WideString(std::to_string(kDefinitions).c_str())), nullptr);

    // This goes past AddAtt, so whatever GetAtt uses to find names quickly must also notice a
    // definition added to the list itself.
    list->GetAttList()->AppendChild(
        std::make_unique<TRvAttDef>(u"late", atCDATA, u"v", adValue, p.document.get()));
    ASSERT_NE(list->GetAtt(u"LATE"), nullptr);
    EXPECT_EQ(list->GetAtt(u"LATE")->GetDefaultValue(), W(u"v"));
    std::unique_ptr<TRvAttDef> again =
        std::make_unique<TRvAttDef>(u"Late", atCDATA, u"w", adValue, p.document.get());
    // "Late" differs from "late" only in case and is refused. A refused definition stays with the
    // caller, so the pointer must not have been emptied.
    EXPECT_FALSE(list->AddAtt(again));
    EXPECT_NE(again, nullptr);
}

// Conditional sections of an external subset and of external parameter
// entities: the declarations of an INCLUDE section count, an IGNORE section
// is skipped with the sections nested in it, and reading goes on after both.
TEST(DTDParser, ConditionalSectionsOfExternalText) {
    qvtest::TempFolder dir;
    const std::string subset = dir.File("sections.dtd");
    // The first section is read because draft stands for INCLUDE. The IGNORE section in it
    // contains an INCLUDE of its own, whose end must not be taken for the end of the ignored text:
    // otherwise bogus would be declared. The reference to the undeclared entity there must not be
    // resolved either. The section chosen by final is skipped whole, and the last two declarations
    // show that reading goes on.
    ASSERT_TRUE(qvtest::WriteFile(subset, "<!ENTITY % draft 'INCLUDE'>\n"
                                          "<!ENTITY % final 'IGNORE'>\n"
                                          "<![%draft;[\n"
                                          "  <!ELEMENT r (a, b?)>\n"
                                          "  <![ IGNORE [ <!ELEMENT a (#PCDATA)> <![INCLUDE[ ]]>\n"
                                          "    <!ELEMENT bogus %undeclared; ]]>\n"
                                          "  <![INCLUDE[ <!ELEMENT a EMPTY> ]]>\n"
                                          "]]>\n"
                                          "<![%final;[\n"
                                          "  <!ELEMENT r (b)>\n"
                                          "  <!ATTLIST r x CDATA #REQUIRED>\n"
                                          "]]>\n"
                                          "<!ELEMENT b EMPTY>\n"
                                          "<!ATTLIST a v CDATA 'd'>\n"));
    TRiVEVParser parser(nullptr);
    // With validation on, the body is checked against the model that the sections leave, so the
    // empty error list below also says that r may hold a alone.
    parser.SetValidateDocument(true);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString("<!DOCTYPE r SYSTEM \"" + subset + "\"><r><a/></r>")};
    EXPECT_TRUE(parser.Parse(&stream, document));
    for (int i = 0; i < parser.Errors()->Count(); ++i)
        ADD_FAILURE() << parser.Errors()->Items(i)->Message.c_str();
    TRvDocumentType* dt = document->GetDocumentType();
    EXPECT_EQ(dt->GetElementDecl(u"r")->GetContentModel()->ToString(), AnsiString("(a,b?)"));
    // The ignored section declares a as (#PCDATA) before the included one declares it EMPTY. As
    // the first declaration binds, EMPTY shows that the ignored one was not read.
    EXPECT_EQ(dt->GetElementDecl(u"a")->GetContentModel()->GetKind(), cmEmpty);
    EXPECT_EQ(dt->GetElementDecl(u"bogus"), nullptr);
    EXPECT_EQ(dt->GetAttDef(u"r", u"x"), nullptr);
    // The list for a is the last declaration of the file, so this default proves that the subset
    // was read to its end.
    EXPECT_EQ(document->GetDocumentElement()->GetFirstChild()->GetAttribute(u"v"), W(u"d"));

    // An external parameter entity may hold sections also when the internal
    // subset refers to it; the internal subset itself may not.
    const std::string entity = dir.File("sections.ent");
    ASSERT_TRUE(qvtest::WriteFile(entity, "<![IGNORE[<!ENTITY e 'ignored'>]]>"
                                          "<![INCLUDE[<!ENTITY e 'included'>]]>"));
    auto viaEntity = Parse("<!DOCTYPE r [<!ENTITY % s SYSTEM \"" + entity + "\">%s;]><r>&e;</r>");
    // The ignored declaration comes first in the file and would bind if it were read.
    EXPECT_EQ(viaEntity.Root()->GetFirstCharData()->Data(), W(u"included"));
    EXPECT_EQ(ParseError("<!DOCTYPE r [<![INCLUDE[<!ELEMENT r ANY>]]>]><r/>").message,
              AnsiString("Illegal occurence of \"<![INCLUDE[\""));

    // Sections nest as deeply as content-model groups.
    const int deepest = TDTDParser::MaxContentModelDepth;
    std::string nested;
    // Exactly the permitted number of levels, with the declaration in the innermost; the table
    // below goes one further.
    for (int i = 0; i < deepest; ++i)
        nested += "<![INCLUDE[";
    nested += "<!ENTITY deep 'reached'>";
    for (int i = 0; i < deepest; ++i)
        nested += "]]>";
    ASSERT_TRUE(qvtest::WriteFile(subset, nested));
    EXPECT_EQ(Parse("<!DOCTYPE r SYSTEM \"" + subset + "\"><r>&deep;</r>")
                  .Root()
                  ->GetFirstCharData()
                  ->Data(),
              W(u"reached"));

    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string tooDeep = "Conditional sections are nested too deeply (more than " +
                                std::to_string(deepest) + " levels).";
    const char* unterminated = "Conditional section does not have a matching end-tag.";
    std::string includes;
    std::string ignores = "<![INCLUDE[<![IGNORE[";
    // The bound is inclusive here, which opens deepest + 1 sections, one too many.
    for (int i = 0; i <= deepest; ++i)
        includes += "<![INCLUDE[";
    // In ignored text a bare "<![" opens a level, whatever follows it. With the INCLUDE and the
    // IGNORE in front, this makes deepest + 2 levels.
    for (int i = 0; i < deepest; ++i)
        ignores += "<![";
    // The table keeps pointers into tooDeep, so that string has to live as long as the cases are
    // used.
    const Case cases[] = {
        {"unterminated INCLUDE", "<![INCLUDE[<!ELEMENT r ANY>", unterminated},
        {"unterminated INCLUDE with a nested one closed", "<![INCLUDE[<![INCLUDE[]]>",
         unterminated},
        {"unterminated IGNORE", "<![IGNORE[<![IGNORE[]]>", unterminated},
        {"INCLUDE too deep", includes, tooDeep.c_str()},
        {"IGNORE too deep", ignores, tooDeep.c_str()},
        {"unknown keyword", "<![MAYBE[]]>",
         "Conditional section keyword must be INCLUDE or IGNORE, not \"MAYBE\"."},
        {"no bracket after the keyword", "<![INCLUDE <!ELEMENT r ANY>]]>",
         "Illegal occurence of \"<!ELEMENT\""},
        {"text inside INCLUDE", "<![INCLUDE[ text ]]>", "Illegal occurence of \"text\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is written anew for each case, so a case must be parsed before the next
        // one replaces its text.
        ASSERT_TRUE(qvtest::WriteFile(subset, c.text));
        EXPECT_EQ(ParseError("<!DOCTYPE r SYSTEM \"" + subset + "\"><r/>").message,
                  AnsiString(c.message));
    }
}

// The internal subset is read before the external one: parameter entities it
// declares choose the external subset's conditional sections, and its
// declarations bind before the external subset's of the same name.
TEST(DTDParser, InternalSubsetComesBeforeTheExternalOne) {
    qvtest::TempFolder dir;
    struct Case {
        const char* name;
        const char* internal;
        const char* external;
        const char* body;
        const char* text;
    };
    // In the first three cases the external subset cannot be read without e, which the internal
    // subset alone declares. In the last, both declare g, and the text "inside" tells which one
    // was read first.
    const Case cases[] = {
        {"INCLUDE chosen inside", "<!ENTITY % e 'INCLUDE'>", "<![ %e; [<!ELEMENT doc EMPTY>]]>",
         "<doc></doc>", ""},
        {"IGNORE chosen inside", "<!ENTITY % e 'IGNORE'>",
         "<![ %e; [<!ELEMENT doc ANY>]]><!ELEMENT doc EMPTY>", "<doc/>", ""},
        {"nested sections chosen inside", "<!ENTITY % e 'INCLUDE'>",
         "<![%e;[<![%e;[<!ELEMENT doc (#PCDATA)>]]>]]>", "<doc>x</doc>", "x"},
        {"internal declaration binds first", "<!ENTITY g 'inside'><!ELEMENT doc (#PCDATA)>",
         "<!ENTITY g 'outside'>", "<doc>&g;</doc>", "inside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string subset = dir.File("subset.dtd");
        ASSERT_TRUE(qvtest::WriteFile(subset, c.external));
        TRiVEVParser parser(nullptr);
        // Validation checks the body against the declaration of doc that was chosen, and its
        // errors are reported one by one below.
        parser.SetValidateDocument(true);
        std::unique_ptr<TRiVEVDocument> document;
        TStringStream stream{
            AnsiString("<!DOCTYPE doc SYSTEM \"" + subset + "\" [" + c.internal + "]>" + c.body)};
        EXPECT_TRUE(parser.Parse(&stream, document));
        for (int i = 0; i < parser.Errors()->Count(); ++i)
            ADD_FAILURE() << parser.Errors()->Items(i)->Message.c_str();
        TRvDocumentType* dt = document->GetDocumentType();
        ASSERT_NE(dt->GetElementDecl(u"doc"), nullptr);
        const auto* data = document->GetDocumentElement()->GetFirstCharData();
        // An element without text has no character data node, which counts as the empty text the
        // first two cases expect.
        EXPECT_EQ(data ? data->Data() : W(u""), WideString(AnsiToWide(c.text)));
    }
    // A parameter entity the external subset declares is not yet known to
    // the internal one.
    const std::string subset = dir.File("late.dtd");
    // The reverse of the cases above: the internal subset uses %late; before the file that
    // declares it has been read, so the reference fails.
    ASSERT_TRUE(qvtest::WriteFile(subset, "<!ENTITY % late '<!ELEMENT doc EMPTY>'>"));
    EXPECT_NE(ParseError("<!DOCTYPE doc SYSTEM \"" + subset + "\" [%late;]><doc/>")
                  .message.Pos("not declared"),
              0);
}

TEST(DTDParser, ParameterTextKeepsTheDocumentsEncoding) {
    // The entity's text was decoded with the document's decoder and is read
    // on as it was decoded, not re-read as US-ASCII.
    auto p = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                   "<!DOCTYPE r [<!ENTITY % t \"<!ENTITY e '\xE9t\xE9'>\">%t;]><r>&e;</r>");
    // In ISO-8859-1 the single byte E9 is this letter. It passes through two declarations, the
    // parameter entity's value and the entity declared within it, before it reaches the text.
    EXPECT_EQ(p.Root()->GetFirstCharData()->Data(), W(u"\u00E9t\u00E9"));
    // Decoding the bytes a second time would leave its trace here, even if the text came out
    // right.
    EXPECT_TRUE(p.parser->GetInvalidChars().IsEmpty());
}

TEST(DTDParser, DeclarationsWriteAndReadBackTheSameModel) {
    // One of each kind of declaration, with a comment and a processing instruction, so that the
    // writer has to handle them all.
    const char* subset = "<!ELEMENT r (a,(b|c)+,d?)>"
                         "<!ELEMENT a (#PCDATA|x|y)*>"
                         "<!ELEMENT b EMPTY>"
                         "<!ELEMENT c ANY>"
                         "<!ATTLIST r id ID #REQUIRED t (on|off) \"on\" n NOTATION (gif) #IMPLIED"
                         " f CDATA #FIXED 'a\"b' k NMTOKENS #IMPLIED>"
                         "<!ENTITY e \"50% &amp; more\">"
                         "<!ENTITY % p \"(a)\">"
                         "<!ENTITY pic SYSTEM \"pic.gif\" NDATA gif>"
                         "<!NOTATION gif SYSTEM \"viewer\">"
                         "<!NOTATION png PUBLIC \"-//png\">"
                         "<!-- note -->"
                         "<?app data?>";
    auto first = Parse(std::string("<!DOCTYPE r [") + subset + "]><r id=\"i\">&e;</r>");
    // The value keeps "&amp;" as written, and it becomes "&" only here, where the entity is used.
    EXPECT_EQ(first.Root()->GetFirstCharData()->Data(), W(u"50% & more"));
    std::string written = Written(*first.document);
    EXPECT_NE(written.find("<!ELEMENT r (a,(b|c)+,d?)>\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("<!ELEMENT a (#PCDATA|x|y)*>\r\n"), std::string::npos);
    EXPECT_NE(written.find("<!ELEMENT b  EMPTY>\r\n"), std::string::npos);
    EXPECT_NE(written.find("<!ATTLIST r\r\n             id ID #REQUIRED\r\n"), std::string::npos);
    // The writer puts a space after each value of an enumeration, so the written form differs from
    // the source although the model is the same.
    EXPECT_NE(written.find(" t (on |off ) \"on\""), std::string::npos);
    // The value contains a double quote, so it has to be written between single ones.
    EXPECT_NE(written.find(" f CDATA #FIXED 'a\"b'"), std::string::npos);
    // A bare percent sign in an entity value would start a parameter reference when read back, so
    // it is written as a character reference.
    EXPECT_NE(written.find("<!ENTITY e \"50&#37; &amp; more\">\r\n"), std::string::npos);
    EXPECT_NE(written.find("<!ENTITY pic SYSTEM \"pic.gif\"\r\n             NDATA gif>"),
              std::string::npos);
    EXPECT_NE(written.find("<!NOTATION png\r\n             PUBLIC \"-//png\">"), std::string::npos);
    // Read back, the model writes the same text again.
    auto second = Parse(written);
    // The first text differs from the source in spacing and quoting, so the comparison is between
    // two written forms: whatever the writer or the parser lost on the way would show as a
    // difference.
    EXPECT_EQ(Written(*second.document), written);
    TRvDocumentType* dt = second.document->GetDocumentType();
    // A reference in an entity value is resolved where the entity is used.
    EXPECT_EQ(dt->GetEntityDecl(u"e")->GetValue(), W(u"50% &amp; more"));
    EXPECT_EQ(dt->GetAttDef(u"r", u"f")->GetDefaultValue(), W(u"a\"b"));
    EXPECT_EQ(dt->GetElementDecl(u"r")->GetContentModel()->ToString(), AnsiString("(a,(b|c)+,d?)"));
}

TEST(ContentModel, MatchingIsGreedyAndBounded) {
    TRiVEVDocument document;
    struct Case {
        const char* name;
        const char16_t* model;
        const char16_t* children; // one letter per child element
        bool matches;
    };
    // In (a*,a) the starred particle takes the single a and gives nothing back, so the second
    // finds none and the match fails, where a backtracking matcher would succeed. In ((a?)*)* a
    // round can match without taking a child, so the repetition has to end when a round makes no
    // progress.
    const Case cases[] = {
        {"sequence", u"(a,b)", u"ab", true},
        {"sequence missing its end", u"(a,b)", u"a", false},
        {"child left over", u"(a,b)", u"abc", false},
        {"no backtracking", u"(a*,a)", u"a", false},
        {"choice repeated", u"(a|b)+", u"abba", true},
        {"one or more needs one", u"(a+)", u"", false},
        {"optional group", u"(a,(b,c)?)", u"a", true},
        {"nested repetition", u"((a|b)*,(a|b)*)*", u"abab", true},
        {"empty-matching group repeated", u"((a?)*)*", u"", true},
        {"names without regard to case", u"(A,b)", u"ab", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = TRvContentModel::Create(c.model, &document);
        std::vector<std::unique_ptr<TRiVEVElement>> owned;
        std::vector<TRiVEVElement*> children;
        // Every letter becomes an element of that name. The matcher gets plain pointers, so owned
        // has to keep the elements alive until the match is done.
        for (const char16_t* p = c.children; *p; ++p) {
            owned.push_back(document.CreateElement(WideString(std::u16string(1, *p))));
            children.push_back(owned.back().get());
        }
        TContentModelAnalyzer analyzer;
        EXPECT_EQ(analyzer.MatchContentModel(children, model.get()), c.matches);
    }

    // A model that backtracking would make exponential, against many
    // children: greedy matching consumes each child once.
    auto model = TRvContentModel::Create(u"((a|b)*,(a|b)*,c)*", &document);
    std::vector<std::unique_ptr<TRiVEVElement>> owned;
    std::vector<TRiVEVElement*> children;
    // The children alternate b, a, b, a and contain no c. The repeated groups take all 20,000, the
    // c that must follow is missing, and the answer has to be false without trying other ways to
    // divide them.
    for (int i = 0; i < 20000; ++i) {
        owned.push_back(document.CreateElement(i % 2 ? u"a" : u"b"));
        children.push_back(owned.back().get());
    }
    TContentModelAnalyzer analyzer;
    EXPECT_FALSE(analyzer.MatchContentModel(children, model.get()));

    // Groups nest at most 256 deep.
    std::u16string deep(300, u'(');
    deep += u"a";
    // 300 levels, which is above the limit of 256; the brackets are balanced, so the depth is the
    // one thing wrong with the model.
    deep += std::u16string(300, u')');
    try {
        TRvContentModel::Create(WideString(deep), &document);
        ADD_FAILURE() << "no error";
    } catch (ERiVEVParserError& e) {
        EXPECT_EQ(e.Message,
                  AnsiString("Content model groups are nested too deeply (more than 256 levels)."));
    }
}
