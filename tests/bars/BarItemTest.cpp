// The bar item base: the caption's hint rule, loading, the action link in
// both directions with the stored predicates, and the click with its
// manager event and exception handling.

#include "BarsTestSupport.h"

#include "bars/Qbbar_p.h"

#include "platform/gui/Closure.h"

#include <string>
#include <vector>

namespace {

// A button that counts the notifications its setters send.
class CountingButton : public TqbBarButton {
public:
    using TqbBarButton::TqbBarButton;
    void CaptionChanged() override {
        ++captionChanges;
        TqbBarButton::CaptionChanged();
    }
    void GlyphChanged() override {
        ++glyphChanges;
        TqbBarButton::GlyphChanged();
    }
    void EnabledChanged() override {
        ++enabledChanges;
        TqbBarButton::EnabledChanged();
    }
    int captionChanges = 0;
    int glyphChanges = 0;
    int enabledChanges = 0;
};

// Handlers that can be recognised as the action's own (closures).
class Handlers {
public:
    void Execute(TObject*) { trace.push_back("execute"); }
    void Other(TObject*) { trace.push_back("other"); }
    void Update(TObject*) { trace.push_back("update"); }
    std::vector<std::string> trace;
};

class BarItem : public ManagerFixture {};

// A form whose builder makes a manager, an action and an item bound to it.
class BuiltForm : public TForm {
public:
    explicit BuiltForm(TComponent* owner) : TForm(owner) {
        manager = new TqbBarManager(this);
        action = new TAction(this);
        action->SetCaption("&Open");
        action->SetHint("Opens a file");
        action->SetImageIndex(4);
        item = new TqbBarButton(this);
        item->OnLoaded = [this](TObject*) {
            loadedLoading = item->GetIsLoading();
            ++loads;
        };
        item->SetCaption("Mine");
        item->SetAction(action);
        item->SetVisible(ivNever);
        builtLoading = item->GetIsLoading();
        builtVisible = item->GetVisible();
    }
    TqbBarManager* manager = nullptr;
    TAction* action = nullptr;
    TqbBarButton* item = nullptr;
    bool builtLoading = false;
    TqbBarItemVisible builtVisible = ivNever;
    bool loadedLoading = true;
    int loads = 0;
};

TEST_F(BarItem, CaptionAndHint) {
    struct Case {
        const char* name;
        const char* oldCaption;
        const char* oldHint;
        const char* newCaption;
        const char* hint;
    };
    const Case cases[] = {
        {"empty hint follows", "", "", "&Save...", "Save"},
        {"doubled ampersand", "", "", "A&&B", "A&B"},
        {"long hint kept", "&Print", "Print|Sends the page to the printer", "Print &now",
         "Print now|Sends the page to the printer"},
        {"hand-written hint stays", "&Print", "Printer", "Print &now", "Printer"},
        {"long hint of the old caption", "&Open...", "Open|Opens a file", "&Load",
         "Load|Opens a file"},
        {"first mark and dots only", "", "", "&A&b......", "A&b..."},
        {"hint of another caption", "&Open", "Close", "&Exit", "Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* item = new CountingButton(form_.get());
        item->SetCaption(c.oldCaption);
        item->SetHint(c.oldHint);
        item->captionChanges = 0;
        item->SetCaption(c.newCaption);
        EXPECT_STREQ(item->GetHint().c_str(), c.hint);
        EXPECT_STREQ(item->GetCaption().c_str(), c.newCaption);
        EXPECT_EQ(item->captionChanges, 1);

        // The same caption again changes nothing and tells nobody.
        item->SetHint("Mine");
        item->SetCaption(c.newCaption);
        EXPECT_EQ(item->captionChanges, 1);
        EXPECT_STREQ(item->GetHint().c_str(), "Mine");
        delete item;
    }
}

TEST_F(BarItem, LoadingHoldsBack) {
    auto* item = new CountingButton(form_.get());
    item->ComponentState << csLoading;
    item->SetCaption("&Save...");
    EXPECT_EQ(item->GetCaption(), "&Save...");
    EXPECT_EQ(item->GetHint(), "");
    EXPECT_EQ(item->captionChanges, 0);

    item->SetVisible(ivNever);
    EXPECT_EQ(item->GetVisible(), ivAlways);
    EXPECT_EQ(item->GetLoadedVisible(), ivNever);

    item->SetEnabled(false);
    EXPECT_FALSE(item->GetEnabled());
    EXPECT_EQ(item->enabledChanges, 0);

    // A glyph is copied and tells at once; no glyph empties it.
    TBitmap glyph;
    glyph.SetSize(16, 16);
    item->SetGlyph(&glyph);
    EXPECT_EQ(item->GetGlyph()->GetWidth(), 16);
    EXPECT_EQ(item->glyphChanges, 1);
    item->SetGlyph(nullptr);
    EXPECT_TRUE(item->GetGlyph()->GetEmpty());
    item->glyphChanges = 0;

    // The image index tells even while loading, but only when it changes.
    item->SetImageIndex(2);
    item->SetImageIndex(2);
    EXPECT_EQ(item->glyphChanges, 1);

    // A category is stored as it is while loading, checked afterwards.
    item->SetCategory(7);
    EXPECT_EQ(item->GetCategory(), 7);
    item->ComponentState >> csLoading;
    item->SetCategory(5);
    EXPECT_EQ(item->GetCategory(), 7);
    item->SetCategory(0);
    EXPECT_EQ(item->GetCategory(), 0);
    item->SetCategory(-1);
    EXPECT_EQ(item->GetCategory(), 0);
}

TEST(BarItemLoading, BuiltForm) {
    LayerTest::Init();
    std::unique_ptr<BuiltForm> form(NewForm<BuiltForm>(nullptr));
    TqbBarButton* item = form->item;
    // While built the item held its visibility back and took only the
    // action's values that it had left at their defaults.
    EXPECT_TRUE(form->builtLoading);
    EXPECT_EQ(form->builtVisible, ivAlways);
    EXPECT_FALSE(item->GetIsLoading());
    EXPECT_EQ(form->loads, 1);
    EXPECT_FALSE(form->loadedLoading);
    EXPECT_EQ(item->GetVisible(), ivNever);
    EXPECT_EQ(item->GetCaption(), "Mine");
    EXPECT_EQ(item->GetHint(), "Opens a file");
    EXPECT_EQ(item->GetImageIndex(), 4);
    EXPECT_TRUE(item->IsCaptionStored());
    EXPECT_FALSE(item->IsHintStored());
    form.reset();
    LayerTest::Reset();
}

TEST_F(BarItem, Actions) {
    Handlers h;
    auto* action = new TAction(form_.get());
    action->SetCaption("&Open...");
    action->SetHint("Open|Opens a file");
    action->SetImageIndex(3);
    action->SetShortCut(0x4F | 0x4000);
    action->SetHelpContext(12);
    action->OnExecute = Closure(&h, &Handlers::Execute);
    action->OnUpdate = Closure(&h, &Handlers::Update);

    auto* item = new TqbBarButton(form_.get());
    EXPECT_TRUE(item->IsCaptionStored());
    item->SetAction(action);
    EXPECT_EQ(item->GetAction(), action);
    EXPECT_EQ(item->GetCaption(), "&Open...");
    EXPECT_EQ(item->GetHint(), "Open|Opens a file");
    EXPECT_EQ(item->GetImageIndex(), 3);
    EXPECT_EQ(item->GetShortCut(), 0x4F | 0x4000);
    EXPECT_EQ(item->GetHelpContext(), 12);
    // Values that come from the action are not stored twice.
    EXPECT_FALSE(item->IsCaptionStored());
    EXPECT_FALSE(item->IsHintStored());
    EXPECT_FALSE(item->IsImageIndexStored());
    EXPECT_FALSE(item->IsShortCutStored());
    EXPECT_FALSE(item->IsHelpContextStored());
    EXPECT_FALSE(item->IsEnabledStored());
    EXPECT_FALSE(item->IsVisibleStored());
    EXPECT_FALSE(item->IsOnClickStored());
    EXPECT_FALSE(item->IsDownStored());

    // The action's changes reach the item while it shows the action's value.
    action->SetCaption("&Load");
    EXPECT_EQ(item->GetCaption(), "&Load");
    action->SetEnabled(false);
    EXPECT_FALSE(item->GetEnabled());
    action->SetVisible(false);
    EXPECT_EQ(item->GetVisible(), ivNever);
    action->SetVisible(true);
    EXPECT_EQ(item->GetVisible(), ivAlways);
    action->SetEnabled(true);

    // A value of the item's own is stored; the action's next change brings
    // the action's values back.
    item->SetCaption("Mine");
    EXPECT_TRUE(item->IsCaptionStored());
    EXPECT_FALSE(item->IsHintStored());
    action->SetCaption("&Again");
    EXPECT_EQ(item->GetCaption(), "&Again");
    EXPECT_FALSE(item->IsCaptionStored());

    // Checked reaches a check button's Down.
    item->SetButtonStyle(bsChecked);
    action->SetChecked(true);
    EXPECT_TRUE(item->GetDown());
    EXPECT_FALSE(item->IsDownStored());

    // The click runs the action (its update first) while OnClick is the
    // action's handler, and the item's own handler once it differs.
    item->Click();
    EXPECT_EQ(h.trace, (std::vector<std::string>{"update", "execute"}));
    h.trace.clear();
    item->OnClick = Closure(&h, &Handlers::Other);
    EXPECT_TRUE(item->IsOnClickStored());
    item->Click();
    EXPECT_EQ(h.trace, (std::vector<std::string>{"other"}));

    // The item into an action.
    auto* copy = new TAction(form_.get());
    copy->SetVisible(false);
    item->SetCaption("Mine");
    item->SetVisible(ivInCustomizing);
    item->SetHint("Short|Long");
    item->AssignTo(copy);
    EXPECT_EQ(copy->GetCaption(), "Mine");
    EXPECT_EQ(copy->GetHint(), "Short|Long");
    EXPECT_EQ(copy->GetImageIndex(), 3);
    EXPECT_EQ(copy->GetHelpContext(), 12);
    EXPECT_TRUE(copy->GetChecked());
    EXPECT_FALSE(copy->GetVisible()); // ivInCustomizing leaves it
    EXPECT_TRUE(SameEvent(copy->OnExecute, item->OnClick));
    TStringList notAnAction;
    EXPECT_THROW(item->AssignTo(&notAnAction), EConvertError);

    // An action that goes leaves the item with its values.
    delete action;
    EXPECT_EQ(item->GetAction(), nullptr);
    EXPECT_EQ(item->GetCaption(), "Mine");
    EXPECT_TRUE(item->IsCaptionStored());
    item->SetAction(copy);
    item->SetAction(nullptr);
    EXPECT_EQ(item->GetActionLink(), nullptr);
}

TEST_F(BarItem, Click) {
    std::vector<std::string> trace;
    manager_->OnClickItem = [&](TqbBarManager* sender, TqbBarItem* item) {
        EXPECT_EQ(sender, manager_);
        trace.push_back("OnClickItem " + std::string(GetTextOf(item->GetCaption()).c_str()));
    };
    std::vector<std::string> errors;
    Application->OnException = [&](TObject*, Exception* e) {
        errors.push_back(e->Message.c_str());
    };

    auto* open = new TqbBarButton(form_.get());
    open->SetCaption("&Open");
    open->OnClick = [&](TObject* sender) {
        EXPECT_EQ(sender, open);
        trace.push_back("OnClick Open");
    };
    open->Click();
    EXPECT_EQ(trace, (std::vector<std::string>{"OnClickItem Open", "OnClick Open"}));

    // Disabled: nothing runs.
    trace.clear();
    open->SetEnabled(false);
    open->Click();
    EXPECT_TRUE(trace.empty());
    open->SetEnabled(true);

    // A raising handler reaches the application's handler, not the caller.
    open->OnClick = [&](TObject*) { throw Exception("boom"); };
    EXPECT_NO_THROW(open->Click());
    EXPECT_EQ(errors, (std::vector<std::string>{"boom"}));

    // A raising OnClickItem stops the click before OnClick.
    errors.clear();
    trace.clear();
    open->OnClick = [&](TObject*) { trace.push_back("OnClick"); };
    manager_->OnClickItem = [&](TqbBarManager*, TqbBarItem*) { throw Exception("refused"); };
    EXPECT_NO_THROW(open->Click());
    EXPECT_EQ(errors, (std::vector<std::string>{"refused"}));
    EXPECT_TRUE(trace.empty());

    // An OnClickItem that frees the item ends the click there; an OnClick
    // that frees its own item returns cleanly.
    manager_->OnClickItem = [&](TqbBarManager*, TqbBarItem* item) { delete item; };
    open->Click();
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(manager_->GetItemCount(), 0);
    manager_->OnClickItem = nullptr;
    auto* self = new TqbBarButton(form_.get());
    self->OnClick = [self](TObject*) { delete self; };
    self->Click();
    EXPECT_EQ(manager_->GetItemCount(), 0);
    EXPECT_TRUE(errors.size() == 1);

    // A check button's programmatic click toggles Down before its handler;
    // a window item takes no click.
    auto* check = new TqbBarButton(form_.get());
    check->SetButtonStyle(bsChecked);
    bool downInHandler = false;
    check->OnClick = [&](TObject*) { downInHandler = check->GetDown(); };
    check->Click();
    EXPECT_TRUE(downInHandler);
    auto* edit = new TqbBarEdit(form_.get());
    edit->OnClick = [&](TObject*) { trace.push_back("edit"); };
    edit->Click();
    EXPECT_TRUE(trace.empty());
    edit->DirectClick();
    EXPECT_EQ(trace, (std::vector<std::string>{"edit"}));
    Application->OnException = nullptr;
}

TEST_F(BarItem, ManagerList) {
    auto* a = new TqbBarButton(form_.get());
    auto* b = new TqbBarEdit(form_.get());
    EXPECT_EQ(a->GetBarManager(), manager_);
    EXPECT_EQ(manager_->GetItemCount(), 2);
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(b->GetIndex(), 1);
    // An item of a component that is no form takes the first manager.
    TComponent holder(nullptr);
    auto* c = new TqbBarButton(&holder);
    EXPECT_EQ(c->GetBarManager(), manager_);
    EXPECT_EQ(c->GetIndex(), 2);
    bool destroyed = false;
    a->OnDestroy = [&](TObject* sender) {
        destroyed = true;
        EXPECT_TRUE(static_cast<TqbBarItem*>(sender)->GetIsDestroying());
    };
    delete a;
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(b->GetIndex(), 0);
    EXPECT_EQ(manager_->GetItemCount(), 2);
    delete c;
    EXPECT_EQ(manager_->GetItemCount(), 1);

    // Streaming's parent: the manager, for an item of a category.
    EXPECT_FALSE(b->HasParent());
    EXPECT_EQ(b->GetParentComponent(), nullptr);
    b->SetCategory(0);
    EXPECT_TRUE(b->HasParent());
    EXPECT_EQ(b->GetParentComponent(), manager_);
    EXPECT_THROW(b->SetParentComponent(form_.get()), EInvalidCast);
    b->SetParentComponent(manager_);
    EXPECT_EQ(b->GetBarManager(), manager_);
}

TEST_F(BarItem, LifeTokens) {
    // A token knows one life: a new life at the same address is another.
    int place = 0;
    qbLifeBegin(&place);
    const TqbLifeToken token(&place);
    EXPECT_TRUE(token.Alive());
    qbLifeEnd(&place);
    EXPECT_FALSE(token.Alive());
    qbLifeBegin(&place);
    EXPECT_FALSE(token.Alive());
    EXPECT_TRUE(TqbLifeToken(&place).Alive());
    qbLifeEnd(&place);
    EXPECT_FALSE(TqbLifeToken(nullptr).Alive());

    // Items and links live from their constructor to their destructor.
    auto* item = new TqbBarButton(form_.get());
    TqbBarItemLinks links(manager_, nullptr);
    TqbBarItemLink* link = links.Add();
    link->SetItem(item);
    const TqbLifeToken itemLife(item);
    const TqbLifeToken linkLife(link);
    EXPECT_TRUE(itemLife.Alive());
    EXPECT_TRUE(linkLife.Alive());
    delete item;
    EXPECT_FALSE(itemLife.Alive());
    EXPECT_FALSE(linkLife.Alive());
    EXPECT_EQ(links.GetCount(), 0);
}

} // namespace
