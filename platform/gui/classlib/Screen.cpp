// TScreen: the screen's metrics, the forms that exist, the active form and
// control, and the cursor table with the one screen-wide override.

#include "Controls_p.h"
#include "Forms.h"
#include "Forms_p.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// Returned by reference so that TScreenRef::Get can fill the pointer and ~TScreen can clear it. As
// a static inside the function it is already null at the first call, even one made while other
// globals are being constructed.
TScreen*& TheScreen() {
    static TScreen* screen = nullptr;
    return screen;
}

} // namespace

// Gives the free functions below one route to the cursor table, the current cursor and Reset().
struct ScreenAccess {
    static void Reset(TScreen& screen) { screen.Reset(); }
    static TCursor Cursor(const TScreen& screen) { return screen.cursor_; }
    static bool Slot(const TScreen& screen, TCursor index, HCURSOR& cursor) {
        for (const auto& [i, h] : screen.cursors_) {
            // An entry whose handle was set to null counts as absent: the result is false and the
            // caller's cursor is left as it was.
            if (i == index && h != nullptr) {
                cursor = h;
                return true;
            }
        }
        return false;
    }
};

TScreen* TScreenRef::Get() {
    TScreen*& screen = TheScreen();
    // Created on first use, so merely linking the library makes no screen.
    if (screen == nullptr) {
        screen = new TScreen(nullptr); // lives as long as the program
    }
    return screen;
}

namespace forms_internal {

// Unlike TScreenRef::Get this never creates the screen, so callers must expect null.
TScreen* ExistingScreen() {
    return TheScreen();
}

void ResetScreenForTests() {
    if (TScreen* screen = TheScreen()) {
        ScreenAccess::Reset(*screen);
    }
}

} // namespace forms_internal

namespace controls_internal {

bool ScreenCursorSlot(TCursor index, HCURSOR& cursor) {
    const TScreen* screen = TheScreen();
    return screen != nullptr && ScreenAccess::Slot(*screen, index, cursor);
}

TCursor ScreenCursor() {
    const TScreen* screen = TheScreen();
    // Without a screen nothing can have set an override, which is what crDefault stands for.
    return screen != nullptr ? ScreenAccess::Cursor(*screen) : crDefault;
}

} // namespace controls_internal

// ---------------------------------------------------------------------------
// The cursor table

TScreenCursors::Slot& TScreenCursors::Slot::operator=(HCURSOR cursor) {
    // Goes through SetCursors rather than the table, so that replacing the shape now on show takes
    // effect at once.
    screen_->SetCursors(index_, cursor);
    return *this;
}

TScreenCursors::Slot::operator HCURSOR() const {
    return screen_->GetCursors(index_);
}

TScreen::TScreen(TComponent* owner) : TComponent(owner), hintFont_(std::make_unique<TFont>()) {
    hintFont_->SetColor(clInfoText);
}

TScreen::~TScreen() {
    // A TScreen other than the shared one must leave the shared pointer alone.
    if (TheScreen() == this) {
        TheScreen() = nullptr;
    }
}

// Puts the hint font, cursor table and override back to their starting state. The list of forms is
// kept, since those forms still exist.
void TScreen::Reset() {
    hintFont_ = std::make_unique<TFont>();
    hintFont_->SetColor(clInfoText);
    cursors_.clear();
    if (cursor_ != crDefault) {
        cursor_ = crDefault;
        winlayer::SetOverrideCursor(nullptr, false);
    }
}

HCURSOR TScreen::GetCursors(TCursor index) const {
    return CursorHandle(index);
}

void TScreen::SetCursors(TCursor index, HCURSOR cursor) {
    // The table holds one entry per index: assigning to a known index replaces its handle.
    auto it = std::find_if(cursors_.begin(), cursors_.end(),
                           [index](const auto& p) { return p.first == index; });
    if (it != cursors_.end()) {
        it->second = cursor;
    } else {
        cursors_.emplace_back(index, cursor);
    }
    // The index on show is applied again to pick up its new shape. crDefault is left out because
    // it means no override.
    if (cursor_ != crDefault && cursor_ == index) {
        SetCursor(cursor_);
    }
}

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    if (cursor == crDefault) {
        winlayer::SetOverrideCursor(nullptr, false);
        // The window under the pointer says again what it shows.
        POINT p{};
        GetCursorPos(&p);
        if (HWND under = WindowFromPoint(p); under != nullptr) {
            // HTCLIENT with WM_MOUSEMOVE is what a real move over the client area would carry, so
            // the window picks its cursor without waiting for the mouse.
            SendMessageA(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
        return;
    }
    const HCURSOR shape = CursorHandle(cursor);
    ::SetCursor(shape);
    winlayer::SetOverrideCursor(shape, true);
}

// ---------------------------------------------------------------------------
// Metrics

int TScreen::GetPixelsPerInch() const {
    QScreen* screen =
        QGuiApplication::instance() != nullptr ? QGuiApplication::primaryScreen() : nullptr;
    const int scale = screen == nullptr
                          ? 1
                          : std::max(1, static_cast<int>(std::lround(screen->devicePixelRatio())));
    // Whole multiples of 96 only: a ratio of 1.25 rounds to 1 and gives 96, while 1.5 rounds to 2
    // and gives 192. With no application or screen the scale is 1.
    return 96 * scale;
}

int TScreen::GetWidth() const {
    return GetSystemMetrics(SM_CXSCREEN);
}

int TScreen::GetHeight() const {
    return GetSystemMetrics(SM_CYSCREEN);
}

TRect TScreen::GetWorkAreaRect() const {
    RECT r{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    return r;
}

TRect TScreen::GetDesktopRect() const {
    return TRect(0, 0, GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN));
}

// ---------------------------------------------------------------------------
// Forms

void TScreen::AddForm(TCustomForm* form) {
    forms_.push_back(form);
}

void TScreen::RemoveForm(TCustomForm* form) {
    // Removes every entry equal to form; a form not in the list changes nothing.
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

TCustomForm* TScreen::Forms(int index) const {
    if (index < 0 || index >= GetFormCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return forms_[static_cast<std::size_t>(index)];
}

TCustomForm* TScreen::GetActiveForm() const {
    // The cast gives null both when no control belongs to the active window and when that control
    // is not a form.
    return dynamic_cast<TCustomForm*>(TWinControl::FindControl(GetActiveWindow()));
}

TWinControl* TScreen::GetActiveControl() const {
    // A form holding the focus itself has no active control.
    if (TWinControl* focus = TWinControl::FindControl(GetFocus());
        focus != nullptr && dynamic_cast<TCustomForm*>(focus) == nullptr) {
        return focus;
    }
    // Reached when the focus is on a form itself or on no known control; the active form then
    // names its own active control.
    TCustomForm* form = GetActiveForm();
    return form != nullptr ? form->GetActiveControl() : nullptr;
}
