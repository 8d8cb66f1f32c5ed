#pragma once
// Actions of the class library: commands with a caption, state and
// handlers, gathered in action lists and shared by the controls and menu
// items linked to them. A link carries the action's properties to its
// client; the client's click executes the action. Updates run from the
// application's idle time (UpdateActionsOnIdle), when a menu opens and
// before every Execute.

#include "Closure.h"
#include "Controls.h"
#include "Menus.h"

#include <functional>
#include <vector>

class TBasicAction;
class TCustomActionList;

// ---------------------------------------------------------------------------
// Links

class TBasicActionLink {
public:
    explicit TBasicActionLink(TObject* client);
    // Leaves its action.
    virtual ~TBasicActionLink();
    TBasicActionLink(const TBasicActionLink&) = delete;
    TBasicActionLink& operator=(const TBasicActionLink&) = delete;

    TBasicAction* GetAction() const { return action_; }
    void SetAction(TBasicAction* action);
    virtual bool Execute(TComponent* target = nullptr);
    virtual bool Update();
    virtual bool IsOnExecuteLinked() { return true; }
    virtual void SetOnExecute(const TNotifyEvent&) {}

    // The action changed, or (with a null sender) went away.
    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void AssignClient(TObject*) {}
    virtual void Change();
    // The action is being destroyed: the client lets go of the link.
    virtual void ActionFreed() {}

    TBasicAction* action_ = nullptr;
};

// The properties a custom action hands to its clients: each Set... writes
// the client's value when its Is...Linked answers true.
class TActionLink : public TBasicActionLink {
public:
    using TBasicActionLink::TBasicActionLink;

    virtual bool IsCaptionLinked();
    virtual bool IsCheckedLinked();
    virtual bool IsEnabledLinked();
    virtual bool IsHelpContextLinked();
    virtual bool IsHintLinked();
    virtual bool IsImageIndexLinked();
    virtual bool IsShortCutLinked();
    virtual bool IsVisibleLinked();
    virtual void SetCaption(const AnsiString&) {}
    virtual void SetChecked(bool) {}
    virtual void SetEnabled(bool) {}
    virtual void SetHelpContext(int) {}
    virtual void SetHint(const AnsiString&) {}
    virtual void SetImageIndex(int) {}
    virtual void SetShortCut(TShortCut) {}
    virtual void SetVisible(bool) {}
};

// A control's link: caption, enabled, visible, hint, help context and its
// OnClick follow the action.
class TControlActionLink : public TActionLink {
public:
    explicit TControlActionLink(TControl* client);
    bool IsCaptionLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    void SetCaption(const AnsiString& value) override;
    void SetEnabled(bool value) override;
    void SetHelpContext(int value) override;
    void SetHint(const AnsiString& value) override;
    void SetVisible(bool value) override;
    void SetOnExecute(const TNotifyEvent& value) override;

protected:
    void AssignClient(TObject* client) override;
    void ActionFreed() override;
    TControl* client_ = nullptr;
};

// A menu item's link: every property of the item follows the action.
class TMenuActionLink : public TActionLink {
public:
    explicit TMenuActionLink(TMenuItem* client);
    bool IsCaptionLinked() override;
    bool IsCheckedLinked() override;
    bool IsEnabledLinked() override;
    bool IsHelpContextLinked() override;
    bool IsHintLinked() override;
    bool IsImageIndexLinked() override;
    bool IsShortCutLinked() override;
    bool IsVisibleLinked() override;
    bool IsOnExecuteLinked() override;
    void SetCaption(const AnsiString& value) override;
    void SetChecked(bool value) override;
    void SetEnabled(bool value) override;
    void SetHelpContext(int value) override;
    void SetHint(const AnsiString& value) override;
    void SetImageIndex(int value) override;
    void SetShortCut(TShortCut value) override;
    void SetVisible(bool value) override;
    void SetOnExecute(const TNotifyEvent& value) override;

protected:
    void AssignClient(TObject* client) override;
    void ActionFreed() override;
    TMenuItem* client_ = nullptr;
};

// ---------------------------------------------------------------------------
// Actions

class TBasicAction : public TComponent {
public:
    explicit TBasicAction(TComponent* owner);
    // Its clients lose it (a control's or item's Action becomes null).
    ~TBasicAction() override;

