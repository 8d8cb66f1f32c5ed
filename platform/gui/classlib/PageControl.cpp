// Page controls and tab sheets on the tab strip ("SysTabControl32"). The
// strip holds a tab for each sheet whose tab is visible, in page order;
// the sheets are layer windows in the strip's display area, the active one
// shown.

#include "ComCtrlsPages.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner) {
    ControlStyle = TControlStyle{csAcceptsControls, csClickEvents, csDoubleClicks};
    visible_ = false;
    SetColor(clBtnFace);
}

TTabSheet::~TTabSheet() {
    if (pageControl_ != nullptr) {
        pageControl_->RemovePage(this);
    }
}

void TTabSheet::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.WinClassName = "TTabSheet";
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    if (pageControl == pageControl_) {
        return;
    }
    if (pageControl_ != nullptr) {
        pageControl_->RemovePage(this);
    }
    SetParent(pageControl);
    if (pageControl != nullptr) {
        pageControl->InsertPage(this);
    }
}

int TTabSheet::GetPageIndex() const {
    if (pageControl_ == nullptr) {
        return -1;
    }
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index) {
    if (pageControl_ != nullptr) {
        pageControl_->MovePage(this, index);
    }
}

int TTabSheet::GetTabIndex() const {
    if (pageControl_ == nullptr || !tabVisible_) {
        return -1;
    }
    int index = 0;
    for (TTabSheet* page : pageControl_->pages_) {
        if (page == this) {
            return index;
        }
        if (page->tabVisible_) {
            ++index;
        }
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool visible) {
    if (visible == tabVisible_) {
        return;
    }
    const int position = GetTabIndex();
    tabVisible_ = visible;
    TPageControl* pc = pageControl_;
    if (pc == nullptr) {
        return;
    }
    pc->UpdateTabs();
    if (!visible && pc->activePage_ == this) {
        // The tab now at the hidden one's place takes over (the last one
        // when it was last); with no tab left no page is active.
        TTabSheet* next = nullptr;
        int count = 0;
        for (TTabSheet* page : pc->pages_) {
            if (page->tabVisible_) {
                ++count;
            }
        }
        if (count > 0) {
            const int target = std::min(position, count - 1);
            for (TTabSheet* page : pc->pages_) {
                if (page->GetTabIndex() == target) {
                    next = page;
                }
            }
        }
        pc->SetActivePage(next);
    }
}

void TTabSheet::SetImageIndex(int index) {
    if (index != imageIndex_) {
        imageIndex_ = index;
        if (pageControl_ != nullptr) {
            pageControl_->UpdateTab(this);
        }
    }
}

void TTabSheet::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
        TWinControl::Dispatch(m);
        if (pageControl_ != nullptr) {
            pageControl_->UpdateTab(this);
        }
        return;
    default:
        TWinControl::Dispatch(m);
        return;
    }
}

// ---------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* owner)
    : TWinControl(owner), imageLink_(std::make_unique<TChangeLink>()) {
    ControlStyle = TControlStyle{csDoubleClicks, csOpaque};
    width_ = 289;
    height_ = 193;
    tabStop_ = true;
    imageLink_->OnChange = [this](TObject* sender) { ImagesChanged(sender); };
}

TPageControl::~TPageControl() {
    // The sheets go with the windowed control beneath; they must not come
    // back to this one's lists.
    for (TTabSheet* page : pages_) {
        page->pageControl_ = nullptr;
    }
    pages_.clear();
    activePage_ = nullptr;
}

void TPageControl::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    CreateSubClass(params, "SysTabControl32");
    params.Style |= WS_CLIPCHILDREN;
    if (tabPosition_ == tpBottom) {
        params.Style |= TCS_BOTTOM;
    }
}

void TPageControl::CreateWnd() {
    TWinControl::CreateWnd();
    UpdateTabs();
}

