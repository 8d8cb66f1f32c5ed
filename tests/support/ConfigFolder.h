#pragma once
// Points QV_CONFIG_DIR, where the layer keeps its registry and settings, at
// a new folder of the guard's own while it lives, and puts the variable back
// as it was afterwards.

#include "tests/support/CommonTest.h"

#include <cstdlib>
#include <string>

namespace qvtest {

class ConfigFolder {
public:
    ConfigFolder() {
        if (const char* old = std::getenv("QV_CONFIG_DIR")) {
            saved_ = old;
            hadOld_ = true;
        }
        setenv("QV_CONFIG_DIR", folder_.Path().c_str(), 1);
    }
    ~ConfigFolder() {
        if (hadOld_) {
            setenv("QV_CONFIG_DIR", saved_.c_str(), 1);
        } else {
            unsetenv("QV_CONFIG_DIR");
        }
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    const std::string& Path() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.File(name); }

private:
    TempFolder folder_;
    std::string saved_;
    bool hadOld_ = false;
};

} // namespace qvtest
