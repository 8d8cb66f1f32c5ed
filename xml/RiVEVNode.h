#pragma once
// The node of a document tree and the doubly linked node list that owns a
// chain of nodes.
//
// Ownership: a list owns its chain; destroying a node destroys the nodes after
// it in its chain and everything it owns (an element its children). A node
// taken out of its list by RemoveChild belongs to the caller. Destruction
// walks the tree with an explicit work list, so neither long sibling chains
// nor deep nesting use up the stack.

#include "XMLErrors.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/WideString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TRiVEVDocument;
class TRvNodeList;

// Node types: the system's own numbering.
constexpr uint8_t ELEMENT_NODE = 1;
constexpr uint8_t ATTRIBUTE_NODE = 2;
constexpr uint8_t TEXT_NODE = 3;
constexpr uint8_t CDATA_SECTION_NODE = 4;
constexpr uint8_t COMMENT_NODE = 5;
constexpr uint8_t PROCESSING_INSTRUCTION_NODE = 6;
constexpr uint8_t ENTITY_REFERENCE_NODE = 7;
constexpr uint8_t ELEMENT_DECL_NODE = 8;
constexpr uint8_t ATT_DEF_NODE = 9;
constexpr uint8_t ENTITY_NODE = 10;
constexpr uint8_t NOTATION_NODE = 11;
constexpr uint8_t DOCUMENT_TYPE_NODE = 12;
constexpr uint8_t DOCUMENT_NODE = 13;
constexpr uint8_t DOCUMENT_FRAGMENT_NODE = 14;
constexpr uint8_t CONTENT_MODEL_NODE = 17;
constexpr uint8_t ATTLIST_DECL_NODE = 18;
constexpr uint8_t ENUMERATION_NODE = 23;
constexpr uint8_t ENUMERATION_ITEM_NODE = 24;

// A node's name. Copies share one reference-counted body, so the elements a
// parse makes with one name hold it once; a node given a new name gets a body
// of its own and never renames the nodes it shared with.
class TRvName {
public:
    TRvName() = default;
    explicit TRvName(const WideString& text);
    TRvName(const TRvName& other) noexcept : FBody(other.FBody) {
        if (FBody)
            FBody->refs.fetch_add(1, std::memory_order_relaxed);
    }
    TRvName& operator=(TRvName other) noexcept {
        std::swap(FBody, other.FBody);
        return *this;
    }
    ~TRvName();
    const WideString& Text() const { return FBody ? FBody->text : Empty(); }
    bool SharesBodyWith(const TRvName& other) const {
        return FBody != nullptr && FBody == other.FBody;
    }

private:
    struct TBody {
        explicit TBody(const WideString& t) : text(t) {}
        WideString text;
        std::atomic<unsigned> refs{1};
    };
    static const WideString& Empty();
    TBody* FBody = nullptr;
};

class TRiVEVNode {
public:
    // Any name, the empty one included.
    TRiVEVNode(const WideString& name, uint8_t type, TRiVEVDocument* document);
    // Shares the name body of another node, whose name was checked already.
    TRiVEVNode(const TRvName& name, uint8_t type, TRiVEVDocument* document);
    virtual ~TRiVEVNode();
    TRiVEVNode(const TRiVEVNode&) = delete;
    TRiVEVNode& operator=(const TRiVEVNode&) = delete;

    // Every node of every kind comes from here. A document is hundreds of
    // thousands of small nodes made in one go and freed in one go: freed
    // nodes are kept per thread, up to a bound, for the next nodes of their
    // size, instead of going back through the heap one by one.
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size) noexcept;
    // The bytes of freed nodes the calling thread keeps, and giving them
    // back to the heap.
    static std::size_t CachedNodeBytes() noexcept;
    static void ReleaseCachedNodes() noexcept;

    const WideString& GetName() const { return FName.Text(); }
    // The name body itself, to give another node the same name without a copy.
    const TRvName& GetSharedName() const { return FName; }
    // Node kinds that carry an XML name refuse an invalid one (INVALID_CHARACTER_ERR).
    void SetName(const WideString& name);
    const WideString& GetValue() const { return FValue ? *FValue : EmptyValue(); }
    // Stores the value unchanged.
    void SetValue(const WideString& value);
    uint8_t GetType() const { return FNodeType; }
    void SetType(uint8_t type) { FNodeType = type; }
    // The owner node of the list the node is linked in; null while it is
    // detached or in a list without one.
    TRiVEVNode* GetParent() const;
    TRiVEVDocument* GetOwnerDocument() const { return FOwnerDocument; }
    // Sets the owner document of this node alone (TRiVEVElement::SetDocument
    // does a whole subtree).
    void SetOwnerDocument(TRiVEVDocument* document) { FOwnerDocument = document; }

    // The raw links, any node type.
    virtual TRiVEVNode* Previous() const { return FPrevious; }
    virtual TRiVEVNode* Next() const { return FNext; }
    // count steps along the next links; null when the chain ends first.
    TRiVEVNode* Next(int count) const;
    // The nearest node before or after this one in the same list whose type
    // equals this node's.
    TRiVEVNode* PreviousSibling() const;
    TRiVEVNode* NextSibling() const;
    bool IsAncestor(const TRiVEVNode* node) const;
    AnsiString TypeToTypeString() const;
    bool ChildTypeAllowed(const TRiVEVNode* child) const;

    // Base form: the name, a space and the value, as 16-bit units.
    virtual void Write(TStream* stream, int indent);
    virtual void Validate() {}
    // Plain-value normalisation: white space and references.
    virtual void Normalize();
    // Base form: a plain node with the same name, type, document and value.
    virtual std::unique_ptr<TRiVEVNode> CloneNode() const;

    // The list of children this node owns, null for nodes without one; the
    // document-order walk descends into it.
    virtual TRvNodeList* GetChildList() const { return nullptr; }

