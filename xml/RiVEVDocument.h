#pragma once
// The document: root of a parsed or built tree, holder of the XML
// declaration's pseudo-attributes, the output encoding, the link to the parser
// whose settings and line numbers the tree's operations use, and the factory
// for new nodes.

#include "RiVEVElement.h"
#include "Rvcodepages.h"
#include "StringBuffer.h"

class TRiVEVParser;
class TRvDocumentType;
class TRvDocumentFragment;
class TRvGEntityReference;
class TRiVEVDocument;

enum TWriteMode : uint8_t {
    wmStandard = 0,
    wmStandalone = 1,
    wmLinkedDTD = 2,
    wmExternalDTD = 3,
    wmAllExternal = 4
};

class TDOMImplementation {
public:
    explicit TDOMImplementation(TRiVEVDocument* document) : FDocument(document) {}
    // "Core" or "XML" (any case) with version "1.0" or empty.
    bool HasFeature(const WideString& feature, const WideString& version) const;

private:
    TRiVEVDocument* FDocument;
};

// Option bits of TRiVEVDocument::Find.
constexpr int foCompareNames = 1;
constexpr int foCompareValues = 2;
constexpr int foDocumentTypes = 4;
constexpr int foElements = 8;
constexpr int foCaseSensitive = 16;
constexpr int foWholeText = 32;

class TRiVEVDocument : public TRvContainer {
public:
    // One standard attribute "version" = "1.0", encoding UTF-8, no parser.
    TRiVEVDocument();
    ~TRiVEVDocument() override;

    // Destroys the tree; the list again holds only "version" = "1.0" and the
    // encoding becomes US-ASCII.
    void Clear();

    // The link is not owned; destroying either side clears it.
    void AssignParser(TRiVEVParser* parser);
    // The linked parser; without one ERiVEVParserError.
    TRiVEVParser* GetParser() const;
    // The linked parser or null, without raising.
    TRiVEVParser* LinkedParser() const { return FParser; }
    TDOMImplementation* DomImplementation() const { return FDomImplementation.get(); }

    // The first element of the document's list.
    TRiVEVElement* GetDocumentElement() const;
    // Appends the element; a second root element raises INVALID_CHARACTER_ERR.
    void SetDocumentElement(TRiVEVElement* element);
    template <class T> T* SetDocumentElement(std::unique_ptr<T> element) {
        SetDocumentElement(static_cast<TRiVEVElement*>(element.get()));
        return element.release();
    }
    // Before the root element, or appended when there is none.
    void SetDocumentType(TRvDocumentType* documentType);
    TRvDocumentType* GetDocumentType() const;

    void SetVersion(const WideString& version);
    AnsiString GetVersion() const;
    // An encoding name outside the supported list stores n_sup and raises
    // ERiVEVParserError.
    void SetEncoding(const WideString& name);
    // The "encoding" attribute, or the name of the parser's default encoding.
    WideString GetEncoding() const;
    void SetStandalone(bool standalone);
    bool GetStandalone() const;

    // Factories: detached nodes of this document, owned by the caller until
    // appended somewhere.
    std::unique_ptr<TRiVEVElement> CreateElement(const WideString& name);
    std::unique_ptr<TRvDocumentFragment> CreateDocumentFragment();
    // The text escaped; appending it with SetCharData resolves it again.
    std::unique_ptr<TRiVEVText> CreateTextNode(const WideString& text);
    std::unique_ptr<TRiVEVComment> CreateComment(const WideString& text);
    std::unique_ptr<TRiVEVCData> CreateCDATASection(const WideString& text);
    std::unique_ptr<TRiVEVPi> CreateProcessingInstruction(const WideString& target,
                                                          const WideString& data);
    std::unique_ptr<TRiVEVAttr> CreateAttribute(const WideString& name, const WideString& value);
    std::unique_ptr<TRvGEntityReference> CreateEntityReference(const WideString& name);

    // The node after node in document order; null at the end.
    TRiVEVNode* TakeNext(const TRiVEVNode* node) const;
    // The first node from start (the document when null) that matches text
    // under the option bits; null when none.
    TRiVEVNode* Find(const WideString& text, TRiVEVNode* start, int options) const;
    static bool TextCompare(const WideString& text, const WideString& other, bool whole,
                            bool caseSensitive);

    // Writes the document as an XML file (with a byte-order mark for UTF-16).
    void Write(const AnsiString& fileName);
    // Writes the document's bytes in its encoding.
    void Write(TStream* stream);
    using TRvContainer::Write;

    // Writer state and output settings.
    TEncoding GetEncodingType() const { return FEncoding; }
    void SetEncodingType(TEncoding encoding) { FEncoding = encoding; }
    TByteOrder GetByteOrder() const { return FByteOrder; }
    void SetByteOrder(TByteOrder byteOrder) { FByteOrder = byteOrder; }
    TWriteMode GetWriteMode() const { return FWriteMode; }
    void SetWriteMode(TWriteMode mode) { FWriteMode = mode; }
    bool GetRawOutput() const { return FRawOutput; }
    void SetRawOutput(bool raw) { FRawOutput = raw; }
    bool IsWritingToFile() const { return FWritingToFile; }
    bool LastOutputWasText() const { return FLastOutputWasText; }
    void SetLastOutputWasText(bool text) { FLastOutputWasText = text; }
    // FormatedOutput of the linked parser, read once per write.
    bool FormattedOutput() const;
    TStringBuffer& StringBuffer() { return FStringBuffer; }
    // Clones of the ID attributes while a validation runs; null otherwise.
    TRvNodeList* GetIDAttributes() const { return FIDAttributes.get(); }
    void SetIDAttributes(std::unique_ptr<TRvNodeList> list) { FIDAttributes = std::move(list); }

private:
    friend class TRiVEVParser;
    void ParserDestroyed(TRiVEVParser* parser);

    TRiVEVParser* FParser = nullptr;
    std::unique_ptr<TRvNodeList> FIDAttributes;
    bool FLastOutputWasText = false;
    TStringBuffer FStringBuffer;
    bool FWritingToFile = false;
    TEncoding FEncoding = UTF_8;
    std::unique_ptr<TDOMImplementation> FDomImplementation;
    TWriteMode FWriteMode = wmStandard;
    TByteOrder FByteOrder = boBigEndian;
    bool FRawOutput = false;
    // Set while a write runs: FormatedOutput of the parser at its start.
    int FFormattedOutput = -1;
};
