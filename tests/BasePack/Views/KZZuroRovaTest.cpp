// The table view: the layout of nested arrays into cells, the fill on its
// worker (cancel, re-fill, destruction, progress, errors), the settings
// stream, the unthreaded fill and the export.

#include "ViewsTestSupport.h"
#include "tests/support/SourcePaths.h"

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/Dsamsg.h"
#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/ProgressFrm.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Services.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/ServiceScope.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"

#include "office/OfficeServers.h"

#include "tests/support/CommonTest.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace xyztest;

bool FileExists(const std::string& path) {
    return std::ifstream(path).good();
}

std::string Utf8(const WideString& w) {
    const AnsiString a = Utf8EncodeWide(w);
    return std::string(a.data(), a.size());
}

// A grid whose worker can be held at a progress step, made to throw there,
// and whose finish is recorded.
class TestGrid : public TKZZuroRova {
public:
    using TKZZuroRova::TKZZuroRova;

    // Hold the worker at progress step `holdAt` (1-based) of the fill
    // number `holdFill` (1-based) until released; with `everyStep` at every
    // step from there on, one step per Go().
    int holdAt = 0;
    int holdFill = 1;
    bool everyStep = false;
    // Released by a cancel request, by a message shown (messageShown), or
    // only by Release().
    bool releaseOnCancel = true;
    std::atomic<bool>* messageShown = nullptr;
    // While held, the worker moves the layer's clock on by this many ms a
    // round, as a stuck worker lets time pass.
    uint32_t advanceWhileHeld = 0;
    std::function<void()> throwAt;

    std::atomic<int> steps{0};
    std::atomic<int> fills{0};
    std::atomic<bool> held{false};
    std::atomic<int> holds{0};
    // lbProgress and the bar at each finish.
    std::vector<std::string> finishes;
    std::vector<int> finishBars;

    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    // Lets the worker through every hold from now on.
    void ReleaseAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        releasedAll_ = true;
        cv_.notify_all();
    }
    void Go() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++tokens_;
        cv_.notify_all();
    }
    // The UI thread waits, serving the worker, until it is held.
    bool WaitHeld() {
        return WaitWhilePumping([&] { return held.load(); }, 30000);
    }
    bool WaitFilled() {
        return WaitWhilePumping([&] { return !IsFilling(); }, 60000);
    }

    bool UpdateFillProgress() override {
        const int step = ++steps;
        if (throwAt && step == 1) {
            throwAt();
        }
        if (fills.load() == holdFill && holdAt > 0 && step >= holdAt &&
            (step == holdAt || everyStep)) {
            std::unique_lock<std::mutex> lock(mutex_);
            held = true;
            ++holds;
            for (;;) {
                if (released_ || releasedAll_) {
                    released_ = false;
                    break;
                }
                if ((releaseOnCancel && IsCancelled()) ||
                    (messageShown != nullptr && messageShown->load())) {
                    break;
                }
                if (everyStep && tokens_ > 0) {
                    --tokens_;
                    break;
                }
                if (advanceWhileHeld > 0) {
                    LayerTest::Clock().Advance(advanceWhileHeld);
                }
                cv_.wait_for(lock, std::chrono::milliseconds(1));
            }
            held = false;
        }
        return TKZZuroRova::UpdateFillProgress();
    }
    void FinishFill() override {
        TKZZuroRovaProgress* form = GetFillProgress();
        finishes.push_back(form != nullptr ? form->lbProgress->GetCaption().std_str() : "");
        finishBars.push_back(form != nullptr ? form->ProgressBar1->GetPosition() : -1);
        TKZZuroRova::FinishFill();
    }
    // Each step of an export as the table saw it, with its progress form's
    // caption, bar and text after the step (none without a form).
    struct ExportStep {
        int finished;
        int total;
        std::string caption;
        int bar;
        std::string text;
        bool stop;
    };
    std::vector<ExportStep> exportSteps;
    // The user presses the progress form's Cancel after this step (0: never).
    int cancelAfter = 0;
    // Runs once, at the first step of the next export.
    std::function<void()> atFirstExportStep;
    void ExportProgress(int32_t finished, int32_t total, bool& stop) override {
        TKZZuroRova::ExportProgress(finished, total, stop);
        TProgressFrm* form = GetExportProgress();
        exportSteps.push_back({finished, total, form ? form->GetCaption().std_str() : "",
                               form ? form->ProgressBar1->GetPosition() : -1,
                               form ? form->lbStatusText->GetCaption().std_str() : "", stop});
        if (atFirstExportStep) {
            const auto run = std::move(atFirstExportStep);
            atFirstExportStep = nullptr;
            run();
        }
        if (form != nullptr && finished == cancelAfter) {
            viewstest::ClickControl(form->Button1);
        }
    }

    bool StartFill(const TXYZArray& data) {
        steps = 0;
        ++fills;
        return FillTable(data);
    }
    bool StartFill(const TXYZArray& data, const TXYZArray& points) {
        steps = 0;
        ++fills;
        return FillTable(data, points);
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    bool releasedAll_ = false;
    int tokens_ = 0;
};

