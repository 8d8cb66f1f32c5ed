// The bar manager: its owner checks, the metrics that follow from its
// style and options, the flat colours, and a manager built with its form.

#include "BarsTestSupport.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each test gets a form that is made directly and not through the loading path, so a manager
// created on it is not in its loading state. Tests that need loading build their own form with
// NewForm.
class BarManager : public ::testing::Test {
protected:
    void SetUp() override {
        LayerTest::Init();
        // The bar unit starts up only after the layer is initialised and before the form exists,
        // so a manager made on that form finds the unit's global list ready.
        qbBarUnitStartUp();
        form = std::make_unique<TForm>(nullptr);
    }
    void TearDown() override {
        // The form goes before the layer is reset, because freeing it also frees the managers it
        // owns, and they still use the layer.
        form.reset();
        LayerTest::Reset();
    }

    std::unique_ptr<TForm> form;
};

// Runs the callable and returns the message of the Exception it raised, or an empty string when
// nothing was raised. Other exception types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const Exception& e) {
        return e.Message.c_str();
    }
    return "";
}

TEST_F(BarManager, OwnerChecks) {
    // The manager list is global, so the checks below compare against this starting count and not
    // against fixed numbers.
    const int managers = qbBarManagerList->GetCount();
    TComponent notAForm(nullptr);
    EXPECT_EQ(ErrorOf([&] { new TqbBarManager(&notAForm); }),
              "TqbBarManager should have as its Owner - TForm (TCustomForm)");
    // A refused constructor must also take itself out of its owner; otherwise the owner would keep
    // a pointer to an object that was never completed.
    EXPECT_EQ(notAForm.ComponentCount(), 0);
    // Without an owner the main form is taken; there is none.
    EXPECT_EQ(ErrorOf([&] { new TqbBarManager(nullptr); }),
              "TqbBarManager should have as its Owner - TForm (TCustomForm)");
    EXPECT_EQ(qbBarManagerList->GetCount(), managers);

    auto* manager = new TqbBarManager(form.get());
    EXPECT_EQ(qbBarManagerList->GetCount(), managers + 1);
    EXPECT_EQ(GetBarManagerByForm(form.get()), manager);
    EXPECT_EQ(manager->GetMainForm(), form.get());
    EXPECT_EQ(ErrorOf([&] { new TqbBarManager(form.get()); }),
              "A Form should contain only a single TqbBarManager");
    // The refused second manager leaves no trace: the form still has one component, the list has
    // grown by one only, and the lookup still finds the first manager.
    EXPECT_EQ(form->ComponentCount(), 1);
    EXPECT_EQ(qbBarManagerList->GetCount(), managers + 1);
    EXPECT_EQ(GetBarManagerByForm(form.get()), manager);
    EXPECT_EQ(GetBarManagerByForm(nullptr), nullptr);

    // The manager leaves the list with its form.
    form.reset();
    // The form has already been reset here; the second reset in TearDown then acts on an empty
    // pointer and does nothing.
    EXPECT_EQ(qbBarManagerList->GetCount(), managers);
}

