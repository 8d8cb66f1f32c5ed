// make_zurorova_clipboard_seeds DIR: writes the grid's own copies into DIR
// (fuzz/corpus/fuzz_zurorova_clipboard_cells), each a mode byte and the
// bytes a copy put under the component format:
//   cell      one cell with a value, a format and a font
//   block     a 2 x 2 block with a formula
//   merge     a merged cell
//   borders   a cell with inner and outer borders
//   picture   a cell with a picture
//   cut       the block's stream cut in the middle
// Exit status 0 when every seed was written, 1 otherwise.
#include "ZuroRovaClipboardFuzzSupport.h"

#include "platform/gui/Graphics.h"
#include "platform/rtl/GlobalMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ComponentBytes() {
    HGLOBAL handle = Clipboard()->GetAsHandle(ComponentClipboardFormat());
    if (handle == nullptr) {
        return std::string();
    }
    const std::size_t size = GlobalSize(handle);
    const void* data = GlobalLock(handle);
    std::string bytes(static_cast<const char*>(data), size);
    GlobalUnlock(handle);
    return bytes;
}

bool WriteSeed(const std::string& dir, const char* name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || bytes.empty()) {
        std::fprintf(stderr, "make_zurorova_clipboard_seeds: cannot write %s\n", path.c_str());
        if (f) {
            std::fclose(f);
        }
        return false;
    }
    const std::string seed = std::string(1, '\x03') + bytes;
    const bool written = std::fwrite(seed.data(), 1, seed.size(), f) == seed.size();
    return std::fclose(f) == 0 && written;
}

std::string Copy(TZuroRova* grid, int left, int top, int right, int bottom) {
    qvfuzz::Select(grid, left, top, right, bottom);
    grid->GetCellSelection()->CopyToClipboard();
    return ComponentBytes();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_zurorova_clipboard_seeds DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    qvfuzz::UseMemoryClipboard();
    TComponent form(nullptr);
    TZuroRova* grid = qvfuzz::MakeClipboardGrid(&form, "Grid1", 0);
    TZuroRovaCell* cell = grid->GetAbsoluteCells(0, 0);
    cell->SetValue(Variant(3.25));
    cell->SetFormat(WideString(u"0.00"));
    TFont font;
    font.SetName("Courier New");
    font.SetStyle(TFontStyles() << fsItalic);
    cell->SetFont(font);
    grid->GetAbsoluteCells(1, 0)->SetValue(Variant(WideString(u"two\r\nlines")));
    grid->GetAbsoluteCells(0, 1)->SetValue(Variant(true));
    grid->GetAbsoluteCells(1, 1)->SetFormula(u"A1*2");
    grid->GetAbsoluteCells(3, 3)->SetValue(Variant(WideString(u"merged")));
    grid->DoMergeAbsolute(3, 3, 4, 4);
    TZuroRovaCell* bordered = grid->GetAbsoluteCells(2, 2);
    bordered->GetOuterBorder()->SetWidth(2);
    bordered->GetOuterBorder()->SetColor(0x0000FF);
    bordered->GetInnerBorder()->SetWidthTop(1);
    TZuroRovaCell* pictured = grid->GetAbsoluteCells(5, 5);
    TBitmap bitmap;
    bitmap.SetSize(3, 2);
    pictured->SetGraphic(&bitmap);

    bool ok = WriteSeed(dir, "cell", Copy(grid, 0, 0, 0, 0));
    const std::string block = Copy(grid, 0, 0, 1, 1);
    ok = WriteSeed(dir, "block", block) && ok;
    ok = WriteSeed(dir, "merge", Copy(grid, 3, 3, 3, 3)) && ok;
    ok = WriteSeed(dir, "borders", Copy(grid, 2, 2, 2, 2)) && ok;
    ok = WriteSeed(dir, "picture", Copy(grid, 5, 5, 5, 5)) && ok;
    ok = WriteSeed(dir, "cut", block.substr(0, block.size() / 2)) && ok;
    return ok ? 0 : 1;
}
