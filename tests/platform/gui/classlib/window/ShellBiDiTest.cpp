// File information over the system image list of the program's own icons;
// bi-directional modes, their inheritance and flipping; the status bar
// class reading right to left; the toolkit's font change and the hint
// action reaching controls.

#include "ComCtrlsTestSupport.h"

#include "platform/gui/ShellAPI.h"
#include "platform/gui/StdActns.h"

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace wintest;

namespace {

class ShellInfo : public LayerFixture {};
class BiDi : public LayerFixture {};
class LayerNotices : public LayerFixture {};

// The image's pixel at (x, y) drawn over magenta, where it is transparent.
COLORREF DrawnPixel(HIMAGELIST list, int index, int size, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateBitmap(size, size, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    RECT all(0, 0, size, size);
    FillRect(dc, &all, magenta);
    DeleteObject(magenta);
    ImageList_SetBkColor(list, CLR_NONE);
    ImageList_Draw(list, index, dc, 0, 0, ILD_NORMAL);
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return c;
}

TEST_F(ShellInfo, IconsAndAttributes) {
    char folder[] = "/tmp/qv_shellinfo_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/trace.dat";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    struct Row {
        const char* name;
        std::string path;
        DWORD attributes;
        UINT flags;
        bool found;
        int icon;
    };
    const Row rows[] = {
        {"ExistingFile", file, 0, SHGFI_SYSICONINDEX | SHGFI_SMALLICON, true, 0},
        {"ExistingFolder", folder, 0, SHGFI_SYSICONINDEX | SHGFI_SMALLICON, true, 1},
        {"MissingPath", std::string(folder) + "/none", 0, SHGFI_SYSICONINDEX, false, 0},
        {"AttributesFolder", "/no/such/dir", FILE_ATTRIBUTE_DIRECTORY,
         SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES, true, 1},
        {"AttributesFile", "x.raw", FILE_ATTRIBUTE_NORMAL,
         SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON, true, 0},
    };
    HIMAGELIST small = nullptr;
    HIMAGELIST large = nullptr;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SHFILEINFOA info{};
        info.iIcon = -5;
        const DWORD_PTR r =
            SHGetFileInfoA(row.path.c_str(), row.attributes, &info, sizeof info, row.flags);
        if (!row.found) {
            EXPECT_EQ(r, 0u);
            continue;
        }
        ASSERT_NE(r, 0u);
        EXPECT_EQ(info.iIcon, row.icon);
        auto* list = reinterpret_cast<HIMAGELIST>(r);
        ((row.flags & SHGFI_SMALLICON) != 0 ? small : large) = list;
    }
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(small, large);
    // The same list every time.
    SHFILEINFOA info{};
    EXPECT_EQ(SHGetFileInfoA("a", 0, &info, sizeof info,
                             SHGFI_SYSICONINDEX | SHGFI_SMALLICON | SHGFI_USEFILEATTRIBUTES),
              reinterpret_cast<DWORD_PTR>(small));
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(small, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    ASSERT_TRUE(ImageList_GetIconSize(large, &cx, &cy));
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(ImageList_GetImageCount(small), 2);
    // The pictures: the document's page is white inside a black outline with
    // the field around it transparent; the folder is yellow.
    EXPECT_EQ(DrawnPixel(small, 0, 16, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(DrawnPixel(small, 0, 16, 2, 5), RGB(0, 0, 0));
    EXPECT_EQ(DrawnPixel(small, 0, 16, 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(DrawnPixel(small, 1, 16, 8, 10), RGB(248, 216, 96));
    EXPECT_EQ(DrawnPixel(large, 1, 32, 16, 20), RGB(248, 216, 96));
    EXPECT_EQ(DrawnPixel(large, 0, 32, 0, 0), RGB(255, 0, 255));

    // Names, type names and the icon itself.
    ASSERT_NE(SHGetFileInfoA(file.c_str(), 0, &info, sizeof info,
                             SHGFI_DISPLAYNAME | SHGFI_TYPENAME | SHGFI_ICON),
              0u);
    EXPECT_EQ(std::string(info.szDisplayName), "trace.dat");
    EXPECT_EQ(std::string(info.szTypeName), "File");
    EXPECT_NE(info.hIcon, nullptr);
    EXPECT_EQ(SHGetFileInfoA("x", 0, nullptr, 0, SHGFI_SYSICONINDEX), 0u);
    std::remove(file.c_str());
    rmdir(folder);
}

TEST_F(BiDi, ParentModeReadingAndFlip) {
    auto form = MakeForm(300, 100);
    auto* panel = AddTo<TPanel>(form.get(), 10, 10, 200, 80);
    auto* inner = AddTo<TButton>(form.get(), 20, 5, 50, 20, panel);
    auto* own = AddTo<TButton>(form.get(), 120, 5, 30, 20, panel);
    own->SetBiDiMode(bdRightToLeftReadingOnly);
    EXPECT_FALSE(own->GetParentBiDiMode());
    form->Show();
    LayerTest::Pump();

    struct Row {
        const char* name;
        TBiDiMode mode;
        bool alignment;
        bool reading;
    };
    const Row rows[] = {
        {"LeftToRight", bdLeftToRight, false, false},
        {"RightToLeft", bdRightToLeft, true, true},
        {"NoAlign", bdRightToLeftNoAlign, false, true},
        {"ReadingOnly", bdRightToLeftReadingOnly, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        form->SetBiDiMode(row.mode);
        // Down through the panel to its children that follow their parent.
        EXPECT_EQ(panel->GetBiDiMode(), row.mode);
        EXPECT_EQ(inner->GetBiDiMode(), row.mode);
        EXPECT_TRUE(inner->GetParentBiDiMode());
        EXPECT_EQ(inner->UseRightToLeftAlignment(), row.alignment);
        EXPECT_EQ(inner->UseRightToLeftReading(), row.reading);
        EXPECT_EQ(own->GetBiDiMode(), bdRightToLeftReadingOnly);
    }
    // Following the parent again takes its mode at once.
    own->SetParentBiDiMode(true);
    EXPECT_EQ(own->GetBiDiMode(), bdRightToLeftReadingOnly);
    form->SetBiDiMode(bdLeftToRight);
    EXPECT_EQ(own->GetBiDiMode(), bdLeftToRight);

    // Flipping mirrors the children inside the client area; all levels
    // reach the panel's children too.
    form->FlipChildren(false);
    EXPECT_EQ(panel->GetLeft(), 300 - 10 - 200);
    EXPECT_EQ(inner->GetLeft(), 20);
    form->FlipChildren(true);
    EXPECT_EQ(panel->GetLeft(), 10);
    EXPECT_EQ(inner->GetLeft(), 200 - 20 - 50);
    EXPECT_EQ(own->GetLeft(), 200 - 120 - 30);
}

// The status bar class: a part read right to left shows its text from the
// right: the run from its first to its last letter keeps its order, the
// neutral characters after it come first, brackets facing the other way.
TEST_F(BiDi, StatusBarReadsRightToLeft) {
    HWND top = Top(0, 0, 400, 60, WS_POPUP | WS_VISIBLE);
    HWND bar = CreateWindowExA(0, "msctls_statusbar32", "", WS_CHILD | WS_VISIBLE, 0, 0, 400, 22,
                               top, nullptr, nullptr, nullptr);
    const int edges[3] = {130, 262, -1};
    SendMessageA(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges));
    SendMessageA(bar, SB_SETTEXTA, 0 | SBT_RTLREADING, reinterpret_cast<LPARAM>("x (ab)."));
    SendMessageA(bar, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>(".(x (ab"));
    SendMessageA(bar, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>("x (ab)."));
    WORD flags = 0;
    char text[64] = {};
    flags = HIWORD(
        static_cast<uintptr_t>(SendMessageA(bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text))));
    EXPECT_EQ(std::string(text), "x (ab).");
    EXPECT_EQ(flags, SBT_RTLREADING);
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(bar);
    // Parts 0 and 1 show the same pixels; part 2 (left to right) differs.
    int sameAs1 = 0, sameAs2 = 0;
    for (int y = 3; y < 21; ++y) {
        for (int x = 1; x < 128; ++x) {
            sameAs1 += image.At(x, y) == image.At(x + 132, y) ? 1 : 0;
            sameAs2 += image.At(x, y) == image.At(x + 264, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(sameAs1, 18 * 127);
    EXPECT_LT(sameAs2, 18 * 127);
}

class TTakesHints : public TPanel {
public:
    using TPanel::TPanel;
    bool ExecuteAction(TBasicAction* action) override {
        if (auto* hint = dynamic_cast<THintAction*>(action)) {
            taken.push_back(hint->GetHint().c_str());
            return true;
        }
        return TPanel::ExecuteAction(action);
    }
    std::vector<std::string> taken;
};

class TSysFontCounter : public TPanel {
public:
    using TPanel::TPanel;
    int heard = 0;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_SYSFONTCHANGED) {
            ++heard;
        }
        TPanel::Dispatch(m);
    }
};

TEST_F(LayerNotices, HintActionAndSystemFont) {
    auto form = MakeForm(300, 100);
    auto* outer = AddTo<TPanel>(form.get(), 0, 0, 200, 80);
    auto* taker = AddTo<TTakesHints>(form.get(), 5, 5, 50, 50, outer);
    auto* counter = AddTo<TSysFontCounter>(form.get(), 100, 5, 50, 50, outer);
    form->Show();
    LayerTest::Pump();
    // The application's hint without OnHint reaches a nested control as a
    // hint action; a hidden one is passed over.
    Application->SetHint("Open|Opens");
    EXPECT_EQ(taker->taken, (std::vector<std::string>{"Open|Opens"}));
    taker->Hide();
    Application->SetHint("Other");
    EXPECT_EQ(taker->taken.size(), 1u);

    // A toolkit font change reaches every control under the form once.
    LayerTest::QtApplicationFontChanged();
    LayerTest::Pump();
    EXPECT_EQ(counter->heard, 1);
}

} // namespace
