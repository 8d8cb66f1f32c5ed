// Finding text in the cells' plain texts and replacing it.
//
// A search walks the positions row by row from the current cell, forward or
// backward, without wrapping around, and looks at each cell once at its
// first position. Texts are matched as 16-bit text throughout, whole words
// included, so that no character is lost to a code page.

#include "ZuroRova.h"
#include "ZuroRova_p.h"

#include <string_view>
#include <vector>

using namespace zurorova_detail;

namespace {

// Letters and digits make words; spaces, punctuation and symbols part them.
// Beyond ASCII, the Latin-1 signs, the punctuation, symbol and arrow blocks
// and the ideographic punctuation part words, every other character is a
// letter.
bool IsWordChar(char16_t c) {
    if (c < 0x80) {
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    }
    if (c <= 0xBF) {
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    }
    if (c == 0xD7 || c == 0xF7) {
        return false;
    }
    if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) ||
        (c >= 0xFE30 && c <= 0xFE4F) || c == 0xFEFF || (c >= 0xFF00 && c <= 0xFF0F) ||
        c >= 0xFFF0) {
        return false;
    }
    return true;
}

std::u16string_view View(const WideString& text) {
    return std::u16string_view(text.data(), static_cast<std::size_t>(text.Length()));
}

// Whether what occurs in text; with wholeWord only where no letter or digit
// touches it on either side.
bool TextMatches(const WideString& text, const WideString& what, bool matchCase, bool wholeWord) {
    const WideString haystack = matchCase ? text : UpperCaseWide(text);
    const WideString needle = matchCase ? what : UpperCaseWide(what);
    const std::u16string_view h = View(haystack);
    const std::u16string_view n = View(needle);
    for (std::size_t at = h.find(n); at != std::u16string_view::npos; at = h.find(n, at + 1)) {
        if (!wholeWord) {
            return true;
        }
        const std::size_t end = at + n.size();
        if ((at == 0 || !IsWordChar(h[at - 1])) && (end == h.size() || !IsWordChar(h[end]))) {
            return true;
        }
    }
    return false;
}

} // namespace

bool TZuroRova::Find(const WideString& text, TFindOptions options) {
    return FindEx(text, options, {-1});
}

bool TZuroRova::FindEx(const WideString& text, TFindOptions options, const std::vector<int>& cols) {
    options >> frReplace;
    options >> frReplaceAll;
    return DoFindAndReplace(text, WideString(), options, cols);
}

bool TZuroRova::FindAndReplace(const WideString& findText, const WideString& replaceText,
                               TFindOptions options) {
    return FindAndReplaceEx(findText, replaceText, options, {-1});
}

bool TZuroRova::FindAndReplaceEx(const WideString& findText, const WideString& replaceText,
                                 TFindOptions options, const std::vector<int>& cols) {
    return DoFindAndReplace(findText, replaceText, options, cols);
}

bool TZuroRova::DoFindAndReplace(const WideString& findText, const WideString& replaceText,
                                 TFindOptions options, const std::vector<int>& cols) {
    const int first = HeadersOffset();
    const int last = GetColCount() - 1;
    if (last < first) {
        return false;
    }
    // The columns searched; a list naming none of them would leave the walk
    // nowhere to stop.
    std::vector<char> searched(static_cast<std::size_t>(last + 1), 0);
    bool any = false;
    const bool every = cols.size() == 1 && cols[0] == -1;
    for (int col = first; col <= last; ++col) {
        if (every) {
            searched[static_cast<std::size_t>(col)] = 1;
            any = true;
        }
    }
    if (!every) {
        for (const int col : cols) {
            if (col >= first && col <= last) {
                searched[static_cast<std::size_t>(col)] = 1;
                any = true;
            }
        }
    }
    const auto isSearched = [&](int col) {
        return col >= 0 && col <= last && searched[static_cast<std::size_t>(col)] != 0;
    };
    if (!any || findText.IsEmpty() || GetRow() < 0 || CheckEditorMode()) {
        return false;
    }

    const bool down = options.Contains(frDown);
    const bool matchCase = options.Contains(frMatchCase);
    const bool wholeWord = options.Contains(frWholeWord);
    const bool replaceAll = options.Contains(frReplaceAll);
    const bool replacing = replaceAll || options.Contains(frReplace);
    int col = GetCol();
    int row = GetRow();
    if ((Options & pgoRowSelect) != 0) {
        // The first step goes to the next (previous) row.
        col = down ? last : first;
    }
    const auto step = [&] {
        do {
            if (down) {
                if (++col > last) {
                    col = first;
                    ++row;
                }
            } else if (--col < first) {
                col = last;
                --row;
            }
        } while (!isSearched(col));
    };
    // A replace acts on the cell the previous find stopped at.
    if (!replacing || !isSearched(col)) {
        step();
    }

    bool found = false;
    while ((!found || replaceAll) && row >= first && row < GetRowCount()) {
        TZuroRovaCell* cell = ReadCell(col, row);
        if (cell && cell->GetStartCol() == col && cell->GetStartRow() == row) {
            const WideString text = cell->GetPlainText();
            if (TextMatches(text, findText, matchCase, wholeWord)) {
                found = FocusCell(col, row);
                if (found && replacing) {
                    // A formula would give its value back at the next
                    // recalculation: found, like a read-only cell, but kept.
                    if (cell->GetReadOnly() || !cell->GetFormula().IsEmpty()) {
                        found = false;
                    } else {
                        const WideString replaced =
                            ReplaceWide(text, findText, replaceText,
                                        rfReplaceAll | (matchCase ? 0 : rfIgnoreCase));
                        Variant value;
                        if (cell->GetFormat() == WideString(u"@")) {
                            value = Variant(replaced);
                        } else {
                            StrToCellValue(value, replaced, cell->Value.VType(), false);
                        }
                        AssignCellValue(cell, value, true);
                        cell->ResizeOrInvalidate();
                    }
                }
            }
        }
        step();
    }
    CheckAlwaysShowEditor();
    return found;
}
