// The grid's clipboard: the text form of copies and the pastes of texts.
#include "ZuroRovaTestSupport.h"

#include "BasePack/ZuroRova/ZuroRovaClipboard.h"

#include "platform/gui/Clipbrd.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Filer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using zrtest::Utf8;
using zrtest::W;

// The cell texts of a row of visible positions, joined by "|".
std::string RowText(TZuroRova* grid, int row) {
    std::string out;
    for (int col = 0; col < grid->GetColCount(); ++col) {
        if (col > 0) {
            out += "|";
        }
        if (const TZuroRovaCell* cell = grid->ReadCell(col, row)) {
            if (cell->GetStartCol() == col && cell->GetStartRow() == row) {
                out += Utf8(cell->GetPlainText());
            }
        }
    }
    return out;
}

class GridClipboard : public zrtest::Checked<zrtest::GridTest> {
protected:
    void SetUp() override {
        GridTest::SetUp();
        previous_ = SetClipboardBackend(MakeMemoryClipboard());
        grid_->SetColCount(5);
        grid_->SetRowCount(5);
    }
    void TearDown() override {
        SetClipboardBackend(previous_);
        Checked::TearDown();
    }
    void Select(const TGridRect& rect) {
        ASSERT_TRUE(grid_->FocusCell(rect.Left, rect.Top));
        grid_->GetCellSelection()->AddGridRect(rect, true, false);
    }
    void Clip(const std::u16string& text) {
        Clipboard()->Clear();
        SetClipboardWideText(WideString(text));
    }
    std::string ClipText() { return Utf8(GetClipboardWideText()); }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int row = 0; row < grid_->GetRowCount(); ++row) {
            rows.push_back(RowText(grid_, row));
        }
        return rows;
    }

    std::shared_ptr<ClipboardBackend> previous_;
};

TEST_F(GridClipboard, CopyWritesTheTextForm) {
    // A two-line cell goes in quotes with LF; a TAB or quote goes unquoted.
    grid_->GetCells(1, 1)->SetValue(Variant(W("x\r\ny \"q\"")));
    Select({1, 1, 1, 1});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    EXPECT_EQ(ClipText(), "\"x\ny \"\"q\"\"\"");
    EXPECT_EQ(Clipboard()->GetAsText().std_str(), "\"x\ny \"\"q\"\"\"");

    grid_->GetCells(2, 2)->SetValue(Variant(W("a\tb\"c")));
    Select({2, 2, 2, 2});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    EXPECT_EQ(ClipText(), "a\tb\"c");

    // A 2 x 2 with only its corners selected: empty fields between.
    grid_->GetCells(0, 3)->SetValue(Variant(W("A")));
    grid_->GetCells(1, 3)->SetValue(Variant(W("B")));
    grid_->GetCells(0, 4)->SetValue(Variant(W("C")));
    grid_->GetCells(1, 4)->SetValue(Variant(W("D")));
    Select({0, 3, 0, 3});
    grid_->GetCellSelection()->AddGridRect({1, 4, 1, 4}, false, false);
    std::vector<std::string> events;
    grid_->OnStartCopy = [&](TPersistent*) { events.push_back("start"); };
    grid_->OnEndCopy = [&](TPersistent*) { events.push_back("end"); };
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    EXPECT_EQ(ClipText(), "A\t\r\n\tD");
    EXPECT_EQ(events, (std::vector<std::string>{"start", "end"}));
}

TEST_F(GridClipboard, CopyOfTheGridLeavesTheHeadingsOut) {
    grid_->SetColCount(3);
    grid_->SetRowCount(3);
    grid_->SetSpreadsheetHeaders(true);
    grid_->GetCells(1, 1)->SetValue(Variant(1.0));
    grid_->GetCells(2, 1)->SetValue(Variant(W("b")));
    grid_->GetCells(2, 2)->SetValue(Variant(W("two\r\nlines")));
    ASSERT_TRUE(grid_->CopyToClipboard());
    EXPECT_EQ(ClipText(), "1\tb\r\n\t\"two\nlines\"");
}

struct PasteCase {
    const char* name;
    std::u16string clip;
    TGridRect selection;
    bool result;
    std::vector<std::string> rows;
};

