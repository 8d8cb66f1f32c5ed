// Stored layouts: a manager's options, bars and links written to an ini
// file or the registry and read back into a fresh form to the same state;
// the exact names, order and defaults of the stored values; damaged files
// that must leave every bar and link consistent.

#include "BarsTestSupport.h"

#include "bars/QbbarConsistency.h"
#include "bars/Qbbar_p.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include "tests/platform/rtl/FileSizeLimit.h"
#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A form as an application would define it: "MainForm" with "BarManager1",
// the user dock site "UserDock" on its left, the named items btnNew,
// btnOpen, btnSave, btnCut, btnCopy, the edit edtFind, the sub-item subFile
// (New, Open, Save) and an unnamed button; the bars Standard (top row 0:
// New, Open, Save, | Cut), Edit (top row 1: Cut, Copy, edtFind), Tools (in
// the user dock: Copy), Floating (floating: Open, subFile) and Hidden.
struct LayoutForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;
    TqbBarDockControl* userDock = nullptr;
    TqbBarItem* unnamed = nullptr;

    explicit LayoutForm(TqbBarManagerStyle style = bmsEnhanced) {
        form = NewForm<TForm>(nullptr);
        form->SetName("MainForm");
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 640, 480);
        manager = new TqbBarManager(form);
        manager->SetName("BarManager1");
        manager->SetStyle(style);
        userDock = new TqbBarDockControl(form);
        userDock->SetName("UserDock");
        userDock->SetParent(form);
        userDock->SetDockAlign(dalLeft);
        userDock->SetBarManager(manager);
        for (const char* name : {"btnNew", "btnOpen", "btnSave", "btnCut", "btnCopy"}) {
            auto* button = new TqbBarButton(form);
            button->SetName(name);
            button->SetCaption(AnsiString(name + 3));
        }
        auto* edit = new TqbBarEdit(form);
        edit->SetName("edtFind");
        edit->SetCaption("Find");
        auto* sub = new TqbBarSubItem(form);
        sub->SetName("subFile");
        sub->SetCaption("File");
        for (const char* name : {"btnNew", "btnOpen", "btnSave"}) {
            sub->GetItemLinks()->Add()->SetItem(Item(name));
        }
        unnamed = new TqbBarButton(form);
        unnamed->SetCaption("Unnamed");
        form->Show();
        AddBar("Standard", {"btnNew", "btnOpen", "btnSave", "btnCut"}, dsTop, 0);
        Bar(0)->GetItemLinks()->GetItem(3)->SetBeginGroup(true);
        AddBar("Edit", {"btnCut", "btnCopy", "edtFind"}, dsTop, 1);
        AddBar("Tools", {"btnCopy"}, dsLeft, 0)->SetDockControl(userDock);
        TqbBar* floating = AddBar("Floating", {"btnOpen", "subFile"}, dsNone, 0);
        floating->SetFloatLeft(300);
        floating->SetFloatTop(200);
        floating->SetFloatClientWidth(90);
        floating->SetFloatClientHeight(24);
        AddBar("Hidden", {"btnSave"}, dsBottom, 0);
        for (int i = 0; i < 4; ++i) {
            Bar(i)->SetVisible(true);
        }
        LayerTest::Pump();
    }
    // Whatever a layout did, the dock rows hold together.
    ~LayoutForm() {
        std::string fault;
        EXPECT_TRUE(qbBarManagerDocksConsistent(*manager, fault)) << fault;
        delete form;
    }
    LayoutForm(const LayoutForm&) = delete;
    LayoutForm& operator=(const LayoutForm&) = delete;

    TqbBar* AddBar(const char* caption, std::initializer_list<const char*> items,
                   TqbBarDockingStyle style, int row) {
        TqbBar* bar = manager->GetBars()->Add();
        bar->SetCaption(caption);
        for (const char* name : items) {
            bar->GetItemLinks()->Add()->SetItem(Item(name));
        }
        bar->SetDockingStyle(style);
        bar->SetRow(row);
        return bar;
    }
    TqbBar* Bar(int index) const { return manager->GetBars()->GetItem(index); }
    TqbBarItem* Item(const char* name) const { return manager->GetItemByName(name); }
    TqbBarItemLinks* SubLinks() const {
        return dynamic_cast<TqbBarSubItem*>(Item("subFile"))->GetItemLinks();
    }
};

std::string LinkText(TqbBarItemLink* link, bool ofBar, bool withGlyph) {
    std::ostringstream out;
    out << (link->GetItem() != nullptr ? link->GetItem()->GetName().c_str() : "?")
        << " group=" << link->GetRawBeginGroup() << " define=";
    for (TqbBarUserDefine d : {udCaption, udGlyph, udPaintStyle, udWidth}) {
        if (d == udGlyph && !withGlyph) {
            continue;
        }
        out << link->GetUserDefine().Contains(d);
    }
    out << " caption=" << link->GetUserCaption().c_str() << " paint=" << link->GetUserPaintStyle()
        << " width=" << link->GetUserWidth() << " use=" << link->GetUseCount()
        << " recent=" << link->GetRecentIndex();
    if (ofBar) {
        out << " visible=" << link->GetVisible();
    }
    if (withGlyph && !link->GetUserGlyph()->GetEmpty()) {
        TMemoryStream bytes;
        link->GetUserGlyph()->SaveToStream(&bytes);
        out << " glyph=" << link->GetUserGlyph()->GetWidth() << "x"
            << link->GetUserGlyph()->GetHeight() << ":"
            << std::hash<std::string>()(std::string(reinterpret_cast<const char*>(bytes.Memory()),
                                                    static_cast<size_t>(bytes.GetSize())));
    }
    return out.str();
}

// Everything a layout keeps, with where each shown bar really sits.
std::string Snapshot(TqbBarManager* manager, bool withGlyph = true) {
    std::ostringstream out;
    out << "options recent=" << manager->GetMenusShowRecentItemsFirst()
        << " delay=" << manager->GetShowFullMenusAfterDelay()
        << " large=" << manager->GetLargeIcons() << " anim=" << manager->GetMenuAnimations()
        << " hint=" << manager->GetShowHint() << " shortcut=" << manager->GetShowShortCutInHint()
        << "\n";
    for (int i = 0; i < manager->GetBars()->GetCount(); ++i) {
        TqbBar* bar = manager->GetBars()->GetItem(i);
        out << "bar " << bar->GetCaption().c_str() << " docked="
            << (bar->GetDockedDockControl() ? bar->GetDockedDockControl()->GetName().c_str() : "-")
            << "/" << bar->GetDockedDockingStyle() << " at " << bar->GetDockedLeft() << ","
            << bar->GetDockedTop() << " oneOnRow=" << bar->GetOneOnRow() << " row=" << bar->GetRow()
            << " float=" << bar->GetFloatLeft() << "," << bar->GetFloatTop() << " "
            << bar->GetFloatClientWidth()
            << "x"
            // A shown floating bar is as high as its links make it.
            << (bar->GetControl() != nullptr && bar->GetDockingStyle() == dsNone
                    ? -1
                    : bar->GetFloatClientHeight())
            << " dock=" << (bar->GetDockControl() ? bar->GetDockControl()->GetName().c_str() : "-")
            << "/" << bar->GetDockingStyle() << " visible=" << bar->GetVisible();
        if (TqbBarControl* control = bar->GetControl()) {
            out << " shown in row " << (control->GetDockCol() ? control->GetRow() : -1);
        }
        out << "\n";
        for (int m = 0; m < bar->GetItemLinks()->GetCount(); ++m) {
            out << "  " << LinkText(bar->GetItemLinks()->GetItem(m), true, withGlyph) << "\n";
        }
    }
    for (int i = 0; i < manager->GetItemCount(); ++i) {
        if (auto* sub = dynamic_cast<TCustomqbBarSubItem*>(manager->GetItem(i))) {
            out << "sub " << sub->GetName().c_str() << "\n";
            for (int m = 0; m < sub->GetItemLinks()->GetCount(); ++m) {
                out << "  " << LinkText(sub->GetItemLinks()->GetItem(m), false, withGlyph) << "\n";
            }
        }
    }
    return out.str();
}

