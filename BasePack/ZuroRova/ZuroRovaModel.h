#pragma once
// The grid's model classes: the row, column and cell collections with their
// merges and position look-ups, the rows and columns with the attributes
// their cells inherit, the cells with their values, spans, properties and
// borders, and the cell margins; with the option bits and enumerations the
// grid shares with them. None of them holds a window; they reach the grid
// (TZuroRova) through pointers and ask it only through its declared face.
//
// Programs include ZuroRova.h, which includes this header; the grid's own
// units and its tests may include it alone where they need the model only.

#include "ZuroRovaCellPool.h"
#include "ZuroRovaFlatMap.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

class TZuroRova;
class TZuroRovaCell;
class TZuroRovaCollection;
class TZuroRovaDualCollection;
class TZuroRovaCellInnerBorder;
class TZuroRovaCellOuterBorder;

enum TZuroRovaHorizontalAlignment : uint8_t {
    haGeneral = 0,
    haLeft = 1,
    haCenter = 2,
    haRight = 3
};
enum TZuroRovaSpreadsheetStyle : uint8_t { ssExcel2000 = 0, ssExcelXP = 1 };
// The two axes of the cell list; each value is also the key order that sorts
// the list by that axis first (TZuroRovaDualCollection::SortOrder).
enum class TZuroRovaAxis : uint8_t { Columns = 1, Rows = 2 };

// TZuroRovaOptions, bit n = the n-th member.
enum : uint32_t {
    pgoFixedVertLine = 1u << 0,
    pgoFixedHorzLine = 1u << 1,
    pgoVertLine = 1u << 2,
    pgoHorzLine = 1u << 3,
    pgoRangeSelect = 1u << 4,
    pgoDrawFocusSelected = 1u << 5,
    pgoRowSizing = 1u << 6,
    pgoColSizing = 1u << 7,
    pgoRowMoving = 1u << 8,
    pgoColMoving = 1u << 9,
    pgoEditing = 1u << 10,
    pgoTabs = 1u << 11,
    pgoRowSelect = 1u << 12,
    pgoAlwaysShowEditor = 1u << 13,
    pgoThumbTracking = 1u << 14,
    pgoAutoIncreaseRowHeights = 1u << 15,
    pgoAutoDecreaseRowHeights = 1u << 16,
    pgoDrawFocusRectangle = 1u << 17,
    pgoMultiLineCells = 1u << 18,
    pgoMultiSelect = 1u << 19,
    pgoSelectFixedCols = 1u << 20,
    pgoSelectFixedRows = 1u << 21,
    pgoEnterThrough = 1u << 22,
    pgoClearCellOnDel = 1u << 23,
    pgoTabThrough = 1u << 24,
    pgoCut = 1u << 25,
    pgoCopy = 1u << 26,
    pgoPaste = 1u << 27,
    pgoAddColsOnPaste = 1u << 28,
    pgoAddRowsOnPaste = 1u << 29,
    pgoStretchImages = 1u << 30,
    pgoFreeCellObjects = 1u << 31,
};

// TZuroRovaEditorOptions.
enum : uint8_t {
    eoAutoIncreaseRowHeight = 1u << 0,
    eoAutoDecreaseRowHeight = 1u << 1,
    eoShowOnChar = 1u << 2,
    eoClearOnChar = 1u << 3,
    eoCursorAtEnd = 1u << 4,
    eoSelectAll = 1u << 5,
    eoAllowPaste = 1u << 6,
    eoPreserveInnerBorders = 1u << 7,
};

// TZuroRovaEditControlOptions.
enum : uint8_t {
    ecoAutoIncreaseRowHeight = 1u << 0,
    ecoAutoIncreaseColumnWidth = 1u << 1,
    ecoUseEditColor = 1u << 2,
    ecoUseEditFontColor = 1u << 3,
    ecoUseCellFont = 1u << 4,
    ecoMakeFlat = 1u << 5,
};

// ---------------------------------------------------------------------------
// Items and collections

class TZuroRovaCollectionItem {
protected:
    // First, so that the item's numbers leave room after them for a derived
    // item's first small member (a cell's style), not padding in between.
    TZuroRovaCollection* collection_;

public:
    explicit TZuroRovaCollectionItem(TZuroRovaCollection* collection);
    virtual ~TZuroRovaCollectionItem() = default;
    TZuroRovaCollectionItem(const TZuroRovaCollectionItem&) = delete;
    TZuroRovaCollectionItem& operator=(const TZuroRovaCollectionItem&) = delete;

    int32_t ID = 0;
    int32_t AbsoluteNumber = 0;
    uint32_t Flags = 0;

    TZuroRovaCollection* GetCollection() const { return collection_; }
    bool FlagEnabled(uint32_t mask) const { return (Flags & mask) != 0; }
    void EnableFlag(uint32_t mask) { Flags |= mask; }
    void DisableFlag(uint32_t mask) { Flags &= ~mask; }
    uint8_t Get2Bits(uint32_t mask1, uint32_t mask2) const;
    void Set2Bits(uint32_t mask1, uint32_t mask2, uint8_t code);
    bool GetHidden() const { return FlagEnabled(0x80000000u); }
    void Hide();
    void Unhide();
    int32_t GetVisibleIndex() const;
    int32_t GetHiddenIndex() const;
    // Copies AbsoluteNumber and Flags; another class fails an assertion.
    virtual void Assign(const TZuroRovaCollectionItem* source);
};

class TZuroRovaCollection {
public:
    using TFactory = std::function<std::unique_ptr<TZuroRovaCollectionItem>(TZuroRovaCollection*)>;
    TZuroRovaCollection(TZuroRova* grid, TFactory factory);
    virtual ~TZuroRovaCollection();
    TZuroRovaCollection(const TZuroRovaCollection&) = delete;
    TZuroRovaCollection& operator=(const TZuroRovaCollection&) = delete;

    TZuroRova* Grid;
    int32_t HiddenCount = 0;

    int Count() const { return static_cast<int>(items_.size()); }
    TZuroRovaCollectionItem* Items(int index) const {
        return items_[static_cast<std::size_t>(index)].get();
    }

