// The customising form: its toolbars list with the check column, the
// toolbar buttons with their dialogs, the options written to the manager at
// once, and the form's life cycle around the owner forms.
#include "CustomFormFixture.h"

#include "bars/Qbbar.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Services.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Four bars of the fixture's manager, docked at the top: "Format" (hidden
// from view), "Secret" (Hidden, so never listed at run time), "Standard"
// (shown) and "Locked" (shown, may not close), in that order.
struct FourBars {
    explicit FourBars(TqbBarManager* manager) : manager_(manager) {
        format = Add("Format", false);
        secret = Add("Secret", true);
        secret->SetHidden(true);
        standard = Add("Standard", true);
        locked = Add("Locked", true);
        locked->SetAllowClose(false);
    }
    TqbBar* Add(const char* caption, bool visible) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        bar->SetDockingStyle(dsTop);
        bar->SetVisible(visible);
        return bar;
    }

    TqbBarManager* manager_;
    TqbBar* format = nullptr;
    TqbBar* secret = nullptr;
    TqbBar* standard = nullptr;
    TqbBar* locked = nullptr;
};

// The form opened as the manager opens it when it starts customising.
TqbBarCustomizingForm* OpenByManager(TForm* form, TqbBarManager* manager) {
    form->Show();
    LayerTest::Pump();
    manager->Customizing(true);
    LayerTest::Pump();
    return qbBarCustomizingForm();
}

std::vector<std::string> Entries(TListBox* list) {
    return Texts(list);
}

// A screen point on entry `index`: in its check column, or on its text.
POINT EntryPoint(TListBox* list, int index, bool inCheck) {
    const TRect r = list->ItemRect(index);
    const int x = inCheck ? r.Left + 3 : r.Left + 40;
    const TPoint p = list->ClientToScreen(TPoint(x, (r.Top + r.Bottom) / 2));
    return POINT{p.x, p.y};
}

void Input(RawMouseKind kind, POINT screen, int button) {
    RawMouseInput(kind, screen, button);
    LayerTest::Pump();
}

// Two presses within the double-click time.
void DoubleClick(POINT screen) {
    LayerTest::Advance(1000);
    Input(RawMouseKind::Move, screen, 0);
    Input(RawMouseKind::Press, screen, 1);
    Input(RawMouseKind::Release, screen, 1);
    Input(RawMouseKind::Press, screen, 1);
    Input(RawMouseKind::Release, screen, 1);
}

// Beeps go to the scripted sound service.
int Beeps() {
    auto sound = std::dynamic_pointer_cast<ScriptedSound>(GetSoundService());
    return sound != nullptr ? static_cast<int>(sound->requests.size()) : -1;
}

TEST_F(BarsCustomForm, Toolbars) {
    SetSoundFunction(ServiceMessageBeep);
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    TListBox* list = form->GetBarsListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(form->FindComponent("BarsListBoxPlace"), nullptr);
    EXPECT_EQ(form->FindComponent("BarsListBox"), list);
    EXPECT_EQ(list->GetParent(), form->TabSheet1);
    EXPECT_EQ(list->GetBoundsRect(), TRect(4, 20, 231, 233));

    // The hidden bar is not listed; the first shown bar is selected.
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"Format", "Standard", "Locked"}));
    EXPECT_EQ(list->GetItemIndex(), 1);

    // A press in the check column shows and hides; on the text it selects.
    Click(EntryPoint(list, 0, true));
    EXPECT_TRUE(bars.format->GetVisible());
    Click(EntryPoint(list, 0, false));
    EXPECT_TRUE(bars.format->GetVisible());
    EXPECT_EQ(list->GetItemIndex(), 0);
    // Space toggles the selected entry.
    Tap(VK_SPACE);
    EXPECT_FALSE(bars.format->GetVisible());
    // A double click on the text toggles once; on the check box it is two
    // presses, two toggles.
    DoubleClick(EntryPoint(list, 0, false));
    EXPECT_TRUE(bars.format->GetVisible());
    int toggles = 0;
    manager_->OnBarVisibleChange = [&toggles](TqbBarManager*, TqbBar*) { ++toggles; };
    DoubleClick(EntryPoint(list, 0, true));
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(bars.format->GetVisible());
    manager_->OnBarVisibleChange = nullptr;

    // A bar that may not close beeps and stays.
    EXPECT_EQ(Beeps(), 0);
    Click(EntryPoint(list, 2, true));
    EXPECT_TRUE(bars.locked->GetVisible());
    EXPECT_EQ(Beeps(), 1);
    Click(EntryPoint(list, 2, false));
    Tap(VK_SPACE);
    EXPECT_TRUE(bars.locked->GetVisible());
    EXPECT_EQ(Beeps(), 2);

    // The bar changed from outside: its entry follows.
    bars.standard->SetCaption("Main tools");
    LayerTest::Pump();
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"Format", "Main tools", "Locked"}));
}

