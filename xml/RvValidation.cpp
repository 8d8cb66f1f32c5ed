// Validation of a parsed document against its document type. Problems are
// collected in the parser's error list, never raised.

#include "DTDParser.h"
#include "RiVEVDocument.h"
#include "RiVEVElement.h"
#include "RiVEVParser.h"
#include "RvDocumentType.h"
#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"

#include <unordered_map>

namespace {

// Drops the message without a trace when there is no document, as there is then no parser to
// collect it. A document passed here must have a parser. The list stores the node as a bare
// pointer, so the node has to outlive any use made of the error.
void Report(TRiVEVDocument* document, const AnsiString& message, TRiVEVNode* node) {
    if (document)
        document->GetParser()->Errors()->Add(message, node);
}

AnsiString A(const WideString& s) {
    return WideToAnsi(s);
}

// The values of a space-separated list.
std::vector<WideString> SplitValues(const WideString& value) {
    std::vector<WideString> out;
    std::u16string current;
    for (char16_t c : value.u16()) {
        // Only the space character separates; a tab or line break stays inside a value. Empty
        // pieces are skipped, so " a  b " gives "a" and "b", and an empty or all-space value gives
        // an empty vector.
        if (c == u' ') {
            if (!current.empty())
                out.emplace_back(std::move(current));
            // A moved-from string is left in an unspecified state, so it is emptied before the
            // next value is gathered.
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        out.emplace_back(std::move(current));
    return out;
}

// Walks all declarations rather than asking GetEntityDecl, since that returns only the first
// entity of the name without regard to case. The cast leaves out parameter entities, so one of the
// same name does not satisfy an ENTITY attribute.
bool HasUnparsedEntity(TRvDocumentType* documentType, const WideString& name) {
    for (TRiVEVNode* n = documentType->GetContentList()->GetFirst(); n; n = n->Next())
        if (auto* general = dynamic_cast<TRvGEntityDecl*>(n))
            if (general->IsUnparsed() && XMLCompareStr(general->GetName(), name) == 0)
                return true;
    return false;
}

bool HasNotation(TRvDocumentType* documentType, const WideString& name) {
    for (TRiVEVNode* n = documentType->GetContentList()->GetFirst(); n; n = n->Next())
        if (n->GetType() == NOTATION_NODE && XMLCompareStr(n->GetName(), name) == 0)
            return true;
    return false;
}

// How often each value occurs in the document's ID attribute list: counted
// once when an element tree's validation starts, so that a document with
// many IDs validates in time linear in their number.
struct TIDCounts {
    // True while the outermost TCountIDs of this thread is alive; IDCount then relies on counts
    // alone. The counts do not record their document, so they answer only for the one that guard
    // was given.
    bool active = false;
    std::unordered_map<std::u16string, int> counts;
};

TIDCounts& IDCounts() {
    // One cache per thread, so element trees validated on different threads do not mix their
    // counts.
    thread_local TIDCounts cache;
    return cache;
}

// Answers from the cache during an element tree's validation and otherwise walks the ID list, so
// ValidateAttDef also works when called on its own, only slower. Without a document or an ID list
// the count is 0.
int IDCount(TRiVEVDocument* document, const WideString& value) {
    TIDCounts& ids = IDCounts();
    if (ids.active) {
        // Uses find rather than the subscript operator, which would insert an entry for every
        // reference to an ID that does not exist.
        auto it = ids.counts.find(value.u16());
        return it == ids.counts.end() ? 0 : it->second;
    }
    int count = 0;
    if (const TRvNodeList* list = document ? document->GetIDAttributes() : nullptr)
        for (TRiVEVNode* n = list->GetFirst(); n; n = n->Next())
            count += n->GetValue() == value ? 1 : 0;
    return count;
}

// Counts the ID list for the validation of one element tree.
struct TCountIDs {
    // Fills the cache on construction and drops it on destruction. A guard created while another
    // is active on the thread changes nothing, so an inner Validate call reuses the outer counts
    // instead of clearing them under its caller.
    explicit TCountIDs(TRiVEVDocument* document) {
        TIDCounts& ids = IDCounts();
        wasActive = ids.active;
        if (wasActive)
            return;
        ids.counts.clear();
        if (const TRvNodeList* list = document ? document->GetIDAttributes() : nullptr)
            for (TRiVEVNode* n = list->GetFirst(); n; n = n->Next())
                ++ids.counts[n->GetValue().u16()];
        // Set last: if counting throws, the destructor does not run for the half-built guard, and
        // the flag must not be left on over incomplete counts.
        ids.active = true;
    }
    ~TCountIDs() {
        // Only the guard that filled the cache empties it. This also happens when validation is
        // left by an exception, so stale counts do not answer for a later run.
        if (!wasActive) {
            IDCounts().active = false;
            IDCounts().counts.clear();
        }
    }
    bool wasActive;
};

} // namespace

// ---------------------------------------------------------------------------
// The document type

void TRvDocumentType::Validate() {
    // Checks the declarations themselves and the root's name; the element tree is checked
    // separately by TRiVEVElement::Validate. Apart from a missing root, which ends the run at
    // once, a problem does not stop the checks that follow, so one call can report several.
    TRiVEVDocument* document = GetOwnerDocument();
    if (!document)
        return;
    TRiVEVElement* root = document->GetDocumentElement();
    if (!root) {
        Report(document, "[XML]: Root element not found.", document);
        return;
    }
    if (XMLCompareStr(GetName(), root->GetName()) != 0)
        Report(document,
               AnsiString::Format("[DTD]: Root name \"%s\" in declaration does not match root "
                                  "name \"%s\" in document.",
                                  A(GetName()).c_str(), A(root->GetName()).c_str()),
               this);
    // A name declared n times gives n errors, each on one of its declarations
    // for each further one.
    std::unordered_map<std::u16string, int> declared;
    // Counting takes a pass of its own because the first declaration of a repeated name must be
    // reported too, and it is only known to be repeated once the whole list has been read. Names
    // are counted by their exact text, so names differing in case are distinct here.
    for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next())
        if (n->GetType() == ELEMENT_DECL_NODE)
            ++declared[n->GetName().u16()];
    for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next()) {
        if (n->GetType() != ELEMENT_DECL_NODE)
            continue;
        int count = declared[n->GetName().u16()];
        if (count > 1)
            Report(document,
                   AnsiString::Format("[DTD]: Element \"%s\" is declared more than once.",
                                      A(n->GetName()).c_str()),
                   n);
    }
    // Gives one error for each entity declared external, parameter entities included, all attached
    // to the document's standalone attribute rather than to the entity.
    if (document->GetStandalone()) {
        TRiVEVNode* standalone = document->GetAttributeNode(u"standalone");
        for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next())
            if (auto* entity = dynamic_cast<TRvCustomEntityDecl*>(n))
                if (!entity->IsInternal())
                    Report(document, "[XML]: Wrong document standalone declaration.", standalone);
    }
    for (TRiVEVNode* n = FContentList->GetFirst(); n; n = n->Next())
        if (auto* general = dynamic_cast<TRvGEntityDecl*>(n))
            general->Validate();
}

