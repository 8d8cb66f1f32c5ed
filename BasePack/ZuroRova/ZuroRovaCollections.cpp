// Rows, columns and cells kept sorted by key, and their renumbering.
#include "ZuroRova.h"
#include "ZuroRovaCalc.h"

#include <algorithm>
#include <string_view>

namespace {

// Marked noreturn because callers use the pointer they have just checked: after a failed test,
// control must not come back to them.
[[noreturn]] void AssertionFailure(const char* what) {
    throw EInvalidGridOperation(AnsiString("Assertion failure: ") + what);
}

// Order 1 compares by column and then by row; any other value compares by row and then by column.
// A cell at column 3, row 5 is before the key column 4, row 2 in order 1 (3 < 4) but after it in
// order 2 (5 > 2).
int CompareCells(const TZuroRovaDualCollectionItem* a, int32_t col, int32_t row, uint8_t order) {
    if (order == 1) {
        if (a->AbsoluteNumber != col) {
            return a->AbsoluteNumber < col ? -1 : 1;
        }
        return a->AbsoluteRow < row ? -1 : (a->AbsoluteRow > row ? 1 : 0);
    }
    if (a->AbsoluteRow != row) {
        return a->AbsoluteRow < row ? -1 : 1;
    }
    return a->AbsoluteNumber < col ? -1 : (a->AbsoluteNumber > col ? 1 : 0);
}

// A binary search of `count` sorted entries, where compare(i) is below 0
// for an entry before the key, 0 for one equal to it and above 0 after it.
// `index` is where the key stands or would go; true when an entry equals it.
template <class Compare> bool SearchSorted(int count, int& index, Compare compare) {
    // Entries below lo are before the key and entries above hi are after it. Keys 2, 5, 9 searched
    // for 6: mid 1 gives 5, so lo becomes 2; mid 2 gives 9, so hi becomes 1; the loop ends with
    // index 2 and false. An empty list gives index 0 and false.
    int lo = 0;
    int hi = count - 1;
    bool found = false;
    while (lo <= hi) {
        // The sum is taken unsigned so that two large int indexes cannot overflow before the
        // halving.
        const int mid =
            static_cast<int>((static_cast<unsigned>(lo) + static_cast<unsigned>(hi)) / 2);
        const int64_t d = compare(mid);
        if (d < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (d == 0) {
                // With several equal entries the index is that of whichever one the halving meets,
                // not necessarily the first.
                found = true;
                lo = mid;
                break;
            }
        }
    }
    index = lo;
    return found;
}

// Where an axis keeps its numbers in a cell: the position along the axis,
// the position across it, the span along it and across it, the setter of the
// span along it and the collection's highest position on it.
struct TAxisMembers {
    int32_t TZuroRovaDualCollectionItem::*position;
    int32_t TZuroRovaDualCollectionItem::*across;
    uint16_t TZuroRovaDualCollectionItem::*span;
    uint16_t TZuroRovaDualCollectionItem::*otherSpan;
    void (TZuroRovaDualCollectionItem::*setSpan)(uint16_t);
    int32_t TZuroRovaDualCollection::*max;
};

// Both tables are static, so callers may keep the returned reference. Code written against these
// members serves both axes, and a line operation is therefore changed for columns and rows at
// once.
const TAxisMembers& Members(TZuroRovaAxis axis) {
    static const TAxisMembers columns{
        &TZuroRovaDualCollectionItem::AbsoluteNumber, &TZuroRovaDualCollectionItem::AbsoluteRow,
        &TZuroRovaDualCollectionItem::AddCols,        &TZuroRovaDualCollectionItem::AddRows,
        &TZuroRovaDualCollectionItem::SetSpanID1,     &TZuroRovaDualCollection::MaxCol};
    static const TAxisMembers rows{
        &TZuroRovaDualCollectionItem::AbsoluteRow, &TZuroRovaDualCollectionItem::AbsoluteNumber,
        &TZuroRovaDualCollectionItem::AddRows,     &TZuroRovaDualCollectionItem::AddCols,
        &TZuroRovaDualCollectionItem::SetSpanID2,  &TZuroRovaDualCollection::MaxRow};
    return axis == TZuroRovaAxis::Columns ? columns : rows;
}

} // namespace

// ---------------------------------------------------------------------------
// TZuroRovaCollectionItem

TZuroRovaCollectionItem::TZuroRovaCollectionItem(TZuroRovaCollection* collection)
    : collection_(collection) {}

// Packs two flags into a code from 0 to 3: mask1 gives the low bit and mask2 the high one, so
// mask2 alone set reads as 2.
uint8_t TZuroRovaCollectionItem::Get2Bits(uint32_t mask1, uint32_t mask2) const {
    return static_cast<uint8_t>((FlagEnabled(mask1) ? 1 : 0) + (FlagEnabled(mask2) ? 2 : 0));
}

// The inverse of Get2Bits for codes 0 to 3. A code of 4 or more clears mask2, because the shifted
// value is then no longer exactly 1.
void TZuroRovaCollectionItem::Set2Bits(uint32_t mask1, uint32_t mask2, uint8_t code) {
    if (code & 1) {
        EnableFlag(mask1);
    } else {
        DisableFlag(mask1);
    }
    if ((code >> 1) == 1) {
        EnableFlag(mask2);
    } else {
        DisableFlag(mask2);
    }
}

// The counter moves only when the flag really changes, so hiding twice counts once. The index
// conversions stop early on HiddenCount and give wrong numbers if it drifts from the flags.
void TZuroRovaCollectionItem::Hide() {
    if (!GetHidden()) {
        EnableFlag(0x80000000u);
        ++collection_->HiddenCount;
    }
}

void TZuroRovaCollectionItem::Unhide() {
    if (GetHidden()) {
        DisableFlag(0x80000000u);
        --collection_->HiddenCount;
    }
}

int32_t TZuroRovaCollectionItem::GetVisibleIndex() const {
    return GetHidden() ? -1 : collection_->AbsoluteToVisible(AbsoluteNumber);
}

// AbsoluteToHidden expects the number of a hidden item, so a visible one is answered with -1
// before it is asked.
int32_t TZuroRovaCollectionItem::GetHiddenIndex() const {
    return GetHidden() ? collection_->AbsoluteToHidden(AbsoluteNumber) : -1;
}

