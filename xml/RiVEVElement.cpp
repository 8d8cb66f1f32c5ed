/*
 * Implements the container, element, attribute and named-map parts of an XML tree. A container
 * keeps its attributes, child elements, text, comments and other nodes together in a single
 * TRvNodeList, so most accessors select from that list by node type. Searches walk a subtree in
 * document order; those that return lists fill them with clones, leaving the tree itself
 * untouched. Values set as literal text are first turned into reference form and then normalised,
 * so what is stored is the plain text, and writing escapes it again. While writing, elements and
 * attributes share a flag in the owner document that tells whether the last output was text, and
 * line starts depend on it.
 */
#include "RiVEVElement.h"

#include "RiVEVDocument.h"
#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"

#include <typeinfo>

namespace {

// Treats every code unit up to and including U+0020 as blank, control characters too, and returns
// true for an empty string. A no-break space, U+00A0, counts as content.
bool IsBlank(const WideString& s) {
    for (char16_t c : s.u16())
        if (c > u' ')
            return false;
    return true;
}

// Moves ownership to the derived type with an unchecked static_cast, so the caller must already
// know the node's real type. A null pointer passes through as null.
template <class T> std::unique_ptr<T> Downcast(std::unique_ptr<TRiVEVNode> node) {
    return std::unique_ptr<T>(static_cast<T*>(node.release()));
}

// The next element after e in document order within the subtree of root;
// null when the walk leaves the subtree.
const TRiVEVElement* NextInSubtree(const TRiVEVElement* e, const TRiVEVElement* root) {
    // Depth first: children come before siblings. For a root holding a and b, where a holds a1,
    // successive calls give a, a1, b and then null.
    if (const TRiVEVElement* child = e->GetFirstChild())
        return child;
    // Climbs until some ancestor has a following sibling. Stopping at root before asking for its
    // sibling keeps the walk from running on into the elements after the subtree; a childless root
    // ends here at once.
    while (e != root) {
        if (const TRiVEVElement* next = e->NextSibling())
            return next;
        e = dynamic_cast<const TRiVEVElement*>(e->GetParent());
        if (!e)
            return nullptr;
    }
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// TRvContainer

TRvContainer::TRvContainer(const WideString& name, uint8_t type, TRiVEVDocument* document,
                           bool nameMustBeValid)
    : TRiVEVNode(name, type, document, nameMustBeValid), FNodeList(document, this) {}

TRvContainer::TRvContainer(const TRvName& name, uint8_t type, TRiVEVDocument* document)
    : TRiVEVNode(name, type, document), FNodeList(document, this) {}

TRvContainer::~TRvContainer() = default;

// Hands the child chain over to the caller's vector; this method does not descend into the
// children itself.
void TRvContainer::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    chains.push_back(DetachChainOf(&FNodeList));
}

void TRvContainer::ResetNodeList() {
    FNodeList.Clear();
}

TRiVEVAttr* TRvContainer::GetAttributeNode(const WideString& name) const {
    return dynamic_cast<TRiVEVAttr*>(GetNodeList()->GetChild(name, ATTRIBUTE_NODE));
}

// A missing attribute and one with an empty value both give an empty string; use GetAttributeNode,
// which returns null for a missing one, to tell them apart.
WideString TRvContainer::GetAttribute(const WideString& name) const {
    TRiVEVAttr* attribute = GetAttributeNode(name);
    return attribute ? attribute->Value() : WideString();
}

bool TRvContainer::HasAttribute() const {
    return GetNodeList()->GetRoot(ATTRIBUTE_NODE) != nullptr;
}

TRiVEVAttr* TRvContainer::GetFirstAttribute() const {
    return dynamic_cast<TRiVEVAttr*>(GetNodeList()->GetRoot(ATTRIBUTE_NODE));
}

// Takes value as literal text. Both paths escape it before normalising, here through
// CharsToReference and for a new node inside the constructor, so text that looks like a reference
// survives as typed. An existing attribute is changed in place, so pointers to it stay valid.
void TRvContainer::SetAttribute(const WideString& name, const WideString& value) {
    if (TRiVEVAttr* attribute = GetAttributeNode(name)) {
        attribute->SetValue(CharsToReference(value));
        attribute->Normalize();
        return;
    }
    GetNodeList()->AppendChild(std::make_unique<TRiVEVAttr>(name, value, GetOwnerDocument()));
}

// Takes a value whose references are already in place, unlike SetAttribute: nothing is escaped,
// and Normalize works on the value as given.
void TRvContainer::FSetAttribute(const WideString& name, const WideString& value) {
    if (TRiVEVAttr* attribute = GetAttributeNode(name)) {
        attribute->SetValue(value);
        attribute->Normalize();
        return;
    }
    // The five-argument constructor is chosen here because the shorter ones would escape the value
    // first.
    GetNodeList()->AppendChild(
        std::make_unique<TRiVEVAttr>(name, value, GetOwnerDocument(), false, true));
}

TRiVEVAttr* TRvContainer::SetAttributeNode(TRiVEVAttr* attribute) {
    if (!attribute)
        throw ERvDOMException(INVALID_POINTER_ERR,
                              "TRvContainer.setAttributeNode: you are trying to set nil attribute");
    // Tested before the parent check, so passing an attribute that already belongs to this element
    // reports a duplicate, not an attribute in use.
    if (GetAttributeNode(attribute->Name()))
        throw ERvDOMException(
            DUPLICATE_ATTRIBUTE_ERR,
            AnsiString::Format(
                "TRvContainer.setAttributeNode: element already contains the attribute \"%s\"",
                WideToAnsi(attribute->Name()).c_str()));
    if (attribute->GetParent())
        throw ERvDOMException(INUSE_ATTRIBUTE_ERR,
                              "TRvContainer.setAttributeNode: attribute already in use");
    if (attribute->GetOwnerDocument() != GetOwnerDocument())
        throw ERvDOMException(WRONG_DOCUMENT_ERR,
                              "TRvContainer.setAttributeNode: wrong document in attribute node");
    // Reached only after the checks above have passed, so when one of them raises, the list is
    // unchanged and the caller still owns the attribute.
    GetNodeList()->AppendChild(attribute);
    return attribute;
}

// Returns null when there is no such attribute, but raises for one flagged as standard. That flag
// is tested on this by-name path; RemoveAttributeNode and RemoveNode go straight to the list.
std::unique_ptr<TRiVEVAttr> TRvContainer::RemoveAttribute(const WideString& name) {
    TRiVEVAttr* attribute = GetAttributeNode(name);
    if (!attribute)
        return nullptr;
    if (attribute->StandardAttribute())
        throw ERvDOMException(
            INUSE_ATTRIBUTE_ERR,
            "TRiVEVDocument.removeAttribute: you are trying to remove default attribute " +
                WideToAnsi(name));
    return Downcast<TRiVEVAttr>(GetNodeList()->RemoveChild(attribute));
}

std::unique_ptr<TRiVEVAttr> TRvContainer::RemoveAttributeNode(TRiVEVAttr* attribute) {
    return Downcast<TRiVEVAttr>(GetNodeList()->RemoveChild(attribute));
}

std::unique_ptr<TRiVEVNode> TRvContainer::RemoveNode(TRiVEVNode* node) {
    return GetNodeList()->RemoveChild(node);
}

std::unique_ptr<TRiVEVComment> TRvContainer::RemoveComment(TRiVEVComment* comment) {
    return Downcast<TRiVEVComment>(GetNodeList()->RemoveChild(comment));
}

std::unique_ptr<TRiVEVPi> TRvContainer::RemovePI(TRiVEVPi* pi) {
    return Downcast<TRiVEVPi>(GetNodeList()->RemoveChild(pi));
}

std::unique_ptr<TRiVEVPi> TRvContainer::RemovePI(const WideString& target) {
    TRiVEVPi* pi =
        dynamic_cast<TRiVEVPi*>(GetNodeList()->GetChild(target, PROCESSING_INSTRUCTION_NODE));
    return Downcast<TRiVEVPi>(GetNodeList()->RemoveChild(pi));
}

TRiVEVNode* TRvContainer::InsertNode(TRiVEVNode* node, TRiVEVNode* reference) {
    return GetNodeList()->InsertAfter(node, reference);
}

// Appends despite the name: comments already in the list stay. SetPI works the same way.
void TRvContainer::SetComment(TRiVEVComment* comment) {
    GetNodeList()->AppendChild(comment);
}

void TRvContainer::SetPI(TRiVEVPi* pi) {
    GetNodeList()->AppendChild(pi);
}

TRiVEVComment* TRvContainer::GetFirstComment() const {
    return dynamic_cast<TRiVEVComment*>(GetNodeList()->GetRoot(COMMENT_NODE));
}

TRiVEVPi* TRvContainer::GetFirstPI() const {
    return dynamic_cast<TRiVEVPi*>(GetNodeList()->GetRoot(PROCESSING_INSTRUCTION_NODE));
}

bool TRvContainer::HasComment() const {
    return GetNodeList()->GetRoot(COMMENT_NODE) != nullptr;
}

bool TRvContainer::HasPI() const {
    return GetNodeList()->GetRoot(PROCESSING_INSTRUCTION_NODE) != nullptr;
}

// Looks at direct children only and appends clones, so the nodes stay linked in this container
// while the caller's list gets its own copies. A null list is ignored.
void TRvContainer::GetTypeList(TRvNodeList* list, uint8_t type) const {
    if (!list)
        return;
    for (TRiVEVNode* n = GetNodeList()->GetFirst(); n; n = n->Next())
        if (n->GetType() == type)
            list->AppendChild(n->CloneNode());
}

// ---------------------------------------------------------------------------
// TRiVEVElement

TRiVEVElement::TRiVEVElement(const WideString& name, TRiVEVDocument* document)
    : TRvContainer(name, ELEMENT_NODE, document, true) {}

// Takes a name already in shared form, as CloneNode gets it from GetSharedName; unlike the
// WideString constructor, it does not ask the base class for a name check.
TRiVEVElement::TRiVEVElement(const TRvName& name, TRiVEVDocument* document)
    : TRvContainer(name, ELEMENT_NODE, document) {}

namespace {

// dynamic_cast to an element, answered at once for a node that is exactly
// one: readers walk elements by the hundred thousand.
TRiVEVElement* AsElement(TRiVEVNode* node) {
    // The null test must come first, because typeid on a dereferenced null pointer throws
    // std::bad_typeid. Only an exact type match may take the static_cast; a derived class falls
    // through to the dynamic_cast below.
    if (node != nullptr && typeid(*node) == typeid(TRiVEVElement))
        return static_cast<TRiVEVElement*>(node);
    return dynamic_cast<TRiVEVElement*>(node);
}

} // namespace

TRiVEVElement* TRiVEVElement::GetFirstChild() const {
    return AsElement(GetNodeList()->GetRoot(ELEMENT_NODE));
}

TRiVEVElement* TRiVEVElement::NextSibling() const {
    return AsElement(TRiVEVNode::NextSibling());
}

TRiVEVElement* TRiVEVElement::PreviousSibling() const {
    return dynamic_cast<TRiVEVElement*>(TRiVEVNode::PreviousSibling());
}

bool TRiVEVElement::HasChild() const {
    return GetNodeList()->GetRoot(ELEMENT_NODE) != nullptr;
}

TRiVEVElement* TRiVEVElement::GetChild(int index) const {
    return dynamic_cast<TRiVEVElement*>(GetNodeList()->Item(index, ELEMENT_NODE));
}

TRiVEVText* TRiVEVElement::GetFirstCharData() const {
    return dynamic_cast<TRiVEVText*>(GetNodeList()->GetRoot(TEXT_NODE));
}

// The search starts with this element itself, so calling it for "item" on an item that holds two
// further items gives three entries. They are deep clones: changing them does not change the tree,
// and the outer clone contains its own copies of the inner two.
std::unique_ptr<TRvNodeList> TRiVEVElement::GetElementsByTagName(const WideString& name) const {
    auto list = std::make_unique<TRvNodeList>(GetOwnerDocument(), const_cast<TRiVEVElement*>(this));
    GetByTagName(name, list.get());
    return list;
}

void TRiVEVElement::GetByTagName(const WideString& name, TRvNodeList* list) const {
    if (!list)
        return;
    for (const TRiVEVElement* e = this; e; e = NextInSubtree(e, this))
        if (XMLCompareStr(e->TagName(), name) == 0)
            list->AppendChild(e->CloneNode());
}

// Returns the live node from the tree, not a clone as GetByTagName does, so changes made through
// it take effect. This element is tested first and is returned if its own name matches.
TRiVEVElement* TRiVEVElement::GetFirstElementByTagName(const WideString& name) const {
    for (const TRiVEVElement* e = this; e; e = NextInSubtree(e, this))
        if (XMLCompareStr(e->TagName(), name) == 0)
            return const_cast<TRiVEVElement*>(e);
    return nullptr;
}

std::unique_ptr<TRvNodeList> TRiVEVElement::GetAttributesByType(char type) const {
    auto list = std::make_unique<TRvNodeList>(GetOwnerDocument(), const_cast<TRiVEVElement*>(this));
    GetByType(type, list.get());
    return list;
}

// Visits this element and its descendants and examines every node in each list, with the cast
// filtering out whatever is not an attribute. Matches are added as clones.
void TRiVEVElement::GetByType(char type, TRvNodeList* list) const {
    if (!list)
        return;
    for (const TRiVEVElement* e = this; e; e = NextInSubtree(e, this))
        for (TRiVEVNode* n = e->GetNodeList()->GetFirst(); n; n = n->Next())
            if (auto* attribute = dynamic_cast<TRiVEVAttr*>(n))
                if (attribute->GetAttrType() == type)
                    list->AppendChild(attribute->CloneNode());
}

TRiVEVNode* TRiVEVElement::AppendChild(TRiVEVNode* node) {
    return GetNodeList()->AppendChild(node);
}

std::unique_ptr<TRiVEVElement> TRiVEVElement::RemoveChild(TRiVEVElement* element) {
    return Downcast<TRiVEVElement>(GetNodeList()->RemoveChild(element));
}

void TRiVEVElement::SetCharData(TRiVEVText* text) {
    GetNodeList()->AppendChild(text);
    KeepCharData(text);
}

// If AppendChild throws, the unique_ptr still owns the text and frees it. Once the list has it,
// release must come before KeepCharData, which may destroy the node; otherwise it would be deleted
// twice.
void TRiVEVElement::SetCharData(std::unique_ptr<TRiVEVText> text) {
    TRiVEVText* node = text.get();
    GetNodeList()->AppendChild(node);
    text.release();
    KeepCharData(node);
}

// Runs after the append and resolves the references in the text before judging it, so the blank
// test sees the final characters. A blank text is taken out again, and since the returned
// unique_ptr is dropped, the node is destroyed: after SetCharData with blank text, the caller's
// pointer must not be used.
void TRiVEVElement::KeepCharData(TRiVEVText* text) {
    text->Normalize();
    if (IsBlank(text->Data()))
        GetNodeList()->RemoveChild(text);
}

bool TRiVEVElement::HasCharData() const {
    return GetNodeList()->GetRoot(TEXT_NODE) != nullptr;
}

std::unique_ptr<TRiVEVText> TRiVEVElement::RemoveCharData(TRiVEVText* text) {
    return Downcast<TRiVEVText>(GetNodeList()->RemoveChild(text));
}

// Unlike SetCharData, neither normalises nor drops blank content, so a CDATA section holding only
// spaces is kept.
void TRiVEVElement::SetCData(TRiVEVCData* cdata) {
    GetNodeList()->AppendChild(cdata);
}

TRiVEVCData* TRiVEVElement::GetFirstCData() const {
    return dynamic_cast<TRiVEVCData*>(GetNodeList()->GetRoot(CDATA_SECTION_NODE));
}

bool TRiVEVElement::HasCData() const {
    return GetNodeList()->GetRoot(CDATA_SECTION_NODE) != nullptr;
}

std::unique_ptr<TRiVEVCData> TRiVEVElement::RemoveCData(TRiVEVCData* cdata) {
    return Downcast<TRiVEVCData>(GetNodeList()->RemoveChild(cdata));
}

// Moves the whole subtree to another document with an explicit stack of lists, so deep nesting
// does not use up the call stack. Both the lists and their nodes record an owner, and both have to
// be changed.
void TRiVEVElement::SetDocument(TRiVEVDocument* document) {
    std::vector<TRvNodeList*> lists;
    // The loop only reaches nodes inside lists, so this element itself is set separately.
    SetOwnerDocument(document);
    lists.push_back(GetNodeList());
    while (!lists.empty()) {
        TRvNodeList* list = lists.back();
        lists.pop_back();
        list->SetOwnerDocument(document);
        for (TRiVEVNode* n = list->GetFirst(); n; n = n->Next()) {
            n->SetOwnerDocument(document);
            if (TRvNodeList* children = n->GetChildList())
                lists.push_back(children);
        }
    }
}

// Appends copies of the other element's content after whatever this element already holds, in the
// same order. Attributes are left out.
void TRiVEVElement::InsertElementContent(TRiVEVElement* other) {
    if (!other)
        return;
    for (TRiVEVNode* n = other->GetNodeList()->GetFirst(); n; n = n->Next()) {
        if (n->GetType() == ATTRIBUTE_NODE)
            continue;
        // The owner is set before cloning because CloneNode gives the copy the owner of its
        // source. An element needs SetDocument so that its descendants are covered too.
        if (auto* element = dynamic_cast<TRiVEVElement*>(n))
            element->SetDocument(GetOwnerDocument());
        else
            n->SetOwnerDocument(GetOwnerDocument());
        AppendChild(n->CloneNode());
    }
}

std::unique_ptr<TRiVEVNode> TRiVEVElement::CloneNode() const {
    auto root = std::make_unique<TRiVEVElement>(GetSharedName(), GetOwnerDocument());
    root->SetValue(GetValue());
    // Copies level by level with a work list, so that neither deep nesting
    // nor long sibling chains recurse.
    std::vector<std::pair<const TRiVEVElement*, TRiVEVElement*>> work;
    work.emplace_back(this, root.get());
    while (!work.empty()) {
        // The pair is copied out, not referenced, because pop_back and the later emplace_back
        // would invalidate a reference into the vector.
        auto [source, target] = work.back();
        work.pop_back();
        for (TRiVEVNode* n = source->GetNodeList()->GetFirst(); n; n = n->Next()) {
            // Child elements are copied without their content here and queued; calling their
            // CloneNode would bring back the recursion.
            if (auto* element = dynamic_cast<const TRiVEVElement*>(n)) {
                auto copy = std::make_unique<TRiVEVElement>(element->GetSharedName(),
                                                            element->GetOwnerDocument());
                copy->SetValue(element->GetValue());
                TRiVEVElement* placed = target->AppendChild(std::move(copy));
                // The stack is last in, first out, yet sibling order is kept, since a source's
                // children are all appended before any queued pair is handled. With children a and
                // b, both are placed in order, then b is filled, then a.
                work.emplace_back(element, placed);
            } else {
                target->AppendChild(n->CloneNode());
            }
        }
    }
    return root;
}

void TRiVEVElement::Write(TStream* stream, int indent) {
    TRiVEVDocument* document = GetOwnerDocument();
    // Read before anything is written, because writing an attribute resets the flag. After text no
    // new line is started, as the added white space would become part of the content.
    bool afterText = document && document->LastOutputWasText();
    bool formatted = document && document->FormattedOutput();
    if (!afterText)
        WriteLineStart(stream, indent);
    WriteText(stream, u"<");
    WriteText(stream, GetName().view());
    bool content = false;
    // Attributes are written in this pass wherever they stand in the list, since they belong
    // inside the start tag. The same pass finds out whether a separate end tag is needed.
    for (TRiVEVNode* n = GetNodeList()->GetFirst(); n; n = n->Next()) {
        if (n->GetType() == ATTRIBUTE_NODE)
            n->Write(stream, 0);
        else if (n->GetType() == ELEMENT_NODE || n->GetType() == TEXT_NODE ||
                 n->GetType() == CDATA_SECTION_NODE || n->GetType() == COMMENT_NODE ||
                 n->GetType() == PROCESSING_INSTRUCTION_NODE)
            content = true;
    }
    if (!content) {
        WriteText(stream, u"/>");
    } else {
        WriteText(stream, u">");
        // Cleared so that the first child does not take text written before this element for its
        // own predecessor.
        if (document)
            document->SetLastOutputWasText(false);
        // With formatting on, an element written at indent 0 has its children at 3 and its
        // grandchildren at 6; otherwise the indent is passed on unchanged.
        int childIndent = formatted ? indent + 3 : indent;
        for (TRiVEVNode* n = GetNodeList()->GetFirst(); n; n = n->Next())
            if (n->GetType() != ATTRIBUTE_NODE)
                n->Write(stream, childIndent);
        // When the last child left the flag set, the end tag follows the text directly, so no
        // white space is added to the content.
        if (!(document && document->LastOutputWasText()))
            WriteLineStart(stream, indent);
        WriteText(stream, u"</");
        WriteText(stream, GetName().view());
        WriteText(stream, u">");
    }
    if (document)
        document->SetLastOutputWasText(false);
}

// ---------------------------------------------------------------------------
// TRiVEVAttr

TRiVEVAttr::TRiVEVAttr(const WideString& name, const WideString& value, TRiVEVDocument* document)
    : TRiVEVAttr(name, CharsToReference(value), document, false, true) {}

TRiVEVAttr::TRiVEVAttr(const WideString& name, const WideString& value, TRiVEVDocument* document,
                       bool standard)
    : TRiVEVAttr(name, CharsToReference(value), document, standard, true) {}

// The value must already have its references in place. The raw argument is not read; its presence
// selects this overload, to which the escaping constructors delegate.
TRiVEVAttr::TRiVEVAttr(const WideString& name, const WideString& value, TRiVEVDocument* document,
                       bool standard, bool raw)
    : TRiVEVNode(name, ATTRIBUTE_NODE, document, true), FStandard(standard) {
    (void)raw;
    SetValue(value);
    Normalize();
}

// Like the five-argument constructor, expects a value with references in place and does not escape
// it.
TRiVEVAttr::TRiVEVAttr(const TRvName& name, const WideString& value, TRiVEVDocument* document)
    : TRiVEVNode(name, ATTRIBUTE_NODE, document) {
    SetValue(value);
    Normalize();
}

TRiVEVAttr::TRiVEVAttr(const TRiVEVAttr& source, CloneTag)
    : TRiVEVNode(source.GetSharedName(), ATTRIBUTE_NODE, source.GetOwnerDocument()) {
    // Copies the value without Normalize: the source's value is already plain text, and a second
    // pass could resolve characters that merely look like a reference.
    SetValue(source.GetValue());
}

std::unique_ptr<TRiVEVNode> TRiVEVAttr::CloneNode() const {
    return std::unique_ptr<TRiVEVNode>(new TRiVEVAttr(*this, CloneTag{}));
}

void TRiVEVAttr::Write(TStream* stream, int indent) {
    (void)indent;
    // Every "&" is escaped (the value is the text itself), and so are the
    // white-space characters that attribute normalisation would turn into
    // spaces on reading.
    std::u16string out = u" ";
    out += GetName().u16();
    out += u" = \"";
    for (char16_t c : GetValue().u16()) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        case u'\t':
            out += u"&#9;";
            break;
        case u'\n':
            out += u"&#10;";
            break;
        case u'\r':
            out += u"&#13;";
            break;
        // Apostrophes and greater-than signs pass unchanged, which is well formed because the
        // value is delimited by double quotes.
        default:
            out += c;
        }
    }
    out += u"\"";
    WriteText(stream, out);
    if (TRiVEVDocument* document = GetOwnerDocument())
        document->SetLastOutputWasText(false);
}

