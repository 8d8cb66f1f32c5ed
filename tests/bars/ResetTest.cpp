// A bar's reset and the reset of usage data: the form's registered
// definition read into a temporary copy, whose bars, links and usage data
// go back to the live form.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Resources.h"
#include "platform/gui/Services.h"
#include "platform/rtl/Locations.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the definition below makes, chosen per test.
struct DefinitionOptions {
    bool fullReset = true;
    bool fails = false;
    // The manager keeps its layout in this ini file (none when empty).
    std::string iniFile;
};
DefinitionOptions gOptions;
// Clicks that reached an item's bound event.
int gClicks = 0;

// The bars of the form "ResetForm": "Standard" (New, Open, |Save) and
// "Format" (Cut, Copy) on rows 0 and 1 of the top dock, each alone in its
// row (OneOnRow); "Side" in the user dock site "UserDock" holding
// the sub-menu Edit (Cut, Copy, |More), whose More holds Paste. Copy in
// Edit and Open on Standard are not recently used.
void DefineResetForm(TCustomForm* form, bool withEvents) {
    if (gOptions.fails) {
        throw Exception("broken definition");
    }
    auto* manager = new TqbBarManager(form);
    manager->SetName("BarManager1");
    manager->SetStyle(bmsEnhanced);
    manager->SetUseFullReset(gOptions.fullReset);
    if (!gOptions.iniFile.empty()) {
        manager->SetIniFileName(gOptions.iniFile.c_str());
        manager->SetStoreInIniFile(true);
    }
    auto* site = new TqbBarDockControl(form);
    site->SetName("UserDock");
    site->SetParent(form);
    site->SetDockAlign(dalLeft);
    site->SetBarManager(manager);

    const auto button = [&](const char* name, const char* caption) {
        auto* item = new TqbBarButton(form);
        item->SetName(name);
        item->SetCaption(caption);
        if (withEvents) {
            item->OnClick = [](TPersistent*) { ++gClicks; };
        }
        return item;
    };
    const auto subItem = [&](const char* name, const char* caption) {
        auto* item = new TqbBarSubItem(form);
        item->SetName(name);
        item->SetCaption(caption);
        return item;
    };
    const auto link = [](TqbBarItemLinks* links, TqbBarItem* item, bool beginGroup = false,
                         bool recent = true) {
        TqbBarItemLink* l = links->Add();
        l->SetItem(item);
        l->SetBeginGroup(beginGroup);
        l->SetMostRecentlyUsed(recent);
    };
    TqbBarButton* newItem = button("qbNew", "New");
    TqbBarButton* open = button("qbOpen", "Open");
    TqbBarButton* save = button("qbSave", "Save");
    TqbBarButton* cut = button("qbCut", "Cut");
    TqbBarButton* copy = button("qbCopy", "Copy");
    TqbBarButton* paste = button("qbPaste", "Paste");
    TqbBarSubItem* more = subItem("qbMore", "More");
    link(more->GetItemLinks(), paste);
    TqbBarSubItem* edit = subItem("qbEdit", "Edit");
    link(edit->GetItemLinks(), cut);
    link(edit->GetItemLinks(), copy, false, false);
    link(edit->GetItemLinks(), more, true);

    const auto bar = [&](const char* caption, TqbBarDockingStyle style, TqbBarDockControl* dock,
                         int row) {
        TqbBar* b = manager->GetBars()->Add();
        b->SetCaption(caption);
        b->SetRow(row);
        b->SetOneOnRow(true);
        b->SetDockingStyle(style);
        if (dock != nullptr) {
            b->SetDockControl(dock);
            b->SetDockedDockControl(dock);
        }
        return b;
    };
    TqbBar* standard = bar("Standard", dsTop, nullptr, 0);
    link(standard->GetItemLinks(), newItem);
    link(standard->GetItemLinks(), open, false, false);
    link(standard->GetItemLinks(), save, true);
    TqbBar* format = bar("Format", dsTop, nullptr, 1);
    link(format->GetItemLinks(), cut);
    link(format->GetItemLinks(), copy);
    TqbBar* side = bar("Side", dsLeft, site, 0);
    link(side->GetItemLinks(), edit);
    for (TqbBar* b : {standard, format, side}) {
        b->SetVisible(true);
    }
}

class ResetForm : public TForm {
public:
    explicit ResetForm(TComponent* owner) : TForm(owner) {
        SetName("ResetForm");
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 640, 400);
        qbBarFormDefinition("ResetForm")(this, true);
    }
};

