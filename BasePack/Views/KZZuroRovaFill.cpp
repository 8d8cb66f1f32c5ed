// The table fill on a worker thread: its start on the UI thread, the
// worker's body, the progress accounting and the finish on the UI thread.

#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/VCLInterface.h"

#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/gui/Controls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

// One fill: created suspended, frees itself once its body and the finish on
// the UI thread are done.
class TKZZuroRovaThread : public TThread {
public:
    explicit TKZZuroRovaThread(TKZZuroRova* grid) : TThread(true), grid_(grid) {
        FreeOnTerminate = true;
        Resume();
    }

protected:
    void Execute() override;

private:
    TKZZuroRova* grid_;
};

namespace {

// Shows an exception of the worker on the UI thread and waits until the
// dialog is closed.
void ShowOnUIThread(const TKZExceptions& e) {
    TKZExceptions copy(e);
    Synchronize([&copy] {
        ShowExceptionDialog(copy, false);
        return 0;
    });
}

} // namespace

void TKZZuroRovaThread::Execute() {
    try {
        grid_->fillTable();
    } catch (const TKZExceptions& e) {
        ShowOnUIThread(e);
    } catch (const Exception& e) {
        ShowOnUIThread(TKZExceptions(e.Message));
    } catch (const std::exception& e) {
        ShowOnUIThread(
            TKZExceptions("Standard C++ Exception " + AnsiString(e.what()) + AnsiString(".")));
    } catch (const char* text) {
        ShowOnUIThread(TKZExceptions(AnsiString(text)));
    } catch (const AnsiString& text) {
        ShowOnUIThread(TKZExceptions(text));
    } catch (...) {
        ShowOnUIThread(TKZExceptions(TKZExceptions::ecUnknownException));
    }
    // The finish runs in every case; after it the grid may be gone, so
    // nothing here touches it again.
    TKZZuroRova* grid = grid_;
    Synchronize([grid] { grid->FinishFill(); });
}

bool TKZZuroRova::FillTable(const TXYZArray& data, const TXYZArray& outputPoints) {
    data_ = data;
    outputPoints_ = outputPoints;
    return FillTable();
}

bool TKZZuroRova::FillTable(const TXYZArray& data, const TXYZArray& outputPoints,
                            const TKZZuroRovaView& view) {
    data_ = data;
    outputPoints_ = outputPoints;
    showAllPoints_ = view.ShowAllPoints;
    const bool started = FillTable();
    if (IsFilling()) {
        // The worker owns the grid until FinishFill, which returns to this.
        savedTopRow_ = view.TopRow;
        savedLeftCol_ = view.LeftCol;
    } else {
        SetTopRow(view.TopRow);
        SetLeftCol(view.LeftCol);
    }
    return started;
}

bool TKZZuroRova::FillTable(const TXYZArray& data) {
    data_ = data;
    return FillTable();
}

bool TKZZuroRova::FillTable() {
    // An export reads the cells, and a spreadsheet export has a row of its
    // own at the top, until it returns: a fill asked for meanwhile (from
    // the messages it serves) waits for its end.
    if (exporting_) {
        refillAfterExport_ = true;
        return false;
    }
    if (IsFilling()) {
        cancel_ = true;
        WakeStage();
        if (!WaitForFill([] {
                ShowMessage("Unable to abort table filling thread.  Re-fill aborted.");
                return true;
            })) {
            return false;
        }
    }
    cancel_ = false;
    SetCursor(crHourGlass);
    SetVisible(false);
    DisableControls();

    auto* form = new TKZZuroRovaProgress(this);
    form->Start();
    progressStep_ = form->ProgressBar1->GetMax();
    progressPosition_ = 0;
    if (TWinControl* parent = GetParent()) {
        form->SetParent(parent);
    }
    {
        std::lock_guard<std::mutex> lock(progressMutex_);
        fillProgress_ = form;
    }
    CentreProgress();
    form->Show();

    // Everything the worker reads is decided here, on the UI thread: the
    // copies, the Y format, the position the fill returns to, and the
    // emptied grid. The data's copy is made unique below its top level a
    // slice at a time before the worker reads it (CopyStep).
    dataCopy_ = data_;
    UniqueLevel(dataCopy_);
    copyPath_.assign(1, {&dataCopy_, 0u});
    outputPointsCopy_ = outputPoints_;
    outputPointsCopy_.ZUnique();
    std::memcpy(yFormat_, szGlobalYAxisFormat, sizeof yFormat_);
    yFormat_[sizeof yFormat_ - 1] = '\0';
    NotePosition();
    ResetGrid();
    cellsWritten_ = 0;

    StartStage(TFillStage::Copy);
    fillThread_ = new TKZZuroRovaThread(this);
    return true;
}

void TKZZuroRova::fillTable() {
    if (!RunStage()) {
        return;
    }
    TXYZArray& array = dataCopy_;
    PrepareCopy(array);
    if (!showAllPoints_) {
        array.AlignAllDataByType(outputPointsCopy_);
    }
    ReserveCells(array);
    if (!AddToTable(array)) {
        AbortedMark();
    }
    // The rows' heights measured now rather than all at once when the
    // finish unlocks the grid; a cancelled fill's grid is fitted there.
    if (!cancel_) {
        SynchronizeWithUIThread([this] { StartStage(TFillStage::Rows); });
        RunStage();
    }
    Synchronize([this] {
        if (fillProgress_ != nullptr) {
            fillProgress_->lbProgress->SetCaption("Done");
        }
        return 0;
    });
}

