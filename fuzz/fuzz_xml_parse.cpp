// Feeds arbitrary bytes to the XML parser. Whatever it makes of them is a
// document, a parser error or the tree's error for a node it refuses. A
// document must survive the tree's operations, and what the writer makes of
// its elements, attributes and texts in UTF-8 must parse again to the same
// root element and, from the second round on, write the very same bytes.
#include "FuzzSupport.h"
#include "XmlFuzzSupport.h"
#include "xml/RiVEVParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvfuzz::Check;
using qvfuzz::Parse;

std::string Written(TRiVEVDocument& document) {
    TStringStream out;
    document.Write(&out);
    return out.DataString().std_str();
}

std::string Written(TRiVEVElement& element) {
    TStringStream out;
    element.Write(&out, 0);
    return out.DataString().std_str();
}

// The copying lookup and the one in place find the same element first.
void CheckLookups(TRiVEVElement* root) {
    int names = 0;
    for (TRiVEVElement* e = root; e != nullptr && names < 4; ++names) {
        const WideString name = e->TagName();
        TRiVEVElement* first = root->GetFirstElementByTagName(name);
        std::unique_ptr<TRvNodeList> copies = root->GetElementsByTagName(name);
        auto* copy = dynamic_cast<TRiVEVElement*>(copies->GetFirst());
        Check(first != nullptr && copy != nullptr, "lookup finds the element");
        Check(copy->TagName() == first->TagName(), "same tag name");
        Check(Written(*copy) == Written(*first), "same subtree");
        e = e->GetFirstChild();
    }
}

// Comments and processing instructions do not travel: their data is stored
// with its references resolved and written as it stands, so a "--" or "?>"
// that a reference made cannot be read again. The data files write none but
// their own fixed comments.
void DropCommentsAndInstructions(TRiVEVDocument& document) {
    std::vector<TRvContainer*> work{&document};
    while (!work.empty()) {
        TRvContainer* container = work.back();
        work.pop_back();
        std::vector<TRiVEVNode*> dropped;
        for (TRiVEVNode* n = container->GetFirstNode(); n != nullptr; n = n->Next()) {
            if (n->GetType() == COMMENT_NODE || n->GetType() == PROCESSING_INSTRUCTION_NODE)
                dropped.push_back(n);
            else if (auto* element = dynamic_cast<TRiVEVElement*>(n))
                work.push_back(element);
        }
        for (TRiVEVNode* n : dropped)
            container->RemoveNode(n);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TRiVEVParser parser(nullptr);
    std::unique_ptr<TRiVEVDocument> document = Parse(parser, bytes);
    if (!document)
        return 0;
    TRiVEVElement* root = document->GetDocumentElement();
    Check(root != nullptr, "a document has a root element");
    CheckLookups(root);
    std::unique_ptr<TRiVEVNode> clone = root->CloneNode();
    Check(clone != nullptr, "clone");

    DropCommentsAndInstructions(*document);
    // Written as the data files write: UTF-8, declared. Without a declared
    // encoding the parser takes bytes without a byte-order mark for US-ASCII.
    document->SetEncoding(u"UTF-8");
    const std::string first = Written(*document);
    TRiVEVParser again(nullptr);
    std::unique_ptr<TRiVEVDocument> reread = Parse(again, first);
    Check(reread != nullptr, "written document parses");
    TRiVEVElement* rereadRoot = reread->GetDocumentElement();
    Check(rereadRoot != nullptr, "written document has its root element");
    document->SetLastOutputWasText(false);
    reread->SetLastOutputWasText(false);
    Check(Written(*rereadRoot) == Written(*root), "root element reads back the same");

    // The writer puts comments and processing instructions after the root
    // element on lines of their own, and the parser reads none that white
    // space precedes: the document settles after one round.
    const std::string second = Written(*reread);
    TRiVEVParser third(nullptr);
    std::unique_ptr<TRiVEVDocument> settled = Parse(third, second);
    Check(settled != nullptr, "rewritten document parses");
    Check(Written(*settled) == second, "rewritten document writes the same bytes");
    return 0;
}
