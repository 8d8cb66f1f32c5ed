// Containers, elements and attributes.

#include "XmlTestSupport.h"

using xmltest::Parse;
using xmltest::ParseError;
using xmltest::W;

// Checks what an element does with its attributes, children, text, comments and processing
// instructions, and how TNamedNodeMap replaces entries. Plain getters return pointers into the
// live tree, which stay valid while the parse result or document that owns it exists. The
// collecting lookups and CloneNode work on copies, so the source tree must look the same
// afterwards. Remove calls hand the node itself back to the caller as its new owner. Setters
// taking a raw pointer own the node once they succeed; when they raise, the caller still owns it,
// which is why the refused nodes stay in smart pointers.
TEST(Element, AttributesByNameWithoutRegardToCase) {
    auto p = Parse("<Axis DataType=\"3\"/>");
    EXPECT_EQ(p.Root()->GetAttribute(u"datatype"), W(u"3"));
    // A missing attribute reads as an empty string, so the value cannot tell absent from empty;
    // GetAttributeNode can, since it returns null for a missing one.
    EXPECT_TRUE(p.Root()->GetAttribute(u"Units").IsEmpty());
    EXPECT_TRUE(p.Root()->HasAttribute());
    EXPECT_EQ(p.Root()->GetFirstAttribute()->Name(), W(u"DataType"));
    EXPECT_EQ(p.Root()->GetAttributeNode(u"DATATYPE")->Value(), W(u"3"));
    EXPECT_TRUE(p.Root()->GetFirstAttribute()->Specified());
}

TEST(Element, GetElementsByTagNameClonesEveryMatchInDocumentOrder) {
    auto p = Parse("<a><b i=\"1\"/><c/><b i=\"2\"><b i=\"3\"/></b></a>");
    auto list = p.Root()->GetElementsByTagName(u"b");
    std::vector<WideString> order;
    // The list holds clones of elements, so the sibling walk reaches each match and the cast is
    // valid.
    for (TRiVEVNode* n = list->GetFirst(); n; n = n->NextSibling())
        order.push_back(static_cast<TRiVEVElement*>(n)->GetAttribute(u"i"));
    EXPECT_EQ(order, (std::vector<WideString>{u"1", u"2", u"3"}));
    // The outer second b is cloned with its inner b.
    auto* second = static_cast<TRiVEVElement*>(list->Item(2, ELEMENT_NODE));
    // Item counts from 1, so this is the clone with i="2". The innermost b therefore appears twice
    // in the result: inside this clone and as entry 3 of its own.
    ASSERT_NE(second->GetFirstChild(), nullptr);
    EXPECT_EQ(second->GetFirstChild()->GetAttribute(u"i"), W(u"3"));
    // The clones report the searched element as their parent.
    EXPECT_EQ(list->GetFirst()->GetParent(), p.Root());
    // The parent is the original root, yet the node is a copy and not the root's own first child.
    EXPECT_NE(list->GetFirst(), p.Root()->GetFirstChild());
    // Case matters for tag names.
    EXPECT_EQ(p.Root()->GetElementsByTagName(u"A")->GetFirst(), nullptr);
    // Child 3 is the b with i="2", the children being b, c, b; its first child is the innermost b.
    TRiVEVElement* inner = p.Root()->GetChild(3)->GetFirstChild();
    auto self = inner->GetElementsByTagName(u"b");
    // Nothing named b lies below this element, so the single entry shows that the search includes
    // the element it starts from.
    EXPECT_EQ(self->Length(), 1);
    EXPECT_EQ(static_cast<TRiVEVElement*>(self->GetFirst())->GetAttribute(u"i"), W(u"3"));
    // The searched tree is unchanged.
    EXPECT_EQ(p.Root()->GetChild(1)->GetAttribute(u"i"), W(u"1"));
    // The root has three child elements; a position past the end gives null.
    EXPECT_EQ(p.Root()->GetChild(4), nullptr);
}

