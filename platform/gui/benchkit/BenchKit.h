#pragma once
// The window layer's bench kit: the work the benchmarks ask of the layer,
// done the plain way straight on the toolkit, so that a benchmark prints the
// layer's time as a ratio to a yardstick measured in the same run on the
// same machine. Benchmark programs link it (target gui_benchkit); no
// production target does. Everything here runs on the UI thread after
// EnsureGuiToolkit, as the layer's own calls do.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace benchkit {

// One trace: `count` points at x[i], y[i], drawn solid or dashed.
struct Trace {
    const double* x = nullptr;
    const double* y = nullptr;
    std::size_t count = 0;
    bool dashed = false;
};

// The data range that fills the image: xMin on the left edge, yMax on top.
struct Extent {
    double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
};

// Paints traces into its own image as a plain painter would: the image
// cleared to white, each point mapped linearly from the extent onto the
// image, the points of each pixel column reduced to the lowest and the
// highest (in the order they came), and one polyline per trace with a
// one-pixel pen, solid or in the toolkit's dash styles in turn, no
// antialiasing.
// Points that are not finite are left out.
class TracePainter {
public:
    TracePainter(int width, int height);
    ~TracePainter();
    TracePainter(const TracePainter&) = delete;
    TracePainter& operator=(const TracePainter&) = delete;

    void Paint(const std::vector<Trace>& traces, const Extent& extent);
    // Pixels that are not white after the last paint.
    long InkedPixels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The limit of any painter of a dense trace: the image cleared to white,
// each point mapped as TracePainter maps it, the rows of each pixel column
// reduced to the lowest and the highest, and one vertical line per column
// between them (a one-pixel black pen, no antialiasing). Nothing joins the
// columns: a trace of many points per column needs no joins. Points that are
// not finite are left out.
class ColumnSpanPainter {
public:
    ColumnSpanPainter(int width, int height);
    ~ColumnSpanPainter();
    ColumnSpanPainter(const ColumnSpanPainter&) = delete;
    ColumnSpanPainter& operator=(const ColumnSpanPainter&) = delete;

    void Paint(const std::vector<Trace>& traces, const Extent& extent);
    // Pixels that are not white after the last paint.
    long InkedPixels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A colour map painted the plain way: every pixel of a width x height image
// given its colour one by one (setPixel), the colour worked out from the
// pixel's position (a ramp of red across and blue down), and the image then
// drawn onto a target image of the same size, as a map is drawn onto its
// canvas.
class PerPixelMapPainter {
public:
    PerPixelMapPainter(int width, int height);
    ~PerPixelMapPainter();
    PerPixelMapPainter(const PerPixelMapPainter&) = delete;
    PerPixelMapPainter& operator=(const PerPixelMapPainter&) = delete;

    void Paint();
    // Pixels of the target that are not white after the last paint.
    long ColouredPixels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One four-cornered face of a surface, in image coordinates, and its fill
// colour as 0xRRGGBB.
struct Quad {
    double x[4] = {};
    double y[4] = {};
    unsigned rgb = 0;
};

// Faces painted the plain way: the image cleared to white, then each face in
// the order given (back to front) filled with its colour and outlined with a
// one-pixel black pen, no antialiasing.
class QuadPainter {
public:
    QuadPainter(int width, int height);
    ~QuadPainter();
    QuadPainter(const QuadPainter&) = delete;
    QuadPainter& operator=(const QuadPainter&) = delete;