// Copies number and flags but not the ID, which Create has already made distinct within this
// collection.
void TZuroRovaCollectionItem::Assign(const TZuroRovaCollectionItem* source) {
    if (!source) {
        AssertionFailure("Assign from nothing");
    }
    AbsoluteNumber = source->AbsoluteNumber;
    const bool wasHidden = GetHidden();
    // The flags are overwritten whole, past Hide and Unhide, so the hidden count of the owning
    // collection has to be corrected by comparing the state before and after.
    Flags = source->Flags;
    if (wasHidden != GetHidden()) {
        collection_->HiddenCount += GetHidden() ? 1 : -1;
    }
}

// ---------------------------------------------------------------------------
// TZuroRovaCollection

TZuroRovaCollection::TZuroRovaCollection(TZuroRova* grid, TFactory factory)
    : Grid(grid), factory_(std::move(factory)) {}

TZuroRovaCollection::~TZuroRovaCollection() = default;

// The item comes back owned by the caller and is not yet in items_. Its number is still to be set,
// and its place in the list is the caller's business.
std::unique_ptr<TZuroRovaCollectionItem> TZuroRovaCollection::Create() {
    auto item = factory_(this);
    item->ID = nextID_++;
    return item;
}

// Items are taken from the back, so nothing is shifted. nextID_ is left as it is, so items created
// afterwards do not repeat the IDs of those removed.
void TZuroRovaCollection::Clear() {
    while (!items_.empty()) {
        items_.back()->Unhide();
        items_.pop_back();
    }
    HiddenCount = 0;
}

// Relies on the items being sorted by number: k counts the hidden ones passed, and each pushes the
// answer one further. With 2 and 3 hidden, visible 2 meets item 2 (2 <= 2, k = 1), then item 3 (3
// <= 3, k = 2), and gives 4.
int32_t TZuroRovaCollection::VisibleToAbsoluteCounted(int32_t v) const {
    int32_t k = 0;
    for (const auto& item : items_) {
        if (k >= HiddenCount || item->AbsoluteNumber > v + k) {
            break;
        }
        if (item->GetHidden()) {
            ++k;
        }
    }
    return v + k;
}

// Subtracts the hidden items before a, and gives -1 when a itself is hidden. With 2 and 3 hidden,
// 5 gives 3 and 3 gives -1. The loop ends as soon as every hidden item has been counted.
int32_t TZuroRovaCollection::AbsoluteToVisibleCounted(int32_t a) const {
    int32_t k = 0;
    for (const auto& item : items_) {
        if (k >= HiddenCount || item->AbsoluteNumber > a) {
            break;
        }
        if (item->GetHidden()) {
            if (item->AbsoluteNumber == a) {
                return -1;
            }
            ++k;
        }
    }
    return a - k;
}

int32_t TZuroRovaCollection::AbsoluteToHidden(int32_t a) const {
    int32_t k = 0;
    for (const auto& item : items_) {
        // The last hidden item needs no look: once HiddenCount - 1 hidden ones have been passed, a
        // must be the remaining one. With 2, 3 and 7 hidden, 7 is answered with 2 right after item
        // 3.
        if (k >= HiddenCount - 1 || item->AbsoluteNumber == a) {
            break;
        }
        if (item->GetHidden()) {
            ++k;
        }
    }
    return k;
}

// Counts through the list on each call, so the cost grows with its length. A negative index, or
// one past the last hidden item, gives null.
TZuroRovaCollectionItem* TZuroRovaCollection::GetHiddenItems(int32_t index) const {
    int32_t count = 0;
    for (const auto& item : items_) {
        if (item->GetHidden()) {
            if (count == index) {
                return item.get();
            }
            ++count;
        }
    }
    return nullptr;
}

// Go by the return value and not by item: after a failed search item still points at the last
// entry compared, and is null only when the list is empty. The index is then where the number
// would be inserted.
bool TZuroRovaCollection::FindItemID(int32_t number, int& index,
                                     TZuroRovaCollectionItem*& item) const {
    item = nullptr;
    return SearchSorted(Count(), index, [&](int mid) {
        item = items_[static_cast<std::size_t>(mid)].get();
        // Widened first, since the difference of two 32-bit numbers may not fit in 32 bits.
        return static_cast<int64_t>(item->AbsoluteNumber) - number;
    });
}

// Neither the order nor a duplicate number is checked here. The index has to be the one FindItemID
// gives for this number, otherwise later binary searches miss items.
TZuroRovaCollectionItem* TZuroRovaCollection::Add(int32_t number, int index) {
    auto item = Create();
    item->AbsoluteNumber = number;
    TZuroRovaCollectionItem* raw = item.get();
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, std::move(item));
    return raw;
}

// Deletes line n and closes the gap. Walking from the back lets the loop stop at the first smaller
// number and keeps the indexes still to come valid after an erase. Items 2, 4, 7 with n = 4 become
// 2, 6.
void TZuroRovaCollection::DeleteID(int32_t n) {
    for (int i = Count() - 1; i >= 0; --i) {
        TZuroRovaCollectionItem* item = Items(i);
        if (item->AbsoluteNumber > n) {
            --item->AbsoluteNumber;
        } else if (item->AbsoluteNumber == n) {
            // Unhidden first, so that HiddenCount does not go on counting an item that is gone.
            item->Unhide();
            items_.erase(items_.begin() + i);
        } else {
            break;
        }
    }
}

// Cuts off line n and everything after it. The list being sorted, those items stand together at
// the end and nothing needs renumbering.
void TZuroRovaCollection::DeleteIDUp(int32_t n) {
    while (!items_.empty() && items_.back()->AbsoluteNumber >= n) {
        items_.back()->Unhide();
        items_.pop_back();
    }
}

// Makes room for a new line at n without creating an item for it. Items 2, 4, 7 with n = 4 become
// 2, 5, 8. Every shifted item moves by the same step, so the order holds.
void TZuroRovaCollection::InsertID(int32_t n) {
    for (int i = Count() - 1; i >= 0; --i) {
        TZuroRovaCollectionItem* item = Items(i);
        if (item->AbsoluteNumber < n) {
            break;
        }
        ++item->AbsoluteNumber;
    }
}

