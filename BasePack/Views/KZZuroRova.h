#pragma once
// The table view: a nested data array laid out as a spreadsheet table on the
// grid control, filled on a worker thread behind a small progress form, with
// a settings stream that keeps its position and exports to text files and
// to the spreadsheet application.
//
// Threads: a fill runs in three steps. FillTable (UI thread) cancels and
// waits for a running fill, decides the position the table returns to,
// resets, hides and locks the grid, takes copies of the arrays and of the
// program-wide Y format, and starts the worker. The worker writes rows,
// columns and cells only (the grid makes no window call while it is hidden
// and locked) and reaches the UI thread through blocking requests alone: the
// progress display, the exception dialog and FinishFill, which frees the
// progress form, shows and unlocks the grid and puts the position back.
// Two parts of a large fill would hold the UI thread for long in one go:
// making the copy of the data unique (the counts of shared bodies are the
// UI thread's) and measuring the rows' heights (its fonts). The worker waits
// while the UI thread does them a slice at a time from a timer of the grid,
// serving its other messages between two slices; where the UI thread serves
// requests only (a wait for the fill's end), the worker asks for each slice
// by a request.
// Until then the UI thread touches no cell: the fill's public entry points
// refuse (FillTableUnthreaded false, ExportToFile -2), ReadSettings keeps its
// position for FinishFill, and the destructors of the grid and of the
// progress form wait, serving the worker's requests, until it has let go.

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/ZuroRova/ZuroRova.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/ClockService.h"
#include "platform/rtl/Filer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The printf format of the table's Y values, terminator included: the
// Parameters page of each loaded file writes it, the table fill reads it.
// "0" until a file asks for a width and precision.
extern char szGlobalYAxisFormat[20];

class TDataFile;
class TProgressFrm;

// The text of a column of complex values, which the table does not list.
inline constexpr const char* ComplexNotListedText = "(complex values are not listed)";

class TKZZuroRovaThread;
class TKZZuroRovaProgress;

// A scoped temporary change of a variable: the old value comes back when the
// scope ends, on every exit.
template <class T> class TempChange {
public:
    TempChange(T& target, T value) : target_(target), old_(target) { target_ = value; }
    ~TempChange() { target_ = old_; }
    TempChange(const TempChange&) = delete;
    TempChange& operator=(const TempChange&) = delete;

private:
    T& target_;
    T old_;
};

// What the table's settings stream keeps.
struct TKZZuroRovaView {
    int32_t TopRow = 0;
    int32_t LeftCol = 0;
    bool ShowAllPoints = false;
};

class TKZZuroRova : public TZuroRova {
public:
    explicit TKZZuroRova(TComponent* owner);
    ~TKZZuroRova() override;

    // Cell colours of the layout.
    static constexpr TColor HeaderColor = static_cast<TColor>(0xBFBFBF);
    static constexpr TColor ValueColor = static_cast<TColor>(0xEFEFEF);
    static constexpr int SettingsVersion = 1;
    static constexpr int SettingsBlockSize = 12;
    // How long the UI thread waits for a fill to let go before it says so.
    static constexpr uint32_t AbortWaitMs = 10000;
    // A filled cell takes some 155 bytes of the grid model (its format and
    // colour shared with the cells like it): a fill stops as a cancelled one
    // does once it has written this many cells.
    static constexpr int DefaultFillCellLimit = 2097152;
    int FillCellLimit = DefaultFillCellLimit;
    // The UI thread's slices of a fill: values made unique, and cells whose
    // height is measured, in one step (about a millisecond or two). A slice
    // takes such steps until SliceMs have passed: the stage's timer comes
    // only every 10 ms, and one step a tick left the UI thread idle for most
    // of the fill.
    static constexpr unsigned CopySlice = 8192;
    static constexpr int RowMeasureSlice = 4096;
    static constexpr int SliceMs = 6;

    // ---- Filling ----
    // Starts a fill of the data (and output points) on a worker: true when
    // it started; false when a running fill did not let go within 10 s, or
    // while an export runs: the data is taken and the fill starts when the
    // export has ended.
    bool FillTable(const TXYZArray& data, const TXYZArray& outputPoints);
    // The same with a stored view read beforehand (ParseSettings): the fill
    // shows its points and returns to its position, one fill in all.
    bool FillTable(const TXYZArray& data, const TXYZArray& outputPoints,
                   const TKZZuroRovaView& view);
    bool FillTable(const TXYZArray& data);
    // Every fill starts here.
    virtual bool FillTable();
    // The whole fill on the calling (UI) thread: true when the table was
    // filled completely; false, touching no cell, while a fill or an export
    // runs.
    bool FillTableUnthreaded(const TXYZArray& data);
    bool FillTableUnthreaded(const TXYZArray& data, const TXYZArray& outputPoints);
    bool FillTableUnthreaded();
    // A fill's worker has not finished yet (UI thread).
    bool IsFilling() const { return fillThread_ != nullptr; }
    // Cancels a running fill and waits, serving the worker's requests,
    // until it has let go. An owner about to be freed calls it first: the
    // worker reads the grid's component state, which the owner's teardown
    // marks as being destroyed before the grid's destructor runs.
    void AbandonFill();
    TKZZuroRovaProgress* GetFillProgress() const { return fillProgress_; }
    // The running fill was asked to stop (any thread).
    bool IsCancelled() const { return cancel_.load(); }

