// The manager's item categories: a string list that carries its items'
// category indexes along when categories are inserted, deleted, exchanged
// or moved, and each category's items visibility and its own.

#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Resources.h"

#include <memory>

namespace {

// Yields null both for a category that has no record yet and for one whose attached object is of
// another type; callers treat null as "all defaults". The index is not checked here, so callers
// pass one in range.
TqbBarCategoryRecord* RecordOf(const TStrings* list, int index) {
    return dynamic_cast<TqbBarCategoryRecord*>(list->GetObject(index));
}

} // namespace

TqbBarManagerCategories::TqbBarManagerCategories(TqbBarManager* barManager)
    : barManager_(barManager) {
    // A loading manager starts with an empty list; otherwise one default category is added.
    // OnChange is set only afterwards, so this first Add does not mark the design as modified.
    if (barManager_ == nullptr || !barManager_->GetIsLoading()) {
        Add(LoadResourceString("39101"));
    }
    OnChange = [this](TObject*) {
        if (barManager_ != nullptr) {
            barManager_->DesignerModified();
        }
    };
}

TqbBarManagerCategories::~TqbBarManagerCategories() {
    // Detached first, because clearing the objects below counts as a change and would call back
    // into the manager during destruction.
    OnChange = nullptr;
    for (int i = 0; i < Count(); ++i) {
        delete RecordOf(this, i);
        TStringList::PutObject(i, nullptr);
    }
}

// The list owns its records, so each is freed and its pointer nulled before the base class drops
// the entries. Items keep their category indexes, and unlike Delete this leaves the list empty.
void TqbBarManagerCategories::Clear() {
    for (int i = 0; i < Count(); ++i) {
        delete RecordOf(this, i);
        TStringList::PutObject(i, nullptr);
    }
    TStringList::Clear();
}