// Only an unparsed entity names a notation, so a parsed one passes unchecked. The whole content
// list is searched, so the notation may be declared after the entity that uses it.
void TRvGEntityDecl::Validate() {
    TRiVEVDocument* document = GetOwnerDocument();
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    if (!documentType || !FUnparsed)
        return;
    if (!HasNotation(documentType, FNotation))
        Report(document,
               AnsiString::Format(
                   "[Unparsed entity declaration: \"%s\"]: Notation name \"%s\" is not declared.",
                   A(GetName()).c_str(), A(FNotation).c_str()),
               this);
}

// ---------------------------------------------------------------------------
// Elements

void TRiVEVElement::Validate() {
    TRiVEVDocument* document = GetOwnerDocument();
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    // Without a document type there is nothing to validate against, and the tree is left without
    // any report.
    if (!documentType)
        return;
    // Must stay in scope for the whole loop: every ID and IDREF check below reads the counts it
    // holds. They are taken before the first element is visited, so a reference to an ID further
    // on in the document is already resolved.
    TCountIDs countIDs(document);
    // Depth first in document order, without recursion.
    std::vector<TRiVEVElement*> pending{this};
    while (!pending.empty()) {
        TRiVEVElement* element = pending.back();
        pending.pop_back();
        // An undeclared element is reported but not skipped: its attributes and its descendants
        // are still validated.
        if (TRvElementDecl* declaration = documentType->GetElementDecl(element->GetName()))
            declaration->ValidateElementDecl(element);
        else
            Report(document,
                   AnsiString::Format("[Element \"%s\"]: Element is not declared.",
                                      A(element->GetName()).c_str()),
                   element);
        if (TRvAttListDecl* list = documentType->GetAttListDecl(element->GetName())) {
            // The two checks complement each other: ValidateAttList finds required attributes that
            // are absent, while the loop below judges the attributes that are present.
            list->ValidateAttList(element);
            for (TRiVEVNode* n = element->GetFirstNode(); n; n = n->Next()) {
                if (n->GetType() != ATTRIBUTE_NODE)
                    continue;
                auto* attribute = static_cast<TRiVEVAttr*>(n);
                if (TRvAttDef* definition = list->GetAtt(attribute->GetName()))
                    definition->ValidateAttDef(attribute);
                else
                    Report(document,
                           AnsiString::Format(
                               "[Element: \"%s\" Attribute: \"%s\"]: Attribute is not declared.",
                               A(element->GetName()).c_str(), A(attribute->GetName()).c_str()),
                           attribute);
            }
        }
        std::vector<TRiVEVElement*> children;
        for (TRiVEVElement* child = element->GetFirstChild(); child; child = child->NextSibling())
            children.push_back(child);
        // The stack gives back the last element pushed, so children go in reversed. For children a
        // and b, b is pushed before a; a is popped next and its whole subtree is finished before
        // b, which keeps the errors in document order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(*it);
    }
}