TEST_F(GridClipboard, PasteText) {
    const std::vector<PasteCase> cases = {
        {"one value", u"5", {1, 1, 1, 1}, true, {"||||", "|5|||", "||||", "||||", "||||"}},
        {"a final TAB goes", u"5\t", {1, 1, 1, 1}, true, {"||||", "|5|||", "||||", "||||", "||||"}},
        {"a final CR LF goes",
         u"5\r\n",
         {1, 1, 1, 1},
         true,
         {"||||", "|5|||", "||||", "||||", "||||"}},
        {"one value into three cells",
         u"5\r\n",
         {0, 0, 2, 0},
         true,
         {"5|5|5||", "||||", "||||", "||||", "||||"}},
        {"a quoted single value",
         u"\"a\nb\"",
         {0, 0, 1, 0},
         true,
         {"a\r\nb|a\r\nb|||", "||||", "||||", "||||", "||||"}},
        {"a block at the current cell",
         u"1\t2\r\n3\t4",
         {2, 2, 2, 2},
         true,
         {"||||", "||||", "||1|2|", "||3|4|", "||||"}},
        {"lines ended by LF alone",
         u"1\t2\n3\t4\n",
         {0, 0, 0, 0},
         true,
         {"1|2|||", "3|4|||", "||||", "||||", "||||"}},
        {"a NUL ends the text",
         std::u16string(u"1\t2\0\r\n3\t4", 10),
         {0, 0, 0, 0},
         true,
         {"1|2|||", "||||", "||||", "||||", "||||"}},
        {"a quoted field keeps its LF",
         u"1\t\"a\nb\"\n3\t4",
         {0, 0, 0, 0},
         true,
         {"1|a\r\nb|||", "3|4|||", "||||", "||||", "||||"}},
        {"a quote that never closes is text",
         u"\"a\tb\nc",
         {0, 0, 0, 0},
         true,
         {"\"a|b|||", "c||||", "||||", "||||", "||||"}},
        {"a stray quote keeps what follows",
         u"a\"b\tc\r\nd",
         {0, 0, 0, 0},
         true,
         {"a\"b|c|||", "d||||", "||||", "||||", "||||"}},
        {"quotes around text without LF stay",
         u"\"x\"\ty",
         {0, 0, 0, 0},
         true,
         {"\"x\"|y|||", "||||", "||||", "||||", "||||"}},
        {"targets beyond the counts are dropped",
         u"1\t2\t3\r\n4",
         {3, 4, 3, 4},
         true,
         {"||||", "||||", "||||", "||||", "|||1|2"}},
        {"empty fields empty their cells",
         u"\t\tz\r\nq",
         {0, 0, 0, 0},
         true,
         {"||z||", "q||||", "||||", "||||", "||||"}},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int row = 0; row < 5; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (TZuroRovaCell* cell = grid_->ReadCell(col, row)) {
                    cell->SetValue(Variant());
                }
            }
        }
        Select(c.selection);
        Clip(c.clip);
        EXPECT_EQ(grid_->PasteFromClipboard(), c.result);
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(GridClipboard, PasteTextReachesHiddenColumnsAndSkipsReadOnlyCells) {
    grid_->HideColumn(3);
    Select({2, 2, 2, 2});
    Clip(u"1\t2\t3\r\n4\t5");
    ASSERT_TRUE(grid_->PasteFromClipboard());
    // Absolute column 3 is hidden: it takes the second field.
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(2, 2)->GetPlainText()), "1");
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(3, 2)->GetPlainText()), "2");
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(4, 2)->GetPlainText()), "3");
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(3, 3)->GetPlainText()), "5");

    grid_->GetAbsoluteCells(1, 0)->SetReadOnly(true);
    std::vector<std::string> calls;
    grid_->OnPastePlainText = [&](TComponent*, int col, int row, WideString& text, bool& can) {
        calls.push_back(std::to_string(col) + "," + std::to_string(row) + ":" + Utf8(text) +
                        (can ? "" : " refused"));
    };
    std::vector<std::string> events;
    grid_->OnStartPaste = [&](TPersistent*) { events.push_back("start"); };
    grid_->OnEndPaste = [&](TPersistent*) { events.push_back("end"); };
    grid_->OnBeforePaste = [&](TPersistent*) { events.push_back("before"); };
    Select({0, 0, 0, 0});
    Clip(u"a\tb\tc");
    EXPECT_FALSE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 0), "a||c|");
    EXPECT_EQ(calls, (std::vector<std::string>{"0,0:a", "1,0:b refused", "2,0:c"}));
    EXPECT_EQ(events, (std::vector<std::string>{"before", "start", "end"}));
}

