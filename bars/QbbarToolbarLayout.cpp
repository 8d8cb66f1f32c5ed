// Toolbar layout and sizing: where a toolbar window places its items, the
// sizes it can take and how its floating window is sized and kept on the
// screen.

#include "bars/QbbarBars.h"
#include "bars/QbbarItemControls.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include <algorithm>
#include <climits>

namespace {

// The item sizes along and across a bar.
int AlongOf(TqbBarItemControl* control, bool vertical) {
    return vertical ? control->GetRealHeight() : control->GetRealWidth();
}

int AcrossOf(TqbBarItemControl* control, bool vertical) {
    return vertical ? control->GetRealWidth() : control->GetRealHeight();
}

// Keeps a links collection's recent-item count through a computation.
class RecentCountKeeper {
public:
    // A null collection is accepted: the stored -1 is then never used, since the destructor tests
    // the pointer first.
    explicit RecentCountKeeper(TqbBarItemLinks* links)
        : links_(links), count_(links != nullptr ? links->GetRecentItemCount() : -1) {}
    // Runs on every way out of the scope, after the return value has been computed, so a
    // measurement made under another count is finished before the old count comes back. An
    // unchanged count is not set again.
    ~RecentCountKeeper() {
        if (links_ != nullptr && links_->GetRecentItemCount() != count_) {
            links_->SetRecentItemCount(count_);
        }
    }
    // A copy would restore the count a second time, when its own scope ends, so copying is ruled
    // out.
    RecentCountKeeper(const RecentCountKeeper&) = delete;
    RecentCountKeeper& operator=(const RecentCountKeeper&) = delete;

private:
    TqbBarItemLinks* links_;
    int count_;
};

// Skips the setter when the count already holds. The links must not be null; callers check that
// first.
void SetCount(TqbBarItemLinks* links, int count) {
    if (links->GetRecentItemCount() != count) {
        links->SetRecentItemCount(count);
    }
}

} // namespace

// Falls back to 23 by 22 pixels, here and in DefaultButtonHeight, when the window has no manager
// to ask.
int TqbToolbarLayout::DefaultButtonWidth() const {
    TqbBarManager* manager = FWindow->GetBarManager();
    return manager != nullptr ? manager->GetButtonWidth() : 23;
}

int TqbToolbarLayout::DefaultButtonHeight() const {
    TqbBarManager* manager = FWindow->GetBarManager();
    return manager != nullptr ? manager->GetButtonHeight() : 22;
}

// The length the MDI buttons take along a horizontal bar, zero when the bar has none. Three real
// buttons need 2 extra pixels, the gap RectMDI leaves before the close button: with buttons 16
// wide that is 3 * 16 + 2 = 50.
int TqbToolbarLayout::GetMDIWidth() const {
    if (!MDIButtonsOnBar) {
        return 0;
    }
    return RealMDIButtons ? 3 * MDIButtonWidth + 2 : MDIButtonWidth;
}

// The counterpart of GetMDIWidth for a vertical bar, where the buttons are stacked along the
// height.
int TqbToolbarLayout::GetMDIHeight() const {
    if (!MDIButtonsOnBar) {
        return 0;
    }
    return RealMDIButtons ? 3 * MDIButtonHeight + 2 : MDIButtonHeight;
}

// ---------------------------------------------------------------------------
// Placement

void TqbToolbarLayout::CenterRow(size_t first, size_t last, bool vertical, int thickness) {
    // Finishes a row once its thickness is known; the range excludes `last`. During placement each
    // entry holds only the largest size met so far, so the final value is written to all of them
    // here. With items 20 and 26 high, the first is stored with 20, then moves down by 3 and gets
    // 26.
    for (size_t i = first; i < last; ++i) {
        TqbBarItemLink* link = FPlaced[i].link;
        TRect r = link->GetItemRect();
        if (vertical) {
            // Columns fill from the right edge: an item sits at its band's
            // right, so centring moves it left.
            const int shift = (thickness - r.Width()) / 2;
            r.Left -= shift;
            r.Right -= shift;
        } else {
            const int shift = (thickness - r.Height()) / 2;
            r.Top += shift;
            r.Bottom += shift;
        }
        link->SetItemRect(r);
        FPlaced[i].thickness = thickness;
    }
}

