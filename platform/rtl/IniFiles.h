#pragma once
// Ini files: "[Section]" lines followed by "Key=Value" lines.
//
// Section and key names are compared without regard to ASCII case; values
// are the file's bytes, unconverted. Reading accepts CR LF, LF or CR line
// ends and a leading UTF-8 byte-order mark; blanks around a line, a key and a
// value are dropped; empty lines, lines beginning with ';' and lines before
// the first section or without '=' are ignored. When a section or key occurs
// twice, the first one counts and later keys of that name are dropped.
// Writing produces CR LF lines, the sections in the order they were first
// seen or added, a blank line between sections. Comments are not kept.
//
// Entries the syntax cannot hold (a CR or LF in a section name, key or
// value; a key that is empty, holds '=' or begins with '[' or ';') stay
// readable in memory but are left out of the file, so that one bad name
// cannot corrupt the lines around it.
//
// Numbers in values are plain ASCII in the C convention, whatever the user's
// locale.

#include "AnsiString.h"
#include "Classes.h"

#include <memory>
#include <mutex>

class TCustomIniFile {
public:
    explicit TCustomIniFile(const AnsiString& fileName) : fileName_(fileName) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const AnsiString& FileName() const { return fileName_; }

    // The value, or def when the key is absent (an empty value is "").
    virtual AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                                  const AnsiString& def) const = 0;
    virtual void WriteString(const AnsiString& section, const AnsiString& ident,
                             const AnsiString& value) = 0;
    // Decimal with an optional sign, or "0x" followed by up to 32 bits of
    // hexadecimal (0xFFFFFFFF is -1); def when absent, not a number or out of
    // the 32-bit range. A store with integers of its own keeps them so.
    virtual int ReadInteger(const AnsiString& section, const AnsiString& ident, int def) const;
    virtual void WriteInteger(const AnsiString& section, const AnsiString& ident, int value);
    // An integer value: 0 is false, any other true; def otherwise.
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool def) const;
    // "1" or "0" (an integer 1 or 0 in a store with integers of its own).
    virtual void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    // A decimal number with a full stop; def when absent or not a number.
    double ReadFloat(const AnsiString& section, const AnsiString& ident, double def) const;

    // Replaces the list's contents with the section's key names, in file order.
    virtual void ReadSection(const AnsiString& section, TStrings* strings) const = 0;
    // Replaces the list's contents with the section names, in file order.
    virtual void ReadSections(TStrings* strings) const = 0;
    // True when the section holds at least one key.
    bool SectionExists(const AnsiString& section) const;
    virtual bool ValueExists(const AnsiString& section, const AnsiString& ident) const;
    virtual void EraseSection(const AnsiString& section) = 0;
    virtual void DeleteKey(const AnsiString& section, const AnsiString& ident) = 0;
    // Writes pending changes to the file; EFCreateError when it cannot be
    // written.
    virtual void UpdateFile() = 0;

private:
    AnsiString fileName_;
};

namespace inistore {
class Store;
}

class TRegistry;

// The whole file held in memory: read once by the constructor (a missing or
// unreadable file reads as empty), written back only by UpdateFile.
class TMemIniFile : public TCustomIniFile {
public:
    explicit TMemIniFile(const AnsiString& fileName);
    ~TMemIniFile() override;

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& def) const override;
    void WriteString(const AnsiString& section, const AnsiString& ident,
                     const AnsiString& value) override;
    void WriteInteger(const AnsiString& section, const AnsiString& ident, int value) override;
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value) override;
    void ReadSection(const AnsiString& section, TStrings* strings) const override;
    void ReadSections(TStrings* strings) const override;
    bool ValueExists(const AnsiString& section, const AnsiString& ident) const override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    void UpdateFile() override;

    // Erases every section whose name begins with the prefix, compared with
    // its case (unlike the names of single sections): as ReadSections and an
    // EraseSection of each such name, without them.
    void EraseSectionsStartingWith(const AnsiString& prefix);
    // The file's lines as UpdateFile writes them.
    void GetStrings(TStrings* strings) const;
    // Replaces the contents with the ini text of the lines.
    void SetStrings(const TStrings* strings);
    void Clear();

