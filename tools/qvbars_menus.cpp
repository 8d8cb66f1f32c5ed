// qvbars --form menus: the form "menus" (a main menu, a toolbar with a zoom
// combo, two popup menus) driven by commands read from standard input, one a
// line. For each command it prints "> " and the command, then what it
// caused:
//   clicked CAPTION                an item's OnClick
//   change NAME TEXT               an OnChange (NAME: the item's Name
//                                  without "qb")
//   editing NAME TEXT              the focused editor's text
//   menu NAME L,T WxH top N sel S  per open menu window, root first (NAME:
//                                  the sub-item's caption without "&", the
//                                  popup menu's Name, Toolbars, Quick or
//                                  [system]); or "menus none"
//   drop NAME L,T WxH sel N        an open drop-down list
//   anim NAME slide H1,H2,...      the client heights of an animation's
//                                  frames, when it ended
//   items A,|B,-C                  after "items": the innermost menu's
//                                  visible items ("|" a group start, "-" a
//                                  disabled one)
//   form CAPTION L,T WxH           the customising form, when it opened
//   links BAR A,|B,C               after "links": the bar's links ("|" a
//                                  group start)
//   bar CAPTION ...                after "bars": each bar, as qvbars prints
//                                  it (dsTop row R col C L,T,R,B; dsNone
//                                  L,T,R,B client WxH; hidden)
//   message TEXT                   a message box
//   error TEXT                     a command it cannot run
// Commands: move X,Y; click X,Y; rclick X,Y; press X,Y; release X,Y (screen
// pixels); key NAME; type TEXT; wait MS (the virtual clock); popup NAME X,Y;
// set PROPERTY VALUE (MenusShowRecentItemsFirst 0|1, MenuAnimations
// none|random|unfold|slide); items; png FILE (the 800 x 800 screen, every
// shown top-level window over white); customize on|off; dragitem NAME (an
// item's drag as the customising form's command list starts it; NAME with
// or without "qb"); links BAR; button NAME (clicks that button on the open
// dialog or customising form); clear (empties the focused edit); setbar
// CAPTION PROPERTY VALUE (Visible, Row, OneOnRow, DockedLeft, FloatLeft,
// FloatTop: numbers; DockingStyle dsNone...dsBottom); bars; save ini|reg
// PLACE; load ini|reg PLACE (the layout in an ini file or under a registry
// path); answer BUTTON (OK, Cancel, Yes, No, Abort, Retry, Ignore: the next
// message box's answer, else its default button's). Its items carry the
// categories File, Edit and View; its bars come from the definition its
// form class registers, which a reset reads again. A command that enters a
// modal loop prints its lines when the loop first waits; the next commands
// run inside it. Exit status 0, or 1 when a command failed.

#include "tools/qvbars_forms.h"

#include "bars/Qbbar.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Services.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/Locale.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

