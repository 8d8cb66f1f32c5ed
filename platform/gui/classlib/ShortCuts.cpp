// Short cuts and their texts: the names menus show beside their items and
// that designers type ("Ctrl+O", "Shift+Del").

#include "Menus.h"

#include <cstring>
#include <string>

#include <strings.h>

namespace {

AnsiString KeyName(WORD key) {
    switch (key) {
    case VK_BACK:
        return "BkSp";
    case VK_TAB:
        return "Tab";
    case VK_RETURN:
        return "Enter";
    case VK_ESCAPE:
        return "Esc";
    case VK_SPACE:
        return "Space";
    case VK_PRIOR:
        return "PgUp";
    case VK_NEXT:
        return "PgDn";
    case VK_END:
        return "End";
    case VK_HOME:
        return "Home";
    case VK_LEFT:
        return "Left";
    case VK_UP:
        return "Up";
    case VK_RIGHT:
        return "Right";
    case VK_DOWN:
        return "Down";
    case VK_INSERT:
        return "Ins";
    case VK_DELETE:
        return "Del";
    case 0x6A:
        return "Num *";
    case 0x6B:
        return "Num +";
    case 0x6D:
        return "Num -";
    case 0x6E:
        return "Num Del";
    case 0x6F:
        return "Num /";
    default:
        break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        return AnsiString(std::string(1, static_cast<char>(key)));
    }
    if (key >= 0x60 && key <= 0x69) {
        return AnsiString("Num ") + AnsiString(std::string(1, static_cast<char>('0' + key - 0x60)));
    }
    if (key >= VK_F1 && key <= VK_F1 + 23) {
        return AnsiString("F") + AnsiString(std::to_string(key - VK_F1 + 1));
    }
    // Punctuation, as a US keyboard types it.
    struct Oem {
        WORD vk;
        char c;
    };
    static constexpr Oem kOem[] = {{0xBA, ';'},  {0xBB, '='}, {0xBC, ','}, {0xBD, '-'},
                                   {0xBE, '.'},  {0xBF, '/'}, {0xC0, '`'}, {0xDB, '['},
                                   {0xDC, '\\'}, {0xDD, ']'}, {0xDE, '\''}};
    for (const Oem& o : kOem) {
        if (o.vk == key) {
            return AnsiString(std::string(1, o.c));
        }
    }
    return AnsiString();
}

// Takes a modifier's "Name+" off the front of text, ignoring case.
bool TakePrefix(std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() > n && strncasecmp(text.c_str(), prefix, n) == 0) {
        text.erase(0, n);
        return true;
    }
    return false;
}

} // namespace

TShortCut ShortCut(WORD key, TShiftState shift) {
    if ((key & 0xFF00) != 0) {
        return scNone;
    }
    TShortCut result = key;
    if (shift.Contains(ssShift)) {
        result |= scShift;
    }
    if (shift.Contains(ssCtrl)) {
        result |= scCtrl;
    }
    if (shift.Contains(ssAlt)) {
        result |= scAlt;
    }
    return result;
}

void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift) {
    key = shortCut & 0xFF;
    shift = TShiftState();
    if ((shortCut & scShift) != 0) {
        shift << ssShift;
    }
    if ((shortCut & scCtrl) != 0) {
        shift << ssCtrl;
    }
    if ((shortCut & scAlt) != 0) {
        shift << ssAlt;
    }
}

AnsiString ShortCutToText(TShortCut shortCut) {
    const AnsiString name = KeyName(shortCut & 0xFF);
    if (name.IsEmpty()) {
        return AnsiString();
    }
    AnsiString result;
    if ((shortCut & scShift) != 0) {
        result += "Shift+";
    }
    if ((shortCut & scCtrl) != 0) {
        result += "Ctrl+";
    }
    if ((shortCut & scAlt) != 0) {
        result += "Alt+";
    }
    return result + name;
}

TShortCut TextToShortCut(const AnsiString& text) {
    std::string rest = text.std_str();
    TShortCut modifiers = 0;
    for (bool more = true; more;) {
        more = false;
        if ((modifiers & scShift) == 0 && TakePrefix(rest, "Shift+")) {
            modifiers |= scShift;
            more = true;
        }
        if ((modifiers & scCtrl) == 0 && TakePrefix(rest, "Ctrl+")) {
            modifiers |= scCtrl;
            more = true;
        }
        if ((modifiers & scAlt) == 0 && TakePrefix(rest, "Alt+")) {
            modifiers |= scAlt;
            more = true;
        }
    }
    if (rest.empty()) {
        return scNone;
    }
    for (WORD key = 0x08; key <= 0xFF; ++key) {
        const AnsiString name = KeyName(key);
        if (!name.IsEmpty() && strcasecmp(name.c_str(), rest.c_str()) == 0) {
            return static_cast<TShortCut>(key | modifiers);
        }
    }
    return scNone;
}

TShortCut ShortCutFromMessage(TWMKey& message) {
    return ShortCut(static_cast<WORD>(message.CharCode), KeyDataToShiftState(message.KeyData()));
}
