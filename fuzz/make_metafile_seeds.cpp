// make_metafile_seeds DIR: writes the metafile fuzz target's seeds into DIR
// (fuzz/corpus/fuzz_metafile):
//   emf          a canvas's drawing: pens, brushes, fonts, text, shapes,
//                lines, a polygon, clipping, a saved state, a bitmap, a
//                monochrome pattern brush, text with a prefix underline and
//                a clip taken away
//   wmf          the same as a placeable Windows metafile
//   wmf_plain    its records without the placeable header
//   emf_cut      the enhanced bytes cut inside a record
//   wmf_cut      the placeable bytes cut inside a record
//   text         text that is no metafile
//   emf_short_N  the enhanced bytes with the first record of kind N cut to
//                its kind and size, one seed for each kind they hold
//   emf_overcount  the enhanced bytes with the first polygon's or
//                polyline's point count beyond its record
// Exit status 0 when every seed was written, 1 otherwise.
#include "platform/gui/Graphics.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

bool WriteSeed(const std::string& dir, const char* name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || bytes.empty()) {
        std::fprintf(stderr, "make_metafile_seeds: cannot write %s\n", path.c_str());
        if (f)
            std::fclose(f);
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

uint32_t Word(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void SetWord(std::string& bytes, size_t at, uint32_t v) {
    std::memcpy(&bytes[at], &v, 4);
}

// Framed records whose fields do not fit them, so that the reader's checks
// of each record against its length are where the fuzzing starts.
bool WriteBrokenRecords(const std::string& dir, const std::string& emf) {
    constexpr uint32_t kEof = 14, kPolygon = 3, kPolyline = 4;
    bool ok = true;
    bool overcount = false;
    std::set<uint32_t> kinds;
    for (size_t at = Word(emf, 4); at + 8 <= emf.size();) {
        const uint32_t kind = Word(emf, at), size = Word(emf, at + 4);
        if (kind == kEof || size < 8 || size > emf.size() - at) {
            break;
        }
        if (size > 8 && kinds.insert(kind).second) {
            std::string cut = emf.substr(0, at) + emf.substr(at, 8) + emf.substr(at + size);
            SetWord(cut, at + 4, 8);
            const std::string name = "emf_short_" + std::to_string(kind);
            ok = WriteSeed(dir, name.c_str(), cut) && ok;
        }
        if (!overcount && (kind == kPolygon || kind == kPolyline) && size >= 28) {
            std::string over = emf;
            SetWord(over, at + 24, 0x10000000);
            ok = WriteSeed(dir, "emf_overcount", over) && ok;
            overcount = true;
        }
        at += size;
    }
    if (kinds.empty() || !overcount) {
        std::fprintf(stderr, "make_metafile_seeds: the drawing made no records to break\n");
        return false;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_metafile_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    TMetafile mf;
    mf.SetWidth(64);
    mf.SetHeight(48);
    {
        TMetafileCanvas c(&mf, nullptr);
        c.GetPen()->SetColor(clRed);
        c.GetPen()->SetWidth(2);
        c.GetBrush()->SetColor(clYellow);
        c.Rectangle(2, 2, 30, 20);
        c.GetBrush()->SetStyle(bsDiagCross);
        c.Ellipse(32, 2, 62, 22);
        c.MoveTo(0, 24);
        c.LineTo(60, 30);
        const TPoint tri[3] = {TPoint(4, 46), TPoint(16, 30), TPoint(28, 46)};
        c.Polygon(tri, 3);
        c.GetFont()->SetName("Arial");
        c.GetFont()->SetSize(8);
        c.TextRect(TRect(30, 32, 62, 46), 31, 33, "0.02");
        TBitmap bmp;
        bmp.SetPixelFormat(pf24bit);
        bmp.SetSize(3, 2);
        bmp.GetCanvas()->SetPixel(1, 1, clBlue);
        c.StretchDraw(TRect(50, 2, 62, 10), &bmp);
        HDC dc = c.GetHandle();
        const uint16_t rows[8] = {0xAA, 0x55, 0xAA, 0x55, 0xFF, 0x00, 0x0F, 0xF0};
        HBITMAP mono = CreateBitmap(8, 8, 1, 1, rows);
        HBRUSH pattern = CreatePatternBrush(mono);
        RECT box(2, 36, 26, 46);
        IntersectClipRect(dc, 0, 30, 40, 48);
        FillRect(dc, &box, pattern);
        DrawTextA(dc, "&Ok", -1, &box, DT_SINGLELINE);
        SelectClipRgn(dc, nullptr);
        DeleteObject(pattern);
        DeleteObject(mono);
    }
    const std::string emf = mf.EnhancedBytes();
    const std::string wmf = mf.PlaceableBytes();
    bool ok = WriteSeed(dir, "emf", emf);
    ok = WriteSeed(dir, "wmf", wmf) && ok;
    ok = WriteSeed(dir, "wmf_plain", wmf.substr(22)) && ok;
    ok = WriteSeed(dir, "emf_cut", emf.substr(0, emf.size() * 2 / 3)) && ok;
    ok = WriteSeed(dir, "wmf_cut", wmf.substr(0, wmf.size() * 2 / 3 + 1)) && ok;
    ok = WriteBrokenRecords(dir, emf) && ok;
    ok = WriteSeed(dir, "text", "A picture of records, in words only.\n") && ok;
    return ok ? 0 : 1;
}