// A hook of TThread::Synchronize that holds the worker's request, moving the
// layer's clock on meanwhile, until a message was shown; then it forwards
// the request to the layer's own hook.
struct HeldSynchronize {
    static inline SynchronizeHook previous = nullptr;
    static inline std::atomic<bool>* releaseOn = nullptr;
    static inline std::atomic<int> forwarded{0};
    static void Hook(const TThreadMethod& method) {
        while (!releaseOn->load()) {
            LayerTest::Clock().Advance(500);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Counted on the UI thread, within the request that runs the finish.
        previous([&method] {
            method();
            ++forwarded;
        });
    }
};

// n values of a curve against theta, 0 to n - 1 degrees.
TXYZArray ThetaCurve(int n, double offset) {
    return typed::Curve(Steps(0, 1, n), Steps(offset, 0.5, n), DT_ThetaAngle);
}

// polarisations x phi cuts x theta points.
TXYZArray Sphere(int pols, int phis, int thetas) {
    std::vector<TXYZArray> polLevels;
    for (int p = 0; p < pols; ++p) {
        std::vector<TXYZArray> cuts;
        for (int f = 0; f < phis; ++f) {
            cuts.push_back(ThetaCurve(thetas, p * 1000 + f));
        }
        polLevels.push_back(typed::Level(Steps(0, 10, phis), cuts, DT_PhiAngle));
    }
    return typed::Level(Steps(0, 1, pols), polLevels, DT_Polarization);
}

class TableTest : public viewstest::ViewsFixture {
protected:
    void SetUp() override {
        ViewsFixture::SetUp();
        savedSettings_ = FormatSettings;
        SetFormatSettingsPreset("en");
        std::strcpy(savedFormat_, szGlobalYAxisFormat);
        std::strcpy(szGlobalYAxisFormat, "0");
        form_ = std::make_unique<TForm>(nullptr);
        form_->SetBorderStyle(bsNone);
        form_->SetBounds(0, 0, 640, 480);
        grid_ = new TestGrid(form_.get());
        grid_->SetParent(form_.get());
        grid_->SetAlign(alClient);
        form_->Show();
        LayerTest::Pump();
        previousDialog_ = SetShowExceptionDialogHandler([this](TKZExceptions& e, bool filter) {
            shownErrors_.push_back(e.GetErrorMessage().std_str());
            shownFilters_.push_back(filter);
            onUIThread_.push_back(std::this_thread::get_id() == uiThread_);
        });
        previousMessage_ = SetShowMessageHandler([this](const AnsiString& text) {
            messages_.push_back(text.std_str());
            messageShown_ = true;
        });
    }
    void TearDown() override {
        if (grid_ != nullptr && grid_->IsFilling()) {
            grid_->ReleaseAll();
            grid_->WaitFilled();
        }
        form_.reset();
        SetShowMessageHandler(previousMessage_);
        SetShowExceptionDialogHandler(previousDialog_);
        std::strcpy(szGlobalYAxisFormat, savedFormat_);
        FormatSettings = savedSettings_;
        ViewsFixture::TearDown();
    }

    std::string Text(int col, int row) const { return Utf8(grid_->CellPlainText(col, row)); }
    void Fill(const TXYZArray& data) {
        ASSERT_TRUE(grid_->StartFill(data));
        ASSERT_TRUE(grid_->WaitFilled());
    }
    // The number of cells holding a value.
    int FilledCells() const {
        int count = 0;
        for (int r = 0; r < grid_->GetRowCount(); ++r) {
            for (int c = 0; c < grid_->GetColCount(); ++c) {
                count += grid_->CellIsEmpty(c, r) ? 0 : 1;
            }
        }
        return count;
    }
    std::string LastRowMark() const { return Text(0, grid_->GetRowCount() - 1); }

    std::unique_ptr<TForm> form_;
    TestGrid* grid_ = nullptr;
    std::vector<std::string> shownErrors_;
    std::vector<bool> shownFilters_;
    std::vector<bool> onUIThread_;
    std::vector<std::string> messages_;
    std::atomic<bool> messageShown_{false};
    std::thread::id uiThread_ = std::this_thread::get_id();

private:
    TFormatSettings savedSettings_;
    char savedFormat_[20] = {};
    TShowExceptionDialogHandler previousDialog_;
    TShowMessageHandler previousMessage_;
};

using TableFill = TableTest;
using TableView = TableTest;

// ---------------------------------------------------------------------------

TEST_F(TableFill, Layout) {
    const TXYZArray sphere = Sphere(3, 36, 181);
    Fill(sphere);
    EXPECT_EQ(grid_->GetRowCount(), 553);
    EXPECT_EQ(grid_->GetColCount(), 39);
    EXPECT_TRUE(grid_->GetVisible());
    EXPECT_EQ(grid_->GetUpdateCount(), 0);
    EXPECT_EQ(grid_->GetTopRow(), 0);

    const TXYZArray& cut = sphere.Z[0];
    const TXYZArray& curve = cut.Z[0];
    EXPECT_EQ(Text(0, 0), sphere.X.GetAxisLabel().std_str());
    // Three blocks of 184 rows: the polarisation on the left of the header
    // row, which carries the phi values over their columns.
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE(block);
        const int header = 1 + 184 * block;
        AnsiString mask;
        EXPECT_EQ(Text(0, header),
                  Utf8(WideString(sphere.X.FormatData(static_cast<double>(block)))));
        EXPECT_EQ(Text(1, header), cut.X.GetAxisLabel().std_str());
        EXPECT_EQ(Text(2, header), "0");
        EXPECT_EQ(Text(37, header), "350");
        EXPECT_EQ(Text(1, header + 1), curve.X.GetAxisLabel().std_str());
        EXPECT_EQ(Text(2, header + 1), curve.Y.GetAxisLabel().std_str());
        EXPECT_EQ(Text(1, header + 2), "0");
        EXPECT_EQ(Text(1, header + 182), "180");
        // Y of block p, cut f, point t: p * 1000 + f + t / 2.
        EXPECT_EQ(Text(37, header + 2 + 4), std::to_string(block * 1000 + 35 + 2));
        EXPECT_TRUE(grid_->CellIsEmpty(0, header + 1));
        EXPECT_TRUE(grid_->CellIsEmpty(38, header + 1));
    }
    EXPECT_EQ(grid_->CellColor(1, 2), TKZZuroRova::HeaderColor);
    EXPECT_EQ(grid_->CellColor(1, 3), TKZZuroRova::ValueColor);
    EXPECT_EQ(grid_->CellColor(0, 1), TKZZuroRova::ValueColor);
    EXPECT_EQ(grid_->CellHorizontalAlignment(2, 3), haRight);
    EXPECT_EQ(grid_->CellHorizontalAlignment(2, 1), haRight);
    EXPECT_NE(grid_->CellHorizontalAlignment(2, 2), haRight);
    EXPECT_EQ(Utf8(grid_->CellFormat(2, 3)), "0");

