// The office servers through late-bound calls, as the grid and the list view
// drive them.

#include "office/OfficeServers.h"

#include "platform/rtl/ComObj.h"

#include <gtest/gtest.h>

// The identifiers are found ignoring case and gone again after unregistering.
TEST(OfficeServers, Registration) {
    RegisterOfficeServers();
    Variant application = CreateOleObject("excel.application");
    ASSERT_TRUE(application.IsDispatch());
    application.OlePropertySet("Visible", false);
    EXPECT_FALSE(application.OlePropertyGet("visible").AsBool());
    application = Variant();
    UnregisterOfficeServers();
    try {
        CreateOleObject("Excel.Application");
        FAIL() << "no error after unregistering";
    } catch (const EOleSysError& error) {
        EXPECT_EQ(error.ErrorCode, kOleClassString);
    }
}
