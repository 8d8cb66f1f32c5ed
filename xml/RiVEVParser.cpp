/*
 * Turns a character stream into a tree of XML nodes inside a TRiVEVDocument, and can check the
 * finished tree against its document type. LexAn reads characters and leaves one token in
 * FLookahead; the grammar methods look at that token, consume it with Match and report what they
 * recognised through Emit. Emit and MEmit attach new nodes to whatever is on top of FStack, so
 * pushes and pops must follow the nesting of the markup. DoParse prepares the buffers and the
 * state of one parse, and a scope guard drops the caches of names and attribute defaults when it
 * ends. Validate can run as the last step of a parse or be called separately on a document.
 */
#include "RiVEVParser.h"

#include <algorithm>

namespace {

// Null and empty text count as blank, and so does each character up to and including the space,
// control characters among them.
bool IsBlank(const char16_t* text) {
    for (const char16_t* p = text; p && *p; ++p)
        if (*p > u' ')
            return false;
    return true;
}

// Tree-building actions besides the node types they create.
constexpr int emElementEnd = 101;
// These codes share the switch in Emit with the node type constants, so none of them may equal a
// node type handled there.
constexpr int emDocTypeEnd = 112;
constexpr int emSystemLiteral = 28;
constexpr int emPublicLiteral = 29;

} // namespace

TRiVEVParser::TRiVEVParser(TComponent* owner)
    : TLexAnalyzer(owner), FErrors(std::make_unique<TRvErrorsList>()) {}

// The list is swapped into a local first: if ParserDestroyed leads back to UnlinkDocument, that
// call edits the emptied member and not the vector being walked.
TRiVEVParser::~TRiVEVParser() {
    std::vector<TRiVEVDocument*> documents;
    documents.swap(FLinkedDocuments);
    for (TRiVEVDocument* document : documents)
        document->ParserDestroyed(this);
}

// Linking is idempotent: a document already listed is not added again, so the destructor notifies
// it once.
void TRiVEVParser::LinkDocument(TRiVEVDocument* document) {
    if (std::find(FLinkedDocuments.begin(), FLinkedDocuments.end(), document) ==
        FLinkedDocuments.end())
        FLinkedDocuments.push_back(document);
}

// Erasing an empty range is harmless, so unlinking a document that was never linked does nothing.
void TRiVEVParser::UnlinkDocument(TRiVEVDocument* document) {
    FLinkedDocuments.erase(std::remove(FLinkedDocuments.begin(), FLinkedDocuments.end(), document),
                           FLinkedDocuments.end());
}

// ---------------------------------------------------------------------------
// Entry points

bool TRiVEVParser::Parse(const AnsiString& fileName, std::unique_ptr<TRiVEVDocument>& document) {
    FFileName = fileName;
    TXMLFileStream file(fileName, xfGenericRead, xfFileShareRead, xfOpenExisting,
                        xfFileAttributeNormal);
    // Noted before the allocation, because afterwards the pointer is set either way. DoParse uses
    // it to skip clearing a document that is still new.
    bool created = !document;
    if (created)
        document = std::make_unique<TRiVEVDocument>();
    return DoParse(&file, document.get(), created);
}

bool TRiVEVParser::Parse(const AnsiString& fileName, TRiVEVDocument& document) {
    FFileName = fileName;
    TXMLFileStream file(fileName, xfGenericRead, xfFileShareRead, xfOpenExisting,
                        xfFileAttributeNormal);
    return DoParse(&file, &document, false);
}

bool TRiVEVParser::Parse(TStream* stream, std::unique_ptr<TRiVEVDocument>& document) {
    // A stream has no file name; the member is emptied so that the name of an earlier parse is not
    // handed to the buffer.
    FFileName = AnsiString();
    bool created = !document;
    if (created)
        document = std::make_unique<TRiVEVDocument>();
    return DoParse(stream, document.get(), created);
}

bool TRiVEVParser::Parse(TStream* stream, TRiVEVDocument& document) {
    FFileName = AnsiString();
    return DoParse(stream, &document, false);
}