void Out(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Caption(const AnsiString& caption) {
    return GetTextOf(caption).std_str();
}

std::string NameOf(TComponent* component) {
    std::string name = component->GetName().std_str();
    return name.rfind("qb", 0) == 0 ? name.substr(2) : name;
}

bool ParsePoint(const std::string& text, POINT& p) {
    int x = 0;
    int y = 0;
    if (std::sscanf(text.c_str(), "%d,%d", &x, &y) != 2) {
        return false;
    }
    p = POINT{x, y};
    return true;
}

std::string RectText(const RECT& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
           std::to_string(r.Right - r.Left) + "x" + std::to_string(r.Bottom - r.Top);
}

// Message boxes print "message TEXT" and take the answer a script gave
// for the next one, else the button Return presses. File, colour and font
// dialogs are refused.
class MessageBoxService : public DialogService {
public:
    int Message(const TMessageRequest& request) override {
        Out("message " + request.Text.std_str());
        if (next != 0) {
            const int result = next;
            next = 0;
            return result;
        }
        if (request.HasDefault) {
            return ButtonResult(request.Default);
        }
        const std::vector<TMsgDlgBtn> order =
            request.Order.empty() ? ButtonRow(request.Buttons) : request.Order;
        for (TMsgDlgBtn b : {mbOK, mbYes}) {
            if (std::find(order.begin(), order.end(), b) != order.end()) {
                return ButtonResult(b);
            }
        }
        return order.empty() ? mrOk : ButtonResult(order.front());
    }
    bool ChooseFiles(TFileRequest&) override { return false; }
    bool ChooseColor(TColor&) override { return false; }
    bool ChooseFont(TFont&) override { return false; }

    int next = 0;
};

const std::shared_ptr<MessageBoxService>& MessageBoxes() {
    static const std::shared_ptr<MessageBoxService> service = std::make_shared<MessageBoxService>();
    return service;
}

void DefineMenusForm(TCustomForm* form, bool withEvents);

class MenusForm;

class MenusWindow : public TForm {
public:
    MenusWindow(TComponent* owner, MenusForm* form);
};

class MenusForm {
public:
    // The form "items" instead of "menus".
    explicit MenusForm(bool items = false) : items_(items) {}

    int Run(const std::vector<std::string>& commands) {
        commands_ = commands;
        qbBarSetMenuAnimationEnded([](TqbBarSubMenuControl* menu, TqbBarMenuAnimations kind,
                                      const std::vector<int>& heights) {
            std::string line =
                "anim " + MenuName(menu) + (kind == maUnfold ? " unfold " : " slide ");
            for (size_t i = 0; i < heights.size(); ++i) {
                line += (i > 0 ? "," : "") + std::to_string(heights[i]);
            }
            Out(line);
        });
        form_.reset(NewForm<MenusWindow>(nullptr, this));
        form_->Show();
        SetActiveWindow(form_->GetHandle());
        LayerTest::Pump();
        while (next_ < commands_.size()) {
            Exec(next_++);
        }
        // Modal loops still open end with their menus.
        qbBarCloseMenus();
        LayerTest::Pump();
        form_.reset();
        qbBarSetMenuAnimationEnded(nullptr);
        return failed_ ? 1 : 0;
    }

    void Populate(TForm* form);

private:
    // ---- Commands ----

    void Exec(size_t index) {
        const std::string& command = commands_[index];
        Out("> " + command);
        current_ = index;
        reported_ = false;
        if (!stepQueued_) {
            stepQueued_ = true;
            LayerTest::OnModalIdle([this] { Step(); });
        }
        if (!Run(command)) {
            failed_ = true;
        }
        if (!reported_ && current_ == index) {
            Report();
        }
    }

    // A modal loop waits: the command that entered it reports, and the next
    // command runs inside the loop. With none left, the menus close.
    void Step() {
        stepQueued_ = false;
        if (!reported_) {
            Report();
        }
        if (next_ < commands_.size()) {
            const bool wasInStep = inStep_;
            inStep_ = true;
            Exec(next_++);
            inStep_ = wasInStep;
            return;
        }
        if (++closing_ > 20) {
            Out("error a modal loop does not end");
            std::fflush(stdout);
            std::_Exit(1);
        }
        stepQueued_ = true;
        LayerTest::OnModalIdle([this] { Step(); });
        qbBarCloseMenus();
        // A loop that waits looks again at its menu when a message comes.
        if (form_ != nullptr && form_->HandleAllocated()) {
            PostMessageA(form_->GetHandle(), WM_NULL, 0, 0);
        }
    }

    // A running menu animation gets a tick per millisecond until it ends.
    // One tick of the virtual clock per frame the animation thread drew: a
    // busy machine must not see the clock run ahead of the thread and skip
    // frames.
    static void FinishAnimations() {
        int seen = 0;
        for (int i = 0; i < 2000 && qbBarMenuAnimationRunning(); ++i) {
            WaitWhilePumping(
                [&] {
                    return !qbBarMenuAnimationRunning() ||
                           (qbBarMenuAnimationFramesDrawn() > seen &&
                            qbBarMenuAnimationWaitsForTick());
                },
                20000);
            seen = qbBarMenuAnimationFramesDrawn();
            LayerTest::Advance(1);
        }
    }

    void Report() {
        reported_ = true;
        FinishAnimations();
        TqbBarCustomizingForm* customizing = qbBarCustomizingForm();
        if (customizing != nullptr && customizing != customizingShown_ &&
            customizing->HandleAllocated()) {
            RECT r{};
            ::GetWindowRect(customizing->GetHandle(), &r);
            Out("form " + customizing->GetCaption().std_str() + " " + RectText(r));
        }
        customizingShown_ = customizing;
        for (int i = 0; i < owner_->ComponentCount(); ++i) {
            auto* item = dynamic_cast<TqbBarWindowItem*>(owner_->Components(i));
            if (item != nullptr && item->GetFocusedItemLink() != nullptr) {
                Out("editing " + NameOf(item) + " " + item->GetCurText().std_str());
            }
        }
        if (!itemsLine_.empty()) {
            Out(itemsLine_);
            itemsLine_.clear();
        }
        const std::vector<std::string> menus = MenuLines();
        if (menus.empty()) {
            Out("menus none");
        }
        for (const std::string& line : menus) {
            Out(line);
        }
        if (items_) {
            ReportItemsDrops(owner_);
            return;
        }
        for (int i = 0; i < owner_->ComponentCount(); ++i) {
            auto* combo = dynamic_cast<TqbBarCustomCombo*>(owner_->Components(i));
            TqbBarDropDownListBox* list = combo != nullptr ? combo->GetListBox() : nullptr;
            if (list == nullptr || !combo->GetDroppedDown() || !list->HandleAllocated()) {
                continue;
            }
            RECT r{};
            ::GetWindowRect(list->GetHandle(), &r);
            Out("drop " + NameOf(combo) + " " + RectText(r) + " sel " +
                std::to_string(list->GetItemIndex()));
        }
    }

    // While customising, a press may start a loop of the library that reads
    // the mouse itself (the drag's detection, then the item's drag), as does
    // "dragitem": inside such a loop the input is posted for it to read, with
    // the left button held on moves; pumping here would hand it to the
    // windows instead.
    bool LoopReadsMouse() const {
        return manager_ != nullptr && !items_ &&
               (manager_->GetDragging() || (manager_->GetIsCustomizing() && buttonHeld_));
    }

    void Mouse(RawMouseKind kind, POINT p, int button) {
        const bool loopReads = LoopReadsMouse();
        if (kind == RawMouseKind::Move && loopReads) {
            button = 1;
        }
        RawMouseInput(kind, p, button);
        if (button == 1 && kind != RawMouseKind::Move) {
            buttonHeld_ = kind == RawMouseKind::Press;
        }
        if (!(loopReads && inStep_)) {
            LayerTest::Pump();
        }
    }

    bool Run(const std::string& command) {
        const size_t space = command.find(' ');
        const std::string verb = command.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
        POINT p{};
        if (verb == "move" && ParsePoint(rest, p)) {
            Mouse(RawMouseKind::Move, p, 0);
        } else if ((verb == "click" || verb == "rclick") && ParsePoint(rest, p)) {
            const int button = verb == "click" ? 1 : 2;
            Mouse(RawMouseKind::Move, p, 0);
            Mouse(RawMouseKind::Press, p, button);
            Mouse(RawMouseKind::Release, p, button);
        } else if (verb == "press" && ParsePoint(rest, p)) {
            Mouse(RawMouseKind::Move, p, 0);
            Mouse(RawMouseKind::Press, p, 1);
        } else if (verb == "release" && ParsePoint(rest, p)) {
            Mouse(RawMouseKind::Move, p, 0);
            Mouse(RawMouseKind::Release, p, 1);
        } else if (verb == "key") {
            return Key(rest);
        } else if (verb == "type") {
            for (char c : rest) {
                const char16_t text[2] = {static_cast<char16_t>(static_cast<unsigned char>(c)), 0};
                // Letters, digits and the space have keys of their own; any
                // other character comes as text alone.
                UINT vk = 0;
                if (c >= 'a' && c <= 'z') {
                    vk = static_cast<UINT>(c - 'a' + 'A');
                } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') {
                    vk = static_cast<UINT>(c);
                }
                RawKeyInput(true, vk, 0, false, text);
                RawKeyInput(false, vk, 0, false, u"");
                LayerTest::Pump();
            }
        } else if (verb == "wait") {
            LayerTest::Advance(static_cast<uint32_t>(std::max(0, std::atoi(rest.c_str()))));
        } else if (verb == "popup") {
            const size_t at = rest.find(' ');
            TqbBarPopupMenu* popup = nullptr;
            if (at != std::string::npos) {
                popup = dynamic_cast<TqbBarPopupMenu*>(
                    owner_->FindComponent(rest.substr(0, at).c_str()));
            }
            if (popup == nullptr || !ParsePoint(rest.substr(at + 1), p)) {
                Out("error no popup menu " + rest);
                return false;
            }
            popup->Popup(p.x, p.y);
            LayerTest::Pump();
        } else if (verb == "set") {
            return Set(rest);
        } else if (verb == "items") {
            itemsLine_ = ItemsLine();
        } else if (verb == "png") {
            return Png(rest);
        } else if (const int done = items_ ? -1 : RunCustomizingCommand(verb, rest); done >= 0) {
            return done == 1;
        } else if (const int done = items_ ? RunItemsCommand(owner_, manager_, verb, rest) : -1;
                   done >= 0) {
            return done == 1;
        } else {
            Out("error unknown command " + command);
            return false;
        }
        return true;
    }

    bool Key(const std::string& name) {
        static const std::map<std::string, UINT> keys = {
            {"Down", VK_DOWN},     {"Up", VK_UP},        {"Left", VK_LEFT},     {"Right", VK_RIGHT},
            {"Return", VK_RETURN}, {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},
            {"Home", VK_HOME},     {"End", VK_END},      {"Alt", VK_MENU},      {"F4", 0x73},
            {"F10", VK_F10},       {"Space", VK_SPACE},  {"Delete", VK_DELETE}, {"Back", VK_BACK},
            {"Apps", VK_APPS},     {"Prior", VK_PRIOR},  {"Next", VK_NEXT}};
        std::vector<UINT> sequence;
        std::string rest = name;
        // Modifiers first: "Ctrl+Down", "Shift+F10", "Alt+F".
        for (const auto& [prefix, vk] : std::vector<std::pair<std::string, UINT>>{
                 {"Ctrl+", VK_CONTROL}, {"Shift+", VK_SHIFT}, {"Alt+", VK_MENU}}) {
            if (rest.rfind(prefix, 0) == 0) {
                sequence.push_back(vk);
                rest = rest.substr(prefix.size());
            }
        }
        if (auto it = keys.find(rest); it != keys.end()) {
            sequence.push_back(it->second);
        } else if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
            sequence.push_back(
                static_cast<UINT>(std::toupper(static_cast<unsigned char>(rest[0]))));
        } else {
            Out("error unknown key " + name);
            return false;
        }
        for (UINT vk : sequence) {
            RawKeyInput(true, vk);
            LayerTest::Pump();
        }
        for (auto vk = sequence.rbegin(); vk != sequence.rend(); ++vk) {
            RawKeyInput(false, *vk);
            LayerTest::Pump();
        }
        return true;
    }

    bool Set(const std::string& text) {
        const size_t space = text.find(' ');
        const std::string property = text.substr(0, space);
        const std::string value = space == std::string::npos ? "" : text.substr(space + 1);
        if (property == "MenusShowRecentItemsFirst") {
            manager_->SetMenusShowRecentItemsFirst(value == "1" || value == "true");
            return true;
        }
        if (property == "MenuAnimations") {
            static const std::map<std::string, TqbBarMenuAnimations> kinds = {
                {"none", maNone}, {"random", maRandom}, {"unfold", maUnfold}, {"slide", maSlide}};
            if (auto it = kinds.find(value); it != kinds.end()) {
                manager_->SetMenuAnimations(it->second);
                return true;
            }
        }
        Out("error unknown setting " + text);
        return false;
    }

    // ---- Customising, layouts and reset ----

    // 1 when the command ran, 0 when it failed (its error printed), -1 when
    // it is none of these.
    int RunCustomizingCommand(const std::string& verb, const std::string& rest) {
        if (verb == "customize" && (rest == "on" || rest == "off")) {
            manager_->Customizing(rest == "on");
            LayerTest::Pump();
        } else if (verb == "dragitem") {
            TqbBarItem* item = ItemNamed(rest);
            if (item == nullptr) {
                Out("error no item " + rest);
                return 0;
            }
            // As the commands list starts it: the drag loop waits for the
            // mouse, and the next commands run inside it.
            manager_->DragAndDrop(item, nullptr);
        } else if (verb == "links") {
            TqbBar* bar = manager_->BarByCaption(rest.c_str());
            if (bar == nullptr) {
                Out("error no bar " + rest);
                return 0;
            }
            Out("links " + rest + " " + LinksText(bar->GetItemLinks()));
        } else if (verb == "button") {
            return ClickButton(rest) ? 1 : 0;
        } else if (verb == "clear") {
            auto* edit = dynamic_cast<TCustomEdit*>(TWinControl::FindControl(GetFocus()));
            if (edit == nullptr) {
                Out("error no focused edit");
                return 0;
            }
            edit->SetText("");
            LayerTest::Pump();
        } else if (verb == "setbar") {
            return SetBar(rest) ? 1 : 0;
        } else if (verb == "bars") {
            for (int i = 0; i < manager_->GetBars()->GetCount(); ++i) {
                Out(BarLine(manager_->GetBars()->GetItem(i)));
            }
        } else if (verb == "save" || verb == "load") {
            return Layout(verb == "save", rest) ? 1 : 0;
        } else if (verb == "answer") {
            return Answer(rest) ? 1 : 0;
        } else {
            return -1;
        }
        return 1;
    }

    // An item by its name, with or without "qb".
    TqbBarItem* ItemNamed(const std::string& name) const {
        if (auto* item = dynamic_cast<TqbBarItem*>(owner_->FindComponent(("qb" + name).c_str()))) {
            return item;
        }
        return dynamic_cast<TqbBarItem*>(owner_->FindComponent(name.c_str()));
    }

    // The links' captions, "|" before a group start.
    static std::string LinksText(TqbBarItemLinks* links) {
        std::string text;
        for (int i = 0; i < links->GetCount(); ++i) {
            TqbBarItemLink* link = links->GetItem(i);
            text += (i > 0 ? "," : "") + std::string(link->GetBeginGroup() ? "|" : "") +
                    Caption(link->GetCaption());
        }
        return text;
    }

    // Clicks the button of that name on the topmost shown form that has
    // one: an open dialog before the customising form.
    static bool ClickButton(const std::string& name) {
        std::vector<HWND> windows;
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        for (HWND hwnd : windows) {
            auto* form = dynamic_cast<TCustomForm*>(TWinControl::FindControl(hwnd));
            if (form == nullptr || !IsWindowVisible(hwnd)) {
                continue;
            }
            auto* control = dynamic_cast<TControl*>(form->FindComponent(name.c_str()));
            if (control == nullptr) {
                continue;
            }
            if (!control->GetEnabled() || !control->GetVisible()) {
                Out("error button " + name + " is disabled");
                return false;
            }
            control->Click();
            LayerTest::Pump();
            return true;
        }
        Out("error no button " + name);
        return false;
    }

    // setbar CAPTION PROPERTY VALUE: the caption may hold blanks.
    bool SetBar(const std::string& text) {
        const size_t valueAt = text.rfind(' ');
        const size_t propertyAt = valueAt == std::string::npos || valueAt == 0
                                      ? std::string::npos
                                      : text.rfind(' ', valueAt - 1);
        TqbBar* bar = propertyAt == std::string::npos
                          ? nullptr
                          : manager_->BarByCaption(text.substr(0, propertyAt).c_str());
        if (bar == nullptr) {
            Out("error no bar in " + text);
            return false;
        }
        const std::string property = text.substr(propertyAt + 1, valueAt - propertyAt - 1);
        const std::string value = text.substr(valueAt + 1);
        const int number = std::atoi(value.c_str());
        static const std::map<std::string, TqbBarDockingStyle> styles = {{"dsNone", dsNone},
                                                                         {"dsLeft", dsLeft},
                                                                         {"dsTop", dsTop},
                                                                         {"dsRight", dsRight},
                                                                         {"dsBottom", dsBottom}};
        if (property == "Visible") {
            bar->SetVisible(number != 0);
        } else if (property == "Row") {
            bar->SetRow(number);
        } else if (property == "OneOnRow") {
            bar->SetOneOnRow(number != 0);
        } else if (property == "DockedLeft") {
            bar->SetDockedLeft(number);
        } else if (property == "FloatLeft") {
            bar->SetFloatLeft(number);
        } else if (property == "FloatTop") {
            bar->SetFloatTop(number);
        } else if (auto it = styles.find(value); property == "DockingStyle" && it != styles.end()) {
            bar->SetDockingStyle(it->second);
        } else {
            Out("error unknown bar setting " + property + " " + value);
            return false;
        }
        LayerTest::Pump();
        return true;
    }

    // save|load ini|reg PLACE
    bool Layout(bool save, const std::string& text) {
        const size_t space = text.find(' ');
        const std::string kind = text.substr(0, space);
        const AnsiString place = space == std::string::npos ? "" : text.substr(space + 1).c_str();
        if (place.IsEmpty() || (kind != "ini" && kind != "reg")) {
            Out("error save or load needs ini or reg and a place");
            return false;
        }
        if (kind == "ini") {
            save ? manager_->SaveToIniFile(place) : manager_->LoadFromIniFile(place);
        } else {
            save ? manager_->SaveToRegistry(place) : manager_->LoadFromRegistry(place);
        }
        LayerTest::Pump();
        return true;
    }

    static bool Answer(const std::string& button) {
        static const std::map<std::string, int> results = {
            {"OK", mrOk},       {"Cancel", mrCancel}, {"Yes", mrYes},      {"No", mrNo},
            {"Abort", mrAbort}, {"Retry", mrRetry},   {"Ignore", mrIgnore}};
        auto it = results.find(button);
        if (it == results.end()) {
            Out("error unknown button " + button);
            return false;
        }
        MessageBoxes()->next = it->second;
        return true;
    }

    // ---- What shows ----

    static std::string MenuName(TCustomqbBarControl* window) {
        if (dynamic_cast<TqbBarQuickControl*>(window) != nullptr) {
            return "Quick";
        }
        if (dynamic_cast<TqbBarToolbarsPopup*>(window) != nullptr) {
            return "Toolbars";
        }
        TqbBarItemLinks* links = window->GetItemLinks();
        TPersistent* owner = links != nullptr ? links->GetOwner() : nullptr;
        if (auto* popup = dynamic_cast<TqbBarPopupMenu*>(owner)) {
            return popup->GetName().std_str();
        }
        if (auto* item = dynamic_cast<TqbBarItem*>(owner)) {
            if (item->ClassName() == "TSystemMenuSubItem") {
                return "[system]";
            }
            return Caption(item->GetCaption());
        }
        if (auto* menu = dynamic_cast<TqbBarSubMenuControl*>(window)) {
            if (TqbBarItemControl* opener = menu->GetOpenerControl()) {
                if (opener->GetItem() != nullptr) {
                    return Caption(opener->GetItem()->GetCaption());
                }
            }
        }
        return "?";
    }

    static std::string MenuLine(TCustomqbBarControl* window) {
        RECT r{};
        ::GetWindowRect(window->GetHandle(), &r);
        const auto* menu = dynamic_cast<TqbBarSubMenuControl*>(window);
        const int top = menu != nullptr ? menu->GetTopIndex() : 0;
        std::string selected = "-";
        if (TqbBarItemControl* control = window->GetSelectedItem()) {
            selected = Caption(control->GetCaption());
        }
        return "menu " + MenuName(window) + " " + RectText(r) + " top " + std::to_string(top) +
               " sel " + selected;
    }

    static bool Shown(TCustomqbBarControl* window) {
        return window != nullptr && window->HandleAllocated() &&
               IsWindowVisible(window->GetHandle());
    }

    // The open menu windows from the root down: the quick-customisation
    // window first, then the active chain's menus.
    std::vector<TCustomqbBarControl*> OpenMenus() const {
        std::vector<TCustomqbBarControl*> chain;
        if (TqbBarQuickControl* quick = qbBarQuickControl(); Shown(quick)) {
            chain.push_back(quick);
        }
        TCustomqbBarControl* head = ActiveBarControl();
        std::vector<TCustomqbBarControl*> up;
        for (TCustomqbBarControl* w = head; w != nullptr && IsBarControlAlive(w);
             w = w->GetParentBar()) {
            up.push_back(w);
            if (up.size() > 50) {
                break;
            }
        }
        // The head may have open children below it (a sub-menu opened by
        // the mouse while the parent keeps the keyboard).
        std::vector<TCustomqbBarControl*> down;
        for (TCustomqbBarControl* w = head != nullptr ? head->GetChildBar() : nullptr;
             w != nullptr && IsBarControlAlive(w); w = w->GetChildBar()) {
            down.push_back(w);
            if (down.size() > 50) {
                break;
            }
        }
        for (auto it = up.rbegin(); it != up.rend(); ++it) {
            if ((*it)->IsMenuWindow() && Shown(*it)) {
                chain.push_back(*it);
            }
        }
        for (TCustomqbBarControl* w : down) {
            if (w->IsMenuWindow() && Shown(w)) {
                chain.push_back(w);
            }
        }
        return chain;
    }

    std::vector<std::string> MenuLines() const {
        std::vector<std::string> lines;
        for (TCustomqbBarControl* window : OpenMenus()) {
            lines.push_back(MenuLine(window));
        }
        return lines;
    }

    std::string ItemsLine() const {
        const std::vector<TCustomqbBarControl*> menus = OpenMenus();
        if (menus.empty()) {
            return "items none";
        }
        TqbBarItemLinks* links = menus.back()->GetItemLinks();
        std::string line;
        for (int i = 0; links != nullptr && i < links->GetVisibleItemCount(); ++i) {
            TqbBarItemLink* link = links->GetVisibleItem(i);
            TqbBarItemControl* control = link->GetControl();
            if (control == nullptr) {
                continue;
            }
            std::string entry;
            if (link->GetBeginGroup()) {
                entry += "|";
            }
            if (!control->GetEnabled()) {
                entry += "-";
            }
            entry += Caption(control->GetCaption());
            line += (line.empty() ? "" : ",") + entry;
        }
        return "items " + line;
    }

    static void Paste(CapturedImage& screen, const CapturedImage& image, int left, int top) {
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const int sx = left + x;
                const int sy = top + y;
                if (sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height) {
                    screen.rgb[static_cast<size_t>(sy * screen.width + sx)] =
                        image.rgb[static_cast<size_t>(y * image.width + x)];
                }
            }
        }
    }

    // The screen: every shown top-level window, bottom first, over white.
    bool Png(const std::string& file) {
        constexpr int kSize = 800;
        CapturedImage screen;
        screen.width = kSize;
        screen.height = kSize;
        screen.rgb.assign(static_cast<size_t>(kSize * kSize), 0xFFFFFF);
        std::vector<HWND> windows;
        EnumWindows(
            [](HWND hwnd, LPARAM param) -> BOOL {
                reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&windows));
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (!IsWindowVisible(*it)) {
                continue;
            }
            RECT r{};
            ::GetWindowRect(*it, &r);
            Paste(screen, LayerTest::CaptureFrame(*it), r.Left, r.Top);
            // The frame holds the surface alone; the client capture composes
            // the native controls (tabs, buttons, lists) of a dialog over it.
            POINT client{0, 0};
            ::ClientToScreen(*it, &client);
            Paste(screen, LayerTest::Capture(*it), client.x, client.y);
        }
        if (!LayerTest::SavePng(screen, file.c_str())) {
            Out("error cannot save " + file);
            return false;
        }
        return true;
    }

    bool items_ = false;
    // A command runs inside a modal loop's wait; the left button is down.
    bool inStep_ = false;
    bool buttonHeld_ = false;
    // The customising form last reported open.
    TqbBarCustomizingForm* customizingShown_ = nullptr;
    std::vector<std::string> commands_;
    size_t next_ = 0;
    size_t current_ = 0;
    bool reported_ = false;
    bool stepQueued_ = false;
    bool failed_ = false;
    int closing_ = 0;
    std::string itemsLine_;
    std::unique_ptr<TForm> form_;
    TForm* owner_ = nullptr;
    TqbBarManager* manager_ = nullptr;
};

