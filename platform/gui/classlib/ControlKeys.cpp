// Keys and focus of windowed controls: the key step's CN_ messages, dialog
// keys and characters, the key events with the form's preview, entering
// and leaving, and the tab order.

#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"

#include <algorithm>

namespace {

// Windows-1252's bytes 0x80..0x9F (0 where the code page has none).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Units below 0x80 and from 0xA0 to 0xFF keep their value; the rest are looked up, the index
// giving the byte. 0x2019 stands at index 18, so it becomes 0x80 + 18 = 0x92. A unit with no entry
// becomes '?'.
char ToCp1252(char16_t unit) {
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<char>(unit);
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == unit) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

char16_t FromCp1252(char byte) {
    // Where char is signed, bytes from 0x80 up are negative, and without this cast they would miss
    // the table range and be widened to wrong units.
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0x80 && b < 0xA0) {
        return kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : u'?';
    }
    return b;
}

} // namespace

// Climbs to the very top, so a form placed inside another form yields the outer one. The result is
// null when the topmost control is not a form.
TCustomForm* GetParentForm(TControl* control) {
    if (control == nullptr) {
        return nullptr;
    }
    TControl* top = control;
    while (top->GetParent() != nullptr) {
        top = top->GetParent();
    }
    return dynamic_cast<TCustomForm*>(top);
}

// ---------------------------------------------------------------------------
// Key messages

void TWinControl::KeyMessage(TMessage& m) {
    const bool designing = ComponentState.Contains(csDesigning);
    switch (m.Msg) {
    case CN_KEYDOWN:
    case CN_SYSKEYDOWN: {
        // 1 means the key was taken, and the early returns below leave it so. Menu shortcuts come
        // first, then the parents through CM_CHILDKEY, then the form's dialog keys; only a key
        // that all of them refuse gets 0.
        m.Result = 1;
        if (IsMenuKey(m)) {
            return;
        }
        if (!designing) {
            // Each parent passes this on to its own parent until one handles it. LParam keeps
            // naming the control where the key began.
            if (Perform(CM_CHILDKEY, m.WParam, reinterpret_cast<LPARAM>(this)) != 0) {
                return;
            }
            // The dialog code with which a control claims this key for itself. It stays 0 for
            // other keys, which therefore skip the CM_DIALOGKEY step.
            LRESULT mask = 0;
            switch (m.WParam) {
            case VK_TAB:
                mask = DLGC_WANTTAB;
                break;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                mask = DLGC_WANTARROWS;
                break;
            case VK_RETURN:
            case VK_ESCAPE:
                mask = DLGC_WANTALLKEYS;
                break;
            default:
                break;
            }
            // The form gets the key only when the control claims it in neither way. Tab, for
            // example, stays with a control whose dialog code includes DLGC_WANTTAB.
            if (mask != 0 && Perform(CM_WANTSPECIALKEY, m.WParam, 0) == 0 &&
                (Perform(WM_GETDLGCODE, 0, 0) & mask) == 0) {
                TCustomForm* form = GetParentForm(this);
                if (form != nullptr && form->Perform(CM_DIALOGKEY, m.WParam, m.LParam) != 0) {
                    return;
                }
            }
        }
        m.Result = 0;
        return;
    }
    case CN_CHAR: {
        if (designing) {
            return;
        }
        m.Result = 1;
        // A control that wants characters, such as an edit box, keeps plain letters; for others
        // the form may treat the letter as an accelerator.
        if ((Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTCHARS) == 0) {
            TCustomForm* form = GetParentForm(this);
            if (form != nullptr && form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam) != 0) {
                return;
            }
        }
        m.Result = 0;
        return;
    }
    case CN_SYSCHAR:
        // Alt+letter always looks for its "&" letter.
        if (!designing && m.WParam != VK_SPACE) {
            // Alt+Space is left out because it opens the window's system menu.
            TCustomForm* form = GetParentForm(this);
            if (form != nullptr) {
                m.Result = form->Perform(CM_DIALOGCHAR, m.WParam, m.LParam);
            }
        }
        return;
    case CM_CHILDKEY:
        if (parent_ != nullptr) {
            m.Result = parent_->Perform(CM_CHILDKEY, m.WParam, m.LParam);
        }
        return;
    case CM_DIALOGKEY:
    case CM_DIALOGCHAR:
        // Windowed children handle these messages here too, so the search goes down the whole tree
        // and stops at the first non-zero answer.
        Broadcast(m);
        return;
    case CM_ENTER:
        DoEnter();
        return;
    case CM_EXIT:
        DoExit();
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // True means the key was stopped, so the window's own class procedure does not see it. The
        // key-up and character cases follow the same rule.
        if (!DoKeyDown(m)) {
            DefaultHandler(m);
        }
        return;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        if (!DoKeyUp(m)) {
            DefaultHandler(m);
        }
        return;
    case WM_CHAR:
        if (!DoKeyPress(m)) {
            DefaultHandler(m);
        }
        return;
    default:
        DefaultHandler(m);
        return;
    }
}