// Every bar and link usable after a load, whatever the file held: links
// with items, shown bars with a window in exactly one dock row or floating,
// no dock with an empty row, nothing beyond the layout's bounds.
void ExpectConsistent(TqbBarManager* manager) {
    TqbBars* bars = manager->GetBars();
    EXPECT_LE(bars->GetCount(), 256 + 5);
    EXPECT_FALSE(manager->GetLockUpdate());
    EXPECT_FALSE(bars->GetLoading());
    for (int i = 0; i < bars->GetCount(); ++i) {
        TqbBar* bar = bars->GetItem(i);
        EXPECT_LE(bar->GetItemLinks()->GetCount(), 4096);
        EXPECT_FALSE(bar->GetLockUpdate()) << bar->GetCaption().c_str();
        for (int m = 0; m < bar->GetItemLinks()->GetCount(); ++m) {
            EXPECT_NE(bar->GetItemLinks()->GetItem(m)->GetItem(), nullptr);
        }
        TqbBarControl* control = bar->GetControl();
        EXPECT_EQ(control != nullptr, bar->GetVisible()) << bar->GetCaption().c_str();
        int places = 0;
        for (int d = 0; d < manager->GetDockControlCount(); ++d) {
            TqbDockControl* dock = manager->GetDockControl(d);
            for (int r = 0; r < dock->GetRowCount(); ++r) {
                for (int c = 0; c < dock->GetRow(r)->GetColCount(); ++c) {
                    places += control != nullptr &&
                              dock->GetRow(r)->GetCol(c)->GetBarControl() == control;
                }
            }
        }
        if (control != nullptr) {
            EXPECT_EQ(places, bar->GetDockingStyle() == dsNone ? 0 : 1)
                << bar->GetCaption().c_str();
        }
        EXPECT_GE(bar->GetFloatClientWidth(), 0);
        EXPECT_LE(std::abs(bar->GetFloatLeft()), 32000);
        EXPECT_LE(std::abs(bar->GetDockedTop()), 32000);
    }
    for (int d = 0; d < manager->GetDockControlCount(); ++d) {
        TqbDockControl* dock = manager->GetDockControl(d);
        for (int r = 0; r < dock->GetRowCount(); ++r) {
            EXPECT_GT(dock->GetRow(r)->GetColCount(), 0) << "empty row " << r;
        }
    }
}

