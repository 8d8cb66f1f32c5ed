// The customising form's command pages: categories and commands at run
// time (listing, the description, dragging a command out, the commands
// list's drawing) and, with a recording designer, the design-time editing
// of categories, commands and groups and the all-commands list.

#include "CustomFormFixture.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST_F(BarsCustomForm, DesignTime) {
    Design();
    Open();
    ASSERT_NE(commands_, nullptr);

    // Every category is listed while designing, and the "... modify"
    // buttons stand where their placeholders were.
    EXPECT_EQ(Texts(categories_), (std::vector<std::string>{"File", "Edit", "Hidden", "View"}));
    for (const char* name : {"CategoriesPopupButton", "CommandsPopupButton"}) {
        auto* button = Find<TControl>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(std::string(button->GetCaption().c_str()), "... modify");
    }
    EXPECT_EQ(Find<TControl>("CommandsPopupButton")->GetBoundsRect(), TRect(207, 6, 341, 23));
    EXPECT_EQ(custom_->FindComponent("CommandsPopupButtonPlace"), nullptr);

    // The popups' items live in the form's own manager, by category.
    TqbBarManager* own = Find<TqbBarManager>("BarManager1");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::string(own->GetCategories()->Get(0).c_str()), "Categories");
    EXPECT_EQ(std::string(own->GetCategories()->Get(1).c_str()), "Commands");
    EXPECT_EQ(Popup("CategoriesDelete")->GetCategory(), 0);
    EXPECT_EQ(Popup("CommandsMoveDown")->GetCategory(), 1);
    EXPECT_EQ(Popup("CommandsMoveDown")->GetShortCut(), ShortCut(VK_DOWN, TShiftState{ssCtrl}));
    EXPECT_EQ(std::string(Popup("CategoriesAdd")->GetHint().c_str()), "Add");

    // The categories popup's enabling follows the selection.
    ChooseCategory(2);
    manager_->SetCategoryItemsVisible(2, ivInCustomizing);
    PreparePopup("CategoriesPopupMenu");
    EXPECT_TRUE(Popup("CategoriesInsert")->GetEnabled());
    EXPECT_TRUE(Popup("CategoriesDelete")->GetEnabled());
    EXPECT_FALSE(Find<TqbBarButton>("CategoriesVisible")->GetDown());
    EXPECT_EQ(Find<TqbBarCombo>("CategoriesItemsVisible")->GetItemIndex(), ivInCustomizing);

    // Visible and items visible write the chosen category.
    ClickPopup("CategoriesVisible");
    EXPECT_TRUE(manager_->GetCategoryVisible(2));
    Find<TqbBarCombo>("CategoriesItemsVisible")->SetItemIndex(ivNever);
    custom_->CategoriesItemsVisibleChange(nullptr);
    EXPECT_EQ(manager_->GetCategoryItemsVisible(2), ivNever);

    // Add appends and selects the new category; Insert puts it at the
    // selection, the items following their categories; Rename starts from
    // the current name; a cancelled dialog changes nothing.
    AnswerNameDialog("Tools", true);
    ClickPopup("CategoriesAdd");
    EXPECT_EQ(Categories(), (std::vector<std::string>{"File", "Edit", "Hidden", "View", "Tools"}));
    EXPECT_EQ(categories_->GetItemIndex(), 4);
    EXPECT_TRUE(Texts(commands_).empty());
    ChooseCategory(1);
    AnswerNameDialog("Format", true);
    ClickPopup("CategoriesInsert");
    EXPECT_EQ(Categories(),
              (std::vector<std::string>{"File", "Format", "Edit", "Hidden", "View", "Tools"}));
    EXPECT_EQ(Texts(categories_), Categories());
    EXPECT_EQ(categories_->GetItemIndex(), 1);
    EXPECT_EQ(ItemsOf(2), (std::vector<std::string>{"qbCut", "qbCopy"}));
    std::string shown;
    ChooseCategory(0);
    AnswerNameDialog("Document", true, &shown);
    ClickPopup("CategoriesRename");
    EXPECT_EQ(shown, "File");
    EXPECT_EQ(Categories().front(), "Document");
    EXPECT_EQ(Texts(categories_).front(), "Document");
    AnswerNameDialog("Ignored", false);
    ClickPopup("CategoriesAdd");
    EXPECT_EQ(Categories().size(), 6u);

    // Delete asks, selects the bar manager, keeps the index.
    ChooseCategory(1);
    LayerTest::Dialogs().Answer("Are you sure you want to delete the 'Format' category?", mrOk);
    ClickPopup("CategoriesDelete");
    EXPECT_EQ(Categories(),
              (std::vector<std::string>{"Document", "Edit", "Hidden", "View", "Tools"}));
    EXPECT_EQ(categories_->GetItemIndex(), 1);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"Cu&t", "&Copy"}));
    LayerTest::Dialogs().Answer("'Edit' category", mrCancel);
    ClickPopup("CategoriesDelete");
    EXPECT_EQ(Categories().size(), 5u);

    // Moving a command exchanges the items in the manager and the list.
    ChooseCategory(3);
    ChooseCommand(0);
    custom_->MoveCommand(1);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Grid", "&Ruler"}));
    EXPECT_EQ(ItemsOf(3), (std::vector<std::string>{"qbGrid", "qbRuler"}));
    EXPECT_EQ(commands_->GetItemIndex(), 1);
    custom_->MoveCommand(1);
    EXPECT_EQ(ItemsOf(3), (std::vector<std::string>{"qbGrid", "qbRuler"}));
    PreparePopup("CommandsPopupMenu");
    EXPECT_TRUE(Popup("CommandsMoveUp")->GetEnabled());
    EXPECT_FALSE(Popup("CommandsMoveDown")->GetEnabled());
    EXPECT_FALSE(Popup("CommandsSubMenuEditor")->GetEnabled());

    // Delete goes through the designer and selects the previous entry when
    // the last one went.
    const int modified = designer_->modified;
    custom_->CommandsDeleteClick(nullptr);
    EXPECT_EQ(designer_->Entries("delete"), (std::vector<std::string>{"delete qbRuler"}));
    EXPECT_EQ(Item("qbRuler"), nullptr);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Grid"}));
    EXPECT_EQ(commands_->GetItemIndex(), 0);
    EXPECT_GT(designer_->modified, modified);

    // A deletion the designer refuses leaves the list as the manager has
    // it, and the exception reaches the caller.
    designer_->refuseDeleting = "qbGrid";
    EXPECT_THROW(custom_->CommandsDeleteClick(nullptr), Exception);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Grid"}));
    EXPECT_EQ(commands_->GetItemIndex(), 0);

    // Clear deletes every listed command in list order, also when one of
    // them is refused, and lists what is left.
    ChooseCategory(0);
    LayerTest::Dialogs().Answer(
        "Are you sure you want to delete all commands in the 'Document' category?", mrOk);
    ClickPopup("CommandsClear");
    EXPECT_EQ(designer_->Entries("delete").back(), "delete qbRecent");
    EXPECT_TRUE(Texts(commands_).empty());
    EXPECT_TRUE(ItemsOf(0).empty());
    ChooseCategory(1);
    designer_->refuseDeleting = "qbCut";
    LayerTest::Dialogs().Answer("'Edit' category", mrOk);
    EXPECT_THROW(custom_->CommandsClearClick(nullptr), Exception);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"Cu&t", "&Copy"}));
    designer_->refuseDeleting.clear();
    LayerTest::Dialogs().Answer("'Edit' category", mrCancel);
    custom_->CommandsClearClick(nullptr);
    EXPECT_EQ(Texts(commands_).size(), 2u);
}