// The non-copying lookup is checked against GetElementsByTagName instead of against fixed nodes,
// so the two must keep the same order and the same rules for names.
TEST(Element, FirstElementByTagNameFindsWhatTheCopyingLookupCopiesFirst) {
    const char* xml = "<XYZ><Name>n</Name><X><Size>3</Size></X><XYZ><Size>4</Size></XYZ>"
                      "<C><Data><Size>5</Size></Data></C></XYZ>";
    auto p = Parse(xml);
    // The names cover the root itself, repeated and nested elements, one that does not exist, and
    // size, which differs from Size by case alone.
    for (const char16_t* name : {u"XYZ", u"Size", u"Data", u"Name", u"Missing", u"size"}) {
        auto list = p.Root()->GetElementsByTagName(name);
        TRiVEVElement* found = p.Root()->GetFirstElementByTagName(name);
        auto* copy = static_cast<TRiVEVElement*>(list->GetFirst());
        // Both lookups must agree on whether there is a match; Missing and size are done after
        // this check.
        ASSERT_EQ(found == nullptr, copy == nullptr);
        if (!found)
            continue;
        EXPECT_EQ(found->TagName(), copy->TagName());
        // Equal tag names do not prove that both found the same element, so a text is compared
        // too: that of the first child if there is one, otherwise the element's own. For XYZ that
        // is n from Name, for Size it is 3, for Data 5.
        auto* foundText = found->GetFirstChild() ? found->GetFirstChild()->GetFirstCharData()
                                                 : found->GetFirstCharData();
        auto* copyText = copy->GetFirstChild() ? copy->GetFirstChild()->GetFirstCharData()
                                               : copy->GetFirstCharData();
        // Comparing the null state first keeps the dereference below from hitting a null copyText.
        ASSERT_EQ(foundText == nullptr, copyText == nullptr);
        if (foundText) {
            EXPECT_EQ(foundText->Data(), copyText->Data());
        }
    }
    // Self first, then document order: a nested element of the same name
    // comes after its ancestor.
    TRiVEVElement* inner = p.Root()->GetChild(3);
    EXPECT_EQ(p.Root()->GetFirstElementByTagName(u"XYZ"), p.Root());
    // The search starts at the inner XYZ and gives 4; from the root the first Size would be the
    // one holding 3.
    EXPECT_EQ(inner->GetFirstElementByTagName(u"Size")->GetFirstCharData()->Data(), W(u"4"));
    // The walk stays inside the subtree.
    EXPECT_EQ(inner->GetFirstElementByTagName(u"Data"), nullptr);
}

TEST(Element, ChildrenAndCharacterData) {
    // Text made of white space alone produces no character data node, so the element looks empty.
    auto blank = Parse("<x>  </x>");
    EXPECT_FALSE(blank.Root()->HasChild());
    EXPECT_EQ(blank.Root()->GetFirstCharData(), nullptr);
    EXPECT_FALSE(blank.Root()->HasCharData());

    // The comment splits the text into two nodes. A reader that takes just the first one gets 12,
    // not 1234.
    auto split = Parse("<x>12<!--c-->34</x>");
    TRiVEVText* first = split.Root()->GetFirstCharData();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Data(), W(u"12"));
    // NextSibling steps to the next node of the same type, so it passes over the comment and the
    // cast to text holds.
    EXPECT_EQ(static_cast<TRiVEVText*>(first->NextSibling())->Data(), W(u"34"));
    EXPECT_TRUE(split.Root()->HasComment());
    EXPECT_EQ(split.Root()->GetFirstComment()->Data(), W(u"c"));

    // Spaces around other characters are kept. The temporary parse result lives until the end of
    // the full expression, so a pointer stored from it would dangle on the next line.
    EXPECT_EQ(Parse("<v> 1.5 </v>").Root()->GetFirstCharData()->Data(), W(u" 1.5 "));
    auto cdata = Parse("<v><![CDATA[1.5]]></v>");
    // CDATA is a node kind of its own and does not show up as character data, so code that wants
    // either has to ask for both.
    EXPECT_EQ(cdata.Root()->GetFirstCharData(), nullptr);
    ASSERT_TRUE(cdata.Root()->HasCData());
    EXPECT_EQ(cdata.Root()->GetFirstCData()->Data(), W(u"1.5"));
    // A space written as a character reference counts as white space here too and leaves no text
    // node.
    EXPECT_EQ(Parse("<v>&#32;</v>").Root()->GetFirstCharData(), nullptr);
}

