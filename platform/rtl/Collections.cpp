// Collections: items owned by a list that tells of every change.

#include "Collections.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Items

TCollectionItemsIndexer::Item::Item(TCollection* owner, int index)
    : owner_(owner), index_(index), item_(owner->GetItem(index)) {}

// Goes through SetItem, which looks the index up again, so an index that has since gone out of
// range throws.
TCollectionItemsIndexer::Item& TCollectionItemsIndexer::Item::operator=(TCollectionItem* source) {
    owner_->SetItem(index_, source);
    return *this;
}

TCollectionItem::TCollectionItem(TCollection* collection) {
    // Joins silently: the collection's Update may read the derived item,
    // which is not made yet; Add tells of it once it is.
    if (collection != nullptr) {
        collection->items_.push_back(this);
        collection_ = collection;
        // The counter only grows: after items 0, 1 and 2, deleting 1 still gives the next item 3.
        id_ = collection->nextId_++;
    }
}

TCollectionItem::~TCollectionItem() {
    // The derived item is gone already: the collection hears of the list
    // only, not of this item (Delete and Clear tell of it before).
    if (collection_ != nullptr) {
        collection_->RemoveItem(this, false);
    }
}

// The old collection must let go first, since RemoveItem clears collection_ and InsertItem then
// sets it. The item gets a new ID from the collection it joins.
void TCollectionItem::SetCollection(TCollection* collection) {
    if (collection == collection_) {
        return;
    }
    if (collection_ != nullptr) {
        collection_->RemoveItem(this, true);
    }
    if (collection != nullptr) {
        collection->InsertItem(this);
    }
}

// Searches the list from the start each time, as items don't store their index.
int TCollectionItem::GetIndex() const {
    if (collection_ == nullptr) {
        return -1;
    }
    const auto& items = collection_->items_;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int index) {
    const int current = GetIndex();
    if (current < 0) {
        return;
    }
    auto& items = collection_->items_;
    index = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
    if (index == current) {
        return;
    }
    items.erase(items.begin() + current);
    // The index counts places after the removal: in A B C D, moving A to 2 leaves B C D, then
    // gives B C A D. The largest clamped index is then the end of the shortened list, still a
    // valid place to insert.
    items.insert(items.begin() + index, this);
    // The items between the two places have shifted too, so all are reported.
    Changed(true);
}

AnsiString TCollectionItem::GetDisplayName() const {
    return ClassName();
}

void TCollectionItem::Changed(bool allItems) {
    if (collection_ != nullptr && collection_->updateCount_ == 0) {
        collection_->ItemChanged(allItems ? nullptr : this);
    }
}

// ---------------------------------------------------------------------------
// Collections

TCollection::TCollection(TItemFactory factory) : factory_(std::move(factory)) {}

TCollection::~TCollection() {
    // No notifications from a collection going away.
    ++updateCount_;
    while (!items_.empty()) {
        TCollectionItem* item = items_.back();
        items_.pop_back();
        // Without a collection, the item's destructor won't call back into this one while it is
        // being destroyed.
        item->collection_ = nullptr;
        delete item;
    }
}

TCollectionItem* TCollection::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    return items_[static_cast<size_t>(index)];
}

void TCollection::SetItem(int index, TCollectionItem* item) {
    GetItem(index)->Assign(item);
}

TCollectionItem* TCollection::Add() {
    // The factory's item joins through its constructor.
    TCollectionItem* item = factory_(this);
    // An item that didn't join in its constructor goes through InsertItem, which notifies by
    // itself; either way there is one opInsert.
    if (item->collection_ != this) {
        item->SetCollection(this);
    } else {
        Notify(item, opInsert);
        Changed();
    }
    return item;
}

TCollectionItem* TCollection::Insert(int index) {
    if (index < 0 || index > GetCount()) {
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    }
    // Holds Update so that the append and the move are told as one change. Notify isn't held: with
    // three items, Insert(1) sends opInsert while the new item is still at index 3.
    BeginUpdate();
    TCollectionItem* item = nullptr;
    try {
        item = Add();
        item->SetIndex(index);
    } catch (...) {
        // Releases the hold on failure too, or Update would stay silent from then on.
        EndUpdate();
        throw;
    }
    EndUpdate();
    return item;
}

void TCollection::Delete(int index) {
    TCollectionItem* item = GetItem(index);
    // Removal comes before the delete so that Notify sees a whole item, and the destructor,
    // finding no collection, doesn't remove it again.
    RemoveItem(item, true);
    delete item;
}

void TCollection::Clear() {
    if (items_.empty()) {
        return;
    }
    // One Update follows at the end, but each item still gets its own opRemove, last item first.
    BeginUpdate();
    while (!items_.empty()) {
        TCollectionItem* item = items_.back();
        RemoveItem(item, true);
        delete item;
    }
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(int id) const {
    for (TCollectionItem* item : items_) {
        if (item->id_ == id) {
            return item;
        }
    }
    return nullptr;
}

void TCollection::BeginUpdate() {
    ++updateCount_;
}

void TCollection::EndUpdate() {
    // Of two nested holds, the first EndUpdate only counts down from 2 to 1 and the second calls
    // Changed. A call without a matching BeginUpdate does nothing.
    if (updateCount_ > 0 && --updateCount_ == 0) {
        Changed();
    }
}

void TCollection::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TCollection*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Clearing below would delete the very items to be copied.
    if (other == this) {
        return;
    }
    BeginUpdate();
    try {
        Clear();
        for (TCollectionItem* item : other->items_) {
            // Items come from this collection's own factory, not the source's, and take fresh IDs.
            Add()->Assign(item);
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TOperation) {}

void TCollection::Changed() {
    if (updateCount_ == 0) {
        Update(nullptr);
    }
}

void TCollection::InsertItem(TCollectionItem* item) {
    items_.push_back(item);
    item->collection_ = this;
    item->id_ = nextId_++;
    // The list, owner and ID are set by now, so a Notify override can read them.
    Notify(item, opInsert);
    Changed();
}

// Notify runs while the item is still in the list, with its index readable; Update runs once it is
// out. The item isn't deleted here: that is left to the caller.
void TCollection::RemoveItem(TCollectionItem* item, bool notify) {
    if (notify) {
        Notify(item, opRemove);
    }
    std::erase(items_, item);
    item->collection_ = nullptr;
    Changed();
}

void TCollection::ItemChanged(TCollectionItem* item) {
    if (updateCount_ == 0) {
        Update(item);
    }
}
