/*
 * Gives document tree nodes their memory, their names and values, and the doubly linked lists that
 * own them. Freed nodes go to a per-thread cache sorted by size, and the next allocation of that
 * size takes one back. A node's place in the tree is known only through the list it is linked in,
 * so Link and Unlink keep the links, the list's two ends and the node's list pointer in step.
 * Destruction of any chain goes through DestroyNodeChain, which empties each node of what it owns
 * before deleting it. The list operations make their checks before they change a link, so a
 * refused node stays with the caller.
 */
#include "RiVEVNode.h"

#include "Rvxmlstrings.h"
#include "XMLCharClasses.h"
#include "platform/rtl/Sanitizer.h"

#include <limits>
#include <new>
#include <vector>

namespace {

AnsiString NameForMessage(const WideString& name) {
    return WideToAnsi(name);
}

// Freed nodes by size, in steps of kNodeGrain bytes up to kLargestCachedNode;
// a node is made with its size rounded up to the largest of its step, so that
// any block of a step serves any node of it. The steps are the heap's own
// (blocks of 16 bytes with an 8-byte header), so a node takes no more memory
// than the heap would give it anyway. Larger nodes go to the heap as they
// are. Under the address sanitizer a kept block is poisoned, so that a use
// after free is still caught.
constexpr std::size_t kNodeGrain = 16;
// Only the arithmetic uses this header: with it taken off, steps hold 8, 24, 40 and so on up to
// 248 bytes.
constexpr std::size_t kNodeHeader = 8;
constexpr std::size_t kLargestCachedNode = 256 - kNodeHeader;
constexpr std::size_t kNodeSteps = 256 / kNodeGrain;
// The most a thread keeps: the nodes of a document of some 25 MB.
constexpr std::size_t kMostCachedNodeBytes = std::size_t{64} << 20;

// Rounds up to a step. Sizes 73 to 88 give step 5, since (88 + 23) / 16 - 1 = 5, while 89 gives
// step 6. The largest cached size, 248, gives 15, the last index of the kNodeSteps arrays; a
// larger size must not come here.
std::size_t StepOf(std::size_t size) {
    return (size + kNodeHeader + kNodeGrain - 1) / kNodeGrain - 1;
}

// The bytes every node of a step is made with.
std::size_t StepBytes(std::size_t step) {
    // The inverse of StepOf at the top of a step: step 5 gives 6 * 16 - 8 = 88 bytes. Step 0 still
    // gives 8 bytes, room for the link that a free block carries.
    return (step + 1) * kNodeGrain - kNodeHeader;
}

// A stack of free blocks for each step, last in, first out, with bytes_ as the sum of StepBytes
// over all blocks held. Take and Keep must be given the step the block was allocated with, or a
// later node could get a block too small for it.
class TNodeCache {
public:
    TNodeCache() = default;
    // A copy would hold the same blocks and free them a second time.
    TNodeCache(const TNodeCache&) = delete;
    TNodeCache& operator=(const TNodeCache&) = delete;
    ~TNodeCache();

    // Answers null when the step has no block, and leaves the heap to the caller. The block's old
    // content is not cleared.
    void* Take(std::size_t step) noexcept {
#ifdef QV_ADDRESS_SANITIZED
        if (kept_[step].empty())
            return nullptr;
        void* block = kept_[step].back();
        kept_[step].pop_back();
        ASAN_UNPOISON_MEMORY_REGION(block, StepBytes(step));
#else
        TFreeBlock* block = heads_[step];
        if (block == nullptr)
            return nullptr;
        heads_[step] = block->next;
#endif
        bytes_ -= StepBytes(step);
        return block;
    }