// Rebuilds FPlaced and the item rectangles from the window's current client size and docking
// style. On a multi-line bar it follows the NewRow marks left by GetMultiLineBarSize, so those
// have to be set before the rows come out as measured.
void TqbToolbarLayout::CalcControlsPositions() {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    FPlaced.clear();
    if (links == nullptr) {
        return;
    }
    // Every rectangle is cleared first, so an item the loop doesn't reach keeps an empty one
    // instead of its place from the previous layout.
    links->EmptyItemRects();
    const TqbBarDockingStyle style = FWindow->GetDockingStyle();
    const bool vertical = IsVertical(style);
    const int clientWidth = FWindow->GetClientWidth();
    const int clientHeight = FWindow->GetClientHeight();
    const int clientLength = vertical ? clientHeight : clientWidth;
    const bool mark = HasMark();
    int lineLength;
    int barThickness = 0;
    // A multi-line bar gives up room for the mark only when docked, and none for the MDI buttons:
    // GetMultiLineBarSize has already fitted those after the last row or given them a band of
    // their own. A single-line bar has to take both off its one row.
    if (MultiLine) {
        lineLength = clientLength - (style != dsNone && mark ? MarkSize : 0);
    } else {
        lineLength = clientLength - (mark ? MarkSize : 0) -
                     (MDIButtonsOnBar ? (vertical ? GetMDIHeight() : GetMDIWidth()) : 0);
        barThickness = vertical ? clientWidth : clientHeight;
    }
    const int separator = FWindow->GetBeginGroupSize();

    // Clears the row-end flags of the previous layout, as the loop below only ever sets them.
    for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
        if (TqbBarItemControl* control = links->GetVisibleItem(i)->GetControl()) {
            control->LastInRow = false;
        }
    }

    int position = 0;
    int rowOrigin = 0;
    int thickness = MultiLine ? 0 : barThickness;
    size_t rowStart = 0;
    const int count = links->GetVisibleItemCount();
    for (int i = 0; i < count; ++i) {
        TqbBarItemLink* link = links->GetVisibleItem(i);
        if (link->GetControl() == nullptr) {
            link->CreateControl();
        }
        TqbBarItemControl* control = link->GetControl();
        if (control == nullptr) {
            continue;
        }
        const int a = AlongOf(control, vertical);
        const int c = AcrossOf(control, vertical);
        // The first item of a row gets no separator and can't cause a break, so an item longer
        // than the whole line is still placed rather than pushed on from row to row.
        const bool rowHolds = FPlaced.size() > rowStart;
        int s = link->GetBeginGroup() && rowHolds ? separator : 0;
        // The length is tested on a multi-line bar too, since the client area may be shorter than
        // the length the NewRow marks were worked out for.
        if (rowHolds && (position + s + a > lineLength || (MultiLine && control->NewRow))) {
            TqbBarItemControl* previous = FPlaced.back().link->GetControl();
            if (!MultiLine) {
                // What does not fit stays hidden.
                Truncated = true;
                break;
            }
            if (previous != nullptr) {
                previous->LastInRow = true;
            }
            CenterRow(rowStart, FPlaced.size(), vertical, thickness);
            // The separator of the item that opens the new row becomes the gap between the two
            // rows. It is then zeroed so that the item starts at the row's near edge.
            // GetMultiLineBarSize adds up rows in the same way, and the two must agree or the rows
            // won't fit the measured size.
            rowOrigin += thickness + s;
            position = 0;
            s = 0;
            thickness = 0;
            rowStart = FPlaced.size();
        }
        TRect r;
        const int nearEdge = position + s;
        if (MultiLine) {
            // Rows of a vertical bar are columns counted from the right, so rowOrigin is a
            // distance from the right edge. Items are put against the near side of their band here
            // and centred by CenterRow when the row is complete.
            r = vertical ? TRect(clientWidth - rowOrigin - c, nearEdge, clientWidth - rowOrigin,
                                 nearEdge + a)
                         : TRect(nearEdge, rowOrigin, nearEdge + a, rowOrigin + c);
        } else {
            // The thickness of a single-line bar is known from the start, so its items are centred
            // at once and need no CenterRow.
            const int offset = (barThickness - c) / 2;
            r = vertical ? TRect(offset, nearEdge, offset + c, nearEdge + a)
                         : TRect(nearEdge, offset, nearEdge + a, offset + c);
        }
        const TqbBarItemAlign align = control->GetAlign();
        if (align != iaLeft) {
            // References to the two edges along the bar let the same arithmetic serve both
            // directions. On a line of 200 an item at 50 to 90 moves by (200 - 90) / 2 = 55 when
            // centred, to 105 to 145, and by 110 when right-aligned, to 160 to 200.
            int& nearRef = vertical ? r.Top : r.Left;
            int& farRef = vertical ? r.Bottom : r.Right;
            if (align == iaCenter || align == iaRight) {
                const int shift =
                    align == iaCenter ? (lineLength - farRef) / 2 : lineLength - farRef;
                nearRef += shift;
                farRef += shift;
            } else {
                // Any other alignment keeps the near edge and stretches the item to the end of the
                // line, but not below its minimum width, even if it then runs past the line.
                farRef = std::max(lineLength, nearRef + control->GetMinWidth());
            }
            // An item that isn't left-aligned uses up the rest of its row: the next item finds no
            // room, so it opens a new row on a multi-line bar and stays hidden on a single-line
            // one.
            position = lineLength;
            if (i < count - 1) {
                Truncated = true;
            }
        } else {
            position += s + a;
        }
        link->SetItemRect(r);
        thickness = std::max(thickness, c);
        // On a multi-line bar this thickness is provisional until CenterRow replaces it; on a
        // single-line bar it starts from the bar's full thickness.
        FPlaced.push_back(Placed{link, thickness});
    }
    // The last row has no following item to close it, so it is closed here.
    if (!FPlaced.empty()) {
        if (TqbBarItemControl* last = FPlaced.back().link->GetControl()) {
            last->LastInRow = true;
        }
        if (MultiLine) {
            CenterRow(rowStart, FPlaced.size(), vertical, thickness);
        }
    }
}