    void Paint(const std::vector<Quad>& quads);
    // Pixels that are not white after the last paint.
    long InkedPixels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A dialog-sized top-level widget of 100 toolkit controls (single-line
// edits, buttons, check boxes, list boxes, multi-line edits in turn) in a
// 10 x 10 grid of 78 x 26 cells: built, shown, painted and destroyed, with
// the events of each step processed. Returns the controls it made.
int FormOf100ControlsBuiltShownPaintedDestroyed();

// A shown single-line edit that counts its changes.
class TypingTarget {
public:
    TypingTarget();
    ~TypingTarget();
    TypingTarget(const TypingTarget&) = delete;
    TypingTarget& operator=(const TypingTarget&) = delete;

    // Posts the key press and release of "a" to the edit and processes
    // events until its text changed; false when it never did.
    bool TypeCharacter();
    // Empties the edit, so that a line that keeps growing does not measure
    // the widget's layout.
    void Clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// One line of a styled page: its character and paragraph formats.
struct StyledLine {
    std::string text;
    bool bold = false, italic = false, underline = false;
    int extraPoints = 0; // added to the default font size
    bool centred = false;
    int firstIndent = 0; // pixels
};

// A shown 640 x 480 rich text edit, filled as a page of styled lines: for
// every line the character and block formats are set, then the line is
// added at the end.
class RichTextPage {
public:
    RichTextPage();
    ~RichTextPage();
    RichTextPage(const RichTextPage&) = delete;
    RichTextPage& operator=(const RichTextPage&) = delete;

    // Replaces the text by `lines`.
    void Fill(const std::vector<StyledLine>& lines);
    // The lines the edit holds.
    int Lines() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Posts `count` events to one receiver and processes them; returns how many
// arrived.
long PostedEventsDispatched(long count);

// Paints a width x height image as a grid of cols x rows cells alternating
// two colours, each labelled with its number in Arial of 13 pixels: at the
// cell's top left, or centred vertically in the cell.
class CellGridPainter {
public:
    CellGridPainter(int width, int height, int cols, int rows);
    ~CellGridPainter();
    CellGridPainter(const CellGridPainter&) = delete;
    CellGridPainter& operator=(const CellGridPainter&) = delete;

    void Paint(bool centred);
    // Pixels that are neither of the two cell colours after the last paint.
    long LabelPixels() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The height of `text` in Arial of 13 pixels wrapped at word breaks into
// `width` pixels.
int WrappedTextHeight(const char* text, int width);

// HTML text laid out and painted the toolkit's way: a text document given
// the HTML, laid out at a text width, and its contents painted into an
// image of that width (white first), in Arial of 11 pixels.
class HtmlDocumentPainter {
public:
    explicit HtmlDocumentPainter(int width);
    ~HtmlDocumentPainter();
    HtmlDocumentPainter(const HtmlDocumentPainter&) = delete;
    HtmlDocumentPainter& operator=(const HtmlDocumentPainter&) = delete;

    // setHtml, setTextWidth and drawContents of the whole document.
    void Paint(const std::string& html);
    // The laid-out document's height after the last paint.
    int Height() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A shown tree view of `rows` x `cols` cells of HTML text, `width` x `height`
// pixels, its header hidden and its rows uniform, whose item delegate paints
// each cell through a text document (setHtml, then drawContents clipped to
// the cell). `cell(row, col)` gives the cells' texts once, at construction.
class HtmlTreeViewPeer {
public:
    HtmlTreeViewPeer(int width, int height, int rows, int cols, int columnWidth,
                     std::string (*cell)(int row, int col));
    ~HtmlTreeViewPeer();
    HtmlTreeViewPeer(const HtmlTreeViewPeer&) = delete;
    HtmlTreeViewPeer& operator=(const HtmlTreeViewPeer&) = delete;

    // Scrolls to the top and paints the whole viewport; returns the cells
    // painted.
    long PaintFirstScreen();
    // From the top, a page down and its paint at a time until the last row
    // shows; returns the pages scrolled.
    int ScrollAllPages();
    // Rows in one page of the viewport.
    int RowsPerPage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A worker thread makes `count` blocking calls, one after the other, each
// run on the calling (UI) thread by its event processing, which goes on
// until the worker is done. Returns how many calls ran.
long CrossThreadBlockingCalls(long count);

// A shown label (or single-line edit) takes `count` texts "Row <i>" that a
// worker queues, one queued setText each, while the calling (UI) thread
// processes events until the last one shows and has been painted. Returns
// how many texts the widget took.
long QueuedTextUpdates(long count, bool lineEdit);

// A table printed the plain way: a PDF writer on an A4 page at 600 pixels
// per inch, no margins, and a painter that draws row by row each cell's
// text right-aligned in the default font at 8 points and the cell's bottom
// and right lines (cells of cellWidth x cellHeight pixels at 600 pixels per
// inch), starting a new page when the next row would pass the page's
// bottom. `texts` holds the cells row by row, `columns` to a row. Answers
// the pages written.
int PrintTableToPdf(const std::string& path, const std::vector<std::string>& texts, int columns,
                    int cellWidth, int cellHeight);

// Glyph cells drawn the plain way on the toolkit, the yardstick of the
// toolbar library's glyph drawing: a 23 x 22 image filled with the button
// face, and a 16 x 16 glyph (fuchsia with a blue 10 x 10 square at (3, 3))
// drawn at (3, 3) of it: enabled through a mask made from its transparent
// colour, disabled as the icon the toolkit's style generates for the
// disabled state.
class GlyphCellPainter {
public:
    GlyphCellPainter();
    ~GlyphCellPainter();
    GlyphCellPainter(const GlyphCellPainter&) = delete;
    GlyphCellPainter& operator=(const GlyphCellPainter&) = delete;

    void Draw(bool disabled);
    // A pixel of the cell after the last draw, 0xRRGGBB.
    unsigned Pixel(int x, int y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The toolbar library's resize yardstick: a main window of 1000 x 600 with
// ten toolbars of 20 tool buttons with 16 x 16 icons (a separator before the
// 11th) along its top, each toolbar on a line of its own (a toolbar break
// between them) or all ten in one line. Resize gives it a new width (height
// 600), lets it lay out and repaints it at once.
class ToolbarWindowResizer {
public:
    explicit ToolbarWindowResizer(bool oneLine);
    ~ToolbarWindowResizer();
    ToolbarWindowResizer(const ToolbarWindowResizer&) = delete;
    ToolbarWindowResizer& operator=(const ToolbarWindowResizer&) = delete;

    void Resize(int width);
    // The window's width and the lowest bottom edge of its toolbars.
    int Width() const;
    int ToolbarsBottom() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The toolbar library's layout yardstick: a shown main window of ten
// toolbars of 20 tool buttons (a toolbar break between them), its state
// (saveState) written as a value of a settings ini file, and read back
// (restoreState) with the toolbars hidden first, shown again by the restore,
// laid out and painted.
class ToolbarStateStore {
public:
    ToolbarStateStore();
    ~ToolbarStateStore();
    ToolbarStateStore(const ToolbarStateStore&) = delete;
    ToolbarStateStore& operator=(const ToolbarStateStore&) = delete;

    // The settings file is written when Save returns; false when it was not.
    bool Save(const std::string& path);
    // False when the file held no state the window took.
    bool Restore(const std::string& path);
    int VisibleToolbars() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The toolbar library's menu yardstick: a pop-up menu of the toolkit with 40
// actions, each with a caption and a short cut ("Command 1", Ctrl+A...),
// made, shown at a point, painted at once and hidden, with the events of
// each step processed. Answers its height while it was shown.
int PopupMenuOf40ActionsShownPaintedHidden();

// The date navigator's yardstick: the toolkit's calendar widget, 264 x 149,
// showing December 2025 with the 9th selected, rendered into an image of
// its size as a paint of the widget would draw it.
class CalendarWidgetRenderer {
public:
    CalendarWidgetRenderer();
    ~CalendarWidgetRenderer();
    CalendarWidgetRenderer(const CalendarWidgetRenderer&) = delete;
    CalendarWidgetRenderer& operator=(const CalendarWidgetRenderer&) = delete;

    void Render();
    // A pixel of the image after the last render, 0xRRGGBB.
    unsigned Pixel(int x, int y) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A table filled the plain toolkit way, the yardstick of the table view's
// fill: a standard item model of `rows` x `columns` items, each item made and
// given its real as display data (a view formats it when it draws the item),
// column by column from `values` (column c's rows at values[c * rows]). No
// view is attached. The model stays until Clear or the object goes, so that
// a timed Fill does not include freeing the last one.
class StandardItemTable {
public:
    StandardItemTable();
    ~StandardItemTable();
    StandardItemTable(const StandardItemTable&) = delete;
    StandardItemTable& operator=(const StandardItemTable&) = delete;

    void Fill(const double* values, int rows, int columns);
    void Clear();
    // The display data of the item at (row, column) as a real; NaN when the
    // model has no such item.
    double Value(int row, int column) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace benchkit