private:
    std::unique_ptr<inistore::Store> store_;
};

// The file itself: every read answers what the file holds now, every change
// is written to it at once (EFCreateError when it cannot be), so that a
// change is seen by a later read, by another TIniFile on the file and by
// other programs, and theirs by this one.
//
// The file's parse is kept with the file's identity (device, inode, size,
// modification and change times) and read again only when these differ. A
// change within the file system's timestamp granularity of the moment the
// parse was taken cannot be told from the identity alone, so until the file
// has been seen unchanged for longer than that, a read compares the file's
// bytes with the parse's before trusting it.
class TIniFile : public TCustomIniFile {
public:
    explicit TIniFile(const AnsiString& fileName);
    ~TIniFile() override;

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& def) const override;
    void WriteString(const AnsiString& section, const AnsiString& ident,
                     const AnsiString& value) override;
    void ReadSection(const AnsiString& section, TStrings* strings) const override;
    void ReadSections(TStrings* strings) const override;
    bool ValueExists(const AnsiString& section, const AnsiString& ident) const override;
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    // Nothing is pending: each change is already in the file.
    void UpdateFile() override {}

private:
    struct Cache;

    // The parse of the file as it is now; the caller holds mutex_.
    inistore::Store& Current() const;
    // Writes the changed parse to the file and keeps what was written.
    void Commit(inistore::Store& changed);

    // Reads may come from several threads, as each used to read the file on
    // its own.
    mutable std::mutex mutex_;
    mutable std::unique_ptr<Cache> cache_;
};

// The ini interface over the per-user registry (Registry.h): the file name
// is a key path under HKEY_CURRENT_USER, each section a key below it and
// each ident a value of that key. Integers and booleans are dword values,
// strings string values; ReadInteger also reads a string holding a number,
// and ReadString answers a dword's decimal number (a binary value reads as
// absent). A read of a key or value that does not exist creates nothing.
// Changes are seen at once by this object's reads and reach the store when
// another section is used, on UpdateFile and on destruction;
// ERegistryException when the store cannot take them.
class TRegistryIniFile : public TCustomIniFile {
public:
    explicit TRegistryIniFile(const AnsiString& fileName);
    // Writes what is still pending; a failure goes to standard error.
    ~TRegistryIniFile() override;

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident,
                          const AnsiString& def) const override;
    void WriteString(const AnsiString& section, const AnsiString& ident,
                     const AnsiString& value) override;
    int ReadInteger(const AnsiString& section, const AnsiString& ident, int def) const override;
    void WriteInteger(const AnsiString& section, const AnsiString& ident, int value) override;
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value) override {
        WriteInteger(section, ident, value ? 1 : 0);
    }
    // The section's value names, in the store's order.
    void ReadSection(const AnsiString& section, TStrings* strings) const override;
    // The keys directly below the file's key.
    void ReadSections(TStrings* strings) const override;
    bool ValueExists(const AnsiString& section, const AnsiString& ident) const override;
    // Removes the section's key and everything below it.
    void EraseSection(const AnsiString& section) override;
    void DeleteKey(const AnsiString& section, const AnsiString& ident) override;
    void UpdateFile() override;

    // The registry object it works through.
    TRegistry* RegIniFile() const { return registry_.get(); }

private:
    // The section's key path from the root.
    AnsiString PathOf(const AnsiString& section) const;
    // Opens the section's key (created when asked to); false when it does
    // not exist. The caller holds mutex_.
    bool Open(const AnsiString& section, bool create) const;

    mutable std::mutex mutex_;
    std::unique_ptr<TRegistry> registry_;
    // The section whose key is open, while one is.
    mutable bool open_ = false;
    mutable AnsiString openSection_;
};