bool TKZZuroRova::RunStage() {
    std::unique_lock<std::mutex> lock(stageMutex_);
    // While the grid's timer brings the slices the worker only waits. When
    // none came for a while (the UI thread serves requests only, or was held
    // up), it asks for the next slice by a request, and so on as long as the
    // timer stays silent, after a short pause each time that lets a loop
    // which does serve timers come to them between two requests.
    bool requestsOnly = false;
    for (;;) {
        if (stage_ == TFillStage::None) {
            return stageCompleted_;
        }
        if (cancel_) {
            return false;
        }
        const uint64_t seen = timerSlices_;
        stageDone_.wait_for(lock, std::chrono::milliseconds(requestsOnly ? 1 : 10), [&] {
            return stage_ == TFillStage::None || cancel_ || timerSlices_ != seen;
        });
        if (stage_ == TFillStage::None || cancel_ || timerSlices_ != seen) {
            requestsOnly = false;
            continue;
        }
        lock.unlock();
        // Through the layer's own way to the UI thread, which every wait of
        // that thread serves, with or without the marshalling window.
        SynchronizeWithUIThread([this] { StageStep(false); });
        lock.lock();
        requestsOnly = timerSlices_ == seen;
    }
}

void TKZZuroRova::StartStage(TFillStage stage) {
    {
        std::lock_guard<std::mutex> lock(stageMutex_);
        stage_ = stage;
        stageCompleted_ = false;
    }
    // A timer rather than one request per slice: the worker's requests come
    // before every timer of the UI thread and could keep them waiting, while
    // timers take their turns by the time they are due.
    stageTimer_ = !destroying_ && HandleAllocated() &&
                  SetTimer(GetHandle(), StageTimerId, 0, &TKZZuroRova::StageTimerProc) != 0;
}

void TKZZuroRova::StageTimerProc(HWND hwnd, UINT, UINT_PTR, DWORD) {
    auto* grid = dynamic_cast<TKZZuroRova*>(TWinControl::FindControl(hwnd));
    if (grid == nullptr || !grid->stageTimer_) {
        KillTimer(hwnd, StageTimerId);
        return;
    }
    grid->StageStep(true);
}

void TKZZuroRova::StageStep(bool fromTimer) {
    TFillStage stage;
    {
        std::lock_guard<std::mutex> lock(stageMutex_);
        stage = stage_;
    }
    if (stage == TFillStage::None) {
        return;
    }
    if (destroying_ || cancel_) {
        EndStage(false);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(SliceMs);
    bool last = false;
    do {
        last = stage == TFillStage::Copy ? CopyStep() : MeasureRowsAhead(RowMeasureSlice);
    } while (!last && std::chrono::steady_clock::now() < until);
    if (last) {
        EndStage(true);
    }
    if (fromTimer) {
        {
            std::lock_guard<std::mutex> lock(stageMutex_);
            ++timerSlices_;
        }
        stageDone_.notify_all();
    }
}

void TKZZuroRova::EndStage(bool completed) {
    if (stageTimer_) {
        stageTimer_ = false;
        if (HandleAllocated()) {
            KillTimer(GetHandle(), StageTimerId);
        }
    }
    {
        std::lock_guard<std::mutex> lock(stageMutex_);
        if (stage_ == TFillStage::None) {
            return;
        }
        stage_ = TFillStage::None;
        stageCompleted_ = completed;
    }
    stageDone_.notify_all();
}

void TKZZuroRova::WakeStage() {
    // The flag is read under the lock, so the wake cannot fall between the
    // worker's look at it and its wait.
    { std::lock_guard<std::mutex> lock(stageMutex_); }
    stageDone_.notify_all();
}

void TKZZuroRova::UniqueLevel(TXYZArray& node) {
    node.X.Unique();
    node.Y.Unique();
    node.Z.Unique();
    node.C.Unique();
}

bool TKZZuroRova::CopyStep() {
    unsigned copied = 0;
    while (!copyPath_.empty() && copied < CopySlice) {
        TXYZArray* node = copyPath_.back().first;
        unsigned& next = copyPath_.back().second;
        if (!node->HasZAxis() || next >= node->Z.size()) {
            copyPath_.pop_back();
            continue;
        }
        TXYZArray& child = node->Z[next++];
        const unsigned size = child.TotalSize();
        if (size > CopySlice && child.HasZAxis()) {
            // A large level is gone through child by child as well.
            UniqueLevel(child);
            copied += std::max(1u, child.size());
            copyPath_.push_back({&child, 0u});
        } else {
            child.ZUnique();
            copied += std::max(1u, size);
        }
    }
    return copyPath_.empty();
}

bool TKZZuroRova::UpdateFillProgress() {
    TKZZuroRovaProgress* form = nullptr;
    {
        // The form's destructor clears the pointer under this lock and then
        // waits while an update runs, so the form outlives this call.
        std::lock_guard<std::mutex> lock(progressMutex_);
        form = fillProgress_;
        if (form != nullptr) {
            form->updating_ = true;
        }
    }
    if (form != nullptr) {
        progressPosition_ += progressStep_;
        if (form->Update(progressPosition_)) {
            cancel_ = true;
        }
    }
    return cancel_;
}

void TKZZuroRova::FinishFill() {
    // A cancelled fill leaves its stage (and the stage's timer) running.
    EndStage(false);
    delete fillProgress_;
    fillProgress_ = nullptr;
    if (!destroying_) {
        RestorePosition();
        SetVisible(true);
        EnableControls();
        SetTopRow(savedTopRow_);
        SetLeftCol(savedLeftCol_);
        SetCursor(crDefault);
    }
    fillThread_ = nullptr;
}
