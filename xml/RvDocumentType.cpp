/*
 * Holds a document type as a tree of declaration nodes and writes it back as markup. Finished
 * declarations enter through the Set methods of TRvDocumentType, which keep them in one ordered
 * list and find them through a name index built at the first lookup; attribute lists carry an
 * index of their own. Entity values are normalised when set, while a system literal makes an
 * entity or document type read its external text at once. The first declaration of an entity or
 * attribute wins, so the order of adding matters. Writing walks the lists in order, and the
 * document's write mode picks inline or external form.
 */
#include "RvDocumentType.h"

#include "DTDParser.h"
#include "InputBuffer.h"
#include "RiVEVDocument.h"
#include "RiVEVElement.h"
#include "RiVEVParser.h"
#include "RvCustomReference.h"
#include "Rvxmlstrings.h"
#include "StringBuffer.h"
#include "XMLCharClasses.h"

#include <algorithm>

namespace {

// A negative count gives an empty string, so that the cast to an unsigned size cannot turn it into
// a huge length.
std::u16string Spaces(int n) {
    return std::u16string(static_cast<std::size_t>(n > 0 ? n : 0), u' ');
}

// occOnce has no sign in a DTD and falls to the default together with any other value, so a type
// that is no occurrence adds nothing to the text.
const char16_t* OccurrenceSuffix(uint8_t occurrence) {
    switch (occurrence) {
    case occOptional:
        return u"?";
    case occOneOrMore:
        return u"+";
    case occZeroOrMore:
        return u"*";
    default:
        return u"";
    }
}

// Errors raised outside a parse, for instance when a program sets an entity value itself, have no
// line and report 0.
int LineIfParsing(TRiVEVDocument* document) {
    TRiVEVParser* parser = document ? document->LinkedParser() : nullptr;
    return parser ? parser->GetLineNumber() : 0;
}

// An entity value as a quoted literal: what would close the literal or
// start a parameter reference is written as a character reference, and so
// is an "&" that starts no reference; references stay as they are.
std::u16string EntityLiteral(const WideString& value) {
    // For example, the value 5% "x" is written as "5&#37; &#34;x&#34;". ReferenceEnd gets the
    // position after the "&" counted from 1, hence i + 2; a result no greater than that start
    // means that no reference begins there.
    const std::u16string& v = value.u16();
    std::u16string out = u"\"";
    for (std::size_t i = 0; i < v.size(); ++i) {
        char16_t c = v[i];
        if (c == u'"')
            out += u"&#34;";
        else if (c == u'%')
            out += u"&#37;";
        else if (c == u'&' &&
                 ReferenceEnd(value, static_cast<int>(i) + 2) <= static_cast<int>(i) + 2)
            out += u"&#38;";
        else
            out += c;
    }
    out += u'"';
    return out;
}

// A default value is kept as written (its references are resolved when it
// becomes an attribute), so it is written as it is, in the quotes it does
// not contain.
std::u16string DefaultLiteral(const WideString& value) {
    // Double quotes are preferred, then single ones. Only a value holding both kinds needs a
    // change: a"b'c becomes "a&quot;b'c", where the single quote can stay because the literal is
    // closed by double quotes.
    const std::u16string& v = value.u16();
    if (v.find(u'"') == std::u16string::npos)
        return u"\"" + v + u"\"";
    if (v.find(u'\'') == std::u16string::npos)
        return u"'" + v + u"'";
    std::u16string out = u"\"";
    for (char16_t c : v)
        out += c == u'"' ? std::u16string(u"&quot;") : std::u16string(1, c);
    return out + u"\"";
}

} // namespace

// ---------------------------------------------------------------------------
// TRvExternalNode

TRvExternalNode::TRvExternalNode(const WideString& name, uint8_t type, TRiVEVDocument* document,
                                 bool nameMustBeValid)
    : TRiVEVNode(name, type, document, nameMustBeValid) {}

// Assigning the literal triggers the read, so whatever Retrieve depends on must be set first. An
// entity that is to be unparsed has to be marked as such before this call, or its file would be
// read as text.
void TRvExternalNode::SetSystemLiteral(const WideString& text) {
    FSystemLiteral = text;
    Retrieve();
}

// ---------------------------------------------------------------------------
// TRvContentModel

TRvContentModel::TRvContentModel(char kind, TRiVEVDocument* document)
    : TRiVEVNode(WideString(), CONTENT_MODEL_NODE, document),
      FChildList(std::make_unique<TRvNodeList>(document, this)), FKind(kind) {}

// A particle uses the node type to hold its occurrence, not a node kind, which is why it starts as
// occOnce and why AddElement and CloneNode go through SetType.
TRvContentModel::TRvContentModel(const WideString& name, char kind, TRiVEVDocument* document)
    : TRiVEVNode(name, occOnce, document),
      FChildList(std::make_unique<TRvNodeList>(document, this)), FKind(kind) {}

TRvContentModel::~TRvContentModel() = default;

// The children leave the list as one detached chain, which is passed to the caller through chains.
void TRvContentModel::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    chains.push_back(DetachChainOf(FChildList.get()));
}

// Only a content model is parsed here, so the parser gets no document type to add declarations to.
// The caller owns the result.
std::unique_ptr<TRvContentModel> TRvContentModel::Create(const WideString& text,
                                                         TRiVEVDocument* document) {
    TDTDParser parser(document, nullptr);
    return parser.ParseContentModelText(text);
}