    // False means the block was not taken and the caller must still free it. The node's destructor
    // has already run, so its memory may be reused for the link.
    bool Keep(void* node, std::size_t step) noexcept {
        const std::size_t size = StepBytes(step);
        if (bytes_ + size > kMostCachedNodeBytes)
            return false;
#ifdef QV_ADDRESS_SANITIZED
        try {
            kept_[step].push_back(node);
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Poisoned only after push_back has succeeded, so that a refused block goes back to the
        // caller still accessible.
        ASAN_POISON_MEMORY_REGION(node, size);
#else
        // The link is written over the first bytes of the dead node, so keeping a block needs no
        // memory and cannot fail.
        auto* block = static_cast<TFreeBlock*>(node);
        block->next = heads_[step];
        heads_[step] = block;
#endif
        bytes_ += size;
        return true;
    }

    std::size_t Bytes() const noexcept {
        return bytes_;
    }

    // Take also lowers bytes_, so the count is back at zero when the last step is empty and the
    // cache can be used again.
    void Release() noexcept {
        for (std::size_t step = 0; step < kNodeSteps; ++step)
            while (void* block = Take(step))
                ::operator delete(block);
    }

private:
#ifdef QV_ADDRESS_SANITIZED
    // The leak checker skips poisoned words, so a block linked only from
    // inside another kept block would be reported lost whenever it checks
    // before the thread ends; the kept blocks are listed outside them.
    std::vector<void*> kept_[kNodeSteps];
#else
    struct TFreeBlock {
        TFreeBlock* next;
    };
    TFreeBlock* heads_[kNodeSteps] = {};
#endif
    std::size_t bytes_ = 0;
};

// Set once the thread's cache is gone: nodes freed later, by objects that
// outlive it at the end of the thread or the program, go to the heap.
thread_local bool tNodeCacheGone = false;
// Being per thread, it needs no lock. A node freed by another thread than the one that made it
// joins the cache of the thread that frees it.
thread_local TNodeCache tNodeCache;

TNodeCache::~TNodeCache() {
    // The flag is a plain bool without a destructor, so it can still be read after the cache is
    // destroyed.
    tNodeCacheGone = true;
    Release();
}

} // namespace

// ---------------------------------------------------------------------------
// Node memory

void* TRiVEVNode::operator new(std::size_t size) {
    // operator delete makes the same test on the same size; the two must stay alike, or a block of
    // odd size would enter a step.
    if (size == 0 || size > kLargestCachedNode)
        return ::operator new(size);
    const std::size_t step = StepOf(size);
    // The flag is tested first so that a destroyed cache is never touched.
    void* block = tNodeCacheGone ? nullptr : tNodeCache.Take(step);
    if (block == nullptr)
        block = ::operator new(StepBytes(step));
#ifdef QV_ADDRESS_SANITIZED
    // The bytes of the step past the node stay out of reach, as the heap
    // keeps those past a block it gives.
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + size, StepBytes(step) - size);
#endif
    return block;
}

// The destructor is virtual, so the size passed in is that of the object's real class, and it
// leads to the step operator new chose.
void TRiVEVNode::operator delete(void* node, std::size_t size) noexcept {
    if (node == nullptr)
        return;
    if (size == 0 || size > kLargestCachedNode) {
        ::operator delete(node);
        return;
    }
#ifdef QV_ADDRESS_SANITIZED
    // Lifts the poison from the tail before the block is kept or freed as a whole.
    ASAN_UNPOISON_MEMORY_REGION(node, StepBytes(StepOf(size)));
#endif
    if (!tNodeCacheGone && tNodeCache.Keep(node, StepOf(size)))
        return;
    ::operator delete(node);
}

std::size_t TRiVEVNode::CachedNodeBytes() noexcept {
    return tNodeCacheGone ? 0 : tNodeCache.Bytes();
}

void TRiVEVNode::ReleaseCachedNodes() noexcept {
    if (!tNodeCacheGone)
        tNodeCache.Release();
}

// ---------------------------------------------------------------------------
// TRiVEVNode

TRiVEVNode::TRiVEVNode(const WideString& name, uint8_t type, TRiVEVDocument* document)
    : TRiVEVNode(name, type, document, false) {}