TEST_F(GridClipboard, PasteTextGrowsTheGridOnceWhenAllowed) {
    Select({3, 3, 3, 3});
    Clip(u"1\t2\t3\r\n4\t5\t6\r\n7");
    grid_->SetOptions(grid_->GetOptions() | pgoAddColsOnPaste);
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(grid_->GetColCount(), 6);
    EXPECT_EQ(grid_->GetRowCount(), 5);
    EXPECT_EQ(RowText(grid_, 3), "|||1|2|3");
    EXPECT_EQ(RowText(grid_, 4), "|||4|5|6");

    grid_->SetOptions(grid_->GetOptions() | pgoAddRowsOnPaste);
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(grid_->GetColCount(), 6);
    EXPECT_EQ(grid_->GetRowCount(), 6);
    EXPECT_EQ(RowText(grid_, 5), "|||7||");
}

TEST_F(GridClipboard, PasteTextPartsAMergedTargetAndFitsTheRows) {
    ASSERT_TRUE(grid_->MergeRect(TGridRect{1, 1, 2, 1}, true, W(""), W("")));
    Select({0, 1, 0, 1});
    Clip(u"x\ty");
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_FALSE(grid_->GetCells(1, 1)->GetMerged());
    EXPECT_EQ(RowText(grid_, 1), "x|y|||");

    grid_->SetOptions(grid_->GetOptions() | pgoAutoIncreaseRowHeights);
    const int before = grid_->GetRowHeights(3);
    Select({0, 3, 0, 3});
    Clip(u"\"one\ntwo\nthree\"\tz");
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 3), "one\r\ntwo\r\nthree|z|||");
    EXPECT_GT(grid_->GetRowHeights(3), before);
}

TEST_F(GridClipboard, NothingPastesWhileTheEditorStaysOpen) {
    Select({0, 0, 0, 0});
    auto* host = new zrtest::RecordingHost(grid_);
    grid_->SetHost(host, true);
    host->editorOpen = true;
    host->editorRefuses = true;
    Clip(u"1\t2");
    EXPECT_FALSE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 0), "||||");
    EXPECT_FALSE(grid_->CopyToClipboard());
}

TEST_F(GridClipboard, LoadFromStrings) {
    TStringList lines;
    lines.Add("1\tx\t");
    lines.Add("");
    lines.Add("a\tb\tc\td\te\tf");
    grid_->GetCells(0, 1)->SetValue(Variant(W("kept")));
    grid_->GetCells(0, 0)->SetFormula(W("5"));
    grid_->GetCells(4, 4)->SetFormula(W("A1*2"));
    ASSERT_TRUE(grid_->LoadFromStrings(&lines));
    EXPECT_EQ(grid_->GetColCount(), 6);
    EXPECT_EQ(RowText(grid_, 0), "1|x||||");
    EXPECT_EQ(RowText(grid_, 1), "kept|||||");
    EXPECT_EQ(RowText(grid_, 2), "a|b|c|d|e|f");
    EXPECT_TRUE(grid_->GetCells(0, 0)->GetFormula().IsEmpty());
    EXPECT_EQ(Utf8(grid_->GetCells(4, 4)->GetPlainText()), "2");
    EXPECT_FALSE(grid_->LoadFromStrings(nullptr));
}

TEST(GridClipboardText, NormalizeAndTrim) {
    const struct {
        const char* name;
        std::u16string in;
        std::u16string out;
    } breaks[] = {
        {"lone CR between letters", u"a\rb", u"a\r\nb"},
        {"lone LF", u"a\nb", u"a\r\nb"},
        {"CR LF then a lone CR", u"a\r\n\rb", u"a\r\n\r\nb"},
        {"CR at the end", u"a\r", u"a\r\n"},
        {"two CRs", u"\r\r", u"\r\n\r\n"},
        {"CR LF pairs alone", u"a\r\n\r\nb\r\n", u"a\r\n\r\nb\r\n"},
        {"LF CR", u"a\n\rb", u"a\r\n\r\nb"},
        {"no break", u"ab", u"ab"},
    };
    for (const auto& c : breaks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineBreaksNormal(c.in), c.in == c.out);
        WideString text(c.in);
        NormalizeLineBreaks(text);
        EXPECT_EQ(text.u16(), c.out);
    }
    EXPECT_EQ(TrimWide(WideString(u" \ta b\r\n")).u16(), u"a b");
    EXPECT_EQ(TrimWide(WideString(u"\t \r\t")).u16(), u"");
    Variant v;
    WideTextToVariant(v, WideString(u"x\ry"));
    EXPECT_EQ(v.TextValue().u16(), u"x\r\ny");
    WideTextToVariant(v, WideString());
    EXPECT_TRUE(v.IsEmpty());
}

} // namespace