// Moves line from to to and shifts the lines between by one the other way. Moving 1 to 3 in 1, 2,
// 3 makes the first item the marker -4, the others 1 and 2, and the marker then turns back into 3.
void TZuroRovaCollection::MoveID(int32_t from, int32_t to) {
    const int32_t lo = std::min(from, to);
    const int32_t hi = std::max(from, to);
    bool moved = false;
    for (auto& item : items_) {
        if (item->AbsoluteNumber == from && !moved) {
            item->AbsoluteNumber = to;
            moved = true;
            // The marker keeps this item from being renumbered below.
            item->AbsoluteNumber = -1 - to;
        } else if (item->AbsoluteNumber >= lo && item->AbsoluteNumber <= hi) {
            item->AbsoluteNumber += to > from ? -1 : 1;
        }
    }
    for (auto& item : items_) {
        // The mapping -1 - x is its own inverse and makes 0 negative too, which a plain sign
        // change would not. It relies on real numbers being zero or above.
        if (item->AbsoluteNumber < 0 && moved) {
            item->AbsoluteNumber = -1 - item->AbsoluteNumber;
        }
    }
    // Without an item at from the shifted items keep their relative order, so only a real move
    // needs the sort.
    if (moved) {
        Sort();
    }
}

// Gives the item numbered n the free number m. It refuses when n has no item or m is taken, which
// includes m equal to n.
bool TZuroRovaCollection::DesignReposition(int32_t n, int32_t m) {
    int i = 0;
    int j = 0;
    TZuroRovaCollectionItem* item = nullptr;
    TZuroRovaCollectionItem* other = nullptr;
    if (!FindItemID(n, i, item) || FindItemID(m, j, other)) {
        return false;
    }
    auto owned = std::move(items_[static_cast<std::size_t>(i)]);
    owned->AbsoluteNumber = m;
    items_.erase(items_.begin() + i);
    // Both indexes were found before the erase, which moves every later entry down by one. In 2,
    // 5, 9, renumbering 2 to 7 gives i = 0 and j = 2; after the erase the place is 1, and the list
    // reads 5, 7, 9.
    const int target = i < j ? j - 1 : j;
    items_.insert(items_.begin() + target, std::move(owned));
    return true;
}

// Stable, so items that share a number stay in the order they had.
void TZuroRovaCollection::Sort() {
    std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
        return a->AbsoluteNumber < b->AbsoluteNumber;
    });
}

void TZuroRovaCollection::Assign(const TZuroRovaCollection* source) {
    if (!source) {
        AssertionFailure("Assign from nothing");
    }
    Clear();
    for (const auto& item : source->items_) {
        auto copy = Create();
        // The copies are appended in the source's order, so no sort follows. They carry new IDs
        // from this collection's own counter.
        copy->Assign(item.get());
        items_.push_back(std::move(copy));
    }
    // Taken over as a whole in place of what the single Assign calls have added up.
    HiddenCount = source->HiddenCount;
}

// ---------------------------------------------------------------------------
// TZuroRovaDualCollectionItem

TZuroRovaDualCollection* TZuroRovaDualCollectionItem::Dual() const {
    // The static cast holds because cells are created by the dual collection's own factory, which
    // hands that collection to their constructor.
    return static_cast<TZuroRovaDualCollection*>(collection_);
}

void TZuroRovaDualCollectionItem::SetSpanID1(uint16_t value) {
    SetSpan(value, AddRows);
}

void TZuroRovaDualCollectionItem::SetSpanID2(uint16_t value) {
    SetSpan(AddCols, value);
}

// The arguments count the extra columns and rows beyond the cell's own, so a plain cell has 0 and
// 0. Growing destroys the cells that newly come under the span; shrinking destroys nothing, which
// lets DeleteLine call this while it walks the list.
void TZuroRovaDualCollectionItem::SetSpan(uint16_t cols, uint16_t rows) {
    if (cols == AddCols && rows == AddRows) {
        return;
    }
    TZuroRovaDualCollection* dual = Dual();
    if (cols > AddCols || rows > AddRows) {
        const int64_t c0 = AbsoluteNumber;
        const int64_t r0 = AbsoluteRow;
        // Bounds are inclusive and 64-bit, as a position near the 32-bit limit plus a span could
        // overflow.
        auto within = [&](const TZuroRovaDualCollectionItem* c, int64_t width, int64_t height) {
            return c->AbsoluteNumber >= c0 && c->AbsoluteNumber <= c0 + width &&
                   c->AbsoluteRow >= r0 && c->AbsoluteRow <= r0 + height;
        };
        const int64_t oldCols = AddCols;
        const int64_t oldRows = AddRows;
        // Runs while the old span is still in the fields. Growing a cell at column 2 from 0 to 2
        // extra columns destroys the cells at columns 3 and 4 of the covered rows; cells already
        // inside the old area are left alone.
        dual->DestroyWhere([&](TZuroRovaDualCollectionItem* c) {
            return c != this && within(c, cols, rows) && !within(c, oldCols, oldRows);
        });
    }
    // Read before the fields change. MergedCells holds a spanned cell once, so only the step from
    // no span to some span appends it.
    const bool spannedBefore = AddCols != 0 || AddRows != 0;
    AddCols = cols;
    AddRows = rows;
    if (AddCols == 0 && AddRows == 0) {
        dual->RemoveMerged(this);
    } else if (!spannedBefore) {
        dual->MergedCells.push_back(this);
    }
    // FindMerged works from a sorted copy of the spans and has to learn of each change to them.
    dual->MergedChanged();
}

void TZuroRovaDualCollectionItem::Assign(const TZuroRovaCollectionItem* source) {
    // A null source gives null from the cast too, so it ends in the same exception as a source of
    // another class.
    const auto* src = dynamic_cast<const TZuroRovaDualCollectionItem*>(source);
    if (!src) {
        AssertionFailure("Assign from another class");
    }
    TZuroRovaCollectionItem::Assign(source);
    AbsoluteRow = src->AbsoluteRow;
    const bool spannedBefore = AddCols != 0 || AddRows != 0;
    // Copied straight into the fields, not through SetSpan, which would destroy neighbours that
    // fall under the copied span. The entry in MergedCells is therefore kept in step by hand
    // below.
    AddCols = src->AddCols;
    AddRows = src->AddRows;
    if ((AddCols != 0 || AddRows != 0) && !spannedBefore) {
        Dual()->MergedCells.push_back(this);
    } else if (AddCols == 0 && AddRows == 0 && spannedBefore) {
        Dual()->RemoveMerged(this);
    }
    Dual()->MergedChanged();
}

