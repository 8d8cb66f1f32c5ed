#pragma once
// The per-user registry of the class library, kept in a text file
// "registry" in ConfigDir() (see RegistryStore.h for its form). Only
// HKEY_CURRENT_USER exists. Key and value names compare without regard to
// ASCII case; names and values keep their bytes exactly.
//
// A TRegistry reads the file when it first needs it, and again when the
// file changed while this object had nothing to write. Changes are kept
// in memory and written when the key is closed (CloseKey, OpenKey of
// another key, destruction): under a lock file the file is read again, the
// changes are applied to what it holds now and the result replaces it in
// one rename. Two programs that write different keys therefore keep both,
// and a write that fails half-way leaves the old file. Between BeginUpdate
// and EndUpdate closing a key writes nothing: a writer of many keys pays
// one rewrite of the store, not one per key.
//
// A file over 16 MiB, or one that cannot be read, makes the store
// read-only: nothing is read from it, writes raise ERegistryException, and
// the file is never replaced.

#include "AnsiString.h"
#include "Classes.h"
#include "SysUtils.h"

#include <cstdint>
#include <memory>
#include <string>

class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

namespace registrystore {
struct Value;
}

struct HKEY__;
using HKEY = HKEY__*;
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));

// The kinds of value data.
enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class TRegistry {
public:
    TRegistry();
    // Writes what is still pending; a failure goes to standard error.
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // HKEY_CURRENT_USER; any other root holds no keys. Changing it closes
    // the current key.
    HKEY GetRootKey() const { return rootKey_; }
    void SetRootKey(HKEY root);
    // The open key's path without a leading "\"; empty when none is open.
    AnsiString GetCurrentPath() const;

    // Opens the key, creating it (and the keys above it) when asked to; the
    // previously open key is closed first. A path beginning with "\" starts
    // at the root, any other one at the open key. False when the key does
    // not exist and may not or cannot be created.
    bool OpenKey(const AnsiString& key, bool canCreate);
    // Writes pending changes; ERegistryException when they cannot be
    // written (they stay pending and are tried again). Inside an update the
    // key is closed and the changes wait for its end.
    void CloseKey();
    // Updates nest; the end of the outermost one writes what is pending, as
    // CloseKey does, and raises as it does.
    void BeginUpdate();
    void EndUpdate();
    bool KeyExists(const AnsiString& key);
    // Removes the key and every key below it; false when there is none.
    bool DeleteKey(const AnsiString& key);
    // Replaces the list's contents with the names of the keys directly
    // below the open key.
    void GetKeyNames(TStrings* strings);

    // The values of the open key (of the root when none is open).
    bool ValueExists(const AnsiString& name);
    // The value's size in bytes (a string counts its terminating NUL, a
    // dword 4); -1 when there is no such value.
    int GetDataSize(const AnsiString& name);
    // rdString, rdInteger (a dword) or rdBinary; rdUnknown when there is no
    // such value.
    TRegDataType GetDataType(const AnsiString& name);
    // Replaces the list's contents with the names of the values, in file
    // order.
    void GetValueNames(TStrings* strings);
    // False when there is no such value (or the store is read-only).
    bool DeleteValue(const AnsiString& name);
    // Reading a missing value or one of another type raises
    // ERegistryException; only ReadString answers "" for a missing value.
    int ReadInteger(const AnsiString& name);
    // A dword; any value but 0 is true.
    bool ReadBool(const AnsiString& name);
    AnsiString ReadString(const AnsiString& name);
    // Copies the bytes into the buffer and answers their count;
    // ERegistryException when they do not fit.
    int ReadBinaryData(const AnsiString& name, void* buffer, int bufferSize);
    void WriteInteger(const AnsiString& name, int value);
    // A dword 1 or 0.
    void WriteBool(const AnsiString& name, bool value);
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteBinaryData(const AnsiString& name, const void* buffer, int bufferSize);

private:
    struct Store;

    // The normalised path of a key argument.
    std::string Resolve(const AnsiString& key) const;
    // The store, read from the file when needed.
    Store& Loaded();
    // The open key's path, or null when another root was chosen.
    const std::string* ValuePath() const;
    // Stores a value in the open key; ERegistryException when it cannot.
    void Put(registrystore::Value value);

    HKEY rootKey_ = HKEY_CURRENT_USER;
    int updating_ = 0;
    bool open_ = false;
    std::string currentPath_;
    std::unique_ptr<Store> store_;
};
