// The bar manager: options, metrics, the owner checks, loading and the
// update lock; the manager list.

#include "bars/QbbarManager.h"
#include "bars/QbbarBars.h"
#include "bars/QbbarHint.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarRegistry.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"
#include "bars/editors/Qbbarcustform.h"

#include "platform/gui/Resources.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

TqbBarManagerList* qbBarManagerList = nullptr;

// ---------------------------------------------------------------------------
// Manager list

TqbBarManager* TqbBarManagerList::GetBarManager(int index) const {
    if (index < 0 || index >= GetCount()) {
        return nullptr;
    }
    return managers_[static_cast<size_t>(index)];
}

TqbBarManager* TqbBarManagerList::GetCustomizingBarManager() const {
    for (TqbBarManager* m : managers_) {
        if (m->GetIsCustomizing()) {
            return m;
        }
    }
    return nullptr;
}

void TqbBarManagerList::Remove(TqbBarManager* manager) {
    managers_.erase(std::remove(managers_.begin(), managers_.end(), manager), managers_.end());
}

TqbBarManager* GetBarManagerByForm(TCustomForm* form) {
    if (form == nullptr || qbBarManagerList == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < qbBarManagerList->GetCount(); ++i) {
        TqbBarManager* m = qbBarManagerList->GetBarManager(i);
        if (m->GetMainForm() == form) {
            return m;
        }
    }
    return nullptr;
}

void qbBarDesignerModified(TqbBarManager* manager) {
    if (manager != nullptr) {
        manager->DesignerModified();
    }
}

void ClearInternalItemList() {
    std::vector<TqbBarItem*>& list = InternalItemList();
    for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
        if (i < static_cast<int>(list.size()) && !list[static_cast<size_t>(i)]->HasControls()) {
            // The item leaves the list as it is destroyed.
            delete list[static_cast<size_t>(i)];
        }
    }
}

// ---------------------------------------------------------------------------
// Construction and destruction

TqbBarManager::TqbBarManager(TComponent* owner) : TComponent(owner) {
    qbBarUnitStartUp();
    qbBarFillCursorSlots();
    TCustomForm* form = nullptr;
    if (owner == nullptr) {
        form = Application != nullptr ? Application->GetMainForm() : nullptr;
    } else {
        form = dynamic_cast<TCustomForm*>(owner);
    }
    if (form == nullptr) {
        throw Exception(LoadResourceString("39004"));
    }
    if (GetBarManagerByForm(form) != nullptr) {
        throw Exception(LoadResourceString("39003"));
    }
    constructing_ = false;
    // Code that calls into the application asks whether the manager lived.
    qbLifeBegin(this);
    mainForm_ = form;
    mainFormWindow_ = form;
    // A manager made while its form is built has its state read once.
    if (GetIsLoading()) {
        ReadState();
    }

    InstallBarHooks(this);
    allowReset_ = true;
    autoDockColor_ = true;
    categories_ = std::make_unique<TqbBarManagerCategories>(this);
    bars_ = new TqbBars(this);
    popupMenuLinks_ = new TqbBarPopupMenuLinks(this);
    canCustomize_ = true;
    dockColor_ = clBtnFace;

    font_ = std::make_unique<TFont>();
    font_->OnChange = [this](TObject*) { FontChanged(); };
    helpButtonGlyph_ = std::make_unique<TBitmap>();
    imageListBkColor_ = clFuchsia;
    imagesLink_ = std::make_unique<TChangeLink>();
    imagesLink_->OnChange = [this](TObject*) {
        if (!GetIsLoading()) {
            ImagesChanged();
        }
    };
    largeImagesLink_ = std::make_unique<TChangeLink>();
    largeImagesLink_->OnChange = [this](TObject*) { LargeImagesChanged(); };
    hotImagesLink_ = std::make_unique<TChangeLink>();
    hotImagesLink_->OnChange = [this](TObject*) { HotImagesChanged(); };

    buttonArrowWidth_ = 9;
    largeButtonArrowWidth_ = 14;
    menusShowRecentItemsFirst_ = true;
    mostRecentItemsPercents_ = 95;
    CalcMostRecentlyUsedUseCount();
    scaled_ = true;
    shadowBrush_ = CreateSolidBrush(RGB(128, 128, 128));
    showFullMenusAfterDelay_ = true;
    showHint_ = true;
    showHintForDisabledItems_ = true;
    stretchGlyphs_ = true;

    CalcButtonsConsts();
    style_ = bmsStandard;
    SetStyle(bmsEnhanced);
    useF10ForMenu_ = true;
    SetUseSystemFont(true);
    waitForDockingTime_ = 21;
    CreateFlatToolbarsBrushes();
    // The four main docks along the form's edges.
    bars_->CreateDocks();
}