// The check box of an entry shows the bar's Visible, repainted at once.
TEST_F(BarsCustomForm, ToolbarsCheckBoxes) {
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    TListBox* list = form->GetBarsListBox();
    LayerTest::Pump();
    auto square = [list](int index) {
        const CapturedImage image = LayerTest::Capture(list->GetHandle());
        const TRect r = list->ItemRect(index);
        std::vector<COLORREF> pixels;
        // Inside the selected entry's focus frame.
        for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
            for (int x = r.Left + 1; x < r.Left + (r.Bottom - r.Top) - 1; ++x) {
                pixels.push_back(image.At(x, y));
            }
        }
        return pixels;
    };
    const std::vector<COLORREF> unchecked = square(0);
    const std::vector<COLORREF> checked = square(1);
    const std::vector<COLORREF> inactive = square(2);
    EXPECT_NE(unchecked, checked);
    EXPECT_NE(checked, inactive);

    qbBarCustomizingForm()->GetBarsListBox()->SetItemIndex(0);
    Click(EntryPoint(list, 0, true));
    EXPECT_EQ(square(0), checked);
    bars.format->SetVisible(false);
    EXPECT_EQ(square(0), unchecked);
}

// The buttons follow the selected bar: bars of the form's own design keep
// their names at run time; bars that may not close cannot be deleted; only
// bars loaded with the form can be reset.
TEST_F(BarsCustomForm, ToolbarsButtons) {
    FourBars bars(manager_);
    bars.format->SetLoadedFromForm(true);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    TListBox* list = form->GetBarsListBox();
    struct Case {
        const char* name;
        int entry;
        bool rename, remove, reset;
    };
    const Case cases[] = {
        {"loaded with the form", 0, false, false, true},
        {"made at run time", 1, true, true, false},
        {"may not close", 2, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(EntryPoint(list, c.entry, false));
        EXPECT_EQ(list->GetItemIndex(), c.entry);
        EXPECT_EQ(form->BBarRename->GetEnabled(), c.rename);
        EXPECT_EQ(form->BBarDelete->GetEnabled(), c.remove);
        EXPECT_EQ(form->BBarReset->GetEnabled(), c.reset);
    }
    list->SetItemIndex(-1);
    form->BarsListBoxClick(list);
    EXPECT_FALSE(form->BBarRename->GetEnabled());
    EXPECT_FALSE(form->BBarDelete->GetEnabled());
    EXPECT_FALSE(form->BBarReset->GetEnabled());
}

// While designing every bar is listed, the Hidden one too, each can be
// renamed and deleted, none reset, and a chosen bar (or the manager, with
// none) is selected in the designer.
TEST_F(BarsCustomForm, ToolbarsDesignTime) {
    FourBars bars(manager_);
    bars.format->SetLoadedFromForm(true);
    Design();
    form_->Show();
    LayerTest::Pump();
    qbBarCustomizing(manager_, true);
    LayerTest::Pump();
    TqbBarCustomizingForm* form = qbBarCustomizingForm();
    ASSERT_NE(form, nullptr);
    TListBox* list = form->GetBarsListBox();
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"Format", "Secret", "Standard", "Locked"}));
    EXPECT_FALSE(form->BBarReset->GetVisible());
    for (int entry : {0, 3}) {
        Click(EntryPoint(list, entry, false));
        EXPECT_EQ(designer_->selected, list->GetItems()->GetObject(entry));
        EXPECT_TRUE(form->BBarRename->GetEnabled());
        EXPECT_TRUE(form->BBarDelete->GetEnabled());
    }
    list->SetItemIndex(-1);
    form->BarsListBoxClick(list);
    EXPECT_EQ(designer_->selected, manager_);
}