TTabSheet* TPageControl::GetPage(int index) const {
    if (index < 0 || index >= GetPageCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return pages_[static_cast<size_t>(index)];
}

void TPageControl::InsertPage(TTabSheet* page) {
    pages_.push_back(page);
    page->pageControl_ = this;
    UpdateTabs();
    Realign();
}

void TPageControl::RemovePage(TTabSheet* page) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) {
        return;
    }
    const int position = page->GetTabIndex();
    const bool wasActive = activePage_ == page;
    pages_.erase(it);
    page->pageControl_ = nullptr;
    if (wasActive) {
        activePage_ = nullptr;
    }
    if (ComponentState.Contains(csDestroying)) {
        return;
    }
    UpdateTabs();
    if (wasActive && position >= 0) {
        // As when its tab is hidden: the tab now at its place takes over.
        TTabSheet* next = nullptr;
        int last = -1;
        for (TTabSheet* p : pages_) {
            const int tab = p->GetTabIndex();
            if (tab >= 0) {
                last = std::max(last, tab);
            }
        }
        const int target = std::min(position, last);
        for (TTabSheet* p : pages_) {
            if (target >= 0 && p->GetTabIndex() == target) {
                next = p;
            }
        }
        SetActivePage(next);
    }
}

void TPageControl::MovePage(TTabSheet* page, int index) {
    const auto it = std::find(pages_.begin(), pages_.end(), page);
    if (it == pages_.end()) {
        return;
    }
    pages_.erase(it);
    index = std::clamp(index, 0, static_cast<int>(pages_.size()));
    pages_.insert(pages_.begin() + index, page);
    UpdateTabs();
}

int TPageControl::GetActivePageIndex() const {
    return activePage_ != nullptr ? activePage_->GetPageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
    SetActivePage(index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)]
                                                       : nullptr);
}

int TPageControl::GetTabIndex() const {
    return activePage_ != nullptr ? activePage_->GetTabIndex() : -1;
}

void TPageControl::SetActivePage(TTabSheet* page) {
    if (page != nullptr && page->pageControl_ != this) {
        return;
    }
    ChangeActivePage(page);
    if (HandleAllocated()) {
        SendMessageA(handle_, TCM_SETCURSEL, static_cast<WPARAM>(GetTabIndex()), 0);
    }
}

void TPageControl::ChangeActivePage(TTabSheet* page) {
    if (page == activePage_) {
        return;
    }
    TTabSheet* old = activePage_;
    activePage_ = page;
    if (page != nullptr) {
        const TRect r = GetDisplayRect();
        page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
        page->BringToFront();
        page->SetVisible(true);
    }
    if (old != nullptr) {
        old->SetVisible(false);
    }
}

void TPageControl::SetTabPosition(TTabPosition position) {
    if (position != tabPosition_) {
        tabPosition_ = position;
        RecreateWnd();
        Realign();
    }
}

void TPageControl::SetImages(TCustomImageList* images) {
    if (TCustomImageList* old = imageLink_->GetSender()) {
        old->UnRegisterChanges(imageLink_.get());
    }
    images_ = images;
    if (images != nullptr) {
        images->RegisterChanges(imageLink_.get());
    }
    UpdateTabs();
    Realign();
}

void TPageControl::ImagesChanged(TObject*) {
    UpdateTabs();
    Realign();
}

void TPageControl::CheckImages() {
    // A list that was freed meanwhile has left its link.
    if (images_ != nullptr && imageLink_->GetSender() == nullptr) {
        images_ = nullptr;
        if (HandleAllocated()) {
            SendMessageA(handle_, TCM_SETIMAGELIST, 0, 0);
        }
    }
}