void TRvElementDecl::ValidateElementDecl(TRiVEVElement* element) {
    TRiVEVDocument* document = element->GetOwnerDocument();
    if (!FContentModel)
        return;
    const AnsiString name = A(element->GetName());
    // Looks at the element's direct nodes only. Attributes are in the same chain as the content,
    // so the callers list just the node types they object to.
    auto hasChild = [&](std::initializer_list<uint8_t> types) {
        for (TRiVEVNode* n = element->GetFirstNode(); n; n = n->Next())
            for (uint8_t type : types)
                if (n->GetType() == type)
                    return true;
        return false;
    };
    switch (FContentModel->GetKind()) {
    case cmEmpty:
        if (hasChild({ELEMENT_NODE, CDATA_SECTION_NODE, PROCESSING_INSTRUCTION_NODE, TEXT_NODE}))
            Report(document,
                   AnsiString::Format(
                       "[Element \"%s\"]: Element declared as EMPTY can not have a content.",
                       name.c_str()),
                   element);
        return;
    case cmAny:
        return;
    case cmMixed:
        if (hasChild({PROCESSING_INSTRUCTION_NODE}))
            Report(document,
                   AnsiString::Format(
                       "[Element \"%s\"]: Element declared as MIXED has improper content.",
                       name.c_str()),
                   element);
        // Each child element must be named by a particle of the model; order and number do not
        // matter. The search stops at the first match, and with no particles every child is
        // reported. The error is attached to the child, not to its parent.
        for (TRiVEVElement* child = element->GetFirstChild(); child; child = child->NextSibling()) {
            bool listed = false;
            for (TRiVEVNode* p = FContentModel->GetChildList()->GetFirst(); p && !listed;
                 p = p->Next())
                listed = XMLCompareText(p->GetName(), child->GetName()) == 0;
            if (!listed)
                Report(document,
                       AnsiString::Format(
                           "[Element \"%s\"]: Element is not declared as a child of \"%s\".",
                           A(child->GetName()).c_str(), name.c_str()),
                       child);
        }
        return;
    // Takes cmChildren and any other kind not handled above. The content check and the match
    // against the model are independent, so one element can receive both errors.
    default: {
        if (hasChild({CDATA_SECTION_NODE, PROCESSING_INSTRUCTION_NODE, TEXT_NODE}))
            Report(document,
                   AnsiString::Format(
                       "[Element \"%s\"]: Element declared as CHILDREN has improper content.",
                       name.c_str()),
                   element);
        std::vector<TRiVEVElement*> children;
        // Only elements are matched against the model, as the other node types were judged above.
        // An empty vector is passed on as well, leaving it to the analyzer whether the model
        // accepts an element without children.
        for (TRiVEVElement* child = element->GetFirstChild(); child; child = child->NextSibling())
            children.push_back(child);
        TContentModelAnalyzer analyzer;
        if (!analyzer.MatchContentModel(children, FContentModel.get()))
            Report(document,
                   AnsiString::Format(
                       "[Element \"%s\"]: Content of the element does not match its declaration.",
                       name.c_str()),
                   element);
        return;
    }
    }
}