    // Curves whose X values change in the middle of a block start an X
    // column there; a complex curve's column carries its label and says
    // that its values are not listed; a curve with fewer Y than X values
    // writes only the Y values it has.
    const TXYZArray fine = typed::Curve({1, 2, 3}, {5, 6, 7});
    const TXYZArray coarse = typed::Curve({10, 20, 30}, {8, 9, 10});
    Fill(typed::Level({0, 1, 2, 3}, {fine, fine, coarse, coarse}, DT_PhiAngle));
    EXPECT_EQ(grid_->GetColCount(), 7);
    EXPECT_EQ(Text(0, 1), fine.X.GetAxisLabel().std_str());
    EXPECT_EQ(Text(0, 2), "1");
    EXPECT_EQ(Text(3, 1), coarse.X.GetAxisLabel().std_str());
    EXPECT_EQ(Text(3, 2), "10");
    EXPECT_EQ(Text(4, 0), "2");
    EXPECT_EQ(Text(5, 4), "10");
    EXPECT_TRUE(grid_->CellIsEmpty(6, 1));

    TXYZArray complex = typed::ComplexCurve({1, 2}, {{1, 2}, {3, 4}});
    complex.C.SetDataType(DT_Gain);
    Fill(complex);
    EXPECT_EQ(grid_->GetColCount(), 3);
    EXPECT_EQ(Text(0, 2), "2");
    EXPECT_EQ(Text(1, 0), complex.C.GetAxisLabel().std_str());
    EXPECT_NE(Text(1, 0), TXYZArray().Y.GetAxisLabel().std_str());
    EXPECT_EQ(Text(1, 1), ComplexNotListedText);
    EXPECT_TRUE(grid_->CellIsEmpty(1, 2));
    // A tree of them: every curve's column says it.
    Fill(typed::Level({0, 90}, {complex, complex}, DT_PhiAngle));
    EXPECT_EQ(Text(1, 2), ComplexNotListedText);
    EXPECT_EQ(Text(2, 2), ComplexNotListedText);

    TXYZArray ragged(XYZ_X_AXIS | XYZ_Y_AXIS);
    ragged.X = typed::Axis({1, 2, 3, 4, 5});
    ragged.Y = typed::Axis({7, 8}, DT_Gain);
    Fill(ragged);
    EXPECT_EQ(Text(0, 5), "5");
    EXPECT_EQ(Text(1, 2), "8");
    EXPECT_TRUE(grid_->CellIsEmpty(1, 3));
    EXPECT_TRUE(shownErrors_.empty());
}

// Every value cell of a block of curves holds its value under the mask of
// the value's "%g" shape and shows it as "%g" writes it, right-aligned in the
// value colour, through fractions, signs, carries and exponents; the labels
// keep the header colour and no format of their own.
TEST_F(TableFill, ValueTexts) {
    std::vector<double> xs;
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 60; ++i) {
        xs.push_back(0.25 * i - 3);
        a.push_back(-40.0 + 0.037 * i * i + (i == 7 ? 0.0000004 : 0));
        b.push_back((i % 2 != 0 ? -1 : 1) * std::ldexp(1.0 + i / 64.0, i - 30));
    }
    a[9] = 999999.5;
    a[10] = 9.9999996;
    Fill(typed::Level({0.5, -1.75}, {typed::Curve(xs, a), typed::Curve(xs, b)}));
    const auto general = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    const auto shape = [&general](double v) {
        std::string mask = general(std::fabs(v));
        for (char& c : mask) {
            c = c >= '1' && c <= '9' ? '0' : c;
        }
        return mask;
    };
    struct Column {
        int col;
        const std::vector<double>* values;
    };
    for (const Column& column : {Column{0, &xs}, Column{1, &a}, Column{2, &b}}) {
        for (std::size_t i = 0; i < column.values->size(); ++i) {
            const double v = (*column.values)[i];
            const int row = 2 + static_cast<int>(i);
            SCOPED_TRACE(testing::Message() << column.col << " " << row << " " << v);
            const TZuroRovaCell* cell = grid_->ReadCell(column.col, row);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->Value.AsDouble(), v);
            EXPECT_EQ(Text(column.col, row), general(v));
            EXPECT_EQ(Utf8(grid_->CellFormat(column.col, row)), shape(v));
            EXPECT_EQ(grid_->CellColor(column.col, row), TKZZuroRova::ValueColor);
            EXPECT_EQ(grid_->CellHorizontalAlignment(column.col, row), haRight);
        }
    }
    EXPECT_EQ(Text(1, 0), "0.5");
    EXPECT_EQ(Text(2, 0), "-1.75");
    for (int col = 0; col < 3; ++col) {
        EXPECT_EQ(grid_->CellColor(col, 1), TKZZuroRova::HeaderColor);
        EXPECT_TRUE(grid_->CellFormat(col, 1).IsEmpty());
        EXPECT_NE(grid_->CellHorizontalAlignment(col, 1), haRight);
    }
}

