#pragma once
// The machinery the parsers share: the input buffer, the symbol table that
// interns every lexeme, the lookahead and previous token, the node stack, the
// line counter, and the character scanners that cut markup, names, literals,
// character data, comments, CDATA sections and processing-instruction data
// out of the input.

#include "InputBuffer.h"
#include "RiVEVNode.h"
#include "XMLErrors.h"
#include "platform/rtl/Classes.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class TRiVEVDocument;
class TRiVEVElement;

// Token codes.
constexpr int tkCommentStart = 256;  // "<!--"
constexpr int tkPIStart = 257;       // "<?"
constexpr int tkCDataStart = 258;    // "<![CDATA["
constexpr int tkXMLDecl = 259;       // "<?xml"
constexpr int tkDocType = 260;       // "<!DOCTYPE"
constexpr int tkStartTag = 261;      // "<"
constexpr int tkTagEnd = 262;        // ">"
constexpr int tkEmptyTagEnd = 263;   // "/>"
constexpr int tkEndTagStart = 264;   // "</"
constexpr int tkElementDecl = 265;   // "<!ELEMENT"
constexpr int tkAttListDecl = 266;   // "<!ATTLIST"
constexpr int tkSectionStart = 267;  // "<!["
constexpr int tkEntityDecl = 268;    // "<!ENTITY"
constexpr int tkCommentEnd = 269;    // "-->"
constexpr int tkPIEnd = 270;         // "?>"
constexpr int tkCDataEnd = 271;      // "]]>"
constexpr int tkPCData = 272;        // "#PCDATA"
constexpr int tkRequired = 273;      // "#REQUIRED"
constexpr int tkImplied = 274;       // "#IMPLIED"
constexpr int tkFixed = 275;         // "#FIXED"
constexpr int tkNotationDecl = 276;  // "<!NOTATION"
constexpr int tkName = 300;          // a name
constexpr int tkLiteral = 302;       // a quoted string, without its quotes
constexpr int tkText = 303;          // character data, comment, CDATA or PI data
constexpr int tkNameToken = 307;     // a name token of the document-type lexers
constexpr int tkEndOfInput = 400;    // end of input (no text)
constexpr int tkUnknownMarkup = 401; // markup beginning with "<" that is none of the above

// One token: its text (owned by the symbol table, null for the end of input),
// its code and its symbol handle (-1 for none).
class TSTEntry {
public:
    TSTEntry() = default;
    TSTEntry(int token, const char16_t* text, int handle)
        : Text(text), Token(token), Handle(handle) {}
    void SetValues(int token, const char16_t* text, int handle) {
        Token = token;
        Text = text;
        Handle = handle;
    }
    // The text pointer is shared.
    void Copy(const TSTEntry& other) { *this = other; }
    WideString TextString() const { return Text ? WideString(Text) : WideString(); }

    const char16_t* Text = nullptr;
    int Token = 0;
    int Handle = -1;
};

// 211 buckets of entries in insertion order; a handle is bucket + 256 x index.
class TSymTab {
public:
    static constexpr int BucketCount = 211;

    TSymTab() = default;
    TSymTab(const TSymTab&) = delete;
    TSymTab& operator=(const TSymTab&) = delete;

    // Appends a copy of the text; answers its handle (-1 when the handle
    // would not fit) and, through stored, the table's own copy.
    int Insert(const char16_t* text, int token, const char16_t** stored = nullptr);
    // The first entry of the text's bucket whose text equals text without
    // regard to case; -1 when none.
    int Lookup(const char16_t* text) const;
    // As Lookup, but only among markup lexemes and single characters: a
    // name, literal or piece of text that happens to read like a lexeme never
    // stands in for it.
    int LookupLexeme(const char16_t* text) const;
    int GetToken(int handle) const;
    WideString GetLexem(int handle) const;
    // The entry's own text, valid until the table is destroyed.
    const char16_t* GetLexemPtr(int handle) const;

    static int Hash(const char16_t* text);

private:
    struct TEntry {
        const char16_t* text;
        std::size_t length;
        int token;
    };
    const TEntry* Find(int handle) const;
    int Search(const char16_t* text, bool lexemesOnly) const;
    // Room for a copy of n units and its terminating zero.
    char16_t* Allocate(std::size_t n);

    // Each bucket is made on its first entry: an empty deque already holds a
    // block of its own, and a small document fills few of the buckets.
    // The table itself stays below a kilobyte: the heap answers a request of
    // that size or more by first merging every small block freed since,
    // and a parse begins by making a table. A bucket's slot holds its
    // place in the store from 1, 0 while it has none.
    static_assert(BucketCount < 256, "a bucket's place fits a slot");
    uint8_t FBucketSlots[BucketCount] = {};
    std::vector<std::unique_ptr<std::deque<TEntry>>> FBucketStore;
    std::deque<TEntry>* Bucket(int bucket) const {
        const uint8_t slot = FBucketSlots[bucket];
        return slot == 0 ? nullptr : FBucketStore[slot - 1].get();
    }
    // The texts live in large chunks that are released together: a parse
    // enters one text for nearly every token.
    std::vector<std::unique_ptr<char16_t[]>> FChunks;
    char16_t* FFree = nullptr;
    std::size_t FFreeLeft = 0;
    // The size of the last chunk made, by which the next one grows.
    std::size_t FChunkSize = 0;
};

