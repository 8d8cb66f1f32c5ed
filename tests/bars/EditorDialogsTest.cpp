// The editors' small dialogs: the name dialog, the new-item dialog, the
// group-member dialog and the sub-menu editor, driven as a user drives them:
// modal dialogs through the steps their loops run while they wait.

#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/editors/Qbbaraddgroupitemsed.h"
#include "bars/editors/Qbbaritemed.h"
#include "bars/editors/Qbbarnameed.h"
#include "bars/editors/Qbbarpopupmenued.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The shown form of class T, null when none shows.
template <class T> T* Shown() {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (auto* form = dynamic_cast<T*>(Screen->Forms(i))) {
            if (form->HandleAllocated() && IsWindowVisible(form->GetHandle())) {
                return form;
            }
        }
    }
    return nullptr;
}

// A click in the middle of a button, as a user's.
void ClickButton(TWinControl* control) {
    POINT p{control->GetWidth() / 2, control->GetHeight() / 2};
    ClientToScreen(control->GetHandle(), &p);
    RawMouseInput(RawMouseKind::Move, p, 0);
    RawMouseInput(RawMouseKind::Press, p, 1);
    RawMouseInput(RawMouseKind::Release, p, 1);
    LayerTest::Pump();
}

std::vector<std::string> Lines(TStrings* strings) {
    std::vector<std::string> out;
    for (int i = 0; i < strings->Count(); ++i) {
        out.push_back(strings->Get(i).std_str());
    }
    return out;
}

} // namespace

// ---- The name dialog ----

class BarsDialogs : public ManagerFixture, protected BarsInput {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        standard_ = manager_->GetBars()->Add();
        standard_->SetCaption("Standard");
        format_ = manager_->GetBars()->Add();
        format_->SetCaption("Format");
    }

    // Runs the name dialog with `steps` run one each time it waits; every
    // step must have run once the dialog is closed.
    bool EditName(AnsiString& name, int kind, int mode, TqbBar* bar,
                  std::vector<std::function<void(TqbBarNameEd*)>> steps) {
        int ran = 0;
        const int count = static_cast<int>(steps.size());
        for (auto& step : steps) {
            LayerTest::OnModalIdle([step, &ran] {
                TqbBarNameEd* dialog = Shown<TqbBarNameEd>();
                ASSERT_NE(dialog, nullptr);
                ++ran;
                step(dialog);
            });
        }
        const bool result = qbBarEditName(name, kind, mode, manager_, bar);
        EXPECT_EQ(ran, count) << "the dialog closed before all its steps";
        return result;
    }
    static void Confirm(TqbBarNameEd* dialog, const char* text) {
        dialog->EName->SetText(text);
        ClickButton(dialog->BOK);
    }

    TqbBar* standard_ = nullptr;
    TqbBar* format_ = nullptr;
};