    // Without hidden items both numberings are the same, and the cells of a
    // formula pass ask for them at every re-fit.
    int32_t VisibleToAbsolute(int32_t visible) const {
        return HiddenCount <= 0 ? visible : VisibleToAbsoluteCounted(visible);
    }
    int32_t AbsoluteToVisible(int32_t absolute) const {
        return HiddenCount <= 0 ? absolute : AbsoluteToVisibleCounted(absolute);
    }
    int32_t AbsoluteToHidden(int32_t absolute) const;
    TZuroRovaCollectionItem* GetHiddenItems(int32_t index) const;
    bool FindItemID(int32_t number, int& index, TZuroRovaCollectionItem*& item) const;
    TZuroRovaCollectionItem* Add(int32_t number, int index);
    void DeleteID(int32_t number);
    void DeleteIDUp(int32_t number);
    void InsertID(int32_t number);
    void MoveID(int32_t from, int32_t to);
    bool DesignReposition(int32_t number, int32_t newNumber);
    void Sort();
    virtual void Assign(const TZuroRovaCollection* source);
    void Clear();

protected:
    std::unique_ptr<TZuroRovaCollectionItem> Create();
    // The numberings counted past the hidden items.
    int32_t VisibleToAbsoluteCounted(int32_t visible) const;
    int32_t AbsoluteToVisibleCounted(int32_t absolute) const;
    mutable std::vector<std::unique_ptr<TZuroRovaCollectionItem>> items_;
    TFactory factory_;
    int32_t nextID_ = 0;
    friend class TZuroRovaDualCollection;
};

class TZuroRovaDualCollectionItem : public TZuroRovaCollectionItem {
public:
    using TZuroRovaCollectionItem::TZuroRovaCollectionItem;
    int32_t AbsoluteRow = 0;
    uint16_t AddCols = 0;
    uint16_t AddRows = 0;

    TZuroRovaDualCollection* Dual() const;
    void SetSpanID1(uint16_t value);
    void SetSpanID2(uint16_t value);
    void Assign(const TZuroRovaCollectionItem* source) override;

private:
    // Cells that the new span covers and the old one did not are destroyed.
    void SetSpan(uint16_t cols, uint16_t rows);
};

class TZuroRovaDualCollection : public TZuroRovaCollection {
public:
    TZuroRovaDualCollection(TZuroRova* grid);
    ~TZuroRovaDualCollection() override;

    int32_t MaxCol = -1;
    int32_t MaxRow = -1;
    // 0 by ID, 1 by column then row, 2 by row then column.
    uint8_t SortOrder = 0;
    std::vector<TZuroRovaDualCollectionItem*> MergedCells;
    // Whether a cell of the list was ever given an outer border. Until one
    // is, a paint need not look around each cell for its neighbours' borders
    // (nine look-ups a cell); a border taken away again leaves it set.
    bool OuterBordersMade = false;

    // Index access puts the list back in its key order first.
    TZuroRovaCell* Cell(int index) const;
    // Visits every cell in the list's present order, sorted or not, for a
    // visit whose result does not depend on the order: a list filled out of
    // its key order is not sorted for it.
    template <class Visit> void ForEachCell(Visit visit) const;
    // The same for the cells from index `first` up to (not including) `end`
    // in that order, so that a long visit may be cut into parts.
    template <class Visit> void ForEachCell(int first, int end, Visit visit) const;
    // Room for count more cells, so that a large fill does not grow the list
    // and its lookups step by step.
    void Reserve(int count);
    bool FindItemIDs(int32_t col, int32_t row, int& index, TZuroRovaCell*& cell);
    // The cell whose own position this is (no merge lookup), by a hash
    // lookup that leaves the list order alone.
    TZuroRovaCell* FindCell(int32_t col, int32_t row) const;
    // FindCell finds nothing beyond this column (a bound, not always
    // reached), so that a row searched column by column may stop there.
    int32_t FoundColumnBound() const { return byPosColBound_; }
    // Appends a new cell; the list is re-sorted lazily when an index is
    // asked for, so that filling in any order costs no shifting.
    TZuroRovaCell* AddCell(int32_t col, int32_t row);
    // The cell whose own position this is, appended when there is none, in
    // one look-up; for a list without merged cells (a merged cell covering
    // the place is not looked for).
    TZuroRovaCell* FindOrAddCell(int32_t col, int32_t row);
    // The cell of an item ID, or none (a hash lookup: the ID order is kept
    // for the listing only).
    TZuroRovaCell* FindItemID(int32_t id) const;
    TZuroRovaCell* Add(int32_t col, int32_t row, int index);

    // The operations on whole columns or rows, one routine each for either
    // axis; a line is a column or a row, "across" the other axis.
    // Deletes a line: its unspanned cells go, spans across it narrow, the
    // cells beyond move back by one.
    void DeleteLine(TZuroRovaAxis axis, int32_t line);
    // Deletes the line and every one beyond; spans reaching there end before it.
    void DeleteLinesFrom(TZuroRovaAxis axis, int32_t line);
    // Makes room for a line: the cells from it on move on by one, spans over
    // it grow.
    void InsertLine(TZuroRovaAxis axis, int32_t line);
    // Moves a line: the moved cells lose their span along the move, the
    // lines between shift toward where it came from.
    void MoveLine(TZuroRovaAxis axis, int32_t from, int32_t to, int32_t lastCol, int32_t lastRow);
    // The index range, in the list put in that axis's order, of the cells of
    // one line whose position across lies from firstAcross to lastAcross;
    // empty (0, -1) when there is none.
    void MakeList(TZuroRovaAxis axis, int32_t line, int32_t firstAcross, int32_t lastAcross,
                  int& first, int& last);
    // The same by their ID1 (column) and ID2 (row) names.
    void DeleteID1(int32_t col) { DeleteLine(TZuroRovaAxis::Columns, col); }
    void DeleteID2(int32_t row) { DeleteLine(TZuroRovaAxis::Rows, row); }
    void DeleteID1Up(int32_t col) { DeleteLinesFrom(TZuroRovaAxis::Columns, col); }
    void DeleteID2Up(int32_t row) { DeleteLinesFrom(TZuroRovaAxis::Rows, row); }
    void InsertID1(int32_t col) { InsertLine(TZuroRovaAxis::Columns, col); }
    void InsertID2(int32_t row) { InsertLine(TZuroRovaAxis::Rows, row); }
    void MoveID1(int32_t from, int32_t to, int32_t lastCol, int32_t lastRow) {
        MoveLine(TZuroRovaAxis::Columns, from, to, lastCol, lastRow);
    }
    void MoveID2(int32_t from, int32_t to, int32_t lastCol, int32_t lastRow) {
        MoveLine(TZuroRovaAxis::Rows, from, to, lastCol, lastRow);
    }
    void MakeListID1(int32_t col, int32_t firstRow, int32_t lastRow, int& first, int& last) {
        MakeList(TZuroRovaAxis::Columns, col, firstRow, lastRow, first, last);
    }
    void MakeListID2(int32_t row, int32_t firstCol, int32_t lastCol, int& first, int& last) {
        MakeList(TZuroRovaAxis::Rows, row, firstCol, lastCol, first, last);
    }
    void CheckAllSpans(int32_t lastCol, int32_t lastRow);
    bool DesignReposition(int32_t col, int32_t row, int32_t newCol, int32_t newRow);
    void Sort();
    void SetSortOrder(uint8_t order);
    void Assign(const TZuroRovaCollection* source) override;

