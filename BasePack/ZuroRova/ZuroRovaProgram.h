#pragma once
// A formula read once: the steps that evaluate it, shared by every cell of
// the same text (ZuroRovaExpression.cpp reads and runs them).

#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One step of a formula program. Each step does what the reading pass did at
// the same point of the formula, in the same order, so that a program gives
// the reading pass's values, references and errors.
struct TFormulaStep {
    enum Kind : uint8_t {
        Constant,  // pushes constants[arg]
        Range,     // pushes the value of ranges[arg]
        Negate,    // unary minus of the top
        Binary,    // operator op on the two top values
        Call,      // function arg on the count top values
        Drop,      // pops count values
        JoinBegin, // starts a run of "&" with the top value
        JoinNext,  // joins the top value to the run
        JoinEnd    // pushes the run's result
    };
    // Range: the value is only ever taken as one operand (an operator, a
    // join, the result) or dropped, never handed to a function as it is.
    static constexpr uint8_t kOperandOnly = 1;
    Kind kind;
    // Binary: the operator token; Call: the function's index.
    uint8_t op;
    // kOperandOnly, set once the program is read.
    uint8_t flags;
    // Constant, Range: the index; Call, Drop: the count of values.
    uint32_t arg;
};

// The position a program's relative corners are counted from: the absolute
// position of the cell whose text it was read from. A cell keeps it beside
// its program, so that the corners come back exactly as its text names them
// wherever the cell is now.
struct TFormulaOrigin {
    int32_t col = 0;
    int32_t row = 0;
};

// A range a formula names, read once: its grid name, corners (the A1
// numbers; the parts without "$" less the origin) and what the reading found
// wrong with it.
struct TFormulaRange {
    enum Status : uint8_t { Valid, RefText, NotA1, Unsplit };
    // Bits of the corners written with "$", counted as they are.
    enum Fixed : uint8_t { FixedCol1 = 1, FixedRow1 = 2, FixedCol2 = 4, FixedRow2 = 8 };
    Status status = Valid;
    bool otherGrid = false;
    uint8_t fixed = 0;
    int64_t col1 = 0;
    int64_t row1 = 0;
    int64_t col2 = 0;
    int64_t row2 = 0;
    WideString gridName;
};

// A formula read once: its steps, the normalised text and whether its shape
// is malformed whatever the values. Shared by every cell whose formula reads
// the same relative to its origin (under the same decimal and list
// separators): the chain "A1+1", "A2+1", ... down a column is one program.
// Immutable once built, counted by TFormulaProgramRef.
struct TFormulaProgram {
    // What it is interned by: everything below, the corners relative.
    std::string key;
    char16_t decimalSeparator = 0;
    char16_t listSeparator = 0;
    // The formula is empty of tokens: its value is empty.
    bool blank = false;
    // Parsed in part, too deep, or leaving other than one value.
    bool malformed = false;
    // The normalised text is the formula's own; else it is output.
    bool outputIsSource = false;
    std::u16string output;
    std::vector<TFormulaStep> steps;
    std::vector<Variant> constants;
    std::vector<TFormulaRange> ranges;
    // The relative key of a text it stands for without being read again
    // (RelativeFormulaKey), or empty.
    std::u16string shortcut;
    uint32_t users = 0;
};

// A counted hold on an interned program.
class TFormulaProgramRef {
public:
    TFormulaProgramRef() = default;
    TFormulaProgramRef(const TFormulaProgramRef& other);
    TFormulaProgramRef(TFormulaProgramRef&& other) noexcept : program_(other.program_) {
        other.program_ = nullptr;
    }
    TFormulaProgramRef& operator=(TFormulaProgramRef other) noexcept {
        std::swap(program_, other.program_);
        return *this;
    }
    ~TFormulaProgramRef();
    const TFormulaProgram* get() const { return program_; }
    const TFormulaProgram* operator->() const { return program_; }
    explicit operator bool() const { return program_ != nullptr; }
    // True when it holds a program read under the current separators.
    bool Current() const;

private:
    friend TFormulaProgramRef FormulaProgram(std::u16string_view formula, TFormulaOrigin origin);
    explicit TFormulaProgramRef(TFormulaProgram* program) : program_(program) {}
    TFormulaProgram* program_ = nullptr;
};

// The program of a formula text read at an origin: the interned one of the
// text's relative key when there is one; else read now, and the interned one
// of the same reading when a cell holds it, else interned until its last
// holder lets it go.
TFormulaProgramRef FormulaProgram(const WideString& formula, TFormulaOrigin origin = {});
TFormulaProgramRef FormulaProgram(std::u16string_view formula, TFormulaOrigin origin);
// A key of a formula's text read at an origin, made in one pass without
// reading the formula: the text with each reference as its offset from the
// origin (its "$" parts as they are) and the separators. Texts of equal keys
// that are their own normalised text read into one program (the others differ
// in that text); false for a text the pass does not follow to the
// letter (a reference in lower case, another grid's name, a quoted name, a
// cell ID, a reference that is also a function's name, a range that does not
// end in a reference), which is read in full.
bool RelativeFormulaKey(std::u16string_view formula, TFormulaOrigin origin, std::u16string& key);
// The interning key of a full reading of a formula at an origin (for tests
// of the sharing: equal keys, one program).
std::string FormulaProgramKey(const WideString& formula, TFormulaOrigin origin);
// How many programs are interned (for tests of the sharing).
std::size_t InternedFormulaPrograms();
