/*
 * Checks that a message goes to the installed handler, that installing one answers the handler it
 * replaces, and that the default is used once no other is installed. Handlers outlive the call
 * that sets them and these refer to local vectors, so each test takes its own out again before it
 * returns.
 */
#include "platform/rtl/Dialogs.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DialogsTest, ShowMessageGoesToTheInstalledHandlerUntilRestored) {
    std::vector<AnsiString> shown;
    auto previous = SetShowMessageHandler([&](const AnsiString& m) { shown.push_back(m); });
    ShowMessage("DESIGN TIME ERROR");
    // The length is given, so the text keeps its NUL and the byte after it.
    ShowMessage(AnsiString("a\0b", 3));
    auto mine = SetShowMessageHandler(previous);
    ShowMessage("not recorded");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], AnsiString("DESIGN TIME ERROR"));
    EXPECT_EQ(shown[1].Length(), 3);
    EXPECT_TRUE(static_cast<bool>(mine));
}

TEST(DialogsTest, ANewDefaultLeavesAnInstalledHandlerInPlace) {
    std::vector<AnsiString> installed;
    std::vector<AnsiString> fallback;
    const auto previous =
        SetShowMessageHandler([&](const AnsiString& m) { installed.push_back(m); });
    EXPECT_FALSE(static_cast<bool>(previous)); // the default is answered as empty
    SetDefaultShowMessageHandler([&](const AnsiString& m) { fallback.push_back(m); });
    ShowMessage("to the installed one");
    SetShowMessageHandler(previous);
    ShowMessage("to the new default");
    SetDefaultShowMessageHandler(nullptr);
    EXPECT_EQ(installed, std::vector<AnsiString>{"to the installed one"});
    EXPECT_EQ(fallback, std::vector<AnsiString>{"to the new default"});
}