TEST_F(BarManager, Metrics) {
    auto* manager = new TqbBarManager(form.get());
    EXPECT_EQ(manager->GetStyle(), bmsEnhanced);

    struct Case {
        const char* name;
        TqbBarManagerStyle style;
        bool large;
        int arrowWidth;
        // The expected results; style, large and arrowWidth above are the inputs. Button width and
        // height follow the glyph: 16 + 7 = 23 and 16 + 6 = 22, or with large icons 32 + 7 = 39
        // and 32 + 6 = 38.
        int arrow, width, height, glyph, gripOffset, gripSize, indent;
    };
    // The arrow rows fit one rule: small icons round the width up to odd (10 gives 11, 2 gives 3),
    // large icons take twice the width plus one (9 gives 19, 10 gives 21), and the flat style then
    // takes one off (9 gives 8, or 18 when large).
    const Case cases[] = {
        {"standard", bmsStandard, false, 9, 9, 23, 22, 16, 2, 9, 2},
        {"enhanced", bmsEnhanced, false, 9, 9, 23, 22, 16, 1, 6, 12},
        {"flat", bmsFlat, false, 9, 8, 23, 22, 16, 1, 6, 8},
        {"standard large", bmsStandard, true, 9, 19, 39, 38, 32, 2, 9, 2},
        {"enhanced large", bmsEnhanced, true, 9, 19, 39, 38, 32, 1, 6, 12},
        {"flat large", bmsFlat, true, 9, 18, 39, 38, 32, 1, 6, 8},
        {"even width made odd", bmsEnhanced, false, 10, 11, 23, 22, 16, 1, 6, 12},
        {"even width flat", bmsFlat, false, 10, 10, 23, 22, 16, 1, 6, 8},
        {"large even width", bmsEnhanced, true, 10, 21, 39, 38, 32, 1, 6, 12},
        {"least width", bmsStandard, false, 2, 3, 23, 22, 16, 2, 9, 2},
    };
    // One manager serves all rows, so each pass sets all three inputs and nothing carries over
    // from the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager->SetStyle(c.style);
        manager->SetLargeIcons(c.large);
        manager->SetButtonArrowWidth(c.arrowWidth);
        EXPECT_EQ(manager->GetButtonArrowWidthReal(), c.arrow);
        EXPECT_EQ(manager->GetButtonWidth(), c.width);
        EXPECT_EQ(manager->GetButtonHeight(), c.height);
        EXPECT_EQ(manager->GetGlyphSize(), c.glyph);
        EXPECT_EQ(manager->GetGripOffset(), c.gripOffset);
        EXPECT_EQ(manager->GetGripSize(), c.gripSize);
        EXPECT_EQ(manager->GetSeparatorIndent(), c.indent);
        // The separate arrow width for large buttons is still at its default of 14 here; the flat
        // style again takes one off.
        EXPECT_EQ(manager->GetRealLargeButtonArrowWidth(), c.style == bmsFlat ? 13 : 14);
        EXPECT_EQ(manager->ShowRecentItemsFirst(), c.style != bmsStandard);
    }

    // Bad values are ignored.
    manager->SetStyle(bmsEnhanced);
    manager->SetLargeIcons(false);
    manager->SetButtonArrowWidth(9);
    // The smallest width the table accepts is 2, so 1 is refused and the 9 set just before stays.
    manager->SetButtonArrowWidth(1);
    EXPECT_EQ(manager->GetButtonArrowWidth(), 9);
    EXPECT_EQ(manager->GetButtonArrowWidthReal(), 9);
    manager->SetLargeButtonArrowWidth(1);
    EXPECT_EQ(manager->GetLargeButtonArrowWidth(), 14);
    // The waiting time keeps its default of 21 when given a negative value, while zero is a valid
    // setting.
    manager->SetWaitForDockingTime(-1);
    EXPECT_EQ(manager->GetWaitForDockingTime(), 21);
    manager->SetWaitForDockingTime(0);
    EXPECT_EQ(manager->GetWaitForDockingTime(), 0);

    struct Recent {
        const char* name;
        int percents;
        int stored;
        int count;
    };
    // The counts fit 100 / (100 - percents) rounded up: 95 gives 100 / 5 = 20, and 1 gives 100 /
    // 99, so 2. At 100 the divisor would be zero and the count is 0. The order matters, since the
    // last row expects the 1 stored by the row before it.
    const Recent recents[] = {
        {"default", 95, 95, 20},
        {"half", 50, 50, 2},
        {"none", 0, 0, 1},
        {"all", 100, 100, 0},
        {"above all", 101, 100, 0},
        {"99", 99, 99, 100},
        {"1", 1, 1, 2},
        {"negative ignored", -1, 1, 2},
    };
    EXPECT_EQ(manager->GetMostRecentlyUsedUseCount(), 20);
    for (const Recent& r : recents) {
        SCOPED_TRACE(r.name);
        manager->SetMostRecentItemsPercents(r.percents);
        EXPECT_EQ(manager->GetMostRecentItemsPercents(), r.stored);
        EXPECT_EQ(manager->GetMostRecentlyUsedUseCount(), r.count);
    }

    // The flat colours from button face 240, 240, 240 and highlight 0, 120, 215,
    // each channel kept in 0..255.
    EXPECT_EQ(manager->GetFlatToolbarsColor(), RGB(250, 250, 250));
    EXPECT_EQ(manager->GetFlatToolbarsDownedColor(), RGB(240, 240, 255));
    EXPECT_EQ(manager->GetFlatToolbarsDownedSelColor(), RGB(161, 178, 222));
    EXPECT_EQ(manager->GetFlatToolbarsSelColor(), RGB(172, 255, 255));
    // From 240, 240, 240 the offsets give -10, 240 and 260, which are cut to 0, 240 and 255.
    EXPECT_EQ(AdjustedSystemColor(COLOR_BTNFACE, -250, 0, 20), RGB(0, 240, 255));
    ASSERT_NE(manager->GetFlatToolbarsSelBrush(), nullptr);
    LOGBRUSH brush{};
    // Reads the colour back out of the GDI brush, to show that the brush was made from the same
    // colour the getter reports.
    GetObjectA(manager->GetFlatToolbarsDownedSelBrush(), sizeof(brush), &brush);
    EXPECT_EQ(brush.lbColor, RGB(161, 178, 222));

    // The dock colour follows the form until it is set.
    EXPECT_TRUE(manager->GetAutoDockColor());
    form->SetColor(clRed);
    EXPECT_EQ(manager->GetDockColor(), clRed);
    // While the colour is taken from the form there is nothing to stream; storing it would pin the
    // dock to the colour of the moment.
    EXPECT_FALSE(manager->IsDockColorStored());
    manager->SetDockColor(clBlue);
    EXPECT_FALSE(manager->GetAutoDockColor());
    EXPECT_TRUE(manager->IsDockColorStored());
    EXPECT_EQ(manager->GetDockColor(), clBlue);
    EXPECT_EQ(manager->BorderSizeX(), GetSystemMetrics(SM_CXFRAME));

    // The font: the system's menu font while UseSystemFont is on; a change
    // of the font turns it off, and a scaled manager keeps the menu font's
    // height. The edit font is never smaller than 11 pixels.
    NONCLIENTMETRICSA metrics{};
    // Windows tells the versions of this structure apart by its size, so the field must be set
    // before the call.
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    EXPECT_TRUE(manager->GetUseSystemFont());
    EXPECT_EQ(manager->GetFont()->GetName(), metrics.lfMenuFont.lfFaceName);
    EXPECT_EQ(manager->GetFont()->GetHeight(), metrics.lfMenuFont.lfHeight);
    LOGFONTA edit{};
    GetObjectA(manager->GetEditFontHandle(), sizeof(edit), &edit);
    // A negative lfHeight gives the character height in pixels, so a larger font has a smaller
    // number and "at least 11 pixels" reads as at most -11.
    EXPECT_LE(edit.lfHeight, -11);
    manager->GetFont()->SetHeight(-20);
    EXPECT_FALSE(manager->GetUseSystemFont());
    // The new height of -20 does not last: the change turns UseSystemFont off, but scaling, still
    // on here, puts the menu font's height back.
    EXPECT_EQ(manager->GetFont()->GetHeight(), metrics.lfMenuFont.lfHeight);
    manager->SetScaled(false);
    manager->GetFont()->SetHeight(-20);
    EXPECT_EQ(manager->GetFont()->GetHeight(), -20);
    GetObjectA(manager->GetEditFontHandle(), sizeof(edit), &edit);
    EXPECT_EQ(edit.lfHeight, -20);
    manager->GetFont()->SetHeight(-8);
    GetObjectA(manager->GetEditFontHandle(), sizeof(edit), &edit);
    EXPECT_EQ(edit.lfHeight, -8); // not scaled: a plain copy
    manager->SetScaled(true);
    manager->GetFont()->SetHeight(-8);
    GetObjectA(manager->GetEditFontHandle(), sizeof(edit), &edit);
    // The same -8 that was copied unchanged without scaling now stops at the 11 pixel minimum.
    EXPECT_EQ(edit.lfHeight, -11);
    manager->SetUseSystemFont(true);
    EXPECT_TRUE(manager->GetUseSystemFont());
    EXPECT_EQ(manager->GetFont()->GetHeight(), metrics.lfMenuFont.lfHeight);
    manager->SetStyle(bmsFlat);
    // The flat style uses a fixed border of 3, where the enhanced style above took the system's
    // frame width.
    EXPECT_EQ(manager->BorderSizeX(), 3);
}

