// The tree-view combo: its drop-down tree (a loose window with the
// drop-down frame, its size grip and close button), the choosing of a node
// by key or mouse, the "Select item" dialog with a copy of the tree, and
// the control that shows the chosen node's image in the edit part.

#include "bars/Qbbarextitems_p.h"

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbarcommon.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/FileUtils.h"

#include <algorithm>
#include <vector>

namespace {

// The dialog's sizes tried "until they match" stop after this many tries:
// a size the window manager keeps adjusting must not hang the dialog.
constexpr int kFitTries = 3;
// Lower limit for the drop-down's width and height. The size setters, the window's minimum
// tracking size and the dialog's layout share it.
constexpr int kMinTreeSize = 100;

// Sets a control's client size, tried again while it does not match.
void FitClientSize(TWinControl* control, int width, int height) {
    for (int i = 0; i < kFitTries; ++i) {
        // Checked before each attempt, so a size that already fits sets nothing. Width and height
        // are set one after the other, and either can disturb the other, for instance when a
        // scroll bar comes or goes.
        if (control->GetClientWidth() == width && control->GetClientHeight() == height) {
            return;
        }
        control->SetClientWidth(width);
        control->SetClientHeight(height);
    }
}

// The dialog's button width and height and the gap, from the form's font.
struct DialogMetrics {
    int buttonWidth;
    int buttonHeight;
    int gap;
};

// With a digit measuring 6 by 13 the button is 12 * 6 = 72 wide and 13 * 5 / 3, rounded to 22,
// high, and the gap is 22 / 4 = 5. The sizes thus grow with the form's font.
DialogMetrics MetricsOf(TForm* form) {
    TCanvas* canvas = form->GetCanvas();
    canvas->GetFont()->Assign(form->GetFont());
    HDC dc = nullptr;
    if (!canvas->HandleAllocated()) {
        // A canvas without a handle borrows the screen's device context for measuring. It must be
        // taken from the canvas again before it is released, or the canvas would keep a dead
        // handle.
        dc = GetDC(nullptr);
        canvas->SetHandle(dc);
    }
    const int width = canvas->TextWidth("0");
    const int height = canvas->TextHeight("0");
    if (dc != nullptr) {
        canvas->SetHandle(nullptr);
        ReleaseDC(nullptr, dc);
    }
    DialogMetrics m{};
    m.buttonWidth = 12 * width;
    m.buttonHeight = MulDiv(height, 5, 3);
    m.gap = m.buttonHeight / 4;
    return m;
}

// The indexes among the siblings from the top level down to the node.
std::vector<int> IndexPathOf(const TTreeNode* node) {
    std::vector<int> path;
    for (const TTreeNode* n = node; n != nullptr; n = n->GetParent()) {
        path.push_back(n->GetIndex());
    }
    // The walk goes from the node upwards, so the order has to be turned round. The third child of
    // the second top-level node is collected as 2, 1 and returned as 1, 2. A null node gives an
    // empty path.
    std::reverse(path.begin(), path.end());
    return path;
}

// Follows a path from IndexPathOf in another tree. The top level has no parent to index into, so
// it is walked by siblings; deeper levels are indexed directly. A step that does not exist gives
// null, and so does an empty path.
TTreeNode* NodeAtPath(TTreeNodes* nodes, const std::vector<int>& path) {
    TTreeNode* node = nullptr;
    for (const int index : path) {
        if (node == nullptr) {
            TTreeNode* n = nodes->GetFirstNode();
            for (int i = 0; n != nullptr && i < index; ++i) {
                n = n->GetNextSibling();
            }
            node = n;
        } else {
            node = index >= 0 && index < node->GetCount() ? node->GetItem(index) : nullptr;
        }
        if (node == nullptr) {
            return nullptr;
        }
    }
    return node;
}

// Texts equal ignoring case, as the user reads them.
bool SameTextAnyCase(const AnsiString& a, const AnsiString& b) {
    return AnsiUpperCase(a) == AnsiUpperCase(b);
}

// The list must not be null; callers test for it first.
bool IndexInRange(int index, const TCustomImageList* list) {
    return index >= 0 && index < list->GetCount();
}

} // namespace

// ---------------------------------------------------------------------------
// The tree view

TqbBarTreeView::TqbBarTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {
    // The tree starts hidden, as befits a drop-down; the dialog makes its own copy visible. Being
    // read-only keeps the user from editing node texts in place.
    SetVisible(false);
    SetReadOnly(true);
    SetBounds(0, 0, 150, 200);
}

TqbBarTreeView::~TqbBarTreeView() {
    // Each node tells the combo as it goes (last to first), while this is
    // still the tree it knows.
    GetItems()->Clear();
}

// Goes through the tree in display order, children included, and takes the first match. Of several
// nodes with the same text the later ones cannot be found this way, which is why the dialog's
// choice goes by position.
TTreeNode* TqbBarTreeView::FindNode(const AnsiString& S) const {
    for (TTreeNode* node = GetItems()->GetFirstNode(); node != nullptr; node = node->GetNext()) {
        if (SameTextAnyCase(node->GetText(), S)) {
            return node;
        }
    }
    return nullptr;
}

