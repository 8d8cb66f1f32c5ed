/*
 * Checks the exception class that carries a one-byte code, a message and a chain of earlier
 * exceptions. The text of one level is the table text of its code followed directly by its
 * message; the list joins the levels, oldest first, with " : ". Later tests cover the
 * constructors, the chain links, copying and assignment, where each object must own its whole
 * chain. The last test installs a dialog handler, which is shared state and has to be put back
 * before the test ends.
 */
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Code = TKZExceptions::TExceptionCode;

// The cast lets the tests use codes that have no enumerator or lie outside the text table, such as
// 102 and 255. The enum is one byte wide, so larger numbers would not fit.
Code C(int code) {
    return static_cast<Code>(code);
}

std::string Text(const AnsiString& s) {
    return s.std_str();
}

TEST(TKZExceptions, IsItsOwnFamily) {
    static_assert(!std::is_base_of_v<std::exception, TKZExceptions>);
    static_assert(!std::is_base_of_v<Exception, TKZExceptions>);
    static_assert(!std::is_polymorphic_v<TKZExceptions>);
    static_assert(sizeof(Code) == 1);
    // The handlers are tried from top to bottom, so the two foreign families come first: a class
    // derived from either would end there and fail. The last handler catches by value and so also
    // uses the copy constructor.
    try {
        throw TKZExceptions(TKZExceptions::ecFileOpenError, AnsiString("a.prm"));
    } catch (const Exception&) {
        FAIL() << "caught as the class library's exception";
    } catch (const std::exception&) {
        FAIL() << "caught as a standard exception";
    } catch (TKZExceptions e) {
        EXPECT_EQ(Text(e.GetErrorMessage()), "Unable to open the file a.prm");
    }
}

TEST(TKZExceptions, CodeTextAndMessage) {
    struct Case {
        int code;
        const char* message;
        const char* expected;
    };
    // Each expected text is the table text plus the message with nothing put between them. Code 7
    // with "x" gives "User Abort Detectedx", while code 61 reads well only because its table text
    // ends in a blank. Where a code has no text, the message stands alone.
    const Case cases[] = {
        {0, "", ""},
        {0, "plain message", "plain message"},
        {61, "C:\\data\\a.prm", "Unable to open the file C:\\data\\a.prm"},
        {61, "", "Unable to open the file "}, // closing blank kept
        {7, "x", "User Abort Detectedx"},     // no separator of its own
        {1, "", "Unknown Exception"},
        {8, ", \"Integer\"", "Invalid Write Parameter, \"Integer\""},
        {10, "",
         "Newer File Version.  This file format is not supported by this version of "
         "Quarvel."},
        {53, "", "Positioner RQS:  Encoder Failure"},
        {54, "", ""}, // codes 54 to 60 have no text
        {60, "m", "m"},
        {68, "b.prm", "Error reading dataset from the file b.prm"},
        {98, "",
         "NI-GPIB Error ERST, The event notification was cancelled due to a reset of the "
         "interface"},
        {101, "", "Secondary Positioner does not support continuous measurement mode."},
        {102, "beyond", "beyond"}, // outside the table: no text, nothing read past it
        {255, "", ""},
    };
    for (const Case& c : cases) {
        TKZExceptions e(C(c.code), AnsiString(c.message));
        EXPECT_EQ(Text(e.GetErrorMessage()), c.expected) << "code " << c.code;
        // With no previous exception the list holds one level, so it equals the message and has no
        // " : ". The code comes back unchanged even when it has no text, as for 102 and 255.
        EXPECT_EQ(Text(e.GetErrorList()), c.expected) << "code " << c.code;
        EXPECT_EQ(e.GetFirstStandardError(), C(c.code));
        EXPECT_EQ(e.GetPreviousException(), nullptr);
    }
}

TEST(TKZExceptions, TableTextsThatTakeAFileName) {
    // Exactly the texts of codes 61 and 64 to 69 end in a blank.
    for (int code = 0; code < 102; ++code) {
        const std::string text = _KZErrorCodes[code];
        // The empty check must come first, because back() on an empty string is undefined and
        // codes 0 and 54 to 60 are empty. A lost closing blank would join the file name to the
        // last word; an added one would show up in messages that take no name.
        const bool endsInBlank = !text.empty() && text.back() == ' ';
        const bool takesName = code == 61 || (code >= 64 && code <= 69);
        EXPECT_EQ(endsInBlank, takesName) << "code " << code;
        EXPECT_EQ(text.empty(), code == 0 || (code >= 54 && code <= 60)) << "code " << code;
    }
}

