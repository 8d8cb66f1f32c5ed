#pragma once
// The document-type model: the declaration of a document's type and the
// declarations it holds (elements with their content models, attribute
// lists, entities, notations), which serve reference resolution, attribute
// defaults, validation and writing. External subsets and external entities
// are fetched through TRvExternalNode.

#include "RiVEVNode.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TRiVEVAttr;
class TRiVEVElement;
class TRvEnumeration;

// Content-model kinds.
constexpr char cmEmpty = '-';
constexpr char cmAny = '.';
constexpr char cmMixed = '/';
constexpr char cmChildren = '0';

// Occurrences of a content particle, held as the particle's node type.
constexpr uint8_t occOptional = 40;   // "?"
constexpr uint8_t occOnce = 41;       // no suffix
constexpr uint8_t occOneOrMore = 42;  // "+"
constexpr uint8_t occZeroOrMore = 43; // "*"

// Attribute types.
constexpr char atID = '2';
constexpr char atIDREF = '3';
constexpr char atIDREFS = '4';
constexpr char atENTITY = '5';
constexpr char atENTITIES = '6';
constexpr char atNMTOKEN = '7';
constexpr char atNMTOKENS = '8';
constexpr char atNOTATION = '9';
constexpr char atCDATA = ':';
constexpr char atEnumeration = ';';

// Attribute defaults.
constexpr char adRequired = '<';
constexpr char adImplied = '=';
constexpr char adFixed = '>';
constexpr char adValue = '?';

// A node that may name an external text by a system and a public literal.
class TRvExternalNode : public TRiVEVNode {
public:
    // Stores the literal, then retrieves the external text.
    void SetSystemLiteral(const WideString& text);
    // Stores the literal without reading the text yet: an entity declaration
    // reads it once it is complete (an unparsed entity never), a document
    // type once its internal subset has been read.
    void SetSystemLiteralOnly(const WideString& text) { FSystemLiteral = text; }
    void SetPublicLiteral(const WideString& text) { FPublicLiteral = text; }
    const WideString& GetSystemLiteral() const { return FSystemLiteral; }
    const WideString& GetPublicLiteral() const { return FPublicLiteral; }

    virtual void Retrieve() = 0;
    // Fetches the text the literals name into the stream: from the public
    // identifier resolver, a URL or a local file. False when nothing could be
    // read; the parser's OnFileNotFound then learns of it. False at once,
    // without the event, when the parser resolves no external text.
    bool ReadExternalFile(TStream* stream);
    bool GetLocalFile(const AnsiString& path, TStream* stream);
    // Raises ERiVEVParserError, at the parser's line, when the download
    // library cannot be loaded.
    bool DownloadFile(const AnsiString& url, TStream* stream);
    // Trims the URL, turns each run of inner spaces into one "_" and
    // canonicalises it; false when the URL is refused or the download
    // library cannot be loaded.
    static bool NormalizeURL(const AnsiString& url, AnsiString& canonical);

protected:
    TRvExternalNode(const WideString& name, uint8_t type, TRiVEVDocument* document,
                    bool nameMustBeValid);
    // True when the document's parser was told to resolve no external text.
    bool ExternalTextRefused() const;

    WideString FSystemLiteral;
    WideString FPublicLiteral;
};

class TRvContentModel : public TRiVEVNode {
public:
    // A group or whole model: empty name, node type 17.
    TRvContentModel(char kind, TRiVEVDocument* document);
    // A particle naming an element.
    TRvContentModel(const WideString& name, char kind, TRiVEVDocument* document);
    ~TRvContentModel() override;
    // Parses a content model written as in a declaration ("(a,b?)", "EMPTY").
    static std::unique_ptr<TRvContentModel> Create(const WideString& text,
                                                   TRiVEVDocument* document);

    char GetKind() const { return FKind; }
    void SetKind(char kind) { FKind = kind; }
    char16_t GetDelimiter() const { return FDelimiter; }
    void SetDelimiter(char16_t delimiter) { FDelimiter = delimiter; }
    uint8_t GetOccurrence() const { return GetType(); }
    bool IsGroup() const { return GetName().IsEmpty(); }

    // A named particle of this model's kind with that occurrence. In a mixed
    // model a name already present raises DUPLICATE_MIXED_CONTENT_ERR.
    TRvContentModel* AddElement(const WideString& name, uint8_t occurrence);
    TRvContentModel* AddElement(std::unique_ptr<TRvContentModel> model);
    TRvNodeList* GetChildList() const override { return FChildList.get(); }
    // The first particle of that name (with regard to case), nested groups
    // searched depth first.
    TRvContentModel* GetElement(const WideString& name) const;
    // The written form, as 8-bit text.
    AnsiString ToString() const;

    void Write(TStream* stream, int indent) override;
    std::unique_ptr<TRiVEVNode> CloneNode() const override;

protected:
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;

private:
    std::u16string Text() const;