// A test 16 x 16 glyph with a diagonal in a colour of its own.
std::unique_ptr<TBitmap> MakeGlyph(TColor colour) {
    auto glyph = std::make_unique<TBitmap>();
    glyph->SetSize(16, 16);
    for (int i = 0; i < 16; ++i) {
        glyph->GetCanvas()->SetPixel(i, i, colour);
    }
    return glyph;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The changes a user makes that a layout must keep, one fixture each.
struct Change {
    const char* name;
    std::function<void(LayoutForm&)> apply;
    bool glyph = false;
};

std::vector<Change> Changes() {
    return {
        {"Options",
         [](LayoutForm& f) {
             f.manager->SetLargeIcons(true);
             f.manager->SetMenuAnimations(maSlide);
             f.manager->SetShowHint(false);
             f.manager->SetShowShortCutInHint(true);
             f.manager->SetMenusShowRecentItemsFirst(false);
             f.manager->SetShowFullMenusAfterDelay(false);
         }},
        {"DockedAndFloating",
         [](LayoutForm& f) {
             // Standard floats where the user left it, Edit moves to the
             // bottom, the hidden bar comes out on the right.
             f.Bar(0)->SetFloatLeft(120);
             f.Bar(0)->SetFloatTop(140);
             f.Bar(0)->SetDockingStyle(dsNone);
             f.Bar(1)->SetDockingStyle(dsBottom);
             f.Bar(4)->SetDockingStyle(dsRight);
             f.Bar(4)->SetVisible(true);
             f.Bar(3)->SetVisible(false);
         }},
        {"UserDockSites",
         [](LayoutForm& f) {
             // Floating bars keep the user site they were docked in apart
             // from the site they are in.
             f.Bar(2)->SetDockingStyle(dsNone);
             f.Bar(2)->SetDockedDockControl(f.userDock);
             f.Bar(0)->SetDockControl(f.userDock);
             f.Bar(3)->SetDockedDockControl(f.userDock);
         }},
        {"RowsAndPositions",
         [](LayoutForm& f) {
             f.Bar(1)->SetVisible(false);
             f.Bar(1)->SetRow(0);
             f.Bar(1)->SetDockedLeft(200);
             f.Bar(1)->SetVisible(true);
             f.Bar(0)->SetOneOnRow(true);
         }},
        {"UserCaptionsStylesWidths",
         [](LayoutForm& f) {
             TqbBarItemLinks* edit = f.Bar(1)->GetItemLinks();
             edit->GetItem(0)->SetUserCaption("Snip");
             edit->GetItem(1)->SetUserPaintStyle(psCaptionGlyph);
             edit->GetItem(2)->SetUserWidth(180);
             f.SubLinks()->GetItem(1)->SetUserCaption("Open a file");
             f.SubLinks()->GetItem(2)->SetUserPaintStyle(psCaption);
         }},
        {"UserGlyphs",
         [](LayoutForm& f) {
             f.Bar(0)->GetItemLinks()->GetItem(1)->SetUserGlyph(MakeGlyph(clRed).get());
             f.SubLinks()->GetItem(0)->SetUserGlyph(MakeGlyph(clBlue).get());
         },
         true},
        {"LinksAndGroups",
         [](LayoutForm& f) {
             // A link removed, one added, groups and hidden links moved.
             TqbBarItemLinks* standard = f.Bar(0)->GetItemLinks();
             delete standard->GetItem(0);
             standard->Add()->SetItem(f.Item("edtFind"));
             standard->GetItem(0)->SetBeginGroup(true);
             standard->GetItem(2)->SetBeginGroup(false);
             standard->GetItem(1)->SetVisible(false);
             f.SubLinks()->Add()->SetItem(f.Item("btnCopy"));
             f.SubLinks()->GetItem(3)->SetBeginGroup(true);
         }},
        {"UsageData",
         [](LayoutForm& f) {
             f.SubLinks()->GetItem(2)->BringToTopInRecentList(true);
             f.SubLinks()->GetItem(2)->BringToTopInRecentList(true);
             f.SubLinks()->GetItem(1)->BringToTopInRecentList(true);
             f.Bar(1)->GetItemLinks()->GetItem(2)->BringToTopInRecentList(true);
         }},
    };
}

using SaveLoad = std::function<void(TqbBarManager*, bool save)>;

// For each change: a fresh form saves, another loads it back to the same
// state, and the layout loaded again over the changed form changes
// nothing.
void RoundTrips(const SaveLoad& io, bool glyphs) {
    for (const Change& change : Changes()) {
        if (change.glyph && !glyphs) {
            continue;
        }
        SCOPED_TRACE(change.name);
        std::string saved;
        {
            LayoutForm source;
            change.apply(source);
            LayerTest::Pump();
            // The bars' places as their windows report them after a move.
            for (int i = 0; i < source.manager->GetBars()->GetCount(); ++i) {
                if (TqbBarControl* control = source.Bar(i)->GetControl()) {
                    control->SavePos();
                }
            }
            saved = Snapshot(source.manager, glyphs);
            io(source.manager, true);
            // Saving changes nothing of the source.
            EXPECT_EQ(Snapshot(source.manager, glyphs), saved);
        }
        LayoutForm target;
        ASSERT_NE(Snapshot(target.manager, glyphs), saved) << "the change must show";
        EXPECT_NO_THROW(io(target.manager, false));
        LayerTest::Pump();
        EXPECT_EQ(Snapshot(target.manager, glyphs), saved);
        ExpectConsistent(target.manager);
        // Read again over itself: the same.
        io(target.manager, false);
        EXPECT_EQ(Snapshot(target.manager, glyphs), saved);
    }
}

TEST_F(BarsLayout, IniRoundTrip) {
    const AnsiString path = IniPath().c_str();
    RoundTrips(
        [&](TqbBarManager* m, bool save) {
            if (save) {
                m->SaveToIniFile(path);
            } else {
                m->LoadFromIniFile(path);
            }
        },
        false);
}

// The file a small layout writes: the sections and values in their order,
// Booleans as 1 and 0, links of unnamed items left out while ItemLinkCount
// counts them, no glyph, and a sub-item's links without Visible.
TEST_F(BarsLayout, IniFileText) {
    LayoutForm f;
    for (int i = f.manager->GetBars()->GetCount() - 1; i > 0; --i) {
        delete f.Bar(i);
    }
    TqbBarItemLinks* links = f.Bar(0)->GetItemLinks();
    while (links->GetCount() > 2) {
        delete links->GetItem(2);
    }
    links->Add()->SetItem(f.unnamed);
    links->Add()->SetItem(f.Item("edtFind"));
    links->GetItem(3)->SetUserWidth(150);
    links->GetItem(0)->SetUserCaption("New file");
    links->GetItem(1)->SetUserGlyph(MakeGlyph(clRed).get());
    f.Bar(0)->GetItemLinks()->SetUseRecentItems(false);
    f.SubLinks()->SetUseRecentItems(false);
    f.manager->SaveToIniFile(IniPath().c_str());
    const std::string expected = "[MainForm.BarManager1.Main]\r\n"
                                 "MenusShowRecentItemsFirst=1\r\n"
                                 "ShowFullMenusAfterDelay=1\r\n"
                                 "LargeIcons=0\r\n"
                                 "MenuAnimations=0\r\n"
                                 "ShowHint=1\r\n"
                                 "ShowShortCutInHint=0\r\n"
                                 "BarCount=1\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.Bar0]\r\n"
                                 "Caption=Standard\r\n"
                                 "DockedDockingStyle=2\r\n"
                                 "DockedLeft=0\r\n"
                                 "DockedTop=0\r\n"
                                 "OneOnRow=1\r\n"
                                 "Row=0\r\n"
                                 "FloatLeft=0\r\n"
                                 "FloatTop=0\r\n"
                                 "FloatClientWidth=0\r\n"
                                 "FloatClientHeight=0\r\n"
                                 "DockingStyle=2\r\n"
                                 "Visible=1\r\n"
                                 "ItemLinkCount=4\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.Bar0.ItemLink0]\r\n"
                                 "ItemName=btnNew\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=1\r\n"
                                 "UserCaption=New file\r\n"
                                 "Visible=1\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.Bar0.ItemLink1]\r\n"
                                 "ItemName=btnOpen\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=2\r\n"
                                 "Visible=1\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.Bar0.ItemLink3]\r\n"
                                 "ItemName=edtFind\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=8\r\n"
                                 "UserWidth=150\r\n"
                                 "Visible=1\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.SubItem_subFile]\r\n"
                                 "ItemLinkCount=3\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.SubItem_subFile.ItemLink0]\r\n"
                                 "ItemName=btnNew\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=0\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.SubItem_subFile.ItemLink1]\r\n"
                                 "ItemName=btnOpen\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=0\r\n"
                                 "\r\n"
                                 "[MainForm.BarManager1.SubItem_subFile.ItemLink2]\r\n"
                                 "ItemName=btnSave\r\n"
                                 "BeginGroup=0\r\n"
                                 "UserDefine=0\r\n";
    EXPECT_EQ(qvtest::ReadFile(IniPath()), expected);

    // Loading gives back the three named links; the unnamed one is gone.
    f.manager->LoadFromIniFile(IniPath().c_str());
    ASSERT_EQ(links->GetCount(), 3);
    EXPECT_EQ(links->GetItem(2)->GetItem(), f.Item("edtFind"));
    EXPECT_EQ(links->GetItem(2)->GetUserWidth(), 150);
    EXPECT_EQ(links->GetItem(0)->GetUserCaption(), "New file");
}

// A standard manager neither writes nor reads the personalisation options
// and the usage; the usage of an enhanced one comes with the use-recent
// switch of each collection.
TEST_F(BarsLayout, IniStandardStyle) {
    {
        LayoutForm standard(bmsStandard);
        standard.manager->SaveToIniFile(IniPath().c_str());
    }
    const std::string text = qvtest::ReadFile(IniPath());
    EXPECT_NE(text.find("LargeIcons=0"), std::string::npos);
    for (const char* name :
         {"MenusShowRecentItemsFirst", "ShowFullMenusAfterDelay", "UseCount", "RecentIndex"}) {
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    }
    WriteText(IniPath(), "[MainForm.BarManager1.Main]\r\nMenusShowRecentItemsFirst=0\r\n"
                         "ShowFullMenusAfterDelay=0\r\nShowHint=0\r\n"
                         "[MainForm.BarManager1.SubItem_subFile]\r\nItemLinkCount=1\r\n"
                         "[MainForm.BarManager1.SubItem_subFile.ItemLink0]\r\n"
                         "ItemName=btnSave\r\nUseCount=7\r\nRecentIndex=0\r\n");
    LayoutForm standard(bmsStandard);
    const int useCount = standard.SubLinks()->GetItem(0)->GetUseCount();
    standard.manager->LoadFromIniFile(IniPath().c_str());
    EXPECT_TRUE(standard.manager->GetMenusShowRecentItemsFirst());
    EXPECT_TRUE(standard.manager->GetShowFullMenusAfterDelay());
    EXPECT_FALSE(standard.manager->GetShowHint());
    ASSERT_EQ(standard.SubLinks()->GetCount(), 1);
    EXPECT_EQ(standard.SubLinks()->GetItem(0)->GetUseCount(), useCount);

    LayoutForm enhanced;
    enhanced.manager->LoadFromIniFile(IniPath().c_str());
    EXPECT_FALSE(enhanced.manager->GetMenusShowRecentItemsFirst());
    EXPECT_EQ(enhanced.SubLinks()->GetItem(0)->GetUseCount(), 7);
}

// Saving erases only this manager's sections (the prefix compared with its
// case); loading fills what a section lacks with the defaults.
TEST_F(BarsLayout, IniSectionsAndDefaults) {
    WriteText(IniPath(), "[Other.BarManager1.Main]\r\nBarCount=5\r\n"
                         "[MainForm.BarManager1.Bar9]\r\nRow=0\r\n"
                         "[MainForm.BarManager1.Bar0.ItemLink7]\r\nItemName=btnCut\r\n"
                         "[Settings]\r\nKeep=1\r\n");
    {
        LayoutForm f;
        f.manager->SaveToIniFile(IniPath().c_str());
    }
    TMemIniFile ini(IniPath().c_str());
    EXPECT_EQ(ini.ReadInteger("Other.BarManager1.Main", "BarCount", 0), 5);
    EXPECT_EQ(ini.ReadInteger("Settings", "Keep", 0), 1);
    EXPECT_FALSE(ini.SectionExists("MainForm.BarManager1.Bar9"));
    EXPECT_FALSE(ini.SectionExists("MainForm.BarManager1.Bar0.ItemLink7"));
    EXPECT_EQ(ini.ReadInteger("MainForm.BarManager1.Main", "BarCount", 0), 5);

    // Only the values a writer must give: the rest take their defaults.
    WriteText(IniPath(), "[MainForm.BarManager1.Main]\r\nBarCount=1\r\n"
                         "[MainForm.BarManager1.Bar0]\r\nRow=0\r\nItemLinkCount=2\r\n"
                         "[MainForm.BarManager1.Bar0.ItemLink0]\r\nItemName=edtFind\r\n"
                         "UserDefine=8\r\n"
                         "[MainForm.BarManager1.Bar0.ItemLink1]\r\nItemName=BTNCUT\r\n");
    LayoutForm f;
    f.manager->LoadFromIniFile(IniPath().c_str());
    TqbBarItemLinks* links = f.Bar(0)->GetItemLinks();
    ASSERT_EQ(links->GetCount(), 2);
    EXPECT_EQ(links->GetItem(0)->GetUserWidth(), 100);
    EXPECT_TRUE(links->GetItem(0)->GetUserDefine().Contains(udWidth));
    EXPECT_TRUE(links->GetItem(0)->GetVisible());
    EXPECT_FALSE(links->GetItem(0)->GetRawBeginGroup());
    EXPECT_EQ(links->GetItem(1)->GetItem(), f.Item("btnCut"));
    // A bar section without Visible hides the bar; the caption stays.
    EXPECT_FALSE(f.Bar(0)->GetVisible());
    EXPECT_EQ(f.Bar(0)->GetCaption(), "Standard");
    // Bars the layout does not mention are hidden too.
    for (int i = 1; i < f.manager->GetBars()->GetCount(); ++i) {
        EXPECT_FALSE(f.Bar(i)->GetVisible()) << i;
    }
    ExpectConsistent(f.manager);
}

// Saving over a file that holds an older layout and other sections: the
// other sections keep their places and bytes, a section named with another
// case of the prefix is not erased but written into where it stands, the
// manager's own sections are written after everything else, and saving
// again over the result writes the same bytes.
TEST_F(BarsLayout, IniSavedOverAnOlderFile) {
    WriteText(IniPath(), "; written by hand\r\n"
                         "[Settings]\r\n"
                         "Keep=1\r\n"
                         "[MainForm.BarManager1.Main]\r\n"
                         "BarCount=4\r\n"
                         "Extra=old\r\n"
                         "[Other.BarManager1.Bar0]\r\n"
                         "Row=2\r\n"
                         "[mainform.barmanager1.Bar1]\r\n"
                         "Caption=Old\r\n"
                         "Stale=1\r\n"
                         "[MainForm.BarManager1.Bar3.ItemLink7]\r\n"
                         "ItemName=btnCut\r\n"
                         "[MainForm.BarManager1.Bar0]\r\n"
                         "Caption=Old0\r\n"
                         "[Tail]\r\n"
                         "  x = y \r\n");
    {
        TForm* form = NewForm<TForm>(nullptr);
        form->SetName("MainForm");
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 640, 480);
        auto* manager = new TqbBarManager(form);
        manager->SetName("BarManager1");
        for (int b = 0; b < 2; ++b) {
            TqbBar* bar = manager->GetBars()->Add();
            bar->SetCaption(("Bar " + std::to_string(b)).c_str());
            bar->SetDockingStyle(dsTop);
            bar->SetRow(b);
            for (int i = 0; i < 3; ++i) {
                auto* button = new TqbBarButton(form);
                button->SetName(("Button" + std::to_string(b) + "_" + std::to_string(i)).c_str());
                button->SetCaption(("Button " + std::to_string(i)).c_str());
                TqbBarItemLink* link = bar->GetItemLinks()->Add();
                link->SetItem(button);
                link->SetBeginGroup(i == 1);
            }
            bar->SetVisible(true);
        }
        manager->GetBars()->GetItem(1)->GetItemLinks()->GetItem(2)->SetUserWidth(-12);
        form->Show();
        LayerTest::Pump();
        manager->SaveToIniFile(IniPath().c_str());
        const std::string first = qvtest::ReadFile(IniPath());
        const std::string expected = "[Settings]\r\n"
                                     "Keep=1\r\n"
                                     "\r\n"
                                     "[Other.BarManager1.Bar0]\r\n"
                                     "Row=2\r\n"
                                     "\r\n"
                                     "[mainform.barmanager1.Bar1]\r\n"
                                     "Caption=Bar 1\r\n"
                                     "Stale=1\r\n"
                                     "DockedDockingStyle=2\r\n"
                                     "DockedLeft=0\r\n"
                                     "DockedTop=0\r\n"
                                     "OneOnRow=0\r\n"
                                     "Row=0\r\n"
                                     "FloatLeft=0\r\n"
                                     "FloatTop=0\r\n"
                                     "FloatClientWidth=0\r\n"
                                     "FloatClientHeight=0\r\n"
                                     "DockingStyle=2\r\n"
                                     "Visible=1\r\n"
                                     "ItemLinkCount=3\r\n"
                                     "\r\n"
                                     "[Tail]\r\n"
                                     "x=y\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Main]\r\n"
                                     "MenusShowRecentItemsFirst=1\r\n"
                                     "ShowFullMenusAfterDelay=1\r\n"
                                     "LargeIcons=0\r\n"
                                     "MenuAnimations=0\r\n"
                                     "ShowHint=1\r\n"
                                     "ShowShortCutInHint=0\r\n"
                                     "BarCount=2\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar0]\r\n"
                                     "Caption=Bar 0\r\n"
                                     "DockedDockingStyle=2\r\n"
                                     "DockedLeft=171\r\n"
                                     "DockedTop=0\r\n"
                                     "OneOnRow=0\r\n"
                                     "Row=0\r\n"
                                     "FloatLeft=0\r\n"
                                     "FloatTop=0\r\n"
                                     "FloatClientWidth=0\r\n"
                                     "FloatClientHeight=0\r\n"
                                     "DockingStyle=2\r\n"
                                     "Visible=1\r\n"
                                     "ItemLinkCount=3\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar0.ItemLink0]\r\n"
                                     "ItemName=Button0_0\r\n"
                                     "BeginGroup=0\r\n"
                                     "UserDefine=0\r\n"
                                     "Visible=1\r\n"
                                     "UseCount=20\r\n"
                                     "RecentIndex=0\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar0.ItemLink1]\r\n"
                                     "ItemName=Button0_1\r\n"
                                     "BeginGroup=1\r\n"
                                     "UserDefine=0\r\n"
                                     "Visible=1\r\n"
                                     "UseCount=20\r\n"
                                     "RecentIndex=1\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar0.ItemLink2]\r\n"
                                     "ItemName=Button0_2\r\n"
                                     "BeginGroup=0\r\n"
                                     "UserDefine=0\r\n"
                                     "Visible=1\r\n"
                                     "UseCount=20\r\n"
                                     "RecentIndex=2\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar1.ItemLink0]\r\n"
                                     "ItemName=Button1_0\r\n"
                                     "BeginGroup=0\r\n"
                                     "UserDefine=0\r\n"
                                     "Visible=1\r\n"
                                     "UseCount=20\r\n"
                                     "RecentIndex=0\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar1.ItemLink1]\r\n"
                                     "ItemName=Button1_1\r\n"
                                     "BeginGroup=1\r\n"
                                     "UserDefine=0\r\n"
                                     "Visible=1\r\n"
                                     "UseCount=20\r\n"
                                     "RecentIndex=1\r\n"
                                     "\r\n"
                                     "[MainForm.BarManager1.Bar1.ItemLink2]\r\n"
                                     "ItemName=Button1_2\r\n"
                                     "BeginGroup=0\r\n"
                                     "UserDefine=8\r\n"
                                     "UserWidth=20\r\n"
                                     "Visible=1\r\n"
                                     "UseCount=20\r\n"
                                     "RecentIndex=2\r\n";
        EXPECT_EQ(first, expected);
        manager->SaveToIniFile(IniPath().c_str());
        EXPECT_EQ(qvtest::ReadFile(IniPath()), expected);
        delete form;
    }
}