TEST_F(BarsDialogs, Names) {
    struct Case {
        const char* name;
        int kind;
        int mode;
        const char* caption;
        const char* label;
    };
    const Case cases[] = {
        {"new category", 1, 0, "Add Category", "&Category name:"},
        {"inserted category", 1, 1, "Insert Category", "&Category name:"},
        {"renamed category", 1, 2, "Rename Category", "&Category name:"},
        {"new toolbar", 0, 0, "Custom ", "&Toolbar name:"},
        {"renamed toolbar", 0, 1, "Rename Toolbar", "&Toolbar name:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiString name = "Start";
        const bool confirmed = EditName(name, c.kind, c.mode, nullptr, {[&](TqbBarNameEd* d) {
                                            EXPECT_EQ(d->GetCaption(), c.caption);
                                            EXPECT_EQ(d->LName->GetCaption(), c.label);
                                            EXPECT_EQ(d->EName->GetText(), "Start");
                                            EXPECT_EQ(GetFocus(), d->EName->GetHandle());
                                            EXPECT_EQ(d->BOK->GetCaption(), "OK");
                                            EXPECT_EQ(d->BCancel->GetCaption(), "Cancel");
                                            EXPECT_TRUE(d->BOK->GetEnabled());
                                            d->EName->SetText("");
                                            EXPECT_FALSE(d->BOK->GetEnabled());
                                            Confirm(d, "Tools");
                                        }});
        EXPECT_TRUE(confirmed);
        EXPECT_EQ(name, "Tools");
    }

    // An empty name cannot be confirmed: OK stays disabled, the dialog open.
    AnsiString name = "Start";
    EXPECT_TRUE(EditName(name, 0, 0, nullptr,
                         {[](TqbBarNameEd* d) {
                              d->EName->SetText("");
                              ClickButton(d->BOK);
                              Tap(VK_RETURN);
                          },
                          [](TqbBarNameEd* d) {
                              EXPECT_TRUE(d->EName->GetText().IsEmpty());
                              Confirm(d, "Mine");
                          }}));
    EXPECT_EQ(name, "Mine");

    // Cancel leaves the name as it was.
    name = "Start";
    EXPECT_FALSE(EditName(name, 0, 0, nullptr, {[](TqbBarNameEd* d) {
                              d->EName->SetText("Other");
                              ClickButton(d->BCancel);
                          }}));
    EXPECT_EQ(name, "Start");
    EXPECT_TRUE(LayerTest::Dialogs().log.empty());
}

TEST_F(BarsDialogs, DuplicateToolbarNames) {
    Application->SetTitle("Bars Test");
    const char* message = "A toolbar named 'Standard' already exists. Type another name.";

    // A new toolbar may not take a name another bar carries: the dialog
    // stays open with the message until the name is free.
    LayerTest::Dialogs().Answer("already exists", mrOk);
    AnsiString name = "Custom 1";
    EXPECT_TRUE(EditName(name, 0, 0, nullptr,
                         {[](TqbBarNameEd* d) { Confirm(d, "Standard"); },
                          [](TqbBarNameEd* d) { Confirm(d, "Custom 1"); }}));
    EXPECT_EQ(name, "Custom 1");
    ASSERT_EQ(LayerTest::Dialogs().log.size(), 1u);
    EXPECT_EQ(LayerTest::Dialogs().log[0].Title, "Bars Test");
    EXPECT_EQ(LayerTest::Dialogs().log[0].Text, message);

    // Renaming Format to Standard is refused; to its own caption accepted.
    LayerTest::Dialogs().Answer("already exists", mrOk);
    name = "Format";
    EXPECT_TRUE(EditName(name, 0, 1, format_,
                         {[](TqbBarNameEd* d) { Confirm(d, "Standard"); },
                          [](TqbBarNameEd* d) { Confirm(d, "Format"); }}));
    EXPECT_EQ(name, "Format");
    EXPECT_EQ(LayerTest::Dialogs().log.size(), 2u);

    // Category names are not checked against the toolbars.
    name = "File";
    EXPECT_TRUE(EditName(name, 1, 2, nullptr, {[](TqbBarNameEd* d) { Confirm(d, "Standard"); }}));
    EXPECT_EQ(name, "Standard");
    EXPECT_EQ(LayerTest::Dialogs().log.size(), 2u);
}

// ---- The new-item dialog ----

TEST_F(BarsDialogs, NewItemNameProposals) {
    struct Case {
        const char* name;
        std::vector<const char*> items;
        std::vector<const char*> others; // components of the form that are no items
        const char* proposal;
    };
    const std::vector<Case> cases = {
        {"none yet", {}, {}, "qbBarButton1"},
        {"two taken", {"qbBarButton1", "qbBarButton2"}, {}, "qbBarButton3"},
        {"a gap", {"qbBarButton2"}, {}, "qbBarButton1"},
        {"case ignored", {"QBBARBUTTON1"}, {}, "qbBarButton2"},
        {"another class's number", {"qbBarEdit1"}, {}, "qbBarButton1"},
        {"a control of that name", {}, {"qbBarButton1"}, "qbBarButton2"},
    };
    const TqbBarItemClass button = qbItemClassOf<TqbBarButton>("TqbBarButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TComponent*> made;
        for (const char* n : c.items) {
            made.push_back(new TqbBarButton(form_.get()));
            made.back()->SetName(n);
        }
        for (const char* n : c.others) {
            made.push_back(new TLabel(form_.get()));
            made.back()->SetName(n);
        }
        EXPECT_EQ(qbBarProposeItemName(manager_, button.Name), c.proposal);
        for (TComponent* component : made) {
            delete component;
        }
    }
}

TEST_F(BarsDialogs, NewItem) {
    manager_->GetCategories()->Add("File");
    manager_->GetCategories()->Add("Edit");
    (new TqbBarButton(form_.get()))->SetName("qbBarButton1");
    (new TLabel(form_.get()))->SetName("Taken");
    const int itemsBefore = manager_->GetItemCount();

    std::vector<std::string> classes;
    for (int i = 0; i < qbBarVisibleItemCount(); ++i) {
        classes.push_back(qbBarVisibleItemClass(i).Name.std_str());
    }
    ASSERT_FALSE(classes.empty());
    const auto buttonAt = std::find(classes.begin(), classes.end(), "TqbBarButton");
    ASSERT_NE(buttonAt, classes.end());
    const int buttonIndex = static_cast<int>(buttonAt - classes.begin());
    const std::string firstProposal =
        qbBarProposeItemName(manager_, classes.front().c_str()).std_str();

    int ran = 0;
    LayerTest::OnModalIdle([&] {
        auto* d = Shown<TqbBarItemAddEditor>();
        ASSERT_NE(d, nullptr);
        ++ran;
        EXPECT_EQ(d->GetCaption(), "New Item");
        EXPECT_EQ(Lines(d->ComboBox1->GetItems()), classes);
        EXPECT_EQ(d->ComboBox1->GetItemIndex(), 0);
        EXPECT_EQ(d->Edit1->GetText().std_str(), firstProposal);
        EXPECT_EQ(GetFocus(), d->Edit1->GetHandle());
        EXPECT_EQ(Lines(d->ComboBox2->GetItems()),
                  Lines(static_cast<TStrings*>(manager_->GetCategories())));
        EXPECT_EQ(d->ComboBox2->GetItemIndex(), 2);
        EXPECT_EQ(d->Edit2->GetText(), "New Item");
        d->ComboBox1->SetItemIndex(buttonIndex);
        d->ComboBox1->OnSelect(d->ComboBox1);
        EXPECT_EQ(d->Edit1->GetText(), "qbBarButton2");
        // A name the form refuses: the dialog stays with a fresh proposal
        // and without a message.
        d->Edit1->SetText("Taken");
        ClickButton(d->BOk);
    });
    LayerTest::OnModalIdle([&] {
        auto* d = Shown<TqbBarItemAddEditor>();
        ASSERT_NE(d, nullptr);
        ++ran;
        EXPECT_EQ(d->Edit1->GetText(), "qbBarButton2");
        EXPECT_EQ(manager_->GetItemCount(), itemsBefore);
        d->Edit2->SetText("&Print");
        ClickButton(d->BOk);
    });
    TqbBarItem* item = qbBarItemAddEditor(manager_, 2);
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(LayerTest::Dialogs().log.empty());
    ASSERT_NE(item, nullptr);
    EXPECT_NE(dynamic_cast<TqbBarButton*>(item), nullptr);
    EXPECT_EQ(item->GetName(), "qbBarButton2");
    EXPECT_EQ(item->GetCaption(), "&Print");
    EXPECT_EQ(item->GetCategory(), 2);
    EXPECT_EQ(item->GetOwner(), form_.get());
    EXPECT_EQ(manager_->GetItemCount(), itemsBefore + 1);
    EXPECT_EQ(manager_->GetItemByName("qbBarButton2"), item);

    // A category index out of range selects the first; Cancel makes nothing.
    LayerTest::OnModalIdle([&] {
        auto* d = Shown<TqbBarItemAddEditor>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->ComboBox2->GetItemIndex(), 0);
        ClickButton(d->BCancel);
    });
    EXPECT_EQ(qbBarItemAddEditor(manager_, 7), nullptr);
    EXPECT_EQ(manager_->GetItemCount(), itemsBefore + 1);
}