// The groups page: groups named by the designer, members added through the
// group-member dialog, moved, removed, and the buttons' enabling.
TEST_F(BarsCustomForm, DesignTimeGroups) {
    Design();
    Open();
    auto* groups = Find<TListBox>("lbGroups");
    auto* members = Find<TListBox>("lbGroupItems");
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(members, nullptr);
    auto enabled = [&](const char* name) { return Find<TControl>(name)->GetEnabled(); };
    EXPECT_EQ(groups->Count(), 0);
    EXPECT_FALSE(enabled("btnGroupDelete"));
    EXPECT_FALSE(enabled("btnGroupItemAdd"));

    Find<TButton>("btnGroupAdd")->Click();
    Find<TButton>("btnGroupAdd")->Click();
    EXPECT_EQ(designer_->Entries("unique"),
              (std::vector<std::string>{"unique qbBarGroup", "unique qbBarGroup"}));
    ASSERT_EQ(manager_->GetGroupCount(), 2);
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"qbBarGroup1", "qbBarGroup2"}));
    EXPECT_EQ(groups->GetItemIndex(), 1);
    EXPECT_EQ(designer_->selected, manager_->GetGroup(1));

    // With the groups list active the move buttons follow the group's place.
    custom_->lbGroupsEnter(nullptr);
    EXPECT_TRUE(enabled("btnMoveUp"));
    EXPECT_FALSE(enabled("btnMoveDown"));
    Find<TSpeedButton>("btnMoveUp")->Click();
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"qbBarGroup2", "qbBarGroup1"}));
    EXPECT_EQ(groups->GetItemIndex(), 0);
    EXPECT_FALSE(enabled("btnMoveUp"));
    EXPECT_TRUE(enabled("btnMoveDown"));

    // Members come from the group-member dialog: the chosen entries, in
    // list order, and the added ones end up selected.
    TqbBarGroup* group = manager_->GetGroup(0);
    const std::vector<std::string> wanted{"qbNew",    "qbOpen",  "qbCut", "qbCopy",
                                          "qbSecret", "qbRuler", "qbGrid"};
    LayerTest::OnModalIdle([this, &wanted] {
        TCustomForm* dialog = DialogWith("btnOk", custom_);
        ASSERT_NE(dialog, nullptr);
        auto* list = dynamic_cast<TCustomListBox*>(dialog->FindComponent("lbGroupItems"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->Count(); ++i) {
            auto* item =
                dynamic_cast<TqbBarItem*>(static_cast<TObject*>(list->GetItems()->GetObject(i)));
            const bool on = item != nullptr && std::find(wanted.begin(), wanted.end(),
                                                         item->GetName().c_str()) != wanted.end();
            list->SetSelected(i, on);
        }
        dynamic_cast<TButton*>(dialog->FindComponent("btnOk"))->Click();
    });
    const int modified = designer_->modified;
    Find<TButton>("btnGroupItemAdd")->Click();
    ASSERT_EQ(group->GetCount(), 7);
    EXPECT_EQ(Texts(members), wanted);
    EXPECT_EQ(members->GetSelCount(), 7);
    EXPECT_GT(designer_->modified, modified);

    auto selectMembers = [&](std::initializer_list<int> rows) {
        for (int i = 0; i < members->Count(); ++i) {
            members->SetSelected(i, false);
        }
        for (int row : rows) {
            members->SetSelected(row, true);
        }
        members->SetItemIndex(*rows.begin());
        custom_->lbGroupItemsClick(nullptr);
    };
    auto order = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < group->GetCount(); ++i) {
            names.emplace_back(group->GetItem(i)->GetName().c_str());
        }
        return names;
    };

    // With the members list active: members 3 and 5 moved up land at 2 and
    // 3, still selected; moved down, 2 and 4 land at 4 and 5.
    custom_->lbGroupItemsEnter(nullptr);
    selectMembers({3, 5});
    EXPECT_EQ(designer_->selected, group);
    EXPECT_TRUE(enabled("btnMoveUp"));
    Find<TSpeedButton>("btnMoveUp")->Click();
    EXPECT_EQ(order(), (std::vector<std::string>{"qbNew", "qbOpen", "qbCopy", "qbRuler", "qbCut",
                                                 "qbSecret", "qbGrid"}));
    EXPECT_EQ(Texts(members), order());
    EXPECT_TRUE(members->GetSelected(2));
    EXPECT_TRUE(members->GetSelected(3));
    EXPECT_EQ(members->GetSelCount(), 2);
    selectMembers({2, 4});
    Find<TSpeedButton>("btnMoveDown")->Click();
    EXPECT_EQ(order(), (std::vector<std::string>{"qbNew", "qbOpen", "qbRuler", "qbSecret", "qbCopy",
                                                 "qbCut", "qbGrid"}));
    EXPECT_TRUE(members->GetSelected(4));
    EXPECT_TRUE(members->GetSelected(5));

    // Selections already at the top or bottom cannot move that way; one
    // member selected is handed to the designer.
    selectMembers({0, 1});
    EXPECT_FALSE(enabled("btnMoveUp"));
    EXPECT_TRUE(enabled("btnMoveDown"));
    selectMembers({5, 6});
    EXPECT_TRUE(enabled("btnMoveUp"));
    EXPECT_FALSE(enabled("btnMoveDown"));
    selectMembers({3});
    EXPECT_EQ(designer_->selected, Item("qbSecret"));

    // Removing members selects the first unselected one after the caret.
    selectMembers({1, 2});
    Find<TButton>("btnGroupItemDelete")->Click();
    EXPECT_EQ(order(),
              (std::vector<std::string>{"qbNew", "qbSecret", "qbCopy", "qbCut", "qbGrid"}));
    EXPECT_EQ(members->GetSelCount(), 1);
    EXPECT_TRUE(members->GetSelected(1));
    selectMembers({3, 4});
    Find<TButton>("btnGroupItemDelete")->Click();
    EXPECT_EQ(order(), (std::vector<std::string>{"qbNew", "qbSecret", "qbCopy"}));
    EXPECT_TRUE(members->GetSelected(2));

    // Deleting a group selects the next one, or the previous one after the
    // last.
    EXPECT_TRUE(enabled("btnGroupDelete"));
    Find<TButton>("btnGroupDelete")->Click();
    EXPECT_EQ(manager_->GetGroupCount(), 1);
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"qbBarGroup1"}));
    EXPECT_EQ(groups->GetItemIndex(), 0);
    EXPECT_TRUE(Texts(members).empty());
    Find<TButton>("btnGroupDelete")->Click();
    EXPECT_EQ(manager_->GetGroupCount(), 0);
    EXPECT_EQ(groups->GetItemIndex(), -1);
    EXPECT_FALSE(enabled("btnGroupDelete"));
    EXPECT_EQ(designer_->selected, manager_);
}

