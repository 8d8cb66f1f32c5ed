// Nodes and node lists: links, typed walks, ownership, destruction.

#include "XmlTestSupport.h"

#include "platform/rtl/Sanitizer.h"

#include <string>
#include <thread>

#ifdef QV_ADDRESS_SANITIZED
#include <sanitizer/lsan_interface.h>
#endif

using xmltest::W;

namespace {

// An element with attributes a and b, text x and child elements c and d, in
// this document order.
struct TSample {
    // Owns the whole tree. The pointers below refer to nodes in it and stay valid until such a
    // node is removed and its new owner frees it.
    TRiVEVDocument document;
    TRiVEVElement* element;
    TRiVEVElement* c;
    TRiVEVElement* d;
    // The order of these calls fixes the positions that the tests count on, from a at 1 to d at 5.
    TSample() {
        element = document.SetDocumentElement(document.CreateElement(u"e"));
        element->SetAttribute(u"a", u"1");
        element->SetAttribute(u"b", u"2");
        element->AppendChild(document.CreateTextNode(u"x"));
        c = element->AppendChild(document.CreateElement(u"c"));
        d = element->AppendChild(document.CreateElement(u"d"));
    }
    TRvNodeList* List() { return element->GetNodeList(); }
};

// Follows Next, which visits nodes of all kinds, unlike NextSibling. An unnamed text node adds an
// empty string, so it still shows in the comparison.
std::vector<WideString> Names(TRvNodeList* list) {
    std::vector<WideString> names;
    for (TRiVEVNode* n = list->GetFirst(); n; n = n->Next())
        names.push_back(n->GetName());
    return names;
}

} // namespace

TEST(NodeList, TypedWalks) {
    TSample s;
    TRvNodeList* list = s.List();
    EXPECT_EQ(Names(list), (std::vector<WideString>{u"a", u"b", u"", u"c", u"d"}));
    EXPECT_EQ(list->GetRoot(ELEMENT_NODE), s.c);
    // NextSibling and PreviousSibling stay within the node's own type; the ends give null.
    EXPECT_EQ(s.c->NextSibling(), s.d);
    EXPECT_EQ(s.d->NextSibling(), nullptr);
    EXPECT_EQ(s.d->PreviousSibling(), s.c);
    EXPECT_EQ(list->Item(2, ELEMENT_NODE), s.d);
    // Position 0 is treated like 1, so both give the first element.
    EXPECT_EQ(list->Item(0, ELEMENT_NODE), s.c);
    EXPECT_EQ(list->Item(1, ELEMENT_NODE), s.c);
    EXPECT_EQ(list->Item(3, ELEMENT_NODE), nullptr);
    // Type 0 means no filter: the second node of the whole list is b, while the second element is
    // d.
    EXPECT_EQ(list->Item(2, 0)->GetName(), W(u"b"));
    // The head is an attribute and there are two of them.
    EXPECT_EQ(list->Length(), 2);
    EXPECT_EQ(list->GetRoot(0)->GetName(), W(u"a"));
    EXPECT_EQ(list->GetLast(ATTRIBUTE_NODE)->GetName(), W(u"b"));
    // Without a filter the last node is the tail of the list, here an element although the head is
    // an attribute.
    EXPECT_EQ(list->GetLast(0), s.d);
    EXPECT_EQ(list->GetChild(u"A", ATTRIBUTE_NODE)->GetValue(), W(u"1"));
    EXPECT_EQ(list->GetChild(u"C", ELEMENT_NODE), s.c);
    // Name and type must both match; the node called c is an element, so asking for an attribute
    // finds nothing.
    EXPECT_EQ(list->GetChild(u"c", ATTRIBUTE_NODE), nullptr);
    TRiVEVNode* b = list->GetChild(u"b", ATTRIBUTE_NODE);
    // Next with a count moves that many nodes regardless of type: from b over the text and c to d
    // is three steps.
    EXPECT_EQ(b->Next(3), s.d);
    // One node follows c, so three steps run off the end and give null.
    EXPECT_EQ(s.c->Next(3), nullptr);
    EXPECT_EQ(list->GetFirst()->Next(0), list->GetFirst());
    EXPECT_EQ(list->GetFirst()->Next(4), s.d);
    // The argument is the possible ancestor and the receiver the node below it. A node does not
    // count as its own ancestor.
    EXPECT_TRUE(s.c->IsAncestor(&s.document));
    EXPECT_TRUE(s.c->IsAncestor(s.element));
    EXPECT_FALSE(s.c->IsAncestor(s.c));
    EXPECT_FALSE(s.element->IsAncestor(s.c));
}

