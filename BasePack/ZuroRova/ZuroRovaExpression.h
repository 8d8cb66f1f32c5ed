#pragma once
// The formula engine: reads one formula for one cell, tokenising and parsing
// by precedence, and writes a normalised copy of the formula. A formula is
// read once into a program of value-stack steps (TFormulaProgram), shared by
// every cell of the same text, and evaluated from it as often as needed; the
// reading pass can also evaluate on its own, which is kept as the reference
// the programs are checked against. Switched into its encode or decode mode
// it rewrites references into the cell-ID form and back.

#include "ZuroRovaCalcData.h"
#include "ZuroRovaProgram.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TZuroRova;
class TZuroRovaCell;

enum TZuroRovaToken {
    tokenStart,
    tokenInIdent,
    tokenInNum,
    tokenInString,
    tokenEol,
    tokenNum,
    tokenString,
    tokenIdent,
    tokenLeftPar,
    tokenRightPar,
    tokenListSeparator,
    tokenColon,
    tokenPlus,
    tokenMinus,
    tokenTimes,
    tokenDiv,
    tokenPower,
    tokenAnd,
    tokenEquality,
    tokenLessThan,
    tokenGreaterThan,
    tokenGreaterThanOrEqualTo,
    tokenLessThanOrEqualTo,
    tokenInequality
};

// The escape character between a cell ID and its A1 text in the cell-ID form.
constexpr char16_t kCellIdEscape = 27;
// The ID of a missing cell in the cell-ID form.
constexpr int32_t kMissingCellId = 2147483647;

// A range of a program resolved where it is read: its grid, its ordered
// absolute corners and how many cells they hold.
struct TResolvedRange {
    TZuroRova* grid = nullptr;
    int64_t col1 = 0;
    int64_t row1 = 0;
    int64_t col2 = 0;
    int64_t row2 = 0;
    uint64_t cells = 0;
};

// A range of a program read at origin, by a formula of the grid own; false
// with the error value when the reading would have given one before reading
// cells, "#NUM!" for more cells than a formula may name (MaxRangeCells).
bool ResolveFormulaRange(TZuroRova* own, const TFormulaRange& range, TFormulaOrigin origin,
                         TResolvedRange& resolved, Variant& error);

class TZuroRovaExpression {
public:
    TZuroRovaExpression(TZuroRova* grid, TZuroRovaCell* cell);
    TZuroRovaExpression(const TZuroRovaExpression&) = delete;
    TZuroRovaExpression& operator=(const TZuroRovaExpression&) = delete;

    // Value of the formula; text is the normalised formula (the formula as
    // given when the value is "#Syntax!"); circular tells that the formula
    // named its own cell. Sets the cell's pass number.
    void Evaluate(const WideString& formula, WideString& text, Variant& value, bool& circular);
    // The same from the formula's program, read at origin.
    void Evaluate(const TFormulaProgram& program, TFormulaOrigin origin, const WideString& formula,
                  WideString& text, Variant& value, bool& circular);
    // The value alone from the formula's program: the program's normalised
    // text is the formula's own unless the value is "#Syntax!" or the
    // program says otherwise (outputIsSource, output).
    void EvaluateValue(const TFormulaProgram& program, TFormulaOrigin origin, Variant& value,
                       bool& circular);
    // The reading pass evaluating as it reads, without a program: the
    // reference the programs are checked against.
    void EvaluateReading(const WideString& formula, WideString& text, Variant& value,
                         bool& circular);
    void EncodeReferences(const WideString& formula, WideString& out);
    void DecodeReferences(const WideString& formula, WideString& out);
    // The positions the evaluation read.
    std::vector<TCellKey> TakeReferences() { return std::move(refs_); }
    const std::vector<TCellKey>& References() const { return refs_; }
    // Evaluates for another cell from now on, keeping the storage of the
    // value stack and of the references for the next evaluation.
    void Retarget(TZuroRova* grid, TZuroRovaCell* cell) {
        grid_ = grid;
        cell_ = cell;
    }

private:
    enum class Mode { Evaluate, Encode, Decode, Compile };
    friend std::unique_ptr<TFormulaProgram> ReadFormulaProgram(std::u16string_view formula,
                                                               TFormulaOrigin origin);