    // The merged cell whose span covers a position, by an index sorted by
    // first row that is rebuilt only after merged cells changed.
    TZuroRovaCell* FindMerged(int32_t col, int32_t row) const;
    // Marks the index of merged cells out of date.
    void MergedChanged() { ++mergedStamp_; }

    // Destroys one cell (a growing span covering it, a deletion).
    void DestroyCell(TZuroRovaCell* cell);

    // A cell's own format and colour code (0 not set), kept once for all the
    // cells with the same pair: the cells of a grid mostly share a few, and a
    // record of its own for each such cell would hold most of a filled
    // grid's memory. Style 0 has neither. A style stays as long as the
    // collection.
    struct TCellStyle {
        WideString Format;
        TColor ColorCode = 0;
    };
    // The style of the pair, made when new. The format may be a style's own
    // (Style(i).Format): the table may grow, but the format is not read after.
    uint32_t InternStyle(const WideString& format, TColor colorCode);
    const TCellStyle& Style(uint32_t index) const { return styles_[index]; }
    // Puts a cell at a position without checking it (a stream that is read
    // names the positions); the list is put in order when next asked.
    void StorePosition(TZuroRovaCell* cell, int32_t col, int32_t row);

private:
    friend class TZuroRovaDualCollectionItem;
    friend class TZuroRova;
    void Register(TZuroRovaCell* cell);
    // A new cell at the end of the list, not yet in the look-ups.
    TZuroRovaCell* AppendCell(int32_t col, int32_t row);
    void Unregister(TZuroRovaCell* cell);
    void RemoveMerged(TZuroRovaDualCollectionItem* item);
    void RecomputeMax();
    void EnsureSorted() const;
    void RebuildPositions();
    void LeaveAllPlaces();
    // One past the column and row side by side: only the place (-1, -1),
    // which holds no cell, wraps to 0, the position table's empty key, so
    // that a large table comes zeroed from the system rather than written
    // slot by slot before the first cell goes in.
    static uint64_t PosKey(int32_t col, int32_t row) {
        return ((static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) |
                static_cast<uint32_t>(row)) +
               1;
    }
    template <class Pred> void DestroyWhere(Pred pred);
    struct TStyleHash {
        std::size_t operator()(const TCellStyle& style) const;
    };
    struct TStyleEqual {
        bool operator()(const TCellStyle& a, const TCellStyle& b) const {
            return a.ColorCode == b.ColorCode && a.Format == b.Format;
        }
    };
    std::vector<TCellStyle> styles_{1};
    std::unordered_map<TCellStyle, uint32_t, TStyleHash, TStyleEqual> styleIndex_;
    // The styles asked for last, looked at before the hash: a fill asks for
    // a few again and again (a cell's colour and then its format, a
    // column's masks of one, two or three decimals).
    static constexpr std::size_t kRecentStyles = 8;
    uint32_t recentStyles_[kRecentStyles] = {};
    // Built at the first look-up by ID (references to cell IDs are decoded
    // only around structural edits), then kept current.
    mutable std::unordered_map<int32_t, TZuroRovaCell*> byId_;
    mutable bool byIdBuilt_ = false;
    // Open addressing: a row is searched column by column, mostly in vain.
    TZuroRovaFlatMap<uint64_t, TZuroRovaCell*, std::hash<uint64_t>> byPos_{0};
    // No key ever put into byPos_ since it was last cleared has a column
    // above this: a row searched column by column stops searching at it.
    int32_t byPosColBound_ = std::numeric_limits<int32_t>::min();
    void PutPosition(TZuroRovaCell* cell);
    mutable bool unsorted_ = false;
    uint64_t mergedStamp_ = 0;
    mutable uint64_t mergedIndexStamp_ = ~uint64_t(0);
    mutable std::vector<TZuroRovaDualCollectionItem*> mergedByRow_;
    mutable int32_t mergedTallest_ = 0;
    // The memory of this list's cells (see TZuroRovaCell::operator new).
    TZuroRovaCellPool cellPool_;
};

// ---------------------------------------------------------------------------
// Rows and columns

class TZuroRovaRow : public TZuroRovaCollectionItem {
public:
    using TZuroRovaCollectionItem::TZuroRovaCollectionItem;
    TZuroRova* GetGrid() const;
    int32_t HeldHeight = 0;
    uint16_t MinHeight = 0;
    uint16_t MaxHeight = 0;
    uint8_t GridLineWidth = 255;
    TColor GridLineColor = clDefault;
    TColor FixedColumnsGridLineColor = clDefault;
    bool Movable = true;
    bool Resizable = true;
    Variant CustomData;

    bool GetFixed() const;
    AnsiString GetA1Name() const;
    int GetHeight() const;
    void SetHeight(int value);
    void SetMinHeight(uint16_t value);
    void SetMaxHeight(uint16_t value);
    bool GetVisible() const { return !GetHidden(); }
    // Asks the grid to show or hide the row.
    void SetVisible(bool value);
    int32_t GetVisibleNumber() const { return GetVisibleIndex(); }
    int32_t GetHiddenNumber() const { return GetHiddenIndex(); }
    // The cell of this row in a column, created on demand.
    TZuroRovaCell* GetCells(int32_t visibleCol);
    TZuroRovaCell* GetAbsoluteCells(int32_t absoluteCol);
    // While loading stored; in the form designer the row moves to a free
    // number, keeping its height; at run time the grid's row move decides.
    void SetAbsoluteNumber(int32_t value);
    // Grid line settings: a value equal to the effective one changes nothing,
    // clDefault (255 for the width) returns to not set.
    TColor GetGridLineColor() const;
    void SetGridLineColor(TColor value);
    TColor GetFixedColumnsGridLineColor() const;
    void SetFixedColumnsGridLineColor(TColor value);
    int GetGridLineWidth() const;
    void SetGridLineWidth(uint8_t value);
    bool IsGridLineColorStored() const { return GridLineColor != clDefault; }
    bool IsFixedColumnsGridLineColorStored() const {
        return FixedColumnsGridLineColor != clDefault;
    }
    bool IsGridLineWidthStored() const { return GridLineWidth != 255; }
    // Repaints the row from column h to the last visible column.
    void Invalidate();
    void Assign(const TZuroRovaCollectionItem* source) override;
};