// The thickness of the row the link was placed in, or 0 when the last layout didn't place it.
// GetFullItemRect takes 0 to mean that there is no band to grow into.
int TqbToolbarLayout::GetRowThickness(const TqbBarItemLink* link) const {
    for (const Placed& placed : FPlaced) {
        if (placed.link == link) {
            return placed.thickness;
        }
    }
    return 0;
}

// Grows an item's rectangle across the bar to the thickness of its row, undoing the centring. An
// item 20 high at top 3 in a row of 26 becomes 0 to 26. A null control or one without a link gives
// an empty rectangle, and an unplaced item its own rectangle unchanged.
TRect TqbToolbarLayout::GetFullItemRect(TqbBarItemControl* control) {
    TqbBarItemLink* link = control != nullptr ? control->GetItemLink() : nullptr;
    if (link == nullptr) {
        return TRect();
    }
    TRect r = link->GetItemRect();
    const int thickness = GetRowThickness(link);
    if (r.IsEmpty() || thickness == 0) {
        return r;
    }
    if (IsVertical(FWindow->GetDockingStyle())) {
        r.Left -= (thickness - r.Width()) / 2;
        r.Right = r.Left + thickness;
    } else {
        r.Top -= (thickness - r.Height()) / 2;
        r.Bottom = r.Top + thickness;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Row breaks of a multi-line bar

void TqbToolbarLayout::GetMultiLineBarSize(TqbBarDockingStyle style, int length, TSize& size) {
    // Divides the visible items into rows, records the breaks in each control's NewRow and returns
    // the bar's size in `size`. On entry only the side of `size` along the bar counts, as a
    // minimum; the other side is worked out afresh from the rows.
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const bool vertical = IsVertical(style);
    const bool markTaken = style != dsNone && HasMark();
    const int givenAlong = vertical ? size.cy : size.cx;
    // The line is at least as long as the given minimum. Both callers pass one that covers the
    // largest item, so a too small `length` leads to more rows, not to a line that can't hold an
    // item.
    const int lineLength = std::max(length, givenAlong) - (markTaken ? MarkSize : 0);
    const int separator = FWindow->GetBeginGroupSize();

    int position = 0;
    int thickness = 0;
    int rowSum = 0;
    int longest = 0;
    int rowItems = 0;
    // Index of the item that began the latest group within the current row, or -1. The saved
    // values are the state of the row just before that item, so the scan can go back there as if
    // the group had not been tried.
    int groupStart = -1;
    int savedPosition = 0;
    int savedThickness = 0;
    int savedItems = 0;
    bool mayBreak = true;
    bool rescan = false;
    const int count = links != nullptr ? links->GetVisibleItemCount() : 0;
    int i = 0;
    while (i < count) {
        TqbBarItemLink* link = links->GetVisibleItem(i);
        TqbBarItemControl* control = link->GetControl();
        if (control == nullptr) {
            ++i;
            continue;
        }
        const int a = AlongOf(control, vertical);
        const int c = AcrossOf(control, vertical);
        const bool beginsGroup = link->GetBeginGroup();
        int s = 0;
        if (beginsGroup && rowItems > 0) {
            s = separator;
            // While rescanning, the item is the group start itself and the saved state is already
            // in use, so it isn't taken again.
            if (!rescan) {
                groupStart = i;
                savedPosition = position;
                savedThickness = thickness;
                savedItems = rowItems;
            }
        }
        const int end = position + s + a;
        // A row that is not empty breaks on overflow, on the return to a group's start, or at a
        // new group after a split one. Take a line of 100, a separator of 6 and items 40, then a
        // group of 30 and 30. The row reaches 40, then 76, then 106, so the scan goes back to the
        // first 30 at position 40 and breaks there, giving rows of 40 and 60.
        if (rowItems > 0 && (end > lineLength || rescan || (beginsGroup && !mayBreak))) {
            if (groupStart >= 0 && !rescan) {
                // The whole group moves to the next row.
                i = groupStart;
                position = savedPosition;
                thickness = savedThickness;
                rowItems = savedItems;
                mayBreak = true;
                rescan = true;
                // Going back can't loop: the group start was saved with items before it in the
                // row, so the next pass finds `rescan` set, breaks at once and clears groupStart.
                continue;
            }
            if (rescan) {
                rescan = false;
            } else {
                // A group too long for one row was split: the next group
                // begins a row of its own.
                mayBreak = false;
            }
            control->NewRow = true;
            longest = std::max(longest, position);
            // The thickness of the finished row plus the gap before the next one; `s` is 0 when
            // the break falls inside a group. The thickness of the last row is added after the
            // loop.
            rowSum += s + thickness;
            position = a;
            thickness = c;
            rowItems = 1;
            groupStart = -1;
        } else {
            // Cleared explicitly because the mark may be left from an earlier length or from the
            // pass before the scan went back.
            control->NewRow = false;
            position = end;
            thickness = std::max(thickness, c);
            ++rowItems;
        }
        ++i;
    }
    int across = count > 0 ? rowSum + thickness : 0;
    if (MDIButtonsOnBar) {
        const int mdiLength = vertical ? GetMDIHeight() : GetMDIWidth();
        // The MDI buttons follow the last row if they fit there; otherwise they take a band of
        // their own, and the bar grows by one button across.
        if (position + mdiLength <= lineLength) {
            position += mdiLength;
        } else {
            longest = std::max(longest, position);
            position = mdiLength;
            across += vertical ? MDIButtonWidth : MDIButtonHeight;
        }
    }
    // The mark was taken off the line before the scan, so it is added back to the longest row.
    longest = std::max(longest, position) + (markTaken ? MarkSize : 0);
    const int along = std::max(givenAlong, longest);
    size = vertical ? TSize(across, along) : TSize(along, across);
    // Places the items by the new marks, but within the window's present client size, not the size
    // just computed. A caller that goes on to change the recent count or the window's size has to
    // place them again, as GetTrackSize does.
    CalcControlsPositions();
}

// ---------------------------------------------------------------------------
// Sizes

std::pair<int, int> TqbToolbarLayout::ItemSizes::Of(TqbBarItemControl* control, bool vertical) {
    // Remembers each control's size at its first request. The direction isn't part of the key, so
    // one ItemSizes object must serve one direction only and must not outlive a change of the
    // items' sizes.
    for (const auto& [known, size] : known_) {
        if (known == control) {
            return size;
        }
    }
    const std::pair<int, int> size{AlongOf(control, vertical), AcrossOf(control, vertical)};
    known_.emplace_back(control, size);
    return size;
}

// Adds up the visible items along one row and stops at the first that would pass `length`; the
// first item is counted even if it is too long. FSummedAll tells the caller whether the sum was
// cut short. The window must have links; `sizes` may be null, and the controls are then measured
// directly.
TSize TqbToolbarLayout::SumItems(bool vertical, int length, ItemSizes* sizes) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const int separator = FWindow->GetBeginGroupSize();
    int along = 0;
    int across = 0;
    int placed = 0;
    for (int i = 0; i < links->GetVisibleItemCount(); ++i) {
        TqbBarItemLink* link = links->GetVisibleItem(i);
        TqbBarItemControl* control = link->GetControl();
        if (control == nullptr) {
            continue;
        }
        const int s = link->GetBeginGroup() && placed > 0 ? separator : 0;
        if (sizes != nullptr) {
            // The same steps as below with remembered sizes, for SumForLength, which sums nearly
            // the same items again for each count it tries.
            const auto [a, c] = sizes->Of(control, vertical);
            if (placed > 0 && along + s + a > length) {
                break;
            }
            along += s + a;
            across = std::max(across, c);
            ++placed;
            continue;
        }
        const int a = AlongOf(control, vertical);
        if (placed > 0 && along + s + a > length) {
            break;
        }
        along += s + a;
        across = std::max(across, AcrossOf(control, vertical));
        ++placed;
    }
    FSummedAll = placed >= links->GetVisibleItemCount();
    return vertical ? TSize(across, along) : TSize(along, across);
}

// The one-pixel search of a multi-line bar: shrinks one side of `size` (the
// width when `shrinkWidth`) a pixel at a time until the other side reaches
// `limit`. Each step gives at least one pixel, so the search ends by the
// starting size, and never goes below 1.
template <typename SizeFor>
static TSize ShrinkToReach(TSize size, bool shrinkWidth, int limit, SizeFor sizeFor) {
    const auto side = [](const TSize& s, bool width) { return width ? s.cx : s.cy; };
    for (int steps = side(size, shrinkWidth);
         steps > 0 && side(size, !shrinkWidth) < limit && side(size, shrinkWidth) > 1; --steps) {
        const TSize next = sizeFor(side(size, shrinkWidth) - 1);
        // The side didn't give way, so the bar is as small as it gets in that direction and
        // further steps would repeat the same request.
        if (side(next, shrinkWidth) == side(size, shrinkWidth)) {
            break;
        }
        size = next;
    }
    return size;
}

// The client size for a wanted width. Only a multi-line horizontal or floating bar can be broken
// into rows for it directly. A multi-line vertical bar has to be searched by height, and a
// single-line vertical bar has one size whatever the width.
TSize TqbToolbarLayout::GetSizeForWidth(TqbBarDockingStyle style, int width) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    if (links == nullptr) {
        return TSize(DefaultButtonWidth(), DefaultButtonHeight());
    }
    const bool vertical = IsVertical(style);
    if (MultiLine) {
        // Measured with the recent-item limit lifted, so that all items the bar can show are
        // counted; the old count returns when this branch ends.
        RecentCountKeeper keep(links);
        SetCount(links, -1);
        if (vertical) {
            // Starts from the tallest form, which has the fewest columns, and lowers the height
            // until the columns reach the wanted width. GetSizeForHeight breaks a vertical bar
            // into rows directly, so the two methods don't call each other any deeper.
            return ShrinkToReach(GetSizeForHeight(style, GetMaxHeight(style)), false, width,
                                 [&](int h) { return GetSizeForHeight(style, h); });
        }
        TSize size(GetMinWidth(style), GetMinHeight(style));
        GetMultiLineBarSize(style, width, size);
        return size;
    }
    if (vertical) {
        RecentCountKeeper keep(links);
        SetCount(links, -1);
        return TSize(GetMinWidth(style), GetMaxHeight(style));
    }
    // Unlike the branches above, this one leaves the recent count as the fitting set it, so the
    // bar then shows the items that were measured. A caller that only wants the size must restore
    // the count itself.
    return SumForLength(style, width);
}