// ---------------------------------------------------------------------------
// Attributes

void TRvAttListDecl::ValidateAttList(TRiVEVElement* element) {
    TRiVEVDocument* document = element->GetOwnerDocument();
    for (TRiVEVNode* n = FAttList->GetFirst(); n; n = n->Next()) {
        // The cast relies on the list holding nothing but TRvAttDef nodes, which is why
        // definitions must be added through AddAtt.
        auto* definition = static_cast<TRvAttDef*>(n);
        if (definition->GetDefaultCode() != adRequired)
            continue;
        bool present = false;
        // Tests presence only; whether the value is acceptable is left to ValidateAttDef. As a
        // missing attribute has no node of its own, the error is attached to the element.
        for (TRiVEVNode* a = element->GetFirstNode(); a && !present; a = a->Next())
            present = a->GetType() == ATTRIBUTE_NODE &&
                      XMLCompareStr(a->GetName(), definition->GetName()) == 0;
        if (!present)
            Report(document,
                   AnsiString::Format("[Element: \"%s\" Attribute: \"%s\"]: Element does not "
                                      "contain #REQUIRED attribute.",
                                      A(element->GetName()).c_str(),
                                      A(definition->GetName()).c_str()),
                   element);
    }
}

// Judges one attribute that is present against this definition. The checks are cumulative: a value
// can break the fixed default, the syntax of its type and a reference at once, and each gives its
// own error.
void TRvAttDef::ValidateAttDef(TRiVEVAttr* attribute) {
    TRiVEVDocument* document = attribute->GetOwnerDocument();
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    if (!documentType)
        return;
    // Null for an attribute that is not inside an element. Messages then show an empty element
    // name, and the check for several ID attributes is skipped.
    auto* element = dynamic_cast<TRiVEVElement*>(attribute->GetParent());
    const WideString elementName = element ? element->GetName() : WideString();
    const AnsiString E = A(elementName);
    const AnsiString An = A(attribute->GetName());
    const WideString& value = attribute->GetValue();
    const AnsiString V = A(value);
    // Passes element name, attribute name and value in that order, so every format given to it
    // must use its placeholders in the same order. A message that needs another text, such as the
    // default value, is formatted separately.
    auto report = [&](const char* format, TRiVEVNode* node) {
        Report(document, AnsiString::Format(format, E.c_str(), An.c_str(), V.c_str()), node);
    };

    // Checks the definition rather than the value, yet runs for each attribute validated: a
    // definition met by three attributes reports an undeclared notation three times. The error is
    // attached to the enumeration item.
    if (FAttType == atNOTATION && GetEnumeration())
        for (TRiVEVNode* n = GetEnumeration()->GetElements()->GetFirst(); n; n = n->Next())
            if (!HasNotation(documentType, n->GetName()))
                Report(document,
                       AnsiString::Format("[DTD]: Notation name \"%s\" is not declared.",
                                          A(n->GetName()).c_str()),
                       n);
    if (FDefaultCode == adFixed && XMLCompareStr(value, GetDefaultValue()) != 0)
        Report(document,
               AnsiString::Format("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Attribute's "
                                  "value doesn't match the default value \"%s\".",
                                  E.c_str(), An.c_str(), V.c_str(), A(GetDefaultValue()).c_str()),
               attribute);

    static const char* const kName = "[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: "
                                     "Attribute's value doesn't match NAME production .";
    static const char* const kIdRef =
        "[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: The value "
        "of an IDREF Attribute matches the value of a nonexisting ID "
        "attribute.";
    static const char* const kEntity =
        "[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: The value "
        "of an ENTITY Attribute matches a nonexisting unparsed "
        "entity.";
    switch (FAttType) {
    case atID: {
        if (!IsValidName(value))
            report(kName, attribute);
        // A count of 1 is the normal case and reports nothing. For a value counted three times the
        // loop runs with i = 3 and i = 2, so each attribute carrying that value gets two errors.
        for (int i = IDCount(document, value); i > 1; --i)
            report("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Attribute's value of type "
                   "ID appears more than once.",
                   attribute);
        if (element) {
            // Every ID attribute of the element after its first.
            TRiVEVNode* first = nullptr;
            // GetAttrType looks up the declared type, so an attribute counts as an ID only if the
            // document type says so. With three ID attributes on one element, the first passes and
            // the other two each add an error on the element.
            for (TRiVEVNode* n = element->GetFirstNode(); n && !first; n = n->Next())
                if (n->GetType() == ATTRIBUTE_NODE &&
                    static_cast<TRiVEVAttr*>(n)->GetAttrType() == atID)
                    first = n;
            if (first && first != attribute)
                Report(document,
                       AnsiString::Format(
                           "[Element: \"%s\"]: Element has more than one attribute of type ID.",
                           E.c_str()),
                       element);
        }
        // Leaves adFixed and adValue to be reported: a default text would give the same ID to
        // every element that omits the attribute.
        if (FDefaultCode != adImplied && FDefaultCode != adRequired)
            report("[Element: \"%s\" Attribute: \"%s\"]: An ID attribute must have a declared "
                   "default of #IMPLIED or #REQUIRED.",
                   attribute);
        break;
    }
    case atIDREF:
        if (!IsValidName(value))
            report(kName, attribute);
        // Independent of the syntax check, so a malformed value that also matches no ID gives two
        // errors.
        if (IDCount(document, value) == 0)
            report(kIdRef, attribute);
        break;
    case atIDREFS: {
        TStringList names;
        if (!AreValidNames(value, &names))
            report("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Attribute value doesn't "
                   "match NAMES production .",
                   attribute);
        // Each name is looked up by itself: "a b" with only a present as an ID gives one error.
        // The message shows the whole attribute value, not the name that failed. An empty value
        // has no names and gives no error here.
        for (const WideString& name : SplitValues(value))
            if (IDCount(document, name) == 0)
                report(kIdRef, attribute);
        break;
    }
    case atENTITY:
        if (!IsValidName(value))
            report(kName, attribute);
        // The entity must be both general and unparsed; a parsed entity of the same name is
        // reported as nonexistent.
        if (!HasUnparsedEntity(documentType, value))
            report(kEntity, attribute);
        break;
    case atENTITIES: {
        TStringList names;
        if (!AreValidNames(value, &names))
            report("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Attribute's value doesn't "
                   "match NAMES production .",
                   attribute);
        // Works as for IDREFS, with one error for each name that matches no unparsed entity.
        for (const WideString& name : SplitValues(value))
            if (!HasUnparsedEntity(documentType, name))
                report(kEntity, attribute);
        break;
    }
    // Tokens refer to nothing declared elsewhere, so for this type and NMTOKENS only the form of
    // the value is checked.
    case atNMTOKEN:
        if (!IsValidToken(value))
            report("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Attribute's value doesn't "
                   "match NMTOKEN production .",
                   attribute);
        break;
    case atNMTOKENS: {
        TStringList tokens;
        if (!AreValidTokens(value, &tokens))
            report("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Attribute's value doesn't "
                   "match TOKENS production .",
                   attribute);
        break;
    }
    case atNOTATION:
    case atEnumeration:
        // Both types keep their permitted values as items of the enumeration, and the value must
        // equal one exactly. A definition without an enumeration permits nothing, so any value is
        // reported. Whether the listed notations are declared was checked before the switch.
        if (!GetEnumeration() || !GetEnumeration()->Contains(value))
            report("[Element: \"%s\" Attribute: \"%s\" Value: \"%s\"]: Improper value of an "
                   "enumerated attribute.",
                   attribute);
        break;
    // CDATA ends here: any text is accepted, subject only to the fixed-default check above.
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Declared types and defaults

char TRiVEVAttr::GetAttrType() const {
    // The type is looked up anew on each call from the names of the element and the attribute, so
    // it follows a change of parent or of the declarations.
    auto* element = dynamic_cast<TRiVEVElement*>(GetParent());
    TRiVEVDocument* document = GetOwnerDocument();
    TRvDocumentType* documentType = document ? document->GetDocumentType() : nullptr;
    // CDATA stands in whenever no declaration can be found, here and below, so callers always get
    // a usable type and an undeclared attribute is not taken for an ID.
    if (!element || !documentType)
        return atCDATA;
    TRvAttDef* definition = documentType->GetAttDef(element->GetName(), GetName());
    return definition ? definition->GetAttType() : atCDATA;
}
