// The cursor slots of the graph's mouse modes and the scoped screen cursor,
// as the host of a shown form shows them.

#include "BasePack/Views/CursorCapture.h"
#include "tests/support/PixelTools.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

class Cursors : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 200, 100);
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    // What the host shows now.
    std::string Shown() { return LayerTest::HostCursor(form_->GetHandle()); }

    std::unique_ptr<TForm> form_;
};

TEST_F(Cursors, Capture) {
    // Every slot of the mouse modes holds its own picture; nothing beyond.
    ASSERT_TRUE(InitCursors());
    for (TCursor slot = 1; slot <= 7; ++slot) {
        SCOPED_TRACE(CursorResourceName(slot));
        const HCURSOR cursor = Screen->Cursors[slot];
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor, LoadCursor(HInstance, CursorResourceName(slot)));
        EXPECT_NE(CursorPicture(cursor), "no picture");
        for (TCursor other = 1; other < slot; ++other) {
            EXPECT_NE(cursor, static_cast<HCURSOR>(Screen->Cursors[other]));
        }
    }
    // A slot nobody filled reads as the default cursor.
    EXPECT_EQ(static_cast<HCURSOR>(Screen->Cursors[8]), LoadCursor(nullptr, IDC_ARROW));
    EXPECT_EQ(CursorResourceName(0), nullptr);
    EXPECT_EQ(CursorResourceName(8), nullptr);

    {
        TCursorCapture crosshair(crCrosshairCursor);
        EXPECT_EQ(Screen->GetCursor(), 3);
        EXPECT_EQ(Shown(), "bitmap 32x32 at 15,15");
        EXPECT_EQ(Shown(), CursorPicture(Screen->Cursors[3]));
    }
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    EXPECT_EQ(Shown(), "arrow");
}

TEST_F(Cursors, NestedCapturesRestoreInReverseOrder) {
    Screen->SetCursor(crIBeam);
    {
        TCursorCapture hourglass(crHourGlass);
        EXPECT_EQ(Shown(), "wait");
        {
            TCursorCapture arrow(crArrow);
            EXPECT_EQ(Shown(), "arrow");
        }
        EXPECT_EQ(Screen->GetCursor(), crHourGlass);
        EXPECT_EQ(Shown(), "wait");
    }
    EXPECT_EQ(Screen->GetCursor(), crIBeam);
    EXPECT_EQ(Shown(), "ibeam");
}

TEST_F(Cursors, ACopyRestoresTheSameSavedCursor) {
    Screen->SetCursor(crIBeam);
    auto original = std::make_unique<TCursorCapture>(crHourGlass);
    TCursorCapture copy(*original);
    original.reset();
    EXPECT_EQ(Screen->GetCursor(), crIBeam);
    // The copy also holds the captured cursor, and ends as the original did.
    copy.refresh();
    EXPECT_EQ(Shown(), "wait");
    Screen->SetCursor(crArrow);
    {
        TCursorCapture assigned;
        assigned = copy;
    }
    EXPECT_EQ(Screen->GetCursor(), crIBeam);
}

TEST_F(Cursors, RefreshAndRestore) {
    Screen->SetCursor(crIBeam);
    TCursorCapture capture(crHourGlass);
    // Other code changes the cursor; refresh shows the captured one again.
    Screen->SetCursor(crArrow);
    capture.refresh();
    EXPECT_EQ(Screen->GetCursor(), crHourGlass);
    EXPECT_EQ(Shown(), "wait");
    // Restore shows the saved one while the capture lives on.
    capture.restore();
    EXPECT_EQ(Screen->GetCursor(), crIBeam);
    capture.refresh();
    EXPECT_EQ(Shown(), "wait");
}

TEST_F(Cursors, TheEmptyCaptureChangesNothingAndKeepsWhatItFound) {
    Screen->SetCursor(crHourGlass);
    {
        TCursorCapture here;
        EXPECT_EQ(Screen->GetCursor(), crHourGlass);
        Screen->SetCursor(crArrow);
        here.refresh();
        EXPECT_EQ(Screen->GetCursor(), crHourGlass);
        Screen->SetCursor(crIBeam);
    }
    EXPECT_EQ(Screen->GetCursor(), crHourGlass);
}

TEST_F(Cursors, AMissingResourceLeavesANullSlotThatShowsTheDefault) {
    InitCursors();
    LoadCursorSlot(crGrabCursor, "No_Such_Cursor");
    // An empty slot reads as the default cursor, as one never filled does.
    EXPECT_EQ(static_cast<HCURSOR>(Screen->Cursors[crGrabCursor]), LoadCursor(nullptr, IDC_ARROW));
    TCursorCapture grab(crGrabCursor);
    EXPECT_EQ(Shown(), "arrow");
    // The neighbouring slots keep their pictures.
    TCursorCapture rotate(crRotateCursor);
    EXPECT_EQ(Shown(), CursorPicture(LoadCursor(HInstance, "Rotate_Cursor")));
}

} // namespace