TEST(TKZExceptions, ConstructorsSetCodeMessageAndChain) {
    const TKZExceptions inner(TKZExceptions::ecFileReadError, AnsiString("f.dat"));

    const TKZExceptions codeOnly(TKZExceptions::ecUserAbort);
    EXPECT_EQ(Text(codeOnly.GetErrorMessage()), "User Abort Detected");

    // The cast picks the constructor that takes a pointer. A null pointer means no chain, and the
    // first exception is then the object itself.
    const TKZExceptions fromNull(TKZExceptions::ecUserAbort, static_cast<TKZExceptions*>(nullptr));
    EXPECT_EQ(fromNull.GetPreviousException(), nullptr);
    EXPECT_EQ(fromNull.GetFirstException(), &fromNull);

    const TKZExceptions fromPtr(TKZExceptions::ecDatasetReadError, &inner);
    ASSERT_NE(fromPtr.GetPreviousException(), nullptr);
    EXPECT_NE(fromPtr.GetPreviousException(), &inner); // a copy, not the original
    // The older level comes first. The list ends in a blank because the outer level has the text
    // of its code but no file name.
    EXPECT_EQ(Text(fromPtr.GetErrorList()),
              "Error reading the file f.dat : Error reading dataset from the file ");

    const TKZExceptions prevCode(inner, TKZExceptions::ecParameterReadError);
    EXPECT_EQ(Text(prevCode.GetErrorMessage()), "Error reading parameters from the file ");
    // The code reported is the one from the start of the chain, ecFileReadError, not the
    // ecParameterReadError of the newest level.
    EXPECT_EQ(prevCode.GetFirstStandardError(), TKZExceptions::ecFileReadError);

    const TKZExceptions prevCodeMsg(inner, TKZExceptions::ecParameterReadError, "g.dat");
    EXPECT_EQ(Text(prevCodeMsg.GetErrorMessage()), "Error reading parameters from the file g.dat");

    // An AnsiString message is taken as it stands, so a single percent sign survives. Text passed
    // as a plain literal goes through formatting instead, where a percent sign has to be doubled.
    const TKZExceptions message(AnsiString("100% sure"));
    EXPECT_EQ(Text(message.GetErrorMessage()), "100% sure");

    const TKZExceptions prevMessage(inner, AnsiString("context"));
    EXPECT_EQ(Text(prevMessage.GetErrorList()), "Error reading the file f.dat : context");
    EXPECT_EQ(prevMessage.GetFirstErrorMessage(), inner.GetErrorMessage());
}

TEST(TKZExceptions, FormattingConstructors) {
    const TKZExceptions plain("in TParameter::load().");
    EXPECT_EQ(Text(plain.GetErrorMessage()), "in TParameter::load().");

    const TKZExceptions percent("100%% done");
    EXPECT_EQ(Text(percent.GetErrorMessage()), "100% done");

    const TKZExceptions args("%d of %s at %g", 3, "five", 2.5);
    EXPECT_EQ(Text(args.GetErrorMessage()), "3 of five at 2.5");

    // With a previous exception in front, the format and its arguments build the newest level
    // only; the older text is not formatted again.
    const TKZExceptions chained(args, "while reading %s", "x.prm");
    EXPECT_EQ(Text(chained.GetErrorList()), "3 of five at 2.5 : while reading x.prm");
}

