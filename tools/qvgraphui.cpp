// qvgraphui FILE OUT.png [--size WxH]
//
// Starts the viewer with FILE alone, as QuarvelViewer does (the shared
// start-up, the program's services and clock), in a configuration and a
// runtime folder of its own, so that it never hands the file to a running
// viewer. Once the file is loaded and its table filled, it sizes the
// windows so that the multi-graph's client is W x H (800 x 600 unless
// --size says otherwise), shows the Graph page and runs the steps read
// from standard input through the test kit's input, with an idle step (the
// queue emptied, the actions updated) after each. Points are in the active
// graph's client coordinates; TEXT is the rest of the line.
//
//   press TEXT             the tool button whose action hint's short part is TEXT
//   move X Y               the mouse moves there
//   click X Y, rclick X Y  a left or right click there
//   drag X0 Y0 X1 Y1       a left press, ten equal moves, a release
//   wheel X Y DELTA        the wheel turns there
//   key KEY                a key to the focus: a letter or digit, Up, Down, Left,
//                          Right, Home, End, PageUp, PageDown, Enter, Escape,
//                          Tab, Space, Delete, Backspace, F1..F12, with
//                          Shift+, Ctrl+ and Alt+ before it
//   slider I +N|-N         focuses level slider I's track bar, presses Down
//                          (+) or Up (-) N times
// While a modal dialog shows, the steps run in it until one closes it:
//   page NAME              a click on that sheet's tab
//   type NAME TEXT         focuses the control, selects all, types TEXT
//   click NAME             a click on the control
//   pick NAME TEXT         a click on that item of the combo box's open list
//   show NAME...           prints the controls' values
//
// Output: "> STEP" for each step ("> start" first); outside dialogs then
//   graph type T mode M path P cache W,H x XMIN XMAX y YMIN YMAX traces N
//         highlight H cuts X,Y,Z hot 0|1      (one line)
//   toolbar CAPTION=down|up|off, |, ...       (off: disabled; | a separator)
//   readout TEXT                              (the shown hint, CR and LF as
//                                             \r and \n; - for none)
//   sliders -  or  sliders N  then  slider I P/M LABEL|MIN|VALUE|MAX  each
// A dialog prints "dialog CAPTION pages NAME,... active NAME" (the sheets
// whose tab shows) when it shows and after "page"; "show" prints "show" and
// " NAME=VALUE" for each (edit, combo and spin edit text; check box 0, 1 or
// 2; list box items joined by "|"; the list view's selected caption and
// second column joined by "|"). At the end the graph control as shown goes
// to OUT.png and "png W H" is printed. Texts are UTF-8.
//
// Exit status 0; 1 with "error STEP" for a step it cannot do; 2 for a file
// that does not load (or no display).

#include "viewer/KZExceptionDlg.h"
#include "viewer/MainForm.h"
#include "viewer/QuarvelFileViewForm.h"
#include "viewer/StartUp.h"
#include "viewer/ViewerAboutBox.h"

#include "BasePack/Views/DimSelectGraphFrame.h"
#include "BasePack/Views/DimensionSelectFrame.h"
#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/Label3D.h"

#include "platform/gui/ActnList.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WinUserControls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf8.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Options {
    std::string file;
    std::string out;
    int width = 800;
    int height = 600;
};
Options options;

const auto started = std::chrono::steady_clock::now();
constexpr int kLoadTimeoutSeconds = 120;

bool running = false;  // the script runs (the outer step loop)
bool inDialog = false; // a dialog's steps run
bool finished = false;
bool loadFailed = false;
int exitCode = 0;
TCustomForm* answeredDialog = nullptr;

// ---- Texts ----

std::string Display(const AnsiString& text) {
    std::string out;
    for (const char c : text.ToDisplayUtf8()) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string Number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// The rest of the line after `count` words and the blank after them.
std::string Rest(const std::string& line, int count) {
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        at = line.find_first_not_of(' ', at);
        at = at == std::string::npos ? line.size() : line.find(' ', at);
        if (at == std::string::npos) {
            return "";
        }
    }
    return at < line.size() ? line.substr(at + 1) : "";
}

bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || parsed < -1000000 || parsed > 1000000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ReadStep(std::string& line) {
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        if (!line.empty()) {
            return true;
        }
    }
    return false;
}

// ---- The viewer's windows ----

TMainForm* Main() {
    return dynamic_cast<TMainForm*>(Application->GetMainForm());
}

TQuarvelFileViewForm* Child() {
    TMainForm* main = Main();
    for (int i = 0; main != nullptr && i < main->GetMDIChildCount(); ++i) {
        if (auto* view = dynamic_cast<TQuarvelFileViewForm*>(main->MDIChildren(i))) {
            return view;
        }
    }
    return nullptr;
}

TKZGraph* ActiveGraph() {
    TQuarvelFileViewForm* view = Child();
    TKZMultiGraph* multi = view != nullptr ? view->GetMultiGraph() : nullptr;
    return multi != nullptr ? multi->GetActiveGraph() : nullptr;
}

// The modal form showing now, if any.
TCustomForm* ModalForm() {
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        if (form->IsModal() && form->GetVisible()) {
            return form;
        }
    }
    return nullptr;
}

TComponent* FindNamed(TComponent* root, const std::string& name) {
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        if (c->GetName().std_str() == name) {
            return c;
        }
        if (TComponent* inner = FindNamed(c, name)) {
            return inner;
        }
    }
    return nullptr;
}

TDimSelectGraphFrame* LevelFrame(TKZGraph* graph) {
    IKZLevelStrip* strip = graph != nullptr ? graph->GetLevelStrip() : nullptr;
    if (strip == nullptr || strip->GetControl() == nullptr || !strip->GetControl()->GetVisible()) {
        return nullptr;
    }
    return dynamic_cast<TDimSelectGraphFrame*>(strip->GetControl());
}

// ---- Input ----

// The queue emptied and the showing actions updated, as the loop's idle
// time does.
void IdleStep() {
    LayerTest::Pump();
    UpdateActionsOnIdle();
    LayerTest::Pump();
}

POINT ScreenPoint(TControl* control, int x, int y) {
    const TPoint p = control->ClientToScreen(TPoint(x, y));
    return POINT{p.x, p.y};
}

void ClickAt(POINT p, int button = 1) {
    RawMouseInput(RawMouseKind::Move, p);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Press, p, button);
    LayerTest::Pump();
    RawMouseInput(RawMouseKind::Release, p, button);
}

void ClickControl(TControl* control) {
    ClickAt(ScreenPoint(control, control->GetWidth() / 2, control->GetHeight() / 2));
}

void Key(UINT vk, const char16_t* text = nullptr) {
    RawKeyInput(true, vk, 0, false, text);
    RawKeyInput(false, vk);
    LayerTest::Pump();
}

// A key by name, with Shift+, Ctrl+ and Alt+ before it; false for a name it
// does not know.
bool NamedKey(std::string name) {
    std::vector<UINT> held;
    const std::pair<const char*, UINT> modifiers[] = {
        {"Shift+", VK_SHIFT}, {"Ctrl+", VK_CONTROL}, {"Alt+", VK_MENU}};
    for (bool more = true; more;) {
        more = false;
        for (const auto& [prefix, vk] : modifiers) {
            const std::string p = prefix;
            if (name.size() > p.size() && name.compare(0, p.size(), p) == 0) {
                held.push_back(vk);
                name = name.substr(p.size());
                more = true;
            }
        }
    }
    static const std::map<std::string, UINT> named = {
        {"Up", VK_UP},         {"Down", VK_DOWN},      {"Left", VK_LEFT},    {"Right", VK_RIGHT},
        {"Home", VK_HOME},     {"End", VK_END},        {"PageUp", VK_PRIOR}, {"PageDown", VK_NEXT},
        {"Enter", VK_RETURN},  {"Escape", VK_ESCAPE},  {"Tab", VK_TAB},      {"Space", VK_SPACE},
        {"Delete", VK_DELETE}, {"Backspace", VK_BACK},
    };
    UINT vk = 0;
    int function = 0;
    std::u16string text;
    if (const auto it = named.find(name); it != named.end()) {
        vk = it->second;
    } else if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F' &&
               ParseInt(name.substr(1), function) && function >= 1 && function <= 12) {
        vk = VK_F1 + static_cast<UINT>(function) - 1;
    } else if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        const char c = name[0];
        vk = static_cast<UINT>(std::toupper(static_cast<unsigned char>(c)));
        text = std::u16string(1, static_cast<char16_t>(c));
    } else {
        return false;
    }
    for (UINT m : held) {
        RawKeyInput(true, m);
    }
    // With Ctrl or Alt held the key types nothing of its own.
    if (held.empty() && !text.empty()) {
        Key(vk, text.c_str());
    } else {
        Key(vk, held.empty() ? nullptr : u"");
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        RawKeyInput(false, *it);
    }
    LayerTest::Pump();
    return true;
}

