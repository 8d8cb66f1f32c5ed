#pragma once
// What the grid model needs of its window, behind one interface. The grid
// control is its own host (ZuroRova.h); a test or a benchmark may put the
// headless host below, or a recording one, in its place.
//
// What the seam translates: the model numbers rows and columns absolutely,
// hidden ones included, and keeps its own row, column and cell objects; the
// base grid (TCustomGrid) keeps the visible counts, sizes and the current
// cell for every host; the host speaks visible coordinates (a hidden row or
// column has none) and serves what needs the window: repaint requests, row
// re-fitting, the in-place editor, the selection, text measuring and the
// roots where grids are found by name. The model converts its numbers
// (ColumnVisibleNumber, RowAbsoluteNumber and kin) before each call.
//
// Threads: every member is called on the UI thread only. A table fill worker
// writing a hidden grid under its update lock (ZuroRova.h) reaches the base
// grid's window-free state and never the host.

#include "platform/gui/Graphics.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/WideString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

struct TFloatTextForm;
#include <utility>
#include <vector>

class TZuroRova;

class TZuroRovaHost {
public:
    virtual ~TZuroRovaHost() = default;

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
    // Height in pixels that MeasureTextHeight gives every text of length
    // characters drawn from chars (all within U+0020..U+00FF) at the width;
    // -1 where such a text might break, or only measuring the text itself
    // can tell. A host that measures in its own way overrides both.
    virtual int PlainLineHeight(const TFont& font, std::u16string_view chars, int length, int width,
                                bool wordWrap) {
        (void)font;
        (void)chars;
        (void)length;
        (void)width;
        (void)wordWrap;
        return -1;
    }
    // Height in pixels that MeasureTextHeight gives the text, when the host
    // knows it without laying the text out (a line that fits, a text of a
    // shape measured before); -1 otherwise.
    virtual int KnownTextHeight(std::u16string_view text, const TFont& font, int width,
                                bool wordWrap) {
        (void)text;
        (void)font;
        (void)width;
        (void)wordWrap;
        return -1;
    }
    // Height in pixels that MeasureTextHeight gives the text of every real
    // of the form written with the decimal separator (FloatFormPattern),
    // when the host knows it without the real's digits; -1 where the digits
    // could matter or only measuring can tell.
    virtual int RealTextHeight(const TFloatTextForm& form, char decimalSeparator, const TFont& font,
                               int width, bool wordWrap) {
        (void)form;
        (void)decimalSeparator;
        (void)font;
        (void)width;
        (void)wordWrap;
        return -1;
    }
    // Height in pixels that rich text needs at the width, the font being its
    // default character format.
    virtual int CalcRTFHeight(const AnsiString& rtf, const TFont& font, int width) = 0;
    // Height of a line of the text in the font.
    virtual int TextHeight(const TFont& font, const WideString& text) = 0;

    // The roots where grids are found by name: the parent form first, then
    // the application.
    virtual std::vector<TComponent*> SearchRoots() const = 0;
};

// The host of a grid that is never shown: no editor, an empty selection, not
// visible; the grid's owner is its parent form.
// Each repaint request is recorded for tests.
class TZuroRovaHeadlessHost : public TZuroRovaHost {
public:
    explicit TZuroRovaHeadlessHost(TZuroRova* grid);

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
    int PlainLineHeight(const TFont& font, std::u16string_view chars, int length, int width,
                        bool wordWrap) override;
    int KnownTextHeight(std::u16string_view text, const TFont& font, int width,
                        bool wordWrap) override;
    int RealTextHeight(const TFloatTextForm& form, char decimalSeparator, const TFont& font,
                       int width, bool wordWrap) override;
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
    std::atomic<int> repaints_{0};
    std::atomic<int> gridRepaints_{0};
    std::vector<int> resized_;
    bool recordResized_ = false;
    std::unique_ptr<TBitmap> measure_;
    TCanvas* MeasureCanvas(const TFont& font);
    // The fast road of measuring (ZuroRovaSpeed.cpp): a text of one line
    // that fits its width is one line high, so a font's line height and
    // the widths of its characters up to U+00FF are measured once.
    // A shape key's hash, cheap for keys of a few dozen units. The
    // library's own hash of a string is taken for a slow one, so that its
    // tables of a few shapes compare every key in turn at each look-up.
    // The longest text measured by its shape.
    static constexpr std::size_t kLongestShape = 64;
    struct TShapeHash {
        std::size_t operator()(const std::u16string& key) const noexcept {
            uint64_t h = 14695981039346656037ull;
            for (const char16_t c : key) {
                h = (h ^ c) * 1099511628211ull;
            }
            return static_cast<std::size_t>(h ^ (h >> 29));
        }
    };
    struct TLineMetrics {
        int lineHeight = 0;
        int widths[0xE0] = {}; // advances of U+0020 .. U+00FF
        // The widest of the characters last asked about (the same few at
        // every plain number), or -1 when one of them has no width here.
        std::u16string widestOf;
        long widest = 0;
        // Whether every advance of U+0021 .. U+00FF is a whole number of
        // pixels, so that equal widths above are equal advances; the first
        // character of each advance stands for the others (shape keys).
        bool wholeAdvances = false;
        char16_t sameAdvance[0xE0] = {};
        // Heights of word-wrapped texts by shape: the width and the text with
        // each character replaced by the one standing for its advance.
        std::unordered_map<std::u16string, int, TShapeHash> wrappedHeights;
        // The shapes last found there, by their hash: the texts of a column
        // of numbers come in a few shapes, asked for again and again.
        struct TRecentShape {
            uint64_t hash = 0;
            std::size_t length = 0; // 0: none yet
            int height = 0;
            char16_t key[kLongestShape + 2] = {};
        };
        TRecentShape recentShapes[32];
        // Whether the digits 0 to 9 all advance alike, so that the texts of
        // the reals of one form take one height.
        bool digitsAlike = false;
        // Heights of reals' texts by form, width and separator (packed into
        // a key that is never 0); 0 marks a free slot.
        struct TRealHeight {
            uint64_t key = 0;
            int height = 0;
        };
        TRealHeight realHeights[64];
    };
    std::unordered_map<std::string, std::unique_ptr<TLineMetrics>> lineMetrics_;
    TLineMetrics& LineMetricsOf(const TFont& font);
    std::string fontKeyScratch_;
    std::string lastFontKey_;
    uint64_t lastStamp_ = 0; // of the font last measured, whose key is lastFontKey_
    TLineMetrics* lastMetrics_ = nullptr;
    // As the public KnownTextHeight; where the answer is -1 only because
    // the text's shape was never measured, *unknownShape is the font's
    // metrics that keep it and shapeKey_ its key, else null (spaces,
    // controls, wider characters: only the layer's text drawing can tell).
    int KnownTextHeight(std::u16string_view text, const TFont& font, int width, bool wordWrap,
                        TLineMetrics** unknownShape);
    std::u16string shapeKey_;
};
