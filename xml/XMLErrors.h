#pragma once
// The two exception classes of the XML document parser: syntax, value and
// reference errors (ERiVEVParserError) and errors of the document tree
// (ERvDOMException).

#include "platform/rtl/SysUtils.h"

#include <cstdint>

class ERiVEVParserError : public Exception {
public:
    // Position 0, no file name; the flag is not used.
    ERiVEVParserError(const AnsiString& message, int lineNumber, bool flag);
    // Position 0. Syntax errors carry the analyser's file name and line.
    ERiVEVParserError(const AnsiString& message, const AnsiString& fileName, int lineNumber);
    // An error inside an entity's text raised again for the referring
    // document: the document's line, and the line inside the entity as the
    // position.
    ERiVEVParserError(const AnsiString& message, const AnsiString& fileName, int lineNumber,
                      int position);

    int LineNumber = 0;
    int Position = 0;
    AnsiString FileName;
};

// DOM exception codes; 1 to 10 as in the W3C DOM Level 1 recommendation.
constexpr uint8_t INDEX_SIZE_ERR = 1;
constexpr uint8_t DOMSTRING_SIZE_ERR = 2;
constexpr uint8_t HIERARCHY_REQUEST_ERR = 3;
constexpr uint8_t WRONG_DOCUMENT_ERR = 4;
constexpr uint8_t INVALID_CHARACTER_ERR = 5;
constexpr uint8_t NO_DATA_ALLOWED_ERR = 6;
constexpr uint8_t NO_MODIFICATION_ALLOWED_ERR = 7;
constexpr uint8_t NOT_FOUND_ERR = 8;
constexpr uint8_t NOT_SUPPORTED_ERR = 9;
constexpr uint8_t INUSE_ATTRIBUTE_ERR = 10;
constexpr uint8_t INVALID_POINTER_ERR = 12;
// Codes of this parser's own, without a name (ErrCodeToString answers empty):
// a name twice in a mixed content model, an attribute name twice on an
// element.
constexpr uint8_t DUPLICATE_MIXED_CONTENT_ERR = 14;
constexpr uint8_t DUPLICATE_ATTRIBUTE_ERR = 15;

class ERvDOMException : public Exception {
public:
    ERvDOMException(uint8_t code, const AnsiString& message);

    uint8_t Code;
};

// The name of a DOM exception code; empty for codes without one.
AnsiString ErrCodeToString(uint8_t code);