// Takes the selected node as the combo's choice. Without a combo or a selection nothing happens,
// and a node refused by DoCanSelectNode leaves the window open. The dialog's tree and the
// drop-down then take different ways.
void TqbBarTreeView::SaveAndHide() {
    TqbBarTreeViewCombo* combo = FCombo;
    TTreeNode* node = GetSelected();
    if (combo == nullptr || node == nullptr) {
        return;
    }
    if (!FPopupMode) {
        // The dialog's tree is a copy: the combo is asked about the node at
        // the same place in its own tree.
        TTreeNode* own = combo->DropDownNodeOf(node);
        if (!combo->DoCanSelectNode(own != nullptr ? own : node)) {
            return;
        }
        // Choosing a node raises the combo's change events, and a handler may destroy the combo.
        // The dialog is closed with mrOk only if the combo is still there.
        const TqbLifeToken comboWatch(combo);
        combo->ChooseDialogNode(node);
        if (!comboWatch.Alive()) {
            return;
        }
        if (TCustomForm* form = GetParentForm(this)) {
            form->SetModalResult(mrOk);
        }
        return;
    }
    if (!combo->DoCanSelectNode(node)) {
        return;
    }
    // Moving the link up in the recent list and hiding the windows can both run foreign code. The
    // combo is therefore tested after each, and the node is set last, when the drop-down has
    // already been told to close.
    const TqbLifeToken comboWatch(combo);
    if (TqbBarItemLink* link = combo->GetCurItemLink()) {
        TqbBarItemLink* real = link->GetRealItemLink();
        TqbBarManager* manager = real->GetBarManager();
        real->BringToTopInRecentList(true);
        if (manager != nullptr && comboWatch.Alive()) {
            manager->HideAll();
        }
    }
    // The combo may have lost its tree in the meantime; the node is used only while it belongs to
    // the tree the combo still holds.
    if (comboWatch.Alive() && combo->GetTreeView() == this) {
        combo->SetSelectedNode(node);
    }
}

void TqbBarTreeView::CreateParams(TCreateParams& params) {
    TCustomTreeView::CreateParams(params);
    // At design time the constructor gives the tree no parent form, so the window cannot be a
    // child and is made a pop-up.
    if (FCombo != nullptr && FCombo->GetIsDesigning()) {
        params.Style = (params.Style & ~static_cast<DWORD>(WS_CHILD)) | WS_POPUP;
    }
    if (FPopupMode) {
        // The drop-down draws its own frame in WM_NCPAINT, so the sunken client edge must go. The
        // tool window style keeps it off the taskbar, and topmost keeps it above the ordinary
        // windows.
        params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
        params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        params.WindowClass.style |= CS_SAVEBITS;
    }
}

void TqbBarTreeView::CreateWnd() {
    // The image lists pushed to the new window are the ones the bars were
    // laid out with.
    FCreating = true;
    try {
        TCustomTreeView::CreateWnd();
    } catch (...) {
        // The flag silences the UpdateEx in TVM_SETIMAGELIST. Were it left set after a failure,
        // later changes of the image lists would no longer reach the combo.
        FCreating = false;
        throw;
    }
    FCreating = false;
    if (FPopupMode) {
        ::SetParent(GetHandle(), nullptr);
        // The message goes straight to the window procedure: the control behaves as if it had the
        // focus, while the real focus stays where it is.
        TMessage focus{WM_SETFOCUS, 0, 0, 0};
        DefWndProc(focus);
    }
}

void TqbBarTreeView::RepaintFrame() {
    if (HandleAllocated()) {
        // A region value of 1 stands for the whole frame. The message comes back through Dispatch,
        // which paints the grip and the close button.
        SendMessageA(GetHandle(), WM_NCPAINT, 1, 0);
    }
}

// Only icon, label and state icon count as the node. A click on the expand button or in the indent
// opens or closes branches without choosing anything.
bool TqbBarTreeView::IsOnNode(int x, int y) {
    if (!HandleAllocated()) {
        return false;
    }
    const THitTests hit = GetHitTestInfoAt(x, y);
    return hit.Contains(htOnIcon) || hit.Contains(htOnLabel) || hit.Contains(htOnStateIcon);
}