// ---------------------------------------------------------------------------
// TZuroRovaDualCollection

TZuroRovaDualCollection::TZuroRovaDualCollection(TZuroRova* grid)
    : TZuroRovaCollection(grid,
                          [this](TZuroRovaCollection* c) {
                              // The base class only stores this factory, so cellPool_ is already
                              // initialised when the first Create places a cell in it.
                              return std::unique_ptr<TZuroRovaCollectionItem>(new (cellPool_)
                                                                                  TZuroRovaCell(c));
                          }),
      cellPool_(sizeof(TZuroRovaCell)) {}

// The cells must be gone before this body ends: they live in cellPool_, a member destroyed before
// the base class would get to release items_.
TZuroRovaDualCollection::~TZuroRovaDualCollection() {
    MergedCells.clear();
    // Cells leave the formula bookkeeping as they go, in the list's present
    // order: sorting a million cells only to free them held up the close.
    while (!items_.empty()) {
        // Unregister looks the cell up by its coordinates, so it has to come before the pop that
        // destroys the cell.
        Unregister(static_cast<TZuroRovaCell*>(items_.back().get()));
        items_.pop_back();
    }
}

// Reads the text through a view, so hashing makes no copy. The multiplier is odd, so different
// colours give different products, and styles that share a format still hash apart.
std::size_t TZuroRovaDualCollection::TStyleHash::operator()(const TCellStyle& style) const {
    const std::u16string_view format(style.Format.data(), style.Format.size());
    return std::hash<std::u16string_view>()(format) ^
           (static_cast<std::size_t>(style.ColorCode) * 0x9E3779B97F4A7C15u);
}

// Returns the index of the style in styles_, adding the style if it is new. Equal styles share one
// index, so cells can hold a number instead of a text. Style 0 must already exist, since it is
// compared without a check.
uint32_t TZuroRovaDualCollection::InternStyle(const WideString& format, TColor colorCode) {
    // A style's own format given back is known without its text being read:
    // the cells given one long format look it up in time of their own.
    const auto same = [&](uint32_t index) {
        const TCellStyle& style = styles_[index];
        return style.ColorCode == colorCode && (&style.Format == &format || style.Format == format);
    };
    // Most recently used first: a run of cells of one style meets it at
    // the first look.
    uint32_t* const recent = recentStyles_;
    for (std::size_t k = 0; k < kRecentStyles; ++k) {
        const uint32_t index = recent[k];
        if (same(index)) {
            // Moves the hit to the front and the entries before it up by one: 4, 7, 2 with a hit
            // on 2 becomes 2, 4, 7. The copy runs backward because source and target overlap.
            std::copy_backward(recent, recent + k, recent + k + 1);
            recent[0] = index;
            return index;
        }
    }
    uint32_t index = 0;
    // Style 0 is tested directly and so needs no entry in the map.
    if (!same(0)) {
        TCellStyle key{format, colorCode};
        const auto [at, added] =
            styleIndex_.try_emplace(key, static_cast<uint32_t>(styles_.size()));
        // The map has taken its own copy of the key, so the original can be moved into the list.
        // The index given to the map was the list's size before this append, which is exactly
        // where the style lands.
        if (added) {
            styles_.push_back(std::move(key));
        }
        index = at->second;
    }
    // Everything moves up by one and the least recently used entry drops out.
    std::copy_backward(recent, recent + kRecentStyles - 1, recent + kRecentStyles);
    recent[0] = index;
    return index;
}

// Access by index goes through the pending sort, so an index means a place in the present order.
// It is not checked against the range, and it goes stale when cells are added, removed or
// reordered.
TZuroRovaCell* TZuroRovaDualCollection::Cell(int index) const {
    EnsureSorted();
    return static_cast<TZuroRovaCell*>(items_[static_cast<std::size_t>(index)].get());
}

void TZuroRovaDualCollection::Reserve(int count) {
    if (count <= 0) {
        return;
    }
    const std::size_t total = items_.size() + static_cast<std::size_t>(count);
    items_.reserve(total);
    if (byIdBuilt_) {
        byId_.reserve(total);
    }
    byPos_.Reserve(total);
}

// The last cell put on a place owns it in the index. One that stood there before stays in the list
// but is no longer found by position, and its departure is reported before the slot is
// overwritten.
void TZuroRovaDualCollection::PutPosition(TZuroRovaCell* cell) {
    TZuroRovaCell*& slot = byPos_[PosKey(cell->AbsoluteNumber, cell->AbsoluteRow)];
    if (slot && slot != cell) {
        CellLeavesPlace(slot, cell->AbsoluteNumber, cell->AbsoluteRow);
    }
    slot = cell;
    // Only an upper bound: it grows here and is not lowered when cells go, until RebuildPositions
    // starts it afresh.
    byPosColBound_ = std::max(byPosColBound_, cell->AbsoluteNumber);
    CellTakesPlace(cell);
}

// Before cells are renumbered in place: the position index still tells
// where each cell was, and the readers of those places stay with them.
void TZuroRovaDualCollection::LeaveAllPlaces() {
    for (const auto& p : items_) {
        auto* cell = static_cast<TZuroRovaCell*>(p.get());
        // Two cells can hold the same coordinates while the index knows only one of them; only
        // that one leaves a place.
        if (FindCell(cell->AbsoluteNumber, cell->AbsoluteRow) == cell) {
            CellLeavesPlace(cell, cell->AbsoluteNumber, cell->AbsoluteRow);
        }
    }
}

// Coordinates and ID must be final by now, as both serve as keys.
void TZuroRovaDualCollection::Register(TZuroRovaCell* cell) {
    if (byIdBuilt_) {
        byId_[cell->ID] = cell;
    }
    PutPosition(cell);
}