// The mirror of GetSizeForWidth: here a multi-line vertical bar is measured directly, and a
// multi-line horizontal or floating one is searched by width.
TSize TqbToolbarLayout::GetSizeForHeight(TqbBarDockingStyle style, int height) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    if (links == nullptr) {
        return TSize(DefaultButtonWidth(), DefaultButtonHeight());
    }
    const bool vertical = IsVertical(style);
    if (MultiLine) {
        RecentCountKeeper keep(links);
        SetCount(links, -1);
        if (!vertical) {
            return ShrinkToReach(GetSizeForWidth(style, GetMaxWidth(style)), true, height,
                                 [&](int w) { return GetSizeForWidth(style, w); });
        }
        TSize size(GetMinWidth(style), GetMinHeight(style));
        GetMultiLineBarSize(style, height, size);
        return size;
    }
    if (!vertical) {
        RecentCountKeeper keep(links);
        SetCount(links, -1);
        return TSize(GetMaxWidth(style), GetMinHeight(style));
    }
    return SumForLength(style, height);
}

// A single-line bar laid along its own axis: as many items as fit in
// `length`, the most recently used ones of a personalised bar.
TSize TqbToolbarLayout::SumForLength(TqbBarDockingStyle style, int length) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const bool vertical = IsVertical(style);
    const int minAlong = vertical ? GetMinHeight(style) : GetMinWidth(style);
    const int minAcross = vertical ? GetMinWidth(style) : GetMinHeight(style);
    const int mdiAlong = vertical ? GetMDIHeight() : GetMDIWidth();
    const int mdiAcross = MDIButtonsOnBar ? (vertical ? MDIButtonWidth : MDIButtonHeight) : 0;
    auto result = [vertical](int along, int across) {
        return vertical ? TSize(across, along) : TSize(along, across);
    };
    // What is left for the items. With a length of 200, MDI buttons of 50 and a mark of 11, the
    // items get 139; the mark and the buttons are added back to the sum at the end.
    int wanted = std::max(length, minAlong) - mdiAlong;
    SetCount(links, -1);
    if (links->GetCanVisibleItemCount() == 0) {
        // With nothing to show the minimum size is enough, as it already allows for the MDI
        // buttons.
        return result(minAlong, minAcross);
    }
    const bool mark = HasMark();
    if (mark) {
        wanted -= MarkSize;
    }
    TSize sum;
    TqbBarManager* manager = FWindow->GetBarManager();
    const bool designing = manager != nullptr && manager->GetIsDesigning();
    // Without personalisation, or while designing, the limit stays lifted and the sum simply ends
    // at the last item that fits.
    if (!links->CanUseRecentItems() || designing) {
        sum = SumItems(vertical, wanted);
    } else {
        const int canVisible = links->GetCanVisibleItemCount();
        bool allFit = true;
        ItemSizes sizes;
        // Raises the count until the items no longer fit. If 5 fit and 6 don't, the count goes
        // back to 5 and `sum` still holds the size for 5, because it is updated only after a
        // complete sum.
        for (int n = 1; n <= canVisible; ++n) {
            // The first count refreshes the lists from the links; the ones
            // after find them as the sums (which change nothing) left them.
            if (n == 1) {
                SetCount(links, n);
            } else {
                links->TryRecentItemCount(n);
            }
            const TSize tried = SumItems(vertical, wanted, &sizes);
            if (!FSummedAll) {
                SetCount(links, std::max(1, n - 1));
                allFit = false;
                break;
            }
            sum = tried;
        }
        if (allFit) {
            // When everything fits, the limit is lifted rather than left at the present number of
            // items.
            SetCount(links, -1);
        }
    }
    int along = vertical ? sum.cy : sum.cx;
    const int across = vertical ? sum.cx : sum.cy;
    if (mark) {
        along += MarkSize;
    }
    along = std::max(along, minAlong) + mdiAlong;
    // The bar must be thick enough for the MDI buttons even if all its items are thinner.
    return result(along, std::max(across, mdiAcross));
}