// In a mixed model a name may occur only once; the check runs before anything is created, so a
// refused name leaves the model unchanged. The new particle takes over the kind of its group and
// stays owned by the child list; the returned pointer is only a view of it.
TRvContentModel* TRvContentModel::AddElement(const WideString& name, uint8_t occurrence) {
    if (FKind == cmMixed)
        for (TRiVEVNode* n = FChildList->GetFirst(); n; n = n->Next())
            if (XMLCompareText(n->GetName(), name) == 0)
                throw ERvDOMException(
                    DUPLICATE_MIXED_CONTENT_ERR,
                    "Duplicate typesdeclaration is not allowed in mixed content.");
    auto particle = std::make_unique<TRvContentModel>(name, FKind, GetOwnerDocument());
    particle->SetType(occurrence);
    return FChildList->AppendChild(std::move(particle));
}

TRvContentModel* TRvContentModel::AddElement(std::unique_ptr<TRvContentModel> model) {
    return FChildList->AppendChild(std::move(model));
}

// Searches depth first and returns the first match in written order. In (a,(b,c)) a search for c
// passes a, enters the inner group and finds it there. Null means that neither this group nor one
// nested in it names the element.
TRvContentModel* TRvContentModel::GetElement(const WideString& name) const {
    for (TRiVEVNode* n = FChildList->GetFirst(); n; n = n->Next()) {
        auto* particle = static_cast<TRvContentModel*>(n);
        if (!particle->IsGroup()) {
            if (XMLCompareStr(particle->GetName(), name) == 0)
                return particle;
        } else if (TRvContentModel* found = particle->GetElement(name)) {
            return found;
        }
    }
    return nullptr;
}

// Builds the model's markup recursively: a particle gives its name and occurrence sign, a group
// puts its parts in parentheses. The particles b and c joined by "," in a group that occurs once
// or more give (b,c)+.
std::u16string TRvContentModel::Text() const {
    if (!IsGroup())
        return GetName().u16() + OccurrenceSuffix(GetOccurrence());
    switch (FKind) {
    case cmEmpty:
        return u" EMPTY";
    case cmAny:
        return u" ANY";
    case cmMixed: {
        // Mixed content with the names em and strong gives (#PCDATA|em|strong)*. The star is
        // required as soon as a name is listed, while text alone is written as (#PCDATA).
        // Occurrences of the single particles are not written, since mixed content has no place
        // for them.
        std::u16string out = u"(#PCDATA";
        for (TRiVEVNode* n = FChildList->GetFirst(); n; n = n->Next())
            out += u"|" + n->GetName().u16();
        out += u")";
        if (FChildList->GetFirst())
            out += u"*";
        return out;
    }
    default: {
        std::u16string out = u"(";
        for (TRiVEVNode* n = FChildList->GetFirst(); n; n = n->Next()) {
            if (n != FChildList->GetFirst())
                out += FDelimiter;
            out += static_cast<TRvContentModel*>(n)->Text();
        }
        out += u")";
        out += OccurrenceSuffix(GetOccurrence());
        return out;
    }
    }
}

AnsiString TRvContentModel::ToString() const {
    return WideToAnsi(WideString(Text()));
}

void TRvContentModel::Write(TStream* stream, int indent) {
    (void)indent;
    WriteText(stream, Text());
}

// A deep copy: each child clones itself, so nested groups are copied along. The type has to be
// copied separately because it carries the occurrence, and the delimiter because the constructors
// do not take it. The clone is not attached to any parent.
std::unique_ptr<TRiVEVNode> TRvContentModel::CloneNode() const {
    std::unique_ptr<TRvContentModel> clone =
        IsGroup() ? std::make_unique<TRvContentModel>(FKind, GetOwnerDocument())
                  : std::make_unique<TRvContentModel>(GetName(), FKind, GetOwnerDocument());
    clone->SetType(GetType());
    clone->FDelimiter = FDelimiter;
    for (TRiVEVNode* n = FChildList->GetFirst(); n; n = n->Next())
        clone->FChildList->AppendChild(n->CloneNode());
    return clone;
}

// ---------------------------------------------------------------------------
// TRvElementDecl

TRvElementDecl::TRvElementDecl(const WideString& name, TRiVEVDocument* document)
    : TRiVEVNode(name, ELEMENT_DECL_NODE, document) {}

TRvElementDecl::TRvElementDecl(const WideString& name, char kind, TRiVEVDocument* document)
    : TRiVEVNode(name, ELEMENT_DECL_NODE, document) {
    // The constructor for a kind leaves CONTENT_MODEL_NODE as the type. Setting occOnce gives the
    // model a real occurrence for Text to read.
    auto model = std::make_unique<TRvContentModel>(kind, document);
    model->SetType(occOnce);
    SetContentModel(std::move(model));
}

TRvElementDecl::~TRvElementDecl() = default;

// Takes ownership; a model set earlier is destroyed, and pointers to its particles become invalid
// with it.
void TRvElementDecl::SetContentModel(std::unique_ptr<TRvContentModel> model) {
    FContentModel = std::move(model);
}

void TRvElementDecl::Write(TStream* stream, int indent) {
    WriteText(stream, Spaces(indent) + u"<!ELEMENT " + GetName().u16() + u" ");
    if (FContentModel)
        FContentModel->Write(stream, 0);
    WriteText(stream, u">\r\n");
}

