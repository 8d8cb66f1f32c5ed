// Metafile pictures: a canvas's drawing recorded, drawn again into a
// bitmap's canvas, written as enhanced and placeable Windows metafiles (read
// back here and by an outside reader), and carried by the clipboard.

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

using qvtest::StreamBytes;
using qvtest::TempFolder;

constexpr int kW = 120;
constexpr int kH = 90;

void Paint(TCanvas* c) {
    c->GetBrush()->SetColor(clWhite);
    c->FillRect(TRect(0, 0, kW, kH));
    c->GetPen()->SetColor(clRed);
    c->GetPen()->SetWidth(2);
    c->GetBrush()->SetColor(clYellow);
    c->Rectangle(4, 4, 50, 30);
    c->GetBrush()->SetColor(clBlue);
    c->Ellipse(60, 4, 110, 40);
    c->MoveTo(0, 50);
    c->LineTo(110, 60);
    c->GetFont()->SetName("Arial");
    c->GetFont()->SetSize(10);
    c->GetFont()->SetColor(clGreen);
    c->GetBrush()->SetStyle(bsClear);
    c->TextOut(6, 62, "Cells 0.02");
}

std::unique_ptr<TMetafile> Recorded() {
    auto mf = std::make_unique<TMetafile>();
    mf->SetWidth(kW);
    mf->SetHeight(kH);
    {
        TMetafileCanvas canvas(mf.get(), nullptr);
        Paint(&canvas);
    }
    return mf;
}

std::unique_ptr<TBitmap> Page() {
    auto bmp = std::make_unique<TBitmap>();
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(kW, kH);
    return bmp;
}

int Differ(TBitmap* a, TBitmap* b) {
    int n = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            n += a->GetCanvas()->GetPixel(x, y) != b->GetCanvas()->GetPixel(x, y) ? 1 : 0;
        }
    }
    return n;
}

std::string Svg(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            out.append(buf, n);
        }
        pclose(p);
    }
    return out;
}

