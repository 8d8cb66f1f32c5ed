// Actions, action lists and their links to controls and menu items; the
// control's Action property and the idle update of showing clients.

#include "ActnList.h"

#include "Forms.h"
#include "LayerInternal.h"
#include "Menus_p.h"

#include <algorithm>

namespace {

bool Comparable(const TNotifyEvent& e) {
    return !e || e.target<TClosure<TObject*>>() != nullptr ||
           e.target<void (*)(TObject*)>() != nullptr;
}

TCustomAction* CustomActionOf(TBasicActionLink* link) {
    return link != nullptr ? dynamic_cast<TCustomAction*>(link->GetAction()) : nullptr;
}

// A property is linked while the client shows the custom action's value.
template <class Client, class Same> bool Linked(TBasicActionLink* link, Client* client, Same same) {
    TCustomAction* a = CustomActionOf(link);
    return a != nullptr && client != nullptr && same(*client, *a);
}

} // namespace

// ---------------------------------------------------------------------------
// Links

TBasicActionLink::TBasicActionLink(TObject* client) {
    (void)client;
}

TBasicActionLink::~TBasicActionLink() {
    SetAction(nullptr);
}

void TBasicActionLink::SetAction(TBasicAction* action) {
    if (action == action_) {
        return;
    }
    if (action_ != nullptr) {
        std::erase(action_->clients_, this);
    }
    action_ = action;
    if (action_ != nullptr) {
        action_->clients_.push_back(this);
    }
}

bool TBasicActionLink::Execute(TComponent*) {
    return action_ != nullptr && action_->Execute();
}

bool TBasicActionLink::Update() {
    return action_ != nullptr && action_->Update();
}

void TBasicActionLink::Change() {
    if (OnChange) {
        TNotifyEvent handler = OnChange;
        handler(action_);
    }
}

bool TActionLink::IsCaptionLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsCheckedLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsEnabledLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsHelpContextLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsHintLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsImageIndexLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsShortCutLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}
bool TActionLink::IsVisibleLinked() {
    return dynamic_cast<TCustomAction*>(action_) != nullptr;
}

// A control's link. The setters run from the action's setters while the
// client still holds the action's old value: a client that shows a value
// of its own keeps it.

TControlActionLink::TControlActionLink(TControl* client) : TActionLink(client) {
    AssignClient(client);
}

void TControlActionLink::AssignClient(TObject* client) {
    client_ = dynamic_cast<TControl*>(client);
}

void TControlActionLink::ActionFreed() {
    if (client_ != nullptr) {
        client_->SetAction(nullptr);
    }
}

bool TControlActionLink::IsCaptionLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetCaption() == a.GetCaption(); });
}
bool TControlActionLink::IsEnabledLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetEnabled() == a.GetEnabled(); });
}
bool TControlActionLink::IsHelpContextLinked() {
    return Linked(this, client_, [](auto& c, TCustomAction& a) {
        return c.GetHelpContext() == a.GetHelpContext();
    });
}
bool TControlActionLink::IsHintLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetHint() == a.GetHint(); });
}
bool TControlActionLink::IsVisibleLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetVisible() == a.GetVisible(); });
}
bool TControlActionLink::IsOnExecuteLinked() {
    return action_ != nullptr && client_ != nullptr &&
           SameEvent(client_->OnClick, action_->OnExecute);
}
void TControlActionLink::SetCaption(const AnsiString& value) {
    if (IsCaptionLinked()) {
        client_->SetCaption(value);
    }
}
void TControlActionLink::SetEnabled(bool value) {
    if (IsEnabledLinked()) {
        client_->SetEnabled(value);
    }
}
void TControlActionLink::SetHelpContext(int value) {
    if (IsHelpContextLinked()) {
        client_->SetHelpContext(value);
    }
}
void TControlActionLink::SetHint(const AnsiString& value) {
    if (IsHintLinked()) {
        client_->SetHint(value);
    }
}
void TControlActionLink::SetVisible(bool value) {
    if (IsVisibleLinked()) {
        client_->SetVisible(value);
    }
}
void TControlActionLink::SetOnExecute(const TNotifyEvent& value) {
    if (client_ != nullptr && Comparable(value)) {
        client_->OnClick = value;
    }
}

// A menu item's link.

TMenuActionLink::TMenuActionLink(TMenuItem* client) : TActionLink(client) {
    AssignClient(client);
}

