#pragma once
// Internal: the recalculation's per-cell bookkeeping.

#include "ZuroRova.h"
#include "ZuroRovaFlatMap.h"
#include "ZuroRovaProgram.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string_view>
#include <vector>

// A position of one grid; grids are told apart by their serial, so two grids
// of one name never mix.
struct TCellKey {
    uint64_t grid = 0;
    int32_t col = 0;
    int32_t row = 0;
    friend bool operator==(const TCellKey& a, const TCellKey& b) {
        return a.grid == b.grid && a.col == b.col && a.row == b.row;
    }
    friend bool operator<(const TCellKey& a, const TCellKey& b) {
        if (a.grid != b.grid) {
            return a.grid < b.grid;
        }
        if (a.row != b.row) {
            return a.row < b.row;
        }
        return a.col < b.col;
    }
};

// How many cells ahead a walk that finds each cell of a range by its
// position (a range's references gathered, a sum taken) asks for the cell's
// record: far enough for the memory to answer before the cell's turn.
inline constexpr std::size_t kRangeAhead = 16;

// The width of the groups of the table of who reads each position: it is
// filled a formula at a time, in no order of the positions.
inline constexpr unsigned kReferrerGroupBits = 3;

// Keeps the row's lowest bits as its own, so that in the open-addressed
// table (ZuroRovaFlatMap.h) neighbouring rows of one column share a group of
// slots: a chain of formulas is followed through neighbouring memory.
struct TCellKeyHash {
    std::size_t operator()(const TCellKey& k) const {
        constexpr unsigned bits = kReferrerGroupBits;
        const auto row = static_cast<uint32_t>(k.row);
        uint64_t h = k.grid * 0x9E3779B97F4A7C15ull;
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(k.col)) << 32) | (row >> bits);
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        return static_cast<std::size_t>((h << bits) | (row & ((1u << bits) - 1)));
    }
};

// A formula's text in one block of its own, its length and then its units:
// 8 bytes in the cell's bookkeeping for what a string object held in 32.
class TFormulaText {
public:
    TFormulaText() = default;
    TFormulaText(const TFormulaText&) = delete;
    TFormulaText& operator=(const TFormulaText&) = delete;
    ~TFormulaText() { Set(std::u16string_view()); }
    bool IsEmpty() const { return block_ == nullptr; }
    std::u16string_view View() const {
        if (!block_) {
            return {};
        }
        uint32_t length = 0;
        std::memcpy(&length, block_, sizeof length);
        return {reinterpret_cast<const char16_t*>(block_ + sizeof length), length};
    }
    WideString Get() const { return block_ ? WideString(View()) : WideString(); }
    bool operator==(const WideString& text) const {
        return View() == std::u16string_view(text.data(), text.size());
    }
    // An empty text holds no block.
    void Set(std::u16string_view text) {
        ::operator delete(block_);
        block_ = nullptr;
        if (text.empty()) {
            return;
        }
        const auto length = static_cast<uint32_t>(text.size());
        block_ = static_cast<unsigned char*>(
            ::operator new(sizeof length + text.size() * sizeof(char16_t)));
        std::memcpy(block_, &length, sizeof length);
        std::memcpy(block_ + sizeof length, text.data(), text.size() * sizeof(char16_t));
    }
    void Set(const WideString& text) { Set(std::u16string_view(text.data(), text.size())); }

private:
    unsigned char* block_ = nullptr;
};

