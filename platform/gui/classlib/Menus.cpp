// Menu items and menus: the item tree, commands, short cuts, pop-up menus,
// the form's main menu and the control's pop-up menu; the queue's part in
// running a chosen item and showing a hovered item's hint.

#include "ActnList.h"
#include "Forms.h"
#include "ImgList.h"
#include "LayerInternal.h"
#include "MenuService.h"
#include "Menus_p.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

constexpr UINT kMenuSelect = 0x011F; // WM_MENUSELECT

// Live items and menus by number. Posted messages and code that calls handlers keep a command
// number instead of a pointer and look it up here afterwards, because a handler may free the item
// meanwhile; a number that no longer resolves means the item is gone.
struct Registry {
    std::unordered_map<WORD, TMenuItem*> commands;
    WORD nextCommand = 1;
    std::unordered_map<HMENU, TMenu*> menus;
    uintptr_t nextMenu = 0x4D000;
};

// Built at the first call, so a menu constructed during static initialisation already finds its
// registry.
Registry& R() {
    static Registry r;
    return r;
}

// Zero stands for "no command" and is skipped, also after the WORD counter wraps from 65535 to 0.
// A freed number is not handed out again until the counter comes round, so a message still queued
// for a dead item finds nothing rather than a newer item.
WORD NewCommand(TMenuItem* item) {
    Registry& r = R();
    // With at most 65533 commands in use here and 65535 nonzero values, the search below has a
    // free number to end on.
    if (r.commands.size() >= 0xFFFE) {
        throw EMenuError("Too many menu items");
    }
    while (r.nextCommand == 0 || r.commands.count(r.nextCommand) != 0) {
        ++r.nextCommand;
    }
    const WORD command = r.nextCommand++;
    r.commands[command] = item;
    return command;
}

TMenuHintSink& HintSink() {
    static TMenuHintSink sink;
    return sink;
}

// The window the menus post to: a chosen item's WM_COMMAND and a hovered
// item's WM_MENUSELECT run from the queue, inside the dispatch barrier.
class MenuWindow {
public:
    // The window is made on first use, and made again if the old one has been destroyed, so
    // callers ask for the handle at each post rather than keep it.
    HWND Handle() {
        if (hwnd_ == nullptr || !IsWindow(hwnd_)) {
            hwnd_ = AllocateHWnd(TWndMethod(this, &MenuWindow::WndProc));
        }
        return hwnd_;
    }

    void WndProc(TMessage& m) {
        switch (m.Msg) {
        case WM_COMMAND: {
            const WORD command = LOWORD(m.WParam);
            // The number is captured and resolved only when the message runs. An item freed
            // between the choice and this point is skipped.
            winlayer::Barrier([command] {
                if (TMenuItem* item = menus_internal::ItemOfCommand(command)) {
                    item->Click();
                }
            });
            return;
        }
        case kMenuSelect: {
            const WORD command = LOWORD(m.WParam);
            winlayer::Barrier([command] {
                TMenuItem* item = command != 0 ? menus_internal::ItemOfCommand(command) : nullptr;
                if (HintSink()) {
                    // Calls a copy, so a sink that installs another one through SetMenuHintSink
                    // does not destroy the function it is running in.
                    TMenuHintSink sink = HintSink();
                    sink(item != nullptr ? item->GetHint() : AnsiString());
                }
            });
            return;
        }
        default:
            m.Result = DefWindowProcA(hwnd_, m.Msg, m.WParam, m.LParam);
            return;
        }
    }

private:
    HWND hwnd_ = nullptr;
};

MenuWindow& TheMenuWindow() {
    static MenuWindow w;
    return w;
}