// ---------------------------------------------------------------------------
// TRvEnumeration

TRvEnumeration::TRvEnumeration(TRiVEVDocument* document)
    : TRiVEVNode(WideString(), ENUMERATION_NODE, document),
      FItems(std::make_unique<TRvNodeList>(document, this)) {}

TRvEnumeration::~TRvEnumeration() = default;

void TRvEnumeration::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    chains.push_back(DetachChainOf(FItems.get()));
}

// Each allowed value is a plain node whose name is the value. The text is added without a check
// for duplicates, so a caller that needs one asks Contains first.
void TRvEnumeration::AddElement(const WideString& text) {
    FItems->AppendChild(
        std::make_unique<TRiVEVNode>(text, ENUMERATION_ITEM_NODE, GetOwnerDocument()));
}

bool TRvEnumeration::Contains(const WideString& text) const {
    for (TRiVEVNode* n = FItems->GetFirst(); n; n = n->Next())
        if (XMLCompareStr(n->GetName(), text) == 0)
            return true;
    return false;
}

// The leading blank separates the list from what stands before it, which is the attribute name for
// an enumeration and the NOTATION keyword for a notation type.
void TRvEnumeration::Write(TStream* stream, int indent) {
    WriteText(stream, u" (");
    for (TRiVEVNode* n = FItems->GetFirst(); n; n = n->Next()) {
        if (n != FItems->GetFirst())
            WriteText(stream, u"|");
        n->Write(stream, indent);
    }
    WriteText(stream, u")");
}

// ---------------------------------------------------------------------------
// TRvAttDef and TRvAttListDecl

TRvAttDef::TRvAttDef(const WideString& name, TRiVEVDocument* document)
    : TRiVEVNode(name, ATT_DEF_NODE, document) {}

TRvAttDef::TRvAttDef(const WideString& name, char type, const WideString& defaultValue,
                     char defaultCode, TRiVEVDocument* document)
    : TRiVEVNode(name, ATT_DEF_NODE, document), FDefaultCode(defaultCode) {
    SetDefaultValue(defaultValue);
    SetAttType(type);
}

TRvAttDef::~TRvAttDef() = default;

// The default value and the enumeration live in a block that is allocated on first use, so a plain
// definition such as an implied CDATA attribute does without it.
TRvAttDef::TExtras& TRvAttDef::Extras() {
    if (!FExtras)
        FExtras = std::make_unique<TExtras>();
    return *FExtras;
}

// Without extras the reference leads to one shared empty string. Otherwise it refers to the stored
// value itself and shows later changes to it.
const WideString& TRvAttDef::GetDefaultValue() const {
    static const WideString empty;
    return FExtras ? FExtras->defaultValue : empty;
}

void TRvAttDef::SetDefaultValue(const WideString& text) {
    // An empty text needs no block, because a missing block already reads as empty. If the block
    // exists, the empty text must be stored to replace the old default.
    if (FExtras || !text.IsEmpty())
        Extras().defaultValue = text;
}

// Choosing an enumerated type installs a new, empty enumeration, even if the type was the same
// before, so the type must be set before the items are added. Other types drop the enumeration but
// keep the default value.
void TRvAttDef::SetAttType(char type) {
    FAttType = type;
    if (type == atNOTATION || type == atEnumeration)
        Extras().enumeration = std::make_unique<TRvEnumeration>(GetOwnerDocument());
    else if (FExtras)
        FExtras->enumeration.reset();
}

std::unique_ptr<TRiVEVNode> TRvAttDef::CloneNode() const {
    auto clone = std::make_unique<TRvAttDef>(GetName(), GetOwnerDocument());
    clone->FAttType = FAttType;
    clone->FDefaultCode = FDefaultCode;
    clone->SetDefaultValue(GetDefaultValue());
    clone->SetValue(GetValue());
    return clone;
}

// Puts the definition on a line of its own, in the order the DTD grammar asks for: name, type,
// default. An attribute color with the values red and blue and the default red gives color
// (red|blue) "red".
void TRvAttDef::Write(TStream* stream, int indent) {
    WriteLineStart(stream, indent + 10);
    WriteText(stream, GetName().view());
    // atEnumeration has no entry because the grammar has no keyword for it: its list of values
    // alone stands as the type. NOTATION is written from the table and is then followed by its
    // list.
    static const struct {
        char type;
        const char16_t* text;
    } kTypes[] = {{atID, u" ID"},
                  {atIDREF, u" IDREF"},
                  {atIDREFS, u" IDREFS"},
                  {atENTITY, u" ENTITY"},
                  {atENTITIES, u" ENTITIES"},
                  {atNMTOKEN, u" NMTOKEN"},
                  {atNMTOKENS, u" NMTOKENS"},
                  {atCDATA, u" CDATA"},
                  {atNOTATION, u" NOTATION"}};
    for (const auto& t : kTypes)
        if (t.type == FAttType)
            WriteText(stream, t.text);
    if (GetEnumeration())
        GetEnumeration()->Write(stream, 0);
    switch (FDefaultCode) {
    case adRequired:
        WriteText(stream, u" #REQUIRED");
        break;
    case adImplied:
        WriteText(stream, u" #IMPLIED");
        break;
    case adFixed:
        WriteText(stream, u" #FIXED " + DefaultLiteral(GetDefaultValue()));
        break;
    // A plain default has no keyword, so the literal follows the type directly.
    default:
        WriteText(stream, u" " + DefaultLiteral(GetDefaultValue()));
        break;
    }
}

