/*
 * Builds exceptions that carry a code, a message and a chain of earlier causes, and turns them
 * into text for the user. A constructor given an earlier exception clones it link by link, so an
 * exception owns its whole chain and no link is shared with another. The text getters walk that
 * chain towards its innermost link and look up code texts in the table below. ShowExceptionDialog
 * passes an exception to one process-wide handler, which writes to standard error until
 * SetShowExceptionDialogHandler installs another.
 */
#include "Tkzexceptions.h"

#include <cstdarg>
#include <cstdio>

// Codes 54 to 60 were never given a text of their own; they stay empty so that
// their message alone is shown.
const char* const _KZErrorCodes[102] = {
    "",                                                                                   // 0
    "Unknown Exception",                                                                  // 1
    "NI-GPIB Driver Error.  Unable to open GPIB connection",                              // 2
    "Unable to find listener at specified GPIB address",                                  // 3
    "Timeout on GPIB Write",                                                              // 4
    "Timeout on GPIB Read",                                                               // 5
    "Timeout on GPIB Query",                                                              // 6
    "User Abort Detected",                                                                // 7
    "Invalid Write Parameter",                                                            // 8
    "Invalid Read Parameter",                                                             // 9
    "Newer File Version.  This file format is not supported by this version of Quarvel.", // 10
    "Initialization Error",                                                               // 11
    "Initialization Function",                                                            // 12
    "Setup Parameters Error",                                                             // 13
    "Setup Parameters Function",                                                          // 14
    "Calibration Error",                                                                  // 15
    "Calibration Function",                                                               // 16
    "Calibration Verify Error",                                                           // 17
    "Calibration Verify Function",                                                        // 18
    "Sweep/Trigger Error",                                                                // 19
    "Sweep/Trigger Function",                                                             // 20
    "Read Trace Error",                                                                   // 21
    "Read Trace Function",                                                                // 22
    "Read Marker Error",                                                                  // 23
    "Read Marker Function",                                                               // 24
    "Read Max Marker Error",                                                              // 25
    "Read Max Marker Function",                                                           // 26
    "Sweep Hold Error",                                                                   // 27
    "Sweep Hold Function",                                                                // 28
    "Continuous Sweep Error",                                                             // 29
    "Continuous Sweep Function",                                                          // 30
    "Get Points Error",                                                                   // 31
    "Get Points Function",                                                                // 32
    "Pre-Calibration Setups Error",                                                       // 33
    "Pre-Calibration Setups Function",                                                    // 34
    "Post-Calibration Setups Error",                                                      // 35
    "Post-Calibration Setups Function",                                                   // 36
    "Signal Generator Output Error",                                                      // 37
    "Signal Generator Output Function",                                                   // 38
    "Calibration Initialization Error",                                                   // 39
    "Calibration Initialization Function",                                                // 40
    "Calibration Test Error",                                                             // 41
    "Calibration Test Function",                                                          // 42
    "Calibration Scan Error",                                                             // 43
    "Calibration Scan Function",                                                          // 44
    "Positioner RQS:  Parameters Lost",                                                   // 45
    "Positioner RQS:  Motor Not Working",                                                 // 46
    "Positioner RQS:  Motor Not Stopping",                                                // 47
    "Positioner RQS:  Moving Wrong Direction",                                            // 48
    "Positioner RQS:  Hard Limit Hit",                                                    // 49
    "Positioner RQS:  Polarization Limit Violation",                                      // 50
    "Positioner RQS:  Communications Lost",                                               // 51
    "Positioner RQS:  Floatation Violation",                                              // 52
    "Positioner RQS:  Encoder Failure",                                                   // 53
    "",                                                                                   // 54
    "",                                                                                   // 55
    "",                                                                                   // 56
    "",                                                                                   // 57
    "",                                                                                   // 58
    "",                                                                                   // 59
    "",                                                                                   // 60
    "Unable to open the file ",                                                           // 61
    "Unsupported File Type.  The requested file is not a Quarvel data file.",             // 62
    "Newer File Version.  The file format of the requested file is not supported by this version "
    "of Quarvel.",                                                                   // 63
    "Error reading the file ",                                                       // 64
    "Error writing to the file ",                                                    // 65
    "Error reading parameters from the file ",                                       // 66
    "Error writing parameters to the file ",                                         // 67
    "Error reading dataset from the file ",                                          // 68
    "Error writing dataset to the file ",                                            // 69
    "Batch Test Complete",                                                           // 70
    "NI-GPIB Error EDVR, System error",                                              // 71
    "NI-GPIB Error ECIC, Function requires GPIB board to be CIC",                    // 72
    "NI-GPIB Error ENOL, Write function detected no Listeners",                      // 73
    "NI-GPIB Error EADR, Interface board not addressed correctly",                   // 74
    "NI-GPIB Error EARG, Invalid argument to function call",                         // 75
    "NI-GPIB Error ESAC, Function requires GPIB board to be SAC",                    // 76
    "NI-GPIB Error EABO, I/O operation aborted",                                     // 77
    "NI-GPIB Error ENEB, Non-existent interface board",                              // 78
    "NI-GPIB Error EDMA, Error performing DMA",                                      // 79
    "NI-GPIB Error 9, Unknown Error",                                                // 80
    "NI-GPIB Error EOIP, I/O operation started before previous operation completed", // 81
    "NI-GPIB Error ECAP, No capability for intended operation",                      // 82
    "NI-GPIB Error EFSO, File system operation error",                               // 83
    "NI-GPIB Error NI13, Unknown Error",                                             // 84
    "NI-GPIB Error EBUS, Command error during device call",                          // 85
    "NI-GPIB Error ESTB, Serial poll status byte lost",                              // 86
    "NI-GPIB Error ESRQ, SRQ remains asserted",                                      // 87
    "NI-GPIB Error 17, Unknown Error",                                               // 88
    "NI-GPIB Error 18, Unknown Error",                                               // 89
    "NI-GPIB Error 19, Unknown Error",                                               // 90
    "NI-GPIB Error ETAB, The return buffer is full",                                 // 91
    "NI-GPIB Error ELCK, Address or board is locked",                                // 92
    "NI-GPIB Error EARM, The ibnotify Callback failed to re-arm",                    // 93
    "NI-GPIB Error EHDL, The input handle is invalid",                               // 94
    "NI-GPIB Error WCFG, Configuration warning",                                     // 95
    "NI-GPIB Error 25, Unknown Error",                                               // 96
    "NI-GPIB Error EWIP, Wait already in progress on input ud",                      // 97
    "NI-GPIB Error ERST, The event notification was cancelled due to a reset of the interface", // 98
    "Unable to establish connection.",                                    // 99
    "Unable to maintain call.",                                           // 100
    "Secondary Positioner does not support continuous measurement mode.", // 101
};