namespace {

std::string StreamOf(TComponent* component) {
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteComponent(component);
    return std::string(reinterpret_cast<const char*>(stream.Memory()),
                       static_cast<std::size_t>(stream.GetSize()));
}

std::unique_ptr<TComponent> ComponentOf(const std::string& bytes) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
    TReader reader(&stream);
    return std::unique_ptr<TComponent>(reader.ReadComponent(nullptr));
}

void PutComponentBytes(const std::string& bytes, const std::u16string& text) {
    Clipboard()->Open();
    SetClipboardBuffer(ComponentClipboardFormat(), bytes.data(), bytes.size());
    SetClipboardWideText(WideString(text));
    Clipboard()->Close();
}

TEST_F(GridClipboard, SnapshotKeepsTheCellAcrossAPaste) {
    TZuroRovaCell* source = grid_->GetCells(1, 1);
    source->SetValue(Variant(3.5));
    source->SetFormat(W("0.00"));
    TFont font;
    font.SetName("Courier New");
    font.SetSize(14);
    font.SetStyle(TFontStyles() << fsBold);
    font.SetColor(clGreen);
    source->SetFont(font);
    source->SetColor(clRed);
    source->SetHint("tip");
    source->SetSelectedColor(clBlue);
    source->GetOuterBorder()->SetWidthLeft(2);
    source->GetOuterBorder()->SetColorLeft(clBlue);
    source->GetInnerBorder()->SetWidthBottom(3);
    TBitmap bitmap;
    bitmap.SetSize(4, 3);
    source->SetGraphic(&bitmap);
    source->SetCustomData(Variant(W("data")));

    Select({1, 1, 1, 1});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    EXPECT_TRUE(Clipboard()->HasFormat(ComponentClipboardFormat()));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
    Select({3, 3, 3, 3});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    TZuroRovaCell* target = grid_->ReadCell(3, 3);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Value.AsDouble(), 3.5);
    EXPECT_EQ(Utf8(target->GetPlainText()), "3.50");
    EXPECT_EQ(target->CalcFont().GetName().std_str(), "Courier New");
    EXPECT_EQ(target->CalcFont().GetSize(), 14);
    EXPECT_TRUE(target->CalcFont().GetStyle().Contains(fsBold));
    EXPECT_EQ(target->CalcFont().GetColor(), clGreen);
    EXPECT_EQ(target->GetColor(), clRed);
    EXPECT_EQ(target->GetHint().std_str(), "tip");
    EXPECT_EQ(target->GetSelectedColor(), clBlue);
    ASSERT_NE(target->ReadFOuterBorder(), nullptr);
    EXPECT_EQ(target->ReadFOuterBorder()->GetWidthLeft(), 2);
    EXPECT_EQ(target->ReadFOuterBorder()->GetColorLeft(), clBlue);
    ASSERT_NE(target->ReadFInnerBorder(), nullptr);
    EXPECT_EQ(target->ReadFInnerBorder()->GetWidthBottom(), 3);
    ASSERT_NE(target->GetGraphic(), nullptr);
    EXPECT_EQ(target->GetGraphic()->GetWidth(), 4);
    EXPECT_EQ(target->GetGraphic()->GetHeight(), 3);
    EXPECT_EQ(Utf8(target->GetCustomData().TextValue()), "data");
}

TEST_F(GridClipboard, SnapshotMakesAnInheritedColourTheTargetsOwn) {
    grid_->GetCols(1)->SetColor(false, clGreen);
    grid_->GetCells(1, 2)->SetValue(Variant(W("x")));
    ASSERT_TRUE(grid_->GetCells(1, 2)->GetParentColor());
    Select({1, 2, 1, 2});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    Select({3, 2, 3, 2});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(grid_->ReadCell(3, 2)->GetColor(), clGreen);
    EXPECT_FALSE(grid_->ReadCell(3, 2)->GetParentColor());
}

