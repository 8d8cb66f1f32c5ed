/*
 * Implements the document node, the root of the tree, whose one node list holds both the
 * attributes of the XML declaration and the nodes that follow it. Writing therefore goes through
 * that list twice, first for the attributes and then for the rest. The nodes write UTF-16 units
 * into memory, and the whole text is converted to the target encoding in one step before it
 * reaches the stream. Output depends on a linked parser for its settings, and document and parser
 * tell each other when the link ends. Searching walks the same tree in document order.
 */
#include "RiVEVDocument.h"

#include "RiVEVParser.h"
#include "RvCustomReference.h"
#include "RvDocumentType.h"
#include "Rvxmlstrings.h"
#include "XMLFileStream.h"

#include <cstring>

namespace {

const char16_t* const kVersion = u"version";
const char16_t* const kEncoding = u"encoding";
const char16_t* const kStandalone = u"standalone";

} // namespace

// ---------------------------------------------------------------------------
// TDOMImplementation

bool TDOMImplementation::HasFeature(const WideString& feature, const WideString& version) const {
    (void)FDocument;
    bool known = XMLCompareText(feature, u"Core") == 0 || XMLCompareText(feature, u"XML") == 0;
    return known && (version.IsEmpty() || version == WideString(u"1.0"));
}

// ---------------------------------------------------------------------------
// TRiVEVDocument

TRiVEVDocument::TRiVEVDocument()
    : TRvContainer(WideString(), DOCUMENT_NODE, this, false), FStringBuffer(100),
      FDomImplementation(std::make_unique<TDOMImplementation>(this)) {
    // The version attribute exists from the start because SetEncoding places a new encoding
    // attribute directly after it.
    GetNodeList()->AppendChild(std::make_unique<TRiVEVAttr>(kVersion, u"1.0", this, true));
}

TRiVEVDocument::~TRiVEVDocument() {
    // Unlinks while this object still exists, since UnlinkDocument is handed its address.
    AssignParser(nullptr);
}

// Restores the node list and encoding that a new document has; the link to the parser is kept.
void TRiVEVDocument::Clear() {
    ResetNodeList();
    GetNodeList()->AppendChild(std::make_unique<TRiVEVAttr>(kVersion, u"1.0", this, true));
    FEncoding = US_ASCII;
}

// Assigning the same parser again does nothing, so a link is not made twice. The old parser is
// unlinked before the new one is stored; null only unlinks.
void TRiVEVDocument::AssignParser(TRiVEVParser* parser) {
    if (FParser == parser)
        return;
    if (FParser)
        FParser->UnlinkDocument(this);
    FParser = parser;
    if (FParser)
        FParser->LinkDocument(this);
}

// Forgets the parser without calling back into it. The comparison keeps a notice from a parser
// that is no longer the current one from cutting the present link.
void TRiVEVDocument::ParserDestroyed(TRiVEVParser* parser) {
    if (FParser == parser)
        FParser = nullptr;
}

TRiVEVParser* TRiVEVDocument::GetParser() const {
    // Throws instead of answering null, so callers use the result unchecked.
    if (!FParser)
        throw ERiVEVParserError("XMLParser component not assigned to XMLDocument. Use "
                                "TRiVEVDocument.AssignParser method",
                                0, false);
    return FParser;
}

TRiVEVElement* TRiVEVDocument::GetDocumentElement() const {
    return dynamic_cast<TRiVEVElement*>(GetNodeList()->GetRoot(ELEMENT_NODE));
}

void TRiVEVDocument::SetDocumentElement(TRiVEVElement* element) {
    // Checked before anything is appended, so a refused second root leaves the list as it was.
    if (GetNodeList()->GetRoot(ELEMENT_NODE))
        throw ERvDOMException(INVALID_CHARACTER_ERR,
                              "TRiVEVDocument.setDocumentElement: DocumentElement alredy exists");
    GetNodeList()->AppendChild(element);
}

void TRiVEVDocument::SetDocumentType(TRvDocumentType* documentType) {
    // The document type has to stand before the root element. Without a root it goes to the end,
    // and a root set later is appended behind it.
    if (TRiVEVElement* root = GetDocumentElement())
        GetNodeList()->InsertBefore(documentType, root);
    else
        GetNodeList()->AppendChild(documentType);
}

TRvDocumentType* TRiVEVDocument::GetDocumentType() const {
    return dynamic_cast<TRvDocumentType*>(GetNodeList()->GetRoot(DOCUMENT_TYPE_NODE));
}

void TRiVEVDocument::SetVersion(const WideString& version) {
    SetAttribute(kVersion, version);
}

AnsiString TRiVEVDocument::GetVersion() const {
    return WideToAnsi(GetAttribute(kVersion));
}

