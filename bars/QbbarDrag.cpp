// Toolbar drag docking: the modal loop that moves a toolbar window with the
// mouse, the choice between floating and a dock site under the pointer, the
// wait before a floating bar docks, and registering a window in and out of
// dock sites.

#include "bars/QbbarBars.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

namespace {

// The one wait-for-docking timer and the manager whose bars it serves.
UINT_PTR gWaitTimer = 0;
TqbBarManager* gWaitManager = nullptr;
// Set while the timer re-applies a position: the bar may dock then.
bool gTimerApplying = false;
// The life of the window being dragged: a handler may free it meanwhile.
TqbLifeToken gMovingLife;

// Forgets the manager along with the timer. KillTimer does not remove a timer message already in
// the queue, and the callback does nothing when it finds no manager.
void KillWaitTimer() {
    if (gWaitTimer != 0) {
        KillTimer(nullptr, gWaitTimer);
        gWaitTimer = 0;
    }
    gWaitManager = nullptr;
}

void WaitForDockingTimer(HWND, UINT, UINT_PTR, DWORD) {
    // The system timer would keep repeating, so it is stopped first to make this a single shot.
    // The manager is copied and cleared before any docking starts, which leaves both globals free
    // for a new wait.
    if (gWaitTimer != 0) {
        KillTimer(nullptr, gWaitTimer);
        gWaitTimer = 0;
    }
    TqbBarManager* manager = gWaitManager;
    gWaitManager = nullptr;
    if (manager == nullptr || manager->GetBars() == nullptr) {
        return;
    }
    TqbBars* bars = manager->GetBars();
    TqbBarControl* window = bars->GetMovingBarControl();
    if (window == nullptr || !gMovingLife.Alive()) {
        return;
    }
    POINT p{};
    GetCursorPos(&p);
    // The point is built as the drag loop builds it, pointer plus snap offset, so the position
    // applied here is the one a mouse move would have given.
    const TPoint snap = bars->GetRowSnapOffset();
    gTimerApplying = true;
    bars->ChangeBarControlPos(window, TPoint(p.x + snap.x, p.y + snap.y));
    gTimerApplying = false;
}

bool IsVerticalStyle(TqbBarDockingStyle style) {
    return style == dsLeft || style == dsRight;
}

} // namespace

void TqbBars::RegInDock(TqbBarDockingStyle style, TqbDockControl* dock, TPoint point,
                        TqbBarControl* barControl) {
    if (style == dsNone) {
        return;
    }
    // The given site wins; without one, the manager-wide lookup by style decides. If that finds
    // none either, nothing is registered. UnregFromDock picks its site by the same rule.
    TqbDockControl* site = dock != nullptr ? dock : GetDockControl(style);
    if (site != nullptr) {
        site->AddBarControl(barControl, point, true);
    }
}

void TqbBars::UnregFromDock(TqbBarDockingStyle style, TqbDockControl* dock,
                            TqbBarControl* barControl) {
    if (style == dsNone) {
        return;
    }
    TqbDockControl* site = dock != nullptr ? dock : GetDockControl(style);
    if (site != nullptr) {
        site->DeleteBarControl(barControl, nullptr, true);
    }
}

// Returns the style of the first site whose zone holds the point and that DoDocking accepts, with
// that site in dock; otherwise dsNone and a null dock. Where zones overlap, the fixed order left,
// right, top, bottom decides.
TqbBarDockingStyle TqbBars::GetDockingStyleAtPos(TqbBar* bar, TPoint point, TqbDockControl*& dock) {
    dock = nullptr;
    // Holding Ctrl keeps a dragged bar floating.
    if (FMoving && GetAsyncKeyState(VK_CONTROL) < 0) {
        return dsNone;
    }
    TqbBarManager* manager = GetBarManager();
    if (manager == nullptr || bar == nullptr) {
        return dsNone;
    }
    static const TqbBarDockingStyle order[] = {dsLeft, dsRight, dsTop, dsBottom};
    for (int pass = 0; pass < 2; ++pass) {
        for (TqbBarDockingStyle style : order) {
            for (int i = 0; i < manager->GetDockControlCount(); ++i) {
                TqbDockControl* site = manager->GetDockControl(i);
                if (site == nullptr || site->GetDockingStyle() != style || !site->CanFocus()) {
                    continue;
                }
                if (!manager->DoDocking(bar, style, site)) {
                    continue;
                }
                if (site->GetDockZoneBounds().Contains(point)) {
                    dock = site;
                    return style;
                }
            }
        }
        // While dragging, the point carries the snap offset, so a second pass tries the bare
        // pointer. With an offset of -8 and the pointer at 100, the first pass tests 92 and the
        // second 100. Outside a drag a single pass is enough.
        if (!FMoving) {
            break;
        }
        point = TPoint(point.x - FRowSnapOffset.x, point.y - FRowSnapOffset.y);
    }
    return dsNone;
}