// An empty name has no body at all, so SharesBodyWith is false even between two empty names.
TRvName::TRvName(const WideString& text) : FBody(text.IsEmpty() ? nullptr : new TBody(text)) {}

TRvName::~TRvName() {
    // fetch_sub answers the count before the decrement, so 1 marks the last holder. The acquire
    // and release order makes the other threads' use of the body finish before it is deleted.
    if (FBody && FBody->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete FBody;
}

const WideString& TRvName::Empty() {
    static const WideString empty;
    return empty;
}

const WideString& TRiVEVNode::EmptyValue() {
    static const WideString empty;
    return empty;
}

void TRiVEVNode::SetValue(const WideString& value) {
    // Three cases: storage that exists is assigned, and storage inside the node even with an empty
    // value, since it cannot be freed; an empty value otherwise frees the block and goes back to
    // null; a new block is made only when there was none.
    if (FValue && (FValueInNode || !value.IsEmpty())) {
        *FValue = value;
    } else if (value.IsEmpty()) {
        delete FValue;
        FValue = nullptr;
    } else {
        FValue = new WideString(value);
    }
}

// The block made here may stay empty; GetValue reads the same for an empty block as for a null
// pointer.
WideString& TRiVEVNode::MutableValue() {
    if (!FValue)
        FValue = new WideString();
    return *FValue;
}

TRiVEVNode::TRiVEVNode(const TRvName& name, uint8_t type, TRiVEVDocument* document)
    : FName(name), FOwnerDocument(document), FNodeType(type) {}

TRiVEVNode::TRiVEVNode(const WideString& name, uint8_t type, TRiVEVDocument* document,
                       bool nameMustBeValid)
    : FName(name), FOwnerDocument(document), FNodeType(type) {
    // The check comes as a flag because a virtual call in a constructor would not reach the
    // derived class's NameMustBeValid.
    if (nameMustBeValid && !IsValidName(name))
        throw ERvDOMException(
            INVALID_CHARACTER_ERR,
            AnsiString::Format(
                "TRiVEVDocument.TRiVEVNode.Create(\"%s\"): invalid character(s) for name",
                NameForMessage(name).c_str()));
}

// Takes the nodes after this one with it but does not mend the list or the node before, so a
// linked node has to be taken out with RemoveChild before it is deleted alone.
TRiVEVNode::~TRiVEVNode() {
    if (FNext) {
        TRiVEVNode* rest = FNext;
        // Cleared first, so that this node no longer refers to a chain that is being destroyed.
        FNext = nullptr;
        DestroyNodeChain(rest);
    }
    // A value kept in the node is a member of the object and not a heap block.
    if (!FValueInNode)
        delete FValue;
}

// The base node owns no chain. A kind with a list overrides this and must leave the list empty, or
// its destructor would start a nested destruction.
void TRiVEVNode::ReleaseOwned(std::vector<TRiVEVNode*>& chains) {
    (void)chains;
}

// The list befriends only TRiVEVNode, so derived kinds reach its private DetachChain through here.
TRiVEVNode* TRiVEVNode::DetachChainOf(TRvNodeList* list) {
    return list ? list->DetachChain() : nullptr;
}

// Works from a stack: a node's successor is pushed first and its own chains after it, so what it
// owns goes before its later siblings. For A followed by B, where A owns C and D, the order is A,
// C, D, B.
void DestroyNodeChain(TRiVEVNode* head) {
    // Every container's list ends here as it is destroyed, mostly empty
    // already: its chain was handed over by ReleaseOwned.
    if (!head)
        return;
    std::vector<TRiVEVNode*> work;
    work.push_back(head);
    while (!work.empty()) {
        TRiVEVNode* node = work.back();
        work.pop_back();
        // ReleaseOwned may push the null that DetachChainOf gives for an empty or absent list.
        if (!node)
            continue;
        // The successor is saved and the link cut before the delete; otherwise the node's
        // destructor would destroy the rest itself, one call deeper for each sibling.
        if (node->FNext) {
            work.push_back(node->FNext);
            node->FNext = nullptr;
        }
        // Must run while the node is whole: inside the base destructor the call would no longer
        // reach the derived override.
        node->ReleaseOwned(work);
        node->FPrevious = nullptr;
        node->FList = nullptr;
        delete node;
    }
}

// Throws before anything changes, so a refused name leaves the old one in place.
void TRiVEVNode::SetName(const WideString& name) {
    if (NameMustBeValid() && !IsValidName(name))
        throw ERvDOMException(
            INVALID_CHARACTER_ERR,
            AnsiString::Format(
                "TRiVEVDocument.TRiVEVNode.Create('%s'): invalid character(s) for name",
                NameForMessage(name).c_str()));
    FName = TRvName(name);
}

// A count of zero or less answers this node itself.
TRiVEVNode* TRiVEVNode::Next(int count) const {
    const TRiVEVNode* node = this;
    for (int i = 0; i < count && node; ++i)
        node = node->FNext;
    return const_cast<TRiVEVNode*>(node);
}

TRiVEVNode* TRiVEVNode::PreviousSibling() const {
    for (TRiVEVNode* n = FPrevious; n; n = n->FPrevious)
        if (n->FNodeType == FNodeType)
            return n;
    return nullptr;
}

TRiVEVNode* TRiVEVNode::NextSibling() const {
    for (TRiVEVNode* n = FNext; n; n = n->FNext)
        if (n->FNodeType == FNodeType)
            return n;
    return nullptr;
}

// True when the given node lies above this one, not the other way round. A node is not its own
// ancestor.
bool TRiVEVNode::IsAncestor(const TRiVEVNode* node) const {
    if (!node)
        return false;
    for (const TRiVEVNode* p = GetParent(); p; p = p->GetParent())
        if (p == node)
            return true;
    return false;
}

AnsiString TRiVEVNode::TypeToTypeString() const {
    switch (FNodeType) {
    case ELEMENT_NODE:
        return "ELEMENT_NODE";
    case ATTRIBUTE_NODE:
        return "ATTRIBUTE_NODE";
    case TEXT_NODE:
        return "TEXT_NODE";
    case CDATA_SECTION_NODE:
        return "CDATA_SECTION_NODE";
    case COMMENT_NODE:
        return "COMMENT_NODE";
    case PROCESSING_INSTRUCTION_NODE:
        return "PROCESSING_INSTRUCTION_NODE";
    case ENTITY_REFERENCE_NODE:
        return "ENTITY_REFERENCE_NODE";
    case ENTITY_NODE:
        return "ENTITY_NODE";
    case NOTATION_NODE:
        return "NOTATION_NODE";
    case DOCUMENT_TYPE_NODE:
        return "DOCUMENT_TYPE_NODE";
    case DOCUMENT_NODE:
        return "DOCUMENT_NODE";
    case DOCUMENT_FRAGMENT_NODE:
        return "DOCUMENT_FRAGMENT_NODE";
    // Declaration, content model and enumeration types have no text here and end up as unknown
    // too.
    default:
        return "UNKNOWN_NODE";
    }
}

// Only answers the question; the list operations below do not ask it. Attributes are refused under
// an element although containers keep them in the same list as the children.
bool TRiVEVNode::ChildTypeAllowed(const TRiVEVNode* child) const {
    if (!child)
        return false;
    uint8_t t = child->FNodeType;
    switch (FNodeType) {
    case ELEMENT_NODE:
    case ENTITY_REFERENCE_NODE:
    case ENTITY_NODE:
    case DOCUMENT_FRAGMENT_NODE:
        return t == ELEMENT_NODE || t == TEXT_NODE || t == CDATA_SECTION_NODE ||
               t == COMMENT_NODE || t == PROCESSING_INSTRUCTION_NODE || t == ENTITY_REFERENCE_NODE;
    case ATTRIBUTE_NODE:
        return t == TEXT_NODE || t == ENTITY_REFERENCE_NODE;
    case DOCUMENT_NODE:
        return t == ELEMENT_NODE || t == COMMENT_NODE || t == PROCESSING_INSTRUCTION_NODE ||
               t == DOCUMENT_TYPE_NODE;
    default:
        return false;
    }
}

void TRiVEVNode::WriteText(TStream* stream, std::u16string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // WriteBuffer takes an int count of bytes. A piece of 2^28 units is 2^29 bytes, which
        // fits; 600 million units go out as two full pieces and one of 63,129,088.
        std::size_t n = std::min<std::size_t>(text.size() - done, 1u << 28);
        stream->WriteBuffer(text.data() + done, static_cast<int>(n * sizeof(char16_t)));
        done += n;
    }
}