TEST(NodeList, AppendingALinkedNodeRaisesAndChangesNothing) {
    TSample s;
    TRiVEVDocument other;
    TRiVEVElement* root = other.SetDocumentElement(other.CreateElement(u"r"));
    try {
        // The element c still belongs to the sample's tree. Taking it over would leave it linked
        // in two lists with two owners.
        root->AppendChild(s.c);
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INUSE_ATTRIBUTE_ERR);
        EXPECT_EQ(
            e.Message,
            AnsiString("TNamedNodeMap.setNamedItem: attribute \"c\" already in use (use clone)"));
    }
    // The check comes before any linking, so neither list has changed and c keeps its parent.
    EXPECT_EQ(Names(s.List()), (std::vector<WideString>{u"a", u"b", u"", u"c", u"d"}));
    EXPECT_EQ(root->GetNodeList()->GetFirst(), nullptr);
    EXPECT_EQ(s.c->GetParent(), s.element);

    // A node in a list without owner node has no parent, but is linked all
    // the same.
    auto fragment = s.document.CreateDocumentFragment();
    TRiVEVNode* loose = fragment->GetNodeList()->AppendChild(s.document.CreateElement(u"f"));
    EXPECT_EQ(loose->GetParent(), nullptr);
    EXPECT_THROW(root->AppendChild(loose), ERvDOMException);
    EXPECT_EQ(fragment->GetNodeList()->GetFirst(), loose);
    // Once removed, the node has an owner again and is no longer linked.
    auto taken = fragment->GetNodeList()->RemoveChild(loose);
    EXPECT_EQ(taken.get(), loose);
}

TEST(NodeList, ANodeCannotBecomeItsOwnDescendant) {
    TRiVEVDocument document;
    auto outer = document.CreateElement(u"o");
    TRiVEVElement* inner = outer->AppendChild(document.CreateElement(u"i"));
    try {
        // If this were allowed, outer would sit inside its own child, and the two would form a
        // ring that walks and destruction could not finish.
        inner->AppendChild(outer.get());
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, HIERARCHY_REQUEST_ERR);
    }
    // The shortest such ring: a node inside itself.
    EXPECT_THROW(outer->AppendChild(outer.get()), ERvDOMException);
    EXPECT_EQ(inner->GetNodeList()->GetFirst(), nullptr);
}

TEST(NodeList, RemoveChild) {
    TSample s;
    TRvNodeList* list = s.List();
    TRiVEVNode* head = list->GetFirst();
    TRiVEVNode* second = head->Next();
    // Removing the head must move the list's start to the second node and clear that node's link
    // backwards; the removed node loses its own links and its parent.
    auto removed = list->RemoveChild(head);
    EXPECT_EQ(list->GetFirst(), second);
    EXPECT_EQ(second->Previous(), nullptr);
    EXPECT_EQ(removed->GetParent(), nullptr);
    EXPECT_EQ(removed->Next(), nullptr);

    // The removed node keeps its subtree and can be appended elsewhere.
    s.c->AppendChild(s.document.CreateElement(u"grandchild"));
    auto c = s.element->RemoveChild(s.c);
    EXPECT_EQ(s.element->GetFirstChild(), s.d);
    // The move hands the node to d and leaves c empty. The returned pointer is the same node in
    // its new place.
    TRiVEVElement* moved = s.d->AppendChild(std::move(c));
    EXPECT_EQ(moved->GetParent(), s.d);
    EXPECT_EQ(moved->GetFirstChild()->TagName(), W(u"grandchild"));

    // A list holding one node has it as both head and tail, so removal must clear both ends.
    TRvNodeList single(&s.document);
    TRiVEVNode* only = single.AppendChild(s.document.CreateElement(u"o"));
    auto back = single.RemoveChild(only);
    EXPECT_EQ(single.GetFirst(), nullptr);
    EXPECT_EQ(single.GetLast(), nullptr);
    EXPECT_FALSE(single.HasChildNodes());
}