// ---- The group-member dialog ----

class BarsGroupMembers : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        manager_->GetCategories()->Clear();
        manager_->GetCategories()->Add("File");
        manager_->GetCategories()->Add("Empty");
        manager_->GetCategories()->Add("Edit");
        newItem_ = Button("bnNew", "New", 0);
        open_ = Button("bnOpen", "Open", 0);
        cut_ = Button("bnCut", "Cut", 2);
        files_ = manager_->CreateGroup();
        files_->SetName("Files");
        files_->Add(open_);
    }
    TqbBarButton* Button(const char* name, const char* caption, int category) {
        auto* button = new TqbBarButton(form_.get());
        button->SetName(name);
        button->SetCaption(caption);
        button->SetCategory(category);
        return button;
    }
    TfrmAddGroupItems* ShowFor(TqbBarGroup* group) {
        dialog_.reset(NewForm<TfrmAddGroupItems>(nullptr));
        dialog_->SetGroup(group);
        dialog_->Show();
        LayerTest::Pump();
        return dialog_.get();
    }
    void TearDown() override {
        dialog_.reset();
        ManagerFixture::TearDown();
    }

    TqbBarButton* newItem_ = nullptr;
    TqbBarButton* open_ = nullptr;
    TqbBarButton* cut_ = nullptr;
    TqbBarGroup* files_ = nullptr;
    std::unique_ptr<TfrmAddGroupItems> dialog_;
};