    std::unique_ptr<TRvNodeList> FChildList;
    char FKind;
    char16_t FDelimiter = u',';
};

class TRvElementDecl : public TRiVEVNode {
public:
    TRvElementDecl(const WideString& name, TRiVEVDocument* document);
    TRvElementDecl(const WideString& name, char kind, TRiVEVDocument* document);
    ~TRvElementDecl() override;

    void SetContentModel(std::unique_ptr<TRvContentModel> model);
    TRvContentModel* GetContentModel() const { return FContentModel.get(); }
    void ValidateElementDecl(TRiVEVElement* element);

    void Write(TStream* stream, int indent) override;

private:
    std::unique_ptr<TRvContentModel> FContentModel;
};

class TRvEnumeration : public TRiVEVNode {
public:
    explicit TRvEnumeration(TRiVEVDocument* document);
    ~TRvEnumeration() override;

    void AddElement(const WideString& text);
    TRvNodeList* GetElements() const { return FItems.get(); }
    TRvNodeList* GetChildList() const override { return FItems.get(); }
    // True when an item's name equals text exactly.
    bool Contains(const WideString& text) const;
    void Write(TStream* stream, int indent) override;

protected:
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;

private:
    std::unique_ptr<TRvNodeList> FItems;
};

class TRvAttDef : public TRiVEVNode {
public:
    TRvAttDef(const WideString& name, TRiVEVDocument* document);
    TRvAttDef(const WideString& name, char type, const WideString& defaultValue, char defaultCode,
              TRiVEVDocument* document);
    ~TRvAttDef() override;

    const WideString& GetDefaultValue() const;
    void SetDefaultValue(const WideString& text);
    char GetAttType() const { return FAttType; }
    // Types NOTATION and enumeration come with a new, empty enumeration.
    void SetAttType(char type);
    char GetDefaultCode() const { return FDefaultCode; }
    void SetDefaultCode(char code) { FDefaultCode = code; }
    TRvEnumeration* GetEnumeration() const {
        return FExtras ? FExtras->enumeration.get() : nullptr;
    }

    void ValidateAttDef(TRiVEVAttr* attribute);
    void Write(TStream* stream, int indent) override;
    // The enumeration is not copied.
    std::unique_ptr<TRiVEVNode> CloneNode() const override;

private:
    // What a definition holds beyond its name and codes.
    struct TExtras {
        WideString defaultValue;
        std::unique_ptr<TRvEnumeration> enumeration;
    };
    TExtras& Extras();

    // A document type may declare very many definitions, most with neither a
    // default text nor an enumeration: the codes come first, where they fill
    // the node's tail, and the rest lives behind one pointer, null until a
    // definition has either.
    char FAttType = atCDATA;
    char FDefaultCode = adImplied;
    std::unique_ptr<TExtras> FExtras;
};

class TRvAttListDecl : public TRiVEVNode {
public:
    TRvAttListDecl(const WideString& name, TRiVEVDocument* document);
    ~TRvAttListDecl() override;

    // False when a definition of that name exists (without regard to case);
    // otherwise the list takes it over and becomes its parent.
    bool AddAtt(std::unique_ptr<TRvAttDef>& definition);
    // The first definition of that name, without regard to case.
    TRvAttDef* GetAtt(const WideString& name) const;
    // For reading: definitions are added through AddAtt, which keeps the
    // lookup index in step.
    TRvNodeList* GetAttList() const { return FAttList.get(); }
    TRvNodeList* GetChildList() const override { return FAttList.get(); }
    void ValidateAttList(TRiVEVElement* element);

    void Write(TStream* stream, int indent) override;

protected:
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;

private:
    // Enters a definition unless one of its name (without regard to case) is
    // there already.
    void Index(TRvAttDef* definition) const;

    std::unique_ptr<TRvNodeList> FAttList;
    // The definitions by name without regard to case: a declaration may hold
    // very many, and each new one is first looked up, so a scan of the list
    // would make reading them quadratic. An open-addressed table of the
    // definitions themselves, hashed on their own names, so that the index
    // owns no copy of a name: at most three quarters of the slots taken,
    // empty slots null. Built on first use; built again when the list ends in
    // another node than it did (a definition appended to the list itself).
    mutable std::vector<TRvAttDef*> FIndex;
    mutable size_t FIndexed = 0;
    mutable const TRiVEVNode* FIndexedLast = nullptr;
    mutable bool FIndexBuilt = false;
};

