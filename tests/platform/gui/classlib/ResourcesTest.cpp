#include "platform/gui/Resources.h"
#include "platform/gui/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The cursors of the graph's mouse modes and of the toolbars, each with the
// hot spot drawn for it.
TEST(Resources, CursorsByNameWithTheirHotSpots) {
    struct Case {
        const char* name;
        POINT hotspot;
    };
    const Case cases[] = {
        {"Search_Cursor", {11, 11}},         {"Search_Hand_Cursor", {11, 11}},
        {"Crosshair_Cursor", {15, 15}},      {"Zoom_Cursor", {11, 11}},
        {"Zoom_Window_Cursor", {5, 5}},      {"Grab_Cursor", {15, 15}},
        {"Rotate_Cursor", {15, 15}},         {"QBBARDRAGCURSOR", {1, 1}},
        {"QBBARDRAGCOPYCURSOR", {1, 1}},     {"QBBARDRAGNODROPCURSOR", {15, 15}},
        {"QBBAREDITSIZINGCURSOR", {15, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HCURSOR cursor = LoadResourceCursor(HInstance, c.name);
        ASSERT_NE(cursor, nullptr);
        TResourceImage image;
        ASSERT_TRUE(GetResourceCursorImage(cursor, image));
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 32);
        EXPECT_EQ(image.hotspot.x, c.hotspot.x);
        EXPECT_EQ(image.hotspot.y, c.hotspot.y);
        // Drawn: some ink, some transparency.
        int ink = 0, clear = 0;
        for (const uint32_t p : image.pixels) {
            ink += p == 0xFF000000u;
            clear += (p >> 24) == 0;
        }
        EXPECT_GT(ink, 20);
        EXPECT_GT(clear, 300);
        // The same name, in any case, is the same handle; SetCursor takes it.
        EXPECT_EQ(LoadResourceCursor(HInstance, std::string(c.name).c_str()), cursor);
    }
    EXPECT_EQ(LoadResourceCursor(HInstance, "ZOOM_cursor"),
              LoadResourceCursor(nullptr, "Zoom_Cursor"));
}

// The toolbar cursors tell their drags apart: the copy's plus, the no-drop
// sign's bar through the middle, the sizing arrow's shaft.
TEST(Resources, ToolbarCursorsShowWhatTheyMean) {
    struct Case {
        const char* name;
        POINT at;
        bool ink;
    };
    const Case cases[] = {
        {"QBBARDRAGCURSOR", {2, 3}, true},          {"QBBARDRAGCURSOR", {24, 24}, false},
        {"QBBARDRAGCOPYCURSOR", {24, 24}, true},    {"QBBARDRAGNODROPCURSOR", {15, 15}, true},
        {"QBBARDRAGNODROPCURSOR", {20, 10}, false}, {"QBBAREDITSIZINGCURSOR", {4, 15}, true},
        {"QBBAREDITSIZINGCURSOR", {15, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.at.x) + "," +
                     std::to_string(c.at.y));
        TResourceImage image;
        ASSERT_TRUE(GetResourceCursorImage(LoadResourceCursor(HInstance, c.name), image));
        const uint32_t p = image.pixels[static_cast<size_t>(c.at.y * image.width + c.at.x)];
        EXPECT_EQ(p == 0xFF000000u, c.ink);
    }
}

// The toolbar items' glyphs at their sizes, each with the transparent
// colour in its bottom-left pixel and something drawn on it; the items'
// texts by number, a trailing blank kept.
TEST(Resources, ToolbarItemGlyphsAndTexts) {
    struct Glyph {
        const char* name;
        int size;
    };
    const Glyph glyphs[] = {
        {"QBBARCOLORCOMBO", 16},      {"QBBARFONTNAMECOMBO", 16}, {"QBBARTREEVIEWCOMBO", 16},
        {"QBBARDATECOMBO", 16},       {"QBBARIMAGECOMBO", 16},    {"QBBARTRUETYPEFONT", 13},
        {"QBBARNONTRUETYPEFONT", 13},
    };
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(g.name);
        TBitmap bitmap;
        ASSERT_TRUE(LoadResourceBitmap(g.name, &bitmap));
        EXPECT_EQ(bitmap.GetWidth(), g.size);
        EXPECT_EQ(bitmap.GetHeight(), g.size);
        const TColor clear = bitmap.GetCanvas()->GetPixel(0, g.size - 1);
        EXPECT_EQ(clear, clFuchsia);
        int ink = 0;
        for (int y = 0; y < g.size; ++y) {
            for (int x = 0; x < g.size; ++x) {
                ink += bitmap.GetCanvas()->GetPixel(x, y) != clear ? 1 : 0;
            }
        }
        EXPECT_GT(ink, g.size * 2);
    }
    struct Text {
        const char* id;
        const char* text;
    };
    const Text texts[] = {
        {"39400", "Black"},
        {"39407", "Gray"},
        {"39415", "White"},
        {"39416", "(automatic)"},
        {"39417", "(custom)"},
        {"39450", "Today"},
        {"39451", "Clear"},
        {"39452", "Select the date"},
        {"39453", "OK"},
        {"39454", "Cancel"},
        {"39455", "Select item"},
        {"39456",
         "You cannot assign the same control to more than one TqbBarControlContainerItem."},
        {"39458", "Select item"},
        {"39459", "The place for the "},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(LoadResourceString(t.id), t.text) << t.id;
    }
}