// Call this while the cell still has the coordinates it was indexed under; after a change the old
// entry would not be found and would remain.
void TZuroRovaDualCollection::Unregister(TZuroRovaCell* cell) {
    if (byIdBuilt_) {
        byId_.erase(cell->ID);
    }
    const uint64_t key = PosKey(cell->AbsoluteNumber, cell->AbsoluteRow);
    // The entry is removed only if it is this cell's own, since another cell may have taken over
    // the place.
    if (TZuroRovaCell** at = byPos_.Find(key); at && *at == cell) {
        CellLeavesPlace(cell, cell->AbsoluteNumber, cell->AbsoluteRow);
        byPos_.Erase(key);
    }
}

// Needed after cells were renumbered in place, when the keys in byPos_ still belong to the old
// coordinates. Whoever renumbers calls LeaveAllPlaces first, because the old places cannot be told
// from here any more.
void TZuroRovaDualCollection::RebuildPositions() {
    MergedChanged();
    byPos_.Clear();
    byPosColBound_ = std::numeric_limits<int32_t>::min();
    for (const auto& p : items_) {
        PutPosition(static_cast<TZuroRovaCell*>(p.get()));
    }
}

// Sorting is put off until the order matters: a long run of appends or moves only sets unsorted_,
// and the next access by index pays for one sort.
void TZuroRovaDualCollection::EnsureSorted() const {
    if (!unsorted_) {
        return;
    }
    unsorted_ = false;
    const_cast<TZuroRovaDualCollection*>(this)->Sort();
}

// Uses the position index alone and so works on an unsorted list without sorting it. A column
// beyond the bound is answered without a hash look-up, which is cheap for the empty area to the
// right.
TZuroRovaCell* TZuroRovaDualCollection::FindCell(int32_t col, int32_t row) const {
    if (col > byPosColBound_) {
        return nullptr;
    }
    TZuroRovaCell* const* at = byPos_.Find(PosKey(col, row));
    return at ? *at : nullptr;
}

// Does not look for a cell already there; FindOrAddCell is the one that keeps a place single.
TZuroRovaCell* TZuroRovaDualCollection::AddCell(int32_t col, int32_t row) {
    TZuroRovaCell* cell = AppendCell(col, row);
    Register(cell);
    return cell;
}

TZuroRovaCell* TZuroRovaDualCollection::FindOrAddCell(int32_t col, int32_t row) {
    // The look-up stops at the new cell's free slot and keeps it: a fill of
    // new cells looks at each place once rather than twice.
    const uint64_t key = PosKey(col, row);
    const auto [slot, added] = byPos_.Insert(key, nullptr);
    if (!added) {
        return *slot;
    }
    TZuroRovaCell* cell = nullptr;
    try {
        cell = AppendCell(col, row);
    } catch (...) {
        // The null placeholder has to go when creation fails, or the next call for this place
        // would take it for an existing cell and return null.
        byPos_.Erase(key);
        throw;
    }
    // Nothing changed the positions since: the slot is where it was.
    *slot = cell;
    byPosColBound_ = std::max(byPosColBound_, col);
    if (byIdBuilt_) {
        byId_[cell->ID] = cell;
    }
    return cell;
}

// Adds the cell to the list and widens the maxima, but leaves the indexes to the caller. Order 0
// gives way to order 2, because comparing by position needs a position order.
TZuroRovaCell* TZuroRovaDualCollection::AppendCell(int32_t col, int32_t row) {
    if (SortOrder == 0) {
        SortOrder = 2;
        // An empty list is in every order; cells appended in row order keep
        // it so and need no sort.
        unsorted_ = unsorted_ || !items_.empty();
    }
    auto item = Create();
    auto* cell = static_cast<TZuroRovaCell*>(item.get());
    cell->AbsoluteNumber = col;
    cell->AbsoluteRow = row;
    // Comparing with the last cell is enough while the list is sorted. In order 2 with column 4,
    // row 7 last, column 2, row 8 keeps the order, while column 5, row 6 marks the list unsorted.
    if (!items_.empty() && !unsorted_) {
        const auto* last = static_cast<const TZuroRovaDualCollectionItem*>(items_.back().get());
        if (CompareCells(last, col, row, SortOrder) > 0) {
            unsorted_ = true;
        }
    }
    items_.push_back(std::move(item));
    MaxCol = std::max(MaxCol, col);
    MaxRow = std::max(MaxRow, row);
    return cell;
}

// A cell that is not in the list does no harm, so DestroyWhere can call this for every cell it
// removes.
void TZuroRovaDualCollection::RemoveMerged(TZuroRovaDualCollectionItem* item) {
    auto it = std::find(MergedCells.begin(), MergedCells.end(), item);
    if (it != MergedCells.end()) {
        MergedCells.erase(it);
    }
    MergedChanged();
}

// Returns the cell whose span covers the place, its own place included, or null. A cell without a
// span is not found here.
TZuroRovaCell* TZuroRovaDualCollection::FindMerged(int32_t col, int32_t row) const {
    if (MergedCells.empty()) {
        return nullptr;
    }
    // The sorted copy is rebuilt only when the stamps differ or the number of merged cells has
    // changed, so repeated look-ups share one sort.
    if (mergedIndexStamp_ != mergedStamp_ || mergedByRow_.size() != MergedCells.size()) {
        // Sorted by first row; a cell covering a row starts at most the
        // tallest span above it.
        mergedByRow_ = MergedCells;
        std::sort(mergedByRow_.begin(), mergedByRow_.end(),
                  [](const TZuroRovaDualCollectionItem* a, const TZuroRovaDualCollectionItem* b) {
                      return a->AbsoluteRow != b->AbsoluteRow
                                 ? a->AbsoluteRow < b->AbsoluteRow
                                 : a->AbsoluteNumber < b->AbsoluteNumber;
                  });
        mergedTallest_ = 0;
        for (const TZuroRovaDualCollectionItem* m : mergedByRow_) {
            mergedTallest_ = std::max<int32_t>(mergedTallest_, m->AddRows);
        }
        mergedIndexStamp_ = mergedStamp_;
    }
    // The first span starting below the row; candidates are all before it, and the walk goes
    // backward from there.
    auto end = std::upper_bound(
        mergedByRow_.begin(), mergedByRow_.end(), row,
        [](int32_t r, const TZuroRovaDualCollectionItem* m) { return r < m->AbsoluteRow; });
    // With the tallest span at 3 extra rows, a search for row 10 looks at cells starting in rows
    // 10 down to 7. One starting in row 6 reaches row 9 at most, so the walk can stop.
    const int64_t lowest = static_cast<int64_t>(row) - mergedTallest_;
    for (auto it = end; it != mergedByRow_.begin();) {
        const TZuroRovaDualCollectionItem* m = *--it;
        if (m->AbsoluteRow < lowest) {
            break;
        }
        if (col >= m->AbsoluteNumber &&
            col <= static_cast<int64_t>(m->AbsoluteNumber) + m->AddCols &&
            row <= static_cast<int64_t>(m->AbsoluteRow) + m->AddRows) {
            return static_cast<TZuroRovaCell*>(const_cast<TZuroRovaDualCollectionItem*>(m));
        }
    }
    return nullptr;
}

