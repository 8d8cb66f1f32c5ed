// The operations the data model's XML form reads and writes through: build
// a tree with the factories, write it, parse it back and walk it.

#include "XmlTestSupport.h"

using xmltest::Parse;
using xmltest::W;
using xmltest::Written;

namespace {

// What a writer of the data model does for one named value.
TRiVEVElement* AddValue(TRiVEVDocument& document, TRiVEVElement* parent, const WideString& name,
                        const WideString& text) {
    TRiVEVElement* element = parent->AppendChild(document.CreateElement(name));
    element->SetCharData(document.CreateTextNode(text));
    return element;
}

// The text of a leaf, empty when it has none.
WideString LeafText(TRiVEVElement* element) {
    TRiVEVText* text = element ? element->GetFirstCharData() : nullptr;
    return text ? text->Data() : WideString();
}

} // namespace

TEST(DataModelOperations, BuildWriteParseAndWalk) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    TRiVEVElement* xyz = document.SetDocumentElement(document.CreateElement(u"XYZ"));
    AddValue(document, xyz, u"Name", u"Gain < 3 dB & \"more\"");
    TRiVEVElement* x = xyz->AppendChild(document.CreateElement(u"X"));
    for (const char16_t* v : {u"0.1", u"0.2", u"1e-300"})
        AddValue(document, x, u"Value", v);
    AddValue(document, xyz, u"Blank", u"   ");
    TRiVEVElement* nested = xyz->AppendChild(document.CreateElement(u"XYZ"));
    AddValue(document, nested, u"Name", u"inner");

    auto parsed = Parse(Written(document));
    TRiVEVElement* root = parsed.Root();
    EXPECT_EQ(root->TagName(), W(u"XYZ"));

    // The first match at any depth, this element included.
    auto names = root->GetElementsByTagName(u"Name");
    ASSERT_NE(names->GetFirst(), nullptr);
    auto* name = static_cast<TRiVEVElement*>(names->GetFirst());
    EXPECT_EQ(LeafText(name), W(u"Gain < 3 dB & \"more\""));
    // The copies follow one another in the list.
    ASSERT_NE(name->NextSibling(), nullptr);
    EXPECT_EQ(LeafText(name->NextSibling()), W(u"inner"));
    EXPECT_EQ(name->NextSibling()->NextSibling(), nullptr);
    EXPECT_EQ(root->GetElementsByTagName(u"name")->GetFirst(), nullptr);
    EXPECT_EQ(LeafText(root->GetFirstElementByTagName(u"Name")), LeafText(name));

    // Children in order, other nodes skipped.
    std::vector<WideString> tags;
    for (TRiVEVElement* child = root->GetFirstChild(); child; child = child->NextSibling())
        tags.push_back(child->TagName());
    EXPECT_EQ(tags, (std::vector<WideString>{u"Name", u"X", u"Blank", u"XYZ"}));
    std::vector<WideString> values;
    for (TRiVEVElement* v = root->GetChild(2)->GetFirstChild(); v; v = v->NextSibling())
        values.push_back(LeafText(v));
    EXPECT_EQ(values, (std::vector<WideString>{u"0.1", u"0.2", u"1e-300"}));
    // Blank text leaves no text child, before and after the round trip.
    EXPECT_EQ(root->GetChild(3)->GetFirstCharData(), nullptr);
    EXPECT_EQ(xyz->GetChild(3)->GetFirstCharData(), nullptr);
}

TEST(DataModelOperations, TextsThatLookLikeReferences) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    TRiVEVElement* root = document.SetDocumentElement(document.CreateElement(u"r"));
    // CreateTextNode leaves an "&" that starts a reference as it is, and
    // SetCharData resolves it: a writer that must keep such a text escapes
    // every "&" itself first.
    AddValue(document, root, u"Resolved", u"&amp;");
    AddValue(document, root, u"Kept", u"&amp;amp; &amp;#38;");
    AddValue(document, root, u"Plain", u"a & b");
    EXPECT_EQ(LeafText(root->GetChild(1)), W(u"&"));
    EXPECT_EQ(LeafText(root->GetChild(2)), W(u"&amp; &#38;"));
    EXPECT_EQ(LeafText(root->GetChild(3)), W(u"a & b"));
    auto parsed = Parse(Written(document));
    EXPECT_EQ(LeafText(parsed.Root()->GetChild(2)), W(u"&amp; &#38;"));
    EXPECT_EQ(LeafText(parsed.Root()->GetChild(3)), W(u"a & b"));
}

TEST(DataModelOperations, Errors) {
    TRiVEVDocument document;
    try {
        document.CreateElement(u"bad name");
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INVALID_CHARACTER_ERR);
    }
    TRiVEVElement* root = document.SetDocumentElement(document.CreateElement(u"r"));
    TRiVEVElement* child = root->AppendChild(document.CreateElement(u"c"));
    TRiVEVElement* other = root->AppendChild(document.CreateElement(u"o"));
    try {
        other->AppendChild(child);
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INUSE_ATTRIBUTE_ERR);
    }
    EXPECT_FALSE(other->HasChild());
    auto text = document.CreateTextNode(u"t");
    TRiVEVText* raw = text.get();
    child->SetCharData(std::move(text));
    EXPECT_THROW(other->SetCharData(raw), ERvDOMException);
    EXPECT_EQ(child->GetFirstCharData(), raw);
}