// The customising texts whose blanks are part of them: a page caption
// padded on both sides, a label followed by two blanks, a proposal's base
// name ending in a blank, three blanks inside a sentence.
TEST(Resources, CustomisingTextsKeepTheirBlanks) {
    struct Text {
        const char* id;
        const char* text;
    };
    const Text texts[] = {
        {"39001", "Are you sure you want to reset the changes made to the '%s' toolbar?"},
        {"39002",
         "This will delete the record of the commands you've used in this application and "
         "restore the default set of visible commands to the menus and toolbars. It will not "
         "undo any explicit customizations.   Are you sure you want to proceed?"},
        {"39150", "&Reset"},
        {"39159", "&Most recently used"},
        {"39214", "SubMenu Editor"},
        {"39219", " Toolbars "},
        {"39221", " Options "},
        {"39231", "Description  "},
        {"39317", "Custom "},
        {"39340", "Personalized Menus and Toolbars  "},
        {"39344", "Other  "},
        {"39352", "Slide"},
    };
    for (const Text& t : texts) {
        EXPECT_EQ(LoadResourceString(t.id), t.text) << t.id;
    }
}

// XPM pictures decode as their headers say: two characters a pixel, with a
// comment between the rows and characters of C inside them; a file with
// fewer rows than its header announces is no picture. A picture decoded
// when it is first asked for stays for the next ask.
TEST(Resources, XpmCursorsDecodeAsTheirHeadersSay) {
    struct Case {
        const char* name;
        bool loads;
        int width, height;
        POINT hotspot;
        std::vector<uint32_t> pixels;
    };
    const Case cases[] = {
        {"Wide_Test_Cursor",
         true,
         3,
         2,
         {2, 1},
         {0xFF000000u, 0xFFFFFFFFu, 0u, 0u, 0xFFFFFFFFu, 0xFF000000u}},
        {"Short_Test_Cursor", false, 0, 0, {0, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HCURSOR cursor = LoadResourceCursor(HInstance, c.name);
        ASSERT_EQ(cursor != nullptr, c.loads);
        if (!c.loads)
            continue;
        for (int ask = 0; ask < 2; ++ask) {
            SCOPED_TRACE(ask);
            TResourceImage image;
            ASSERT_TRUE(GetResourceCursorImage(cursor, image));
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.hotspot.x, c.hotspot.x);
            EXPECT_EQ(image.hotspot.y, c.hotspot.y);
            EXPECT_EQ(image.pixels, c.pixels);
        }
    }
}

TEST(Resources, MissingNamesGiveNull) {
    EXPECT_EQ(LoadResourceCursor(HInstance, "No_Such_Cursor"), nullptr);
    EXPECT_EQ(LoadIcon(HInstance, "No_Such_Icon"), nullptr);
    // A bitmap's name is no cursor's.
    EXPECT_EQ(LoadResourceCursor(HInstance, "Test_Glyph"), nullptr);
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    EXPECT_FALSE(LoadResourceBitmap("No_Such_Bitmap", &bitmap));
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(LoadResourceString("No_Such_Text"), "");
    EXPECT_EQ(LoadResourceString("Commented"), "");
    TResourceImage image;
    EXPECT_FALSE(GetResourceCursorImage(nullptr, image));
    // The system shapes stay the window core's, with no picture here.
    const HCURSOR arrow = LoadResourceCursor(nullptr, IDC_ARROW);
    EXPECT_EQ(arrow, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_FALSE(GetResourceCursorImage(arrow, image));
    EXPECT_FALSE(GetResourceIconImage(reinterpret_cast<HICON>(arrow), image));
}

TEST(Resources, BitmapsIconsAndTexts) {
    TBitmap bitmap;
    ASSERT_TRUE(LoadResourceBitmap("test_glyph", &bitmap));
    ASSERT_EQ(bitmap.GetWidth(), 4);
    ASSERT_EQ(bitmap.GetHeight(), 3);
    const TColor row0[] = {clRed, clLime, clBlue, clWhite};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(bitmap.GetCanvas()->GetPixel(x, 0), row0[x]) << x;
    EXPECT_EQ(bitmap.GetCanvas()->GetPixel(0, 2), clRed);

    // A cursor without a hot spot in its header points with its corner.
    TResourceImage image;
    ASSERT_TRUE(GetResourceCursorImage(LoadResourceCursor(HInstance, "corner_test_cursor"), image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.hotspot.x, 0);
    EXPECT_EQ(image.hotspot.y, 0);
    EXPECT_EQ(image.pixels[0], 0xFF000000u);
    EXPECT_EQ(image.pixels[2] >> 24, 0u);

    const HICON icon = LoadIcon(HInstance, "MainIcon");
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(GetResourceIconImage(icon, image));
    EXPECT_EQ(image.width, 32);
    EXPECT_FALSE(GetResourceCursorImage(reinterpret_cast<HCURSOR>(icon), image));

    EXPECT_EQ(LoadResourceString("dontshowmsgtext"), "&Don't show this message again");
    EXPECT_EQ(LoadResourceString("TEST_TEXT"), "text from the tests\xB0");
}

} // namespace