// An unchanged order does nothing, even if a sort is pending; EnsureSorted still takes care of
// that at the next access.
void TZuroRovaDualCollection::SetSortOrder(uint8_t order) {
    if (SortOrder != order) {
        SortOrder = order;
        Sort();
    }
}

// Only the owning pointers change places. The cells stay where they are in memory, so the pointers
// in byPos_, byId_ and MergedCells remain valid.
void TZuroRovaDualCollection::Sort() {
    unsorted_ = false;
    const uint8_t order = SortOrder;
    const auto less = [order](const auto& pa, const auto& pb) {
        const auto* a = static_cast<const TZuroRovaDualCollectionItem*>(pa.get());
        const auto* b = static_cast<const TZuroRovaDualCollectionItem*>(pb.get());
        // Order 0 means by ID, which is the order of creation.
        if (order == 0) {
            return a->ID < b->ID;
        }
        return CompareCells(a, b->AbsoluteNumber, b->AbsoluteRow, order) < 0;
    };
    // A list filled in its order is only checked.
    if (!std::is_sorted(items_.begin(), items_.end(), less)) {
        std::sort(items_.begin(), items_.end(), less);
    }
}

// The list cannot be searched by position in order 0, so the call switches it to order 2 and may
// reorder it. As with the search by number, cell is meaningful only when the result is true.
bool TZuroRovaDualCollection::FindItemIDs(int32_t col, int32_t row, int& index,
                                          TZuroRovaCell*& cell) {
    if (SortOrder == 0) {
        SetSortOrder(2);
    }
    EnsureSorted();
    cell = nullptr;
    return SearchSorted(Count(), index, [&](int mid) {
        cell = Cell(mid);
        return static_cast<int64_t>(CompareCells(cell, col, row, SortOrder));
    });
}

