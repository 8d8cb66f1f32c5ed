#pragma once
// Entity and character references. The tree never keeps them: a node that
// normalises its value makes one reference object per reference, reads its
// replacement text and destroys it.

#include "RiVEVNode.h"

class TRiVEVDocument;

// Destination kinds.
constexpr char dkParameterEntity = 'A';
constexpr char dkInternalEntity = 'B';
constexpr char dkExternalEntity = 'C';
constexpr char dkUnparsedEntity = 'D';
constexpr char dkCharReference = 'E';
constexpr char dkUndeclared = 'F';

// Limits of entity expansion: how deeply replacement texts may refer to
// further entities, and how many units all expansions of one parse (or of one
// normalisation outside a parse) may produce together.
constexpr int MaxEntityExpansionDepth = 32;
constexpr long MaxEntityExpansionUnits = 16L * 1024 * 1024;

class TRvCustomReference : public TRiVEVNode {
public:
    char GetDestType() const { return FDestType; }
    // Sets the value to the replacement text; false when there is none.
    virtual bool Retrieve() = 0;

protected:
    // The name as written between "&" and ";" (a character reference keeps
    // its "#"); no name check.
    TRvCustomReference(const WideString& name, TRiVEVDocument* document);

    char FDestType;
};

class TRvGEntityReference : public TRvCustomReference {
public:
    TRvGEntityReference(const WideString& name, TRiVEVDocument* document);

    // The five predefined entities answer at once; a declared entity's value
    // is normalised as a plain value; an undeclared name answers false.
    bool Retrieve() override;
    // Parses the value as element content under a synthetic root "_root" into
    // a new document, which replaces the one passed in.
    void ParseReference(std::unique_ptr<TRiVEVDocument>& document);
};

class TRvCharReference : public TRvCustomReference {
public:
    TRvCharReference(const WideString& name, TRiVEVDocument* document);

    // The character of the reference's code (a surrogate pair above U+FFFF).
    // A code that is not a legal XML character, or digits that form no number,
    // raise ERiVEVParserError.
    bool Retrieve() override;
};

// A parameter-entity reference; in a document type it stands where the
// reference was written.
class TRvPEntityReference : public TRvCustomReference {
public:
    TRvPEntityReference(const WideString& name, TRiVEVDocument* document);

    // The declared parameter entity's value, white space normalised; false
    // when no parameter entity of that name is declared.
    bool Retrieve() override;
    void Write(TStream* stream, int indent) override;
};

// Counts entity expansions against the limits while it lives.
class TEntityExpansionScope {
public:
    explicit TEntityExpansionScope(TRiVEVDocument* document);
    ~TEntityExpansionScope();
    TEntityExpansionScope(const TEntityExpansionScope&) = delete;
    TEntityExpansionScope& operator=(const TEntityExpansionScope&) = delete;

    // Adds units of replacement text; beyond the limit ERiVEVParserError.
    void Add(long units);

    // Marks the start and end of a parse, so that the size limit counts every
    // expansion of the whole parse.
    static void BeginParse();
    static void EndParse();

private:
    TRiVEVDocument* FDocument;
};