// Syntax errors leave as exceptions; the return value speaks only of validation and is true when
// validation is switched off. The document belongs to the caller, also when an exception is
// thrown.
bool TRiVEVParser::DoParse(TStream* stream, TRiVEVDocument* document, bool created) {
    if (!created)
        document->Clear();
    FDocument = document;
    document->AssignParser(this);

    Init();
    FExternalSubset = false;
    FMainBuffer->SetFileName(FFileName);
    FMainBuffer->Init(stream);
    FErrors->Clear();
    // The guard runs on every way out, exceptions included. FDefaults is keyed by declaration
    // pointers and points at definitions owned by the document, so entries kept beyond the parse
    // could dangle. FDocument is reset only after Finalize has run.
    struct TFinish {
        TRiVEVParser* parser;
        ~TFinish() {
            parser->Finalize();
            parser->FDocument = nullptr;
            parser->FNames.clear();
            for (TNameSlot& slot : parser->FNameSlots)
                slot = TNameSlot();
            parser->FDefaults.clear();
            TEntityExpansionScope::EndParse();
        }
    } finish{this};
    TEntityExpansionScope::BeginParse();

    // A byte-order mark takes precedence; without one, decoder and document both get
    // FDefaultEncoding. An encoding named in the XML declaration can still change the decoder
    // later, in MEmit.
    if (GetOwner()) {
        if (FMainBuffer->IsUTF16()) {
            document->SetEncodingType(UTF_16);
        } else if (FMainBuffer->GetEncoding() == UTF_8) {
            // A UTF-8 byte-order mark: the decoder stays UTF-8.
            document->SetEncodingType(UTF_8);
        } else {
            FMainBuffer->SetEncoding(FDefaultEncoding);
            document->SetEncodingType(FDefaultEncoding);
        }
    }
    // Cleared here and copied into FInvalidChars after the parse, so that the result covers this
    // input alone. When the parse throws, the copy is not made.
    invChars().Clear();
    FRootStarted = false;
    FInContent = false;
    FTextMayEndInput = FParserMode == 'e';

    try {
        // Mode 'd' reads a whole document with prolog and root, mode 'e' a fragment whose content
        // needs no root element.
        if (FParserMode == 'd')
            ParseDocument();
        else if (FParserMode == 'e')
            ParseEntity();
    } catch (ERiVEVParserError& error) {
        // The document is not cleared on this path, so the caller may find the nodes built before
        // the error in it.
        throw ERiVEVParserError(error.Message, error.FileName, error.LineNumber);
    } catch (ERvDOMException& error) {
        // Unlike the parser error above, a tree error empties the document before it is passed on.
        document->Clear();
        throw ERvDOMException(error.Code, error.Message);
    }
    FInvalidChars = invChars().DataString();
    return FValidateDocument ? Validate(document) : true;
}

// The checks run in order and the first missing precondition ends them: a document, a version, a
// supported version, a document type. Only then are the declarations and the root element
// validated.
bool TRiVEVParser::Validate(TRiVEVDocument* document) {
    if (!document) {
        FErrors->Add("[XML]: The document is empty.", nullptr);
        return false;
    }
    document->AssignParser(this);
    FErrors->Clear();
    WideString version = document->GetAttribute(u"version");
    if (XMLTrim(version).IsEmpty()) {
        FErrors->Add("[XML]: The document does not have a proper version declaration.", document);
        return false;
    }
    // The untrimmed value is compared, so surrounding blanks that the test above tolerates still
    // make the version unsupported.
    if (!(version == WideString(u"1.0"))) {
        FErrors->Add(AnsiString::Format("[XML]: Unsupported version number \"%s\".",
                                        WideToAnsi(version).c_str()),
                     document);
        return false;
    }
    TRvDocumentType* documentType = document->GetDocumentType();
    if (!documentType) {
        FErrors->Add("[XML]: Document type declaration not found.", document);
        return false;
    }
    documentType->Validate();
    if (TRiVEVElement* root = document->GetDocumentElement()) {
        // The set of attributes of type '2' is attached to the document only while the root is
        // validated. The destructor detaches it even if Validate throws.
        struct TDropIDs {
            TRiVEVDocument* document;
            ~TDropIDs() { document->SetIDAttributes(nullptr); }
        } dropIDs{document};
        document->SetIDAttributes(root->GetAttributesByType('2'));
        root->Validate();
    }
    // The nodes' own Validate calls give no result here; the outcome rests on the error list,
    // which was cleared at the start.
    return FErrors->Count() == 0;
}

// Names are appended to the caller's list without clearing it. The loop relies on the encoding
// constants from i8859_1 to UTF_16 being consecutive indexes into cps.
void TRiVEVParser::SupportedEncodings(TStrings* list) const {
    if (!list)
        return;
    for (int e = i8859_1; e <= UTF_16; ++e)
        list->Add(cps[e]);
}

// ---------------------------------------------------------------------------
// Lexer

namespace {

// The character classes of the lexer, answered for ASCII without a call.
bool DataChar(char16_t c) {
    // Below 0x80, everything from the space upwards except "<" is data, and of the control
    // characters only tab, line feed and carriage return. "&" is data too; references are not
    // split off here.
    if (c < 0x80)
        return c >= 0x20 ? c != u'<' : c == u'\t' || c == u'\n' || c == u'\r';
    return IsDataChar(c);
}

bool FirstNameChar(char16_t c) {
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c == u':';
    return IsFirstNameChar(c);
}

bool RightBracket(char16_t c) {
    return c == u'-' || c == u'/' || c == u'>' || c == u'?' || c == u']';
}

} // namespace