// The all-commands list: items with a category, only those with a shortcut
// property on request, drawn in three columns as wide as their widest
// texts; the designer's item is chosen when the page opens.
TEST_F(BarsCustomForm, DesignTimeAllCommands) {
    auto* zoom = new TqbBarCombo(form_);
    zoom->SetName("qbZoom");
    zoom->SetCaption("&Zoom");
    zoom->SetCategory(3);
    newItem_->SetShortCut(ShortCut('N', TShiftState{ssCtrl}));
    gridItem_->SetShortCut(ShortCut(VK_F12, TShiftState{ssCtrl, ssShift}));
    Design();
    Open();
    auto* all = Find<TListBox>("LAllCommands");
    auto* onlyShortCuts = Find<TCheckBox>("CBShowCommandsWithShortCut");
    ASSERT_NE(all, nullptr);
    ASSERT_NE(onlyShortCuts, nullptr);
    auto listed = [all] {
        std::vector<std::string> names;
        for (int i = 0; i < all->Count(); ++i) {
            EXPECT_EQ(all->GetItems()->Get(i), "");
            names.emplace_back(
                static_cast<TqbBarItem*>(all->GetItems()->GetObject(i))->GetName().c_str());
        }
        return names;
    };
    EXPECT_TRUE(onlyShortCuts->GetChecked());
    EXPECT_EQ(listed(), (std::vector<std::string>{"qbNew", "qbOpen", "qbCut", "qbCopy", "qbSecret",
                                                  "qbRuler", "qbGrid"}));
    onlyShortCuts->SetChecked(false);
    custom_->CBShowCommandsWithShortCutClick(nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"qbNew", "qbOpen", "qbRecent", "qbCut", "qbCopy",
                                                  "qbSecret", "qbRuler", "qbGrid", "qbZoom"}));

    // The page opens on the designer's item.
    designer_->selected = gridItem_;
    custom_->SelectPage(3);
    LayerTest::Pump();
    EXPECT_EQ(all->GetItemIndex(), 7);
    all->SetItemIndex(2);
    custom_->LAllCommandsClick(nullptr);
    EXPECT_EQ(designer_->selected, Item("qbRecent"));

    // The column lines stand 10 pixels after the widest name and caption.
    all->SetItemIndex(-1);
    TBitmap measure;
    measure.SetWidth(1);
    measure.SetHeight(1);
    measure.GetCanvas()->GetFont()->Assign(all->GetFont());
    int names = 0;
    int captions = 0;
    for (int i = 0; i < all->Count(); ++i) {
        auto* item = static_cast<TqbBarItem*>(all->GetItems()->GetObject(i));
        names = std::max(names, measure.GetCanvas()->TextWidth(item->GetName()));
        captions = std::max(captions, measure.GetCanvas()->TextWidth(item->GetCaption()));
    }
    const int x1 = names + 10;
    const int x2 = x1 + captions + 10;
    all->Invalidate();
    LayerTest::Pump();
    const CapturedImage image = LayerTest::Capture(all->GetHandle());
    const COLORREF line = GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF back = GetSysColor(COLOR_WINDOW);
    const TRect first = all->ItemRect(0);
    const TRect last = all->ItemRect(all->Count() - 1);
    for (const TRect& row : {first, last}) {
        for (int x : {x1, x2}) {
            EXPECT_EQ(image.At(x, row.Top + 1), line) << x;
            EXPECT_EQ(image.At(x + 2, row.Top + 1), back) << x;
        }
        EXPECT_EQ(image.At(x1 - 3, row.Top + 1), back);
    }
}

