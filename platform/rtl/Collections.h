#pragma once
// Collections: an ordered list of items that belong to it. Each item knows
// its collection and its index; the collection tells Update of every change
// (an item, or all of them with null) unless updates are held.

#include "Classes.h"

#include <functional>
#include <memory>
#include <vector>

class TCollection;
class TCollectionItem;

// collection->Items[i] reads the i-th item (0-based, checked); assigning an
// item to it copies that item over the i-th (SetItem), as in the class
// library.
class TCollectionItemsIndexer {
public:
    class Item {
    public:
        Item(TCollection* owner, int index);
        operator TCollectionItem*() const { return item_; }
        TCollectionItem* operator->() const { return item_; }
        Item& operator=(TCollectionItem* source);
        Item& operator=(const Item& other) { return *this = other.item_; }

    private:
        TCollection* owner_;
        int index_;
        TCollectionItem* item_;
    };

    explicit TCollectionItemsIndexer(TCollection* owner) : owner_(owner) {}
    Item operator[](int index) const { return Item(owner_, index); }

private:
    TCollection* owner_;
};

class TCollectionItem : public TPersistent {
public:
    // Joins `collection` at its end (none with null) without telling it:
    // the collection's Add tells of the item once it is made.
    explicit TCollectionItem(TCollection* collection);
    // Leaves its collection, which hears Update(null) but no Notify (the
    // derived item is gone by then; Delete and Clear notify first).
    ~TCollectionItem() override;

    TCollection* GetCollection() const { return collection_; }
    // Moves the item to another collection (none with null), at its end.
    void SetCollection(TCollection* collection);
    // Its place in its collection; -1 without one.
    int GetIndex() const;
    // Moves the item inside its collection; out of range goes to the nearest
    // end.
    virtual void SetIndex(int index);
    // A number unique in its collection, never reused there.
    int GetID() const { return id_; }
    // The item's name in lists: the class name unless overridden.
    virtual AnsiString GetDisplayName() const;

protected:
    // Tells the collection this item changed (all items with `allItems`).
    void Changed(bool allItems);

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
    int id_ = 0;
};

class TCollection : public TPersistent {
public:
    using TItemFactory = std::function<TCollectionItem*(TCollection*)>;
    // `factory` makes an item joining the collection given (Add, Insert,
    // Assign use it).
    explicit TCollection(TItemFactory factory);
    // Frees its items.
    ~TCollection() override;

    int GetCount() const { return static_cast<int>(items_.size()); }
    int Count() const { return GetCount(); }
    // Index outside 0..Count-1: EStringListError "List index out of bounds
    // (%d)".
    TCollectionItem* GetItem(int index) const;
    // Copies `item` over the item at `index` (its Assign).
    void SetItem(int index, TCollectionItem* item);
    TCollectionItem* Add();
    // A new item at `index` (0..Count).
    TCollectionItem* Insert(int index);
    void Delete(int index);
    void Clear();
    // The item of that ID, or null.
    TCollectionItem* FindItemID(int id) const;

    // Changes notify once, at the outermost EndUpdate.
    virtual void BeginUpdate();
    virtual void EndUpdate();
    int GetUpdateCount() const { return updateCount_; }

    // The same number of items, each assigned from the source's.
    void Assign(const TPersistent* source) override;

    // The owner of an owned collection; null here.
    virtual TPersistent* GetOwner() const { return nullptr; }

    TCollectionItemsIndexer Items{this};

protected:
    // An item changed, or all of them (null): nothing by default.
    virtual void Update(TCollectionItem* item);
    // An item was added (opInsert) or is leaving (opRemove).
    virtual void Notify(TCollectionItem* item, TOperation action);
    void Changed();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item, bool notify);
    void ItemChanged(TCollectionItem* item);

    TItemFactory factory_;
    std::vector<TCollectionItem*> items_;
    int updateCount_ = 0;
    int nextId_ = 0;
};

// A collection that knows the object holding it.
class TOwnedCollection : public TCollection {
public:
    TOwnedCollection(TPersistent* owner, TItemFactory factory)
        : TCollection(std::move(factory)), owner_(owner) {}
    TPersistent* GetOwner() const override { return owner_; }

private:
    TPersistent* owner_;
};

// The factory of a collection of items of class T (constructed from the
// collection).
template <class T> TCollection::TItemFactory CollectionItemFactory() {
    return [](TCollection* c) -> TCollectionItem* { return new T(c); };
}