// A form whose builder makes a manager, a category, items and a group.
class BuiltForm : public TForm {
public:
    // Takes its samples inside the constructor, because values held back during loading have been
    // applied by the time NewForm returns and could no longer be seen.
    explicit BuiltForm(TComponent* owner) : TForm(owner) {
        manager = new TqbBarManager(this);
        loadingWhileBuilt = manager->GetIsLoading();
        // Sampled before the two categories are added, so it shows what the manager itself put in
        // the list.
        categoriesWhileBuilt = manager->GetCategories()->Count();
        manager->GetCategories()->Add("File");
        manager->GetCategories()->Add("Edit");
        open = new TqbBarButton(this);
        // Categories are given by position: 0 is "File" and 1 is "Edit", in the order they were
        // added above.
        open->SetCategory(0);
        save = new TqbBarButton(this);
        save->SetCategory(0);
        cut = new TqbBarButton(this);
        cut->SetCategory(1);
        cut->SetVisible(ivInCustomizing);
        visibleWhileBuilt = cut->GetVisible();
        manager->SetCategoryItemsVisible(0, ivNever);
        manager->SetCategoryVisible(1, false);
        itemsVisibleWhileBuilt = manager->GetCategoryItemsVisible(0);
        group = new TqbBarGroup(this);
        manager->AddGroup(group);
        group->Add(open);
    }

