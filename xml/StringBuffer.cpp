/*
 * Appends units at next_ and enlarges the storage in fixed steps. The storage may be longer than
 * the text, so only the next_ - 1 units before next_ count as content.
 */
#include "StringBuffer.h"

#include <cstdint>
#include <stdexcept>

namespace {
constexpr int kGrowth = 1024;
}

TStringBuffer::TStringBuffer(int capacity)
    : storage_(static_cast<std::size_t>(capacity > 0 ? capacity : 1), u'\0') {}

void TStringBuffer::Cat(char16_t unit) {
    // Needed for a buffer of capacity 1: its first unit moves next_ from 1 to 2, past the equality
    // test below.
    if (next_ > Capacity())
        storage_.resize(storage_.size() + kGrowth);
    storage_[static_cast<std::size_t>(next_ - 1)] = unit;
    ++next_;
    if (next_ == Capacity())
        storage_.resize(storage_.size() + kGrowth);
}

void TStringBuffer::StrCat(const WideString& text) {
    StrCat(text.view());
}

void TStringBuffer::StrCat(std::u16string_view text) {
    if (text.empty())
        return;
    // Whole runs are copied at once; the capacity still grows in steps of
    // 1024 units.
    std::size_t needed = static_cast<std::size_t>(next_ - 1) + text.size() + 1;
    if (needed > storage_.size()) {
        // Rounds up to whole steps: an empty buffer of 50 taking 1100 units needs 1101, so two
        // steps make it 2098.
        std::size_t steps = (needed - storage_.size() + kGrowth - 1) / kGrowth;
        if (storage_.size() + steps * kGrowth > static_cast<std::size_t>(INT32_MAX))
            throw std::length_error("string buffer too large");
        storage_.resize(storage_.size() + steps * kGrowth);
    }
    storage_.replace(static_cast<std::size_t>(next_ - 1), text.size(), text);
    next_ += static_cast<int>(text.size());
    if (next_ == Capacity())
        storage_.resize(storage_.size() + kGrowth);
}

WideString TStringBuffer::DataString() const {
    return WideString(std::u16string(storage_.data(), static_cast<std::size_t>(next_ - 1)));
}