// A category dragged in the categories list moves in the manager and the
// list, its items with it.
TEST_F(BarsCustomForm, DesignTimeCategoryDrag) {
    Design();
    Open();
    auto centre = [this](int index) {
        const TRect r = categories_->ItemRect(index);
        const TPoint p = categories_->ClientToScreen(TPoint(r.Left + 10, (r.Top + r.Bottom) / 2));
        return POINT{p.x, p.y};
    };
    const POINT from = centre(0);
    const POINT over = centre(2);
    Mouse(RawMouseKind::Move, from, 0);
    Mouse(RawMouseKind::Press, from);
    Mouse(RawMouseKind::Move, POINT{from.x, from.y + 8}, 0);
    Mouse(RawMouseKind::Move, over, 0);
    Mouse(RawMouseKind::Release, over);
    EXPECT_EQ(Categories(), (std::vector<std::string>{"Edit", "Hidden", "File", "View"}));
    EXPECT_EQ(Texts(categories_), Categories());
    EXPECT_EQ(categories_->GetItemIndex(), 2);
    EXPECT_EQ(ItemsOf(2), (std::vector<std::string>{"qbNew", "qbOpen", "qbRecent"}));
}

// With one category the popup's Delete is disabled and deleting asks
// nothing and keeps it.
TEST_F(BarsCustomForm, DesignTimeLastCategory) {
    while (manager_->GetCategories()->Count() > 1) {
        manager_->GetCategories()->Delete(1);
    }
    Design();
    Open();
    ChooseCategory(0);
    PreparePopup("CategoriesPopupMenu");
    EXPECT_FALSE(Popup("CategoriesDelete")->GetEnabled());
    EXPECT_TRUE(Popup("CategoriesRename")->GetEnabled());
    custom_->CategoriesDeleteClick(nullptr);
    EXPECT_EQ(Categories(), (std::vector<std::string>{"File"}));
    EXPECT_TRUE(LayerTest::Dialogs().log.empty());
}

