// The order of two cells that the sort asks for: the application's handler,
// else the grid's own rule.

#include "ZuroRova.h"
#include "ZuroRova_p.h"

#include <string_view>

using namespace zurorova_detail;

namespace {

bool IsRealKind(TVarType kind) {
    return kind == varSingle || kind == varDouble || kind == varCurrency || kind == varDate;
}

// Texts compare by their 16-bit code units, as the model stores them: an
// 8-bit conversion would make every character outside its code page alike.
int CompareWide(const WideString& a, const WideString& b) {
    const int d = std::u16string_view(a.data(), static_cast<std::size_t>(a.Length()))
                      .compare(std::u16string_view(b.data(), static_cast<std::size_t>(b.Length())));
    return d > 0 ? 1 : (d < 0 ? -1 : 0);
}

int CompareShownTexts(const TZuroRovaCell* a, const TZuroRovaCell* b) {
    return CompareWide(a->GetPlainText(), b->GetPlainText());
}

template <class T> int Order(T a, T b) {
    return a > b ? 1 : (a < b ? -1 : 0);
}

} // namespace

bool TZuroRova::CompareCells(TZuroRovaCell* cell1, TZuroRovaCell* cell2, int& result) {
    if (!OnCompareCells) {
        return false;
    }
    const int preset = result;
    try {
        OnCompareCells(this, cell1, cell2, result);
    } catch (...) {
        result = preset;
    }
    return true;
}

int TZuroRova::DefaultCompareCells(TZuroRovaCell* cell1, TZuroRovaCell* cell2) {
    const Variant& a = cell1->Value;
    const Variant& b = cell2->Value;
    if (a.IsEmpty() || b.IsEmpty()) {
        return static_cast<int>(!a.IsEmpty()) - static_cast<int>(!b.IsEmpty());
    }
    if (a.IsText() && b.IsText()) {
        return CompareWide(a.TextValue(), b.TextValue());
    }
    if (a.IsText() || b.IsText()) {
        return CompareShownTexts(cell1, cell2);
    }
    try {
        if (IsRealKind(a.VType()) || IsRealKind(b.VType())) {
            return Order(a.AsDouble(), b.AsDouble());
        }
        return Order(a.AsInt(), b.AsInt());
    } catch (const Exception&) {
        return CompareShownTexts(cell1, cell2);
    }
}