TEST_F(TableFill, Cancel) {
    const TXYZArray sphere = Sphere(2, 10, 20);

    // Cancel stops the fill within one curve: three curves are written.
    grid_->holdAt = 3;
    ASSERT_TRUE(grid_->StartFill(sphere));
    ASSERT_TRUE(grid_->WaitHeld());
    EXPECT_FALSE(grid_->GetVisible());
    // Meanwhile the fill's entry points touch no cell.
    const std::string csv = ConfigFile("during.csv");
    EXPECT_FALSE(grid_->FillTableUnthreaded(sphere));
    EXPECT_EQ(grid_->ExportToFile(csv.c_str()), -2);
    EXPECT_FALSE(FileExists(csv));
    viewstest::ClickControl(grid_->GetFillProgress()->bnCancel);
    EXPECT_FALSE(grid_->IsCancelled());
    grid_->Release();
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(LastRowMark(), "Table fill aborted...");
    EXPECT_EQ(grid_->CellHorizontalAlignment(0, grid_->GetRowCount() - 1), haRight);
    EXPECT_FALSE(grid_->CellIsEmpty(4, 2));
    EXPECT_TRUE(grid_->CellIsEmpty(5, 2));
    EXPECT_TRUE(grid_->GetVisible());
    EXPECT_EQ(grid_->GetFillProgress(), nullptr);

    // A second FillTable cancels the first and shows only its own result.
    grid_->holdAt = 2;
    grid_->fills = 0;
    ASSERT_TRUE(grid_->StartFill(sphere));
    ASSERT_TRUE(grid_->WaitHeld());
    ASSERT_TRUE(grid_->StartFill(ThetaCurve(4, 0)));
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(grid_->GetRowCount(), 6);
    EXPECT_EQ(grid_->GetColCount(), 3);
    EXPECT_EQ(Text(1, 4), "1.5");
    EXPECT_EQ(grid_->finishes.size(), 3u);

    // A worker that does not let go for 10 s of the layer's clock: the
    // re-fill says so and is not started; the running fill stops later.
    grid_->holdAt = 1;
    grid_->releaseOnCancel = false;
    grid_->messageShown = &messageShown_;
    grid_->advanceWhileHeld = 500;
    grid_->fills = 0;
    ASSERT_TRUE(grid_->StartFill(sphere));
    ASSERT_TRUE(grid_->WaitHeld());
    EXPECT_FALSE(grid_->FillTable(ThetaCurve(4, 0)));
    EXPECT_EQ(messages_,
              std::vector<std::string>{"Unable to abort table filling thread.  Re-fill aborted."});
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(LastRowMark(), "Table fill aborted...");
    EXPECT_EQ(grid_->finishes.size(), 4u);

    // Destroying the grid during a fill waits for the worker: its finish is
    // held past 10 s of the layer's clock, the destructor says so once and
    // waits on until the finish has run.
    messages_.clear();
    messageShown_ = false;
    auto* plain = new TKZZuroRova(form_.get());
    plain->SetParent(form_.get());
    HeldSynchronize::releaseOn = &messageShown_;
    HeldSynchronize::forwarded = 0;
    HeldSynchronize::previous = SetSynchronizeHook(&HeldSynchronize::Hook);
    ASSERT_TRUE(plain->FillTable(sphere));
    delete plain;
    SetSynchronizeHook(HeldSynchronize::previous);
    EXPECT_EQ(HeldSynchronize::forwarded.load(), 1);
    EXPECT_EQ(messages_, std::vector<std::string>{"Unable to abort table filling thread."});
    EXPECT_TRUE(shownErrors_.empty());
}

// What a user sees of a filled table: its shape, every cell's text and
// every row's height.
struct TableShot {
    int rows = 0;
    int cols = 0;
    std::vector<std::string> texts;
    std::vector<int> heights;
    bool operator==(const TableShot&) const = default;
};

TableShot Shot(TKZZuroRova* grid) {
    TableShot shot;
    shot.rows = grid->GetRowCount();
    shot.cols = grid->GetColCount();
    for (int r = 0; r < shot.rows; ++r) {
        shot.heights.push_back(grid->GetRowHeights(r));
        for (int c = 0; c < shot.cols; ++c) {
            shot.texts.push_back(Utf8(grid->CellPlainText(c, r)));
        }
    }
    return shot;
}

// Serves the UI thread's messages by PeekMessage, as the program's loop does,
// until the fill has finished; answers the timer messages seen in order: T
// for the timer `id` of `form`, S for the grid's, ? for any other.
std::string PumpTimersUntilFilled(TKZZuroRova* grid, HWND form, UINT_PTR id,
                                  const std::function<void()>& afterFirstSlice = nullptr) {
    const HWND window = grid->GetHandle();
    std::string ticks;
    MSG msg;
    while (grid->IsFilling()) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The layer's clock is the tests' own: it moves on once nothing
            // else waits.
            LayerTest::Clock().Advance(10);
            continue;
        }
        const bool timer = msg.message == WM_TIMER;
        if (timer) {
            ticks += msg.hwnd == form && msg.wParam == id ? "T" : msg.hwnd == window ? "S" : "?";
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        if (timer && msg.hwnd == window && ticks.find('S') == ticks.size() - 1 && afterFirstSlice) {
            afterFirstSlice();
        }
    }
    return ticks;
}

// The UI thread's part of a large fill (the copy of the data, the rows'
// heights) comes a slice at a time from a timer of the grid, so that the
// program's own timers take their turns between two slices; the table ends
// as a fill waited for by a loop that serves requests only leaves it, where
// the worker asks for every slice itself.
TEST_F(TableFill, TheProgramsTimersRunBetweenItsSlices) {
    const TXYZArray sphere = Sphere(2, 50, 200);
    const HWND form = form_->GetHandle();
    ASSERT_NE(SetTimer(form, 77, 0, nullptr), 0u);
    ASSERT_TRUE(grid_->StartFill(sphere));
    const std::string ticks = PumpTimersUntilFilled(grid_, form, 77);
    KillTimer(form, 77);
    EXPECT_NE(ticks.find('S'), std::string::npos) << ticks;
    EXPECT_EQ(ticks.find("SS"), std::string::npos) << ticks;
    EXPECT_EQ(ticks.find('?'), std::string::npos) << ticks;
    EXPECT_TRUE(grid_->GetVisible());
    EXPECT_EQ(grid_->GetUpdateCount(), 0);
    const TableShot paced = Shot(grid_);
    EXPECT_GT(paced.rows * paced.cols, 2 * 50 * 200);

    Fill(sphere);
    EXPECT_TRUE(Shot(grid_) == paced);
}

// The data changed by the program while the fill copies it a slice at a
// time shows in the table as it was when the fill was asked for.
TEST_F(TableFill, DataChangedDuringItsCopyShowsAsItWas) {
    const TXYZArray sphere = Sphere(2, 50, 200);
    Fill(sphere);
    const TableShot asked = Shot(grid_);

    TXYZArray data = sphere;
    ASSERT_TRUE(grid_->StartFill(data));
    const HWND form = form_->GetHandle();
    PumpTimersUntilFilled(grid_, form, 0, [&data] {
        // A curve copied already and one not yet.
        data.Z[0].Z[0].Y[1] = 12345.0;
        data.Z[1].Z[49].Y[1] = 12345.0;
    });
    EXPECT_NE(data, sphere);
    EXPECT_TRUE(Shot(grid_) == asked);
}

