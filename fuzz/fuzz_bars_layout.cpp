// Stored toolbar layouts come from outside: whatever an ini file or the
// registry holds, loading it into a form's manager leaves every bar and link
// consistent and bounded, and the layout the manager then saves loads into
// a fresh form to the same state.
//
// Byte 0: even, the rest is an ini file read by LoadFromIniFile; odd, the
// rest is the registry's file, read by LoadFromRegistry of
// Software\App\Bars. The form is "MainForm" with "BarManager1", the user
// dock site "UserDock", the items btnNew, btnOpen, btnSave, btnCut,
// btnCopy, edtFind and the sub-item subFile, and three bars.
#include "FuzzSupport.h"

#include "bars/Qbbar.h"
#include "bars/QbbarConsistency.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvfuzz::Check;

const std::string& Folder() {
    static const std::string folder = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        std::string path = std::string(qvfuzz::ScratchFolder()) + "/qv_fuzz_bars_layout_" +
                           std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        qvfuzz::RemoveAtExit(path);
        setenv("QV_CONFIG_DIR", path.c_str(), 1);
        EnsureGuiToolkit();
        return path;
    }();
    return folder;
}

void WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        if (size > 0) {
            std::fwrite(data, 1, size, file);
        }
        std::fclose(file);
    }
}

struct FixtureForm {
    TForm* form = nullptr;
    TqbBarManager* manager = nullptr;

    FixtureForm() {
        form = NewForm<TForm>(nullptr);
        form->SetName("MainForm");
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 640, 480);
        manager = new TqbBarManager(form);
        manager->SetName("BarManager1");
        auto* dock = new TqbBarDockControl(form);
        dock->SetName("UserDock");
        dock->SetParent(form);
        dock->SetDockAlign(dalLeft);
        dock->SetBarManager(manager);
        for (const char* name : {"btnNew", "btnOpen", "btnSave", "btnCut", "btnCopy"}) {
            auto* button = new TqbBarButton(form);
            button->SetName(name);
            button->SetCaption(name + 3);
        }
        auto* edit = new TqbBarEdit(form);
        edit->SetName("edtFind");
        auto* sub = new TqbBarSubItem(form);
        sub->SetName("subFile");
        sub->GetItemLinks()->Add()->SetItem(manager->GetItemByName("btnNew"));
        sub->GetItemLinks()->Add()->SetItem(manager->GetItemByName("btnOpen"));
        form->Show();
        const char* bars[][2] = {{"Standard", "btnNew"}, {"Edit", "btnCut"}, {"Tools", "edtFind"}};
        for (int i = 0; i < 3; ++i) {
            TqbBar* bar = manager->GetBars()->Add();
            bar->SetCaption(bars[i][0]);
            bar->GetItemLinks()->Add()->SetItem(manager->GetItemByName(bars[i][1]));
            bar->SetDockingStyle(i == 2 ? dsNone : dsTop);
            bar->SetRow(i);
            if (i == 1) {
                bar->SetDockControl(dock);
            }
            bar->SetVisible(true);
        }
    }
    ~FixtureForm() { delete form; }
    FixtureForm(const FixtureForm&) = delete;
    FixtureForm& operator=(const FixtureForm&) = delete;
};

std::string Links(TqbBarItemLinks* links) {
    std::ostringstream out;
    for (int m = 0; m < links->GetCount(); ++m) {
        TqbBarItemLink* link = links->GetItem(m);
        Check(link->GetItem() != nullptr, "every link has its item");
        out << " [" << link->GetItem()->GetName().c_str() << " " << link->GetRawBeginGroup()
            << link->GetUserDefine().Contains(udCaption) << link->GetUserDefine().Contains(udGlyph)
            << link->GetUserDefine().Contains(udPaintStyle)
            << link->GetUserDefine().Contains(udWidth) << " " << link->GetUserCaption().c_str()
            << " " << link->GetUserPaintStyle() << " " << link->GetUserWidth() << " "
            << link->GetVisible() << " " << link->GetUseCount() << " " << link->GetRecentIndex()
            << " " << link->GetUserGlyph()->GetWidth() << "x" << link->GetUserGlyph()->GetHeight()
            << "]";
    }
    return out.str();
}

