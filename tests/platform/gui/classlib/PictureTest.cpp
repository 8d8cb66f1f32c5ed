// Change events of pens, brushes, fonts and pictures; font size and height;
// the picture holder; transparency settings of bitmaps.

#include "tests/support/CommonTest.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <set>
#include <string>

namespace {

// Counts the events an object fires and remembers the last sender.
struct Recorder {
    int count = 0;
    TPersistent* sender = nullptr;
    // The returned handler points back at this recorder, so the recorder must stay at its address
    // for as long as the observed object may still fire.
    TNotifyEvent Handler() {
        return [this](TPersistent* s) {
            ++count;
            sender = s;
        };
    }
};

} // namespace

TEST(GraphicsObjects, EachRealChangeFiresOnceAndNoOpSettingsFireNothing) {
    TFont font;
    Recorder fontEvents;
    font.OnChange = fontEvents.Handler();
    font.SetHeight(-20);
    font.SetHeight(-20);
    font.SetName("Arial");
    font.SetColor(clRed);
    font.SetStyle(TFontStyles() << fsBold);
    // A height of -20 is 15 points at 96 pixels per inch, and 15 points give 20 pixels again, so
    // writing the size back is no change. The four events are height, name, colour and style.
    font.SetSize(font.GetSize());
    EXPECT_EQ(fontEvents.count, 4);
    EXPECT_EQ(fontEvents.sender, &font);

    TPen pen;
    Recorder penEvents;
    pen.OnChange = penEvents.Handler();
    pen.SetColor(clBlue);
    pen.SetWidth(3);
    pen.SetWidth(-1); // ignored
    pen.SetStyle(psDot);
    pen.SetMode(pmXor);
    pen.SetColor(clBlue);
    EXPECT_EQ(penEvents.count, 4);

    TBrush brush;
    Recorder brushEvents;
    brush.OnChange = brushEvents.Handler();
    brush.SetColor(clLime);
    brush.SetStyle(bsCross);
    TBrush other;
    // Taking over a whole brush counts as one change, the third after colour and style, and brings
    // back the white of an untouched brush.
    brush.Assign(&other);
    EXPECT_EQ(brushEvents.count, 3);
    EXPECT_EQ(brush.GetColor(), clWhite);
}

// A font's name is a face name of at most 31 characters ending at its first
// NUL: a name that is empty there leaves the font as it was, like an empty
// one, and a name past the limit is kept cut and, given again, changes nothing.
TEST(GraphicsObjects, AFontsNameIsTheFaceNameItHolds) {
    struct Case {
        const char* name;
        // The rows with NULs pass their length, since a string built from the literal alone would
        // end at its first NUL: two NULs and 15 characters make 17; 10 characters, a NUL and 4
        // more make 15.
        std::string given;
        std::string kept;
        // Events counted over both settings of the name, so 1 means that the first fired and the
        // repeat did not.
        int changes;
    } cases[] = {
        {"plain", "DejaVu Sans", "DejaVu Sans", 1},
        {"empty", "", "Arial", 0},
        {"nul_first", std::string("\0\0Liberation Mono", 17), "Arial", 0},
        {"nul_inside", std::string("Liberation\0Mono", 15), "Liberation", 1},
        {"too_long", std::string(40, 'x'), std::string(31, 'x'), 1},
    };
    for (const Case& c : cases) {
        TFont font;
        font.SetName("Arial");
        Recorder events;
        // Connected only after the starting name is in place, so that setting Arial is not
        // counted.
        font.OnChange = events.Handler();
        font.SetName(AnsiString(c.given));
        EXPECT_EQ(font.GetName().std_str(), c.kept) << c.name;
        // The full name goes in again, not the kept one. For too_long, 40 characters meet a stored
        // name of 31, so the comparison has to use the cut name or the repeat would fire a second
        // event.
        font.SetName(AnsiString(c.given));
        EXPECT_EQ(events.count, c.changes) << c.name << ": the second setting changes nothing";
    }
}

TEST(GraphicsObjects, DestroyingAnObjectFiresNoEvent) {
    // Declared outside the block, so it outlives the three objects and still holds the count after
    // their destructors have run.
    Recorder events;
    {
        TPen pen;
        pen.OnChange = events.Handler();
        pen.GetHandle(); // an object to delete on the way out
        TBrush brush;
        brush.OnChange = events.Handler();
        brush.GetHandle();
        TFont font;
        font.OnChange = events.Handler();
        font.GetHandle();
    }
    EXPECT_EQ(events.count, 0);
}