TEST_F(BarsGroupMembers, Entries) {
    // A single group: no groups header; categories without items are left
    // out; items by caption.
    TfrmAddGroupItems* d = ShowFor(files_);
    EXPECT_EQ(d->GetCaption(), "Add Group Items");
    EXPECT_EQ(Lines(d->lbGroupItems->GetItems()),
              (std::vector<std::string>{"~File", "New", "Open", "~Edit", "Cut"}));
    EXPECT_EQ(d->lbGroupItems->GetItems()->GetObject(0), nullptr);
    EXPECT_EQ(d->lbGroupItems->GetItems()->GetObject(1), newItem_);

    // More groups: the others by name under "< Groups >", never the group
    // itself.
    TqbBarGroup* tools = manager_->CreateGroup();
    tools->SetName("Tools");
    d = ShowFor(tools);
    EXPECT_EQ(
        Lines(d->lbGroupItems->GetItems()),
        (std::vector<std::string>{"~< Groups >", "Files", "~File", "New", "Open", "~Edit", "Cut"}));
    EXPECT_EQ(d->lbGroupItems->GetItems()->GetObject(1), files_);
}

TEST_F(BarsGroupMembers, Drawing) {
    TfrmAddGroupItems* d = ShowFor(files_);
    TListBox* list = d->lbGroupItems;
    const CapturedImage image = LayerTest::Capture(list->GetHandle());
    const COLORREF face = ColorToRGB(clBtnFace);
    const COLORREF window = ColorToRGB(clWindow);
    const COLORREF text = ColorToRGB(clWindowText);
    auto count = [&](const TRect& r, COLORREF colour) {
        int n = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                n += image.At(x, y) == colour ? 1 : 0;
            }
        }
        return n;
    };
    const int middle = (list->ItemRect(1).Left + list->ItemRect(1).Right) / 2;
    auto leftColumn = [&](int index) {
        TRect r = list->ItemRect(index);
        r.Right = middle - 1;
        return r;
    };
    auto rightColumn = [&](int index) {
        TRect r = list->ItemRect(index);
        r.Left = middle;
        return r;
    };

    // A header: button-face background across the entry, dark text on it.
    const TRect header = list->ItemRect(0);
    EXPECT_GT(count(header, face), header.Width() * header.Height() / 2);
    EXPECT_GT(count(header, ColorToRGB(clBtnText)), 0);
    // An item: its caption dark on the window colour, a dark separator one
    // pixel left of the middle, its name on the right.
    EXPECT_GT(count(leftColumn(1), text), 0);
    EXPECT_EQ(image.At(middle - 1, list->ItemRect(1).Top + 1), text);
    EXPECT_GT(count(rightColumn(1), text), 0);
    // Open is in the group already: greyed, button-face text on the window
    // colour and nothing dark.
    EXPECT_EQ(count(leftColumn(2), text), 0);
    EXPECT_GT(count(leftColumn(2), face), 0);
    EXPECT_GT(count(leftColumn(2), window), 0);
}

TEST_F(BarsGroupMembers, Choosing) {
    TqbBarGroup* tools = manager_->CreateGroup();
    tools->SetName("Tools");
    // Entries: "~< Groups >", Files, "~File", New, Open, "~Edit", Cut.
    std::vector<TComponent*> chosen{nullptr};
    chosen.clear();
    LayerTest::OnModalIdle([] {
        auto* d = Shown<TfrmAddGroupItems>();
        ASSERT_NE(d, nullptr);
        for (int i : {6, 2, 3, 1}) {
            d->lbGroupItems->SetSelected(i, true);
        }
        ClickButton(d->btnOk);
    });
    EXPECT_TRUE(qbBarChooseGroupItem(tools, chosen));
    // In list order; the header chosen adds nothing.
    EXPECT_EQ(chosen, (std::vector<TComponent*>{files_, newItem_, cut_}));

    chosen.clear();
    LayerTest::OnModalIdle([] {
        auto* d = Shown<TfrmAddGroupItems>();
        ASSERT_NE(d, nullptr);
        d->lbGroupItems->SetSelected(3, true);
        ClickButton(d->btnCancel);
    });
    EXPECT_FALSE(qbBarChooseGroupItem(tools, chosen));
    EXPECT_TRUE(chosen.empty());
}