// Reads one token into FLookahead. The order of the tests matters: the contents of instructions,
// CDATA sections and comments are taken first, since a "<" or a quote inside them is plain text.
// FPreviousToken, saved before anything is read, tells which context applies.
void TRiVEVParser::LexAn() {
    FPreviousToken = FLookahead.Token;
    for (;;) {
        char16_t c = GetChar();
        FCurrentChar = c;
        if (FPIMode) {
            SplitPIData();
            EnterToken(tkText);
            return;
        }
        if (FPreviousToken == tkCDataStart) {
            SplitCDSec();
            EnterToken(tkText);
            return;
        }
        if (FPreviousToken == tkCommentStart) {
            SplitComment();
            EnterToken(tkText);
            return;
        }
        // Between the parts of markup blanks only separate tokens. In content they are kept,
        // because they may be the start of character data.
        if (!FInContent && (c == u' ' || c == u'\t' || c == u'\r'))
            continue;
        if (c == u'<') {
            SplitSTag();
            EnterLexeme(tkUnknownMarkup, true);
            return;
        }
        // Character data may also begin with a character above U+FFFF,
        // whose surrogate pair is no XML character unit by unit.
        if (FInContent && (DataChar(c) || (c >= 0xD800 && c <= 0xDBFF))) {
            // Character data can begin only after a token that closed some markup. In "<a>text"
            // the ">" is a tkTagEnd, so "text" becomes one tkText.
            int p = FPreviousToken;
            if (p == tkTagEnd || p == tkEmptyTagEnd || p == tkPIEnd || p == tkCommentEnd ||
                p == tkCDataEnd) {
                SplitCharData();
                EnterToken(tkText);
                return;
            }
        }
        if (RightBracket(c)) {
            SplitETag();
            EnterLexeme(XMLOrd(FTokenText[0]), false);
            return;
        }
        if (c == u'#') {
            SplitPredefined();
            EnterLexeme(tkUnknownMarkup, true);
            return;
        }
        if (c == u'"' || c == u'\'') {
            SplitLiteral();
            EnterToken(tkLiteral);
            return;
        }
        if (FirstNameChar(c)) {
            SplitName();
            EnterToken(tkName);
            return;
        }
        // Reached when the line feed was not taken as character data above, so here it merely
        // separates tokens.
        if (c == u'\n')
            continue;
        // A zero from GetChar marks the end of input. The token carries no text, so code that
        // reads FLookahead.Text must allow for null.
        if (c == 0) {
            FLookahead.SetValues(tkEndOfInput, nullptr, -1);
            return;
        }
        FTokenText.assign(1, c);
        EnterLexeme(XMLOrd(c), true);
        return;
    }
}

// ---------------------------------------------------------------------------
// Grammar

void TRiVEVParser::ParseDocument() {
    // The grammar methods expect a token to be waiting in FLookahead, so the first one is read
    // before any of them runs.
    LexAn();
    if (FLookahead.Token == tkXMLDecl)
        ParseXMLDecl();
    ParseMisc();
    if (FLookahead.Token == tkDocType) {
        ParseDocTypeDecl();
        ParseMisc();
    }
    FRootStarted = true;
    ParseElement(false);
    ParseTrailingMisc();
}

void TRiVEVParser::ParseTrailingMisc() {
    // After the root element white space is character data to the lexer;
    // comments and processing instructions are read whatever white space
    // comes before them (the writer puts each on a line of its own).
    for (;;) {
        switch (FLookahead.Token) {
        case tkCommentStart:
            ParseComment();
            continue;
        case tkPIStart:
            ParsePI();
            continue;
        case tkText:
            if (!IsBlank(FLookahead.Text))
                Error("Text follows the root element.");
            Match(tkText);
            continue;
        case tkStartTag:
            Error("An element follows the root element: a document has one root element.");
        default:
            return;
        }
    }
}

// Parses a fragment by giving it an artificial element, "_root", to collect its nodes. The element
// is pushed by Emit and needs no tags in the input; at the end it leaves the stack but stays in
// the document.
void TRiVEVParser::ParseEntity() {
    FInContent = true;
    // A ">" before the text lets the entity begin with character data.
    FLookahead.SetValues(tkTagEnd, nullptr, -1);
    // LexAn moves the token just set into FPreviousToken, where its test for character data looks.
    LexAn();
    ParseTextDecl();
    Emit(ELEMENT_NODE, u"_root");
    FRootStarted = true;
    ParseElement(true);
    // Whatever the content did not take would be lost silently.
    if (FLookahead.Token != tkEndOfInput)
        UnexpectedToken();
    FStack->Pop();
}