TEST(TKZExceptions, ChainOfThree) {
    const TKZExceptions inner(TKZExceptions::ecFileOpenError, AnsiString("a.prm"));
    const TKZExceptions middle(inner, "middle");
    const TKZExceptions outer(middle, "outer");

    EXPECT_EQ(Text(outer.GetErrorList()), "Unable to open the file a.prm : middle : outer");
    EXPECT_EQ(Text(outer.GetErrorMessage()), "outer");
    EXPECT_EQ(Text(outer.GetFirstErrorMessage()), "Unable to open the file a.prm");
    EXPECT_EQ(outer.GetFirstStandardError(), TKZExceptions::ecFileOpenError);
    // Both links are asserted, not just expected, because the lines below dereference them. A
    // fatal failure leaves the test before a null pointer is followed.
    ASSERT_NE(outer.GetPreviousException(), nullptr);
    ASSERT_NE(outer.GetPreviousException()->GetPreviousException(), nullptr);
    EXPECT_EQ(outer.GetPreviousException()->GetPreviousException()->GetPreviousException(),
              nullptr);
    // Compares addresses: the first exception is the very object reached by two steps back from
    // outer, not another copy of it.
    EXPECT_EQ(outer.GetFirstException(), outer.GetPreviousException()->GetPreviousException());

    // Codes 0 throughout: the messages alone.
    const TKZExceptions a("inner"), b(a, "mid"), c(b, "out");
    EXPECT_EQ(Text(c.GetErrorList()), "inner : mid : out");
    EXPECT_EQ(c.GetFirstStandardError(), TKZExceptions::ecNoError);
}

TEST(TKZExceptions, CopiesOwnTheirWholeChain) {
    const TKZExceptions inner("inner");
    const TKZExceptions middle(inner, "middle");
    auto source = std::make_unique<TKZExceptions>(middle, "outer");
    const AnsiString before = source->GetErrorList();

    auto copy = std::make_unique<TKZExceptions>(*source);
    // Three new objects: no link is shared with the source.
    EXPECT_NE(copy->GetPreviousException(), source->GetPreviousException());
    EXPECT_NE(copy->GetFirstException(), source->GetFirstException());
    EXPECT_EQ(copy->GetErrorList(), before);

    // Destroying the copy destroys its chain too. If a link were shared, the source would now read
    // a deleted object.
    copy.reset();
    EXPECT_EQ(source->GetErrorList(), before);

    // And the other way round: the copy outlives its source.
    TKZExceptions survivor(*source);
    source.reset();
    EXPECT_EQ(survivor.GetErrorList(), before);
}

TEST(TKZExceptions, Assignment) {
    const TKZExceptions inner("inner");
    const TKZExceptions source(inner, TKZExceptions::ecUserAbort, "!");
    // The target starts with a chain of its own, so the assignment has to replace that chain as
    // well as the text. The temporary "old inner" is gone after this line, which works only
    // because the constructor copies it.
    TKZExceptions target(TKZExceptions("old inner"), "old");

    target = source;
    EXPECT_EQ(Text(target.GetErrorList()), "inner : User Abort Detected!");
    EXPECT_NE(target.GetPreviousException(), source.GetPreviousException());

    // An assignment that dropped its own chain before copying would lose "inner" here.
    target = target; // unchanged
    EXPECT_EQ(Text(target.GetErrorList()), "inner : User Abort Detected!");

    // Assigning an exception its own previous exception drops the outer level.
    TKZExceptions chain(TKZExceptions(TKZExceptions("a"), "b"), "c");
    // The source lives inside the target's own chain, so it must be copied before that chain is
    // released. From "a : b : c" the levels a and b remain.
    chain = *chain.GetPreviousException();
    EXPECT_EQ(Text(chain.GetErrorList()), "a : b");

    TKZExceptions noChain("plain");
    noChain = inner;
    EXPECT_EQ(noChain.GetPreviousException(), nullptr);
}

} // namespace

TEST(ShowExceptionDialogTest, InstalledHandlerSeesTheChainAndTheFlag) {
    std::vector<std::pair<AnsiString, bool>> shown;
    // The lambda holds a reference to the local vector, so it must not stay installed after this
    // test. The setter returns the handler that was there before.
    auto previous = SetShowExceptionDialogHandler(
        [&](TKZExceptions& e, bool filter) { shown.emplace_back(e.GetErrorList(), filter); });
    TKZExceptions inner(AnsiString("inner"));
    TKZExceptions outer(inner, "in TParameter::load().");
    ShowExceptionDialog(outer, false);
    ShowExceptionDialog(inner, true);
    // Restoring comes before the assertions, because a failed ASSERT returns from the test at once
    // and would leave a handler that refers to a destroyed vector.
    SetShowExceptionDialogHandler(previous);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, AnsiString("inner : in TParameter::load()."));
    EXPECT_FALSE(shown[0].second);
    EXPECT_EQ(shown[1].first, AnsiString("inner"));
    EXPECT_TRUE(shown[1].second);
}
