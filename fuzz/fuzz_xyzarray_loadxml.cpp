// Feeds arbitrary bytes to the XML parser and every document it makes to the
// array's XML reader, at the root element and at the first "XYZ" element
// inside it. Whether the reader accepts the element or raises one of its
// exceptions, every node keeps the container's size rule and the nesting
// limit. What it accepts must write back into a document that reads again to
// the very same tree, unless a text holds a control character.
#include "ArrayFuzzSupport.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "XmlFuzzSupport.h"
#include "platform/rtl/SysUtils.h"
#include "xml/RiVEVParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvfuzz::BinaryImage;
using qvfuzz::Check;
using qvfuzz::CheckTree;
using qvfuzz::Parse;

// True when the reader accepted the element; its exceptions answer false.
bool Load(TXYZArray& array, TRiVEVElement* element) {
    try {
        Check(array.LoadXML(element), "a present element reads or raises");
        return true;
    } catch (TKZExceptions&) {
    } catch (EConvertError&) {
    } catch (const char*) {
    }
    return false;
}

void RoundTrip(const TXYZArray& array) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    document.SetEncoding(u"UTF-8");
    TRiVEVElement* root = document.SetDocumentElement(document.CreateElement(u"Doc"));
    try {
        Check(array.SaveXML(&document, root), "what was read can be written");
    } catch (TKZExceptions& e) {
        // The parser lets a raw control character through in a text, which
        // the writer refuses to put into a document; nothing else is refused.
        Check(e.GetErrorMessage() == AnsiString("XML cannot hold a control character of a text."),
              "what was read can be written");
        Check(!root->HasChild(), "a refused array leaves nothing behind");
        return;
    }
    TStringStream out;
    document.Write(&out);

    TRiVEVParser again(nullptr);
    std::unique_ptr<TRiVEVDocument> reread = Parse(again, out.DataString().std_str());
    Check(reread != nullptr, "written document parses");
    TXYZArray back;
    Check(Load(back, reread->GetDocumentElement()->GetFirstChild()), "written array reads");
    Check(BinaryImage(back) == BinaryImage(array), "same tree");
}

void Exercise(TRiVEVElement* element) {
    // The array holds something first: a load replaces it whole, or, when
    // it fails, leaves it exactly as it was.
    TXYZArray array;
    array.push_back(1.5, -2.0);
    array.X.SetLabel("before");
    const std::vector<uint8_t> before = BinaryImage(array);
    const bool loaded = Load(array, element);
    CheckTree(array, 1);
    if (!loaded) {
        Check(BinaryImage(array) == before, "a failed load changes nothing");
        return;
    }
    TXYZArray fresh;
    Check(Load(fresh, element), "the element reads into a fresh array too");
    Check(BinaryImage(fresh) == BinaryImage(array), "a load replaces what the array held");
    RoundTrip(array);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TRiVEVParser parser(nullptr);
    std::unique_ptr<TRiVEVDocument> document = Parse(parser, bytes);
    if (!document)
        return 0;
    TRiVEVElement* root = document->GetDocumentElement();
    if (root == nullptr)
        return 0;
    Exercise(root);
    if (TRiVEVElement* nested = root->GetFirstElementByTagName(u"XYZ"); nested && nested != root)
        Exercise(nested);
    return 0;
}