TEST(NodeList, RemoveErrors) {
    TSample s;
    try {
        // A null pointer and a node from outside the list give different messages, so both are
        // tested.
        s.List()->RemoveChild(nullptr);
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INVALID_POINTER_ERR);
        EXPECT_EQ(e.Message, AnsiString("TRvNodeList.RemoveChildNode: you are trying to remove not "
                                        "existing child"));
    }
    auto free = s.document.CreateElement(u"f");
    try {
        // The element is linked nowhere, and the smart pointer keeps owning it after the refusal.
        s.List()->RemoveChild(free.get());
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Message, AnsiString("TRvNodeList.RemoveChildNode: you are trying to remove "
                                        "child out of list."));
    }
    // A node of another list is refused, not unlinked from the wrong list.
    EXPECT_THROW(s.c->GetNodeList()->RemoveChild(s.d), ERvDOMException);
    // The refused removal must not have cut the link between c and d.
    EXPECT_EQ(s.c->NextSibling(), s.d);
    // Removal by name raises when nothing matches; with a match it ignores case and returns the
    // owned node.
    EXPECT_THROW(s.List()->RemoveChild(u"zz", ELEMENT_NODE), ERvDOMException);
    auto d = s.List()->RemoveChild(u"D", ELEMENT_NODE);
    EXPECT_EQ(d.get(), s.d);
}

TEST(NodeList, InsertReplaceAndMove) {
    TSample s;
    TRvNodeList* list = s.List();
    // Inserting in front of the head must update the list's start, and inserting after d its end;
    // beforeD tests the middle. The released pointers now belong to the list.
    list->InsertBefore(s.document.CreateElement(u"first").release(), list->GetFirst());
    list->InsertAfter(s.document.CreateElement(u"last").release(), s.d);
    list->InsertBefore(s.document.CreateElement(u"beforeD").release(), s.d);
    EXPECT_EQ(Names(list), (std::vector<WideString>{u"first", u"a", u"b", u"", u"c", u"beforeD",
                                                    u"d", u"last"}));
    EXPECT_EQ(list->GetLast()->GetName(), W(u"last"));

    auto replacement = s.document.CreateElement(u"r");
    TRiVEVElement* r = replacement.get();
    // The new node takes over the position and the parent, and the old one comes back detached and
    // owned by the caller.
    auto old = list->ReplaceChild(replacement.release(), s.c);
    EXPECT_EQ(old.get(), s.c);
    EXPECT_EQ(old->GetParent(), nullptr);
    EXPECT_EQ(r->GetParent(), s.element);
    EXPECT_EQ(r->NextSibling()->TagName(), W(u"beforeD"));

    TRiVEVDocument other;
    auto stranger = other.CreateElement(u"s");
    try {
        // Passed without releasing it, because a refused node remains the caller's.
        list->ReplaceChild(stranger.get(), r);
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, WRONG_DOCUMENT_ERR);
        EXPECT_EQ(e.Message, AnsiString("different documents"));
    }
    try {
        list->ReplaceChild(nullptr, r);
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INVALID_POINTER_ERR);
    }

    // Declared after the sample, so it is destroyed before the document that its nodes refer to.
    TRvNodeList target(&s.document);
    // Moves the nodes instead of copying them: the source is empty afterwards and the order is
    // kept.
    target.addList(list);
    EXPECT_EQ(list->GetFirst(), nullptr);
    EXPECT_EQ(Names(&target), (std::vector<WideString>{u"first", u"a", u"b", u"", u"r", u"beforeD",
                                                       u"d", u"last"}));
    // The parent comes from the list's owner node. This list has none, so the moved nodes lose the
    // parent they had.
    EXPECT_EQ(target.GetFirst()->GetParent(), nullptr);
    target.Clear();
    EXPECT_FALSE(target.HasChildNodes());
}

