// The device-shape overlay: built models, orientation, the shape file with
// its damaged forms, the settings block and the inset paint.

#include "BasePack/Graph/3DSurface.h"
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/Filer.h"
#include "tests/support/CommonTest.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// A colour gets an entry only when a face uses it, so comparing whole maps also catches colours
// that were not expected.
std::map<TColor, int> Colours(const T3DSurface& s) {
    std::map<TColor, int> n;
    for (const auto& e : s.GetElements()) {
        ++n[e.BrushColor];
    }
    return n;
}

// The mean position of the faces of one colour.
void MeanOf(const T3DSurface& s, TColor colour, double& x, double& y, double& z) {
    x = y = z = 0;
    // Counts corners, not faces, so a vertex used by several faces weighs once for each use. If no
    // face has the colour, the divisions below give NaN, which makes EXPECT_NEAR fail.
    int n = 0;
    for (const auto& e : s.GetElements()) {
        if (e.BrushColor != colour) {
            continue;
        }
        for (int i : e.Vertices) {
            x += s.GetVertices()[static_cast<std::size_t>(i)].x;
            y += s.GetVertices()[static_cast<std::size_t>(i)].y;
            z += s.GetVertices()[static_cast<std::size_t>(i)].z;
            ++n;
        }
    }
    x /= n;
    y /= n;
    z /= n;
}

// The model is returned by value and outlives the temporary file. EXPECT_TRUE is needed because
// ASSERT_TRUE cannot be used in a function that returns a value; after a failed load the caller
// still gets s.
T3DSurface Loaded(const std::string& text) {
    const qvtest::TempFile f(text, "shape.txt");
    T3DSurface s;
    EXPECT_TRUE(s.LoadSurface(f.Path().c_str()));
    return s;
}

// The identity rotation: in the paint tests x then runs to the right and y upwards on the bitmap.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