// Messages go to the base class first in most cases, and the work for the combo and the drop-down
// frame follows. The order matters in the few cases that differ, as noted there.
void TqbBarTreeView::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case TVM_SETITEMA: {
        TCustomTreeView::Dispatch(m);
        const auto* item = reinterpret_cast<const TVITEMA*>(m.LParam);
        if (FCombo == nullptr || item == nullptr || FCombo->GetSelectedNode() == nullptr) {
            return;
        }
        // The node is read from lParam when the message carries it, and looked up by its item
        // handle otherwise.
        TTreeNode* node = (item->mask & TVIF_PARAM) != 0
                              ? reinterpret_cast<TTreeNode*>(item->lParam)
                              : GetItems()->GetNode(item->hItem);
        if (node != FCombo->GetSelectedNode()) {
            return;
        }
        // The item follows its node's text; a new image or state only shows.
        if ((item->mask & TVIF_TEXT) != 0) {
            FCombo->DoSelectedNodeChanged();
        } else {
            FCombo->Update();
        }
        return;
    }
    case TVM_SETIMAGELIST:
        TCustomTreeView::Dispatch(m);
        // A new image list can change the size of the combo's edit part, so the bars are laid out
        // again. While the window is being created the lists are merely handed over once more, and
        // nothing has changed.
        if (FPopupMode && !FCreating && FCombo != nullptr) {
            FCombo->UpdateEx();
        }
        return;
    case CN_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMTREEVIEWA*>(m.LParam);
        if (nm != nullptr && nm->hdr.code == TVN_DELETEITEMA && FCombo != nullptr &&
            reinterpret_cast<TTreeNode*>(nm->itemOld.lParam) == FCombo->GetSelectedNode()) {
            // The pointer is cleared before the base class lets the node go. The field is set
            // directly, not through SetSelectedNode, so the combo keeps its text and no change
            // event is raised for a deletion.
            FCombo->FSelectedNode = nullptr;
        }
        TCustomTreeView::Dispatch(m);
        return;
    }
    case WM_NCCALCSIZE: {
        TCustomTreeView::Dispatch(m);
        if (!FPopupMode || FCombo == nullptr) {
            return;
        }
        // With a non-zero wParam the message brings NCCALCSIZE_PARAMS, whose first rectangle is
        // the one to reduce; otherwise it brings a single rectangle.
        RECT* r = m.WParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(m.LParam)->rgrc[0]
                                : reinterpret_cast<RECT*>(m.LParam);
        if (r != nullptr) {
            TRect client(r->Left, r->Top, r->Right, r->Bottom);
            qbBarPopupNCCalcSize(GetHandle(), client, FCorner, FCombo, FCombo->GetAllowResizing());
            *r = RECT{client.Left, client.Top, client.Right, client.Bottom};
        }
        return;
    }
    case WM_NCPAINT:
        TCustomTreeView::Dispatch(m);
        if (FPopupMode && FCombo != nullptr && HandleAllocated()) {
            // The close button and grip rectangles passed here are the ones WMNCHitTest and the
            // mouse tracking test against.
            qbBarPopupNCPaint(GetHandle(), FCombo->GetAllowResizing(), FCombo->GetFlat(),
                              FMouseAboveCloseButton, FCloseButtonIsTracking, FCloseButtonRect,
                              FGripRect, FCorner);
        }
        return;
    case WM_NCHITTEST:
        TCustomTreeView::Dispatch(m);
        WMNCHitTest(m);
        return;
    case WM_NCLBUTTONDOWN:
        WMNCLButtonDown(m);
        return;
    case WM_LBUTTONUP: {
        // The tree's own release lets the capture go, which would end the
        // button's tracking before it is seen.
        const bool tracking = FCloseButtonIsTracking;
        const bool over = FMouseAboveCloseButton;
        TCustomTreeView::Dispatch(m);
        if (tracking) {
            WMLButtonUp(over);
        }
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
        // A drop-down is never activated: the keys stay with the combo's
        // editor, which hands the tree what it accepts.
        const HWND focus = GetFocus();
        TCustomTreeView::Dispatch(m);
        // The focus goes back only if the tree itself took it and the former window still exists,
        // as the base handling of the click may have destroyed either.
        if (FPopupMode && HandleAllocated() && GetFocus() == GetHandle() && focus != nullptr &&
            focus != GetHandle() && IsWindow(focus)) {
            ::SetFocus(focus);
        }
        return;
    }
    case WM_MOUSEMOVE:
        TCustomTreeView::Dispatch(m);
        if (FCloseButtonIsTracking && HandleAllocated()) {
            // The captured mouse is not hit-tested: the button follows it
            // here.
            POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
            ::ClientToScreen(GetHandle(), &p);
            // The rectangle is kept in screen coordinates, as in WMNCHitTest, so the client
            // position has to be converted first.
            const bool over = FCloseButtonRect.Contains(TPoint(p.x, p.y));
            if (over != FMouseAboveCloseButton) {
                FMouseAboveCloseButton = over;
                RepaintFrame();
            }
        }
        return;
    case WM_CAPTURECHANGED:
        TCustomTreeView::Dispatch(m);
        // Losing the capture to something else ends the tracking without closing. WMLButtonUp
        // clears the flag before it lets the capture go, so an ordinary release does not come
        // through here.
        if (FCloseButtonIsTracking) {
            FCloseButtonIsTracking = false;
            FMouseAboveCloseButton = false;
            RepaintFrame();
        }
        return;
    case WM_GETMINMAXINFO: {
        TCustomTreeView::Dispatch(m);
        if (auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam)) {
            // The system asks for this limit while the user drags the grip, so the drop-down
            // cannot be made smaller than 100 by 100.
            info->ptMinTrackSize = POINT{kMinTreeSize, kMinTreeSize};
        }
        return;
    }
    case WM_SYSCOLORCHANGE:
        TCustomTreeView::Dispatch(m);
        if (HandleAllocated()) {
            RecreateWnd();
        }
        return;
    case CM_WANTSPECIALKEY:
        // Return chooses here rather than reaching the form's default
        // button.
        if (m.WParam == VK_RETURN) {
            m.Result = 1;
            return;
        }
        TCustomTreeView::Dispatch(m);
        return;
    case CM_MOUSELEAVE:
        TCustomTreeView::Dispatch(m);
        FMouseAboveCloseButton = false;
        RepaintFrame();
        return;
    default:
        TCustomTreeView::Dispatch(m);
        return;
    }
}

