// The Parameters page: the lines and their look for files written by the
// project's writer, the output points and the Y format it hands on, and the
// file without a test method.

#include "ViewerTestSupport.h"

#include "viewer/ParametersPage.h"

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZZuroRova.h"
#include "tests/support/CommonTest.h"
#include "tests/support/TestTrees.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace viewertest;

namespace {

// The data a viewer shows: one curve under data set 8.
TXYZArray FinalData() {
    return xyztest::described::Level({8.0}, {xyztest::pushed::Curve({-1.5, -2.5, -4.0})},
                                     {DT_DataSetType});
}

TXYZArray OutputPoints() {
    return xyztest::pushed::Curve({1000.0, 1500.0, 2000.0}, {0.0, 0.0, 0.0});
}

struct Item {
    const char* frame;
    const char* manufacturer;
    const char* model;
    const char* serial;
    const char* type; // null: absent
};

// A set as the suite writes it: test method and equipment at the top, the
// view values in a node.
TParameter SuiteSet(const std::vector<Item>& items) {
    TParameter p;
    p.SetParameter(DAT::szTestMethod, "Spherical Pattern");
    for (size_t i = 0; i < items.size(); ++i) {
        TParameter e;
        e.SetParameter(DAT::szIUTFrame, items[i].frame);
        e.SetParameter(DAT::szIUTManufacturer, items[i].manufacturer);
        e.SetParameter(DAT::szIUTModel, items[i].model);
        e.SetParameter(DAT::szIUTSerialNo, items[i].serial);
        if (items[i].type != nullptr) {
            e.SetParameter(DAT::szIUTType, items[i].type);
        }
        p.SetParameter(DAT::paEquipmentList, e, static_cast<int>(i));
    }
    TParameter node;
    node.SetParameter(DAT::szOpComments, "Measured twice; second run kept.");
    node.SetParameter(DAT::xyzOutputPointsArray, OutputPoints());
    node.SetParameter(DAT::bUseYWidthPrecision, true);
    node.SetParameter(DAT::iYAxisWidth, 8);
    node.SetParameter(DAT::iYAxisPrecision, 3);
    p.SetParameter(DAT::paNodes, node, 0);
    return p;
}

// What one line looks like.
struct Look {
    TFontStyles style;
    int points;
    TAlignment alignment;
    int firstIndent;
};

class Parameters : public LayerFixture {
protected:
    void SetUp() override {
        LayerFixture::SetUp();
        std::memcpy(savedFormat_, szGlobalYAxisFormat, sizeof savedFormat_);
        form_.reset(NewForm<TForm>(nullptr));
        form_->SetBounds(20, 20, 500, 500);
        page_ = NewForm<TParametersPage>(form_.get());
        page_->SetParent(form_.get());
        form_->Show();
        LayerTest::Pump();
    }
    void TearDown() override {
        form_.reset();
        std::memcpy(szGlobalYAxisFormat, savedFormat_, sizeof savedFormat_);
        LayerFixture::TearDown();
    }

    // Writes the set into a data file, loads it and shows its parameters,
    // as the file view does.
    void ShowFile(const TParameter& set, const std::string& name) {
        const std::string path = folder_.File(name);
        ASSERT_TRUE(WriteDataFile(path.c_str(), set, FinalData()));
        TDataFile file;
        ASSERT_EQ(file.Load(path.c_str(), true), 0);
        page_->SetFileName(file.GetFileName());
        page_->ShowParameters(file.GetParameters());
    }

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        TStrings* strings = page_->RichEdit1->GetLines();
        for (int i = 0; i < strings->Count(); ++i) {
            lines.push_back(strings->Get(i).std_str());
        }
        return lines;
    }

    // The look of line `index`, read over its text (at its start when empty).
    Look LookOf(int index) {
        const std::vector<std::string> lines = Lines();
        int start = 0;
        for (int i = 0; i < index; ++i) {
            start += static_cast<int>(lines[static_cast<size_t>(i)].size()) + 1;
        }
        TRichEdit* rich = page_->RichEdit1;
        rich->SetSelStart(start);
        rich->SetSelLength(static_cast<int>(lines[static_cast<size_t>(index)].size()));
        return {rich->GetSelAttributes()->GetStyle(), rich->GetSelAttributes()->GetSize(),
                rich->GetParagraph()->GetAlignment(), rich->GetParagraph()->GetFirstIndent()};
    }

