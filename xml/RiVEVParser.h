#pragma once
// The XML parser: turns an XML 1.0 document, read from a file or a stream,
// into the document tree. This header also brings in the whole tree, so that
// readers of XML data include only it.
//
// Every syntax error ends the parse with an ERiVEVParserError carrying the
// message, the line number and the file name; errors of the tree surface as
// ERvDOMException. A parser can parse any number of documents one after
// another; the documents belong to the caller.

#include "DTDParser.h"
#include "LexAnalyzer.h"
#include "RiVEVDocument.h"
#include "RiVEVElement.h"
#include "RiVEVNode.h"
#include "RvCharacterData.h"
#include "RvCustomReference.h"
#include "RvDocumentType.h"
#include "RvErrorsList.h"
#include "Rvcodepages.h"
#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"
#include "XMLErrors.h"
#include "XMLFileStream.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Fired when an external definition or entity cannot be read, with the
// declaration and the (lower-cased) name last tried.
using TFileNotFoundEvent = std::function<void(TRiVEVNode* sender, const AnsiString& fileName)>;

// Bounds of one download of external text.
struct TFetchLimits {
    long ConnectTimeoutMs = 10000;
    long TransferTimeoutMs = 30000;
    long MaxBytes = 16L * 1024 * 1024;
    long MaxRedirects = 5;
};

class TRiVEVParser : public TLexAnalyzer {
public:
    // How deeply elements may nest; deeper input is refused as a parser error.
    static constexpr int MaxElementDepth = 4096;

    explicit TRiVEVParser(TComponent* owner);
    ~TRiVEVParser() override;

    // Parses the file into the document: a null document is created and
    // handed back, an existing one is emptied first. A file that cannot be
    // opened raises EFCreateError before anything else happens. Answers true,
    // or the validation's result when ValidateDocument is set.
    bool Parse(const AnsiString& fileName, std::unique_ptr<TRiVEVDocument>& document);
    bool Parse(const AnsiString& fileName, TRiVEVDocument& document);
    // The stream is read from its beginning whatever its position.
    bool Parse(TStream* stream, std::unique_ptr<TRiVEVDocument>& document);
    bool Parse(TStream* stream, TRiVEVDocument& document);
    // Checks a parsed document against its document type; problems go to
    // Errors. True when there are none.
    bool Validate(TRiVEVDocument* document);
    // Adds the 13 encoding names "ISO-8859-1" to "UTF-16".
    void SupportedEncodings(TStrings* list) const;

    // 'd' (a document, the default) or 'e' (an external parsed entity:
    // element content under a synthetic root element "_root").
    void SetParserMode(char mode) { FParserMode = mode; }
    char GetParserMode() const { return FParserMode; }
    // The decoder for input without byte-order mark; applied only when the
    // parser has an owner component. n_sup stores US_ASCII.
    void SetDefEncoding(TEncoding encoding) {
        FDefaultEncoding = encoding == n_sup ? US_ASCII : encoding;
    }
    TEncoding GetDefaultEncoding() const { return FDefaultEncoding; }

    bool GetStandardXML() const { return FStandardXML; }
    void SetStandardXML(bool strict) { FStandardXML = strict; }
    bool GetValidateDocument() const { return FValidateDocument; }
    void SetValidateDocument(bool validate) { FValidateDocument = validate; }
    bool GetFormatedOutput() const { return FFormatedOutput; }
    void SetFormatedOutput(bool formatted) { FFormatedOutput = formatted; }
    // On unless cleared: an external subset or external entity is read from
    // the file or address its literals name (an address only with
    // RetrieveInternetURI as well). Off, a parse reads nothing but its own
    // document: no external subset, and an external entity keeps no text, so
    // that a reference to it stays as written, as an undeclared one does.
    bool GetResolveExternals() const { return FResolveExternals; }
    void SetResolveExternals(bool resolve) { FResolveExternals = resolve; }
    // Off unless set: opening a file never reaches the network by default.
    bool GetRetrieveInternetURI() const { return FRetrieveInternetURI; }
    void SetRetrieveInternetURI(bool retrieve) { FRetrieveInternetURI = retrieve; }
    // host[:port] of the public-identifier resolver; empty (the default)
    // skips public identifiers.
    const AnsiString& GetPublicIdResolverHost() const { return FPublicIdResolverHost; }
    void SetPublicIdResolverHost(const AnsiString& host) { FPublicIdResolverHost = host; }
    const TFetchLimits& GetFetchLimits() const { return FFetchLimits; }
    void SetFetchLimits(const TFetchLimits& limits) { FFetchLimits = limits; }
    const AnsiString& GetVersion() const { return FVersion; }
    void SetVersion(const AnsiString& version) { FVersion = version; }
    const TFileNotFoundEvent& GetOnFileNotFound() const { return FOnFileNotFound; }
    void SetOnFileNotFound(TFileNotFoundEvent handler) { FOnFileNotFound = std::move(handler); }

