#pragma once
// The system's own exception type, thrown and caught by value. It has no base
// class on purpose: handlers catch it, the class library's Exception family and
// standard exceptions apart. An exception owns a private copy of the exception
// that was being handled when it was raised, so a failure deep inside a load
// reaches the user as a chain from the innermost cause outwards.

#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <functional>
#include <memory>

// Texts of the exception codes, indexed by code (0 to 101).
extern const char* const _KZErrorCodes[102];

class TKZExceptions {
public:
    // Codes 0 to 101; 0 means no code, the message is the whole text. Only the
    // codes the system raises or returns by name are named here.
    enum TExceptionCode : uint8_t {
        ecNoError = 0,
        ecUnknownException = 1,
        ecUserAbort = 7,
        ecInvalidWriteParameter = 8,
        ecInvalidReadParameter = 9,
        ecNewerParameterVersion = 10,
        ecFileOpenError = 61,
        ecUnsupportedFileType = 62,
        ecNewerFileVersion = 63,
        ecFileReadError = 64,
        ecFileWriteError = 65,
        ecParameterReadError = 66,
        ecParameterWriteError = 67,
        ecDatasetReadError = 68,
        ecDatasetWriteError = 69,
        ecBatchTestComplete = 70,
        ecLastCode = 101
    };

    explicit TKZExceptions(TExceptionCode code);
    TKZExceptions(TExceptionCode code, const AnsiString& message);
    TKZExceptions(TExceptionCode code, const TKZExceptions* previous);
    TKZExceptions(const TKZExceptions& previous, TExceptionCode code);
    TKZExceptions(const TKZExceptions& previous, TExceptionCode code, const AnsiString& message);
    explicit TKZExceptions(const AnsiString& message);
    TKZExceptions(const TKZExceptions& previous, const AnsiString& message);
    // The message is the format processed printf-style in the C locale; a
    // text that may hold '%' goes through the AnsiString constructors instead.
    explicit TKZExceptions(const char* format, ...) __attribute__((format(printf, 2, 3)));
    TKZExceptions(const TKZExceptions& previous, const char* format, ...)
        __attribute__((format(printf, 3, 4)));

    // Copies the whole chain below the source.
    TKZExceptions(const TKZExceptions& other);
    TKZExceptions& operator=(const TKZExceptions& other);
    ~TKZExceptions();

    // The code's text followed directly by the message; for ecNoError the message.
    AnsiString GetErrorMessage() const;
    // Messages of the whole chain, innermost first, joined by " : ".
    AnsiString GetErrorList() const;
    const TKZExceptions* GetPreviousException() const { return previous_.get(); }
    TKZExceptions* GetPreviousException() { return previous_.get(); }
    // The innermost exception of the chain; this one when it has no previous.
    const TKZExceptions* GetFirstException() const;
    TKZExceptions* GetFirstException();
    TExceptionCode GetFirstStandardError() const;
    AnsiString GetFirstErrorMessage() const;

private:
    // The fixed text of a code; empty for codes without a text.
    static const char* CodeText(TExceptionCode code);
    static std::unique_ptr<TKZExceptions> CopyOf(const TKZExceptions* source);

    std::unique_ptr<TKZExceptions> previous_;
    AnsiString message_;
    TExceptionCode code_ = ecNoError;
};

// Presents an exception to the user (the exception dialog). The installed
// handler decides what showing means: the application shell installs the real
// dialog, tests a recorder; the default writes the error list to standard
// error. `filter` lets the dialog stay silent for a user abort or a finished
// batch.
void ShowExceptionDialog(TKZExceptions& e, bool filter);

using TShowExceptionDialogHandler = std::function<void(TKZExceptions&, bool)>;
// Installs a handler and returns the previous one. An empty handler restores
// the default, which writes the error list to standard error.
TShowExceptionDialogHandler SetShowExceptionDialogHandler(TShowExceptionDialogHandler handler);
