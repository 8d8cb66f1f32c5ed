#pragma once
// The download library, loaded the first time a download (or an address's
// canonical form) is asked for and never at start: a program that only
// opens files neither maps it nor the libraries it brings, nor pays for
// their start.
//
// Only the entry points the fetching uses are looked up. The library is
// initialised once when it loads and stays loaded for the life of the
// process: unloading it after its global initialisation is not safe.

#include <curl/curl.h>

#include <string>

struct TDownloadLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    void (*easy_cleanup)(CURL* handle);
    CURLU* (*url)();
    CURLUcode (*url_set)(CURLU* handle, CURLUPart part, const char* text, unsigned int flags);
    CURLUcode (*url_get)(const CURLU* handle, CURLUPart part, char** text, unsigned int flags);
    void (*url_cleanup)(CURLU* handle);
    void (*free)(void* text);
};

namespace xmldownload {

// The library's entry points, loaded and initialised at the first call for
// the current library name; null when the library cannot be loaded, with
// the loader's reason in error. Safe from any thread.
const TDownloadLibrary* Load(std::string& error);

// The file the library is loaded from; unless set, the versioned name
// (soname) of the library the build found, as the dynamic loader knows it.
std::string LibraryName();
// Points later loads at another file name: tests name one that does not
// exist to see a download fail with the parser's error.
void SetLibraryName(const std::string& name);

} // namespace xmldownload