    void Compile(const WideString& formula, TFormulaProgram& program);
    void Run(const TFormulaProgram& program);
    void Emit(TFormulaStep::Kind kind, uint32_t arg = 0, uint8_t op = 0);
    // Pushes a placeholder for a value a step computes.
    void EmitValue(TFormulaStep::Kind kind, uint32_t arg = 0, uint8_t op = 0);
    void ApplyFunction(int index, int count);
    void NegateTop();
    void CompileRange(const std::u16string& first, const std::u16string& last);
    // The values of a resolved range as an array; operandOnly: the value is
    // taken only as an operand, so one cell's value may stand for the array.
    Variant RangeValue(const TResolvedRange& range, bool operandOnly);
    // Whether a range followed by this step is summed alone: SUM of one
    // argument, which SumRange gives without gathering the range.
    static bool IsRangeSum(const TFormulaStep& next);
    // SUM of a resolved range's cells read in place.
    Variant SumRange(const TResolvedRange& range);
    // The common end of an evaluation: the text, the cell's pass number and
    // the references read, sorted and each once.
    void Finish(const WideString& formula, WideString& text, Variant& value, bool& circular,
                const std::u16string& output);
    // The references read, sorted and each once.
    void SortReferences();

    void Read(const WideString& formula);
    void Advance();
    void NextToken();
    void Complete(TZuroRovaToken token);
    WideString IdentifierOutput(const std::u16string& name);
    void Expression();
    void Term();
    void Power();
    void Primary();
    void Identifier(const std::u16string& name, int functionIndex);
    void CallFunction(int index, const std::u16string& name);
    int ReadArguments(int arity, const std::u16string& name);
    void Push(Variant v);
    Variant Pop();
    void Binary(TZuroRovaToken op);
    // A run of "&" after the operand on the stack, joined in one buffer so
    // that the chain costs time linear in its result, where joining pair by
    // pair would copy the text so far at every step.
    void JoinChain();
    Variant Range(const std::u16string& first, const std::u16string& last);
    Variant CellValue(TZuroRova* grid, int32_t col, int32_t row);

    TZuroRova* grid_;
    TZuroRovaCell* cell_;
    Mode mode_ = Mode::Evaluate;
    std::vector<Variant> stack_;
    std::u16string formula_;
    std::u16string text_;
    std::u16string output_;
    std::size_t pos_ = 0;
    char16_t cur_ = 0;
    TZuroRovaToken token_ = tokenStart;
    bool circular_ = false;
    // The function of the identifier just read, or -1.
    int functionIndex_ = -1;
    int depth_ = 0;
    bool tooDeep_ = false;
    std::vector<TCellKey> refs_;
    // The program being built in Compile mode.
    TFormulaProgram* program_ = nullptr;
    // The origin of the program being run.
    TFormulaOrigin origin_;
    // The runs of "&" being joined, innermost last.
    struct TJoin {
        Variant failure;
        bool failed = false;
        std::u16string joined;
    };
    std::vector<TJoin> joins_;
    void Join(TJoin& join, const Variant& operand);
};

// A full reading of a formula at an origin, keyed but not interned.
std::unique_ptr<TFormulaProgram> ReadFormulaProgram(std::u16string_view formula,
                                                    TFormulaOrigin origin);

// The ranges a formula names, without reading any cell: each as its grid and
// absolute corners (ordered). Used to order calculations before evaluating.
void ScanFormulaReferences(
    TZuroRova* grid, TZuroRovaCell* cell, const WideString& formula,
    const std::function<void(TZuroRova*, int32_t, int32_t, int32_t, int32_t)>& visit);
// The same from a formula's program read at origin; visit is called as
// visit(grid, col1, row1, col2, row2) for each range that reads cells: one
// whose evaluation gives an error value reads none.
template <class Visit>
void ScanProgramReferences(TZuroRova* grid, const TFormulaProgram& program, TFormulaOrigin origin,
                           Visit&& visit) {
    for (const TFormulaRange& range : program.ranges) {
        TResolvedRange resolved;
        Variant error;
        if (ResolveFormulaRange(grid, range, origin, resolved, error)) {
            visit(resolved.grid, static_cast<int32_t>(resolved.col1),
                  static_cast<int32_t>(resolved.row1), static_cast<int32_t>(resolved.col2),
                  static_cast<int32_t>(resolved.row2));
        }
    }
}