TEST_F(BarsCustomForm, ToolbarsDelete) {
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    TListBox* list = form->GetBarsListBox();
    const int before = manager_->GetBars()->GetCount();

    // Cancel keeps the bar.
    LayerTest::Dialogs().Answer("Are you sure you want to delete the 'Standard' toolbar?",
                                mrCancel);
    form->BBarDelete->Click();
    EXPECT_EQ(manager_->GetBars()->GetCount(), before);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"Format", "Standard", "Locked"}));

    // OK deletes it; the entry at its place is selected.
    LayerTest::Dialogs().Answer("Are you sure you want to delete the 'Standard' toolbar?", mrOk);
    form->BBarDelete->Click();
    ASSERT_FALSE(LayerTest::Dialogs().log.empty());
    const TDialogRecord& box = LayerTest::Dialogs().log.back();
    EXPECT_EQ(box.Title, Application->GetTitle());
    EXPECT_EQ(box.Buttons, "OK,Cancel");
    EXPECT_EQ(manager_->GetBars()->GetCount(), before - 1);
    EXPECT_EQ(manager_->BarByCaption("Standard"), nullptr);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"Format", "Locked"}));
    EXPECT_EQ(list->GetItemIndex(), 1);
    EXPECT_FALSE(form->BBarDelete->GetEnabled()); // "Locked" may not close

    // The last entry deleted: the new last one is selected.
    bars.format->SetLoadedFromForm(false);
    list->SetItemIndex(0);
    form->BarsListBoxClick(list);
    LayerTest::Dialogs().Answer("'Format'", mrOk);
    form->BBarDelete->Click();
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"Locked"}));
    EXPECT_EQ(list->GetItemIndex(), 0);
}

TEST_F(BarsCustomForm, ToolbarsNewAndRename) {
    std::string shown;
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    TListBox* list = form->GetBarsListBox();
    const int before = manager_->GetBars()->GetCount();

    // Cancelled: nothing made.
    AnswerNameDialog("", false, &shown);
    form->BBarNew->Click();
    EXPECT_EQ(manager_->GetBars()->GetCount(), before);

    // A new bar floats left of the form, at its top, shown, listed and
    // selected.
    EXPECT_EQ(shown, "Custom 1");
    AnswerNameDialog("Mine", true, &shown);
    form->BBarNew->Click();
    EXPECT_EQ(shown, "Custom 1");
    TqbBar* mine = manager_->BarByCaption("Mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_TRUE(mine->GetVisible());
    EXPECT_EQ(mine->GetDockingStyle(), dsNone);
    EXPECT_EQ(mine->GetFloatLeft(), form->GetLeft() - 50);
    EXPECT_EQ(mine->GetFloatTop(), form->GetTop());
    EXPECT_EQ(Entries(list).back(), "Mine");
    EXPECT_EQ(list->GetItemIndex(), list->Count() - 1);
    EXPECT_TRUE(form->BBarRename->GetEnabled());

    // Renamed: the entry and the caption change, the entry stays selected.
    AnswerNameDialog("Yours", true, &shown);
    form->BBarRename->Click();
    EXPECT_EQ(shown, "Mine");
    EXPECT_EQ(mine->GetCaption(), "Yours");
    EXPECT_EQ(Entries(list).back(), "Yours");
    EXPECT_EQ(list->GetItemIndex(), list->Count() - 1);
    AnswerNameDialog("", false);
    form->BBarRename->Click();
    EXPECT_EQ(mine->GetCaption(), "Yours");
}

// Near the work area's left edge the new bar floats right of the form; above
// its top it starts 10 pixels below it.
TEST_F(BarsCustomForm, ToolbarsNewBesideTheEdge) {
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    LayerTest::SetWorkArea(RECT{20, 40, 800, 800});
    form->SetBounds(30, 10, form->GetWidth(), form->GetHeight());
    AnswerNameDialog("Edge", true);
    form->BBarNew->Click();
    TqbBar* bar = manager_->BarByCaption("Edge");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetFloatLeft(), 30 + form->GetWidth() + 10);
    EXPECT_EQ(bar->GetFloatTop(), 50);
}

