// The rows of the toolkit list under "LISTBOX" at whole device pixels (see
// NativeListBox_p.h).

#include "NativeListBox_p.h"
#include "Natives_p.h"

#include <QAbstractItemDelegate>
#include <QItemSelection>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace winlayer::natives {

namespace {

// Lays out, paints, hit-tests and scrolls a list whose row heights are whole device pixels, while
// the toolkit counts in logical ones. RowHeight and TopRow are the base: RowTop and RowAt add up
// heights from the top row, and the overrides turn the results into logical rectangles, model
// indexes or scroll bar values. The vertical bar's value is a row number whose range
// updateGeometries sets, so painting and hit-testing start from the same row. The two division
// helpers round down and up for negative numbers too, since rows above the top row have negative
// places.
int FloorDiv(int a, int b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Negates the floor of the negated value: CeilDiv(17, 2) is -FloorDiv(-17, 2) = 9, and CeilDiv(-3,
// 2) is -1. The divisor must be positive.
int CeilDiv(int a, int b) {
    return -FloorDiv(-a, b);
}

} // namespace

// At least 1 whatever the item holds, so walks that add up heights move on with each row. Without
// the role the toolkit's logical hint is scaled: 9 at scale 2 gives 18.
int DeviceRowList::RowHeight(int row) const {
    const QListWidgetItem* it = item(row);
    if (it == nullptr) {
        return 1;
    }
    const QVariant v = it->data(kListHeightRole);
    return std::max(1, v.isValid() ? v.toInt() : it->sizeHint().height() * Scale());
}

// An empty list answers 0 although it has no row 0, so callers check count() before using it as
// one.
int DeviceRowList::TopRow() const {
    return std::clamp(verticalScrollBar()->value(), 0, std::max(0, count() - 1));
}

// At most one of the loops runs. With rows of 17 and top row 3, row 5 lies at 34 and row 1 at -34.
int DeviceRowList::RowTop(int row) const {
    const int top = TopRow();
    int y = 0;
    for (int r = top; r < row; ++r) {
        y += RowHeight(r);
    }
    for (int r = row; r < top; ++r) {
        y -= RowHeight(r);
    }
    return y;
}

QRect DeviceRowList::DeviceRowRect(int row) const {
    return QRect(0, RowTop(row), viewport()->width() * Scale(), RowHeight(row));
}

int DeviceRowList::ViewHeight() const {
    const int s = Scale();
    int height = viewport()->height() * s;
    if (const WindowRecord* w = Find(hwnd_)) {
        const QScrollBar* bar = horizontalScrollBar();
        // A visible horizontal bar takes its device height off the client area before the smaller
        // of the two heights is used.
        const int below = bar != nullptr && bar->isVisible() ? bar->height() * s : 0;
        height = std::min(height, ClientHeight(*w) - below);
    }
    return std::max(0, height);
}

int DeviceRowList::DeviceY(const QPoint& point) const {
    // The replay's logical point is the device point divided by the scale.
    const int s = Scale();
    // The exact y counts only if it divides to this very point. Device y 7 at scale 2 is replayed
    // as 3, and 3 * 2 would give 6, which may belong to the row above.
    if (devicePoint_ && devicePoint_->y() / s == point.y()) {
        return devicePoint_->y();
    }
    return point.y() * s;
}

int DeviceRowList::RowAt(int y, bool clamp) const {
    const int rows = count();
    if (rows == 0) {
        return -1;
    }
    int row = TopRow();
    int top = 0;
    // Above the top row the walk goes upward, with top as the upper edge of row. If y is still
    // above row 0 at the end, clamp decides between 0 and -1.
    if (y < 0) {
        while (row > 0 && y < top) {
            top -= RowHeight(--row);
        }
        return y >= top || clamp ? row : -1;
    }
    for (; row < rows; ++row) {
        const int h = RowHeight(row);
        if (y < top + h) {
            return row;
        }
        top += h;
    }
    return clamp ? rows - 1 : -1;
}

// The row itself counts even when it is taller than height, so the result is never past row. For
// row 9 with rows of 17 in 60, three take 51 and a fourth would need 68, so the answer is 7.
int DeviceRowList::TopEndingWith(int row, int height) const {
    int first = row;
    int used = RowHeight(row);
    while (first > 0 && used + RowHeight(first - 1) <= height) {
        used += RowHeight(--first);
    }
    return first;
}

QRect DeviceRowList::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= count()) {
        return QRect();
    }
    // Whole logical pixels around the row: what to repaint or scroll to.
    const int s = Scale();
    const int top = RowTop(index.row());
    // Rounded outward so that no half pixel is missed. A row of 17 at device 17 spans 8.5 to 17 at
    // scale 2 and gives y 8 and height 9.
    const int y = FloorDiv(top, s);
    const int bottom = CeilDiv(top + RowHeight(index.row()), s);
    const int width =
        std::max(viewport()->width(), viewport()->width() + horizontalScrollBar()->maximum());
    return QRect(-horizontalOffset(), y, width, bottom - y);
}

QModelIndex DeviceRowList::indexAt(const QPoint& point) const {
    if (point.x() < 0 || point.x() >= viewport()->width()) {
        return QModelIndex();
    }
    const int row = RowAt(DeviceY(point), false);
    return row >= 0 ? model()->index(row, 0) : QModelIndex();
}