TRvAttListDecl::TRvAttListDecl(const WideString& name, TRiVEVDocument* document)
    : TRiVEVNode(name, ATTLIST_DECL_NODE, document),
      FAttList(std::make_unique<TRvNodeList>(document, this)) {}

TRvAttListDecl::~TRvAttListDecl() = default;

void TRvAttListDecl::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    // The index holds bare pointers to the definitions about to be detached, so it is emptied
    // first; the next GetAtt builds it anew.
    FIndex.clear();
    FIndexed = 0;
    FIndexBuilt = false;
    chains.push_back(DetachChainOf(FAttList.get()));
}

namespace {

// Hash and equality of attribute names without regard to case, as XMLUpCase
// folds them.
size_t AttHash(std::u16string_view name) {
    size_t h = 14695981039346656037ull;
    // Each unit is folded before it enters the hash. This has to match the folding in SameAttName:
    // if equal names gave different hashes, a lookup would start at the wrong slot and could miss
    // the definition.
    for (char16_t c : name)
        h = (h ^ XMLUpCase(c)) * 1099511628211ull;
    return h;
}

bool SameAttName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    // Comparing the raw units first spares the folding for names written alike.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && XMLUpCase(a[i]) != XMLUpCase(b[i]))
            return false;
    return true;
}

} // namespace

// An open-addressing table with linear probing: a definition goes into the first free slot from
// its hash onward. If the name is met on the way, the earlier definition stays and the new one is
// not entered. The table has no way to remove a single entry; changes other than adding need a
// rebuild.
void TRvAttListDecl::Index(TRvAttDef* definition) const {
    // Keeps at most three quarters of the slots in use, so probing always meets an empty slot and
    // ends. A table of 16 takes 12 names; for the 13th, 13 * 4 = 52 exceeds 16 * 3 = 48 and the
    // size becomes 32.
    if ((FIndexed + 1) * 4 > FIndex.size() * 3) {
        std::vector<TRvAttDef*> old(std::max<size_t>(16, FIndex.size() * 2), nullptr);
        // After the swap the member is the larger empty table and old holds the entries to be
        // entered again. These recursive calls cannot trigger another growth, because the old
        // entries fill less than half of the new table.
        old.swap(FIndex);
        FIndexed = 0;
        for (TRvAttDef* d : old)
            if (d)
                Index(d);
    }
    const std::u16string_view name = definition->GetName().view();
    // Sizes start at 16 and only double, so they are powers of two and the mask replaces a
    // division. It also wraps the probe from the last slot to the first.
    const size_t mask = FIndex.size() - 1;
    for (size_t i = AttHash(name) & mask;; i = (i + 1) & mask) {
        if (!FIndex[i]) {
            FIndex[i] = definition;
            ++FIndexed;
            return;
        }
        if (SameAttName(FIndex[i]->GetName().view(), name))
            return;
    }
}

// Passing the pointer by reference lets the caller see the outcome: on true it is empty and the
// list owns the definition, on false a duplicate stays with the caller.
bool TRvAttListDecl::AddAtt(std::unique_ptr<TRvAttDef>& definition) {
    if (!definition || GetAtt(definition->GetName()))
        return false;
    // The GetAtt call above has already brought the index up to date, so entering this one
    // definition is enough. Recording it as the last indexed node keeps the next lookup from
    // rebuilding everything.
    TRvAttDef* added = FAttList->AppendChild(std::move(definition));
    Index(added);
    FIndexedLast = added;
    return true;
}

TRvAttDef* TRvAttListDecl::GetAtt(const WideString& name) const {
    // A last node other than the remembered one shows that the list changed without AddAtt, so the
    // index is built again from the list. The type test protects the cast, as only definitions may
    // enter the index.
    if (!FIndexBuilt || FAttList->GetLast() != FIndexedLast) {
        FIndex.clear();
        FIndexed = 0;
        for (TRiVEVNode* n = FAttList->GetFirst(); n; n = n->Next())
            if (n->GetType() == ATT_DEF_NODE)
                Index(static_cast<TRvAttDef*>(n));
        FIndexedLast = FAttList->GetLast();
        FIndexBuilt = true;
    }
    // With no definitions there is no table at all, and size() - 1 would wrap to a mask far beyond
    // it.
    if (FIndex.empty())
        return nullptr;
    const std::u16string_view key = name.view();
    const size_t mask = FIndex.size() - 1;
    for (size_t i = AttHash(key) & mask; FIndex[i]; i = (i + 1) & mask)
        if (SameAttName(FIndex[i]->GetName().view(), key))
            return FIndex[i];
    return nullptr;
}

void TRvAttListDecl::Write(TStream* stream, int indent) {
    WriteText(stream, Spaces(indent) + u"<!ATTLIST " + GetName().u16());
    for (TRiVEVNode* n = FAttList->GetFirst(); n; n = n->Next())
        n->Write(stream, indent);
    WriteText(stream, u">\r\n");
}

// ---------------------------------------------------------------------------
// Entity declarations and notations

TRvCustomEntityDecl::TRvCustomEntityDecl(const WideString& name, TRiVEVDocument* document)
    : TRvExternalNode(name, ENTITY_NODE, document, false) {}