void TRiVEVNode::WriteLineStart(TStream* stream, int indent) {
    std::u16string line = u"\r\n";
    // The test also keeps a negative indent from turning into a huge unsigned count.
    if (indent > 0)
        line.append(static_cast<std::size_t>(indent), u' ');
    WriteText(stream, line);
}

void TRiVEVNode::Write(TStream* stream, int indent) {
    (void)indent;
    WriteText(stream, GetName().view());
    WriteText(stream, u" ");
    WriteText(stream, GetValue().view());
}

// The clone shares the name body, starts detached and has no children. Kinds with more state than
// this need their own override.
std::unique_ptr<TRiVEVNode> TRiVEVNode::CloneNode() const {
    auto clone = std::make_unique<TRiVEVNode>(FName, FNodeType, FOwnerDocument);
    clone->SetValue(GetValue());
    return clone;
}

// ---------------------------------------------------------------------------
// TRvNodeList

TRvNodeList::TRvNodeList(TRiVEVDocument* document, TRiVEVNode* ownerNode)
    : FOwner(ownerNode ? reinterpret_cast<uintptr_t>(ownerNode)
                       : reinterpret_cast<uintptr_t>(document) | kDocumentTag) {}

// Without an owner node the low bit of FOwner is the tag and has to be masked off to get the
// pointer back. A null document is stored as the bare tag and comes back as null.
TRiVEVDocument* TRvNodeList::GetOwnerDocument() const {
    if (TRiVEVNode* owner = GetOwnerNode())
        return owner->GetOwnerDocument();
    return reinterpret_cast<TRiVEVDocument*>(FOwner & ~kDocumentTag);
}