TEST_F(GridClipboard, SnapshotSpansAndFormulasMove) {
    grid_->SetColCount(310);
    grid_->DoMergeAbsolute(0, 0, 300, 0);
    TZuroRovaClipboardCell snapshot(nullptr);
    CellToClipboardCell(grid_->GetAbsoluteCells(0, 0), &snapshot);
    EXPECT_EQ(snapshot.AddCols, 300);
    auto back = ComponentOf(StreamOf(&snapshot));
    auto* read = dynamic_cast<TZuroRovaClipboardCell*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->AddCols, 300);
    CellFromClipboardCell(grid_->GetAbsoluteCells(0, 2), read);
    EXPECT_EQ(grid_->GetAbsoluteCells(0, 2)->AddCols, 300);

    // A formula taken one column left and two rows above its target moves
    // its relative references by as much.
    grid_->GetAbsoluteCells(0, 3)->SetValue(Variant(1.0));
    grid_->GetAbsoluteCells(1, 4)->SetValue(Variant(7.0));
    grid_->GetAbsoluteCells(1, 1)->SetFormula(W("A2*2"));
    Select({1, 1, 1, 1});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    Select({2, 3, 2, 3});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(Utf8(grid_->GetAbsoluteCells(2, 3)->GetFormula()), "B4*2");
    EXPECT_EQ(grid_->GetAbsoluteCells(2, 3)->Value.AsDouble(), 0.0);
    grid_->GetAbsoluteCells(1, 3)->SetValue(Variant(5.0));
    EXPECT_EQ(grid_->GetAbsoluteCells(2, 3)->Value.AsDouble(), 10.0);
}

TEST_F(GridClipboard, StreamRoundTripsAndRefusesDamage) {
    TZuroRovaClipboardCells block(nullptr);
    block.MinCol = 2;
    block.MinRow = 5;
    auto* first = new TZuroRovaClipboardCell(&block);
    first->AbsoluteCol = 2;
    first->AbsoluteRow = 5;
    first->Value = Variant(W("one"));
    auto* second = new TZuroRovaClipboardCell(&block);
    second->AbsoluteCol = 3;
    second->AbsoluteRow = 6;
    second->ReadOnly = true;
    second->OuterBorderColor[7] = clRed;
    second->Value = Variant(int32_t(-4));
    const std::string bytes = StreamOf(&block);
    // Defaults stay out; what differs goes in.
    const std::string firstPart = StreamOf(first);
    EXPECT_EQ(firstPart.find("ReadOnly"), std::string::npos);
    EXPECT_EQ(firstPart.find("WordWrap"), std::string::npos);
    EXPECT_NE(bytes.find("ReadOnly"), std::string::npos);
    EXPECT_NE(bytes.find("OuterBorderColorBottomRight"), std::string::npos);
    EXPECT_NE(bytes.find("Font.Name"), std::string::npos);

    auto back = ComponentOf(bytes);
    auto* cells = dynamic_cast<TZuroRovaClipboardCells*>(back.get());
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->MinCol, 2);
    EXPECT_EQ(cells->MinRow, 5);
    ASSERT_EQ(cells->Cells().size(), 2u);
    EXPECT_EQ(Utf8(cells->Cells()[0]->Value.TextValue()), "one");
    EXPECT_EQ(cells->Cells()[1]->AbsoluteRow, 6);
    EXPECT_TRUE(cells->Cells()[1]->ReadOnly);
    EXPECT_EQ(cells->Cells()[1]->OuterBorderColor[7], clRed);
    EXPECT_EQ(cells->Cells()[1]->Value.AsInt(), -4);
    EXPECT_EQ(StreamOf(cells), bytes);

    // Every cut of the stream is refused.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(ComponentOf(bytes.substr(0, size)), EFilerError);
    }

    // Through the clipboard a damaged, unknown or foreign component counts
    // as absent: the text is pasted instead.
    std::string unknownClass = bytes;
    unknownClass.replace(unknownClass.find("TZuroRovaClipboardCells"), 23,
                         "TZuroRovaClipboardXells");
    std::string unknownProperty = bytes;
    unknownProperty.replace(unknownProperty.find("MinRow"), 6, "MinRox");
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"cut", bytes.substr(0, bytes.size() / 2)},
        {"unknown class", unknownClass},
        {"unknown property", unknownProperty},
    };
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        grid_->GetCells(0, 0)->SetValue(Variant());
        Select({0, 0, 0, 0});
        PutComponentBytes(d.bytes, u"t1\tt2");
        EXPECT_TRUE(grid_->PasteFromClipboard());
        EXPECT_EQ(RowText(grid_, 0), "t1|t2|||");
        EXPECT_EQ(RowText(grid_, 1), "||||");
        // A cell's own paste also falls back to the text.
        PutComponentBytes(d.bytes, u"t3");
        EXPECT_TRUE(grid_->GetCells(4, 4)->PasteFromClipboard());
        EXPECT_EQ(Utf8(grid_->GetCells(4, 4)->GetPlainText()), "t3");
    }
}

