#pragma once
// A growable 16-bit string buffer: values are built unit by unit without
// reallocating for every unit.

#include "platform/rtl/WideString.h"

#include <string>

class TStringBuffer {
public:
    explicit TStringBuffer(int capacity);

    // Stores one unit; the capacity grows by 1024 units when it is reached.
    void Cat(char16_t unit);
    void StrCat(const WideString& text);
    void StrCat(std::u16string_view text);
    void StrCat(const char16_t* text) { StrCat(std::u16string_view(text)); }
    // The units held.
    WideString DataString() const;
    std::u16string_view View() const { return std::u16string_view(storage_.data(), next_ - 1); }
    // Empties the buffer; the capacity stays.
    void Clear() { next_ = 1; }

    int Capacity() const { return static_cast<int>(storage_.size()); }
    int Length() const { return next_ - 1; }

private:
    std::u16string storage_;
    // 1-based position of the next unit.
    int next_ = 1;
};