// ---------------------------------------------------------------------------
// TNamedNodeMap

TNamedNodeMap::TNamedNodeMap(TRiVEVDocument* document)
    : FList(std::make_unique<TRvNodeList>(document, nullptr)), FDocument(document) {}

TNamedNodeMap::~TNamedNodeMap() = default;

TRiVEVNode* TNamedNodeMap::GetNamedItem(const WideString& name) const {
    return FList->GetChild(name, 0);
}

// Replaces an entry with the same name and type. The node must belong to the map's document and
// have no parent, so an attribute still attached to an element has to be cloned or removed first.
TRiVEVNode* TNamedNodeMap::SetNamedItem(TRiVEVNode* node) {
    if (!node)
        throw ERvDOMException(INVALID_POINTER_ERR,
                              "TNamedNodeMap.setNamedItem: you are trying to set nil node");
    if (node->GetOwnerDocument() != FDocument)
        throw ERvDOMException(WRONG_DOCUMENT_ERR,
                              "TNamedNodeMap.setNamedItem: wrong document error");
    if (node->GetParent())
        throw ERvDOMException(INUSE_ATTRIBUTE_ERR,
                              "TNamedNodeMap.setNamedItem: attribute already in use (use clone)");
    TRiVEVNode* old = FList->GetChild(node->GetName(), node->GetType());
    // The result of RemoveChild is dropped, which destroys the displaced node; pointers to it
    // become invalid.
    if (old && old != node)
        FList->RemoveChild(old);
    FList->AppendChild(node);
    return node;
}

// A missing item raises NOT_FOUND_ERR, unlike GetNamedItem, which passes on the list's lookup
// result. On success the caller owns the removed node.
std::unique_ptr<TRiVEVNode> TNamedNodeMap::RemoveNamedItem(const WideString& name, uint8_t type) {
    TRiVEVNode* node = FList->GetChild(name, type);
    if (!node)
        throw ERvDOMException(NOT_FOUND_ERR, "TNamedNodeMap.removeNamedItem: item not found");
    return FList->RemoveChild(node);
}

TRiVEVNode* TNamedNodeMap::Item(int index) const {
    if (index > Length())
        return nullptr;
    return FList->Item(index, 0);
}

int TNamedNodeMap::Length() const {
    return FList->Length();
}
