// The ini interface over the per-user registry.

#include "IniFiles.h"
#include "Registry.h"

#include <cstdio>
#include <string>

TRegistryIniFile::TRegistryIniFile(const AnsiString& fileName)
    : TCustomIniFile(fileName), registry_(std::make_unique<TRegistry>()) {}

// CloseKey writes what is pending. If locking or replacing fails, the changes stay queued and the
// destruction of registry_ tries them once more.
TRegistryIniFile::~TRegistryIniFile() {
    try {
        registry_->CloseKey();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message.c_str());
    }
}

// File name "app.ini" and section "Win" give "\app.ini\Win". An empty section names the file's own
// key.
AnsiString TRegistryIniFile::PathOf(const AnsiString& section) const {
    // From the root whatever key is open; the store drops empty names.
    return AnsiString("\\") + FileName() + AnsiString("\\") + section;
}

// Callers must hold mutex_, since this changes the cached section. On success the registry's open
// key is the section's key.
bool TRegistryIniFile::Open(const AnsiString& section, bool create) const {
    // The key stays open between calls, so that the changes to one section
    // are written together rather than one store rewrite each.
    if (open_ && openSection_ == section) {
        return true;
    }
    // Cleared before the call, because OpenKey closes the earlier key even when it then answers
    // false or raises. A flag left set would send later calls to the wrong key.
    open_ = false;
    if (!registry_->OpenKey(PathOf(section), create)) {
        return false;
    }
    open_ = true;
    openSection_ = section;
    return true;
}

AnsiString TRegistryIniFile::ReadString(const AnsiString& section, const AnsiString& ident,
                                        const AnsiString& def) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Open(section, false)) {
        return def;
    }
    switch (registry_->GetDataType(ident)) {
    case rdString:
    case rdExpandString:
        return registry_->ReadString(ident);
    // WriteInteger stores a dword rather than text, so a string read has to turn it into decimal:
    // 10 becomes "10". Binary and missing values fall to the default.
    case rdInteger:
        return AnsiString(std::to_string(registry_->ReadInteger(ident)));
    default:
        return def;
    }
}

void TRegistryIniFile::WriteString(const AnsiString& section, const AnsiString& ident,
                                   const AnsiString& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Fails when the key does not exist and the store is read-only.
    if (!Open(section, true)) {
        throw ERegistryException(
            AnsiString::Format("Failed to create key %s", PathOf(section).c_str()));
    }
    registry_->WriteString(ident, value);
}

int TRegistryIniFile::ReadInteger(const AnsiString& section, const AnsiString& ident,
                                  int def) const {
    {
        // The inner block releases the mutex before the base class is called. The base may come
        // back through ReadString, and locking a std::mutex twice in one thread is not allowed.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Open(section, false)) {
            return def;
        }
        if (registry_->GetDataType(ident) == rdInteger) {
            return registry_->ReadInteger(ident);
        }
    }
    // A string holding a number reads as the ini file reads it.
    return TCustomIniFile::ReadInteger(section, ident, def);
}

void TRegistryIniFile::WriteInteger(const AnsiString& section, const AnsiString& ident, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Open(section, true)) {
        throw ERegistryException(
            AnsiString::Format("Failed to create key %s", PathOf(section).c_str()));
    }
    registry_->WriteInteger(ident, value);
}

void TRegistryIniFile::ReadSection(const AnsiString& section, TStrings* strings) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Open(section, false)) {
        // A missing section gives an empty list rather than leaving the caller's old entries in
        // it.
        strings->Clear();
        return;
    }
    registry_->GetValueNames(strings);
}

void TRegistryIniFile::ReadSections(TStrings* strings) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The file's own key takes the section's place as the open one, so the next call for a section
    // must open it again.
    open_ = false;
    if (!registry_->OpenKey(AnsiString("\\") + FileName(), false)) {
        strings->Clear();
        return;
    }
    registry_->GetKeyNames(strings);
}

bool TRegistryIniFile::ValueExists(const AnsiString& section, const AnsiString& ident) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Opened without creating, so that a question about a missing section adds nothing to the
    // store.
    return Open(section, false) && registry_->ValueExists(ident);
}

void TRegistryIniFile::EraseSection(const AnsiString& section) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closed first: a key cannot take values once it is gone.
    open_ = false;
    registry_->CloseKey();
    // This deletion is only queued, since the flush came before it. It reaches the file when
    // another section is opened, at UpdateFile or at destruction.
    registry_->DeleteKey(PathOf(section));
}

void TRegistryIniFile::DeleteKey(const AnsiString& section, const AnsiString& ident) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A section that does not exist has nothing to delete and is not created for it.
    if (Open(section, false)) {
        registry_->DeleteValue(ident);
    }
}

void TRegistryIniFile::UpdateFile() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before closing, so the cached section is given up even if the write raises. The
    // exception goes on to the caller.
    open_ = false;
    registry_->CloseKey();
}
