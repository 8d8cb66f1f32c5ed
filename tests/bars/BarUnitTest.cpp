// The unit's start-up: the item-class registry with its exact-type look-up
// and the cursors of item dragging and edit sizing.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

namespace {

class BarUnit : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        qbBarUnitStartUp();
    }
    void TearDown() override { LayerTest::Reset(); }
};

// An item class of the tool's own making, not registered.
class ToolButton : public TqbBarButton {
public:
    using TqbBarButton::TqbBarButton;
};
class HiddenItem : public TqbBarButton {
public:
    using TqbBarButton::TqbBarButton;
};
class OtherItem : public TqbBarButton {
public:
    using TqbBarButton::TqbBarButton;
};

TEST_F(BarUnit, Registry) {
    ASSERT_TRUE(qbBarUnitStarted());
    const int count = qbBarItemCount();
    ASSERT_GE(count, 1);
    EXPECT_EQ(qbBarItemClass(0).Name, "TqbBarButton");
    EXPECT_EQ(qbBarVisibleItemClass(0).Name, "TqbBarButton");

    TForm form(nullptr);
    TqbBarButton button(&form);
    ToolButton descendant(&form);
    EXPECT_EQ(qbBarItemControlClassOf(typeid(button)).Name, "TqbBarButtonControl");
    EXPECT_FALSE(qbBarItemControlClassOf(typeid(descendant)));

    // A class registered hidden is skipped by the visible look-up; the
    // streams know every registered class by name.
    qbBarRegisterItem(qbItemClassOf<HiddenItem>("HiddenItem"),
                      qbItemControlClassOf<TqbBarButtonControl>("TqbBarButtonControl"), false);
    qbBarRegisterItem(qbItemClassOf<OtherItem>("OtherItem"),
                      qbItemControlClassOf<TqbBarButtonControl>("TqbBarButtonControl"), true);
    EXPECT_EQ(qbBarItemCount(), count + 2);
    const int visible = qbBarVisibleItemCount();
    EXPECT_EQ(qbBarVisibleItemClass(visible - 1).Name, "OtherItem");
    EXPECT_FALSE(qbBarVisibleItemClass(visible));
    EXPECT_FALSE(qbBarVisibleItemClass(-1));
    EXPECT_TRUE(GetClass("HiddenItem"));
    HiddenItem hidden(&form);
    EXPECT_EQ(qbBarItemControlClassOf(typeid(hidden)).Name, "TqbBarButtonControl");
    TComponent* made = GetClass("OtherItem")(&form);
    EXPECT_NE(dynamic_cast<OtherItem*>(made), nullptr);
    TqbBarItem* fromClass = qbBarItemClass(count + 1).Create(&form);
    EXPECT_NE(dynamic_cast<OtherItem*>(fromClass), nullptr);

    // Unregistering removes the first entry of that exact class; an unknown
    // class changes nothing.
    qbBarUnregisterItem(qbItemClassOf<ToolButton>("ToolButton"));
    EXPECT_EQ(qbBarItemCount(), count + 2);
    qbBarUnregisterItem(qbItemClassOf<HiddenItem>("HiddenItem"));
    qbBarUnregisterItem(qbItemClassOf<OtherItem>("OtherItem"));
    EXPECT_EQ(qbBarItemCount(), count);
    EXPECT_EQ(qbBarVisibleItemCount(), visible - 1);
    EXPECT_FALSE(GetClass("HiddenItem"));
    EXPECT_FALSE(qbBarItemControlClassOf(typeid(hidden)));
    EXPECT_THROW(qbBarItemClass(count), Exception);
    EXPECT_THROW(qbBarItemClass(-1), Exception);
    EXPECT_TRUE(GetClass("TqbBarGroup"));

    // Shut down, the registry and the lists are gone; started again, the
    // classes are back and the cursors of our own drawing in their slots.
    qbBarUnitShutDown();
    EXPECT_FALSE(qbBarUnitStarted());
    EXPECT_EQ(qbBarItemCount(), 0);
    EXPECT_EQ(qbBarManagerList, nullptr);
    EXPECT_FALSE(GetClass("TqbBarButton"));
    EXPECT_FALSE(GetClass("TqbBarGroup"));
    qbBarUnitStartUp();
    EXPECT_EQ(qbBarItemCount(), count);
    EXPECT_EQ(qbBarItemClass(0).Name, "TqbBarButton");
    EXPECT_NE(qbBarManagerList, nullptr);
    EXPECT_NE(PatternBrush(), nullptr);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(qbBarCursorNames[i]);
        const HCURSOR cursor = Screen->GetCursors(crqbBarDragCursor + i);
        EXPECT_EQ(cursor, LoadCursorA(HInstance, qbBarCursorNames[i]));
        TResourceImage image;
        EXPECT_TRUE(GetResourceCursorImage(cursor, image));
    }
}

} // namespace