    // The size in twips of the text at the selection, read as the rich edit
    // keeps it: whole points would hide a step lost at a larger scale.
    int SelectionTwips() {
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(page_->RichEdit1->GetHandle(), EM_GETCHARFORMAT, SCF_SELECTION,
                     reinterpret_cast<LPARAM>(&cf));
        return static_cast<int>(cf.yHeight);
    }
    int TwipsOf(int index) {
        LookOf(index);
        return SelectionTwips();
    }

    qvtest::TempFolder folder_;
    std::unique_ptr<TForm> form_;
    TParametersPage* page_ = nullptr;

private:
    char savedFormat_[sizeof szGlobalYAxisFormat];
};

TEST_F(Parameters, Page) {
    // The title is five pixels of the 96-dpi design larger than the rich
    // edit's own text, at every scale of the screen.
    const int baseTwips = SelectionTwips();
    const int titleTwips = baseTwips + 75;
    const int title = titleTwips / 20;
    ShowFile(SuiteSet({{"Source", "Quarvel labs", "Horn 18", "H-0042", "Horn"},
                       {"Receiver", "Quarvel labs", "Probe 3", "P-7", nullptr}}),
             "horn.dat");

    const std::vector<std::string> expected = {
        "Spherical Pattern",
        "FileName:  horn.dat",
        "",
        "",
        "Source",
        "szIUTManufacturer:\tQuarvel labs",
        "szIUTModel:\tHorn 18",
        "szIUTSerialNo:\tH-0042",
        "szIUTType:\tHorn",
        "",
        "Receiver",
        "szIUTManufacturer:\tQuarvel labs",
        "szIUTModel:\tProbe 3",
        "szIUTSerialNo:\tP-7",
        "szIUTType:\t",
        "",
        "Operator Comments",
        "Measured twice; second run kept.",
        "",
    };
    EXPECT_EQ(Lines(), expected);

    // Each style adds to what the one before left: after the title every
    // line is bold, italic, underlined and as large as the title.
    const TFontStyles all = TFontStyles() << fsBold << fsItalic << fsUnderline;
    struct Row {
        const char* name;
        int line;
        TAlignment alignment;
        int firstIndent;
    };
    const Row rows[] = {
        {"title", 0, taCenter, 0},
        {"file name", 1, taCenter, 0},
        {"blank line after the name", 3, taCenter, 0},
        {"first heading", 4, taLeftJustify, 0},
        {"first block's line", 5, taLeftJustify, 10},
        {"first block's end", 9, taLeftJustify, 0},
        {"second heading", 10, taLeftJustify, 0},
        {"line of an absent value", 14, taLeftJustify, 10},
        {"comments heading", 16, taLeftJustify, 0},
        {"comments", 17, taLeftJustify, 10},
        {"last line", 18, taLeftJustify, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Look look = LookOf(row.line);
        EXPECT_TRUE(look.style == all);
        EXPECT_EQ(look.points, title);
        EXPECT_EQ(SelectionTwips(), titleTwips);
        EXPECT_EQ(look.alignment, row.alignment);
        EXPECT_EQ(look.firstIndent, row.firstIndent);
    }
    // One tab stop at 72 points lines the values up.
    EXPECT_EQ(page_->RichEdit1->GetParagraph()->GetTabCount(), 1);
    EXPECT_EQ(page_->RichEdit1->GetParagraph()->GetTab(0), 72);

    // The node's output points and format are handed on.
    EXPECT_EQ(page_->GetOutputPoints(), OutputPoints());
    EXPECT_STREQ(szGlobalYAxisFormat, "%08.3f");

    // A file without equipment: title, name, two blank lines, comments. The
    // title is as large as the first time, not 5 pixels more again.
    ShowFile(SuiteSet({}), "bare.dat");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"Spherical Pattern", "FileName:  bare.dat", "", "",
                                                 "Operator Comments",
                                                 "Measured twice; second run kept.", ""}));
    EXPECT_EQ(LookOf(0).points, title);
    EXPECT_EQ(TwipsOf(0), titleTwips);
    EXPECT_EQ(LookOf(4).alignment, taLeftJustify);
    EXPECT_EQ(LookOf(5).firstIndent, 10);
}

