#include "ZuroRovaExpression.h"
#include "ZuroRovaCalc.h"

#include "ZuroRova.h"
#include "ZuroRovaA1.h"
#include "ZuroRovaFunctions.h"
#include "ZuroRovaValues.h"
#include "platform/rtl/SysFormat.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Nesting beyond this reads as a malformed formula, so that no input can
// exhaust the stack.
constexpr int kMaxDepth = 200;

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Starts a reference in a relative key; a text holding it gets no key.
constexpr char16_t kRelativeKeyMark = 0xFFFF;

// A number token read one unit at a time: whether the text so far, grown by
// one more unit, can still become a number (sign-less digits with at most one
// decimal separator, then an exponent whose digits may be missing). Keeping
// the state makes a long run of digits cost time linear in its length.
class TNumberPrefix {
public:
    explicit TNumberPrefix(char16_t sep, char16_t first) : sep_(sep), point_(first == sep) {}
    bool Accepts(char16_t c) const {
        switch (phase_) {
        case Phase::Mantissa:
            return IsDigit(c) || (c == sep_ && !point_) || c == u'e' || c == u'E';
        case Phase::ExponentMark:
            return IsDigit(c) || c == u'+' || c == u'-';
        default:
            return IsDigit(c);
        }
    }
    // Whether text[at] goes on the number: Accepts, and an exponent mark
    // only where digits follow it (after a sign or not); otherwise the "e"
    // begins a name.
    bool Continues(std::u16string_view text, std::size_t at) const {
        const char16_t c = text[at];
        if (!Accepts(c)) {
            return false;
        }
        if (c == u'e' || c == u'E') {
            const char16_t n1 = at + 1 < text.size() ? text[at + 1] : 0;
            const char16_t n2 = at + 2 < text.size() ? text[at + 2] : 0;
            return IsDigit(n1) || ((n1 == u'+' || n1 == u'-') && IsDigit(n2));
        }
        return true;
    }
    // Takes a unit that Accepts allowed.
    void Take(char16_t c) {
        if (phase_ == Phase::Mantissa) {
            if (c == sep_) {
                point_ = true;
            } else if (c == u'e' || c == u'E') {
                phase_ = Phase::ExponentMark;
            }
        } else {
            phase_ = Phase::ExponentDigits;
        }
    }

private:
    enum class Phase { Mantissa, ExponentMark, ExponentDigits };
    char16_t sep_;
    bool point_;
    Phase phase_ = Phase::Mantissa;
};

// The value of a number token: false for the separator alone; out of range
// gives an infinity, tested by the caller.
bool NumberValue(const std::u16string& s, double& value) {
    const char16_t sep = DecimalSeparatorWide();
    bool digits = false;
    for (const char16_t c : s) {
        if (IsDigit(c)) {
            digits = true;
            break;
        }
        if (c != sep) {
            break;
        }
    }
    if (!digits) {
        return false;
    }
    std::string c;
    for (const char16_t ch : s) {
        c += ch == sep ? '.' : static_cast<char>(ch);
    }
    // A missing exponent reads as none.
    while (!c.empty() &&
           (c.back() == 'e' || c.back() == 'E' || c.back() == '+' || c.back() == '-')) {
        c.pop_back();
    }
    double v = std::strtod(c.c_str(), nullptr);
    value = v;
    return true;
}

bool IsRefErrorText(std::u16string_view s) {
    static constexpr char16_t kText[] = u"#REF!";
    if (s.size() != 5) {
        return false;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        char16_t c = s[i];
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - 32);
        }
        if (c != kText[i]) {
            return false;
        }
    }
    return true;
}

Variant Operand(const Variant& v) {
    if (v.IsArray()) {
        return v.ArrayHigh() == 1 ? v.ArrayItem(1) : ErrorValue;
    }
    return v;
}

bool BlankLike(const Variant& v) {
    if (v.IsEmpty()) {
        return true;
    }
    if (v.IsText()) {
        return v.TextValue().IsEmpty();
    }
    if (v.VType() == varBoolean) {
        return !v.BoolValue();
    }
    try {
        return v.AsDouble() == 0;
    } catch (const Exception&) {
        return false;
    }
}

WideString ConcatText(const Variant& v) {
    if (v.IsEmpty()) {
        return WideString();
    }
    if (v.VType() == varBoolean) {
        return v.BoolValue() ? u"TRUE" : u"FALSE";
    }
    return VarDefaultText(v);
}

} // namespace

TZuroRovaExpression::TZuroRovaExpression(TZuroRova* grid, TZuroRovaCell* cell)
    : grid_(grid), cell_(cell) {}

void TZuroRovaExpression::Advance() {
    ++pos_;
    cur_ = pos_ < formula_.size() ? formula_[pos_] : 0;
}

void TZuroRovaExpression::Read(const WideString& formula) {
    formula_ = formula.u16();
    pos_ = 0;
    cur_ = formula_.empty() ? 0 : formula_[0];
    output_.clear();
    stack_.clear();
}

void TZuroRovaExpression::Complete(TZuroRovaToken token) {
    token_ = token;
    switch (token) {
    case tokenEol:
        break;
    case tokenNum: {
        double v = 0;
        if (NumberValue(text_, v) && std::isfinite(v)) {
            output_ += AnsiToWide(FloatToStr(v)).view();
        } else {
            output_ += text_;
        }
        break;
    }
    case tokenString:
        output_ += QuoteWide(WideString(text_)).view();
        break;
    case tokenIdent:
        output_ += IdentifierOutput(text_).view();
        break;
    default:
        output_ += text_;
        break;
    }
}

void TZuroRovaExpression::NextToken() {
    token_ = tokenStart;
    text_.clear();
    TZuroRovaToken state = tokenStart;
    bool quoted = false;
    const char16_t listSep = ListSeparatorWide();
    const char16_t decSep = DecimalSeparatorWide();
    TNumberPrefix number(decSep, u'0');
    for (;;) {
        const bool atEnd = pos_ >= formula_.size();
        const char16_t c = cur_;
        switch (state) {
        case tokenStart:
            if (atEnd) {
                Complete(tokenEol);
                return;
            }
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                output_ += u' ';
                Advance();
                continue;
            }
            if (IsLetter(c) || c == u'_' || c == u'$' || c == u'#' || c == u'\'') {
                text_ += c;
                quoted = c == u'\'';
                state = tokenInIdent;
                Advance();
                continue;
            }
            if (IsDigit(c) || c == decSep) {
                text_ += c;
                number = TNumberPrefix(decSep, c);
                state = tokenInNum;
                Advance();
                continue;
            }
            if (c == u'"') {
                state = tokenInString;
                Advance();
                continue;
            }
            {
                TZuroRovaToken op = tokenStart;
                if (c == u'(') {
                    op = tokenLeftPar;
                } else if (c == u')') {
                    op = tokenRightPar;
                } else if (c == listSep) {
                    op = tokenListSeparator;
                } else if (c == u':') {
                    op = tokenColon;
                } else if (c == u'+') {
                    op = tokenPlus;
                } else if (c == u'-') {
                    op = tokenMinus;
                } else if (c == u'*') {
                    op = tokenTimes;
                } else if (c == u'/') {
                    op = tokenDiv;
                } else if (c == u'^') {
                    op = tokenPower;
                } else if (c == u'&') {
                    op = tokenAnd;
                } else if (c == u'=') {
                    op = tokenEquality;
                } else if (c == u'<') {
                    op = tokenLessThan;
                } else if (c == u'>') {
                    op = tokenGreaterThan;
                }
                if (op == tokenStart) {
                    // Any other character starts a string.
                    text_ += c;
                    state = tokenInString;
                    Advance();
                    continue;
                }
                text_ += c;
                Advance();
                if (op == tokenGreaterThan && cur_ == u'=' && pos_ < formula_.size()) {
                    op = tokenGreaterThanOrEqualTo;
                    text_ += cur_;
                    Advance();
                } else if (op == tokenLessThan && pos_ < formula_.size() &&
                           (cur_ == u'=' || cur_ == u'>')) {
                    op = cur_ == u'=' ? tokenLessThanOrEqualTo : tokenInequality;
                    text_ += cur_;
                    Advance();
                }
                Complete(op);
                return;
            }
        case tokenInIdent:
            if (atEnd) {
                Complete(tokenIdent);
                return;
            }
            if (quoted) {
                text_ += c;
                if (c == u'\'') {
                    quoted = false;
                }
                Advance();
                continue;
            }
            if (IsLetter(c) || IsDigit(c) || c == u'_' || c == u'!' || c == u'$' ||
                c == kCellIdEscape) {
                text_ += c;
                Advance();
                continue;
            }
            Complete(tokenIdent);
            return;
        case tokenInNum: {
            if (atEnd || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
                Complete(tokenNum);
                return;
            }
            if (!number.Continues(formula_, pos_)) {
                Complete(tokenNum);
                return;
            }
            number.Take(c);
            text_ += c;
            Advance();
            continue;
        }
        case tokenInString:
            if (atEnd) {
                Complete(tokenString);
                return;
            }
            if (c == u'"') {
                if (pos_ + 1 < formula_.size() && formula_[pos_ + 1] == u'"') {
                    text_ += u'"';
                    Advance();
                    Advance();
                    continue;
                }
                Advance();
                Complete(tokenString);
                return;
            }
            text_ += c;
            Advance();
            continue;
        default:
            Complete(tokenEol);
            return;
        }
    }
}