protected:
    // For the node kinds whose name must be an XML name.
    TRiVEVNode(const WideString& name, uint8_t type, TRiVEVDocument* document,
               bool nameMustBeValid);
    virtual bool NameMustBeValid() const { return false; }
    // Hands the heads of every chain this node owns to the destroyer and
    // forgets them.
    virtual void ReleaseOwned(std::vector<TRiVEVNode*>& chains);
    // Takes a list's chain away for ReleaseOwned.
    static TRiVEVNode* DetachChainOf(TRvNodeList* list);
    // Writes 16-bit units in memory order.
    static void WriteText(TStream* stream, std::u16string_view text);
    // CR LF and indent spaces.
    static void WriteLineStart(TStream* stream, int indent);

    // The value for changing in place; made on first use.
    WideString& MutableValue();
    // For node kinds that always hold a value: the value lives in the given
    // member of the node instead of a block of its own.
    void UseValueStorage(WideString* storage) {
        FValue = storage;
        FValueInNode = true;
    }

private:
    friend class TRvNodeList;
    friend void DestroyNodeChain(TRiVEVNode* head);

    static const WideString& EmptyValue();

    // A large tree is mostly elements and their text, so every word counts:
    // elements have no value, which lives behind a pointer, null while empty;
    // text keeps it in the node (UseValueStorage); the name is shared; and
    // the parent is the owner of the list the node is linked in.
    TRvName FName;
    WideString* FValue = nullptr;
    TRiVEVNode* FNext = nullptr;
    TRiVEVNode* FPrevious = nullptr;
    TRiVEVDocument* FOwnerDocument;
    // The list the node is linked in; null while it is detached. Lists without
    // an owner node give their nodes no parent, so this is what tells a
    // linked node from a free one.
    TRvNodeList* FList = nullptr;
    // Last, so that they take no padding between the pointers.
    uint8_t FNodeType;
    // FValue points into the node (UseValueStorage), not to a block of its own.
    bool FValueInNode = false;
};

// Destroys a chain and everything its nodes own, without recursion.
void DestroyNodeChain(TRiVEVNode* head);

class TRvNodeList {
public:
    // With an owner node the list takes that node's document.
    explicit TRvNodeList(TRiVEVDocument* document, TRiVEVNode* ownerNode = nullptr);
    ~TRvNodeList();
    TRvNodeList(const TRvNodeList&) = delete;
    TRvNodeList& operator=(const TRvNodeList&) = delete;

    TRiVEVNode* GetFirst() const { return FHead; }
    TRiVEVNode* GetLast() const { return FLast; }
    // The last node of that type; type 0: the last node.
    TRiVEVNode* GetLast(uint8_t type) const;
    // The first node of that type; type 0: the head.
    TRiVEVNode* GetRoot(uint8_t type) const;
    // The index-th node of that type counted from 1 (1 or less: the first);
    // type 0: of the head's type.
    TRiVEVNode* Item(int index, uint8_t type) const;
    // The number of nodes of the head's type.
    int Length() const;
    // The first node of that type (type 0: the head's) whose name equals name
    // without regard to case.
    TRiVEVNode* GetChild(const WideString& name, uint8_t type) const;
    bool HasChildNodes() const { return FHead != nullptr; }
    TRiVEVNode* GetOwnerNode() const {
        return (FOwner & kDocumentTag) != 0 ? nullptr : reinterpret_cast<TRiVEVNode*>(FOwner);
    }
    // The owner node's document, or without an owner node the list's own.
    TRiVEVDocument* GetOwnerDocument() const;
    // The document given to nodes appended from now on: for a list with an
    // owner node that node's document, which this sets.
    void SetOwnerDocument(TRiVEVDocument* document);

    // The list takes the node over. A node that is linked in a list already
    // raises INUSE_ATTRIBUTE_ERR and stays with the caller.
    TRiVEVNode* AppendChild(TRiVEVNode* node);
    template <class T> T* AppendChild(std::unique_ptr<T> node) {
        AppendChild(static_cast<TRiVEVNode*>(node.get()));
        return node.release();
    }
    // A null reference appends. The reference must be in this list.
    TRiVEVNode* InsertBefore(TRiVEVNode* node, TRiVEVNode* reference);
    TRiVEVNode* InsertAfter(TRiVEVNode* node, TRiVEVNode* reference);
    // The detached new node takes the old node's place; the old one goes to
    // the caller.
    std::unique_ptr<TRiVEVNode> ReplaceChild(TRiVEVNode* newNode, TRiVEVNode* oldNode);
    // Unlinks the node and hands it to the caller.
    std::unique_ptr<TRiVEVNode> RemoveChild(TRiVEVNode* node);
    std::unique_ptr<TRiVEVNode> RemoveChild(const WideString& name, uint8_t type);
    // Moves every node of the other list, in order, to the end of this one.
    void addList(TRvNodeList* other);
    // Destroys every node.
    void Clear();

private:
    friend class TRiVEVNode;

    void Link(TRiVEVNode* node, TRiVEVNode* before, TRiVEVNode* after);
    void Unlink(TRiVEVNode* node);
    // Takes the chain away from the list without destroying it.
    TRiVEVNode* DetachChain();

    // Set in FOwner when it holds the document of a list without an owner
    // node: a list inside a node takes that node's document, so every
    // element's list needs one word for both.
    static constexpr uintptr_t kDocumentTag = 1;

    TRiVEVNode* FHead = nullptr;
    TRiVEVNode* FLast = nullptr;
    uintptr_t FOwner;
};

inline TRiVEVNode* TRiVEVNode::GetParent() const {
    return FList ? FList->GetOwnerNode() : nullptr;
}