// The column's attributes that its cells inherit, once for the normal rows and
// once for the fixed rows.
struct TZuroRovaColumnValues {
    WideString Format;
    TZuroRovaHorizontalAlignment HorizontalAlignment = haGeneral;
    bool WordWrap = true;
    TColor Color = clDefault;
    uint16_t MaxLength = 0;
    bool ReadOnly = false;
    bool Enabled = true;
    bool Button = false;
    bool CheckBox = false;
    TAlignment CheckBoxAlignment = taCenter;
    bool CheckBoxChecked = false;
    TAlignment GraphicAlignment = taLeftJustify;
    TTextLayout TextLayout = tlTop;
    TTextLayout GraphicLayout = tlTop;
    TColor ButtonColor = clDefault;
};

class TZuroRovaColumn : public TZuroRovaCollectionItem {
public:
    using TZuroRovaCollectionItem::TZuroRovaCollectionItem;
    TZuroRova* GetGrid() const;
    int32_t HeldWidth = 0;
    uint16_t MinWidth = 0;
    uint16_t MaxWidth = 0;
    bool Movable = true;
    bool Resizable = true;
    bool TabStop = true;
    bool Sortable = true;
    uint8_t GridLineWidth = 255;
    TColor GridLineColor = clDefault;
    TColor FixedRowsGridLineColor = clDefault;
    Variant CustomData;
    TZuroRovaColumnValues Normal;
    TZuroRovaColumnValues FixedRows;

    bool GetFixed() const;
    AnsiString GetA1Name() const;
    int GetWidth() const;
    void SetWidth(int value);
    bool GetVisible() const { return !GetHidden(); }
    // Asks the grid to show or hide the column.
    void SetVisible(bool value);
    int32_t GetVisibleNumber() const { return GetVisibleIndex(); }
    int32_t GetHiddenNumber() const { return GetHiddenIndex(); }
    // The cell of this column in a row, created on demand.
    TZuroRovaCell* GetCells(int32_t visibleRow);
    TZuroRovaCell* GetAbsoluteCells(int32_t absoluteRow);
    // The index range in the cell list of this column's cells in the fixed
    // rows (after the heading row) or in the normal rows; MakeList2 over all
    // rows after the heading row.
    void MakeList(bool fixedRows, int& first, int& last);
    void MakeList2(int& first, int& last);
    // As for rows.
    void SetAbsoluteNumber(int32_t value);
    // Grid line settings, as for rows.
    TColor GetGridLineColor() const;
    void SetGridLineColor(TColor value);
    TColor GetFixedRowsGridLineColor() const;
    void SetFixedRowsGridLineColor(TColor value);
    int GetGridLineWidth() const;
    void SetGridLineWidth(uint8_t value);
    bool IsGridLineColorStored() const { return GridLineColor != clDefault; }
    bool IsFixedRowsGridLineColorStored() const { return FixedRowsGridLineColor != clDefault; }
    bool IsGridLineWidthStored() const { return GridLineWidth != 255; }

    // Fonts, one object per variant, made on first use as a copy of the
    // grid's; a change of the object makes the font the column's own.
    TFont* GetFont(bool fixedRows);
    void SetFont(bool fixedRows, const TFont& font);
    bool GetParentFont(bool fixedRows) const;
    void SetParentFont(bool fixedRows, bool value);
    // The font its cells show: the own object, else the grid's.
    const TFont& CalcFont(bool fixedRows) const;
    bool IsFontStored(bool fixedRows) const { return !GetParentFont(fixedRows); }
    // Family A values are written to a stream only while own.
    bool IsFormatStored(bool fixedRows) const { return !GetParentFormat(fixedRows); }
    bool IsHorizontalAlignmentStored(bool fixedRows) const {
        return !GetParentHorizontalAlignment(fixedRows);
    }
    bool IsWordWrapStored(bool fixedRows) const { return !GetParentWordWrap(fixedRows); }
    bool IsColorStored(bool fixedRows) const { return !GetParentColor(fixedRows); }
    bool IsButtonColorStored(bool fixedRows) const {
        return (fixedRows ? FixedRows : Normal).ButtonColor != clDefault;
    }

    // Family A: effective values (own, else the grid's) and their setters.
    WideString GetFormat(bool fixedRows) const;
    void SetFormat(bool fixedRows, const WideString& value);
    bool GetParentFormat(bool fixedRows) const;
    void SetParentFormat(bool fixedRows, bool value);
    TZuroRovaHorizontalAlignment GetHorizontalAlignment(bool fixedRows) const;
    void SetHorizontalAlignment(bool fixedRows, TZuroRovaHorizontalAlignment value);
    bool GetParentHorizontalAlignment(bool fixedRows) const;
    void SetParentHorizontalAlignment(bool fixedRows, bool value);
    bool GetWordWrap(bool fixedRows) const;
    void SetWordWrap(bool fixedRows, bool value);
    bool GetParentWordWrap(bool fixedRows) const;
    void SetParentWordWrap(bool fixedRows, bool value);
    TColor GetColor(bool fixedRows) const;
    void SetColor(bool fixedRows, TColor value);
    bool GetParentColor(bool fixedRows) const;
    void SetParentColor(bool fixedRows, bool value);
    // Family C: stored, then every cell of the range loses its own setting.
    void SetReadOnly(bool fixedRows, bool value);
    void SetCheckBox(bool fixedRows, bool value);
    void SetButton(bool fixedRows, bool value);
    void SetMaxLength(bool fixedRows, uint16_t value);
    void SetEnabled(bool fixedRows, bool value);
    void SetCheckBoxChecked(bool fixedRows, bool value);
    void SetCheckBoxAlignment(bool fixedRows, TAlignment value);
    void SetGraphicAlignment(bool fixedRows, TAlignment value);
    void SetTextLayout(bool fixedRows, TTextLayout value);
    void SetGraphicLayout(bool fixedRows, TTextLayout value);
    void SetButtonColor(bool fixedRows, TColor value);
    TColor GetButtonColor(bool fixedRows) const;
    void SetMinWidth(uint16_t value);
    void SetMaxWidth(uint16_t value);
    // An unsortable sort column hands the sort to the next sortable column on
    // its right, else on its left.
    void SetSortable(bool value);

