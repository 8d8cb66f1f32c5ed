#include "platform/rtl/Dialogs.h"

#include <gtest/gtest.h>

#include <vector>

TEST(DialogsTest, ShowMessageGoesToTheInstalledHandlerUntilRestored) {
    std::vector<AnsiString> shown;
    auto previous = SetShowMessageHandler([&](const AnsiString& m) { shown.push_back(m); });
    ShowMessage("DESIGN TIME ERROR");
    ShowMessage(AnsiString("a\0b", 3));
    auto mine = SetShowMessageHandler(previous);
    ShowMessage("not recorded");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], AnsiString("DESIGN TIME ERROR"));
    EXPECT_EQ(shown[1].Length(), 3);
    EXPECT_TRUE(static_cast<bool>(mine));
}