// A failed write raises and keeps the old file whole, also when the form's
// destruction saves (which cannot raise); an empty name does nothing.
TEST_F(BarsLayout, IniFailedWrite) {
    WriteText(IniPath(), "[Settings]\r\nKeep=1\r\n");
    const std::string before = qvtest::ReadFile(IniPath());
    auto f = std::make_unique<LayoutForm>();
    {
        const FileSizeLimit diskFull(200);
        EXPECT_THROW(f->manager->SaveToIniFile(IniPath().c_str()), EFCreateError);
        f->manager->SetStoreInIniFile(true);
        f->manager->SetIniFileName(IniPath().c_str());
        EXPECT_NO_THROW(f.reset());
    }
    EXPECT_EQ(qvtest::ReadFile(IniPath()), before);
    LayoutForm g;
    const std::string state = Snapshot(g.manager);
    EXPECT_NO_THROW(g.manager->SaveToIniFile(""));
    EXPECT_NO_THROW(g.manager->LoadFromIniFile(""));
    EXPECT_EQ(Snapshot(g.manager), state);
    EXPECT_EQ(qvtest::ReadFile(IniPath()), before);
}

// The manager reads its stored layout at the end of Loaded, not while a
// temporary copy of the form is built, and saves it when the form goes.
TEST_F(BarsLayout, LoadedAndDestroy) {
    const AnsiString path = IniPath().c_str();
    {
        LayoutForm f;
        f.Bar(1)->SetVisible(false);
        f.manager->SaveToIniFile(path);
    }
    auto loadedForm = [&](bool temporary) {
        auto f = std::make_unique<LayoutForm>();
        f->manager->ComponentState << csLoading;
        f->manager->SetStoreInIniFile(true);
        f->manager->SetIniFileName(path);
        f->manager->ComponentState >> csLoading;
        qbBarReadingTempForm = temporary;
        f->manager->Loaded();
        qbBarReadingTempForm = false;
        return f;
    };
    for (bool temporary : {false, true}) {
        auto f = loadedForm(temporary);
        EXPECT_EQ(f->Bar(1)->GetVisible(), temporary);
        // Not saved when it goes.
        f->manager->SetStoreInIniFile(false);
    }

    {
        auto f = loadedForm(false);
        f->Bar(1)->SetVisible(true);
        f->Bar(0)->SetCaption("Renamed");
    }
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString("MainForm.BarManager1.Bar0", "Caption", ""), "Renamed");
    EXPECT_EQ(ini.ReadInteger("MainForm.BarManager1.Bar1", "Visible", -1), 1);
}