void TPageControl::UpdateTabs() {
    if (!HandleAllocated() || ComponentState.Contains(csDestroying)) {
        return;
    }
    CheckImages();
    SendMessageA(handle_, TCM_SETIMAGELIST, 0,
                 reinterpret_cast<LPARAM>(images_ != nullptr ? images_->GetHandle() : nullptr));
    SendMessageA(handle_, TCM_DELETEALLITEMS, 0, 0);
    int at = 0;
    for (TTabSheet* page : pages_) {
        if (!page->tabVisible_) {
            continue;
        }
        const AnsiString caption = page->GetText();
        TCITEMA item{};
        item.mask = TCIF_TEXT | TCIF_IMAGE;
        item.pszText = const_cast<char*>(caption.c_str());
        item.iImage = page->imageIndex_;
        SendMessageA(handle_, TCM_INSERTITEMA, static_cast<WPARAM>(at++),
                     reinterpret_cast<LPARAM>(&item));
    }
    SendMessageA(handle_, TCM_SETCURSEL, static_cast<WPARAM>(GetTabIndex()), 0);
}

void TPageControl::UpdateTab(TTabSheet* page) {
    const int index = page->GetTabIndex();
    if (!HandleAllocated() || index < 0) {
        return;
    }
    CheckImages();
    const AnsiString caption = page->GetText();
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<char*>(caption.c_str());
    item.iImage = page->imageIndex_;
    SendMessageA(handle_, TCM_SETITEMA, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward,
                                      bool checkTabVisible) const {
    const int count = GetPageCount();
    if (count == 0) {
        return nullptr;
    }
    const auto found = std::find(pages_.begin(), pages_.end(), current);
    const int start = found == pages_.end() ? (goForward ? count - 1 : 0)
                                            : static_cast<int>(found - pages_.begin());
    int i = start;
    do {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TTabSheet* page = pages_[static_cast<size_t>(i)];
        if (!checkTabVisible || page->tabVisible_) {
            return page;
        }
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible) {
    TTabSheet* page = FindNextPage(activePage_, goForward, checkTabVisible);
    if (page != nullptr && page != activePage_ && CanChange()) {
        SetActivePage(page);
        Change();
    }
}

bool TPageControl::CanChange() {
    bool allow = true;
    if (OnChanging) {
        OnChanging(this, allow);
    }
    return allow;
}

void TPageControl::Change() {
    if (OnChange) {
        OnChange(this);
    }
}

TRect TPageControl::GetDisplayRect() {
    RECT r = GetClientRect();
    if (HandleAllocated()) {
        SendMessageA(handle_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    }
    return r;
}

void TPageControl::AdjustClientRect(TRect& rect) {
    rect = GetDisplayRect();
}

void TPageControl::AlignControls(TControl* control, TRect& rect) {
    const TRect display = GetDisplayRect();
    for (TTabSheet* page : pages_) {
        page->SetBounds(display.Left, display.Top, display.Width(), display.Height());
    }
    TWinControl::AlignControls(control, rect);
}

void TPageControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMHDR*>(m.LParam);
        if (nm == nullptr) {
            break;
        }
        if (nm->code == TCN_SELCHANGING) {
            m.Result = CanChange() ? 0 : 1;
            return;
        }
        if (nm->code == TCN_SELCHANGE) {
            const int tab = static_cast<int>(SendMessageA(handle_, TCM_GETCURSEL, 0, 0));
            TTabSheet* page = nullptr;
            for (TTabSheet* p : pages_) {
                if (tab >= 0 && p->GetTabIndex() == tab) {
                    page = p;
                }
            }
            ChangeActivePage(page);
            Change();
            return;
        }
        break;
    }
    case CM_DIALOGKEY:
        // Ctrl+Tab and Ctrl+Shift+Tab cycle the shown tabs while the focus
        // is on the strip or within it.
        if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && HandleAllocated() &&
            (GetFocus() == handle_ || IsChild(handle_, GetFocus()))) {
            SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
            m.Result = 1;
            return;
        }
        break;
    case CM_FONTCHANGED:
        // The strip's row follows the font, and the sheets the row.
        TWinControl::Dispatch(m);
        Realign();
        return;
    default:
        break;
    }
    TWinControl::Dispatch(m);
}
