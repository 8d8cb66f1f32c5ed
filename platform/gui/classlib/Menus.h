#pragma once
// Menus of the class library: short cuts and their texts, menu items, the
// main menu a form shows in its menu band and pop-up menus.
//
// A main menu's bar lives in the form's non-client band; its menus are
// built when they open: a parent item's OnClick runs first (it may rebuild
// the items), then the items' actions update. A chosen item runs after the
// menu closed, from the message queue. Pop-up menus go through the menu
// service (MenuService.h), which tests script.

#include "Closure.h"
#include "Controls.h"

#include <functional>
#include <memory>
#include <vector>

class TBasicAction;
class TChangeLink;
class TCustomImageList;
class TMenu;
class TMenuActionLink;

// ---------------------------------------------------------------------------
// Short cuts: a virtual key with scShift, scCtrl and scAlt added.

using TShortCut = WORD;
inline constexpr TShortCut scNone = 0;
inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

TShortCut ShortCut(WORD key, TShiftState shift);
void ShortCutToKey(TShortCut shortCut, WORD& key, TShiftState& shift);
// "Ctrl+O", "Shift+Del", "Alt+F4", "BkSp"...; "" for scNone or a key
// without a name.
AnsiString ShortCutToText(TShortCut shortCut);
// The inverse of ShortCutToText, ignoring case; 0 for anything else.
TShortCut TextToShortCut(const AnsiString& text);
// The short cut a key message stands for (the modifiers held now).
TShortCut ShortCutFromMessage(TWMKey& message);

class EMenuError : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Menu items

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    // Leaves its parent and frees its items.
    ~TMenuItem() override;

    const AnsiString& GetCaption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    bool IsLine() const { return caption_ == "-"; }
    bool GetChecked() const { return checked_; }
    // Checking a radio item clears the radio items of its group.
    void SetChecked(bool checked);
    bool GetRadioItem() const { return radioItem_; }
    void SetRadioItem(bool value);
    BYTE GetGroupIndex() const { return groupIndex_; }
    void SetGroupIndex(BYTE value);
    bool GetEnabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool visible);
    bool GetDefault() const { return default_; }
    void SetDefault(bool value);
    TShortCut GetShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);
    const AnsiString& GetHint() const { return hint_; }
    void SetHint(const AnsiString& hint) { hint_ = hint; }
    int GetImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    int GetHelpContext() const { return helpContext_; }
    void SetHelpContext(int context) { helpContext_ = context; }
    bool GetAutoCheck() const { return autoCheck_; }
    void SetAutoCheck(bool value) { autoCheck_ = value; }

    TBasicAction* GetAction() const;
    void SetAction(TBasicAction* action);

    // The items, 0-based.
    int GetCount() const { return static_cast<int>(items_.size()); }
    TMenuItem* Items(int index) const;
    int IndexOf(const TMenuItem* item) const;
    // EMenuError "Menu inserted twice" for an item that has a parent,
    // "Menu index out of range" for an index outside 0..Count.
    void Insert(int index, TMenuItem* item);
    void Add(TMenuItem* item);
    // Take an item out without freeing it.
    void Delete(int index);
    void Remove(TMenuItem* item);
    // Frees every item.
    void Clear();
    TMenuItem* GetParent() const { return parent_; }
    int GetMenuIndex() const;
    void SetMenuIndex(int index);
    // The menu whose tree holds the item, or null.
    TMenu* GetParentMenu() const;

    // Runs the item: its OnClick, or its action unless OnClick is another
    // handler than the action's OnExecute; nothing when disabled.
    virtual void Click();
    // The action's update.
    void InitiateAction();

    // The command the item's choice posts (unique among live items).
    WORD GetCommand() const { return command_; }

    TNotifyEvent OnClick;

protected:
    friend class TMenuActionLink;
    friend class TMenu;
    virtual void ActionChange(TObject* sender, bool checkDefaults);

private:
    friend struct MenuItemAccess;
    bool DoClick(); // true when something ran
    void Changed(bool structure);
    void TurnSiblingsOff();

    AnsiString caption_;
    bool checked_ = false;
    bool radioItem_ = false;
    BYTE groupIndex_ = 0;
    bool enabled_ = true;
    bool visible_ = true;
    bool default_ = false;
    bool autoCheck_ = false;
    TShortCut shortCut_ = scNone;
    AnsiString hint_;
    int imageIndex_ = -1;
    int helpContext_ = 0;
    std::vector<TMenuItem*> items_;
    TMenuItem* parent_ = nullptr;
    TMenu* menu_ = nullptr;                 // set on the root item of a menu
    TMenuActionLink* actionLink_ = nullptr; // owned
    WORD command_ = 0;
};

// ---------------------------------------------------------------------------
// Menus

enum TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* owner);
    ~TMenu() override;

    // The root item: its items are the menu's.
    TMenuItem* GetItems() const { return items_; }
    // The pictures of the items' ImageIndex (null when none, or when the
    // list was destroyed).
    TCustomImageList* GetImages() const;
    void SetImages(TCustomImageList* images);
    // The handle the window layer knows the menu by.
    HMENU GetHandle() const { return handle_; }

    // The first item (depth first) with that command or short cut.
    TMenuItem* FindItem(int value, TFindItemKind kind) const;
    // Runs the item of a short cut: true only when something ran.
    bool IsShortCut(TWMKey& message);
    // Runs the item of a command; true when there was one.
    bool DispatchCommand(WORD command);

private:
    TMenuItem* items_;
    std::unique_ptr<TChangeLink> imageLink_;
    HMENU handle_ = nullptr;
};

// The menu a form shows in its menu band (TCustomForm::SetMenu).
class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    // The form showing the menu, or null.
    TCustomForm* GetForm() const { return form_; }

private:
    friend class TCustomForm;
    TCustomForm* form_ = nullptr;
};

enum TPopupAlignment { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* owner);
    ~TPopupMenu() override;

    // Shows the menu at a screen point (the menu service's). OnPopup runs
    // first, then the items' actions update; the chosen item runs later,
    // from the message queue.
    virtual void Popup(int x, int y);
    bool GetAutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    TComponent* GetPopupComponent() const { return popupComponent_; }
    void SetPopupComponent(TComponent* component) { popupComponent_ = component; }
    TPoint GetPopupPoint() const { return popupPoint_; }
    TPopupAlignment GetAlignment() const { return alignment_; }
    void SetAlignment(TPopupAlignment value) { alignment_ = value; }

    TNotifyEvent OnPopup;

protected:
    virtual void DoPopup(TObject* sender);

private:
    friend class TControl;
    bool autoPopup_ = true;
    TComponent* popupComponent_ = nullptr;
    TPoint popupPoint_;
    TPopupAlignment alignment_ = paLeft;
    std::vector<TControl*> clients_; // controls whose PopupMenu this is
};

// ---------------------------------------------------------------------------
// The application's hint line

// Where a hovered menu item's hint goes (the application object connects
// its Hint); an empty text when the menu closes. Answers the previous sink.
using TMenuHintSink = std::function<void(const AnsiString& hint)>;
TMenuHintSink SetMenuHintSink(TMenuHintSink sink);

// The form's step for a short cut after its OnShortCut: its main menu's
// items, then its action lists; true only when an item or action ran.
bool MenuAndActionShortCut(TCustomForm* form, TWMKey& message);