TEST_F(BarsLayout, RegistryRoundTrip) {
    RoundTrips(
        [](TqbBarManager* m, bool save) {
            if (save) {
                m->SaveToRegistry("Software\\App\\Bars");
            } else {
                m->LoadFromRegistry("Software\\App\\Bars");
            }
        },
        true);
}

// The registry form: typed values in table order, one key for both
// spellings of the path, the personalisation only for an enhanced manager.
TEST_F(BarsLayout, RegistryKeysAndTypes) {
    {
        LayoutForm f;
        f.Bar(0)->GetItemLinks()->GetItem(0)->SetUserCaption("New file");
        f.manager->SaveToRegistry("Software\\App\\Bars\\");
    }
    const std::string text = qvtest::ReadFile(RegistryFile());
    auto lines = [&](const std::string& key) {
        std::vector<std::string> list;
        const std::string header = "[" + key + "]\n";
        size_t at = text.find(header);
        if (at == std::string::npos) {
            return list;
        }
        at += header.size();
        while (at < text.size() && text[at] != '[') {
            const size_t end = text.find('\n', at);
            if (end > at) {
                list.push_back(text.substr(at, end - at));
            }
            at = end + 1;
        }
        return list;
    };
    EXPECT_EQ(
        lines("Software\\App\\Bars"),
        (std::vector<std::string>{
            "dword:MenusShowRecentItemsFirst=00000001", "dword:ShowFullMenusAfterDelay=00000001",
            "dword:LargeIcons=00000000", "dword:MenuAnimations=00000000", "dword:ShowHint=00000001",
            "dword:ShowShortCutInHint=00000000", "dword:BarCount=00000005"}));
    EXPECT_EQ(lines("Software\\App\\Bars\\Bar2"),
              (std::vector<std::string>{
                  "sz:Caption=Tools", "sz:DockedDockControl=UserDock",
                  "dword:DockedDockingStyle=00000001", "dword:DockedLeft=00000000",
                  "dword:DockedTop=00000000", "dword:OneOnRow=00000001", "dword:Row=00000000",
                  "dword:FloatLeft=00000000", "dword:FloatTop=00000000",
                  "dword:FloatClientWidth=00000000", "dword:FloatClientHeight=00000000",
                  "sz:DockControl=UserDock", "dword:DockingStyle=00000001",
                  "dword:Visible=00000001", "dword:ItemLinkCount=00000001"}));
    const std::vector<std::string> link = lines("Software\\App\\Bars\\Bar0\\ItemLink0");
    ASSERT_GE(link.size(), 5u);
    EXPECT_EQ(link[0], "sz:ItemName=btnNew");
    EXPECT_EQ(link[1], "dword:BeginGroup=00000000");
    EXPECT_EQ(link[2], "binary:UserDefine=01");
    EXPECT_EQ(link[3], "sz:UserCaption=New file");
    EXPECT_EQ(link[4], "dword:Visible=00000001");
    EXPECT_TRUE(lines("Software\\App\\Bars\\SubItem_subFile\\ItemLink2").size() >= 3);
    EXPECT_EQ(text.find("\\Software"), std::string::npos);

    // Read back through the other spelling.
    LayoutForm f;
    f.Bar(2)->SetVisible(false);
    f.manager->LoadFromRegistry("\\Software\\App\\Bars");
    EXPECT_TRUE(f.Bar(2)->GetVisible());
    EXPECT_EQ(f.Bar(0)->GetItemLinks()->GetItem(0)->GetUserCaption(), "New file");

    // A standard manager writes no personalisation and removes what an
    // enhanced one left.
    LayoutForm standard(bmsStandard);
    standard.manager->SaveToRegistry("Software\\App\\Bars");
    const std::string after = qvtest::ReadFile(RegistryFile());
    for (const char* name :
         {"MenusShowRecentItemsFirst", "ShowFullMenusAfterDelay", "UseCount", "RecentIndex"}) {
        EXPECT_EQ(after.find(name), std::string::npos) << name;
    }
}

// Saving replaces the layout's own keys only: stale bars, sub-items, links
// and values go, every other key and value under the path stays.
TEST_F(BarsLayout, RegistryKeepsOtherKeys) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars", true));
        reg.WriteString("AppSetting", "kept");
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Other", true));
        reg.WriteInteger("Width", 5);
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Other\\Deeper", true));
        reg.WriteInteger("Height", 6);
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\BarStyles", true));
        reg.WriteInteger("Flat", 1);
        for (const char* stale : {"Bar7", "Bar7\\ItemLink0", "SubItem_gone", "Bar0\\ItemLink9"}) {
            ASSERT_TRUE(reg.OpenKey(AnsiString("\\Software\\App\\Bars\\") + stale, true));
            reg.WriteInteger("Row", 1);
        }
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Bar0", true));
        reg.WriteString("DockedDockControl", "Gone");
        reg.WriteInteger("Stale", 3);
        ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Bar0\\ItemLink0", true));
        reg.WriteString("UserCaption", "Old");
        reg.CloseKey();
    }
    LayoutForm f;
    f.manager->SaveToRegistry("Software\\App\\Bars");
    TRegistry reg;
    for (const char* kept : {"Other", "Other\\Deeper", "BarStyles", "Bar4", "SubItem_subFile"}) {
        EXPECT_TRUE(reg.KeyExists(AnsiString("\\Software\\App\\Bars\\") + kept)) << kept;
    }
    for (const char* gone : {"Bar5", "Bar7", "SubItem_gone", "Bar0\\ItemLink9"}) {
        EXPECT_FALSE(reg.KeyExists(AnsiString("\\Software\\App\\Bars\\") + gone)) << gone;
    }
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars", false));
    EXPECT_EQ(reg.ReadString("AppSetting"), "kept");
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Other\\Deeper", false));
    EXPECT_EQ(reg.ReadInteger("Height"), 6);
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Bar0", false));
    EXPECT_FALSE(reg.ValueExists("DockedDockControl"));
    EXPECT_FALSE(reg.ValueExists("Stale"));
    EXPECT_EQ(reg.ReadString("Caption"), "Standard");
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Bar0\\ItemLink0", false));
    EXPECT_FALSE(reg.ValueExists("UserCaption"));
    EXPECT_EQ(reg.ReadString("ItemName"), "btnNew");
    reg.CloseKey();

    // An empty path does nothing; a missing key leaves everything.
    const std::string before = Snapshot(f.manager);
    EXPECT_NO_THROW(f.manager->SaveToRegistry(""));
    EXPECT_NO_THROW(f.manager->LoadFromRegistry("Software\\Nothing"));
    EXPECT_EQ(Snapshot(f.manager), before);
}