TEST(SurfaceModels, FaceCountsAndColoursOfEveryShape) {
    struct Case {
        int type;
        const char* name;
        std::size_t faces;
        std::map<TColor, int> colours;
        float scale;
    };
    // Colours keep red in the low byte, so 0xFFFF00 is aqua and 0xFF0000 is blue. The sums add up
    // the parts sharing a colour, and a full map's counts total the face count: the horn has 9
    // aqua faces of 9. Type 1 is not listed, since InitSurface then reads FileName instead of
    // building a model.
    const Case cases[] = {
        {2,
         "Phone",
         399,
         {{0xFFFF00, 105},
          {0x808000, 120},
          {0x808080, 56 + 25},
          {0xC0C0C0, 68},
          {0xFF0000, 12},
          {0x008000, 6},
          {0x00FF00, 6},
          {0x008080, 1}},
         0.1f},
        {3,
         "Flip Phone",
         390,
         {{0x909090, 63},
          {0xC0C0C0, 51 + 28 + 63},
          {0xFF0000, 12},
          {0x808080, 42 + 35 + 7},
          {0x808000, 72},
          {0x008000, 8},
          {0x00FF00, 8},
          {0x008080, 1}},
         0.1f},
        {4, "Flip Phone 2", 390, {}, 0.1f},
        {5, "Phantom Head", 288, {{0xFFFF00, 288}}, 1.0f},
        {6, "Left Ear Phantom Head", 678, {}, 0.5f},
        {7, "Right Ear Phantom Head", 678, {}, 0.5f},
        {8,
         "Laptop",
         749,
         {{0x505050, 165 + 15},
          {0xC0C0C0, 94 + 165},
          {0x808080, 65 + 22 + 48},
          {0, 6},
          {0x909090, 30 + 22},
          {0xFFFF00, 117}},
         0.1f},
        {9, "Horn Antenna", 9, {{0xFFFF00, 9}}, 0.1f},
        {10, "Dipole Antenna", 240, {{0xFFFF00, 120}, {0x00FF00, 120}}, 0.1f},
        {11, "Sphere", 288, {{0xFFFF00, 288}}, 1.0f},
        {12, "Hemisphere", 144, {{0xFFFF00, 144}}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        T3DSurface s;
        s.ShapeType = static_cast<uint8_t>(c.type);
        s.InitSurface();
        EXPECT_EQ(s.ShapeType, c.type);
        EXPECT_EQ(s.GetElements().size(), c.faces);
        EXPECT_EQ(s.Scale, c.scale);
        // An empty map marks a row where only the type, face count and scale are compared.
        if (!c.colours.empty()) {
            EXPECT_EQ(Colours(s), c.colours);
        }
    }
}

TEST(SurfaceModels, PensOfTheModels) {
    T3DSurface head;
    head.PhantomHead(0);
    for (const auto& e : head.GetElements()) {
        EXPECT_EQ(e.PenStyle, psSolid);
        EXPECT_EQ(e.PenWidth, 1);
        EXPECT_EQ(e.PenColor, 0);
    }
    T3DSurface laptop;
    laptop.Laptop();
    int outlined = 0;
    for (const auto& e : laptop.GetElements()) {
        EXPECT_EQ(e.PenWidth, 2);
        outlined += e.PenStyle == psSolid ? 1 : 0;
    }
    // All 749 laptop faces have pen width 2, but just 65 have a solid pen, so the width alone does
    // not show whether a face is outlined.
    EXPECT_EQ(outlined, 65);
    T3DSurface phone;
    phone.Phone();
    for (const auto& e : phone.GetElements()) {
        EXPECT_EQ(e.PenStyle, psClear);
    }
}

TEST(SurfaceModels, ModelsStayWithinTheirExtents) {
    T3DSurface s;
    s.Phone();
    // The limits apply to stored coordinates, after scaling; the extra 0.0001 absorbs float
    // rounding.
    for (const auto& v : s.GetVertices()) {
        EXPECT_GE(v.x, -0.2001f);
        EXPECT_LE(v.x, 0.2001f);
        EXPECT_GE(v.z, -1.0001f);
        EXPECT_LE(v.z, 0.8001f);
    }
    // Built into the object that held the phone, so any phone vertices left behind would be
    // measured here too.
    s.PhantomHead(0);
    for (const auto& v : s.GetVertices()) {
        EXPECT_LE(std::fabs(v.y), 0.6101f);
        EXPECT_LE(std::fabs(v.z), 0.9001f);
        EXPECT_GE(v.x, -0.7501f);
        EXPECT_LE(v.x, 0.7001f);
    }
}

TEST(SurfaceModels, FaceRotationTurnsTopAndFront) {
    T3DSurface s;
    s.ShapeType = 2;
    double x, y, z;

    s.InitSurface();
    MeanOf(s, 0xFF0000, x, y, z);
    EXPECT_NEAR(x, 0.2, 1e-5); // keys face +X

    // Top along +X: the antenna cap (the top) lies at +X, the keys face +Y.
    s.Top = 2;
    s.Front = 0;
    s.InitSurface();
    // Only one face has this colour, so the mean is that face's own centre.
    MeanOf(s, 0x008080, x, y, z);
    EXPECT_NEAR(x, 0.8, 1e-5);
    MeanOf(s, 0xFF0000, x, y, z);
    EXPECT_NEAR(y, 0.2, 1e-5);

    // Top +Z, front 1: turned 180 degrees about z, keys face -X.
    s.Top = 0;
    s.Front = 1;
    s.InitSurface();
    MeanOf(s, 0xFF0000, x, y, z);
    EXPECT_NEAR(x, -0.2, 1e-5);
    // Rebuilding does not accumulate the turn.
    s.InitSurface();
    MeanOf(s, 0xFF0000, x, y, z);
    EXPECT_NEAR(x, -0.2, 1e-5);

    // Values outside the table leave the model unturned.
    s.Top = 0;
    s.Front = 5;
    s.InitSurface();
    MeanOf(s, 0xFF0000, x, y, z);
    EXPECT_NEAR(x, 0.2, 1e-5);
}

TEST(SurfaceModels, ScaleAppliesToLaterVertices) {
    T3DSurface s;
    s.PhantomHead(6);
    EXPECT_EQ(s.Scale, 0.5f);
    // The builder leaves Scale at 0.5 and AddVertex multiplies by it: 10 becomes 5 and 30 becomes
    // 15. These values are exact in float, so they can be compared with EXPECT_EQ.
    const int i = s.AddVertex({10, 20, 30});
    EXPECT_EQ(s.GetVertices()[static_cast<std::size_t>(i)].x, 5.0f);
    EXPECT_EQ(s.GetVertices()[static_cast<std::size_t>(i)].z, 15.0f);
    // The same input again is the same vertex.
    EXPECT_EQ(s.AddVertex({10, 20, 30}), i);
}

TEST(ShapeFile, TheExampleWithItsSharedVertex) {
    // The first line is the number of faces. Each face has a header of brush colour, pen colour,
    // pen style, pen width and vertex count, followed by one line of x, y, z for each vertex.
    // Style 0 is psSolid and 5 is psClear.
    const T3DSurface s = Loaded("2\n"
                                "0, 0, 0, 1, 3\n"
                                "0, 0, 0\n"
                                "1, 0, 0\n"
                                "0, 1, 0\n"
                                "255, 0, 5, 0, 1\n"
                                "1, 0, 0\n");
    EXPECT_EQ(s.ShapeType, 1);
    ASSERT_EQ(s.GetElements().size(), 2u);
    const auto& tri = s.GetElements()[0];
    EXPECT_EQ(tri.BrushColor, 0);
    EXPECT_EQ(tri.PenColor, 0);
    EXPECT_EQ(tri.PenStyle, psSolid);
    EXPECT_EQ(tri.PenWidth, 1);
    EXPECT_EQ(tri.Vertices.size(), 3u);
    const auto& text = s.GetElements()[1];
    EXPECT_EQ(text.BrushColor, 255);
    EXPECT_EQ(text.PenStyle, psClear);
    ASSERT_EQ(text.Vertices.size(), 1u);
    EXPECT_EQ(text.Label, "");
    // The corner (1, 0, 0) is stored once.
    EXPECT_EQ(s.GetVertices().size(), 3u);
    // Faces hold indexes into one vertex list, so a shared corner shows up as an equal index.
    EXPECT_EQ(text.Vertices[0], tri.Vertices[1]);
}

TEST(ShapeFile, DamagedFilesReadWhatIsWhole) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t faces;
        // Counts distinct stored points: two vertex lines that both read as (0, 0, 0) give 1.
        std::size_t vertices;
    };
    // The first seven characters are followed by 300 blanks, which puts the ", 9" well past the
    // 249 characters kept. z must still read as 3 in spite of the trailing blanks.
    const std::string longLine = "1, 2, 3" + std::string(300, ' ') + ", 9\n";
    // A face counts only if all its announced vertex lines are there; one cut short leaves neither
    // a face nor vertices. A header without a vertex count, or with a negative one, still gives a
    // face, but with no corners. A missing coordinate reads as 0, so "5" becomes (5, 0, 0) and an
    // empty line (0, 0, 0).
    const Case cases[] = {
        {"empty file", "", 0, 0},
        {"negative count", "-5\n0,0,0,1,1\n1,1,1\n", 0, 0},
        {"count beyond the file", "2147483647\n0,0,0,1,1\n1,1,1\n0,0,0,1,2\n1,1,1\n", 1, 1},
        {"face cut short", "1\n0,0,0,1,3\n1,1,1\n2,2,2\n", 0, 0},
        {"missing fields read 0", "1\n7\n1\n", 1, 0},
        {"vertex fields missing", "1\n0,0,0,1,2\n5\n\n", 1, 2},
        {"long line keeps its first 249 characters", "1\n0,0,0,1,1\n" + longLine, 1, 1},
        {"not finite reals read 0", "1\n0,0,0,1,2\nnan, inf, 1e999\n0,0,0\n", 1, 1},
        {"huge integers saturate",
         "1\n99999999999999999999, -99999999999999999999, 300, 5, 1\n1,2,3\n", 1, 1},
        {"negative vertex count", "1\n0,0,0,1,-4\n", 1, 0},
        {"carriage returns", "1\r\n0,0,0,1,1\r\n1,2,3\r\n", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const T3DSurface s = Loaded(c.text);
        EXPECT_EQ(s.GetElements().size(), c.faces);
        EXPECT_EQ(s.GetVertices().size(), c.vertices);
    }

    const T3DSurface huge =
        Loaded("1\n99999999999999999999, -99999999999999999999, 300, 5, 1\n1,2,3\n");
    // The number has 20 digits and exceeds even 64 bits, so it has to be clamped rather than
    // wrapped; the negative one goes to the other end.
    EXPECT_EQ(huge.GetElements()[0].BrushColor, INT32_MAX);
    EXPECT_EQ(huge.GetElements()[0].PenColor, INT32_MIN);
    // 300 in one byte is 44: no pen style; a solid pen.
    EXPECT_EQ(huge.GetElements()[0].PenStyle, psSolid);

    // The first two are words for non-finite values, while 1e999 is a number that overflows a
    // double. Each coordinate is replaced by 0 on its own.
    const T3DSurface odd = Loaded("1\n0,0,0,1,2\nnan, inf, 1e999\n0,0,0\n");
    EXPECT_EQ(odd.GetVertices()[0].x, 0.0f);
    EXPECT_EQ(odd.GetVertices()[0].y, 0.0f);
    EXPECT_EQ(odd.GetVertices()[0].z, 0.0f);

    const T3DSurface cut = Loaded("1\n0,0,0,1,1\n" + longLine);
    EXPECT_EQ(cut.GetVertices()[0].z, 3.0f);
}