    TqbBarManager* manager = nullptr;
    TqbBarButton* open = nullptr;
    TqbBarButton* save = nullptr;
    TqbBarButton* cut = nullptr;
    TqbBarGroup* group = nullptr;
    bool loadingWhileBuilt = false;
    // Starts at -1 so that a count that was never taken cannot pass for the expected 0.
    int categoriesWhileBuilt = -1;
    TqbBarItemVisible visibleWhileBuilt = ivAlways;
    TqbBarItemVisible itemsVisibleWhileBuilt = ivAlways;
};

TEST_F(BarManager, BuildAndLoad) {
    BuiltForm* built = NewForm<BuiltForm>(nullptr);
    std::unique_ptr<BuiltForm> owned(built);
    TqbBarManager* manager = built->manager;
    EXPECT_TRUE(built->loadingWhileBuilt);
    EXPECT_FALSE(manager->GetIsLoading());
    // A manager that loads starts without the "Default" category.
    EXPECT_EQ(built->categoriesWhileBuilt, 0);
    // An assertion that stops the test, since the checks below use categories 0 and 1 by index.
    ASSERT_EQ(manager->GetCategories()->Count(), 2);
    // Values held back while loading, applied once by Loaded.
    EXPECT_EQ(built->visibleWhileBuilt, ivAlways);
    EXPECT_EQ(built->itemsVisibleWhileBuilt, ivAlways);
    EXPECT_EQ(built->cut->GetVisible(), ivInCustomizing);
    EXPECT_EQ(manager->GetCategoryItemsVisible(0), ivNever);
    // Neither button was given a visibility of its own; both take ivNever from the setting for the
    // items of category 0.
    EXPECT_EQ(built->open->GetVisible(), ivNever);
    EXPECT_EQ(built->save->GetVisible(), ivNever);
    // The category hidden while loading keeps its items as they are.
    EXPECT_FALSE(manager->GetCategoryVisible(1));
    EXPECT_EQ(manager->GetCategoryItemsVisible(1), ivAlways);
    // The group is counted apart from the three buttons, and adding a button to it does not take
    // that button out of the item list.
    EXPECT_EQ(manager->GetItemCount(), 3);
    EXPECT_EQ(manager->GetGroupCount(), 1);
    EXPECT_EQ(built->group->GetCount(), 1);
    EXPECT_EQ(manager->GetReadStateCount(), 1);
    EXPECT_TRUE(manager->CanReset());
    manager->SetAllowReset(false);
    EXPECT_FALSE(manager->CanReset());

    // A manager made after its form was built reads no state.
    TqbBarManager* later = new TqbBarManager(form.get());
    // This manager sits on the fixture's form, as the built form already has its single manager.
    EXPECT_FALSE(later->GetIsLoading());
    EXPECT_EQ(later->GetReadStateCount(), 0);
    EXPECT_FALSE(later->CanReset());
    ASSERT_EQ(later->GetCategories()->Count(), 1);
    EXPECT_EQ(later->GetCategories()->Get(0), "Default");
    EXPECT_EQ(later->GetItemByName("x"), nullptr);

    // Items found by name whatever the case; the manager frees its items
    // and groups when it goes first.
    built->open->SetName("OpenFile");
    EXPECT_EQ(manager->GetItemByName("openfile"), built->open);
    // Counted before the delete, which takes away five components: the manager, its three buttons
    // and its group. The form must drop them from its list too, or it would free them again when
    // it goes.
    const int components = built->ComponentCount();
    delete manager;
    EXPECT_EQ(built->ComponentCount(), components - 5);
}

} // namespace