void TMenuActionLink::AssignClient(TObject* client) {
    client_ = dynamic_cast<TMenuItem*>(client);
}

void TMenuActionLink::ActionFreed() {
    if (client_ != nullptr) {
        client_->SetAction(nullptr);
    }
}

bool TMenuActionLink::IsCaptionLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetCaption() == a.GetCaption(); });
}
bool TMenuActionLink::IsCheckedLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetChecked() == a.GetChecked(); });
}
bool TMenuActionLink::IsEnabledLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetEnabled() == a.GetEnabled(); });
}
bool TMenuActionLink::IsHelpContextLinked() {
    return Linked(this, client_, [](auto& c, TCustomAction& a) {
        return c.GetHelpContext() == a.GetHelpContext();
    });
}
bool TMenuActionLink::IsHintLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetHint() == a.GetHint(); });
}
bool TMenuActionLink::IsImageIndexLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetImageIndex() == a.GetImageIndex(); });
}
bool TMenuActionLink::IsShortCutLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetShortCut() == a.GetShortCut(); });
}
bool TMenuActionLink::IsVisibleLinked() {
    return Linked(this, client_,
                  [](auto& c, TCustomAction& a) { return c.GetVisible() == a.GetVisible(); });
}
bool TMenuActionLink::IsOnExecuteLinked() {
    return action_ != nullptr && client_ != nullptr &&
           SameEvent(client_->OnClick, action_->OnExecute);
}
void TMenuActionLink::SetCaption(const AnsiString& value) {
    if (IsCaptionLinked()) {
        client_->SetCaption(value);
    }
}
void TMenuActionLink::SetChecked(bool value) {
    if (IsCheckedLinked()) {
        client_->SetChecked(value);
    }
}
void TMenuActionLink::SetEnabled(bool value) {
    if (IsEnabledLinked()) {
        client_->SetEnabled(value);
    }
}
void TMenuActionLink::SetHelpContext(int value) {
    if (IsHelpContextLinked()) {
        client_->SetHelpContext(value);
    }
}
void TMenuActionLink::SetHint(const AnsiString& value) {
    if (IsHintLinked()) {
        client_->SetHint(value);
    }
}
void TMenuActionLink::SetImageIndex(int value) {
    if (IsImageIndexLinked()) {
        client_->SetImageIndex(value);
    }
}
void TMenuActionLink::SetShortCut(TShortCut value) {
    if (IsShortCutLinked()) {
        client_->SetShortCut(value);
    }
}
void TMenuActionLink::SetVisible(bool value) {
    if (IsVisibleLinked()) {
        client_->SetVisible(value);
    }
}
void TMenuActionLink::SetOnExecute(const TNotifyEvent& value) {
    if (client_ != nullptr && Comparable(value)) {
        client_->OnClick = value;
    }
}

// ---------------------------------------------------------------------------
// Actions

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) {}

TBasicAction::~TBasicAction() {
    while (!clients_.empty()) {
        TBasicActionLink* link = clients_.back();
        clients_.pop_back();
        link->action_ = nullptr;
        link->ActionFreed(); // may free the link
    }
}

TBasicActionLink* TBasicAction::Clients(int index) const {
    if (index < 0 || index >= ClientCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return clients_[static_cast<size_t>(index)];
}

bool TBasicAction::Execute() {
    if (OnExecute) {
        TNotifyEvent handler = OnExecute;
        handler(this);
        return true;
    }
    return false;
}

bool TBasicAction::Update() {
    if (OnUpdate) {
        TNotifyEvent handler = OnUpdate;
        handler(this);
        return true;
    }
    return false;
}

void TBasicAction::Change() {
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) {
        if (std::find(clients_.begin(), clients_.end(), link) != clients_.end()) {
            link->Change();
        }
    }
}

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() {
    SetActionList(nullptr);
}

void TContainedAction::SetActionList(TCustomActionList* list) {
    if (list == actionList_) {
        return;
    }
    if (actionList_ != nullptr) {
        std::erase(actionList_->actions_, this);
    }
    actionList_ = list;
    if (list != nullptr) {
        list->actions_.push_back(this);
    }
}

int TContainedAction::GetIndex() const {
    if (actionList_ == nullptr) {
        return -1;
    }
    const auto& a = actionList_->actions_;
    const auto it = std::find(a.begin(), a.end(), this);
    return it == a.end() ? -1 : static_cast<int>(it - a.begin());
}