// The version must come first and be exactly "1.0". With FStandardXML, encoding and standalone may
// follow, each optional but in this order; otherwise any further names are accepted once each.
void TRiVEVParser::ParseXMLDecl() {
    Match(tkXMLDecl);
    WideString version;
    if (!ParseAttribute(u"version", &version))
        Error("XML declaration: version declaration required");
    if (XMLTrim(version).IsEmpty())
        Error("Version declaration: version number required");
    if (!(version == WideString(u"1.0")))
        Error(AnsiString::Format("Version declaration: version \"%s\" is not supported.",
                                 WideToAnsi(version).c_str()));
    if (FStandardXML) {
        ParseAttribute(u"encoding");
        WideString standalone;
        if (ParseAttribute(u"standalone", &standalone) && XMLCompareText(standalone, u"yes") != 0 &&
            XMLCompareText(standalone, u"no") != 0)
            Error("Standalone declaration: incorrect attribute value");
    } else {
        // A second value for a name would overwrite the first, and the
        // document would write a declaration it could not read back.
        std::vector<WideString> names{WideString(u"version")};
        while (FLookahead.Token == tkName) {
            const WideString name = FLookahead.TextString();
            for (const WideString& seen : names)
                if (XMLCompareText(seen, name) == 0)
                    Error(AnsiString::Format(
                        "Attribute \"%s\" appears more than once in the XML declaration.",
                        WideToAnsi(name).c_str()));
            names.push_back(name);
            ParseAttribute(name);
        }
    }
    Match(tkPIEnd);
}

void TRiVEVParser::ParseMisc() {
    for (;;) {
        if (FLookahead.Token == tkCommentStart)
            ParseComment();
        else if (FLookahead.Token == tkPIStart)
            ParsePI();
        else
            return;
    }
}

void TRiVEVParser::ParseDocTypeDecl() {
    Match(tkDocType);
    WideString name = FLookahead.TextString();
    Match(tkName);
    Emit(DOCUMENT_TYPE_NODE, name);
    // A name after the document type's own name introduces the external identifier.
    if (FLookahead.Token == tkName)
        ParseExternalId();
    if (FLookahead.Token == u'[') {
        // The subset is read here with the document's decoder and then
        // parsed as text, so its line numbers continue the document's.
        int line = FLine;
        // The starting line is saved above because collecting the subset consumes input and moves
        // FLine on. The lookahead stays at "[" meanwhile, as the characters are read directly and
        // not through LexAn.
        WideString subset = CollectInternalSubset();
        TDTDParser dtd(FDocument, FDocument->GetDocumentType());
        dtd.ParseInternalSubset(std::move(subset), FFileName, line);
        // Reads the next token from where CollectInternalSubset stopped, which is the "]" it put
        // back.
        Match(u'[');
        Match(u']');
    }
    // Emitted only after the internal subset is parsed, since this action may read the external
    // one.
    Emit(emDocTypeEnd, WideString());
    Match(tkTagEnd);
}

// Copies the raw text up to the first "]" that stands outside quotes, comments and instructions.
// In <!ENTITY e "]"> the bracket lies in a literal and does not end the subset. Running out of
// input is reported as an error.
WideString TRiVEVParser::CollectInternalSubset() {
    // Quoted literals, comments and processing instructions may hold a "]"
    // of their own.
    std::u16string text;
    auto take = [&]() {
        char16_t c = GetChar();
        if (c != 0)
            text += c;
        return c;
    };
    auto takeTo = [&](const char16_t* end, const char* message) {
        std::size_t matched = 0;
        std::size_t length = std::char_traits<char16_t>::length(end);
        while (matched < length) {
            char16_t c = take();
            if (c == 0)
                Error(message);
            matched = c == end[matched] ? matched + 1 : (c == end[0] ? 1 : 0);
        }
    };
    for (;;) {
        char16_t c = GetChar();
        switch (c) {
        case 0:
            Error("Unexpected end of file.");
        case u'"':
            text += c;
            takeTo(u"\"", "Unexpected end of file.");
            break;
        case u'\'':
            text += c;
            takeTo(u"'", "Unexpected end of file.");
            break;
        case u'<': {
            text += c;
            char16_t next = GetChar();
            if (next == u'?') {
                text += next;
                takeTo(u"?>", "PI does not have a matching end-tag.");
            } else if (next == u'!') {
                text += next;
                char16_t d1 = GetChar();
                char16_t d2 = GetChar();
                if (d1 == u'-' && d2 == u'-') {
                    text += u"--";
                    takeTo(u"-->", "Comment does not have a matching end-tag.");
                } else {
                    // Not a comment but a declaration: both characters go back so that the main
                    // loop reads them and notices any quote that opens a literal.
                    UnGetChars(2);
                }
            } else {
                UnGetChar();
            }
            break;
        }
        case u']':
            // The bracket is put back because ParseDocTypeDecl expects it as a token of its own.
            UnGetChar();
            // The text is held while its declarations are read: without the
            // spare capacity its growth left.
            text.shrink_to_fit();
            return WideString(std::move(text));
        default:
            text += c;
            break;
        }
    }
}

