// The grid file's ini text.

#include "ZuroRovaIniFile.h"

#include "ZuroRovaValues.h"
#include "ZuroRova_p.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

const char kByteOrderMark[] = "\xEF\xBB\xBF";

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string FoldedKey(std::string_view key) {
    std::string folded(key);
    for (char& c : folded) {
        c = FoldAscii(c);
    }
    return folded;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            return false;
        }
    }
    return true;
}

bool SameAsciiText(std::string_view a, std::string_view b) {
    return SameIniName(a, b);
}

// The value of a decimal text the scanner accepted, in the C locale whatever
// the process's locale is.
double DecimalValue(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // Beyond the range of a double: the C library's answer, infinite or
        // zero with its sign.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        const std::string copy(text);
        return c ? strtod_l(copy.c_str(), nullptr, c) : 0.0;
    }
    return error == std::errc() ? value : 0.0;
}

[[noreturn]] void NotAnInteger(std::string_view text) {
    throw EConvertError(AnsiString::Format("'%.*s' is not a valid integer value",
                                           static_cast<int>(text.size()), text.data()));
}

} // namespace

// ---------------------------------------------------------------------------
// Names

int CompareIniNames(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto y = static_cast<unsigned char>(FoldAscii(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool SameIniName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

int TZuroRovaIniFile::TSection::IndexOfKey(std::string_view key) const {
    // Lines only ever arrive at the end: index those not seen yet.
    for (; indexed_ < Lines.size(); ++indexed_) {
        const std::string_view line = Lines[indexed_].view();
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            keys_.emplace(FoldedKey(line.substr(0, equals)), static_cast<int>(indexed_));
        }
    }
    const auto found = keys_.find(FoldedKey(key));
    return found == keys_.end() ? -1 : found->second;
}

// ---------------------------------------------------------------------------
// Life, reading and writing the text

TZuroRovaIniFile::TZuroRovaIniFile(const AnsiString& fileName, TStrings* strings, bool clear)
    : fileName_(fileName), strings_(strings) {
    if (clear) {
        if (strings_ != nullptr) {
            strings_->Clear();
        }
    } else {
        LoadValues();
    }
}

TZuroRovaIniFile::~TZuroRovaIniFile() = default;

void TZuroRovaIniFile::LoadValues() {
    if (!fileName_.IsEmpty() && FileExists(fileName_)) {
        std::string bytes;
        {
            TFileStream file(fileName_, fmOpenRead | fmShareDenyWrite);
            const int64_t size = file.GetSize();
            if (size > std::numeric_limits<int>::max()) {
                throw EReadError("Stream read error");
            }
            bytes.resize(static_cast<std::size_t>(size));
            sourceBytes_ = size;
            if (size > 0) {
                file.ReadBuffer(bytes.data(), static_cast<int>(size));
            }
        }
        // The lines as the class library's string list splits them: CR LF,
        // CR or LF ends a line, and a final line break adds no empty line.
        if (bytes.empty()) {
            throw EStringListError("List index out of bounds (0)");
        }
        std::string_view rest(bytes);
        if (rest.substr(0, 3) == kByteOrderMark) {
            rest.remove_prefix(3);
        }
        TSection* current = nullptr;
        while (!rest.empty()) {
            const std::size_t end = rest.find_first_of("\r\n");
            if (end == std::string_view::npos) {
                ParseLine(rest, current);
                break;
            }
            ParseLine(rest.substr(0, end), current);
            const std::size_t next =
                (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n') ? end + 2
                                                                                      : end + 1;
            rest.remove_prefix(next);
        }
    } else if (strings_ != nullptr) {
        TSection* current = nullptr;
        const int count = strings_->Count();
        for (int i = 0; i < count; ++i) {
            const std::string_view line = strings_->Get(i).view();
            sourceBytes_ += static_cast<int64_t>(line.size()) + 2;
            ParseLine(line, current);
        }
    }
}

void TZuroRovaIniFile::ParseLine(std::string_view line, TSection*& current) {
    if (line.empty() || line.front() == ';') {
        return;
    }
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
        current = &Add(AnsiString(line.substr(1, line.size() - 2)));
        return;
    }
    if (current != nullptr) {
        current->Lines.emplace_back(line);
    }
}

TZuroRovaIniFile::TSection& TZuroRovaIniFile::Add(const AnsiString& name) {
    // A multimap places a name equal to others after them, so the first of
    // a name stays the one a lookup finds.
    auto it = sections_.emplace(name, std::make_unique<TSection>(name));
    return *it->second;
}

std::vector<AnsiString>& TZuroRovaIniFile::AddSection(const AnsiString& name) {
    return Add(name).Lines;
}

TZuroRovaIniFile::TSection* TZuroRovaIniFile::Find(std::string_view section) const {
    if (last_ != nullptr && SameIniName(last_->Name.view(), section)) {
        return last_;
    }
    const auto it = sections_.lower_bound(section);
    if (it == sections_.end() || !SameIniName(it->first.view(), section)) {
        return nullptr;
    }
    last_ = it->second.get();
    return last_;
}

TZuroRovaIniFile::TSection& TZuroRovaIniFile::FindOrAdd(const AnsiString& section) {
    TSection* found = Find(section.view());
    if (found == nullptr) {
        found = &Add(section);
        last_ = found;
    }
    return *found;
}

const std::vector<AnsiString>* TZuroRovaIniFile::FindSection(const AnsiString& section) const {
    const TSection* found = Find(section.view());
    return found ? &found->Lines : nullptr;
}

std::vector<const TZuroRovaIniFile::TSection*> TZuroRovaIniFile::GetSections() const {
    std::vector<const TSection*> all;
    all.reserve(sections_.size());
    for (const auto& entry : sections_) {
        all.push_back(entry.second.get());
    }
    return all;
}

AnsiString TZuroRovaIniFile::GetText() const {
    std::size_t size = 0;
    for (const auto& entry : sections_) {
        size += entry.first.size() + 6;
        for (const AnsiString& line : entry.second->Lines) {
            size += line.size() + 2;
        }
    }
    std::string text;
    text.reserve(size);
    for (const auto& entry : sections_) {
        text += '[';
        text += entry.first.view();
        text += "]\r\n";
        for (const AnsiString& line : entry.second->Lines) {
            text += line.view();
            text += "\r\n";
        }
        text += "\r\n";
    }
    return AnsiString(std::move(text));
}

void TZuroRovaIniFile::WriteSections(TStrings* target) const {
    TStringsUpdate update(target);
    for (const auto& entry : sections_) {
        target->Add("[" + entry.first + "]");
        for (const AnsiString& line : entry.second->Lines) {
            target->Add(line);
        }
        target->Add(AnsiString());
    }
}

void TZuroRovaIniFile::UpdateFile() {
    if (strings_ != nullptr) {
        WriteSections(strings_);
        return;
    }
    // The mark goes in front of the first line; without one there is none
    // to put it before.
    if (sections_.empty()) {
        throw EStringListError("List index out of bounds (0)");
    }
    std::string bytes(kByteOrderMark);
    bytes += GetText().view();
    ReplaceFileContents(fileName_, bytes);
}

// ---------------------------------------------------------------------------
// Keys

void TZuroRovaIniFile::AddLine(const AnsiString& section, AnsiString line) {
    // The lines are held until the whole text is made of them, for a file
    // once more with its mark in front: about three times what they take.
    // A grid's cells may show one text a thousand times and write it each
    // time, so a save is charged as its lines come.
    if (writeCeiling_ == 0) {
        writeCeiling_ = LoadMemoryCeiling();
    }
    writtenBytes_ += static_cast<int64_t>(line.size()) + 2;
    zurorova_detail::CheckSaveMemory("The grid's file", writtenBytes_ * 3, writeCeiling_);
    FindOrAdd(section).Lines.emplace_back(std::move(line));
}

void TZuroRovaIniFile::WriteString(const AnsiString& section, const AnsiString& key,
                                   const AnsiString& value) {
    std::string line;
    line.reserve(key.size() + 1 + value.size());
    line += key.view();
    line += '=';
    line += value.view();
    AddLine(section, AnsiString(std::move(line)));
}

std::optional<std::string_view> TZuroRovaIniFile::ValueText(const AnsiString& section,
                                                            const AnsiString& key) const {
    const TSection* found = Find(section.view());
    if (found == nullptr) {
        return std::nullopt;
    }
    const int index = found->IndexOfKey(key.view());
    if (index < 0) {
        return std::nullopt;
    }
    const std::string_view line = found->Lines[static_cast<std::size_t>(index)].view();
    return line.substr(line.find('=') + 1);
}

AnsiString TZuroRovaIniFile::ReadString(const AnsiString& section, const AnsiString& key,
                                        const AnsiString& defaultValue) const {
    const std::optional<std::string_view> value = ValueText(section, key);
    return value ? AnsiString(*value) : defaultValue;
}

void TZuroRovaIniFile::WriteWideString(const AnsiString& section, const AnsiString& key,
                                       const WideString& value) {
    WriteWideLine(section, key, {}, value);
}

void TZuroRovaIniFile::WriteWideLine(const AnsiString& section, const AnsiString& key,
                                     std::string_view asciiPrefix, const WideString& value) {
    // The whole line is coded as UTF-8; a key in ASCII codes as itself.
    if (IsAscii(key.view())) {
        const AnsiString coded = Utf8EncodeWide(value);
        std::string line;
        line.reserve(key.size() + 1 + asciiPrefix.size() + coded.size());
        line += key.view();
        line += '=';
        line += asciiPrefix;
        line += coded.view();
        AddLine(section, AnsiString(std::move(line)));
        return;
    }
    AddLine(section,
            Utf8EncodeWide(AnsiToWide(key) + u"=" + AnsiToWide(AnsiString(asciiPrefix)) + value));
}

WideString TZuroRovaIniFile::ReadWideString(const AnsiString& section, const AnsiString& key,
                                            const WideString& defaultValue, bool utf8) const {
    const std::optional<std::string_view> text = ValueText(section, key);
    if (!text) {
        return defaultValue;
    }
    const AnsiString value(*text);
    return utf8 ? Utf8DecodeWide(value) : AnsiToWide(value);
}

void TZuroRovaIniFile::WriteInteger(const AnsiString& section, const AnsiString& key,
                                    int32_t value) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    WriteString(section, key, AnsiString(std::string_view(digits, result.ptr - digits)));
}

int32_t TZuroRovaIniFile::ReadInteger(const AnsiString& section, const AnsiString& key,
                                      int32_t defaultValue) const {
    return StrToIntDef(ReadString(section, key, AnsiString()), defaultValue);
}

void TZuroRovaIniFile::WriteBool(const AnsiString& section, const AnsiString& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

bool TZuroRovaIniFile::ReadBool(const AnsiString& section, const AnsiString& key,
                                bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TZuroRovaIniFile::WriteFloat(const AnsiString& section, const AnsiString& key, double value) {
    WriteString(section, key, FormatFixedFloat(value));
}

double TZuroRovaIniFile::ReadFloat(const AnsiString& section, const AnsiString& key,
                                   double defaultValue) const {
    AnsiString text = ReadString(section, key, AnsiString());
    if (text.IsEmpty()) {
        return defaultValue;
    }
    double value = 0.0;
    const int failedAt = ScanFloat(text.view(), value);
    if (failedAt == 0) {
        return value;
    }
    // A decimal comma of another writer: one character becomes a point and
    // the text is scanned again, whatever that gives.
    if (failedAt <= text.Length()) {
        text[failedAt] = '.';
    }
    ScanFloat(text.view(), value);
    return value;
}

void TZuroRovaIniFile::ReadSectionValues(const AnsiString& section, TStrings* target) const {
    TStringsUpdate update(target);
    target->Clear();
    if (const TSection* found = Find(section.view())) {
        for (const AnsiString& line : found->Lines) {
            target->Add(line);
        }
    }
}

void TZuroRovaIniFile::ReadSection(const AnsiString& section, TStrings* target) const {
    TStringsUpdate update(target);
    target->Clear();
    if (const TSection* found = Find(section.view())) {
        for (const AnsiString& line : found->Lines) {
            const std::size_t equals = line.view().find('=');
            target->Add(equals == std::string_view::npos
                            ? AnsiString()
                            : AnsiString(line.view().substr(0, equals)));
        }
    }
}

bool TZuroRovaIniFile::ValueExists(const AnsiString& section, const AnsiString& key) const {
    const TSection* found = Find(section.view());
    if (found == nullptr) {
        return false;
    }
    if (key.IsEmpty()) {
        // A line without "=" has the empty key too.
        for (const AnsiString& line : found->Lines) {
            const std::size_t equals = line.view().find('=');
            if (equals == std::string_view::npos || equals == 0) {
                return true;
            }
        }
        return false;
    }
    return found->IndexOfKey(key.view()) >= 0;
}

bool TZuroRovaIniFile::SectionExists(const AnsiString& section) const {
    const TSection* found = Find(section.view());
    return found != nullptr && !found->Lines.empty();
}

// ---------------------------------------------------------------------------
// Numbers

void TZuroRovaIniFile::AppendFixedFloat(std::string& out, double value) {
    if (!std::isfinite(value)) {
        const char* word = std::isnan(value) ? "Nan" : (value > 0 ? "+Inf" : "-Inf");
        const std::size_t length = std::char_traits<char>::length(word);
        out.append(23 - length, ' ');
        out += word;
        return;
    }
    // "d.ddddddddddddddde+xx": fifteen significant digits, correctly
    // rounded and in the C locale.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, std::fabs(value),
                                      std::chars_format::scientific, 14);
    const std::string_view text(digits, static_cast<std::size_t>(result.ptr - digits));
    const std::size_t e = text.find('e');
    out += value < 0 ? '-' : ' ';
    out += text.substr(0, e);
    out += 'E';
    out += text[e + 1];
    const std::string_view exponent = text.substr(e + 2);
    out.append(exponent.size() < 4 ? 4 - exponent.size() : 0, '0');
    out += exponent;
}

AnsiString TZuroRovaIniFile::FormatFixedFloat(double value) {
    std::string out;
    out.reserve(23);
    AppendFixedFloat(out, value);
    return AnsiString(std::move(out));
}

int TZuroRovaIniFile::ScanFloat(std::string_view text, double& value) {
    value = 0.0;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') {
        ++i;
    }
    // What the writer makes of values that are not finite.
    const std::string_view word = text.substr(i);
    if (SameAsciiText(word, "Nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return 0;
    }
    if (SameAsciiText(word, "+Inf")) {
        value = std::numeric_limits<double>::infinity();
        return 0;
    }
    if (SameAsciiText(word, "-Inf")) {
        value = -std::numeric_limits<double>::infinity();
        return 0;
    }
    const std::size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return static_cast<int>(i) + 1;
    }
    const std::size_t mantissaEnd = i;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < n && IsDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            value = DecimalValue(text.substr(start, mantissaEnd - start));
            return static_cast<int>(i) + 1;
        }
    }
    if (i != n) {
        // What the text gives up to the first character that does not fit.
        value = DecimalValue(text.substr(start, (i > mantissaEnd ? i : mantissaEnd) - start));
        return static_cast<int>(i) + 1;
    }
    value = DecimalValue(text.substr(start));
    return 0;
}