// Moves the window to the point, changing its docking on the way if the site there differs. A
// window that stays in its place is only shifted; otherwise it is hidden, taken out of its old
// site, restyled, put into the new place and shown again.
void TqbBars::ChangeBarControlPos(TqbBarControl* barControl, TPoint point) {
    TqbBarManager* manager = GetBarManager();
    if (barControl == nullptr || manager == nullptr) {
        return;
    }
    const TqbLifeToken life(barControl);
    if (!life.Alive()) {
        return;
    }
    TqbBar* bar = barControl->GetBar();
    TqbDockControl* dock = nullptr;
    TqbBarDockingStyle style = GetDockingStyleAtPos(bar, point, dock);
    // DoDocking can run handlers that free the window, so its life is checked before and after.
    // The final choice is put to it as well, floating included, and a refusal leaves the window
    // where it is.
    if (!life.Alive() || !manager->DoDocking(bar, style, dock) || !life.Alive()) {
        return;
    }
    const TqbBarDockingStyle current = barControl->GetDockingStyle();
    // Each accepted move within a zone restarts the wait, and the bar goes on floating meanwhile.
    // The timer's own call skips this branch, or the bar would wait again and never dock.
    if (!gTimerApplying && current == dsNone && style != dsNone) {
        // A floating bar docks once the pointer has rested in the zone.
        KillWaitTimer();
        gWaitManager = manager;
        gWaitTimer = SetTimer(nullptr, 0, static_cast<UINT>(manager->GetWaitForDockingTime()),
                              WaitForDockingTimer);
        style = dsNone;
        dock = nullptr;
    }
    // The snap offset only serves to pick a row. A floating window has to follow the real pointer,
    // so the offset is taken off again.
    if (style == dsNone) {
        point = TPoint(point.x - FRowSnapOffset.x, point.y - FRowSnapOffset.y);
    }
    if (style == current && (style == dsNone || dock == barControl->GetDockControl())) {
        if (style != dsNone) {
            dock->MoveBarControl(barControl, point);
        } else {
            const TPoint offset = barControl->GetDragPointOffset(dsNone);
            SetWindowPos(barControl->GetHandle(), nullptr, point.x - offset.x, point.y - offset.y,
                         0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return;
    }
    SetWindowPos(barControl->GetHandle(), nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The old site is asked for while the window still belongs to it, so this must come before the
    // change of style below.
    if (current != dsNone) {
        UnregFromDock(current, barControl->GetDockControl(), barControl);
        if (!life.Alive()) {
            return;
        }
        // The recent item count may still reflect the room the bar had in its old row, so it is
        // reset before the window is sized for its new place.
        if (bar != nullptr && bar->GetItemLinks() != nullptr) {
            bar->GetItemLinks()->SetRecentItemCount(-1);
        }
    }
    barControl->BeginInternal();
    barControl->ChangeStyleWinTo(style, dock);
    barControl->EndInternal();
    if (!life.Alive()) {
        return;
    }
    if (style != dsNone) {
        RegInDock(style, dock, point, barControl);
    } else {
        const TSize size = barControl->GetTrackSize(dsNone);
        const TPoint offset = barControl->GetDragPointOffset(dsNone);
        SetWindowPos(barControl->GetHandle(), nullptr, point.x - offset.x, point.y - offset.y,
                     size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (life.Alive()) {
        // Shown without being activated, so the focus stays where it was during the drag.
        ShowWindow(barControl->GetHandle(), SW_SHOWNA);
    }
}

// Runs a whole drag and returns only when it is over. It sets the drag state, works out the snap
// offset for a docked start, then reads messages itself and passes mouse positions to
// ChangeBarControlPos. From the point where FMoving is set there is no early return, so the
// cleanup at the end is reached.
void TqbBars::Moving(TqbBarControl* barControl) {
    TqbBarManager* manager = GetBarManager();
    TqbBar* bar = barControl != nullptr ? barControl->GetBar() : nullptr;
    if (bar == nullptr || manager == nullptr) {
        return;
    }
    // A bar that may neither float nor dock on any side has nowhere to go, so no drag is started.
    const TqbBarDockingStyles notDocking = bar->GetNotDocking();
    if (notDocking.Contains(dsNone) && notDocking.Contains(dsLeft) && notDocking.Contains(dsTop) &&
        notDocking.Contains(dsRight) && notDocking.Contains(dsBottom)) {
        return;
    }
    const TqbLifeToken life(barControl);
    const TqbBarDockingStyle start = barControl->GetDockingStyle();
    if (start != dsNone) {
        // The column takes up the bar's stored position, since the layout may have changed the
        // column's own, and the re-adding below starts from it.
        if (TqbDockCol* col = barControl->GetDockCol()) {
            col->SetPos(TPoint(bar->GetDockedLeft(), bar->GetDockedTop()));
        }
    }
    FMoving = true;
    FMovingBarControl = barControl;
    gMovingLife = life;
    barControl->SetMoving(true);
    POINT cursor{};
    GetCursorPos(&cursor);
    FStartDockingStyle = start;
    FRowSnapOffset = TPoint(0, 0);
    FGrabOffset = TPoint(0, 0);
    if (start != dsNone && life.Alive()) {
        TqbDockControl* dock = barControl->GetDockControl();
        TqbDockCol* col = barControl->GetDockCol();
        if (dock != nullptr && dock->HandleAllocated()) {
            POINT wanted{col != nullptr ? col->GetPos().x : 0,
                         col != nullptr ? col->GetPos().y : 0};
            ClientToScreen(dock->GetHandle(), &wanted);
            const int row = barControl->GetRow();
            // The window is taken out first, so that GetPosForRow measures the rows as they are
            // without it, and is then put back at its stored position.
            dock->DeleteBarControl(barControl, nullptr, false);
            const TPoint rowPos =
                dock->GetPosForRow(row, bar->GetOneOnRow(), TPoint(cursor.x, cursor.y));
            // The offset makes the pointer act as if it stood in the middle of the range for the
            // current row, so the first small move does not jump to another row. With the pointer
            // at y 110 and the row position at 100 the offset is -10, and a move to 115 counts as
            // 105.
            if (IsVerticalStyle(start)) {
                FRowSnapOffset.x = rowPos.x - cursor.x;
            } else {
                FRowSnapOffset.y = rowPos.y - cursor.y;
            }
            // The point passed here is the bar's corner and not the pointer, so the window is
            // locked internally while it is added.
            barControl->BeginInternal();
            dock->AddBarControl(barControl, TPoint(wanted.x, wanted.y), false);
            barControl->EndInternal();
            RECT r{};
            GetWindowRect(barControl->GetHandle(), &r);
            FGrabOffset = TPoint(cursor.x - r.Left, cursor.y - r.Top);
        }
    }
    ProcessPaintMessages();

    // The customising form takes the capture with customising mode, which
    // comes later; the application's window holds it otherwise.
    const HWND captureWindow = Application->GetHandle();
    SetCapture(captureWindow);
    TPoint last(cursor.x, cursor.y);
    // Losing the capture to another window ends the drag, just as releasing the button does.
    while (life.Alive() && GetCapture() == captureWindow) {
        MSG m{};
        if (!GetMessageA(&m, nullptr, 0, 0)) {
            // The quit message is posted again because this loop has consumed it and the
            // application's own loop still has to see it.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        // The wait may have run a handler that freed the window.
        if (!life.Alive()) {
            break;
        }
        bool done = false;
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
            if ((m.message == WM_KEYDOWN || m.message == WM_KEYUP) && m.wParam == VK_CONTROL) {
                // Pressing or releasing Ctrl re-evaluates the place at once.
                POINT p{};
                GetCursorPos(&p);
                // The key message is turned into a mouse move in screen coordinates, which the
                // null window marks as needing no conversion. The impossible last position makes
                // sure it is not dropped as a repeat.
                m.message = WM_MOUSEMOVE;
                m.hwnd = nullptr;
                m.lParam = MAKELPARAM(p.x, p.y);
                last = TPoint(-1, -1);
            } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
                // Escape ends the drag where the window is now; it does not put it back where it
                // started.
                break;
            } else {
                // Other keys are swallowed, so that typing during a drag reaches no window.
                continue;
            }
        }
        switch (m.message) {
        case WM_MOUSEMOVE: {
            POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
            if (m.hwnd != nullptr) {
                ClientToScreen(m.hwnd, &p);
            }
            // Windows can send mouse moves without any movement. They are ignored, as each one
            // would restart the wait for docking and a resting pointer would never dock the bar.
            if (p.x != last.x || p.y != last.y) {
                last = TPoint(p.x, p.y);
                ChangeBarControlPos(barControl,
                                    TPoint(p.x + FRowSnapOffset.x, p.y + FRowSnapOffset.y));
            }
            break;
        }
        case WM_LBUTTONUP:
            // A break here leaves only the switch, so the flag carries the end of the drag out to
            // the loop.
            done = true;
            break;
        default:
            TranslateMessage(&m);
            // The wait timer belongs to no window, and dispatching its message here is what calls
            // WaitForDockingTimer during the drag.
            DispatchMessageA(&m);
            break;
        }
        if (done) {
            break;
        }
    }
    // A wait still running is dropped, so a bar let go before the time is up stays floating.
    KillWaitTimer();
    if (GetCapture() == captureWindow) {
        ReleaseCapture();
    }
    if (life.Alive()) {
        barControl->SetMoving(false);
    }
    // The bar learns where its window ended (the window's moves told it
    // nothing while it was dragged).
    if (life.Alive() && bar->GetDockingStyle() != barControl->GetDockingStyle()) {
        bar->ChangeDockingStyle(barControl->GetDockingStyle(), barControl->GetDockControl());
    }
    // Comes after the bar has taken over the new style, and checks the life again because that
    // change may have run handlers.
    if (life.Alive() && barControl->GetDockingStyle() != dsNone) {
        if (TqbDockControl* dock = barControl->GetDockControl()) {
            dock->AssignPositions();
        }
    }
    gMovingLife = TqbLifeToken();
    FMovingBarControl = nullptr;
    FMoving = false;
}