// Nodes already in the list keep the document they have.
void TRvNodeList::SetOwnerDocument(TRiVEVDocument* document) {
    if (TRiVEVNode* owner = GetOwnerNode())
        owner->SetOwnerDocument(document);
    else
        FOwner = reinterpret_cast<uintptr_t>(document) | kDocumentTag;
}

TRvNodeList::~TRvNodeList() {
    DestroyNodeChain(DetachChain());
}

// The nodes still point to this list afterwards, so the chain must go on to DestroyNodeChain,
// which clears that pointer.
TRiVEVNode* TRvNodeList::DetachChain() {
    TRiVEVNode* head = FHead;
    FHead = nullptr;
    FLast = nullptr;
    return head;
}

void TRvNodeList::Clear() {
    DestroyNodeChain(DetachChain());
}

TRiVEVNode* TRvNodeList::GetLast(uint8_t type) const {
    if (type == 0)
        return FLast;
    for (TRiVEVNode* n = FLast; n; n = n->FPrevious)
        if (n->FNodeType == type)
            return n;
    return nullptr;
}

TRiVEVNode* TRvNodeList::GetRoot(uint8_t type) const {
    if (type == 0)
        return FHead;
    for (TRiVEVNode* n = FHead; n; n = n->FNext)
        if (n->FNodeType == type)
            return n;
    return nullptr;
}