// ---------------------------------------------------------------------------
// Typed values

void TZuroRovaIniFile::WriteVariant(const AnsiString& section, const AnsiString& key,
                                    const Variant& value, const AnsiString& exportTag) {
    const TVarType kind = value.VType();
    // Nothing that could not be read back: no value, arrays, automation
    // objects.
    if (kind == varEmpty || (kind & varArray) != 0 || kind == varDispatch || kind == 0x000D) {
        return;
    }
    if (kind == varNull) {
        WriteString(section, key, "001");
        return;
    }
    if (kind == varError) {
        WriteString(section, key, "00A" + AnsiString(static_cast<int>(value.ErrorCode())));
        return;
    }
    if (kind == varOleStr || kind == varString) {
        // Read in place where there is no line break to replace: a text
        // shared by many cells is written by each of them.
        const std::string_view prefix = kind == varOleStr ? "008" : "100";
        if (kind == varOleStr &&
            value.OleText().view().find(u"\r\n") == std::u16string_view::npos) {
            WriteWideLine(section, key, prefix, value.OleText());
        } else {
            WriteWideLine(
                section, key, prefix,
                ReplaceWide(value.TextValue(), u"\r\n", AnsiToWide(exportTag), rfReplaceAll));
        }
        return;
    }
    char code[8];
    std::snprintf(code, sizeof code, "%03X", static_cast<unsigned>(kind & 0xFFF));
    std::string payload(code);
    AppendFixedFloat(payload, value.AsDouble());
    WriteString(section, key, AnsiString(std::move(payload)));
}