// While the form is open every manager's owner form is disabled; they come
// back enabled however the form goes, and the form is freed once.
TEST_F(BarsCustomForm, Lifecycle) {
    form_->Show();
    TForm* other = NewForm<TForm>(nullptr);
    auto* otherManager = new TqbBarManager(other);
    (void)otherManager;
    other->Show();
    TForm* alreadyOff = NewForm<TForm>(nullptr);
    new TqbBarManager(alreadyOff);
    alreadyOff->Show();
    EnableWindow(alreadyOff->GetHandle(), FALSE);
    LayerTest::Pump();

    std::vector<std::string> events;
    manager_->OnShowCustomizingForm = [&events](TObject*) { events.push_back("show"); };
    manager_->OnHideCustomizingForm = [&events](TObject*) { events.push_back("hide"); };

    struct Case {
        const char* name;
        bool direct; // opened by the routine, the manager not customising
        std::function<void(TqbBarCustomizingForm*)> close;
    };
    const Case cases[] = {
        {"Close button", false, [](TqbBarCustomizingForm* f) { f->BClose->Click(); }},
        {"manager leaves customising", false,
         [this](TqbBarCustomizingForm*) { manager_->Customizing(false); }},
        {"form deleted", false, [](TqbBarCustomizingForm* f) { delete f; }},
        {"opened directly, Close button", true,
         [](TqbBarCustomizingForm* f) { f->BClose->Click(); }},
        {"opened directly, routine", true,
         [this](TqbBarCustomizingForm*) { qbBarCustomizing(manager_, false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        if (c.direct) {
            qbBarCustomizing(manager_, true);
            LayerTest::Pump();
        } else {
            OpenByManager(form_, manager_);
        }
        TqbBarCustomizingForm* form = qbBarCustomizingForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(events, (std::vector<std::string>{"show"}));
        EXPECT_FALSE(IsWindowEnabled(form_->GetHandle()));
        EXPECT_FALSE(IsWindowEnabled(other->GetHandle()));
        EXPECT_TRUE(IsWindowEnabled(form->GetHandle()));
        // A second request opens no second form.
        qbBarCustomizing(otherManager, true);
        EXPECT_EQ(qbBarCustomizingForm(), form);
        EXPECT_EQ(events.size(), 1u);

        bool destroyed = false;
        form->OnDestroy = [&destroyed](TObject*) {
            EXPECT_FALSE(destroyed);
            destroyed = true;
        };
        c.close(form);
        LayerTest::Pump();
        EXPECT_TRUE(destroyed);
        EXPECT_EQ(qbBarCustomizingForm(), nullptr);
        EXPECT_EQ(events, (std::vector<std::string>{"show", "hide"}));
        EXPECT_FALSE(manager_->GetIsCustomizing());
        EXPECT_TRUE(IsWindowEnabled(form_->GetHandle()));
        EXPECT_TRUE(IsWindowEnabled(other->GetHandle()));
        // A form disabled before stays as it was.
        EXPECT_FALSE(IsWindowEnabled(alreadyOff->GetHandle()));
    }
    // Nothing open: hiding frees nothing and still tells.
    qbBarCustomizing(manager_, false);
    EXPECT_EQ(events.back(), "hide");
    manager_->OnShowCustomizingForm = nullptr;
    manager_->OnHideCustomizingForm = nullptr;
    delete other;
    delete alreadyOff;
}

// Opened in an 800 x 800 work area the form is centred with its client of
// 366 x 310, owned by the manager's form, with the pages a user sees.
TEST_F(BarsCustomForm, Window) {
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    RECT r{};
    GetWindowRect(form->GetHandle(), &r);
    EXPECT_EQ(r.Right - r.Left, 372);
    EXPECT_EQ(r.Bottom - r.Top, 335);
    EXPECT_EQ(r.Left, 214);
    EXPECT_EQ(r.Top, 232);
    EXPECT_EQ(form->GetClientWidth(), 366);
    EXPECT_EQ(form->GetClientHeight(), 310);
    EXPECT_EQ(form->GetCaption(), "Customize");
    // It opens active, its owner disabled behind it.
    EXPECT_EQ(GetActiveWindow(), form->GetHandle());
    EXPECT_TRUE(form->GetActive());
    EXPECT_EQ(GetWindow(form->GetHandle(), GW_OWNER), form_->GetHandle());
    const LONG style = GetWindowLongA(form->GetHandle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), WS_POPUP | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    // Run time: the design-time pages have no tab.
    EXPECT_TRUE(form->TabSheet1->GetTabVisible());
    EXPECT_TRUE(form->TabSheet2->GetTabVisible());
    EXPECT_TRUE(form->TabSheet3->GetTabVisible());
    EXPECT_FALSE(form->TabSheet4->GetTabVisible());
    EXPECT_FALSE(form->TabSheet5->GetTabVisible());
    EXPECT_EQ(form->PageControl->GetActivePage(), form->TabSheet1);
    // Close sits at the pages' right edge, as wide as its text needs.
    EXPECT_EQ(form->BClose->GetLeft() + form->BClose->GetWidth(), 360);
    EXPECT_TRUE(form->BClose->GetDefault());
    EXPECT_TRUE(form->BClose->GetCancel());

    if (const char* dir = std::getenv("QV_CUSTFORM_PNG")) {
        LayerTest::SavePng(LayerTest::Capture(form->GetHandle()),
                           (std::string(dir) + "/toolbars.png").c_str());
        form->SelectPage(2);
        LayerTest::Pump();
        LayerTest::SavePng(LayerTest::Capture(form->GetHandle()),
                           (std::string(dir) + "/options.png").c_str());
    }
}

TEST_F(BarsCustomForm, Options) {
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    // The enhanced style shows its panel, filled from the manager.
    EXPECT_TRUE(form->EnhancedOptionsPanel->GetVisible());
    EXPECT_FALSE(form->StandardOptionsPanel->GetVisible());
    EXPECT_TRUE(form->CBMenusShowRecentItemsFirst->GetChecked());
    EXPECT_TRUE(form->CBShowFullMenusAfterDelay->GetChecked());
    EXPECT_TRUE(form->CBHint1Ex->GetChecked());
    EXPECT_FALSE(form->CBHint2Ex->GetChecked());
    EXPECT_EQ(form->ComboBoxMenuAnimationsEx->GetItemIndex(), maNone);

    // Each control writes the manager at once; dependent boxes follow.
    struct Case {
        const char* name;
        TCheckBox* box;
        std::function<bool()> value;
    };
    const Case cases[] = {
        {"recent items first", form->CBMenusShowRecentItemsFirst,
         [this] { return manager_->GetMenusShowRecentItemsFirst(); }},
        {"full menus after delay", form->CBShowFullMenusAfterDelay,
         [this] { return manager_->GetShowFullMenusAfterDelay(); }},
        {"large icons", form->CBLargeIconsEx, [this] { return manager_->GetLargeIcons(); }},
        {"tool tips", form->CBHint1Ex, [this] { return manager_->GetShowHint(); }},
        {"shortcuts in tips", form->CBHint2Ex,
         [this] { return manager_->GetShowShortCutInHint(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool was = c.value();
        c.box->SetChecked(!was);
        EXPECT_EQ(c.value(), !was);
        c.box->SetChecked(was);
        EXPECT_EQ(c.value(), was);
    }

    form->CBHint1Ex->SetChecked(false);
    EXPECT_FALSE(form->CBHint2Ex->GetEnabled());
    form->CBHint1Ex->SetChecked(true);
    EXPECT_TRUE(form->CBHint2Ex->GetEnabled());
    form->CBMenusShowRecentItemsFirst->SetChecked(false);
    EXPECT_FALSE(form->CBShowFullMenusAfterDelay->GetEnabled());

    // The manager changed from outside: the form follows.
    manager_->SetMenusShowRecentItemsFirst(true);
    EXPECT_TRUE(form->CBMenusShowRecentItemsFirst->GetChecked());
    EXPECT_TRUE(form->CBShowFullMenusAfterDelay->GetEnabled());
    manager_->SetShowHint(false);
    EXPECT_FALSE(form->CBHint1Ex->GetChecked());
    EXPECT_FALSE(form->CBHint2Ex->GetEnabled());
    manager_->SetMenuAnimations(maSlide);
    EXPECT_EQ(form->ComboBoxMenuAnimationsEx->GetItemIndex(), maSlide);
    EXPECT_EQ(form->ComboBoxMenuAnimations->GetItemIndex(), maSlide);

    // A user's choice in the combo.
    form->SelectPage(2);
    LayerTest::Pump();
    form->ComboBoxMenuAnimationsEx->SetDroppedDown(true);
    LayerTest::Pump();
    ASSERT_TRUE(LayerTest::QtPickInOpenList(form->ComboBoxMenuAnimationsEx->GetHandle(), 2));
    LayerTest::Pump();
    EXPECT_EQ(manager_->GetMenuAnimations(), maUnfold);

    // The standard style: its own panel, whose shortcut box stays enabled.
    manager_->SetStyle(bmsStandard);
    EXPECT_TRUE(form->StandardOptionsPanel->GetVisible());
    EXPECT_FALSE(form->EnhancedOptionsPanel->GetVisible());
    EXPECT_FALSE(form->CBHint1->GetChecked());
    EXPECT_TRUE(form->CBHint2->GetEnabled());
    form->CBHint1->SetChecked(true);
    EXPECT_TRUE(manager_->GetShowHint());
    form->CBLargeIcons->SetChecked(true);
    EXPECT_TRUE(manager_->GetLargeIcons());
    EXPECT_TRUE(form->CBLargeIconsEx->GetChecked());
    form->CBHint2->SetChecked(true);
    EXPECT_TRUE(manager_->GetShowShortCutInHint());

    // The menu-animations combo sits right of its label.
    EXPECT_GE(form->ComboBoxMenuAnimations->GetLeft(),
              form->LabelMenuAnimations->GetLeft() + form->LabelMenuAnimations->GetWidth() + 10);
}

TEST_F(BarsCustomForm, OptionsResetUsageData) {
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    LayerTest::Dialogs().Answer("Are you sure you want to proceed?", mrNo);
    form->BResetUsageData->Click();
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_NE(LayerTest::Dialogs().log[0].Text.Pos("This will delete the record"), 0);
}

TEST_F(BarsCustomForm, HelpButton) {
    manager_->SetShowHelpButton(false);
    FourBars bars(manager_);
    TqbBarCustomizingForm* form = OpenByManager(form_, manager_);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->BHelp->GetVisible());
    manager_->SetShowHelpButton(true);
    EXPECT_TRUE(form->BHelp->GetVisible());

    int clicks = 0;
    manager_->OnHelpButtonClick = [&clicks](TObject*) { ++clicks; };
    form->BHelp->Click();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(LayerTest::Help().requests.empty());
    manager_->SetHelpContext(42);
    form->BHelp->Click();
    EXPECT_EQ(clicks, 2);
    ASSERT_EQ(LayerTest::Help().requests.size(), 1u);
}

} // namespace