TqbBarManager::~TqbBarManager() {
    if (constructing_) {
        return;
    }
    qbLifeEnd(this);
    // This manager's hint goes with it; the quick-hint time ends.
    if (qbBarHintManager() == this) {
        StopHintShowTimer();
        HintActivate(false);
    }
    StopHintHideTimer();
    Customizing(false);
    DestroyFlatToolbarsBrushes();
    // Popup menus belong to the form; those still listed go with the manager.
    while (!popupMenus_.empty()) {
        TqbBarPopupMenu* menu = popupMenus_.back();
        delete menu;
        if (!popupMenus_.empty() && popupMenus_.back() == menu) {
            popupMenus_.pop_back();
        }
    }
    if (shadowBrush_ != nullptr) {
        DeleteObject(shadowBrush_);
        shadowBrush_ = nullptr;
    }
    SetImageList(images_, nullptr, imagesLink_.get());
    SetImageList(largeImages_, nullptr, largeImagesLink_.get());
    SetImageList(hotImages_, nullptr, hotImagesLink_.get());
    imagesLink_.reset();
    largeImagesLink_.reset();
    hotImagesLink_.reset();
    helpButtonGlyph_.reset();
    // Groups and items belong to the form but go with their manager; each
    // leaves its list as it is destroyed.
    while (!groups_.empty()) {
        TqbBarGroup* group = groups_.front();
        delete group;
        if (!groups_.empty() && groups_.front() == group) {
            groups_.erase(groups_.begin());
        }
    }
    font_->OnChange = nullptr;
    font_.reset();
    if (editFontHandle_ != nullptr) {
        DeleteObject(editFontHandle_);
        editFontHandle_ = nullptr;
    }
    // The bars (their windows leave the docks), then the main docks; user
    // dock sites hear of the manager's end through their notification.
    delete bars_;
    bars_ = nullptr;
    mainMenuBar_ = nullptr;
    for (TqbDockControl* dock : std::vector<TqbDockControl*>(dockControls_)) {
        dock->SetBarManager(nullptr);
    }
    dockControls_.clear();
    while (!items_.empty()) {
        TqbBarItem* item = items_.back();
        items_.pop_back();
        delete item;
    }
    RemoveBarHooks(this);
    categories_.reset();
    barsToShowAgain_.reset();
    delete popupMenuLinks_;
    popupMenuLinks_ = nullptr;
}

void TqbBarManager::ReadState() {
    ++readStateCount_;
}

bool TqbBarManager::GetIsLoading() const {
    return ComponentState.Contains(csLoading);
}

bool TqbBarManager::GetIsDestroying() const {
    return ComponentState.Contains(csDestroying);
}