TEST(Element, SetAttributeEscapesThenResolves) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    TRiVEVElement* e = document.SetDocumentElement(document.CreateElement(u"e"));
    e->SetAttribute(u"a", u"x<y");
    // The raw < is first escaped to &lt; and then resolved, so the value reads back as it was
    // given.
    EXPECT_EQ(e->GetAttribute(u"a"), W(u"x<y"));
    e->SetAttribute(u"A", u"p&amp;q");
    // An existing reference is not escaped a second time, or p&amp;q would come back unchanged.
    // The name A reaches the attribute a, which is overwritten.
    EXPECT_EQ(e->GetAttribute(u"a"), W(u"p&q"));
    // FSetAttribute skips the escaping and takes the text as markup: references are resolved, but
    // a raw < raises.
    e->FSetAttribute(u"b", u"x&amp;y");
    EXPECT_EQ(e->GetAttribute(u"b"), W(u"x&y"));
    try {
        e->FSetAttribute(u"c", u"x<y");
        FAIL();
    } catch (ERiVEVParserError& error) {
        EXPECT_EQ(error.Message, AnsiString("Illegal character in the attribute value '<'."));
    }
    // The value is rejected before an attribute is added, so the failed call leaves nothing
    // behind.
    EXPECT_EQ(e->GetAttributeNode(u"c"), nullptr);
    // White space becomes spaces, CR LF one space.
    e->FSetAttribute(u"w", u"a\tb\r\nc");
    // Tab gives one space, and CR LF gives one and not two, so six characters become five.
    EXPECT_EQ(e->GetAttribute(u"w"), W(u"a b c"));
}

TEST(Element, RepeatedAttributeInOneStartTagIsAParserError) {
    // Names compare without regard to case, so b and B are the same name;
    // the last value no longer wins silently.
    auto failure = ParseError("<a b=\"1\"\n B=\"2\"/>");
    // The message quotes the second spelling, B, not the name that was there first.
    EXPECT_EQ(failure.message,
              AnsiString("Attribute \"B\" appears more than once in the start tag."));
    // The line break stands before B, so the reported line is that of the repeated attribute, not
    // of the tag's start.
    EXPECT_EQ(failure.line, 2);
    // The same name on different elements is no repetition.
    auto p = Parse("<a b=\"1\"><c b=\"2\" B2=\"3\"/></a>");
    EXPECT_EQ(p.Root()->GetAttribute(u"b"), W(u"1"));
    // B2 beside b is no repetition, since whole names are compared.
    EXPECT_EQ(p.Root()->GetFirstChild()->GetAttribute(u"B2"), W(u"3"));
}