// Reduces a declaration list to the stretches of neighbouring definitions that carry a default,
// built once per list and parse. If A and B have defaults, C has none and D is fixed, the runs are
// (A, 2) and (D, 1), with three nameChecked flags. The runs point into the list, so it must not
// change while the entry is in use.
TRiVEVParser::TListDefaults& TRiVEVParser::DefaultsOf(const TRvAttListDecl* list) {
    auto known = FDefaults.find(list);
    if (known != FDefaults.end())
        return known->second;
    TListDefaults& defaults = FDefaults[list];
    size_t count = 0;
    bool inRun = false;
    for (TRiVEVNode* n = list->GetAttList()->GetFirst(); n; n = n->Next()) {
        const auto* definition = static_cast<const TRvAttDef*>(n);
        const bool hasDefault =
            definition->GetDefaultCode() == adValue || definition->GetDefaultCode() == adFixed;
        if (hasDefault && inRun)
            ++defaults.runs.back().second;
        else if (hasDefault)
            defaults.runs.emplace_back(definition, 1);
        inRun = hasDefault;
        count += hasDefault;
    }
    defaults.runs.shrink_to_fit();
    defaults.nameChecked.assign(count, false);
    return defaults;
}

// The index runs on across the runs and so matches the flags laid out by DefaultsOf: with runs of
// 2 and 1 the definitions use flags 0, 1 and 2.
void TRiVEVParser::ApplyAttributeDefaults(TRvContainer* element) {
    TRvDocumentType* documentType = FDocument->GetDocumentType();
    TRvAttListDecl* list =
        documentType ? documentType->GetAttListDecl(element->GetName()) : nullptr;
    if (!list)
        return;
    TListDefaults& defaults = DefaultsOf(list);
    size_t index = 0;
    for (const auto& [first, count] : defaults.runs) {
        const TRiVEVNode* n = first;
        for (size_t i = 0; i < count; ++i, ++index, n = n->Next())
            ApplyAttributeDefault(element, static_cast<const TRvAttDef*>(n),
                                  defaults.nameChecked[index]);
    }
}

// Adds one declared default unless the start tag gave that attribute itself. It must run after all
// written attributes were read, because FTagAttributes is what tells the two apart.
void TRiVEVParser::ApplyAttributeDefault(TRvContainer* element, const TRvAttDef* definition,
                                         std::vector<bool>::reference nameChecked) {
    // The key is upper-cased exactly as MEmit does it, or written attributes would not be found. A
    // tag without attributes skips this work.
    if (!FTagAttributes.empty()) {
        FDefaultKey = definition->GetName().u16();
        for (char16_t& c : FDefaultKey)
            c = XMLUpCase(c);
        if (FTagAttributes.count(FDefaultKey))
            return;
    }
    // Each default applied becomes a node of its own, however short its
    // name and value: many declared defaults, empty ones included, on
    // many elements would multiply the input without bound. The copy
    // counts against the parse's expansion limit with its name, its value
    // (at least one unit each) and the node itself, in 16-bit units.
    constexpr long kNodeUnits =
        static_cast<long>((sizeof(TRiVEVAttr) + sizeof(char16_t) - 1) / sizeof(char16_t));
    TEntityExpansionScope scope(FDocument);
    try {
        // A four-letter name with an empty value costs 4 + 1 units plus kNodeUnits, the node size
        // rounded up to whole 16-bit units.
        scope.Add(std::max(1, definition->GetName().Length()) +
                  std::max(1, definition->GetDefaultValue().Length()) + kNodeUnits);
    } catch (ERiVEVParserError&) {
        // Replaces the scope's own error with one that also names attribute defaults as a cause.
        Error(AnsiString::Format(
            "Expansion of attribute defaults and entities exceeds %ld characters.",
            MaxEntityExpansionUnits));
    }
    std::unique_ptr<TRiVEVAttr> attribute;
    if (!nameChecked) {
        // The first copy checks the name as a new name is; the later copies
        // share the definition's body.
        attribute = std::make_unique<TRiVEVAttr>(
            definition->GetName(), definition->GetDefaultValue(), FDocument, false, true);
        nameChecked = true;
    } else {
        attribute = std::make_unique<TRiVEVAttr>(definition->GetSharedName(),
                                                 definition->GetDefaultValue(), FDocument);
    }
    // A filter that takes no such attribute has it dropped here, so that
    // only the work, not the memory, is spent on it.
    if (!NodeRefused(*attribute, element))
        element->GetNodeList()->AppendChild(std::move(attribute));
}