// Stores the raw text first and then normalises it in place. If normalising raises an error, the
// raw text remains as the value.
void TRvCustomEntityDecl::SetEntityValue(const WideString& text) {
    if (!FInternal)
        throw ERiVEVParserError("Can not set a value of an external entity.",
                                LineIfParsing(GetOwnerDocument()), false);
    MutableValue() = text;
    NormalizeEntityValue();
}

// Rewrites the value in a single pass: white space becomes blanks, character and parameter
// references are replaced, and general references stay for the time the entity is used. With chap
// as an internal entity, "&#65;&chap;" becomes "A&chap;". Replacement text is appended without
// being scanned again.
void TRvCustomEntityDecl::NormalizeEntityValue() {
    TRiVEVDocument* document = GetOwnerDocument();
    const std::u16string src = GetValue().u16();
    std::u16string out;
    out.reserve(src.size());
    std::size_t n = src.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = src[i];
        if (c == u'\t' || c == u'\r' || c == u' ') {
            // A blank is added only if the output does not already end in one, so a, tab, tab, b
            // gives "a b".
            if (out.empty() || out.back() != u' ')
                out += u' ';
            continue;
        }
        if (c == u'\n') {
            // After a carriage return the blank has already been written, so CR LF counts as one
            // line end.
            if (i == 0 || src[i - 1] != u'\r')
                out += u' ';
            continue;
        }
        if (c != u'%' && c != u'&') {
            out += c;
            continue;
        }
        // A "%" or "&" must begin a complete reference here. One at the very end of the value, or
        // one with no ";" after it, is refused rather than taken as a plain character.
        if (i + 1 >= n)
            throw ERiVEVParserError("Illegal character in the entity value '&&' or '%'.",
                                    LineIfParsing(document), false);
        std::size_t end = src.find(u';', i + 1);
        if (end == std::u16string::npos)
            throw ERiVEVParserError("Illegal character in the the entity value '&&' or '%'.", 0,
                                    false);
        WideString name(src.substr(i + 1, end - i - 1));
        // Besides refusing names of nothing but white space, this guarantees a first character for
        // the test for "#" below.
        if (XMLTrim(name).IsEmpty())
            throw ERiVEVParserError("Illegal (empty) reference name.", LineIfParsing(document),
                                    false);
        std::unique_ptr<TRvCustomReference> reference;
        if (c == u'%')
            reference = std::make_unique<TRvPEntityReference>(name, document);
        else if (name.u16()[0] == u'#')
            reference = std::make_unique<TRvCharReference>(name, document);
        else
            reference = std::make_unique<TRvGEntityReference>(name, document);
        // The reference object has determined its destination on construction, so the kind is
        // known before any text is fetched.
        char kind = reference->GetDestType();
        if (kind == dkUnparsedEntity)
            throw ERiVEVParserError(
                "Reference to an unparsed entity is not allowed in the entity value.", 0, false);
        // A parameter reference to a general entity is no parameter reference.
        bool written = kind == dkInternalEntity || kind == dkExternalEntity ||
                       kind == dkUndeclared || (c == u'%' && kind != dkParameterEntity);
        if (!written && reference->Retrieve()) {
            // Values that repeat other values grow fast: what they take in
            // counts against the parse's expansion limit.
            TEntityExpansionScope scope(document);
            scope.Add(reference->GetValue().Length());
            out += reference->GetValue().u16();
        } else {
            // Puts the reference back exactly as it was written. This also serves a reference
            // whose Retrieve finds no replacement text.
            out += c;
            out += name.u16();
            out += u';';
        }
        // Continues after the ";", as the loop's own increment steps over it.
        i = end;
    }
    MutableValue() = WideString(std::move(out));
}

// Loads the text of an external entity into the value. Unlike SetEntityValue it does not
// normalise, so the decoded text keeps its line ends and references. Refused text is recorded in
// FUnresolved, while a file that cannot be read just leaves the value as it was.
void TRvCustomEntityDecl::Retrieve() {
    if (ExternalTextRefused()) {
        FUnresolved = true;
        return;
    }
    TMemoryStream stream;
    if (!ReadExternalFile(&stream))
        return;
    // Length and pointer are passed together because UTF-16 text contains zero bytes, at which a
    // plain C string would end.
    AnsiString bytes(std::string(reinterpret_cast<const char*>(stream.Memory()),
                                 static_cast<std::size_t>(stream.GetSize())));
    // Every external entity keeps its text: together they count against the
    // parse's expansion limit, so many declarations naming one large file
    // cannot fill the memory.
    TEntityExpansionScope scope(GetOwnerDocument());
    // Counts bytes and does so before decoding, so text beyond the limit raises its error before
    // it is converted or stored.
    scope.Add(static_cast<long>(bytes.Length()));
    MutableValue() = DecodeExternalText(bytes);
}

