// qvbars --form mdi
//
// Builds an MDI frame (fsMDIForm, 640 x 480 at (0, 0)) whose bar manager's
// main menu bar holds "&File" and "&Window" (AlwaysMerge off) and reads
// commands from standard input, one a line. For each it prints "> " and
// the command, then what it caused:
//   mdichild NAME    a new MDI child NAME (its own manager's main menu bar
//                    holds "&Document" and "&Table")
//   maximize NAME    the child maximised
//   restore NAME     the child restored
// and after each of them "frame ITEMS" (the frame's main-menu links, their
// captions without "&", "[system]" for a maximised child's system menu)
// and "child NAME shown|hidden" for every child in the order they were made
// (its own main menu bar). A blank line or one starting with "#" is
// skipped; anything else prints "error TEXT". Exit status 0 when every
// command ran, else 1.

#include "bars/Qbbar.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

TqbBar* AddMainMenu(TqbBarManager* manager, TComponent* owner,
                    const std::vector<const char*>& captions) {
    TqbBar* bar = manager->GetBars()->Add();
    bar->SetCaption("Main Menu");
    bar->SetIsMainMenu(true);
    bar->SetDockingStyle(dsTop);
    for (const char* caption : captions) {
        auto* item = new TqbBarSubItem(owner);
        item->SetCaption(caption);
        bar->GetItemLinks()->Add()->SetItem(item);
    }
    bar->SetVisible(true);
    return bar;
}

class MdiFrame : public TForm {
public:
    explicit MdiFrame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetCaption("MDI");
        SetBounds(0, 0, 640, 480);
        manager = new TqbBarManager(this);
        manager->SetStyle(bmsEnhanced);
        manager->SetAlwaysMerge(false);
        AddMainMenu(manager, this, {"&File", "&Window"});
    }
    TqbBarManager* manager = nullptr;
};

class MdiChild : public TForm {
public:
    MdiChild(TComponent* owner, const std::string& name) : TForm(owner) {
        SetFormStyle(fsMDIChild);
        SetCaption(name.c_str());
        SetBounds(20, 20, 320, 200);
        manager = new TqbBarManager(this);
        manager->SetStyle(bmsEnhanced);
        bar = AddMainMenu(manager, this, {"&Document", "&Table"});
    }
    TqbBarManager* manager = nullptr;
    TqbBar* bar = nullptr;
};

class MdiScript {
public:
    MdiScript() {
        Application->CreateForm(frame_);
        frame_->Show();
        SetActiveWindow(frame_->GetHandle());
        LayerTest::Pump();
    }

    // Runs one command; false after an error line.
    bool Run(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        std::string name;
        std::string rest;
        words >> command >> name;
        std::getline(words, rest);
        if (name.empty() || rest.find_first_not_of(" \t\r") != std::string::npos) {
            Print("error usage: mdichild|maximize|restore NAME");
            return false;
        }
        if (command == "mdichild") {
            if (Find(name) != nullptr) {
                Print("error child " + name + " exists");
                return false;
            }
            children_.push_back({name, NewForm<MdiChild>(Application, name)});
            LayerTest::Pump();
        } else if (command == "maximize" || command == "restore") {
            MdiChild* child = Find(name);
            if (child == nullptr) {
                Print("error no child " + name);
                return false;
            }
            SendMessageA(frame_->GetClientHandle(),
                         command == "maximize" ? WM_MDIMAXIMIZE : WM_MDIRESTORE,
                         reinterpret_cast<WPARAM>(child->GetHandle()), 0);
            LayerTest::Pump();
        } else {
            Print("error unknown command " + command);
            return false;
        }
        Print(FrameLine());
        for (const auto& [childName, child] : children_) {
            Print("child " + childName + (child->bar->GetVisible() ? " shown" : " hidden"));
        }
        return true;
    }

private:
    MdiChild* Find(const std::string& name) const {
        for (const auto& [childName, child] : children_) {
            if (childName == name) {
                return child;
            }
        }
        return nullptr;
    }

    std::string FrameLine() const {
        std::string line = "frame ";
        TqbBarItemLinks* links = frame_->manager->GetMainMenuBar()->GetItemLinks();
        for (int i = 0; i < links->GetCount(); ++i) {
            TqbBarItem* item = links->GetItem(i)->GetItem();
            if (i > 0) {
                line += ",";
            }
            line += dynamic_cast<TSystemMenuSubItem*>(item) != nullptr
                        ? "[system]"
                        : GetTextOf(item->GetCaption()).std_str();
        }
        return line;
    }

    MdiFrame* frame_ = nullptr;
    std::vector<std::pair<std::string, MdiChild*>> children_;
};

} // namespace

int RunMdiForm() {
    LayerTest::Init();
    LayerTest::Clock().SetTickCount(0);
    bool ok = true;
    {
        MdiScript script;
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') {
                continue;
            }
            Print("> " + line);
            ok = script.Run(line) && ok;
        }
    }
    LayerTest::Reset();
    return ok ? 0 : 1;
}
