// make_richedit_rtf_seeds DIR: writes the RTF fuzz target's seeds into DIR
// (fuzz/corpus/fuzz_richedit_rtf):
//   cell        a grid cell's rich text as the rich edit writes it: a bold
//               coloured word and a word in another font
//   cell_other  a cell's rich text as another writer gives it
//   paragraphs  every character format over paragraphs and line breaks
//   deep        groups nested deeper than the reader keeps
//   bin         binary data (\bin) holding braces and backslashes
//   unicode     \u with \uc 0, 1 and 2, negative units, surrogates
//   table       a table's rows and cells
//   cut         the cell's stream cut in the middle
//   plain       text that is no RTF
// Exit status 0 when every seed was written, 1 otherwise.
#include "RichEditFuzzSupport.h"

#include <cstdio>
#include <string>

namespace {

bool WriteSeed(const std::string& dir, const char* name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || bytes.empty()) {
        std::fprintf(stderr, "make_richedit_rtf_seeds: cannot write %s\n", path.c_str());
        if (f) {
            std::fclose(f);
        }
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

void Select(TRichEdit* rich, int from, int length) {
    rich->SetSelStart(from);
    rich->SetSelLength(length);
}

// "Gain 12.5 dB in Courier": 12.5 bold and green, Courier in its face.
std::string CellWrittenByTheRichEdit(TRichEdit* rich) {
    rich->SetText("Gain 12.5 dB in Courier");
    Select(rich, 5, 4);
    rich->GetSelAttributes()->SetStyle(TFontStyles() << fsBold);
    rich->GetSelAttributes()->SetColor(static_cast<TColor>(RGB(0, 128, 0)));
    Select(rich, 16, 7);
    rich->GetSelAttributes()->SetName("Courier New");
    rich->GetSelAttributes()->SetSize(12);
    return qvfuzz::SavedRtf(rich);
}

std::string Paragraphs(TRichEdit* rich) {
    qvfuzz::LoadRtf(rich, "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}"
                          "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                          "plain {\\b bold}{\\i italic}{\\ul under}{\\strike out}\\par"
                          "{\\f1\\fs28 big times}\\line {\\cf1 red}{\\cf2 blue}\\tab end\\par}");
    return qvfuzz::SavedRtf(rich);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_richedit_rtf_seeds DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    TRichEdit* rich = qvfuzz::HiddenRichEdit();
    const std::string cell = CellWrittenByTheRichEdit(rich);
    bool ok = WriteSeed(dir, "cell", cell);
    ok = WriteSeed(
             dir, "cell_other",
             "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1031{\\fonttbl{\\f0\\fswiss\\fcharset0 "
             "Arial;}{\\f1\\fnil\\fcharset2 Symbol;}}\r\n{\\colortbl ;\\red255\\green0\\blue0;}"
             "\r\n{\\*\\generator Riched20 10.0;}\\viewkind4\\uc1\\pard\\f0\\fs20 Gain "
             "{\\b\\cf1 12.5} dB {\\f1 W}\\par\r\n}\r\n") &&
         ok;
    ok = WriteSeed(dir, "paragraphs", Paragraphs(rich)) && ok;
    ok = WriteSeed(dir, "deep",
                   "{\\rtf1 top" + std::string(120, '{') + "\\b deep" + std::string(120, '}') +
                       "{\\i after}}") &&
         ok;
    ok = WriteSeed(dir, "bin",
                   std::string("{\\rtf1 a{\\*\\blipuid 0}\\bin6 ") +
                       std::string("{}\\\0\xff\x01", 6) + "b\\bin0 c\\bin-3 d}") &&
         ok;
    ok = WriteSeed(dir, "unicode",
                   "{\\rtf1 a\\u945?b{\\uc2\\u946\\'3f\\'3fc}{\\uc0\\u947 d}\\u-10179?\\u-8704?"
                   "\\u8364\\'80 \\u55357?x\\'e9\\'80}") &&
         ok;
    ok = WriteSeed(
             dir, "table",
             "{\\rtf1\\trowd\\trgaph108\\cellx1500\\cellx3000\\intbl a\\cell {\\b b}\\cell\\row"
             "\\trowd\\cellx1500\\intbl c\\cell\\nestcell\\nestrow\\row\\pard after\\par}") &&
         ok;
    ok = WriteSeed(dir, "cut", cell.substr(0, cell.size() / 2)) && ok;
    ok = WriteSeed(dir, "plain", "plain text {\\b not rich}\r\nsecond line\r\n") && ok;
    return ok ? 0 : 1;
}