TEST_F(GridClipboard, PasteCellsKeepsTheShapeAndAsksPerCell) {
    grid_->GetCells(0, 0)->SetValue(Variant(W("a")));
    grid_->GetCells(1, 0)->SetValue(Variant(W("b")));
    grid_->GetCells(0, 1)->SetValue(Variant(W("c")));
    grid_->GetCells(1, 1)->SetFormula(W("A1&B1"));
    Select({0, 0, 1, 1});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    EXPECT_EQ(ClipText(), "a\tb\r\nc\tab");

    std::vector<std::string> events;
    grid_->OnBeforePaste = [&](TPersistent*) { events.push_back("before"); };
    grid_->OnStartPaste = [&](TPersistent*) { events.push_back("start"); };
    grid_->OnEndPaste = [&](TPersistent*) { events.push_back("end"); };
    grid_->OnPaste = [&](TComponent*, int col, int row, TZuroRovaClipboardCell* cell, bool& can) {
        events.push_back("paste " + std::to_string(col) + "," + std::to_string(row) + " " +
                         Utf8(cell->Value.TextValue()));
        if (col == 3 && row == 2) {
            can = false;
        }
    };
    Select({2, 2, 2, 2});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 2), "||a||");
    EXPECT_EQ(RowText(grid_, 3), "||c|a|");
    EXPECT_EQ(Utf8(grid_->ReadCell(3, 3)->GetFormula()), "C3&D3");
    EXPECT_EQ(events, (std::vector<std::string>{"before", "start", "paste 2,2 a", "paste 3,2 b",
                                                "paste 2,3 c", "paste 3,3 ab", "end"}));

    // Beyond the counts without the options: skipped.
    grid_->OnPaste = nullptr;
    Select({4, 4, 4, 4});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 4), "||||a");
    EXPECT_EQ(grid_->GetColCount(), 5);
    grid_->SetOptions(grid_->GetOptions() | pgoAddColsOnPaste | pgoAddRowsOnPaste);
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(grid_->GetColCount(), 6);
    EXPECT_EQ(grid_->GetRowCount(), 6);
    EXPECT_EQ(RowText(grid_, 5), "||||c|ab");
}

TEST_F(GridClipboard, CutTakesTheCellsAway) {
    grid_->GetCells(0, 0)->SetValue(Variant(W("a")));
    grid_->GetCells(1, 0)->SetValue(Variant(W("b")));
    grid_->GetCells(1, 0)->SetColor(clRed);
    grid_->GetCells(2, 0)->SetValue(Variant(W("locked")));
    grid_->GetCells(2, 0)->SetReadOnly(true);
    std::vector<std::string> events;
    grid_->OnStartCut = [&](TPersistent*) { events.push_back("start"); };
    grid_->OnEndCut = [&](TPersistent*) { events.push_back("end"); };
    grid_->OnCutCell = [&](TComponent*, TZuroRovaCell* cell, bool& allow) {
        events.push_back("cut? " + Utf8(cell->GetPlainText()) + (allow ? "" : " refused"));
    };
    grid_->OnCellCut = [&](TComponent*, TZuroRovaCell*) { events.push_back("cut"); };
    Select({0, 0, 2, 0});
    ASSERT_TRUE(grid_->GetCellSelection()->CutToClipboard());
    EXPECT_EQ(ClipText(), "a\tb\t");
    EXPECT_EQ(grid_->ReadCell(0, 0), nullptr);
    EXPECT_EQ(grid_->ReadCell(1, 0), nullptr);
    EXPECT_EQ(Utf8(grid_->ReadCell(2, 0)->GetPlainText()), "locked");
    EXPECT_EQ(events, (std::vector<std::string>{"start", "cut? a", "cut? b", "cut? locked refused",
                                                "cut", "cut", "end"}));
    Select({0, 2, 0, 2});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 2), "a|b|||");
    EXPECT_EQ(grid_->ReadCell(1, 2)->GetColor(), clRed);

    // A read-only cell is cut when the handler allows it.
    grid_->OnCutCell = [](TComponent*, TZuroRovaCell*, bool& allow) { allow = true; };
    Select({2, 0, 2, 0});
    ASSERT_TRUE(grid_->GetCellSelection()->CutToClipboard());
    EXPECT_TRUE(grid_->ReadCell(2, 0)->Value.IsEmpty());
    EXPECT_FALSE(grid_->ReadCell(2, 0)->GetReadOnly());
    EXPECT_EQ(ClipText(), "locked");
}

} // namespace

