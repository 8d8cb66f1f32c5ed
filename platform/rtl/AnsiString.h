#pragma once
// AnsiString: the class library's 8-bit string. It holds bytes: texts of the
// data model are Windows-1252, file paths are the file system's bytes. Embedded
// NUL bytes are kept; comparison is bytewise. Indexing is 1-based, as in the
// class library.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

class AnsiString {
public:
    AnsiString() = default;
    AnsiString(const char* s) : data_(s ? s : "") {}
    AnsiString(const char* s, std::size_t len) : data_(s ? std::string(s, len) : std::string()) {}
    AnsiString(const std::string& s) : data_(s) {}
    AnsiString(std::string&& s) : data_(std::move(s)) {}
    AnsiString(std::string_view s) : data_(s) {}
    explicit AnsiString(char c) : data_(1, c) {}
    explicit AnsiString(int value);
    explicit AnsiString(unsigned int value);
    explicit AnsiString(long long value);
    // "%g" of the C library with a full stop, on any thread.
    explicit AnsiString(double value);

    // printf-style formatting with the C locale (full stop as decimal point).
    static AnsiString Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static AnsiString FormatV(const char* format, va_list args);
    AnsiString& sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    AnsiString& printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    AnsiString& cat_printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    AnsiString& vprintf(const char* format, va_list args);
    AnsiString& cat_vprintf(const char* format, va_list args);
    static AnsiString StringOfChar(char c, int count);

    // Never null; the bytes are followed by a NUL.
    const char* c_str() const { return data_.c_str(); }
    const char* data() const { return data_.data(); }
    char* begin_mutable() { return data_.data(); }
    int Length() const { return static_cast<int>(data_.size()); }
    std::size_t size() const { return data_.size(); }
    bool IsEmpty() const { return data_.empty(); }
    void SetLength(int len) { data_.resize(len < 0 ? 0 : static_cast<std::size_t>(len)); }

    // 1-based character access.
    char operator[](int index) const { return data_[static_cast<std::size_t>(index - 1)]; }
    char& operator[](int index) { return data_[static_cast<std::size_t>(index - 1)]; }

    // 1-based position of the first occurrence, 0 when absent (an empty needle is absent).
    int Pos(const AnsiString& sub) const;
    // Substring from the 1-based index, clamped to the string.
    AnsiString SubString(int index, int count) const;
    AnsiString& Delete(int index, int count);
    AnsiString& Insert(const AnsiString& str, int index);
    AnsiString Trim() const;
    AnsiString TrimLeft() const;
    AnsiString TrimRight() const;
    // ASCII letters only; bytes above 0x7F are left as they are.
    AnsiString UpperCase() const;
    AnsiString LowerCase() const;
    // 1-based index of the last byte that is one of the delimiters, 0 when none.
    int LastDelimiter(const AnsiString& delimiters) const;

    // Conversions with the class library's rules (see SysUtils.h); raise EConvertError.
    int ToInt() const;
    int ToIntDef(int defaultValue) const;
    double ToDouble() const;

    AnsiString& operator+=(const AnsiString& rhs) {
        data_ += rhs.data_;
        return *this;
    }
    AnsiString& operator+=(const char* rhs) {
        data_ += (rhs ? rhs : "");
        return *this;
    }
    AnsiString& operator+=(char c) {
        data_ += c;
        return *this;
    }
    friend AnsiString operator+(const AnsiString& a, const AnsiString& b) {
        return AnsiString(a.data_ + b.data_);
    }
    friend AnsiString operator+(const AnsiString& a, const char* b) {
        return AnsiString(a.data_ + (b ? b : ""));
    }
    friend AnsiString operator+(const char* a, const AnsiString& b) {
        return AnsiString((a ? a : "") + b.data_);
    }

    friend bool operator==(const AnsiString& a, const AnsiString& b) { return a.data_ == b.data_; }
    friend bool operator==(const AnsiString& a, const char* b) { return a.data_ == (b ? b : ""); }
    // Bytewise (unsigned) ordering.
    friend auto operator<=>(const AnsiString& a, const AnsiString& b) {
        return a.data_.compare(b.data_) <=> 0;
    }
    // Bytewise three-way compare: negative, zero or positive.
    int Compare(const AnsiString& other) const { return data_.compare(other.data_); }
    // ASCII case-insensitive compare.
    int CompareIC(const AnsiString& other) const;

    const std::string& std_str() const { return data_; }
    std::string_view view() const { return data_; }

    // Text for the display edge: valid UTF-8 with a byte above 0x7F shows as
    // UTF-8, anything else as Windows-1252; both cut at the first NUL.
    std::string ToDisplayUtf8() const;

private:
    std::string data_;
};
