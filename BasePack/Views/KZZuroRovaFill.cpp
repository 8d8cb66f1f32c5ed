// The table fill on a worker thread: its start on the UI thread, the
// worker's body, the progress accounting and the finish on the UI thread.

#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/VCLInterface.h"

#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/gui/Controls.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"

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
    // unique copies, the Y format, the position the fill returns to, and the
    // emptied grid.
    dataCopy_ = data_;
    dataCopy_.ZUnique();
    outputPointsCopy_ = outputPoints_;
    outputPointsCopy_.ZUnique();
    std::memcpy(yFormat_, szGlobalYAxisFormat, sizeof yFormat_);
    yFormat_[sizeof yFormat_ - 1] = '\0';
    NotePosition();
    ResetGrid();
    cellsWritten_ = 0;

    fillThread_ = new TKZZuroRovaThread(this);
    return true;
}

void TKZZuroRova::fillTable() {
    TXYZArray& array = dataCopy_;
    PrepareCopy(array);
    if (!showAllPoints_) {
        array.AlignAllDataByType(outputPointsCopy_);
    }
    ReserveCells(array);
    if (!AddToTable(array)) {
        AbortedMark();
    }
    Synchronize([this] {
        if (fillProgress_ != nullptr) {
            fillProgress_->lbProgress->SetCaption("Done");
        }
        return 0;
    });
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