// Keys the window layer does not name.
constexpr UINT kKeyF4 = VK_F1 + 3;
constexpr UINT kKeyPlus = 0xBB;
constexpr UINT kKeyComma = 0xBC;
constexpr UINT kKeyMinus = 0xBD;
constexpr UINT kKeyPeriod = 0xBE;

// The key that types a character on the US layout, 0 for one it has none
// for (the text is typed all the same).
UINT KeyOf(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 'A';
    }
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return c;
    }
    switch (c) {
    case ' ':
        return VK_SPACE;
    case '.':
        return kKeyPeriod;
    case ',':
        return kKeyComma;
    case '-':
        return kKeyMinus;
    case '+':
        return kKeyPlus;
    default:
        return 0;
    }
}

void TypeText(const std::string& utf8) {
    const WideString wide = Utf8DecodeWide(AnsiString(utf8.c_str()));
    for (int i = 1; i <= wide.Length(); ++i) {
        const char16_t unit[2] = {wide[i], 0};
        Key(KeyOf(wide[i]), unit);
    }
}

// ---- What the tool prints ----

std::string ToolbarText(TQuarvelFileViewForm* view) {
    std::string text;
    for (int i = 0; i < view->ToolBar1->ButtonCount(); ++i) {
        TToolButton* button = view->ToolBar1->Buttons(i);
        text += i == 0 ? "" : ", ";
        if (button->GetStyle() == tbsSeparator || button->GetStyle() == tbsDivider) {
            text += "|";
            continue;
        }
        text += Display(button->GetCaption()) + "=";
        text += !button->GetEnabled() ? "off" : button->GetDown() ? "down" : "up";
    }
    return text;
}

void PrintState() {
    TQuarvelFileViewForm* view = Child();
    TKZGraph* graph = ActiveGraph();
    if (view == nullptr || graph == nullptr) {
        std::printf("graph -\n");
        std::fflush(stdout);
        return;
    }
    const TGraph& engine = graph->GetGraph();
    std::string path;
    const TDataPath& p = engine.GetDataPath();
    for (unsigned i = 0; i < p.size(); ++i) {
        path += (i == 0 ? "" : ",") + std::to_string(p[i]);
    }
    const TGraphAxisScaleHeader& x = engine.XScale.GetHeader();
    const TGraphAxisScaleHeader& y = engine.YScale.GetHeader();
    std::printf("graph type %d mode %d path %s cache %d,%d x %s %s y %s %s traces %d highlight %d "
                "cuts %d,%d,%d hot %d\n",
                static_cast<int>(graph->GetActualGraphType()),
                static_cast<int>(TKZGraph::GetGraphMouseMode()), path.empty() ? "-" : path.c_str(),
                graph->GetCache()->GetWidth(), graph->GetCache()->GetHeight(),
                Number(x.ScaleMin).c_str(), Number(x.ScaleMax).c_str(), Number(y.ScaleMin).c_str(),
                Number(y.ScaleMax).c_str(), engine.NumTraces, graph->GetHighlightTrace(),
                static_cast<int>(graph->GetXCut()), static_cast<int>(graph->GetYCut()),
                static_cast<int>(graph->GetZCut()), graph->GetHotCorner() ? 1 : 0);
    std::printf("toolbar %s\n", ToolbarText(view).c_str());
    const std::string hint = LayerTest::ShownHint();
    std::printf("readout %s\n", hint.empty() ? "-" : Display(AnsiString(hint.c_str())).c_str());
    TDimSelectGraphFrame* frame = LevelFrame(graph);
    if (frame == nullptr) {
        std::printf("sliders -\n");
    } else {
        const auto& sliders = frame->GetSliders();
        std::printf("sliders %zu\n", sliders.size());
        for (std::size_t i = 0; i < sliders.size(); ++i) {
            TDimensionSelectFrameV* s = sliders[i];
            std::printf("slider %zu %d/%d %s|%s|%s|%s\n", i, s->tbSelection->GetPosition(),
                        s->tbSelection->GetMax(), Display(s->lbAxisLabel->GetCaption()).c_str(),
                        Display(s->lbMin->GetCaption()).c_str(),
                        Display(s->lbValue->GetCaption()).c_str(),
                        Display(s->lbMax->GetCaption()).c_str());
        }
    }
    std::fflush(stdout);
}