bool TContainedAction::Execute() {
    if (actionList_ != nullptr && actionList_->ExecuteAction(this)) {
        return true;
    }
    return TBasicAction::Execute() || ExecuteStandard();
}

bool TContainedAction::Update() {
    if (actionList_ != nullptr && actionList_->UpdateAction(this)) {
        return true;
    }
    return TBasicAction::Update() || UpdateStandard();
}

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

void TCustomAction::SetCaption(const AnsiString& value) {
    if (value != caption_) {
        ForEachLink([&](TActionLink* l) { l->SetCaption(value); });
        caption_ = value;
        Change();
    }
}

void TCustomAction::SetChecked(bool value) {
    if (value == checked_) {
        return;
    }
    ForEachLink([&](TActionLink* l) { l->SetChecked(value); });
    checked_ = value;
    if (value && groupIndex_ > 0 && GetActionList() != nullptr) {
        TCustomActionList* list = GetActionList();
        for (int i = 0; i < list->GetActionCount(); ++i) {
            auto* other = dynamic_cast<TCustomAction*>(list->Actions(i));
            if (other != nullptr && other != this && other->groupIndex_ == groupIndex_) {
                other->SetChecked(false);
            }
        }
    }
    Change();
}

void TCustomAction::SetEnabled(bool value) {
    if (value != enabled_) {
        ForEachLink([&](TActionLink* l) { l->SetEnabled(value); });
        enabled_ = value;
        Change();
    }
}

void TCustomAction::SetVisible(bool value) {
    if (value != visible_) {
        ForEachLink([&](TActionLink* l) { l->SetVisible(value); });
        visible_ = value;
        Change();
    }
}

void TCustomAction::SetHint(const AnsiString& value) {
    if (value != hint_) {
        ForEachLink([&](TActionLink* l) { l->SetHint(value); });
        hint_ = value;
        Change();
    }
}

void TCustomAction::SetImageIndex(int value) {
    if (value != imageIndex_) {
        ForEachLink([&](TActionLink* l) { l->SetImageIndex(value); });
        imageIndex_ = value;
        Change();
    }
}

void TCustomAction::SetShortCut(TShortCut value) {
    if (value != shortCut_) {
        ForEachLink([&](TActionLink* l) { l->SetShortCut(value); });
        shortCut_ = value;
        Change();
    }
}

void TCustomAction::SetHelpContext(int value) {
    if (value != helpContext_) {
        ForEachLink([&](TActionLink* l) { l->SetHelpContext(value); });
        helpContext_ = value;
        Change();
    }
}

void TCustomAction::SetGroupIndex(int value) {
    if (value == groupIndex_) {
        return;
    }
    groupIndex_ = value;
    if (checked_ && value > 0) {
        checked_ = false; // checking again clears the group's others
        SetChecked(true);
    }
    Change();
}

bool TCustomAction::Update() {
    const bool handled = TContainedAction::Update();
    // Nobody answered: an action with nothing to run turns itself off.
    if (!handled && enabled_ && disableIfNoHandler_ && !OnExecute) {
        SetEnabled(false);
    }
    return handled;
}

bool TCustomAction::Execute() {
    Update();
    if (!enabled_) {
        return false;
    }
    if (autoCheck_ && (!checked_ || groupIndex_ == 0)) {
        SetChecked(!checked_);
    }
    return TContainedAction::Execute();
}

bool TCustomAction::DoHint(AnsiString& hintStr) {
    bool canShow = true;
    if (OnHint) {
        OnHint(hintStr, canShow);
    }
    return canShow;
}

TAction::TAction(TComponent* owner) : TCustomAction(owner) {
    SetDisableIfNoHandler(true);
}

// ---------------------------------------------------------------------------
// Action lists

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

TCustomActionList::~TCustomActionList() {
    for (TContainedAction* action : std::vector<TContainedAction*>(actions_)) {
        action->actionList_ = nullptr;
    }
    actions_.clear();
}

