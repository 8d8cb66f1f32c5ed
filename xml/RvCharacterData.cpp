/*
 * Implements editing, cloning and writing for text, CDATA sections, comments and processing
 * instructions. Edits check their offset first and then change the value kept in the node. Writers
 * share one flag in the owning document that records whether the last output was text: a text node
 * sets it, and the other writers start a new line only when it is clear, then clear it. This keeps
 * mixed content free of added white space. Public constructors may escape or normalise their
 * input, while clones take the stored value as it is.
 */
#include "RvCharacterData.h"

#include "RiVEVDocument.h"
#include "XMLCharClasses.h"

namespace {

bool IsBlank(const WideString& s) {
    // The 8-bit trim removes every character up to and including the space;
    // no other character becomes one in the 8-bit form.
    for (char16_t c : s.u16())
        if (c > u' ')
            return false;
    return true;
}

// A node without a document counts as unformatted and as not following text, so the writers need
// no null check of their own.
bool Formatted(TRiVEVDocument* document) {
    return document && document->FormattedOutput();
}

bool AfterText(TRiVEVDocument* document) {
    return document && document->LastOutputWasText();
}

void SetAfterText(TRiVEVDocument* document, bool text) {
    if (document)
        document->SetLastOutputWasText(text);
}

} // namespace

// ---------------------------------------------------------------------------
// TRvCharacterData

TRvCharacterData::TRvCharacterData(WideString value, uint8_t type, TRiVEVDocument* document)
    : TRiVEVNode(WideString(), type, document), FData(std::move(value)) {
    // The base constructor runs before FData exists, so the node can be pointed at it only here,
    // in the body.
    UseValueStorage(&FData);
}

WideString TRvCharacterData::SubstringData(int offset, int count) const {
    // Offsets count from 0 but SubString counts from 1, hence the added 1: offset 2 and count 3 of
    // "abcdef" ask for SubString(3, 3), which is "cde".
    if (offset < 0 || offset >= GetValue().Length() || count < 0)
        throw ERvDOMException(INDEX_SIZE_ERR,
                              "TRvCharacterData.substring: invalid offset/count values");
    return GetValue().SubString(offset + 1, count);
}

void TRvCharacterData::AppendData(const WideString& text) {
    MutableValue() += text;
}

void TRvCharacterData::InsertData(int offset, const WideString& text) {
    // Unlike deleting, inserting accepts an offset equal to the length, which appends. Into "abc",
    // offset 3 is valid and 4 is refused.
    if (offset < 0 || offset > GetValue().Length())
        throw ERvDOMException(INDEX_SIZE_ERR, "TRvCharacterData.insertData: invalid offset value");
    MutableValue().Insert(text, offset + 1);
}

void TRvCharacterData::DeleteData(int offset, int count) {
    if (offset < 0 || offset >= GetValue().Length() || count < 0)
        throw ERvDOMException(INDEX_SIZE_ERR,
                              "TRvCharacterData.deleteData: invalid offset/count values");
    MutableValue().Delete(offset + 1, count);
}

void TRvCharacterData::ReplaceData(int offset, int count, const WideString& text) {
    // DeleteData makes the stricter check, so a bad offset or count throws before anything has
    // changed. What remains is at least offset units long, so the check in InsertData then passes.
    DeleteData(offset, count);
    InsertData(offset, text);
}

// ---------------------------------------------------------------------------
// TRiVEVText

TRiVEVText::TRiVEVText(const WideString& text, TRiVEVDocument* document)
    : TRvCharacterData(CharsToReference(text), TEXT_NODE, document) {}

TRiVEVText::TRiVEVText(WideString text, TRiVEVDocument* document, bool raw)
    : TRvCharacterData(std::move(text), TEXT_NODE, document) {
    (void)raw;
}

TRiVEVText::TRiVEVText(WideString text, uint8_t type, TRiVEVDocument* document)
    : TRvCharacterData(std::move(text), type, document) {}