void TqbBarManager::Loaded() {
    TComponent::Loaded();
    if (lockUpdate_) {
        return;
    }
    bars_->SetLoading(true);
    // The items take the visibility they were given while loading; they
    // still load themselves afterwards (the form's components load in
    // creation order, the manager first).
    for (TqbBarItem* item : items_) {
        item->FVisible = item->FLoadedVisible;
        item->VisibleChanged();
    }
    // Every bar: marked loaded, its links completed, then the dock site,
    // the docking style (only without a site) and the visibility it was
    // given while loading.
    for (int i = 0; i < bars_->GetCount(); ++i) {
        TqbBar* bar = bars_->GetItem(i);
        bar->SetLoadedFromForm(true);
        bar->GetItemLinks()->Loaded(true);
        bar->ApplyPending();
        bar->ApplyPendingVisible();
    }
    // The user's stored layout, not for a temporary copy of the form's
    // manager (a reset reads the form's own definition through it).
    if (!GetIsDesigning() && !qbBarReadingTempForm) {
        if (storeInRegistry_) {
            LoadFromRegistry(registryPath_);
        }
        if (storeInIniFile_) {
            LoadFromIniFile(iniFileName_);
        }
    }
    bars_->SetLoading(false);
    // The pending items visibility of every category that has one.
    for (int i = 0; i < categories_->Count(); ++i) {
        auto* record = dynamic_cast<TqbBarCategoryRecord*>(categories_->GetObject(i));
        if (record != nullptr && record->hasPending) {
            record->hasPending = false;
            SetCategoryItemsVisible(i, record->pendingItemsVisible);
        }
    }
    // Every dock lays out once, without the rows its stored bars left empty.
    docksUpdating_ = true;
    for (TqbDockControl* dock : std::vector<TqbDockControl*>(dockControls_)) {
        dock->RemoveEmptyRows();
        dock->UpdateDock();
    }
    docksUpdating_ = false;
}

void TqbBarManager::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) {
        return;
    }
    if (component == hotImages_) {
        hotImages_ = nullptr;
    }
    if (component == images_) {
        images_ = nullptr;
    }
    if (component == largeImages_) {
        largeImages_ = nullptr;
    }
    if (popupMenuLinks_ != nullptr) {
        popupMenuLinks_->ComponentRemoved(component);
    }
}

// ---------------------------------------------------------------------------
// Items and groups

TqbBarItem* TqbBarManager::GetItem(int index) const {
    if (index < 0 || index >= GetItemCount()) {
        return nullptr;
    }
    return items_[static_cast<size_t>(index)];
}

TqbBarItem* TqbBarManager::GetItemByName(const AnsiString& name) const {
    for (TqbBarItem* item : items_) {
        if (item->GetName().CompareIC(name) == 0) {
            return item;
        }
    }
    return nullptr;
}

void TqbBarManager::MoveItem(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= GetItemCount() || newIndex < 0 || newIndex >= GetItemCount()) {
        return;
    }
    TqbBarItem* item = items_[static_cast<size_t>(curIndex)];
    items_.erase(items_.begin() + curIndex);
    items_.insert(items_.begin() + newIndex, item);
    DesignerModified();
}

void TqbBarManager::ExchangeItems(int index1, int index2) {
    if (index1 < 0 || index1 >= GetItemCount() || index2 < 0 || index2 >= GetItemCount()) {
        return;
    }
    std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
    DesignerModified();
}

void TqbBarManager::AddItem(TqbBarItem* item) {
    if (item != nullptr && IndexOfItem(item) < 0) {
        items_.push_back(item);
    }
}