// Depth first, with an item tested before its own sub-items, so the earliest match in display
// order wins. Handles are not matched: fkHandle walks the tree and ends with null.
TMenuItem* FindIn(TMenuItem* parent, int value, TFindItemKind kind) {
    for (int i = 0; i < parent->GetCount(); ++i) {
        TMenuItem* item = parent->Items(i);
        switch (kind) {
        case fkCommand:
            if (item->GetCommand() == value) {
                return item;
            }
            break;
        case fkShortCut:
            // Items without a short cut hold scNone, so a search for 0 must not stop at the first
            // of them.
            if (item->GetShortCut() != scNone && item->GetShortCut() == value) {
                return item;
            }
            break;
        case fkHandle:
            break;
        }
        if (TMenuItem* found = FindIn(item, value, kind)) {
            return found;
        }
    }
    return nullptr;
}

// An event a link may copy: one that can later be told apart.
bool Comparable(const TNotifyEvent& e) {
    // An empty event counts as comparable, so a full copy from an action without OnExecute clears
    // OnClick too. A lambda stored directly matches neither target type and is left uncopied; the
    // click then reaches it through the action link.
    return !e || e.target<TClosure<TObject*>>() != nullptr ||
           e.target<void (*)(TObject*)>() != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The shared internals

namespace menus_internal {

TMenuItem* ItemOfCommand(WORD command) {
    auto it = R().commands.find(command);
    return it != R().commands.end() ? it->second : nullptr;
}

TMenu* MenuOfHandle(HMENU menu) {
    auto it = R().menus.find(menu);
    return it != R().menus.end() ? it->second : nullptr;
}

// Prepares a list for display: the parent's OnClick first, as it may rebuild the items, then the
// update of the actions of the items now there. A menu's root has no parent and is not clicked;
// TPopupMenu::Popup has run OnPopup for it instead.
void Opening(TMenuItem* parent) {
    if (parent == nullptr) {
        return;
    }
    // Read before the click, since the handler may free the parent and the pointer could not be
    // used to ask afterwards.
    const WORD command = parent->GetCommand();
    if (parent->GetParent() != nullptr) {
        parent->Click();
        parent = ItemOfCommand(command);
        if (parent == nullptr) {
            return; // the handler freed its own item
        }
    }
    // Handlers may change the list; each item is looked up again.
    std::vector<WORD> commands;
    for (int i = 0; i < parent->GetCount(); ++i) {
        commands.push_back(parent->Items(i)->GetCommand());
    }
    for (WORD c : commands) {
        if (TMenuItem* item = ItemOfCommand(c)) {
            item->InitiateAction();
        }
    }
}

// Only queues the choice; MenuWindow::WndProc runs it later. Null, a menu closed without a choice,
// posts nothing.
void PostCommand(TMenuItem* item) {
    if (item != nullptr) {
        PostMessageA(TheMenuWindow().Handle(), WM_COMMAND, item->GetCommand(), 0);
    }
}

void PostHint(TMenuItem* item) {
    // The same item hovered again changes nothing.
    static WORD last = 0;
    // Zero for no item, which the test below lets through. Hovering A, A, nothing, A therefore
    // posts three messages: A, the clearing one and A again.
    const WORD command = item != nullptr ? item->GetCommand() : 0;
    if (command != 0 && command == last) {
        return;
    }
    last = command;
    // With no item the high word is 0xFFFF and LParam is 0, the form in which WM_MENUSELECT
    // reports a closed menu. WndProc reads just the low word, where 0 yields an empty hint.
    PostMessageA(TheMenuWindow().Handle(), kMenuSelect,
                 item != nullptr ? MAKEWPARAM(item->GetCommand(), 0) : MAKEWPARAM(0, 0xFFFF), 0);
}

// Drops a mark and keeps the character after it, so "&File" gives "File" and "A && B" gives "A &
// B". A lone "&" at the very end has nothing to mark and stays.
AnsiString StripHotkey(const AnsiString& caption) {
    std::string out;
    const std::string& s = caption.std_str();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
        }
        out += s[i];
    }
    return AnsiString(out);
}

} // namespace menus_internal

using namespace menus_internal;