TEST(Node, NameChecksByKind) {
    TRiVEVDocument document;
    try {
        // A digit cannot start an XML name. This message puts the name in double quotes and the
        // one for renaming uses single quotes, so both texts are compared.
        document.CreateElement(u"1x");
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Code, INVALID_CHARACTER_ERR);
        EXPECT_EQ(
            e.Message,
            AnsiString("TRiVEVDocument.TRiVEVNode.Create(\"1x\"): invalid character(s) for name"));
    }
    EXPECT_THROW(document.CreateProcessingInstruction(u"1x", u""), ERvDOMException);
    EXPECT_THROW(document.CreateAttribute(u"a b", u""), ERvDOMException);
    // References and plain nodes take any name.
    EXPECT_NO_THROW(document.CreateEntityReference(u"1x"));
    // A node may live on the stack as long as no list takes it over, since a list destroys its
    // nodes.
    TRiVEVNode item(u"1 x", ENUMERATION_ITEM_NODE, &document);
    EXPECT_NO_THROW(item.SetName(u"2 y"));

    auto element = document.CreateElement(u"ok");
    try {
        element->SetName(u"no way");
        FAIL();
    } catch (ERvDOMException& e) {
        EXPECT_EQ(e.Message,
                  AnsiString(
                      "TRiVEVDocument.TRiVEVNode.Create('no way'): invalid character(s) for name"));
    }
    // The name is checked before it is replaced, so a failed rename keeps the old one.
    EXPECT_EQ(element->TagName(), W(u"ok"));
}

TEST(Node, TypeStringsAndAllowedChildren) {
    TRiVEVDocument document;
    auto element = document.CreateElement(u"e");
    auto text = document.CreateTextNode(u"t");
    auto attribute = document.CreateAttribute(u"a", u"v");
    EXPECT_EQ(element->TypeToTypeString(), AnsiString("ELEMENT_NODE"));
    EXPECT_EQ(document.TypeToTypeString(), AnsiString("DOCUMENT_NODE"));
    TRiVEVNode model(u"", CONTENT_MODEL_NODE, &document);
    // Types without a string of their own fall back to this one.
    EXPECT_EQ(model.TypeToTypeString(), AnsiString("UNKNOWN_NODE"));
    EXPECT_TRUE(element->ChildTypeAllowed(text.get()));
    // Attributes share the node list with children but do not count as an allowed child type.
    EXPECT_FALSE(element->ChildTypeAllowed(attribute.get()));
    // Null is answered with false and does not raise.
    EXPECT_FALSE(element->ChildTypeAllowed(nullptr));
    EXPECT_TRUE(attribute->ChildTypeAllowed(text.get()));
    // XML permits no text outside the root element, so the document refuses a text node and
    // accepts an element.
    EXPECT_FALSE(document.ChildTypeAllowed(text.get()));
    EXPECT_TRUE(document.ChildTypeAllowed(element.get()));
    EXPECT_FALSE(text->ChildTypeAllowed(text.get()));
}

