#include "bars/editors/Qbbarpopupmenued.h"

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarRegistry.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"
#include "bars/editors/Qbbareditors_p.h"

#include "platform/gui/Resources.h"

namespace {

TqbBarSubMenuEditor* openEditor = nullptr;

} // namespace

void BuildqbBarSubMenuEditor(TqbBarSubMenuEditor* form) {
    form->SetName("qbBarSubMenuEditor");
    form->SetTag(100);
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->SetClientSize(196, 4);
    qbBarEditorFont(form);
    form->OnActivate = [form](TObject* sender) { form->FormActivate(sender); };
    form->OnClose = [form](TObject* sender, TCloseAction& action) {
        form->FormClose(sender, action);
    };
    form->OnDestroy = [form](TObject* sender) { form->FormDestroy(sender); };
}

TqbBarSubMenuEditor::TqbBarSubMenuEditor(TComponent* owner) : TForm(owner) {
    qbLifeBegin(this);
    BuildqbBarSubMenuEditor(this);
}

TqbBarSubMenuEditor::~TqbBarSubMenuEditor() {
    qbLifeEnd(this);
    // Freed without BeforeDestruction (delete from SetItemLinks or a
    // notice): OnDestroy runs here, while this class is still whole.
    if (OnDestroy) {
        TNotifyEvent handler = std::move(OnDestroy);
        OnDestroy = nullptr;
        handler(this);
    }
    if (openEditor == this) {
        openEditor = nullptr;
    }
}

TCustomqbBarControl* TqbBarSubMenuEditor::MenuWindow() const {
    return itemLinks_ != nullptr ? itemLinks_->GetBarControl() : nullptr;
}

void TqbBarSubMenuEditor::HideMenu() {
    if (auto* menu = dynamic_cast<TqbBarSubMenuControl*>(MenuWindow())) {
        menu->Hide();
    }
}

void TqbBarSubMenuEditor::SetItemLinks(TqbBarItemLinks* value) {
    if (value == itemLinks_) {
        return;
    }
    // The menu of the links edited so far stays open no longer: the editor
    // stands on one menu only.
    HideMenu();
    if (linksOwner_ != nullptr) {
        linksOwner_->RemoveFreeNotification(this);
    }
    itemLinks_ = value;
    linksOwner_ = nullptr;
    if (value == nullptr) {
        TqbFormFree()(this);
        return;
    }
    linksOwner_ = dynamic_cast<TComponent*>(value->GetOwner());
    if (linksOwner_ != nullptr) {
        linksOwner_->FreeNotification(this);
    }
}

void TqbBarSubMenuEditor::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation == opRemove && component != nullptr && component == linksOwner_) {
        // The owner frees its links (and their menu) before this notice
        // comes: they are only forgotten here, never touched.
        itemLinks_ = nullptr;
        linksOwner_ = nullptr;
        TqbFormFree()(this);
    }
}

void TqbBarSubMenuEditor::FormActivate(TObject*) {
    if (itemLinks_ == nullptr) {
        return;
    }
    TqbBarManager* manager = itemLinks_->GetBarManager();
    if (manager != nullptr && manager->GetDragging()) {
        auto* subItem = dynamic_cast<TCustomqbBarSubItem*>(itemLinks_->GetOwner());
        if (subItem != nullptr && !subItem->CanContainItem(manager->GetDraggingItem())) {
            return;
        }
    }
    TCustomqbBarControl* window = MenuWindow();
    if (window == nullptr) {
        auto* menu = dynamic_cast<TqbBarSubMenuControl*>(itemLinks_->CreateBarControl());
        if (menu == nullptr) {
            return;
        }
        menu->SetLeft(GetLeft());
        menu->SetTop(GetTop() + GetHeight());
        // A menu that does not fit below the editor opens above it.
        menu->SetOwnerExtent(0, GetHeight());
        menu->Show();
        window = MenuWindow();
        if (window == nullptr) {
            return;
        }
    }
    menuWidth_ = window->GetWidth();
    SetWidth(menuWidth_);
}