// Counts nodes of one type only. In a list of two attributes and then an element, Item(2, 0) is
// the second attribute and Item(3, 0) is null, because type 0 follows the head's type.
TRiVEVNode* TRvNodeList::Item(int index, uint8_t type) const {
    TRiVEVNode* n = GetRoot(type);
    for (int i = 1; i < index && n; ++i)
        n = n->NextSibling();
    return n;
}

// Walks the chain on every call and skips nodes of other types: two attributes followed by five
// elements give 2. Zero means the list is empty.
int TRvNodeList::Length() const {
    int count = 0;
    for (TRiVEVNode* n = FHead; n; n = n->NextSibling())
        ++count;
    return count;
}

TRiVEVNode* TRvNodeList::GetChild(const WideString& name, uint8_t type) const {
    for (TRiVEVNode* n = GetRoot(type); n; n = n->NextSibling())
        if (XMLCompareText(n->GetName(), name) == 0)
            return n;
    return nullptr;
}

namespace {

// A node may not become a child of itself or of one of its descendants: the
// tree would own itself.
void CheckNotAncestor(const TRiVEVNode* node, const TRiVEVNode* owner, const char* operation) {
    // Only a node with children can be an ancestor of the owner; a childless
    // one could only be the owner itself. This keeps building deep trees
    // linear.
    TRvNodeList* children = node->GetChildList();
    // With no children the loop compares the owner alone and stops; otherwise it climbs to the
    // root. Appending a new leaf at depth 1000 thus costs one comparison, not 1000.
    bool mayBeAncestor = children && children->GetFirst();
    for (const TRiVEVNode* p = owner; p; p = mayBeAncestor ? p->GetParent() : nullptr)
        if (p == node)
            throw ERvDOMException(
                HIERARCHY_REQUEST_ERR,
                AnsiString::Format("TRvNodeList.%s: a node cannot become its own descendant",
                                   operation));
}

} // namespace

// Expects a detached node and two neighbours that are adjacent in this list. A null neighbour
// means that end of the list, so with both null the node becomes head and last at once.
void TRvNodeList::Link(TRiVEVNode* node, TRiVEVNode* before, TRiVEVNode* after) {
    node->FPrevious = before;
    node->FNext = after;
    if (before)
        before->FNext = node;
    else
        FHead = node;
    if (after)
        after->FPrevious = node;
    else
        FLast = node;
    node->FList = this;
}

void TRvNodeList::Unlink(TRiVEVNode* node) {
    if (node->FPrevious)
        node->FPrevious->FNext = node->FNext;
    else
        FHead = node->FNext;
    if (node->FNext)
        node->FNext->FPrevious = node->FPrevious;
    else
        FLast = node->FPrevious;
    // Cleared last, since the lines above still read the links. The null list pointer is what lets
    // the node be appended elsewhere.
    node->FNext = nullptr;
    node->FPrevious = nullptr;
    node->FList = nullptr;
}

TRiVEVNode* TRvNodeList::AppendChild(TRiVEVNode* node) {
    if (!node)
        throw ERvDOMException(INVALID_POINTER_ERR,
                              "TRvNodeList.appendChild: you are trying to append nil node");
    // A node has one pair of links, so linking it twice would break the chain it is in.
    if (node->FList)
        throw ERvDOMException(
            INUSE_ATTRIBUTE_ERR,
            AnsiString::Format(
                "TNamedNodeMap.setNamedItem: attribute \"%s\" already in use (use clone)",
                NameForMessage(node->GetName()).c_str()));
    CheckNotAncestor(node, GetOwnerNode(), "appendChild");
    Link(node, FLast, nullptr);
    // Set on this node alone; its descendants keep the document they had.
    node->FOwnerDocument = GetOwnerDocument();
    return node;
}