TContainedAction* TCustomActionList::Actions(int index) const {
    if (index < 0 || index >= GetActionCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return actions_[static_cast<size_t>(index)];
}

bool TCustomActionList::IsShortCut(TWMKey& message) {
    const TShortCut shortCut = ShortCutFromMessage(message);
    if ((shortCut & 0xFF) == 0) {
        return false;
    }
    for (TContainedAction* action : std::vector<TContainedAction*>(actions_)) {
        auto* custom = dynamic_cast<TCustomAction*>(action);
        if (custom != nullptr && custom->GetShortCut() == shortCut) {
            return custom->HandleShortCut();
        }
    }
    return false;
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
    bool handled = false;
    if (OnExecute) {
        OnExecute(action, handled);
    }
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
    bool handled = false;
    if (OnUpdate) {
        OnUpdate(action, handled);
    }
    return handled;
}

// ---------------------------------------------------------------------------
// The control's action

TBasicAction* TControl::GetAction() const {
    return actionLink_ != nullptr ? actionLink_->GetAction() : nullptr;
}

void TControl::SetAction(TBasicAction* action) {
    if (menus_internal::SetActionLink(actionLink_, this, action)) {
        ActionChange(action, false);
    }
}

void TControl::ActionChange(TObject* sender, bool checkDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (action == nullptr) {
        return;
    }
    if (!checkDefaults || GetCaption().IsEmpty() || GetCaption() == GetName()) {
        SetCaption(action->GetCaption());
    }
    if (!checkDefaults || enabled_) {
        SetEnabled(action->GetEnabled());
    }
    if (!checkDefaults || hint_.IsEmpty()) {
        SetHint(action->GetHint());
    }
    if (!checkDefaults || visible_) {
        SetVisible(action->GetVisible());
    }
    if (!checkDefaults || helpContext_ == 0) {
        SetHelpContext(action->GetHelpContext());
    }
    if ((!checkDefaults || !OnClick) && Comparable(action->OnExecute)) {
        OnClick = action->OnExecute;
    }
}

void TControl::InitiateAction() {
    if (actionLink_ != nullptr) {
        actionLink_->Update();
    }
}

bool TControl::ClickAction() {
    if (actionLink_ == nullptr || ComponentState.Contains(csDesigning)) {
        return false;
    }
    TBasicAction* action = actionLink_->GetAction();
    if (action == nullptr || (OnClick && !SameEvent(OnClick, action->OnExecute))) {
        return false;
    }
    actionLink_->Execute(this);
    return true;
}

void TControl::ReleaseLinks() {
    SetAction(nullptr);
    SetPopupMenu(nullptr);
}

// ---------------------------------------------------------------------------
// The idle update

namespace {

void UpdateControls(TWinControl* parent) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->GetVisible() || dynamic_cast<TCustomForm*>(c) != nullptr) {
            continue; // a form inside a form updates on its own
        }
        c->InitiateAction();
        if (i >= parent->ControlCount() || parent->Controls(i) != c) {
            return; // a handler changed the controls; the next idle goes on
        }
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            UpdateControls(w);
        }
    }
}

void UpdateForm(TCustomForm* form) {
    if (TMainMenu* menu = form->GetMenu()) {
        TMenuItem* root = menu->GetItems();
        std::vector<WORD> top;
        for (int i = 0; i < root->GetCount(); ++i) {
            if (root->Items(i)->GetVisible()) {
                top.push_back(root->Items(i)->GetCommand());
            }
        }
        for (WORD c : top) {
            if (TMenuItem* item = menus_internal::ItemOfCommand(c)) {
                item->InitiateAction();
            }
        }
    }
    UpdateControls(form);
}

void CollectForms(HWND hwnd, std::vector<HWND>& forms) {
    if (!IsWindowVisible(hwnd)) {
        return;
    }
    if (dynamic_cast<TCustomForm*>(TWinControl::FindControl(hwnd)) != nullptr) {
        forms.push_back(hwnd);
    }
    for (HWND c = GetWindow(hwnd, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        CollectForms(c, forms);
    }
}

} // namespace

void UpdateActionsOnIdle() {
    std::vector<HWND> forms;
    for (HWND top : std::vector<HWND>(winlayer::Windows().topLevels)) {
        CollectForms(top, forms);
    }
    for (HWND hwnd : forms) {
        // Each form is looked up again: an update may free windows.
        auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(hwnd));
        if (form != nullptr && form->Showing() && !form->ComponentState.Contains(csDesigning)) {
            winlayer::Barrier([form] { UpdateForm(form); });
        }
    }
}
