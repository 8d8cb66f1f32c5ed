#pragma once
// The document-type and content-model parsers and the content-model matcher.
//
// A DTD is read from its 16-bit text: the internal subset as the document
// parser collected it (already decoded with the document's decoder), an
// external subset or the text of a parameter entity as decoded on its own.
// A parameter-entity reference continues the reading in the entity's text,
// which is kept as 16-bit text, so nothing is re-encoded on the way.
// Expansion is bounded: references may nest MaxEntityExpansionDepth deep, an
// entity that refers to itself is an error, and content-model groups nest at
// most MaxContentModelDepth deep.
//
// Conditional sections, allowed in an external subset and in the text of an
// external parameter entity, are read as XML 1.0 defines them: the
// declarations of an INCLUDE section count as if written without it, an
// IGNORE section is skipped with every section nested in it, and sections of
// both kinds nest at most MaxContentModelDepth deep.

#include "RiVEVNode.h"
#include "RvDocumentType.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class TRiVEVDocument;
class TRiVEVElement;

class TDTDParser {
public:
    static constexpr int MaxContentModelDepth = 256;

    // The declarations go into documentType, or the document's own when null.
    TDTDParser(TRiVEVDocument* document, TRvDocumentType* documentType);

    // An internal subset: every token must start a declaration. line is the
    // document line the text starts on; errors carry it and fileName.
    void ParseInternalSubset(WideString text, const AnsiString& fileName, int line);
    // An external subset or a parameter entity's text: an optional text
    // declaration was left out when decoding; reading ends, without error,
    // at the first token that starts no declaration.
    void ParseExternal(const WideString& text, const AnsiString& fileName);
    // Opens the file, decodes and parses it as an external subset.
    void Parse(const AnsiString& fileName);
    void Parse(TStream* stream);

    // A content model standing alone ("(a,b)*", "EMPTY", "(#PCDATA|a)*").
    std::unique_ptr<TRvContentModel> ParseContentModelText(const WideString& text);

private:
    struct TFrame {
        std::u16string text;
        std::size_t pos = 0;
        // The parameter entity whose text this is; empty for the main text.
        WideString entity;
    };

    [[noreturn]] void Error(const AnsiString& message) const;
    [[noreturn]] void Illegal(bool fullStop = false);
    AnsiString TokenText() const;

    char16_t Peek();
    char16_t PeekAt(std::size_t offset);
    char16_t Get();
    bool StartsWith(const char16_t* text, bool ignoreCase);
    void Skip(std::size_t n);
    // White space; with expand, parameter-entity references continue the
    // reading in their text.
    void SkipSpaces(bool expand);
    bool AtReference();
    void ExpandReference();

    WideString Name(bool tokenAllowed = false);
    WideString Literal();
    void Expect(char16_t c);

    void ParseDeclarations(bool internal);
    // True where a conditional section may start: in an external subset, or
    // in the text of an external parameter entity.
    bool ConditionalSectionAllowed(bool internal) const;
    void ParseConditionalSection();
    void SkipIgnoredSection();
    void ParseComment();
    void ParsePI();
    void ParseElementDecl();
    void ParseAttListDecl();
    void ParseEntityDecl();
    void ParseNotationDecl();
    void ParseExternalId(TRvExternalNode* node);

    std::unique_ptr<TRvContentModel> ParseContentSpec();
    std::unique_ptr<TRvContentModel> ParseGroupBody(int depth);
    void ParseParticle(TRvContentModel* group, int depth);
    uint8_t ParseOccurrence();

    TRiVEVDocument* FDocument;
    TRvDocumentType* FDocumentType;
    std::vector<TFrame> FFrames;
    AnsiString FFileName;
    int FLine = 1;
    long FExpanded = 0;
    // The INCLUDE sections open around the declaration being read.
    int FOpenSections = 0;
};

// Matches an element's child elements against a content model, greedily and
// without backtracking: a repetition takes as much as it can and goes on
// only while it consumes, a choice takes its first alternative that matches,
// and a failed attempt takes nothing. A group's outcome is remembered per
// starting position, so the work is bounded by a polynomial in the model's
// size and the number of children.
class TContentModelAnalyzer {
public:
    // True when the model matches and every child was consumed.
    bool MatchContentModel(const std::vector<TRiVEVElement*>& children, TRvContentModel* model);

private:
    bool Match(TRvContentModel* particle);
    bool Equal(TRvContentModel* particle);

    struct TKeyHash {
        std::size_t operator()(const std::pair<const void*, std::size_t>& k) const {
            return std::hash<const void*>()(k.first) ^ (k.second * 0x9E3779B97F4A7C15ull);
        }
    };

    const std::vector<TRiVEVElement*>* FChildren = nullptr;
    std::size_t FCurrent = 0;
    std::unordered_map<std::pair<const void*, std::size_t>, std::pair<bool, std::size_t>, TKeyHash>
        FMemo;
};
