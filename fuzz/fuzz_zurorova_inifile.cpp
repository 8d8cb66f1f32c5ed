// Bytes as a grid file, loaded from a file and from a string list into a
// grid holding cells and a formula. Nothing may crash; a load that fails
// leaves the grid's saved text as it was; a grid that loaded saves a text
// that loads again into a fresh grid and saves the same.
#include "FuzzSupport.h"
#include "ZuroRovaGridFuzzSupport.h"
#include "ZuroRovaIniFuzzSupport.h"

#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Digits(const std::string& line, std::size_t& pos) {
    const std::size_t first = pos;
    if (pos < line.size() && line[pos] == '-') {
        ++pos;
    }
    const std::size_t digits = pos;
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') {
        ++pos;
    }
    return pos > digits || (pos = first, false);
}

// Whether a line of a row, column or cell section has the section's key
// form ("N=" or "C R="); the reader passes over any other line.
bool KeyForm(const std::string& line, bool cellKeyed) {
    std::size_t pos = 0;
    if (!Digits(line, pos)) {
        return false;
    }
    if (cellKeyed && (pos >= line.size() || line[pos] != ' ' || !Digits(line, ++pos))) {
        return false;
    }
    return pos < line.size() && line[pos] == '=';
}

// The saved text as the reader sees it: 8-bit text values (kind 100) count
// as the 16-bit text (kind 008) the reader gives for every stored text, and
// the lines it passes over (what follows a line break inside a formula or a
// hint, which the writer keeps as it is, and empty lines) are left out;
// without formulas, the lines of the formula section too.
std::string AsRead(const std::string& text, bool formulas) {
    std::string out;
    std::string section;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(start, end - start);
        start = end;
        // A line break inside a value ends the line there, as in the file.
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
            line.erase(line.size() - 2, 1);
        }
        const std::string bare = line.substr(0, line.find('\n'));
        if (bare.empty()) {
            // The reader passes over empty lines, within a section too.
            continue;
        }
        if (bare.size() >= 2 && bare.front() == '[' && bare.back() == ']') {
            section = bare.substr(1, bare.size() - 2);
        } else if (section == "Formula" && !formulas) {
            continue;
        } else if (section != "Grid" && section != "PrintHeader" && section != "PrintFooter" &&
                   section.find(".Lines") == std::string::npos) {
            const bool lineKeyed = section.rfind("Col.", 0) == 0 || section.rfind("Row.", 0) == 0 ||
                                   section == "RowHeights";
            if (!KeyForm(bare, !lineKeyed)) {
                continue;
            }
        }
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && line.compare(eq + 1, 3, "100") == 0 &&
            line.find_first_not_of("0123456789 ") == eq) {
            line.replace(eq + 1, 3, "008");
        }
        out += line;
    }
    return out;
}

// A grid's saved text loaded into a fresh grid, and what that grid saves.
std::string SaveLoadSave(TComponent& form, const std::string& saved, bool mustLoad = true) {
    TZuroRova* copy = qvfuzz::MakeIniGrid(&form);
    TStringList lines;
    lines.SetText(AnsiString(saved));
    bool again = false;
    try {
        again = copy->LoadFromIniStrings(&lines);
    } catch (Exception&) {
    }
    qvfuzz::CheckConsistent(copy, "loading the saved grid");
    qvfuzz::Check(again || !mustLoad, "a saved grid loads again");
    const std::string text = qvfuzz::SavedText(copy);
    delete copy;
    return text;
}

template <class Load> void Exercise(Load load) {
    TComponent form(nullptr);
    TZuroRova* grid = qvfuzz::MakeIniGrid(&form);
    const std::string before = qvfuzz::SavedText(grid);
    bool loaded = false;
    try {
        loaded = load(grid);
    } catch (Exception&) {
    }
    qvfuzz::CheckConsistent(grid, "the load");
    if (!loaded) {
        qvfuzz::Check(qvfuzz::SavedText(grid) == before, "a failed load changes nothing");
        return;
    }
    const std::string saved = qvfuzz::SavedText(grid);
    if (saved.find('\r') != std::string::npos) {
        // A value holding a line break (an old file's formula of several
        // lines) is written as it is, as the format has it: its later lines
        // may read as keys of their own, so only the reload itself counts.
        SaveLoadSave(form, saved, false);
        return;
    }
    const std::string second = SaveLoadSave(form, saved);
    // A formula's text is the one its evaluation gives back, which may
    // differ from the text read for a formula that does not parse; it
    // counts from the second round on.
    qvfuzz::Check(AsRead(second, false) == AsRead(saved, false),
                  "a saved grid loads back the same");
    qvfuzz::Check(AsRead(SaveLoadSave(form, second), true) == AsRead(second, true),
                  "a saved grid loads back the same formulas");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    // Older files' numbers that the locale does not read back show a box;
    // here nobody answers it.
    static const bool quiet = [] {
        SetShowMessageHandler([](const AnsiString&) {});
        return true;
    }();
    (void)quiet;
    static const std::string path = qvfuzz::ScratchPath("grid.ini");
    qvfuzz::WriteBytes(path, data, size);
    Exercise([&](TZuroRova* grid) { return grid->LoadFromIniFile(AnsiString(path)); });
    Exercise([&](TZuroRova* grid) {
        TStringList lines;
        lines.SetText(AnsiString(reinterpret_cast<const char*>(data), size));
        return grid->LoadFromIniStrings(&lines);
    });
    return 0;
}
