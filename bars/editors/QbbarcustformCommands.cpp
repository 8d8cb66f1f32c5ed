// The customising form's command pages: the Commands page (categories, the
// owner-drawn commands list that a command is dragged out of, its
// description), and while the manager is designed the category and command
// popups, the " All commands " page and the "Groups" page.

#include "bars/editors/Qbbarcustform_p.h"

#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbaraddgroupitemsed.h"
#include "bars/editors/Qbbaritemed.h"
#include "bars/editors/Qbbarnameed.h"
#include "bars/editors/Qbbarpopupmenued.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

AnsiString Res(int id) {
    return qbBarCustFormText(id);
}

void Inflate(RECT& r, int dx, int dy) {
    r.Left -= dx;
    r.Top -= dy;
    r.Right += dx;
    r.Bottom += dy;
}

TqbBarDesigner* Designer(TqbBarManager* manager) {
    return manager != nullptr && manager->GetIsDesigning() ? qbBarDesigner : nullptr;
}

// The application's OK/Cancel question with the exclamation icon.
bool Confirm(TCustomForm* form, const AnsiString& text) {
    const AnsiString title = Application != nullptr ? Application->GetTitle() : AnsiString();
    return MessageBoxA(form != nullptr && form->HandleAllocated() ? form->GetHandle() : nullptr,
                       text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
}

// The hint of a popup item: its caption without the trailing dots.
AnsiString HintOf(const AnsiString& caption) {
    std::string text = caption.c_str();
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return AnsiString(text.c_str());
}

void FillSolid(HDC dc, const RECT& r, COLORREF colour) {
    if (r.Right <= r.Left || r.Bottom <= r.Top) {
        return;
    }
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void FrameSolid(HDC dc, const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
}

// The small right-pointing triangle of sub-items and drop-down buttons.
void DrawSubTriangle(HDC dc, const RECT& r, COLORREF colour) {
    const POINT p[3] = {
        {r.Right - 9, r.Top + 7}, {r.Right - 9, r.Top + 13}, {r.Right - 6, r.Top + 10}};
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, p, 3);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// A line of one text, vertically centred, without prefix processing.
void DrawLine(HDC dc, const AnsiString& text, RECT r, COLORREF colour) {
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, colour);
    DrawTextA(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
}

} // namespace

// ---------------------------------------------------------------------------
// The commands list

TqbBarCustomizingForm::TCommandsListBox::TCommandsListBox(TqbBarCustomizingForm* form)
    : TListBox(form), form_(form) {
    ControlStyle >> csCaptureMouse;
    ControlStyle << csOpaque;
    SetStyle(lbOwnerDrawVariable);
}

TqbBarItem* TqbBarCustomizingForm::TCommandsListBox::ItemOf(int index) const {
    if (index < 0 || index >= Count()) {
        return nullptr;
    }
    return static_cast<TqbBarItem*>(GetItems()->GetObject(index));
}

TqbBarItem* TqbBarCustomizingForm::TCommandsListBox::SelectedItem() {
    return ItemOf(GetItemIndex());
}

void TqbBarCustomizingForm::TCommandsListBox::MeasureItem(int index, int& height) {
    (void)index;
    height = 22;
}

void TqbBarCustomizingForm::TCommandsListBox::DrawItemMessage(DRAWITEMSTRUCT& item) {
    // The entry draws its own focus rectangle (or none): the list's is
    // suppressed.
    focused_ = (item.itemState & ODS_FOCUS) != 0;
    item.itemState &= ~static_cast<UINT>(ODS_FOCUS);
    TListBox::DrawItemMessage(item);
}

void TqbBarCustomizingForm::TCommandsListBox::DrawItem(int index, TRect rect,
                                                       TOwnerDrawState state) {
    TqbBarItem* item = ItemOf(index);
    TqbBarManager* manager = form_->GetBarManager();
    HDC dc = GetCanvas()->GetHandle();
    if (item == nullptr || manager == nullptr || dc == nullptr) {
        return;
    }
    const bool selected = state.Contains(odSelected);
    const bool flat = manager->GetStyle() == bmsFlat;
    const COLORREF textColour = ColorToRGB(selected && !flat ? clHighlightText : clBtnText);
    const COLORREF unselected = ColorToRGB(flat ? clWindow : clBtnFace);
    const COLORREF selectedBk = flat ? manager->GetFlatToolbarsSelColor() : ColorToRGB(clHighlight);
    const COLORREF background = selected ? selectedBk : unselected;
    const COLORREF flatSel = manager->GetFlatToolbarsSelColor();
    const int height = rect.Bottom - rect.Top;

    AnsiString text = GetTextOf(item->GetCaption());
    GetCanvas()->GetFont()->Assign(GetFont());
    HGDIOBJ oldFont = SelectObject(dc, GetCanvas()->GetFont()->GetHandle());

    auto frameBox = [&](RECT box) {
        // The box of an edit, or the drop-down part of a button.
        if (flat) {
            if (selected) {
                FrameFlatSelRect(dc, box);
            } else {
                FrameRect(dc, &box, GetSysColorBrush(COLOR_BTNSHADOW));
            }
        } else if (selected) {
            DrawEdge(dc, &box, BDR_SUNKENOUTER, BF_RECT);
        } else {
            FrameSolid(dc, box, background);
        }
    };

    if (dynamic_cast<TqbBarEdit*>(item) != nullptr) {
        SIZE extent{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.Length()), &extent);
        RECT caption{rect.Left, rect.Top, rect.Left + extent.cx + (flat ? 11 : 3), rect.Bottom};
        caption.Right = std::min(caption.Right, rect.Right);
        FillSolid(dc, caption, background);
        RECT textRect{caption.Left + (flat ? 5 : 2), caption.Top, caption.Right, caption.Bottom};
        DrawLine(dc, text, textRect, textColour);
        if (flat && selected) {
            FrameFlatSelRect(dc, caption);
        }
        int x = caption.Right;
        if (!flat) {
            FillSolid(dc, RECT{x, rect.Top, std::min(x + 4, rect.Right), rect.Bottom}, unselected);
            x += 4;
        }
        RECT box{std::min(x, rect.Right), rect.Top, rect.Right, rect.Bottom};
        frameBox(box);
        Inflate(box, -1, -1);
        if (!flat) {
            FrameSolid(dc, box, selected ? ColorToRGB(clWindow) : background);
            Inflate(box, -1, -1);
        }
        FillSolid(dc, box, ColorToRGB(clWindow));
        if (dynamic_cast<TCustomqbBarCombo*>(item) != nullptr && box.Right - box.Left > 11) {
            RECT button{box.Right - 11, box.Top, box.Right, box.Bottom};
            FillSolid(dc, button, flat && selected ? flatSel : ColorToRGB(clBtnFace));
            FillSolid(dc, RECT{button.Left - 1, button.Top, button.Left, button.Bottom},
                      flat && selected ? GetSysColor(COLOR_HIGHLIGHT)
                                       : GetSysColor(COLOR_BTNSHADOW));
            DrawItemArrow(dc, button, atDown, true, selected, flat);
        }
    } else {
        // The glyph column.
        TBitmap* glyph = item->GetGlyph();
        TCustomImageList* images = manager->GetImages();
        const bool hasGlyph = glyph != nullptr && !glyph->GetEmpty();
        const bool hasImage = hasGlyph || (images != nullptr && item->GetImageIndex() >= 0 &&
                                           item->GetImageIndex() < images->GetCount());
        RECT column{};
        COLORREF columnColour = 0;
        if (flat) {
            if (selected) {
                FillSolid(dc, rect, selectedBk);
            } else {
                FillSolid(dc, rect, unselected);
            }
            column = RECT{rect.Left, rect.Top, rect.Left + height, rect.Bottom};
            columnColour = selected ? selectedBk : ColorToRGB(clBtnFace);
            FillSolid(dc, column, columnColour);
        } else {
            columnColour = selected && !hasImage ? selectedBk : unselected;
            column = RECT{rect.Left, rect.Top, rect.Left + 23, rect.Bottom};
            FillSolid(dc, RECT{column.Left, column.Top, column.Right + 1, column.Bottom},
                      columnColour);
        }
        if (hasImage) {
            RECT cell = column;
            if (!flat && selected) {
                DrawEdge(dc, &cell, BDR_RAISEDINNER, BF_RECT);
                Inflate(cell, -1, -1);
            }
            const int gw = hasGlyph ? glyph->GetWidth() : images->GetWidth();
            const int gh = hasGlyph ? glyph->GetHeight() : images->GetHeight();
            const int gx = (cell.Left + cell.Right - gw) / 2;
            const int gy = (cell.Top + cell.Bottom - gh) / 2;
            HBRUSH brush = CreateSolidBrush(columnColour);
            TransparentDraw(dc, brush, cell, RECT{gx, gy, gx + gw, gy + gh},
                            hasGlyph ? glyph : nullptr, images, item->GetImageIndex(), true, false,
                            flat, selected, false, manager->GetImageListBkColor());
            DeleteObject(brush);
        }
        RECT textRect{};
        if (flat) {
            textRect = RECT{rect.Left + height + 10, rect.Top, rect.Right, rect.Bottom};
        } else {
            FillSolid(dc, RECT{rect.Left + 24, rect.Top, rect.Right, rect.Bottom}, background);
            textRect = RECT{rect.Left + 26, rect.Top, rect.Right, rect.Bottom};
        }
        auto* container = dynamic_cast<TCustomqbBarContainerItem*>(item);
        if (container != nullptr && container->HideWhenRun()) {
            text = "(" + text + ")";
        }
        DrawLine(dc, text, textRect, textColour);

        auto* button = dynamic_cast<TqbBarButton*>(item);
        auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(item);
        if (button != nullptr && button->GetButtonStyle() == bsDropDown) {
            RECT part{rect.Right - 13, rect.Top, rect.Right, rect.Bottom};
            RECT inside = part;
            if (flat) {
                frameBox(part);
                Inflate(inside, -1, -1);
            } else if (selected) {
                DrawEdge(dc, &part, BDR_RAISEDINNER, BF_RECT);
                Inflate(inside, -1, -1);
            } else {
                DrawEdge(dc, &part, EDGE_ETCHED, BF_LEFT);
                inside.Left += 2;
            }
            FillSolid(dc, inside, flat && selected ? flatSel : unselected);
            DrawSubTriangle(dc, rect, ColorToRGB(clBtnText));
        } else if (subItem != nullptr && (container == nullptr || !container->HideWhenRun())) {
            DrawSubTriangle(dc, rect, textColour);
        }
    }
    if (flat && selected) {
        FrameFlatSelRect(dc, rect);
    }
    if (!flat && focused_) {
        RECT focus = rect;
        Inflate(focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
    SelectObject(dc, oldFont);
}

void TqbBarCustomizingForm::TCommandsListBox::FillBelowLastEntry(HDC dc) {
    RECT client{};
    ::GetClientRect(GetHandle(), &client);
    if (Count() > 0) {
        client.Top = std::max(client.Top, ItemRect(Count() - 1).Bottom);
    }
    TqbBarManager* manager = form_->GetBarManager();
    const bool flat = manager != nullptr && manager->GetStyle() == bmsFlat;
    FillSolid(dc, client, ColorToRGB(flat ? clWindow : clBtnFace));
}

void TqbBarCustomizingForm::TCommandsListBox::WndProc(TMessage& m) {
    switch (m.Msg) {
    case WM_MOUSEACTIVATE: {
        // The entry under the pointer is chosen before anything else.
        POINT p{};
        GetCursorPos(&p);
        ::ScreenToClient(GetHandle(), &p);
        const int index = ItemAtPos(TPoint(p.x, p.y), true);
        if (index >= 0) {
            SetItemIndex(index);
        }
        break;
    }
    case WM_ERASEBKGND:
        FillBelowLastEntry(reinterpret_cast<HDC>(m.WParam));
        m.Result = 1;
        return;
    case WM_SETFOCUS:
        TListBox::WndProc(m);
        if (GetItemIndex() < 0 && Count() > 0) {
            SetItemIndex(0);
            Click();
        }
        return;
    default:
        break;
    }
    TListBox::WndProc(m);
}

void TqbBarCustomizingForm::TCommandsListBox::MouseDown(TMouseButton button, TShiftState shift,
                                                        int x, int y) {
    TListBox::MouseDown(button, shift, x, y);
    if (button == mbRight) {
        if (CanFocus()) {
            SetFocus();
        }
        const int index = ItemAtPos(TPoint(x, y), true);
        if (index >= 0) {
            SetItemIndex(index);
        }
        Click();
        TqbBarManager* manager = form_->GetBarManager();
        if (manager != nullptr && manager->GetIsDesigning() &&
            form_->CommandsPopupMenu != nullptr) {
            const TPoint at = ClientToScreen(TPoint(x, y));
            form_->CommandsPopupMenu->Popup(at.x, at.y);
        }
        return;
    }
    if (button == mbLeft && GetItemIndex() >= 0) {
        Click();
        TqbBarItem* item = SelectedItem();
        TqbBarManager* manager = form_->GetBarManager();
        if (item == nullptr || manager == nullptr || !HandleAllocated()) {
            return;
        }
        const TPoint at = ClientToScreen(TPoint(x, y));
        if (DragDetect(GetHandle(), POINT{at.x, at.y})) {
            manager->DragAndDrop(item, nullptr);
        }
    }
}

void TqbBarCustomizingForm::TCommandsListBox::DblClick() {
    TListBox::DblClick();
    TqbBarItem* item = SelectedItem();
    if (item != nullptr && Designer(form_->GetBarManager()) != nullptr) {
        qbBarDesigner->ShowDefaultEventHandler(item);
    }
}

void TqbBarCustomizingForm::TCommandsListBox::KeyDown(WORD& key, TShiftState shift) {
    TListBox::KeyDown(key, shift);
    TqbBarManager* manager = form_->GetBarManager();
    if (manager == nullptr || !manager->GetIsDesigning()) {
        return;
    }
    if (shift == TShiftState{ssCtrl} && (key == VK_UP || key == VK_DOWN)) {
        form_->MoveCommand(key == VK_UP ? -1 : 1);
        key = 0;
    } else if (shift.Empty() && key == VK_INSERT) {
        form_->CommandsAddClick(nullptr);
    } else if (shift.Empty() && key == VK_DELETE) {
        form_->CommandsDeleteClick(nullptr);
    }
}

// ---------------------------------------------------------------------------
// The "... modify" button

TqbBarCustomizingForm::TCheckableButton::TCheckableButton(TComponent* owner)
    : TGraphicControl(owner) {
    ControlStyle >> csCaptureMouse;
}

TqbBarCustomizingForm::TCheckableButton::~TCheckableButton() {
    SetPopupMenu(nullptr);
}

void TqbBarCustomizingForm::TCheckableButton::SetPopupMenu(TqbBarPopupMenu* value) {
    if (popupMenu_ == value) {
        return;
    }
    if (popupMenu_ != nullptr) {
        popupMenu_->OnCloseUp = nullptr;
        popupMenu_->RemoveFreeNotification(this);
    }
    popupMenu_ = value;
    if (popupMenu_ != nullptr) {
        popupMenu_->FreeNotification(this);
        popupMenu_->OnCloseUp = [this](TObject*) { MenuClosed(); };
    }
}

void TqbBarCustomizingForm::TCheckableButton::Notification(TComponent* component,
                                                           TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == popupMenu_) {
        popupMenu_ = nullptr;
    }
}

void TqbBarCustomizingForm::TCheckableButton::MenuClosed() {
    if (!down_) {
        return;
    }
    // A press on the button itself closed the menu: that press must not
    // open it again.
    POINT p{};
    GetCursorPos(&p);
    const TPoint local = ScreenToClient(TPoint(p.x, p.y));
    if (LeftButtonPressed() && local.x >= 0 && local.y >= 0 && local.x < GetWidth() &&
        local.y < GetHeight()) {
        ignoreNextPress_ = true;
    }
    down_ = false;
    Invalidate();
}

void TqbBarCustomizingForm::TCheckableButton::SetDown(bool value) {
    if (down_ == value) {
        return;
    }
    down_ = value;
    Repaint();
    if (down_ && popupMenu_ != nullptr) {
        const TPoint at = ClientToScreen(TPoint(0, GetHeight()));
        popupMenu_->PopupEx(at.x, at.y, 0, GetHeight(), true);
    }
}

void TqbBarCustomizingForm::TCheckableButton::MouseDown(TMouseButton button, TShiftState shift,
                                                        int x, int y) {
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) {
        return;
    }
    if (ignoreNextPress_) {
        ignoreNextPress_ = false;
        return;
    }
    SetDown(true);
}