TEST(ShapeFile, WhatIsNoSmallRegularFileActsAsMissing) {
    T3DSurface s;
    // Starting from a built phone shows that a failed load also clears the model already there.
    s.Phone();
    EXPECT_FALSE(s.LoadSurface("/nonexistent/shape.txt"));
    EXPECT_EQ(s.ShapeType, 0);
    EXPECT_TRUE(s.GetElements().empty());
    EXPECT_FALSE(s.LoadSurface("/tmp"));
    EXPECT_EQ(s.ShapeType, 0);

    const qvtest::TempFile big("", "shape.txt");
    // Extends the empty file to one byte over 16 MiB without writing any data.
    ASSERT_EQ(truncate(big.Path().c_str(), 16 * 1024 * 1024 + 1), 0);
    EXPECT_FALSE(s.LoadSurface(big.Path().c_str()));
    EXPECT_EQ(s.ShapeType, 0);

    // Through InitSurface a missing file is an empty overlay of type 0.
    s.ShapeType = 1;
    s.FileName = "/nonexistent/shape.txt";
    s.InitSurface();
    EXPECT_EQ(s.ShapeType, 0);
}

TEST(ShapeFile, SaveAndLoadAgain) {
    T3DSurface s;
    s.Horn();
    const qvtest::TempFolder dir;
    const std::string name = dir.File("horn.txt");
    ASSERT_TRUE(s.SaveSurface(name.c_str()));
    T3DSurface back;
    ASSERT_TRUE(back.LoadSurface(name.c_str()));
    EXPECT_EQ(back.GetElements().size(), 9u);
    // Equal counts need the saved decimals to keep distinct points apart and let shared corners
    // merge again on loading.
    EXPECT_EQ(back.GetVertices().size(), s.GetVertices().size());
    // Looks at one face by position, so face order and pen colour have to survive the round trip
    // as well.
    EXPECT_EQ(back.GetElements()[3].PenColor, 0x808000);
}

