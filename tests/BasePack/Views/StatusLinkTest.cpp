// The status and progress links on shown bars: texts routed to a panel or
// the simple text of either kind of bar, texts marshalled from a worker, a
// bar's end, and progress with its estimated time left on the virtual
// clock, from the UI thread and from a worker.

#include "BasePack/Views/StatusLink.h"

#include "ViewsTestSupport.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

namespace {

using viewstest::OnWorker;
using viewstest::ViewsFixture;
using Style = TVelaStatusPanelStyle;

class StatusLinks : public ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBounds(20, 20, 400, 200);
        plain_ = new TStatusBar(form_.get());
        plain_->SetParent(form_.get());
        for (const char* text : {"p0", "p1"}) {
            plain_->GetPanels()->Add()->SetText(text);
        }
        plain_->SetSimpleText("plain simple");
        vela_ = new TVelaStatusBar(form_.get());
        vela_->SetParent(form_.get());
        vela_->GetPanels()->Add()->SetText("v0");
        progressPanel_ = vela_->GetPanels()->Add();
        progressPanel_->SetStyle(Style::psProgress);
        progressPanel_->SetWidth(200);
        vela_->SetSimpleText("vela simple");
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        ViewsFixture::TearDown();
    }

    std::string PanelText() const { return progressPanel_->GetText().c_str(); }
    std::string PanelHint() const { return progressPanel_->GetHint().c_str(); }
    int Position() const { return progressPanel_->GetProgress()->GetPosition(); }

    std::unique_ptr<TForm> form_;
    TStatusBar* plain_ = nullptr;
    TVelaStatusBar* vela_ = nullptr;
    TVelaStatusPanel* progressPanel_ = nullptr;
};

TEST_F(StatusLinks, Text) {
    // Where the text goes, by bar, simple-panel mode and PanelIndex.
    struct Where {
        const char* name;
        bool vela;
        bool simple;
        int panelIndex;
        const char* panel0;
        const char* panel1;
        const char* simpleText;
    };
    const Where cases[] = {
        {"plain, panel 1", false, false, 1, "p0", "new", "plain simple"},
        {"plain, panel 0", false, false, 0, "new", "p1", "plain simple"},
        {"plain, past the panels", false, false, 2, "p0", "p1", "new"},
        {"plain, below 0", false, false, -1, "p0", "p1", "new"},
        {"plain, simple mode", false, true, 1, "p0", "p1", "new"},
        {"HTML, panel 0", true, false, 0, "new", "", "vela simple"},
        {"HTML, past the panels", true, false, 7, "v0", "", "new"},
        {"HTML, simple mode", true, true, 0, "v0", "", "new"},
    };
    for (const Where& c : cases) {
        SCOPED_TRACE(c.name);
        TStatusLink link(nullptr);
        link.SetPanelIndex(c.panelIndex);
        if (c.vela) {
            vela_->GetPanels()->GetItem(0)->SetText("v0");
            progressPanel_->SetText("");
            vela_->SetSimpleText("vela simple");
            vela_->SetSimplePanel(c.simple);
            link.SetVelaStatusBar(vela_);
        } else {
            plain_->GetPanels()->GetItem(0)->SetText("p0");
            plain_->GetPanels()->GetItem(1)->SetText("p1");
            plain_->SetSimpleText("plain simple");
            plain_->SetSimplePanel(c.simple);
            link.SetStatusBar(plain_);
        }
        link.SetText("new");
        EXPECT_EQ(link.GetText(), "new") << "read from where it went";
        if (c.vela) {
            EXPECT_EQ(vela_->GetPanels()->GetItem(0)->GetText(), c.panel0);
            EXPECT_EQ(progressPanel_->GetText(), c.panel1);
            EXPECT_EQ(vela_->GetSimpleText(), c.simpleText);
            vela_->SetSimplePanel(false);
        } else {
            EXPECT_EQ(plain_->GetPanels()->GetItem(0)->GetText(), c.panel0);
            EXPECT_EQ(plain_->GetPanels()->GetItem(1)->GetText(), c.panel1);
            EXPECT_EQ(plain_->GetSimpleText(), c.simpleText);
            plain_->SetSimplePanel(false);
        }
    }

    // Without a bar the link keeps its own text; a bar set clears the other.
    TStatusLink* link = new TStatusLink(form_.get());
    link->SetText("own");
    EXPECT_EQ(link->GetText(), "own");
    link->SetStatusBar(plain_);
    EXPECT_EQ(link->GetText(), "p0");
    link->SetVelaStatusBar(vela_);
    EXPECT_EQ(link->GetStatusBar(), nullptr);
    EXPECT_EQ(link->GetText(), "v0");
    link->SetStatusBar(plain_);
    EXPECT_EQ(link->GetVelaStatusBar(), nullptr);

    // A worker's marshalled updates reach the panel, blocking and posted,
    // after an edit's in the same request order.
    TComponent* target = link;
    bool took = false;
    OnWorker([&] { took = TextToComponent(target, "from a worker"); });
    EXPECT_TRUE(took);
    EXPECT_EQ(plain_->GetPanels()->GetItem(0)->GetText(), "from a worker");
    OnWorker([&] { EXPECT_TRUE(PostFormatTextToComponent(link, "row %d", 7)); });
    LayerTest::Pump();
    EXPECT_EQ(plain_->GetPanels()->GetItem(0)->GetText(), "row 7");

    // A destroyed bar is forgotten: the link's own text again, kept as it
    // was, and later texts are its own.
    delete plain_;
    plain_ = nullptr;
    EXPECT_EQ(link->GetStatusBar(), nullptr);
    EXPECT_EQ(link->GetText(), "own");
    OnWorker([&] { EXPECT_TRUE(TextToComponent(target, "after")); });
    EXPECT_EQ(target, link);
    EXPECT_EQ(link->GetText(), "after");
    link->SetVelaStatusBar(vela_);
    delete vela_;
    vela_ = nullptr;
    EXPECT_EQ(link->GetVelaStatusBar(), nullptr);
    EXPECT_EQ(link->GetText(), "after");
    // A link that dies first leaves the bar nothing to tell.
    auto* bar = new TStatusBar(form_.get());
    bar->SetParent(form_.get());
    delete link;
    delete bar;

    // A progress link without its bar does nothing.
    auto* gone = new TVelaStatusBar(form_.get());
    gone->SetParent(form_.get());
    gone->GetPanels()->Add()->SetStyle(Style::psProgress);
    TProgressLink progress(nullptr);
    progress.SetVelaStatusBar(gone);
    progress.StartProgress(10);
    EXPECT_EQ(gone->GetPanels()->GetItem(0)->GetText(), "--% --:--:-- ");
    delete gone;
    EXPECT_EQ(progress.GetVelaStatusBar(), nullptr);
    progress.StartProgress(10);
    progress.StepProgress();
    progress.UpdateProgress(0.5, 3);
    LayerTest::Advance(2000);
    progress.UpdateProgress(0.5);
    progress.SetVisible(false);
}