// Runs after the base class has set a result and replaces it for the two parts of the frame. The
// grip answers with a sizing code for its corner, which leaves the resizing to the system.
void TqbBarTreeView::WMNCHitTest(TMessage& m) {
    const TPoint p(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
    if (FGripRect.Contains(p)) {
        m.Result = GetHitTestByCorner(FCorner);
        return;
    }
    // The button lights up only if the tree is the topmost window and no other control holds the
    // mouse.
    const bool over = GetTopWindow(nullptr) == GetHandle() &&
                      (GetCapture() == nullptr || FCloseButtonIsTracking) &&
                      FCloseButtonRect.Contains(p);
    if (over) {
        // A border result makes the next press arrive as WM_NCLBUTTONDOWN, where WMNCLButtonDown
        // begins the tracking.
        m.Result = HTBORDER;
    }
    if (over != FMouseAboveCloseButton) {
        FMouseAboveCloseButton = over;
        RepaintFrame();
    }
}

void TqbBarTreeView::WMNCLButtonDown(TMessage& m) {
    // This relies on the state left by the hit test that comes before a press. Away from the
    // button the press belongs to the base class.
    if (!FMouseAboveCloseButton) {
        TCustomTreeView::Dispatch(m);
        return;
    }
    FCloseButtonIsTracking = true;
    // With the capture held, the release arrives as WM_LBUTTONUP wherever the mouse is by then, so
    // dragging off the button can be told from a click.
    SetCapture(GetHandle());
    RepaintFrame();
}

void TqbBarTreeView::WMLButtonUp(bool overCloseButton) {
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // with the flag still set that would count as an aborted click.
    FCloseButtonIsTracking = false;
    FMouseAboveCloseButton = overCloseButton;
    if (GetCapture() == GetHandle()) {
        ReleaseCapture();
    }
    TqbBarManager* manager = FCombo != nullptr ? FCombo->GetBarManager() : nullptr;
    // Only a release over the button closes the drop-down. After dragging away the frame is merely
    // painted again.
    if (overCloseButton && manager != nullptr) {
        manager->HideAll();
    } else {
        RepaintFrame();
    }
}

void TqbBarTreeView::Change(TTreeNode* node) {
    TCustomTreeView::Change(node);
    // While a link is being edited, moving through the drop-down shows the node's text in the
    // editor. This is a preview: the combo's chosen node stays the same until SaveAndHide. The
    // dialog's copy does not do this.
    if (FPopupMode && FCombo != nullptr && node != nullptr &&
        FCombo->GetFocusedItemLink() != nullptr) {
        FCombo->SetCurText(node->GetText());
    }
}

void TqbBarTreeView::DblClick() {
    TCustomTreeView::DblClick();
    if (FCombo == nullptr || !FCombo->GetChooseByDblClick() || !HandleAllocated()) {
        return;
    }
    POINT p{};
    // A double-click event brings no position, so the cursor is read and converted. The place
    // matters, since a double click beside a node must not choose the selected one.
    GetCursorPos(&p);
    ::ScreenToClient(GetHandle(), &p);
    if (IsOnNode(p.x, p.y)) {
        SaveAndHide();
    }
}

void TqbBarTreeView::KeyDown(WORD& key, TShiftState shift) {
    TCustomTreeView::KeyDown(key, shift);
    // The key is tested after the base call, which receives it by reference; if it is changed
    // there, Return no longer chooses.
    if (key == VK_RETURN) {
        SaveAndHide();
    }
}

void TqbBarTreeView::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomTreeView::MouseUp(button, shift, x, y);
    if (FCombo != nullptr && !FCombo->GetChooseByDblClick() && IsOnNode(x, y)) {
        SaveAndHide();
    }
}

// ---------------------------------------------------------------------------
// The tree-view combo

TqbBarTreeViewCombo::TqbBarTreeViewCombo(TComponent* AOwner) : TCustomqbBarCombo(AOwner) {
    LoadResourceBitmap("QBBARTREEVIEWCOMBO", GetGlyph());
    SetShowEditor(false);
    FTreeView = new TqbBarTreeView(this);
    FTreeView->SetPopupMode(true);
    FTreeView->SetCombo(this);
    // Without a parent the tree has no window yet. If the manager knows no main form at this
    // point, DropDown tries again later.
    if (!GetIsDesigning()) {
        TqbBarManager* manager = GetBarManager();
        if (TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr) {
            FTreeView->SetParent(form);
        }
    }
}

TqbBarTreeViewCombo::~TqbBarTreeViewCombo() {
    if (TqbBarTreeView* tree = FTreeView) {
        // Both pointers are cleared and the tree is cut off from the combo before it is deleted.
        // The notices sent as its nodes go then find no combo, and Notification finds nothing left
        // to clear.
        FTreeView = nullptr;
        FSelectedNode = nullptr;
        tree->SetCombo(nullptr);
        delete tree;
    }
}

void TqbBarTreeViewCombo::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomqbBarCombo::Notification(AComponent, Operation);
    // The tree can be destroyed by someone else, and its nodes go with it, so the chosen node must
    // be forgotten along with the tree.
    if (Operation == opRemove && AComponent == FTreeView) {
        FTreeView = nullptr;
        FSelectedNode = nullptr;
    }
}

