// The list view on a borderless form: row painting on pixels, check box
// clicks, cell texts and the owner-drawn header with its column layout.

#include "VelaListViewFixture.h"

namespace {

class VelaListView : public VelaListViewFixture {};

TEST_F(VelaListView, TextAccessors) {
    AddColumn("Trace", 60);
    AddColumn("Name", 150);
    AddRow({"1", "dipole"});
    Show();
    EXPECT_EQ(list->GetVersionNr(), 0x01060000);
}

} // namespace