TEST(SurfaceSettings, BlockVersionsAndRefusal) {
    const auto read = [](T3DSurface& s, const std::function<void(TWriter&)>& write) {
        TMemoryStream stream;
        TWriter w(&stream);
        write(w);
        // The writer is still alive here, so its data must already be in the stream; the rewind
        // has to come after the writes and before the reader starts.
        stream.SetPosition(0);
        TReader r(&stream);
        s.ReadSettings(&r);
    };
    T3DSurface s;
    // A version 1 block carries no inset values. This one must be replaced by the default 0.85,
    // not kept from before.
    s.InsetX = 0.1;
    read(s, [](TWriter& w) {
        w.WriteInteger(1);
        w.WriteInteger(9);
        w.WriteInteger(0);
        w.WriteInteger(0);
    });
    EXPECT_EQ(s.ShapeType, 9);
    EXPECT_EQ(s.InsetX, 0.85);
    EXPECT_EQ(s.InsetY, 0.15);
    EXPECT_EQ(s.InsetSize, 0.25);
    // Reading the settings also builds the model: type 9 is the horn with its 9 faces.
    EXPECT_EQ(s.GetElements().size(), 9u);

    read(s, [](TWriter& w) {
        w.WriteInteger(2);
        w.WriteInteger(2);
        w.WriteInteger(0);
        w.WriteInteger(0);
        // Version 2 adds InsetX, InsetY and InsetSize in this order. Each is judged separately:
        // NaN and infinity give way to the defaults 0.85 and 0.25, while 0.4 is kept.
        w.WriteFloat(std::nan(""));
        w.WriteFloat(0.4);
        w.WriteFloat(INFINITY);
    });
    EXPECT_EQ(s.InsetX, 0.85);
    EXPECT_EQ(s.InsetY, 0.4);
    EXPECT_EQ(s.InsetSize, 0.25);

    try {
        // The block ends after the version number, so the refusal must come before any further
        // field is read.
        read(s, [](TWriter& w) { w.WriteInteger(3); });
        FAIL() << "no exception";
    } catch (TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(), "Newer 3-D surface settings version.");
    }
}