void TqbBarTreeViewCombo::Loaded() {
    TCustomqbBarCombo::Loaded();
    // The text waited in FLoadedText because the nodes may not have been read when it was set. The
    // base call must come first, as SetText merely stores the text again while loading lasts.
    SetText(FLoadedText);
}

void TqbBarTreeViewCombo::SetText(const AnsiString& Value) {
    if (Value == GetText()) {
        return;
    }
    if (GetIsLoading()) {
        FLoadedText = Value;
        return;
    }
    // A text set from outside selects the first node that bears it, or none, and is kept in either
    // case. When the change starts from a node FChanging is set, and the node stays even if an
    // earlier one has the same text.
    if (!FChanging) {
        FSelectedNode = FTreeView != nullptr ? FTreeView->FindNode(Value) : nullptr;
    }
    TCustomqbBarCombo::SetText(Value);
}

void TqbBarTreeViewCombo::SetSelectedNode(TTreeNode* Value) {
    if (Value == FSelectedNode) {
        return;
    }
    FSelectedNode = Value;
    DoSelectedNodeChanged();
}

// Brings the combo's text into line with the chosen node, which may have changed or been renamed.
// A null node gives an empty text.
void TqbBarTreeViewCombo::DoSelectedNodeChanged() {
    const TqbLifeToken self(this);
    // The old value is kept rather than assuming false, so a nested call from a change handler
    // does not end the protection of the outer one.
    const bool wasChanging = FChanging;
    FChanging = true;
    try {
        const AnsiString text = FSelectedNode != nullptr ? FSelectedNode->GetText() : AnsiString();
        if (text != GetText()) {
            SetText(text);
        } else {
            // Another node with the same text leaves the text alone, and SetText would return at
            // once. Change is called directly so the new choice is still announced.
            Change();
        }
        if (self.Alive()) {
            Update();
        }
    } catch (...) {
        // A handler may have destroyed the combo; its field may be written back only if it is
        // still alive.
        if (self.Alive()) {
            FChanging = wasChanging;
        }
        throw;
    }
    if (self.Alive()) {
        FChanging = wasChanging;
    }
}

bool TqbBarTreeViewCombo::DoCanSelectNode(TTreeNode* Node) {
    bool can = true;
    if (OnCanSelectNode) {
        // The handler is copied before the call, so it stays valid even if it replaces the event
        // or destroys the combo. Without a handler the node may be chosen.
        TqbBarTreeViewComboCanSelectNodeEvent handler = OnCanSelectNode;
        handler(this, Node, can);
    }
    return can;
}

bool TqbBarTreeViewCombo::HasImageInEdit() const {
    return FShowImageInEdit && (GetImages() != nullptr || GetStateImages() != nullptr);
}

void TqbBarTreeViewCombo::SetShowImageInEdit(bool Value) {
    if (Value == FShowImageInEdit) {
        return;
    }
    FShowImageInEdit = Value;
    // Without an image list no room is set aside in the edit part, so switching the option changes
    // nothing visible.
    if (GetImages() != nullptr || GetStateImages() != nullptr) {
        UpdateEx();
    }
}

// The combo keeps no copy of the tree's settings: the properties from here on read and write the
// tree itself. Without a tree the getters give 0, false or null, and the setters do nothing.
int TqbBarTreeViewCombo::GetDropDownHeight() const {
    return FTreeView != nullptr ? FTreeView->GetHeight() : 0;
}

void TqbBarTreeViewCombo::SetDropDownHeight(int Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetHeight(std::max(Value, kMinTreeSize));
    }
}

int TqbBarTreeViewCombo::GetDropDownWidth() const {
    return FTreeView != nullptr ? FTreeView->GetWidth() : 0;
}

void TqbBarTreeViewCombo::SetDropDownWidth(int Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetWidth(std::max(Value, kMinTreeSize));
    }
}

TCustomImageList* TqbBarTreeViewCombo::GetImages() const {
    return FTreeView != nullptr ? FTreeView->GetImages() : nullptr;
}

void TqbBarTreeViewCombo::SetImages(TCustomImageList* Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetImages(Value);
    }
}

int TqbBarTreeViewCombo::GetIndent() const {
    return FTreeView != nullptr ? FTreeView->GetIndent() : 0;
}

void TqbBarTreeViewCombo::SetIndent(int Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetIndent(Value);
    }
}

TTreeNodes* TqbBarTreeViewCombo::GetItems() const {
    return FTreeView != nullptr ? FTreeView->GetItems() : nullptr;
}

void TqbBarTreeViewCombo::SetItems(TTreeNodes* Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetItems(Value);
    }
}

bool TqbBarTreeViewCombo::GetShowButtons() const {
    return FTreeView != nullptr && FTreeView->GetShowButtons();
}

void TqbBarTreeViewCombo::SetShowButtons(bool Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetShowButtons(Value);
    }
}

bool TqbBarTreeViewCombo::GetShowLines() const {
    return FTreeView != nullptr && FTreeView->GetShowLines();
}

void TqbBarTreeViewCombo::SetShowLines(bool Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetShowLines(Value);
    }
}

bool TqbBarTreeViewCombo::GetShowRoot() const {
    return FTreeView != nullptr && FTreeView->GetShowRoot();
}

void TqbBarTreeViewCombo::SetShowRoot(bool Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetShowRoot(Value);
    }
}