void TRiVEVDocument::SetEncoding(const WideString& name) {
    FEncoding = StringToEncoding(WideToAnsi(name));
    if (FEncoding == n_sup) {
        TRiVEVParser* parser = GetParser();
        throw ERiVEVParserError(
            AnsiString::Format("Encoding '%s' is not supported in this version of XMLParser.",
                               WideToAnsi(name).c_str()),
            parser->GetFileName(), parser->GetLineNumber());
    }
    // An existing attribute is changed in place and so keeps its position in the declaration.
    if (TRiVEVAttr* encoding = GetAttributeNode(kEncoding)) {
        encoding->SetValue(name);
        return;
    }
    // XML wants the encoding between version and standalone, hence the insertion after version.
    // The unique_ptr frees the attribute if the insertion throws; once the list has it, release
    // gives up ownership.
    auto attribute = std::make_unique<TRiVEVAttr>(kEncoding, name, this, true);
    GetNodeList()->InsertAfter(attribute.get(), GetAttributeNode(kVersion));
    attribute.release();
}

WideString TRiVEVDocument::GetEncoding() const {
    WideString encoding = GetAttribute(kEncoding);
    // A blank value counts as missing, and only then is a parser needed, for its default encoding.
    if (XMLTrim(encoding).IsEmpty())
        return WideString(EncodingToString(GetParser()->GetDefaultEncoding()));
    return encoding;
}

void TRiVEVDocument::SetStandalone(bool standalone) {
    SetAttribute(kStandalone, standalone ? u"yes" : u"no");
}

bool TRiVEVDocument::GetStandalone() const {
    return XMLCompareText(GetAttribute(kStandalone), u"yes") == 0;
}

// As with the other Create methods, the caller owns the new node, which knows its document but is
// not in the tree until inserted.
std::unique_ptr<TRiVEVElement> TRiVEVDocument::CreateElement(const WideString& name) {
    return std::make_unique<TRiVEVElement>(name, this);
}

std::unique_ptr<TRvDocumentFragment> TRiVEVDocument::CreateDocumentFragment() {
    return std::make_unique<TRvDocumentFragment>(this);
}

std::unique_ptr<TRiVEVText> TRiVEVDocument::CreateTextNode(const WideString& text) {
    return std::make_unique<TRiVEVText>(text, this);
}

std::unique_ptr<TRiVEVComment> TRiVEVDocument::CreateComment(const WideString& text) {
    return std::make_unique<TRiVEVComment>(text, this);
}

std::unique_ptr<TRiVEVCData> TRiVEVDocument::CreateCDATASection(const WideString& text) {
    return std::make_unique<TRiVEVCData>(text, this);
}

std::unique_ptr<TRiVEVPi> TRiVEVDocument::CreateProcessingInstruction(const WideString& target,
                                                                      const WideString& data) {
    return std::make_unique<TRiVEVPi>(target, data, this);
}

std::unique_ptr<TRiVEVAttr> TRiVEVDocument::CreateAttribute(const WideString& name,
                                                            const WideString& value) {
    return std::make_unique<TRiVEVAttr>(name, value, this);
}

std::unique_ptr<TRvGEntityReference> TRiVEVDocument::CreateEntityReference(const WideString& name) {
    return std::make_unique<TRvGEntityReference>(name, this);
}

// ---------------------------------------------------------------------------
// Search

TRiVEVNode* TRiVEVDocument::TakeNext(const TRiVEVNode* node) const {
    if (!node)
        return nullptr;
    // Document order: the first child, else the next sibling of the node or of its nearest
    // ancestor that has one. In a root a with children b and c, the steps are a, b, c, then null,
    // as the climb ends at the document.
    if (TRvNodeList* children = node->GetChildList())
        if (children->GetFirst())
            return children->GetFirst();
    for (const TRiVEVNode* n = node; n && n != this; n = n->GetParent())
        if (n->Next())
            return n->Next();
    return nullptr;
}

bool TRiVEVDocument::TextCompare(const WideString& text, const WideString& other, bool whole,
                                 bool caseSensitive) {
    // The sought text is the first argument. For a partial match, "ell" is found in "Hello" at
    // position 2, and Pos answers 0 when there is no match.
    if (!caseSensitive) {
        AnsiString a = WideToAnsi(text).UpperCase();
        AnsiString b = WideToAnsi(other).UpperCase();
        return whole ? a == b : b.Pos(a) > 0;
    }
    return whole ? text == other : other.Pos(text) > 0;
}