// A grid destroyed while its fill's slices run on the UI thread: the worker
// lets go of it at once and nothing waits to be told.
TEST_F(TableFill, DestroyedDuringItsSlices) {
    ASSERT_TRUE(grid_->StartFill(Sphere(2, 50, 200)));
    const HWND grid = grid_->GetHandle();
    MSG msg;
    bool sliced = false;
    while (!sliced && grid_->IsFilling()) {
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            LayerTest::Clock().Advance(10);
            continue;
        }
        sliced = msg.message == WM_TIMER && msg.hwnd == grid;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    ASSERT_TRUE(sliced);
    delete grid_;
    grid_ = nullptr;
    LayerTest::Pump();
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TableFill, CellLimit) {
    EXPECT_EQ(TKZZuroRova::DefaultFillCellLimit, 2097152);
    EXPECT_EQ(grid_->FillCellLimit, TKZZuroRova::DefaultFillCellLimit);
    // A fill stops as a cancelled one does once it has written the limit.
    grid_->FillCellLimit = 100;
    Fill(Sphere(2, 10, 20));
    EXPECT_EQ(LastRowMark(), "Table fill aborted...");
    EXPECT_EQ(FilledCells(), 100 + 1);
    grid_->FillCellLimit = 1000;
    Fill(Sphere(1, 2, 20));
    EXPECT_NE(LastRowMark(), "Table fill aborted...");
}

TEST_F(TableFill, Progress) {
    // Ten curves of one block: each is a tenth of the bar.
    std::vector<TXYZArray> cuts;
    for (int i = 0; i < 10; ++i) {
        cuts.push_back(ThetaCurve(5, i));
    }
    const TXYZArray block = typed::Level(Steps(0, 10, 10), cuts, DT_PhiAngle);
    grid_->holdAt = 1;
    grid_->everyStep = true;
    ASSERT_TRUE(grid_->StartFill(block));
    TKZZuroRovaProgress* form = grid_->GetFillProgress();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetParent(), form_.get());
    EXPECT_EQ(form->GetLeft(), (640 - form->GetWidth()) / 2);
    EXPECT_EQ(form->GetTop(), (480 - form->GetHeight()) / 2);
    auto step = [&](uint32_t ms) {
        LayerTest::Clock().Advance(ms);
        const int before = grid_->holds.load();
        grid_->Go();
        // The next hold comes after the progress step (and its display).
        return WaitWhilePumping([&] { return grid_->holds.load() > before; }, 30000);
    };
    struct Expected {
        uint32_t advance;
        const char* percent;
        const char* left;
    };
    ASSERT_TRUE(grid_->WaitHeld());
    EXPECT_EQ(form->lbProgress->GetCaption().std_str(), "0.0%");
    const Expected table[] = {
        {0, "0.0%", ""},              // no second has passed
        {1000, "20.0%", "00:00:04"},  // 1 s for a fifth: 4 s left
        {500, "20.0%", "00:00:04"},   // half a second since the last step
        {500, "40.0%", "00:00:03"},   // 2 s for two fifths
        {60000, "50.0%", "00:01:02"}, // 62 s for a half
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.percent);
        ASSERT_TRUE(step(e.advance));
        EXPECT_EQ(form->lbProgress->GetCaption().std_str(), e.percent);
        EXPECT_EQ(form->lbTimeToComplete->GetCaption().std_str(), e.left);
    }
    EXPECT_EQ(form->ProgressBar1->GetPosition(), 50);
    grid_->ReleaseAll();
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(grid_->finishes, std::vector<std::string>{"Done"});
    EXPECT_EQ(grid_->finishBars, std::vector<int>{50});

    // A fill that ends within a second shows nothing but "0.0%".
    grid_->holdAt = 0;
    grid_->finishes.clear();
    grid_->finishBars.clear();
    ASSERT_TRUE(grid_->StartFill(block));
    form = grid_->GetFillProgress();
    EXPECT_EQ(form->lbProgress->GetCaption().std_str(), "0.0%");
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(grid_->finishes, std::vector<std::string>{"Done"});
    EXPECT_EQ(grid_->finishBars, std::vector<int>{0});
}

TEST_F(TableFill, Errors) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string shown;
    };
    const Case cases[] = {
        {"system", [] { throw TKZExceptions(AnsiString("bad node")); }, "bad node"},
        {"class library", [] { throw EConvertError("not a number"); }, "not a number"},
        {"standard", [] { throw std::runtime_error("no room"); },
         "Standard C++ Exception no room."},
        {"text", [] { throw "plain text"; }, "plain text"},
        {"other", [] { throw 42; },
         TKZExceptions(TKZExceptions::ecUnknownException).GetErrorMessage().std_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shownErrors_.clear();
        onUIThread_.clear();
        grid_->finishes.clear();
        grid_->throwAt = c.raise;
        Fill(Sphere(1, 3, 4));
        ASSERT_EQ(shownErrors_.size(), 1u);
        EXPECT_EQ(shownErrors_[0], c.shown);
        EXPECT_FALSE(shownFilters_.back());
        EXPECT_TRUE(onUIThread_[0]);
        // The finish ran: the cells of the first curve stay, the grid shows.
        EXPECT_EQ(grid_->finishes.size(), 1u);
        EXPECT_TRUE(grid_->GetVisible());
        EXPECT_EQ(grid_->GetUpdateCount(), 0);
        EXPECT_EQ(Text(2, 3), "0");
        EXPECT_FALSE(grid_->IsFilling());
    }
}

// ---------------------------------------------------------------------------