// The "... modify" button drops its menu below itself and goes up when the
// menu closes; the commands list's keys edit at design time.
TEST_F(BarsCustomForm, DesignTimeModifyButtonAndKeys) {
    Design();
    Open();
    auto* button = Find<TqbBarCustomizingForm::TCheckableButton>("CommandsPopupButton");
    ASSERT_NE(button, nullptr);
    TqbBarPopupMenu* menu = Find<TqbBarPopupMenu>("CommandsPopupMenu");
    ChooseCategory(3);
    ChooseCommand(0);
    bool opened = false;
    bool clearEnabled = false;
    LayerTest::OnModalIdle([&] {
        opened = menu->GetSubMenuControl() != nullptr;
        clearEnabled = Popup("CommandsClear")->GetEnabled();
        EXPECT_TRUE(button->GetDown());
        qbBarCloseMenus();
    });
    const TPoint at = button->ClientToScreen(TPoint(5, 5));
    Click(POINT{at.x, at.y});
    EXPECT_TRUE(opened);
    EXPECT_TRUE(clearEnabled);
    EXPECT_FALSE(button->GetDown());

    // Ctrl+Down moves the command, a double click asks the designer to edit.
    commands_->SetFocus();
    LayerTest::Pump();
    commands_->SetItemIndex(0);
    TapWith(VK_CONTROL, VK_DOWN);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Grid", "&Ruler"}));
    EXPECT_EQ(commands_->GetItemIndex(), 1);
    commands_->Perform(CN_COMMAND, MAKEWPARAM(0, LBN_DBLCLK), 0);
    EXPECT_EQ(designer_->Last(), "edit qbRuler");
}