// The positions a formula read, sorted, each once: one position, the common
// case, lies in the list itself; more take a block of exactly their count
// (grown by doubling while an evaluation adds them one by one).
class TCellKeyList {
public:
    TCellKeyList() = default;
    TCellKeyList(const TCellKeyList&) = delete;
    TCellKeyList& operator=(const TCellKeyList&) = delete;
    ~TCellKeyList() { clear(); }
    const TCellKey* begin() const { return capacity_ != 0 ? many_ : &one_; }
    const TCellKey* end() const { return begin() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() {
        if (capacity_ != 0) {
            delete[] many_;
        }
        one_ = TCellKey{};
        size_ = 0;
        capacity_ = 0;
    }
    bool operator==(const std::vector<TCellKey>& keys) const {
        return std::equal(begin(), end(), keys.begin(), keys.end());
    }
    // Becomes a copy of keys.
    void Assign(const std::vector<TCellKey>& keys) {
        clear();
        if (keys.size() <= 1) {
            if (!keys.empty()) {
                one_ = keys.front();
            }
        } else {
            many_ = new TCellKey[keys.size()];
            std::copy(keys.begin(), keys.end(), many_);
            capacity_ = static_cast<uint32_t>(keys.size());
        }
        size_ = static_cast<uint32_t>(keys.size());
    }
    // Puts key before the position at; the list stays as sorted as it was.
    void Insert(const TCellKey* at, const TCellKey& key) {
        const auto offset = static_cast<std::size_t>(at - begin());
        if (size_ == 0 && capacity_ == 0) {
            one_ = key;
            size_ = 1;
            return;
        }
        if (size_ == capacity_ || capacity_ == 0) {
            const uint32_t grown = std::max<uint32_t>(2, size_ * 2);
            auto* block = new TCellKey[grown];
            std::copy(begin(), end(), block);
            if (capacity_ != 0) {
                delete[] many_;
            }
            many_ = block;
            capacity_ = grown;
        }
        std::copy_backward(many_ + offset, many_ + size_, many_ + size_ + 1);
        many_[offset] = key;
        ++size_;
    }

private:
    // capacity_ 0: the position, if any, is one_; else many_ holds them.
    union {
        TCellKey one_{};
        TCellKey* many_;
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
};

// The formula cells that read one position, in the order they began to: a
// single cell is held in the pointer itself, more in a list of their own
// whose address, marked in its lowest bit, takes the pointer's place.
class TReferrerList {
public:
    TReferrerList() = default;
    TReferrerList(const TReferrerList& other) { *this = other; }
    TReferrerList(TReferrerList&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
    TReferrerList& operator=(const TReferrerList& other) {
        if (this != &other) {
            clear();
            cell_ =
                other.IsList() ? Tag(new std::vector<TZuroRovaCell*>(*other.List())) : other.cell_;
        }
        return *this;
    }
    TReferrerList& operator=(TReferrerList&& other) noexcept {
        if (this != &other) {
            clear();
            cell_ = other.cell_;
            other.cell_ = nullptr;
        }
        return *this;
    }
    ~TReferrerList() { clear(); }
    TZuroRovaCell* const* begin() const { return IsList() ? List()->data() : &cell_; }
    TZuroRovaCell* const* end() const {
        return IsList() ? List()->data() + List()->size() : &cell_ + (cell_ ? 1 : 0);
    }
    bool empty() const { return begin() == end(); }
    void clear() {
        if (IsList()) {
            delete List();
        }
        cell_ = nullptr;
    }
    // Appends cell unless it is there.
    void Add(TZuroRovaCell* cell) {
        if (std::find(begin(), end(), cell) != end()) {
            return;
        }
        if (!cell_) {
            cell_ = cell;
        } else if (IsList()) {
            List()->push_back(cell);
        } else {
            cell_ = Tag(new std::vector<TZuroRovaCell*>{cell_, cell});
        }
    }
    // Takes cell out, the others keeping their order.
    void Remove(TZuroRovaCell* cell) {
        if (!IsList()) {
            if (cell_ == cell) {
                cell_ = nullptr;
            }
            return;
        }
        std::vector<TZuroRovaCell*>& list = *List();
        auto pos = std::find(list.begin(), list.end(), cell);
        if (pos != list.end()) {
            list.erase(pos);
        }
    }

private:
    // Cells are aligned: the lowest bit tells a list from a cell.
    bool IsList() const { return (reinterpret_cast<uintptr_t>(cell_) & 1) != 0; }
    std::vector<TZuroRovaCell*>* List() const {
        return reinterpret_cast<std::vector<TZuroRovaCell*>*>(reinterpret_cast<uintptr_t>(cell_) &
                                                              ~uintptr_t(1));
    }
    static TZuroRovaCell* Tag(std::vector<TZuroRovaCell*>* list) {
        return reinterpret_cast<TZuroRovaCell*>(reinterpret_cast<uintptr_t>(list) | 1);
    }
    TZuroRovaCell* cell_ = nullptr;
};

// An empty list is a null pointer: the table of readers starts from zeroed
// slots.
template <> struct TZuroRovaZeroIsEmpty<TReferrerList> : std::true_type {};

struct TZuroRovaCell::TCalcData {
    // Laid out without padding: one of these per formula cell.
    // Positions the last evaluation read, sorted, each once.
    TCellKeyList refs;
    // The program of the formula last evaluated or scanned and where it was
    // read. Every write of another text lets it go (WriteFFormula, the
    // reference rewrites), so that the text is read again; the normalised
    // text written back after an evaluation reads the same and keeps it.
    TFormulaProgramRef program;
    // The formula's text (the cell's record holds none).
    TFormulaText formula;
    // The formula cells that read this cell's position, kept here rather
    // than in the table of readers while the cell holds that position: a
    // chain of formulas records its readers beside memory the evaluation
    // has just read, instead of in a table too large for the cache.
    TReferrerList readers;
    // Scratch of one propagation pass.
    uint64_t setPass = 0;
    // The pass that last evaluated the cell (ReadFCalcTag).
    uint64_t calcTag = 0;
    TFormulaOrigin programOrigin;
    // The place in the list of formula cells.
    uint32_t formulaIndex = std::numeric_limits<uint32_t>::max();
    uint32_t index = 0;
    uint32_t low = 0;
    // The formula changed since refs were recorded.
    bool refsStale = true;
    bool onStack = false;
    bool dirty = false;
    // Opened by the search of the pass named by setPass: a pass started
    // from within another takes the cell into its own set, and so out of
    // the outer one's, before it opens it, so the flag and setPass together
    // tell what a pass number of its own would, in 8 bytes less.
    bool visited = false;
};
// A formula cell's bookkeeping holds its readers in the 88 bytes it took
// before it held them: every byte more would be a larger allocation for
// each formula of a sheet.
static_assert(sizeof(TZuroRovaCell::TCalcData) <= 88);

TCellKey KeyOf(const TZuroRovaCell* cell);
TZuroRova* GridOfSerial(uint64_t serial);
void RegisterGrid(TZuroRova* grid);
void UnregisterGrid(TZuroRova* grid);
// The program of a cell's formula (not empty): the one it holds, or read now
// from the cell's text when that was written since or the separators
// changed.
const TFormulaProgram& CellProgram(TZuroRovaCell* cell);
// Replaces the references a cell's evaluation recorded.
void CommitReferences(TZuroRovaCell* cell, const std::vector<TCellKey>& refs);
// Largest range a formula may name (cells); "#NUM!" beyond.
extern std::size_t MaxRangeCells;