// With entityRoot the enclosing element is already on the stack and has no end tag, so the loop
// returns at the first token that is not content. For "<a><b/></a>" depth starts at 1, the empty
// "b" leaves it there, and "</a>" brings it to 0.
void TRiVEVParser::ParseElement(bool entityRoot) {
    // Iterative over the nesting, so that deep input cannot exhaust the
    // stack; depth counts the elements this call has open.
    int depth = 1;
    if (!entityRoot && !ParseStartTag())
        return;
    for (;;) {
        switch (FLookahead.Token) {
        case tkCommentStart:
            ParseComment();
            continue;
        case tkPIStart:
            ParsePI();
            continue;
        case tkCDataStart: {
            Match(tkCDataStart);
            // Copied before Match, which moves the lookahead on to the next token.
            WideString text = FLookahead.TextString();
            Match(tkText);
            Emit(CDATA_SECTION_NODE, text);
            Match(tkCDataEnd);
            continue;
        }
        case tkStartTag:
            if (ParseStartTag())
                ++depth;
            continue;
        case tkText: {
            // The token's text stays valid until the parse ends.
            const char16_t* text = FLookahead.Text;
            Match(tkText);
            EmitText(text);
            continue;
        }
        default:
            break;
        }
        // The leftover token is left in place for ParseEntity, which accepts only the end of
        // input.
        if (entityRoot && depth == 1)
            return;
        ParseEndTag();
        if (--depth == 0)
            return;
    }
}

// Returns true when the element stays open and an end tag is still due, false when it was closed
// by "/>". ParseElement raises its depth on that answer.
bool TRiVEVParser::ParseStartTag() {
    Match(tkStartTag);
    // Tested before Emit pushes the element, so an element that would exceed the limit is never
    // created.
    if (FStack->Depth() >= MaxElementDepth)
        Error(AnsiString::Format("Elements are nested too deeply (more than %d levels).",
                                 MaxElementDepth));
    WideString name = FLookahead.TextString();
    Match(tkName);
    Emit(ELEMENT_NODE, name);
    // The set belongs to a single start tag; names left from the previous element would be
    // reported as repeats.
    if (!FTagAttributes.empty())
        FTagAttributes.clear();
    while (FLookahead.Token == tkName)
        ParseAttribute(FLookahead.TextString());
    if (FDocument->GetDocumentType())
        if (auto* element = dynamic_cast<TRvContainer*>(FStack->GetHead()))
            ApplyAttributeDefaults(element);
    if (FLookahead.Token == tkEmptyTagEnd) {
        Match(tkEmptyTagEnd);
        // An empty element goes through the same closing action as one with an end tag, so the
        // element filter is asked about it too.
        Emit(emElementEnd, WideString());
        return false;
    }
    if (FLookahead.Token != tkTagEnd)
        Error(AnsiString::Format("Illegal occurence of \"%s\"", LookaheadText().c_str()));
    Match(tkTagEnd);
    return true;
}

// Without FStandardXML an end tag may omit its name and then closes whatever element is on top. A
// name that is given must match the start tag under XMLCompareStr.
void TRiVEVParser::ParseEndTag() {
    Match(tkEndTagStart);
    if (FLookahead.Token == tkName || FStandardXML) {
        // The token's text stays valid while three more tokens are read.
        const char16_t* endText = FLookahead.Text;
        Match(tkName);
        TRiVEVNode* top = FStack->GetHead();
        // With the unit's own comparison, equal names are equal units: no
        // copy of either is needed.
        if (XMLCompareStr == WCompareStr && top && endText &&
            top->GetName().view() == std::u16string_view(endText)) {
            Emit(emElementEnd, WideString());
            Match(tkTagEnd);
            return;
        }
        WideString endName = endText ? WideString(endText) : WideString();
        WideString startName = top ? top->GetName() : WideString();
        if (XMLCompareStr(startName, endName) != 0)
            Error(AnsiString::Format("Start-tag name \"%s\" does not match end-tag name \"%s\"",
                                     WideToAnsi(startName).c_str(), WideToAnsi(endName).c_str()));
    }
    Emit(emElementEnd, WideString());
    Match(tkTagEnd);
}

// ---------------------------------------------------------------------------
// Tree building

namespace {

// The list a comment or processing instruction goes to: the top's, or the
// document's without a top.
TRvNodeList* TargetList(TRiVEVNode* top, TRiVEVDocument* document) {
    // Inside a document type the node goes to its content list. A top that is neither a container
    // nor a document type falls back to the document's own list.
    if (!top)
        return document->GetNodeList();
    if (auto* container = dynamic_cast<TRvContainer*>(top))
        return container->GetNodeList();
    if (auto* documentType = dynamic_cast<TRvDocumentType*>(top))
        return documentType->GetContentList();
    return document->GetNodeList();
}

} // namespace

// Element and attribute names share this table, keyed by their exact spelling. An entry already
// present is kept, since emplace does not overwrite.
void TRiVEVParser::RememberName(const WideString& text, const TRvName& name) {
    // Bounded, so that a document of countless distinct names costs no more
    // than it would without sharing.
    constexpr std::size_t kSharedNamesLimit = 4096;
    if (FNames.size() < kSharedNamesLimit)
        FNames.emplace(text.u16(), name);
}