// The largest width (or height) of the can-visible items; the default
// button's when there is none.
static int LargestItem(TqbBarItemLinks* links, bool widths, int defaultSize) {
    int largest = 0;
    // Tells a bar without controls, which gets the default size, from one whose controls measure
    // 0. Can-visible items are used so that those held back by the recent count are allowed for
    // too.
    bool any = false;
    for (int i = 0; links != nullptr && i < links->GetCanVisibleItemCount(); ++i) {
        if (TqbBarItemControl* control = links->GetCanVisibleItem(i)->GetControl()) {
            largest =
                std::max(largest, widths ? control->GetRealWidth() : control->GetRealHeight());
            any = true;
        }
    }
    return any ? largest : defaultSize;
}

// The narrowest client width. Across a vertical bar, or when rows can break, it is the widest
// item. Along a single-line bar it is the first item alone, as the others can be dropped.
int TqbToolbarLayout::GetMinWidth(TqbBarDockingStyle style) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const bool vertical = IsVertical(style);
    int width;
    if (vertical || MultiLine) {
        width = LargestItem(links, true, DefaultButtonWidth());
        if (MDIButtonsOnBar) {
            // The larger of the two is enough, since the buttons need not share a row with the
            // widest item. On the single-line branch they do share the row, so their width is
            // added instead.
            width = std::max(width, vertical ? MDIButtonWidth : GetMDIWidth());
        }
    } else {
        width = DefaultButtonWidth();
        if (links != nullptr) {
            RecentCountKeeper keep(links);
            // A count of 1 makes the first visible item the one that a personalised bar would keep
            // when it is shortest.
            SetCount(links, 1);
            if (links->GetVisibleItemCount() > 0) {
                if (TqbBarItemControl* control = links->GetVisibleItem(0)->GetControl()) {
                    width = control->GetRealWidth();
                }
            }
        }
        width += GetMDIWidth();
    }
    // The mark takes width only on a bar docked at the top or bottom; on a vertical bar it takes
    // height, which GetMinHeight adds.
    if ((style == dsTop || style == dsBottom) && HasMark()) {
        width += MarkSize;
    }
    return width;
}

