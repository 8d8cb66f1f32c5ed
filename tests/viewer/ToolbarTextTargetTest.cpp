// The viewer's start-up makes the toolbar library's static item a text
// target of the views library: text updates set its caption, and other
// items of the library stay as they are.

#include "ViewerTestSupport.h"

#include "viewer/StartUp.h"

#include "BasePack/Views/VCLInterface.h"
#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include <memory>

using namespace viewertest;

namespace {

class ToolbarTextTarget : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        InitVCLInterface();
    }
    void TearDown() override {
        DoneVCLInterface();
        LayerFixture::TearDown();
    }
};

TEST_F(ToolbarTextTarget, StaticItemTakesTheText) {
    RegisterToolbarTextTargets();
    // A second call finds everything done.
    RegisterToolbarTextTargets();
    ASSERT_TRUE(qbBarExtItemsStarted());

    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    new TqbBarManager(form.get());
    auto* status = new TqbBarStatic(form.get());
    status->SetCaption("Ready");
    auto* button = new TqbBarButton(form.get());
    button->SetCaption("Open");
    auto* progress = new TqbBarProgressItem(form.get());

    TComponent* target = status;
    EXPECT_TRUE(TextToComponent(target, "Reading sweep 3"));
    EXPECT_EQ(status->GetCaption(), "Reading sweep 3");
    EXPECT_TRUE(FormatTextToActualComponent(status, "%d files", 4));
    EXPECT_EQ(status->GetCaption(), "4 files");
    // A descendant of the static item is a static item too.
    TComponent* bar = progress;
    EXPECT_TRUE(TextToComponent(bar, "Loading"));
    EXPECT_EQ(progress->GetCaption(), "Loading");

    TComponent* other = button;
    EXPECT_FALSE(TextToComponent(other, "x"));
    EXPECT_EQ(button->GetCaption(), "Open");
    EXPECT_EQ(other, button);
}

} // namespace