TEST(Element, AttributeNodesAndRemoval) {
    TRiVEVDocument document;
    TRiVEVElement* e = document.SetDocumentElement(document.CreateElement(u"e"));
    // The element takes the node over and returns the same object, so a stays usable; the removal
    // below gets that very node back.
    TRiVEVAttr* a = e->SetAttributeNode(document.CreateAttribute(u"a", u"1").release());
    EXPECT_EQ(a->GetParent(), e);
    try {
        // Unlike SetAttribute, which overwrites, adding a node whose name is taken raises, and
        // case does not make the name different.
        auto twin = document.CreateAttribute(u"A", u"2");
        e->SetAttributeNode(twin.get());
        FAIL();
    } catch (ERvDOMException& error) {
        EXPECT_EQ(error.Code, DUPLICATE_ATTRIBUTE_ERR);
        EXPECT_EQ(error.Message, AnsiString("TRvContainer.setAttributeNode: element already "
                                            "contains the attribute \"A\""));
    }
    TRiVEVDocument other;
    // An attribute belongs to the document that created it and is refused by an element of another
    // one.
    auto foreign = other.CreateAttribute(u"f", u"");
    try {
        e->SetAttributeNode(foreign.get());
        FAIL();
    } catch (ERvDOMException& error) {
        EXPECT_EQ(error.Code, WRONG_DOCUMENT_ERR);
    }
    // Removing an attribute that does not exist gives null, whereas RemovePI and RemoveNamedItem
    // raise for a missing item.
    EXPECT_EQ(e->RemoveAttribute(u"zz"), nullptr);
    auto removed = e->RemoveAttribute(u"A");
    EXPECT_EQ(removed.get(), a);
    EXPECT_FALSE(e->HasAttribute());

    // The document's version cannot be removed; a standalone declaration can.
    try {
        document.RemoveAttribute(u"version");
        FAIL();
    } catch (ERvDOMException& error) {
        EXPECT_EQ(error.Code, INUSE_ATTRIBUTE_ERR);
        EXPECT_EQ(error.Message, AnsiString("TRiVEVDocument.removeAttribute: you are trying to "
                                            "remove default attribute version"));
    }
    document.SetStandalone(true);
    auto standalone = document.RemoveAttribute(u"standalone");
    ASSERT_NE(standalone, nullptr);
    // The flag is stored in XML's own wording, yes for true.
    EXPECT_EQ(standalone->Value(), W(u"yes"));
}

TEST(Element, CommentsProcessingInstructionsAndCollectingClones) {
    auto p = Parse("<a x=\"1\"><?p1 d1?><!--c1--><b/><?p2 d2?>t</a>");
    TRiVEVElement* a = p.Root();
    EXPECT_TRUE(a->HasPI());
    EXPECT_EQ(a->GetFirstPI()->Target(), W(u"p1"));
    // This list names a as its owner node, so the copies collected in it report a as their parent.
    TRvNodeList pis(p.document.get(), a);
    a->GetPIs(&pis);
    // Both instructions are found although other nodes stand between them.
    EXPECT_EQ(pis.Length(), 2);
    EXPECT_EQ(pis.GetFirst()->GetParent(), a);
    TRvNodeList attributes(p.document.get());
    a->GetAttributes(&attributes);
    EXPECT_EQ(attributes.Length(), 1);
    TRvNodeList children(p.document.get());
    a->GetChildren(&children);
    EXPECT_EQ(children.Length(), 1);
    // A null target list is accepted. There is no result to look at; that the call returns is the
    // check.
    a->GetTypeList(nullptr, ELEMENT_NODE);

    // Target names match without regard to case. The original is still in the element because
    // GetPIs filled its list with copies.
    auto pi = a->RemovePI(u"P2");
    EXPECT_EQ(pi->Data(), W(u"d2"));
    try {
        // The first removal took p2 out, so the second finds nothing and raises instead of
        // returning null.
        a->RemovePI(u"p2");
        FAIL();
    } catch (ERvDOMException& error) {
        EXPECT_EQ(error.Code, INVALID_POINTER_ERR);
    }
    auto comment = a->RemoveComment(a->GetFirstComment());
    EXPECT_FALSE(a->HasComment());
    auto text = a->RemoveCharData(a->GetFirstCharData());
    EXPECT_EQ(text->Data(), W(u"t"));
    // Ownership goes back to the element, so a removed node can be put in again.
    a->SetComment(comment.release());
    EXPECT_TRUE(a->HasComment());
}

