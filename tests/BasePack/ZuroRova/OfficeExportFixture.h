#pragma once
// The grid's exports to the office applications, against a recording
// application registered under the application's server name: every member
// the export reads, sets or calls is logged as a line ("label.Member(args)"
// or "label.Member = value") in the order it came. Reads of the numbers the
// export computes with answer fixed values; every other read or call answers
// a new object named after the path that reached it, or by the short name
// the application gives it. The fixture makes grids on the headless host,
// records their export progress and checks every grid it made when the test
// ends.

#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaValues.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/Locale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zrtest {

// The short name an application gives the object that `member` of the
// object `label` answers with `args`; "" keeps the line that reached it.
using ObjectNames = std::string (*)(const std::string& label, const std::string& member,
                                    const std::vector<Variant>& args);

// What every recording object shares: the log, the application's state,
// which lines the application refuses and how it names and writes what it
// logs.
struct Recording {
    std::vector<std::string> log;
    bool visible = false;
    std::string version = "9.0";
    std::function<bool(const std::string&)> refuse;
    int live = 0;
    // Applications the server made.
    int made = 0;
    ObjectNames names = nullptr;
    // Tabs and line breaks of logged texts written as \t, \r and \n.
    bool escapeBreaks = false;
};

class Recorder;

// A value as the log writes it.
std::string Text(const Variant& v, bool escapeBreaks);

class Recorder : public IOleDispatch {
public:
    Recorder(std::shared_ptr<Recording> rec, std::string label)
        : rec_(std::move(rec)), label_(std::move(label)) {
        ++rec_->live;
    }
    ~Recorder() override { --rec_->live; }
    const std::string& Label() const { return label_; }

    Variant Invoke(const AnsiString& name, TOleInvokeKind kind,
                   const std::vector<Variant>& args) override {
        const std::string member = name.c_str();
        std::string line = label_ + "." + member;
        const std::size_t indexCount =
            kind == TOleInvokeKind::PropertyPut ? args.size() - 1 : args.size();
        if (indexCount > 0) {
            line += "(";
            for (std::size_t i = 0; i < indexCount; ++i) {
                line += (i ? "," : "") + Text(args[i], rec_->escapeBreaks);
            }
            line += ")";
        }
        if (kind == TOleInvokeKind::PropertyPut) {
            line += " = " + Text(args.back(), rec_->escapeBreaks);
        }
        if (rec_->refuse && rec_->refuse(line)) {
            throw Exception(("The application refuses " + line).c_str());
        }
        rec_->log.push_back(line);
        if (kind == TOleInvokeKind::PropertyPut) {
            if (label_ == "app" && member == "Visible") {
                rec_->visible = args.back().AsBool();
            }
            return Variant();
        }
        if (member == "Visible") {
            return Variant(rec_->visible);
        }
        if (member == "Version") {
            return Variant(AnsiString(rec_->version.c_str()));
        }
        // The spreadsheet's sizes and counts and the word processor's
        // positions: no export reads the other's.
        struct Fixed {
            const char* member;
            double value;
        };
        static const Fixed fixed[] = {
            {"ColumnWidth", 8.0}, {"Width", 48.0}, {"Height", 40.0}, {"Left", 10.0}, {"Top", 10.0}};
        for (const Fixed& f : fixed) {
            if (member == f.member) {
                return Variant(f.value);
            }
        }
        struct Whole {
            const char* member;
            int value;
        };
        static const Whole whole[] = {{"Count", 5}, {"Start", 5}, {"End", 9}, {"Alignment", 2}};
        for (const Whole& w : whole) {
            if (member == w.member) {
                return Variant(w.value);
            }
        }
        std::string child = rec_->names != nullptr ? rec_->names(label_, member, args) : "";
        if (child.empty()) {
            child = line;
        }
        return Variant::FromDispatch(std::make_shared<Recorder>(rec_, child));
    }

private:
    std::shared_ptr<Recording> rec_;
    std::string label_;
};