TRiVEVNode* TRiVEVDocument::Find(const WideString& text, TRiVEVNode* start, int options) const {
    bool whole = (options & foWholeText) != 0;
    bool caseSensitive = (options & foCaseSensitive) != 0;
    // The start node itself is not tested, so passing the last hit continues the search. It runs
    // on to the end of the document, not just through the start node's subtree.
    const TRiVEVNode* from = start ? start : this;
    for (TRiVEVNode* n = TakeNext(from); n; n = TakeNext(n)) {
        uint8_t type = n->GetType();
        // Skipping a node does not skip its children, because TakeNext still descends into them.
        if (type == DOCUMENT_TYPE_NODE && !(options & foDocumentTypes))
            continue;
        if (type == ELEMENT_NODE && !(options & foElements))
            continue;
        if (type == ATTLIST_DECL_NODE)
            continue;
        if ((options & foCompareNames) && TextCompare(text, n->GetName(), whole, caseSensitive))
            return n;
        if ((options & foCompareValues) && TextCompare(text, n->GetValue(), whole, caseSensitive))
            return n;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Output

bool TRiVEVDocument::FormattedOutput() const {
    // Negative means no write is running, and the parser is asked; during a write the value fixed
    // at its start applies.
    if (FFormattedOutput >= 0)
        return FFormattedOutput != 0;
    return GetParser()->GetFormatedOutput();
}

void TRiVEVDocument::Write(const AnsiString& fileName) {
    // Called for its exception alone: without a parser the write must fail before xfCreateAlways
    // empties an existing file.
    GetParser();
    TXMLFileStream file(fileName, xfGenericWrite, xfFileShareRead, xfCreateAlways,
                        xfFileAttributeNormal);
    FRawOutput = false;
    // The byte order mark uses the same FByteOrder that the conversion of the text uses, so the
    // two agree.
    if (FEncoding == UTF_16) {
        const uint8_t bigEndian[2] = {0xFE, 0xFF};
        const uint8_t littleEndian[2] = {0xFF, 0xFE};
        file.WriteBuffer(FByteOrder == boBigEndian ? bigEndian : littleEndian, 2);
    }
    FWritingToFile = true;
    try {
        Write(&file);
    } catch (...) {
        FWritingToFile = false;
        throw;
    }
    FWritingToFile = false;
}

void TRiVEVDocument::Write(TStream* stream) {
    TRiVEVParser* parser = GetParser();
    FStringBuffer.Clear();
    FFormattedOutput = parser->GetFormatedOutput() ? 1 : 0;
    // The destructor sets the value back to -1 on every way out, exceptions included.
    struct ResetFormat {
        int& value;
        ~ResetFormat() { value = -1; }
    } resetFormat{FFormattedOutput};

    TMemoryStream text;
    WriteText(&text, u"<?xml");
    // The declaration always names the encoding the bytes are written in:
    // without it a reader takes US-ASCII, and a stale name would make it
    // decode the bytes wrongly.
    // Raw output is the system's 8-bit text, not an encoding of the list, and
    // keeps the attributes as they are.
    bool encodingWritten = FRawOutput;
    auto writeEncoding = [&] {
        WriteText(&text, u" encoding = \"");
        WideString name(EncodingToString(FEncoding));
        WriteText(&text, name.view());
        WriteText(&text, u"\"");
        encodingWritten = true;
    };
    for (TRiVEVNode* n = GetNodeList()->GetFirst(); n; n = n->Next()) {
        if (n->GetType() != ATTRIBUTE_NODE)
            continue;
        // The stored encoding attribute is never written itself; its place is taken by the name of
        // FEncoding. With version, encoding and standalone in the list, version is written, the
        // encoding follows at once, the stored one is skipped, and standalone comes last.
        if (!FRawOutput && XMLCompareText(n->GetName(), kEncoding) == 0) {
            if (!encodingWritten)
                writeEncoding();
            continue;
        }
        n->Write(&text, 0);
        if (!encodingWritten && XMLCompareText(n->GetName(), kVersion) == 0)
            writeEncoding();
    }
    // Reached when the list has neither a version nor an encoding attribute.
    if (!encodingWritten)
        writeEncoding();
    WriteText(&text, u"?>\r\n");
    FLastOutputWasText = false;
    for (TRiVEVNode* n = GetNodeList()->GetFirst(); n; n = n->Next())
        if (n->GetType() != ATTRIBUTE_NODE)
            n->Write(&text, 0);

    WideString units;
    // The stream counts bytes: 12 bytes make 6 units.
    units.u16().resize(static_cast<std::size_t>(text.GetSize()) / sizeof(char16_t));
    std::memcpy(units.u16().data(), text.Memory(), units.u16().size() * sizeof(char16_t));

    // The units the encoding lacks are written as "_"; the record of them is
    // handed to the parser.
    invChars().Clear();
    AnsiString bytes =
        FRawOutput ? WideToAnsi(units) : UnicodeToShort(units, FEncoding, FByteOrder);
    // Copied before the record is cleared again, so the parser receives just the characters this
    // write could not encode.
    FStringBuffer.StrCat(invChars().View());
    invChars().Clear();
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteBuffer takes an int count, so pieces are capped at 2^30 bytes; 2^31 bytes go out in
        // two calls.
        std::size_t n = std::min<std::size_t>(bytes.size() - done, 1u << 30);
        stream->WriteBuffer(bytes.data() + done, static_cast<int>(n));
        done += n;
    }
    parser->SetInvalidChars(FStringBuffer.DataString());
}
