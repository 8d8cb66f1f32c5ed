// Formula bookkeeping shared by all grids: the formula cells, the pass
// number, who refers to whom, and the order in which formulas are calculated.
#include "ZuroRovaCalc.h"
#include "ZuroRova.h"
#include "ZuroRovaCalcData.h"
#include "ZuroRovaExpression.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <optional>
#include <span>
#include <unordered_map>

std::size_t MaxRangeCells = 16777216;

namespace {

uint64_t recalcCounter = 0;
std::vector<TZuroRovaCell*> formulaCells;
std::size_t formulaHoles = 0;
// Full recalculations under way: while one walks the list of formula cells
// by place, the list keeps its holes rather than closing them up.
int fullPasses = 0;
// Who reads each position that has no cell with formula bookkeeping (an
// empty place, a plain value): a table per grid, keyed by column and row
// alone, so that a slot holds 16 bytes where a key naming the grid as well
// took 24. A fan-in of formulas over values fills it a reader a formula, and
// its memory is met for the first time then: a third less of it to fault in
// and to wait for.
class TReferrerTable {
public:
    TReferrerList* Find(const TCellKey& key) {
        TTable* table = TableOf(key.grid);
        return table ? table->Find(TGridPosition{key.col, key.row}) : nullptr;
    }
    // The readers of key, an empty list when it has none yet.
    TReferrerList& operator[](const TCellKey& key) {
        return (*TableFor(key.grid))[TGridPosition{key.col, key.row}];
    }
    void Erase(const TCellKey& key) {
        TTable* table = TableOf(key.grid);
        if (!table) {
            return;
        }
        table->Erase(TGridPosition{key.col, key.row});
        if (table->Size() == 0) {
            Drop(key.grid);
        }
    }
    void Clear() {
        tables_.clear();
        lastTable_ = nullptr;
    }

private:
    struct TGridPosition {
        int32_t col = 0;
        int32_t row = 0;
        // One comparison of eight bytes: a look-up compares its key with
        // every slot of its run.
        friend bool operator==(const TGridPosition& a, const TGridPosition& b) {
            return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
        }
    };
    // Keeps the row's lowest bits as its own, so that neighbouring rows of one
    // column share a group of slots: a chain of formulas is followed through
    // neighbouring memory.
    struct TGridPositionHash {
        std::size_t operator()(const TGridPosition& p) const {
            constexpr unsigned bits = kReferrerGroupBits;
            const auto row = static_cast<uint32_t>(p.row);
            uint64_t h =
                (static_cast<uint64_t>(static_cast<uint32_t>(p.col)) << 32) | (row >> bits);
            h *= 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
            return static_cast<std::size_t>((h << bits) | (row & ((1u << bits) - 1)));
        }
    };
    // Column and row 0 is the empty key, all zero bytes, so that the slots
    // come zeroed rather than written one by one; that position itself is
    // held apart by the table.
    using TTable =
        TZuroRovaFlatMap<TGridPosition, TReferrerList, TGridPositionHash, kReferrerGroupBits>;

    TTable* TableOf(uint64_t grid) {
        if (lastTable_ && lastGrid_ == grid) {
            return lastTable_;
        }
        auto it = tables_.find(grid);
        if (it == tables_.end()) {
            return nullptr;
        }
        lastGrid_ = grid;
        lastTable_ = it->second.get();
        return lastTable_;
    }
    TTable* TableFor(uint64_t grid) {
        if (TTable* table = TableOf(grid)) {
            return table;
        }
        auto& table = tables_[grid];
        table = std::make_unique<TTable>(TGridPosition{});
        lastGrid_ = grid;
        lastTable_ = table.get();
        return lastTable_;
    }
    void Drop(uint64_t grid) {
        tables_.erase(grid);
        lastTable_ = nullptr;
    }