void TqbBarCustomizingForm::TCheckableButton::Dispatch(TMessage& m) {
    if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
        mouseOver_ = m.Msg == CM_MOUSEENTER;
        Invalidate();
    }
    TGraphicControl::Dispatch(m);
}

void TqbBarCustomizingForm::TCheckableButton::Paint() {
    TCanvas* canvas = GetCanvas();
    HDC dc = canvas->GetHandle();
    RECT r{0, 0, GetWidth(), GetHeight()};
    TCustomForm* form = GetParentForm(this);
    const bool formActive = form != nullptr && form->GetActive();
    if ((mouseOver_ && formActive) || down_) {
        DrawEdge(dc, &r, down_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    }
    canvas->GetFont()->Assign(GetFont());
    HGDIOBJ oldFont = SelectObject(dc, canvas->GetFont()->GetHandle());
    RECT text = r;
    if (down_) {
        text.Left += 1;
        text.Top += 1;
        text.Right += 1;
        text.Bottom += 1;
    }
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColour = SetTextColor(dc, ColorToRGB(clBtnText));
    const AnsiString caption = GetCaption();
    DrawTextA(dc, caption.c_str(), -1, &text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// ---------------------------------------------------------------------------
// The form: designer echoes

void TqbBarCustomizingForm::SelectInDesigner(TPersistent* component) {
    if (TqbBarDesigner* designer = Designer(FBarManager)) {
        designer->SelectComponent(FBarManager, component);
    }
}

// ---------------------------------------------------------------------------
// The Commands page

void TqbBarCustomizingForm::FillCommandPages() {
    LCategories->GetItems()->BeginUpdate();
    LCategories->Clear();
    TqbBarManagerCategories* categories = FBarManager->GetCategories();
    const bool designing = FBarManager->GetIsDesigning();
    for (int i = 0; i < categories->Count(); ++i) {
        if (designing || FBarManager->GetCategoryVisible(i)) {
            LCategories->GetItems()->Add(categories->Get(i));
        }
    }
    LCategories->GetItems()->EndUpdate();
    if (LCategories->Count() > 0) {
        LCategories->SetItemIndex(0);
    }
    LCategoriesClick(nullptr);
}

int TqbBarCustomizingForm::SelectedCategory() {
    const int index = LCategories->GetItemIndex();
    if (index < 0) {
        return -1;
    }
    return FBarManager->GetIsDesigning() ? index : FBarManager->GetCategoryRealIndex(index);
}

void TqbBarCustomizingForm::LCategoriesClick(TObject* Sender) {
    (void)Sender;
    if (!FUpdating) {
        SelectInDesigner(FBarManager);
    }
    TListBoxStrings* items = FCommandsListBox->GetItems();
    items->BeginUpdate();
    items->Clear();
    const int category = SelectedCategory();
    if (category >= 0) {
        std::vector<TqbBarItem*> list;
        FBarManager->GetItemsByCategory(category, list);
        for (TqbBarItem* item : list) {
            items->AddObject(item->GetCaption(), item);
        }
    }
    items->EndUpdate();
    DescriptionLabel->SetCaption("");
}

void TqbBarCustomizingForm::LCommandsClick(TObject* Sender) {
    (void)Sender;
    FBarManager->SetSelectedItem(nullptr);
    TqbBarItem* item = FCommandsListBox->SelectedItem();
    if (!FUpdating) {
        if (item != nullptr) {
            SelectInDesigner(item);
        } else {
            SelectInDesigner(FBarManager);
        }
    }
    DescriptionLabel->SetCaption(item != nullptr ? item->GetDescription() : AnsiString());
    ProcessPaintMessages();
}

void TqbBarCustomizingForm::LCategoriesMouseDown(TObject* Sender, TMouseButton Button,
                                                 TShiftState Shift, int X, int Y) {
    (void)Sender;
    (void)Shift;
    const bool designing = FBarManager->GetIsDesigning();
    if (Button == mbRight) {
        if (LCategories->CanFocus()) {
            LCategories->SetFocus();
        }
        const int index = LCategories->ItemAtPos(TPoint(X, Y), true);
        if (index >= 0) {
            LCategories->SetItemIndex(index);
        }
        LCategoriesClick(nullptr);
        if (designing && CategoriesPopupMenu != nullptr) {
            const TPoint at = LCategories->ClientToScreen(TPoint(X, Y));
            CategoriesPopupMenu->Popup(at.x, at.y);
        }
        return;
    }
    if (Button == mbLeft && designing && LCategories->ItemAtPos(TPoint(X, Y), true) >= 0) {
        FDraggingCategoryIndex = LCategories->GetItemIndex();
        LCategories->BeginDrag(false);
    }
}

void TqbBarCustomizingForm::LCategoriesDragOver(TObject* Sender, TObject* Source, int X, int Y,
                                                TDragState State, bool& Accept) {
    (void)Sender;
    (void)State;
    Accept = Source == LCategories;
    if (!Accept || FDraggingCategoryIndex < 0) {
        return;
    }
    const int index = LCategories->ItemAtPos(TPoint(X, Y), true);
    if (index < 0 || index == FDraggingCategoryIndex) {
        return;
    }
    FBarManager->GetCategories()->Move(FDraggingCategoryIndex, index);
    LCategories->GetItems()->Move(FDraggingCategoryIndex, index);
    LCategories->SetItemIndex(index);
    FDraggingCategoryIndex = index;
}

void TqbBarCustomizingForm::LCategoriesEndDrag(TObject* Sender, TObject* Target, int X, int Y) {
    (void)Sender;
    (void)Target;
    (void)X;
    (void)Y;
    // Dragging goes back to being started by hand, at the next left press.
    FDraggingCategoryIndex = -1;
}

void TqbBarCustomizingForm::LCategoriesKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
    (void)Sender;
    if (!FBarManager->GetIsDesigning() || !Shift.Empty()) {
        return;
    }
    if (Key == VK_INSERT) {
        CategoriesInsertClick(nullptr);
    } else if (Key == VK_DELETE) {
        CategoriesDeleteClick(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Category editing

void TqbBarCustomizingForm::CategoriesPopupMenuPopup(TObject* Sender) {
    (void)Sender;
    const int index = LCategories->GetItemIndex();
    const bool selected = index >= 0;
    CategoriesInsert->SetEnabled(selected);
    CategoriesRename->SetEnabled(selected);
    CategoriesVisible->SetEnabled(selected);
    CategoriesVisible->SetDown(selected && FBarManager->GetCategoryVisible(index));
    CategoriesItemsVisible->SetEnabled(selected);
    if (selected) {
        CategoriesItemsVisible->SetItemIndex(
            static_cast<int>(FBarManager->GetCategoryItemsVisible(index)));
    }
    CategoriesDelete->SetEnabled(selected && FBarManager->GetCategories()->Count() >= 2);
}

void TqbBarCustomizingForm::AddCategory(int mode) {
    const int index = LCategories->GetItemIndex();
    if (mode != 0 && index < 0) {
        return;
    }
    AnsiString name;
    if (!qbBarEditName(name, 1, mode, FBarManager, nullptr)) {
        return;
    }
    int at = 0;
    if (mode == 0) {
        at = FBarManager->GetCategories()->Add(name);
        LCategories->GetItems()->Add(name);
    } else {
        at = index;
        FBarManager->GetCategories()->Insert(at, name);
        LCategories->GetItems()->Insert(at, name);
    }
    LCategories->SetItemIndex(at);
    LCategoriesClick(nullptr);
    if (LCategories->CanFocus()) {
        LCategories->SetFocus();
    }
}

void TqbBarCustomizingForm::CategoriesAddClick(TObject* Sender) {
    (void)Sender;
    AddCategory(0);
}

void TqbBarCustomizingForm::CategoriesInsertClick(TObject* Sender) {
    (void)Sender;
    AddCategory(1);
}

void TqbBarCustomizingForm::CategoriesRenameClick(TObject* Sender) {
    (void)Sender;
    const int index = LCategories->GetItemIndex();
    if (index < 0) {
        return;
    }
    AnsiString name = FBarManager->GetCategories()->Get(index);
    if (!qbBarEditName(name, 1, 2, FBarManager, nullptr)) {
        return;
    }
    FBarManager->GetCategories()->Put(index, name);
    LCategories->GetItems()->Put(index, name);
    LCategories->SetItemIndex(index);
    if (LCategories->CanFocus()) {
        LCategories->SetFocus();
    }
}

void TqbBarCustomizingForm::CategoriesVisibleClick(TObject* Sender) {
    (void)Sender;
    const int index = LCategories->GetItemIndex();
    if (index >= 0) {
        FBarManager->SetCategoryVisible(index, CategoriesVisible->GetDown());
    }
    if (LCategories->CanFocus()) {
        LCategories->SetFocus();
    }
}

void TqbBarCustomizingForm::CategoriesItemsVisibleChange(TObject* Sender) {
    (void)Sender;
    const int index = LCategories->GetItemIndex();
    const int value = CategoriesItemsVisible->GetItemIndex();
    if (index >= 0 && value >= ivNever && value <= ivAlways) {
        FBarManager->SetCategoryItemsVisible(index, static_cast<TqbBarItemVisible>(value));
    }
    if (LCategories->CanFocus()) {
        LCategories->SetFocus();
    }
}

void TqbBarCustomizingForm::CategoriesDeleteClick(TObject* Sender) {
    (void)Sender;
    const int index = LCategories->GetItemIndex();
    TqbBarManagerCategories* categories = FBarManager->GetCategories();
    // The last category stays: every item needs one to belong to.
    if (index < 0 || categories->Count() < 2) {
        return;
    }
    if (!Confirm(this, AnsiString::Format(Res(39007).c_str(), categories->Get(index).c_str()))) {
        return;
    }
    SelectInDesigner(FBarManager);
    categories->Delete(index);
    LCategories->GetItems()->Delete(index);
    LCategories->SetItemIndex(std::min(index, LCategories->Count() - 1));
    LCategoriesClick(nullptr);
    if (LCategories->CanFocus()) {
        LCategories->SetFocus();
    }
}

// ---------------------------------------------------------------------------
// Command editing

void TqbBarCustomizingForm::CommandsPopupMenuPopup(TObject* Sender) {
    (void)Sender;
    const int index = FCommandsListBox->GetItemIndex();
    const int count = FCommandsListBox->Count();
    const bool selected = index >= 0;
    CommandsDelete->SetEnabled(selected);
    CommandsClear->SetEnabled(count > 0);
    CommandsMoveUp->SetEnabled(index > 0);
    CommandsMoveDown->SetEnabled(selected && index < count - 1);
    TqbBarItem* item = FCommandsListBox->SelectedItem();
    CommandsSubMenuEditor->SetEnabled(selected &&
                                      (dynamic_cast<TqbBarSubItem*>(item) != nullptr ||
                                       dynamic_cast<TqbBarContainerItem*>(item) != nullptr));
}

void TqbBarCustomizingForm::CommandsAddClick(TObject* Sender) {
    (void)Sender;
    TqbBarItem* item = qbBarItemAddEditor(FBarManager, SelectedCategory());
    if (item == nullptr) {
        return;
    }
    UpdateCustomizingBarItemsEx(item, true);
    LCommandsClick(nullptr);
    CreateAllCommandsListBoxItems();
    if (FCommandsListBox->CanFocus()) {
        FCommandsListBox->SetFocus();
    }
}

void TqbBarCustomizingForm::SelectCommandAfterDeletion(int index) {
    if (index >= FCommandsListBox->Count()) {
        index = FCommandsListBox->Count() - 1;
    }
    FCommandsListBox->SetItemIndex(index);
    LCommandsClick(nullptr);
    if (FCommandsListBox->CanFocus()) {
        FCommandsListBox->SetFocus();
    }
}

void TqbBarCustomizingForm::CommandsDeleteClick(TObject* Sender) {
    (void)Sender;
    const int index = FCommandsListBox->GetItemIndex();
    TqbBarItem* item = FCommandsListBox->SelectedItem();
    TqbBarDesigner* designer = Designer(FBarManager);
    if (item == nullptr || designer == nullptr) {
        return;
    }
    FDeleting = true;
    try {
        designer->DeleteComponent(FBarManager, item);
    } catch (...) {
        FDeleting = false;
        // What the designer left is listed again from the manager.
        LCategoriesClick(nullptr);
        qbBarDesignerModified(FBarManager);
        SelectCommandAfterDeletion(index);
        throw;
    }
    FDeleting = false;
    FCommandsListBox->GetItems()->Delete(index);
    qbBarDesignerModified(FBarManager);
    SelectCommandAfterDeletion(index);
    CreateAllCommandsListBoxItems();
}

void TqbBarCustomizingForm::CommandsClearClick(TObject* Sender) {
    (void)Sender;
    TqbBarDesigner* designer = Designer(FBarManager);
    const int category = LCategories->GetItemIndex();
    if (designer == nullptr || category < 0 || FCommandsListBox->Count() == 0) {
        return;
    }
    if (!Confirm(this, AnsiString::Format(Res(39008).c_str(),
                                          LCategories->GetItems()->Get(category).c_str()))) {
        return;
    }
    std::vector<TqbBarItem*> items;
    for (int i = 0; i < FCommandsListBox->Count(); ++i) {
        items.push_back(FCommandsListBox->ItemOf(i));
    }
    auto finish = [this] {
        FDeleting = false;
        qbBarDesignerModified(FBarManager);
        LCategoriesClick(nullptr);
        CreateAllCommandsListBoxItems();
        if (FCommandsListBox->CanFocus()) {
            FCommandsListBox->SetFocus();
        }
    };
    FDeleting = true;
    try {
        for (TqbBarItem* item : items) {
            designer->DeleteComponent(FBarManager, item);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TqbBarCustomizingForm::MoveCommand(int step) {
    const int index = FCommandsListBox->GetItemIndex();
    const int target = index + step;
    if (index < 0 || target < 0 || target >= FCommandsListBox->Count()) {
        return;
    }
    TqbBarItem* moved = FCommandsListBox->ItemOf(index);
    TqbBarItem* other = FCommandsListBox->ItemOf(target);
    FBarManager->ExchangeItems(FBarManager->IndexOfItem(moved), FBarManager->IndexOfItem(other));
    FCommandsListBox->GetItems()->Exchange(index, target);
    FCommandsListBox->SetItemIndex(target);
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::CommandsMoveUpClick(TObject* Sender) {
    (void)Sender;
    MoveCommand(-1);
    if (FCommandsListBox->CanFocus()) {
        FCommandsListBox->SetFocus();
    }
}

void TqbBarCustomizingForm::CommandsMoveDownClick(TObject* Sender) {
    (void)Sender;
    MoveCommand(1);
    if (FCommandsListBox->CanFocus()) {
        FCommandsListBox->SetFocus();
    }
}

void TqbBarCustomizingForm::CommandsSubMenuEditorClick(TObject* Sender) {
    (void)Sender;
    if (FCommandsListBox->CanFocus()) {
        FCommandsListBox->SetFocus();
    }
    auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(FCommandsListBox->SelectedItem());
    if (subItem != nullptr) {
        ShowqbBarSubMenuEditor(subItem->GetItemLinks());
    }
}

// ---------------------------------------------------------------------------
// The " All commands " page

void TqbBarCustomizingForm::CreateAllCommandsListBoxItems() {
    if (!FBarManager->GetIsDesigning()) {
        return;
    }
    const bool redraw = LAllCommands->HandleAllocated();
    if (redraw) {
        SendMessageA(LAllCommands->GetHandle(), WM_SETREDRAW, FALSE, 0);
    }
    const int top = LAllCommands->GetTopIndex();
    const int index = LAllCommands->GetItemIndex();
    TListBoxStrings* items = LAllCommands->GetItems();
    items->BeginUpdate();
    items->Clear();
    const bool onlyShortCuts = CBShowCommandsWithShortCut->GetChecked();
    for (int i = 0; i < FBarManager->GetItemCount(); ++i) {
        TqbBarItem* item = FBarManager->GetItem(i);
        if (item->GetCategory() >= 0 && (!onlyShortCuts || qbBarItemPublishesShortCut(item))) {
            items->AddObject("", item);
        }
    }
    items->EndUpdate();
    LAllCommands->SetTopIndex(std::min(top, std::max(0, LAllCommands->Count() - 1)));
    LAllCommands->SetItemIndex(std::min(index, LAllCommands->Count() - 1));
    if (redraw) {
        SendMessageA(LAllCommands->GetHandle(), WM_SETREDRAW, TRUE, 0);
    }
    RefreshAllCommandsListBox();
}

void TqbBarCustomizingForm::RefreshAllCommandsListBox() {
    TCanvas* canvas = LAllCommands->GetCanvas();
    const bool own = !canvas->HandleAllocated();
    HDC dc = nullptr;
    if (own) {
        dc = GetDC(nullptr);
        canvas->SetHandle(dc);
    }
    canvas->SetFont(LAllCommands->GetFont());
    int widths[3] = {0, 0, 0};
    for (int i = 0; i < LAllCommands->Count(); ++i) {
        auto* item = static_cast<TqbBarItem*>(LAllCommands->GetItems()->GetObject(i));
        widths[0] = std::max(widths[0], canvas->TextWidth(item->GetName()));
        widths[1] = std::max(widths[1], canvas->TextWidth(item->GetCaption()));
        widths[2] = std::max(widths[2], canvas->TextWidth(ShortCutToText(item->GetShortCut())));
    }
    if (own) {
        canvas->SetHandle(nullptr);
        ReleaseDC(nullptr, dc);
    }
    for (int i = 0; i < 3; ++i) {
        FAllCommandsColumnWidths[i] = widths[i];
    }
    LAllCommands->Invalidate();
}

void TqbBarCustomizingForm::LAllCommandsDrawItem(TWinControl* Control, int Index, TRect Rect,
                                                 TOwnerDrawState State) {
    (void)Control;
    (void)State;
    TCanvas* canvas = LAllCommands->GetCanvas();
    auto* item = static_cast<TqbBarItem*>(LAllCommands->GetItems()->GetObject(Index));
    canvas->FillRect(Rect);
    if (item == nullptr) {
        return;
    }
    HDC dc = canvas->GetHandle();
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    canvas->TextOut(Rect.Left + 5, Rect.Top, item->GetName());
    const int x1 = FAllCommandsColumnWidths[0] + 10;
    const int x2 = x1 + FAllCommandsColumnWidths[1] + 10;
    canvas->GetPen()->SetColor(canvas->GetFont()->GetColor());
    canvas->MoveTo(x1, Rect.Top);
    canvas->LineTo(x1, Rect.Bottom);
    canvas->TextOut(x1 + 5, Rect.Top, item->GetCaption());
    canvas->MoveTo(x2, Rect.Top);
    canvas->LineTo(x2, Rect.Bottom);
    canvas->TextOut(x2 + 5, Rect.Top, ShortCutToText(item->GetShortCut()));
    if (Index == LAllCommands->Count() - 1) {
        // The columns' lines go on down to the bottom of the list.
        const int bottom = LAllCommands->GetClientHeight();
        canvas->GetPen()->SetColor(clWindowText);
        canvas->MoveTo(x1, Rect.Bottom);
        canvas->LineTo(x1, bottom);
        canvas->MoveTo(x2, Rect.Bottom);
        canvas->LineTo(x2, bottom);
    }
    SetBkMode(dc, oldMode);
}

void TqbBarCustomizingForm::LAllCommandsClick(TObject* Sender) {
    (void)Sender;
    const int index = LAllCommands->GetItemIndex();
    if (index >= 0) {
        SelectInDesigner(static_cast<TqbBarItem*>(LAllCommands->GetItems()->GetObject(index)));
    }
}

void TqbBarCustomizingForm::CBShowCommandsWithShortCutClick(TObject* Sender) {
    (void)Sender;
    CreateAllCommandsListBoxItems();
    PageControlChange(nullptr);
}

void TqbBarCustomizingForm::AllCommandsPageActivated() {
    TqbBarDesigner* designer = Designer(FBarManager);
    if (LAllCommands->Count() == 0) {
        SelectInDesigner(FBarManager);
        return;
    }
    auto* item = designer != nullptr
                     ? dynamic_cast<TqbBarItem*>(designer->SelectedComponent(FBarManager))
                     : nullptr;
    const int index = item != nullptr ? LAllCommands->GetItems()->IndexOfObject(item) : -1;
    if (index >= 0) {
        LAllCommands->SetItemIndex(index);
    } else {
        LAllCommandsClick(nullptr);
    }
}

// ---------------------------------------------------------------------------
// The "Groups" page

TqbBarGroup* TqbBarCustomizingForm::SelectedGroup() {
    const int index = lbGroups->GetItemIndex();
    if (index < 0) {
        return nullptr;
    }
    // The entry may name a group freed since the list was filled: only a
    // group the manager still has is answered.
    const TObject* listed = lbGroups->GetItems()->GetObject(index);
    for (int i = 0; i < FBarManager->GetGroupCount(); ++i) {
        TqbBarGroup* group = FBarManager->GetGroup(i);
        if (static_cast<const TObject*>(group) == listed) {
            return group;
        }
    }
    return nullptr;
}

void TqbBarCustomizingForm::CreateGroupsListBoxItems() {
    TqbBarGroup* kept = SelectedGroup();
    TListBoxStrings* items = lbGroups->GetItems();
    items->BeginUpdate();
    items->Clear();
    for (int i = 0; i < FBarManager->GetGroupCount(); ++i) {
        TqbBarGroup* group = FBarManager->GetGroup(i);
        items->AddObject(group->GetName(), group);
    }
    items->EndUpdate();
    lbGroups->SetItemIndex(kept != nullptr ? items->IndexOfObject(kept) : -1);
    RefreshGroupsEnables();
}

void TqbBarCustomizingForm::CreateGroupItemsListBoxItems() {
    TqbBarGroup* group = SelectedGroup();
    TListBoxStrings* items = lbGroupItems->GetItems();
    items->BeginUpdate();
    items->Clear();
    if (group != nullptr) {
        for (int i = 0; i < group->GetCount(); ++i) {
            TComponent* member = group->GetItem(i);
            items->AddObject(member->GetName(), member);
        }
    }
    items->EndUpdate();
}

void TqbBarCustomizingForm::SelectedGroupChanged(bool rebuild) {
    if (rebuild) {
        CreateGroupItemsListBoxItems();
    }
    TqbBarGroup* group = SelectedGroup();
    if (group != nullptr) {
        SelectInDesigner(group);
    } else {
        SelectInDesigner(FBarManager);
    }
    RefreshGroupsEnables();
}

void TqbBarCustomizingForm::SelectedGroupItemsChanged() {
    RefreshGroupsEnables();
    if (FSuppressGroupItemsSelect) {
        return;
    }
    std::vector<int> selected = SelectedGroupMembers();
    if (selected.size() == 1) {
        SelectInDesigner(
            static_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(selected.front())));
    } else if (TqbBarGroup* group = SelectedGroup()) {
        SelectInDesigner(group);
    }
}

std::vector<int> TqbBarCustomizingForm::SelectedGroupMembers() {
    std::vector<int> selected;
    for (int i = 0; i < lbGroupItems->Count(); ++i) {
        if (lbGroupItems->GetSelected(i)) {
            selected.push_back(i);
        }
    }
    return selected;
}

void TqbBarCustomizingForm::BeginRefreshGroupsEnables() {
    ++FRefreshGroupsLock;
}

void TqbBarCustomizingForm::EndRefreshGroupsEnables() {
    if (FRefreshGroupsLock > 0 && --FRefreshGroupsLock == 0) {
        RefreshGroupsEnables();
    }
}

void TqbBarCustomizingForm::RefreshGroupsEnables() {
    if (FRefreshGroupsLock > 0) {
        return;
    }
    TqbBarGroup* group = SelectedGroup();
    const std::vector<int> selected = SelectedGroupMembers();
    btnGroupDelete->SetEnabled(group != nullptr);
    btnGroupItemAdd->SetEnabled(group != nullptr);
    btnGroupItemDelete->SetEnabled(!selected.empty());
    bool up = false;
    bool down = false;
    if (FGroupItemsActive) {
        const int count = lbGroupItems->Count();
        const int n = static_cast<int>(selected.size());
        if (n > 0) {
            // Already at the top (bottom) when the selection is exactly the
            // first (last) n members.
            up = selected.back() != n - 1;
            down = selected.front() != count - n;
        }
    } else if (group != nullptr) {
        const int index = FBarManager->IndexOfGroup(group);
        up = index > 0;
        down = index < FBarManager->GetGroupCount() - 1;
    }
    btnMoveUp->SetEnabled(up);
    btnMoveDown->SetEnabled(down);
}

void TqbBarCustomizingForm::RefreshGroupItemsListBox(const std::vector<TComponent*>& selection) {
    FSuppressGroupItemsSelect = true;
    BeginRefreshGroupsEnables();
    CreateGroupItemsListBoxItems();
    int caret = -1;
    for (int i = 0; i < lbGroupItems->Count(); ++i) {
        auto* member = static_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(i));
        const bool on = std::find(selection.begin(), selection.end(), member) != selection.end();
        lbGroupItems->SetSelected(i, on);
        if (on && caret < 0) {
            caret = i;
        }
    }
    if (caret >= 0) {
        lbGroupItems->SetItemIndex(caret);
    }
    FSuppressGroupItemsSelect = false;
    EndRefreshGroupsEnables();
}

void TqbBarCustomizingForm::lbGroupsClick(TObject* Sender) {
    (void)Sender;
    SelectedGroupChanged(true);
}

void TqbBarCustomizingForm::lbGroupItemsClick(TObject* Sender) {
    (void)Sender;
    SelectedGroupItemsChanged();
}

void TqbBarCustomizingForm::lbGroupsEnter(TObject* Sender) {
    (void)Sender;
    FGroupItemsActive = false;
    RefreshGroupsEnables();
}

void TqbBarCustomizingForm::lbGroupItemsEnter(TObject* Sender) {
    (void)Sender;
    FGroupItemsActive = true;
    RefreshGroupsEnables();
}

void TqbBarCustomizingForm::lbGroupsKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
    (void)Sender;
    (void)Shift;
    if (Key == VK_INSERT && btnGroupAdd->GetEnabled()) {
        btnGroupAdd->Click();
    } else if (Key == VK_DELETE && btnGroupDelete->GetEnabled()) {
        btnGroupDelete->Click();
    }
}

void TqbBarCustomizingForm::lbGroupItemsKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) {
    (void)Sender;
    (void)Shift;
    if (Key == VK_INSERT && btnGroupItemAdd->GetEnabled()) {
        btnGroupItemAdd->Click();
    } else if (Key == VK_DELETE && btnGroupItemDelete->GetEnabled()) {
        btnGroupItemDelete->Click();
    }
}

void TqbBarCustomizingForm::lbGroupsMeasureItem(TWinControl* Control, int Index, int& Height) {
    (void)Index;
    auto* list = static_cast<TCustomListBox*>(Control);
    TCanvas* canvas = list->GetCanvas();
    const bool own = !canvas->HandleAllocated();
    HDC dc = nullptr;
    if (own) {
        dc = GetDC(nullptr);
        canvas->SetHandle(dc);
    }
    canvas->SetFont(list->GetFont());
    Height = canvas->TextHeight("Qq") + 2;
    if (own) {
        canvas->SetHandle(nullptr);
        ReleaseDC(nullptr, dc);
    }
}

void TqbBarCustomizingForm::DrawGroupEntry(TCustomListBox* list, int index, const TRect& rect) {
    TCanvas* canvas = list->GetCanvas();
    auto* component = static_cast<TComponent*>(list->GetItems()->GetObject(index));
    if (dynamic_cast<TqbBarGroup*>(component) != nullptr) {
        canvas->GetFont()->SetStyle(canvas->GetFont()->GetStyle() << fsBold);
    }
    canvas->TextRect(rect, rect.Left + 2, rect.Top + 1, list->GetItems()->Get(index));
}

void TqbBarCustomizingForm::lbGroupsDrawItem(TWinControl* Control, int Index, TRect Rect,
                                             TOwnerDrawState State) {
    (void)Control;
    (void)State;
    DrawGroupEntry(lbGroups, Index, Rect);
}

void TqbBarCustomizingForm::lbGroupItemsDrawItem(TWinControl* Control, int Index, TRect Rect,
                                                 TOwnerDrawState State) {
    (void)Control;
    (void)State;
    DrawGroupEntry(lbGroupItems, Index, Rect);
}

void TqbBarCustomizingForm::btnGroupAddClick(TObject* Sender) {
    (void)Sender;
    TqbBarGroup* group = FBarManager->CreateGroup();
    if (TqbBarDesigner* designer = Designer(FBarManager)) {
        group->SetName(designer->UniqueName(FBarManager, "qbBarGroup"));
    }
    CreateGroupsListBoxItems();
    lbGroups->SetItemIndex(lbGroups->GetItems()->IndexOfObject(group));
    SelectedGroupChanged(true);
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::btnGroupDeleteClick(TObject* Sender) {
    (void)Sender;
    const int index = lbGroups->GetItemIndex();
    TqbBarGroup* group = SelectedGroup();
    if (group == nullptr) {
        return;
    }
    lbGroups->GetItems()->Delete(index);
    delete group;
    CreateGroupsListBoxItems();
    lbGroups->SetItemIndex(std::min(index, lbGroups->Count() - 1));
    SelectedGroupChanged(true);
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::btnGroupItemAddClick(TObject* Sender) {
    (void)Sender;
    TqbBarGroup* group = SelectedGroup();
    if (group == nullptr) {
        return;
    }
    std::vector<TComponent*> list;
    if (!qbBarChooseGroupItem(group, list)) {
        return;
    }
    std::vector<TComponent*> added;
    for (TComponent* component : list) {
        if (component == nullptr || group->IndexOf(component) >= 0) {
            continue;
        }
        group->Add(component);
        if (group->IndexOf(component) >= 0) {
            added.push_back(component);
        }
    }
    RefreshGroupItemsListBox(added);
    SelectedGroupItemsChanged();
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::btnGroupItemDeleteClick(TObject* Sender) {
    (void)Sender;
    TqbBarGroup* group = SelectedGroup();
    const std::vector<int> selected = SelectedGroupMembers();
    if (group == nullptr || selected.empty()) {
        return;
    }
    auto isSelected = [&](int i) {
        return std::find(selected.begin(), selected.end(), i) != selected.end();
    };
    // The member to select afterwards: the first unselected one at or after
    // the caret, else the nearest unselected one above it.
    const int count = lbGroupItems->Count();
    const int caret = std::max(0, lbGroupItems->GetItemIndex());
    TComponent* next = nullptr;
    for (int i = caret; i < count && next == nullptr; ++i) {
        if (!isSelected(i)) {
            next = static_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(i));
        }
    }
    for (int i = std::min(caret, count - 1); i >= 0 && next == nullptr; --i) {
        if (!isSelected(i)) {
            next = static_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(i));
        }
    }
    std::vector<TComponent*> removed;
    for (int i : selected) {
        removed.push_back(static_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(i)));
    }
    for (TComponent* member : removed) {
        group->Remove(member);
    }
    std::vector<TComponent*> keep;
    if (next != nullptr) {
        keep.push_back(next);
    }
    RefreshGroupItemsListBox(keep);
    SelectedGroupItemsChanged();
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::MoveGroupMembers(bool up) {
    TqbBarGroup* group = SelectedGroup();
    const std::vector<int> selected = SelectedGroupMembers();
    if (group == nullptr || selected.empty()) {
        return;
    }
    std::vector<TComponent*> members;
    for (int i : selected) {
        members.push_back(group->GetItem(i));
    }
    const int n = static_cast<int>(members.size());
    if (up) {
        // The first goes one place up (not above the top); the others close
        // up right behind it, in their order.
        const int first = std::max(selected.front() - 1, 0);
        for (int k = 0; k < n; ++k) {
            group->Move(group->IndexOf(members[static_cast<size_t>(k)]), first + k);
        }
    } else {
        const int last = std::min(selected.back() + 1, group->GetCount() - 1);
        for (int k = n - 1; k >= 0; --k) {
            group->Move(group->IndexOf(members[static_cast<size_t>(k)]), last - (n - 1 - k));
        }
    }
    RefreshGroupItemsListBox(members);
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::MoveGroup(bool up) {
    TqbBarGroup* group = SelectedGroup();
    if (group == nullptr) {
        return;
    }
    const int index = FBarManager->IndexOfGroup(group);
    const int target = up ? index - 1 : index + 1;
    if (target < 0 || target >= FBarManager->GetGroupCount()) {
        return;
    }
    FBarManager->MoveGroup(index, target);
    CreateGroupsListBoxItems();
    qbBarDesignerModified(FBarManager);
}

void TqbBarCustomizingForm::btnMoveUpClick(TObject* Sender) {
    (void)Sender;
    if (FGroupItemsActive) {
        MoveGroupMembers(true);
    } else {
        MoveGroup(true);
    }
}

void TqbBarCustomizingForm::btnMoveDownClick(TObject* Sender) {
    (void)Sender;
    if (FGroupItemsActive) {
        MoveGroupMembers(false);
    } else {
        MoveGroup(false);
    }
}

void TqbBarCustomizingForm::GroupsPageActivated() {
    SelectedGroupChanged(false);
}

// ---------------------------------------------------------------------------
// Building the pages

namespace {

template <class T>
T* Make(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
        int height) {
    auto* control = new T(owner);
    control->SetName(name);
    control->SetBounds(left, top, width, height);
    control->SetParent(parent);
    return control;
}

TPanel* MakePanel(TComponent* owner, TWinControl* parent, const char* name, TAlign align,
                  int size) {
    auto* panel = Make<TPanel>(owner, parent, name, 0, 0, size, size);
    panel->SetAlign(align);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption("");
    return panel;
}

// The move buttons' glyphs: a black triangle on a background that its
// bottom-left pixel makes transparent.
void DrawMoveGlyph(TSpeedButton* button, bool up) {
    TBitmap glyph;
    glyph.SetWidth(11);
    glyph.SetHeight(11);
    TCanvas* canvas = glyph.GetCanvas();
    canvas->GetBrush()->SetColor(clOlive);
    canvas->FillRect(TRect(0, 0, 11, 11));
    canvas->GetBrush()->SetColor(clBlack);
    canvas->GetPen()->SetColor(clBlack);
    const TPoint upPoints[3] = {TPoint(5, 2), TPoint(1, 7), TPoint(9, 7)};
    const TPoint downPoints[3] = {TPoint(1, 3), TPoint(9, 3), TPoint(5, 8)};
    canvas->Polygon(up ? upPoints : downPoints, 3);
    button->SetGlyph(&glyph);
}

TqbBarButton* MakeButton(TqbBarManager* manager, const char* name, int category, int captionId,
                         TShortCut shortCut, TNotifyEvent onClick) {
    auto* button = new TqbBarButton(manager->GetOwner());
    button->SetName(name);
    button->SetCategory(category);
    const AnsiString caption = Res(captionId);
    button->SetCaption(caption);
    button->SetHint(HintOf(caption));
    button->SetShortCut(shortCut);
    button->OnClick = std::move(onClick);
    return button;
}

void AddLink(TqbBarPopupMenu* menu, TqbBarItem* item, bool beginGroup) {
    TqbBarItemLink* link = menu->GetItemLinks()->Add();
    link->SetItem(item);
    if (beginGroup) {
        link->SetBeginGroup(true);
    }
}

} // namespace

void BuildqbBarCustomizingFormCommands(TqbBarCustomizingForm* form) {
    TqbBarCustomizingForm* f = form;
    auto bind = [f](void (TqbBarCustomizingForm::*handler)(TObject*)) {
        return [f, handler](TObject* sender) { (f->*handler)(sender); };
    };

    // The Commands page.
    TTabSheet* commands = f->TabSheet2;
    f->Panel6 = MakePanel(f, commands, "Panel6", alTop, 25);
    f->LabelCategories = Make<TLabel>(f, f->Panel6, "LabelCategories", 6, 8, 60, 13);
    f->LabelCategories->SetCaption("Cate&gories:");
    f->LabelCommands = Make<TLabel>(f, f->Panel6, "LabelCommands", 148, 8, 60, 13);
    f->LabelCommands->SetCaption("Comman&ds:");
    f->CategoriesPopupButtonPlace =
        Make<TPanel>(f, f->Panel6, "CategoriesPopupButtonPlace", 65, 6, 75, 17);
    f->CommandsPopupButtonPlace =
        Make<TPanel>(f, f->Panel6, "CommandsPopupButtonPlace", 207, 6, 134, 17);
    f->Panel5 = MakePanel(f, commands, "Panel5", alLeft, 5);
    f->Panel8 = MakePanel(f, commands, "Panel8", alRight, 5);
    f->Panel7 = MakePanel(f, commands, "Panel7", alClient, 0);
    f->LCategories = Make<TListBox>(f, f->Panel7, "LCategories", 0, 0, 135, 147);
    f->LCategories->SetAlign(alLeft);
    f->LCategories->SetItemHeight(13);
    f->LCategories->OnClick = bind(&TqbBarCustomizingForm::LCategoriesClick);
    f->LCategories->OnDragOver = [f](TObject* sender, TObject* source, int x, int y,
                                     TDragState state, bool& accept) {
        f->LCategoriesDragOver(sender, source, x, y, state, accept);
    };
    f->LCategories->OnEndDrag = [f](TObject* sender, TObject* target, int x, int y) {
        f->LCategoriesEndDrag(sender, target, x, y);
    };
    f->LCategories->OnKeyDown = [f](TObject* sender, WORD& key, TShiftState shift) {
        f->LCategoriesKeyDown(sender, key, shift);
    };
    f->LCategories->OnMouseDown = [f](TObject* sender, TMouseButton button, TShiftState shift,
                                      int x, int y) {
        f->LCategoriesMouseDown(sender, button, shift, x, y);
    };
    f->LabelCategories->SetFocusControl(f->LCategories);
    f->LCommandsPlace = Make<TListBox>(f, f->Panel7, "LCommandsPlace", 142, 0, 194, 147);
    f->Panel9 = MakePanel(f, f->Panel7, "Panel9", alBottom, 66);
    f->LabelDescription = Make<TLabel>(f, f->Panel9, "LabelDescription", 0, 4, 60, 13);
    f->LabelDescription->SetCaption("Description  ");
    f->Bevel1 = Make<TBevel>(f, f->Panel9, "Bevel1", 0, 10, 337, 2);
    f->Bevel1->SetShape(bsTopLine);
    f->DescriptionLabel = Make<TLabel>(f, f->Panel9, "DescriptionLabel", 0, 20, 335, 40);
    f->DescriptionLabel->SetAutoSize(false);
    f->DescriptionLabel->SetWordWrap(true);
    f->DescriptionLabel->SetCaption("");

    // The " All commands " page.
    TTabSheet* all = f->TabSheet4;
    f->LAllCommands = Make<TListBox>(f, all, "LAllCommands", 6, 8, 333, 200);
    f->LAllCommands->SetStyle(lbOwnerDrawFixed);
    f->LAllCommands->SetItemHeight(16);
    f->LAllCommands->OnClick = bind(&TqbBarCustomizingForm::LAllCommandsClick);
    f->LAllCommands->OnDrawItem = [f](TWinControl* control, int index, TRect rect,
                                      TOwnerDrawState state) {
        f->LAllCommandsDrawItem(control, index, rect, state);
    };
    f->CBShowCommandsWithShortCut =
        Make<TCheckBox>(f, all, "CBShowCommandsWithShortCut", 6, 216, 333, 17);
    f->CBShowCommandsWithShortCut->SetCaption("Show commands that may have a shortcut");
    f->CBShowCommandsWithShortCut->SetChecked(true);
    f->CBShowCommandsWithShortCut->OnClick =
        bind(&TqbBarCustomizingForm::CBShowCommandsWithShortCutClick);

    // The "Groups" page.
    TTabSheet* groups = f->TabSheet5;
    auto drawItem = [f](void (TqbBarCustomizingForm::*handler)(TWinControl*, int, TRect,
                                                               TOwnerDrawState)) {
        return [f, handler](TWinControl* control, int index, TRect rect, TOwnerDrawState state) {
            (f->*handler)(control, index, rect, state);
        };
    };
    auto keyDown = [f](void (TqbBarCustomizingForm::*handler)(TObject*, WORD&, TShiftState)) {
        return [f, handler](TObject* sender, WORD& key, TShiftState shift) {
            (f->*handler)(sender, key, shift);
        };
    };
    auto measure = [f](TWinControl* control, int index, int& height) {
        f->lbGroupsMeasureItem(control, index, height);
    };
    f->GroupBox1 = Make<TGroupBox>(f, groups, "GroupBox1", 4, 4, 140, 229);
    f->GroupBox1->SetCaption(" Groups ");
    f->lbGroups = Make<TListBox>(f, f->GroupBox1, "lbGroups", 7, 16, 125, 177);
    f->lbGroups->SetStyle(lbOwnerDrawVariable);
    f->lbGroups->OnClick = bind(&TqbBarCustomizingForm::lbGroupsClick);
    f->lbGroups->OnDrawItem = drawItem(&TqbBarCustomizingForm::lbGroupsDrawItem);
    f->lbGroups->OnEnter = bind(&TqbBarCustomizingForm::lbGroupsEnter);
    f->lbGroups->OnKeyDown = keyDown(&TqbBarCustomizingForm::lbGroupsKeyDown);
    f->lbGroups->OnMeasureItem = measure;
    f->btnGroupAdd = Make<TButton>(f, f->GroupBox1, "btnGroupAdd", 7, 199, 61, 23);
    f->btnGroupAdd->SetCaption("Add");
    f->btnGroupAdd->OnClick = bind(&TqbBarCustomizingForm::btnGroupAddClick);
    f->btnGroupDelete = Make<TButton>(f, f->GroupBox1, "btnGroupDelete", 71, 199, 61, 23);
    f->btnGroupDelete->SetCaption("Delete");
    f->btnGroupDelete->OnClick = bind(&TqbBarCustomizingForm::btnGroupDeleteClick);
    f->btnMoveUp = Make<TSpeedButton>(f, groups, "btnMoveUp", 147, 76, 29, 25);
    DrawMoveGlyph(f->btnMoveUp, true);
    f->btnMoveUp->OnClick = bind(&TqbBarCustomizingForm::btnMoveUpClick);
    f->btnMoveDown = Make<TSpeedButton>(f, groups, "btnMoveDown", 147, 108, 29, 25);
    DrawMoveGlyph(f->btnMoveDown, false);
    f->btnMoveDown->OnClick = bind(&TqbBarCustomizingForm::btnMoveDownClick);
    f->GroupBox2 = Make<TGroupBox>(f, groups, "GroupBox2", 179, 4, 162, 229);
    f->GroupBox2->SetCaption(" Items ");
    f->lbGroupItems = Make<TListBox>(f, f->GroupBox2, "lbGroupItems", 8, 16, 146, 177);
    f->lbGroupItems->SetStyle(lbOwnerDrawVariable);
    f->lbGroupItems->SetMultiSelect(true);
    f->lbGroupItems->OnClick = bind(&TqbBarCustomizingForm::lbGroupItemsClick);
    f->lbGroupItems->OnDrawItem = drawItem(&TqbBarCustomizingForm::lbGroupItemsDrawItem);
    f->lbGroupItems->OnEnter = bind(&TqbBarCustomizingForm::lbGroupItemsEnter);
    f->lbGroupItems->OnKeyDown = keyDown(&TqbBarCustomizingForm::lbGroupItemsKeyDown);
    f->lbGroupItems->OnMeasureItem = measure;
    f->btnGroupItemAdd = Make<TButton>(f, f->GroupBox2, "btnGroupItemAdd", 20, 199, 61, 23);
    f->btnGroupItemAdd->SetCaption("&Add...");
    f->btnGroupItemAdd->OnClick = bind(&TqbBarCustomizingForm::btnGroupItemAddClick);
    f->btnGroupItemDelete = Make<TButton>(f, f->GroupBox2, "btnGroupItemDelete", 85, 199, 57, 23);
    f->btnGroupItemDelete->SetCaption("Delete");
    f->btnGroupItemDelete->OnClick = bind(&TqbBarCustomizingForm::btnGroupItemDeleteClick);

    // The form's own bar manager with the popups' items.
    f->BarManager1 = new TqbBarManager(f);
    TqbBarManager* m = f->BarManager1;
    m->SetName("BarManager1");
    m->GetFont()->SetName("MS Sans Serif");
    m->GetFont()->SetHeight(-11);
    m->SetStretchGlyphs(false);
    m->SetUseSystemFont(false);
    m->GetCategories()->Clear();
    m->GetCategories()->Add("Categories");
    m->GetCategories()->Add("Commands");
    for (int i = 0; i < 2; ++i) {
        m->SetCategoryVisible(i, true);
        m->SetCategoryItemsVisible(i, ivAlways);
    }
    f->CategoriesAdd = MakeButton(m, "CategoriesAdd", 0, 39202, 0,
                                  bind(&TqbBarCustomizingForm::CategoriesAddClick));
    f->CategoriesInsert = MakeButton(m, "CategoriesInsert", 0, 39215, ShortCut(VK_INSERT, {}),
                                     bind(&TqbBarCustomizingForm::CategoriesInsertClick));
    f->CategoriesRename = MakeButton(m, "CategoriesRename", 0, 39206, 0,
                                     bind(&TqbBarCustomizingForm::CategoriesRenameClick));
    f->CategoriesVisible = MakeButton(m, "CategoriesVisible", 0, 39209, 0,
                                      bind(&TqbBarCustomizingForm::CategoriesVisibleClick));
    f->CategoriesVisible->SetButtonStyle(bsChecked);
    f->CategoriesItemsVisible = new TqbBarCombo(f);
    f->CategoriesItemsVisible->SetName("CategoriesItemsVisible");
    f->CategoriesItemsVisible->SetCategory(0);
    f->CategoriesItemsVisible->SetCaption("Items Visible:");
    f->CategoriesItemsVisible->SetHint("Items Visible:");
    f->CategoriesItemsVisible->SetWidth(100);
    f->CategoriesItemsVisible->SetShowEditor(false);
    TStringList visibility;
    visibility.Add("Never");
    visibility.Add("InCustomizing");
    visibility.Add("Always");
    f->CategoriesItemsVisible->SetItems(&visibility);
    f->CategoriesItemsVisible->OnChange =
        bind(&TqbBarCustomizingForm::CategoriesItemsVisibleChange);
    f->CategoriesDelete = MakeButton(m, "CategoriesDelete", 0, 39207, ShortCut(VK_DELETE, {}),
                                     bind(&TqbBarCustomizingForm::CategoriesDeleteClick));
    f->CommandsAdd = MakeButton(m, "CommandsAdd", 1, 39202, ShortCut(VK_INSERT, {}),
                                bind(&TqbBarCustomizingForm::CommandsAddClick));
    f->CommandsDelete = MakeButton(m, "CommandsDelete", 1, 39207, ShortCut(VK_DELETE, {}),
                                   bind(&TqbBarCustomizingForm::CommandsDeleteClick));
    f->CommandsClear = MakeButton(m, "CommandsClear", 1, 39208, 0,
                                  bind(&TqbBarCustomizingForm::CommandsClearClick));
    f->CommandsMoveUp = MakeButton(m, "CommandsMoveUp", 1, 39216, ShortCut(VK_UP, {ssCtrl}),
                                   bind(&TqbBarCustomizingForm::CommandsMoveUpClick));
    f->CommandsMoveDown = MakeButton(m, "CommandsMoveDown", 1, 39217, ShortCut(VK_DOWN, {ssCtrl}),
                                     bind(&TqbBarCustomizingForm::CommandsMoveDownClick));
    f->CommandsSubMenuEditor = MakeButton(m, "CommandsSubMenuEditor", 1, 39213, 0,
                                          bind(&TqbBarCustomizingForm::CommandsSubMenuEditorClick));

    f->CategoriesPopupMenu = new TqbBarPopupMenu(f);
    f->CategoriesPopupMenu->SetName("CategoriesPopupMenu");
    f->CategoriesPopupMenu->SetBarManager(m);
    f->CategoriesPopupMenu->SetUseOwnFont(false);
    f->CategoriesPopupMenu->OnPopup = bind(&TqbBarCustomizingForm::CategoriesPopupMenuPopup);
    AddLink(f->CategoriesPopupMenu, f->CategoriesAdd, false);
    AddLink(f->CategoriesPopupMenu, f->CategoriesInsert, false);
    AddLink(f->CategoriesPopupMenu, f->CategoriesRename, false);
    AddLink(f->CategoriesPopupMenu, f->CategoriesVisible, true);
    AddLink(f->CategoriesPopupMenu, f->CategoriesItemsVisible, false);
    AddLink(f->CategoriesPopupMenu, f->CategoriesDelete, true);

    f->CommandsPopupMenu = new TqbBarPopupMenu(f);
    f->CommandsPopupMenu->SetName("CommandsPopupMenu");
    f->CommandsPopupMenu->SetBarManager(m);
    f->CommandsPopupMenu->SetUseOwnFont(false);
    f->CommandsPopupMenu->OnPopup = bind(&TqbBarCustomizingForm::CommandsPopupMenuPopup);
    AddLink(f->CommandsPopupMenu, f->CommandsAdd, false);
    AddLink(f->CommandsPopupMenu, f->CommandsDelete, false);
    AddLink(f->CommandsPopupMenu, f->CommandsClear, false);
    AddLink(f->CommandsPopupMenu, f->CommandsMoveUp, true);
    AddLink(f->CommandsPopupMenu, f->CommandsMoveDown, false);
    AddLink(f->CommandsPopupMenu, f->CommandsSubMenuEditor, true);
}

// ---------------------------------------------------------------------------
// Setting the pages up for the customised manager

void TqbBarCustomizingForm::SetUpCommandPages() {
    const bool designing = FBarManager->GetIsDesigning();

    // The commands list takes the placeholder's place.
    FCommandsListBox = new TCommandsListBox(this);
    FCommandsListBox->SetName("LCommands");
    FCommandsListBox->SetBoundsRect(LCommandsPlace->GetBoundsRect());
    FCommandsListBox->SetParent(LCommandsPlace->GetParent());
    FCommandsListBox->SetTabOrder(LCommandsPlace->GetTabOrder());
    FCommandsListBox->OnClick = [this](TObject* sender) { LCommandsClick(sender); };
    delete LCommandsPlace;
    LCommandsPlace = nullptr;
    LabelCommands->SetFocusControl(FCommandsListBox);

    // The "... modify" buttons exist only while designing.
    auto replace = [&](TControl*& place, TqbBarPopupMenu* menu, const char* name) {
        if (designing) {
            auto* button = new TCheckableButton(this);
            button->SetName(name);
            button->SetBoundsRect(place->GetBoundsRect());
            button->SetParent(place->GetParent());
            button->SetCaption(Res(39336));
            button->SetPopupMenu(menu);
        }
        delete place;
        place = nullptr;
    };
    TControl* categoriesPlace = CategoriesPopupButtonPlace;
    TControl* commandsPlace = CommandsPopupButtonPlace;
    CategoriesPopupButtonPlace = nullptr;
    CommandsPopupButtonPlace = nullptr;
    replace(categoriesPlace, CategoriesPopupMenu, "CategoriesPopupButton");
    replace(commandsPlace, CommandsPopupMenu, "CommandsPopupButton");

    LabelCategories->SetCaption(Res(39229));
    LabelCommands->SetCaption(Res(39230));
    LabelDescription->SetCaption(Res(39231));
}

void TqbBarCustomizingForm::FillDesignTimePages() {
    CreateAllCommandsListBoxItems();
    if (FBarManager->GetIsDesigning()) {
        CreateGroupsListBoxItems();
        CreateGroupItemsListBoxItems();
    }
}

// ---------------------------------------------------------------------------
// Page activation and the unit routines' work

void TqbBarCustomizingForm::CommandPagesChange() {
    TTabSheet* page = PageControl != nullptr ? PageControl->GetActivePage() : nullptr;
    if (page == nullptr) {
        return;
    }
    if (page == TabSheet2) {
        TqbBarDesigner* designer = Designer(FBarManager);
        if (designer == nullptr) {
            return;
        }
        if (auto* item = dynamic_cast<TqbBarItem*>(designer->SelectedComponent(FBarManager))) {
            DoUpdateCustomizingBarItemsEx(item, false);
        } else {
            LCommandsClick(nullptr);
        }
    } else if (page == TabSheet4) {
        AllCommandsPageActivated();
    } else if (page == TabSheet5) {
        GroupsPageActivated();
    }
}

int TqbBarCustomizingForm::ListedCategoryIndex(int category) {
    if (category < 0 || category >= FBarManager->GetCategories()->Count()) {
        return -1;
    }
    if (FBarManager->GetIsDesigning()) {
        return category;
    }
    if (!FBarManager->GetCategoryVisible(category)) {
        return -1;
    }
    int listed = 0;
    for (int i = 0; i < category; ++i) {
        listed += FBarManager->GetCategoryVisible(i) ? 1 : 0;
    }
    return listed;
}

void TqbBarCustomizingForm::DoUpdateCustomizingBarItems() {
    FCommandsListBox->Invalidate();
    {
        FlagScope updating(FUpdating);
        LCommandsClick(nullptr);
    }
    RefreshAllCommandsListBox();
}

void TqbBarCustomizingForm::DoUpdateCustomizingBarItemsEx(TqbBarItem* item, bool force) {
    if (item == nullptr) {
        return;
    }
    FlagScope updating(FUpdating);
    // An item moved into the category on show is not listed yet either.
    if (force || SelectedCategory() != item->GetCategory() ||
        FCommandsListBox->GetItems()->IndexOfObject(item) < 0) {
        LCategories->SetItemIndex(ListedCategoryIndex(item->GetCategory()));
        LCategoriesClick(nullptr);
    }
    FCommandsListBox->SetItemIndex(FCommandsListBox->GetItems()->IndexOfObject(item));
    LCommandsClick(nullptr);
}

void TqbBarCustomizingForm::DoFullUpdateCustomizingBarItems() {
    if (!FDeleting) {
        FlagScope updating(FUpdating);
        const int index = FCommandsListBox->GetItemIndex();
        LCategoriesClick(nullptr);
        FCommandsListBox->SetItemIndex(std::min(index, FCommandsListBox->Count() - 1));
        LCommandsClick(nullptr);
    }
    CreateAllCommandsListBoxItems();
    if (!FDeleting && PageControl != nullptr && PageControl->GetActivePage() == TabSheet4) {
        CommandPagesChange();
    }
}

void TqbBarCustomizingForm::DoUpdateCustomizingAllCommands() {
    RefreshAllCommandsListBox();
}

void TqbBarCustomizingForm::DoUpdateGroups() {
    CreateGroupsListBoxItems();
}

void TqbBarCustomizingForm::DoUpdateGroupItems() {
    std::vector<TComponent*> selection;
    for (int i : SelectedGroupMembers()) {
        selection.push_back(static_cast<TComponent*>(lbGroupItems->GetItems()->GetObject(i)));
    }
    RefreshGroupItemsListBox(selection);
}