// The table has 102 entries, so ecLastCode (101) is the last valid index; a larger value cast into
// the enum, such as 200, yields "". The enum is unsigned, so no lower bound is needed. The result
// is never null, which lets GetErrorMessage build a string from it unchecked.
const char* TKZExceptions::CodeText(TExceptionCode code) {
    // A code outside the table has no text; nothing past its end is read.
    return code <= ecLastCode ? _KZErrorCodes[code] : "";
}

// Clones a chain by mutual recursion with the copy constructor: copying one link calls CopyOf for
// the link below it, and a null source ends the descent. A chain of three links gives three new
// objects, and the recursion goes as deep as the chain is long.
std::unique_ptr<TKZExceptions> TKZExceptions::CopyOf(const TKZExceptions* source) {
    return source ? std::make_unique<TKZExceptions>(*source) : nullptr;
}

TKZExceptions::TKZExceptions(TExceptionCode code) : code_(code) {}

// The message is stored apart from the code's text and joined to it only when read:
// ecFileOpenError with "a.dat" reads "Unable to open the file a.dat".
TKZExceptions::TKZExceptions(TExceptionCode code, const AnsiString& message)
    : message_(message), code_(code) {}

// Takes a pointer so that a caller without an earlier exception can pass null, which starts a new
// chain. The caller keeps ownership of the object pointed to, since only a copy is stored.
TKZExceptions::TKZExceptions(TExceptionCode code, const TKZExceptions* previous)
    : previous_(CopyOf(previous)), code_(code) {}

// The copy outlives the exception being handled, so a handler may pass the object it caught and
// let it be destroyed when its catch block ends.
TKZExceptions::TKZExceptions(const TKZExceptions& previous, TExceptionCode code)
    : previous_(CopyOf(&previous)), code_(code) {}

TKZExceptions::TKZExceptions(const TKZExceptions& previous, TExceptionCode code,
                             const AnsiString& message)
    : previous_(CopyOf(&previous)), message_(message), code_(code) {}

// The code stays ecNoError through its member initialiser, so the message is the whole text. It is
// stored as given, with no meaning attached to '%'.
TKZExceptions::TKZExceptions(const AnsiString& message) : message_(message) {}

TKZExceptions::TKZExceptions(const TKZExceptions& previous, const AnsiString& message)
    : previous_(CopyOf(&previous)), message_(message) {}

// A string literal selects this constructor and not the AnsiString one, because decaying to a
// pointer ranks above a user-defined conversion. A literal percent sign must therefore be written
// as "%%".
TKZExceptions::TKZExceptions(const char* format, ...) {
    // A null format leaves the message as default-constructed and the code at ecNoError.
    if (format) {
        va_list args;
        va_start(args, format);
        message_ = AnsiString::FormatV(format, args);
        va_end(args);
    }
}