    void Assign(const TZuroRovaCollectionItem* source) override;
    void Invalidate();

private:
    // One family-A attribute: where its value and own flags sit, where an
    // inheriting column takes it from and what a change refreshes; the four
    // attributes, in both variants, share the routines below.
    template <class T> struct TInheritable;
    static const TInheritable<WideString> kFormat;
    static const TInheritable<TZuroRovaHorizontalAlignment> kHorizontalAlignment;
    static const TInheritable<bool> kWordWrap;
    static const TInheritable<TColor> kColor;
    template <class T> T Effective(bool fixedRows, const TInheritable<T>& a) const;
    template <class T> bool Inherits(bool fixedRows, const TInheritable<T>& a) const;
    template <class T> void SetValueOf(bool fixedRows, const TInheritable<T>& a, const T& value);
    template <class T> void SetParentOf(bool fixedRows, const TInheritable<T>& a, bool value);
    void RefreshInheriting(bool fixedRows, bool (TZuroRovaCell::*cellInherits)() const);
    void CellsOfRange(bool fixedRows, const std::function<void(TZuroRovaCell*)>& visit);
    // The grid's current cell lies in this column's range of the variant.
    bool CurrentCellInRange(bool fixedRows) const;
    // A current cell in the range closes its editor when the new value
    // forbids editing there, else lets the grid reopen it.
    void EditorFollows(bool fixedRows, bool closes);
    // Button and CheckBox: one of them at a time; the cells of the range lose
    // their own setting of both.
    void SetCellKind(bool fixedRows, bool TZuroRovaColumnValues::*kind,
                     bool TZuroRovaColumnValues::*other, bool value);
    // A cell of the range holds a picture whose layout the new value changes
    // (only while automatic row heights are on and nothing is locked).
    bool LayoutMovesAPicture(bool fixedRows, TTextLayout value,
                             TTextLayout (TZuroRovaCell::*layout)() const);
    // Stores a layout, clears the cells' own codes, then re-fits the rows when
    // a picture moves, else repaints the column.
    void SetLayout(bool fixedRows, TTextLayout value, TTextLayout TZuroRovaColumnValues::*field,
                   TTextLayout (TZuroRovaCell::*layout)() const, uint32_t mask1, uint32_t mask2);
    void CreateFont(bool fixedRows);
    void DestroyFont(bool fixedRows);
    void FontChanged(bool fixedRows);
    void RefreshFont(bool fixedRows);
    std::unique_ptr<TFont> fonts_[2];
};
// Cells. A compiler that leaves sized deallocation out is told of the library's.
#if !defined(__cpp_sized_deallocation)
void operator delete(void* p, std::size_t size) noexcept;
#endif
struct TZuroRovaCellProperties {
    Variant CustomData;
    // (The formula's text lives in the cell's formula bookkeeping, Calc; the
    // format and colour in its collection's styles.)
    AnsiString Hint;
    TPersistent* Object = nullptr;
    int32_t SortTag = 0;
    // (The calculation tag lives in the formula bookkeeping too.)
    // Colour codes: 0 not set, black stored as clDefault.
    TColor SelectedColor = 0;
    TColor SelectedFontColor = 0;
    TColor ButtonColor = 0;
    // Maximum length + 1; 0 not set. Kept in 32 bits so that 65535 stays a value.
    uint32_t MaxLength = 0;
    // The cell's font object; a change of it makes the font the cell's own.
    std::unique_ptr<TFont> Font;
    std::unique_ptr<TPicture> Picture;
    std::unique_ptr<TZuroRovaCellInnerBorder> InnerBorder;
    std::unique_ptr<TZuroRovaCellOuterBorder> OuterBorder;

    TZuroRovaCellProperties();
    ~TZuroRovaCellProperties();

    bool IsDefault() const;
};

// What a pass that measures many cells in turn (a row fit) keeps of the
// cells it measured: cells of one column, style and flags, without
// properties or spans of their own, differ only by their value, and reals
// whose texts have one shape take one height, so the first of them is
// measured and the others take its height. It holds for one pass, in which
// nothing else changes: fonts, widths, formats, options, the editor, the
// locale's separator.
struct TZuroRovaCellHeightMemo {
    struct TEntry {
        const TZuroRova* grid = nullptr; // none yet
        int32_t col = 0;
        uint32_t style = 0;
        uint32_t flags = 0;
        uint8_t rowClass = 0; // fixed row (1), heading row (2)
        bool bottomLine = false;
        // The shape and height of the cell a measurement notes; the place
        // keeps its shapes in TShapes.
        uint64_t shape = 0; // 0: no height by shape
        int height = 0;     // before the row's grid line
        // The format as the shape of a value's text is read from it: none,
        // or zeros before the point and decimals (-1: another format).
        bool unformatted = false;
        int16_t fixedZeros = -1;
        int16_t fixedDecimals = 0;
    };
    // By column and style, so that cells listed row by row, or a column of a
    // few formats in turn, keep theirs.
    static constexpr std::size_t kEntries = 64;
    TEntry entries[kEntries];
    // The heights of the shapes noted for each entry's cells, the oldest
    // giving way first: the reals of a column come in a few shapes in turn
    // (sign, exponent, count of digits), each measured once rather than
    // again whenever the shape changes from one cell to the next.
    static constexpr std::size_t kShapes = 16;
    struct TShapes {
        uint64_t shape[kShapes] = {}; // 0: none
        int height[kShapes] = {};
        uint8_t next = 0;
        uint8_t last = 0; // the shape found or noted last
    };
    TShapes shapes[kEntries];
    // The width of the grid line below the row (absolute, one of its own)
    // whose cell took a kept height last.
    const TZuroRova* lineGrid = nullptr;
    int32_t lineRow = 0;
    int lineWidth = 0;
    // The shape of the text the next cell's real would show without a
    // format (zurorova_detail::UnformattedRealShape), where its maker found
    // it already; 0 when the cell is to find it itself. Taken by that
    // cell's measure.
    uint64_t givenShape = 0;
};

// Shapes found ahead for cells of the list from index first on, count of
// them (0: none found), as UnformattedRealShape gives them for each cell's
// real, or 0 for a cell whose shape was not found.
struct TZuroRovaGivenShapes {
    const uint64_t* keys = nullptr;
    int first = 0;
    int count = 0;
};

class TZuroRovaCell : public TZuroRovaDualCollectionItem {
    // The own format and colour (its collection's style table); first, in
    // the room the item's numbers leave.
    uint32_t style_ = 0;

public:
    explicit TZuroRovaCell(TZuroRovaCollection* collection);
    ~TZuroRovaCell() override;