void TRvCustomEntityDecl::Write(TStream* stream, int indent) {
    TRiVEVDocument* document = GetOwnerDocument();
    TWriteMode mode = document ? document->GetWriteMode() : wmStandard;
    WideString literal = FPublicLiteral.IsEmpty() ? FSystemLiteral : FPublicLiteral;
    std::u16string out = Spaces(indent) + u"<!ENTITY ";
    if (IsParameterEntity())
        out += u"% ";
    out += GetName().u16() + u" ";
    // An internal entity is always written with its value. An external one keeps its identifier in
    // wmAllExternal, and in wmStandard if it has a literal; otherwise the text it holds is written
    // inline.
    bool external =
        !FInternal && (mode == wmAllExternal || (mode == wmStandard && !literal.IsEmpty()));
    if (external) {
        // PUBLIC takes both literals. With neither literal, which can only happen in
        // wmAllExternal, a system name is formed from the entity, so chap gives "chap.ent".
        if (!FPublicLiteral.IsEmpty())
            out += u"PUBLIC \"" + FPublicLiteral.u16() + u"\" \"" + FSystemLiteral.u16() + u"\"";
        else
            out += u"SYSTEM \"" + (literal.IsEmpty() ? GetName().u16() + u".ent" : literal.u16()) +
                   u"\"";
        auto* general = dynamic_cast<TRvGEntityDecl*>(this);
        if (general && general->IsUnparsed())
            out += u"\r\n" + Spaces(indent + 10) + u"NDATA " + general->GetNotation().u16();
    } else {
        out += EntityLiteral(GetValue());
    }
    out += u">\r\n";
    WriteText(stream, out);
}

TRvGEntityDecl::TRvGEntityDecl(const WideString& name, TRiVEVDocument* document)
    : TRvCustomEntityDecl(name, document) {}

// The entity must be marked unparsed before its notation is set; a parsed entity has none and
// raises an error.
void TRvGEntityDecl::SetNotation(const WideString& name) {
    if (!FUnparsed)
        throw ERiVEVParserError("Can't set the notation value of a parsed entity.",
                                LineIfParsing(GetOwnerDocument()), false);
    FNotation = name;
}

// An unparsed entity stands for data that is not XML text, so setting its system literal must not
// load it as a value.
void TRvGEntityDecl::Retrieve() {
    if (!FUnparsed)
        TRvCustomEntityDecl::Retrieve();
}

TRvPEntityDecl::TRvPEntityDecl(const WideString& name, TRiVEVDocument* document)
    : TRvCustomEntityDecl(name, document) {}

TRvNotation::TRvNotation(const WideString& name, TRiVEVDocument* document)
    : TRvExternalNode(name, NOTATION_NODE, document, false) {}

// Unlike an entity, a notation may have a public literal alone, so the system literal after PUBLIC
// is optional.
void TRvNotation::Write(TStream* stream, int indent) {
    std::u16string out = Spaces(indent) + u"<!NOTATION " + GetName().u16();
    if (!FPublicLiteral.IsEmpty()) {
        out += u"\r\n" + Spaces(indent + 10) + u"PUBLIC \"" + FPublicLiteral.u16() + u"\"";
        if (!FSystemLiteral.IsEmpty())
            out += u" \"" + FSystemLiteral.u16() + u"\"";
    } else if (!FSystemLiteral.IsEmpty()) {
        out += u"\r\n" + Spaces(indent + 10) + u"SYSTEM \"" + FSystemLiteral.u16() + u"\"";
    }
    out += u">\r\n";
    WriteText(stream, out);
}

// ---------------------------------------------------------------------------
// TRvDocumentType

TRvDocumentType::TRvDocumentType(const WideString& name, TRiVEVDocument* document)
    : TRvExternalNode(name, DOCUMENT_TYPE_NODE, document, true),
      FContentList(std::make_unique<TRvNodeList>(document, this)) {}

TRvDocumentType::~TRvDocumentType() = default;

void TRvDocumentType::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    chains.push_back(DetachChainOf(FContentList.get()));
}

namespace {

// Lists the declarations that are looked up by name. Comments are left out, which is why
// SetComment appends without calling Indexed.
bool IsIndexedType(uint8_t type) {
    return type == ELEMENT_DECL_NODE || type == ENTITY_NODE || type == NOTATION_NODE ||
           type == ATTLIST_DECL_NODE || type == PROCESSING_INSTRUCTION_NODE ||
           type == ENTITY_REFERENCE_NODE;
}

// The type comes first in the key, so an element declaration and an attribute list for the same
// element do not collide. Names are folded, so Item and ITEM of one type share a key.
std::u16string IndexKey(const WideString& name, uint8_t type) {
    std::u16string key(1, static_cast<char16_t>(type));
    key.reserve(name.u16().size() + 1);
    for (char16_t c : name.u16())
        key += XMLUpCase(c);
    return key;
}

} // namespace

// Does nothing until the index exists, because the first Lookup collects the whole list anyway.
// From then on each appended node has to be passed here, or it would not be found.
void TRvDocumentType::Indexed(TRiVEVNode* node) const {
    if (FIndexBuilt && node && IsIndexedType(node->GetType()))
        FIndex.emplace(IndexKey(node->GetName(), node->GetType()), node);
}

TRiVEVNode* TRvDocumentType::Lookup(const WideString& name, uint8_t type) const {
    if (!FIndexBuilt) {
        FIndex.clear();
        // The flag has to be set before the loop, since Indexed ignores nodes while it is false.
        FIndexBuilt = true;
        for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next())
            Indexed(n);
    }
    auto it = FIndex.find(IndexKey(name, type));
    return it == FIndex.end() ? nullptr : it->second;
}

void TRvDocumentType::SetElementDecl(std::unique_ptr<TRvElementDecl> declaration) {
    Indexed(FContentList->AppendChild(std::move(declaration)));
}

void TRvDocumentType::SetComment(std::unique_ptr<TRiVEVNode> comment) {
    FContentList->AppendChild(std::move(comment));
}