// ---- The sub-menu editor ----

// A shown form with a main menu bar: File (New, Open, Save) and Edit (Cut,
// Copy, "Paste Special..."), so that Edit's menu is the wider.
class BarsSubMenuEditor : public ::testing::Test, protected BarsInput {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::SetWorkArea(RECT{0, 0, 800, 600});
        form_ = NewForm<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(50, 50, 600, 400);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        form_->Show();
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption("Main Menu");
        file_ = SubItem(bar, "&File", {"&New", "&Open", "&Save"});
        edit_ = SubItem(bar, "&Edit", {"Cu&t", "&Copy", "Paste &Special..."});
        bar->SetIsMainMenu(true);
        bar->SetDockingStyle(dsTop);
        bar->SetVisible(true);
        LayerTest::Pump();
    }
    void TearDown() override {
        if (TqbBarSubMenuEditor* editor = qbBarSubMenuEditor()) {
            editor->SetItemLinks(nullptr);
        }
        qbBarCloseMenus();
        // The customising form outlives the window its owner took with it
        // until its release is served: the pump frees it and its manager.
        delete form_;
        LayerTest::Pump();
        EXPECT_EQ(qbBarManagerList != nullptr ? qbBarManagerList->GetCount() : 0, 0);
        LayerTest::Reset();
    }

    TqbBarSubItem* SubItem(TqbBar* bar, const char* caption,
                           std::initializer_list<const char*> buttons) {
        auto* item = new TqbBarSubItem(form_);
        item->SetCaption(caption);
        for (const char* b : buttons) {
            auto* button = new TqbBarButton(form_);
            button->SetCaption(b);
            item->GetItemLinks()->Add()->SetItem(button);
        }
        bar->GetItemLinks()->Add()->SetItem(item);
        return item;
    }

    static RECT WindowRect(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    // The open menu of a sub-item's links, null when none shows.
    static TCustomqbBarControl* OpenMenu(TqbBarSubItem* item) {
        TCustomqbBarControl* menu = item->GetItemLinks()->GetBarControl();
        return menu != nullptr && menu->HandleAllocated() && IsWindowVisible(menu->GetHandle())
                   ? menu
                   : nullptr;
    }
    // A screen point of the editor's frame that answers `hit`.
    static POINT PointOf(TqbBarSubMenuEditor* editor, LRESULT hit) {
        const RECT r = WindowRect(editor->GetHandle());
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                if (SendMessageA(editor->GetHandle(), WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
                    return POINT{x, y};
                }
            }
        }
        ADD_FAILURE() << "no point answers " << hit;
        return POINT{r.Left, r.Top};
    }
    // The menu hangs from the editor's bottom edge, as wide as the editor.
    static void ExpectHanging(TqbBarSubMenuEditor* editor, TCustomqbBarControl* menu) {
        ASSERT_NE(menu, nullptr);
        const RECT e = WindowRect(editor->GetHandle());
        const RECT m = WindowRect(menu->GetHandle());
        EXPECT_EQ(m.Left, e.Left);
        EXPECT_EQ(m.Top, e.Bottom);
        EXPECT_EQ(m.Right - m.Left, e.Right - e.Left);
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TqbBarSubItem* file_ = nullptr;
    TqbBarSubItem* edit_ = nullptr;
};

