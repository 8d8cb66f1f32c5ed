// The export's progress form: its two heights, the Cancel button reachable
// at both, closing refused while the work runs, and the texts it shows.

#include "BasePack/Views/ProgressFrm.h"

#include "platform/gui/LayerTest.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ProgressFrm : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        form_.reset(NewForm<TProgressFrm>(nullptr));
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        LayerTest::Reset();
    }

    // A user's click on the middle of the Cancel button, through the host.
    void ClickCancel() {
        const HWND top = form_->GetHandle();
        const POINT p{form_->Button1->GetLeft() + form_->Button1->GetWidth() / 2,
                      form_->Button1->GetTop() + form_->Button1->GetHeight() / 2};
        LayerTest::QtMouse(top, RawMouseKind::Move, p);
        LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
        LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
        LayerTest::Pump();
    }

    // The close box, as the desktop reports it.
    void CloseBox() {
        LayerTest::QtClose(form_->GetHandle());
        LayerTest::Pump();
    }

    // The Cancel button lies wholly inside the client area, at its designed
    // distance of 5 to the bottom edge.
    void ExpectCancelInsideClient() {
        const TButton* b = form_->Button1;
        EXPECT_GE(b->GetTop(), 0);
        EXPECT_EQ(b->GetTop() + b->GetHeight(), form_->GetClientHeight() - 5);
        EXPECT_TRUE(b->Showing());
    }

    std::unique_ptr<TProgressFrm> form_;
};

TEST_F(ProgressFrm, States) {
    TProgressFrm& f = *form_;
    EXPECT_TRUE(f.Showing());
    EXPECT_EQ(f.GetCaption(), "Status");
    EXPECT_EQ(f.GetFormStyle(), fsStayOnTop);
    EXPECT_EQ(f.GetHeight(), 134);
    EXPECT_EQ(f.GetClientHeight(), 109);
    EXPECT_EQ(f.GetClientWidth(), 342);
    ExpectCancelInsideClient();
    EXPECT_EQ(f.lblStatus->GetCaption(), "Percent Completed:  0%");
    EXPECT_EQ(f.lblAuxStatus->GetCaption(), "Percent Completed:  0%");
    EXPECT_FALSE(f.AuxBar->GetVisible());
    EXPECT_FALSE(f.lblAuxStatus->GetVisible());
    EXPECT_FALSE(f.lblAuxStatusText->GetVisible());

    f.Progress(40, "Writing rows");
    EXPECT_EQ(f.ProgressBar1->GetPosition(), 40);
    EXPECT_EQ(f.lblStatus->GetCaption(), "Percent Complete:  40%");
    EXPECT_EQ(f.lbStatusText->GetCaption(), "Writing rows");

    // The first auxiliary progress makes the window tall enough for it.
    f.AuxProgress(25, "Sheet 2");
    EXPECT_EQ(f.GetHeight(), 199);
    ExpectCancelInsideClient();
    EXPECT_TRUE(f.AuxBar->Showing());
    EXPECT_TRUE(f.lblAuxStatus->Showing());
    EXPECT_TRUE(f.lblAuxStatusText->Showing());
    EXPECT_EQ(f.AuxBar->GetPosition(), 25);
    EXPECT_EQ(f.lblAuxStatus->GetCaption(), "Percent Complete:  25%");
    EXPECT_EQ(f.lblAuxStatusText->GetCaption(), "Sheet 2");
    f.AuxProgress(100, "Sheet 2 done");
    EXPECT_EQ(f.GetHeight(), 199);
    // The auxiliary bar's 100 does not end the work.
    EXPECT_EQ(f.State(), TProgressFrm::StateRunning);

    f.CloseAuxProgress();
    EXPECT_EQ(f.GetHeight(), 134);
    ExpectCancelInsideClient();
    EXPECT_FALSE(f.AuxBar->GetVisible());
    EXPECT_EQ(f.AuxBar->GetPosition(), 0);
    EXPECT_EQ(f.lblAuxStatus->GetCaption(), "Percent Complete:  0%");
    EXPECT_EQ(f.lblAuxStatusText->GetCaption(), "");
    // The main bar is untouched by the auxiliary one.
    EXPECT_EQ(f.ProgressBar1->GetPosition(), 40);
    // Showing it again starts at the full height once more.
    f.AuxProgress(5, "Sheet 3");
    EXPECT_EQ(f.GetHeight(), 199);
}

TEST_F(ProgressFrm, CancelOnlyAsksTheWorkToStop) {
    for (bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "full height" : "short height");
        form_.reset(NewForm<TProgressFrm>(nullptr));
        if (tall) {
            form_->AuxProgress(10, "");
        }
        EXPECT_FALSE(form_->ProgressAbort());
        ClickCancel();
        EXPECT_TRUE(form_->ProgressAbort());
        EXPECT_TRUE(form_->Showing());
        EXPECT_EQ(form_->State(), TProgressFrm::StateRunning);
    }
}

TEST_F(ProgressFrm, ClosesOnlyOnceTheWorkEnded) {
    // While the work runs the close box does nothing.
    form_->Progress(50, "");
    CloseBox();
    EXPECT_TRUE(form_->Showing());

    // A progress of 100 completes it; the close box now closes.
    form_->Progress(100, "Done");
    EXPECT_EQ(form_->State(), TProgressFrm::StateComplete);
    CloseBox();
    EXPECT_FALSE(form_->Showing());

    // A later progress runs again and refuses again.
    form_->Show();
    form_->Progress(99, "");
    CloseBox();
    EXPECT_TRUE(form_->Showing());

    // Abort ends the work and closes the window by itself.
    form_->Abort();
    LayerTest::Pump();
    EXPECT_EQ(form_->State(), TProgressFrm::StateAborted);
    EXPECT_FALSE(form_->Showing());
    EXPECT_FALSE(form_->ProgressAbort());
}

} // namespace
