// Image lists: adding and cutting bitmaps, masks, drawing enabled and
// disabled, copies out, and change links.

#include "platform/gui/ImgList.h"
#include "tests/support/PixelTools.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A bitmap drawn from rows of characters: F fuchsia, r red, b blue, w white,
// k black.
void Paint(TBitmap& bmp, const std::vector<std::string>& rows) {
    // The first row sets the width, so there must be at least one row and no later row may be
    // longer.
    MakeBitmap(bmp, static_cast<int>(rows.front().size()), static_cast<int>(rows.size()));
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
            // White is the default, so "w" and any letter not listed come out white.
            TColor c = clWhite;
            switch (rows[y][x]) {
            case 'F':
                c = clFuchsia;
                break;
            case 'r':
                c = clRed;
                break;
            case 'b':
                c = clBlue;
                break;
            case 'k':
                c = clBlack;
                break;
            default:
                break;
            }
            bmp.GetCanvas()->SetPixel(x, y, c);
        }
    }
}

// Two 4 x 3 images with fuchsia as their transparent colour.
void Fill(TImageList& list) {
    // The strip is 8 wide and is cut every 4 columns: image 0 is the left half with a red, blue
    // and red diagonal and one white pixel, image 1 is solid blue. AddMasked returns the index of
    // the first image, hence 0 for an empty list.
    TBitmap strip;
    Paint(strip, {"rFFwbbbb", //
                  "FbFFbbbb", //
                  "FFrFbbbb"});
    EXPECT_EQ(list.AddMasked(&strip, clFuchsia), 0);
}

// Navy is in none of the painted images, so a navy pixel after a drawing is one the image left
// alone.
void Navy(TBitmap& bmp, int w, int h) {
    MakeBitmap(bmp, w, h);
    bmp.GetCanvas()->GetBrush()->SetColor(clNavy);
    bmp.GetCanvas()->FillRect(TRect(0, 0, w, h));
}

const std::map<TColor, char> kLegend = {
    {clNavy, 'n'}, {clRed, 'r'}, {clBlue, 'b'}, {clWhite, 'w'}, {clBlack, 'k'}};

} // namespace

TEST(ImageList, MaskedBitmapsAreCutIntoImagesOfTheListWidth) {
    TImageList list(nullptr, 4, 3);
    EXPECT_EQ(list.GetWidth(), 4);
    EXPECT_EQ(list.GetHeight(), 3);
    Fill(list);
    EXPECT_EQ(list.GetCount(), 2);
    TBitmap narrow;
    Paint(narrow, {"bb", "bb"});
    EXPECT_EQ(list.AddMasked(&narrow, clFuchsia), 2) << "a narrower bitmap is one image";
    EXPECT_EQ(list.GetCount(), 3);

    TBitmap canvas;
    Navy(canvas, 7, 5);
    // Drawn one pixel in from the corner: the row "rFFw" leaves navy where it was fuchsia and
    // appears as "nrnnwnn". The white pixel is part of the image and is drawn.
    list.Draw(canvas.GetCanvas(), 1, 1, 0);
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"nnnnnnn", //
                                                                  "nrnnwnn", //
                                                                  "nnbnnnn", //
                                                                  "nnnrnnn", //
                                                                  "nnnnnnn"}));
    // The part outside a narrow bitmap is transparent too.
    Navy(canvas, 7, 5);
    list.Draw(canvas.GetCanvas(), 0, 0, 2);
    EXPECT_EQ(Picture(canvas, kLegend)[0], "bbnnnnn");
    // The 2 x 2 bitmap sits in a 4 x 3 cell; the third row was never supplied and must not paint
    // anything.
    EXPECT_EQ(Picture(canvas, kLegend)[2], "nnnnnnn");
    // A bad index draws nothing.
    Navy(canvas, 7, 5);
    list.Draw(canvas.GetCanvas(), 0, 0, 3);
    list.Draw(canvas.GetCanvas(), 0, 0, -1);
    // 7 x 5 pixels, each still navy.
    EXPECT_EQ(CountOf(canvas, clNavy), 35);
}