void TqbBarManager::RemoveItem(TqbBarItem* item) {
    items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

int TqbBarManager::IndexOfItem(const TqbBarItem* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

TqbBarGroup* TqbBarManager::GetGroup(int index) const {
    if (index < 0 || index >= GetGroupCount()) {
        return nullptr;
    }
    return groups_[static_cast<size_t>(index)];
}

TqbBarGroup* TqbBarManager::CreateGroup() {
    auto* group = new TqbBarGroup(mainForm_);
    AddGroup(group);
    return group;
}

void TqbBarManager::AddGroup(TqbBarGroup* group) {
    if (group == nullptr) {
        return;
    }
    if (IndexOfGroup(group) < 0) {
        groups_.push_back(group);
    }
    group->SetBarManager(this);
}

void TqbBarManager::RemoveGroup(TqbBarGroup* group) {
    groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}

int TqbBarManager::IndexOfGroup(const TqbBarGroup* group) const {
    auto it = std::find(groups_.begin(), groups_.end(), group);
    return it == groups_.end() ? -1 : static_cast<int>(it - groups_.begin());
}

void TqbBarManager::MoveGroup(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= GetGroupCount() || newIndex < 0 ||
        newIndex >= GetGroupCount() || curIndex == newIndex) {
        return;
    }
    TqbBarGroup* group = groups_[static_cast<size_t>(curIndex)];
    groups_.erase(groups_.begin() + curIndex);
    groups_.insert(groups_.begin() + newIndex, group);
}

TqbDockControl* TqbBarManager::GetDockControl(int index) const {
    if (index < 0 || index >= GetDockControlCount()) {
        return nullptr;
    }
    return dockControls_[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// State

void TqbBarManager::SetLockUpdate(bool value) {
    if (lockUpdate_ == value) {
        return;
    }
    lockUpdate_ = value;
    for (TqbDockControl* dock : dockControls_) {
        if (dock->GetVisible() && dock->HandleAllocated()) {
            SendMessage(dock->GetHandle(), WM_SETREDRAW, value ? 0 : 1, 0);
        }
    }
    // A docked bar only records the lock (its dock lays it out); a floating
    // one takes it itself.
    for (int i = 0; i < bars_->GetCount(); ++i) {
        TqbBar* bar = bars_->GetItem(i);
        if (bar->GetDockingStyle() == dsNone) {
            bar->SetLockUpdate(value);
        } else {
            bar->SetLockUpdateFlag(value);
        }
    }
    if (value) {
        return;
    }
    for (TqbDockControl* dock : std::vector<TqbDockControl*>(dockControls_)) {
        if (dock->GetVisible() && dock->HandleAllocated()) {
            dock->UpdateDock();
            SendMessage(dock->GetHandle(), WM_NCPAINT, 1, 0);
        }
    }
    for (int i = 0; i < bars_->GetCount(); ++i) {
        TqbBar* bar = bars_->GetItem(i);
        TqbBarControl* control = bar->GetControl();
        if (control != nullptr && bar->GetDockingStyle() != dsNone) {
            control->RebuildBar();
        }
    }
}

void TqbBarManager::AddDockControl(TqbDockControl* dock) {
    if (dock == nullptr ||
        std::find(dockControls_.begin(), dockControls_.end(), dock) != dockControls_.end()) {
        return;
    }
    dockControls_.push_back(dock);
    FreeNotification(dock);
}

void TqbBarManager::RemoveDockControl(TqbDockControl* dock) {
    if (bars_ != nullptr) {
        for (int i = 0; i < bars_->GetCount(); ++i) {
            TqbBar* bar = bars_->GetItem(i);
            if (bar->GetDockControl() == dock) {
                bar->SetDockControl(nullptr);
            }
            if (bar->GetDockedDockControl() == dock) {
                bar->SetDockedDockControl(nullptr);
            }
        }
        bars_->ForgetDock(dock);
    }
    auto it = std::find(dockControls_.begin(), dockControls_.end(), dock);
    if (it != dockControls_.end()) {
        dockControls_.erase(it);
        RemoveFreeNotification(dock);
    }
    dock->SetParentColor(true);
}

TqbDockControl* TqbBarManager::GetDockControlByName(const AnsiString& name) const {
    for (TqbDockControl* dock : dockControls_) {
        if (!dock->GetMain() && dock->GetName() == name) {
            return dock;
        }
    }
    return nullptr;
}

void TqbBarManager::SetBars(TqbBars* value) {
    bars_->Assign(value);
}

TqbBar* TqbBarManager::BarByCaption(const AnsiString& caption) const {
    for (int i = 0; bars_ != nullptr && i < bars_->GetCount(); ++i) {
        if (bars_->GetItem(i)->GetCaption() == caption) {
            return bars_->GetItem(i);
        }
    }
    return nullptr;
}

TqbBar* TqbBarManager::BarByName(const AnsiString& name) const {
    for (int i = 0; bars_ != nullptr && i < bars_->GetCount(); ++i) {
        if (bars_->GetItem(i)->GetName() == name) {
            return bars_->GetItem(i);
        }
    }
    return nullptr;
}

void TqbBarManager::MakeBarsToShowAgain() {
    if (barsToShowAgain_ == nullptr) {
        barsToShowAgain_ = std::make_unique<std::vector<TqbBar*>>();
    }
}

void TqbBarManager::DoBarDockingStyleChanged(TqbBar* bar) {
    if (bars_ == nullptr || bars_->GetLoading()) {
        return;
    }
    if (OnBarDockingStyleChange) {
        OnBarDockingStyleChange(this, bar);
    }
    DesignerModified();
}

bool TqbBarManager::ShowRecentItemsFirst() const {
    return style_ != bmsStandard && menusShowRecentItemsFirst_;
}

void TqbBarManager::DesignerModified() {
    // Only a design environment has a form designer to tell.
    if (qbBarDesigner != nullptr && GetIsDesigning()) {
        qbBarDesigner->Modified(this);
    }
}

void TqbBarManager::UpdateItems(TqbBarItem* item) {
    // Only commands (items of a category) are listed on the form.
    if (item != nullptr && item->GetCategory() >= 0 && GetIsCustomizing() && !GetIsLoading() &&
        !GetIsDestroying() && CustomizedBy(this)) {
        UpdateCustomizingBarItems();
    }
}

void TqbBarManager::SetSelectedItem(TqbBarItemControl* itemControl) {
    if (selectedItem_ == itemControl) {
        return;
    }
    TqbBarItemControl* old = selectedItem_;
    if (GetIsCustomizing() && old != nullptr) {
        // The customising selection moves to another bar: the old bar lets
        // go of its own (a sub-item there closes its open menu).
        TCustomqbBarControl* oldRoot = GetItemRootToolbarControl(old);
        if (oldRoot != nullptr &&
            (itemControl == nullptr || GetItemRootToolbarControl(itemControl) != oldRoot)) {
            const TqbLifeToken newWatch(itemControl);
            oldRoot->SetMouseSelectedItem(nullptr);
            if (itemControl != nullptr && !newWatch.Alive()) {
                itemControl = nullptr;
            }
            if (selectedItem_ == itemControl) {
                return;
            }
            old = selectedItem_;
        }
    }
    selectedItem_ = itemControl;
    if (old != nullptr && !old->IsDestroying() && old->GetParent() != nullptr && !dragging_) {
        old->Repaint();
    }
    if (qbBarDesigner != nullptr && itemControl != nullptr && !dragging_ &&
        itemControl->GetItem() != nullptr) {
        qbBarDesigner->SelectComponent(this, itemControl->GetItem());
    }
}

void TqbBarManager::HintActivate(bool show, const AnsiString& text) {
    qbBarHintActivate(this, show, text);
}

void TqbBarManager::DisplayHint() {
    qbBarDisplayHint(this);
}

void TqbBarManager::HideAll() {
    if (TCustomqbBarControl* active = ActiveBarControl()) {
        active->HideAll();
    }
}

// ---------------------------------------------------------------------------
// Metrics

void TqbBarManager::CalcButtonsConsts() {
    // The buttons grow with the glyphs they hold on a screen of a higher
    // resolution.
    const int s = qbGlyphScale();
    const int k = largeIcons_ ? 2 : 1;
    glyphSize_ = 16 * k * s;
    buttonWidth_ = (16 * k + 7) * s;
    buttonHeight_ = (16 * k + 6) * s;
    arrowWidth_ = k * s * buttonArrowWidth_;
    if (arrowWidth_ % 2 == 0) {
        ++arrowWidth_;
    }
    if (GetFlat()) {
        --arrowWidth_;
    }
}

void TqbBarManager::CalcMostRecentlyUsedUseCount() {
    const int p = mostRecentItemsPercents_;
    if (p >= 100) {
        mostRecentlyUsedUseCount_ = 0;
        return;
    }
    int n = 1;
    while (n * (100 - p) / 100 <= 0) {
        ++n;
    }
    mostRecentlyUsedUseCount_ = n;
}

int TqbBarManager::GetRealLargeButtonArrowWidth() const {
    return largeButtonArrowWidth_ - (GetFlat() ? 1 : 0);
}

int TqbBarManager::BorderSizeX() const {
    return GetFlat() ? 3 : GetSystemMetrics(SM_CXFRAME);
}

int TqbBarManager::BorderSizeY() const {
    return GetFlat() ? 3 : GetSystemMetrics(SM_CYFRAME);
}

void TqbBarManager::SetStyle(TqbBarManagerStyle value) {
    if (style_ == value) {
        return;
    }
    styleChanging_ = true;
    style_ = value;
    switch (value) {
    case bmsStandard:
        gripOffset_ = 2;
        gripSize_ = 9;
        separatorIndent_ = 2;
        break;
    case bmsEnhanced:
    case bmsFlat:
        gripOffset_ = 1;
        gripSize_ = 6;
        separatorIndent_ = value == bmsFlat ? 8 : 12;
        break;
    }
    CalcButtonsConsts();
    // Every bar window measures and paints itself again.
    for (int i = 0; bars_ != nullptr && i < bars_->GetCount(); ++i) {
        if (TqbBarControl* control = bars_->GetItem(i)->GetControl()) {
            control->BarManagerStyleChanged();
        }
    }
    styleChanging_ = false;
    HostBarManagerStyleChanged();
}

// ---------------------------------------------------------------------------
// Colours

TColor TqbBarManager::GetDockColor() const {
    return autoDockColor_ && mainForm_ != nullptr ? mainForm_->GetColor() : dockColor_;
}

void TqbBarManager::SetDockColor(TColor value) {
    autoDockColor_ = false;
    dockColor_ = value;
    DockColorChanged();
}

void TqbBarManager::SetAutoDockColor(bool v) {
    if (autoDockColor_ == v) {
        return;
    }
    autoDockColor_ = v;
    DockColorChanged();
}

void TqbBarManager::DockColorChanged() {
    for (TqbDockControl* dock : dockControls_) {
        dock->ColorChanged();
    }
}

void TqbBarManager::SetSunkenBorder(bool v) {
    if (sunkenBorder_ == v) {
        return;
    }
    sunkenBorder_ = v;
    for (TqbDockControl* dock : std::vector<TqbDockControl*>(dockControls_)) {
        dock->NCChanged();
    }
}

COLORREF TqbBarManager::GetFlatToolbarsColor() const {
    return GetRealColor(AdjustedSystemColor(COLOR_BTNFACE, 10, 10, 10));
}

COLORREF TqbBarManager::GetFlatToolbarsDownedColor() const {
    return GetRealColor(AdjustedSystemColor(COLOR_BTNFACE, 0, 0, 16));
}

COLORREF TqbBarManager::GetFlatToolbarsDownedSelColor() const {
    return GetRealColor(AdjustedSystemColor(COLOR_BTNFACE, -79, -62, -18));
}

COLORREF TqbBarManager::GetFlatToolbarsSelColor() const {
    return GetRealColor(AdjustedSystemColor(COLOR_HIGHLIGHT, 172, 153, 104));
}

void TqbBarManager::CreateFlatToolbarsBrushes() {
    DestroyFlatToolbarsBrushes();
    flatBrushes_[0] = CreateSolidBrush(GetFlatToolbarsColor());
    flatBrushes_[1] = CreateSolidBrush(GetFlatToolbarsDownedColor());
    flatBrushes_[2] = CreateSolidBrush(GetFlatToolbarsDownedSelColor());
    flatBrushes_[3] = CreateSolidBrush(GetFlatToolbarsSelColor());
}

void TqbBarManager::DestroyFlatToolbarsBrushes() {
    for (HBRUSH& brush : flatBrushes_) {
        if (brush != nullptr) {
            DeleteObject(brush);
            brush = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// Fonts

void TqbBarManager::SetFont(TFont* value) {
    font_->Assign(value);
}

void TqbBarManager::AssignFont() {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return;
    }
    if (useSystemFont_) {
        font_->SetHandle(CreateFontIndirectA(&metrics.lfMenuFont));
        // The font's change event turned it off.
        useSystemFont_ = true;
    } else if (scaled_) {
        font_->SetHeight(metrics.lfMenuFont.lfHeight);
    }
}

void TqbBarManager::FontChanged() {
    useSystemFont_ = false;
    if (scaled_) {
        TNotifyEvent change = std::move(font_->OnChange);
        font_->OnChange = nullptr;
        AssignFont();
        font_->OnChange = std::move(change);
    }
    CreateEditFontHandle(font_.get(), editFontHandle_, scaled_);
    for (TqbBarPopupMenu* menu : std::vector<TqbBarPopupMenu*>(popupMenus_)) {
        menu->ManagerFontChanged();
    }
}

void TqbBarManager::SetUseSystemFont(bool v) {
    useSystemFont_ = v;
    if (v) {
        AssignFont();
        CreateEditFontHandle(font_.get(), editFontHandle_, scaled_);
    }
}

void TqbBarManager::SetScaled(bool v) {
    if (scaled_ == v) {
        return;
    }
    scaled_ = v;
    if (v && !useSystemFont_) {
        AssignFont();
    }
}

// ---------------------------------------------------------------------------
// Images

void TqbBarManager::SetImageList(TCustomImageList*& field, TCustomImageList* value,
                                 TChangeLink* link) {
    if (field == value) {
        return;
    }
    if (field != nullptr) {
        field->UnRegisterChanges(link);
        field->RemoveFreeNotification(this);
    }
    field = value;
    if (field != nullptr) {
        field->RegisterChanges(link);
        field->FreeNotification(this);
    }
}

void TqbBarManager::SetImages(TCustomImageList* value) {
    if (images_ == value) {
        return;
    }
    SetImageList(images_, value, imagesLink_.get());
    ImagesChanged();
}

void TqbBarManager::SetLargeImages(TCustomImageList* value) {
    if (largeImages_ == value) {
        return;
    }
    SetImageList(largeImages_, value, largeImagesLink_.get());
    LargeImagesChanged();
}

void TqbBarManager::SetHotImages(TCustomImageList* value) {
    if (hotImages_ == value) {
        return;
    }
    SetImageList(hotImages_, value, hotImagesLink_.get());
    HotImagesChanged();
}

namespace {

// The update lock on for the duration, its former state restored also on
// an exception.
class LockedUpdate {
public:
    explicit LockedUpdate(TqbBarManager* manager)
        : manager_(manager), was_(manager->GetLockUpdate()) {
        manager_->SetLockUpdate(true);
    }
    ~LockedUpdate() { manager_->SetLockUpdate(was_); }
    LockedUpdate(const LockedUpdate&) = delete;
    LockedUpdate& operator=(const LockedUpdate&) = delete;

private:
    TqbBarManager* manager_;
    bool was_;
};

} // namespace

void TqbBarManager::ImagesChanged() {
    if (GetIsLoading() || GetIsDestroying()) {
        return;
    }
    LockedUpdate lock(this);
    for (TqbBarItem* item : items_) {
        if (item->GetImageIndex() >= 0) {
            item->GlyphChanged();
        }
    }
}

void TqbBarManager::LargeImagesChanged() {
    if (GetIsLoading() || GetIsDestroying()) {
        return;
    }
    LockedUpdate lock(this);
    for (TqbBarItem* item : items_) {
        if (item->UseLargeImages()) {
            item->LargeGlyphChanged();
        }
    }
}

void TqbBarManager::HotImagesChanged() {
    if (GetIsLoading() || GetIsDestroying()) {
        return;
    }
    LockedUpdate lock(this);
    for (TqbBarItem* item : items_) {
        if (item->UseHotImages()) {
            item->HotGlyphChanged();
        }
    }
}

void TqbBarManager::SetHelpButtonGlyph(TBitmap* value) {
    helpButtonGlyph_->Assign(value);
    UpdateHelpButton();
}

void TqbBarManager::SetShowHelpButton(bool v) {
    if (showHelpButton_ != v) {
        showHelpButton_ = v;
        UpdateHelpButton();
    }
}

// ---------------------------------------------------------------------------
// Options

void TqbBarManager::SetAutoHideEmptyBars(bool v) {
    autoHideEmptyBars_ = v;
}

void TqbBarManager::SetButtonArrowWidth(int v) {
    if (v < 2 || v == buttonArrowWidth_) {
        return;
    }
    buttonArrowWidth_ = v;
    CalcButtonsConsts();
}

void TqbBarManager::SetLargeButtonArrowWidth(int v) {
    if (v >= 2) {
        largeButtonArrowWidth_ = v;
    }
}

void TqbBarManager::SetFlatCloseButton(bool v) {
    flatCloseButton_ = v;
}

void TqbBarManager::SetShowCloseButton(bool v) {
    showCloseButton_ = v;
}

void TqbBarManager::SetImageListBkColor(TColor v) {
    imageListBkColor_ = v;
}

void TqbBarManager::SetLargeIcons(bool v) {
    if (largeIcons_ == v) {
        return;
    }
    largeIcons_ = v;
    CalcButtonsConsts();
    DesignerModified();
    UpdateBarManagerOptions();
}

void TqbBarManager::SetMenuAnimations(TqbBarMenuAnimations v) {
    if (menuAnimations_ != v) {
        menuAnimations_ = v;
        DesignerModified();
        UpdateBarManagerOptions();
    }
}

void TqbBarManager::SetMenusShowRecentItemsFirst(bool v) {
    if (menusShowRecentItemsFirst_ != v) {
        menusShowRecentItemsFirst_ = v;
        DesignerModified();
        UpdateBarManagerOptions();
    }
}

void TqbBarManager::SetMostRecentItemsPercents(int v) {
    if (v < 0) {
        return;
    }
    mostRecentItemsPercents_ = std::min(v, 100);
    CalcMostRecentlyUsedUseCount();
}

void TqbBarManager::SetShowFullMenusAfterDelay(bool v) {
    if (showFullMenusAfterDelay_ != v) {
        showFullMenusAfterDelay_ = v;
        DesignerModified();
        UpdateBarManagerOptions();
    }
}

void TqbBarManager::SetShowHint(bool v) {
    if (showHint_ != v) {
        showHint_ = v;
        DesignerModified();
        UpdateBarManagerOptions();
    }
}

void TqbBarManager::SetShowShortCutInHint(bool v) {
    if (showShortCutInHint_ != v) {
        showShortCutInHint_ = v;
        DesignerModified();
        UpdateBarManagerOptions();
    }
}

void TqbBarManager::SetWaitForDockingTime(int v) {
    if (v >= 0) {
        waitForDockingTime_ = v;
    }
}

void TqbBarManager::DoClickItem(TqbBarItem* item) {
    if (OnClickItem) {
        OnClickItem(this, item);
    }
}

bool TqbBarManager::DoDocking(TqbBar* bar, TqbBarDockingStyle style, TqbDockControl* dockControl) {
    bool canDocking = false;
    if (bar != nullptr && bar->GetNotDocking().Contains(style)) {
        canDocking = false;
    } else if (dockControl == nullptr || dockControl->GetMain()) {
        canDocking = !notDocking_.Contains(style);
    } else {
        canDocking = dockControl->CanDocking(bar);
    }
    if (OnDocking) {
        OnDocking(bar, style, dockControl, canDocking);
    }
    return canDocking;
}