// Height is minus the size times pixels per inch over 72, rounded to nearest as MulDiv does: 8 *
// 96 / 72 is 10.67 and gives -11, while 10 * 96 / 72 is 13.33 and gives -13. Going back, 11 * 72 /
// 96 is 8.25 and gives 8 points again.
TEST(GraphicsObjects, FontSizeAndHeightAgreeThroughPixelsPerInch) {
    struct Case {
        const char* name;
        int pixelsPerInch;
        int size;
        int height;
    };
    const Case cases[] = {
        {"eight points at 96 dpi", 96, 8, -11},   {"ten points at 96 dpi", 96, 10, -13},
        {"twelve points at 96 dpi", 96, 12, -16}, {"nine points at 120 dpi", 120, 9, -15},
        {"eight points at 192 dpi", 192, 8, -21}, {"seven points at 144 dpi", 144, 7, -14},
    };
    for (const Case& c : cases) {
        TFont font;
        font.SetPixelsPerInch(c.pixelsPerInch);
        font.SetSize(c.size);
        EXPECT_EQ(font.GetHeight(), c.height) << c.name;
        EXPECT_EQ(font.GetHeight(), -MulDiv(c.size, c.pixelsPerInch, 72)) << c.name;
        EXPECT_EQ(font.GetSize(), c.size) << c.name;
        TFont byHeight;
        byHeight.SetPixelsPerInch(c.pixelsPerInch);
        byHeight.SetHeight(c.height);
        EXPECT_EQ(byHeight.GetSize(), c.size) << c.name;
    }
    TFont standard;
    EXPECT_EQ(standard.GetHeight(), -11);
    EXPECT_EQ(standard.GetSize(), 8);
    EXPECT_EQ(standard.GetName(), "MS Sans Serif");
}

TEST(GraphicsObjects, AFontKeepsItsObjectUntilASettingChanges) {
    TFont font;
    const HFONT first = font.GetHandle();
    EXPECT_EQ(font.GetHandle(), first);
    font.SetColor(clRed); // not part of the font object
    EXPECT_EQ(font.GetHandle(), first);
    // The handle must now lead to a rebuilt object. Its height is read back, since a changed
    // handle value alone would not show which settings it was made with.
    font.SetHeight(-30);
    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(font.GetHandle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, -30);
}