std::string Hex(const TMemoryStream& stream) {
    std::string out;
    char buf[4];
    for (int64_t i = 0; i < const_cast<TMemoryStream&>(stream).GetSize(); ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", stream.Memory()[i]);
        out += buf;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

void ReadFrom(TKZZuroRova* grid, const std::vector<uint8_t>& bytes, int64_t* left = nullptr) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
    TReader reader(&stream);
    grid->ReadSettings(&reader);
    if (left != nullptr) {
        *left = reader.BytesLeft();
    }
}

TEST_F(TableView, Settings) {
    const TXYZArray sphere = Sphere(2, 20, 90);
    Fill(sphere);
    grid_->SetTopRow(30);
    grid_->SetLeftCol(4);
    ASSERT_EQ(grid_->GetTopRow(), 30);
    ASSERT_EQ(grid_->GetLeftCol(), 4);
    TMemoryStream out;
    TWriter writer(&out);
    grid_->WriteSettings(&writer);
    EXPECT_EQ(Hex(out), "02 01 02 0C 1E 00 00 00 04 00 00 00 00 00 00 00");

    // A re-fill keeps the position; the first fill of a grid starts at the
    // top-left cell.
    Fill(sphere);
    EXPECT_EQ(grid_->GetTopRow(), 30);
    EXPECT_EQ(grid_->GetLeftCol(), 4);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int top, left;
        int64_t left_over;
    };
    const Case cases[] = {
        {"whole block", {2, 1, 2, 12, 50, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}, 50, 3, 0},
        {"short block", {2, 1, 2, 4, 60, 0, 0, 0}, 60, 0, 0},
        {"longer block", {2, 1, 2, 14, 40, 0, 0, 0, 2, 0, 0, 0, 0, 9, 9, 9, 7, 7, 0xAA}, 40, 2, 1},
        {"newer version", {2, 2, 2, 12, 10, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 40, 2, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int64_t leftOver = -1;
        ReadFrom(grid_, c.bytes, &leftOver);
        EXPECT_EQ(grid_->GetTopRow(), c.top);
        EXPECT_EQ(grid_->GetLeftCol(), c.left);
        EXPECT_EQ(leftOver, c.left_over);
        EXPECT_FALSE(grid_->GetShowAllPoints());
        EXPECT_FALSE(grid_->IsFilling());
    }

    // A damaged block size throws before anything changes.
    const std::vector<std::vector<uint8_t>> damaged = {
        {2, 1, 2, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
        {2, 1, 2, 13, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
        {2, 1, 4, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0},
    };
    for (const auto& bytes : damaged) {
        EXPECT_THROW(ReadFrom(grid_, bytes), TKZExceptions);
        EXPECT_EQ(grid_->GetTopRow(), 40);
        EXPECT_FALSE(grid_->GetShowAllPoints());
        EXPECT_FALSE(grid_->IsFilling());
    }

    // ShowAllPoints 1 refills with every point; the position read during
    // that fill is the one it finishes at.
    const TXYZArray curve = typed::Curve(Steps(1, 1, 60), Steps(0, 2, 60));
    // The output points: a reference node per X data type.
    const TXYZArray points = typed::Level({0}, {typed::Curve({5, 10, 15}, {0, 0, 0})});
    ASSERT_TRUE(grid_->StartFill(curve, points));
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(grid_->GetRowCount(), 5);
    EXPECT_EQ(Text(0, 2), "10");
    EXPECT_EQ(Text(1, 2), "18");
    ReadFrom(grid_, {2, 1, 2, 12, 25, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_TRUE(grid_->GetShowAllPoints());
    ASSERT_TRUE(grid_->IsFilling());
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(grid_->GetRowCount(), 62);
    EXPECT_EQ(grid_->GetTopRow(), 25);
    TMemoryStream again;
    TWriter againWriter(&again);
    grid_->WriteSettings(&againWriter);
    EXPECT_EQ(Hex(again), "02 01 02 0C 19 00 00 00 00 00 00 00 01 00 00 00");
    EXPECT_TRUE(shownErrors_.empty());
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(TableView, Unthreaded) {
    const TXYZArray curve = typed::Curve({1, 2}, {0.5, 1.25});
    EXPECT_TRUE(grid_->FillTableUnthreaded(curve));
    EXPECT_EQ(grid_->GetRowCount(), 4);
    EXPECT_EQ(grid_->GetColCount(), 3);
    EXPECT_EQ(Text(1, 2), "1.25");
    EXPECT_EQ(grid_->CellColor(0, 0), TKZZuroRova::HeaderColor);
    const std::string x = curve.X.GetAxisLabel().std_str();
    const std::string y = curve.Y.GetAxisLabel().std_str();
    // A cell with a comma, quotes and a line break.
    grid_->GetCells(2, 1)->SetValue(Variant(WideString(u"a,\"b\"\r\nc")));

    const std::string csv = ConfigFile("table.csv");
    const std::string txt = ConfigFile("table.TXT");
    ASSERT_EQ(grid_->ExportToFile(csv.c_str()), 0);
    ASSERT_EQ(grid_->ExportToFile(txt.c_str()), 0);
    auto quoted = [](const std::string& s) {
        return s.find(',') == std::string::npos ? s : "\"" + s + "\"";
    };
    EXPECT_EQ(ReadAll(csv), "\"\"\n" + quoted(x) + "," + quoted(y) +
                                ",\n1,0.5,\"a,\"\"b\"\"\r\nc\"\n" + "2,1.25,\n,,\n");
    EXPECT_EQ(ReadAll(txt),
              "\"\"\n" + x + "\t" + y + "\t\n1\t0.5\ta,\"b\"\r\nc\n2\t1.25\t\n\t\t\n");

    // Another extension changes nothing and writes nothing.
    for (const char* name : {"table.dat", "table.xlsx"}) {
        const std::string other = ConfigFile(name);
        EXPECT_EQ(grid_->ExportToFile(other.c_str()), -1) << name;
        EXPECT_FALSE(FileExists(other)) << name;
    }
    EXPECT_EQ(Text(1, 2), "1.25");
    EXPECT_EQ(grid_->ExportToFile(ConfigFile("no/such/folder.csv").c_str()), -3);
    EXPECT_EQ(Screen->GetCursor(), crDefault);

    // 10,001 points ask first; once the box is ticked, No comes without a
    // dialog.
    const TXYZArray big = typed::Curve(Steps(0, 1, 10001), Steps(0, 1, 10001));
    int asked = 0;
    LayerTest::OnModalIdle([&] {
        ++asked;
        viewstest::ClickActive("Yes");
    });
    EXPECT_TRUE(grid_->FillTableUnthreaded(big));
    EXPECT_EQ(grid_->GetRowCount(), 10003);
    LayerTest::OnModalIdle([&] {
        ++asked;
        viewstest::ClickActive("__DSA_CheckBox");
        viewstest::ClickActive("No");
    });
    EXPECT_FALSE(grid_->FillTableUnthreaded(big));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(grid_->FillTableUnthreaded(big));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(grid_->GetColCount(), 10);
    EXPECT_EQ(grid_->GetRowCount(), 1);
    EXPECT_EQ(Text(0, 0), "Dataset exceeds 10000 data points.  Use the \"Output Points\" "
                          "parameter node to reduce the number of points.");
    EXPECT_EQ(grid_->GetCells(0, 0)->AddCols, 9);
    EXPECT_EQ(grid_->GetUpdateCount(), 0);
    DSAClear("PROFOUTSIZE");

    // The unthreaded fill lays a tree out as the worker does.
    const TXYZArray sphere = Sphere(2, 5, 7);
    ASSERT_TRUE(grid_->FillTableUnthreaded(sphere));
    std::vector<std::string> unthreaded;
    for (int r = 0; r < grid_->GetRowCount(); ++r) {
        for (int c = 0; c < grid_->GetColCount(); ++c) {
            unthreaded.push_back(Text(c, r));
        }
    }
    Fill(sphere);
    std::vector<std::string> threaded;
    for (int r = 0; r < grid_->GetRowCount(); ++r) {
        for (int c = 0; c < grid_->GetColCount(); ++c) {
            threaded.push_back(Text(c, r));
        }
    }
    EXPECT_EQ(unthreaded, threaded);
}

// ---------------------------------------------------------------------------
// The spreadsheet export, through the project's spreadsheet server

// The rows of a workbook as openpyxl reads them: its merged ranges, A1's
// font, then one line a row, cells joined by "|", numbers in their
// shortest form, line breaks as "\n"; empty cells and rows at the ends
// left off.
std::string ReadWorkbook(const std::string& path) {
    int status = 0;
    const std::string out =
        qvtest::RunPython3("import sys, openpyxl\n"
                           "ws = openpyxl.load_workbook(open(sys.argv[1], 'rb')).active\n"
                           "def text(v):\n"
                           "    if v is None: return ''\n"
                           "    if isinstance(v, (int, float)) and not isinstance(v, bool):\n"
                           "        r = repr(float(v))\n"
                           "        return r[:-2] if r.endswith('.0') else r\n"
                           "    return str(v).replace('\\n', '\\\\n')\n"
                           "rows = []\n"
                           "for row in ws.iter_rows(values_only=True):\n"
                           "    cells = [text(v) for v in row]\n"
                           "    while cells and cells[-1] == '': cells.pop()\n"
                           "    rows.append('|'.join(cells))\n"
                           "while rows and rows[-1] == '': rows.pop()\n"
                           "print('merged', ' '.join(sorted(str(r) for r in "
                           "ws.merged_cells.ranges)))\n"
                           "print('font', ws['A1'].font.name, ws['A1'].font.b)\n"
                           "for r in rows: print(r)\n",
                           {path}, status);
    return status == 0 ? out : "python3 failed: " + out;
}

std::string Shortest(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The table's cells in ReadWorkbook's form, below the given first line.
std::string TableLines(const TKZZuroRova& grid, const std::string& firstLine) {
    std::vector<std::string> rows{firstLine};
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        std::vector<std::string> cells;
        for (int c = 0; c < grid.GetColCount(); ++c) {
            const TZuroRovaCell* cell = grid.ReadAbsoluteCell(c, r);
            const Variant value = cell != nullptr ? cell->Value : Variant();
            cells.push_back(value.IsEmpty()  ? ""
                            : value.IsText() ? Utf8(grid.CellPlainText(c, r))
                                             : Shortest(value.AsDouble()));
        }
        while (!cells.empty() && cells.back().empty()) {
            cells.pop_back();
        }
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            line += (i > 0 ? "|" : "") + cells[i];
        }
        rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    std::string out;
    for (const std::string& row : rows) {
        out += row + "\n";
    }
    return out;
}

// Every cell's plain text, the counts and the merge at the top: what an
// export must leave as it found it.
std::string Snapshot(const TKZZuroRova& grid) {
    std::string out =
        std::to_string(grid.GetRowCount()) + "x" + std::to_string(grid.GetColCount()) + ":";
    for (int r = 0; r < grid.GetRowCount(); ++r) {
        for (int c = 0; c < grid.GetColCount(); ++c) {
            out += Utf8(grid.CellPlainText(c, r)) + "|";
        }
        const TZuroRovaCell* first = grid.ReadAbsoluteCell(0, r);
        out += first != nullptr ? std::to_string(first->AddCols) : "-";
        out += "\n";
    }
    return out;
}

class TableExport : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        UnregisterOfficeServers();
        RegisterOfficeServers();
        // The header's data file: the sample with a test method and an
        // operator node whose comments hold a line break and a degree sign.
        ASSERT_EQ(file_.Load(qvtest::Samples("/dipole_sweep.rsp"), false), 0);
        TParameter parameters;
        parameters.SetParameter(DAT::szTestMethod, "Swept Frequency");
        TParameter node;
        node.SetParameter(DAT::szIdString, "Operator/Comments");
        node.SetParameter(DAT::szTestTime, "10:00");
        node.SetParameter(DAT::szTestEndTime, "10:05");
        node.SetParameter(DAT::szOpComments, "two\r\nlines at 21 \xB0"
                                             "C");
        parameters.SetParameter(DAT::paNodes, node, 0);
        file_.GetParameters() = parameters;
        grid_->SetDataFile(&file_);
        ASSERT_TRUE(grid_->FillTableUnthreaded(
            typed::Level({0, 1}, {typed::Curve({1, 2, 3}, {0.5, 1.25, -2}),
                                  typed::Curve({1, 2, 3}, {7, 8.125, 1e-3})})));
    }
    void TearDown() override {
        UnregisterOfficeServers();
        TableTest::TearDown();
    }

    static constexpr const char* kHeaderLine =
        "File Name:        dipole_sweep.rsp\\nTest Method:      Swept Frequency\\n"
        "Test Start Time:  10:00\\nTest End Time:    10:05\\nComments:\\ntwo\\nlines at "
        "21 \u00B0C\\n";
    std::string Expected() const {
        const char last = static_cast<char>('A' + grid_->GetColCount() - 1);
        return "merged A1:" + std::string(1, last) + "1\nfont Courier New True\n" +
               TableLines(*grid_, kHeaderLine);
    }

    qvtest::TempFolder folder_;
    TDataFile file_;
};

// The table into a workbook file: its header merged across a first row in
// bold Courier New, then every cell as the table holds it; the progress
// form shows each step; the table is left as it was.
TEST_F(TableExport, WorkbookFileReadsBackAsTheTable) {
    const std::string before = Snapshot(*grid_);
    ASSERT_GE(grid_->GetColCount(), 3);
    grid_->SetRow(3);
    grid_->SetCol(1);
    const std::string path = folder_.Path() + "/table.XLS";
    ASSERT_EQ(grid_->ExportToFile(path.c_str()), 0);
    EXPECT_EQ(ReadWorkbook(path), Expected());
    EXPECT_EQ(Snapshot(*grid_), before);
    EXPECT_EQ(grid_->GetRow(), 3);
    EXPECT_EQ(grid_->GetCol(), 1);
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    EXPECT_EQ(grid_->GetExportProgress(), nullptr);
    EXPECT_TRUE(messages_.empty());

    // Every step once, in order, shown on the form as its percentage.
    const auto& steps = grid_->exportSteps;
    ASSERT_FALSE(steps.empty());
    const int total = steps.front().total;
    ASSERT_EQ(static_cast<int>(steps.size()), total);
    std::vector<std::string> seenSteps;
    std::vector<std::string> wantedSteps;
    for (int i = 0; i < total; ++i) {
        const auto& step = steps[i];
        seenSteps.push_back(std::to_string(step.finished) + "/" + std::to_string(step.total) + " " +
                            step.caption + " " + std::to_string(step.bar) + "% " + step.text +
                            (step.stop ? " stop" : ""));
        wantedSteps.push_back(std::to_string(i + 1) + "/" + std::to_string(total) +
                              " Export to Excel File " + std::to_string((i + 1) * 100 / total) +
                              "% Exporting table to Excel spreadsheet...");
    }
    EXPECT_EQ(seenSteps, wantedSteps);
    EXPECT_EQ(steps.back().bar, 100);

    // Without a form of the table's the grid's own event sees the steps.
    std::vector<int> seen;
    grid_->OnExportProgress = [&](TObject*, int32_t finished, int32_t, bool&) {
        seen.push_back(finished);
    };
    grid_->exportSteps.clear();
    const std::string plain = folder_.Path() + "/plain.xlsx";
    ASSERT_TRUE(grid_->ExportToExcelFile(plain.c_str()));
    EXPECT_EQ(seen.size(), grid_->exportSteps.size());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), grid_->exportSteps.back().total);
    EXPECT_EQ(grid_->exportSteps.back().bar, -1);
}

// Cancel on the progress form stops the export at the next step: -3,
// no file, the table as it was. Without the application: its message, -3.
TEST_F(TableExport, CancelAndNoApplicationLeaveTheTable) {
    const std::string before = Snapshot(*grid_);
    const std::string path = folder_.Path() + "/cancelled.xls";
    grid_->cancelAfter = 2;
    EXPECT_EQ(grid_->ExportToFile(path.c_str()), -3);
    ASSERT_EQ(grid_->exportSteps.size(), 3u);
    EXPECT_FALSE(grid_->exportSteps[1].stop);
    EXPECT_TRUE(grid_->exportSteps[2].stop);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(Snapshot(*grid_), before);
    EXPECT_EQ(Screen->GetCursor(), crDefault);
    EXPECT_EQ(grid_->GetExportProgress(), nullptr);

    grid_->cancelAfter = 0;
    grid_->exportSteps.clear();
    UnregisterOfficeServers();
    EXPECT_EQ(grid_->ExportToFile(path.c_str()), -3);
    EXPECT_EQ(grid_->ProgressExportToExcel(), -3);
    EXPECT_EQ(messages_,
              (std::vector<std::string>{"Invalid class string", "Invalid class string"}));
    EXPECT_TRUE(grid_->exportSteps.empty());
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(Snapshot(*grid_), before);
    EXPECT_EQ(Screen->GetCursor(), crDefault);
}

// The workbook left open: the application shows it through the desktop,
// and the file it shows holds the table under its header.
TEST_F(TableExport, ShownWorkbookHoldsTheTable) {
    auto shell = std::make_shared<ScriptedShell>();
    const ServiceScope<ShellService, SetShellService> scope(shell);
    const std::string before = Snapshot(*grid_);
    ASSERT_EQ(grid_->ProgressExportToExcel(), 0);
    ASSERT_EQ(shell->opened.size(), 1u);
    const std::string shown = shell->opened[0].std_str();
    EXPECT_EQ(ReadWorkbook(shown), Expected());
    std::remove(shown.c_str());
    EXPECT_EQ(Snapshot(*grid_), before);
    ASSERT_FALSE(grid_->exportSteps.empty());
    EXPECT_EQ(grid_->exportSteps.back().caption, "Export to Excel");
    EXPECT_EQ(grid_->exportSteps.back().bar, 100);
}

// While an export runs the table refuses a second export and an
// unthreaded fill; a fill asked for starts once the export has ended, so
// that the export reads the table it began with.
TEST_F(TableExport, FillAskedForDuringAnExportWaitsForItsEnd) {
    const std::string path = folder_.Path() + "/during.xls";
    const std::string csv = folder_.Path() + "/during.csv";
    const TXYZArray other = typed::Curve({5, 6}, {50, 60});
    const std::string expected = Expected();
    grid_->atFirstExportStep = [&] {
        EXPECT_EQ(grid_->ExportToFile(csv.c_str()), -2);
        EXPECT_EQ(grid_->ProgressExportToExcel(), -2);
        EXPECT_FALSE(grid_->FillTableUnthreaded(other));
        EXPECT_FALSE(grid_->FillTable(other));
        EXPECT_FALSE(grid_->IsFilling());
    };
    ASSERT_EQ(grid_->ExportToFile(path.c_str()), 0);
    EXPECT_FALSE(FileExists(csv));
    EXPECT_EQ(ReadWorkbook(path), expected);
    ASSERT_TRUE(grid_->IsFilling());
    ASSERT_TRUE(grid_->WaitFilled());
    EXPECT_EQ(Text(0, 1), "5");
    EXPECT_EQ(Text(1, 2), "60");
}

} // namespace
