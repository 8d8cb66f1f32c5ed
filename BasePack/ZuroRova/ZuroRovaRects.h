#pragma once
// Cell sets of the grid's selection: rectangle lists and regions over cell
// numbers. Every rectangle here is half-open: Left <= column < Right and
// Top <= row < Bottom; one with Right <= Left or Bottom <= Top holds no cell.

#include "platform/gui/Windows.h"
#include "platform/rtl/Types.h"

#include <array>
#include <cstdint>
#include <vector>

// The layer's regions are exact up to this coordinate, so a region holds
// whole columns of 134,217,725 rows with room for the shifts of an insertion.
constexpr int kZuroRovaRegionLimit = 1 << 27;

// The parts of two overlapping rectangles outside their intersection, as
// left, top, right and bottom strips; unused entries stay empty.
using TXorRects = std::array<TRect, 4>;

// Left <= x <= Right and Top <= y <= Bottom: the edges count as inside.
bool PtInRectInclusive(int x, int y, const TRect& r);
// Splits the symmetric difference of A and B into four strips; rectangles that
// do not overlap (touching ones included) come back as A and B themselves.
void MakeXorRects(const TRect& a, const TRect& b, TXorRects& out);

// The rectangles of a region in bands top to bottom, left to right within a
// band, each band as tall as its rows run alike. False, with out empty, for a
// region the layer does not know.
bool ReadRegionRects(HRGN region, std::vector<TRect>& out);

// An ordered list of rectangles, each the list's own copy. Duplicates and
// overlaps are allowed until Normalize.
class TZuroRovaRects {
public:
    void Clear() { FItems.clear(); }
    void Delete(int64_t index);
    int64_t Count() const { return static_cast<int64_t>(FItems.size()); }
    // The stored entry, which the caller may change in place.
    TRect& Get(int64_t index);
    const TRect& Get(int64_t index) const;

    void Assign(const TZuroRovaRects& other) { FItems = other.FItems; }
    void AssignRect(const TRect& r);
    void Add(const TRect& r) { FItems.push_back(r); }
    // Appends each of the four that holds a cell; the list is not cleared.
    void AssignXorRects(const TXorRects& rects);
    // Each entry becomes its intersection with R; entries outside R go.
    void IntersectWith(const TRect& r);
    // Each entry becomes its non-empty intersections with each of the four.
    void IntersectWithXorRects(const TXorRects& rects);
    // The rectangles of a region, bands top to bottom, left to right within a
    // band. A region the layer does not know leaves the list unchanged.
    void AssignFromGDI(HRGN region);
    void Restrict(const TRect& r);
    void SetLeftRight(int left, int right);
    // Adds R to the covered area; the entries may overlap afterwards.
    void UnionWith(const TRect& r);
    // Drops empty and duplicate entries and joins pairs that form one
    // rectangle along a whole edge, until nothing changes.
    void Normalize();
    // Removes R from the covered area, splitting the entries it meets.
    void Exclude(const TRect& r);
    // By Top, ties by Left.
    void Sort();

    const std::vector<TRect>& Items() const { return FItems; }

private:
    std::vector<TRect> FItems;
};

// C := the rectangles covering what lies in A or in B but not in both,
// normalised.
void XorGridRects(const TZuroRovaRects& a, const TZuroRovaRects& b, TZuroRovaRects& c);

// The selection's cell set: a current and a backed-up state, both held as
// regions of the layer (exact to kZuroRovaRegionLimit), so that after a change
// the cells whose membership changed can be collected and repainted alone.
class TZuroRovaRegion {
public:
    TZuroRovaRegion(int left, int top, int right, int bottom);
    ~TZuroRovaRegion();
    TZuroRovaRegion(const TZuroRovaRegion&) = delete;
    TZuroRovaRegion& operator=(const TZuroRovaRegion&) = delete;

    bool IsEmpty() const;
    // Exactly one rectangle.
    bool IsSimple() const;
    bool PointInRegion(int x, int y) const;
    bool IsEntireRectInRegion(const TRect& r) const;
    bool WasEntireRectInRegion(const TRect& r) const;
    bool IsPartOfRectInRegion(const TRect& r) const;
    bool WasPartOfRectInRegion(const TRect& r) const;

    void Backup();
    void Clear();
    void SetRectRegion(int left, int top, int right, int bottom);
    void AddRectRgn(const TRect& r);
    void RemoveRect(const TRect& r);
    // Intersection with R.
    void Restrict(const TRect& r);
    // The current state becomes R minus the current state.
    void Invert(const TRect& r);
    // Every row holding a selected cell becomes selected from left to right;
    // cells outside left ... right stay as they are.
    void ExpandLeftRight(int left, int right);
    // A row inserted at v: rows v and below move down by one, row v is empty.
    void MoveDown(int v);
    // Row v - 1 removed: rows v and below move up by one.
    void MoveUp(int v);
    void MoveRight(int v);
    void MoveLeft(int v);

    // The cells that differ between the backed-up and the current state.
    void CollectChanges(TZuroRovaRects& out) const;
    // Number of cells covered.
    int64_t GetCount() const;
    // Bounding rectangle, (0, 0, 0, 0) when empty.
    TRect GetRect() const;
    int Bottom() const { return GetRect().Bottom; }
    int Right() const { return GetRect().Right; }

    // The current state's region, owned by this object.
    HRGN Handle() const { return FCurrent; }

private:
    void ShiftFrom(int v, bool rows, int by);

    HRGN FCurrent = nullptr;
    HRGN FBackup = nullptr;
};