TEST(Node, BaseCloneAndWrite) {
    TRiVEVDocument document;
    TRiVEVNode plain(u"n", ENUMERATION_ITEM_NODE, &document);
    // The bare ampersand shows that value, clone and output pass through the base class without
    // escaping.
    plain.SetValue(u"v&");
    auto clone = plain.CloneNode();
    EXPECT_EQ(clone->GetName(), W(u"n"));
    EXPECT_EQ(clone->GetValue(), W(u"v&"));
    EXPECT_EQ(clone->GetType(), ENUMERATION_ITEM_NODE);
    EXPECT_EQ(clone->GetOwnerDocument(), &document);
    TMemoryStream stream;
    plain.Write(&stream, 5);
    // The stream holds UTF-16 units and reports its size in bytes, hence the halving: n v& is 4
    // characters in 8 bytes.
    std::u16string written(reinterpret_cast<const char16_t*>(stream.Memory()),
                           static_cast<std::size_t>(stream.GetSize()) / 2);
    EXPECT_EQ(written, u"n v&");
}

TEST(Ownership, DestroyingAListDestroysWholeSubtrees) {
    // Every node that is destroyed reports it; nothing may be left over.
    static int alive = 0;
    // A local struct cannot use automatic variables of the enclosing function; the counter is
    // static so that the constructor and destructor can reach it.
    struct TCounted : TRiVEVNode {
        explicit TCounted(TRiVEVDocument* d) : TRiVEVNode(u"k", ENUMERATION_ITEM_NODE, d) {
            ++alive;
        }
        // The base destructor is virtual, so deleting through a base pointer still counts down.
        ~TCounted() override { --alive; }
    };
    TRiVEVDocument document;
    {
        TRvNodeList list(&document);
        for (int i = 0; i < 3; ++i) {
            TRiVEVElement* e = list.AppendChild(document.CreateElement(u"e"));
            TRiVEVElement* inner = e->AppendChild(document.CreateElement(u"i"));
            // One counted node goes below inner and one directly below e, so two depths are
            // covered.
            inner->GetNodeList()->AppendChild(std::make_unique<TCounted>(&document));
            e->GetNodeList()->AppendChild(std::make_unique<TCounted>(&document));
        }
        // Three rounds with two counted nodes each, checked while the list still exists.
        EXPECT_EQ(alive, 6);
    }
    // The list has gone out of scope, and the nodes below its elements must have gone with it.
    EXPECT_EQ(alive, 0);
}

TEST(Ownership, MillionSiblingsDestroyAndCloneWithoutRecursion) {
    TRiVEVDocument document;
    TRiVEVElement* list = document.SetDocumentElement(document.CreateElement(u"List"));
    // Large enough that one stack frame per sibling would overflow a usual thread stack.
    constexpr int kCount = 1000000;
    for (int i = 0; i < kCount; ++i)
        list->AppendChild(document.CreateElement(u"Value"));
    auto clone = list->CloneNode();
    auto* copy = static_cast<TRiVEVElement*>(clone.get());
    int n = 0;
    for (TRiVEVElement* e = copy->GetFirstChild(); e; e = e->NextSibling())
        ++n;
    EXPECT_EQ(n, kCount);
    // The copy and the original are destroyed separately, so both ways of freeing, by pointer and
    // by Clear, meet the long list.
    clone.reset();
    document.Clear();
    EXPECT_EQ(document.GetDocumentElement(), nullptr);
}

TEST(Ownership, DeepNestingBuiltByHandDestroysAndClonesWithoutRecursion) {
    TRiVEVDocument document;
    // This element stays outside the document, so the smart pointer alone destroys the chain.
    auto top = document.CreateElement(u"n");
    TRiVEVElement* e = top.get();
    // Each new element goes into the one before it. With top that makes 200001 elements and 200000
    // steps down.
    for (int i = 0; i < 200000; ++i)
        e = e->AppendChild(document.CreateElement(u"n"));
    e->SetCharData(document.CreateTextNode(u"leaf"));
    auto clone = top->CloneNode();
    auto* walk = static_cast<TRiVEVElement*>(clone.get());
    int depth = 0;
    // Counts the steps in a loop, as a recursive count would itself run out of stack.
    while (walk->GetFirstChild()) {
        walk = walk->GetFirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, 200000);
    EXPECT_EQ(walk->GetFirstCharData()->Data(), W(u"leaf"));
    // The element searched from matches at once, so none of the nested ones may be returned.
    EXPECT_EQ(top->GetFirstElementByTagName(u"n"), top.get());
    // Copy and original are both freed here, ahead of the document, which is declared first and
    // destroyed last.
    clone.reset();
    top.reset();
}