bool TWinControl::IsMenuKey(TMessage& m) {
    if (ComponentState.Contains(csDesigning)) {
        return false;
    }
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr) {
        return false;
    }
    // A view on m, not a copy: a change made through it reaches the message itself.
    TWMKey key(m);
    if (form->IsShortCut(key)) {
        return true;
    }
    // A document's keys go on to its frame's menu and actions, unless a
    // modal window holds the frame disabled.
    if (form->GetFormStyle() != fsMDIChild) {
        return false;
    }
    TApplication* app = forms_internal::ExistingApplication();
    TCustomForm* main = app != nullptr ? app->GetMainForm() : nullptr;
    // A document form that is itself the main form was already asked above, and must not be asked
    // twice.
    if (main == nullptr || main == form || !main->HandleAllocated() ||
        !IsWindowEnabled(main->GetWindowHandle())) {
        return false;
    }
    return main->IsShortCut(key);
}

bool TWinControl::DoKeyDown(TMessage& m) {
    return DoKey(m, true);
}

bool TWinControl::DoKeyUp(TMessage& m) {
    return DoKey(m, false);
}

// The form sees the key first when it previews keys; Key = 0 stops it.
bool TWinControl::DoKey(TMessage& m, bool down) {
    TCustomForm* form = GetParentForm(this);
    // The test against this keeps a previewing form from calling itself without end when the key
    // is its own. In the nested call the form is its own parent form, so it goes straight to its
    // events.
    if (form != nullptr && form != this && form->GetKeyPreview() && form->DoKey(m, down)) {
        return true;
    }
    if (!ControlStyle.Contains(csNoStdEvents)) {
        WORD key = LOWORD(m.WParam);
        if (down) {
            KeyDown(key, KeyDataToShiftState(m.LParam));
        } else {
            KeyUp(key, KeyDataToShiftState(m.LParam));
        }
        // A handler may swap the key for another one, and the default handling then works with the
        // new key.
        m.WParam = key;
        if (key == 0) {
            return true;
        }
    }
    return false;
}

bool TWinControl::DoKeyPress(TMessage& m) {
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr && form != this && form->GetKeyPreview() && form->DoKeyPress(m)) {
        return true;
    }
    if (!ControlStyle.Contains(csNoStdEvents)) {
        // Handlers take a single byte, so a character outside the code page reaches them as '?'.
        const char before = ToCp1252(static_cast<char16_t>(m.WParam));
        char key = before;
        KeyPress(key);
        if (key == 0) {
            return true;
        }
        // Written back only when a handler changed it. Otherwise a character shown to the handler
        // as '?' would really turn into a question mark in the window.
        if (key != before) {
            m.WParam = FromCp1252(key);
        }
    }
    return false;
}

void TWinControl::KeyDown(WORD& key, TShiftState shift) {
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
    }
}