TKZExceptions::TKZExceptions(const TKZExceptions& previous, const char* format, ...)
    : previous_(CopyOf(&previous)) {
    // With a null format the copied chain is still kept; only the message of this link stays
    // unset.
    if (format) {
        va_list args;
        va_start(args, format);
        message_ = AnsiString::FormatV(format, args);
        va_end(args);
    }
}

// Written by hand because a unique_ptr member cannot be copied. Declaring it also suppresses the
// implicit move operations, so moving an exception, or catching it by value, clones the whole
// chain too.
TKZExceptions::TKZExceptions(const TKZExceptions& other)
    : previous_(CopyOf(other.previous_.get())), message_(other.message_), code_(other.code_) {}

// Assigning an exception its own previous one must work. With A below B below C, assigning B to C
// copies A, takes B's message and code, and only then frees the old B and A. Cloning comes before
// any member is changed, so a failed allocation there leaves the target as it was.
TKZExceptions& TKZExceptions::operator=(const TKZExceptions& other) {
    if (this == &other)
        return *this;
    // Copy first: the source may be part of the chain that is about to go.
    std::unique_ptr<TKZExceptions> chain = CopyOf(other.previous_.get());
    AnsiString message = other.message_;
    code_ = other.code_;
    message_ = message;
    // This has to stay the last step that matters: it destroys the old chain, and `other` with it
    // when it was a link of that chain. Nothing may be read from `other` after this line.
    previous_ = std::move(chain);
    return *this;
}

// Destroying an exception destroys the links below it one inside the other, so pointers obtained
// from GetPreviousException or GetFirstException end with the outermost exception.
TKZExceptions::~TKZExceptions() = default;

AnsiString TKZExceptions::GetErrorMessage() const {
    if (code_ == ecNoError)
        return message_;
    // No separator is added. The file error texts end in a blank for a name to follow, while a
    // text such as "Calibration Error" does not, so a message joined to it has to bring its own.
    // Codes 54 to 60 add an empty text here and show the message alone.
    return AnsiString(CodeText(code_)) + message_;
}

AnsiString TKZExceptions::GetErrorList() const {
    if (!previous_)
        return GetErrorMessage();
    // The recursion reaches the innermost link before anything is appended, which puts the root
    // cause first: links A, B and C, with C outermost, give "A : B : C".
    return previous_->GetErrorList() + " : " + GetErrorMessage();
}

// Never returns null, so callers can use the result directly. The pointer refers to a link owned
// by this exception and is valid only as long as that link is.
const TKZExceptions* TKZExceptions::GetFirstException() const {
    const TKZExceptions* e = this;
    while (e->previous_)
        e = e->previous_.get();
    return e;
}

// Changes made through this pointer affect only this exception's private copy of the cause, not
// the exception it was copied from.
TKZExceptions* TKZExceptions::GetFirstException() {
    TKZExceptions* e = this;
    while (e->previous_)
        e = e->previous_.get();
    return e;
}

// Reports the code of the innermost link even when that is ecNoError; it does not search outwards
// for a link that has one. A message-only cause wrapped with ecFileReadError therefore gives
// ecNoError.
TKZExceptions::TExceptionCode TKZExceptions::GetFirstStandardError() const {
    return GetFirstException()->code_;
}

AnsiString TKZExceptions::GetFirstErrorMessage() const {
    return GetFirstException()->GetErrorMessage();
}

namespace {
// The filter flag is ignored, so a user abort is written as well. The list goes through "%s"
// because a message may itself contain '%'.
void DefaultShowExceptionDialog(TKZExceptions& e, bool) {
    std::fprintf(stderr, "%s\n", e.GetErrorList().c_str());
}
// A function-local static is constructed on first use, so the handler also exists for calls made
// while other files' static objects are being initialised. Returning a reference lets the setter
// replace it in place.
TShowExceptionDialogHandler& ExceptionDialogHandler() {
    static TShowExceptionDialogHandler handler = DefaultShowExceptionDialog;
    return handler;
}
} // namespace

void ShowExceptionDialog(TKZExceptions& e, bool filter) {
    // The stored function is never empty, since the setter replaces an empty one by the default;
    // calling it needs no test.
    ExceptionDialogHandler()(e, filter);
}

TShowExceptionDialogHandler SetShowExceptionDialogHandler(TShowExceptionDialogHandler handler) {
    // Copied before the assignment below, because ExceptionDialogHandler returns a reference to
    // the very object being overwritten. A caller can install a handler for a while and pass the
    // returned one back to restore it.
    TShowExceptionDialogHandler previous = ExceptionDialogHandler();
    ExceptionDialogHandler() =
        handler ? std::move(handler) : TShowExceptionDialogHandler(DefaultShowExceptionDialog);
    return previous;
}