// The mirror of GetMinWidth: the tallest item where the height runs across the bar or rows can
// break, and the first item with the MDI buttons along a single-line vertical bar.
int TqbToolbarLayout::GetMinHeight(TqbBarDockingStyle style) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const bool vertical = IsVertical(style);
    int height;
    if (!vertical || MultiLine) {
        height = LargestItem(links, false, DefaultButtonHeight());
        if (MDIButtonsOnBar) {
            height = std::max(height, vertical ? GetMDIHeight() : MDIButtonHeight);
        }
    } else {
        height = DefaultButtonHeight();
        if (links != nullptr) {
            RecentCountKeeper keep(links);
            SetCount(links, 1);
            if (links->GetVisibleItemCount() > 0) {
                if (TqbBarItemControl* control = links->GetVisibleItem(0)->GetControl()) {
                    height = control->GetRealHeight();
                }
            }
        }
        height += GetMDIHeight();
    }
    if (vertical && HasMark()) {
        height += MarkSize;
    }
    return height;
}

// The width with all items in one row, or the widest item for a single-line vertical bar. Raised
// to GetMinWidth at the end, so the maximum can't fall below the minimum.
int TqbToolbarLayout::GetMaxWidth(TqbBarDockingStyle style) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const bool vertical = IsVertical(style);
    int width = 0;
    if (!vertical || MultiLine) {
        if (links != nullptr) {
            RecentCountKeeper keep(links);
            SetCount(links, -1);
            // Stands for no limit. Half of INT_MAX leaves room for SumItems to add the next item
            // to the running length without overflowing.
            width = SumItems(false, INT_MAX / 2).cx;
        }
        width += GetMDIWidth();
        if ((style == dsTop || style == dsBottom) && HasMark()) {
            width += MarkSize;
        }
    } else {
        width = LargestItem(links, true, DefaultButtonWidth());
        if (MDIButtonsOnBar) {
            width = std::max(width, MDIButtonWidth);
        }
    }
    return std::max(width, GetMinWidth(style));
}

// The height with all items in one column, or the tallest item for a single-line horizontal bar,
// and not less than GetMinHeight.
int TqbToolbarLayout::GetMaxHeight(TqbBarDockingStyle style) {
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const bool vertical = IsVertical(style);
    int height = 0;
    if (vertical || MultiLine) {
        if (links != nullptr) {
            RecentCountKeeper keep(links);
            SetCount(links, -1);
            height = SumItems(true, INT_MAX / 2).cy;
        }
        height += GetMDIHeight();
        if (vertical && HasMark()) {
            height += MarkSize;
        }
    } else {
        height = LargestItem(links, false, DefaultButtonHeight());
        if (MDIButtonsOnBar) {
            height = std::max(height, MDIButtonHeight);
        }
    }
    return std::max(height, GetMinHeight(style));
}