// The item-class registry's shortcut flag: buttons and their descendants.
TEST(BarsCommandClasses, ShortCutFlag) {
    LayerTest::Init();
    qbBarUnitStartUp();
    {
        TForm form(nullptr);
        const struct {
            const char* name;
            bool flag;
        } cases[] = {{"TqbBarButton", true},
                     {"TqbBarLargeButton", true},
                     {"TqbBarSubItem", false},
                     {"TqbBarCombo", false},
                     {"TqbBarEdit", false}};
        for (const auto& c : cases) {
            bool found = false;
            for (int i = 0; i < qbBarItemCount(); ++i) {
                TqbBarItemClass itemClass = qbBarItemClass(i);
                if (itemClass.Name != c.name) {
                    continue;
                }
                found = true;
                EXPECT_EQ(itemClass.PublishesShortCut, c.flag) << c.name;
                std::unique_ptr<TqbBarItem> item(itemClass.Create(&form));
                EXPECT_EQ(qbBarItemPublishesShortCut(item.get()), c.flag) << c.name;
            }
            EXPECT_TRUE(found) << c.name;
        }
        // A class nobody registered has no entry to carry the flag.
        class OwnButton : public TqbBarButton {
        public:
            using TqbBarButton::TqbBarButton;
        };
        OwnButton own(&form);
        EXPECT_FALSE(qbBarItemPublishesShortCut(&own));
        EXPECT_FALSE(qbBarItemPublishesShortCut(nullptr));
        EXPECT_TRUE(qbItemClassOf<OwnButton>("OwnButton").PublishesShortCut);
    }
    LayerTest::Reset();
}

// ---------------------------------------------------------------------------
// Run time

TEST_F(BarsCustomForm, Commands) {
    Open();
    ASSERT_NE(commands_, nullptr);

    // Only the visible categories are listed; the first is chosen and its
    // commands shown by caption.
    EXPECT_EQ(Texts(categories_), (std::vector<std::string>{"File", "Edit", "View"}));
    EXPECT_EQ(categories_->GetItemIndex(), 0);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&New", "&Open...", "&Recent"}));

    // The n-th listed category is the n-th visible one, not the n-th one.
    ChooseCategory(2);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Ruler", "&Grid"}));
    EXPECT_EQ(commands_->GetItems()->GetObject(1), gridItem_);

    // The description follows the chosen command and is cleared with the
    // category.
    ChooseCommand(1);
    EXPECT_EQ(Description(), "Shows the grid");
    ChooseCategory(1);
    EXPECT_EQ(Description(), "");
    ChooseCommand(1);
    EXPECT_EQ(Description(), "");
    ChooseCommand(0);
    EXPECT_EQ(Description(), "Cuts the selection");

    // At run time there is no design-time editing to open.
    EXPECT_EQ(custom_->FindComponent("CategoriesPopupButton"), nullptr);
    EXPECT_EQ(custom_->FindComponent("CommandsPopupButton"), nullptr);
    EXPECT_EQ(custom_->FindComponent("CategoriesPopupButtonPlace"), nullptr);
    EXPECT_EQ(custom_->FindComponent("LCommandsPlace"), nullptr);
    EXPECT_FALSE(Find<TTabSheet>("TabSheet4")->GetTabVisible());
    EXPECT_FALSE(Find<TTabSheet>("TabSheet5")->GetTabVisible());

    // The texts of the page.
    EXPECT_EQ(std::string(Find<TLabel>("LabelCategories")->GetCaption().c_str()), "Cate&gories:");
    EXPECT_EQ(std::string(Find<TLabel>("LabelCommands")->GetCaption().c_str()), "Comman&ds:");
    EXPECT_EQ(Find<TLabel>("LabelCommands")->GetFocusControl(), commands_);
}