// Looks in a small direct-mapped cache before the full table. The slot depends only on length,
// first and last character: "item" gives 4 * 31 + 105 * 7 + 109 = 968, taken modulo the number of
// slots, and "idem" lands in the same one. A collision merely replaces the slot, so the returned
// pointer must be used before the next lookup.
const TRvName* TRiVEVParser::KnownName(const std::u16string& text) {
    // An empty text has no front() to hash, and it would equal the text of an unused slot.
    if (text.empty())
        return nullptr;
    TNameSlot& slot =
        FNameSlots[(text.size() * 31 + text.front() * 7 + text.back()) % FNameSlots.size()];
    if (slot.text == text)
        return &slot.name;
    auto known = FNames.find(text);
    if (known == FNames.end())
        return nullptr;
    slot.text = text;
    slot.name = known->second;
    return &slot.name;
}

// Applies one single-text action to the top of the stack. The tree takes ownership of new nodes,
// while the stack holds plain pointers to them.
void TRiVEVParser::Emit(int code, const WideString& text) {
    TRiVEVNode* top = FStack->GetHead();
    switch (code) {
    case ELEMENT_NODE: {
        std::unique_ptr<TRiVEVElement> element;
        if (const TRvName* known = KnownName(text.u16())) {
            element = std::make_unique<TRiVEVElement>(*known, FDocument);
        } else {
            // The first of its name is checked as a new name is.
            element = std::make_unique<TRiVEVElement>(text, FDocument);
            RememberName(text, element->GetSharedName());
        }
        TRiVEVElement* placed;
        if (top) {
            TRvContainer* container = FStack->GetHeadElement();
            if (!container)
                container = dynamic_cast<TRvContainer*>(top);
            if (!container)
                throw ERvDOMException(HIERARCHY_REQUEST_ERR,
                                      "TRiVEVParser: an element cannot be placed here");
            // AppendChild takes over the element, so the pointer it returns is the one to push.
            placed = container->GetNodeList()->AppendChild(std::move(element));
        } else {
            placed = FDocument->SetDocumentElement(std::move(element));
        }
        FStack->PushElement(placed);
        return;
    }
    case emElementEnd:
        // The closed element was fetched into top before this, so it can still be examined after
        // leaving the stack.
        FStack->Drop();
        // The filter is asked only now, when the element has all its attributes and content. An
        // element whose parent is no element, such as the document element, is kept without
        // asking.
        if (FElementFilter)
            if (auto* element = dynamic_cast<TRiVEVElement*>(top))
                if (auto* parent = dynamic_cast<TRiVEVElement*>(element->GetParent()))
                    if (!FElementFilter(*element))
                        parent->GetNodeList()->RemoveChild(element);
        return;
    case emDocTypeEnd:
        // The internal subset comes first: its declarations, parameter
        // entities above all, are known when the external subset is read.
        if (auto* documentType = dynamic_cast<TRvDocumentType*>(top);
            documentType && FExternalSubset) {
            // Reset before Retrieve, so that the request is used up even if loading throws.
            FExternalSubset = false;
            documentType->Retrieve();
        }
        FStack->Pop();
        return;
    case TEXT_NODE:
        EmitText(text.c_bstr());
        return;
    case CDATA_SECTION_NODE:
        if (auto* element = dynamic_cast<TRiVEVElement*>(top)) {
            auto cdata = std::make_unique<TRiVEVCData>(text, FDocument);
            // Ownership is released only after SetCData returns; if it throws, the unique_ptr
            // still frees the node.
            element->SetCData(cdata.get());
            cdata.release();
        }
        return;
    case COMMENT_NODE: {
        auto comment = std::make_unique<TRiVEVComment>(text, FDocument);
        if (!NodeRefused(*comment, top))
            TargetList(top, FDocument)->AppendChild(std::move(comment));
        return;
    }
    case DOCUMENT_TYPE_NODE: {
        TRvDocumentType* documentType = FDocument->GetDocumentType();
        // A document type already present is renamed and reused, so the document keeps a single
        // one.
        if (documentType) {
            documentType->SetName(text);
        } else {
            auto created = std::make_unique<TRvDocumentType>(text, FDocument);
            FDocument->SetDocumentType(created.get());
            documentType = created.release();
        }
        FStack->Push(documentType);
        return;
    }
    case emSystemLiteral:
        if (auto* documentType = dynamic_cast<TRvDocumentType*>(top)) {
            // Only the literal is stored here. Loading waits for emDocTypeEnd, which the flag
            // triggers.
            documentType->SetSystemLiteralOnly(text);
            FExternalSubset = true;
        } else if (auto* external = dynamic_cast<TRvExternalNode*>(top))
            external->SetSystemLiteral(text);
        return;
    case emPublicLiteral:
        if (auto* external = dynamic_cast<TRvExternalNode*>(top))
            external->SetPublicLiteral(text);
        return;
    default:
        return;
    }
}