TSize TqbToolbarLayout::GetTrackSize(TqbBarDockingStyle style, int floatClientWidth,
                                     TSize floatingNC, TSize dockedNC, TSize dockClient,
                                     bool wholeRow) {
    // Turns the client size for the given docking style into a window size by adding the matching
    // non-client size. A bar that has the whole row takes the dock's full length whatever its
    // items need: with a dock 800 wide and 10 of border, 790 is offered to the items and the
    // window is still 800.
    TqbBarItemLinks* links = FWindow->GetItemLinks();
    const int recentCount = links != nullptr ? links->GetRecentItemCount() : -1;
    TSize size;
    if (style == dsNone) {
        size = GetSizeForWidth(dsNone, floatClientWidth);
        size.cx += floatingNC.cx;
        size.cy += floatingNC.cy;
    } else if (IsVertical(style)) {
        const int wanted = wholeRow ? dockClient.cy - dockedNC.cy : GetMaxHeight(style);
        size = GetSizeForHeight(style, wanted);
        size.cx += dockedNC.cx;
        size.cy = wholeRow ? dockClient.cy : size.cy + dockedNC.cy;
    } else {
        const int wanted = wholeRow ? dockClient.cx - dockedNC.cx : GetMaxWidth(style);
        size = GetSizeForWidth(style, wanted);
        size.cy += dockedNC.cy;
        size.cx = wholeRow ? dockClient.cx : size.cx + dockedNC.cx;
    }
    // The measuring leaves the bar showing what it showed before.
    if (links != nullptr) {
        // Restored by hand, not by a RecentCountKeeper, because the placement below must already
        // see the old count; a keeper would act only after it.
        SetCount(links, recentCount);
    }
    CalcControlsPositions();
    return size;
}

// ---------------------------------------------------------------------------
// Mark and MDI buttons

TRect TqbToolbarLayout::DockedMarkRect(TqbBarManagerStyle managerStyle) const {
    // The mark fills the far end of the bar, the bottom of a vertical one and the right of a
    // horizontal one. In the standard style it is 9 pixels across, at the right or top edge; in
    // the others it spans the bar's whole thickness.
    const int width = FWindow->GetClientWidth();
    const int height = FWindow->GetClientHeight();
    const bool standard = managerStyle == bmsStandard;
    if (IsVertical(FWindow->GetDockingStyle())) {
        return TRect(standard ? width - 9 : 0, height - MarkSize, width, height);
    }
    return TRect(width - MarkSize, 0, width, standard ? 9 : height);
}

TRect TqbToolbarLayout::RectMDI(MDIButton button) {
    const TqbBarDockingStyle style = FWindow->GetDockingStyle();
    const bool vertical = IsVertical(style);
    const int clientWidth = FWindow->GetClientWidth();
    const int clientHeight = FWindow->GetClientHeight();
    // The buttons end where the mark of a docked bar begins.
    const int length =
        (vertical ? clientHeight : clientWidth) - (style != dsNone && HasMark() ? MarkSize : 0);
    const int thicknessAcross = vertical ? clientWidth : clientHeight;
    const int buttonAlong = vertical ? MDIButtonHeight : MDIButtonWidth;
    const int buttonAcross = vertical ? MDIButtonWidth : MDIButtonHeight;

    int across = (thicknessAcross - buttonAcross) / 2;
    if (MultiLine && !FPlaced.empty()) {
        // The band of the last row: flush with the far edge when no item of
        // that row reaches into the buttons' band, else centred on the row.
        size_t first = FPlaced.size() - 1;
        // Walks back to the item that opened the last row. The first row may carry no NewRow mark,
        // so the walk also stops at index 0.
        while (first > 0 && !(FPlaced[first].link->GetControl() != nullptr &&
                              FPlaced[first].link->GetControl()->NewRow)) {
            --first;
        }
        const int rowThickness = FPlaced.back().thickness;
        int rowFar = 0;
        for (size_t i = first; i < FPlaced.size(); ++i) {
            const TRect r = FPlaced[i].link->GetItemRect();
            // Distances across a vertical bar run from its right edge, as its columns do.
            rowFar = std::max(rowFar, vertical ? clientWidth - r.Left : r.Bottom);
        }
        const int bandNear = thicknessAcross - buttonAcross;
        // With a client height of 60 and buttons 14 high the far band starts at 46. A last row
        // that ends at 44 leaves it free, so the buttons go to 46. One 24 thick that ends at 58
        // doesn't, so they are centred on it at 34 + 5 = 39.
        if (rowFar <= bandNear) {
            across = bandNear;
        } else {
            const int rowStart = rowFar - rowThickness;
            across = rowStart + (rowThickness - buttonAcross) / 2;
        }
    }
    int along;
    if (RealMDIButtons) {
        // The enumerator's value is the button's position in the strip, so the order of MDIButton
        // decides the order on the bar. Without real buttons there is a single place, the same for
        // each value.
        along = length - (vertical ? GetMDIHeight() : GetMDIWidth()) + button * buttonAlong;
        if (button == mdbClose) {
            along += 2;
        }
    } else {
        along = length - buttonAlong;
    }
    if (vertical) {
        // Turns the distance from the right edge back into client coordinates.
        return TRect(clientWidth - across - buttonAcross, along, clientWidth - across,
                     along + buttonAlong);
    }
    return TRect(along, across, along + buttonAlong, across + buttonAcross);
}