TPageControl* DialogPages(TCustomForm* dialog) {
    for (int i = 0; i < dialog->ComponentCount(); ++i) {
        if (auto* pages = dynamic_cast<TPageControl*>(dialog->Components(i))) {
            return pages;
        }
    }
    return nullptr;
}

void PrintDialog(TCustomForm* dialog) {
    std::string pages;
    std::string active = "-";
    if (TPageControl* control = DialogPages(dialog)) {
        for (int i = 0; i < control->GetPageCount(); ++i) {
            if (control->Pages(i)->GetTabVisible()) {
                pages += (pages.empty() ? "" : ",") + control->Pages(i)->GetName().std_str();
            }
        }
        if (control->GetActivePage() != nullptr) {
            active = control->GetActivePage()->GetName().std_str();
        }
    }
    std::printf("dialog %s pages %s active %s\n", Display(dialog->GetCaption()).c_str(),
                pages.empty() ? "-" : pages.c_str(), active.c_str());
    std::fflush(stdout);
}

std::string ValueOf(TComponent* component) {
    if (auto* list = dynamic_cast<TCustomListView*>(component)) {
        TListItem* item = list->GetSelected();
        if (item == nullptr) {
            return "";
        }
        std::string text = Display(item->GetCaption());
        if (item->GetSubItems()->Count() > 0) {
            text += "|" + Display(item->GetSubItems()->Get(0));
        }
        return text;
    }
    if (auto* check = dynamic_cast<TCheckBox*>(component)) {
        return std::to_string(static_cast<int>(check->GetState()));
    }
    if (auto* box = dynamic_cast<TCustomListBox*>(component)) {
        std::string text;
        for (int i = 0; i < box->GetItems()->Count(); ++i) {
            text += (i == 0 ? "" : "|") + Display(box->GetItems()->Get(i));
        }
        return text;
    }
    if (auto* control = dynamic_cast<TControl*>(component)) {
        return Display(control->GetText());
    }
    return "";
}

// ---- Steps ----

