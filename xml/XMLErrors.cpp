/*
 * Carries error details from the parser to whoever catches them. The constructors hand the message
 * to Exception unchanged and keep line, position, file name or code in public fields, so a catcher
 * reads them there and not from the text. Turning a code into its name is a separate lookup that
 * no constructor runs.
 */
#include "XMLErrors.h"

ERiVEVParserError::ERiVEVParserError(const AnsiString& message, int lineNumber, bool flag)
    : Exception(message), LineNumber(lineNumber) {
    (void)flag;
}

ERiVEVParserError::ERiVEVParserError(const AnsiString& message, const AnsiString& fileName,
                                     int lineNumber)
    : Exception(message), LineNumber(lineNumber), FileName(fileName) {}

ERiVEVParserError::ERiVEVParserError(const AnsiString& message, const AnsiString& fileName,
                                     int lineNumber, int position)
    : Exception(message), LineNumber(lineNumber), Position(position), FileName(fileName) {}

ERvDOMException::ERvDOMException(uint8_t code, const AnsiString& message)
    : Exception(message), Code(code) {}

AnsiString ErrCodeToString(uint8_t code) {
    switch (code) {
    case INDEX_SIZE_ERR:
        return "INDEX_SIZE_ERR";
    case DOMSTRING_SIZE_ERR:
        return "DOMSTRING_SIZE_ERR";
    case HIERARCHY_REQUEST_ERR:
        return "HIERARCHY_REQUEST_ERR";
    case WRONG_DOCUMENT_ERR:
        return "WRONG_DOCUMENT_ERR";
    case INVALID_CHARACTER_ERR:
        return "INVALID_CHARACTER_ERR";
    case NO_DATA_ALLOWED_ERR:
        return "NO_DATA_ALLOWED_ERR";
    case NO_MODIFICATION_ALLOWED_ERR:
        return "NO_MODIFICATION_ALLOWED_ERR";
    case NOT_FOUND_ERR:
        return "NOT_FOUND_ERR";
    case NOT_SUPPORTED_ERR:
        return "NOT_SUPPORTED_ERR";
    case INUSE_ATTRIBUTE_ERR:
        return "INUSE_ATTRIBUTE_ERR";
    case INVALID_POINTER_ERR:
        return "INVALID_POINTER_ERR";
    // Codes 0, 11 and 13 also end here.
    default:
        return "";
    }
}
