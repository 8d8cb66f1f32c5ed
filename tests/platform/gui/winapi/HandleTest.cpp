// Handles are resolved without a lock on every drawing call; a handle of a
// deleted object must still be refused, also once its slot serves a new one.

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Handles, AContextHandleIsRefusedAfterDeleteDCEvenWhenItsSlotIsReused) {
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC stale = CreateCompatibleDC(nullptr);
    ASSERT_NE(stale, nullptr);
    SelectObject(stale, bmp);
    ASSERT_TRUE(DeleteDC(stale));

    // Fresh contexts take freed slots first; make enough that one does.
    std::vector<HDC> fresh;
    for (int i = 0; i < 4; ++i) {
        fresh.push_back(CreateCompatibleDC(nullptr));
        SelectObject(fresh.back(), bmp);
        ASSERT_NE(fresh.back(), stale);
    }
    HGDIOBJ pen = nullptr, brush = nullptr, font = nullptr;
    EXPECT_FALSE(MoveToEx(stale, 1, 1, nullptr));
    EXPECT_FALSE(LineTo(stale, 3, 3));
    EXPECT_EQ(GetPixel(stale, 0, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(stale, 0, 0, RGB(1, 2, 3)), CLR_INVALID);
    EXPECT_FALSE(GetSelectedObjects(stale, &pen, &brush, &font));
    EXPECT_EQ(SelectObject(stale, GetStockObject(BLACK_PEN)), nullptr);
    EXPECT_FALSE(DeleteDC(stale));

    // The live contexts are untouched by the refused calls.
    EXPECT_EQ(GetPixel(fresh[0], 0, 0), RGB(255, 255, 255));
    EXPECT_TRUE(GetSelectedObjects(fresh[0], &pen, &brush, &font));
    EXPECT_EQ(pen, GetStockObject(BLACK_PEN));
    for (HDC dc : fresh) {
        EXPECT_TRUE(DeleteDC(dc));
    }
    DeleteObject(bmp);
}

TEST(Handles, DeletedBrushesAndBitmapsAreRefusedAndTheirKindIsChecked) {
    HBITMAP bmp = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bmp);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    const RECT all{0, 0, 4, 4};
    ASSERT_EQ(FillRect(dc, &all, brush), 1);
    ASSERT_TRUE(DeleteObject(brush));
    HBRUSH other = CreateSolidBrush(RGB(0, 0, 255)); // may take the freed slot
    EXPECT_EQ(FillRect(dc, &all, brush), 0);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_FALSE(DeleteObject(brush));
    // A handle of another kind is no context, and a context no brush.
    EXPECT_FALSE(LineTo(reinterpret_cast<HDC>(other), 1, 1));
    EXPECT_EQ(FillRect(dc, &all, reinterpret_cast<HBRUSH>(dc)), 0);
    EXPECT_EQ(GetBitmapRow(reinterpret_cast<HBITMAP>(other), 0), nullptr);
    EXPECT_NE(GetBitmapRow(bmp, 3), nullptr);
    DeleteDC(dc);
    ASSERT_TRUE(DeleteObject(bmp));
    EXPECT_EQ(GetBitmapRow(bmp, 0), nullptr);
    DeleteObject(other);
}
