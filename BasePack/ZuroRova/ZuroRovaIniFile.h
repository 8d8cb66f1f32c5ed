#pragma once
// The grid file's own ini text: named sections of lines held in memory, read
// from a file or a caller's string list and written back the same way, with
// typed values stored as a three-digit hexadecimal kind and their text. It is
// made for one save or one load of a grid and touches the file only when it
// is created and in UpdateFile.

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Orders section and key names with ASCII letters folded to lower case, then
// byte by byte: the same order whatever the process locale.
int CompareIniNames(std::string_view a, std::string_view b);
bool SameIniName(std::string_view a, std::string_view b);
struct TZuroRovaIniNameLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
        return CompareIniNames(a, b) < 0;
    }
    bool operator()(const AnsiString& a, const AnsiString& b) const {
        return CompareIniNames(a.view(), b.view()) < 0;
    }
    bool operator()(const AnsiString& a, std::string_view b) const {
        return CompareIniNames(a.view(), b) < 0;
    }
    bool operator()(std::string_view a, const AnsiString& b) const {
        return CompareIniNames(a, b.view()) < 0;
    }
};

class TZuroRovaIniFile {
public:
    // One section: its lines exactly as read or written, in arrival order.
    // Lines are only ever appended; the key lookup relies on it.
    class TSection {
    public:
        explicit TSection(const AnsiString& name) : Name(name) {}
        const AnsiString Name;
        std::vector<AnsiString> Lines;
        // Index of the first line whose key (text before the first "=")
        // matches, -1 when none; a line without "=" has no key here.
        int IndexOfKey(std::string_view key) const;

    private:
        // Folded key to its first line, built on the first lookup and
        // extended over the lines added since.
        mutable std::unordered_map<std::string, int> keys_;
        mutable std::size_t indexed_ = 0;
    };

    // Reads the text at once unless clear; with clear and a list, empties
    // the list. EFOpenError when the file cannot be read; EStringListError
    // "List index out of bounds (0)" for a file without any line.
    TZuroRovaIniFile(const AnsiString& fileName, TStrings* strings, bool clear);
    ~TZuroRovaIniFile();
    TZuroRovaIniFile(const TZuroRovaIniFile&) = delete;
    TZuroRovaIniFile& operator=(const TZuroRovaIniFile&) = delete;

    const AnsiString& GetFileName() const { return fileName_; }
    TStrings* GetStrings() const { return strings_; }
    // The size of the text LoadValues read: the file's bytes, or the list's
    // lines each with its line break.
    int64_t SourceBytes() const { return sourceBytes_; }

    // The file when named and present, else the list, else nothing.
    void LoadValues();
    // Adds a section without looking for one of that name; answers its
    // lines.
    std::vector<AnsiString>& AddSection(const AnsiString& name);
    // Writes into the list when one is given, else into the file with the
    // UTF-8 byte-order mark in front (EFCreateError when it cannot be
    // written; EStringListError without any section).
    void UpdateFile();
    // Adds the text form after the lines the target holds.
    void WriteSections(TStrings* target) const;
    // The text form: each section's heading, its lines and an empty line,
    // every line ending in CR LF.
    AnsiString GetText() const;

    void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
    AnsiString ReadString(const AnsiString& section, const AnsiString& key,
                          const AnsiString& defaultValue) const;
    void WriteWideString(const AnsiString& section, const AnsiString& key, const WideString& value);
    WideString ReadWideString(const AnsiString& section, const AnsiString& key,
                              const WideString& defaultValue, bool utf8) const;
    void WriteInteger(const AnsiString& section, const AnsiString& key, int32_t value);
    int32_t ReadInteger(const AnsiString& section, const AnsiString& key,
                        int32_t defaultValue) const;
    void WriteBool(const AnsiString& section, const AnsiString& key, bool value);
    bool ReadBool(const AnsiString& section, const AnsiString& key, bool defaultValue) const;
    void WriteFloat(const AnsiString& section, const AnsiString& key, double value);
    double ReadFloat(const AnsiString& section, const AnsiString& key, double defaultValue) const;
    // Empty values, arrays and automation values write nothing.
    void WriteVariant(const AnsiString& section, const AnsiString& key, const Variant& value,
                      const AnsiString& exportTag);
    // A stored typed value back into a value. A kind that is not hexadecimal
    // or an error code that is not decimal raises EConvertError; with
    // locale-free numbers a payload that does not scan raises
    // EInvalidGridOperation "Assertion failure: ..."; without, a payload the
    // locale does not read back shows "Check your system locale:" and gives
    // the 8-bit text "?".
    static void ReadVariant(bool localeFreeNumbers, const AnsiString& valueText,
                            const AnsiString& exportTag, bool utf8Strings, Variant& value);
    // Clears the target and copies the section's lines into it.
    void ReadSectionValues(const AnsiString& section, TStrings* target) const;
    // Clears the target and adds the key of every line of the section.
    void ReadSection(const AnsiString& section, TStrings* target) const;
    bool ValueExists(const AnsiString& section, const AnsiString& key) const;
    // False for a missing section and for one without lines.
    bool SectionExists(const AnsiString& section) const;

    // The section's lines without copying them, null when it is missing
    // (of two of one name, the first read or written).
    const std::vector<AnsiString>* FindSection(const AnsiString& section) const;
    // Every section in sorted order.
    std::vector<const TSection*> GetSections() const;
    int SectionCount() const { return static_cast<int>(sections_.size()); }

    // The fixed number form: 23 characters, a blank or "-", one digit, ".",
    // fourteen digits, "E", the exponent's sign and four digits; "Nan",
    // "+Inf" and "-Inf" right-aligned.
    static AnsiString FormatFixedFloat(double value);
    static void AppendFixedFloat(std::string& out, double value);
    // The locale-free scanner: blanks, a sign, digits, "." and digits, "E"
    // with a sign and digits, then the end; also "Nan", "+Inf" and "-Inf"
    // after blanks. Answers 0 with the value, or the 1-based position of the
    // first character that does not fit with what the text before it gives.
    static int ScanFloat(std::string_view text, double& value);

private:
    TSection* Find(std::string_view section) const;
    // The text after the first "=" of the key's first line; none when the
    // section or the key is missing.
    std::optional<std::string_view> ValueText(const AnsiString& section,
                                              const AnsiString& key) const;
    TSection& FindOrAdd(const AnsiString& section);
    // One line of the text form; current is the section it goes to.
    void ParseLine(std::string_view line, TSection*& current);
    TSection& Add(const AnsiString& name);
    // Appends a written line, charging it to the save first.
    void AddLine(const AnsiString& section, AnsiString line);
    void WriteWideLine(const AnsiString& section, const AnsiString& key,
                       std::string_view asciiPrefix, const WideString& value);

    AnsiString fileName_;
    TStrings* strings_ = nullptr;
    int64_t sourceBytes_ = 0;
    // The bytes of the lines written, against the ceiling of the save they
    // belong to, taken at its first line.
    int64_t writtenBytes_ = 0;
    int64_t writeCeiling_ = 0;
    // Sorted by name; sections of one name keep their order of arrival.
    std::multimap<AnsiString, std::unique_ptr<TSection>, TZuroRovaIniNameLess> sections_;
    // The section last found, which the next write most often names again.
    mutable TSection* last_ = nullptr;
};