// What is kept under a font's stamp is never taken for another font's: each
// way a setting changes gives a stamp no font had before, a setting given its
// present value keeps it, and a font made where a destroyed one lay, with the
// same number of changes behind it, has a stamp of its own.
TEST(GraphicsObjects, AFontsStampIsNewAfterEveryChangeAndForEveryFont) {
    struct Change {
        const char* name;
        std::function<void(TFont&)> apply;
    };
    // The assign row refers to this font, so it has to outlive the list. Its stamp goes into the
    // seen set first, so a stamp copied along with the settings would show up as a repeat.
    TFont big;
    big.SetHeight(-40);
    // The rows are applied to one font in turn, so each must differ from the state the rows before
    // it left. A row repeating a present value would keep the stamp and fail.
    const Change changes[] = {
        {"name", [](TFont& f) { f.SetName("Arial"); }},
        {"height", [](TFont& f) { f.SetHeight(-17); }},
        {"size", [](TFont& f) { f.SetSize(20); }},
        {"colour", [](TFont& f) { f.SetColor(clRed); }},
        {"style", [](TFont& f) { f.SetStyle(TFontStyles() << fsItalic); }},
        {"pitch", [](TFont& f) { f.SetPitch(fpFixed); }},
        {"charset", [](TFont& f) { f.SetCharset(2); }},
        {"orientation", [](TFont& f) { f.SetOrientation(900); }},
        {"pixels_per_inch", [](TFont& f) { f.SetPixelsPerInch(144); }},
        {"assign", [&big](TFont& f) { f.Assign(&big); }},
        {"handle",
         [](TFont& f) {
             f.SetHandle(CreateFontA(-23, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Courier New"));
         }},
    };
    std::set<uint64_t> seen{big.GetStamp()};
    TFont font;
    EXPECT_TRUE(seen.insert(font.GetStamp()).second) << "two fonts share a stamp";
    for (const Change& c : changes) {
        const uint64_t before = font.GetStamp();
        c.apply(font);
        EXPECT_NE(font.GetStamp(), before) << c.name;
        EXPECT_TRUE(seen.insert(font.GetStamp()).second) << c.name << ": a stamp came back";
    }
    // From here on nothing may change the stamp: fetching the handle, assigning the font to
    // itself, giving back present values, or a resolution of 0, which is ignored.
    const uint64_t settled = font.GetStamp();
    font.GetHandle();
    font.Assign(&font);
    font.SetHeight(font.GetHeight());
    font.SetName(font.GetName());
    font.SetStyle(font.GetStyle());
    font.SetPixelsPerInch(font.GetPixelsPerInch());
    font.SetPixelsPerInch(0);
    EXPECT_EQ(font.GetStamp(), settled) << "nothing changed";

    // Raw storage lets both fonts lie at the same address, one after the other. Each gets one
    // change of height, so address and change count agree and only the stamp tells them apart.
    alignas(TFont) unsigned char storage[sizeof(TFont)];
    auto* first = new (storage) TFont;
    first->SetHeight(-12);
    const uint64_t firstStamp = first->GetStamp();
    const uint32_t firstChanges = first->GetChangeCount();
    // Placement new leaves destruction to the caller. The first font has to be gone before the
    // second is built in its bytes, so its stamp and count are read beforehand.
    first->~TFont();
    auto* second = new (storage) TFont;
    second->SetHeight(-40);
    EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    EXPECT_EQ(second->GetChangeCount(), firstChanges);
    EXPECT_NE(second->GetStamp(), firstStamp);
    EXPECT_TRUE(seen.insert(second->GetStamp()).second);
    second->~TFont();
}

TEST(Picture, StartsEmptyAndBecomesABitmapWhenAskedForOne) {
    TPicture picture;
    Recorder events;
    picture.OnChange = events.Handler();
    EXPECT_EQ(picture.GetGraphic(), nullptr);
    EXPECT_EQ(picture.GetWidth(), 0);
    EXPECT_EQ(picture.GetHeight(), 0);
    // Asking an empty picture for its bitmap creates one and fires once. Asking again hands back
    // the same bitmap without an event.
    TBitmap* bitmap = picture.GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(picture.GetGraphic(), bitmap);
    EXPECT_EQ(picture.GetBitmap(), bitmap);
    EXPECT_EQ(events.count, 1);
    bitmap->SetSize(7, 5);
    EXPECT_EQ(picture.GetWidth(), 7);
    EXPECT_EQ(picture.GetHeight(), 5);
    EXPECT_EQ(events.count, 2);
    EXPECT_EQ(events.sender, &picture);
    // Drawing on the bitmap's canvas changes the picture too.
    bitmap->GetCanvas()->SetPixel(1, 1, clRed);
    EXPECT_EQ(events.count, 3);
}

TEST(Picture, GraphicAndAssignCopyWhatTheyAreGiven) {
    TBitmap source;
    MakeBitmap(source, 4, 3);
    source.GetCanvas()->SetPixel(2, 1, clBlue);
    source.SetTransparent(true);
    TPicture picture;
    picture.SetGraphic(&source);
    ASSERT_NE(picture.GetGraphic(), nullptr);
    EXPECT_NE(picture.GetGraphic(), &source);
    EXPECT_TRUE(picture.GetGraphic()->GetTransparent());
    // The source is repainted after the copy was made. Blue still at (2, 1) in the picture shows
    // that the two share no pixels.
    source.GetCanvas()->SetPixel(2, 1, clRed);
    EXPECT_EQ(picture.GetBitmap()->GetCanvas()->GetPixel(2, 1), clBlue);

    TPicture copy;
    copy.Assign(&picture);
    EXPECT_EQ(Snapshot(*copy.GetBitmap()), Snapshot(*picture.GetBitmap()));
    EXPECT_NE(copy.GetGraphic(), picture.GetGraphic());
    copy.Assign(nullptr);
    EXPECT_EQ(copy.GetGraphic(), nullptr);
    EXPECT_THROW(copy.Assign(source.GetCanvas()->GetFont()), Exception);
}

TEST(Picture, LoadsByExtensionAndAFailedLoadChangesNothing) {
    const qvtest::TempFolder dir;
    TBitmap saved;
    MakeBitmap(saved, 6, 4);
    saved.GetCanvas()->SetPixel(5, 3, clGreen);
    // The upper-case extension checks that the lookup by extension ignores case.
    const std::string bmp = dir.File("p.BMP");
    saved.SaveToFile(bmp.c_str());

    TPicture picture;
    Recorder events;
    picture.OnChange = events.Handler();
    picture.LoadFromFile(bmp.c_str());
    EXPECT_EQ(events.count, 1);
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.GetGraphic()), nullptr);
    EXPECT_EQ(Snapshot(*picture.GetBitmap()), Snapshot(saved));

    const std::string unknown = dir.File("p.xyz");
    // Only the name changes; the contents stay a valid bitmap. The refusal therefore comes from
    // the extension alone, and the same file can load further down once the extension is
    // registered.
    std::rename(bmp.c_str(), unknown.c_str());
    try {
        picture.LoadFromFile(unknown.c_str());
        ADD_FAILURE() << "an unknown extension loaded";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message, "Unknown picture file extension (.xyz)");
    }
    const std::string broken = dir.File("broken.bmp");
    // Begins with the two letters of a bitmap file but ends before a full header, so the extension
    // is accepted and the contents are not.
    ASSERT_TRUE(qvtest::WriteFile(broken, "BM but nothing more"));
    EXPECT_THROW(picture.LoadFromFile(broken.c_str()), EInvalidGraphic);
    EXPECT_THROW(picture.LoadFromFile(dir.File("missing.bmp").c_str()), EFOpenError);
    // After three failed loads the picture still holds the first bitmap, and no event has joined
    // the one from loading it.
    EXPECT_EQ(Snapshot(*picture.GetBitmap()), Snapshot(saved));
    EXPECT_EQ(events.count, 1);

    // A registered extension loads as the kind registered for it.
    TPicture::RegisterFileFormat(".XYZ", "Test pictures",
                                 [] { return std::make_unique<TBitmap>(); });
    picture.LoadFromFile(unknown.c_str());
    EXPECT_EQ(picture.GetWidth(), 6);

    TPicture empty;
    EXPECT_THROW(empty.SaveToFile(dir.File("none.bmp").c_str()), EInvalidGraphicOperation);
}