TEST(Element, CloneIsIndependent) {
    auto p = Parse("<a k=\"v\">t<b><c>deep</c></b><!--n--></a>");
    auto clone = p.Root()->CloneNode();
    auto* copy = static_cast<TRiVEVElement*>(clone.get());
    EXPECT_EQ(copy->GetAttribute(u"k"), W(u"v"));
    // The copied attribute is an ordinary one, without the mark that the document's version
    // attribute carries.
    EXPECT_FALSE(copy->GetFirstAttribute()->StandardAttribute());
    EXPECT_EQ(copy->GetFirstCharData()->Data(), W(u"t"));
    EXPECT_EQ(copy->GetFirstChild()->GetFirstChild()->GetFirstCharData()->Data(), W(u"deep"));
    EXPECT_TRUE(copy->HasComment());
    // A clone starts outside the tree: the caller owns it and it has no parent.
    EXPECT_EQ(copy->GetParent(), nullptr);
    copy->GetFirstChild()->SetAttribute(u"added", u"1");
    // Destroying the changed copy first makes the next two checks meaningful: a node shared
    // between the trees would now be gone or carry the added attribute.
    clone.reset();
    EXPECT_EQ(p.Root()->GetFirstChild()->GetFirstChild()->GetFirstCharData()->Data(), W(u"deep"));
    EXPECT_FALSE(p.Root()->GetFirstChild()->HasAttribute());
}

TEST(Element, InsertElementContentAndSetDocument) {
    auto source = Parse("<s a=\"1\">x<b>y</b></s>");
    TRiVEVDocument target;
    TRiVEVElement* t = target.SetDocumentElement(target.CreateElement(u"t"));
    // Copies the content, meaning text and child elements, but not the attributes. The source
    // keeps its b, which is removed from it further down.
    t->InsertElementContent(source.Root());
    EXPECT_FALSE(t->HasAttribute());
    EXPECT_EQ(t->GetFirstCharData()->Data(), W(u"x"));
    // The copies must belong to the receiving document, down to the text inside b.
    EXPECT_EQ(t->GetFirstChild()->GetOwnerDocument(), &target);
    EXPECT_EQ(t->GetFirstChild()->GetFirstCharData()->GetOwnerDocument(), &target);

    auto moved = source.Root()->RemoveChild(source.Root()->GetFirstChild());
    // SetDocument has to reach the whole detached subtree; changing the top node alone would leave
    // the text pointing at the source document.
    moved->SetDocument(&target);
    EXPECT_EQ(moved->GetFirstCharData()->GetOwnerDocument(), &target);
    TRiVEVElement* appended = moved->AppendChild(target.CreateElement(u"z"));
    EXPECT_EQ(appended->GetOwnerDocument(), &target);
}

TEST(Element, AttributesByDeclaredType) {
    auto p = Parse("<a x=\"1\"><b y=\"2\"/></a>");
    // Without declarations every attribute is CDATA.
    EXPECT_EQ(p.Root()->GetAttributesByType(':')->Length(), 2);
    // No match gives an empty list, not null.
    EXPECT_EQ(p.Root()->GetAttributesByType('2')->Length(), 0);
    EXPECT_EQ(p.Root()->GetFirstAttribute()->GetAttrType(), ':');
}