    // A cell is made in its list's pool (new (pool) TZuroRovaCell(list)),
    // never on the heap alone; an object of another size, a class derived
    // from this one, takes the heap. A delete finds the pool from the
    // address, so that a cell may go after its list.
    static void* operator new(std::size_t size, TZuroRovaCellPool& pool) {
        return size == pool.SlotBytes() ? pool.Allocate() : ::operator new(size);
    }
    static void* operator new(std::size_t size) = delete;
    static void operator delete(void* p, std::size_t size) {
        if (size == sizeof(TZuroRovaCell)) {
            TZuroRovaCellPool::Free(p);
        } else {
            ::operator delete(p, size);
        }
    }
    // Only for a constructor that throws.
    static void operator delete(void* p, TZuroRovaCellPool& pool) {
        if (pool.Holds(p)) {
            TZuroRovaCellPool::Free(p);
        } else {
            ::operator delete(p);
        }
    }

    Variant Value;
    std::unique_ptr<TZuroRovaCellProperties> Properties;

    TZuroRova* GetGrid() const;
    int32_t GetAbsoluteCol() const { return AbsoluteNumber; }
    int32_t GetAbsoluteRow() const { return AbsoluteRow; }

    // Values and formulas.
    void SetValue(const Variant& value);
    WideString GetFormula() const;
    void SetFormula(const WideString& formula);
    bool Recalculate();
    WideString GetPlainText() const;
    AnsiString GetDisplayRTF() const;
    AnsiString GetEditRTF() const;
    bool IsEmpty() const;
    AnsiString GetA1Name() const;
    bool GetVisible() const;
    bool GetFixed() const;
    bool GetMerged() const { return AddCols != 0 || AddRows != 0; }
    bool IsSpreadsheetHeading() const;
    int CalcHeight();
    // The same, taking the height from the memo where a cell like this one
    // with a text of the same shape was measured in the pass.
    int CalcHeight(TZuroRovaCellHeightMemo& memo);
    bool Split();
    void Unmerge();
    void Invalidate();
    // Repaints the ring of cells around this one (outer borders).
    void InvalidateAround();
    bool ResizeOrInvalidate();

    // Spans and position.
    int32_t GetStartCol() const;
    int32_t GetEndCol() const;
    int32_t GetStartRow() const;
    int32_t GetEndRow() const;
    void SetAddCols(uint16_t value);
    void SetAddRows(uint16_t value);
    // Stored while loading; in the form designer the cell moves to a free
    // position inside the visible counts; nothing at run time.
    void SetAbsoluteCol(int32_t value);
    void SetAbsoluteRow(int32_t value);
    bool HasParentColumn() const;
    TZuroRovaColumn* ParentColumn() const;

    // Record storage.
    void WriteFFormula(const WideString& formula);
    WideString ReadFormat() const;
    void WriteFormat(const WideString& value);
    // The cell's own format read in place, the style table's copy that the
    // cells of one style share (until a new style is made); null when the
    // cell shows its column's or grid's.
    const WideString* OwnFormat() const;
    uint64_t ReadFCalcTag() const;
    void WriteFCalcTag(uint64_t tag);
    AnsiString GetHint() const;
    void SetHint(const AnsiString& value);
    uint32_t ReadFMaxLength() const { return Properties ? Properties->MaxLength : 0; }
    void WriteFMaxLength(uint32_t code);
    TPersistent* GetObject() const { return Properties ? Properties->Object : nullptr; }
    void SetObject(TPersistent* object);
    Variant GetCustomData() const;
    void SetCustomData(const Variant& value);
    TColor GetSelectedColor() const;
    void SetSelectedColor(TColor value);
    TColor GetSelectedFontColor() const;
    void SetSelectedFontColor(TColor value);
    bool IsSelectedColorStored() const { return Properties && Properties->SelectedColor != 0; }
    bool IsSelectedFontColorStored() const {
        return Properties && Properties->SelectedFontColor != 0;
    }

    // The picture, made empty on first access; setting it copies the picture
    // and fits its graphic.
    TPicture* GetPicture();
    TPicture* ReadFPicture() const { return Properties ? Properties->Picture.get() : nullptr; }
    void SetPicture(const TPicture* picture);
    TGraphic* GetGraphic() const;
    // Sets (a copy of) the graphic or removes the picture; a picture wider
    // than its columns widens the first visible one.
    void SetGraphic(const TGraphic* graphic);
    // The borders, made on first access; writing the properties themselves
    // fails an assertion.
    TZuroRovaCellInnerBorder* GetInnerBorder();
    TZuroRovaCellOuterBorder* GetOuterBorder();
    TZuroRovaCellInnerBorder* ReadFInnerBorder() const {
        return Properties ? Properties->InnerBorder.get() : nullptr;
    }
    TZuroRovaCellOuterBorder* ReadFOuterBorder() const {
        return Properties ? Properties->OuterBorder.get() : nullptr;
    }
    void SetInnerBorder(TZuroRovaCellInnerBorder* border);
    void SetOuterBorder(TZuroRovaCellOuterBorder* border);

    // Attributes with their fallback: cell, column (its fixed-rows twin in the
    // fixed rows), grid.
    WideString GetFormat() const;
    void SetFormat(const WideString& value);
    bool GetParentFormat() const { return !FlagEnabled(0x200); }
    void SetParentFormat(bool value);
    TZuroRovaHorizontalAlignment GetHorizontalAlignment() const;
    void SetHorizontalAlignment(TZuroRovaHorizontalAlignment value);
    bool GetParentHorizontalAlignment() const { return !FlagEnabled(0x100); }
    void SetParentHorizontalAlignment(bool value);
    bool GetWordWrap() const;
    void SetWordWrap(bool value);
    bool GetParentWordWrap() const { return !FlagEnabled(0x02000000); }
    void SetParentWordWrap(bool value);
    TColor GetColor() const;
    void SetColor(TColor value);
    bool GetParentColor() const { return !FlagEnabled(0x20); }
    void SetParentColor(bool value);
    // SetColor, then SetHorizontalAlignment and SetFormat unless their value
    // is null, to the same effect, with the column read once for all three
    // and one style written for colour and format: a fill gives every cell
    // these.
    void SetLook(TColor color, const TZuroRovaHorizontalAlignment* alignment,
                 const WideString* format);
    TAlignment GetTextAlignment() const;
    void SetTextAlignment(TAlignment value);
    // The font object, created on first use and refilled while inherited; a
    // caller that changes it makes it the cell's own.
    TFont* GetFont();
    void SetFont(const TFont& font);
    bool GetParentFont() const { return !FontIsOwn(); }
    void SetParentFont(bool value);
    // The font painting and measuring use.
    const TFont& CalcFont() const;
    const TFont& CalcParentFont() const;
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    bool GetEnabled() const;
    void SetEnabled(bool value);
    bool GetButton() const;
    void SetButton(bool value);
    bool GetCheckBox() const;
    void SetCheckBox(bool value);
    bool GetCheckBoxChecked() const;
    void SetCheckBoxChecked(bool value);
    TAlignment GetCheckBoxAlignment() const;
    TTextLayout GetTextLayout() const;
    TTextLayout GetGraphicLayout() const;
    TAlignment GetGraphicAlignment() const;
    int GetMaxLength() const;
    void SetMaxLength(int value);
    TColor GetButtonColor() const;