TEST_F(StatusLinks, Progress) {
    TProgressLink link(nullptr);
    link.SetVelaStatusBar(vela_);
    link.SetPanelIndex(1);
    EXPECT_TRUE(link.GetVisible());

    link.StartProgress(4);
    EXPECT_EQ(progressPanel_->GetProgress()->GetMin(), 0);
    EXPECT_EQ(progressPanel_->GetProgress()->GetMax(), 4);
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(PanelText(), "--% --:--:-- ");
    EXPECT_EQ(PanelHint(), "Calculating Est. Time Left");

    // A step: the fraction of the maximum, the time left from the time taken
    // (at least a second).
    link.StepProgress();
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(PanelText(), "25% - 00:00:03");
    EXPECT_EQ(PanelHint(), "Est. Time Left:  00:00:03");
    LayerTest::Advance(4000);
    link.StepProgress();
    EXPECT_EQ(Position(), 2);
    EXPECT_EQ(PanelText(), "50% - 00:00:04");
    LayerTest::Advance(2 * 3600 * 1000 - 4000);
    link.StepProgress();
    EXPECT_EQ(PanelText(), "75% - 00:40:00");
    EXPECT_EQ(PanelHint(), "Est. Time Left:  00:40:00");
    link.StepProgress();
    link.StepProgress();
    EXPECT_EQ(Position(), 4) << "not past the maximum";
    EXPECT_EQ(PanelText(), "100% - 00:00:00");

    // One argument: the fraction done, at most once a second, the time left
    // from the time taken. Just after the start a value shows at once.
    link.StartProgress(200);
    link.UpdateProgress(0.25);
    EXPECT_EQ(Position(), 50);
    EXPECT_EQ(PanelText(), "25% - 00:00:03");
    EXPECT_EQ(PanelHint(), "Est. Time Left: 00:00:03");
    LayerTest::Advance(999);
    link.UpdateProgress(0.5);
    EXPECT_EQ(Position(), 50) << "within the second";
    LayerTest::Advance(1);
    link.UpdateProgress(0.01);
    EXPECT_EQ(Position(), 2);
    EXPECT_EQ(PanelText(), " 1% - 00:01:39") << "1 s taken for 1%";
    LayerTest::Advance(1000);
    link.UpdateProgress(0);
    EXPECT_EQ(Position(), 2) << "0 shows nothing";
    link.UpdateProgress(-0.5);
    EXPECT_EQ(Position(), 0) << "a value not above 0 shows no estimate";
    EXPECT_EQ(PanelText(), "--% --:--:-- ");
    EXPECT_EQ(PanelHint(), "Calculating Est. Time Left");

    // Two arguments: the seconds given, at once, every time.
    struct Given {
        const char* name;
        int max;
        double value;
        double seconds;
        int position;
        const char* text;
        const char* hint;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Given given[] = {
        {"hours, minutes, seconds", 4, 0.5, 3725.9, 2, "50% - 01:02:05",
         "Est. Time Left: 01:02:05"},
        {"a second time at once", 4, 0.75, 59, 3, "75% - 00:00:59", "Est. Time Left: 00:00:59"},
        {"done", 4, 1, 0, 4, "100% - 00:00:00", "Est. Time Left: 00:00:00"},
        {"past the whole: position at the maximum", 4, 1.5, 0, 4, "150% - 00:00:00",
         "Est. Time Left: 00:00:00"},
        {"huge: each part at its end", 4, 1e300, 1e300, 4,
         "2147483647% - 2147483647:", "Est. Time Left: 2147483647:"},
        {"time not finite: none", 4, 0.5, inf, 2, "50% - 00:00:00", "Est. Time Left: 00:00:00"},
        {"time below 0: none", 4, 0.5, -30, 2, "50% - 00:00:00", "Est. Time Left: 00:00:00"},
        {"value not finite", 4, nan, 10, 0, "--% --:--:-- ", "Calculating Est. Time Left"},
        {"value 0", 4, 0, 10, 0, "--% --:--:-- ", "Calculating Est. Time Left"},
        {"maximum 0", 0, 0.5, 10, 0, "--% --:--:-- ", "Calculating Est. Time Left"},
        {"maximum below 0", -5, 0.5, 10, 0, "--% --:--:-- ", "Calculating Est. Time Left"},
    };
    for (const Given& g : given) {
        SCOPED_TRACE(g.name);
        progressPanel_->GetProgress()->SetMax(g.max);
        progressPanel_->GetProgress()->SetPosition(-1);
        link.UpdateProgress(g.value, g.seconds);
        EXPECT_EQ(Position(), g.position);
        // The huge case checks the clamped leading parts only.
        EXPECT_EQ(PanelText().substr(0, std::string(g.text).size()), g.text);
        EXPECT_EQ(PanelHint().substr(0, std::string(g.hint).size()), g.hint);
    }

    // A maximum of 0 or less steps without dividing.
    for (int max : {0, -3}) {
        SCOPED_TRACE(max);
        link.StartProgress(max);
        link.StepProgress();
        EXPECT_EQ(PanelText(), "--% --:--:-- ");
        EXPECT_EQ(PanelHint(), "Calculating Est. Time Left");
    }

    // Hidden: position, text and hint cleared; one-argument updates shown
    // no more.
    link.StartProgress(10);
    link.UpdateProgress(0.5, 5);
    link.SetVisible(false);
    EXPECT_FALSE(link.GetVisible());
    EXPECT_EQ(Position(), 0);
    EXPECT_EQ(PanelText(), "");
    EXPECT_EQ(PanelHint(), "");
    LayerTest::Advance(5000);
    link.UpdateProgress(0.5);
    EXPECT_EQ(PanelText(), "");
    link.SetVisible(true);
    link.UpdateProgress(0.5);
    EXPECT_EQ(Position(), 5);

    // A PanelIndex outside the panels touches none.
    link.SetPanelIndex(2);
    progressPanel_->SetText("kept");
    link.StartProgress(3);
    link.StepProgress();
    link.UpdateProgress(0.5, 1);
    EXPECT_EQ(PanelText(), "kept");
    EXPECT_EQ(vela_->GetPanels()->GetItem(0)->GetText(), "v0");
    link.SetPanelIndex(1);

    // From a worker: the same texts, the panel work done on the UI thread.
    OnWorker([&] {
        link.StartProgress(10);
        for (int i = 0; i < 4; ++i) {
            link.StepProgress();
        }
    });
    EXPECT_EQ(Position(), 4);
    EXPECT_EQ(PanelText(), "40% - 00:00:01");
    OnWorker([&] { link.UpdateProgress(0.5, 90); });
    EXPECT_EQ(PanelText(), "50% - 00:01:30");
    LayerTest::Advance(1000);
    OnWorker([&] {
        link.UpdateProgress(0.8);
        link.UpdateProgress(0.9); // within the second
    });
    EXPECT_EQ(Position(), 8);
    EXPECT_EQ(PanelText(), "80% - 00:00:00");
    // Two workers at once: of their updates within one second one shows,
    // and every step counts.
    link.StartProgress(1000);
    OnWorker([&] {
        const auto work = [&] {
            for (int i = 0; i < 20; ++i) {
                link.UpdateProgress(0.5);
            }
            for (int i = 0; i < 50; ++i) {
                link.StepProgress();
            }
        };
        std::thread other(work);
        work();
        other.join();
    });
    EXPECT_EQ(Position(), 600);
    EXPECT_EQ(PanelText(), "60% - 00:00:00");
}

} // namespace