// ---------------------------------------------------------------------------
// The floating window

void TqbToolbarLayout::FloatingSizing(int edge, TRect& r, const TRect& current, TSize nc) {
    // The dragged edge decides which side is asked for; the other side follows from the items, and
    // the edge opposite the dragged one stays put. Dragging the left edge to a width of 210 with
    // 10 of border asks for 200. If the bar answers 180 and its right edge is at 500, the left
    // edge snaps to 310.
    switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT: {
        const TSize size = GetSizeForWidth(dsNone, r.Width() - nc.cx);
        if (edge == WMSZ_LEFT) {
            r.Left = r.Right - size.cx - nc.cx;
        } else {
            r.Right = r.Left + size.cx + nc.cx;
        }
        r.Bottom = r.Top + size.cy + nc.cy;
        break;
    }
    case WMSZ_TOP:
    case WMSZ_BOTTOM: {
        const TSize size = GetSizeForHeight(dsNone, r.Height() - nc.cy);
        if (edge == WMSZ_TOP) {
            r.Top = r.Bottom - size.cy - nc.cy;
        } else {
            r.Bottom = r.Top + size.cy + nc.cy;
        }
        r.Right = r.Left + size.cx + nc.cx;
        break;
    }
    default:
        // Floating bars are not sized by their corners.
        r = current;
        break;
    }
    // The caption stays reachable.
    if (r.Top < -15) {
        // The height is read before the top changes, so the window moves down whole instead of
        // being cut: -40 to 60 becomes -15 to 85.
        const int height = r.Height();
        r.Top = -15;
        r.Bottom = r.Top + height;
    }
}

void TqbToolbarLayout::FloatingMinMaxInfo(MINMAXINFO& info) {
    // Wide limits keep the system's own track sizes from clamping the bar; the sizes it can really
    // take come from FloatingSizing.
    info.ptMinTrackSize = POINT{10, 10};
    info.ptMaxTrackSize = POINT{30000, 30000};
    info.ptMaxSize = POINT{30000, 30000};
    info.ptMaxPosition = POINT{30000, 30000};
}

void TqbToolbarLayout::KeepOnScreen(WINDOWPOS& pos, const TRect& current, const TRect& workArea) {
    // With SWP_NOMOVE or SWP_NOSIZE set, the system ignores the matching fields of `pos`, so the
    // window's current place or size is used for the test.
    int x = (pos.flags & SWP_NOMOVE) != 0 ? current.Left : pos.x;
    int y = (pos.flags & SWP_NOMOVE) != 0 ? current.Top : pos.y;
    const int width = (pos.flags & SWP_NOSIZE) != 0 ? current.Width() : pos.cx;
    const int height = (pos.flags & SWP_NOSIZE) != 0 ? current.Height() : pos.cy;
    const int askedX = x;
    const int askedY = y;
    auto apply = [&](int newX, int newY) {
        pos.x = newX;
        pos.y = newY;
        // Without this the system would go on ignoring the position just written when the request
        // was only for a new size.
        pos.flags &= ~static_cast<UINT>(SWP_NOMOVE);
    };
    // Acts only when the window would lie wholly outside the work area; one that is partly visible
    // stays where it was asked to go. With the area starting at 0, a window 100 wide is moved from
    // -100 but not from -99.
    if (askedX + width <= workArea.Left) {
        x = workArea.Left;
        apply(x, askedY);
    }
    if (askedY + height <= workArea.Top) {
        y = workArea.Top;
        apply(askedX, y);
    }
    if (askedX >= workArea.Right) {
        // Brought back with its far edge on the border of the work area: for a right border of
        // 1920 and a width of 100, x becomes 1820.
        x = workArea.Right - width;
        apply(x, askedY);
    }
    if (askedY >= workArea.Bottom) {
        y = workArea.Bottom - height;
        apply(askedX, y);
    }
}

// Keeps the grabbed point at the same relative place when the bar changes size during a drag: 30
// of 120 pixels becomes 50 on a bar 200 wide. MulDiv rounds and uses a 64-bit product, but returns
// -1 for a zero divisor, so an empty drag size is given offset 0 instead.
TPoint qbDragPointOffset(TSize track, int dragOffsetX, int dragWidth, int dragOffsetY,
                         int dragHeight) {
    return TPoint(dragWidth != 0 ? MulDiv(track.cx, dragOffsetX, dragWidth) : 0,
                  dragHeight != 0 ? MulDiv(track.cy, dragOffsetY, dragHeight) : 0);
}