WideString TZuroRovaExpression::IdentifierOutput(const std::u16string& name) {
    const WideString wide(name);
    functionIndex_ = FindGridFunction(std::u16string_view(name));
    const bool function = functionIndex_ >= 0;
    if (mode_ == Mode::Encode && !function && IsA1Name(wide)) {
        const std::size_t bang = name.find(u'!');
        std::u16string gridName;
        std::u16string a1 = name;
        TZuroRova* grid = grid_;
        if (bang != std::u16string::npos) {
            gridName = name.substr(0, bang);
            a1 = name.substr(bang + 1);
            grid = FindGridFrom(grid_, WideString(gridName));
        }
        std::u16string out;
        if (!grid) {
            out = gridName + u"!" + u"2147483647";
        } else {
            TZuroRovaCell* cell = nullptr;
            try {
                cell = grid->CellByName2(WideString(a1).ToAnsi());
            } catch (const Exception&) {
                cell = nullptr;
            }
            out = AnsiToWide(grid->GetName()).u16() + u"!" +
                  AnsiToWide(IntToStr(cell ? cell->ID : kMissingCellId)).u16();
        }
        out += kCellIdEscape;
        out += a1;
        return WideString(out);
    }
    if (mode_ == Mode::Decode && !function) {
        const std::size_t bang = name.find(u'!');
        if (bang != std::u16string::npos) {
            const std::u16string rest = name.substr(bang + 1);
            const std::size_t esc = rest.find(kCellIdEscape);
            if (esc != std::u16string::npos) {
                const std::u16string gridName = name.substr(0, bang);
                const std::u16string idText = rest.substr(0, esc);
                const std::u16string a1 = rest.substr(esc + 1);
                TZuroRova* grid = FindGridFrom(grid_, WideString(gridName));
                int64_t id = -1;
                if (!idText.empty() && idText.size() <= 10 &&
                    std::all_of(idText.begin(), idText.end(), IsDigit)) {
                    id = std::stoll(WideString(idText).ToAnsi().c_str());
                }
                std::u16string out;
                TZuroRovaCell* cell = grid && id >= 0 && id < kMissingCellId
                                          ? grid->UsedCells->FindItemID(static_cast<int32_t>(id))
                                          : nullptr;
                if (cell) {
                    const std::u16string current = AnsiToWide(cell->GetA1Name()).u16();
                    if (current.empty()) {
                        out = u"#REF!";
                    } else if (grid != grid_) {
                        out = AnsiToWide(grid->GetName()).u16() + u"!" + current;
                    } else {
                        // The "$" marks of the stored text are put back.
                        std::size_t letters = 0;
                        while (letters < current.size() && IsLetter(current[letters])) {
                            ++letters;
                        }
                        const bool absCol = !a1.empty() && a1[0] == u'$';
                        std::size_t k = absCol ? 1 : 0;
                        while (k < a1.size() && IsLetter(a1[k])) {
                            ++k;
                        }
                        const bool absRow = k < a1.size() && a1[k] == u'$';
                        out = (absCol ? u"$" : u"") + current.substr(0, letters) +
                              (absRow ? u"$" : u"") + current.substr(letters);
                    }
                } else if (grid && id >= 0 && id < kMissingCellId) {
                    // The cell was destroyed by the edit.
                    out = u"#REF!";
                } else if (grid == grid_) {
                    out = a1;
                } else {
                    out = gridName + u"!" + a1;
                }
                text_ = out;
                return WideString(out);
            }
        }
        return wide;
    }
    if (function || IsA1Name(wide)) {
        return UpperCaseWide(wide);
    }
    return wide;
}

void TZuroRovaExpression::Push(Variant v) {
    if (mode_ == Mode::Compile) {
        program_->constants.push_back(std::move(v));
        EmitValue(TFormulaStep::Constant, static_cast<uint32_t>(program_->constants.size() - 1));
        return;
    }
    stack_.push_back(std::move(v));
}

void TZuroRovaExpression::Emit(TFormulaStep::Kind kind, uint32_t arg, uint8_t op) {
    program_->steps.push_back(TFormulaStep{kind, op, 0, arg});
}

void TZuroRovaExpression::EmitValue(TFormulaStep::Kind kind, uint32_t arg, uint8_t op) {
    Emit(kind, arg, op);
    stack_.emplace_back();
}

Variant TZuroRovaExpression::Pop() {
    if (stack_.empty()) {
        return ErrorSyntax;
    }
    Variant v = std::move(stack_.back());
    stack_.pop_back();
    return v;
}

void TZuroRovaExpression::Expression() {
    if (++depth_ > kMaxDepth) {
        tooDeep_ = true;
        --depth_;
        Push(ErrorSyntax);
        return;
    }
    Term();
    while (token_ == tokenPlus || token_ == tokenMinus || token_ == tokenAnd) {
        const TZuroRovaToken op = token_;
        NextToken();
        if (op == tokenAnd && (mode_ == Mode::Evaluate || mode_ == Mode::Compile)) {
            JoinChain();
            continue;
        }
        Term();
        Binary(op);
    }
    switch (token_) {
    case tokenEquality:
    case tokenLessThan:
    case tokenGreaterThan:
    case tokenGreaterThanOrEqualTo:
    case tokenLessThanOrEqualTo:
    case tokenInequality: {
        const TZuroRovaToken op = token_;
        NextToken();
        Expression();
        Binary(op);
        break;
    }
    default:
        break;
    }
    --depth_;
}

void TZuroRovaExpression::Term() {
    Power();
    while (token_ == tokenTimes || token_ == tokenDiv) {
        const TZuroRovaToken op = token_;
        NextToken();
        Power();
        Binary(op);
    }
}

void TZuroRovaExpression::Power() {
    if (++depth_ > kMaxDepth) {
        tooDeep_ = true;
        --depth_;
        Push(ErrorSyntax);
        return;
    }
    Primary();
    if (token_ == tokenPower) {
        NextToken();
        Power();
        Binary(tokenPower);
    }
    --depth_;
}

void TZuroRovaExpression::Primary() {
    switch (token_) {
    case tokenNum: {
        double v = 0;
        if (!NumberValue(text_, v)) {
            Push(ErrorSyntax);
        } else if (!std::isfinite(v)) {
            Push(ErrorNum);
        } else {
            Push(Variant(v));
        }
        NextToken();
        return;
    }
    case tokenString:
        Push(Variant(WideString(text_)));
        NextToken();
        return;
    case tokenIdent: {
        const std::u16string name = text_;
        const int function = functionIndex_;
        NextToken();
        Identifier(name, function);
        return;
    }
    case tokenLeftPar:
        NextToken();
        Expression();
        if (token_ == tokenRightPar) {
            NextToken();
        }
        return;
    case tokenPlus:
        NextToken();
        Power();
        return;
    case tokenMinus: {
        NextToken();
        Power();
        if (mode_ == Mode::Compile) {
            Pop();
            EmitValue(TFormulaStep::Negate);
            return;
        }
        NegateTop();
        return;
    }
    default:
        Push(ErrorSyntax);
        return;
    }
}

void TZuroRovaExpression::NegateTop() {
    Variant v = Operand(Pop());
    if (v.IsEmpty()) {
        Push(Variant(0.0));
    } else if (v.IsError()) {
        Push(v);
    } else {
        try {
            Push(VarNeg(v));
        } catch (...) {
            // Text that reads as no number cannot be negated.
            Push(ErrorValue);
        }
    }
}