void TWinControl::KeyUp(WORD& key, TShiftState shift) {
    if (OnKeyUp) {
        OnKeyUp(this, key, shift);
    }
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) {
        OnKeyPress(this, key);
    }
}

void TWinControl::DoEnter() {
    if (OnEnter) {
        OnEnter(this);
    }
}

void TWinControl::DoExit() {
    if (OnExit) {
        OnExit(this);
    }
}

// ---------------------------------------------------------------------------
// Focus

bool TWinControl::CanFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form == nullptr) {
        return false;
    }
    // Every control from this one up to, but not including, the form must be visible and enabled.
    // The form's own flags are not looked at, so a topmost form always passes.
    for (TControl* c = this; c != form; c = c->parent_) {
        if (c == nullptr || !c->visible_ || !c->enabled_) {
            return false;
        }
    }
    return true;
}

bool TWinControl::Focused() {
    return handle_ != nullptr && GetFocus() == handle_;
}

void TWinControl::SetFocus() {
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr) {
        // Without a form the window takes the focus directly, but only if it has a parent window
        // set or no parent control. Otherwise the call does nothing.
        form->FocusControl(this);
    } else if (parentWindow_ != nullptr || parent_ == nullptr) {
        ::SetFocus(GetHandle());
    }
}

void TWinControl::RemoveFocus(bool removing) {
    TCustomForm* form = GetParentForm(this);
    if (form != nullptr) {
        form->DefocusControl(this, removing);
    }
}

// ---------------------------------------------------------------------------
// Tab order

int TWinControl::GetTabOrder() const {
    if (parent_ == nullptr) {
        return -1;
    }
    const auto& list = parent_->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
    if (parent_ == nullptr) {
        return;
    }
    auto& list = parent_->tabList_;
    // Taken out first, so value counts positions among the others. With A, B, C, setting A to 2
    // leaves B, C and gives B, C, A. A negative or too large value puts the control last.
    std::erase(list, this);
    const int count = static_cast<int>(list.size());
    if (value < 0 || value > count) {
        value = count;
    }
    list.insert(list.begin() + value, this);
}

void TWinControl::SetTabStop(bool value) {
    if (value == tabStop_) {
        return;
    }
    tabStop_ = value;
    // An existing window has its style brought into line at once; FindNextControl goes by the flag
    // and not by the style.
    if (handle_ != nullptr) {
        LONG style = GetWindowLongA(handle_, GWL_STYLE);
        style = value ? (style | static_cast<LONG>(WS_TABSTOP))
                      : (style & ~static_cast<LONG>(WS_TABSTOP));
        SetWindowLongA(handle_, GWL_STYLE, style);
    }
    Perform(CM_TABSTOPCHANGED, 0, 0);
}

// Each container comes just before its own children: a panel holding two edits, followed by a
// button, gives panel, edit, edit, button. Hidden and disabled controls are listed too, so callers
// have to filter.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) {
        return nullptr;
    }
    const int count = static_cast<int>(list.size());
    const auto found = std::find(list.begin(), list.end(), current);
    // When current is not in the list, the start is chosen so that the first step lands on an end:
    // going forward from count - 1 wraps to 0, going back from 0 wraps to count - 1.
    int start =
        found == list.end() ? (goForward ? count - 1 : 0) : static_cast<int>(found - list.begin());
    int i = start;
    // Start itself is tested last, after a full round, so current can come back as the result when
    // nothing else qualifies.
    do {
        if (goForward) {
            i = (i + 1) % count;
        } else {
            i = (i == 0 ? count : i) - 1;
        }
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c->CanFocus() && (!checkTabStop || c->tabStop_) &&
            (!checkParent || c->parent_ == this)) {
            return c;
        }
    } while (i != start);
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // Without the tab stop check, the search is limited to direct children of this control; with
    // it, controls at any depth count. If none is found the focus stays where it is.
    TWinControl* next = FindNextControl(current, goForward, checkTabStop, !checkTabStop);
    if (next != nullptr) {
        next->SetFocus();
    }
}
