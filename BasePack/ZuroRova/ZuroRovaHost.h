#pragma once
// What the grid model needs of its window, behind one interface. The grid
// control is its own host; without a window the headless host keeps the base
// grid's items in plain fields.
//
// What the seam translates: the model numbers rows and columns absolutely,
// hidden ones included, and keeps its own row, column and cell objects; the
// host speaks the base grid's visible coordinates (a hidden row or column has
// none), owns the counts, sizes and current cell, and serves what needs the
// window: repaint requests, row re-fitting, the in-place editor, the
// selection, text measuring and the roots where grids are found by name. The
// model converts its numbers (ColumnVisibleNumber, RowAbsoluteNumber and
// kin) before each call.
//
// Threads: the host is called on the UI thread, except while a table fill
// worker writes a hidden grid under its update lock (ZuroRova.h). Then the
// model calls only the first group below, the counts, fixed counts, sizes,
// default sizes, grid line width and current cell, and an implementation
// serves them from its own data, touching no toolkit object; every other
// member is called on the UI thread only.

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/WideString.h"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TZuroRova;

class TZuroRovaHost {
public:
    virtual ~TZuroRovaHost() = default;

    // The base grid's visible counts and sizes, and its current cell: the
    // control's own data, which a fill worker may reach.
    virtual int GetColCount() const = 0;
    virtual void SetColCount(int value) = 0;
    virtual int GetRowCount() const = 0;
    virtual void SetRowCount(int value) = 0;
    virtual int GetFixedCols() const = 0;
    virtual void SetFixedCols(int value) = 0;
    virtual int GetFixedRows() const = 0;
    virtual void SetFixedRows(int value) = 0;
    virtual int GetColWidths(int col) const = 0;
    virtual void SetColWidths(int col, int width) = 0;
    virtual int GetRowHeights(int row) const = 0;
    virtual void SetRowHeights(int row, int height) = 0;
    virtual int GetDefaultColWidth() const = 0;
    virtual int GetDefaultRowHeight() const = 0;
    // The base's default row height; rows without a height of their own follow it.
    virtual void SetDefaultRowHeight(int value) = 0;
    virtual int GetGridLineWidth() const = 0;
    // The current cell in visible coordinates; -1 when there is none.
    virtual int GetCol() const = 0;
    virtual int GetRow() const = 0;

    // Repaint requests (visible coordinates).
    virtual void Invalidate() = 0;
    virtual void InvalidateCell(int col, int row) = 0;
    virtual void InvalidateGridCell(int col, int row) = 0;
    virtual void InvalidateGridRect(const TRect& rect) = 0;
    // Re-fits a row's height; true when it changed.
    virtual bool CheckedResizeRow(int row) = 0;

    // The in-place editor.
    virtual bool EditorMode() const = 0;
    virtual void SetEditorMode(bool value) = 0;
    // Asks the editor to close; false when it stays open.
    virtual bool CloseEditor() = 0;
    virtual void CheckAlwaysShowEditor() = 0;
    virtual WideString GetEditorText() const = 0;
    virtual void SetEditorText(const WideString& text) = 0;
    // The in-place editor's lines as rich text, and loading rich text into them.
    virtual AnsiString GetEditorRTF() const = 0;
    virtual void SetEditorRTF(const AnsiString& rtf) = 0;
    // The edit control the application supplied in place of the in-place
    // editor; false when there is none.
    virtual bool HasEditControl() const = 0;
    virtual WideString GetEditControlText() const = 0;
    virtual void SetEditControlText(const WideString& text) = 0;

    // The selection.
    virtual void CheckSelection() = 0;
    virtual void SelectionAddCoord(int col, int row, int addCols, int addRows) = 0;
    virtual bool SelectionContains(int col, int row) const = 0;

    virtual bool IsVisible() const = 0;

    // Height in pixels that the text needs at the width in the font: the
    // layer's text drawing in measuring mode, breaking words when asked; an
    // ampersand is an ordinary character.
    virtual int MeasureTextHeight(const WideString& text, const TFont& font, int width,
                                  bool wordWrap) = 0;
    // Height in pixels that rich text needs at the width, the font being its
    // default character format.
    virtual int CalcRTFHeight(const AnsiString& rtf, const TFont& font, int width) = 0;
    // Height of a line of the text in the font.
    virtual int TextHeight(const TFont& font, const WideString& text) = 0;