bool Installed(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(Metafile, CanvasAndStreams) {
    std::unique_ptr<TMetafile> mf = Recorded();
    ASSERT_FALSE(mf->GetEmpty());
    EXPECT_EQ(mf->GetWidth(), kW);
    EXPECT_EQ(mf->GetHeight(), kH);
    EXPECT_EQ(mf->GetMMWidth(), kW * 2540 / 96);
    EXPECT_TRUE(mf->GetEnhanced());

    // Drawn at its own size into a bitmap it equals the drawing done there.
    std::unique_ptr<TBitmap> direct = Page(), drawn = Page();
    Paint(direct->GetCanvas());
    drawn->GetCanvas()->StretchDraw(TRect(0, 0, kW, kH), mf.get());
    EXPECT_EQ(Differ(direct.get(), drawn.get()), 0);

    // Enhanced bytes and a placeable Windows metafile both read back as the
    // same picture; the placeable header keeps its key, box, inch and sum.
    for (const bool enhanced : {true, false}) {
        SCOPED_TRACE(enhanced ? "enhanced" : "placeable");
        mf->SetEnhanced(enhanced);
        TMemoryStream stream;
        mf->SaveToStream(&stream);
        const std::vector<uint8_t> bytes = StreamBytes(stream);
        ASSERT_GT(bytes.size(), 22u);
        if (!enhanced) {
            EXPECT_EQ(bytes[0], 0xD7);
            EXPECT_EQ(bytes[1], 0xCD);
            EXPECT_EQ(bytes[2], 0xC6);
            EXPECT_EQ(bytes[3], 0x9A);
            EXPECT_EQ(bytes[14] | (bytes[15] << 8), 96); // Inch
            EXPECT_EQ(bytes[10] | (bytes[11] << 8), kW);
            uint16_t sum = 0;
            for (int i = 0; i < 20; i += 2) {
                sum ^= static_cast<uint16_t>(bytes[i] | (bytes[i + 1] << 8));
            }
            EXPECT_EQ(sum, bytes[20] | (bytes[21] << 8));
        }
        stream.SetPosition(0);
        TMetafile back;
        back.LoadFromStream(&stream);
        EXPECT_EQ(back.GetEnhanced(), enhanced);
        EXPECT_EQ(back.GetWidth(), kW);
        EXPECT_EQ(back.GetHeight(), kH);
        std::unique_ptr<TBitmap> again = Page();
        again->GetCanvas()->StretchDraw(TRect(0, 0, kW, kH), &back);
        EXPECT_EQ(Differ(direct.get(), again.get()), 0);
    }

    // Bytes that are no metafile leave the picture as it was.
    struct Bad {
        const char* name;
        std::string bytes;
    };
    mf->SetEnhanced(true);
    TMemoryStream good;
    mf->SaveToStream(&good);
    const std::vector<uint8_t> goodBytes = StreamBytes(good);
    const Bad bad[] = {
        {"empty", ""},
        {"text", "not a picture at all"},
        {"cut enhanced", std::string(goodBytes.begin(), goodBytes.begin() + 200)},
        {"placeable key alone", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(18, '\0')},
    };
    for (const Bad& b : bad) {
        TMemoryStream s;
        s.Write(b.bytes.data(), static_cast<int>(b.bytes.size()));
        s.SetPosition(0);
        EXPECT_THROW(mf->LoadFromStream(&s), EInvalidGraphic) << b.name;
        EXPECT_EQ(mf->GetWidth(), kW) << b.name;
    }

    // Assign copies; an empty metafile cannot be saved.
    TMetafile copy;
    copy.Assign(mf.get());
    EXPECT_EQ(copy.GetMMHeight(), mf->GetMMHeight());
    EXPECT_NE(copy.GetHandle(), mf->GetHandle());
    TMetafile empty;
    TMemoryStream s;
    EXPECT_THROW(empty.SaveToStream(&s), EInvalidGraphicOperation);

    // A picture reads both extensions.
    TempFolder folder;
    mf->SaveToFile(folder.File("p.emf").c_str());
    mf->SetEnhanced(false);
    mf->SaveToFile(folder.File("p.wmf").c_str());
    for (const char* name : {"p.emf", "p.wmf"}) {
        TPicture picture;
        picture.LoadFromFile(folder.File(name).c_str());
        EXPECT_NE(dynamic_cast<TMetafile*>(picture.GetGraphic()), nullptr) << name;
        EXPECT_EQ(picture.GetWidth(), kW) << name;
    }
}

TEST(Metafile, Wmf) {
    if (!Installed("wmf2svg")) {
        GTEST_SKIP() << "wmf2svg (package libwmf-bin) is not installed";
    }
    std::unique_ptr<TMetafile> mf = Recorded();
    mf->SetEnhanced(false);
    TempFolder folder;
    const std::string path = folder.File("g.wmf");
    mf->SaveToFile(path.c_str());
    const std::string svg = Svg("wmf2svg '" + path + "' 2>/dev/null");
    ASSERT_NE(svg.find("<svg"), std::string::npos) << svg;
    EXPECT_NE(svg.find("Cells 0.02"), std::string::npos) << svg;
    EXPECT_NE(svg.find("ellipse"), std::string::npos) << svg;
    EXPECT_NE(svg.find("rect"), std::string::npos) << svg;
}

TEST(Metafile, Clipboard) {
    using ClipboardScope = ServiceScope<ClipboardBackend, SetClipboardBackend>;
    const ClipboardScope scope(MakeMemoryClipboard());
    TClipboard* clip = ::Clipboard();
    std::unique_ptr<TMetafile> mf = Recorded();

    // A metafile goes as both kinds, and comes back from either.
    clip->Assign(mf.get());
    EXPECT_TRUE(clip->HasFormat(CF_ENHMETAFILE));
    EXPECT_TRUE(clip->HasFormat(CF_METAFILEPICT));
    TClipboardData data = GetClipboardBackend()->Read();
    ASSERT_NE(data.Find("image/emf"), nullptr);
    ASSERT_NE(data.Find("image/wmf"), nullptr);
    EXPECT_EQ(*data.Find("image/emf"), mf->EnhancedBytes());
    TMetafile pasted;
    pasted.Assign(clip);
    EXPECT_EQ(pasted.GetWidth(), kW);

    // Windows-metafile bytes put alone are offered as enhanced bytes too.
    const std::string placeable = mf->PlaceableBytes();
    clip->Clear();
    {
        const HGLOBAL block = GlobalAlloc(GHND, placeable.size());
        std::memcpy(GlobalLock(block), placeable.data(), placeable.size());
        GlobalUnlock(block);
        clip->SetAsHandle(CF_METAFILEPICT, block);
    }
    EXPECT_TRUE(clip->HasFormat(CF_ENHMETAFILE));
    const HGLOBAL emf = clip->GetAsHandle(CF_ENHMETAFILE);
    ASSERT_NE(emf, nullptr);
    const std::string emfBytes(static_cast<const char*>(GlobalLock(emf)), GlobalSize(emf));
    GlobalUnlock(emf);
    TMetafile fromEmf;
    ASSERT_TRUE(fromEmf.LoadFromBytes(emfBytes));
    EXPECT_TRUE(fromEmf.GetEnhanced());
    EXPECT_EQ(fromEmf.GetWidth(), kW);

    // The registered HTML format travels as text/html.
    const UINT html = RegisterClipboardFormatA("HTML Format");
    const std::string table = "<table><tr><td>1</td></tr></table>";
    const HGLOBAL block = GlobalAlloc(GHND, table.size());
    std::memcpy(GlobalLock(block), table.data(), table.size());
    GlobalUnlock(block);
    clip->SetAsHandle(html, block);
    data = GetClipboardBackend()->Read();
    ASSERT_NE(data.Find("text/html"), nullptr);
    EXPECT_EQ(*data.Find("text/html"), table);
    EXPECT_TRUE(clip->HasFormat(RegisterClipboardFormatA("html format")));

    // Nothing to paste: a clear error.
    clip->Clear();
    TMetafile none;
    EXPECT_THROW(none.Assign(clip), EConvertError);
}

} // namespace
