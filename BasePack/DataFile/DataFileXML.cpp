// The XML form of a data file: a parsed document whose root holds the
// parameter set's "Frame" element and, optionally, the data array as an
// "XYZ" element.

#include <cstdio>
#include <memory>

#include "DataFile.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "xml/RiVEVParser.h"

namespace {

// Shows why the file was given up, the cause innermost, and answers the code
// to throw.
TKZExceptions::TExceptionCode Report(const TKZExceptions& cause, TKZExceptions::TExceptionCode code,
                                     const AnsiString& fileName) {
    TKZExceptions shown(cause, code, fileName);
    ShowExceptionDialog(shown, false);
    return code;
}

TKZExceptions::TExceptionCode Report(const AnsiString& cause, TKZExceptions::TExceptionCode code,
                                     const AnsiString& fileName) {
    return Report(TKZExceptions(cause), code, fileName);
}

// Opening is tried apart from parsing, so that a file that exists but cannot
// be read is told from one that is no document.
bool CanOpen(const AnsiString& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

int TDataFile::LoadXML(AnsiString fileName, bool loadData) {
    if (!FileExists(fileName) || !CanOpen(fileName))
        throw TKZExceptions::ecFileOpenError;

    // The document goes first: it unlinks itself from the parser.
    auto parser = std::make_unique<TRiVEVParser>(nullptr);
    auto document = std::make_unique<TRiVEVDocument>();
    document->AssignParser(parser.get());
    TParameter::TXMLReadFilter filter;
    parser->SetElementFilter(
        [&filter](const TRiVEVElement& element) { return filter.ElementMatters(element); });
    parser->SetNodeFilter(&TParameter::TXMLReadFilter::NodeMatters);
    // Opening a data file reads that file and nothing else: a document type
    // naming an external subset or entity, local or remote, would otherwise
    // bring another file's text into the parameters.
    parser->SetResolveExternals(false);
    try {
        if (!parser->Parse(fileName, *document))
            throw Report(AnsiString("The document is not valid."),
                         TKZExceptions::ecParameterReadError, fileName);
    } catch (TKZExceptions::TExceptionCode) {
        throw;
    } catch (const ERiVEVParserError& e) {
        throw Report(e.Message + " (line " + IntToStr(e.LineNumber) + ")",
                     TKZExceptions::ecParameterReadError, fileName);
    } catch (const EStreamError& e) {
        throw Report(e.Message, TKZExceptions::ecFileOpenError, fileName);
    } catch (const Exception& e) {
        throw Report(e.Message, TKZExceptions::ecParameterReadError, fileName);
    } catch (...) {
        throw Report(AnsiString("The document could not be read."),
                     TKZExceptions::ecParameterReadError, fileName);
    }

    TParameter parameters;
    try {
        // The readers inside have shown what they found.
        if (!parameters.LoadXML(document.get()))
            throw TKZExceptions::ecParameterReadError;
    } catch (TKZExceptions::TExceptionCode) {
        throw;
    } catch (...) {
        throw TKZExceptions::ecParameterReadError;
    }

    TXYZArray data;
    if (loadData) {
        TRiVEVElement* root = document->GetDocumentElement();
        for (TRiVEVElement* e = root ? root->GetFirstChild() : nullptr; e != nullptr;
             e = e->NextSibling()) {
            if (!(e->TagName() == WideString(u"XYZ")))
                continue;
            const TKZExceptions::TExceptionCode code = TKZExceptions::ecDatasetReadError;
            try {
                if (!data.LoadXML(e))
                    throw code;
            } catch (TKZExceptions::TExceptionCode) {
                throw;
            } catch (const TKZExceptions& defect) {
                throw Report(defect, code, fileName);
            } catch (const char* text) {
                throw Report(AnsiString(text), code, fileName);
            } catch (const Exception& failure) {
                throw Report(failure.Message, code, fileName);
            } catch (...) {
                throw Report(AnsiString("The data array could not be read."), code, fileName);
            }
            break;
        }
    }

    Parameters = std::move(parameters);
    Data = data;
    VersionRead = 0;
    return 0;
}