MenusWindow::MenusWindow(TComponent* owner, MenusForm* form) : TForm(owner) {
    form->Populate(this);
}

void MenusForm::Populate(TForm* form) {
    owner_ = form;
    if (items_) {
        manager_ = PopulateItemsForm(form);
        return;
    }
    form->SetName("MenusForm");
    form->SetBorderStyle(bsNone);
    form->SetBounds(50, 50, 700, 700);
    form->SetClientWidth(700);
    form->SetClientHeight(700);

    auto* body = new TPanel(form);
    body->SetName("Body");
    body->SetParent(form);
    body->SetAlign(alClient);

    qbBarFormDefinition(form->ClassName())(form, true);
    manager_ = dynamic_cast<TqbBarManager*>(form->FindComponent("BarManager1"));
}

// The bar manager part of the form "menus", as its builder makes it (with
// the events) and a reset reads it (without).
void DefineMenusForm(TCustomForm* form, bool withEvents) {
    auto* manager = new TqbBarManager(form);
    manager->SetName("BarManager1");
    manager->SetStyle(bmsEnhanced);
    manager->SetUseSystemFont(false);
    manager->SetScaled(false);
    manager->GetFont()->SetName("MS Sans Serif");
    manager->GetFont()->SetHeight(-11);
    manager->SetMenusShowRecentItemsFirst(false);
    manager->SetMenuAnimations(maNone);
    enum { kFile, kEdit, kView };
    for (const char* category : {"File", "Edit", "View"}) {
        manager->GetCategories()->Add(category);
    }

    const auto watch = [withEvents](TqbBarItem* item) {
        if (withEvents) {
            item->OnClick = [item](TPersistent*) { Out("clicked " + Caption(item->GetCaption())); };
        }
    };
    const auto button = [&](const char* name, const char* caption, int category,
                            TShortCut shortCut = 0) {
        auto* item = new TqbBarButton(form);
        item->SetName(name);
        item->SetCaption(caption);
        item->SetCategory(category);
        item->SetShortCut(shortCut);
        watch(item);
        return item;
    };
    const auto subItem = [&](const char* name, const char* caption, int category) {
        auto* item = new TqbBarSubItem(form);
        item->SetName(name);
        item->SetCaption(caption);
        item->SetCategory(category);
        return item;
    };
    const auto link = [](TqbBarItemLinks* links, TqbBarItem* item, bool beginGroup = false) {
        TqbBarItemLink* l = links->Add();
        l->SetItem(item);
        l->SetBeginGroup(beginGroup);
        return l;
    };

    TqbBarButton* newItem = button("qbNew", "&New", kFile, ShortCut('N', TShiftState{ssCtrl}));
    TqbBarButton* open = button("qbOpen", "&Open...", kFile, ShortCut('O', TShiftState{ssCtrl}));
    TqbBarButton* save = button("qbSave", "&Save", kFile, ShortCut('S', TShiftState{ssCtrl}));
    TqbBarButton* exitItem = button("qbExit", "E&xit", kFile);
    auto* recent = new TqbBarListItem(form);
    recent->SetName("qbRecent");
    recent->SetCaption("&Recent");
    recent->SetCategory(kFile);
    recent->GetItems()->Add("a.raw");
    recent->GetItems()->Add("b.raw");
    watch(recent);

    TqbBarButton* cut = button("qbCut", "Cu&t", kEdit, ShortCut('X', TShiftState{ssCtrl}));
    TqbBarButton* copy = button("qbCopy", "&Copy", kEdit, ShortCut('C', TShiftState{ssCtrl}));
    TqbBarButton* paste = button("qbPaste", "&Paste", kEdit, ShortCut('V', TShiftState{ssCtrl}));
    TqbBarSubItem* insert = subItem("qbInsert", "&Insert", kEdit);
    link(insert->GetItemLinks(), button("qbRow", "&Row", kEdit));
    link(insert->GetItemLinks(), button("qbColumn", "&Column", kEdit));

    TqbBarSubItem* file = subItem("qbFile", "&File", kView);
    for (TqbBarItem* item : std::vector<TqbBarItem*>{newItem, open, save}) {
        link(file->GetItemLinks(), item);
    }
    link(file->GetItemLinks(), recent, true);
    link(file->GetItemLinks(), exitItem, true);

    TqbBarSubItem* edit = subItem("qbEdit", "&Edit", kView);
    for (TqbBarItem* item : std::vector<TqbBarItem*>{cut, copy, paste}) {
        link(edit->GetItemLinks(), item);
    }
    link(edit->GetItemLinks(), insert, true);

    TqbBarSubItem* view = subItem("qbView", "&View", kView);
    int index = 0;
    for (const auto& [name, caption] :
         std::vector<std::pair<const char*, const char*>>{{"qbStatusBar", "&Status bar"},
                                                          {"qbRuler", "&Ruler"},
                                                          {"qbGrid", "&Grid"},
                                                          {"qbFullScreen", "&Full screen"}}) {
        TqbBarItemLink* l = link(view->GetItemLinks(), button(name, caption, kView));
        l->SetMostRecentlyUsed(index % 2 == 0);
        ++index;
    }

    TqbBar* menu = manager->GetBars()->Add();
    menu->SetCaption("Main Menu");
    menu->SetIsMainMenu(true);
    menu->SetDockingStyle(dsTop);
    menu->SetRow(0);
    for (TqbBarItem* item : std::vector<TqbBarItem*>{file, edit, view}) {
        link(menu->GetItemLinks(), item);
    }

    TqbBar* standard = manager->GetBars()->Add();
    standard->SetCaption("Standard");
    standard->SetDockingStyle(dsTop);
    standard->SetRow(1);
    standard->SetDockedLeft(0);
    for (TqbBarItem* item : std::vector<TqbBarItem*>{newItem, open, save}) {
        link(standard->GetItemLinks(), item);
    }
    auto* zoom = new TqbBarCombo(form);
    zoom->SetName("qbZoom");
    zoom->SetCaption("Zoom");
    zoom->SetCategory(kView);
    zoom->SetWidth(80);
    for (const char* text : {"50%", "100%", "200%"}) {
        zoom->GetItems()->Add(text);
    }
    zoom->SetItemIndex(1);
    if (withEvents) {
        zoom->OnChange = [zoom](TPersistent*) {
            Out("change " + NameOf(zoom) + " " + zoom->GetText().std_str());
        };
    }
    link(standard->GetItemLinks(), zoom, true);

    auto* context = new TqbBarPopupMenu(form);
    context->SetName("Context");
    for (TqbBarItem* item : std::vector<TqbBarItem*>{cut, copy, paste}) {
        link(context->GetItemLinks(), item);
    }
    // The form's body takes the context menu; a copy of the bar part has
    // no body.
    if (auto* body = dynamic_cast<TWinControl*>(form->FindComponent("Body"))) {
        TqbBarPopupMenuLink* binding = manager->GetPopupMenuLinks()->Add();
        binding->SetControl(body);
        binding->SetPopupMenu(context);
    }

    auto* longMenu = new TqbBarPopupMenu(form);
    longMenu->SetName("Long");
    for (int i = 1; i <= 45; ++i) {
        const std::string name = "qbItem" + std::to_string(i);
        const std::string caption = "Item " + std::to_string(i);
        link(longMenu->GetItemLinks(), button(name.c_str(), caption.c_str(), kView));
    }

    menu->SetVisible(true);
    standard->SetVisible(true);
}

} // namespace

namespace {

int RunCommandForm(bool items, const char* locale) {
    std::vector<std::string> commands;
    std::string line;
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (!line.empty()) {
            commands.push_back(line);
        }
    }
    LayerTest::Init();
    LayerTest::Clock().SetTickCount(0);
    if (locale != nullptr) {
        SetFormatSettingsPreset(locale);
    }
    const std::shared_ptr<DialogService> previous = SetDialogService(MessageBoxes());
    // The form "menus" builds its bars from its definition, and resets read
    // it again.
    if (!items) {
        qbBarRegisterFormDefinition("MenusWindow", DefineMenusForm);
    }
    int status = 0;
    {
        MenusForm form(items);
        status = form.Run(commands);
    }
    qbBarRegisterFormDefinition("MenusWindow", nullptr);
    SetDialogService(previous);
    LayerTest::Reset();
    return status;
}

} // namespace

int RunMenusForm() {
    return RunCommandForm(false, nullptr);
}

int RunItemsForm(const char* locale) {
    return RunCommandForm(true, locale);
}
