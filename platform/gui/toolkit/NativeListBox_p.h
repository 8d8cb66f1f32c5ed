#pragma once
// Internal to platform/gui: the toolkit list under "LISTBOX". The toolkit
// lays its rows out in logical pixels; at a device scale of 2 a row of an
// odd height would take a device pixel more. This list keeps its rows at
// their heights in device pixels: it finds, paints, scrolls to and selects
// rows by that geometry, and leaves the rest to the toolkit.

#include "LayerInternal.h"

#include <QListWidget>
#include <QPoint>

#include <optional>

namespace winlayer::natives {

// An item's height in device pixels, as the class procedure sets it.
constexpr int kListHeightRole = Qt::UserRole + 3;

class DeviceRowList : public QListWidget {
public:
    explicit DeviceRowList(HWND hwnd) : hwnd_(hwnd) {}

    // A row's place in device pixels, relative to the viewport's corner
    // (above it for a row before the top row).
    QRect DeviceRowRect(int row) const;
    // The pointer's place of the input being replayed, in device pixels of
    // the viewport, which a logical point cannot tell; nullopt after it.
    void SetDevicePoint(std::optional<QPoint> point) { devicePoint_ = point; }

    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    // A page key moves the caret by the rows that fill the view, less one.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    int RowHeight(int row) const;
    int TopRow() const;
    int RowTop(int row) const;
    // The viewport's height as the window's client area shows it.
    int ViewHeight() const;
    // The device row of a logical point's y (the replayed pointer's when
    // it is that point).
    int DeviceY(const QPoint& point) const;
    // The row at a device y of the viewport, clamped to the rows when
    // `clamp`; -1 when there is none there.
    int RowAt(int y, bool clamp) const;
    // The first row of a view that ends with `row` within `height`.
    int TopEndingWith(int row, int height) const;

    HWND hwnd_;
    std::optional<QPoint> devicePoint_;
};

} // namespace winlayer::natives