namespace {

// A document of many small nodes of several kinds and sizes.
std::string ManyNodes() {
    // Each v brings an attribute, a text, a comment, an instruction and a CDATA section. For i = 1
    // the text is 0.250000, since to_string prints six decimals.
    std::string bytes = "<?xml version=\"1.0\"?><r>";
    for (int i = 0; i < 2000; ++i)
        bytes += "<v n=\"" + std::to_string(i) + "\">" + std::to_string(i * 0.25) +
                 "<!--c--><?p d?><![CDATA[x]]></v>";
    return bytes + "</r>";
}

} // namespace

TEST(NodeMemory, NodesFreedAreMadeAgainIntoTheSameDocument) {
    // Nodes of a freed document are kept for the next one; what the next
    // parse builds from them is what it built before any were kept.
    const std::string bytes = ManyNodes();
    std::string first;
    {
        // The inner scope frees the document before the kept bytes are read; the output survives
        // as a string.
        xmltest::TParsed parsed = xmltest::Parse(bytes);
        first = xmltest::Written(*parsed.document);
    }
    const std::size_t kept = TRiVEVNode::CachedNodeBytes();
    EXPECT_GT(kept, 0u);
    xmltest::TParsed again = xmltest::Parse(bytes);
    // The second document is still alive here, so the memory it took out of the store is missing
    // from the count.
    EXPECT_LT(TRiVEVNode::CachedNodeBytes(), kept);
    // A reused node that still carried an old name, value or link would change the output.
    EXPECT_EQ(xmltest::Written(*again.document), first);
}

TEST(NodeMemory, KeptNodesAreNotReportedLostWhileTheThreadRuns) {
    // A leak check in the middle of a run (a fuzzer's after each input)
    // finds every node a freed document left in the thread's keeping.
#ifdef QV_ADDRESS_SANITIZED
    xmltest::Parse(ManyNodes());
    // Without kept nodes the leak check would pass and prove nothing, so this must hold first.
    ASSERT_GT(TRiVEVNode::CachedNodeBytes(), 0u);
    // The recoverable check reports leaks without ending the process and returns 0 when it finds
    // none.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    // Marks the test as skipped in builds without the sanitizer, so that it does not count as
    // passed.
    GTEST_SKIP() << "needs the leak checker";
#endif
}

TEST(NodeMemory, NodesMadeOnOneThreadAreFreedOnAnother) {
    // A worker frees a document the main thread parsed, then parses and frees
    // one of its own before it ends: what it keeps goes back with it (the
    // leak checker of the test build would report it), and the main thread
    // still parses the same document from its own nodes.
    const std::string bytes = ManyNodes();
    xmltest::TParsed parsed = xmltest::Parse(bytes);
    const std::string written = xmltest::Written(*parsed.document);
    std::string workerWritten;
    std::size_t workerKept = 0;
    // Everything is captured by reference. No lock is needed because the main thread leaves these
    // variables alone until join.
    std::thread worker([&] {
        // Frees nodes on a thread that did not create them.
        parsed.document.reset();
        xmltest::TParsed own = xmltest::Parse(bytes);
        workerWritten = xmltest::Written(*own.document);
        // The worker's own document must be gone before the count is read, or its nodes would
        // still be in use.
        own.document.reset();
        // Read inside the worker because the count belongs to the calling thread; the main thread
        // would see its own figure.
        workerKept = TRiVEVNode::CachedNodeBytes();
    });
    // Join makes the worker's writes visible here, and by then the thread has ended and given up
    // what it kept.
    worker.join();
    EXPECT_GT(workerKept, 0u);
    EXPECT_EQ(workerWritten, written);
    EXPECT_EQ(xmltest::Written(*xmltest::Parse(bytes).document), written);
}