TZuroRovaCell* TZuroRovaDualCollection::FindItemID(int32_t id) const {
    // The ID map costs nothing until the first search by ID. From then on Register and Unregister
    // keep it up to date, which is why they test byIdBuilt_.
    if (!byIdBuilt_) {
        byIdBuilt_ = true;
        byId_.reserve(items_.size());
        for (const auto& item : items_) {
            byId_[item->ID] = static_cast<TZuroRovaCell*>(item.get());
        }
    }
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// Inserts at a given index, which must come from FindItemIDs in the present order. AppendCell, by
// contrast, adds at the end and leaves the sorting for later.
TZuroRovaCell* TZuroRovaDualCollection::Add(int32_t col, int32_t row, int index) {
    if (SortOrder == 0) {
        AssertionFailure("cell added outside a position order");
    }
    EnsureSorted();
    auto item = Create();
    auto* cell = static_cast<TZuroRovaCell*>(item.get());
    cell->AbsoluteNumber = col;
    cell->AbsoluteRow = row;
    index = std::clamp(index, 0, Count());
    items_.insert(items_.begin() + index, std::move(item));
    Register(cell);
    if (index != Count() - 1) {
        // A new bottom row (right column) switches the key order, so that
        // filling row by row appends at the end.
        if (SortOrder == 1 && row > MaxRow) {
            SetSortOrder(2);
        } else if (SortOrder == 2 && col > MaxCol) {
            SetSortOrder(1);
        }
    }
    // Raised only after the tests above, which compare the new cell with the maxima as they were
    // before it.
    MaxCol = std::max(MaxCol, col);
    MaxRow = std::max(MaxRow, row);
    return cell;
}

template <class Pred> void TZuroRovaDualCollection::DestroyWhere(Pred pred) {
    EnsureSorted();
    std::vector<std::unique_ptr<TZuroRovaCollectionItem>> doomed;
    // The partition is stable, so the surviving cells keep their order and a sorted list needs no
    // new sort.
    auto keep = std::stable_partition(items_.begin(), items_.end(), [&](const auto& p) {
        return !pred(static_cast<TZuroRovaDualCollectionItem*>(p.get()));
    });
    for (auto it = keep; it != items_.end(); ++it) {
        doomed.push_back(std::move(*it));
    }
    items_.erase(keep, items_.end());
    for (auto& p : doomed) {
        auto* cell = static_cast<TZuroRovaCell*>(p.get());
        // Both indexes hold raw pointers, so each doomed cell is taken out of them while it is
        // still alive.
        RemoveMerged(cell);
        Unregister(cell);
    }
    // Destructors run here, after the list is consistent again.
    doomed.clear();
}

void TZuroRovaDualCollection::DestroyCell(TZuroRovaCell* cell) {
    DestroyWhere([cell](TZuroRovaDualCollectionItem* c) { return c == cell; });
}

// Elsewhere the maxima only grow, so they are worked out again after cells went or moved back. An
// empty list gives -1, and spans are not counted in.
void TZuroRovaDualCollection::RecomputeMax() {
    MaxCol = -1;
    MaxRow = -1;
    for (int i = 0; i < Count(); ++i) {
        MaxCol = std::max(MaxCol, Cell(i)->AbsoluteNumber);
        MaxRow = std::max(MaxRow, Cell(i)->AbsoluteRow);
    }
}

void TZuroRovaDualCollection::DeleteLine(TZuroRovaAxis axis, int32_t line) {
    const TAxisMembers& m = Members(axis);
    LeaveAllPlaces();
    // A cell on the line that spans further along the axis survives: it keeps its position, loses
    // one from its span, and so stands on the line that moves up.
    DestroyWhere(
        [&](TZuroRovaDualCollectionItem* c) { return c->*m.position == line && c->*m.span == 0; });
    // Deleting column 4 turns a cell at 2 with 3 extra columns into one with 2, and moves a cell
    // at 6 to 5. SetSpan only shrinks here, so no cell is destroyed and the index i stays good.
    for (int i = 0; i < Count(); ++i) {
        TZuroRovaCell* c = Cell(i);
        int32_t& pos = c->*m.position;
        if (pos > line) {
            --pos;
        } else if (pos == line || static_cast<int64_t>(pos) + c->*m.span >= line) {
            (c->*m.setSpan)(static_cast<uint16_t>(c->*m.span - 1));
        }
    }
    SortOrder = SortOrder == 0 ? static_cast<uint8_t>(axis) : SortOrder;
    Sort();
    RecomputeMax();
    // Last, because the position keys have to come from the final coordinates.
    RebuildPositions();
}

// The remaining cells keep their positions, so unlike DeleteLine this needs no rebuilding of the
// position index: DestroyWhere has already taken out the entries of the cells that went.
void TZuroRovaDualCollection::DeleteLinesFrom(TZuroRovaAxis axis, int32_t line) {
    const TAxisMembers& m = Members(axis);
    DestroyWhere([&](TZuroRovaDualCollectionItem* c) { return c->*m.position >= line; });
    for (int i = 0; i < Count(); ++i) {
        TZuroRovaCell* c = Cell(i);
        if (static_cast<int64_t>(c->*m.position) + c->*m.span >= line) {
            (c->*m.setSpan)(static_cast<uint16_t>(line - c->*m.position - 1));
        }
    }
    SetSortOrder(static_cast<uint8_t>(axis));
    RecomputeMax();
}

void TZuroRovaDualCollection::InsertLine(TZuroRovaAxis axis, int32_t line) {
    const TAxisMembers& m = Members(axis);
    // Sorted before the renumbering; adding one to every position from the line on keeps that
    // order, so no sort is needed at the end.
    EnsureSorted();
    LeaveAllPlaces();
    for (int i = 0; i < Count(); ++i) {
        TZuroRovaCell* c = Cell(i);
        int32_t& pos = c->*m.position;
        // The span is raised directly. SetSpan would destroy cells under the wider span, here with
        // positions only half renumbered and in the middle of the walk. A cell at 2 with 3 extra
        // lines grows for an insertion at 4, but not at 6, just past its end.
        uint16_t& span = c->*m.span;
        if (pos >= line) {
            ++pos;
            this->*m.max = std::max(this->*m.max, pos);
        } else if (static_cast<int64_t>(pos) + span >= line && span < 65535) {
            // A span at its 16-bit limit stays as it is.
            ++span;
        }
    }
    RebuildPositions();
}

void TZuroRovaDualCollection::MoveLine(TZuroRovaAxis axis, int32_t from, int32_t to,
                                       int32_t lastCol, int32_t lastRow) {
    const TAxisMembers& m = Members(axis);
    const int32_t lo = std::min(from, to);
    const int32_t hi = std::max(from, to);
    bool changed = false;
    LeaveAllPlaces();
    for (int i = 0; i < Count(); ++i) {
        TZuroRovaCell* c = Cell(i);
        int32_t& pos = c->*m.position;
        if (pos == from) {
            // Marked negative until every cell has moved, so that no cell is
            // taken twice.
            pos = -1 - to;
            if (c->*m.span != 0) {
                // The moved cell gives up its span along the axis, since the lines it covered do
                // not move with it. A span across the axis stays, and with it the entry in
                // MergedCells.
                c->*m.span = 0;
                if (c->*m.otherSpan == 0) {
                    RemoveMerged(c);
                }
            }
            changed = true;
        } else if (pos >= lo && pos <= hi) {
            pos += to > from ? -1 : 1;
            changed = true;
        }
    }
    // The markers are turned back before the index is rebuilt, or the moved cells would be filed
    // under negative positions.
    for (int i = 0; i < Count(); ++i) {
        int32_t& pos = Cell(i)->*m.position;
        if (pos < 0) {
            pos = -1 - pos;
        }
    }
    RebuildPositions();
    if (changed) {
        // CheckAllSpans finds cells by binary search, so the list must be in order again before it
        // runs.
        Sort();
        CheckAllSpans(lastCol, lastRow);
    }
    RecomputeMax();
}

// Makes the spans fit the grid again in three steps: each is cut at the last line and at the first
// cell in its way, crossing spans are then separated, and cells left without a span leave
// MergedCells.
void TZuroRovaDualCollection::CheckAllSpans(int32_t lastCol, int32_t lastRow) {
    for (std::size_t k = MergedCells.size(); k-- > 0;) {
        TZuroRovaDualCollectionItem* m = MergedCells[k];
        if (m->AddCols > 0) {
            // A cell at column 2 with 4 extra columns and last column 5 is cut to 3; a cell
            // standing at column 4 is met at i = 2 and cuts it to 1. Beyond the last column the
            // difference is negative and ends as 0.
            int64_t span =
                std::min<int64_t>(m->AddCols, static_cast<int64_t>(lastCol) - m->AbsoluteNumber);
            for (int64_t i = 1; i <= span; ++i) {
                int idx = 0;
                TZuroRovaCell* c = nullptr;
                if (FindItemIDs(static_cast<int32_t>(m->AbsoluteNumber + i), m->AbsoluteRow, idx,
                                c)) {
                    span = i - 1;
                    break;
                }
            }
            m->AddCols = static_cast<uint16_t>(std::max<int64_t>(span, 0));
        }
        if (m->AddRows > 0) {
            int64_t span =
                std::min<int64_t>(m->AddRows, static_cast<int64_t>(lastRow) - m->AbsoluteRow);
            for (int64_t i = 1; i <= span; ++i) {
                int idx = 0;
                TZuroRovaCell* c = nullptr;
                if (FindItemIDs(m->AbsoluteNumber, static_cast<int32_t>(m->AbsoluteRow + i), idx,
                                c)) {
                    span = i - 1;
                    break;
                }
            }
            m->AddRows = static_cast<uint16_t>(std::max<int64_t>(span, 0));
        }
    }
    for (std::size_t a = 0; a < MergedCells.size(); ++a) {
        for (std::size_t b = a + 1; b < MergedCells.size(); ++b) {
            TZuroRovaDualCollectionItem* p = MergedCells[a];
            TZuroRovaDualCollectionItem* q = MergedCells[b];
            // Two spans can cross without either starting inside the other. With p at column 1,
            // row 3 and 4 extra columns, and q at column 3, row 1 and 5 extra rows, they meet at
            // column 3, row 3, and p is cut to 3 - 1 - 1 = 1. The second test handles p being the
            // upper one.
            if (p->AbsoluteNumber < q->AbsoluteNumber &&
                q->AbsoluteNumber <= static_cast<int64_t>(p->AbsoluteNumber) + p->AddCols &&
                q->AbsoluteRow < p->AbsoluteRow &&
                p->AbsoluteRow <= static_cast<int64_t>(q->AbsoluteRow) + q->AddRows) {
                p->AddCols = static_cast<uint16_t>(q->AbsoluteNumber - p->AbsoluteNumber - 1);
            }
            if (p->AbsoluteRow < q->AbsoluteRow &&
                q->AbsoluteRow <= static_cast<int64_t>(p->AbsoluteRow) + p->AddRows &&
                q->AbsoluteNumber < p->AbsoluteNumber &&
                p->AbsoluteNumber <= static_cast<int64_t>(q->AbsoluteNumber) + q->AddCols) {
                p->AddRows = static_cast<uint16_t>(q->AbsoluteRow - p->AbsoluteRow - 1);
            }
        }
    }
    // Done only now, because removing entries earlier would shift the list under the loops above.
    MergedCells.erase(std::remove_if(MergedCells.begin(), MergedCells.end(),
                                     [](TZuroRovaDualCollectionItem* m) {
                                         return m->AddCols == 0 && m->AddRows == 0;
                                     }),
                      MergedCells.end());
    MergedChanged();
}

// Gives the inclusive index range of the cells on one line between two positions across it; 0 and
// -1 mean none. Sorting by the line's axis makes these cells neighbours. The range holds only
// until the list is changed or reordered.
void TZuroRovaDualCollection::MakeList(TZuroRovaAxis axis, int32_t line, int32_t firstAcross,
                                       int32_t lastAcross, int& first, int& last) {
    first = 0;
    last = -1;
    if (lastAcross < firstAcross) {
        return;
    }
    const TAxisMembers& m = Members(axis);
    SetSortOrder(static_cast<uint8_t>(axis));
    TZuroRovaCell* c = nullptr;
    auto find = [&](int32_t across, int& index) {
        return axis == TZuroRovaAxis::Columns ? FindItemIDs(line, across, index, c)
                                              : FindItemIDs(across, line, index, c);
    };
    int f = 0;
    find(firstAcross, f);
    // The search may land on a later line or past the end, or on a cell beyond lastAcross when the
    // line has a gap there.
    if (f >= Count() || Cell(f)->*m.position != line || Cell(f)->*m.across > lastAcross) {
        return;
    }
    int l = 0;
    const bool found = find(lastAcross, l);
    first = f;
    // If the last position has no cell, l is the place after the range. With cells at columns 2,
    // 4, 7 under indexes 10 to 12, the range 3 to 6 gives f = 11 and l = 12, so last is 11.
    last = found ? l : l - 1;
}

// Moves one cell, given with its old coordinates still in place, since they lead to its old index
// entry. The list is only marked unsorted, so many moves in a row cost a single sort.
void TZuroRovaDualCollection::StorePosition(TZuroRovaCell* cell, int32_t col, int32_t row) {
    const uint64_t old = PosKey(cell->AbsoluteNumber, cell->AbsoluteRow);
    if (TZuroRovaCell** at = byPos_.Find(old); at && *at == cell) {
        CellLeavesPlace(cell, cell->AbsoluteNumber, cell->AbsoluteRow);
        byPos_.Erase(old);
    }
    cell->AbsoluteNumber = col;
    cell->AbsoluteRow = row;
    PutPosition(cell);
    // The area covered by a spanned cell moves with it, which makes the sorted copy in FindMerged
    // outdated.
    if (cell->AddCols != 0 || cell->AddRows != 0) {
        MergedChanged();
    }
    MaxCol = std::max(MaxCol, col);
    MaxRow = std::max(MaxRow, row);
    if (SortOrder == 0) {
        SortOrder = 2;
    }
    unsorted_ = true;
}

bool TZuroRovaDualCollection::DesignReposition(int32_t col, int32_t row, int32_t newCol,
                                               int32_t newRow) {
    int i = 0;
    int j = 0;
    TZuroRovaCell* cell = nullptr;
    TZuroRovaCell* other = nullptr;
    // Refuses when there is no cell to move or the target is taken, the cell's own place included.
    if (!FindItemIDs(col, row, i, cell) || FindItemIDs(newCol, newRow, j, other)) {
        return false;
    }
    CellLeavesPlace(cell, col, row);
    auto owned = std::move(items_[static_cast<std::size_t>(i)]);
    items_.erase(items_.begin() + i);
    auto* moved = static_cast<TZuroRovaCell*>(owned.get());
    moved->AbsoluteNumber = newCol;
    moved->AbsoluteRow = newRow;
    // The target index was found before the erase, so it drops by one when the cell came from
    // before it.
    items_.insert(items_.begin() + (i < j ? j - 1 : j), std::move(owned));
    RecomputeMax();
    // Clears the entry still kept under the old coordinates and files the cell under the new ones.
    RebuildPositions();
    return true;
}

void TZuroRovaDualCollection::Assign(const TZuroRovaCollection* source) {
    const auto* src = dynamic_cast<const TZuroRovaDualCollection*>(source);
    if (!src) {
        AssertionFailure("Assign from another class");
    }
    // The old cells go through DestroyWhere, which also takes them out of the position, ID and
    // merged lists; dropping them from items_ alone would leave pointers to freed cells there.
    DestroyWhere([](TZuroRovaDualCollectionItem*) { return true; });
    MergedCells.clear();
    for (const auto& item : src->items_) {
        auto copy = Create();
        auto* cell = static_cast<TZuroRovaCell*>(copy.get());
        items_.push_back(std::move(copy));
        cell->Assign(item.get());
        // Comes after the cell's Assign, which sets the coordinates it is filed under.
        Register(cell);
    }
    MaxCol = src->MaxCol;
    MaxRow = src->MaxRow;
    SortOrder = src->SortOrder;
    HiddenCount = src->HiddenCount;
    MergedChanged();
}
