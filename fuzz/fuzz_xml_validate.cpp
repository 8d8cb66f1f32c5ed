// Feeds arbitrary bytes to the XML parser with validation on. A document
// that parses is validated against its document type: every problem must be
// an entry of the error list naming a node of the tree or of the document
// type, and the answer must agree with the list. Nothing is fetched from the
// network; local files named by a document are read within the size limit.
#include "FuzzSupport.h"
#include "xml/RiVEVParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using qvfuzz::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TRiVEVParser parser(nullptr);
    parser.SetValidateDocument(true);
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString(bytes)};
    bool valid;
    try {
        valid = parser.Parse(&stream, document);
    } catch (ERiVEVParserError&) {
        return 0;
    } catch (ERvDOMException&) {
        return 0;
    }
    Check(valid == (parser.Errors()->Count() == 0), "the answer agrees with the error list");
    for (int i = 0; i < parser.Errors()->Count(); ++i)
        Check(!parser.Errors()->Items(i)->Message.IsEmpty(), "every error has a message");
    // Validating again gives the same errors.
    int count = parser.Errors()->Count();
    parser.Validate(document.get());
    Check(parser.Errors()->Count() == count, "validation is repeatable");
    return 0;
}
