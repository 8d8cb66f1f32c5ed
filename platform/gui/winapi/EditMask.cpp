// Edit masks.

#include "EditMask.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A letter of the code page the edit's text is in.
bool IsLetter(char c) {
    return IsCharAlphaNumericA(c) != FALSE && !IsDigit(c);
}

// The three fields: the mask ends at the second ";" from the end that is
// not taken literally, when there are two; at the last one when there is
// one.
void SplitFields(const std::string& s, std::string& mask, std::string& save, std::string& blank,
                 int& fields) {
    std::vector<size_t> cuts;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
        } else if (s[i] == ';') {
            cuts.push_back(i);
        }
    }
    fields = 1;
    mask = s;
    if (cuts.size() >= 2) {
        const size_t a = cuts[cuts.size() - 2];
        const size_t b = cuts.back();
        mask = s.substr(0, a);
        save = s.substr(a + 1, b - a - 1);
        blank = s.substr(b + 1);
        fields = 3;
    } else if (cuts.size() == 1) {
        mask = s.substr(0, cuts[0]);
        save = s.substr(cuts[0] + 1);
        fields = 2;
    }
}

} // namespace

EditMask ParseEditMask(const char* text, char dateSeparator, char timeSeparator) {
    EditMask out;
    std::string mask;
    std::string save;
    std::string blank;
    int fields = 1;
    SplitFields(text != nullptr ? std::string(text) : std::string(), mask, save, blank, fields);
    if (fields >= 2 && !save.empty() && save[0] == '0') {
        out.saveLiterals = false;
    }
    if (fields == 3 && !blank.empty()) {
        out.blank = blank[0];
    }
    char shift = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        EditMaskPosition p;
        p.caseShift = shift;
        switch (c) {
        case '!':
            continue;
        case '>':
            if (i + 1 < mask.size() && mask[i + 1] == '<') {
                shift = 0;
                ++i;
            } else {
                shift = '>';
            }
            continue;
        case '<':
            shift = '<';
            continue;
        case '\\':
            if (i + 1 >= mask.size()) {
                continue;
            }
            p.literal = mask[++i];
            break;
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
        case '0':
        case '9':
        case '#':
            p.kind = c;
            break;
        case ':':
            p.literal = timeSeparator;
            break;
        case '/':
            p.literal = dateSeparator;
            break;
        case '_':
            p.literal = ' ';
            break;
        default:
            p.literal = c;
            break;
        }
        out.positions.push_back(p);
    }
    return out;
}

bool EditMaskRequired(char kind) {
    return kind == 'L' || kind == 'A' || kind == 'C' || kind == '0';
}

bool EditMaskAccepts(char kind, char c) {
    switch (kind) {
    case 'L':
    case 'l':
        return IsLetter(c);
    case 'A':
    case 'a':
        return IsLetter(c) || IsDigit(c);
    case 'C':
    case 'c':
        return c != '\0';
    case '0':
    case '9':
        return IsDigit(c);
    case '#':
        return IsDigit(c) || c == '+' || c == '-';
    default:
        return false;
    }
}

bool EditMaskComplete(const EditMask& mask, const std::string& text) {
    for (size_t i = 0; i < mask.positions.size(); ++i) {
        const EditMaskPosition& p = mask.positions[i];
        if (p.kind == 0) {
            continue;
        }
        const char c = i < text.size() ? text[i] : mask.blank;
        const bool empty = c == mask.blank || c == ' ';
        if (empty ? EditMaskRequired(p.kind) : !EditMaskAccepts(p.kind, c)) {
            return false;
        }
    }
    return true;
}

std::string EditMaskText(const EditMask& mask, const std::string& text) {
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < mask.positions.size(); ++i) {
        const EditMaskPosition& p = mask.positions[i];
        if (p.kind == 0) {
            if (mask.saveLiterals) {
                out += p.literal;
            }
            continue;
        }
        const char c = i < text.size() ? text[i] : mask.blank;
        filled = filled || (c != mask.blank && c != ' ');
        out += c == mask.blank ? ' ' : c;
    }
    return filled ? out : std::string();
}