std::unique_ptr<TRiVEVText> TRiVEVText::SplitText(int offset) {
    if (offset < 0 || offset > GetValue().Length())
        throw ERvDOMException(INDEX_SIZE_ERR, "TRiVEVText.splitText: invalid offset value");
    // The tail is copied and its node built before this node is cut, so an exception while
    // building leaves the text whole. An offset equal to the length gives an empty tail.
    WideString rest = GetValue().SubString(offset + 1, GetValue().Length() - offset);
    auto node = std::make_unique<TRiVEVText>(rest, GetOwnerDocument());
    MutableValue().SetLength(offset);
    return node;
}

std::unique_ptr<TRiVEVNode> TRiVEVText::CloneNode() const {
    // The raw form is needed: the escaping constructor would turn an "&" in the stored text into a
    // reference, and the copy would differ.
    return std::make_unique<TRiVEVText>(GetValue(), GetOwnerDocument(), true);
}

void TRiVEVText::Write(TStream* stream, int indent) {
    (void)indent;
    // Every "&" is escaped, also one that looks like a reference: the data is
    // the text itself, and reading the output back must give it unchanged.
    const std::u16string& data = GetValue().u16();
    // Stored text "a&lt;b" is written as "a&amp;lt;b", and "x<y" as "x&lt;y". The 16 extra units
    // only save a reallocation when there are few escapes.
    std::u16string out;
    out.reserve(data.size() + 16);
    for (char16_t c : data) {
        if (c == u'&')
            out += u"&amp;";
        else if (c == u'<')
            out += u"&lt;";
        else
            out += c;
    }
    WriteText(stream, out);
    // Tells the next sibling's writer that a line break here would become part of the text when
    // the output is read back.
    SetAfterText(GetOwnerDocument(), true);
}

// ---------------------------------------------------------------------------
// TRiVEVCData

TRiVEVCData::TRiVEVCData(const WideString& text, TRiVEVDocument* document)
    : TRiVEVText(text, CDATA_SECTION_NODE, document) {}

std::unique_ptr<TRiVEVNode> TRiVEVCData::CloneNode() const {
    return std::make_unique<TRiVEVCData>(GetValue(), GetOwnerDocument());
}

void TRiVEVCData::Write(TStream* stream, int indent) {
    TRiVEVDocument* document = GetOwnerDocument();
    if (!AfterText(document))
        WriteLineStart(stream, indent + (Formatted(document) ? 3 : 0));
    // A "]]>" inside the text would end the section early: the section is
    // split between "]]" and ">", which keeps the text when read back.
    std::u16string_view data = GetValue().view();
    WriteText(stream, u"<![CDATA[");
    // For "a]]>b" the match is at 1: "a]]" is written, the section is closed and reopened, and
    // ">b" remains. The output is "<![CDATA[a]]]]><![CDATA[>b]]>". The rest starts with ">", so
    // the same match cannot be found twice and the loop ends.
    for (std::size_t at; (at = data.find(u"]]>")) != std::u16string_view::npos;) {
        WriteText(stream, data.substr(0, at + 2));
        WriteText(stream, u"]]><![CDATA[");
        data = data.substr(at + 2);
    }
    WriteText(stream, data);
    WriteText(stream, u"]]>");
    SetAfterText(document, false);
}

// ---------------------------------------------------------------------------
// TRiVEVComment

TRiVEVComment::TRiVEVComment(const WideString& text, TRiVEVDocument* document)
    : TRiVEVText(CharsToReference(text), COMMENT_NODE, document) {
    // The node type is already COMMENT_NODE here, so a reference whose text is markup is put into
    // the comment as characters and adds no elements to a parent.
    TRiVEVText::Normalize();
}

TRiVEVComment::TRiVEVComment(const WideString& text, TRiVEVDocument* document, RawTag)
    : TRiVEVText(text, COMMENT_NODE, document) {}

