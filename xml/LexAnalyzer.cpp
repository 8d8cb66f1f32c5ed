/*
 * Cuts the characters of an XML document into tokens and holds the small parsing steps built on
 * them, such as those for comments, processing instructions and external identifiers. A parsing
 * step checks FLookahead through Match, which then has LexAn bring the next token. The Split
 * scanners start from a character already read, collect the token's spelling in FTokenText and
 * un-read what belongs to the next token; EnterToken and EnterLexeme hand that text to FLookahead.
 * Markup lexemes are looked up in TSymTab, a hash table of stored texts. Init must run before
 * anything is scanned, and again after Finalize.
 */
#include "LexAnalyzer.h"

#include "RiVEVElement.h"
#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"

#include <algorithm>
#include <string_view>

// ---------------------------------------------------------------------------
// TSymTab

namespace {

// The highest position in a bucket whose handle, bucket + 256 * index, still fits a 32-bit int.
constexpr int kMaxBucketIndex = (INT32_MAX - TSymTab::BucketCount) / 256;

// Entries with these tokens hold document content. LookupLexeme passes over them, so content
// spelled like a markup lexeme is never taken for one.
bool IsValueToken(int token) {
    return token == tkName || token == tkLiteral || token == tkText || token == tkNameToken;
}

// WCompareText's equality for two texts of n units: letters a to z match
// their capitals, everything else matches itself.
bool SameTextInPlace(const char16_t* a, const char16_t* b, std::size_t n) {
    // The caller has already compared the lengths, so both texts can be read up to n without
    // looking for a terminator.
    for (std::size_t i = 0; i < n; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x == y)
            continue;
        // A unit of 256 or more has no capital here, so a pair holding one can only match when
        // identical, which was tested above.
        if (x < 256 && y < 256) {
            if (x >= u'a' && x <= u'z')
                x = static_cast<char16_t>(x - 32);
            if (y >= u'a' && y <= u'z')
                y = static_cast<char16_t>(y - 32);
        }
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

// Letters are folded to capitals first, so texts that differ only in case share a bucket: "ab" and
// "AB" both give 65 * 16 + 66 = 1106 before the final remainder. The sum is kept to 16 bits and
// moves up four bits per character, so only the last four characters of a text decide its bucket.
// A change to the folding must be made in the comparison too, or equal texts would be searched for
// in different buckets.
int TSymTab::Hash(const char16_t* text) {
    uint16_t h = 0;
    if (XMLOrd == UOrd && XMLUpCase == WUpCase) {
        // The unit's own routines, inlined: texts are hashed for every token.
        for (const char16_t* p = text; *p; ++p) {
            char16_t c = *p;
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 32);
            h = static_cast<uint16_t>(h * 16 + c);
        }
    } else {
        for (const char16_t* p = text; *p; ++p)
            h = static_cast<uint16_t>(h * 16 + XMLOrd(XMLUpCase(*p)));
    }
    return h % BucketCount;
}

// Returns room for n units and a terminator. A chunk is never moved or resized, so texts handed
// out stay where they are for the life of the table; what is left of the previous chunk is given
// up when a new one starts.
char16_t* TSymTab::Allocate(std::size_t n) {
    // The chunks grow from small to large: most parses enter only the
    // markup lexemes, and a large first chunk would be a large request to
    // the heap for every parse.
    constexpr std::size_t kFirstChunk = 256;
    constexpr std::size_t kChunk = 1 << 16;
    if (n + 1 > FFreeLeft) {
        // Sizes run 256, 512, 1024 and so on up to 65536 units. A longer text gets a chunk of
        // exactly its own size, and FChunkSize still records the regular step, so one long text
        // does not swell the chunks after it.
        const std::size_t next = FChunks.empty() ? kFirstChunk : std::min(kChunk, FChunkSize * 2);
        FChunkSize = next;
        std::size_t size = std::max(n + 1, next);
        FChunks.push_back(std::make_unique_for_overwrite<char16_t[]>(size));
        FFree = FChunks.back().get();
        FFreeLeft = size;
    }
    char16_t* room = FFree;
    FFree += n + 1;
    FFreeLeft -= n + 1;
    return room;
}

// Appends without looking for an equal text, so duplicates are possible and Search answers the
// oldest of them. The position of the new copy is passed out through stored, if given, even when
// the result is -1.
int TSymTab::Insert(const char16_t* text, int token, const char16_t** stored) {
    int bucket = Hash(text);
    // Slot 0 means that the bucket has no entries yet. The number stored is therefore the count
    // after the push: the first bucket used gets 1.
    if (FBucketSlots[bucket] == 0) {
        FBucketStore.push_back(std::make_unique<std::deque<TEntry>>());
        FBucketSlots[bucket] = static_cast<uint8_t>(FBucketStore.size());
    }
    std::deque<TEntry>& entries = *Bucket(bucket);
    std::size_t length = std::char_traits<char16_t>::length(text);
    char16_t* copy = Allocate(length);
    XMLCopy(copy, text);
    int index = static_cast<int>(entries.size());
    entries.push_back(TEntry{copy, length, token});
    if (stored)
        *stored = copy;
    // The handle packs both coordinates: entry 2 of bucket 5 is 5 + 256 * 2 = 517, which Find
    // splits again by remainder and quotient. An entry too far down for a handle stays stored but
    // cannot be found by Search.
    return index <= kMaxBucketIndex ? bucket + 256 * index : -1;
}

// Answers the handle of the first matching entry, or -1. With lexemesOnly the value tokens are
// left out.
int TSymTab::Search(const char16_t* text, bool lexemesOnly) const {
    int bucket = Hash(text);
    const std::deque<TEntry>* found = Bucket(bucket);
    if (!found)
        return -1;
    const std::deque<TEntry>& entries = *found;
    const std::size_t length = std::char_traits<char16_t>::length(text);
    // The unit's own comparison is done in place: a search runs for nearly
    // every token, and copying both texts into strings would cost more than
    // the comparison.
    const bool ownCompare = XMLCompareText == WCompareText;
    WideString wanted;
    if (!ownCompare)
        wanted = WideString(text, length);
    // The second bound keeps the handle computed below from overflowing.
    for (std::size_t i = 0; i < entries.size() && static_cast<int>(i) <= kMaxBucketIndex; ++i) {
        if (lexemesOnly && IsValueToken(entries[i].token))
            continue;
        // Only texts of the same length can be equal; the comparison itself
        // goes through the replaceable routine.
        if (entries[i].length != length)
            continue;
        const bool equal =
            ownCompare
                ? SameTextInPlace(entries[i].text, text, length)
                : XMLCompareText(WideString(entries[i].text, entries[i].length), wanted) == 0;
        if (equal)
            return bucket + 256 * static_cast<int>(i);
    }
    return -1;
}

int TSymTab::Lookup(const char16_t* text) const {
    return Search(text, false);
}

int TSymTab::LookupLexeme(const char16_t* text) const {
    return Search(text, true);
}

// Answers null for a negative handle or one that names no entry. The pointer survives later
// insertions, since a deque does not move its elements when it grows at the end.
const TSymTab::TEntry* TSymTab::Find(int handle) const {
    if (handle < 0)
        return nullptr;
    int bucket = handle % 256;
    std::size_t index = static_cast<std::size_t>(handle / 256);
    // The remainder can be as high as 255, so it is checked against the number of buckets before
    // it is used as an index.
    const std::deque<TEntry>* entries = bucket < BucketCount ? Bucket(bucket) : nullptr;
    if (!entries || index >= entries->size())
        return nullptr;
    return &(*entries)[index];
}

// Token 0 stands for a handle without an entry.
int TSymTab::GetToken(int handle) const {
    const TEntry* entry = Find(handle);
    return entry ? entry->token : 0;
}

WideString TSymTab::GetLexem(int handle) const {
    const TEntry* entry = Find(handle);
    return entry ? WideString(entry->text, entry->length) : WideString();
}

// Points into the table's own storage, so the result must not be used after Finalize or a new Init
// has released the table.
const char16_t* TSymTab::GetLexemPtr(int handle) const {
    const TEntry* entry = Find(handle);
    return entry ? entry->text : nullptr;
}

// ---------------------------------------------------------------------------
// TXMLStack

void TXMLStack::Push(TRiVEVNode* node) {
    // The cast is made once here and its result kept with the node; it is null for a node that is
    // not an element.
    FNodes.push_back({node, dynamic_cast<TRiVEVElement*>(node)});
}

// Spares the cast when the caller already holds an element.
void TXMLStack::PushElement(TRiVEVElement* element) {
    FNodes.push_back({element, element});
}

// Answers the name of the node removed, or an empty string when the stack is empty or the entry is
// null. The node itself is not deleted.
WideString TXMLStack::Pop() {
    if (FNodes.empty())
        return WideString();
    TRiVEVNode* node = FNodes.back().node;
    FNodes.pop_back();
    return node ? node->GetName() : WideString();
}

// ---------------------------------------------------------------------------
// TLexAnalyzer

TLexAnalyzer::TLexAnalyzer(TComponent* owner) : TComponent(owner) {}

TLexAnalyzer::~TLexAnalyzer() = default;

// Each call replaces the buffer, the table and the stack, so nothing of an earlier parse carries
// over in them. The lexemes must be entered before any token is scanned, because EnterLexeme takes
// its tokens from the table.
void TLexAnalyzer::Init() {
    FMainBuffer = std::make_unique<TInputBuffer>();
    FCurrentBuffer = FMainBuffer.get();
    FSymTab = std::make_unique<TSymTab>();
    FPreviousToken = 0;
    FLookahead = TSTEntry();
    FStack = std::make_unique<TXMLStack>();
    FLine = 1;
    FPIMode = false;
    FCurrentChar = 0;
    // The marks from "%" on use their own character code as token, so a caller can name such a
    // token by writing the character.
    static const struct {
        const char16_t* lexeme;
        int token;
    } kLexemes[] = {{u"<", tkStartTag},
                    {u">", tkTagEnd},
                    {u"</", tkEndTagStart},
                    {u"/>", tkEmptyTagEnd},
                    {u"<!--", tkCommentStart},
                    {u"-->", tkCommentEnd},
                    {u"<!DOCTYPE", tkDocType},
                    {u"<!ELEMENT", tkElementDecl},
                    {u"<!ATTLIST", tkAttListDecl},
                    {u"<!ENTITY", tkEntityDecl},
                    {u"<!NOTATION", tkNotationDecl},
                    {u"<?", tkPIStart},
                    {u"?>", tkPIEnd},
                    {u"<![CDATA[", tkCDataStart},
                    {u"]]>", tkCDataEnd},
                    {u"<?xml", tkXMLDecl},
                    {u"<![", tkSectionStart},
                    {u"#REQUIRED", tkRequired},
                    {u"#IMPLIED", tkImplied},
                    {u"#FIXED", tkFixed},
                    {u"#PCDATA", tkPCData},
                    {u"%", u'%'},
                    {u"?", u'?'},
                    {u"*", u'*'},
                    {u"+", u'+'},
                    {u"(", u'('},
                    {u")", u')'},
                    {u"|", u'|'},
                    {u",", u','}};
    for (const auto& l : kLexemes)
        FSymTab->Insert(l.lexeme, l.token);
    // The entries for EnterLexeme's short cut. They are taken anew on each Init because their
    // texts point into the table just built.
    const char16_t* const tags[] = {u"<", u">", u"</", u"/>"};
    for (std::size_t i = 0; i < std::size(tags); ++i) {
        TFixedLexeme& fixed = FTagLexemes[i];
        fixed.handle = FSymTab->LookupLexeme(tags[i]);
        fixed.text = fixed.handle >= 0 ? FSymTab->GetLexemPtr(fixed.handle) : nullptr;
        fixed.token = FSymTab->GetToken(fixed.handle);
        // Only a lexeme found as written can stand for itself.
        if (fixed.text != nullptr && std::u16string_view(fixed.text) != tags[i])
            fixed.text = nullptr;
    }
}

// The lookahead is emptied first, as it was given pointers into the table and into FTokenTexts,
// both released below. FCurrentBuffer is cleared along with the buffer that Init pointed it to.
void TLexAnalyzer::Finalize() {
    FPreviousToken = 0;
    FLookahead = TSTEntry();
    FCurrentBuffer = nullptr;
    FMainBuffer.reset();
    FSymTab.reset();
    FStack.reset();
    FTokenText.clear();
    FTokenText.shrink_to_fit();
    for (std::u16string& text : FTokenTexts) {
        text.clear();
        text.shrink_to_fit();
    }
}

// Never returns. Callers rely on that: the code after a call to Error assumes that the condition
// it tested does not hold.
void TLexAnalyzer::Error(const AnsiString& message) const {
    throw ERiVEVParserError(message, FFileName, FLine);
}

void TLexAnalyzer::UnexpectedToken() const {
    if (FLookahead.Token == tkEndOfInput)
        Error("Unexpected end of file.");
    Error(AnsiString::Format("Illegal occurence of \"%s\"", LookaheadText().c_str()));
}

// Moving on replaces FLookahead, so a caller that needs the token's text must copy it before the
// call, as the parsing steps below do.
void TLexAnalyzer::Match(int token) {
    if (FLookahead.Token != token)
        UnexpectedToken();
    LexAn();
}

// Goes by the text instead of the token, for keywords such as PUBLIC that are not among the
// lexemes Init enters.
void TLexAnalyzer::MatchString(const WideString& text) {
    if (WideToAnsi(FLookahead.TextString()).CompareIC(WideToAnsi(text)) != 0)
        UnexpectedToken();
    LexAn();
}

// Answers false with nothing consumed when the lookahead is not this name, so a caller can try an
// optional attribute and go on. Once the name has matched, a missing "=" or literal is an error.
bool TLexAnalyzer::ParseAttribute(const WideString& name, WideString* value) {
    if (FLookahead.Token != tkName || XMLCompareText(FLookahead.TextString(), name) != 0)
        return false;
    // The event carries the name as the document spells it, which may differ from the name asked
    // for.
    WideString written = FLookahead.TextString();
    Match(tkName);
    Match(u'=');
    if (FLookahead.Token != tkLiteral)
        Error("Attribute value required or incorrect");
    WideString literal = FLookahead.TextString();
    Match(tkLiteral);
    if (value)
        *value = literal;
    MEmit(ATTRIBUTE_NODE, written, literal);
    return true;
}

void TLexAnalyzer::ParseComment() {
    Match(tkCommentStart);
    WideString text = FLookahead.TextString();
    Match(tkText);
    // Sent while the end mark is still the lookahead, so the handler runs before anything behind
    // the comment is scanned.
    Emit(COMMENT_NODE, text);
    Match(tkCommentEnd);
}

void TLexAnalyzer::ParsePI() {
    Match(tkPIStart);
    // Matching "<?" has already scanned the target, so the mode set here governs the token that
    // the next Match scans, which is the data. It is switched off again before Match(tkText) scans
    // "?>". Moving either assignment across a Match would scan the wrong token as data.
    FPIMode = true;
    WideString target = FLookahead.TextString();
    Match(tkName);
    FPIMode = false;
    WideString data = FLookahead.TextString();
    Match(tkText);
    MEmit(PROCESSING_INSTRUCTION_NODE, target, data);
    Match(tkPIEnd);
}

// Sends event 29 for a public literal and 28 for a system literal. PUBLIC "p" "s" gives 29 with p,
// then 28 with s; after PUBLIC the second literal may be absent, after SYSTEM the only one is
// required.
void TLexAnalyzer::ParseExternalId() {
    WideString keyword = FLookahead.TextString();
    if (XMLCompareText(keyword, u"PUBLIC") == 0) {
        // The keyword is the lookahead's own text, so this serves to move on to the literal.
        MatchString(keyword);
        WideString publicLiteral = FLookahead.TextString();
        Match(tkLiteral);
        Emit(29, publicLiteral);
        if (FLookahead.Token == tkLiteral) {
            WideString systemLiteral = FLookahead.TextString();
            Match(tkLiteral);
            Emit(28, systemLiteral);
        }
    } else if (XMLCompareText(keyword, u"SYSTEM") == 0) {
        MatchString(keyword);
        WideString systemLiteral = FLookahead.TextString();
        Match(tkLiteral);
        Emit(28, systemLiteral);
    } else {
        Error(AnsiString::Format("Illegal occurence of \"%s\".", WideToAnsi(keyword).c_str()));
    }
}

// Does nothing when there is no declaration. The version may be left out, but the encoding is
// required and must come after it; anything else before "?>" is an error.
void TLexAnalyzer::ParseTextDecl() {
    if (FLookahead.Token != tkXMLDecl)
        return;
    Match(tkXMLDecl);
    WideString version;
    if (ParseAttribute(u"version", &version)) {
        if (XMLTrim(version).IsEmpty())
            Error("Version declaration: version number required");
        // Compared as written, without trimming, so " 1.0" is refused as well.
        if (!(version == WideString(u"1.0")))
            Error(AnsiString::Format("Version declaration: version \"%s\" is not supported.",
                                     WideToAnsi(version).c_str()));
    }
    if (!ParseAttribute(u"encoding"))
        Error("Encoding declaration required");
    Match(tkPIEnd);
}

// ---------------------------------------------------------------------------
// Characters

WideString TLexAnalyzer::GetChars(int n) {
    // The result has n characters even at the end of the input, where zeros are read, so
    // UnGetChars with the same n undoes it.
    std::u16string out;
    for (int i = 0; i < n; ++i)
        out += GetChar();
    return WideString(std::move(out));
}

void TLexAnalyzer::UnGetChars(int n) {
    // The buffer remembers 64 characters for stepping back; a scanner that looks further ahead
    // than that could not return to its start.
    for (int i = 0; i < n; ++i)
        UnGetChar();
}

// ---------------------------------------------------------------------------
// Scanners

namespace {

bool SameText(std::u16string_view a, const char16_t* b) {
    return XMLCompareText(WideString(a), WideString(b)) == 0;
}

} // namespace

void TLexAnalyzer::SplitSTag() {
    // Within the document element, content mode ends at "<" and is resumed by SplitETag at the
    // closing mark.
    if (FRootStarted)
        FInContent = false;
    // One unit set in place, as cheaply as a character is appended.
    FTokenText.clear();
    // Stands as the result when the next character is none of "!", "/" and "?": that character is
    // then un-read at the end and starts the next token.
    FTokenText.push_back(u'<');
    char16_t c = GetChar();
    if (c == u'!') {
        char16_t c2 = GetChar();
        if (c2 == u'-') {
            if (GetChar() != u'-')
                Error("Wrong declaration (comment?): \"<!-\".");
            FTokenText = u"<!--";
            return;
        }
        if (c2 == u'[') {
            WideString six = GetChars(6);
            FTokenText = u"<![";
            FTokenText += six.u16();
            if (!SameText(FTokenText, u"<![CDATA["))
                UnGetChars(6);
            return;
        }
        // The keywords are tried from short to long, reading only as far as needed: six characters
        // for ENTITY, a seventh for DOCTYPE, ELEMENT and ATTLIST, an eighth for NOTATION. Reading
        // eight at once would take characters behind the shorter ones. The spelling found in the
        // document is kept.
        std::u16string word(1, c2);
        word += GetChars(5).u16();
        if (SameText(word, u"ENTITY")) {
            FTokenText = u"<!" + word;
            return;
        }
        word += GetChar();
        if (SameText(word, u"DOCTYPE") || SameText(word, u"ELEMENT") ||
            SameText(word, u"ATTLIST")) {
            FTokenText = u"<!" + word;
            return;
        }
        word += GetChar();
        if (SameText(word, u"NOTATION")) {
            FTokenText = u"<!" + word;
            return;
        }
        Error("Wrong declaration: \"<!\".");
    }
    if (c == u'/') {
        FTokenText = u"</";
        return;
    }
    if (c == u'?') {
        WideString three = GetChars(3);
        if (SameText(three.view(), u"xml")) {
            char16_t fourth = GetChar();
            // A longer target such as "xml-stylesheet" is an ordinary processing instruction, so
            // all four characters go back to be scanned as its name.
            if (IsNameChar(fourth)) {
                UnGetChars(4);
                FTokenText = u"<?";
            } else {
                FTokenText = u"<?" + three.u16();
            }
        } else {
            UnGetChars(3);
            FTokenText = u"<?";
        }
        return;
    }
    UnGetChar();
}

// Expects the first character of the mark in FCurrentChar. "-" and "/" are errors unless they
// complete "-->" or "/>", whereas "?" and "]" may stand alone, so the character read after them is
// put back.
void TLexAnalyzer::SplitETag() {
    if (FRootStarted)
        FInContent = true;
    switch (FCurrentChar) {
    case u'-':
        if (!(GetChars(2) == WideString(u"->")))
            Error("Illegal occurence of : \"--\".");
        FTokenText = u"-->";
        return;
    case u'/':
        if (GetChar() != u'>')
            Error("Illegal occurence of : \"/\".");
        FTokenText = u"/>";
        return;
    case u'?':
        if (GetChar() == u'>') {
            FTokenText = u"?>";
        } else {
            UnGetChar();
            FTokenText = u"?";
        }
        return;
    case u']':
        if (GetChar() == u']') {
            if (GetChar() != u'>')
                Error("Illegal occurence of : \"]]\".");
            FTokenText = u"]]>";
        } else {
            UnGetChar();
            FTokenText = u"]";
        }
        return;
    // Writes ">" without looking at FCurrentChar, so the caller must come here with no other
    // character than that and the four above.
    default:
        FTokenText.clear();
        FTokenText.push_back(u'>');
        return;
    }
}

// Collects text up to the next "<" or the end of the input and un-reads the character that stopped
// it, leaving it to the next token.
void TLexAnalyzer::SplitCharData() {
    FTokenText.clear();
    char16_t c = FCurrentChar;
    for (;;) {
        if (c == u'<') {
            UnGetChar();
            return;
        }
        if (c == 0) {
            // Blank text may end the input, but other text may do so only where FTextMayEndInput
            // allows it.
            if (!FTextMayEndInput && !XMLTrim(WideString(FTokenText)).IsEmpty())
                Error("Unexpected end of file.");
            UnGetChar();
            return;
        }
        // Must precede the run, which appends the characters after c. The run stops at "%", at a
        // non-ASCII byte and at the end of a block, and takes nothing from input that is not
        // UTF-8; the loop then goes on one character at a time.
        FTokenText += c;
        // A line feed read in the run counts as one read alone would.
        FLine += FCurrentBuffer->AppendTextRun(FTokenText);
        c = GetChar();
    }
}

// Stops before "]]>", which is un-read whole so that it becomes a token of its own.
void TLexAnalyzer::SplitCDSec() {
    FTokenText.clear();
    char16_t c = FCurrentChar;
    for (;;) {
        if (c == 0)
            Error("CDSection does not have a matching end-tag.");
        if (c == u']') {
            char16_t n1 = GetChar();
            if (n1 == u']') {
                if (GetChar() == u'>') {
                    UnGetChars(3);
                    return;
                }
                // Only the first "]" is taken, and the two after it are looked at again. In
                // "a]]]>" the text is therefore "a]" and the last two brackets still close the
                // section.
                UnGetChars(2);
            } else {
                UnGetChar();
            }
        }
        FTokenText += c;
        c = GetChar();
    }
}

void TLexAnalyzer::SplitComment() {
    FTokenText.clear();
    char16_t c = FCurrentChar;
    bool afterSpace = false;
    for (;;) {
        if (c == 0)
            Error("Comment does not have a matching end-tag.");
        // "--" is allowed only as the start of "-->", which is un-read for the next token. After a
        // single "-" the character behind it goes back and the "-" is kept as text.
        if (c == u'-') {
            if (GetChar() == u'-') {
                if (GetChar() == u'>') {
                    UnGetChars(3);
                    return;
                }
                Error("Comment contains wrong entry \"--\"");
            }
            UnGetChar();
        }
        // The comment becomes one line with single spaces.
        if (c == u'\n' || c == u'\r') {
            afterSpace = false;
        } else if (c == u' ') {
            if (!afterSpace)
                FTokenText += c;
            afterSpace = true;
        } else {
            afterSpace = false;
            FTokenText += c;
        }
        c = GetChar();
    }
}

void TLexAnalyzer::SplitPIData() {
    FTokenText.clear();
    char16_t c = FCurrentChar;
    // Drops the one space that separates the target from the data; further spaces belong to the
    // data.
    if (c == u' ')
        c = GetChar();
    for (;;) {
        if (c == 0)
            Error("PI does not have a matching end-tag.");
        if (c == u'?') {
            if (GetChar() == u'>') {
                UnGetChars(2);
                return;
            }
            UnGetChar();
        }
        FTokenText += c;
        c = GetChar();
    }
}

// FCurrentChar holds the opening quote, and only the same character closes the literal, so "it's"
// in double quotes keeps its apostrophe. Neither quote becomes part of the text.
void TLexAnalyzer::SplitLiteral() {
    FTokenText.clear();
    char16_t quote = FCurrentChar;
    for (;;) {
        char16_t c = GetChar();
        // A literal must not read on past the end of the input.
        if (c == 0)
            Error("Unexpected end of file.");
        if (c == quote)
            return;
        FTokenText += c;
    }
}

void TLexAnalyzer::SplitName() {
    FTokenText.clear();
    // Taken without a test, so the caller must have found that it can start a name.
    FTokenText.push_back(FCurrentChar);
    for (;;) {
        // The ASCII part of a name in one step; a name holds no line feed.
        FCurrentBuffer->AppendNameRun(FTokenText);
        char16_t c = GetChar();
        if (!IsNameChar(c)) {
            UnGetChar();
            return;
        }
        FTokenText += c;
    }
}

// The letter after "#" selects the keyword, and more is the number of letters still to read: for
// "#FIXED", four after the F. Letter case is left to SameText, and the text keeps its spelling.
void TLexAnalyzer::SplitPredefined() {
    char16_t c = GetChar();
    const char16_t* keyword;
    int more;
    switch (c) {
    case u'F':
    case u'f':
        keyword = u"#FIXED";
        more = 4;
        break;
    case u'I':
    case u'i':
        keyword = u"#IMPLIED";
        more = 6;
        break;
    case u'P':
    case u'p':
        keyword = u"#PCDATA";
        more = 5;
        break;
    case u'R':
    case u'r':
        keyword = u"#REQUIRED";
        more = 7;
        break;
    default:
        Error("Wrong declaration: \"#\".");
    }
    FTokenText = u"#";
    FTokenText += c;
    FTokenText += GetChars(more).u16();
    if (!SameText(FTokenText, keyword))
        Error(AnsiString::Format("Unsupported keyword: \"%s\".",
                                 WideToAnsi(WideString(FTokenText)).c_str()));
}

// For tokens whose text does not go into the table, hence the handle -1. Four slots are used in
// turn, so the text of a token stays untouched until the fourth call after its own.
void TLexAnalyzer::EnterToken(int token) {
    FTokenSlot = (FTokenSlot + 1) % 4;
    // The scanners rebuild FTokenText from empty; swapping keeps both
    // buffers' capacity.
    FTokenTexts[FTokenSlot].swap(FTokenText);
    FLookahead.SetValues(token, FTokenTexts[FTokenSlot].c_str(), -1);
}

// For tokens whose text is held by the table. A known lexeme brings its own token; unknownToken is
// used only for a text that is not found.
void TLexAnalyzer::EnterLexeme(int unknownToken, bool keepHandle) {
    // The tag lexemes, met several times per element, as the table's search
    // would find them: each is the first entry of its bucket, written as it
    // was entered, and with the unit's own comparison nothing before it can
    // match.
    if (FTokenText.size() <= 2 && XMLCompareText == WCompareText) {
        for (const TFixedLexeme& fixed : FTagLexemes) {
            if (fixed.text != nullptr && FTokenText == fixed.text) {
                FLookahead.SetValues(fixed.token, fixed.text, fixed.handle);
                return;
            }
        }
    }
    int handle = FSymTab->LookupLexeme(FTokenText.c_str());
    if (handle >= 0) {
        const char16_t* text = FSymTab->GetLexemPtr(handle);
        int token = FSymTab->GetToken(handle);
        if (FTokenText == text) {
            FLookahead.SetValues(token, text, handle);
            return;
        }
        // The lexeme keeps its letters as written ("<!doctype").
        const char16_t* stored = nullptr;
        // Adds the variant spelling as a further entry with the same token, while the lookahead
        // keeps the handle of the entry found first.
        FSymTab->Insert(FTokenText.c_str(), token, &stored);
        FLookahead.SetValues(token, stored, handle);
        return;
    }
    const char16_t* stored = nullptr;
    // If unknownToken is not a value token, later calls find this entry and take its token instead
    // of the one they pass.
    int newHandle = FSymTab->Insert(FTokenText.c_str(), unknownToken, &stored);
    FLookahead.SetValues(unknownToken, stored, keepHandle ? newHandle : -1);
}