TRiVEVNode* TRvNodeList::InsertBefore(TRiVEVNode* node, TRiVEVNode* reference) {
    if (!reference)
        return AppendChild(node);
    if (!node)
        throw ERvDOMException(INVALID_POINTER_ERR,
                              "TRvNodeList.insertBefore: you are trying to insert nil node");
    if (node->FList)
        throw ERvDOMException(INUSE_ATTRIBUTE_ERR,
                              "TRvNodeList.insertBefore: attribute already in use (use clone)");
    // Link would otherwise join the neighbours of another list while changing the ends of this
    // one.
    if (reference->FList != this)
        throw ERvDOMException(NOT_FOUND_ERR,
                              "TRvNodeList.insertBefore: the reference node is not in this list");
    CheckNotAncestor(node, GetOwnerNode(), "insertBefore");
    // When the reference is the head its previous link is null, and Link makes the node the new
    // head. The node keeps its owner document, unlike on the append path.
    Link(node, reference->FPrevious, reference);
    return node;
}

TRiVEVNode* TRvNodeList::InsertAfter(TRiVEVNode* node, TRiVEVNode* reference) {
    if (!reference)
        return AppendChild(node);
    if (!node)
        throw ERvDOMException(INVALID_POINTER_ERR,
                              "TRvNodeList.insertAfter: you are trying to insert nil node");
    if (node->FList)
        throw ERvDOMException(INUSE_ATTRIBUTE_ERR,
                              "TRvNodeList.insertAfter: attribute already in use (use clone)");
    if (reference->FList != this)
        throw ERvDOMException(NOT_FOUND_ERR,
                              "TRvNodeList.insertAfter: the reference node is not in this list");
    CheckNotAncestor(node, GetOwnerNode(), "insertAfter");
    Link(node, reference, reference->FNext);
    return node;
}

std::unique_ptr<TRiVEVNode> TRvNodeList::ReplaceChild(TRiVEVNode* newNode, TRiVEVNode* oldNode) {
    if (!newNode || !oldNode || oldNode->FList != this)
        throw ERvDOMException(
            INVALID_POINTER_ERR,
            "TRvNodeList.replaceChild: you are trying to replace not exist child");
    if (newNode->FOwnerDocument != GetOwnerDocument())
        throw ERvDOMException(WRONG_DOCUMENT_ERR, "different documents");
    // Also refuses to replace a node by itself, as the old node is linked here.
    if (newNode->FList)
        throw ERvDOMException(INUSE_ATTRIBUTE_ERR,
                              "TRvNodeList.replaceChild: node already in use (use clone)");
    CheckNotAncestor(newNode, GetOwnerNode(), "replaceChild");
    // Read before Unlink, which clears them.
    TRiVEVNode* before = oldNode->FPrevious;
    TRiVEVNode* after = oldNode->FNext;
    Unlink(oldNode);
    Link(newNode, before, after);
    return std::unique_ptr<TRiVEVNode>(oldNode);
}

// The result owns the node with its whole subtree; a caller that drops it destroys them.
std::unique_ptr<TRiVEVNode> TRvNodeList::RemoveChild(TRiVEVNode* node) {
    if (!node)
        throw ERvDOMException(
            INVALID_POINTER_ERR,
            "TRvNodeList.RemoveChildNode: you are trying to remove not existing child");
    if (node->FList != this)
        throw ERvDOMException(
            INVALID_POINTER_ERR,
            "TRvNodeList.RemoveChildNode: you are trying to remove child out of list.");
    Unlink(node);
    return std::unique_ptr<TRiVEVNode>(node);
}

std::unique_ptr<TRiVEVNode> TRvNodeList::RemoveChild(const WideString& name, uint8_t type) {
    // When no name matches, GetChild gives null and the call raises INVALID_POINTER_ERR instead of
    // answering null.
    return RemoveChild(GetChild(name, type));
}

void TRvNodeList::addList(TRvNodeList* other) {
    // Adding a list to itself would never end: each head taken off would come back at the tail.
    if (!other || other == this)
        return;
    while (other->FHead) {
        std::unique_ptr<TRiVEVNode> node = other->RemoveChild(other->FHead);
        AppendChild(node.get());
        // Given up only after the append has succeeded, so a throw in between does not leave the
        // node without an owner.
        node.release();
    }
}