TSortType TqbBarTreeViewCombo::GetSortType() const {
    return FTreeView != nullptr ? FTreeView->GetSortType() : stNone;
}

void TqbBarTreeViewCombo::SetSortType(TSortType Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetSortType(Value);
    }
}

TCustomImageList* TqbBarTreeViewCombo::GetStateImages() const {
    return FTreeView != nullptr ? FTreeView->GetStateImages() : nullptr;
}

void TqbBarTreeViewCombo::SetStateImages(TCustomImageList* Value) {
    if (FTreeView != nullptr) {
        FTreeView->SetStateImages(Value);
    }
}

// The tree events are moved straight into the drop-down tree. The dialog's copy does not receive
// them.
void TqbBarTreeViewCombo::SetOnChanging(TTVChangingEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnChanging = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnCollapsed(TTVExpandedEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnCollapsed = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnCollapsing(TTVCollapsingEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnCollapsing = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnCompare(TTVCompareEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnCompare = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnExpanded(TTVExpandedEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnExpanded = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnExpanding(TTVExpandingEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnExpanding = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnGetImageIndex(TTVExpandedEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnGetImageIndex = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnGetSelectedIndex(TTVExpandedEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnGetSelectedIndex = std::move(Value);
    }
}

void TqbBarTreeViewCombo::SetOnTreeViewChange(TTVChangedEvent Value) {
    if (FTreeView != nullptr) {
        FTreeView->OnChange = std::move(Value);
    }
}

bool TqbBarTreeViewCombo::CheckKeyForDropDownWindow(WORD Key, TShiftState Shift) {
    // Return has to reach the tree while the editor has the focus, for the tree's KeyDown is what
    // makes the choice.
    return Key == VK_RETURN || TCustomqbBarCombo::CheckKeyForDropDownWindow(Key, Shift);
}

HWND TqbBarTreeViewCombo::GetDropDownWindow() {
    HWND window = TCustomqbBarCombo::GetDropDownWindow();
    // Asking for the handle creates the window if need be, which requires a parent; without one
    // the result stays null.
    if (window == nullptr && FTreeView != nullptr && FTreeView->GetParent() != nullptr) {
        window = FTreeView->GetHandle();
    }
    return window;
}

// Prepares the tree before the base class shows it: parent, font, expansion and selection, in this
// order, so that the node made visible last is placed in the final font and expansion.
void TqbBarTreeViewCombo::DropDown(int X, int Y) {
    TqbBarManager* manager = GetBarManager();
    TCustomForm* form = manager != nullptr ? manager->GetMainForm() : nullptr;
    if (FTreeView == nullptr) {
        TCustomqbBarCombo::DropDown(X, Y);
        return;
    }
    if (FTreeView->GetParent() == nullptr && form != nullptr) {
        FTreeView->SetParent(form);
    }
    TqbBarItemLink* link = GetCurItemLink();
    TCustomqbBarControl* bar = link != nullptr ? link->GetBarControl() : nullptr;
    HFONT editFont = bar != nullptr       ? bar->GetEditFontHandle()
                     : manager != nullptr ? manager->GetEditFontHandle()
                                          : nullptr;
    if (editFont != nullptr) {
        // The tree's font gets a handle of its own, since it frees the one it holds; the bar goes
        // on using the original.
        FTreeView->GetFont()->SetHandle(CloneFont(editFont));
    }
    if (FFullExpand) {
        FTreeView->FullExpand();
    }
    const AnsiString edited = GetCurText();
    // If the user has typed something since, the node with that text is selected, or none if there
    // is no match. With an untouched text the selection made by SetFocused stays.
    if (edited != GetText()) {
        FTreeView->SetSelected(FTreeView->FindNode(edited));
    }
    if (FTreeView->GetSelected() == nullptr) {
        if (TTreeNode* first = FTreeView->GetItems()->GetFirstNode()) {
            // The first node gets the focus mark but is not selected, so Return chooses nothing
            // until the user has moved to a node.
            first->SetFocused(true);
            first->MakeVisible();
        }
    }
    TCustomqbBarCombo::DropDown(X, Y);
}

// The tree's window may have been made long before, under windows that
// came since: shown, it goes on top as a new pop-up would.
void TqbBarTreeViewCombo::AfterDropDown() {
    HWND window = GetDropDownWindow();
    // The base class may supply a window of its own; only the tree's own window is raised. It is
    // not activated, so the editor keeps the keys.
    if (window != nullptr && FTreeView != nullptr && window == FTreeView->GetHandle()) {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void TqbBarTreeViewCombo::DrawInterior(TCanvas* Canvas, TRect R, TqbBarItemLink* ItemLink) {
    if (!HasImageInEdit()) {
        TCustomqbBarCombo::DrawInterior(Canvas, R, ItemLink);
        return;
    }
    const bool focusedLink = ItemLink != nullptr && ItemLink == GetFocusedItemLink();
    // The link being edited shows the node selected in the tree and the text in the editor; other
    // links show the node and text last chosen.
    TTreeNode* node =
        focusedLink && FTreeView != nullptr ? FTreeView->GetSelected() : FSelectedNode;
    Canvas->FillRect(R);
    R.Left += 1;
    TCustomImageList* states = GetStateImages();
    if (states != nullptr && node != nullptr && IndexInRange(node->GetStateIndex(), states)) {
        states->Draw(Canvas, R.Left, (R.Top + R.Bottom - states->GetHeight()) / 2,
                     node->GetStateIndex());
        R.Left += states->GetWidth();
    }
    if (TCustomImageList* images = GetImages()) {
        int index = -1;
        // The image for the selected state is preferred, and the ordinary one steps in when that
        // index lies outside the list.
        if (node != nullptr && IndexInRange(node->GetSelectedIndex(), images)) {
            index = node->GetSelectedIndex();
        } else if (node != nullptr && IndexInRange(node->GetImageIndex(), images)) {
            index = node->GetImageIndex();
        }
        if (index >= 0) {
            images->Draw(Canvas, R.Left, (R.Top + R.Bottom - images->GetHeight()) / 2, index);
        }
        // The text moves over even when no image was drawn, so it does not jump between nodes with
        // and without one. With a left edge of 0 and 16 pixel lists the state image stands at 1,
        // the image at 17, and the text starts at 38.
        R.Left += images->GetWidth() + 3;
    }
    const AnsiString text = focusedLink ? GetCurText() : GetText();
    RECT r{R.Left + 2, R.Top, R.Right - 2, R.Bottom};
    const int oldMode = SetBkMode(Canvas->GetHandle(), TRANSPARENT);
    DrawTextA(Canvas->GetHandle(), text.c_str(), text.Length(), &r,
              DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    SetBkMode(Canvas->GetHandle(), oldMode);
}

TTreeNode* TqbBarTreeViewCombo::DropDownNodeOf(TTreeNode* DialogNode) const {
    if (DialogNode == nullptr || FTreeView == nullptr) {
        return nullptr;
    }
    return NodeAtPath(FTreeView->GetItems(), IndexPathOf(DialogNode));
}

// The node at the chosen node's place, so that of two nodes with one text
// the chosen one is taken; by text only when the trees no longer agree.
void TqbBarTreeViewCombo::ChooseDialogNode(TTreeNode* DialogNode) {
    if (DialogNode == nullptr) {
        return;
    }
    TTreeNode* own = DropDownNodeOf(DialogNode);
    // The place alone is not enough: if the drop-down's nodes have changed while the dialog was
    // open, another node may stand there. The text must agree as well.
    if (own != nullptr && SameTextAnyCase(own->GetText(), DialogNode->GetText())) {
        SetSelectedNode(own);
    } else {
        SetText(DialogNode->GetText());
    }
}

void TqbBarTreeViewCombo::FormSize(TObject*) {
    TForm* form = FDialogForm;
    // Resizing can be reported while no dialog is set up, and there is then nothing to lay out.
    if (form == nullptr || FDialogTreeView == nullptr || FDialogOK == nullptr ||
        FDialogCancel == nullptr) {
        return;
    }
    const DialogMetrics m = MetricsOf(form);
    const int cw = form->GetClientWidth();
    const int ch = form->GetClientHeight();
    // With buttons 72 wide, a gap of 5 and a client area of 400 by 300 the tree becomes 400 - 72 -
    // 15 = 313 by 290, and the buttons start at 323. The lower limit of 100 holds even if the tree
    // then runs under the buttons.
    FDialogTreeView->SetBounds(m.gap, m.gap, std::max(kMinTreeSize, cw - m.buttonWidth - 3 * m.gap),
                               std::max(kMinTreeSize, ch - 2 * m.gap));
    FDialogOK->SetBounds(cw - m.gap - m.buttonWidth, m.gap, m.buttonWidth, m.buttonHeight);
    FDialogCancel->SetBounds(cw - m.gap - m.buttonWidth, 2 * m.gap + m.buttonHeight, m.buttonWidth,
                             m.buttonHeight);
}

void TqbBarTreeViewCombo::DoClick() {
    const TqbLifeToken self(this);
    TCustomqbBarCombo::DoClick();
    // An OnClick handler takes the place of the dialog. A dialog already open is not opened a
    // second time, since the four dialog fields can describe one alone.
    if (!self.Alive() || OnClick || GetReadOnly() || FTreeView == nullptr ||
        FDialogForm != nullptr) {
        return;
    }
    // The form is declared before the guard, so on leaving the guard runs first: the combo forgets
    // the dialog's controls before the form deletes them. The guard holds its own life token, as
    // the combo may be gone by then.
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    struct Reset {
        TqbBarTreeViewCombo* combo;
        TqbLifeToken watch;
        ~Reset() {
            if (watch.Alive()) {
                combo->FDialogForm = nullptr;
                combo->FDialogTreeView = nullptr;
                combo->FDialogOK = nullptr;
                combo->FDialogCancel = nullptr;
            }
        }
    } reset{this, TqbLifeToken(this)};

    if (FAllowResizing) {
        form->SetBorderIcons(TBorderIcons());
    } else {
        form->SetBorderStyle(bsDialog);
    }
    form->SetCaption(LoadResourceString("39455"));
    if (TqbBarManager* manager = GetBarManager()) {
        form->GetFont()->Assign(manager->GetFont());
    }
    form->SetPosition(poScreenCenter);

    auto* tree = new TqbBarTreeView(form.get());
    tree->SetParent(form.get());
    // Popup mode is not switched on for this tree, and that is how SaveAndHide and Dispatch tell
    // the dialog's copy from the drop-down.
    tree->SetCombo(this);
    tree->SetVisible(true);
    tree->SetImages(FTreeView->GetImages());
    tree->SetIndent(FTreeView->GetIndent());
    tree->GetItems()->Assign(FTreeView->GetItems());
    tree->SetShowButtons(FTreeView->GetShowButtons());
    tree->SetShowLines(FTreeView->GetShowLines());
    tree->SetShowRoot(FTreeView->GetShowRoot());
    tree->SetSortType(FTreeView->GetSortType());
    tree->SetStateImages(FTreeView->GetStateImages());
    // The client size can be matched only once the window exists, as borders and scroll bars are
    // part of the calculation.
    tree->HandleNeeded();
    FitClientSize(tree, FTreeView->GetClientWidth(), FTreeView->GetClientHeight());

    auto* ok = new TButton(form.get());
    ok->SetParent(form.get());
    ok->SetCaption(LoadResourceString("39453"));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    auto* cancel = new TButton(form.get());
    cancel->SetParent(form.get());
    cancel->SetCaption(LoadResourceString("39454"));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);

    FDialogForm = form.get();
    FDialogTreeView = tree;
    FDialogOK = ok;
    FDialogCancel = cancel;

    const DialogMetrics m = MetricsOf(form.get());
    tree->SetLeft(m.gap);
    tree->SetTop(m.gap);
    ok->SetBounds(tree->GetLeft() + tree->GetWidth() + m.gap, m.gap, m.buttonWidth, m.buttonHeight);
    cancel->SetBounds(ok->GetLeft(), ok->GetTop() + m.buttonHeight + m.gap, m.buttonWidth,
                      m.buttonHeight);
    // The form is fitted round the tree, not the other way about: a tree of 200 by 250 with 72
    // pixel buttons and gaps of 5 needs 200 + 72 + 15 = 287 by 260.
    FitClientSize(form.get(), tree->GetWidth() + m.buttonWidth + 3 * m.gap,
                  tree->GetHeight() + 2 * m.gap);
    // Attached after the first layout, so fitting the form does not start FormSize and change the
    // tree size just copied from the drop-down.
    form->OnResize = [this](TObject* sender) { FormSize(sender); };

    if (FFullExpand) {
        tree->FullExpand();
    }
    if (TTreeNode* node = tree->FindNode(GetText())) {
        tree->SetSelected(node);
    } else if (TTreeNode* first = tree->GetItems()->GetFirstNode()) {
        first->SetFocused(true);
        first->MakeVisible();
    }

    const TModalResult result = form->ShowModal();
    if (!self.Alive()) {
        return;
    }
    if (result == mrOk && FDialogTreeView != nullptr && FDialogTreeView->GetSelected() != nullptr) {
        // If the tree closed the dialog itself, the node has been chosen already. This second call
        // then finds the same node or text and returns without another change event.
        ChooseDialogNode(FDialogTreeView->GetSelected());
        if (!self.Alive()) {
            return;
        }
    }
    // The drop-down takes the size the dialog's tree was given.
    if (FTreeView != nullptr && FDialogTreeView != nullptr) {
        // This happens after Cancel too: the size is kept whether or not a node was chosen.
        FitClientSize(FTreeView, FDialogTreeView->GetClientWidth(),
                      FDialogTreeView->GetClientHeight());
    }
}

// ---------------------------------------------------------------------------
// The tree-view combo's control

TqbBarTreeViewCombo* TqbBarTreeViewComboControl::GetItem() const {
    return dynamic_cast<TqbBarTreeViewCombo*>(TCustomqbBarComboControl::GetItem());
}

int TqbBarTreeViewComboControl::GetHeight() {
    int height = TCustomqbBarComboControl::GetHeight();
    TqbBarTreeViewCombo* combo = GetItem();
    TCustomqbBarControl* parent = GetParent();
    if (combo != nullptr && parent != nullptr && !parent->IsMenuWindow() &&
        !parent->IsVerticalWindow() && combo->HasImageInEdit()) {
        int imageHeight = 0;
        if (TCustomImageList* images = combo->GetImages()) {
            imageHeight = images->GetHeight();
        }
        if (TCustomImageList* states = combo->GetStateImages()) {
            imageHeight = std::max(imageHeight, states->GetHeight());
        }
        // The tallest of the two image lists plus 6 pixels sets the lower limit, so 16 pixel
        // images give at least 22. Menus and vertical bars keep the base height.
        height = std::max(height, imageHeight + 6);
    }
    return height;
}

void TqbBarTreeViewComboControl::SetFocused(bool Value) {
    TCustomqbBarComboControl::SetFocused(Value);
    TqbBarTreeViewCombo* combo = GetItem();
    if (!Value || combo == nullptr || combo->GetTreeView() == nullptr) {
        return;
    }
    TqbBarTreeView* tree = combo->GetTreeView();
    TTreeNode* node = combo->GetSelectedNode();
    // The tree may still show a selection from an earlier visit. On getting the focus it is set to
    // the chosen node, or to the first node with the combo's text, so that the drop-down opens at
    // the current value.
    tree->SetSelected(node != nullptr ? node : tree->FindNode(combo->GetText()));
}