// The node filter has a say only inside an element; comments and instructions at document level or
// in a document type are kept without asking.
bool TRiVEVParser::NodeRefused(const TRiVEVNode& node, TRiVEVNode* top) const {
    if (!FNodeFilter)
        return false;
    const auto* element = dynamic_cast<const TRiVEVElement*>(top);
    return element != nullptr && !FNodeFilter(node, *element);
}

// Blank text produces no node, so the line breaks and indentation between elements do not appear
// in the tree. Text outside an element is ignored.
void TRiVEVParser::EmitText(const char16_t* text) {
    TRiVEVElement* element = FStack->GetHeadElement();
    if (!element || !text)
        return;
    const char16_t* p = text;
    while (*p && *p <= u' ')
        ++p;
    if (!*p)
        return;
    auto node = std::make_unique<TRiVEVText>(WideString(text), FDocument, true);
    if (!FElementFilter && !FNodeFilter && node->Data().view().find(u'&') == std::u16string::npos) {
        // Without a reference the text's normalisation changes nothing and
        // the text is not blank (checked above): it is appended as it is.
        element->GetNodeList()->AppendChild(std::move(node));
        return;
    }
    // Remembered before SetCharData, so that a node which follows it afterwards is known to be
    // newly added.
    TRiVEVNode* before = element->GetNodeList()->GetLast();
    element->SetCharData(std::move(node));
    // Text right after text means that a filter refused what stood between:
    // the two become one node, so that refused markup leaves no chain of
    // text nodes behind. An unfiltered parse never puts two texts together.
    if (!FElementFilter && !FNodeFilter)
        return;
    auto* earlier = dynamic_cast<TRiVEVText*>(before);
    auto* added = before ? dynamic_cast<TRiVEVText*>(before->Next()) : nullptr;
    // The type is compared as well as the cast, so that only plain text nodes are merged. If the
    // filter refused "<x/>" in "a<x/>b", the earlier node becomes "ab" and the added one is
    // removed.
    if (earlier && added && earlier->GetType() == TEXT_NODE && added->GetType() == TEXT_NODE) {
        earlier->AppendData(added->Data());
        element->GetNodeList()->RemoveChild(added);
    }
}

// Handles the actions that carry two texts, a name or target and its value. An attribute with no
// container on top belongs to the document itself, as in the XML declaration.
void TRiVEVParser::MEmit(int code, const WideString& text1, const WideString& text2) {
    TRiVEVNode* top = FStack->GetHead();
    switch (code) {
    case ATTRIBUTE_NODE:
        if (auto* container = dynamic_cast<TRvContainer*>(top)) {
            // Names compare without regard to case; the set of the tag's
            // names makes the check constant-time per attribute, and a
            // repeated name is refused rather than silently overwritten.
            std::u16string key = text1.u16();
            for (char16_t& c : key)
                c = XMLUpCase(c);
            // The name is recorded before the filter is asked, so a refused attribute still counts
            // as written and ApplyAttributeDefault does not bring it back with its default.
            if (!FTagAttributes.insert(std::move(key)).second)
                Error(
                    AnsiString::Format("Attribute \"%s\" appears more than once in the start tag.",
                                       WideToAnsi(text1).c_str()));
            std::unique_ptr<TRiVEVAttr> attribute;
            // Looked up by exact spelling, unlike the key above: names differing only in case are
            // repeats within a tag but keep separate entries here.
            auto known = FNames.find(text1.u16());
            if (known != FNames.end()) {
                attribute = std::make_unique<TRiVEVAttr>(known->second, text2, FDocument);
            } else {
                attribute = std::make_unique<TRiVEVAttr>(text1, text2, FDocument, false, true);
                RememberName(text1, attribute->GetSharedName());
            }
            if (!NodeRefused(*attribute, top))
                container->GetNodeList()->AppendChild(std::move(attribute));
        } else if (XMLCompareText(text1, u"encoding") == 0) {
            FDocument->SetEncoding(text2);
            // Switches the decoder of the buffer being read as well, so that input decoded from
            // here on follows the declared encoding.
            FCurrentBuffer->SetEncoding(StringToEncoding(WideToAnsi(text2)));
        } else {
            FDocument->FSetAttribute(text1, text2);
        }
        return;
    case PROCESSING_INSTRUCTION_NODE: {
        auto pi = std::make_unique<TRiVEVPi>(text1, text2, FDocument);
        if (!NodeRefused(*pi, top))
            TargetList(top, FDocument)->AppendChild(std::move(pi));
        return;
    }
    default:
        return;
    }
}
