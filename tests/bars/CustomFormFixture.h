#pragma once
// The customising form's tests share this: a form with its manager, the
// categories File, Edit, Hidden (not visible) and View with named
// commands, the customising form opened on it, and the manager put at
// design time with a recording designer on request.

#include "BarsDesignerDouble.h"
#include "BarsTestSupport.h"

#include "bars/Qbbar.h"
#include "bars/editors/Qbbarcustform_p.h"

#include "platform/gui/Forms.h"
#include "platform/gui/Services.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline std::vector<std::string> Texts(TCustomListBox* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->Count(); ++i) {
        texts.emplace_back(list->GetItems()->Get(i).c_str());
    }
    return texts;
}

inline std::vector<std::string> Names(const std::vector<TqbBarItem*>& items) {
    std::vector<std::string> names;
    for (TqbBarItem* item : items) {
        names.emplace_back(item->GetName().c_str());
    }
    return names;
}

// A form with its manager; the categories File, Edit, Hidden (not
// visible) and View, and named commands in each.
class CommandsFixture : public ::testing::Test, protected BarsInput {
protected:
    void SetUp() override {
        LayerTest::Init();
        LayerTest::SetWorkArea(RECT{0, 0, 800, 800});
        form_ = NewForm<TForm>(nullptr);
        form_->SetName("MainForm");
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 600, 200);
        manager_ = new TqbBarManager(form_);
        manager_->SetStyle(bmsEnhanced);
        // A new manager has one category; it becomes the first.
        manager_->GetCategories()->Put(0, "File");
        for (const char* name : {"Edit", "Hidden", "View"}) {
            manager_->GetCategories()->Add(name);
        }
        manager_->SetCategoryVisible(2, false);
        newItem_ = Button("qbNew", "&New", 0, "Makes a new file");
        Button("qbOpen", "&Open...", 0, "Opens a file");
        auto* recent = new TqbBarSubItem(form_);
        recent->SetName("qbRecent");
        recent->SetCaption("&Recent");
        recent->SetCategory(0);
        Button("qbCut", "Cu&t", 1, "Cuts the selection");
        Button("qbCopy", "&Copy", 1, "");
        Button("qbSecret", "Secret", 2, "");
        Button("qbRuler", "&Ruler", 3, "Shows the ruler");
        gridItem_ = Button("qbGrid", "&Grid", 3, "Shows the grid");
    }
    void TearDown() override {
        qbBarCustomizing(manager_, false);
        qbBarCloseMenus();
        delete form_;
        LayerTest::Reset();
    }

    TqbBarButton* Button(const char* name, const char* caption, int category,
                         const char* description) {
        auto* button = new TqbBarButton(form_);
        button->SetName(name);
        button->SetCaption(caption);
        button->SetCategory(category);
        button->SetDescription(description);
        return button;
    }

    // Opens the customising form and answers it with its lists.
    TqbBarCustomizingForm* Open() {
        form_->Show();
        LayerTest::Pump();
        qbBarCustomizing(manager_, true);
        LayerTest::Pump();
        custom_ = qbBarCustomizingForm();
        EXPECT_NE(custom_, nullptr);
        categories_ = Find<TListBox>("LCategories");
        commands_ = Find<TCustomListBox>("LCommands");
        custom_->SelectPage(1);
        LayerTest::Pump();
        return custom_;
    }

    template <class T> T* Find(const char* name) {
        return dynamic_cast<T*>(custom_->FindComponent(name));
    }

    void ChooseCategory(int index) {
        categories_->SetItemIndex(index);
        custom_->LCategoriesClick(nullptr);
    }
    void ChooseCommand(int index) {
        commands_->SetItemIndex(index);
        custom_->LCommandsClick(nullptr);
    }
    std::string Description() { return Find<TLabel>("DescriptionLabel")->GetCaption().c_str(); }

    TForm* form_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TqbBarCustomizingForm* custom_ = nullptr;
    TListBox* categories_ = nullptr;
    TCustomListBox* commands_ = nullptr;
    TqbBarButton* newItem_ = nullptr;
    TqbBarButton* gridItem_ = nullptr;
};

// ---------------------------------------------------------------------------
// Design time

// The open modal form that holds a component of that name, other than the
// customising form; null when none.
inline TCustomForm* DialogWith(const char* componentName, TCustomForm* besides) {
    for (int i = Screen->GetFormCount() - 1; i >= 0; --i) {
        TCustomForm* f = Screen->Forms(i);
        if (f != besides && f->FindComponent(componentName) != nullptr) {
            return f;
        }
    }
    return nullptr;
}

// The name dialog, when it opens, gets `text` and OK (or Cancel).
inline void AnswerNameDialog(std::string text, bool ok, std::string* shown = nullptr) {
    LayerTest::OnModalIdle([text, ok, shown] {
        TCustomForm* dialog = DialogWith("EName", nullptr);
        ASSERT_NE(dialog, nullptr);
        auto* edit = dynamic_cast<TCustomEdit*>(dialog->FindComponent("EName"));
        ASSERT_NE(edit, nullptr);
        if (shown != nullptr) {
            *shown = edit->GetText().c_str();
        }
        edit->SetText(text.c_str());
        dynamic_cast<TButton*>(dialog->FindComponent(ok ? "BOK" : "BCancel"))->Click();
    });
}

class BarsCustomForm : public CommandsFixture {
protected:
    // The manager at design time, with a recording designer.
    void Design() {
        designer_ = std::make_unique<RecordingDesigner>();
        manager_->ComponentState << csDesigning;
    }
    TqbBarItem* Item(const char* name) {
        return dynamic_cast<TqbBarItem*>(form_->FindComponent(name));
    }
    std::vector<std::string> Categories() {
        std::vector<std::string> names;
        for (int i = 0; i < manager_->GetCategories()->Count(); ++i) {
            names.emplace_back(manager_->GetCategories()->Get(i).c_str());
        }
        return names;
    }
    std::vector<std::string> ItemsOf(int category) {
        std::vector<TqbBarItem*> items;
        manager_->GetItemsByCategory(category, items);
        return Names(items);
    }
    TqbBarItem* Popup(const char* name) { return Find<TqbBarItem>(name); }
    void ClickPopup(const char* name) { Find<TqbBarItem>(name)->Click(); }
    void PreparePopup(const char* menu) {
        TqbBarPopupMenu* popup = Find<TqbBarPopupMenu>(menu);
        ASSERT_NE(popup, nullptr);
        popup->OnPopup(popup);
    }

    std::unique_ptr<RecordingDesigner> designer_;
};
