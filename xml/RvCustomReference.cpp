/*
 * Resolves the references inside node values and rewrites their white space. The Normalize methods
 * all pass through NormalizeValue, which cuts out each name between "&" and ";", builds a
 * reference object that classifies itself against the document type, and asks it for its text with
 * Retrieve. An entity's text is normalised in turn, so nested references recurse through the same
 * path. Text that holds markup is parsed into a temporary document and its content moved under the
 * parent element. Per-thread counters and a list of open entities bound this recursion.
 */
#include "RvCustomReference.h"

#include "RiVEVDocument.h"
#include "RiVEVParser.h"
#include "RvDocumentType.h"
#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"

namespace {

// The parser's current line for the errors that report one; without a linked
// parser the document raises its own error, as every operation that needs a
// parser does.
int CurrentLine(TRiVEVDocument* document) {
    if (!document)
        return 0;
    return document->GetParser()->GetLineNumber();
}

int LineIfParsing(TRiVEVDocument* document) {
    TRiVEVParser* parser = document ? document->LinkedParser() : nullptr;
    return parser ? parser->GetLineNumber() : 0;
}

bool IsBlank(std::u16string_view s) {
    for (char16_t c : s)
        if (c > u' ')
            return false;
    return true;
}

// depth counts the live TEntityExpansionScope objects, parses the BeginParse calls still waiting
// for their EndParse, and total the characters charged since both were last 0.
struct TExpansionState {
    int depth = 0;
    long total = 0;
    int parses = 0;
};

// One state per thread, not per document: the inner documents built by ParseReference draw on the
// same budget as the outer one, while parses on other threads do not.
TExpansionState& Expansion() {
    thread_local TExpansionState state;
    return state;
}

// The general entities being expanded on this thread, innermost last.
std::vector<WideString>& OpenEntities() {
    thread_local std::vector<WideString> open;
    return open;
}

// CharData keeps white space as it is; the other two turn tabs and line breaks into spaces.
// Attribute also refuses a literal "<" and references to external entities.
enum class TNormKind { Plain, CharData, Attribute };

// Resolves the references of value and rewrites white space as the kind asks.
// A character-data reference whose text is markup appends the markup's
// content to the parent element instead. False (and result untouched) when
// nothing changes.
bool NormalizeValue(TRiVEVNode* node, const WideString& value, TNormKind kind, bool collapse,
                    TRiVEVElement* markupTarget, WideString& result) {
    const std::u16string& src = value.u16();
    // Nothing to change: most values hold no reference and no white space
    // that normalisation rewrites.
    if (!collapse) {
        // A plain space is not listed because it maps to itself unless runs are collapsed. "<" is
        // listed for attributes so that the value reaches the error below and does not return
        // early.
        const char16_t* special = kind == TNormKind::CharData ? u"&"
                                  : kind == TNormKind::Plain  ? u"&\t\r\n"
                                                              : u"&\t\r\n<";
        if (src.find_first_of(special) == std::u16string::npos)
            return false;
    }

    TRiVEVDocument* document = node->GetOwnerDocument();
    const char* ampError = kind == TNormKind::Attribute
                               ? "Illegal character in the attribute value '&'."
                               : "Illegal character in the text value '&&'.";
    std::unique_ptr<TRiVEVDocument> expansion;
    TStringBuffer out(static_cast<int>(src.size()) + 16);
    std::size_t n = src.size();
    for (std::size_t i = 0; i < n; ++i) {
        char16_t c = src[i];
        if (c == u'&') {
            if (i + 1 >= n)
                throw ERiVEVParserError(ampError, CurrentLine(document), false);
            std::size_t j = i + 1;
            while (j < n && src[j] != u';')
                ++j;
            if (j >= n)
                throw ERiVEVParserError(ampError, CurrentLine(document), false);
            WideString name(src.substr(i + 1, j - i - 1));
            // Leaves i on the ";", and the loop's increment steps past it. In "a&lt;b", i is 1 and
            // j is 4, the name is "lt", and reading resumes at "b".
            i = j;
            // Catches "&;" and "& ;". It must come before name[1], which needs a name of at least
            // one character.
            if (IsBlank(name.view()))
                throw ERiVEVParserError("Illegal (empty) reference name.", CurrentLine(document),
                                        false);
            std::unique_ptr<TRvCustomReference> reference;
            if (name[1] == u'#')
                reference = std::make_unique<TRvCharReference>(name, document);
            else
                reference = std::make_unique<TRvGEntityReference>(name, document);
            // An undeclared name is not an error at this point: it passes both checks and is put
            // back as written further down.
            char destination = reference->GetDestType();
            if (destination == dkUnparsedEntity)
                throw ERiVEVParserError(
                    kind == TNormKind::Attribute
                        ? "Reference to an unparsed entity is not allowed in the attribute value."
                        : "Reference to an unparsed entity is not allowed in the character data.",
                    0, false);
            if (kind == TNormKind::Attribute && destination == dkExternalEntity)
                throw ERiVEVParserError(
                    "Reference to an external entity is not allowed in the attribute value.", 0,
                    false);
            bool retrieved = reference->Retrieve();
            const WideString& text = reference->GetValue();
            // In character data an undeclared "&foo;" is put back as written, while a declared
            // entity with empty text simply disappears.
            bool asWritten = kind == TNormKind::Attribute ? text.IsEmpty() : !retrieved;
            if (asWritten) {
                out.Cat(u'&');
                out.StrCat(name);
                out.Cat(u';');
            } else if (kind == TNormKind::CharData && markupTarget && text.Pos(u"<") > 0 &&
                       text.Pos(u">") > 0) {
                // The cast holds because a character reference yields a single character and so
                // cannot contain both "<" and ">". For the same reason "&lt;" stays text and is
                // never parsed as markup.
                auto* general = static_cast<TRvGEntityReference*>(reference.get());
                general->ParseReference(expansion);
                markupTarget->InsertElementContent(expansion->GetDocumentElement());
            } else {
                out.StrCat(text);
            }
            continue;
        }
        if (kind != TNormKind::CharData) {
            if (c == u'\t' || c == u'\r' || c == u' ') {
                // When collapsing, a space is written only if the source character before it is
                // not white: "a \t b" becomes "a b".
                if (!collapse || i == 0 || !IsWhite(src[i - 1]))
                    out.Cat(u' ');
                continue;
            }
            if (c == u'\n') {
                // In "\r\n" the "\r" has already been handled as the white space, so the pair
                // gives one space and not two.
                if (i == 0 || src[i - 1] != u'\r')
                    out.Cat(u' ');
                continue;
            }
            // Only a "<" written literally gets here. One that comes from "&lt;" was appended with
            // the reference's text above.
            if (kind == TNormKind::Attribute && c == u'<')
                throw ERiVEVParserError("Illegal character in the attribute value '<'.", 0, false);
        }
        out.Cat(c);
    }
    result = out.DataString();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Normalisation of node values

void TRiVEVNode::Normalize() {
    WideString result;
    // The new value is built apart from the old one and moved in only when complete, so an error
    // halfway leaves the node's value as it was.
    if (NormalizeValue(this, GetValue(), TNormKind::Plain, false, nullptr, result))
        MutableValue() = std::move(result);
}

void TRiVEVText::Normalize() {
    // Only a text node directly under an element can receive parsed markup. Comments and CDATA
    // sections share this method but pass null, which keeps the expansion as characters.
    TRiVEVElement* parent =
        GetType() == TEXT_NODE ? dynamic_cast<TRiVEVElement*>(GetParent()) : nullptr;
    WideString result;
    if (NormalizeValue(this, GetValue(), TNormKind::CharData, false, parent, result))
        MutableValue() = std::move(result);
}

void TRiVEVAttr::Normalize() {
    // For type ':' inner and outer spaces are kept. For the others the value is trimmed first,
    // because the pass itself would write a space for white space at position 0.
    bool collapse = GetAttrType() != ':';
    if (collapse)
        MutableValue() = XMLTrim(GetValue());
    WideString result;
    if (NormalizeValue(this, GetValue(), TNormKind::Attribute, collapse, nullptr, result))
        MutableValue() = std::move(result);
}

// ---------------------------------------------------------------------------
// Expansion limits

TEntityExpansionScope::TEntityExpansionScope(TRiVEVDocument* document) : FDocument(document) {
    TExpansionState& state = Expansion();
    // The check comes before the increment: a constructor that throws gets no destructor call, so
    // a level counted earlier would never be given back.
    if (state.depth >= MaxEntityExpansionDepth)
        throw ERiVEVParserError(
            AnsiString::Format("Entity references are nested too deeply (more than %d levels).",
                               MaxEntityExpansionDepth),
            LineIfParsing(document), false);
    // The budget starts afresh only for an outermost reference outside a parse. During a parse the
    // total keeps growing across sibling references, so many small expansions add up like one
    // large one.
    if (state.depth == 0 && state.parses == 0)
        state.total = 0;
    ++state.depth;
}

TEntityExpansionScope::~TEntityExpansionScope() {
    --Expansion().depth;
}

void TEntityExpansionScope::Add(long units) {
    TExpansionState& state = Expansion();
    state.total += units;
    if (state.total > MaxEntityExpansionUnits)
        throw ERiVEVParserError(
            AnsiString::Format("Entity expansion exceeds %ld characters.", MaxEntityExpansionUnits),
            LineIfParsing(FDocument), false);
}

void TEntityExpansionScope::BeginParse() {
    TExpansionState& state = Expansion();
    // A parse begun inside another parse or inside an open expansion keeps the running total; only
    // an outermost one resets it. Each call needs its EndParse, also after an error, or the total
    // would not be reset again on this thread.
    if (state.parses++ == 0 && state.depth == 0)
        state.total = 0;
}

void TEntityExpansionScope::EndParse() {
    --Expansion().parses;
}

// ---------------------------------------------------------------------------
// References

TRvCustomReference::TRvCustomReference(const WideString& name, TRiVEVDocument* document)
    : TRiVEVNode(name, ENTITY_REFERENCE_NODE, document), FDestType(dkUndeclared) {
    // The constructor only classifies the name; Retrieve fetches the text. Predefined names such
    // as "amp" may stay dkUndeclared here and still be resolved later.
    if (!name.IsEmpty() && name[1] == u'#') {
        FDestType = dkCharReference;
        return;
    }
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    TRvCustomEntityDecl* declaration = documentType ? documentType->GetEntityDecl(name) : nullptr;
    if (!declaration)
        return;
    // Parameter entities must be ruled out first, since the cast in the next test is valid only
    // for a general entity's declaration.
    if (declaration->IsParameterEntity())
        FDestType = dkParameterEntity;
    else if (static_cast<TRvGEntityDecl*>(declaration)->IsUnparsed())
        FDestType = dkUnparsedEntity;
    else
        FDestType = declaration->IsInternal() ? dkInternalEntity : dkExternalEntity;
}

TRvGEntityReference::TRvGEntityReference(const WideString& name, TRiVEVDocument* document)
    : TRvCustomReference(name, document) {}

bool TRvGEntityReference::Retrieve() {
    static const struct {
        const char16_t* name;
        const char16_t* value;
    } kPredefined[] = {
        {u"amp", u"&"}, {u"apos", u"'"}, {u"quot", u"\""}, {u"lt", u"<"}, {u"gt", u">"}};
    // The predefined names are answered before the document type is consulted, so they work
    // without one, cannot be redefined by a declaration, and cost nothing of the expansion budget.
    for (const auto& entity : kPredefined) {
        if (GetName() == WideString(entity.name)) {
            MutableValue() = entity.value;
            return true;
        }
    }
    TRiVEVDocument* document = GetOwnerDocument();
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    TRvCustomEntityDecl* declaration =
        documentType ? documentType->GetEntityDecl(GetName()) : nullptr;
    // An external entity whose text was never read has none to give: its
    // reference stays as written, as an undeclared one does.
    if (!declaration || declaration->IsParameterEntity() || declaration->IsUnresolved()) {
        TRiVEVNode::Normalize();
        return false;
    }
    // An entity whose text refers back to itself, directly or through
    // others, would expand without end.
    std::vector<WideString>& open = OpenEntities();
    // With a declared as "&b;" and b as "&a;", resolving a opens a, then b, and meets a again
    // while it is still in the list, which raises the error.
    for (const WideString& name : open)
        if (XMLCompareText(name, GetName()) == 0)
            throw ERiVEVParserError(AnsiString::Format("Entity \"%s\" refers to itself.",
                                                       WideToAnsi(GetName()).c_str()),
                                    LineIfParsing(document), false);
    TEntityExpansionScope scope(document);
    open.push_back(GetName());
    // Closes the name on an exception too. A name left in the list would make the next use of that
    // entity on this thread look like a reference to itself.
    struct TClose {
        std::vector<WideString>& open;
        ~TClose() { open.pop_back(); }
    } close{open};
    MutableValue() = declaration->GetValue();
    // The length is charged before nested references are expanded, so the limit stops a growing
    // expansion before its text is built. Each nested entity charges its own length when Normalize
    // comes back to this method.
    scope.Add(GetValue().Length());
    TRiVEVNode::Normalize();
    return true;
}

// Retrieve must have run before, as the text parsed is the node's current value. That text is
// charged again here, since parsing it builds a second copy as a tree.
void TRvGEntityReference::ParseReference(std::unique_ptr<TRiVEVDocument>& document) {
    TRiVEVDocument* owner = GetOwnerDocument();
    TEntityExpansionScope scope(owner);
    scope.Add(GetValue().Length());
    document = std::make_unique<TRiVEVDocument>();
    int line = LineIfParsing(owner);
    // The entity's text is read back as UTF-16 with a byte-order mark, so the
    // reading buffer decodes exactly what was written, whatever the
    // document's own encoding.
    AnsiString bytes("\xFE\xFF", 2);
    bytes += UnicodeToShort(GetValue(), UTF_16, boBigEndian);
    TStringStream stream(bytes);
    TRiVEVParser parser(nullptr);
    // Entity mode accepts text that is no document by itself, such as "x<b>y</b>", by placing it
    // under a synthetic root whose content the caller then takes over.
    parser.SetParserMode('e');
    // The inner parse starts a record of its own; the outer parse's record
    // must survive it.
    struct KeepRecord {
        WideString record = invChars().DataString();
        ~KeepRecord() {
            invChars().Clear();
            invChars().StrCat(record);
        }
    } keep;
    try {
        parser.Parse(&stream, *document);
    } catch (ERiVEVParserError& error) {
        // Raised again with both positions: the outer parser's line, taken before the inner parse,
        // and the line inside the entity's text.
        throw ERiVEVParserError(error.Message, error.FileName, line, error.LineNumber);
    }
}

TRvCharReference::TRvCharReference(const WideString& name, TRiVEVDocument* document)
    : TRvCustomReference(name, document) {}

bool TRvCharReference::Retrieve() {
    std::u16string digits = GetName().u16();
    if (!digits.empty() && digits[0] == u'#')
        digits.erase(0, 1);
    int base = 10;
    if (!digits.empty() && (digits[0] == u'x' || digits[0] == u'X')) {
        base = 16;
        digits.erase(0, 1);
    }
    // "&#;" and "&#x;" leave no digits and are refused below, instead of passing as code 0.
    bool valid = !digits.empty();
    uint32_t code = 0;
    for (char16_t c : digits) {
        uint32_t digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10u;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10u;
        else {
            valid = false;
            break;
        }
        code = code * static_cast<uint32_t>(base) + digit;
        // Tested after every digit, so the product cannot overflow 32 bits however long the number
        // is: at most 0x10FFFF * 16 + 15 is computed before the loop stops.
        if (code > 0x10FFFF) {
            valid = false;
            break;
        }
    }
    // A number that reads correctly can still name no allowed character: "&#0;", "&#xD800;" (half
    // of a surrogate pair) and "&#xFFFE;" all fail here.
    bool legal =
        valid && (code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                  (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF));
    if (!legal)
        throw ERiVEVParserError(AnsiString::Format("Illegal character reference \"&%s;\".",
                                                   WideToAnsi(GetName()).c_str()),
                                LineIfParsing(GetOwnerDocument()), false);
    std::u16string value;
    if (code <= 0xFFFF) {
        value += static_cast<char16_t>(code);
    } else {
        // Codes above 0xFFFF need two units. For "&#x1F600;" the remainder is 0xF600: its upper
        // bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
        code -= 0x10000;
        value += static_cast<char16_t>(0xD800 + (code >> 10));
        value += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
    MutableValue() = WideString(std::move(value));
    return true;
}

TRvPEntityReference::TRvPEntityReference(const WideString& name, TRiVEVDocument* document)
    : TRvCustomReference(name, document) {}

bool TRvPEntityReference::Retrieve() {
    TRiVEVDocument* document = GetOwnerDocument();
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    TRvCustomEntityDecl* declaration =
        documentType ? documentType->GetEntityDecl(GetName()) : nullptr;
    // A general entity of the same name does not count. On false the node's value is left
    // untouched.
    if (!declaration || !declaration->IsParameterEntity() || declaration->IsUnresolved())
        return false;
    // The declared value was normalised when it was declared, references
    // included; what is left is white space.
    std::u16string value;
    const std::u16string& src = declaration->GetValue().u16();
    value.reserve(src.size());
    for (std::size_t i = 0; i < src.size(); ++i) {
        char16_t c = src[i];
        if (c == u'\t' || c == u'\r')
            value += u' ';
        else if (c == u'\n') {
            if (i == 0 || src[i - 1] != u'\r')
                value += u' ';
        } else
            value += c;
    }
    MutableValue() = WideString(std::move(value));
    return true;
}

void TRvPEntityReference::Write(TStream* stream, int indent) {
    // Writes the reference itself and not its text, on a line of its own; a negative indent counts
    // as 0. Name "x" at indent 2 gives two spaces, then "%x;" and the line end.
    std::u16string out(static_cast<std::size_t>(indent > 0 ? indent : 0), u' ');
    out += u"%" + GetName().u16() + u";\r\n";
    WriteText(stream, out);
}