std::unique_ptr<TRiVEVNode> TRiVEVComment::CloneNode() const {
    return std::unique_ptr<TRiVEVNode>(new TRiVEVComment(GetValue(), GetOwnerDocument(), RawTag{}));
}

void TRiVEVComment::Write(TStream* stream, int indent) {
    TRiVEVDocument* document = GetOwnerDocument();
    if (!AfterText(document))
        WriteLineStart(stream, indent + (Formatted(document) ? 3 : 0));
    // What no reader could take back is refused rather than written.
    std::u16string_view data = GetValue().view();
    // A final "-" is refused as well because it would join the closing mark: "a-" would come out
    // as "<!--a--->".
    if (data.find(u"--") != std::u16string_view::npos || (!data.empty() && data.back() == u'-'))
        throw ERvDOMException(
            INVALID_CHARACTER_ERR,
            "TRiVEVComment.Write: a comment cannot hold \"--\" or end with \"-\"");
    WriteText(stream, u"<!--");
    WriteText(stream, data);
    WriteText(stream, u"-->");
    SetAfterText(document, false);
}

// ---------------------------------------------------------------------------
// TRiVEVPi

namespace {

// Returns its argument so that the check can run inside the initialiser list, before the base node
// is built with the name.
const WideString& CheckPITarget(const WideString& target) {
    if (!IsValidPIData(target))
        throw ERvDOMException(
            INVALID_CHARACTER_ERR,
            "TRiVEVDocument.createProcessingInstruction: invalid character for name");
    return target;
}

} // namespace

TRiVEVPi::TRiVEVPi(const WideString& target, const WideString& data, TRiVEVDocument* document)
    : TRiVEVNode(CheckPITarget(target), PROCESSING_INSTRUCTION_NODE, document, true) {
    // The data is escaped before it is normalised, as normalising throws on an "&" that starts no
    // reference.
    MutableValue() = CharsToReference(data);
    TRiVEVNode::Normalize();
}

TRiVEVPi::TRiVEVPi(const WideString& target, const WideString& data, TRiVEVDocument* document,
                   RawTag)
    : TRiVEVNode(target, PROCESSING_INSTRUCTION_NODE, document) {
    MutableValue() = data;
}

std::unique_ptr<TRiVEVNode> TRiVEVPi::CloneNode() const {
    return std::unique_ptr<TRiVEVNode>(
        new TRiVEVPi(GetName(), GetValue(), GetOwnerDocument(), RawTag{}));
}

void TRiVEVPi::Write(TStream* stream, int indent) {
    TRiVEVDocument* document = GetOwnerDocument();
    if (!AfterText(document))
        WriteLineStart(stream, indent + (Formatted(document) ? 3 : 0));
    if (GetValue().view().find(u"?>") != std::u16string_view::npos)
        throw ERvDOMException(INVALID_CHARACTER_ERR,
                              "TRiVEVPi.Write: processing-instruction data cannot hold \"?>\"");
    WriteText(stream, u"<?");
    WriteText(stream, GetName().view());
    // Data of spaces and control characters only is dropped together with its separator, giving
    // "<?target?>".
    if (!IsBlank(GetValue())) {
        WriteText(stream, u" ");
        WriteText(stream, GetValue().view());
    }
    WriteText(stream, u"?>");
    SetAfterText(document, false);
}

// ---------------------------------------------------------------------------
// TRvDocumentFragment

TRvDocumentFragment::TRvDocumentFragment(TRiVEVDocument* document)
    : TRiVEVNode(WideString(), DOCUMENT_FRAGMENT_NODE, document),
      FList(std::make_unique<TRvNodeList>(document, nullptr)) {}

TRvDocumentFragment::~TRvDocumentFragment() = default;

void TRvDocumentFragment::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    // Adds the fragment's nodes to the caller's chains as one pointer instead of deleting them
    // here.
    chains.push_back(DetachChainOf(FList.get()));
}
