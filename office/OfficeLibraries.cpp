/*
 * Opens shared libraries on first use and hands out the addresses of their functions by name. The
 * handle or the error text of that first attempt is kept per library for later requests, and
 * failures reach the caller as EOleException.
 */
#include "office/OfficeLibraries.h"

#include "platform/rtl/ComObj.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#ifndef QV_ZIP_LIBRARY
// Each name can be replaced by a definition at build time.
#define QV_ZIP_LIBRARY "libzip.so.4"
#endif
#ifndef QV_XLSXWRITER_LIBRARY
#define QV_XLSXWRITER_LIBRARY "libxlsxwriter.so.4"
#endif
#ifndef QV_FREEXL_LIBRARY
#define QV_FREEXL_LIBRARY "libfreexl.so.1"
#endif

namespace qvoffice {

namespace {

struct TLoaded {
    void* handle = nullptr;
    std::string error;
};

const char* NameOf(TLibrary library) {
    switch (library) {
    case TLibrary::Zip:
        return QV_ZIP_LIBRARY;
    case TLibrary::XlsxWriter:
        return QV_XLSXWRITER_LIBRARY;
    case TLibrary::FreeXL:
        return QV_FREEXL_LIBRARY;
    }
    return "";
}

} // namespace

void* LibrarySymbol(TLibrary library, const char* symbol) {
    static std::mutex mutex;
    // Indexed by the enum's value, so a further library needs a larger array as well as a case in
    // NameOf.
    static TLoaded loaded[3];
    const char* name = NameOf(library);
    std::lock_guard<std::mutex> lock(mutex);
    TLoaded& l = loaded[static_cast<int>(library)];
    // A library is tried once: one that cannot be opened stays an error.
    if (l.handle == nullptr && l.error.empty()) {
        // Local binding: its symbols stay out of the process's global scope.
        l.handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (l.handle == nullptr) {
            const char* reason = dlerror();
            // Copied, because a later dl call may overwrite dlerror's text, and each later request
            // throws it again.
            l.error = reason != nullptr ? reason : std::string(name) + ": cannot be opened";
        }
    }
    if (l.handle == nullptr) {
        throw EOleException(AnsiString(l.error));
    }
    dlerror();
    void* address = dlsym(l.handle, symbol);
    if (address == nullptr) {
        // A missing symbol is not remembered: the library stays open and other symbols can still
        // be looked up.
        throw EOleException(AnsiString(std::string(name) + ": " + symbol + " not found"));
    }
    return address;
}

} // namespace qvoffice