TEST(ImageList, DisabledImagesAreEmbossedFromTheirVisibleNonWhitePixels) {
    TImageList list(nullptr, 4, 3);
    Fill(list);
    TBitmap canvas;
    Navy(canvas, 7, 6);
    // The visible pixels that are not white lie on a diagonal at (1,1), (2,2) and (3,3) of the
    // canvas. Each gives a highlight one pixel right and down and a shadow in its own place. The
    // shadows cover the highlights at (2,2) and (3,3), so only the one at (4,4) shows. The white
    // pixel gives neither.
    list.Draw(canvas.GetCanvas(), 1, 1, 0, false);
    std::map<TColor, char> legend = {{clNavy, 'n'}};
    // These are system colours; they are turned into plain RGB values to match the pixels read
    // back.
    legend[static_cast<TColor>(ColorToRGB(clBtnHighlight))] = 'h';
    legend[static_cast<TColor>(ColorToRGB(clBtnShadow))] = 's';
    // If two of the three colours were the same, the map would have fewer entries and the picture
    // could not tell them apart.
    ASSERT_EQ(legend.size(), 3u);
    EXPECT_EQ(Picture(canvas, legend), (std::vector<std::string>{"nnnnnnn", //
                                                                 "nsnnnnn", //
                                                                 "nnsnnnn", //
                                                                 "nnnsnnn", //
                                                                 "nnnnhnn", //
                                                                 "nnnnnnn"}));
}

TEST(ImageList, MaskBitmapsBackgroundColourAndMaskDrawing) {
    TImageList list(nullptr, 3, 2);
    TBitmap image;
    Paint(image, {"rrr", "bbb"});
    TBitmap mask;
    // White in the mask is transparent and black is drawn: "wkk" over "rrr" keeps the first pixel
    // of the canvas and gives "nrr".
    Paint(mask, {"wkk", "kkw"});
    mask.SetMonochrome(true);
    EXPECT_EQ(list.Add(&image, &mask), 0);
    TBitmap canvas;
    Navy(canvas, 3, 2);
    list.Draw(canvas.GetCanvas(), 0, 0, 0);
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"nrr", "bbn"}));

    // A background colour fills the transparent pixels in the normal style
    // but not in the transparent one.
    list.SetBkColor(clBlack);
    // The canvas is not repainted first: the pixels that showed navy must now turn black, which
    // proves that they are filled.
    list.Draw(canvas.GetCanvas(), 0, 0, 0);
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"krr", "bbk"}));
    Navy(canvas, 3, 2);
    list.SetDrawingStyle(dsTransparent);
    list.Draw(canvas.GetCanvas(), 0, 0, 0);
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"nrr", "bbn"}));

    list.SetImageType(itMask);
    list.Draw(canvas.GetCanvas(), 0, 0, 0);
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"wkk", "kkw"}));

    // Without a mask every pixel is drawn.
    TImageList opaque(nullptr, 3, 2);
    // The same mask is handed over again, but a list without masks takes no notice of it.
    opaque.SetMasked(false);
    opaque.Add(&image, &mask);
    Navy(canvas, 3, 2);
    opaque.Draw(canvas.GetCanvas(), 0, 0, 0);
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"rrr", "bbb"}));
}

TEST(ImageList, GetBitmapCopiesAnImageOverWhite) {
    TImageList list(nullptr, 4, 3);
    Fill(list);
    TBitmap copy;
    list.GetBitmap(0, &copy);
    EXPECT_EQ(copy.GetWidth(), 4);
    EXPECT_EQ(copy.GetHeight(), 3);
    EXPECT_EQ(Picture(copy, kLegend), (std::vector<std::string>{"rwww", "wbww", "wwrw"}));
    TBitmap untouched;
    // There is no image 5, so the bitmap is not even given a size.
    list.GetBitmap(5, &untouched);
    EXPECT_TRUE(untouched.GetEmpty());
}