void DeviceRowList::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.row() >= count()) {
        return;
    }
    const int row = index.row();
    const int view = ViewHeight();
    int top = TopRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = TopEndingWith(row, view);
        break;
    case PositionAtCenter:
        // The row is made to end half its height below the middle: in a view of 100 a row of 20
        // ends at 60 at most, so it fills about 40 to 60.
        top = TopEndingWith(row, (view + RowHeight(row)) / 2);
        break;
    case EnsureVisible:
        if (row < top) {
            top = row;
        } else if (RowTop(row) + RowHeight(row) > view) {
            top = TopEndingWith(row, view);
        }
        break;
    }
    verticalScrollBar()->setValue(top);
}

void DeviceRowList::updateGeometries() {
    // The toolkit's version goes first because it sets the bar by its own geometry, which the
    // values below replace.
    QListWidget::updateGeometries();
    if (verticalScrollMode() != ScrollPerItem) {
        return;
    }
    // The top row goes as far as leaves the last rows filling the view.
    const int rows = count();
    const int view = ViewHeight();
    int fitting = 0;
    int used = 0;
    for (int row = rows - 1; row >= 0 && used + RowHeight(row) <= view; --row) {
        used += RowHeight(row);
        ++fitting;
    }
    QScrollBar* bar = verticalScrollBar();
    // Ten rows of 17 in a view of 60 have three fitting, so the top row runs from 0 to 7. Counting
    // at least one lets a last row taller than the view still become the top row.
    bar->setRange(0, std::max(0, rows - std::max(1, fitting)));
    bar->setPageStep(std::max(1, fitting));
}

void DeviceRowList::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect r = rect.normalized();
    const int rows = count();
    const int top = DeviceY(r.topLeft());
    const int bottom = DeviceY(r.bottomLeft());
    // Rows the rectangle meets; none above the first or below the last.
    QItemSelection selection;
    if (rows > 0 && r.right() >= 0 && r.left() < viewport()->width()) {
        const int firstTop = RowTop(0);
        const int lastBottom = RowTop(rows - 1) + RowHeight(rows - 1);
        if (bottom >= firstTop && top < lastBottom) {
            // firstTop is negative once the list is scrolled. Both ends are pulled inside the
            // rows, so a rectangle reaching past them selects up to the first or last row.
            const int first = RowAt(std::max(top, firstTop), true);
            const int last = RowAt(std::min(bottom, lastBottom - 1), true);
            selection.select(model()->index(first, 0), model()->index(last, 0));
        }
    }
    // An empty selection is passed on too, so a command that clears the old selection does so when
    // the rectangle misses the rows.
    selectionModel()->select(selection, command);
}

QModelIndex DeviceRowList::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if ((action != MovePageDown && action != MovePageUp) || count() == 0) {
        return QListWidget::moveCursor(action, modifiers);
    }
    const int rows = count();
    const int view = ViewHeight();
    const int step = action == MovePageDown ? 1 : -1;
    const int current = std::clamp(currentRow(), 0, rows - 1);
    int target = current;
    int used = RowHeight(current);
    // Rows are added while they fit together with the current one: from row 2, with rows of 17 in
    // a view of 60, Page Down reaches row 4.
    for (int r = current + step; r >= 0 && r < rows && used + RowHeight(r) <= view; r += step) {
        used += RowHeight(r);
        target = r;
    }
    // A row taller than the view still moves on by one.
    if (target == current) {
        target = std::clamp(current + step, 0, rows - 1);
    }
    return model()->index(target, 0);
}

void DeviceRowList::paintEvent(QPaintEvent*) {
    // Each row at its device place, painted in logical units moved by the
    // half pixel a device row may lie off them. The style clips a row to
    // whole logical pixels, so a row of an odd height paints a device row
    // into the next; each row first covers that with the list's colour, as
    // the space after the last row does.
    QPainter painter(viewport());
    const int s = Scale();
    QStyleOptionViewItem base;
    initViewItemOption(&base);
    const bool focus = hasFocus() || viewport()->hasFocus();
    const QModelIndex current = currentIndex();
    const int bottom = viewport()->height() * s;
    const int width =
        std::max(viewport()->width(), viewport()->width() + horizontalScrollBar()->maximum());
    QAbstractItemDelegate* delegate = itemDelegate();
    int y = 0;
    for (int row = TopRow(); row < count() && y < bottom; ++row) {
        const int h = RowHeight(row);
        const QModelIndex index = model()->index(row, 0);
        QStyleOptionViewItem option = base;
        // A row of 17 at scale 2 gets a height of 9, while the next one starts at 8.5.
        option.rect = QRect(-horizontalOffset(), 0, width, CeilDiv(h, s));
        if (selectionModel()->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        painter.save();
        painter.translate(0, static_cast<double>(y) / s);
        painter.fillRect(QRectF(0, 0, viewport()->width(), static_cast<double>(h) / s),
                         viewport()->palette().brush(viewport()->backgroundRole()));
        delegate->paint(&painter, option, index);
        painter.restore();
        y += h;
    }
    if (y < bottom) {
        painter.fillRect(QRectF(0, static_cast<double>(y) / s, viewport()->width(),
                                static_cast<double>(bottom - y) / s),
                         viewport()->palette().brush(viewport()->backgroundRole()));
    }
}

} // namespace winlayer::natives
