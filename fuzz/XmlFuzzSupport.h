#pragma once
// What the fuzz targets that parse XML share.

#include "xml/RiVEVParser.h"

#include <memory>
#include <string>

namespace qvfuzz {

// A document from the bytes, or null for a parser or tree error.
inline std::unique_ptr<TRiVEVDocument> Parse(TRiVEVParser& parser, const std::string& bytes) {
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString(bytes)};
    try {
        parser.Parse(&stream, document);
    } catch (ERiVEVParserError&) {
        return nullptr;
    } catch (ERvDOMException&) {
        // A node the tree refuses (a processing instruction whose target is
        // no name, for one) ends the parse with the tree's own error.
        return nullptr;
    }
    return document;
}

} // namespace qvfuzz