TMenuHintSink SetMenuHintSink(TMenuHintSink sink) {
    TMenuHintSink previous = std::move(HintSink());
    HintSink() = std::move(sink);
    return previous;
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {
    command_ = NewCommand(this);
}

TMenuItem::~TMenuItem() {
    // Leaves the parent's list first, so the parent does not keep a pointer to a dying item. A
    // parent's Clear and destructor loops depend on this step to shorten their lists.
    if (parent_ != nullptr) {
        parent_->Remove(this);
    }
    while (!items_.empty()) {
        delete items_.back();
    }
    SetAction(nullptr);
    ItemGone(this);
    // Comes last, so the command still resolves while the sub-items and the action link are taken
    // down.
    R().commands.erase(command_);
}

void TMenuItem::Changed(bool structure) {
    ItemChanged(this, structure);
}

void TMenuItem::SetCaption(const AnsiString& caption) {
    if (caption != caption_) {
        caption_ = caption;
        Changed(false);
    }
}

void TMenuItem::SetChecked(bool checked) {
    if (checked == checked_) {
        return;
    }
    // Stored before the siblings are cleared. They get SetChecked(false), which does not call
    // TurnSiblingsOff, so the calls cannot bounce back and forth.
    checked_ = checked;
    if (checked && radioItem_) {
        TurnSiblingsOff();
    }
    Changed(false);
}

// Keeps at most one checked radio item per group among siblings. Called wherever an item can
// become a checked member of a group: on checking, on becoming a radio item, on a change of group
// and on insertion.
void TMenuItem::TurnSiblingsOff() {
    if (parent_ == nullptr) {
        return;
    }
    for (TMenuItem* sibling : parent_->items_) {
        if (sibling != this && sibling->radioItem_ && sibling->groupIndex_ == groupIndex_) {
            sibling->SetChecked(false);
        }
    }
}

void TMenuItem::SetRadioItem(bool value) {
    if (value != radioItem_) {
        radioItem_ = value;
        if (checked_ && radioItem_) {
            TurnSiblingsOff();
        }
        Changed(false);
    }
}

void TMenuItem::SetGroupIndex(BYTE value) {
    if (value != groupIndex_) {
        groupIndex_ = value;
        if (checked_ && radioItem_) {
            TurnSiblingsOff();
        }
        Changed(false);
    }
}

void TMenuItem::SetEnabled(bool enabled) {
    if (enabled != enabled_) {
        enabled_ = enabled;
        Changed(false);
    }
}

void TMenuItem::SetVisible(bool visible) {
    if (visible != visible_) {
        visible_ = visible;
        Changed(false);
        if (parent_ != nullptr) {
            parent_->Changed(true); // the parent's list shows one item more or less
        }
    }
}

void TMenuItem::SetDefault(bool value) {
    if (value != default_) {
        default_ = value;
        Changed(false);
    }
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    if (shortCut != shortCut_) {
        shortCut_ = shortCut;
        Changed(false);
    }
}

void TMenuItem::SetImageIndex(int index) {
    if (index != imageIndex_) {
        imageIndex_ = index;
        Changed(false);
    }
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw EMenuError("Menu index out of range");
    }
    return items_[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    const auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// The tests come before the first change, so a throw leaves both trees as they were. A null item
// is ignored; an index equal to the count appends.
void TMenuItem::Insert(int index, TMenuItem* item) {
    if (item == nullptr) {
        return;
    }
    // A menu's root has no parent but does have menu_ set, so it is refused here as well.
    if (item->parent_ != nullptr || item->menu_ != nullptr) {
        throw EMenuError("Menu inserted twice");
    }
    if (index < 0 || index > GetCount()) {
        throw EMenuError("Menu index out of range");
    }
    // Refuses the item itself and its ancestors. With X holding Y, inserting X into Y would close
    // a ring, and walks up the parents, as in GetParentMenu, would not end.
    for (const TMenuItem* p = this; p != nullptr; p = p->parent_) {
        if (p == item) {
            throw EMenuError("Menu inserted twice");
        }
    }
    items_.insert(items_.begin() + index, item);
    item->parent_ = this;
    if (item->checked_ && item->radioItem_) {
        item->TurnSiblingsOff();
    }
    Changed(true);
}

void TMenuItem::Add(TMenuItem* item) {
    Insert(GetCount(), item);
}

// Items throws on a bad index before the list is touched. The item stays alive with no parent, so
// the caller may insert it elsewhere or must free it.
void TMenuItem::Delete(int index) {
    TMenuItem* item = Items(index);
    items_.erase(items_.begin() + index);
    item->parent_ = nullptr;
    ItemGone(item);
    Changed(true);
}

void TMenuItem::Remove(TMenuItem* item) {
    const int index = IndexOf(item);
    if (index < 0) {
        throw EMenuError("Menu item not found");
    }
    Delete(index);
}

void TMenuItem::Clear() {
    while (!items_.empty()) {
        // No pop_back here: the item's destructor takes it out of items_ through Remove, and that
        // ends the loop.
        delete items_.back();
    }
}

int TMenuItem::GetMenuIndex() const {
    return parent_ != nullptr ? parent_->IndexOf(this) : -1;
}

void TMenuItem::SetMenuIndex(int index) {
    if (parent_ == nullptr) {
        return;
    }
    TMenuItem* parent = parent_;
    const int count = parent->GetCount();
    // The index is the final position and is clamped rather than refused. In A, B, C, D, moving A
    // to 2 gives B, C, A, D; moving it to 9 puts it last.
    index = std::clamp(index, 0, count - 1);
    if (index == GetMenuIndex()) {
        return;
    }
    parent->items_.erase(parent->items_.begin() + GetMenuIndex());
    parent->items_.insert(parent->items_.begin() + index, this);
    parent->Changed(true);
}

// Only a root carries menu_, so the search climbs to the top. An item in a tree that belongs to no
// menu gets null.
TMenu* TMenuItem::GetParentMenu() const {
    const TMenuItem* root = this;
    while (root->parent_ != nullptr) {
        root = root->parent_;
    }
    return root->menu_;
}

TBasicAction* TMenuItem::GetAction() const {
    return actionLink_ != nullptr ? actionLink_->GetAction() : nullptr;
}

void TMenuItem::SetAction(TBasicAction* action) {
    if (SetActionLink(actionLink_, this, action)) {
        ActionChange(action, false);
    }
}

// Copies the action's properties to the item. With checkDefaults, a property is taken only while
// it still has its initial value: an empty caption is filled, while "Open..." stays; an enabled
// item may be disabled, but a disabled one stays so. A sender that is not a TCustomAction, null
// included, changes nothing.
void TMenuItem::ActionChange(TObject* sender, bool checkDefaults) {
    auto* action = dynamic_cast<TCustomAction*>(sender);
    if (action == nullptr) {
        return;
    }
    if (!checkDefaults || caption_.IsEmpty()) {
        SetCaption(action->GetCaption());
    }
    if (!checkDefaults || !checked_) {
        SetChecked(action->GetChecked());
    }
    if (!checkDefaults || enabled_) {
        SetEnabled(action->GetEnabled());
    }
    if (!checkDefaults || helpContext_ == 0) {
        helpContext_ = action->GetHelpContext();
    }
    if (!checkDefaults || hint_.IsEmpty()) {
        hint_ = action->GetHint();
    }
    // The group matters to radio items only, so other items keep their own number.
    if (radioItem_ && (!checkDefaults || groupIndex_ == 0)) {
        SetGroupIndex(static_cast<BYTE>(action->GetGroupIndex()));
    }
    if (!checkDefaults || imageIndex_ == -1) {
        SetImageIndex(action->GetImageIndex());
    }
    if (!checkDefaults || shortCut_ == scNone) {
        SetShortCut(action->GetShortCut());
    }
    if (!checkDefaults || visible_) {
        SetVisible(action->GetVisible());
    }
    // Only a handler that can be recognised later is copied: a click then
    // still tells the action's own handler from another one.
    if ((!checkDefaults || !OnClick) && Comparable(action->OnExecute)) {
        OnClick = action->OnExecute;
    }
}

void TMenuItem::InitiateAction() {
    if (actionLink_ != nullptr) {
        actionLink_->Update();
    }
}

void TMenuItem::Click() {
    DoClick();
}

// The result says whether something ran, which IsShortCut passes on so that an unhandled key can
// go further. A disabled item stops before its check mark toggles.
bool TMenuItem::DoClick() {
    if (!enabled_) {
        return false;
    }
    // With an action link the check mark is left to the action, whose state ActionChange copies.
    if (autoCheck_ && actionLink_ == nullptr) {
        SetChecked(!checked_);
    }
    TBasicAction* action = GetAction();
    // OnClick runs directly only if it differs from the action's OnExecute. When they are the same
    // the link executes the action instead, so the handler is not called on both paths.
    if (OnClick && (action == nullptr || !SameEvent(OnClick, action->OnExecute))) {
        TNotifyEvent handler = OnClick; // the handler may free the item
        handler(this);
        return true;
    }
    if (actionLink_ != nullptr) {
        return actionLink_->Execute(this);
    }
    return false;
}

// ---------------------------------------------------------------------------
// Menus

TMenu::TMenu(TComponent* owner)
    : TComponent(owner), items_(new TMenuItem(nullptr)),
      imageLink_(std::make_unique<TChangeLink>()) {
    // Marks the root, which is how GetParentMenu gets from an item to its menu. The root has no
    // owner, so the menu's destructor must free it.
    items_->menu_ = this;
    // New pictures show in the bar at once, in the menus when they open.
    imageLink_->OnChange = [this](TObject*) { ItemChanged(items_, true); };
    // A counter value cast to HMENU, serving only as a key for MenuOfHandle; it must not be
    // dereferenced.
    handle_ = reinterpret_cast<HMENU>(R().nextMenu++);
    R().menus[handle_] = this;
}

TMenu::~TMenu() {
    // The handle stops resolving before the items go, so a lookup during the teardown does not
    // reach a half-destroyed menu. The root's menu_ is cleared before its delete for the same
    // reason.
    R().menus.erase(handle_);
    TMenuItem* root = items_;
    root->Clear();
    root->menu_ = nullptr;
    delete root;
}

TCustomImageList* TMenu::GetImages() const {
    return imageLink_->GetSender();
}

void TMenu::SetImages(TCustomImageList* images) {
    if (images == GetImages()) {
        return;
    }
    // The link leaves the old list before joining the new one, so changes to the old pictures no
    // longer refresh this menu.
    if (GetImages() != nullptr) {
        GetImages()->UnRegisterChanges(imageLink_.get());
    }
    if (images != nullptr) {
        images->RegisterChanges(imageLink_.get());
    }
    ItemChanged(items_, true);
}

TMenuItem* TMenu::FindItem(int value, TFindItemKind kind) const {
    return FindIn(items_, value, kind);
}

bool TMenu::IsShortCut(TWMKey& message) {
    const TShortCut shortCut = ShortCutFromMessage(message);
    // The low byte holds the key. Ctrl alone gives 0x4000, whose low byte is 0, and is no short
    // cut yet.
    if ((shortCut & 0xFF) == 0) {
        return false;
    }
    TMenuItem* item = FindItem(shortCut, fkShortCut);
    if (item == nullptr) {
        return false;
    }
    // The action's update may disable or even free the item, so it runs before the click and the
    // item is looked up again. Only the first match is tried; if it is disabled the answer is
    // false.
    const WORD command = item->GetCommand();
    item->InitiateAction();
    item = ItemOfCommand(command);
    return item != nullptr && item->DoClick();
}

bool TMenu::DispatchCommand(WORD command) {
    TMenuItem* item = FindItem(command, fkCommand);
    if (item == nullptr) {
        return false;
    }
    // Found is enough for true: a disabled item does nothing here, yet the command counts as
    // dispatched.
    item->Click();
    return true;
}

TMainMenu::TMainMenu(TComponent* owner) : TMenu(owner) {}

TMainMenu::~TMainMenu() {
    if (form_ != nullptr) {
        form_->SetMenu(nullptr);
    }
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() {
    // Clears the controls' pointers so that none is left with a destroyed menu.
    for (TControl* client : std::vector<TControl*>(clients_)) {
        client->popupMenu_ = nullptr;
    }
}

void TPopupMenu::DoPopup(TObject* sender) {
    if (OnPopup) {
        OnPopup(sender);
    }
}

void TPopupMenu::Popup(int x, int y) {
    // Set before OnPopup runs, so its handler can read the point. The order below matters too:
    // OnPopup may rebuild the items, Opening then updates those now present, and only then does
    // the service show them.
    popupPoint_ = TPoint(x, y);
    DoPopup(this);
    Opening(GetItems());
    TMenuItem* chosen = GetMenuService()->Popup(this, x, y);
    PostCommand(chosen);
}

// ---------------------------------------------------------------------------
// The form's main menu and the control's pop-up menu

void TCustomForm::SetMenu(TMainMenu* menu) {
    if (menu == menu_) {
        return;
    }
    // A menu belongs to one form at a time. The other form lets go first, which also resets
    // menu->form_, so the two pointers agree on both sides.
    if (menu != nullptr && menu->form_ != nullptr) {
        menu->form_->SetMenu(nullptr);
    }
    if (menu_ != nullptr) {
        menu_->form_ = nullptr;
    }
    menu_ = menu;
    if (menu_ != nullptr) {
        menu_->form_ = this;
    }
    if (!ComponentState.Contains(csDestroying) && HandleAllocated()) {
        ::SetMenu(GetWindowHandle(), menu_ != nullptr ? menu_->GetHandle() : nullptr);
    }
}

void TControl::SetPopupMenu(TPopupMenu* menu) {
    if (menu == popupMenu_) {
        return;
    }
    // Keeps clients_ in step with popupMenu_: the control leaves the old menu's list and joins the
    // new one's. The early return above keeps it from being listed twice.
    if (popupMenu_ != nullptr) {
        std::erase(popupMenu_->clients_, this);
    }
    popupMenu_ = menu;
    if (menu != nullptr) {
        menu->clients_.push_back(this);
    }
}

bool TControl::ShowPopupMenu(TMessage& m) {
    TPopupMenu* menu = popupMenu_;
    if (menu == nullptr || !menu->GetAutoPopup() || ComponentState.Contains(csDesigning)) {
        return false;
    }
    // These macros keep the sign, so points left of or above the primary monitor come out
    // negative, as they should.
    TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    if (p.x == -1 && p.y == -1) {
        // From the keyboard: at the control's top-left corner.
        p = ClientToScreen(TPoint(0, 0));
    }
    SendCancelMode(this);
    // Set before Popup, so an OnPopup handler can tell which control the menu was opened for.
    menu->SetPopupComponent(this);
    menu->Popup(p.x, p.y);
    m.Result = 1;
    return true;
}

// ---------------------------------------------------------------------------
// Short cuts of a form

bool MenuAndActionShortCut(TCustomForm* form, TWMKey& message) {
    if (form == nullptr) {
        return false;
    }
    if (TMainMenu* menu = form->GetMenu(); menu != nullptr && menu->IsShortCut(message)) {
        return true;
    }
    // Looks at components the form owns directly. The first list that ran something ends the
    // search, so one key press does not trigger two actions.
    for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* list = dynamic_cast<TCustomActionList*>(form->Components(i))) {
            if (list->IsShortCut(message)) {
                return true;
            }
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// The scripted menu service

namespace {

// A hidden item is left out together with everything below it, as a user could not reach it.
void Captions(TMenuItem* parent, std::vector<AnsiString>& out) {
    for (int i = 0; i < parent->GetCount(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (item->GetVisible()) {
            out.push_back(item->GetCaption());
            Captions(item, out);
        }
    }
}

TMenuItem* FindCaption(TMenuItem* parent, const AnsiString& wanted) {
    for (int i = 0; i < parent->GetCount(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->GetVisible() || item->IsLine()) {
            continue;
        }
        bool hasItems = false;
        for (int k = 0; k < item->GetCount(); ++k) {
            hasItems = hasItems || item->Items(k)->GetVisible();
        }
        // A sub-menu's item only opens it: it is never the choice.
        if (!hasItems &&
            (item->GetCaption() == wanted || StripHotkey(item->GetCaption()) == wanted)) {
            return item;
        }
        if (TMenuItem* found = FindCaption(item, wanted)) {
            return found;
        }
    }
    return nullptr;
}

std::shared_ptr<MenuService>& Installed() {
    static std::shared_ptr<MenuService> service;
    return service;
}

} // namespace

TMenuItem* ScriptedMenu::Popup(TPopupMenu* menu, int x, int y) {
    std::vector<AnsiString> captions;
    // Taken before sub-menus open, so items that a sub-menu's OnClick would add are not recorded,
    // nor found by the search below.
    Captions(menu->GetItems(), captions);
    shown.push_back(captions);
    points.push_back(TPoint(x, y));
    if (picks.empty()) {
        std::string list;
        for (const AnsiString& c : captions) {
            list += (list.empty() ? "" : ", ") + c.std_str();
        }
        std::fprintf(stderr, "unanswered popup menu: %s\n", list.c_str());
        std::fflush(stderr);
        std::abort();
    }
    const AnsiString pick = picks.front();
    // The pick is used up even if no item matches it, so later pop-ups stay in step with the
    // script.
    picks.pop_front();
    if (pick.IsEmpty()) {
        return nullptr;
    }
    TMenuItem* item = FindCaption(menu->GetItems(), pick);
    if (item == nullptr) {
        return nullptr;
    }
    // The way to the item opens each sub-menu on it, as a user's would.
    std::vector<WORD> way;
    // Collects the parents from the outermost inward, without the root, which TPopupMenu::Popup
    // has already opened. For an item under File, Recent this gives File, then Recent.
    for (TMenuItem* p = item->GetParent(); p != nullptr && p->GetParent() != nullptr;
         p = p->GetParent()) {
        way.insert(way.begin(), p->GetCommand());
    }
    const WORD command = item->GetCommand();
    for (WORD c : way) {
        TMenuItem* parent = ItemOfCommand(c);
        // Opening an outer sub-menu may have freed or disabled the next one; the item can then not
        // be reached and nothing is chosen.
        if (parent == nullptr || !parent->GetEnabled()) {
            return nullptr;
        }
        winlayer::Barrier([parent] { Opening(parent); });
    }
    item = ItemOfCommand(command);
    // Checked again because the handlers and updates just run may have changed the item. It is
    // only returned; TPopupMenu::Popup posts its command.
    return item != nullptr && item->GetEnabled() && item->GetVisible() ? item : nullptr;
}

std::shared_ptr<MenuService> GetMenuService() {
    // The toolkit's service is created when none is installed, which also makes a null passed to
    // SetMenuService restore it.
    if (!Installed()) {
        Installed() = std::make_shared<ToolkitMenu>();
    }
    return Installed();
}

std::shared_ptr<MenuService> SetMenuService(std::shared_ptr<MenuService> service) {
    // May be null if no service was installed or asked for yet. Handing that null back later still
    // brings the toolkit's service back.
    std::shared_ptr<MenuService> previous = std::move(Installed());
    Installed() = std::move(service);
    return previous;
}
