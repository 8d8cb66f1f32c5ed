// Font families: one call per family of the installed font service, in its
// order, with its type; names no font could be made from left out.

#include "WindowTestSupport.h"
#include "platform/gui/FontService.h"

#include <cstring>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using FontFamilies = LayerFixture;

struct Seen {
    std::string face;
    DWORD type;
    BYTE pitch;
};

struct Collector {
    std::vector<Seen> seen;
    int stopAfter = -1; // answer 0 at this call
};

int Collect(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM lParam) {
    auto* c = reinterpret_cast<Collector*>(lParam);
    const auto* ex = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
    const auto* tm = reinterpret_cast<const NEWTEXTMETRICEXA*>(metrics);
    EXPECT_EQ(
        std::strncmp(reinterpret_cast<const char*>(ex->elfFullName), font->lfFaceName, LF_FACESIZE),
        0);
    c->seen.push_back(Seen{font->lfFaceName, type, tm->ntmTm.tmPitchAndFamily});
    return static_cast<int>(c->seen.size()) == c->stopAfter ? 0 : 7;
}

std::vector<std::string> Faces(const Collector& c) {
    std::vector<std::string> out;
    for (const Seen& s : c.seen) {
        out.push_back(s.face);
    }
    return out;
}

} // namespace

TEST_F(FontFamilies, Enum) {
    HDC dc = GetDC(nullptr);
    LOGFONTA all{};
    all.lfCharSet = DEFAULT_CHARSET;

    // The kit's fixed list, each family once with its type.
    Collector kit;
    EXPECT_EQ(EnumFontFamiliesExA(dc, &all, Collect, reinterpret_cast<LPARAM>(&kit), 0), 7);
    const std::vector<FontFamilyInfo> families = LayerTest::TestFontFamilies();
    ASSERT_EQ(kit.seen.size(), families.size());
    for (size_t i = 0; i < kit.seen.size(); ++i) {
        const FontFamilyInfo& family = families[i];
        SCOPED_TRACE(family.name);
        EXPECT_EQ(kit.seen[i].face, family.name);
        EXPECT_EQ(kit.seen[i].type, family.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE);
        EXPECT_EQ((kit.seen[i].pitch & TMPF_TRUETYPE) != 0, family.scalable);
    }

    // A name longer than a face name holds, or beyond Latin-1, is left out;
    // 31 bytes still fit, Latin-1 letters too.
    const std::string fits(31, 'a');
    const std::string tooLong(32, 'b');
    SetFontService(std::make_shared<FixedFontService>(std::vector<FontFamilyInfo>{
        {"Zeta", true},
        {tooLong, true},
        {fits, false},
        {"Caf\xC3\xA9", true},
        {"\xE6\x98\x8E\xE6\x9C\x9D", true},
        {"", true},
    }));
    Collector custom;
    EnumFontFamiliesExA(dc, &all, Collect, reinterpret_cast<LPARAM>(&custom), 0);
    EXPECT_EQ(Faces(custom), (std::vector<std::string>{"Zeta", fits, "Caf\xE9"}));
    ASSERT_EQ(custom.seen.size(), 3u);
    EXPECT_EQ(custom.seen[1].type, RASTER_FONTTYPE);

    // A face name asks for that family only, ignoring case.
    LOGFONTA one{};
    std::strcpy(one.lfFaceName, "zeta");
    Collector named;
    EnumFontFamiliesExA(dc, &one, Collect, reinterpret_cast<LPARAM>(&named), 0);
    EXPECT_EQ(Faces(named), std::vector<std::string>{"Zeta"});
    std::strcpy(one.lfFaceName, "Nothing");
    Collector none;
    EXPECT_EQ(EnumFontFamiliesExA(dc, &one, Collect, reinterpret_cast<LPARAM>(&none), 0), 1);
    EXPECT_TRUE(none.seen.empty());

    // Answering 0 stops the enumeration, and 0 is the answer.
    Collector stopped;
    stopped.stopAfter = 2;
    EXPECT_EQ(EnumFontFamiliesExA(dc, &all, Collect, reinterpret_cast<LPARAM>(&stopped), 0), 0);
    EXPECT_EQ(stopped.seen.size(), 2u);

    // The toolkit's own database answers with what it knows, at least the
    // fonts the program depends on.
    SetFontService(nullptr);
    Collector toolkit;
    EnumFontFamiliesExA(dc, &all, Collect, reinterpret_cast<LPARAM>(&toolkit), 0);
    bool liberation = false;
    for (const Seen& s : toolkit.seen) {
        EXPECT_LT(s.face.size(), static_cast<size_t>(LF_FACESIZE));
        if (s.face == "Liberation Sans") {
            liberation = true;
            EXPECT_EQ(s.type, TRUETYPE_FONTTYPE);
        }
    }
    EXPECT_TRUE(liberation);
    ReleaseDC(nullptr, dc);
}