// The quick-customisation window's own bar is never part of a layout.
TEST_F(BarsLayout, QuickWindowBarNotSaved) {
    LayoutForm f;
    const int bars = f.manager->GetBars()->GetCount();
    auto* quick = new TqbBarQuickControl(f.manager, f.Bar(0)->GetControl());
    ASSERT_NE(quick->GetOwnBar(), nullptr);
    ASSERT_EQ(f.manager->GetBars()->GetCount(), bars + 1);
    f.manager->SaveToIniFile(IniPath().c_str());
    f.manager->SaveToRegistry("Software\\App\\Bars");
    delete quick;
    TMemIniFile ini(IniPath().c_str());
    EXPECT_EQ(ini.ReadInteger("MainForm.BarManager1.Main", "BarCount", 0), bars);
    EXPECT_FALSE(ini.SectionExists("MainForm.BarManager1.Bar" + IntToStr(bars)));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars", false));
    EXPECT_EQ(reg.ReadInteger("BarCount"), bars);
}

// ---------------------------------------------------------------------------
// Damaged layouts

struct Damage {
    const char* name;
    const char* ini;      // the layout's own sections, after the prefix
    const char* registry; // key lines under Software\App\Bars, after the root
    std::function<void(LayoutForm&)> check;
};

std::vector<Damage> Damages() {
    return {
        {"NegativeBarCount", "[P.Main]\nBarCount=-5\n[P.Bar0]\nRow=0\nCaption=Bad\nVisible=0\n",
         "[R]\ndword:BarCount=fffffffb\n[R\\Bar0]\nsz:Caption=Bad\n",
         [](LayoutForm& f) {
             EXPECT_EQ(f.Bar(0)->GetCaption(), "Standard");
             EXPECT_EQ(f.manager->GetBars()->GetCount(), 5);
         }},
        {"HugeBarCount",
         "[P.Main]\nBarCount=2147483647\n[P.Bar0]\nRow=0\nCaption=Only\nVisible=1\n"
         "ItemLinkCount=2147483647\n[P.Bar0.ItemLink0]\nItemName=btnCut\n"
         "[P.Bar0.ItemLink100000]\nItemName=btnCopy\n",
         "[R]\ndword:BarCount=7fffffff\n[R\\Bar0]\nsz:Caption=Only\ndword:Visible=1\n"
         "dword:ItemLinkCount=7fffffff\n[R\\Bar0\\ItemLink0]\nsz:ItemName=btnCut\n"
         "dword:BeginGroup=0\nbinary:UserDefine=00\ndword:Visible=1\n"
         "[R\\Bar0\\ItemLink100000]\nsz:ItemName=btnCopy\n",
         [](LayoutForm& f) {
             EXPECT_EQ(f.manager->GetBars()->GetCount(), 5);
             EXPECT_EQ(f.Bar(0)->GetCaption(), "Only");
             ASSERT_EQ(f.Bar(0)->GetItemLinks()->GetCount(), 1);
             EXPECT_EQ(f.Bar(0)->GetItemLinks()->GetItem(0)->GetItem(), f.Item("btnCut"));
         }},
        {"BarsBeyondTheBound",
         "[P.Main]\nBarCount=100000\n[P.Bar255]\nRow=0\nCaption=Last\nVisible=0\n"
         "[P.Bar256]\nRow=0\nCaption=Beyond\nVisible=0\n",
         "[R]\ndword:BarCount=000186a0\n[R\\Bar255]\nsz:Caption=Last\n"
         "[R\\Bar256]\nsz:Caption=Beyond\n",
         [](LayoutForm& f) {
             // A stored layout makes 256 bars at most; those it names beyond
             // are not read.
             ASSERT_EQ(f.manager->GetBars()->GetCount(), 256);
             EXPECT_EQ(f.Bar(255)->GetCaption(), "Last");
         }},
        {"NegativeLinkCount",
         "[P.Main]\nBarCount=1\n[P.Bar0]\nRow=0\nVisible=1\nItemLinkCount=-3\n"
         "[P.Bar0.ItemLink0]\nItemName=btnCut\n",
         "[R]\ndword:BarCount=1\n[R\\Bar0]\nsz:Caption=Standard\ndword:Visible=1\n"
         "dword:ItemLinkCount=fffffffd\n[R\\Bar0\\ItemLink0]\nsz:ItemName=btnCut\n",
         [](LayoutForm& f) { EXPECT_EQ(f.Bar(0)->GetItemLinks()->GetCount(), 0); }},
        {"BarGapAddsBars",
         "[P.Main]\nBarCount=9\n[P.Bar0]\nRow=0\nVisible=1\n[P.Bar8]\nRow=0\nCaption=Far\n"
         "Visible=1\nDockingStyle=4\n",
         "[R]\ndword:BarCount=9\n[R\\Bar8]\nsz:Caption=Far\ndword:DockedDockingStyle=4\n"
         "dword:DockedLeft=0\ndword:DockedTop=0\ndword:OneOnRow=0\ndword:Row=0\n"
         "dword:FloatLeft=0\ndword:FloatTop=0\ndword:FloatClientWidth=0\n"
         "dword:FloatClientHeight=0\ndword:DockingStyle=4\ndword:Visible=1\n",
         [](LayoutForm& f) {
             ASSERT_EQ(f.manager->GetBars()->GetCount(), 9);
             EXPECT_EQ(f.Bar(8)->GetCaption(), "Far");
             EXPECT_TRUE(f.Bar(8)->GetVisible());
             EXPECT_EQ(f.Bar(8)->GetDockingStyle(), dsBottom);
             EXPECT_FALSE(f.Bar(6)->GetVisible());
         }},
        {"RowBeyondLast",
         "[P.Main]\nBarCount=2\n[P.Bar0]\nRow=0\nVisible=1\nDockingStyle=2\n"
         "[P.Bar1]\nRow=1000000\nVisible=1\nDockingStyle=2\n",
         "[R]\ndword:BarCount=2\n[R\\Bar0]\nsz:Caption=Standard\ndword:DockedDockingStyle=2\n"
         "dword:DockedLeft=0\ndword:DockedTop=0\ndword:OneOnRow=0\ndword:Row=0\n"
         "dword:FloatLeft=0\ndword:FloatTop=0\ndword:FloatClientWidth=0\n"
         "dword:FloatClientHeight=0\ndword:DockingStyle=2\ndword:Visible=1\n"
         "[R\\Bar1]\nsz:Caption=Edit\ndword:DockedDockingStyle=2\n"
         "dword:DockedLeft=0\ndword:DockedTop=0\ndword:OneOnRow=0\ndword:Row=000f4240\n"
         "dword:FloatLeft=0\ndword:FloatTop=0\ndword:FloatClientWidth=0\n"
         "dword:FloatClientHeight=0\ndword:DockingStyle=2\ndword:Visible=1\n",
         [](LayoutForm& f) {
             TqbDockControl* top = f.manager->GetBars()->GetDockControl(dsTop);
             ASSERT_EQ(top->GetRowCount(), 2);
             EXPECT_EQ(top->GetRow(1)->GetCol(0)->GetBarControl(), f.Bar(1)->GetControl());
         }},
        {"OrdinalsOutOfRange",
         "[P.Main]\nBarCount=1\nMenuAnimations=7\n[P.Bar0]\nRow=0\nVisible=1\n"
         "DockingStyle=9\nDockedDockingStyle=-1\nItemLinkCount=1\n[P.Bar0.ItemLink0]\n"
         "ItemName=btnCut\nUserDefine=4\nUserPaintStyle=12\nUseCount=-5\nRecentIndex=0\n",
         "[R]\ndword:BarCount=1\ndword:MenuAnimations=7\n[R\\Bar0]\nsz:Caption=Standard\n"
         "dword:DockedDockingStyle=ffffffff\ndword:DockedLeft=0\ndword:DockedTop=0\n"
         "dword:OneOnRow=0\ndword:Row=0\ndword:FloatLeft=0\ndword:FloatTop=0\n"
         "dword:FloatClientWidth=0\ndword:FloatClientHeight=0\ndword:DockingStyle=9\n"
         "dword:Visible=1\ndword:ItemLinkCount=1\n[R\\Bar0\\ItemLink0]\nsz:ItemName=btnCut\n"
         "dword:BeginGroup=0\nbinary:UserDefine=04\ndword:UserPaintStyle=0000000c\n"
         "dword:Visible=1\ndword:UseCount=fffffffb\ndword:RecentIndex=0\n",
         [](LayoutForm& f) {
             EXPECT_EQ(f.manager->GetMenuAnimations(), maNone);
             EXPECT_EQ(f.Bar(0)->GetDockingStyle(), dsTop);
             EXPECT_EQ(f.Bar(0)->GetDockedDockingStyle(), dsTop);
             ASSERT_EQ(f.Bar(0)->GetItemLinks()->GetCount(), 1);
             TqbBarItemLink* link = f.Bar(0)->GetItemLinks()->GetItem(0);
             EXPECT_EQ(link->GetUserPaintStyle(), psStandard);
             EXPECT_EQ(link->GetUseCount(), 0);
         }},
        {"UserDefineBits",
         "[P.Main]\nBarCount=1\n[P.Bar0]\nRow=0\nVisible=1\nItemLinkCount=1\n"
         "[P.Bar0.ItemLink0]\nItemName=btnCut\nUserDefine=255\nUserCaption=C\n",
         "[R]\ndword:BarCount=1\n[R\\Bar0]\nsz:Caption=Standard\ndword:Visible=1\n"
         "dword:ItemLinkCount=1\n[R\\Bar0\\ItemLink0]\nsz:ItemName=btnCut\n"
         "dword:BeginGroup=0\nbinary:UserDefine=ff\nsz:UserCaption=C\n"
         "dword:UserPaintStyle=1\ndword:UserWidth=00000050\ndword:Visible=1\n",
         [](LayoutForm& f) {
             ASSERT_EQ(f.Bar(0)->GetItemLinks()->GetCount(), 1);
             TqbBarItemLink* link = f.Bar(0)->GetItemLinks()->GetItem(0);
             // The glyph bit without a glyph stays off; the others hold.
             const TqbBarUserDefines defines = link->GetUserDefine();
             EXPECT_TRUE(defines.Contains(udCaption));
             EXPECT_FALSE(defines.Contains(udGlyph));
             EXPECT_TRUE(defines.Contains(udPaintStyle));
             EXPECT_TRUE(defines.Contains(udWidth));
             EXPECT_EQ(link->GetUserCaption(), "C");
         }},
        {"MissingSitesAndItems",
         "[P.Main]\nBarCount=1\n[P.Bar0]\nRow=0\nVisible=1\nDockControl=NoSuchDock\n"
         "DockedDockControl=NoSuchDock\nDockingStyle=4\nItemLinkCount=2\n"
         "[P.Bar0.ItemLink0]\nItemName=NoSuchItem\n[P.Bar0.ItemLink1]\nItemName=btnCopy\n",
         "[R]\ndword:BarCount=1\n[R\\Bar0]\nsz:Caption=Standard\n"
         "sz:DockedDockControl=NoSuchDock\ndword:DockedDockingStyle=4\ndword:DockedLeft=0\n"
         "dword:DockedTop=0\ndword:OneOnRow=0\ndword:Row=0\ndword:FloatLeft=0\n"
         "dword:FloatTop=0\ndword:FloatClientWidth=0\ndword:FloatClientHeight=0\n"
         "sz:DockControl=NoSuchDock\ndword:DockingStyle=4\ndword:Visible=1\n"
         "dword:ItemLinkCount=2\n[R\\Bar0\\ItemLink0]\nsz:ItemName=NoSuchItem\n"
         "[R\\Bar0\\ItemLink1]\nsz:ItemName=btnCopy\ndword:BeginGroup=0\n"
         "binary:UserDefine=00\ndword:Visible=1\n",
         [](LayoutForm& f) {
             EXPECT_EQ(f.Bar(0)->GetDockControl(), nullptr);
             EXPECT_EQ(f.Bar(0)->GetDockedDockControl(), nullptr);
             EXPECT_EQ(f.Bar(0)->GetDockingStyle(), dsBottom);
             ASSERT_NE(f.Bar(0)->GetControl(), nullptr);
             EXPECT_EQ(f.Bar(0)->GetControl()->GetDockControl(),
                       f.manager->GetBars()->GetDockControl(dsBottom));
             ASSERT_EQ(f.Bar(0)->GetItemLinks()->GetCount(), 1);
             EXPECT_EQ(f.Bar(0)->GetItemLinks()->GetItem(0)->GetItem(), f.Item("btnCopy"));
         }},
        {"CoordinatesOutOfRange",
         "[P.Main]\nBarCount=1\n[P.Bar0]\nRow=0\nVisible=1\nDockingStyle=0\n"
         "FloatLeft=2147483647\nFloatTop=-2147483648\nFloatClientWidth=-9\n"
         "DockedTop=2000000000\n",
         "[R]\ndword:BarCount=1\n[R\\Bar0]\nsz:Caption=Standard\ndword:DockedDockingStyle=2\n"
         "dword:DockedLeft=0\ndword:DockedTop=77359400\ndword:OneOnRow=0\ndword:Row=0\n"
         "dword:FloatLeft=7fffffff\ndword:FloatTop=80000000\ndword:FloatClientWidth=fffffff7\n"
         "dword:FloatClientHeight=0\ndword:DockingStyle=0\ndword:Visible=1\n",
         [](LayoutForm& f) {
             // Read within bounds, then brought back inside the work area
             // where the user can reach it; the bar keeps that place, so the
             // layout saved next loads to the same window.
             ASSERT_NE(f.Bar(0)->GetControl(), nullptr);
             EXPECT_EQ(f.Bar(0)->GetDockingStyle(), dsNone);
             RECT r{};
             GetWindowRect(f.Bar(0)->GetControl()->GetHandle(), &r);
             const RECT work = GetWorkArea(POINT{320, 240});
             EXPECT_GE(r.Left, work.Left);
             EXPECT_GE(r.Top, work.Top);
             EXPECT_LE(r.Right, work.Right);
             EXPECT_LE(r.Bottom, work.Bottom);
             EXPECT_GT(r.Bottom, r.Top);
             EXPECT_EQ(f.Bar(0)->GetFloatLeft(), r.Left);
             EXPECT_EQ(f.Bar(0)->GetFloatTop(), r.Top);
         }},
        // The registry's own damage: values of the wrong type.
        {"WrongTypes", nullptr,
         "[R]\nsz:BarCount=3\ndword:LargeIcons=1\n[R\\Bar0]\nsz:Caption=Standard\n"
         "sz:DockedDockingStyle=2\n",
         [](LayoutForm& f) {
             // Without a readable count no bar is touched.
             EXPECT_TRUE(f.manager->GetLargeIcons());
             EXPECT_TRUE(f.Bar(0)->GetVisible());
             EXPECT_TRUE(f.Bar(3)->GetVisible());
         }},
        {"BarValueUnreadable", nullptr,
         "[R]\ndword:BarCount=2\n[R\\Bar0]\nsz:Caption=First\ndword:DockedDockingStyle=2\n"
         "sz:DockedLeft=x\n[R\\Bar1]\ndword:Caption=1\n",
         [](LayoutForm& f) {
             // A bar whose values cannot be read stays in sight.
             EXPECT_EQ(f.Bar(0)->GetCaption(), "First");
             EXPECT_TRUE(f.Bar(0)->GetVisible());
             EXPECT_TRUE(f.Bar(1)->GetVisible());
             EXPECT_FALSE(f.Bar(2)->GetVisible());
         }},
    };
}