    // Asked as each element below the document element ends, with its
    // attributes and content read: an element it answers false for is taken
    // out of the tree and destroyed at once, so that a reader that looks at
    // part of a document never holds the rest of it. Empty (the default):
    // every element stays.
    using TElementFilter = std::function<bool(const TRiVEVElement& element)>;
    void SetElementFilter(TElementFilter filter) { FElementFilter = std::move(filter); }
    // Asked for each attribute of an element as it is read, and for each
    // comment and processing instruction inside an element as it ends, with
    // that element: a node it answers false for is destroyed at once and
    // never enters the tree. The node is read and checked first, so that a
    // refused one is still an error where it would be one (a repeated
    // attribute). Empty (the default): every node stays.
    // With either filter set, text on both sides of what a filter refused
    // becomes one text node.
    using TNodeFilter = std::function<bool(const TRiVEVNode& node, const TRiVEVElement& element)>;
    void SetNodeFilter(TNodeFilter filter) { FNodeFilter = std::move(filter); }

    TRvErrorsList* Errors() const { return FErrors.get(); }
    // The characters the 8-bit decoder had no mapping for, after a successful
    // parse (or those a write had to replace).
    const WideString& GetInvalidChars() const { return FInvalidChars; }
    void SetInvalidChars(const WideString& chars) { FInvalidChars = chars; }

    // The document lexer: one token into the lookahead.
    void LexAn() override;
    void Emit(int code, const WideString& text) override;
    void MEmit(int code, const WideString& text1, const WideString& text2) override;

private:
    friend class TRiVEVDocument;
    void LinkDocument(TRiVEVDocument* document);
    void UnlinkDocument(TRiVEVDocument* document);

    bool DoParse(TStream* stream, TRiVEVDocument* document, bool created);
    void ParseDocument();
    void ParseEntity();
    void ParseXMLDecl();
    void ParseMisc();
    void ParseTrailingMisc();
    void ParseDocTypeDecl();
    // The text of an internal subset up to its closing "]", which is left
    // for the lexer.
    WideString CollectInternalSubset();
    // Adds the declared defaults the start tag left out.
    void ApplyAttributeDefaults(TRvContainer* element);
    // Adds one of them unless the start tag holds an attribute of its name.
    void ApplyAttributeDefault(TRvContainer* element, const TRvAttDef* definition,
                               std::vector<bool>::reference nameChecked);
    // The declared defaults of one attribute-list declaration as the
    // elements of one parse take them: the runs of consecutive definitions
    // that carry a default (the first and how many), so that an element
    // visits only those, however many definitions without a default the list
    // holds, at a cost of a few words per list for lists of defaults only;
    // and for each default in order whether a copy has checked its name
    // already, after which the copies share the definition's name body.
    struct TListDefaults {
        std::vector<std::pair<const TRvAttDef*, size_t>> runs;
        std::vector<bool> nameChecked;
    };
    TListDefaults& DefaultsOf(const TRvAttListDecl* list);
    // An element and everything inside it; with entityRoot the content of the
    // already open synthetic root instead.
    void ParseElement(bool entityRoot);
    // True when content follows (">"), false for an empty element ("/>").
    bool ParseStartTag();
    void ParseEndTag();
    // The text action on a token's own text: one copy, into the node.
    void EmitText(const char16_t* text);
    // Whether the node filter refuses a node made for the top of the stack.
    bool NodeRefused(const TRiVEVNode& node, TRiVEVNode* top) const;

    bool FStandardXML = false;
    // The document type named an external subset, read once its internal
    // subset has been.
    bool FExternalSubset = false;
    bool FValidateDocument = false;
    TFileNotFoundEvent FOnFileNotFound;
    TElementFilter FElementFilter;
    TNodeFilter FNodeFilter;
    AnsiString FVersion = "1.0";
    bool FFormatedOutput = true;
    TEncoding FDefaultEncoding = US_ASCII;
    bool FResolveExternals = true;
    bool FRetrieveInternetURI = false;
    AnsiString FPublicIdResolverHost;
    TFetchLimits FFetchLimits;
    char FParserMode = 'd';
    std::unique_ptr<TRvErrorsList> FErrors;
    WideString FInvalidChars;
    // The attribute names of the start tag being read, upper-cased.
    std::unordered_set<std::u16string> FTagAttributes;
    // A declared default's name upper-cased, to look it up there.
    std::u16string FDefaultKey;
    // The element and attribute names of the parse under way: nodes of one
    // name share its body. Emptied when the parse ends.
    std::unordered_map<std::u16string, TRvName> FNames;
    void RememberName(const WideString& text, const TRvName& name);
    // The shared body of a remembered name; null when there is none. The
    // names met last are looked up in a few slots before the map.
    const TRvName* KnownName(const std::u16string& text);
    struct TNameSlot {
        std::u16string text;
        TRvName name;
    };
    std::array<TNameSlot, 32> FNameSlots;
    // The defaults of each attribute-list declaration met in the parse under
    // way; emptied when the parse ends.
    std::unordered_map<const TRvAttListDecl*, TListDefaults> FDefaults;
    // Documents whose parser link names this parser.
    std::vector<TRiVEVDocument*> FLinkedDocuments;
};
