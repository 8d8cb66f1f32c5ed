// Character data, comments, processing instructions and fragments.

#include "XmlTestSupport.h"

using xmltest::W;

namespace {

// Passes when the action throws ERvDOMException with INDEX_SIZE_ERR and exactly this text.
// ADD_FAILURE records a missing error without leaving the test, and an exception of another type
// goes through uncaught to the test runner.
void ExpectIndexError(const std::function<void()>& action, const char* message) {
    try {
        action();
        ADD_FAILURE() << "no error";
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INDEX_SIZE_ERR);
        EXPECT_EQ(e.Message, AnsiString(message));
    }
}

} // namespace

TEST(CharacterData, Substrings) {
    TRiVEVDocument document;
    TRiVEVText text(u"abcdef", &document, true);
    EXPECT_EQ(text.Length(), 6);
    // Offsets count from 0, so 2 with a count of 3 covers c, d and e. A count running past the end
    // is cut: 4 with 10 leaves "ef".
    EXPECT_EQ(text.SubstringData(2, 3), W(u"cde"));
    EXPECT_EQ(text.SubstringData(4, 10), W(u"ef"));
    EXPECT_EQ(text.Data(), W(u"abcdef"));
    // The offset must lie below the length, so 6 is refused for six characters. For the same
    // reason an empty text has no valid offset at all, even with a count of 0.
    ExpectIndexError([&] { text.SubstringData(6, 1); },
                     "TRvCharacterData.substring: invalid offset/count values");
    ExpectIndexError([&] { text.SubstringData(0, -1); },
                     "TRvCharacterData.substring: invalid offset/count values");
    TRiVEVText empty(u"", &document, true);
    ExpectIndexError([&] { empty.SubstringData(0, 0); },
                     "TRvCharacterData.substring: invalid offset/count values");
}

TEST(CharacterData, Edits) {
    TRiVEVDocument document;
    TRiVEVText text(u"abcdef", &document, true);
    // Unlike SubstringData, an insertion accepts the offset equal to the length and then appends.
    // The text now has seven characters, which makes 8 the first offset out of range.
    text.InsertData(6, u"X");
    EXPECT_EQ(text.Data(), W(u"abcdefX"));
    ExpectIndexError([&] { text.InsertData(8, u"X"); },
                     "TRvCharacterData.insertData: invalid offset value");
    text.DeleteData(1, 100);
    EXPECT_EQ(text.Data(), W(u"a"));
    ExpectIndexError([&] { text.DeleteData(1, 1); },
                     "TRvCharacterData.deleteData: invalid offset/count values");
    TRiVEVText other(u"abcdef", &document, true);
    other.ReplaceData(1, 2, u"XY");
    EXPECT_EQ(other.Data(), W(u"aXYdef"));
    other.AppendData(u"&");
    EXPECT_EQ(other.Data(), W(u"aXYdef&"));
}

TEST(CharacterData, SplitText) {
    TRiVEVDocument document;
    TRiVEVText text(u"abcd", &document, true);
    // The receiver keeps what stands before the offset and the returned node holds the remainder.
    // It has no parent here, as the split text was never put in a tree.
    auto rest = text.SplitText(2);
    EXPECT_EQ(text.Data(), W(u"ab"));
    EXPECT_EQ(rest->Data(), W(u"cd"));
    EXPECT_EQ(rest->GetParent(), nullptr);
    TRiVEVText whole(u"a<b", &document, true);
    auto all = whole.SplitText(0);
    EXPECT_EQ(whole.Data(), W(u""));
    EXPECT_EQ(all->Data(), W(u"a&lt;b")); // the rest is made escaped
    TRiVEVText short_(u"abcd", &document, true);
    ExpectIndexError([&] { short_.SplitText(5); }, "TRiVEVText.splitText: invalid offset value");
    ExpectIndexError([&] { short_.SplitText(-1); }, "TRiVEVText.splitText: invalid offset value");
}

TEST(CharacterData, StoredForms) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    // The parser is declared before the document that refers to it, so it is destroyed after it.
    document.AssignParser(&parser);
    EXPECT_EQ(TRiVEVText(u"a<b", &document).Data(), W(u"a&lt;b"));
    EXPECT_EQ(TRiVEVCData(u"<x>&amp;", &document).Data(), W(u"<x>&amp;"));
    // A comment has its reference resolved on construction, whereas the CDATA section above keeps
    // the same five characters unchanged.
    TRiVEVComment comment(u"a &amp; b", &document);
    EXPECT_EQ(comment.Data(), W(u"a & b"));
    EXPECT_EQ(comment.GetType(), COMMENT_NODE);
    TRiVEVPi pi(u"p", u"p\tq", &document);
    EXPECT_EQ(pi.Data(), W(u"p q"));
    EXPECT_EQ(pi.Target(), W(u"p"));

    auto commentClone = comment.CloneNode();
    EXPECT_EQ(commentClone->GetType(), COMMENT_NODE);
    EXPECT_EQ(commentClone->GetValue(), W(u"a & b"));
    EXPECT_NE(dynamic_cast<TRiVEVComment*>(commentClone.get()), nullptr);
    // The source is a temporary, gone at the end of this statement, so the clone must hold its own
    // copy of the value.
    auto cdataClone = TRiVEVCData(u"&x", &document).CloneNode();
    EXPECT_NE(dynamic_cast<TRiVEVCData*>(cdataClone.get()), nullptr);
    EXPECT_EQ(cdataClone->GetValue(), W(u"&x"));
    auto piClone = pi.CloneNode();
    EXPECT_EQ(static_cast<TRiVEVPi*>(piClone.get())->Target(), W(u"p"));
}

TEST(DocumentFragment, OwnsItsNodesWithoutParenting) {
    TRiVEVDocument document;
    auto fragment = document.CreateDocumentFragment();
    TRiVEVElement* e = fragment->GetNodeList()->AppendChild(document.CreateElement(u"e"));
    e->AppendChild(document.CreateElement(u"inner"));
    EXPECT_EQ(e->GetParent(), nullptr);
    EXPECT_TRUE(fragment->GetName().IsEmpty());
    // The plain pointer e must not be used from here on. Nothing is asserted afterwards: a double
    // release would show up as a crash or in a memory checker.
    fragment.reset();
}
