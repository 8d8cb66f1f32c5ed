#pragma once
// Helpers shared by the XML parser's tests: parsing byte strings and writing
// documents back to bytes.

#include "tests/support/CommonTest.h"
#include "xml/RiVEVParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xmltest {

inline WideString W(const char16_t* s) {
    return WideString(s);
}

// Parses bytes into a new document with a parser that has no owner, as the
// data files do. The parser stays linked to the document while it lives.
struct TParsed {
    std::unique_ptr<TRiVEVParser> parser = std::make_unique<TRiVEVParser>(nullptr);
    std::unique_ptr<TRiVEVDocument> document;
    TRiVEVElement* Root() const { return document->GetDocumentElement(); }
};

inline TParsed Parse(const std::string& bytes) {
    TParsed result;
    TStringStream stream{AnsiString(bytes)};
    result.parser->Parse(&stream, result.document);
    return result;
}

// The error a parse raises; fails the test when it raises none.
struct TParseFailure {
    AnsiString message;
    int line = -1;
    AnsiString fileName;
};

inline TParseFailure ParseError(const std::string& bytes, TRiVEVParser* parser = nullptr) {
    TRiVEVParser own(nullptr);
    TRiVEVParser* p = parser ? parser : &own;
    std::unique_ptr<TRiVEVDocument> document;
    TStringStream stream{AnsiString(bytes)};
    try {
        p->Parse(&stream, document);
    } catch (ERiVEVParserError& e) {
        return {e.Message, e.LineNumber, e.FileName};
    }
    ADD_FAILURE() << "no parser error for: " << bytes;
    return {};
}

// The bytes a document writes.
inline std::string Written(TRiVEVDocument& document) {
    TStringStream out;
    document.Write(&out);
    return out.DataString().std_str();
}

} // namespace xmltest