TEST(ImageList, ChangeLinksHearEveryChangeUntilEitherSideGoes) {
    auto list = std::make_unique<TImageList>(nullptr, 4, 3);
    TChangeLink link;
    int heard = 0;
    TPersistent* sender = nullptr;
    link.OnChange = [&](TPersistent* s) {
        ++heard;
        sender = s;
    };
    list->RegisterChanges(&link);
    EXPECT_EQ(link.GetSender(), list.get());
    int own = 0;
    list->OnChange = [&](TPersistent*) { ++own; };
    Fill(*list);
    // Adding a strip is one change, although it brought two images.
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(own, 1);
    EXPECT_EQ(sender, list.get());
    list->SetWidth(8); // a new size drops the images
    EXPECT_EQ(list->GetCount(), 0);
    // The width is 8 already, so this is no change and is not reported.
    list->SetWidth(8);
    list->Delete(0); // nothing to delete
    EXPECT_EQ(heard, 2);
    {
        TChangeLink brief;
        list->RegisterChanges(&brief);
    } // unregisters itself
    // The list is empty by now, yet Clear still reports a change. It also shows that the link
    // which went out of scope is no longer called.
    list->Clear();
    EXPECT_EQ(heard, 3);
    // The link outlives the list here, so the list has to clear the link's sender as it goes.
    list.reset();
    EXPECT_EQ(link.GetSender(), nullptr);
}

TEST(ImageList, HandlesOfTheDrawingLayer) {
    HIMAGELIST h = ImageList_Create(2, 2, ILC_MASK | ILC_COLOR32, 1, 1);
    ASSERT_NE(h, nullptr);
    TBitmap image;
    Paint(image, {"rbFF", "brFr"});
    // With CLR_DEFAULT the key is the top-left pixel of the whole bitmap. Red is transparent then,
    // and fuchsia is an ordinary colour.
    EXPECT_EQ(ImageList_AddMasked(h, image.GetHandle(), CLR_DEFAULT), 0) << "key: top-left red";
    EXPECT_EQ(ImageList_GetImageCount(h), 2);
    int cx = 0;
    int cy = 0;
    EXPECT_TRUE(ImageList_GetIconSize(h, &cx, &cy));
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 2);
    TBitmap canvas;
    Navy(canvas, 2, 2);
    // The zero width and height mean the whole image. The background colour is white, so the red
    // pixels of "rb" and "br" come out as "wb" and "bw".
    EXPECT_TRUE(ImageList_DrawEx(h, 0, canvas.GetCanvas()->GetHandle(), 0, 0, 0, 0,
                                 RGB(255, 255, 255), CLR_DEFAULT, ILD_NORMAL));
    EXPECT_EQ(Picture(canvas, kLegend), (std::vector<std::string>{"wb", "bw"}));
    EXPECT_TRUE(ImageList_Remove(h, 0));
    EXPECT_EQ(ImageList_GetImageCount(h), 1);
    EXPECT_FALSE(ImageList_Remove(h, 4));
    EXPECT_TRUE(ImageList_Destroy(h));
    // A destroyed handle is recognised: destroying it again and drawing from it fail, and its
    // count is 0.
    EXPECT_FALSE(ImageList_Destroy(h));
    EXPECT_EQ(ImageList_GetImageCount(h), 0);
    EXPECT_FALSE(ImageList_Draw(h, 0, canvas.GetCanvas()->GetHandle(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(ImageList_Create(0, 16, 0, 1, 1), nullptr);
}

TEST(ImageList, BitmapResourcesLoadCutAndMasked) {
    TImageList list(nullptr, 2, 3);
    // Both the cutting at the list's width of 2 and the masking with red happen during the load.
    EXPECT_TRUE(list.ResourceLoad(rtBitmap, "Test_Glyph", clRed));
    EXPECT_EQ(list.GetCount(), 2);
    TBitmap canvas;
    Navy(canvas, 2, 3);
    list.Draw(canvas.GetCanvas(), 0, 0, 1);
    std::map<TColor, char> legend = kLegend;
    legend[clLime] = 'g';
    EXPECT_EQ(Picture(canvas, legend), (std::vector<std::string>{"bw", "gn", "nn"}));
    EXPECT_FALSE(list.ResourceLoad(rtBitmap, "No_Such_Bitmap", clRed));
    EXPECT_FALSE(list.ResourceLoad(rtIcon, "Test_Glyph", clRed));
    // A missing name and a type other than bitmap return false and leave the images loaded before
    // in place.
    EXPECT_EQ(list.GetCount(), 2);
}