TEST(SurfacePaint, InsetSizeZeroDrawsAtAFifth) {
    const auto draw = [](double insetSize, double size) {
        T3DSurface s;
        s.Sphere();
        s.InsetSize = insetSize;
        s.InsetX = 0.5;
        s.InsetY = 0.5;
        TBitmap bmp;
        MakeBitmap(bmp, 200, 200);
        s.Paint(bmp.GetCanvas(), TRect(0, 0, 200, 200), kIdentity, 5, size);
        return Snapshot(bmp);
    };
    EXPECT_EQ(draw(0, 400), draw(0.2, 400));
    // Shows that InsetSize does affect the picture, so the equality above does not hold merely
    // because the value is ignored.
    EXPECT_NE(draw(0, 400), draw(0.3, 400));
    // Something is drawn: aqua faces.
    const auto picture = draw(0.25, 400);
    EXPECT_GT(std::count(picture.begin(), picture.end(), TColor(0xFFFF00)), 300);
}

TEST(SurfacePaint, NearFacesCoverFarOnesAndAllCornersArePainted) {
    // Two squares, the far one (z = -0.5) listed last; a face of 30 corners
    // drawn whole.
    std::string text =
        "3\n"
        "255, 255, 0, 0, 4\n-0.5, -0.5, 0.5\n0.5, -0.5, 0.5\n0.5, 0.5, 0.5\n-0.5, 0.5, 0.5\n"
        "65280, 65280, 0, 0, 4\n0, 0, -0.5\n1, 0, -0.5\n1, 1, -0.5\n0, 1, -0.5\n";
    text += "16711680, 16711680, 0, 0, 30\n";
    // A circle of radius 0.4 around (-1.5, -1.5), clear of both squares. Its colour 16711680 is
    // 0xFF0000, blue.
    for (int i = 0; i < 30; ++i) {
        const double a = 2 * M_PI * i / 30;
        text += std::to_string(-1.5 + 0.4 * std::cos(a)) + ", " +
                std::to_string(-1.5 + 0.4 * std::sin(a)) + ", 0\n";
    }
    const T3DSurface s = Loaded(text);
    ASSERT_EQ(s.GetElements().size(), 3u);
    TBitmap bmp;
    MakeBitmap(bmp, 200, 200);
    // Points land at coordinate * 200 / (5 - z) pixels from the centre. The near square's 0.5
    // gives 0.5 * 200 / 4.5, about 22, and the far square's 1 gives 200 / 5.5, about 36.
    s.Paint(bmp.GetCanvas(), 100, 100, kIdentity, 5, 200);
    // Overlap: red, the near square (44 pixels wide about the centre).
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(100 + 6, 100 - 6), 0x0000FF);
    // Only the far square (0 to 36 pixels): green.
    EXPECT_EQ(bmp.GetCanvas()->GetPixel(100 + 30, 100 - 30), 0x00FF00);
    // The round face: blue at its left, where a 20-corner cut would leave
    // white.
    int blue = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            blue += bmp.GetCanvas()->GetPixel(x, y) == 0xFF0000 ? 1 : 0;
        }
    }
    const double r = 0.4 * 200 / 5;
    // r is 16 pixels and the full disc about 804, so the threshold is about 724. All 30 corners
    // enclose about 798 pixels, but the first 20 alone only about 601.
    EXPECT_GT(blue, 0.9 * M_PI * r * r);
}
