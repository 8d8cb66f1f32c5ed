#include "AnsiString.h"

#include "SysUtils.h"
#include "Utf8.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

bool IsTrimmed(unsigned char c) {
    return c <= 0x20;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Code points of the bytes 0x80..0x9F in Windows-1252. The five bytes the code
// page leaves undefined keep their own value, as C1 controls.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsStrictUtf8(std::string_view s, bool& hasHighByte) {
    hasHighByte = false;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        hasHighByte = true;
        char32_t cp = 0;
        const std::size_t length = Utf8Decode(p + i, n - i, cp);
        if (length == 0) {
            return false;
        }
        i += length;
    }
    return true;
}

// The C locale, made once and shared: a locale_t is safe to use from several
// threads at a time.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread to the C locale for the lifetime of the object;
// other threads and the process locale are untouched.
class ScopedCLocale {
public:
    ScopedCLocale() {
        const locale_t c = CLocale();
        previous_ = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    }
    ~ScopedCLocale() {
        if (previous_) {
            uselocale(previous_);
        }
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_;
};

std::string VFormatC(const char* format, va_list args) {
    if (!format) {
        return std::string();
    }
    ScopedCLocale cLocale;
    char small[256];
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(small, sizeof small, format, measure);
    va_end(measure);
    if (needed < 0) {
        return std::string();
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(needed));
    }
    std::string out(static_cast<std::size_t>(needed), '\0');
    va_list again;
    va_copy(again, args);
    std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

} // namespace

AnsiString::AnsiString(int value) : data_(Format("%d", value).data_) {}
AnsiString::AnsiString(unsigned int value) : data_(Format("%u", value).data_) {}
AnsiString::AnsiString(long long value) : data_(Format("%lld", value).data_) {}
AnsiString::AnsiString(double value) : data_(Format("%g", value).data_) {}

AnsiString AnsiString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AnsiString result = FormatV(format, args);
    va_end(args);
    return result;
}

AnsiString AnsiString::FormatV(const char* format, va_list args) {
    return AnsiString(VFormatC(format, args));
}

AnsiString& AnsiString::sprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    return *this;
}

AnsiString& AnsiString::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    return *this;
}

AnsiString& AnsiString::cat_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    cat_vprintf(format, args);
    va_end(args);
    return *this;
}

AnsiString& AnsiString::vprintf(const char* format, va_list args) {
    data_ = VFormatC(format, args);
    return *this;
}

AnsiString& AnsiString::cat_vprintf(const char* format, va_list args) {
    data_ += VFormatC(format, args);
    return *this;
}

AnsiString AnsiString::StringOfChar(char c, int count) {
    return AnsiString(std::string(count > 0 ? static_cast<std::size_t>(count) : 0, c));
}

int AnsiString::Pos(const AnsiString& sub) const {
    if (sub.data_.empty()) {
        return 0;
    }
    const std::size_t at = data_.find(sub.data_);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

AnsiString AnsiString::SubString(int index, int count) const {
    const long long len = static_cast<long long>(data_.size());
    long long start = index < 1 ? 0 : static_cast<long long>(index) - 1;
    if (count <= 0 || start >= len) {
        return AnsiString();
    }
    const long long n = std::min<long long>(count, len - start);
    return AnsiString(data_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(n)));
}

AnsiString& AnsiString::Delete(int index, int count) {
    const long long len = static_cast<long long>(data_.size());
    if (index < 1 || index > len || count <= 0) {
        return *this;
    }
    const long long start = static_cast<long long>(index) - 1;
    const long long n = std::min<long long>(count, len - start);
    data_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(n));
    return *this;
}

AnsiString& AnsiString::Insert(const AnsiString& str, int index) {
    const long long len = static_cast<long long>(data_.size());
    long long at = static_cast<long long>(index) - 1;
    at = std::clamp<long long>(at, 0, len);
    data_.insert(static_cast<std::size_t>(at), str.data_);
    return *this;
}

AnsiString AnsiString::Trim() const {
    return TrimLeft().TrimRight();
}

AnsiString AnsiString::TrimLeft() const {
    std::size_t i = 0;
    while (i < data_.size() && IsTrimmed(static_cast<unsigned char>(data_[i]))) {
        ++i;
    }
    return AnsiString(data_.substr(i));
}

AnsiString AnsiString::TrimRight() const {
    std::size_t n = data_.size();
    while (n > 0 && IsTrimmed(static_cast<unsigned char>(data_[n - 1]))) {
        --n;
    }
    return AnsiString(data_.substr(0, n));
}

AnsiString AnsiString::UpperCase() const {
    std::string s = data_;
    std::transform(s.begin(), s.end(), s.begin(), AsciiUpper);
    return AnsiString(std::move(s));
}

AnsiString AnsiString::LowerCase() const {
    std::string s = data_;
    std::transform(s.begin(), s.end(), s.begin(), AsciiLower);
    return AnsiString(std::move(s));
}

int AnsiString::LastDelimiter(const AnsiString& delimiters) const {
    if (delimiters.data_.empty()) {
        return 0;
    }
    const std::size_t at = data_.find_last_of(delimiters.data_);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

int AnsiString::ToInt() const {
    return StrToInt(*this);
}

int AnsiString::ToIntDef(int defaultValue) const {
    return StrToIntDef(*this, defaultValue);
}

double AnsiString::ToDouble() const {
    return StrToFloat(*this);
}

int AnsiString::CompareIC(const AnsiString& other) const {
    const std::size_t n = std::min(data_.size(), other.data_.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char a = static_cast<unsigned char>(AsciiLower(data_[i]));
        const unsigned char b = static_cast<unsigned char>(AsciiLower(other.data_[i]));
        if (a != b) {
            return a < b ? -1 : 1;
        }
    }
    if (data_.size() == other.data_.size()) {
        return 0;
    }
    return data_.size() < other.data_.size() ? -1 : 1;
}

std::string AnsiString::ToDisplayUtf8() const {
    std::string_view text(data_);
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    bool hasHighByte = false;
    if (IsStrictUtf8(text, hasHighByte)) {
        // Pure ASCII reads the same in both encodings.
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else if (c < 0xA0) {
            Utf8Append(out, kCp1252High[c - 0x80]);
        } else {
            Utf8Append(out, c);
        }
    }
    return out;
}