void TRvDocumentType::SetPI(std::unique_ptr<TRiVEVNode> pi) {
    Indexed(FContentList->AppendChild(std::move(pi)));
}

void TRvDocumentType::SetNotationDecl(std::unique_ptr<TRvNotation> notation) {
    Indexed(FContentList->AppendChild(std::move(notation)));
}

void TRvDocumentType::AppendPReference(std::unique_ptr<TRiVEVNode> reference) {
    Indexed(FContentList->AppendChild(std::move(reference)));
}

// Keeps the first declaration of a name, as XML requires. False leaves the new one with the
// caller; on true the list has taken it and the caller's pointer is empty.
bool TRvDocumentType::SetEntityDecl(std::unique_ptr<TRvCustomEntityDecl>& declaration) {
    if (!declaration || GetEntityDecl(declaration->GetName()))
        return false;
    Indexed(FContentList->AppendChild(std::move(declaration)));
    return true;
}

// Several lists for one element are merged into the first. If id is declared and a new list brings
// id and class, only class is added. True means that the list itself was taken over; after a merge
// the result is false and the caller still owns its list.
bool TRvDocumentType::SetAttListDecl(std::unique_ptr<TRvAttListDecl>& declaration) {
    if (!declaration)
        return false;
    TRvAttListDecl* existing = GetAttListDecl(declaration->GetName());
    if (!existing) {
        Indexed(FContentList->AppendChild(std::move(declaration)));
        return true;
    }
    for (TRiVEVNode* n = declaration->GetAttList()->GetFirst(); n; n = n->Next()) {
        if (existing->GetAtt(n->GetName()))
            continue;
        // A clone is added because the original belongs to the list being walked; moving it out
        // would break both the walk and the ownership.
        std::unique_ptr<TRvAttDef> clone(static_cast<TRvAttDef*>(n->CloneNode().release()));
        existing->AddAtt(clone);
    }
    return false;
}

void TRvDocumentType::SetAttDef(const WideString& elementName,
                                std::unique_ptr<TRvAttDef> definition) {
    TRvAttListDecl* list = GetAttListDecl(elementName);
    if (!list) {
        list = FContentList->AppendChild(
            std::make_unique<TRvAttListDecl>(elementName, GetOwnerDocument()));
        Indexed(list);
    }
    // If the attribute is already defined, AddAtt declines and the definition is destroyed when
    // this method returns.
    list->AddAtt(definition);
}

void TRvDocumentType::SetPReference(const WideString& name) {
    // Runs the text "%name;" through the DTD parser with this document type as its target, as if
    // the reference stood in an external text.
    TDTDParser parser(GetOwnerDocument(), this);
    parser.ParseExternal(u"%" + name + u";", AnsiString());
}

TRvElementDecl* TRvDocumentType::GetElementDecl(const WideString& name) const {
    // The cast is sound because the type is part of the key, so a hit can only be a node of the
    // type asked for. The other getters rely on the same rule, and all return null for an unknown
    // name.
    return static_cast<TRvElementDecl*>(Lookup(name, ELEMENT_DECL_NODE));
}

TRvAttListDecl* TRvDocumentType::GetAttListDecl(const WideString& name) const {
    return static_cast<TRvAttListDecl*>(Lookup(name, ATTLIST_DECL_NODE));
}

TRvCustomEntityDecl* TRvDocumentType::GetEntityDecl(const WideString& name) const {
    // General and parameter entities are both ENTITY_NODE, so the result may be either;
    // IsParameterEntity tells them apart.
    return static_cast<TRvCustomEntityDecl*>(Lookup(name, ENTITY_NODE));
}

TRvNotation* TRvDocumentType::GetNotation(const WideString& name) const {
    return static_cast<TRvNotation*>(Lookup(name, NOTATION_NODE));
}

TRiVEVNode* TRvDocumentType::GetPI(const WideString& target) const {
    return Lookup(target, PROCESSING_INSTRUCTION_NODE);
}

TRiVEVNode* TRvDocumentType::GetPReference(const WideString& name) const {
    return Lookup(name, ENTITY_REFERENCE_NODE);
}

TRvAttDef* TRvDocumentType::GetAttDef(const WideString& elementName,
                                      const WideString& attributeName) const {
    TRvAttListDecl* list = GetAttListDecl(elementName);
    return list ? list->GetAtt(attributeName) : nullptr;
}

void TRvDocumentType::RemoveNode(TRiVEVNode* node) {
    // The index holds bare pointers and must not outlive a removal. The next Lookup rebuilds it
    // from the list, which also lets a later declaration of the same name be found. RemoveChild
    // returns the ownership, so dropping its result destroys the node.
    FIndexBuilt = false;
    FContentList->RemoveChild(node);
}

void TRvDocumentType::InsertNode(TRiVEVNode* node, TRiVEVNode* reference) {
    FIndexBuilt = false;
    FContentList->InsertAfter(node, reference);
}

std::unique_ptr<TRiVEVNode> TRvDocumentType::RepleaceDeclaration(TRiVEVNode* oldNode,
                                                                 TRiVEVNode* newNode) {
    // The new node is inserted first because the old one marks the position; once it were removed,
    // the place would be lost. The old declaration goes to the caller, who decides whether to keep
    // it.
    FIndexBuilt = false;
    FContentList->InsertAfter(newNode, oldNode);
    return FContentList->RemoveChild(oldNode);
}