// The open elements (and document type) that receive new nodes; the nodes are
// not owned.
class TXMLStack {
public:
    TXMLStack() = default;
    TXMLStack(const TXMLStack&) = delete;
    TXMLStack& operator=(const TXMLStack&) = delete;

    void Push(TRiVEVNode* node);
    // As Push, for a node known to be an element.
    void PushElement(TRiVEVElement* element);
    // Removes the top and answers its node's name (empty for null or an empty stack).
    WideString Pop();
    // Removes the top.
    void Drop() {
        if (!FNodes.empty())
            FNodes.pop_back();
    }
    TRiVEVNode* GetHead() const { return FNodes.empty() ? nullptr : FNodes.back().node; }
    // The top as an element; null when it is none or the stack is empty.
    TRiVEVElement* GetHeadElement() const {
        return FNodes.empty() ? nullptr : FNodes.back().element;
    }
    int Depth() const { return static_cast<int>(FNodes.size()); }

private:
    // Each node with what it is as an element, found once when it is pushed
    // rather than every time content is added to it.
    struct TOpen {
        TRiVEVNode* node;
        TRiVEVElement* element;
    };
    std::vector<TOpen> FNodes;
};

class TLexAnalyzer : public TComponent {
public:
    explicit TLexAnalyzer(TComponent* owner);
    ~TLexAnalyzer() override;

    // The lookahead must be token; then the next token is read. At the end of
    // input "Unexpected end of file.", otherwise "Illegal occurence of ...".
    virtual void Match(int token);
    // As Match, comparing the lookahead's text without regard to case.
    virtual void MatchString(const WideString& text);
    // Reads one token into the lookahead.
    virtual void LexAn() = 0;
    virtual void Emit(int code, const WideString& text) = 0;
    virtual void MEmit(int code, const WideString& text1, const WideString& text2) = 0;

    // Makes the per-parse state: a new buffer, symbol table, token records and
    // stack, line 1, the fixed lexemes.
    void Init();
    // Destroys the per-parse state.
    void Finalize();

    // Answers false unless the lookahead is a name equal to name without
    // regard to case; otherwise reads name = literal and emits the attribute.
    bool ParseAttribute(const WideString& name, WideString* value = nullptr);
    void ParseComment();
    void ParsePI();
    void ParseExternalId();
    void ParseTextDecl();

    int GetLineNumber() const { return FLine; }
    const AnsiString& GetFileName() const { return FFileName; }

protected:
    [[noreturn]] void Error(const AnsiString& message) const;
    // "Illegal occurence of ..." for the lookahead, or "Unexpected end of
    // file." at the end of the input.
    [[noreturn]] void UnexpectedToken() const;
    AnsiString LookaheadText() const { return WideToAnsi(FLookahead.TextString()); }

    // Characters of the current buffer; line feeds read advance the line
    // counter and un-read ones take it back.
    char16_t GetChar() {
        bool switchFlag;
        const char16_t c = FCurrentBuffer->GetChar(switchFlag);
        if (c == u'\n')
            ++FLine;
        return c;
    }
    WideString GetChars(int n);
    void UnGetChar() {
        if (FCurrentBuffer->UnGetChar() == u'\n')
            --FLine;
    }
    void UnGetChars(int n);

    // Scanners: each starts at the current character and leaves its text in
    // FTokenText.
    void SplitSTag();
    void SplitETag();
    void SplitCharData();
    void SplitCDSec();
    void SplitComment();
    void SplitPIData();
    void SplitLiteral();
    void SplitName();
    void SplitPredefined();

    // A name, literal or piece of text from FTokenText as the lookahead. Its
    // text stays valid while three more tokens are read: the parser copies
    // what it keeps longer. The symbol table holds the markup lexemes only:
    // no lookup ever asks for a value token, and keeping every text of the
    // document until the end of the parse would only cost memory.
    void EnterToken(int token);
    // A markup lexeme or single character: its known token, or else entered
    // with the given code.
    void EnterLexeme(int unknownToken, bool keepHandle);

    std::unique_ptr<TInputBuffer> FMainBuffer;
    TInputBuffer* FCurrentBuffer = nullptr;
    std::unique_ptr<TSymTab> FSymTab;
    // The token before the lookahead.
    int FPreviousToken = 0;
    TSTEntry FLookahead;
    char16_t FCurrentChar = 0;
    std::unique_ptr<TXMLStack> FStack;
    int FLine = 1;
    AnsiString FFileName;
    TRiVEVDocument* FDocument = nullptr;
    bool FPIMode = false;
    bool FRootStarted = false;
    bool FInContent = false;
    // Set for entity text, which may end in character data.
    bool FTextMayEndInput = false;
    std::u16string FTokenText;
    std::u16string FTokenTexts[4];
    // "<", ">", "</" and "/>" as the symbol table holds them (Init).
    struct TFixedLexeme {
        const char16_t* text = nullptr;
        int token = 0;
        int handle = -1;
    };
    TFixedLexeme FTagLexemes[4];
    int FTokenSlot = 0;
};