inline std::string Text(const Variant& v, bool escapeBreaks) {
    if (v.IsDispatch()) {
        return static_cast<const Recorder*>(v.DispatchObject().get())->Label();
    }
    if (v.IsError()) {
        if (v.ErrorCode() == kOleParamNotFound) {
            return "missing";
        }
        return v.ErrorCode() == kErrorNACode ? "#N/A" : "error";
    }
    if (v.VType() == varBoolean) {
        return v.BoolValue() ? "true" : "false";
    }
    if (v.IsText()) {
        std::string out;
        for (const char ch : Utf8(v.TextValue())) {
            out += !escapeBreaks ? std::string(1, ch)
                   : ch == '\t'  ? std::string("\\t")
                   : ch == '\r'  ? std::string("\\r")
                   : ch == '\n'  ? std::string("\\n")
                                 : std::string(1, ch);
        }
        return "\"" + out + "\"";
    }
    if (v.VType() == varDate) {
        return "date " + std::string(FloatToStr(v.AsDouble()).c_str());
    }
    return FloatToStr(v.AsDouble()).c_str();
}

// Grids exported to the recording application registered as `server`,
// whose first object is named `root`.
class OfficeExportTest : public ::testing::Test {
protected:
    OfficeExportTest(const char* server, const char* root, ObjectNames names, bool escapeBreaks)
        : server_(server), root_(root) {
        rec_->names = names;
        rec_->escapeBreaks = escapeBreaks;
    }

    void SetUp() override {
        saved_ = FormatSettings;
        SetFormatSettingsPreset("en");
        owner_ = std::make_unique<TComponent>(nullptr);
        RegisterAutomationServer(server_, [rec = rec_, root = root_] {
            ++rec->made;
            return std::make_shared<Recorder>(rec, root);
        });
    }
    void TearDown() override {
        UnregisterAutomationServer(server_);
        // An export changes nothing of the grid: every grid still holds
        // together.
        ExpectGridsConsistent(*owner_);
        owner_.reset();
        FormatSettings = saved_;
    }

    TZuroRova* MakeGrid(int cols, int rows, int fixedCols = 0, int fixedRows = 0) {
        auto* grid = new TZuroRova(owner_.get());
        grid->SetHost(new TZuroRovaHeadlessHost(grid), true);
        grid->SetColCount(cols);
        grid->SetRowCount(rows);
        grid->SetFixedCols(fixedCols);
        grid->SetFixedRows(fixedRows);
        grid->OnExportProgress = [this](TZuroRova*, int32_t step, int32_t total, bool& stop) {
            progress_.emplace_back(step, total);
            if (step == stopAt_) {
                stop = true;
            }
        };
        return grid;
    }

    // The log lines holding text, in order.
    std::vector<std::string> Matching(const std::string& text) const {
        std::vector<std::string> out;
        for (const std::string& line : rec_->log) {
            if (line.find(text) != std::string::npos) {
                out.push_back(line);
            }
        }
        return out;
    }
    bool Logged(const std::string& line) const {
        return std::find(rec_->log.begin(), rec_->log.end(), line) != rec_->log.end();
    }
    // Where the line stands in the log; the log's length when it is not there.
    long At(const std::string& line) const {
        return std::find(rec_->log.begin(), rec_->log.end(), line) - rec_->log.begin();
    }
    std::string Log() const {
        std::string out;
        for (const std::string& line : rec_->log) {
            out += line + "\n";
        }
        return out;
    }
    // The progress ran 1, 2, ... up to the total it announced, which is
    // `total` when one is given.
    void ExpectProgressComplete(int32_t total = -1) const {
        ASSERT_FALSE(progress_.empty());
        const int32_t announced = total >= 0 ? total : progress_.back().second;
        for (std::size_t i = 0; i < progress_.size(); ++i) {
            EXPECT_EQ(progress_[i].first, static_cast<int32_t>(i + 1));
            EXPECT_EQ(progress_[i].second, announced);
        }
        EXPECT_EQ(progress_.back().first, progress_.back().second);
    }

    TFormatSettings saved_;
    std::unique_ptr<TComponent> owner_;
    std::shared_ptr<Recording> rec_ = std::make_shared<Recording>();
    std::vector<std::pair<int32_t, int32_t>> progress_;
    int32_t stopAt_ = -1;

private:
    const char* server_;
    const char* root_;
};

} // namespace zrtest
