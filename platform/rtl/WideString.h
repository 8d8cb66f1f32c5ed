#pragma once
// WideString: the class library's 16-bit string. It holds UTF-16 code units
// (char16_t; wchar_t is 32-bit here). A character above U+FFFF is a surrogate
// pair of two units. Embedded zero units are kept. Indexing is 1-based, as in
// the class library.
//
// Conversion to and from AnsiString uses Windows-1252, the code page of the
// system's 8-bit texts: every byte has a character (the five bytes that
// Windows-1252 leaves undefined map to the control characters of the same
// value, so that no byte is lost), and a character without a byte becomes "?".

#include "AnsiString.h"

#include <cstddef>
#include <string>
#include <string_view>

class WideString {
public:
    WideString() = default;
    WideString(const char16_t* s) : data_(s ? s : u"") {}
    WideString(const char16_t* s, std::size_t len)
        : data_(s ? std::u16string(s, len) : std::u16string()) {}
    WideString(const std::u16string& s) : data_(s) {}
    WideString(std::u16string&& s) : data_(std::move(s)) {}
    WideString(std::u16string_view s) : data_(s) {}
    explicit WideString(char16_t c) : data_(1, c) {}
    // 8-bit text through Windows-1252.
    WideString(const char* s);
    WideString(const AnsiString& s);

    // Never null; the units are followed by a zero unit.
    const char16_t* c_bstr() const { return data_.c_str(); }
    const char16_t* data() const { return data_.data(); }
    int Length() const { return static_cast<int>(data_.size()); }
    std::size_t size() const { return data_.size(); }
    bool IsEmpty() const { return data_.empty(); }
    void SetLength(int len) { data_.resize(len < 0 ? 0 : static_cast<std::size_t>(len)); }

    // 1-based unit access.
    char16_t operator[](int index) const { return data_[static_cast<std::size_t>(index - 1)]; }
    char16_t& operator[](int index) { return data_[static_cast<std::size_t>(index - 1)]; }

    // 1-based position of the first occurrence, 0 when absent (an empty needle is absent).
    int Pos(const WideString& sub) const;
    // Substring from the 1-based index, clamped to the string.
    WideString SubString(int index, int count) const;
    WideString& Delete(int index, int count);
    WideString& Insert(const WideString& str, int index);

    // Windows-1252 with "?" for characters it lacks.
    AnsiString ToAnsi() const;

    WideString& operator+=(const WideString& rhs) {
        data_ += rhs.data_;
        return *this;
    }
    WideString& operator+=(char16_t c) {
        data_ += c;
        return *this;
    }
    friend WideString operator+(const WideString& a, const WideString& b) {
        return WideString(a.data_ + b.data_);
    }
    friend bool operator==(const WideString& a, const WideString& b) { return a.data_ == b.data_; }
    // Ordered by unit value.
    friend auto operator<=>(const WideString& a, const WideString& b) {
        return a.data_.compare(b.data_) <=> 0;
    }

    const std::u16string& u16() const { return data_; }
    std::u16string& u16() { return data_; }
    std::u16string_view view() const { return data_; }

private:
    std::u16string data_;
};

// The character of one Windows-1252 byte.
char16_t AnsiCharToWide(unsigned char c);
// The Windows-1252 byte of one character; false when the code page lacks it.
bool WideCharToAnsi(char16_t c, char& out);

WideString AnsiToWide(const AnsiString& s);
// A surrogate pair counts as one character and becomes one "?".
AnsiString WideToAnsi(const WideString& s);