TEST_F(BarsSubMenuEditor, Follow) {
    ShowqbBarSubMenuEditor(file_->GetItemLinks());
    LayerTest::Pump();
    TqbBarSubMenuEditor* editor = qbBarSubMenuEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(manager_->GetIsCustomizing());
    EXPECT_TRUE(IsWindowVisible(editor->GetHandle()));
    EXPECT_EQ(editor->GetCaption(), "SubMenu Editor");
    EXPECT_EQ(editor->GetClientHeight(), 0);
    EXPECT_EQ(editor->GetItemLinks(), file_->GetItemLinks());
    ExpectHanging(editor, OpenMenu(file_));

    // Moving the editor moves its open menu along.
    TCustomqbBarControl* menu = OpenMenu(file_);
    editor->SetBounds(editor->GetLeft() + 30, editor->GetTop() + 20, editor->GetWidth(),
                      editor->GetHeight());
    LayerTest::Pump();
    EXPECT_EQ(OpenMenu(file_), menu);
    ExpectHanging(editor, menu);

    // Dragging the caption: the press closes the open menu as any press
    // outside a menu does; where the drag ends the menu hangs again.
    const RECT before = WindowRect(editor->GetHandle());
    const POINT grip = PointOf(editor, HTCAPTION);
    LayerTest::OnModalIdle([&] { RawMouseInput(RawMouseKind::Move, {grip.x + 40, grip.y + 30}); });
    LayerTest::OnModalIdle([&] { RawMouseInput(RawMouseKind::Move, {grip.x + 100, grip.y + 60}); });
    LayerTest::OnModalIdle([&] {
        RawMouseInput(RawMouseKind::Release, {grip.x + 100, grip.y + 60}, 1);
    });
    Mouse(RawMouseKind::Move, grip, 0);
    Mouse(RawMouseKind::Press, grip);
    LayerTest::Pump();
    const RECT after = WindowRect(editor->GetHandle());
    EXPECT_EQ(after.Left, before.Left + 100);
    EXPECT_EQ(after.Top, before.Top + 60);
    ExpectHanging(editor, OpenMenu(file_));

    // Another sub-item reuses the editor: File's menu closes, Edit's hangs
    // from the editor, and the editor takes its width.
    const int fileWidth = after.Right - after.Left;
    ShowqbBarSubMenuEditor(edit_->GetItemLinks());
    LayerTest::Pump();
    EXPECT_EQ(qbBarSubMenuEditor(), editor);
    EXPECT_EQ(editor->GetItemLinks(), edit_->GetItemLinks());
    EXPECT_EQ(OpenMenu(file_), nullptr);
    ExpectHanging(editor, OpenMenu(edit_));
    EXPECT_GT(WindowRect(editor->GetHandle()).Right - WindowRect(editor->GetHandle()).Left,
              fileWidth);
    EXPECT_EQ(WindowRect(editor->GetHandle()).Left, after.Left);

    // The size is held: the height at the caption, the width at the menu's.
    MINMAXINFO info{};
    SendMessageA(editor->GetHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, OpenMenu(edit_)->GetWidth());
    EXPECT_EQ(info.ptMaxTrackSize.x, OpenMenu(edit_)->GetWidth());
    EXPECT_EQ(info.ptMaxTrackSize.y, editor->GetHeight());
}

TEST_F(BarsSubMenuEditor, Closing) {
    // The close button hides the menu first, then the editor goes.
    ShowqbBarSubMenuEditor(edit_->GetItemLinks());
    LayerTest::Pump();
    TqbBarSubMenuEditor* editor = qbBarSubMenuEditor();
    ASSERT_NE(editor, nullptr);
    auto* menu = dynamic_cast<TqbBarSubMenuControl*>(OpenMenu(edit_));
    ASSERT_NE(menu, nullptr);
    bool editorShownAtCloseUp = false;
    menu->OnCloseUp = [&](TObject*) {
        editorShownAtCloseUp =
            qbBarSubMenuEditor() != nullptr && IsWindowVisible(qbBarSubMenuEditor()->GetHandle());
    };
    const POINT close = PointOf(editor, HTCLOSE);
    LayerTest::OnModalIdle([&] { RawMouseInput(RawMouseKind::Release, close, 1); });
    Mouse(RawMouseKind::Move, close, 0);
    Mouse(RawMouseKind::Press, close);
    LayerTest::Pump();
    EXPECT_TRUE(editorShownAtCloseUp);
    EXPECT_EQ(edit_->GetItemLinks()->GetBarControl(), nullptr);
    EXPECT_EQ(qbBarSubMenuEditor(), nullptr);

    // Freeing another sub-item leaves the editor alone; freeing the one
    // edited closes it.
    ShowqbBarSubMenuEditor(edit_->GetItemLinks());
    LayerTest::Pump();
    ASSERT_NE(qbBarSubMenuEditor(), nullptr);
    delete file_;
    LayerTest::Pump();
    ASSERT_NE(qbBarSubMenuEditor(), nullptr);
    EXPECT_NE(OpenMenu(edit_), nullptr);
    delete edit_;
    LayerTest::Pump();
    EXPECT_EQ(qbBarSubMenuEditor(), nullptr);
}