    std::unordered_map<uint64_t, std::unique_ptr<TTable>> tables_;
    uint64_t lastGrid_ = 0;
    TTable* lastTable_ = nullptr;
};

TReferrerTable referrers;
std::unordered_map<uint64_t, TZuroRova*> grids;

TZuroRovaCell::TCalcData& Data(TZuroRovaCell* cell) {
    if (!cell->Calc) {
        cell->Calc = std::make_unique<TZuroRovaCell::TCalcData>();
        CellGotCalcData(cell);
    }
    return *cell->Calc;
}

bool HasFormula(const TZuroRovaCell* cell) {
    return cell->Calc && !cell->Calc->formula.IsEmpty();
}

TZuroRovaCell* CellAt(TZuroRova* grid, int32_t col, int32_t row) {
    return grid->UsedCells->FindCell(col, row);
}

// The list of the cell at a position, when that cell keeps its readers
// itself. The cells of a position of the reader's own grid are found through
// the reader's own list of cells, which is there as long as the reader is,
// also while the grid is closing.
TReferrerList* HeldReaders(const TCellKey& key, TZuroRovaCell* reader) {
    TZuroRovaDualCollection* cells = reader->Dual();
    if (cells->Grid->GetSerial() != key.grid) {
        TZuroRova* grid = GridOfSerial(key.grid);
        cells = grid ? grid->UsedCells.get() : nullptr;
        if (!cells) {
            return nullptr;
        }
    }
    TZuroRovaCell* cell = cells->FindCell(key.col, key.row);
    return cell && cell->Calc ? &cell->Calc->readers : nullptr;
}

void RemoveReferrer(const TCellKey& key, TZuroRovaCell* cell) {
    if (TReferrerList* held = HeldReaders(key, cell)) {
        held->Remove(cell);
        return;
    }
    TReferrerList* list = referrers.Find(key);
    if (!list) {
        return;
    }
    list->Remove(cell);
    if (list->empty()) {
        referrers.Erase(key);
    }
}

void AddReferrer(const TCellKey& key, TZuroRovaCell* cell) {
    if (TReferrerList* held = HeldReaders(key, cell)) {
        held->Add(cell);
        return;
    }
    referrers[key].Add(cell);
}

// The readers of a cell in its place, none when its list or the table has
// no entry: a cell with bookkeeping keeps them itself.
const TReferrerList* ReadersOf(TZuroRovaCell* cell) {
    if (cell->Calc) {
        return cell->Calc->readers.empty() ? nullptr : &cell->Calc->readers;
    }
    return referrers.Find(KeyOf(cell));
}

// Moves the readers of from into to, which keeps its own first.
void MergeReaders(TReferrerList& from, TReferrerList& to) {
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    for (TZuroRovaCell* r : from) {
        to.Add(r);
    }
    from.clear();
}

bool StoreValue(TZuroRovaCell* cell, const Variant& value) {
    Variant normal;
    AssignVariantValue(normal, value);
    if (normal.IsEmpty() && cell->Value.IsEmpty()) {
        return false;
    }
    if (VarSameValue(normal, cell->Value)) {
        return false;
    }
    cell->Value = std::move(normal);
    return true;
}

// The expression that evaluates formulas one after another, lent out for
// one evaluation at a time: its value stack and list of references keep their
// storage from cell to cell (each evaluation starts them empty), unless a
// formula read a large range. An evaluation begun while it is lent (a
// nested one, or one on another thread: grids may be filled from more than
// one) gets one of its own.
class TScratchExpression {
public:
    TScratchExpression(TZuroRova* grid, TZuroRovaCell* cell) {
        TShared& shared = Shared();
        if (shared.lent.exchange(true, std::memory_order_acquire)) {
            own_.emplace(grid, cell);
            return;
        }
        shared.expression->Retarget(grid, cell);
        shared_ = &shared;
    }
    TScratchExpression(const TScratchExpression&) = delete;
    TScratchExpression& operator=(const TScratchExpression&) = delete;
    ~TScratchExpression() {
        if (!shared_) {
            return;
        }
        if (shared_->expression->References().capacity() > kKeptReferences) {
            shared_->expression = std::make_unique<TZuroRovaExpression>(nullptr, nullptr);
        }
        shared_->lent.store(false, std::memory_order_release);
    }
    TZuroRovaExpression& Get() const { return shared_ ? *shared_->expression : *own_; }

private:
    static constexpr std::size_t kKeptReferences = 4096;
    struct TShared {
        std::unique_ptr<TZuroRovaExpression> expression =
            std::make_unique<TZuroRovaExpression>(nullptr, nullptr);
        std::atomic<bool> lent{false};
    };
    // Never destroyed: evaluations may run while statics are torn down.
    static TShared& Shared() {
        static TShared* shared = new TShared;
        return *shared;
    }
    TShared* shared_ = nullptr;
    mutable std::optional<TZuroRovaExpression> own_;
};

// Evaluates one formula cell and stores its value; true when the value
// changed. A cell on a reference cycle takes "#CircRef!".
bool Calculate(TZuroRovaCell* cell, bool circular) {
    TZuroRova* grid = cell->GetGrid();
    Variant result;
    bool evaluated = false;
    try {
        bool doCalculate = true;
        Variant value = cell->Value;
        grid->RecalculateCell(cell, doCalculate, value);
        if (doCalculate && HasFormula(cell)) {
            evaluated = true;
            const TFormulaProgram& program = CellProgram(cell);
            const TScratchExpression scratch(grid, cell);
            TZuroRovaExpression& expression = scratch.Get();
            bool selfReference = false;
            expression.EvaluateValue(program, cell->Calc->programOrigin, result, selfReference);
            // The normalised text replaces the formula's own where it differs;
            // "#Syntax!" keeps the text as it was written.
            const bool syntax = result.IsError() && result.ErrorCode() == kErrorSyntaxCode;
            if (!syntax && !program.outputIsSource && HasFormula(cell) &&
                cell->Calc->formula.View() != std::u16string_view(program.output)) {
                cell->Calc->formula.Set(std::u16string_view(program.output));
            }
            CommitReferences(cell, expression.References());
        } else if (!doCalculate) {
            result = value;
        }
    } catch (...) {
        // One failing evaluation, or a dispatcher that lets its failure out,
        // does not stop the pass.
        result = ErrorSyntax;
        cell->WriteFCalcTag(recalcCounter);
    }
    if (evaluated && circular) {
        result = ErrorCircRef;
    }
    const bool changed = StoreValue(cell, result);
    if (changed) {
        if (grid->GetUpdateCount() == 0) {
            cell->ResizeOrInvalidate();
        }
        try {
            grid->CellRecalculated(cell);
        } catch (...) {
            // The value is stored; a failing report leaves the pass going.
        }
    }
    return changed;
}

bool EnabledFormula(const TZuroRovaCell* cell) {
    return HasFormula(cell) && cell->GetCollection()->Grid->GetSpreadsheetEnabled();
}

// How many cells ahead a walk that knows its order asks for their
// bookkeeping: far enough for the memory to answer before the cell's turn.
constexpr std::size_t kPrefetchAhead = 8;

// A walk of a list of cells too large for the cache asks for the record of
// the cell twice Ahead places on, and for the bookkeeping of the one Ahead
// on, whose record has had that long to arrive: the loads of one cell follow
// each other, and would otherwise be waited for in turn.
template <std::size_t Ahead = kPrefetchAhead>
void PrefetchCells(TZuroRovaCell* const* cells, std::size_t count, std::size_t i) {
    if (i + 2 * Ahead < count) {
        if (TZuroRovaCell* ahead = cells[i + 2 * Ahead]) {
            __builtin_prefetch(ahead);
            __builtin_prefetch(&ahead->Calc);
        }
    }
    if (i + Ahead < count) {
        if (TZuroRovaCell* ahead = cells[i + Ahead]) {
            __builtin_prefetch(ahead->Calc.get());
        }
    }
}

// Whether the search of a pass has opened the cell: a pass started while
// this one runs may since have taken the cell into its set (and opened it).
bool Visited(const TZuroRovaCell* cell, uint64_t pass) {
    return cell->Calc->visited && cell->Calc->setPass == pass;
}

// A full recalculation's set is every formula cell listed when it began
// whose grid calculates formulas. Rather than in a walk of its own before
// the search, each is taken in (marked dirty and unopened) when the search
// first meets it, as a root or as a cell another reads: on a sheet larger
// than the cache a walk ahead would load every formula's cell and
// bookkeeping once more than the calculation does.
struct TFullPass {
    // The list's length when the pass began: cells listed since are not in.
    std::size_t listed = 0;
    // Formula cells then: once as many are opened, every one is.
    std::size_t members = 0;
};

// Takes a cell the full pass has not yet met into its set, when it is one
// of its members.
bool JoinFullPass(TZuroRovaCell* cell, uint64_t pass, const TFullPass& full) {
    TZuroRovaCell::TCalcData& d = *cell->Calc;
    if (d.formulaIndex >= full.listed || !cell->GetGrid()->GetSpreadsheetEnabled()) {
        return false;
    }
    d.setPass = pass;
    d.dirty = true;
    d.visited = false;
    d.onStack = false;
    return true;
}

// Whether a cell is in the pass's set; a full pass takes a member in at the
// first asking. A mark of a later pass (one begun from a report) has taken
// the cell out.
bool InSet(TZuroRovaCell* cell, uint64_t pass, const TFullPass* full) {
    if (!cell || !cell->Calc) {
        return false;
    }
    const uint64_t mark = cell->Calc->setPass;
    return mark == pass || (full && mark < pass && JoinFullPass(cell, pass, *full));
}

// Whether a full pass's walk of the list starts a search at a cell: each
// member of its set is a root unless met before. One that a later pass has
// taken out of the set is still a root, as it would be had the set been
// gathered before any report could run.
bool FullPassRoot(TZuroRovaCell* cell, uint64_t pass, const TFullPass& full) {
    if (!cell) {
        return false;
    }
    const uint64_t mark = cell->Calc->setPass;
    if (mark < pass) {
        return JoinFullPass(cell, pass, full);
    }
    return mark == pass || cell->GetGrid()->GetSpreadsheetEnabled();
}

// Appends the formula cells of the pass set that a cell reads.
void Edges(TZuroRovaCell* cell, uint64_t pass, std::vector<TZuroRovaCell*>& out,
           const TFullPass* full) {
    const std::size_t begin = out.size();
    TZuroRovaCell::TCalcData& data = Data(cell);
    auto consider = [&](TZuroRovaCell* other) {
        if (InSet(other, pass, full)) {
            out.push_back(other);
        }
    };
    // Of a long list, a cell the search has already finished with (visited,
    // its part complete) is left out: the search would pass over it, and
    // would otherwise look at every cell of a long range a second time, when
    // it has long left the cache.
    auto considerUnfinished = [&](TZuroRovaCell* other) {
        if (InSet(other, pass, full) && (!other->Calc->visited || other->Calc->onStack)) {
            out.push_back(other);
        }
    };
    if (!data.refsStale) {
        TZuroRova* own = cell->GetGrid();
        const uint64_t ownSerial = own->GetSerial();
        auto find = [&](const TCellKey& key) -> TZuroRovaCell* {
            TZuroRova* grid = key.grid == ownSerial ? own : GridOfSerial(key.grid);
            return grid ? CellAt(grid, key.col, key.row) : nullptr;
        };
        const TCellKey* keys = data.refs.begin();
        const std::size_t count = data.refs.size();
        if (count <= 2 * kRangeAhead) {
            for (std::size_t i = 0; i < count; ++i) {
                consider(find(keys[i]));
            }
            return;
        }
        // A formula that read many cells (a range) has them found a window
        // ahead of their turn, so that their records and bookkeeping load
        // while earlier ones are considered.
        constexpr std::size_t window = 2 * kRangeAhead;
        TZuroRovaCell* found[window];
        for (std::size_t i = 0; i < window; ++i) {
            found[i] = find(keys[i]);
            if (found[i]) {
                __builtin_prefetch(&found[i]->Calc);
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            TZuroRovaCell* const other = found[i % window];
            if (i + window < count) {
                TZuroRovaCell* ahead = find(keys[i + window]);
                found[i % window] = ahead;
                if (ahead) {
                    __builtin_prefetch(&ahead->Calc);
                }
            }
            if (i + kRangeAhead < count) {
                if (TZuroRovaCell* near = found[(i + kRangeAhead) % window]) {
                    __builtin_prefetch(near->Calc.get());
                }
            }
            considerUnfinished(other);
        }
        return;
    }
    if (!HasFormula(cell)) {
        return;
    }
    const TFormulaProgram& program = CellProgram(cell);
    ScanProgramReferences(
        cell->GetGrid(), program, data.programOrigin,
        [&](TZuroRova* grid, int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
            const uint64_t area =
                static_cast<uint64_t>(c2 - c1 + 1) * static_cast<uint64_t>(r2 - r1 + 1);
            const bool many = area > 2 * kPrefetchAhead;
            if (area <= std::max<uint64_t>(4096, formulaCells.size())) {
                for (int64_t r = r1; r <= r2; ++r) {
                    for (int64_t c = c1; c <= c2; ++c) {
                        TZuroRovaCell* other =
                            CellAt(grid, static_cast<int32_t>(c), static_cast<int32_t>(r));
                        if (many) {
                            considerUnfinished(other);
                        } else {
                            consider(other);
                        }
                    }
                }
            } else {
                for (TZuroRovaCell* f : formulaCells) {
                    if (f && f->GetGrid() == grid && f->AbsoluteNumber >= c1 &&
                        f->AbsoluteNumber <= c2 && f->AbsoluteRow >= r1 && f->AbsoluteRow <= r2) {
                        considerUnfinished(f);
                    }
                }
            }
        });
    // The cells of a range come in the order of their records, mostly
    // sorted already.
    const auto first = out.begin() + static_cast<std::ptrdiff_t>(begin);
    if (!std::is_sorted(first, out.end())) {
        std::sort(first, out.end());
    }
    out.erase(std::unique(first, out.end()), out.end());
}

// Once every cell of a pass's set is opened, the search acts only on the
// edges to cells on its stack (a cycle through the cell), the others being
// finished: a formula opened last that reads a long range (a total under a
// column of formulas) looks the few cells of the stack up among the
// positions it read, rather than finding every cell of the range again when
// they have long left the cache. False, and nothing appended, where the
// cell's edges are to be found in full: its references are to be read
// again, they are few, the stack is long, or another pass has begun since
// this one (a pass begun from a report takes cells out of this one's set,
// which may then open a cell twice, so that the count of opened cells does
// not tell). Kept out of line: the search opens every cell, and only the
// last one asks.
[[gnu::noinline]] bool StackEdges(const TZuroRovaCell::TCalcData& d, uint64_t pass,
                                  const std::vector<TZuroRovaCell*>& stack,
                                  std::vector<TZuroRovaCell*>& out) {
    if (recalcCounter != pass || d.refsStale || d.refs.size() <= 2 * kRangeAhead ||
        stack.size() > 2 * kRangeAhead) {
        return false;
    }
    for (TZuroRovaCell* w : stack) {
        if (std::binary_search(d.refs.begin(), d.refs.end(), KeyOf(w))) {
            out.push_back(w);
        }
    }
    return true;
}

template <class Readers> void MarkDirty(const Readers& readers, uint64_t pass) {
    for (TZuroRovaCell* r : readers) {
        if (r->Calc && r->Calc->setPass == pass) {
            r->Calc->dirty = true;
        }
    }
}

void MarkReferrersDirty(TZuroRovaCell* cell, uint64_t pass) {
    if (const TReferrerList* list = ReadersOf(cell)) {
        MarkDirty(*list, pass);
    }
}

struct TPassResult {
    std::vector<TZuroRova*> changedGrids;
    // The start cells of a propagation: whether one of them changed is all
    // its caller asks.
    std::span<TZuroRovaCell* const> start;
    bool startChanged = false;
};

// The working lists of one propagation, kept from pass to pass so that a
// change reaching a large part of a sheet neither grows them through every
// size again nor has the memory of its lists handed back and faulted in
// anew. A nested pass (one started from a report of a cell's change) takes
// the next set; each thread has its own.
struct TPropagationScratch {
    std::vector<TZuroRovaCell*> set;

    void Clear() { set.clear(); }
};

class TLentPropagationScratch {
public:
    TLentPropagationScratch() {
        std::vector<std::unique_ptr<TPropagationScratch>>& pool = Pool();
        if (pool.size() <= depth_) {
            pool.push_back(std::make_unique<TPropagationScratch>());
        }
        scratch_ = pool[depth_++].get();
        scratch_->Clear();
    }
    TLentPropagationScratch(const TLentPropagationScratch&) = delete;
    TLentPropagationScratch& operator=(const TLentPropagationScratch&) = delete;
    ~TLentPropagationScratch() { --depth_; }
    TPropagationScratch& Get() const { return *scratch_; }

private:
    static std::vector<std::unique_ptr<TPropagationScratch>>& Pool() {
        thread_local std::vector<std::unique_ptr<TPropagationScratch>> pool;
        return pool;
    }
    static thread_local std::size_t depth_;
    TPropagationScratch* scratch_ = nullptr;
};

thread_local std::size_t TLentPropagationScratch::depth_ = 0;

// Calculates the pass set in dependency order: the strongly connected parts
// of the reference graph, found without recursion, come out with the cells
// they read first. A part of more than one cell, or a cell reading itself,
// is a cycle. In a pass whose set is all dirty from the start (a full
// recalculation) no referrer needs marking: a cell is made clean only by
// another pass taking it into its own set. A set its gathering found in
// order (every cell after the cells of the set it reads, none reading
// itself) is calculated as it stands, which is the order the search would
// give it, without asking any cell what it reads. A full pass (full) is
// given the list of formula cells itself, whose members it takes in as it
// meets them; the list may grow while a report runs.
void RunPass(const std::vector<TZuroRovaCell*>& set, uint64_t pass, TPassResult& result,
             bool allDirty, bool ordered = false, const TFullPass* full = nullptr) {
    const std::size_t members = full ? full->members : set.size();
    // The frames' edges live on one stack of their own: a frame's edges are
    // dropped when the frame is.
    struct Frame {
        TZuroRovaCell* cell;
        std::size_t start;
        std::size_t begin;
        std::size_t end;
        bool selfLoop = false;
    };
    uint32_t counter = 0;
    std::vector<TZuroRovaCell*> stack;
    std::vector<Frame> frames;
    std::vector<TZuroRovaCell*> edges;
    std::vector<TZuroRovaCell*> component;
    // Kept within the search's loop, which the compiler otherwise leaves
    // for a call per cell opened.
    auto open = [&](TZuroRovaCell * v) __attribute__((always_inline)) {
        TZuroRovaCell::TCalcData& d = Data(v);
        d.visited = true;
        d.index = d.low = counter++;
        d.onStack = true;
        stack.push_back(v);
        const std::size_t begin = edges.size();
        if (counter != members || !StackEdges(d, pass, stack, edges)) {
            Edges(v, pass, edges, full);
        }
        frames.push_back(Frame{v, begin, begin, edges.size(), false});
    };
    // Inlined at both its places for the same reason.
    auto finish = [&](TZuroRovaCell * cell, bool circular) __attribute__((always_inline)) {
        if (!circular && !cell->Calc->dirty) {
            return;
        }
        if (Calculate(cell, circular)) {
            TZuroRova* grid = cell->GetGrid();
            if (std::find(result.changedGrids.begin(), result.changedGrids.end(), grid) ==
                result.changedGrids.end()) {
                result.changedGrids.push_back(grid);
            }
            // A cell of the set keeps its readers in its own bookkeeping,
            // which its calculation has just brought in: no table is asked.
            if (!allDirty) {
                MarkReferrersDirty(cell, pass);
            }
            if (!result.startChanged &&
                std::find(result.start.begin(), result.start.end(), cell) != result.start.end()) {
                result.startChanged = true;
            }
        }
    };
    if (ordered) {
        for (std::size_t i = 0; i < set.size(); ++i) {
            PrefetchCells(set.data(), set.size(), i);
            set[i]->Calc->visited = true;
            finish(set[i], false);
        }
        return;
    }
    // Asked anew at each turn: a report may grow the list a full pass walks,
    // and the cells listed since it began are not its roots.
    const auto roots = [&] { return full ? std::min(full->listed, set.size()) : set.size(); };
    for (std::size_t i = 0; i < roots(); ++i) {
        PrefetchCells(set.data(), roots(), i);
        TZuroRovaCell* root = set[i];
        if (full && !FullPassRoot(root, pass, *full)) {
            continue;
        }
        if (Visited(root, pass)) {
            continue;
        }
        open(root);
        while (!frames.empty()) {
            Frame& f = frames.back();
            if (f.begin < f.end) {
                TZuroRovaCell* w = edges[f.begin++];
                if (w == f.cell) {
                    f.selfLoop = true;
                } else if (!Visited(w, pass)) {
                    open(w);
                } else if (w->Calc->onStack) {
                    f.cell->Calc->low = std::min(f.cell->Calc->low, w->Calc->index);
                }
                continue;
            }
            TZuroRovaCell* v = f.cell;
            const bool selfLoop = f.selfLoop;
            edges.resize(f.start);
            frames.pop_back();
            if (!frames.empty()) {
                TZuroRovaCell* parent = frames.back().cell;
                parent->Calc->low = std::min(parent->Calc->low, v->Calc->low);
            }
            if (v->Calc->low != v->Calc->index) {
                continue;
            }
            component.clear();
            for (;;) {
                TZuroRovaCell* w = stack.back();
                stack.pop_back();
                w->Calc->onStack = false;
                component.push_back(w);
                if (w == v) {
                    break;
                }
            }
            const bool circular = component.size() > 1 || selfLoop;
            for (auto it = component.rbegin(); it != component.rend(); ++it) {
                TZuroRovaCell* cell = *it;
                finish(cell, circular);
            }
        }
    }
}

} // namespace

namespace {

const TFormulaProgram& ReadCellProgram(TZuroRovaCell* cell, std::u16string_view formula) {
    TZuroRovaCell::TCalcData& d = Data(cell);
    // Read relative to the cell, so that formulas that name the same cells
    // relative to theirs share one program.
    const TFormulaOrigin origin{cell->AbsoluteNumber, cell->AbsoluteRow};
    d.program = FormulaProgram(formula, origin);
    d.programOrigin = origin;
    return *d.program.get();
}

} // namespace

const TFormulaProgram& CellProgram(TZuroRovaCell* cell) {
    TZuroRovaCell::TCalcData& d = Data(cell);
    if (d.program.Current()) {
        return *d.program.get();
    }
    return ReadCellProgram(cell, d.formula.View());
}

TCellKey KeyOf(const TZuroRovaCell* cell) {
    // The grid read through the cell's collection in place: a key is made for
    // every cell a change passes through.
    return TCellKey{cell->GetCollection()->Grid->GetSerial(), cell->AbsoluteNumber,
                    cell->AbsoluteRow};
}

TZuroRova* GridOfSerial(uint64_t serial) {
    auto it = grids.find(serial);
    return it == grids.end() ? nullptr : it->second;
}

void RegisterGrid(TZuroRova* grid) {
    grids[grid->GetSerial()] = grid;
}

void UnregisterGrid(TZuroRova* grid) {
    grids.erase(grid->GetSerial());
}

uint64_t GetRecalcCounter() {
    return recalcCounter;
}

uint64_t NextRecalcPass() {
    return ++recalcCounter;
}

void RegisterFormulaCell(TZuroRovaCell* cell) {
    TZuroRovaCell::TCalcData& d = Data(cell);
    d.formulaIndex = static_cast<uint32_t>(formulaCells.size());
    d.refsStale = true;
    formulaCells.push_back(cell);
}

void UnregisterFormulaCell(TZuroRovaCell* cell) {
    if (!cell->Calc || cell->Calc->formulaIndex >= formulaCells.size()) {
        return;
    }
    formulaCells[cell->Calc->formulaIndex] = nullptr;
    cell->Calc->formulaIndex = std::numeric_limits<uint32_t>::max();
    cell->Calc->program = TFormulaProgramRef();
    ++formulaHoles;
    if (fullPasses == 0 && formulaHoles > 1024 && formulaHoles * 2 > formulaCells.size()) {
        std::size_t k = 0;
        for (TZuroRovaCell* c : formulaCells) {
            if (c) {
                c->Calc->formulaIndex = static_cast<uint32_t>(k);
                formulaCells[k++] = c;
            }
        }
        formulaCells.resize(k);
        formulaHoles = 0;
    }
}

std::vector<TZuroRovaCell*> FormulaCellsSnapshot() {
    std::vector<TZuroRovaCell*> out;
    out.reserve(formulaCells.size() - formulaHoles);
    for (TZuroRovaCell* c : formulaCells) {
        if (c) {
            out.push_back(c);
        }
    }
    return out;
}

int FormulaCellCount() {
    return static_cast<int>(formulaCells.size() - formulaHoles);
}

void CommitReferences(TZuroRovaCell* cell, const std::vector<TCellKey>& refs) {
    TZuroRovaCell::TCalcData& d = Data(cell);
    d.refsStale = false;
    if (d.refs == refs) {
        return;
    }
    if (d.refs.empty()) {
        // The first references the formula records: nothing goes.
        for (const TCellKey& k : refs) {
            AddReferrer(k, cell);
        }
        d.refs.Assign(refs);
        return;
    }
    std::vector<TCellKey> gone;
    std::vector<TCellKey> added;
    std::set_difference(d.refs.begin(), d.refs.end(), refs.begin(), refs.end(),
                        std::back_inserter(gone));
    std::set_difference(refs.begin(), refs.end(), d.refs.begin(), d.refs.end(),
                        std::back_inserter(added));
    for (const TCellKey& k : gone) {
        RemoveReferrer(k, cell);
    }
    for (const TCellKey& k : added) {
        AddReferrer(k, cell);
    }
    d.refs.Assign(refs);
}

bool AddCellReference(TZuroRovaCell* cell, TZuroRova* grid, int32_t col, int32_t row) {
    const TCellKey key{grid->GetSerial(), col, row};
    if (key == KeyOf(cell)) {
        return false;
    }
    TZuroRovaCell::TCalcData& d = Data(cell);
    const TCellKey* pos = std::lower_bound(d.refs.begin(), d.refs.end(), key);
    if (pos == d.refs.end() || !(*pos == key)) {
        d.refs.Insert(pos, key);
    }
    AddReferrer(key, cell);
    return true;
}

void RemoveCellReferences(TZuroRovaCell* cell) {
    if (!cell->Calc) {
        return;
    }
    for (const TCellKey& k : cell->Calc->refs) {
        RemoveReferrer(k, cell);
    }
    cell->Calc->refs.clear();
    cell->Calc->refsStale = true;
}

bool CellRefersTo(TZuroRovaCell* cell, TZuroRovaCell* other) {
    if (!cell->Calc) {
        return false;
    }
    return std::binary_search(cell->Calc->refs.begin(), cell->Calc->refs.end(), KeyOf(other));
}

bool FindCellReferrers(TZuroRovaCell* cell) {
    return ReadersOf(cell) != nullptr;
}

void ClearCellReferences() {
    // Each formula leaves the lists it is in, the cells' as the table's.
    for (TZuroRovaCell* c : formulaCells) {
        if (c && c->Calc) {
            RemoveCellReferences(c);
        }
    }
    referrers.Clear();
}

void CellLeavesPlace(TZuroRovaCell* cell, int32_t col, int32_t row) {
    if (!cell->Calc || cell->Calc->readers.empty()) {
        return;
    }
    MergeReaders(cell->Calc->readers,
                 referrers[TCellKey{cell->GetCollection()->Grid->GetSerial(), col, row}]);
}

void CellTakesPlace(TZuroRovaCell* cell) {
    if (!cell->Calc) {
        return;
    }
    const TCellKey key = KeyOf(cell);
    TReferrerList* list = referrers.Find(key);
    if (!list) {
        return;
    }
    MergeReaders(*list, cell->Calc->readers);
    referrers.Erase(key);
}

void CellGotCalcData(TZuroRovaCell* cell) {
    if (cell->Dual()->FindCell(cell->AbsoluteNumber, cell->AbsoluteRow) == cell) {
        CellTakesPlace(cell);
    }
}

bool PropagateChange(const std::vector<TZuroRovaCell*>& start, bool evaluateStart) {
    const uint64_t pass = NextRecalcPass();
    const TLentPropagationScratch lent;
    TPropagationScratch& scratch = lent.Get();
    std::vector<TZuroRovaCell*>& set = scratch.set;
    // Whether the set, as it is gathered, already has every cell after the
    // cells of the set it reads: so while each reader found is new, or comes
    // after the cell it reads, and every cell's references are those its
    // last evaluation recorded, which the table of readers mirrors.
    bool ordered = true;
    // Only formula cells are taken in, and they have their bookkeeping.
    auto add = [&](TZuroRovaCell* c) {
        TZuroRovaCell::TCalcData& d = *c->Calc;
        d.setPass = pass;
        d.dirty = false;
        d.visited = false;
        d.onStack = false;
        ordered = ordered && !d.refsStale;
        // The place in the set, until the pass numbers the cells itself.
        d.index = static_cast<uint32_t>(set.size());
        set.push_back(c);
    };
    for (TZuroRovaCell* s : start) {
        if (evaluateStart && HasFormula(s) && !(s->Calc && s->Calc->setPass == pass)) {
            add(s);
            s->Calc->dirty = true;
        }
    }
    // The readers of each start cell, and then of each cell of the set in the
    // order it was taken in; the set grows behind the walk.
    auto visit = [&](TZuroRovaCell* x) {
        const TReferrerList* list = ReadersOf(x);
        if (!list) {
            return;
        }
        const bool inSet = x->Calc && x->Calc->setPass == pass;
        for (TZuroRovaCell* r : *list) {
            if (!r->Calc || r->Calc->setPass != pass) {
                if (EnabledFormula(r)) {
                    add(r);
                }
            } else if (inSet && r->Calc->index <= x->Calc->index) {
                ordered = false;
            }
        }
    };
    std::size_t walked = set.size();
    for (TZuroRovaCell* s : start) {
        visit(s);
    }
    for (; walked < set.size(); ++walked) {
        visit(set[walked]);
    }
    if (!evaluateStart) {
        for (TZuroRovaCell* s : start) {
            MarkReferrersDirty(s, pass);
        }
    }
    TPassResult result;
    result.start = start;
    RunPass(set, pass, result, false, ordered);
    return result.startChanged;
}

void RecalculateFormulas(TZuroRovaCell* changed) {
    if (changed) {
        PropagateChange({changed}, false);
        return;
    }
    const uint64_t pass = NextRecalcPass();
    // The references each formula recorded at its last evaluation order this
    // pass; every formula is evaluated again and records them anew. The
    // list's places stay as they are while the pass walks it.
    const TFullPass full{formulaCells.size(), formulaCells.size() - formulaHoles};
    TPassResult result;
    ++fullPasses;
    try {
        RunPass(formulaCells, pass, result, true, false, &full);
    } catch (...) {
        --fullPasses;
        throw;
    }
    --fullPasses;
    for (TZuroRova* grid : result.changedGrids) {
        try {
            grid->Recalculated();
        } catch (...) {
            // Every grid that changed hears of it.
        }
    }
}

namespace {

void RewriteAll(bool encode) {
    for (TZuroRovaCell* cell : FormulaCellsSnapshot()) {
        if (!HasFormula(cell)) {
            continue;
        }
        TZuroRovaExpression expression(cell->GetGrid(), cell);
        WideString out;
        const WideString formula = cell->Calc->formula.Get();
        if (encode) {
            expression.EncodeReferences(formula, out);
        } else {
            expression.DecodeReferences(formula, out);
        }
        if (!(out == formula) && !out.IsEmpty()) {
            cell->Calc->formula.Set(out);
            Data(cell).refsStale = true;
            Data(cell).program = TFormulaProgramRef();
        }
    }
}

} // namespace

void FormulasToCellIDs() {
    RewriteAll(true);
}

void FormulasFromCellIDs() {
    RewriteAll(false);
}

// ---------------------------------------------------------------------------
// The grid's formula hooks

bool TZuroRova::CalculateCell(TZuroRovaCell* cell) {
    if (cell->ReadFCalcTag() == recalcCounter) {
        return false;
    }
    return Calculate(cell, false);
}

bool TZuroRova::AssignCellValue(TZuroRovaCell* cell, const Variant& value, bool propagate) {
    const bool changed = StoreValue(cell, value);
    if (changed && propagate && FindCellReferrers(cell)) {
        PropagateChange({cell}, false);
    }
    return changed;
}

void TZuroRova::AssignCellFormulaFromEditor(TZuroRovaCell* cell, const WideString& formula) {
    if (formula == cell->GetFormula()) {
        return;
    }
    cell->WriteFFormula(formula);
    if (formula.IsEmpty() || !GetSpreadsheetEnabled()) {
        AssignCellValue(cell, Variant(), true);
        return;
    }
    PropagateChange({cell}, true);
}

void TZuroRova::AssignCellFormulaFromClipboard(TZuroRovaCell* cell, const WideString& formula) {
    cell->WriteFFormula(formula);
    if (formula.IsEmpty()) {
        AssignCellValue(cell, Variant(), true);
        return;
    }
    PropagateChange({cell}, true);
}

void TZuroRova::AssignCellFormulaFromCode(TZuroRovaCell* cell, const WideString& formula) {
    if (formula == cell->GetFormula()) {
        return;
    }
    cell->WriteFFormula(formula);
    if (formula.IsEmpty()) {
        AssignCellValue(cell, Variant(), true);
        return;
    }
    if (!GetSpreadsheetEnabled()) {
        cell->ResizeOrInvalidate();
        return;
    }
    PropagateChange({cell}, true);
}