    // ---- Data ----
    void SetData(const TXYZArray& data);
    const TXYZArray& GetData() const { return data_; }
    void SetOutputPoints(const TXYZArray& points);
    bool GetShowAllPoints() const { return showAllPoints_; }
    void SetShowAllPoints(bool value);
    // True exactly when the grid's copy of the Y format differs from
    // szGlobalYAxisFormat.
    bool bYFormatChanged();
    const char* GetYFormat() const { return yFormat_; }
    // A copy of the data, aligned by type to the output points unless every
    // point is shown.
    TXYZArray GetDisplayedData() const;

    // ---- Settings stream (version 1) ----
    // Version, block size (tagged integers), then 12 raw bytes: int32 top
    // row, int32 left column, ShowAllPoints byte, 3 padding bytes. A newer
    // version is ignored; a negative block size or one beyond the unread
    // bytes throws TKZExceptions before anything changes; a short block is
    // zero-filled, a longer one skipped.
    void ReadSettings(TReader* reader);
    void WriteSettings(TWriter* writer);
    // The stream read without applying it (nothing for a newer version):
    // for a fill that is still to come.
    static std::optional<TKZZuroRovaView> ParseSettings(TReader* reader);

    // ---- Export ----
    void SetDataFile(TDataFile* file) { dataFile_ = file; }
    TDataFile* GetDataFile() const { return dataFile_; }
    // The file's name, test method, times and comments; empty without a
    // data file.
    AnsiString GetExportHeader();
    // By the upper-cased extension: ".CSV" or ".TXT" as text, ".XLS" as a
    // workbook of the spreadsheet application, with the header merged across
    // a first row. 0 when written, -1 for another extension, -2 while an
    // export or a fill runs, -3 when the file cannot be written, the
    // application cannot be had or the user cancelled.
    int ExportToFile(AnsiString path);
    // The table with its header row into a new workbook that the spreadsheet
    // application shows: 0, -2 while an export or a fill runs, -3 when it
    // failed or the user cancelled.
    int ProgressExportToExcel();
    // Does nothing.
    int ExportTaggedCSV(AnsiString path);
    // During a spreadsheet export its progress form shows each step and its
    // Cancel stops the export; without one, the grid's OnExportProgress.
    void ExportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) override;
    // The progress form of the running export, if it has one.
    TProgressFrm* GetExportProgress() const { return exportProgress_; }

    // ---- The fill's steps ----
    // The worker's body: lays the prepared copy out, or stops with "Table
    // fill aborted..." in column 0 of the last row.
    void fillTable();
    // Lays one node out from the current row and column; false when the
    // fill must stop (cancelled, or the cell limit reached).
    bool AddToTable(TXYZArray& array);
    // Makes room in the emptied grid for the cells the layout of the array
    // will write, up to the cell limit.
    void ReserveCells(const TXYZArray& array);
    // One curve done: advances the progress; true when the fill must stop.
    virtual bool UpdateFillProgress();
    // On the UI thread after every fill: frees the progress form, shows and
    // unlocks the grid at its position, and marks the fill finished.
    virtual void FinishFill();

protected:
    // The grid's resize, then the progress form centred again.
    void Resize() override;