// A command pressed in the list and moved out of the system's drag box
// starts the manager's item drag with that command; a press released
// inside the box only chooses the command.
TEST_F(BarsCustomForm, CommandsDrag) {
    Open();
    ASSERT_NE(commands_, nullptr);
    ChooseCategory(1);
    TqbBarItem* cut = static_cast<TqbBarItem*>(commands_->GetItems()->GetObject(0));
    const TRect r = commands_->ItemRect(0);
    const TPoint at = commands_->ClientToScreen(TPoint(r.Left + 30, (r.Top + r.Bottom) / 2));
    const POINT p{at.x, at.y};

    bool draggingDuringDetect = true;
    LayerTest::OnModalIdle([&] {
        draggingDuringDetect = manager_->GetDragging();
        RawMouseInput(RawMouseKind::Release, p, 1);
    });
    Mouse(RawMouseKind::Move, p, 0);
    Mouse(RawMouseKind::Press, p);
    EXPECT_FALSE(draggingDuringDetect);
    EXPECT_FALSE(manager_->GetDragging());
    EXPECT_EQ(commands_->GetItemIndex(), 0);
    EXPECT_EQ(Description(), "Cuts the selection");

    bool dragging = false;
    TqbBarItem* carried = nullptr;
    bool withoutLink = false;
    LayerTest::OnModalIdle([&] { RawMouseInput(RawMouseKind::Move, POINT{p.x + 20, p.y + 3}, 0); });
    LayerTest::OnModalIdle([&] {
        dragging = manager_->GetDragging();
        carried = manager_->GetDraggingItem();
        withoutLink = manager_->GetDraggingItemLink() == nullptr;
        RawKeyInput(true, VK_ESCAPE);
    });
    LayerTest::Advance(1000);
    Mouse(RawMouseKind::Press, p);
    Mouse(RawMouseKind::Release, POINT{p.x + 20, p.y + 3});
    Key(false, VK_ESCAPE);
    EXPECT_TRUE(dragging);
    EXPECT_EQ(carried, cut);
    EXPECT_TRUE(withoutLink);
    EXPECT_FALSE(manager_->GetDragging());
    EXPECT_EQ(cut->GetLinkCount(), 0);
}