void TZuroRovaIniFile::ReadVariant(bool localeFreeNumbers, const AnsiString& valueText,
                                   const AnsiString& exportTag, bool utf8Strings, Variant& value) {
    const std::string_view text = valueText.view();
    const std::string_view kindText = text.substr(0, 3);
    unsigned kindNumber = 0;
    const auto parsed =
        std::from_chars(kindText.data(), kindText.data() + kindText.size(), kindNumber, 16);
    if (kindText.empty() || parsed.ec != std::errc() ||
        parsed.ptr != kindText.data() + kindText.size()) {
        NotAnInteger("$" + std::string(kindText));
    }
    const auto kind = static_cast<TVarType>(kindNumber);
    const std::string_view payload = text.size() > 3 ? text.substr(3) : std::string_view();
    const auto decode = [&] {
        const AnsiString bytes(payload);
        return utf8Strings ? Utf8DecodeWide(bytes) : AnsiToWide(bytes);
    };

    if (kind == varNull) {
        value = Variant::Null();
        return;
    }
    if (kind == varOleStr || kind == varString) {
        WideString wide = decode();
        if (!exportTag.IsEmpty()) {
            wide = ReplaceWide(wide, AnsiToWide(exportTag), u"\r\n", rfReplaceAll);
        }
        value = Variant(wide);
        return;
    }
    if (kind == varError) {
        int code = 0;
        if (!TryStrToInt(AnsiString(payload), code)) {
            NotAnInteger(payload);
        }
        MakeErrorValue(code, value);
        return;
    }
    if (localeFreeNumbers) {
        double number = 0.0;
        if (ScanFloat(payload, number) != 0) {
            zurorova_detail::AssertionFailure("ZuroRovaIniFile.cpp, ReadVariant");
        }
        Variant converted;
        if (!TryChangeVarType(converted, Variant(number), kind)) {
            RaiseVarConversionError(varDouble, kind);
        }
        value = converted;
        return;
    }
    // Older writers wrote numbers in their user's locale: read them in this
    // user's, and say so when that does not give the same text back.
    const WideString decoded = decode();
    Variant converted;
    if (!TryChangeVarType(converted, Variant(decoded), kind)) {
        const AnsiString message = AnsiString::Format(
            "Could not convert variant of type (OleStr) into type (%s)", VarTypeName(kind));
        ShowMessage("Check your system locale:\r\n" + message + "\r\n\"" + AnsiString(payload) +
                    "\"");
        value = Variant(AnsiString("?"));
        return;
    }
    Variant back;
    const WideString backText =
        TryChangeVarType(back, converted, varOleStr) ? back.TextValue() : WideString();
    if (!(backText == decoded)) {
        ShowMessage("Check your system locale:\r\n\"" + decoded.ToAnsi() + "\" <> \"" +
                    backText.ToAnsi() + "\"");
        value = Variant(AnsiString("?"));
        return;
    }
    value = converted;
}