void TqbBarManagerCategories::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TStrings*>(source);
    if (other == nullptr || other == this) {
        TStringList::Assign(source);
        return;
    }
    // Records belong to one list: another list's are copied, never shared.
    BeginUpdate();
    // Only what the source has is copied: a category without a record there gets none here and so
    // reads as the defaults. The catch keeps BeginUpdate and EndUpdate paired if a copy fails
    // halfway.
    try {
        Clear();
        for (int i = 0; i < other->Count(); ++i) {
            const int index = Add(other->Get(i));
            if (const TqbBarCategoryRecord* from = RecordOf(other, i)) {
                auto record = std::make_unique<TqbBarCategoryRecord>();
                record->itemsVisible = from->itemsVisible;
                record->pendingItemsVisible = from->pendingItemsVisible;
                record->hasPending = from->hasPending;
                record->visible = from->visible;
                TStringList::PutObject(index, record.release());
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TqbBarManagerCategories::Delete(int index) {
    // The base Move takes the entry out and inserts it again. During that step the items are
    // already renumbered and the record must survive, so only the string entry is removed.
    if (moving_) {
        TStringList::Delete(index);
        return;
    }
    if (index >= 0 && index < Count()) {
        if (barManager_ != nullptr) {
            // The category's items go; the later categories' items move down.
            std::vector<TqbBarItem*> doomed;
            barManager_->GetAllItemsByCategory(index, doomed);
            // Walks the copied list, not the manager's own, while items are being destroyed.
            for (TqbBarItem* item : doomed) {
                delete item;
            }
            // Ascending order keeps the groups apart: deleting 1 of 4 moves 2 to 1, then 3 to 2.
            // Descending, 3 would become 2 and then fall to 1 with the old 2s. This runs before
            // the entry is removed, while the last index still passes the range check in
            // ChangeItemsCategory.
            for (int i = index + 1; i < Count(); ++i) {
                barManager_->ChangeItemsCategory(i, i - 1);
            }
        }
        delete RecordOf(this, index);
        TStringList::PutObject(index, nullptr);
        TStringList::Delete(index);
    }
    // A delete never leaves the list empty: the default category comes back after the last one
    // goes.
    if (Count() == 0) {
        Add(LoadResourceString("39101"));
    }
}

void TqbBarManagerCategories::Insert(int index, const AnsiString& s) {
    if (!moving_ && barManager_ != nullptr && index >= 0 && index < Count()) {
        // Descending, so each target index is already vacated: inserting at 1 of 3 moves 2 to 3,
        // then 1 to 2. Inserting at the end shifts nothing.
        for (int i = Count() - 1; i >= index; --i) {
            barManager_->ChangeItemsCategory(i, i + 1);
        }
    }
    TStringList::Insert(index, s);
}

void TqbBarManagerCategories::Exchange(int index1, int index2) {
    if (index1 < 0 || index1 >= Count() || index2 < 0 || index2 >= Count()) {
        return;
    }
    if (barManager_ != nullptr && index1 != index2) {
        // No category has a negative index, so parked items cannot mix with others. Exchanging 0
        // and 2 runs 0 to -1000, 2 to 0, -1000 to 2. The parking steps need
        // ChangeItemsCategoryFrom, since ChangeItemsCategory refuses negative indexes.
        constexpr int parked = -1000;
        barManager_->ChangeItemsCategoryFrom(index1, parked);
        barManager_->ChangeItemsCategory(index2, index1);
        barManager_->ChangeItemsCategoryFrom(parked, index2);
    }
    TStringList::Exchange(index1, index2);
}

void TqbBarManagerCategories::Move(int curIndex, int newIndex) {
    if (curIndex < 0 || curIndex >= Count() || newIndex < 0 || newIndex >= Count() ||
        curIndex == newIndex) {
        return;
    }
    if (barManager_ != nullptr) {
        constexpr int parked = -1000;
        barManager_->ChangeItemsCategoryFrom(curIndex, parked);
        // The categories between the two positions close the gap, starting next to it. Move(0, 2)
        // takes 1 to 0 and 2 to 1; Move(2, 0) takes 1 to 2 and 0 to 1. The parked items then take
        // newIndex.
        if (curIndex < newIndex) {
            for (int i = curIndex + 1; i <= newIndex; ++i) {
                barManager_->ChangeItemsCategory(i, i - 1);
            }
        } else {
            for (int i = curIndex - 1; i >= newIndex; --i) {
                barManager_->ChangeItemsCategory(i, i + 1);
            }
        }
        barManager_->ChangeItemsCategoryFrom(parked, newIndex);
    }
    // Tells Delete and Insert that the items are already renumbered; it must be reset even on
    // failure, or later deletes would leave items and records behind.
    moving_ = true;
    try {
        TStringList::Move(curIndex, newIndex);
    } catch (...) {
        moving_ = false;
        throw;
    }
    moving_ = false;
}

// ---------------------------------------------------------------------------
// The manager's side

void TqbBarManager::ChangeItemsCategory(int from, int to) {
    // Only the source must exist; the target may equal Count(), which Insert needs when it shifts
    // the last category up before the list has grown.
    if (from < 0 || from >= categories_->Count() || to < 0) {
        return;
    }
    ChangeItemsCategoryFrom(from, to);
}

// Writes the field directly and checks no range, so the parking index is allowed.
void TqbBarManager::ChangeItemsCategoryFrom(int from, int to) {
    for (TqbBarItem* item : items_) {
        if (item->FCategory == from) {
            item->FCategory = to;
        }
    }
}

void TqbBarManager::SetItemVisible(TqbBarItem* item, TqbBarItemVisible value) {
    // The manager's Loaded runs before its items' (they were made after
    // it): an item still loading takes the value as if loaded.
    if (item->GetIsLoading()) {
        item->FLoadedVisible = value;
        if (item->FVisible != value) {
            item->FVisible = value;
            item->VisibleChanged();
        }
    } else {
        item->SetVisible(value);
    }
}

void TqbBarManager::SetCategories(TStrings* value) {
    categories_->Assign(value);
}

// A bad index reads as ivNever, a category without a record as ivAlways. While loading, a pending
// value does not show here.
TqbBarItemVisible TqbBarManager::GetCategoryItemsVisible(int index) const {
    if (index < 0 || index >= categories_->Count()) {
        return ivNever;
    }
    const TqbBarCategoryRecord* record = RecordOf(categories_.get(), index);
    return record != nullptr ? record->itemsVisible : ivAlways;
}

namespace {

// Records are made on the first write, so untouched categories carry none. The list owns the new
// record from PutObject on.
TqbBarCategoryRecord* MakeRecord(TqbBarManagerCategories* list, int index) {
    TqbBarCategoryRecord* record = RecordOf(list, index);
    if (record == nullptr) {
        auto made = std::make_unique<TqbBarCategoryRecord>();
        record = made.get();
        list->PutObject(index, made.release());
    }
    return record;
}

} // namespace

void TqbBarManager::SetCategoryItemsVisible(int index, TqbBarItemVisible value) {
    if (index < 0 || index >= categories_->Count()) {
        return;
    }
    // Read before the record changes, because it decides below which items follow the category.
    const TqbBarItemVisible old = GetCategoryItemsVisible(index);
    TqbBarCategoryRecord* record = MakeRecord(categories_.get(), index);
    // While loading, the value is only set aside in the record; neither the items nor the current
    // value change.
    if (GetIsLoading()) {
        record->pendingItemsVisible = value;
        record->hasPending = true;
        return;
    }
    record->itemsVisible = value;
    // The earlier lock state is restored on both exits, so a caller that already holds the lock
    // keeps it.
    const bool wasLocked = lockUpdate_;
    if (!GetIsDesigning()) {
        SetLockUpdate(true);
    }
    try {
        // Items set apart by hand keep their own visibility.
        std::vector<TqbBarItem*> members;
        // Members are settled before the first change. With the category going from ivAlways to
        // ivNever, an item at ivAlways follows, while one at another value is left alone.
        for (TqbBarItem* item : items_) {
            if (item->GetCategory() == index && item->GetVisible() == old) {
                members.push_back(item);
            }
        }
        // Turning items to ivAlways runs last to first; other values are applied in list order.
        if (value == ivAlways) {
            for (auto it = members.rbegin(); it != members.rend(); ++it) {
                SetItemVisible(*it, value);
            }
        } else {
            for (TqbBarItem* item : members) {
                SetItemVisible(item, value);
            }
        }
    } catch (...) {
        if (!GetIsDesigning()) {
            SetLockUpdate(wasLocked);
        }
        throw;
    }
    if (!GetIsDesigning()) {
        SetLockUpdate(wasLocked);
    }
    if (value != old) {
        DesignerModified();
    }
}

bool TqbBarManager::GetCategoryVisible(int index) const {
    if (index < 0 || index >= categories_->Count()) {
        return false;
    }
    const TqbBarCategoryRecord* record = RecordOf(categories_.get(), index);
    return record != nullptr ? record->visible : true;
}

void TqbBarManager::SetCategoryVisible(int index, bool value) {
    // Setting the value already in effect returns early, so writing true to a category without a
    // record creates none.
    if (index < 0 || index >= categories_->Count() || GetCategoryVisible(index) == value) {
        return;
    }
    MakeRecord(categories_.get(), index)->visible = value;
    DesignerModified();
}

// Maps a position among the visible categories to its list index. With visible, hidden, visible,
// position 1 gives 2. At design time hidden categories count too, so the index is returned as it
// is, unchecked.
int TqbBarManager::GetCategoryRealIndex(int index) const {
    if (GetIsDesigning()) {
        return index;
    }
    int n = -1;
    for (int i = 0; i < categories_->Count(); ++i) {
        if (GetCategoryVisible(i) && ++n == index) {
            return i;
        }
    }
    return -1;
}

// Replaces the caller's vector with pointers to items the caller does not own; a bad index gives
// an empty vector and 0.
int TqbBarManager::GetAllItemsByCategory(int index, std::vector<TqbBarItem*>& list) const {
    list.clear();
    if (index >= 0 && index < categories_->Count()) {
        for (TqbBarItem* item : items_) {
            if (item->GetCategory() == index) {
                list.push_back(item);
            }
        }
    }
    return static_cast<int>(list.size());
}

int TqbBarManager::GetItemsByCategory(int index, std::vector<TqbBarItem*>& list) const {
    GetAllItemsByCategory(index, list);
    // At design time hidden items stay in the result, so counts and positions can differ from
    // those at run time.
    if (!GetIsDesigning()) {
        std::erase_if(list, [](TqbBarItem* item) {
            return !item->GetActuallyVisible() || item->GetHidden();
        });
    }
    return static_cast<int>(list.size());
}

int TqbBarManager::GetCountByCategory(int index) const {
    std::vector<TqbBarItem*> list;
    return GetItemsByCategory(index, list);
}

// Here i counts within the filtered list, so it runs from 0 to GetCountByCategory(index) - 1. Each
// call rebuilds that list; loops over many items do better with GetItemsByCategory.
TqbBarItem* TqbBarManager::GetItemByCategory(int index, int i) const {
    std::vector<TqbBarItem*> list;
    GetItemsByCategory(index, list);
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
}
