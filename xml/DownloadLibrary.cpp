#include "DownloadLibrary.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#ifndef QV_DOWNLOAD_LIBRARY
#define QV_DOWNLOAD_LIBRARY "libcurl.so.4"
#endif

namespace {

struct TLoaded {
    TDownloadLibrary library{};
    bool ok = false;
    std::string error;
};

struct TLoader {
    std::mutex mutex;
    std::string name = QV_DOWNLOAD_LIBRARY;
    // Every name tried, with its outcome: a name is tried once, and the
    // answers handed out stay valid for the life of the process.
    std::map<std::string, TLoaded> tried;
};

TLoader& Loader() {
    static TLoader loader;
    return loader;
}

template <typename F> bool Resolve(void* handle, const char* symbol, F& entry, TLoaded& loaded) {
    dlerror();
    void* address = dlsym(handle, symbol);
    if (!address) {
        const char* reason = dlerror();
        loaded.error = reason ? reason : std::string(symbol) + ": not found";
        return false;
    }
    entry = reinterpret_cast<F>(address);
    return true;
}

TLoaded Open(const std::string& name) {
    TLoaded loaded;
    // Local binding: its symbols stay out of the process's global scope, so
    // that nothing else binds to them by chance.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        loaded.error = reason ? reason : name + ": cannot be opened";
        return loaded;
    }
    TDownloadLibrary& l = loaded.library;
    CURLcode (*globalInit)(long flags) = nullptr;
    bool resolved = Resolve(handle, "curl_global_init", globalInit, loaded) &&
                    Resolve(handle, "curl_easy_init", l.easy_init, loaded) &&
                    Resolve(handle, "curl_easy_setopt", l.easy_setopt, loaded) &&
                    Resolve(handle, "curl_easy_perform", l.easy_perform, loaded) &&
                    Resolve(handle, "curl_easy_cleanup", l.easy_cleanup, loaded) &&
                    Resolve(handle, "curl_url", l.url, loaded) &&
                    Resolve(handle, "curl_url_set", l.url_set, loaded) &&
                    Resolve(handle, "curl_url_get", l.url_get, loaded) &&
                    Resolve(handle, "curl_url_cleanup", l.url_cleanup, loaded) &&
                    Resolve(handle, "curl_free", l.free, loaded);
    if (!resolved) {
        dlclose(handle);
        return loaded;
    }
    // Under the loader's lock: the global initialisation is not safe while
    // another thread initialises the library.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = name + ": its global initialisation failed";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

} // namespace

namespace xmldownload {

const TDownloadLibrary* Load(std::string& error) {
    TLoader& loader = Loader();
    std::lock_guard<std::mutex> lock(loader.mutex);
    auto it = loader.tried.find(loader.name);
    if (it == loader.tried.end())
        it = loader.tried.emplace(loader.name, Open(loader.name)).first;
    if (!it->second.ok) {
        error = it->second.error;
        return nullptr;
    }
    return &it->second.library;
}

std::string LibraryName() {
    TLoader& loader = Loader();
    std::lock_guard<std::mutex> lock(loader.mutex);
    return loader.name;
}

void SetLibraryName(const std::string& name) {
    TLoader& loader = Loader();
    std::lock_guard<std::mutex> lock(loader.mutex);
    loader.name = name;
}

} // namespace xmldownload