std::string Expand(const char* text, const std::string& from, const std::string& to) {
    std::string s = text;
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
    return s;
}

// The registry's file writes a dword as eight hex digits; the table writes
// small ones short.
std::string PadDwords(std::string s) {
    for (size_t at = s.find("dword:"); at != std::string::npos; at = s.find("dword:", at + 1)) {
        const size_t eq = s.find('=', at);
        const size_t end = s.find('\n', eq);
        if (eq != std::string::npos && end != std::string::npos && end - eq - 1 < 8) {
            s.insert(eq + 1, std::string(8 - (end - eq - 1), '0'));
        }
    }
    return s;
}

TEST_F(BarsLayout, BadInput) {
    for (const Damage& damage : Damages()) {
        for (bool registry : {false, true}) {
            const char* text = registry ? damage.registry : damage.ini;
            if (text == nullptr) {
                continue;
            }
            SCOPED_TRACE(std::string(damage.name) + (registry ? " registry" : " ini"));
            LayoutForm f;
            if (registry) {
                WriteText(RegistryFile(), PadDwords(Expand(text, "[R", "[Software\\App\\Bars")));
                EXPECT_NO_THROW(f.manager->LoadFromRegistry("Software\\App\\Bars"));
            } else {
                WriteText(IniPath(), Expand(text, "[P.", "[MainForm.BarManager1."));
                EXPECT_NO_THROW(f.manager->LoadFromIniFile(IniPath().c_str()));
            }
            LayerTest::Pump();
            damage.check(f);
            ExpectConsistent(f.manager);
            // What was read is what the next save keeps: that layout loads
            // into a fresh form to the same state (an ini file keeps no glyph).
            const std::string again = IniPath() + ".again";
            f.manager->SaveToIniFile(again.c_str());
            LayoutForm fresh;
            fresh.manager->LoadFromIniFile(again.c_str());
            LayerTest::Pump();
            EXPECT_EQ(Snapshot(fresh.manager, false), Snapshot(f.manager, false));
            std::remove(again.c_str());
        }
    }
}