// Records every message box's request before the script answers it.
class RecordingDialogs : public ScriptedDialogs {
public:
    int Message(const TMessageRequest& request) override {
        requests.push_back(request);
        return ScriptedDialogs::Message(request);
    }
    std::vector<TMessageRequest> requests;
};

// The active form "ResetForm" built by its registered definition.
class ResetFixture {
public:
    explicit ResetFixture(DefinitionOptions options = {}) {
        gOptions = options;
        gClicks = 0;
        LayerTest::Init();
        dialogs_ = std::make_shared<RecordingDialogs>();
        previous_ = SetDialogService(dialogs_);
        qbBarRegisterFormDefinition("ResetForm", DefineResetForm);
        form_ = NewForm<ResetForm>(nullptr);
        manager_ = dynamic_cast<TqbBarManager*>(form_->FindComponent("BarManager1"));
        form_->Show();
        SetActiveWindow(form_->GetHandle());
        LayerTest::Pump();
    }
    ~ResetFixture() {
        qbBarCloseMenus();
        delete form_;
        qbBarRegisterFormDefinition("ResetForm", nullptr);
        SetDialogService(previous_);
        LayerTest::Reset();
    }
    ResetFixture(const ResetFixture&) = delete;
    ResetFixture& operator=(const ResetFixture&) = delete;

    TqbBar* Bar(const char* caption) const { return manager_->BarByCaption(caption); }
    template <class T> T* Find(const char* name) const {
        return dynamic_cast<T*>(form_->FindComponent(name));
    }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    std::shared_ptr<RecordingDialogs> dialogs_;

private:
    std::shared_ptr<DialogService> previous_;
};

// A collection's links as "Caption", "|" before a group start and "-" for
// a link not recently used; "?" for a link whose item lives elsewhere than
// on `form`.
std::string Links(TqbBarItemLinks* links, TForm* form) {
    std::string text;
    for (int i = 0; i < links->GetCount(); ++i) {
        TqbBarItemLink* link = links->GetItem(i);
        TqbBarItem* item = link->GetItem();
        std::string entry = link->GetBeginGroup() ? "|" : "";
        entry += link->GetMostRecentlyUsed() ? "" : "-";
        if (item == nullptr || item->GetOwner() != form) {
            entry += "?";
        } else {
            entry += item->GetCaption().std_str();
        }
        text += (text.empty() ? "" : ",") + entry;
    }
    return text;
}

// Where a bar's window stands: "hidden", "floating", or the dock ("top",
// "left" or the user site's name) with its row and column.
std::string Place(TqbBar* bar) {
    TqbBarControl* window = bar->GetControl();
    if (!bar->GetVisible() || window == nullptr) {
        return "hidden";
    }
    TqbDockCol* col = window->GetDockCol();
    if (col == nullptr) {
        return "floating";
    }
    TqbDockRow* row = col->GetRow();
    TqbDockControl* dock = row->GetDockControl();
    std::string name = dock->GetName().std_str();
    if (dock->GetMain()) {
        name = dock->GetDockingStyle() == dsTop ? "top" : "other";
    }
    return name + " row " + std::to_string(dock->IndexOfRow(row)) + " col " +
           std::to_string(row->IndexOf(col));
}

} // namespace