void TqbBarSubMenuEditor::FormClose(TObject*, TCloseAction& Action) {
    Action = caFree;
}

void TqbBarSubMenuEditor::FormDestroy(TObject*) {
    HideMenu();
    if (linksOwner_ != nullptr) {
        linksOwner_->RemoveFreeNotification(this);
    }
    itemLinks_ = nullptr;
    linksOwner_ = nullptr;
    if (openEditor == this) {
        openEditor = nullptr;
    }
}

void TqbBarSubMenuEditor::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    params.Style = WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU;
    params.ExStyle = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    params.WindowClass.style |= CS_SAVEBITS | CS_OWNDC;
    if (TCustomForm* form = qbBarCustomizingForm()) {
        params.WndParent = ::GetParent(form->GetHandle());
    }
}

void TqbBarSubMenuEditor::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_GETMINMAXINFO:
        WMGetMinMaxInfo(message);
        return;
    case WM_MOVE:
        WMMove(message);
        return;
    case WM_NCLBUTTONDOWN:
        WMNCLButtonDown(message);
        return;
    default:
        TForm::Dispatch(message);
        return;
    }
}

void TqbBarSubMenuEditor::WMGetMinMaxInfo(TMessage& message) {
    TForm::Dispatch(message);
    auto* info = reinterpret_cast<MINMAXINFO*>(message.LParam);
    if (info == nullptr) {
        return;
    }
    if (TCustomqbBarControl* window = MenuWindow()) {
        menuWidth_ = window->GetWidth();
    }
    const int height = GetHeight();
    info->ptMinTrackSize = POINT{menuWidth_, height};
    info->ptMaxTrackSize = POINT{menuWidth_, height};
    info->ptMaxSize = POINT{menuWidth_, height};
}

void TqbBarSubMenuEditor::WMMove(TMessage& message) {
    TForm::Dispatch(message);
    if (TCustomqbBarControl* window = MenuWindow()) {
        if (window->HandleAllocated()) {
            SetWindowPos(window->GetHandle(), nullptr, GetLeft(), GetTop() + GetHeight(), 0, 0,
                         SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        }
    }
}

void TqbBarSubMenuEditor::WMNCLButtonDown(TMessage& message) {
    const TqbLifeToken self(this);
    TForm::Dispatch(message);
    if (!self.Alive()) {
        return;
    }
    if (message.WParam == HTCLOSE) {
        HideMenu();
    } else {
        // The press outside the menu closed it (the library's mouse hook
        // closes open menus on any press outside them): activating the
        // editor opens it again where the editor now stands.
        SetActiveWindow(GetHandle());
        if (self.Alive()) {
            FormActivate(this);
        }
    }
}

void ShowqbBarSubMenuEditor(TqbBarItemLinks* itemLinks) {
    if (itemLinks == nullptr) {
        return;
    }
    TqbBarManager* manager = itemLinks->GetBarManager();
    if (manager != nullptr) {
        manager->Customizing(true);
        if (manager->GetIsCustomizing()) {
            TqbBarCustomizingForm* form = qbBarCustomizingForm();
            if (form != nullptr && form->TabSheet2 != nullptr) {
                form->SelectPage(form->TabSheet2->GetPageIndex());
            }
        }
    }
    if (openEditor == nullptr) {
        openEditor = NewForm<TqbBarSubMenuEditor>(nullptr);
        openEditor->SetCaption(LoadResourceString("39214"));
    }
    TqbBarSubMenuEditor* editor = openEditor;
    const TqbLifeToken alive(editor);
    editor->SetClientHeight(0);
    editor->SetItemLinks(itemLinks);
    ProcessMouseMessages();
    if (alive.Alive()) {
        editor->Show();
    }
    // An editor that is active already hears of no activation: it opens
    // the menu of its new links itself.
    if (alive.Alive()) {
        editor->FormActivate(editor);
    }
}

TqbBarSubMenuEditor* qbBarSubMenuEditor() {
    return openEditor;
}