bool DialogStep(TCustomForm* dialog, const std::string& line) {
    const std::vector<std::string> w = Words(line);
    if (w.size() < 2) {
        return false;
    }
    auto control = [&](const std::string& name) {
        return dynamic_cast<TControl*>(FindNamed(dialog, name));
    };
    if (w[0] == "show") {
        std::string text = "show";
        for (std::size_t i = 1; i < w.size(); ++i) {
            TComponent* c = FindNamed(dialog, w[i]);
            if (c == nullptr) {
                return false;
            }
            text += " " + w[i] + "=" + ValueOf(c);
        }
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        return true;
    }
    if (w[0] == "page" && w.size() == 2) {
        auto* sheet = dynamic_cast<TTabSheet*>(FindNamed(dialog, w[1]));
        if (sheet == nullptr || sheet->GetPageControl() == nullptr || sheet->GetTabIndex() < 0) {
            return false;
        }
        TPageControl* pages = sheet->GetPageControl();
        RECT r{};
        if (SendMessageA(pages->GetHandle(), TCM_GETITEMRECT,
                         static_cast<WPARAM>(sheet->GetTabIndex()),
                         reinterpret_cast<LPARAM>(&r)) == 0) {
            return false;
        }
        ClickAt(ScreenPoint(pages, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        IdleStep();
        PrintDialog(dialog);
        return true;
    }
    if (w[0] == "click" && w.size() == 2) {
        TControl* c = control(w[1]);
        if (c == nullptr || !c->Showing()) {
            return false;
        }
        ClickControl(c);
        IdleStep();
        return true;
    }
    if (w[0] == "type" && w.size() >= 2) {
        auto* c = dynamic_cast<TWinControl*>(control(w[1]));
        if (c == nullptr || !c->CanFocus()) {
            return false;
        }
        c->SetFocus();
        LayerTest::Pump();
        if (auto* edit = dynamic_cast<TCustomEdit*>(c)) {
            edit->SelectAll();
        } else if (auto* combo = dynamic_cast<TCustomComboBox*>(c)) {
            combo->SelectAll();
        }
        TypeText(Rest(line, 2));
        IdleStep();
        return true;
    }
    if (w[0] == "pick" && w.size() >= 3) {
        auto* combo = dynamic_cast<TCustomComboBox*>(control(w[1]));
        if (combo == nullptr || !combo->CanFocus()) {
            return false;
        }
        const int index = combo->GetItems()->IndexOf(AnsiString(Rest(line, 2).c_str()));
        if (index < 0) {
            return false;
        }
        combo->SetFocus();
        LayerTest::Pump();
        Key(kKeyF4);
        if (!LayerTest::QtPickInOpenList(combo->GetHandle(), index)) {
            return false;
        }
        IdleStep();
        return true;
    }
    return false;
}

TToolButton* ButtonOfHint(TQuarvelFileViewForm* view, const std::string& text) {
    for (int i = 0; i < view->ToolBar1->ButtonCount(); ++i) {
        TToolButton* button = view->ToolBar1->Buttons(i);
        auto* action = dynamic_cast<TCustomAction*>(button->GetAction());
        if (action != nullptr && GetShortHint(action->GetHint()).std_str() == text) {
            return button;
        }
    }
    return nullptr;
}

bool MainStep(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    TQuarvelFileViewForm* view = Child();
    TKZGraph* graph = ActiveGraph();
    if (w.empty() || view == nullptr || graph == nullptr) {
        return false;
    }
    std::vector<int> n;
    for (std::size_t i = 1; i < w.size(); ++i) {
        int value = 0;
        if (!ParseInt(w[i], value)) {
            break;
        }
        n.push_back(value);
    }
    auto at = [&](int x, int y) { return ScreenPoint(graph, x, y); };
    const std::string& step = w[0];
    if (step == "press" && w.size() >= 2) {
        TToolButton* button = ButtonOfHint(view, Rest(line, 1));
        if (button == nullptr || !button->Showing()) {
            return false;
        }
        ClickControl(button);
    } else if (step == "move" && w.size() == 3 && n.size() == 2) {
        RawMouseInput(RawMouseKind::Move, at(n[0], n[1]));
    } else if ((step == "click" || step == "rclick") && w.size() == 3 && n.size() == 2) {
        ClickAt(at(n[0], n[1]), step == "click" ? 1 : 2);
    } else if (step == "drag" && w.size() == 5 && n.size() == 4) {
        RawMouseInput(RawMouseKind::Move, at(n[0], n[1]));
        LayerTest::Pump();
        RawMouseInput(RawMouseKind::Press, at(n[0], n[1]), 1);
        LayerTest::Pump();
        for (int k = 1; k <= 10; ++k) {
            const int x = n[0] + static_cast<int>(std::lround((n[2] - n[0]) * k / 10.0));
            const int y = n[1] + static_cast<int>(std::lround((n[3] - n[1]) * k / 10.0));
            RawMouseInput(RawMouseKind::Move, at(x, y));
            LayerTest::Pump();
        }
        RawMouseInput(RawMouseKind::Release, at(n[2], n[3]), 1);
    } else if (step == "wheel" && w.size() == 4 && n.size() == 3) {
        RawMouseInput(RawMouseKind::Move, at(n[0], n[1]));
        LayerTest::Pump();
        RawMouseInput(RawMouseKind::Wheel, at(n[0], n[1]), 0, n[2]);
    } else if (step == "key" && w.size() == 2) {
        if (!NamedKey(w[1])) {
            return false;
        }
    } else if (step == "slider" && w.size() == 3 && n.size() == 2 &&
               (w[2][0] == '+' || w[2][0] == '-')) {
        TDimSelectGraphFrame* frame = LevelFrame(graph);
        if (frame == nullptr || n[0] < 0 || n[0] >= static_cast<int>(frame->GetSliders().size())) {
            return false;
        }
        TTrackBar* bar = frame->GetSliders()[static_cast<std::size_t>(n[0])]->tbSelection;
        if (!bar->CanFocus()) {
            return false;
        }
        bar->SetFocus();
        LayerTest::Pump();
        for (int k = 0; k < std::abs(n[1]); ++k) {
            Key(w[2][0] == '+' ? VK_DOWN : VK_UP);
        }
    } else {
        return false;
    }
    return true;
}

void Fail(const std::string& line) {
    std::printf("error %s\n", line.c_str());
    std::fflush(stdout);
    exitCode = 1;
    finished = true;
}

// The steps of the dialog showing now, until one closes it; at the end of
// the input or at a step it cannot do the dialog is cancelled.
void RunDialog(TCustomForm* dialog) {
    inDialog = true;
    IdleStep();
    PrintDialog(dialog);
    std::string line;
    while (!finished && dialog->GetModalResult() == mrNone) {
        if (!ReadStep(line)) {
            finished = true;
            break;
        }
        std::printf("> %s\n", line.c_str());
        std::fflush(stdout);
        if (!DialogStep(dialog, line)) {
            Fail(line);
        }
    }
    if (dialog->GetModalResult() == mrNone) {
        dialog->SetModalResult(mrCancel);
    }
    inDialog = false;
}

void SaveAndReport() {
    TKZGraph* graph = ActiveGraph();
    if (graph == nullptr) {
        Fail("png");
        return;
    }
    const CapturedImage image = LayerTest::Capture(graph->GetHandle());
    if (!LayerTest::SavePng(image, options.out.c_str())) {
        std::printf("error png %s\n", options.out.c_str());
        exitCode = 1;
        return;
    }
    std::printf("png %d %d\n", image.width, image.height);
    std::fflush(stdout);
}

void RunScript() {
    std::printf("> start\n");
    PrintState();
    std::string line;
    while (!finished && ReadStep(line)) {
        std::printf("> %s\n", line.c_str());
        std::fflush(stdout);
        if (!MainStep(line)) {
            Fail(line);
            break;
        }
        // A dialog the step opened ran its steps inside; the state is the
        // one after the step that closed it.
        IdleStep();
        if (!finished || exitCode == 0) {
            PrintState();
        }
    }
    if (exitCode == 0) {
        SaveAndReport();
    }
    finished = true;
}

// Sizes the windows so that the multi-graph's client is W x H.
bool SizeWindows(TMainForm* main, TQuarvelFileViewForm* view) {
    TKZMultiGraph* multi = view->GetMultiGraph();
    if (multi == nullptr) {
        return false;
    }
    main->SetBounds(0, 0, options.width + 200, options.height + 300);
    view->SetBounds(0, 0, options.width + 40, options.height + 120);
    for (int round = 0; round < 4; ++round) {
        LayerTest::Pump();
        const int dx = options.width - multi->GetClientWidth();
        const int dy = options.height - multi->GetClientHeight();
        if (dx == 0 && dy == 0) {
            return true;
        }
        view->SetBounds(0, 0, view->GetWidth() + dx, view->GetHeight() + dy);
    }
    return multi->GetClientWidth() == options.width && multi->GetClientHeight() == options.height;
}

void Tick(HWND, UINT, UINT_PTR, DWORD) {
    TMainForm* main = Main();
    if (main == nullptr) {
        return;
    }
    if (running) {
        // Inside a step: a dialog it opened runs the next steps.
        TCustomForm* dialog = ModalForm();
        if (!inDialog && dialog != nullptr && dialog != answeredDialog) {
            answeredDialog = dialog;
            RunDialog(dialog);
        }
        return;
    }
    if (finished) {
        return;
    }
    // A file that does not load shows the exception dialog.
    if (TCustomForm* dialog = ModalForm()) {
        if (dynamic_cast<TKZExceptionDlg*>(dialog) != nullptr) {
            std::fprintf(stderr, "qvgraphui: %s does not load\n", options.file.c_str());
            loadFailed = true;
        }
        dialog->SetModalResult(mrCancel);
        return;
    }
    if (loadFailed ||
        std::chrono::steady_clock::now() - started > std::chrono::seconds(kLoadTimeoutSeconds)) {
        finished = true;
        exitCode = 2;
        main->FileExitItem->Click();
        return;
    }
    // The splash lies over the windows while it shows.
    for (int i = 0; i < Screen->GetFormCount(); ++i) {
        if (dynamic_cast<TViewerAboutBox*>(Screen->Forms(i)) != nullptr &&
            Screen->Forms(i)->GetVisible()) {
            return;
        }
    }
    TQuarvelFileViewForm* view = Child();
    if (!IsWindowVisible(main->GetHandle()) || view == nullptr ||
        view->GetMultiGraph() == nullptr || !view->GetMultiGraph()->GetVisible() ||
        (view->GetTableView() != nullptr && view->GetTableView()->IsFilling())) {
        return;
    }
    // From here the script runs: the timer's ticks inside it (in the pumps
    // and the dialogs' loops) only hand dialogs their steps.
    running = true;
    view->PageControl1->SetActivePageIndex(1);
    if (!SizeWindows(main, view)) {
        std::printf("error size %dx%d\n", options.width, options.height);
        exitCode = 1;
        finished = true;
        main->FileExitItem->Click();
        return;
    }
    UpdateWindow(view->GetHandle());
    IdleStep();
    RunScript();
    main->FileExitItem->Click();
}

int Usage() {
    std::fprintf(stderr, "usage: qvgraphui FILE OUT.png [--size WxH]\n");
    return 2;
}

// A folder of the run's own, under the system's temporary folder.
std::string PrivateFolder(const char* what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/qvgraphui-" + what + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
}

void RemoveFolder(const std::string& folder) {
    if (!folder.empty()) {
        const std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "qvgraphui: cannot remove %s\n", folder.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size") {
            if (i + 1 >= argc ||
                std::sscanf(argv[++i], "%dx%d", &options.width, &options.height) != 2 ||
                options.width < 50 || options.height < 50 || options.width > 4000 ||
                options.height > 4000) {
                return Usage();
            }
        } else if (arg.rfind("--", 0) == 0) {
            return Usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        return Usage();
    }
    options.file = positional[0];
    options.out = positional[1];

    const std::string config = PrivateFolder("config");
    const std::string runtime = PrivateFolder("runtime");
    if (config.empty() || runtime.empty()) {
        std::fprintf(stderr, "qvgraphui: cannot make a private folder\n");
        return 2;
    }
    setenv("QV_CONFIG_DIR", config.c_str(), 1);
    setenv("QV_RUNTIME_DIR", runtime.c_str(), 1);

    const char* args[] = {argv[0], options.file.c_str()};
    const std::vector<AnsiString> paths = ExpandedArguments(2, args);
    std::vector<AnsiString> rest;
    int status = 0;
    if (HandOverToRunningInstance(paths, rest)) {
        std::fprintf(stderr, "qvgraphui: the file went to a running viewer\n");
        status = 2;
    } else if (!GuiDisplayAvailable()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage);
        status = 2;
    } else {
        Application->Initialize();
        SetTimer(nullptr, 0, USER_TIMER_MINIMUM, Tick);
        RunQuarvelViewer(argv[0], rest);
        status = finished ? exitCode : 2;
    }
    RemoveFolder(config);
    RemoveFolder(runtime);
    return status;
}