namespace {

TEST_F(GridClipboard, AMergedCellPastedIntoSeveralCellsCoversSomeOfThem) {
    grid_->GetCells(0, 0)->SetValue(Variant(W("wide")));
    ASSERT_TRUE(grid_->MergeRect(TGridRect{0, 0, 1, 0}, true, W(""), W("")));
    Select({0, 0, 0, 0});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    // Each selected cell takes the snapshot in turn; the first merge covers
    // the second cell, whose paste then lands on the merged cell again.
    Select({0, 2, 2, 2});
    ASSERT_TRUE(grid_->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 2), "wide||wide||");
    EXPECT_EQ(grid_->ReadCell(2, 2)->AddCols, 1);
}

} // namespace

namespace {

TEST_F(GridClipboard, CopyPutsItsFormatsInOrder) {
    TBitmap bitmap;
    bitmap.SetSize(2, 2);
    grid_->GetCells(0, 0)->SetValue(Variant(W("pic")));
    grid_->GetCells(0, 0)->SetGraphic(&bitmap);
    Select({0, 0, 0, 0});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    std::vector<std::string> kinds;
    for (const auto& [mime, bytes] : GetClipboardBackend()->Read().formats) {
        if (mime.find("x-quarvelviewer-format-") != std::string::npos) {
            kinds.push_back("cells");
        } else if (mime == "text/plain" || mime.find("ansi-text") != std::string::npos) {
            if (kinds.empty() || kinds.back() != "text") {
                kinds.push_back("text");
            }
        } else if (mime == "image/bmp") {
            kinds.push_back("bitmap");
        }
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"cells", "text", "bitmap"}));

    // A block has no picture format.
    Select({0, 0, 1, 0});
    ASSERT_TRUE(grid_->GetCellSelection()->CopyToClipboard());
    EXPECT_FALSE(Clipboard()->HasFormat(CF_BITMAP));
    EXPECT_TRUE(Clipboard()->HasFormat(ComponentClipboardFormat()));
    EXPECT_EQ(ClipText(), "pic\t");
}

TEST_F(GridClipboard, ClipboardTextFallsBackToTheEightBitText) {
    Clipboard()->Clear();
    Clipboard()->SetAsText(AnsiString("caf\xE9"));
    EXPECT_EQ(GetClipboardWideText().u16(), u"caf\u00E9");
    // An empty Unicode text gives way to the 8-bit text as well.
    Clipboard()->Open();
    Clipboard()->SetAsText(AnsiString("eight"));
    const char16_t empty[1] = {u'\0'};
    SetClipboardBuffer(CF_UNICODETEXT, empty, sizeof empty);
    Clipboard()->Close();
    EXPECT_EQ(GetClipboardWideText().u16(), u"eight");
}

TEST_F(GridClipboard, TheSelectionsPasteOfSeveralFieldsWantsAPicture) {
    grid_->GetCells(0, 0)->SetValue(Variant(W("keep")));
    Select({0, 0, 1, 0});
    Clip(u"1\t2");
    EXPECT_FALSE(grid_->GetCellSelection()->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 0), "keep||||");
    // One value goes into every selected cell.
    Clip(u"7\r\n");
    EXPECT_TRUE(grid_->GetCellSelection()->PasteFromClipboard());
    EXPECT_EQ(RowText(grid_, 0), "7|7|||");
}

} // namespace