TEST(NamedNodeMap, ReplacesByNameAndType) {
    TRiVEVDocument document;
    TNamedNodeMap map(&document);
    TRiVEVNode* first = map.SetNamedItem(document.CreateAttribute(u"n", u"1").release());
    EXPECT_EQ(map.Length(), 1);
    EXPECT_EQ(map.GetNamedItem(u"N"), first);
    // N and n are one name in the map, so the new node takes the old one's place and the length
    // stays 1. The pointer first is not used after this.
    TRiVEVNode* second = map.SetNamedItem(document.CreateAttribute(u"N", u"2").release());
    EXPECT_EQ(map.Length(), 1);
    // Positions count from 1, and one past the end gives null.
    EXPECT_EQ(map.Item(1), second);
    EXPECT_EQ(map.Item(2), nullptr);
    TRiVEVDocument other;
    auto foreign = other.CreateAttribute(u"f", u"");
    try {
        map.SetNamedItem(foreign.get());
        FAIL();
    } catch (ERvDOMException& error) {
        EXPECT_EQ(error.Message, AnsiString("TNamedNodeMap.setNamedItem: wrong document error"));
    }
    try {
        map.RemoveNamedItem(u"x", ATTRIBUTE_NODE);
        FAIL();
    } catch (ERvDOMException& error) {
        EXPECT_EQ(error.Code, NOT_FOUND_ERR);
        EXPECT_EQ(error.Message, AnsiString("TNamedNodeMap.removeNamedItem: item not found"));
    }
    // The entry named N is found as n, and its ownership passes to the caller.
    auto removed = map.RemoveNamedItem(u"n", ATTRIBUTE_NODE);
    EXPECT_EQ(removed.get(), second);
    EXPECT_EQ(map.Length(), 0);
}

// Elements and attributes of one name share the name's body within a parse;
// each still reads back its own name and value, and renaming one gives it a
// body of its own.
TEST(Element, NodesOfOneNameShareItsBodyButRenameAlone) {
    auto p = Parse("<r><v a=\"1\">x</v><v a=\"2\"/><w a=\"3\"/></r>");
    auto* first = p.Root()->GetFirstChild();
    ASSERT_NE(first, nullptr);
    auto* second = first->NextSibling();
    ASSERT_NE(second, nullptr);
    auto* third = second->NextSibling();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(first->GetSharedName().SharesBodyWith(second->GetSharedName()));
    EXPECT_FALSE(first->GetSharedName().SharesBodyWith(third->GetSharedName()));
    // Sharing goes by the name alone: these two attributes sit on a v and a w element.
    EXPECT_TRUE(first->GetFirstAttribute()->GetSharedName().SharesBodyWith(
        third->GetFirstAttribute()->GetSharedName()));
    EXPECT_EQ(second->GetAttribute(u"a"), W(u"2"));
    EXPECT_EQ(third->GetAttribute(u"a"), W(u"3"));
    // Picks the first text node of the element's list; text nodes have a value but an empty name.
    TRiVEVNode* text = first->GetNodeList()->GetRoot(TEXT_NODE);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetValue(), W(u"x"));
    EXPECT_TRUE(text->GetName().IsEmpty());

    // Writing into the shared body would rename the second v as well, so the new name must go into
    // a separate one.
    first->SetName(u"renamed");
    EXPECT_EQ(first->GetName(), W(u"renamed"));
    EXPECT_EQ(second->GetName(), W(u"v"));
    // The same rule for attributes; the other two must still be called a.
    first->GetFirstAttribute()->SetName(u"b");
    EXPECT_EQ(third->GetFirstAttribute()->Name(), W(u"a"));
    EXPECT_EQ(second->GetFirstAttribute()->Name(), W(u"a"));
    EXPECT_EQ(first->GetAttribute(u"b"), W(u"1"));

    // A clone shares the name too and renames alone as well.
    auto clone = second->CloneNode();
    EXPECT_TRUE(clone->GetSharedName().SharesBodyWith(second->GetSharedName()));
    // The clone lets go of the shared name, and the element it was copied from keeps v.
    clone->SetName(u"c");
    EXPECT_EQ(second->GetName(), W(u"v"));

    // An element's value is empty until set, and setting it back to empty
    // reads back empty.
    EXPECT_TRUE(second->GetValue().IsEmpty());
    second->SetValue(u"y");
    EXPECT_EQ(second->GetValue(), W(u"y"));
    second->SetValue(u"");
    EXPECT_TRUE(second->GetValue().IsEmpty());
}