    // Own values written to a component stream.
    bool IsFormatStored() const { return !GetParentFormat(); }
    bool IsHorizontalAlignmentStored() const { return !GetParentHorizontalAlignment(); }
    bool IsWordWrapStored() const { return !GetParentWordWrap(); }
    bool IsColorStored() const { return !GetParentColor(); }
    bool IsFontStored() const { return !GetParentFont(); }
    bool IsReadOnlyStored() const { return Code(0x40000000u, 0x20000000u) != 0; }
    bool IsEnabledStored() const { return Code(0x10000000u, 0x08000000u) != 0; }
    bool IsButtonStored() const { return Code(0x00800000u, 0x00400000u) != 0; }
    bool IsCheckBoxStored() const { return Code(0x00200000u, 0x00100000u) != 0; }
    bool IsCheckBoxCheckedStored() const { return Code(0x00080000u, 0x00040000u) != 0; }
    bool IsCheckBoxAlignmentStored() const { return Code(0x00020000u, 0x00010000u) != 0; }
    bool IsTextLayoutStored() const { return Code(0x00008000u, 0x00004000u) != 0; }
    bool IsGraphicAlignmentStored() const { return Code(0x00002000u, 0x00001000u) != 0; }
    bool IsGraphicLayoutStored() const { return Code(0x00000800u, 0x00000400u) != 0; }
    bool IsMaxLengthStored() const { return ReadFMaxLength() != 0; }
    bool IsButtonColorStored() const { return Properties && Properties->ButtonColor != 0; }

    // Grid-line queries (no cell is created).
    TColor GridLineColorRight() const;
    TColor GridLineColorBottom() const;
    TColor GridLineColorLeft() const;
    TColor GridLineColorTop() const;
    TColor GridLineColorTopLeft() const { return GridLineColorLeft(); }
    TColor GridLineColorBottomLeft() const { return GridLineColorLeft(); }
    TColor GridLineColorTopRight() const { return GridLineColorRight(); }
    TColor GridLineColorBottomRight() const { return GridLineColorRight(); }
    // Whether the grid draws that line of this cell.
    bool HasRightGridLine() const;
    bool HasBottomGridLine() const;
    bool HasTopGridLine() const;

    void Assign(const TZuroRovaCollectionItem* source) override;

    // ---- Clipboard copy and paste ----
    // (ZuroRovaClipboard.cpp) The cell on the clipboard as its text, and the
    // clipboard's text or picture into the cell; false when the editor stays
    // open or nothing was pasted.
    bool CopyToClipboard();
    bool PasteFromClipboard();
    // The copy, then the cell emptied (every attribute its column's again)
    // when the cut is allowed: a read-only cell only when CutCell allows.
    bool CutToClipboard();
    // Empties the cell: flags, formula, record and value; true when the
    // value changed.
    bool CleanupOnCut();
    // Stores a pasted text as the cell's value (parsed unless the format is
    // "@"), after PastePlainText may refuse it or change it; a read-only cell
    // refuses unless the handler allows.
    bool DoPasteText(WideString& text);
    // The same for a picture (PasteGraphics).
    bool DoPasteGraphic(const TGraphic* graphic);
    // ---- end of clipboard copy and paste ----

    // Formula bookkeeping of the recalculation (ZuroRovaCalc.cpp).
    struct TCalcData;
    std::unique_ptr<TCalcData> Calc;

private:
    friend class TZuroRovaCellInnerBorder;
    TZuroRovaCellProperties& Record();
    void CheckProperties();
    // The own colour's code (0 not set) into the cell's style.
    void WriteOwnColorCode(TColor code);
    // The attributes the cell shows where it has none of its own, given its
    // parent column (null for none).
    TColor InheritedColor(const TZuroRovaColumn* column) const;
    TZuroRovaHorizontalAlignment InheritedHorizontalAlignment(const TZuroRovaColumn* column) const;
    WideString InheritedFormat(const TZuroRovaColumn* column) const;
    bool FontIsOwn() const;
    void CreateFont();
    void DestroyFont();
    void FontChanged();
    // Widens the first visible column when the picture needs it, else
    // re-fits or repaints.
    void FitGraphic();
    struct TInnerBorderWidths {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    // The inner border's widths where they count (none while edited unless
    // the editor keeps inner borders).
    TInnerBorderWidths InnerBorderWidths(bool editing) const;
    // CalcHeight's road; where the height came from the shape of a shown
    // real's text alone, *note gets that shape, the height before the row's
    // grid line and what the cell's like take from it.
    int MeasuredHeight(TZuroRovaCellHeightMemo::TEntry* note);
    const TZuroRovaColumnValues* ColumnValues() const;
    bool IsFixedRowCell() const;
    bool IsHeadingRowCell() const;
    // The position setters' common road.
    void MoveTo(int32_t col, int32_t row);
    // After a span change: the selection learns the current cell again and
    // the cell, or with an outer border what touches it, is repainted.
    void SpanChanged(int32_t oldEndCol);
    uint8_t Code(uint32_t mask1, uint32_t mask2) const { return Get2Bits(mask1, mask2); }
};

template <class Visit> void TZuroRovaDualCollection::ForEachCell(Visit visit) const {
    for (const auto& item : items_) {
        visit(static_cast<TZuroRovaCell*>(item.get()));
    }
}

template <class Visit>
void TZuroRovaDualCollection::ForEachCell(int first, int end, Visit visit) const {
    const std::size_t stop = std::min(items_.size(), static_cast<std::size_t>(std::max(end, 0)));
    for (std::size_t i = static_cast<std::size_t>(std::max(first, 0)); i < stop; ++i) {
        visit(static_cast<TZuroRovaCell*>(items_[i].get()));
    }
}

// ---------------------------------------------------------------------------
// Cell borders: a colour for every side and corner (clNone: the grid line's
// colour there) and a width for every side (0: no line).

class TZuroRovaCellInnerBorder : public TPersistent {
public:
    explicit TZuroRovaCellInnerBorder(TZuroRovaCell* cell);
    TZuroRovaCell* Cell;