void TZuroRovaExpression::Identifier(const std::u16string& name, int index) {
    if (IsRefErrorText(name)) {
        if (token_ == tokenColon) {
            NextToken();
            NextToken();
        }
        Push(ErrorRef);
        return;
    }
    if (index >= 0) {
        CallFunction(index, name);
        return;
    }
    const WideString wide(name);
    if (IsA1Name(wide)) {
        if (token_ == tokenColon) {
            NextToken();
            const std::u16string last = text_;
            NextToken();
            if (mode_ == Mode::Compile) {
                CompileRange(name, last);
            } else {
                Push(Range(name, last));
            }
        } else if (mode_ == Mode::Compile) {
            CompileRange(name, name);
        } else {
            Push(Range(name, name));
        }
        return;
    }
    const int count = ReadArguments(-6, name);
    if (mode_ == Mode::Compile) {
        Emit(TFormulaStep::Drop, static_cast<uint32_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        Pop();
    }
    Push(ErrorName);
}

int TZuroRovaExpression::ReadArguments(int arity, const std::u16string& name) {
    int count = 0;
    auto expr = [&] { Expression(); };
    if (arity >= 1 && arity <= 4) {
        for (int i = 0; i < arity; ++i) {
            NextToken();
            expr();
            ++count;
        }
        if (token_ == tokenRightPar) {
            NextToken();
        }
        return count;
    }
    switch (arity) {
    case 0:
        if (token_ == tokenLeftPar) {
            NextToken();
            if (token_ == tokenRightPar) {
                NextToken();
            }
        } else {
            const WideString upper = UpperCaseWide(WideString(name));
            if (!(upper == WideString(u"TRUE")) && !(upper == WideString(u"FALSE"))) {
                NextToken();
                if (token_ == tokenRightPar) {
                    NextToken();
                }
            }
        }
        return 0;
    case -1:
        for (;;) {
            NextToken();
            expr();
            if (token_ == tokenRightPar) {
                ++count;
                NextToken();
                break;
            }
            if (token_ == tokenListSeparator) {
                ++count;
                continue;
            }
            break;
        }
        return count;
    case -2:
        NextToken();
        expr();
        count = 1;
        if (token_ == tokenListSeparator) {
            NextToken();
            expr();
            count = 2;
        }
        NextToken();
        return count;
    case -3:
        NextToken();
        expr();
        NextToken();
        expr();
        count = 2;
        if (token_ == tokenListSeparator) {
            NextToken();
            if (token_ == tokenRightPar) {
                Push(Variant());
            } else {
                expr();
            }
            count = 3;
        }
        NextToken();
        return count;
    case -4:
        NextToken();
        expr();
        count = 1;
        while (count < 3 && token_ == tokenListSeparator) {
            NextToken();
            expr();
            ++count;
        }
        NextToken();
        return count;
    case -5:
        for (int i = 0; i < 3; ++i) {
            NextToken();
            expr();
        }
        count = 3;
        if (token_ == tokenListSeparator) {
            NextToken();
            expr();
            count = 4;
        }
        NextToken();
        return count;
    default:
        if (token_ != tokenLeftPar) {
            return 0;
        }
        for (;;) {
            NextToken();
            if (token_ == tokenRightPar) {
                NextToken();
                break;
            }
            expr();
            if (token_ == tokenRightPar) {
                ++count;
                NextToken();
                break;
            }
            if (token_ == tokenListSeparator) {
                ++count;
                continue;
            }
            break;
        }
        return count;
    }
}

void TZuroRovaExpression::CallFunction(int index, const std::u16string& name) {
    const TZuroRovaFunction& f = GridFunctions()[static_cast<std::size_t>(index)];
    const int count = ReadArguments(f.Arity, name);
    if (mode_ == Mode::Compile) {
        for (int i = 0; i < count; ++i) {
            Pop();
        }
        EmitValue(TFormulaStep::Call, static_cast<uint32_t>(count), static_cast<uint8_t>(index));
        return;
    }
    ApplyFunction(index, count);
}

void TZuroRovaExpression::ApplyFunction(int index, int count) {
    const TZuroRovaFunction& f = GridFunctions()[static_cast<std::size_t>(index)];
    std::vector<Variant> args(static_cast<std::size_t>(count));
    for (int i = count - 1; i >= 0; --i) {
        args[static_cast<std::size_t>(i)] = Pop();
    }
    if (mode_ != Mode::Evaluate) {
        // Rewrites read the formula only for its text.
        Push(Variant());
        return;
    }
    Variant result;
    try {
        f.Handler(args, result);
    } catch (...) {
        result = ErrorSyntax;
    }
    Push(std::move(result));
}

void TZuroRovaExpression::Join(TJoin& join, const Variant& operand) {
    if (join.failed) {
        return;
    }
    if (operand.IsError()) {
        join.failure = operand;
        join.failed = true;
        return;
    }
    try {
        join.joined += ConcatText(operand).view();
    } catch (...) {
        join.failure = ErrorSyntax;
        join.failed = true;
    }
}

void TZuroRovaExpression::JoinChain() {
    // As "&" taken pair by pair from the left: the first error met, in the
    // order of the operands, is the result; every operand is still read, so
    // its references are recorded.
    if (mode_ == Mode::Compile) {
        Pop();
        Emit(TFormulaStep::JoinBegin);
        for (;;) {
            Term();
            Pop();
            Emit(TFormulaStep::JoinNext);
            if (token_ != tokenAnd) {
                break;
            }
            NextToken();
        }
        EmitValue(TFormulaStep::JoinEnd);
        return;
    }
    Variant failure;
    bool failed = false;
    std::u16string joined;
    auto join = [&](const Variant& operand) {
        if (failed) {
            return;
        }
        if (operand.IsError()) {
            failure = operand;
            failed = true;
            return;
        }
        try {
            joined += ConcatText(operand).view();
        } catch (...) {
            failure = ErrorSyntax;
            failed = true;
        }
    };
    join(Operand(Pop()));
    for (;;) {
        Term();
        join(Operand(Pop()));
        if (token_ != tokenAnd) {
            break;
        }
        NextToken();
    }
    Push(failed ? failure : Variant(WideString(std::move(joined))));
}

void TZuroRovaExpression::Binary(TZuroRovaToken op) {
    if (mode_ == Mode::Compile) {
        Pop();
        Pop();
        EmitValue(TFormulaStep::Binary, 0, static_cast<uint8_t>(op));
        return;
    }
    Variant right = Operand(Pop());
    Variant left = Operand(Pop());
    if (mode_ != Mode::Evaluate) {
        Push(Variant());
        return;
    }
    if (op == tokenPower && left.IsEmpty() && right.IsEmpty()) {
        Push(ErrorNum);
        return;
    }
    if (left.IsError()) {
        Push(left);
        return;
    }
    if (right.IsError()) {
        Push(right);
        return;
    }
    try {
        switch (op) {
        case tokenPlus:
        case tokenMinus:
        case tokenTimes:
        case tokenDiv: {
            const Variant a = left.IsEmpty() ? Variant(0) : left;
            const Variant b = right.IsEmpty() ? Variant(0) : right;
            if (a.IsText() || b.IsText()) {
                Push(ErrorValue);
                return;
            }
            try {
                if (op == tokenPlus) {
                    Push(VarAdd(a, b));
                } else if (op == tokenMinus) {
                    Push(VarSub(a, b));
                } else if (op == tokenTimes) {
                    Push(VarMul(a, b));
                } else {
                    if (b.AsDouble() == 0) {
                        Push(ErrorDiv0);
                        return;
                    }
                    Push(VarDiv(a, b));
                }
            } catch (...) {
                Push(op == tokenPlus || op == tokenMinus ? ErrorSyntax : ErrorNum);
            }
            return;
        }
        case tokenAnd:
            Push(Variant(ConcatText(left) + ConcatText(right)));
            return;
        case tokenPower:
            try {
                const double base = left.IsEmpty() ? 0 : left.AsDouble();
                const double exponent = right.IsEmpty() ? 0 : right.AsDouble();
                const double r = std::pow(base, exponent);
                Push(std::isfinite(r) ? Variant(r) : ErrorNum);
            } catch (...) {
                Push(ErrorNum);
            }
            return;
        default:
            break;
        }
        bool result = false;
        if (left.IsEmpty()) {
            const bool blank = BlankLike(right);
            switch (op) {
            case tokenEquality:
            case tokenGreaterThanOrEqualTo:
                result = blank;
                break;
            case tokenLessThan:
            case tokenInequality:
                result = !blank;
                break;
            case tokenLessThanOrEqualTo:
                result = true;
                break;
            default:
                result = false;
                break;
            }
        } else if (right.IsEmpty()) {
            const bool blank = BlankLike(left);
            switch (op) {
            case tokenEquality:
            case tokenLessThanOrEqualTo:
                result = blank;
                break;
            case tokenGreaterThan:
            case tokenInequality:
                result = !blank;
                break;
            case tokenGreaterThanOrEqualTo:
                result = true;
                break;
            default:
                result = false;
                break;
            }
        } else if (left.IsText() == right.IsText()) {
            const int c = VarCompare(left, right);
            switch (op) {
            case tokenEquality:
                result = c == 0;
                break;
            case tokenLessThan:
                result = c < 0;
                break;
            case tokenGreaterThan:
                result = c > 0;
                break;
            case tokenGreaterThanOrEqualTo:
                result = c >= 0;
                break;
            case tokenLessThanOrEqualTo:
                result = c <= 0;
                break;
            default:
                result = c != 0;
                break;
            }
        } else {
            // Every text is greater than every non-text.
            switch (op) {
            case tokenEquality:
                result = false;
                break;
            case tokenInequality:
                result = true;
                break;
            case tokenLessThan:
            case tokenLessThanOrEqualTo:
                result = right.IsText();
                break;
            default:
                result = left.IsText();
                break;
            }
        }
        Push(Variant(result));
    } catch (...) {
        Push(ErrorSyntax);
    }
}

namespace {

// Every cell of a range is recorded as read: room for them all at once
// rather than a copy of the list at each doubling, and still doubling when a
// formula names many ranges.
void ReserveReadCells(std::vector<TCellKey>& refs, std::size_t cells) {
    const std::size_t needed = refs.size() + cells;
    if (needed > refs.capacity()) {
        refs.reserve(std::max(needed, refs.capacity() * 2));
    }
}

} // namespace

Variant TZuroRovaExpression::Range(const std::u16string& first, const std::u16string& last) {
    const WideString a(first);
    const WideString b(last);
    if (mode_ == Mode::Encode || mode_ == Mode::Decode) {
        return Variant();
    }
    if (IsRefErrorText(last)) {
        return ErrorRef;
    }
    TZuroRova* grid = grid_;
    const std::size_t bang = first.find(u'!');
    if (bang != std::u16string::npos) {
        std::u16string name = first.substr(0, bang);
        if (name.size() > 2 && name.front() == u'\'' && name.back() == u'\'') {
            name = name.substr(1, name.size() - 2);
        }
        grid = FindGridFrom(grid_, WideString(name));
    }
    if (!IsA1Name(a) || !IsA1Name(b)) {
        return ErrorName;
    }
    if (!grid) {
        return ErrorRef;
    }
    int32_t c1 = 0;
    int32_t r1 = 0;
    int32_t c2 = 0;
    int32_t r2 = 0;
    try {
        if (!SplitA1Name(a, c1, r1) || !SplitA1Name(b, c2, r2)) {
            return ErrorName;
        }
    } catch (const Exception&) {
        return ErrorName;
    }
    const int h = grid->HeadersOffset();
    int64_t col1 = static_cast<int64_t>(c1) + h - 1;
    int64_t row1 = static_cast<int64_t>(r1) + h - 1;
    int64_t col2 = static_cast<int64_t>(c2) + h - 1;
    int64_t row2 = static_cast<int64_t>(r2) + h - 1;
    if (col1 > col2) {
        std::swap(col1, col2);
    }
    if (row1 > row2) {
        std::swap(row1, row2);
    }
    if ((col2 >= grid->GetAbsoluteColCount() && col2 > h + 255) ||
        (row2 >= grid->GetAbsoluteRowCount() && row2 > h + 65535)) {
        return ErrorName;
    }
    const int64_t cols = col2 - col1 + 1;
    const int64_t rows = row2 - row1 + 1;
    if (static_cast<uint64_t>(cols * rows) > MaxRangeCells) {
        return ErrorNum;
    }
    std::vector<Variant> items;
    items.reserve(static_cast<std::size_t>(cols * rows));
    ReserveReadCells(refs_, static_cast<std::size_t>(cols * rows));
    for (int64_t r = row1; r <= row2; ++r) {
        for (int64_t c = col1; c <= col2; ++c) {
            items.push_back(CellValue(grid, static_cast<int32_t>(c), static_cast<int32_t>(r)));
        }
    }
    return Variant::FromArray(std::move(items));
}

Variant TZuroRovaExpression::CellValue(TZuroRova* grid, int32_t col, int32_t row) {
    if (cell_ && grid == cell_->GetGrid() && col == cell_->AbsoluteNumber &&
        row == cell_->AbsoluteRow) {
        circular_ = true;
        return ErrorCircRef;
    }
    refs_.push_back(TCellKey{grid->GetSerial(), col, row});
    const int h = grid->HeadersOffset();
    if (col >= grid->GetAbsoluteColCount()) {
        return col > h + 255 ? ErrorName : Variant(0.0);
    }
    if (row >= grid->GetAbsoluteRowCount()) {
        return row > h + 65535 ? ErrorName : Variant(0.0);
    }
    const TZuroRovaCell* cell = grid->UsedCells->FindCell(col, row);
    if (!cell) {
        return Variant();
    }
    if (grid->RTFMode && cell->Value.IsText()) {
        Variant v;
        StrToCellValue(v, RtfPlainText(cell->Value.TextValue().ToAnsi()), -1, true);
        return v;
    }
    return cell->Value;
}

void TZuroRovaExpression::SortReferences() {
    // A range is read row by row, which is the keys' own order: a large one
    // comes sorted and without repeats, which one walk tells, where a check
    // of the order and then one for repeats would each walk a list larger
    // than the cache.
    const auto repeatOrDescent = std::adjacent_find(
        refs_.begin(), refs_.end(), [](const TCellKey& a, const TCellKey& b) { return !(a < b); });
    if (repeatOrDescent == refs_.end()) {
        return;
    }
    // The keys before it ascend, so the rest tells whether all do.
    if (!std::is_sorted(repeatOrDescent, refs_.end())) {
        std::sort(refs_.begin(), refs_.end());
        refs_.erase(std::unique(refs_.begin(), refs_.end()), refs_.end());
        return;
    }
    refs_.erase(std::unique(repeatOrDescent, refs_.end()), refs_.end());
}

void TZuroRovaExpression::EvaluateReading(const WideString& formula, WideString& text,
                                          Variant& value, bool& circular) {
    mode_ = Mode::Evaluate;
    circular_ = false;
    refs_.clear();
    if (formula.IsEmpty()) {
        value = Variant();
        text = WideString();
        circular = false;
        return;
    }
    Read(formula);
    NextToken();
    if (token_ == tokenEol) {
        value = Variant();
    } else {
        Expression();
        if (token_ != tokenEol || stack_.size() != 1 || tooDeep_) {
            value = ErrorSyntax;
        } else {
            value = Operand(Pop());
            if (value.IsEmpty()) {
                value = Variant(0.0);
            }
        }
    }
    Finish(formula, text, value, circular, output_);
}

void TZuroRovaExpression::Finish(const WideString& formula, WideString& text, Variant& value,
                                 bool& circular, const std::u16string& output) {
    const bool syntax = value.IsError() && value.ErrorCode() == kErrorSyntaxCode;
    text = syntax ? formula : WideString(output);
    circular = circular_;
    if (cell_) {
        cell_->WriteFCalcTag(GetRecalcCounter());
    }
    SortReferences();
}

void TZuroRovaExpression::Evaluate(const WideString& formula, WideString& text, Variant& value,
                                   bool& circular) {
    if (formula.IsEmpty()) {
        EvaluateReading(formula, text, value, circular);
        return;
    }
    const TFormulaProgramRef program = FormulaProgram(formula);
    Evaluate(*program.get(), TFormulaOrigin{}, formula, text, value, circular);
}

void TZuroRovaExpression::Evaluate(const TFormulaProgram& program, TFormulaOrigin origin,
                                   const WideString& formula, WideString& text, Variant& value,
                                   bool& circular) {
    mode_ = Mode::Evaluate;
    origin_ = origin;
    circular_ = false;
    refs_.clear();
    if (formula.IsEmpty()) {
        value = Variant();
        text = WideString();
        circular = false;
        return;
    }
    EvaluateValue(program, origin, value, circular);
    const bool syntax = value.IsError() && value.ErrorCode() == kErrorSyntaxCode;
    text = syntax || program.outputIsSource ? formula : WideString(program.output);
}

void TZuroRovaExpression::EvaluateValue(const TFormulaProgram& program, TFormulaOrigin origin,
                                        Variant& value, bool& circular) {
    mode_ = Mode::Evaluate;
    origin_ = origin;
    circular_ = false;
    refs_.clear();
    if (program.blank) {
        value = Variant();
    } else {
        Run(program);
        if (program.malformed) {
            value = ErrorSyntax;
        } else {
            value = Operand(Pop());
            if (value.IsEmpty()) {
                value = Variant(0.0);
            }
        }
    }
    // What Finish does besides the text.
    circular = circular_;
    if (cell_) {
        cell_->WriteFCalcTag(GetRecalcCounter());
    }
    SortReferences();
}

void TZuroRovaExpression::Run(const TFormulaProgram& program) {
    stack_.clear();
    joins_.clear();
    const std::size_t count = program.steps.size();
    for (std::size_t k = 0; k < count; ++k) {
        const TFormulaStep& step = program.steps[k];
        switch (step.kind) {
        case TFormulaStep::Constant:
            stack_.push_back(program.constants[step.arg]);
            break;
        case TFormulaStep::Range: {
            TResolvedRange range;
            Variant error;
            if (!ResolveFormulaRange(grid_, program.ranges[step.arg], origin_, range, error)) {
                stack_.push_back(std::move(error));
            } else if (k + 1 < count && IsRangeSum(program.steps[k + 1])) {
                stack_.push_back(SumRange(range));
                ++k;
            } else {
                stack_.push_back(RangeValue(range, (step.flags & TFormulaStep::kOperandOnly) != 0));
            }
            break;
        }
        case TFormulaStep::Negate:
            NegateTop();
            break;
        case TFormulaStep::Binary:
            Binary(static_cast<TZuroRovaToken>(step.op));
            break;
        case TFormulaStep::Call:
            ApplyFunction(step.op, static_cast<int>(step.arg));
            break;
        case TFormulaStep::Drop:
            for (uint32_t i = 0; i < step.arg; ++i) {
                Pop();
            }
            break;
        case TFormulaStep::JoinBegin:
            joins_.emplace_back();
            Join(joins_.back(), Operand(Pop()));
            break;
        case TFormulaStep::JoinNext:
            Join(joins_.back(), Operand(Pop()));
            break;
        case TFormulaStep::JoinEnd: {
            TJoin join = std::move(joins_.back());
            joins_.pop_back();
            stack_.push_back(join.failed ? join.failure
                                         : Variant(WideString(std::move(join.joined))));
            break;
        }
        }
    }
}

void TZuroRovaExpression::CompileRange(const std::u16string& first, const std::u16string& last) {
    TFormulaRange range;
    if (IsRefErrorText(last)) {
        range.status = TFormulaRange::RefText;
    } else {
        const std::size_t bang = first.find(u'!');
        if (bang != std::u16string::npos) {
            std::u16string name = first.substr(0, bang);
            if (name.size() > 2 && name.front() == u'\'' && name.back() == u'\'') {
                name = name.substr(1, name.size() - 2);
            }
            range.otherGrid = true;
            range.gridName = WideString(std::move(name));
        }
        const WideString a(first);
        const WideString b(last);
        int32_t c1 = 0;
        int32_t r1 = 0;
        int32_t c2 = 0;
        int32_t r2 = 0;
        if (!IsA1Name(a) || !IsA1Name(b)) {
            range.status = TFormulaRange::NotA1;
        } else {
            try {
                if (!SplitA1Name(a, c1, r1) || !SplitA1Name(b, c2, r2)) {
                    range.status = TFormulaRange::Unsplit;
                }
            } catch (const Exception&) {
                range.status = TFormulaRange::Unsplit;
            }
        }
        range.col1 = c1;
        range.row1 = r1;
        range.col2 = c2;
        range.row2 = r2;
        // The "$" marks of each name, after any grid part.
        auto fixedParts = [](const std::u16string& name, uint8_t col, uint8_t row) {
            const std::size_t bang = name.rfind(u'!');
            const std::size_t start = bang == std::u16string::npos ? 0 : bang + 1;
            std::size_t k = start;
            uint8_t bits = 0;
            if (k < name.size() && name[k] == u'$') {
                bits |= col;
                ++k;
            }
            while (k < name.size() && IsLetter(name[k])) {
                ++k;
            }
            if (k < name.size() && name[k] == u'$') {
                bits |= row;
            }
            return bits;
        };
        range.fixed = static_cast<uint8_t>(
            fixedParts(first, TFormulaRange::FixedCol1, TFormulaRange::FixedRow1) |
            fixedParts(last, TFormulaRange::FixedCol2, TFormulaRange::FixedRow2));
    }
    program_->ranges.push_back(std::move(range));
    EmitValue(TFormulaStep::Range, static_cast<uint32_t>(program_->ranges.size() - 1));
}

bool ResolveFormulaRange(TZuroRova* own, const TFormulaRange& range, TFormulaOrigin origin,
                         TResolvedRange& resolved, Variant& error) {
    // The checks of the reading pass, in its order.
    if (range.status == TFormulaRange::RefText) {
        error = ErrorRef;
        return false;
    }
    TZuroRova* const grid = range.otherGrid ? FindGridFrom(own, range.gridName) : own;
    if (range.status == TFormulaRange::NotA1) {
        error = ErrorName;
        return false;
    }
    if (!grid) {
        error = ErrorRef;
        return false;
    }
    if (range.status == TFormulaRange::Unsplit) {
        error = ErrorName;
        return false;
    }
    // The A1 numbers the text names, then their absolute positions.
    auto a1 = [&](int64_t stored, uint8_t fixed, int32_t from) {
        return stored + ((range.fixed & fixed) != 0 ? 0 : static_cast<int64_t>(from));
    };
    const int h = grid->HeadersOffset();
    int64_t col1 = a1(range.col1, TFormulaRange::FixedCol1, origin.col) + h - 1;
    int64_t row1 = a1(range.row1, TFormulaRange::FixedRow1, origin.row) + h - 1;
    int64_t col2 = a1(range.col2, TFormulaRange::FixedCol2, origin.col) + h - 1;
    int64_t row2 = a1(range.row2, TFormulaRange::FixedRow2, origin.row) + h - 1;
    if (col1 > col2) {
        std::swap(col1, col2);
    }
    if (row1 > row2) {
        std::swap(row1, row2);
    }
    if ((col2 >= grid->GetAbsoluteColCount() && col2 > h + 255) ||
        (row2 >= grid->GetAbsoluteRowCount() && row2 > h + 65535)) {
        error = ErrorName;
        return false;
    }
    const auto cells = static_cast<uint64_t>((col2 - col1 + 1) * (row2 - row1 + 1));
    if (cells > MaxRangeCells) {
        error = ErrorNum;
        return false;
    }
    resolved = TResolvedRange{grid, col1, row1, col2, row2, cells};
    return true;
}

Variant TZuroRovaExpression::RangeValue(const TResolvedRange& range, bool operandOnly) {
    TZuroRova* const grid = range.grid;
    if (operandOnly && range.cells == 1) {
        // Taken as an operand, an array of one value is that value: the
        // cell's value is the operand without an array around it, unless it
        // is an array itself, which the operand would unwrap.
        Variant v =
            CellValue(grid, static_cast<int32_t>(range.col1), static_cast<int32_t>(range.row1));
        if (!v.IsArray()) {
            return v;
        }
        std::vector<Variant> one;
        one.push_back(std::move(v));
        return Variant::FromArray(std::move(one));
    }
    std::vector<Variant> items;
    items.reserve(static_cast<std::size_t>(range.cells));
    ReserveReadCells(refs_, static_cast<std::size_t>(range.cells));
    for (int64_t r = range.row1; r <= range.row2; ++r) {
        for (int64_t c = range.col1; c <= range.col2; ++c) {
            items.push_back(CellValue(grid, static_cast<int32_t>(c), static_cast<int32_t>(r)));
        }
    }
    return Variant::FromArray(std::move(items));
}

bool TZuroRovaExpression::IsRangeSum(const TFormulaStep& next) {
    return next.kind == TFormulaStep::Call && next.arg == 1 &&
           next.op == TZuroRovaRangeSum::FunctionIndex();
}

Variant TZuroRovaExpression::SumRange(const TResolvedRange& range) {
    TZuroRova* const grid = range.grid;
    const int64_t col1 = range.col1;
    const int64_t row1 = range.row1;
    const int64_t col2 = range.col2;
    const int64_t row2 = range.row2;
    // Every cell is read, and so recorded, even after one ends the sum, as
    // when the range was gathered before it was summed.
    ReserveReadCells(refs_, static_cast<std::size_t>(range.cells));
    TZuroRovaRangeSum total;
    // The cell a few places on is found ahead of its turn and its record
    // asked for: a long range is far larger than the cache, and its cells
    // would otherwise be loaded one after another.
    constexpr auto kAhead = static_cast<int64_t>(kRangeAhead);
    int64_t aheadCol = col1;
    int64_t aheadRow = row1;
    auto step = [&] {
        if (++aheadCol > col2) {
            aheadCol = col1;
            ++aheadRow;
        }
    };
    for (int64_t k = 0; k < kAhead; ++k) {
        step();
    }
    const TZuroRovaDualCollection& cells = *grid->UsedCells;
    for (int64_t r = row1; r <= row2; ++r) {
        for (int64_t c = col1; c <= col2; ++c) {
            if (aheadRow <= row2) {
                if (const TZuroRovaCell* ahead = cells.FindCell(static_cast<int32_t>(aheadCol),
                                                                static_cast<int32_t>(aheadRow))) {
                    __builtin_prefetch(&ahead->Value);
                }
                step();
            }
            total.Add(CellValue(grid, static_cast<int32_t>(c), static_cast<int32_t>(r)));
        }
    }
    return total.Result();
}

namespace {

// Marks the ranges whose value the program only ever takes through Operand
// (operators, joins, the result) or drops: the steps are followed with a
// stack of the steps that pushed each value, as Run pushes and pops them.
void MarkOperandRanges(TFormulaProgram& program) {
    std::vector<std::size_t> pushed;
    auto take = [&](std::size_t count, bool operand) {
        for (std::size_t i = 0; i < count && !pushed.empty(); ++i) {
            TFormulaStep& from = program.steps[pushed.back()];
            if (operand && from.kind == TFormulaStep::Range) {
                from.flags |= TFormulaStep::kOperandOnly;
            }
            pushed.pop_back();
        }
    };
    for (std::size_t k = 0; k < program.steps.size(); ++k) {
        const TFormulaStep& step = program.steps[k];
        switch (step.kind) {
        case TFormulaStep::Constant:
        case TFormulaStep::Range:
        case TFormulaStep::JoinEnd:
            break;
        case TFormulaStep::Negate:
            take(1, true);
            break;
        case TFormulaStep::Binary:
            take(2, true);
            break;
        case TFormulaStep::Call:
            take(step.arg, false);
            break;
        case TFormulaStep::Drop:
            take(step.arg, true);
            break;
        case TFormulaStep::JoinBegin:
        case TFormulaStep::JoinNext:
            take(1, true);
            continue;
        }
        if (step.kind != TFormulaStep::Drop) {
            pushed.push_back(k);
        }
    }
    // The one value left is the result, taken through Operand; a program
    // left with other than one value gives "#Syntax!" whatever it holds.
    if (!program.blank) {
        take(pushed.size(), true);
    }
}

} // namespace

void TZuroRovaExpression::Compile(const WideString& formula, TFormulaProgram& program) {
    mode_ = Mode::Compile;
    program_ = &program;
    Read(formula);
    NextToken();
    if (token_ == tokenEol) {
        program.blank = true;
    } else {
        Expression();
        program.malformed = token_ != tokenEol || stack_.size() != 1 || tooDeep_;
    }
    program.output = std::move(output_);
    MarkOperandRanges(program);
    program.steps.shrink_to_fit();
    program.constants.shrink_to_fit();
    program.ranges.shrink_to_fit();
    program_ = nullptr;
}

namespace {

// Grids may be filled from more than one thread; the table is shared.
std::mutex programsMutex;
std::unordered_map<std::string_view, TFormulaProgram*> programs;
// Programs by the relative key of a text they were read from (RelativeFormulaKey).
std::unordered_map<std::u16string_view, TFormulaProgram*> shortcuts;
// The program the last look-up by relative key found: neighbouring cells
// mostly hold one formula relative to theirs, and are read one after another.
TFormulaProgram* lastShortcut = nullptr;
// The program of the text remembered to compare the next ones with
// (TMovedText), while it lives.
TFormulaProgram* movedProgram = nullptr;

template <class T> void PutBytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& key, std::u16string_view text) {
    PutBytes(key, text.size());
    key.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// Everything a program holds, in bytes: equal keys, equal programs. False
// for a constant of a kind it does not spell out.
bool ProgramKey(const TFormulaProgram& p, std::string& key) {
    key += '\0';
    PutBytes(key, p.decimalSeparator);
    PutBytes(key, p.listSeparator);
    key += static_cast<char>(static_cast<int>(p.blank) | (static_cast<int>(p.malformed) << 1) |
                             (static_cast<int>(p.outputIsSource) << 2));
    PutText(key, p.output);
    PutBytes(key, p.steps.size());
    for (const TFormulaStep& step : p.steps) {
        PutBytes(key, step.kind);
        PutBytes(key, step.op);
        PutBytes(key, step.arg);
    }
    PutBytes(key, p.constants.size());
    for (const Variant& v : p.constants) {
        const auto type = v.VType();
        PutBytes(key, type);
        if (v.IsEmpty()) {
            continue;
        }
        if (v.IsError()) {
            PutBytes(key, v.ErrorCode());
        } else if (v.IsText()) {
            PutText(key, v.TextValue().view());
        } else if (type == varDouble) {
            PutBytes(key, v.AsDouble());
        } else {
            return false;
        }
    }
    PutBytes(key, p.ranges.size());
    for (const TFormulaRange& r : p.ranges) {
        key += static_cast<char>(r.status);
        key += static_cast<char>(r.otherGrid);
        key += static_cast<char>(r.fixed);
        PutBytes(key, r.col1);
        PutBytes(key, r.row1);
        PutBytes(key, r.col2);
        PutBytes(key, r.row2);
        PutText(key, r.gridName.view());
    }
    return true;
}

} // namespace

TFormulaProgramRef::TFormulaProgramRef(const TFormulaProgramRef& other) : program_(other.program_) {
    if (program_) {
        const std::lock_guard<std::mutex> lock(programsMutex);
        ++program_->users;
    }
}

TFormulaProgramRef::~TFormulaProgramRef() {
    if (!program_) {
        return;
    }
    const std::lock_guard<std::mutex> lock(programsMutex);
    if (--program_->users == 0) {
        programs.erase(program_->key);
        if (!program_->shortcut.empty()) {
            shortcuts.erase(program_->shortcut);
        }
        if (lastShortcut == program_) {
            lastShortcut = nullptr;
        }
        if (movedProgram == program_) {
            movedProgram = nullptr;
        }
        delete program_;
    }
}

bool TFormulaProgramRef::Current() const {
    return program_ && program_->decimalSeparator == DecimalSeparatorWide() &&
           program_->listSeparator == ListSeparatorWide();
}

std::unique_ptr<TFormulaProgram> ReadFormulaProgram(std::u16string_view formula,
                                                    TFormulaOrigin origin) {
    auto program = std::make_unique<TFormulaProgram>();
    program->decimalSeparator = DecimalSeparatorWide();
    program->listSeparator = ListSeparatorWide();
    {
        TZuroRovaExpression reader(nullptr, nullptr);
        reader.Compile(WideString(formula), *program);
    }
    if (program->output == formula) {
        program->outputIsSource = true;
        program->output = std::u16string();
    }
    for (TFormulaRange& r : program->ranges) {
        if (r.status != TFormulaRange::Valid) {
            continue;
        }
        if (!(r.fixed & TFormulaRange::FixedCol1)) {
            r.col1 -= origin.col;
        }
        if (!(r.fixed & TFormulaRange::FixedRow1)) {
            r.row1 -= origin.row;
        }
        if (!(r.fixed & TFormulaRange::FixedCol2)) {
            r.col2 -= origin.col;
        }
        if (!(r.fixed & TFormulaRange::FixedRow2)) {
            r.row2 -= origin.row;
        }
    }
    if (!ProgramKey(*program, program->key)) {
        // Shared with no other: a key that no full key starts with.
        program->key.assign(1, '\1');
        PutBytes(program->key, program.get());
    }
    return program;
}

namespace {

// Whether an upper-case A1 name is a function's name ("LOG10"): the few
// such names are found once, so that a reference costs no search of the
// whole table. A mask of the lengths the names have, by first letter, turns
// almost every reference away before any comparison.
struct TFunctionLikeNames {
    std::vector<std::u16string> list;
    std::array<uint32_t, 26> lengths{};
};

const TFunctionLikeNames& FunctionLikeNames() {
    static const TFunctionLikeNames names = [] {
        TFunctionLikeNames out;
        for (const TZuroRovaFunction& f : GridFunctions()) {
            const WideString name = AnsiToWide(f.Name);
            if (IsA1Name(name)) {
                out.list.push_back(UpperCaseWide(name).u16());
            }
        }
        for (const std::u16string& name : out.list) {
            if (!name.empty() && name[0] >= u'A' && name[0] <= u'Z') {
                out.lengths[name[0] - u'A'] |= 1U << std::min<std::size_t>(name.size(), 31);
            }
        }
        return out;
    }();
    return names;
}

bool IsFunctionLikeReference(std::u16string_view word) {
    const TFunctionLikeNames& names = FunctionLikeNames();
    if (!word.empty() && word[0] >= u'A' && word[0] <= u'Z' && word.size() < 31 &&
        !(names.lengths[word[0] - u'A'] & (1U << word.size()))) {
        return false;
    }
    return std::find(names.list.begin(), names.list.end(), word) != names.list.end();
}

// The separators a relative key is made under: punctuation that starts no
// name, number part, text or range of its own.
bool PlainSeparator(char16_t c) {
    return c == u'.' || c == u',' || c == u';';
}

// Units that go on a name once it has begun.
constexpr std::array<bool, 128> kNameParts = [] {
    std::array<bool, 128> parts{};
    for (char c = 'A'; c <= 'Z'; ++c) {
        parts[static_cast<std::size_t>(c)] = true;
        parts[static_cast<std::size_t>(c - 'A' + 'a')] = true;
    }
    for (char c = '0'; c <= '9'; ++c) {
        parts[static_cast<std::size_t>(c)] = true;
    }
    parts['_'] = true;
    parts['$'] = true;
    return parts;
}();
bool NamePart(char16_t c) {
    return c < kNameParts.size() && kNameParts[c];
}

bool SameUnits(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

// Where a text names a cell its key makes relative: the units of the name
// ("$" included), of its letters and of its digits, the fixed parts and the
// column and row it names (from 1).
struct TKeyedReference {
    uint32_t start;
    uint32_t letters;
    uint32_t lettersEnd;
    uint32_t digits;
    uint32_t digitsEnd;
    uint8_t fixed;
    uint32_t col;
    uint32_t row;
    // Set when remembered (TMovedText): a function's name begins with the
    // name's letters and goes on in digits alone, so that with other digits
    // it could be that name.
    bool digitsMakeFunction = false;
};

// RelativeFormulaKey written into room of the calling thread's own, which
// the view returned shows until the thread's next call; the references it
// made relative go into found, when given, in the order of the text.
bool WriteRelativeKey(std::u16string_view text, TFormulaOrigin origin, std::u16string_view& key,
                      std::vector<TKeyedReference>* found = nullptr) {
    const char16_t decSep = DecimalSeparatorWide();
    const char16_t listSep = ListSeparatorWide();
    if (!PlainSeparator(decSep) || !PlainSeparator(listSep)) {
        return false;
    }
    // The tokens are walked as NextToken reads them; all but references go
    // into the key as they are written, a run at a time. A reference is two
    // units at least and six in the key, so the key is at most three units a
    // unit of the text and two more: it is written in place, without a
    // check of its room at every run. The room is kept from call to call,
    // so that a key costs neither an allocation nor clearing its room.
    const std::size_t n = text.size();
    thread_local std::unique_ptr<char16_t[]> room;
    thread_local std::size_t roomSize = 0;
    if (roomSize < 2 + 3 * n) {
        roomSize = std::max<std::size_t>(2 + 3 * n, 2 * roomSize);
        room = std::make_unique_for_overwrite<char16_t[]>(roomSize);
    }
    char16_t* const first = room.get();
    char16_t* out = first;
    if (found) {
        found->clear();
    }
    *out++ = decSep;
    *out++ = listSep;
    const char16_t* const units = text.data();
    auto put = [&out, units](std::size_t from, std::size_t to) {
        for (; from < to; ++from) {
            *out++ = units[from];
        }
    };
    std::size_t i = 0;
    std::size_t copied = 0;
    // The last token was a reference made relative / the next one ends the
    // range that reference starts, so it must be one too.
    bool afterReference = false;
    bool rangeEnd = false;
    // A text holding the key's mark gets no key: the mark can only be met
    // where a text is skipped or as a token's first unit.
    auto skipString = [&] {
        while (i < n) {
            const char16_t d = units[i++];
            if (d == u'"') {
                if (i < n && units[i] == u'"') {
                    ++i;
                    continue;
                }
                return true;
            }
            if (d == kRelativeKeyMark) {
                return false;
            }
        }
        return true;
    };
    while (i < n) {
        const char16_t c = units[i];
        if (c <= u' ' && (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r')) {
            ++i;
            continue;
        }
        const bool endsRange = rangeEnd;
        rangeEnd = false;
        const bool followsReference = afterReference;
        afterReference = false;
        if (IsLetter(c) || c == u'_' || c == u'$' || c == u'#' || c == u'\'') {
            // Quoted names, names of another grid and cell IDs are read in
            // full.
            if (c == u'\'') {
                return false;
            }
            // The parts of an A1 name are read as the name is walked: "$",
            // letters, "$", digits from 1; then whatever else the name holds.
            const std::size_t start = i;
            std::size_t p = start;
            uint8_t fixed = 0;
            if (units[p] == u'$') {
                fixed |= TFormulaRange::FixedCol1;
                ++p;
            }
            const std::size_t letters = p;
            bool upper = true;
            uint32_t col = 0;
            for (; p < n && IsLetter(units[p]); ++p) {
                upper = upper && units[p] <= u'Z';
                col = col * 26 + static_cast<uint32_t>(units[p] - u'A' + 1);
            }
            const std::size_t lettersEnd = p;
            if (p < n && units[p] == u'$') {
                fixed |= TFormulaRange::FixedRow1;
                ++p;
            }
            const std::size_t digits = p;
            uint32_t row = 0;
            for (; p < n && IsDigit(units[p]); ++p) {
                row = row * 10 + static_cast<uint32_t>(units[p] - u'0');
            }
            const std::size_t digitsEnd = p;
            for (i = std::max(p, start + 1); i < n && NamePart(units[i]); ++i) {
            }
            if (i < n && (units[i] == u'!' || units[i] == kCellIdEscape)) {
                return false;
            }
            const bool a1 = lettersEnd > letters && digitsEnd > digits && units[digits] != u'0' &&
                            digitsEnd == i;
            if (!a1) {
                if (endsRange) {
                    return false;
                }
                continue;
            }
            // A reference: in the case its normalised text has, with numbers
            // that split without overflow, and no function's name. The
            // column and row were summed as they were scanned, in unsigned
            // arithmetic so that a long run wraps harmlessly; they are exact
            // where these hold.
            if (lettersEnd - letters > 6 || i - digits > 9 || !upper ||
                IsFunctionLikeReference(text.substr(start, i - start))) {
                return false;
            }
            if (found) {
                found->push_back(TKeyedReference{
                    static_cast<uint32_t>(start), static_cast<uint32_t>(letters),
                    static_cast<uint32_t>(lettersEnd), static_cast<uint32_t>(digits),
                    static_cast<uint32_t>(digitsEnd), fixed, col, row, false});
            }
            if (!(fixed & TFormulaRange::FixedCol1)) {
                col -= static_cast<uint32_t>(origin.col);
            }
            if (!(fixed & TFormulaRange::FixedRow1)) {
                row -= static_cast<uint32_t>(origin.row);
            }
            put(copied, start);
            copied = i;
            const uint32_t c32 = col;
            const uint32_t r32 = row;
            out[0] = kRelativeKeyMark;
            out[1] = static_cast<char16_t>(fixed);
            out[2] = static_cast<char16_t>(c32 & 0xFFFF);
            out[3] = static_cast<char16_t>(c32 >> 16);
            out[4] = static_cast<char16_t>(r32 & 0xFFFF);
            out[5] = static_cast<char16_t>(r32 >> 16);
            out += 6;
            afterReference = true;
            continue;
        }
        if (endsRange) {
            return false;
        }
        ++i;
        if (IsDigit(c) || c == decSep) {
            TNumberPrefix number(decSep, c);
            for (; i < n; ++i) {
                const char16_t d = units[i];
                if (d == u' ' || d == u'\t' || d == u'\n' || d == u'\r' ||
                    !number.Continues(text, i)) {
                    break;
                }
                number.Take(d);
            }
            continue;
        }
        if (c == u'"') {
            if (!skipString()) {
                return false;
            }
            continue;
        }
        if (c == u':') {
            rangeEnd = followsReference;
            continue;
        }
        const bool operatorUnit = c == u'(' || c == u')' || c == listSep || c == u'+' ||
                                  c == u'-' || c == u'*' || c == u'/' || c == u'^' || c == u'&' ||
                                  c == u'=' || c == u'<' || c == u'>';
        if (!operatorUnit) {
            // Any other character starts a text.
            if (c == kRelativeKeyMark || !skipString()) {
                return false;
            }
        }
    }
    put(copied, n);
    key = std::u16string_view(first, static_cast<std::size_t>(out - first));
    return !rangeEnd;
}

// The last text read whose program stands for every text of its key, kept
// with the references its key made relative: a formula filled down a column
// or along a row is the one before it moved on by a cell, and is known to
// have that key by comparing its text with this one moved to its origin,
// which costs less than writing its key. Guarded by programsMutex, and
// meaningful while movedProgram is set.
struct TMovedText {
    std::u16string text;
    TFormulaOrigin origin;
    std::vector<TKeyedReference> references;
};
TMovedText movedText;

// Whether a name after this unit is a token of its own whatever its letters
// become: after a number's digits ("2D5" moved on a column is "2E5", a
// number) or a text's quote it would not be.
bool UnitBeforeName(char16_t c, char16_t decSep) {
    if (c == decSep) {
        return false;
    }
    switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'(':
    case u')':
    case u',':
    case u';':
    case u'+':
    case u'-':
    case u'*':
    case u'/':
    case u'^':
    case u'&':
    case u'=':
    case u'<':
    case u'>':
    case u':':
        return true;
    default:
        return false;
    }
}

// Remembers a text read at an origin into a program that stands for every
// text of its key, when its references can be moved by rewriting their
// letters and digits alone.
void RememberMovedText(TFormulaProgram* program, std::u16string_view text, TFormulaOrigin origin,
                       const std::vector<TKeyedReference>& references) {
    for (const TKeyedReference& r : references) {
        if (r.start > 0 && !UnitBeforeName(text[r.start - 1], program->decimalSeparator)) {
            return;
        }
    }
    movedProgram = program;
    movedText.text.assign(text);
    movedText.origin = origin;
    movedText.references = references;
    const TFunctionLikeNames& names = FunctionLikeNames();
    for (TKeyedReference& r : movedText.references) {
        // A name with "$" is never a function's.
        const std::u16string_view letters = text.substr(r.letters, r.lettersEnd - r.letters);
        r.digitsMakeFunction =
            r.fixed == 0 && std::any_of(names.list.begin(), names.list.end(), [&](const auto& f) {
                return f.size() > letters.size() && f.starts_with(letters) &&
                       std::all_of(f.begin() + static_cast<std::ptrdiff_t>(letters.size()), f.end(),
                                   IsDigit);
            });
    }
}

// Whether the text at the origin is the remembered one with each relative
// part of its references moved by the distance between their origins: then
// the two have one key. Each reference moved must still be written as the
// key's walk takes one (upper case, at most six letters and nine digits,
// neither less than 1, no leading zero, no function's name). One walk of
// both texts, for a formula filled down a column costs a fraction of
// writing its key.
bool ReadsAsMovedText(std::u16string_view text, TFormulaOrigin origin) {
    const char16_t* const was = movedText.text.data();
    const char16_t* const is = text.data();
    const std::size_t n = text.size();
    const int64_t colShift = static_cast<int64_t>(origin.col) - movedText.origin.col;
    const int64_t rowShift = static_cast<int64_t>(origin.row) - movedText.origin.row;
    std::size_t p = 0;
    std::size_t q = 0;
    auto same = [&](std::size_t to) {
        if (to - p > n - q) {
            return false;
        }
        for (; p < to; ++p, ++q) {
            if (was[p] != is[q]) {
                return false;
            }
        }
        return true;
    };
    // A moved part of a name reads as want: up to `most` units between low
    // and high, low worth `first`, read in the given base; a row number
    // has no leading zero.
    auto moved = [&](int64_t want, std::size_t most, char16_t low, char16_t high, int64_t base,
                     int64_t first, std::size_t to) {
        const std::size_t begin = q;
        int64_t value = 0;
        for (; q < n && q - begin < most && is[q] >= low && is[q] <= high; ++q) {
            value = value * base + (is[q] - low + first);
        }
        if (q == begin || value != want || (first == 0 && is[begin] == low)) {
            return false;
        }
        p = to;
        return true;
    };
    for (const TKeyedReference& r : movedText.references) {
        if (!same(r.letters)) {
            return false;
        }
        const std::size_t start = q - (r.letters - r.start);
        const bool colMoves = (r.fixed & TFormulaRange::FixedCol1) == 0 && colShift != 0;
        const bool rowMoves = (r.fixed & TFormulaRange::FixedRow1) == 0 && rowShift != 0;
        if (!(colMoves ? moved(static_cast<int64_t>(r.col) + colShift, 6, u'A', u'Z', 26, 1,
                               r.lettersEnd)
                       : same(r.lettersEnd)) ||
            !same(r.digits) ||
            !(rowMoves
                  ? moved(static_cast<int64_t>(r.row) + rowShift, 9, u'0', u'9', 10, 0, r.digitsEnd)
                  : same(r.digitsEnd))) {
            return false;
        }
        if ((colMoves || r.digitsMakeFunction) &&
            IsFunctionLikeReference(text.substr(start, q - start))) {
            return false;
        }
    }
    return same(movedText.text.size()) && q == n;
}

} // namespace

bool RelativeFormulaKey(std::u16string_view text, TFormulaOrigin origin, std::u16string& key) {
    std::u16string_view written;
    if (!WriteRelativeKey(text, origin, written)) {
        key.clear();
        return false;
    }
    key.assign(written);
    return true;
}

TFormulaProgramRef FormulaProgram(std::u16string_view formula, TFormulaOrigin origin) {
    // A text that reads like one read before, relative to its origin, is
    // that program: the full reading is only for a text of a new shape.
    {
        const std::lock_guard<std::mutex> lock(programsMutex);
        if (movedProgram && movedProgram->decimalSeparator == DecimalSeparatorWide() &&
            movedProgram->listSeparator == ListSeparatorWide() &&
            ReadsAsMovedText(formula, origin)) {
            ++movedProgram->users;
            return TFormulaProgramRef(movedProgram);
        }
    }
    thread_local std::vector<TKeyedReference> references;
    std::u16string_view relative;
    const bool keyed = WriteRelativeKey(formula, origin, relative, &references);
    if (keyed) {
        const std::lock_guard<std::mutex> lock(programsMutex);
        if (lastShortcut && SameUnits(lastShortcut->shortcut, relative)) {
            ++lastShortcut->users;
            RememberMovedText(lastShortcut, formula, origin, references);
            return TFormulaProgramRef(lastShortcut);
        }
        auto it = shortcuts.find(relative);
        if (it != shortcuts.end()) {
            lastShortcut = it->second;
            ++it->second->users;
            RememberMovedText(it->second, formula, origin, references);
            return TFormulaProgramRef(it->second);
        }
    }
    // Kept apart from the room it was written in, which the full reading
    // may use again.
    const std::u16string kept = keyed ? std::u16string(relative) : std::u16string();
    relative = kept;
    std::unique_ptr<TFormulaProgram> program = ReadFormulaProgram(formula, origin);
    const std::lock_guard<std::mutex> lock(programsMutex);
    auto [it, added] = programs.emplace(program->key, program.get());
    if (added) {
        program.release();
    }
    TFormulaProgram* interned = it->second;
    ++interned->users;
    // Only a program whose normalised text is the formula's own stands for
    // every text of its key: the others differ in their texts.
    if (keyed && interned->shortcut.empty() && interned->outputIsSource &&
        interned->key.front() == '\0') {
        interned->shortcut = relative;
        shortcuts.emplace(interned->shortcut, interned);
    }
    if (keyed && SameUnits(interned->shortcut, relative)) {
        RememberMovedText(interned, formula, origin, references);
    }
    return TFormulaProgramRef(interned);
}

TFormulaProgramRef FormulaProgram(const WideString& formula, TFormulaOrigin origin) {
    return FormulaProgram(formula.view(), origin);
}

std::string FormulaProgramKey(const WideString& formula, TFormulaOrigin origin) {
    return ReadFormulaProgram(formula.view(), origin)->key;
}

std::size_t InternedFormulaPrograms() {
    const std::lock_guard<std::mutex> lock(programsMutex);
    return programs.size();
}

void TZuroRovaExpression::EncodeReferences(const WideString& formula, WideString& out) {
    mode_ = Mode::Encode;
    Read(formula);
    NextToken();
    if (token_ != tokenEol) {
        Expression();
    }
    // A formula read only in part keeps its text.
    out = token_ == tokenEol && !tooDeep_ ? WideString(output_) : formula;
}

void TZuroRovaExpression::DecodeReferences(const WideString& formula, WideString& out) {
    mode_ = Mode::Decode;
    Read(formula);
    NextToken();
    if (token_ != tokenEol) {
        Expression();
    }
    out = token_ == tokenEol && !tooDeep_ ? WideString(output_) : formula;
}

void ScanFormulaReferences(
    TZuroRova* grid, TZuroRovaCell* cell, const WideString& formula,
    const std::function<void(TZuroRova*, int32_t, int32_t, int32_t, int32_t)>& visit) {
    (void)cell;
    if (formula.IsEmpty()) {
        return;
    }
    const TFormulaProgramRef program = FormulaProgram(formula);
    ScanProgramReferences(grid, *program.get(), TFormulaOrigin{}, visit);
}
