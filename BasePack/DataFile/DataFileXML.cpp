// The XML form of a data file: a parsed document whose root holds the
// parameter set's "Frame" element and, optionally, the data array as an
// "XYZ" element.

#include <memory>

#include "DataFile.h"
#include "platform/rtl/FileUtils.h"
#include "xml/RiVEVParser.h"

int TDataFile::LoadXML(AnsiString fileName, bool loadData) {
    if (!FileExists(fileName))
        throw TKZExceptions::ecFileOpenError;
    try {
        // The document goes first: it unlinks itself from the parser.
        auto parser = std::make_unique<TRiVEVParser>(nullptr);
        auto document = std::make_unique<TRiVEVDocument>();
        document->AssignParser(parser.get());
        if (!parser->Parse(fileName, *document))
            throw TKZExceptions::ecParameterReadError;
        if (!Parameters.LoadXML(document.get()))
            throw TKZExceptions::ecParameterReadError;
        if (loadData) {
            TRiVEVElement* root = document->GetDocumentElement();
            for (TRiVEVElement* e = root ? root->GetFirstChild() : nullptr; e != nullptr;
                 e = e->NextSibling()) {
                if (!(e->TagName() == WideString(u"XYZ")))
                    continue;
                if (!Data.LoadXML(e))
                    throw TKZExceptions::ecDatasetReadError;
                break;
            }
        }
    } catch (TKZExceptions::TExceptionCode) {
        throw;
    } catch (...) {
        throw TKZExceptions::ecParameterReadError;
    }
    return 0;
}