    TColor GetColorLeft() const { return colors_[kLeft]; }
    TColor GetColorTop() const { return colors_[kTop]; }
    TColor GetColorRight() const { return colors_[kRight]; }
    TColor GetColorBottom() const { return colors_[kBottom]; }
    TColor GetColorTopLeft() const { return colors_[kTopLeft]; }
    TColor GetColorTopRight() const { return colors_[kTopRight]; }
    TColor GetColorBottomLeft() const { return colors_[kBottomLeft]; }
    TColor GetColorBottomRight() const { return colors_[kBottomRight]; }
    uint8_t GetWidthLeft() const { return widths_[kLeft]; }
    uint8_t GetWidthTop() const { return widths_[kTop]; }
    uint8_t GetWidthRight() const { return widths_[kRight]; }
    uint8_t GetWidthBottom() const { return widths_[kBottom]; }
    // The common colour of all eight, else clNone; the common width of all
    // four, else 0.
    TColor GetColor() const;
    uint8_t GetWidth() const;

    virtual void SetColor(TColor value);
    virtual void SetColorLeft(TColor value);
    virtual void SetColorTop(TColor value);
    virtual void SetColorRight(TColor value);
    virtual void SetColorBottom(TColor value);
    virtual void SetColorTopLeft(TColor value);
    virtual void SetColorTopRight(TColor value);
    virtual void SetColorBottomLeft(TColor value);
    virtual void SetColorBottomRight(TColor value);
    virtual void SetWidth(uint8_t value);
    virtual void SetWidthLeft(uint8_t value);
    virtual void SetWidthTop(uint8_t value);
    virtual void SetWidthRight(uint8_t value);
    virtual void SetWidthBottom(uint8_t value);

    // A side or corner is written to a stream only where it differs from the
    // common value.
    bool IsColorLeftStored() const { return colors_[kLeft] != GetColor(); }
    bool IsColorTopStored() const { return colors_[kTop] != GetColor(); }
    bool IsColorRightStored() const { return colors_[kRight] != GetColor(); }
    bool IsColorBottomStored() const { return colors_[kBottom] != GetColor(); }
    bool IsColorTopLeftStored() const { return colors_[kTopLeft] != GetColor(); }
    bool IsColorTopRightStored() const { return colors_[kTopRight] != GetColor(); }
    bool IsColorBottomLeftStored() const { return colors_[kBottomLeft] != GetColor(); }
    bool IsColorBottomRightStored() const { return colors_[kBottomRight] != GetColor(); }
    bool IsWidthLeftStored() const { return widths_[kLeft] != GetWidth(); }
    bool IsWidthTopStored() const { return widths_[kTop] != GetWidth(); }
    bool IsWidthRightStored() const { return widths_[kRight] != GetWidth(); }
    bool IsWidthBottomStored() const { return widths_[kBottom] != GetWidth(); }

    // The colour painting uses: the own one, or the cell's grid line colour.
    TColor EffectiveColorLeft() const;
    TColor EffectiveColorTop() const;
    TColor EffectiveColorRight() const;
    TColor EffectiveColorBottom() const;
    TColor EffectiveColorTopLeft() const;
    TColor EffectiveColorTopRight() const;
    TColor EffectiveColorBottomLeft() const;
    TColor EffectiveColorBottomRight() const;

    // Copies the widths and colours of another border.
    void Assign(const TPersistent* source) override;
    // Each width becomes width * m / d, at most 255, with no repaint.
    void ScaleWidths(int m, int d);

protected:
    enum : int { kLeft, kTop, kRight, kBottom, kTopLeft, kTopRight, kBottomLeft, kBottomRight };
    // Store a value; true when it changed.
    bool StoreColor(int slot, TColor value);
    bool StoreWidth(int side, uint8_t value);
    bool StoreColors(TColor value);
    bool StoreWidths(uint8_t value);
    // A side shows when its width is above 0; a corner when both its sides do.
    bool Shows(int slot) const;
    bool AnyWidth() const;
    bool Loading() const;

private:
    // The inner border sets the picture's graphic again (re-fitting it), or
    // repaints the cell.
    void WidthsChanged();
    void SideColor(int slot, TColor value);
    TColor colors_[8];
    uint8_t widths_[4] = {0, 0, 0, 0};
};

// The outer border is painted with the cells around, so a change repaints
// them; it never re-fits the picture.
class TZuroRovaCellOuterBorder : public TZuroRovaCellInnerBorder {
public:
    using TZuroRovaCellInnerBorder::TZuroRovaCellInnerBorder;
    void SetColor(TColor value) override;
    void SetColorLeft(TColor value) override;
    void SetColorTop(TColor value) override;
    void SetColorRight(TColor value) override;
    void SetColorBottom(TColor value) override;
    void SetColorTopLeft(TColor value) override;
    void SetColorTopRight(TColor value) override;
    void SetColorBottomLeft(TColor value) override;
    void SetColorBottomRight(TColor value) override;
    void SetWidth(uint8_t value) override;
    void SetWidthLeft(uint8_t value) override;
    void SetWidthTop(uint8_t value) override;
    void SetWidthRight(uint8_t value) override;
    void SetWidthBottom(uint8_t value) override;

private:
    // The right and bottom sides lie inside the cell: it repaints too.
    void ColorAround(int slot, TColor value, bool cellToo);
    void WidthAround(int side, uint8_t value, bool cellToo);
};

// ---------------------------------------------------------------------------
// Cell margins

// The text margins of all cells, in pixels; read directly, set through the
// setters. Top and bottom also set the grid's default row height.
class TZuroRovaCellMargins {
public:
    explicit TZuroRovaCellMargins(TZuroRova* grid) : Grid(grid) {}
    TZuroRova* Grid;
    uint8_t Left = 2;
    uint8_t Top = 0;
    uint8_t Right = 4;
    uint8_t Bottom = 0;
    void SetLeft(uint8_t value);
    void SetTop(uint8_t value);
    void SetRight(uint8_t value);
    void SetBottom(uint8_t value);

private:
    void Refit();
    void SetDefaultRowHeight();
};

// AssignVariantValue: text becomes 16-bit text with every line break as CR LF
// (empty text becomes the empty value); other kinds are copied.
void AssignVariantValue(Variant& target, const Variant& source);