// A layout whose count claims a million bars but that holds forty, each
// floating on a row of its own (as a damaged or hostile file has them),
// loads exactly the forty bars it has; saved again, the count is forty and
// the layout loads into a fresh form to the same state.
TEST_F(BarsLayout, AMillionBarsClaimedLoadsTheBarsThere) {
    constexpr int kBars = 40;
    for (bool registry : {false, true}) {
        SCOPED_TRACE(registry ? "registry" : "ini");
        std::string text;
        if (registry) {
            text = "[Software\\App\\Bars]\ndword:BarCount=000f4240\n";
            for (int i = 0; i < kBars; ++i) {
                char row[16];
                std::snprintf(row, sizeof row, "%08x", static_cast<unsigned>(i));
                // No docking values: the read of the bar stops there and
                // the bar stays in sight.
                text += "[Software\\App\\Bars\\Bar" + std::to_string(i) + "]\nsz:Caption=Many " +
                        std::to_string(i) + "\ndword:Row=" + row + "\n";
            }
            WriteText(RegistryFile(), text);
        } else {
            text = "[MainForm.BarManager1.Main]\nBarCount=1000000\n";
            for (int i = 0; i < kBars; ++i) {
                text += "[MainForm.BarManager1.Bar" + std::to_string(i) +
                        "]\nRow=" + std::to_string(i) + "\nCaption=Many " + std::to_string(i) +
                        "\nVisible=1\nDockingStyle=0\n";
            }
            WriteText(IniPath(), text);
        }
        std::string loaded;
        {
            LayoutForm f;
            if (registry) {
                EXPECT_NO_THROW(f.manager->LoadFromRegistry("Software\\App\\Bars"));
            } else {
                EXPECT_NO_THROW(f.manager->LoadFromIniFile(IniPath().c_str()));
            }
            LayerTest::Pump();
            ASSERT_EQ(f.manager->GetBars()->GetCount(), kBars);
            for (int i = 0; i < kBars; ++i) {
                EXPECT_EQ(f.Bar(i)->GetCaption(), ("Many " + std::to_string(i)).c_str());
                EXPECT_TRUE(f.Bar(i)->GetVisible()) << i;
            }
            ExpectConsistent(f.manager);
            loaded = Snapshot(f.manager, false);
            if (registry) {
                f.manager->SaveToRegistry("Software\\App\\Bars");
            } else {
                f.manager->SaveToIniFile(IniPath().c_str());
            }
        }
        if (registry) {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars", false));
            EXPECT_EQ(reg.ReadInteger("BarCount"), kBars);
            EXPECT_TRUE(reg.KeyExists("\\Software\\App\\Bars\\Bar39"));
            EXPECT_FALSE(reg.KeyExists("\\Software\\App\\Bars\\Bar40"));
        } else {
            TMemIniFile ini(IniPath().c_str());
            EXPECT_EQ(ini.ReadInteger("MainForm.BarManager1.Main", "BarCount", -1), kBars);
        }
        LayoutForm fresh;
        if (registry) {
            fresh.manager->LoadFromRegistry("Software\\App\\Bars");
        } else {
            fresh.manager->LoadFromIniFile(IniPath().c_str());
        }
        LayerTest::Pump();
        EXPECT_EQ(Snapshot(fresh.manager, false), loaded);
    }
}

// A glyph our own writer stored reads back whatever its size; one that is
// no picture, claims far more pixels than it stores, or takes more than the
// load may, leaves the link without one.
TEST_F(BarsLayout, Glyphs) {
    auto bytesOf = [](TBitmap& bitmap) {
        TMemoryStream stream;
        bitmap.SaveToStream(&stream);
        return std::string(reinterpret_cast<const char*>(stream.Memory()),
                           static_cast<size_t>(stream.GetSize()));
    };
    TBitmap small;
    small.SetSize(16, 16);
    TBitmap wide;
    wide.SetSize(300, 4);
    TBitmap big;
    big.SetSize(200, 200);
    big.SetPixelFormat(pf32bit);
    std::string bmpHeaderClaimingHuge = bytesOf(small);
    bmpHeaderClaimingHuge[18] = 0x00;
    bmpHeaderClaimingHuge[19] = 0x10; // 4096 wide
    // A small picture's PNG whose header claims 30000 x 30000 pixels.
    std::string pngClaimingHuge;
    {
        const std::string png = IniPath() + ".png";
        small.SavePNG(png.c_str());
        std::ifstream in(png, std::ios::binary);
        pngClaimingHuge.assign(std::istreambuf_iterator<char>(in), {});
        std::remove(png.c_str());
        ASSERT_GE(pngClaimingHuge.size(), 24u);
        for (size_t at : {16u, 20u}) {
            pngClaimingHuge.replace(at, 4, std::string("\x00\x00\x75\x30", 4));
        }
    }
    struct Row {
        const char* name;
        std::string bytes;
        int64_t ceiling; // 0: the machine's
        bool read;
    } rows[] = {
        {"Small", bytesOf(small), 0, true},
        {"Wide", bytesOf(wide), 0, true},
        {"LargeTrueColour", bytesOf(big), 0, true},
        {"LargeOverTheCeiling", bytesOf(big), 100 * 1024, false},
        {"HeaderTooBig", bmpHeaderClaimingHuge, 0, false},
        {"PngClaimingHuge", pngClaimingHuge, 0, false},
        {"Garbage", std::string("BM\x01\x02garbage-garbage-garbage-garbage"), 0, false},
        {"Empty", std::string(), 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TLoadCeilingScope ceiling(row.ceiling);
        {
            TRegistry reg;
            ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars", true));
            reg.WriteInteger("BarCount", 1);
            ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Bar0", true));
            reg.WriteInteger("ItemLinkCount", 1);
            reg.WriteInteger("Visible", 1);
            ASSERT_TRUE(reg.OpenKey("\\Software\\App\\Bars\\Bar0\\ItemLink0", true));
            reg.WriteString("ItemName", "btnCut");
            reg.WriteInteger("BeginGroup", 0);
            const uint8_t define = 2;
            reg.WriteBinaryData("UserDefine", &define, 1);
            reg.WriteBinaryData("UserGlyph", row.bytes.data(), static_cast<int>(row.bytes.size()));
            reg.WriteInteger("Visible", 1);
            reg.CloseKey();
        }
        LayoutForm f;
        EXPECT_NO_THROW(f.manager->LoadFromRegistry("Software\\App\\Bars"));
        ASSERT_EQ(f.Bar(0)->GetItemLinks()->GetCount(), 1);
        TqbBarItemLink* link = f.Bar(0)->GetItemLinks()->GetItem(0);
        EXPECT_EQ(link->GetUserDefine().Contains(udGlyph), row.read);
        EXPECT_EQ(link->GetUserGlyph()->GetEmpty(), !row.read);
        if (row.read) {
            TBitmap stored;
            TMemoryStream stream;
            stream.Write(row.bytes.data(), static_cast<int>(row.bytes.size()));
            stream.Seek(0, soBeginning);
            stored.LoadFromStream(&stream);
            EXPECT_EQ(link->GetUserGlyph()->GetWidth(), stored.GetWidth());
            EXPECT_EQ(link->GetUserGlyph()->GetHeight(), stored.GetHeight());
        }
        ExpectConsistent(f.manager);
    }
}

} // namespace