// The state a layout keeps, checked for consistency on the way. Every bar and
// link a layout adds comes from a section or key of its own, so their
// number is bounded by the `stored` bytes (the fixture has 3 bars and 5
// links of its own).
std::string Snapshot(TqbBarManager* manager, size_t stored) {
    std::ostringstream out;
    TqbBars* bars = manager->GetBars();
    Check(static_cast<size_t>(bars->GetCount()) <= 3 + stored / 16, "the bars are bounded");
    size_t links = 0;
    Check(!manager->GetLockUpdate() && !bars->GetLoading(), "the locks are released");
    std::string fault;
    if (!qbBarManagerDocksConsistent(*manager, fault)) {
        std::fprintf(stderr, "%s\n", fault.c_str());
        Check(false, "the dock rows hold together");
    }
    out << manager->GetMenusShowRecentItemsFirst() << manager->GetShowFullMenusAfterDelay()
        << manager->GetLargeIcons() << manager->GetMenuAnimations() << manager->GetShowHint()
        << manager->GetShowShortCutInHint() << "\n";
    for (int i = 0; i < bars->GetCount(); ++i) {
        TqbBar* bar = bars->GetItem(i);
        links += static_cast<size_t>(bar->GetItemLinks()->GetCount());
        Check((bar->GetControl() != nullptr) == bar->GetVisible(), "a shown bar has its window");
        Check(bar->GetDockingStyle() >= dsNone && bar->GetDockingStyle() <= dsBottom,
              "the docking style is one of its type");
        Check(bar->GetFloatLeft() >= -32000 && bar->GetFloatLeft() <= 32000 &&
                  bar->GetDockedTop() >= -32000 && bar->GetDockedTop() <= 32000 &&
                  bar->GetFloatClientWidth() >= 0,
              "the positions are bounded");
        out << bar->GetCaption().c_str() << " "
            << (bar->GetDockControl() ? bar->GetDockControl()->GetName().c_str() : "-") << " "
            << (bar->GetDockedDockControl() ? bar->GetDockedDockControl()->GetName().c_str() : "-")
            << " " << bar->GetDockingStyle() << " " << bar->GetDockedDockingStyle() << " "
            << bar->GetDockedLeft() << " " << bar->GetDockedTop() << " " << bar->GetOneOnRow()
            << " " << bar->GetRow() << " " << bar->GetFloatLeft() << " " << bar->GetFloatTop()
            << " " << bar->GetFloatClientWidth() << " " << bar->GetFloatClientHeight() << " "
            << bar->GetVisible() << Links(bar->GetItemLinks()) << "\n";
    }
    for (int d = 0; d < manager->GetDockControlCount(); ++d) {
        TqbDockControl* dock = manager->GetDockControl(d);
        for (int r = 0; r < dock->GetRowCount(); ++r) {
            Check(dock->GetRow(r)->GetColCount() > 0, "no dock keeps an empty row");
            for (int c = 0; c < dock->GetRow(r)->GetColCount(); ++c) {
                out << "dock " << d << " row " << r << ": "
                    << dock->GetRow(r)->GetCol(c)->GetBarControl()->GetBar()->GetIndex() << "\n";
            }
        }
    }
    TqbBarItem* sub = manager->GetItemByName("subFile");
    links += static_cast<size_t>(dynamic_cast<TqbBarSubItem*>(sub)->GetItemLinks()->GetCount());
    Check(links <= 5 + stored / 16, "the links are bounded");
    out << "sub" << Links(dynamic_cast<TqbBarSubItem*>(sub)->GetItemLinks()) << "\n";
    return out.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    if (size == 0) {
        return 0;
    }
    const bool registry = (data[0] & 1) != 0;
    const std::string input = folder + "/layout.ini";
    const std::string again = folder + "/again.ini";
    std::remove(again.c_str());
    WriteAll(registry ? folder + "/registry" : input, data + 1, size - 1);

    std::string loaded;
    {
        FixtureForm first;
        if (registry) {
            first.manager->LoadFromRegistry("Software\\App\\Bars");
        } else {
            first.manager->LoadFromIniFile(input.c_str());
        }
        loaded = Snapshot(first.manager, size);
        if (registry) {
            first.manager->SaveToRegistry("Software\\Fuzz\\Again");
        } else {
            first.manager->SaveToIniFile(again.c_str());
        }
        Check(Snapshot(first.manager, size) == loaded, "saving changes nothing");
    }
    FixtureForm second;
    if (registry) {
        second.manager->LoadFromRegistry("Software\\Fuzz\\Again");
    } else {
        second.manager->LoadFromIniFile(again.c_str());
    }
    Check(Snapshot(second.manager, size) == loaded, "the saved layout loads to the same state");
    return 0;
}