// Parses the external subset into this document type. A file that cannot be read leaves the
// declarations unchanged. As the first declaration of an entity or attribute wins, an internal
// subset must already have been added if it is to take precedence.
void TRvDocumentType::Retrieve() {
    TMemoryStream stream;
    if (!ReadExternalFile(&stream))
        return;
    AnsiString bytes(std::string(reinterpret_cast<const char*>(stream.Memory()),
                                 static_cast<std::size_t>(stream.GetSize())));
    TRiVEVDocument* document = GetOwnerDocument();
    TDTDParser parser(document, this);
    try {
        parser.ParseExternal(DecodeExternalText(bytes), WideToAnsi(FSystemLiteral));
    } catch (ERiVEVParserError& error) {
        // Reported for the referring document: its line, and the line inside
        // the external text as the position.
        throw ERiVEVParserError(error.Message, error.FileName, LineIfParsing(document),
                                error.LineNumber);
    }
}

void TRvDocumentType::Write(TStream* stream, int indent) {
    (void)indent;
    TRiVEVDocument* document = GetOwnerDocument();
    TWriteMode mode = document ? document->GetWriteMode() : wmStandard;
    WideString literal = FPublicLiteral.IsEmpty() ? FSystemLiteral : FPublicLiteral;
    WriteText(stream, u"<!DOCTYPE ");
    WriteText(stream, GetName().view());
    // Writes the declarations inline in wmStandalone, or in wmStandard if there is no literal.
    // Otherwise only the identifier appears: for a root r with the system literal a.dtd,
    // wmStandard gives <!DOCTYPE r SYSTEM "a.dtd" []>.
    if (mode == wmStandalone || (mode == wmStandard && literal.IsEmpty())) {
        WriteText(stream, u" [");
        if (FContentList->GetFirst())
            WriteText(stream, u"\r\n");
        for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next()) {
            // The declarations a parameter reference stood for are written
            // in its place; the reference as well would declare them twice
            // when the text is read again.
            if (n->GetType() == ENTITY_REFERENCE_NODE)
                continue;
            // Comments and processing instructions of a subset stand on
            // lines of their own like the declarations.
            if (n->GetType() == COMMENT_NODE || n->GetType() == PROCESSING_INSTRUCTION_NODE) {
                if (document)
                    document->SetLastOutputWasText(true);
                WriteText(stream, Spaces(3));
                n->Write(stream, 0);
                WriteText(stream, u"\r\n");
            } else {
                n->Write(stream, 3);
            }
        }
        WriteText(stream, u"]>\r\n");
    } else {
        // The declarations are not written to files named by the literals: a
        // document read from elsewhere would choose where the writer writes.
        if (literal.IsEmpty())
            literal = GetName() + WideString(u".dtd");
        if (!FPublicLiteral.IsEmpty()) {
            WriteText(stream, u" PUBLIC \"");
            WriteText(stream, FPublicLiteral.view());
            WriteText(stream, u"\" \"");
            WriteText(stream, FSystemLiteral.view());
            WriteText(stream, u"\"");
        } else {
            WriteText(stream, u" SYSTEM \"");
            WriteText(stream, literal.view());
            WriteText(stream, u"\"");
        }
        WriteText(stream, u" []>\r\n");
    }
    if (document)
        document->SetLastOutputWasText(false);
}

// ---------------------------------------------------------------------------
// Decoding external text

WideString DecodeExternalText(const AnsiString& bytes) {
    const std::string& raw = bytes.std_str();
    TStringStream stream(bytes);
    TInputBuffer buffer;
    buffer.Init(&stream);
    // Without a byte-order mark the text is US-ASCII unless a text
    // declaration names its encoding.
    if (!buffer.IsUTF16() && buffer.GetEncoding() != UTF_8 && raw.compare(0, 5, "<?xml") == 0) {
        std::size_t end = raw.find("?>");
        std::size_t at = raw.find("encoding");
        if (end != std::string::npos && at != std::string::npos && at < end) {
            // Takes the first quote after the word encoding and then looks for the same kind of
            // quote, so both '...' and "..." work. Both quotes must come before "?>"; otherwise
            // they belong to the text behind the declaration.
            std::size_t open = raw.find_first_of("\"'", at);
            if (open != std::string::npos && open < end) {
                std::size_t close = raw.find(raw[open], open + 1);
                if (close != std::string::npos && close < end) {
                    TEncoding encoding =
                        StringToEncoding(AnsiString(raw.substr(open + 1, close - open - 1)));
                    // An encoding name that is not supported leaves the buffer's own choice in
                    // place.
                    if (encoding != n_sup)
                        buffer.SetEncoding(encoding);
                }
            }
        }
    }
    std::u16string text;
    bool flag = false;
    // A zero from GetChar ends the text.
    for (char16_t c; (c = buffer.GetChar(flag)) != 0;)
        text += c;
    // The text declaration is not part of the replacement text and is cut off. The white-space
    // test keeps a processing instruction such as <?xml-stylesheet, whose sixth character is "-".
    // If "?>" is missing, the whole text counts as declaration and the result is empty.
    if (text.compare(0, 5, u"<?xml") == 0 && (text.size() == 5 || IsWhite(text[5]))) {
        std::size_t end = text.find(u"?>");
        text.erase(0, end == std::u16string::npos ? text.size() : end + 2);
    }
    return WideString(std::move(text));
}