    // The roots where grids are found by name: the parent form first, then
    // the application.
    virtual std::vector<TComponent*> SearchRoots() const = 0;
};

// The host of a grid without a window: plain fields, no editor, no current
// cell, an empty selection, not visible; the grid's owner is its parent form.
// Each repaint request is recorded for tests.
class TZuroRovaHeadlessHost : public TZuroRovaHost {
public:
    explicit TZuroRovaHeadlessHost(TZuroRova* grid);

    int GetColCount() const override { return colCount_; }
    void SetColCount(int value) override;
    int GetRowCount() const override { return rowCount_; }
    void SetRowCount(int value) override;
    int GetFixedCols() const override { return fixedCols_; }
    void SetFixedCols(int value) override { fixedCols_ = value; }
    int GetFixedRows() const override { return fixedRows_; }
    void SetFixedRows(int value) override { fixedRows_ = value; }
    int GetColWidths(int col) const override;
    void SetColWidths(int col, int width) override;
    int GetRowHeights(int row) const override;
    void SetRowHeights(int row, int height) override;
    int GetDefaultColWidth() const override { return 64; }
    int GetDefaultRowHeight() const override { return defaultRowHeight_; }
    void SetDefaultRowHeight(int value) override { defaultRowHeight_ = value; }
    int GetGridLineWidth() const override { return 1; }
    int GetCol() const override { return -1; }
    int GetRow() const override { return -1; }

    void Invalidate() override;
    void InvalidateCell(int col, int row) override;
    void InvalidateGridCell(int col, int row) override;
    void InvalidateGridRect(const TRect& rect) override;
    bool CheckedResizeRow(int row) override;

    bool EditorMode() const override { return false; }
    void SetEditorMode(bool) override {}
    bool CloseEditor() override { return true; }
    void CheckAlwaysShowEditor() override {}
    WideString GetEditorText() const override { return WideString(); }
    void SetEditorText(const WideString&) override {}
    AnsiString GetEditorRTF() const override { return AnsiString(); }
    void SetEditorRTF(const AnsiString&) override {}
    bool HasEditControl() const override { return false; }
    WideString GetEditControlText() const override { return WideString(); }
    void SetEditControlText(const WideString&) override {}

    void CheckSelection() override {}
    void SelectionAddCoord(int, int, int, int) override {}
    bool SelectionContains(int, int) const override { return false; }

    bool IsVisible() const override { return false; }

    // Measured with the layer's text drawing on a memory bitmap's canvas;
    // rich text by its plain text.
    int MeasureTextHeight(const WideString& text, const TFont& font, int width,
                          bool wordWrap) override;
    int CalcRTFHeight(const AnsiString& rtf, const TFont& font, int width) override;
    int TextHeight(const TFont& font, const WideString& text) override;

    std::vector<TComponent*> SearchRoots() const override;
    // A root searched after the owner, standing in for the application.
    void SetApplicationRoot(TComponent* root) { application_ = root; }

    // Repaint requests since the last call; the second counts only those of
    // the whole grid.
    int TakeRepaintCount() { return repaints_.exchange(0); }
    int TakeGridRepaintCount() { return gridRepaints_.exchange(0); }
    // Rows asked to be re-fitted since the last call (visible numbers), kept
    // only while recording is on, so that long runs do not pile them up.
    void SetRecordResizedRows(bool value) { recordResized_ = value; }
    std::vector<int> TakeResizedRows() { return std::exchange(resized_, {}); }

private:
    TZuroRova* grid_;
    TComponent* application_ = nullptr;
    int colCount_ = 5;
    int rowCount_ = 5;
    int fixedCols_ = 1;
    int fixedRows_ = 1;
    std::vector<int> colWidths_;
    std::vector<int> rowHeights_;
    int defaultRowHeight_ = 17;
    std::atomic<int> repaints_{0};
    std::atomic<int> gridRepaints_{0};
    std::vector<int> resized_;
    bool recordResized_ = false;
    std::unique_ptr<TBitmap> measure_;
    TCanvas* MeasureCanvas(const TFont& font);
};