// Which Y format a file gives the table: decided by the merged view of its
// set, and only when it holds the output points.
TEST_F(Parameters, YAxisFormat) {
    struct Row {
        const char* name;
        bool dataset;
        std::optional<bool> use;
        std::optional<int> width;
        std::optional<int> precision;
        const char* format; // null: what was there stays
    };
    const Row rows[] = {
        {"width 8, precision 3", true, true, 8, 3, "%08.3f"},
        {"width and precision not used", true, false, 8, 3, "0"},
        {"no flag", true, std::nullopt, 8, 3, "0"},
        {"no width", true, true, std::nullopt, 3, "%00.3f"},
        {"no precision", true, true, 8, std::nullopt, "%08.0f"},
        {"zero width and precision", true, true, 0, 0, "%00.0f"},
        {"widest and most digits", true, true, YAxisWidthLimit, YAxisPrecisionLimit, "%064.20f"},
        {"one wider than the limit", true, true, YAxisWidthLimit + 1, 3, "0"},
        {"one digit more than the limit", true, true, 8, YAxisPrecisionLimit + 1, "0"},
        {"negative width", true, true, -1, 3, "0"},
        {"negative precision", true, true, 8, -1, "0"},
        {"width of a million", true, true, 1000000, 3, "0"},
        {"most negative precision", true, true, 8, INT32_MIN, "0"},
        {"no output points", false, true, 8, 3, nullptr},
        {"no output points, flag off", false, false, 8, 3, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TParameter set;
        set.SetParameter(DAT::szTestMethod, "Return Loss");
        TParameter node;
        if (row.dataset) {
            node.SetParameter(DAT::xyzOutputPointsArray, OutputPoints());
        }
        if (row.use) {
            node.SetParameter(DAT::bUseYWidthPrecision, *row.use);
        }
        if (row.width) {
            node.SetParameter(DAT::iYAxisWidth, *row.width);
        }
        if (row.precision) {
            node.SetParameter(DAT::iYAxisPrecision, *row.precision);
        }
        // Something for the node to hold when the row leaves everything out.
        node.SetParameter(DAT::szOpComments, "node");
        set.SetParameter(DAT::paNodes, node, 0);

        std::strcpy(szGlobalYAxisFormat, "%07.2f");
        std::unique_ptr<TParametersPage> page(NewForm<TParametersPage>(nullptr));
        page->SetParent(form_.get());
        page->ShowParameters(set);
        EXPECT_STREQ(szGlobalYAxisFormat, row.format != nullptr ? row.format : "%07.2f");
        EXPECT_EQ(page->GetOutputPoints(), row.dataset ? OutputPoints() : TXYZArray());
        // The page was filled all the same.
        EXPECT_EQ(page->RichEdit1->GetLines()->Get(0), AnsiString("Return Loss"));
    }
}

// The title comes from the set as passed: a set without a test method at
// its top throws the parameter set's "invalid read" (code 9), which ends
// the file's load, and writes no line.
TEST_F(Parameters, NoTestMethod) {
    struct Row {
        const char* name;
        bool inNode;
    };
    const Row rows[] = {
        {"no test method anywhere", false},
        {"test method only in a node", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TParameter set = SuiteSet({{"Source", "Quarvel labs", "Horn 18", "H-0042", "Horn"}});
        set.ClearParameter(DAT::szTestMethod);
        if (row.inNode) {
            TParameter node;
            node.SetParameter(DAT::szTestMethod, "Spherical Pattern");
            set.SetParameter(DAT::paNodes, node, 1);
        }
        std::strcpy(szGlobalYAxisFormat, "0");
        std::optional<TKZExceptions> thrown;
        try {
            ShowFile(set, "untitled.dat");
        } catch (const TKZExceptions& e) {
            thrown = e;
        }
        ASSERT_TRUE(thrown.has_value());
        EXPECT_EQ(thrown->GetFirstStandardError(), TKZExceptions::ecInvalidReadParameter);
        EXPECT_EQ(page_->RichEdit1->GetLines()->Count(), 0);
        // What the set hands on was taken before the title was read.
        EXPECT_STREQ(szGlobalYAxisFormat, "%08.3f");
    }
}

} // namespace
