// qvcalc [--locale en|de] [--size COLSxROWS]: a grid "Grid1" (26 x 1000 by
// default, no headings, formulas on) without a window, driven from standard
// input, one command a line:
//   set NAME VALUE   VALUE: empty, i:N, d:X, s:TEXT, b:TRUE, b:FALSE,
//                    t:SERIAL, c:AMOUNT, e:CODE or =FORMULA
//   get NAME         prints kind, value, display text and formula, TAB-separated
//   eval FORMULA     the formula in the last cell, printed as get, then cleared
//   recalc           full recalculation
//   spreadsheet on|off
//   reset            frees every cell
// Numbers are in C notation; texts take the escapes \t \n \r \\. Output is
// UTF-8.

#include "BasePack/ZuroRova/ZuroRova.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Tabs and line breaks inside a value would split the record Print writes, so they leave as
// escapes. The backslash is escaped too, which lets Unescape restore the exact text.
std::string Escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string Utf8(const WideString& w) {
    const AnsiString a = Utf8EncodeWide(w);
    return std::string(a.data(), a.size());
}

WideString FromUtf8(const std::string& s) {
    return Utf8DecodeWide(AnsiString(s));
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, and
// it ignores the locale. That text is far shorter than the buffer, so the error code is not looked
// at.
std::string CNumber(double d) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// The whole text must be a number: an empty text, a leading space or plus sign, or a tail as in
// 1.5x fails. The words inf and nan pass, so callers that need a range must exclude them.
bool ParseDouble(const std::string& s, double& d) {
    const auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Gives the bare value, independent of the chosen locale; the formatted text is a separate field
// in Print. Dates have no case of their own and come out as a plain number.
std::string ValueText(const Variant& v) {
    switch (v.VType()) {
    case varEmpty:
        return "";
    case varNull:
        return "Null";
    case varBoolean:
        return v.BoolValue() ? "TRUE" : "FALSE";
    case varError:
        return Utf8(ErrorDisplayText(v.ErrorCode()));
    case varOleStr:
    case varString:
        return Utf8(v.TextValue());
    case varSmallint:
    case varInteger:
    case varByte:
        return std::to_string(v.AsInt());
    case varCurrency:
        return CNumber(static_cast<double>(v.CurrencyScaled()) / 10000.0);
    default:
        return CNumber(v.AsDouble());
    }
}

void Print(TZuroRovaCell* cell) {
    std::cout << cell->Value.VType() << '\t' << Escape(ValueText(cell->Value)) << '\t'
              << Escape(Utf8(cell->GetPlainText())) << '\t' << Escape(Utf8(cell->GetFormula()))
              << '\n';
}

// A formula comes back in formula, anything else in value, and the caller tells them apart by
// whether formula is empty. A lone = therefore leaves value untouched, and set then stores the
// empty Variant it started with.
bool ParseValue(const std::string& text, Variant& value, std::string& formula) {
    formula.clear();
    if (text == "empty") {
        value = Variant();
        return true;
    }
    // Must precede the tag check below, which would refuse =A1+1 because its second character is
    // no colon.
    if (!text.empty() && text[0] == '=') {
        formula = Unescape(text.substr(1));
        return true;
    }
    if (text.size() < 2 || text[1] != ':') {
        return false;
    }
    const std::string body = text.substr(2);
    double d = 0;
    switch (text[0]) {
    case 'i':
        // The range is tested before the cast, since converting an out-of-range double to int is
        // undefined. The last test refuses fractions: 1e3 passes as 1000, 2.5 does not.
        if (!ParseDouble(body, d) || d < -2147483648.0 || d > 2147483647.0 ||
            d != static_cast<int>(d)) {
            return false;
        }
        value = Variant(static_cast<int>(d));
        return true;
    case 'd':
        if (!ParseDouble(body, d)) {
            return false;
        }
        value = Variant(d);
        return true;
    case 's':
        value = Variant(FromUtf8(Unescape(body)));
        return true;
    case 'b':
        if (body != "TRUE" && body != "FALSE") {
            return false;
        }
        value = Variant(body == "TRUE");
        return true;
    case 't':
        if (!ParseDouble(body, d)) {
            return false;
        }
        value = Variant::FromDate(d);
        return true;
    case 'c':
        // Written as a negated range so that nan fails as well. The limit keeps the scaled amount,
        // at most 9.2e18, inside int64_t.
        if (!ParseDouble(body, d) || !(d > -9.2e14 && d < 9.2e14)) {
            return false;
        }
        // Currency counts ten-thousandths. The half rounds away from zero before the cast
        // truncates: 1.23456 becomes 12346.1, then 12346, which is 1.2346.
        value = Variant::FromCurrency(static_cast<int64_t>(d * 10000.0 + (d < 0 ? -0.5 : 0.5)));
        return true;
    case 'e':
        // Accepts a 32-bit code in signed or unsigned notation: -1 and 4294967295 end as the same
        // code.
        if (!ParseDouble(body, d) || d < -2147483648.0 || d > 4294967295.0 ||
            d != static_cast<long long>(d)) {
            return false;
        }
        value = Variant::FromError(
            static_cast<int32_t>(static_cast<uint32_t>(static_cast<long long>(d))));
        return true;
    default:
        return false;
    }
}

int Usage() {
    std::fprintf(stderr, "usage: qvcalc [--locale en|de] [--size COLSxROWS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int cols = 26;
    int rows = 1000;
    SetFormatSettingsPreset("en");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--locale") == 0 && i + 1 < argc) {
            if (!SetFormatSettingsPreset(argv[++i])) {
                return Usage();
            }
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            // At least one column and one row, because eval needs a last cell to work in.
            if (std::sscanf(argv[++i], "%dx%d", &cols, &rows) != 2 || cols < 1 || rows < 1 ||
                cols > 100000 || rows > 10000000) {
                return Usage();
            }
        } else {
            return Usage();
        }
    }
    TComponent form(nullptr);
    // Owned by form, which frees it; hence no delete here.
    auto* grid = new TZuroRova(&form);
    grid->SetName("Grid1");
    grid->SetColCount(cols);
    grid->SetRowCount(rows);
    grid->SetFixedCols(0);
    grid->SetFixedRows(0);
    grid->SetSpreadsheetEnabled(true);

    std::string line;
    int status = 0;
    while (std::getline(std::cin, line)) {
        // getline removes only the line feed, so input with CR LF endings would leave a carriage
        // return in the last argument.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t sp = line.find(' ');
        const std::string command = line.substr(0, sp);
        // Without a space, sp + 1 would wrap to 0 and hand the command to itself as its argument.
        // Only the first space splits, so later ones stay in the text.
        const std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
        try {
            if (command == "set") {
                const std::size_t sp2 = rest.find(' ');
                const std::string name = rest.substr(0, sp2);
                Variant value;
                std::string formula;
                // The npos test comes first for the same reason: set A1 alone would otherwise
                // parse A1 as the value.
                if (sp2 == std::string::npos || !ParseValue(rest.substr(sp2 + 1), value, formula)) {
                    std::cerr << "bad value: " << line << '\n';
                    status = 1;
                    continue;
                }
                TZuroRovaCell* cell = grid->CellByName(name.c_str());
                if (!formula.empty()) {
                    cell->SetFormula(FromUtf8(formula));
                } else {
                    cell->SetValue(value);
                }
            } else if (command == "get") {
                Print(grid->CellByName(rest.c_str()));
            } else if (command == "eval") {
                // The last cell serves as scratch space, so whatever it held before is lost.
                TZuroRovaCell* cell = grid->GetAbsoluteCells(grid->GetAbsoluteColCount() - 1,
                                                             grid->GetAbsoluteRowCount() - 1);
                cell->SetFormula(FromUtf8(Unescape(rest)));
                Print(cell);
                cell->SetFormula(WideString());
                cell->SetValue(Variant());
            } else if (command == "recalc") {
                RecalculateFormulas(nullptr);
            } else if (command == "spreadsheet") {
                // Any word other than on, in exactly this spelling, switches it off.
                grid->SetSpreadsheetEnabled(rest == "on");
            } else if (command == "reset") {
                grid->ResetCells();
            } else if (!command.empty()) {
                std::cerr << "unknown command: " << command << '\n';
                status = 1;
            }
        } catch (const Exception& e) {
            // The error ends only this command; the loop reads on, and the exit status stays 1.
            std::cerr << "error: " << e.Message.c_str() << '\n';
            status = 1;
        }
    }
    return status;
}
