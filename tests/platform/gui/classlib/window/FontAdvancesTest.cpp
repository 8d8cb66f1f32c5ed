// Character advances of a font: measured on first use, by whichever thread
// measures first, and the same for every thread and every later measure.

#include "WindowTestSupport.h"

#include <string>
#include <thread>
#include <vector>

using namespace wintest;

namespace {

using FontAdvances = LayerFixture;

// The printable Latin-1 characters: the same code points in every code page
// the layer reads single bytes in.
std::vector<char> Printable() {
    std::vector<char> chars;
    for (int c = 0x20; c < 0x100; ++c) {
        if (c < 0x7F || c >= 0xA0) {
            chars.push_back(static_cast<char>(c));
        }
    }
    return chars;
}

// The widths of every printable character alone, then of the whole run of
// them, in a memory context of the calling thread.
std::vector<int> MeasureLatin(const char* face, int height, int weight) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, face);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<int> widths;
    std::string all;
    for (const char text : Printable()) {
        SIZE size{};
        GetTextExtentPoint32A(dc, &text, 1, &size);
        widths.push_back(size.cx);
        all += text;
    }
    SIZE size{};
    GetTextExtentPoint32A(dc, all.data(), static_cast<int>(all.size()), &size);
    widths.push_back(size.cx);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return widths;
}

// Threads that measure a font no one measured before, all at once, agree
// with each other and with the UI thread measuring it afterwards; a
// character's width is what it adds to a run (text is placed glyph by
// glyph).
TEST_F(FontAdvances, ThreadsMeasuringAFontFirstAllAtOnceAgree) {
    // A size and weight no other test uses, so that no advance is known yet.
    const char* face = "Times New Roman";
    const int height = -29;
    const int weight = 600;
    constexpr int threads = 4;
    std::vector<std::vector<int>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] { seen[t] = MeasureLatin(face, height, weight); });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    const std::vector<int> later = MeasureLatin(face, height, weight);
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(seen[t], later) << "thread " << t;
    }
    const std::vector<char> chars = Printable();
    ASSERT_EQ(later.size(), chars.size() + 1);
    int sum = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const int c = static_cast<unsigned char>(chars[i]);
        sum += later[i];
        // The soft hyphen may show as nothing.
        if (c != 0xAD) {
            EXPECT_GT(later[i], 0) << "U+" << std::hex << c;
        }
    }
    EXPECT_EQ(later.back(), sum);
}

} // namespace