class TRvCustomEntityDecl : public TRvExternalNode {
public:
    // On an external declaration raises ERiVEVParserError; otherwise stores
    // the text and normalises it as an entity value.
    void SetEntityValue(const WideString& text);
    void SetInternal(bool internal) { FInternal = internal; }
    bool IsInternal() const { return FInternal; }
    virtual bool IsParameterEntity() const = 0;
    // Reads the external text into the value.
    void Retrieve() override;
    // True for an external entity whose text was not read because the
    // parser resolves no external text: a reference to it stays as written.
    bool IsUnresolved() const { return FUnresolved; }
    void Write(TStream* stream, int indent) override;

protected:
    TRvCustomEntityDecl(const WideString& name, TRiVEVDocument* document);
    void NormalizeEntityValue();

    bool FInternal = true;
    bool FUnresolved = false;
};

class TRvGEntityDecl : public TRvCustomEntityDecl {
public:
    TRvGEntityDecl(const WideString& name, TRiVEVDocument* document);

    void SetUnparsed(bool unparsed) { FUnparsed = unparsed; }
    bool IsUnparsed() const { return FUnparsed; }
    const WideString& GetNotation() const { return FNotation; }
    // Only an unparsed entity has a notation.
    void SetNotation(const WideString& name);
    bool IsParameterEntity() const override { return false; }
    void Retrieve() override;
    void Validate() override;

private:
    WideString FNotation;
    bool FUnparsed = false;
};

class TRvPEntityDecl : public TRvCustomEntityDecl {
public:
    TRvPEntityDecl(const WideString& name, TRiVEVDocument* document);
    bool IsParameterEntity() const override { return true; }
};

class TRvNotation : public TRvExternalNode {
public:
    TRvNotation(const WideString& name, TRiVEVDocument* document);
    void Retrieve() override {}
    void Write(TStream* stream, int indent) override;
};

class TRvDocumentType : public TRvExternalNode {
public:
    TRvDocumentType(const WideString& name, TRiVEVDocument* document);
    ~TRvDocumentType() override;

    // Declarations are added and removed through the methods below, which
    // keep the lookup index in step.
    TRvNodeList* GetContentList() const { return FContentList.get(); }
    TRvNodeList* GetChildList() const override { return FContentList.get(); }
    TRiVEVNode* GetFirstNode() const { return FContentList->GetFirst(); }

    void SetElementDecl(std::unique_ptr<TRvElementDecl> declaration);
    void SetComment(std::unique_ptr<TRiVEVNode> comment);
    void SetPI(std::unique_ptr<TRiVEVNode> pi);
    void SetNotationDecl(std::unique_ptr<TRvNotation> notation);
    // A parameter-entity reference as written among the declarations.
    void AppendPReference(std::unique_ptr<TRiVEVNode> reference);
    // The first declaration of a name binds: false (and the declaration left
    // with the caller) when an entity of that name is declared already.
    bool SetEntityDecl(std::unique_ptr<TRvCustomEntityDecl>& declaration);
    // A new element's list is appended (true); otherwise the existing list
    // gains a clone of every definition it lacks (false).
    bool SetAttListDecl(std::unique_ptr<TRvAttListDecl>& declaration);
    void SetAttDef(const WideString& elementName, std::unique_ptr<TRvAttDef> definition);
    // Appends the reference node, retrieves it and reads its text as
    // declarations.
    void SetPReference(const WideString& name);

    // The first declaration of that kind and name, without regard to case.
    TRvElementDecl* GetElementDecl(const WideString& name) const;
    TRvAttListDecl* GetAttListDecl(const WideString& name) const;
    TRvCustomEntityDecl* GetEntityDecl(const WideString& name) const;
    TRvNotation* GetNotation(const WideString& name) const;
    TRiVEVNode* GetPI(const WideString& target) const;
    TRiVEVNode* GetPReference(const WideString& name) const;
    TRvAttDef* GetAttDef(const WideString& elementName, const WideString& attributeName) const;

    void RemoveNode(TRiVEVNode* node);
    void InsertNode(TRiVEVNode* node, TRiVEVNode* reference);
    std::unique_ptr<TRiVEVNode> RepleaceDeclaration(TRiVEVNode* oldNode, TRiVEVNode* newNode);

    // Reads and parses the external subset.
    void Retrieve() override;
    void Validate() override;
    void Write(TStream* stream, int indent) override;

protected:
    bool NameMustBeValid() const override { return true; }
    void ReleaseOwned(std::vector<TRiVEVNode*>& chains) override;

private:
    // The first declaration of a kind and name (without regard to case),
    // found in constant time on average: documents refer to entities and
    // declarations once per reference and element.
    TRiVEVNode* Lookup(const WideString& name, uint8_t type) const;
    void Indexed(TRiVEVNode* node) const;

    std::unique_ptr<TRvNodeList> FContentList;
    mutable std::unordered_map<std::u16string, TRiVEVNode*> FIndex;
    mutable bool FIndexBuilt = false;
};

// Decodes the bytes of an external subset or entity: UTF-16 after a
// byte-order mark, otherwise US-ASCII unless a text declaration names an
// encoding; the text declaration itself is left out.
WideString DecodeExternalText(const AnsiString& bytes);