TEST(Bitmap, TransparentColourSettingsChooseTheMode) {
    TBitmap bmp;
    MakeBitmap(bmp, 3, 3);
    // The bottom-left pixel, (0, 2) in a bitmap of 3 rows, supplies the transparent colour while
    // the mode is automatic.
    bmp.GetCanvas()->SetPixel(0, 2, clLime);
    EXPECT_EQ(bmp.GetTransparentMode(), tmAuto);
    EXPECT_EQ(bmp.GetTransparentColor(), clLime);
    bmp.SetTransparentColor(clRed);
    EXPECT_EQ(bmp.GetTransparentMode(), tmFixed);
    EXPECT_EQ(bmp.GetTransparentColor(), clRed);
    bmp.SetTransparentColor(clDefault);
    EXPECT_EQ(bmp.GetTransparentMode(), tmAuto);
    // Fixing the mode keeps the colour of the moment, not a later corner.
    bmp.SetTransparentMode(tmFixed);
    bmp.GetCanvas()->SetPixel(0, 2, clBlue);
    EXPECT_EQ(bmp.GetTransparentColor(), clLime);

    // Drawn transparently, only the other pixels reach the canvas.
    TBitmap sprite;
    MakeBitmap(sprite, 2, 2);
    sprite.GetCanvas()->SetPixel(0, 0, clRed);
    sprite.SetTransparent(true); // white, the bottom-left pixel, stays out
    TBitmap target;
    MakeBitmap(target, 2, 2);
    // A navy ground makes skipped pixels visible: only the red one at (0, 0) is copied, and the
    // sprite's three white pixels leave navy.
    target.GetCanvas()->GetBrush()->SetColor(clNavy);
    target.GetCanvas()->FillRect(TRect(0, 0, 2, 2));
    target.GetCanvas()->Draw(0, 0, &sprite);
    EXPECT_EQ(Picture(target, {{clRed, 'r'}, {clNavy, 'n'}}),
              (std::vector<std::string>{"rn", "nn"}));
}