    // True when a handler ran.
    virtual bool Execute();
    // True when a handler updated the action.
    virtual bool Update();

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    int ClientCount() const { return static_cast<int>(clients_.size()); }
    TBasicActionLink* Clients(int index) const;

protected:
    // Tells every client of a change (their OnChange).
    void Change();
    // The standard actions' own work on the target they find: true when
    // they found one.
    virtual bool UpdateStandard() { return false; }
    virtual bool ExecuteStandard() { return false; }
    template <class F> void ForEachLink(F&& f) {
        for (TBasicActionLink* link : std::vector<TBasicActionLink*>(clients_)) {
            if (auto* l = dynamic_cast<TActionLink*>(link)) {
                f(l);
            }
        }
    }

private:
    friend class TBasicActionLink;
    friend class TContainedAction;
    std::vector<TBasicActionLink*> clients_;
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;
using THintEvent = std::function<void(AnsiString& HintStr, bool& CanShow)>;

// An action that belongs to an action list.
class TContainedAction : public TBasicAction {
public:
    explicit TContainedAction(TComponent* owner);
    ~TContainedAction() override;

    TCustomActionList* GetActionList() const { return actionList_; }
    void SetActionList(TCustomActionList* list);
    const AnsiString& GetCategory() const { return category_; }
    void SetCategory(const AnsiString& category) { category_ = category; }
    // The position in the action list, -1 without one.
    int GetIndex() const;

    bool Execute() override;
    bool Update() override;

private:
    friend class TCustomActionList;
    TCustomActionList* actionList_ = nullptr;
    AnsiString category_;
};

class TCustomAction : public TContainedAction {
public:
    explicit TCustomAction(TComponent* owner);

    const AnsiString& GetCaption() const { return caption_; }
    void SetCaption(const AnsiString& value);
    bool GetChecked() const { return checked_; }
    // Checking an action of a group (GroupIndex > 0) clears the others of
    // its list's group.
    void SetChecked(bool value);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    const AnsiString& GetHint() const { return hint_; }
    void SetHint(const AnsiString& value);
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    TShortCut GetShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut value);
    int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int value);
    int GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool GetAutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }
    // An update nobody handles disables an action without OnExecute.
    bool GetDisableIfNoHandler() const { return disableIfNoHandler_; }
    void SetDisableIfNoHandler(bool value) { disableIfNoHandler_ = value; }

    // Updates, then runs the handler when enabled (toggling Checked first
    // with AutoCheck): true only when a handler ran.
    bool Execute() override;
    bool Update() override;
    // The hint to show: OnHint may change it or refuse it.
    virtual bool DoHint(AnsiString& hintStr);
    // The short cut's step: Execute.
    bool HandleShortCut() { return Execute(); }

    THintEvent OnHint;

private:
    AnsiString caption_;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
    AnsiString hint_;
    int imageIndex_ = -1;
    TShortCut shortCut_ = scNone;
    int helpContext_ = 0;
    int groupIndex_ = 0;
    bool autoCheck_ = false;
    bool disableIfNoHandler_ = false;
};

// An action disabled by an update when it has no OnExecute.
class TAction : public TCustomAction {
public:
    explicit TAction(TComponent* owner);
};

// ---------------------------------------------------------------------------
// Action lists

class TCustomActionList : public TComponent {
public:
    explicit TCustomActionList(TComponent* owner);
    // Its actions stay with their owner, without a list.
    ~TCustomActionList() override;

    int GetActionCount() const { return static_cast<int>(actions_.size()); }
    TContainedAction* Actions(int index) const;
    TCustomImageList* GetImages() const { return images_; }
    void SetImages(TCustomImageList* images) { images_ = images; }

    // The first action with the key's short cut runs (HandleShortCut);
    // true only when it ran.
    bool IsShortCut(TWMKey& message);
    // The list's own handlers, asked before an action's.
    virtual bool ExecuteAction(TBasicAction* action);
    virtual bool UpdateAction(TBasicAction* action);

    TActionEvent OnExecute;
    TActionEvent OnUpdate;

private:
    friend class TContainedAction;
    std::vector<TContainedAction*> actions_;
    TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
public:
    using TCustomActionList::TCustomActionList;
};

// The application's idle step: every showing form's actions with a showing
// client update (the form's top menu items and its visible controls).
void UpdateActionsOnIdle();