private:
    friend class TKZZuroRovaThread;
    friend class TKZZuroRovaProgress;

    // The Y format copied from szGlobalYAxisFormat and applied to the copy;
    // the X formats from the output points.
    void PrepareCopy(TXYZArray& copy);
    // The position a fill returns to: the grid's, or 0 and 0 on the first.
    void NotePosition();
    // 1 column, 1 empty row, no fixed lines, current cell (0, 0), the
    // layout's cursor at (0, 0).
    void ResetGrid();
    // The noted position as current cell and scroll position, inside the
    // grid's counts.
    void RestorePosition();
    void AbortedMark();
    // Writes one cell of the layout; false once the cell limit is reached.
    bool PutCell(int col, int row, const Variant& value, TColor color, bool rightAligned,
                 const AnsiString& mask);
    bool PutLabel(int col, int row, const AnsiString& label) {
        return PutCell(col, row, Variant(WideString(label)), HeaderColor, false, AnsiString());
    }
    // The exports' bodies, with the busy flag, the hourglass and the
    // progress form: a ".CSV" or ".TXT" file; the spreadsheet application's
    // workbook saved to the path, or (toFile false) left shown.
    int ExportToText(const AnsiString& path, const AnsiString& extension);
    int ExportToSpreadsheet(const AnsiString& path, bool toFile);
    // Runs the fill asked for while an export ran.
    void RefillAfterExport();
    void AtLeastRows(int count);
    void AtLeastCols(int count);
    // Waits, serving sent requests, until no fill runs; past AbortWaitMs of
    // the layer clock calls `late` once (which answers whether to stop
    // waiting). True when no fill runs any more.
    bool WaitForFill(const std::function<bool()>& late);
    void CentreProgress();

    // The UI thread's slices of a fill (see the top of this file).
    enum class TFillStage { None, Copy, Rows };
    // Worker: waits until the stage's slices have run on the UI thread,
    // asking for them by requests while the grid's timer brings none. True
    // when the stage ran to its end; false once the fill is cancelled.
    bool RunStage();
    // UI thread: the stage begins, with the grid's timer when it has a
    // window.
    void StartStage(TFillStage stage);
    // UI thread: one slice of the running stage (from the timer or from a
    // request); the last one ends the stage.
    void StageStep(bool fromTimer);
    void EndStage(bool completed);
    static void StageTimerProc(HWND hwnd, UINT msg, UINT_PTR id, DWORD time);
    // The next some thousands of values of the data's copy made unique,
    // depth first: true when the whole copy is.
    bool CopyStep();
    // One node's own axes made unique; its children stay shared.
    static void UniqueLevel(TXYZArray& node);
    // A cancel wakes the worker waiting for a stage.
    void WakeStage();
    static constexpr UINT_PTR StageTimerId = 0x4B5A;

    TXYZArray data_;
    TXYZArray dataCopy_;
    TXYZArray outputPoints_;
    TXYZArray outputPointsCopy_;
    bool showAllPoints_ = false;
    bool firstFill_ = true;
    bool exporting_ = false;
    // FillTable was called while an export ran: the export's end fills.
    bool refillAfterExport_ = false;
    TProgressFrm* exportProgress_ = nullptr;
    TDataFile* dataFile_ = nullptr;
    char yFormat_[20] = {};
    TKZZuroRovaThread* fillThread_ = nullptr;
    TKZZuroRovaProgress* fillProgress_ = nullptr;
    int savedTopRow_ = 0;
    int savedLeftCol_ = 0;
    double progressPosition_ = 0;
    double progressStep_ = 0;
    std::atomic<bool> cancel_{false};
    bool destroying_ = false;
    // The running stage, whether it ran to its end, and the slices the timer
    // ran, under stageMutex_; the worker waits on stageDone_.
    std::mutex stageMutex_;
    std::condition_variable stageDone_;
    TFillStage stage_ = TFillStage::None;
    bool stageCompleted_ = false;
    uint64_t timerSlices_ = 0;
    // UI thread: the stage's timer runs; the levels CopyStep is inside, each
    // with the next child it copies.
    bool stageTimer_ = false;
    std::vector<std::pair<TXYZArray*, unsigned>> copyPath_;
    bool yFormatChanged_ = false;
    // The layout's cursor: the column and row where the next node goes, and
    // whether the current block's X column is written already.
    int layoutCol_ = 0;
    int layoutRow_ = 0;
    bool xColumnWritten_ = false;
    // The cells the running layout has written.
    long cellsWritten_ = 0;
    // Orders the worker's look at the progress form against the form's
    // destructor, which clears the pointer.
    std::mutex progressMutex_;
    // The last cell format converted, kept because a column repeats it.
    AnsiString lastMask_;
    WideString lastWideMask_;
};

// The borderless form on the Table page while a fill runs: a bar, the
// percentage, the estimated time to completion and Cancel. Owned by the
// grid. The worker asks for a display step through a blocking request at
// most once a second.
class TKZZuroRovaProgress : public TForm {
public:
    explicit TKZZuroRovaProgress(TComponent* owner);
    // Cancels, and while the owner's worker is inside an update waits for
    // it, serving its requests.
    ~TKZZuroRovaProgress() override;

    // UI thread: the clock starts, "0.0%", no time shown.
    void Start();
    // Worker: stores the position and, once at least a second has passed
    // since the start or the last display step, runs one on the UI thread.
    // Answers whether the user cancelled.
    bool Update(double position);
    void bnCancelClick(TObject* Sender);
    bool Cancelled() const { return cancelled_.load(); }

    TLabel* Label1 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* lbProgress = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* lbTimeToComplete = nullptr;
    TButton* bnCancel = nullptr;

private:
    friend class TKZZuroRova;
    void Display();

    TDateTime startTime_ = 0;
    std::atomic<TDateTime> lastUpdate_{0};
    double position_ = 0;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> updating_{false};
};

// The form's component tree, properties and event bindings.
void KZZuroRovaProgressBuilder(TKZZuroRovaProgress& form);
