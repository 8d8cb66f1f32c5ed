#pragma once
// A formula read once: the steps that evaluate it, shared by every cell of
// the same text (ZuroRovaExpression.cpp reads and runs them).

#include "platform/rtl/Variant.h"
#include "platform/rtl/WideString.h"

#include <cstddef>
#include <cstdint>
#include <string>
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
    Kind kind;
    // Binary: the operator token; Call: the function's index.
    uint8_t op;
    // Constant, Range: the index; Call, Drop: the count of values.
    uint32_t arg;
};

// A range a formula names, read once: its grid name, corners and what the
// reading found wrong with it.
struct TFormulaRange {
    enum Status : uint8_t { Valid, RefText, NotA1, Unsplit };
    Status status = Valid;
    bool otherGrid = false;
    int32_t col1 = 0;
    int32_t row1 = 0;
    int32_t col2 = 0;
    int32_t row2 = 0;
    WideString gridName;
};

// A formula read once: its steps, the normalised text and whether its shape
// is malformed whatever the values. Shared by every cell whose formula text
// (under the same decimal and list separators) is equal; immutable once
// built, counted by TFormulaProgramRef.
struct TFormulaProgram {
    std::u16string source;
    char16_t decimalSeparator = 0;
    char16_t listSeparator = 0;
    // The formula is empty of tokens: its value is empty.
    bool blank = false;
    // Parsed in part, too deep, or leaving other than one value.
    bool malformed = false;
    std::u16string output;
    std::vector<TFormulaStep> steps;
    std::vector<Variant> constants;
    std::vector<TFormulaRange> ranges;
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
    // True when it holds the program of this text under the current
    // separators.
    bool Reads(const WideString& formula) const;

private:
    friend TFormulaProgramRef FormulaProgram(const WideString& formula);
    explicit TFormulaProgramRef(TFormulaProgram* program) : program_(program) {}
    TFormulaProgram* program_ = nullptr;
};

// The program of a formula text: the interned one when a cell holds it,
// else read now and interned until its last holder lets it go.
TFormulaProgramRef FormulaProgram(const WideString& formula);
// How many programs are interned (for tests of the sharing).
std::size_t InternedFormulaPrograms();
