// The table view: construction and destruction, the unthreaded fill, the
// data setters and the settings stream. The worker and its progress form are
// in KZZuroRovaFill.cpp, the layout in KZZuroRovaLayout.cpp, the export in
// KZZuroRovaExport.cpp.

#include "BasePack/Views/KZZuroRova.h"

#include "BasePack/Views/Dsamsg.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/gui/Controls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstring>

char szGlobalYAxisFormat[20] = "0";

namespace {

int32_t GetInt32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

void PutInt32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

TKZZuroRova::TKZZuroRova(TComponent* owner) : TZuroRova(owner) {}

TKZZuroRova::~TKZZuroRova() {
    AbandonFill();
}

void TKZZuroRova::AbandonFill() {
    if (IsFilling()) {
        cancel_ = true;
        destroying_ = true;
        WakeStage();
        if (fillProgress_ != nullptr) {
            fillProgress_->bnCancelClick(fillProgress_);
        }
        // Nothing may be freed under the worker: past the limit the user is
        // told once, and the wait goes on until the worker has let go.
        WaitForFill([] {
            ShowMessage("Unable to abort table filling thread.");
            return false;
        });
    }
}

bool TKZZuroRova::WaitForFill(const std::function<bool()>& late) {
    const uint32_t start = ClockTickCount();
    bool told = false;
    for (;;) {
        WaitWhilePumping(
            [&] {
                return fillThread_ == nullptr || (!told && ClockTickCount() - start > AbortWaitMs);
            },
            -1);
        if (fillThread_ == nullptr) {
            return true;
        }
        told = true;
        if (late()) {
            return false;
        }
    }
}

// ---------------------------------------------------------------------------
// The fill's preparation, shared by both fills

void TKZZuroRova::PrepareCopy(TXYZArray& copy) {
    if (std::strcmp(yFormat_, "0") != 0) {
        copy.SetAllYAxisFormat(AnsiString(yFormat_));
    }
    copy.SetAllXAxisFormatByType(outputPointsCopy_);
}

void TKZZuroRova::NotePosition() {
    if (firstFill_) {
        savedTopRow_ = 0;
        savedLeftCol_ = 0;
        firstFill_ = false;
    } else {
        savedTopRow_ = GetTopRow();
        savedLeftCol_ = GetLeftCol();
    }
}

void TKZZuroRova::ResetGrid() {
    SetColCount(1);
    SetRowCount(1);
    GetCells(0, 0)->SetValue(Variant());
    SetFixedRows(0);
    SetFixedCols(0);
    SetCol(0);
    SetRow(0);
    layoutCol_ = 0;
    layoutRow_ = 0;
    xColumnWritten_ = false;
}

void TKZZuroRova::RestorePosition() {
    // The grid's setters ignore a position outside its counts, so a stored
    // view of another table changes nothing.
    SetRow(savedTopRow_);
    SetCol(savedLeftCol_);
    SetTopRow(savedTopRow_);
    SetLeftCol(savedLeftCol_);
}

void TKZZuroRova::AbortedMark() {
    TZuroRovaCell* cell = GetCells(0, GetRowCount() - 1);
    cell->SetHorizontalAlignment(haRight);
    cell->SetValue(Variant(WideString(u"Table fill aborted...")));
}

// ---------------------------------------------------------------------------
// The unthreaded fill

bool TKZZuroRova::FillTableUnthreaded(const TXYZArray& data) {
    if (IsFilling() || exporting_) {
        return false;
    }
    data_ = data;
    return FillTableUnthreaded();
}

bool TKZZuroRova::FillTableUnthreaded(const TXYZArray& data, const TXYZArray& outputPoints) {
    if (IsFilling() || exporting_) {
        return false;
    }
    data_ = data;
    outputPoints_ = outputPoints;
    return FillTableUnthreaded();
}

bool TKZZuroRova::FillTableUnthreaded() {
    if (IsFilling() || exporting_) {
        return false;
    }
    std::memcpy(yFormat_, szGlobalYAxisFormat, sizeof yFormat_);
    yFormat_[sizeof yFormat_ - 1] = '\0';
    outputPointsCopy_ = outputPoints_;
    TXYZArray copy = data_;
    PrepareCopy(copy);

    SetCursor(crHourGlass);
    DisableControls();
    NotePosition();
    ResetGrid();
    if (!showAllPoints_) {
        copy.AlignAllDataByType(outputPointsCopy_);
    }

    const unsigned total = copy.TotalSize();
    if (total > 10000) {
        const AnsiString text =
            "The available data set contains " + IntToStr(static_cast<int64_t>(total)) +
            " data points.  It may take quite some time to fill the grid.  Do you wish to "
            "continue?\r\n\r\n(Note:  The \"Output Points\" parameter node may be used to reduce "
            "the number of points displayed.)";
        if (DSAIdentsMessageDlg(text, mtWarning, TMsgDlgButtons{mbYes, mbNo}, mrNo, "PROFOUTSIZE",
                                "", 0) != mrYes) {
            SetColCount(10);
            TZuroRovaCell* cell = GetCells(0, 0);
            cell->SetValue(Variant(WideString(
                u"Dataset exceeds 10000 data points.  Use the \"Output Points\" parameter node "
                u"to reduce the number of points.")));
            cell->SetAddCols(9);
            EnableControls();
            SetCursor(crDefault);
            return false;
        }
    }

    cancel_ = false;
    cellsWritten_ = 0;
    progressPosition_ = 0;
    progressStep_ = 100;
    ReserveCells(copy);
    const bool complete = AddToTable(copy);
    if (!complete) {
        AbortedMark();
    }
    RestorePosition();
    EnableControls();
    SetTopRow(savedTopRow_);
    SetLeftCol(savedLeftCol_);
    SetCursor(crDefault);
    return complete;
}

// ---------------------------------------------------------------------------
// Data

void TKZZuroRova::SetData(const TXYZArray& data) {
    if (data == data_) {
        return;
    }
    data_ = data;
    // FillTable takes the program-wide Y format itself, before its worker
    // starts.
    FillTable();
}

void TKZZuroRova::SetOutputPoints(const TXYZArray& points) {
    if (points != outputPoints_ || yFormatChanged_) {
        outputPoints_ = points;
        if (!showAllPoints_) {
            FillTable();
        }
    }
    yFormatChanged_ = false;
}

void TKZZuroRova::SetShowAllPoints(bool value) {
    if (value != showAllPoints_) {
        showAllPoints_ = value;
        FillTable();
    }
}

bool TKZZuroRova::bYFormatChanged() {
    yFormatChanged_ = std::strncmp(yFormat_, szGlobalYAxisFormat, sizeof yFormat_) != 0;
    return yFormatChanged_;
}

TXYZArray TKZZuroRova::GetDisplayedData() const {
    TXYZArray copy = data_;
    if (!showAllPoints_) {
        copy.AlignAllDataByType(outputPoints_);
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Settings stream

std::optional<TKZZuroRovaView> TKZZuroRova::ParseSettings(TReader* reader) {
    const int32_t version = reader->ReadInteger();
    if (version > SettingsVersion) {
        return std::nullopt;
    }
    const int32_t size = reader->ReadInteger();
    if (size < 0 || size > reader->BytesLeft()) {
        throw TKZExceptions("Table settings: block size %d does not fit the %lld bytes left.",
                            static_cast<int>(size), static_cast<long long>(reader->BytesLeft()));
    }
    uint8_t record[SettingsBlockSize] = {};
    const int taken = std::min<int>(size, SettingsBlockSize);
    reader->Read(record, taken);
    if (size > taken) {
        reader->SkipBytes(size - taken);
    }
    TKZZuroRovaView view;
    view.TopRow = GetInt32(record);
    view.LeftCol = GetInt32(record + 4);
    view.ShowAllPoints = record[8] != 0;
    return view;
}

void TKZZuroRova::ReadSettings(TReader* reader) {
    const std::optional<TKZZuroRovaView> view = ParseSettings(reader);
    if (!view) {
        return;
    }
    SetShowAllPoints(view->ShowAllPoints);
    if (IsFilling()) {
        // The worker owns the grid until FinishFill, which applies this.
        savedTopRow_ = view->TopRow;
        savedLeftCol_ = view->LeftCol;
    } else {
        SetTopRow(view->TopRow);
        SetLeftCol(view->LeftCol);
    }
}

void TKZZuroRova::WriteSettings(TWriter* writer) {
    writer->WriteInteger(SettingsVersion);
    writer->WriteInteger(SettingsBlockSize);
    uint8_t record[SettingsBlockSize] = {};
    // During a fill the grid shows nothing yet: the position it will show is
    // the one FinishFill restores.
    PutInt32(record, IsFilling() ? savedTopRow_ : GetTopRow());
    PutInt32(record + 4, IsFilling() ? savedLeftCol_ : GetLeftCol());
    record[8] = showAllPoints_ ? 1 : 0;
    writer->Write(record, sizeof record);
}

// ---------------------------------------------------------------------------
// Resizing

void TKZZuroRova::Resize() {
    TZuroRova::Resize();
    CentreProgress();
}

void TKZZuroRova::CentreProgress() {
    if (fillProgress_ == nullptr) {
        return;
    }
    TWinControl* parent = GetParent();
    if (parent == nullptr) {
        return;
    }
    fillProgress_->SetLeft((parent->GetWidth() - fillProgress_->GetWidth()) / 2);
    fillProgress_->SetTop((parent->GetHeight() - fillProgress_->GetHeight()) / 2);
}