// What the commands list shows: entries in the unselected background of the
// style, the selected one in the selection colour, a sub-item's triangle,
// and the same background below the last entry.
TEST_F(BarsCustomForm, CommandsDrawing) {
    Open();
    ASSERT_NE(commands_, nullptr);
    ChooseCategory(0);
    commands_->SetItemIndex(0);
    auto capture = [this] {
        commands_->Invalidate();
        LayerTest::Pump();
        return LayerTest::Capture(commands_->GetHandle());
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF text = GetSysColor(COLOR_BTNTEXT);
    ASSERT_NE(face, window);
    ASSERT_NE(face, highlight);
    const TRect first = commands_->ItemRect(0);
    const TRect second = commands_->ItemRect(1);
    const TRect sub = commands_->ItemRect(2);
    ASSERT_EQ(first.Height(), 22);
    auto mid = [](const TRect& r) { return (r.Top + r.Bottom) / 2; };
    auto countOf = [](const CapturedImage& image, const TRect& r, COLORREF colour) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                n += image.At(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    };

    CapturedImage image = capture();
    // Not flat: the selected entry (without image) in the highlight, glyph
    // column too; the others on the button face, their captions drawn.
    EXPECT_EQ(image.At(first.Left + 5, mid(first)), highlight);
    EXPECT_EQ(image.At(first.Right - 6, mid(first)), highlight);
    EXPECT_EQ(image.At(second.Left + 5, mid(second)), face);
    EXPECT_EQ(image.At(second.Right - 3, mid(second)), face);
    EXPECT_GT(
        countOf(image, TRect(second.Left + 24, second.Top, second.Right, second.Bottom), text), 10);
    EXPECT_EQ(countOf(image, TRect(second.Left, second.Top, second.Left + 24, second.Bottom), text),
              0);
    // The sub-item's triangle, at the right, in the text colour.
    EXPECT_EQ(image.At(sub.Right - 8, sub.Top + 10), text);
    EXPECT_EQ(image.At(sub.Right - 3, sub.Top + 10), face);
    EXPECT_EQ(image.At(second.Right - 8, second.Top + 10), face);
    EXPECT_EQ(image.At(5, sub.Bottom + 4), face);

    // Flat: a glyph square on the button face beside a window-coloured
    // entry; the selected entry in the flat selection colour, framed.
    manager_->SetStyle(bmsFlat);
    HostBarManagerStyleChanged();
    LayerTest::Pump();
    image = capture();
    EXPECT_EQ(image.At(second.Left + 5, mid(second)), face);
    EXPECT_EQ(image.At(second.Right - 3, mid(second)), window);
    EXPECT_EQ(image.At(first.Right - 6, mid(first)), manager_->GetFlatToolbarsSelColor());
    EXPECT_EQ(image.At(first.Left, mid(first)), highlight);
    EXPECT_EQ(image.At(5, sub.Bottom + 4), window);
}

// The open form follows the manager's items: a command moved to another
// category is shown there and chosen, one moved into the category on show
// is listed, a destroyed one leaves the list (the choice stays in range),
// and a changed description shows at once.
TEST_F(BarsCustomForm, FollowsItems) {
    // The manager in customising mode opens the form.
    form_->Show();
    manager_->Customizing(true);
    Open();
    ASSERT_TRUE(manager_->GetIsCustomizing());
    ASSERT_NE(commands_, nullptr);
    ChooseCategory(0);
    ChooseCommand(1);

    Item("qbOpen")->SetCategory(1);
    EXPECT_EQ(categories_->GetItemIndex(), 1);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Open...", "Cu&t", "&Copy"}));
    EXPECT_EQ(commands_->GetItemIndex(), 0);
    EXPECT_EQ(Description(), "Opens a file");

    Item("qbNew")->SetCategory(1);
    EXPECT_EQ(categories_->GetItemIndex(), 1);
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&New", "&Open...", "Cu&t", "&Copy"}));
    EXPECT_EQ(commands_->GetItems()->GetObject(commands_->GetItemIndex()), Item("qbNew"));

    ChooseCategory(2);
    ChooseCommand(1);
    delete gridItem_;
    gridItem_ = nullptr;
    EXPECT_EQ(Texts(commands_), (std::vector<std::string>{"&Ruler"}));
    EXPECT_EQ(commands_->GetItemIndex(), 0);
    EXPECT_EQ(Description(), "Shows the ruler");
    // The list is drawn from what it holds now.
    commands_->Invalidate();
    LayerTest::Pump();

    Item("qbRuler")->SetDescription("Shows the ruler above the page");
    EXPECT_EQ(Description(), "Shows the ruler above the page");
}

// At design time a renamed group or member shows its new name in the
// groups page's lists, the members' selection kept.
TEST_F(BarsCustomForm, DesignTimeRenames) {
    Design();
    TqbBarGroup* group = manager_->CreateGroup();
    group->SetName("qbBarGroup1");
    group->Add(Item("qbCut"));
    group->Add(Item("qbCopy"));
    Open();
    auto* groups = Find<TListBox>("lbGroups");
    auto* members = Find<TListBox>("lbGroupItems");
    ASSERT_NE(groups, nullptr);
    ASSERT_NE(members, nullptr);
    groups->SetItemIndex(0);
    custom_->lbGroupsClick(nullptr);
    ASSERT_EQ(Texts(members), (std::vector<std::string>{"qbCut", "qbCopy"}));
    members->SetSelected(1, true);

    Item("qbCopy")->SetName("qbDuplicate");
    EXPECT_EQ(Texts(members), (std::vector<std::string>{"qbCut", "qbDuplicate"}));
    EXPECT_FALSE(members->GetSelected(0));
    EXPECT_TRUE(members->GetSelected(1));

    group->SetName("qbEditing");
    EXPECT_EQ(Texts(groups), (std::vector<std::string>{"qbEditing"}));
    EXPECT_EQ(groups->GetItemIndex(), 0);
}

} // namespace