TEST_F(BarsLayout, Reset) {
    // ---- The copy of the form ----
    const std::string iniFile =
        TempDir().std_str() + "qv_reset_test_" + std::to_string(getpid()) + ".ini";
    std::remove(iniFile.c_str());
    {
        DefinitionOptions options;
        options.iniFile = iniFile;
        ResetFixture f(options);
        ASSERT_NE(f.manager_, nullptr);
        EXPECT_EQ(f.manager_->GetReadStateCount(), 1);
        EXPECT_TRUE(f.manager_->CanReset());
        f.manager_->SetStoreInRegistry(true);
        // A stored layout in which Standard is hidden: the copy does not
        // read it.
        f.Bar("Standard")->SetVisible(false);
        f.manager_->SaveToIniFile(iniFile.c_str());
        f.Bar("Standard")->SetVisible(true);

        std::unique_ptr<TqbBarTempForm> copyForm = f.manager_->LoadMainFormFromBin();
        ASSERT_NE(copyForm, nullptr);
        auto* copy = dynamic_cast<TqbBarManager*>(copyForm->FindComponent("BarManager1"));
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, f.manager_);
        // Read once, like the live one, and kept out of stored layouts.
        EXPECT_EQ(copy->GetReadStateCount(), 1);
        EXPECT_FALSE(copy->GetStoreInIniFile());
        EXPECT_FALSE(copy->GetStoreInRegistry());
        ASSERT_EQ(copy->GetBars()->GetCount(), 3);
        EXPECT_EQ(Links(copy->GetBars()->GetItem(0)->GetItemLinks(), copyForm.get()),
                  "New,-Open,|Save");
        EXPECT_TRUE(copy->GetBars()->GetItem(0)->GetVisible());
        // Only the event bindings are left out: OneOnRow and the dock sites
        // come along.
        auto* copiedNew = dynamic_cast<TqbBarItem*>(copyForm->FindComponent("qbNew"));
        ASSERT_NE(copiedNew, nullptr);
        EXPECT_FALSE(copiedNew->OnClick);
        EXPECT_TRUE(f.Find<TqbBarItem>("qbNew")->OnClick);
        EXPECT_TRUE(copy->GetBars()->GetItem(1)->GetOneOnRow());
        EXPECT_EQ(copy->GetBars()->GetItem(2)->GetDockControl(),
                  copyForm->FindComponent("UserDock"));
        // The live form is untouched.
        EXPECT_EQ(Links(f.Bar("Standard")->GetItemLinks(), f.form_), "New,-Open,|Save");
    }
    std::remove(iniFile.c_str());
    // A form class without a definition, or whose definition was taken
    // away, has no copy.
    {
        LayerTest::Init();
        std::unique_ptr<TForm> plain(NewForm<TForm>(nullptr));
        auto* manager = new TqbBarManager(plain.get());
        EXPECT_EQ(manager->LoadMainFormFromBin(), nullptr);
        manager->GetBars()->Add()->SetCaption("Own");
        manager->GetBars()->GetItem(0)->Reset();
        EXPECT_EQ(manager->GetBars()->GetItem(0)->GetCaption(), "Own");
        plain.reset();
        LayerTest::Reset();
    }
    {
        ResetFixture f;
        qbBarRegisterFormDefinition("ResetForm", nullptr);
        EXPECT_EQ(f.manager_->LoadMainFormFromBin(), nullptr);
    }
    // A definition that fails passes its exception on, the copy freed.
    {
        ResetFixture f;
        gOptions.fails = true;
        EXPECT_THROW(f.manager_->LoadMainFormFromBin(), Exception);
        EXPECT_THROW(f.Bar("Standard")->Reset(), Exception);
        EXPECT_EQ(Links(f.Bar("Standard")->GetItemLinks(), f.form_), "New,-Open,|Save");
    }

    // ---- Full and partial reset ----
    struct Case {
        const char* name;
        bool fullReset;
        // After the user's changes and the reset of each bar.
        const char* standard;
        const char* format;
        const char* side;
    };
    const Case cases[] = {
        // Each bar back on its own row, Side back in its user dock site.
        {"full", true, "top row 0 col 0", "top row 1 col 0", "UserDock row 0 col 0"},
        // Only the links: the bars stay where the user put them.
        {"partial", false, "top row 0 col 0", "top row 0 col 1", "top row 1 col 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DefinitionOptions options;
        options.fullReset = c.fullReset;
        ResetFixture f(options);
        TqbBar* standard = f.Bar("Standard");
        TqbBar* format = f.Bar("Format");
        TqbBar* side = f.Bar("Side");
        ASSERT_NE(side, nullptr);
        ASSERT_EQ(Place(standard), "top row 0 col 0");
        ASSERT_EQ(Place(format), "top row 1 col 0");
        ASSERT_EQ(Place(side), "UserDock row 0 col 0");

        // The user's changes: Format shares Standard's row, Side goes to
        // the top dock, links are removed, added, regrouped, and the More
        // sub-menu loses Paste.
        format->SetVisible(false);
        format->SetOneOnRow(false);
        format->SetRow(0);
        format->SetDockedLeft(200);
        format->SetVisible(true);
        side->SetVisible(false);
        side->SetRow(1);
        side->SetOneOnRow(true);
        side->ChangeDockingStyle(dsTop, nullptr);
        side->SetVisible(true);
        delete standard->GetItemLinks()->GetItem(1);
        standard->GetItemLinks()->GetItem(1)->SetBeginGroup(false);
        TqbBarItemLink* added = standard->GetItemLinks()->Add();
        added->SetItem(f.Find<TqbBarItem>("qbPaste"));
        delete f.Find<TqbBarSubItem>("qbMore")->GetItemLinks()->GetItem(0);
        LayerTest::Pump();
        ASSERT_EQ(Place(format), "top row 0 col 1");
        ASSERT_EQ(Place(side), "top row 1 col 0");
        ASSERT_EQ(Links(standard->GetItemLinks(), f.form_), "New,Save,Paste");

        std::vector<std::string> events;
        f.manager_->OnBarBeforeReset = [&](TqbBarManager*, TqbBar* bar) {
            events.push_back("before " + bar->GetCaption().std_str());
        };
        f.manager_->OnBarAfterReset = [&](TqbBarManager*, TqbBar* bar) {
            events.push_back("after " + bar->GetCaption().std_str());
        };
        for (TqbBar* bar : {standard, format, side}) {
            bar->Reset();
        }
        LayerTest::Pump();
        EXPECT_EQ(events,
                  (std::vector<std::string>{"before Standard", "after Standard", "before Format",
                                            "after Format", "before Side", "after Side"}));
        // The links take the live form's items of the copy's names, with the
        // copy's usage data.
        EXPECT_EQ(Links(standard->GetItemLinks(), f.form_), "New,-Open,|Save");
        EXPECT_EQ(Links(format->GetItemLinks(), f.form_), "Cut,Copy");
        EXPECT_EQ(Links(side->GetItemLinks(), f.form_), "Edit");
        EXPECT_EQ(Links(f.Find<TqbBarSubItem>("qbEdit")->GetItemLinks(), f.form_),
                  "Cut,-Copy,|More");
        EXPECT_EQ(Links(f.Find<TqbBarSubItem>("qbMore")->GetItemLinks(), f.form_), "Paste");
        EXPECT_EQ(Place(standard), c.standard);
        EXPECT_EQ(Place(format), c.format);
        EXPECT_EQ(Place(side), c.side);
        if (c.fullReset) {
            EXPECT_EQ(side->GetDockControl(), f.Find<TqbBarDockControl>("UserDock"));
            EXPECT_EQ(side->GetDockedDockControl(), f.Find<TqbBarDockControl>("UserDock"));
        }
        // The live items keep their events.
        standard->GetItemLinks()->GetItem(0)->GetItem()->Click();
        EXPECT_EQ(gClicks, 1);
    }

    // A full reset keeps the bar's visibility; a bar the form did not make
    // is left as it is.
    {
        ResetFixture f;
        TqbBar* format = f.Bar("Format");
        format->SetVisible(false);
        delete format->GetItemLinks()->GetItem(0);
        TqbBar* own = f.manager_->GetBars()->Add();
        own->SetCaption("Own");
        own->GetItemLinks()->Add()->SetItem(f.Find<TqbBarItem>("qbNew"));
        EXPECT_FALSE(own->CanReset());
        int events = 0;
        f.manager_->OnBarBeforeReset = [&](TqbBarManager*, TqbBar*) { ++events; };
        format->Reset();
        own->Reset();
        EXPECT_FALSE(format->GetVisible());
        EXPECT_EQ(Links(format->GetItemLinks(), f.form_), "Cut,Copy");
        EXPECT_EQ(own->GetCaption(), "Own");
        EXPECT_EQ(Links(own->GetItemLinks(), f.form_), "New");
        EXPECT_EQ(events, 1);
    }

    // ---- Usage data ----
    {
        ResetFixture f;
        TqbBarItemLinks* standard = f.Bar("Standard")->GetItemLinks();
        TqbBarItemLinks* edit = f.Find<TqbBarSubItem>("qbEdit")->GetItemLinks();
        standard->GetItem(0)->SetMostRecentlyUsed(false);
        standard->GetItem(1)->SetMostRecentlyUsed(true);
        edit->GetItem(1)->SetMostRecentlyUsed(true);
        edit->GetItem(2)->SetMostRecentlyUsed(false);
        // A link beyond the copy's keeps its own.
        TqbBarItemLink* extra = standard->Add();
        extra->SetItem(f.Find<TqbBarItem>("qbPaste"));
        extra->SetMostRecentlyUsed(false);
        // Changes other than usage stay.
        standard->GetItem(2)->SetBeginGroup(false);
        ASSERT_EQ(Links(standard, f.form_), "-New,Open,Save,-Paste");
        f.manager_->ResetUsageData();
        EXPECT_EQ(Links(standard, f.form_), "New,-Open,Save,-Paste");
        EXPECT_EQ(Links(edit, f.form_), "Cut,-Copy,|More");
        EXPECT_FALSE(f.manager_->GetLockUpdate());
    }

    // ---- The confirmations and their Cancel ----
    struct Confirmation {
        const char* name;
        bool bar; // the bar's confirmation, else the usage data's
        int answer;
        bool resets;
    };
    const Confirmation confirmations[] = {
        {"bar, OK", true, mrOk, true},
        {"bar, Cancel", true, mrCancel, false},
        {"usage data, Yes", false, mrYes, true},
        {"usage data, No", false, mrNo, false},
    };
    for (const Confirmation& c : confirmations) {
        SCOPED_TRACE(c.name);
        ResetFixture f;
        SetApplicationTitle("Reset Test");
        TqbBarItemLinks* links = f.Bar("Standard")->GetItemLinks();
        delete links->GetItem(2);
        links->GetItem(0)->SetMostRecentlyUsed(false);
        const std::string changed = Links(links, f.form_);
        f.dialogs_->Answer("Reset Test", c.answer);
        if (c.bar) {
            f.Bar("Standard")->ResetWithConfirmation();
        } else {
            f.manager_->ResetUsageDataWithConfirmation();
        }
        ASSERT_EQ(f.dialogs_->requests.size(), 1u);
        const TMessageRequest& request = f.dialogs_->requests[0];
        EXPECT_EQ(request.Title, "Reset Test");
        if (c.bar) {
            EXPECT_EQ(request.Text,
                      "Are you sure you want to reset the changes made to the 'Standard' toolbar?");
            EXPECT_EQ(request.Order, (std::vector<TMsgDlgBtn>{mbOK, mbCancel}));
            EXPECT_EQ(request.Type, mtWarning);
            EXPECT_EQ(Links(links, f.form_), c.resets ? "New,-Open,|Save" : changed);
        } else {
            EXPECT_EQ(request.Text, LoadResourceString("39002"));
            EXPECT_NE(request.Text.std_str().find("customizations.   Are you sure"),
                      std::string::npos);
            EXPECT_EQ(request.Order, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
            EXPECT_TRUE(request.HasDefault);
            EXPECT_EQ(request.Default, mbNo);
            EXPECT_EQ(request.Type, mtWarning);
            // Usage data only: the deleted link stays deleted.
            EXPECT_EQ(Links(links, f.form_), c.resets ? "New,-Open" : changed);
        }
        SetApplicationTitle("");
    }
}

// The quick-customisation list's "&Reset Toolbar" asks and resets its bar.
TEST_F(BarsLayout, ResetFromQuickList) {
    ResetFixture f;
    TqbBar* standard = f.Bar("Standard");
    TqbBarItemLinks* links = standard->GetItemLinks();
    delete links->GetItem(0);
    LayerTest::Pump();
    TqbBarControl* window = standard->GetControl();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->MarkExists());
    const auto click = [](POINT p) {
        LayerTest::Advance(1000);
        for (RawMouseKind kind : {RawMouseKind::Move, RawMouseKind::Press, RawMouseKind::Release}) {
            RawMouseInput(kind, p, kind == RawMouseKind::Move ? 0 : 1);
            LayerTest::Pump();
        }
    };
    const auto centre = [](TqbBarItemLink* link) {
        const TRect r = link->GetItemRect();
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ::ClientToScreen(link->GetBarControl()->GetHandle(), &p);
        return p;
    };
    const TRect mark = window->MarkRect();
    POINT p{(mark.Left + mark.Right) / 2, (mark.Top + mark.Bottom) / 2};
    ::ClientToScreen(window->GetHandle(), &p);
    click(p);
    TqbBarQuickControl* quick = qbBarQuickControl();
    ASSERT_NE(quick, nullptr);
    TqbBarItemLinks* quickLinks = quick->GetItemLinks();
    click(centre(quickLinks->GetItem(quickLinks->GetCount() - 1)));
    TqbBarSubMenuControl* list = qbBarActiveMenu();
    ASSERT_NE(list, nullptr);
    TqbBarItemLink* entry = nullptr;
    for (int i = 0; i < list->GetItemLinks()->GetCount(); ++i) {
        TqbBarItemLink* link = list->GetItemLinks()->GetItem(i);
        if (link->GetCaption() == LoadResourceString("39303")) {
            entry = link;
        }
    }
    ASSERT_NE(entry, nullptr);
    f.dialogs_->Answer("Standard", mrOk);
    click(centre(entry));
    LayerTest::Pump();
    ASSERT_EQ(f.dialogs_->requests.size(), 1u);
    EXPECT_EQ(Links(links, f.form_), "New,-Open,|Save");
}
