// qvlist MODE ...: drives the list view and HTML-text controls headless and
// prints what they answer, one fact per line, for scripts to compare.
//
//   qvlist --html TEXT [--size WxH] [--nowrap] [--hit X,Y]... [OUT.png]
//     TEXT drawn as formatted text on a white bitmap (300 x 100 unless
//     --size) in the control font, word-wrapped unless --nowrap, anchors in
//     blue; prints "plain P" (CR as \r, other bytes outside 0x20-0x7E as
//     \xHH), "size W H", "anchors N", and per --hit a hit test alone at that
//     point: "hit X,Y VALUE NUMBER" or "hit X,Y none". OUT.png keeps the
//     bitmap.
//
//   qvlist --picture FILE [--steps N]
//     FILE loaded as a picture of the controls; prints "empty E", for a
//     file refused "refused TEXT" (the file and the cause), "gif G",
//     "frames N", and for a decoded picture "screen W,H" (the area every
//     frame fits in), "size W,H" (the first frame's) and per frame, after
//     selecting it, "frame K delay D at L,T WxH picture PWxPH"; with
//     --steps, N animation steps from a fresh load print "changes" and the
//     steps (from 1) at which the frame changed. A decoding error prints
//     "error TEXT" and answers 1.
//
//   qvlist --status [--size W] [--panel STYLE:WIDTH:TEXT]...
//                   [--progress MIN,MAX,POS] [--hit X,Y]... [--click X,Y]...
//                   [OUT.png]
//     A borderless form of client W x 19 (400 unless --size) holding an HTML
//     status bar with the panels given (STYLE html, text, ownerdraw, time,
//     date, numlock, capslock, scrolllock or progress; --progress sets the
//     progress panels' values); prints "panel I STYLE L,T,R,B" (the part's
//     rectangle), per --hit "hit X,Y VALUE" or "hit X,Y none", and per
//     --click through the toolkit's input "anchorclick VALUE" (the bar's
//     event) or "open VALUE" (what the shell service was asked). OUT.png
//     keeps the bar's picture.
//
//   qvlist --base [OUT.png] < SCRIPT
//     A list view (client 400 x 200, no border, headers hidden, report
//     view) driven by the script's lines: "column CAPTION WIDTH
//     [left|right|center]", "row TEXT" (fields split at TAB; the escapes \t and
//     a doubled backslash), "set checkboxes|rowselect|multiselect|headers|gridlines
//     on|off", "click X Y" (the toolkit's input, list client coordinates),
//     "hit X Y" (prints "hit X,Y ITEM COLUMN" or "hit X,Y none"), "edit I",
//     "type TEXT", "key NAME", "header C" (a click 4 pixels below the top
//     of column C's header item, in its middle), "wait MS" and "state"
//     (lines "items", "checked", "selected", "focused", "order", "widths";
//     "-" for none). Events print as they come: "columnclick C" and
//     "edited I TEXT". OUT.png keeps the list's picture at the end.
//
//   qvlist [OUT.png] < SCRIPT
//     Without a mode flag: a TVelaListView set up as the graph settings
//     dialog's trace list (report view, owner drawn, ItemHeight 13, headers
//     hidden, client 400 x 200, no border), driven by the --base script
//     language with its own verbs, one entry each of the verb table in
//     TraceListMode: "set S on|off" for checkboxes, rowselect, multiselect,
//     headers, gridlines, subitemedit, subitemselect, wordwrap and
//     headerownerdraw; "check I on|off" (the item's check state); "hit X Y"
//     (prints "hit X,Y ITEM COLUMN TEXT" with the cell's text, or "hit X,Y
//     none"); "state" (per item "row I" and its cells, each after a TAB, then
//     "checked", "selected" and "current I C"). Events print as they come:
//     "checkbox I 0|1", "cell I C". An exception's message prints as "error
//     TEXT" and the script goes on.
//     Editing: "set urlshow on|off"; "set editcolumn C" (OnCanEditCell
//     allows only column C; every column until then); events "canedit I C
//     0|1" and "edited I TEXT".
//     Sorting and filtering: "set sortshow|filterbar on|off";
//     "style C NAME" (OnGetFormat answers alpha, nocase, numeric, financial,
//     date, eu or us for column C); "order" (prints "order" and the
//     captions, comma-separated); "filter C TEXT" (a click into column C's
//     filter field, TEXT typed, 1,100 ms of layer clock). Events: "sorted C
//     asc|desc" (OnSortDone) and "filter C TEXT ROWS" (OnFilterChange: the
//     captions of the rows whose cell of column C matches the filter by
//     Matchstr, "-" for none).
//     Files and printing: "save html|xml|ascii|csv|file|stream|xls|doc PATH"
//     (XML with list tag "list", record tag "row", fields "name" and
//     "value"), "load file|stream|csv|xls PATH", and "print PATH" (the list
//     printed on the "PDF" printer into PATH; prints "printed N" with the
//     page count).
//
// Each mode is one entry of the table in main(); a mode takes the arguments
// after its name and answers the exit status.

#include "controls/HtmlText.h"
#include "controls/ListViewUtils.h"
#include "controls/VelaListView.h"
#include "controls/VelaPicture.h"
#include "controls/VelaStatusBar.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Printers.h"
#include "platform/gui/Services.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: qvlist --html TEXT [--size WxH] [--nowrap] [--hit X,Y]... [OUT.png]\n"
                 "       qvlist --picture FILE [--steps N]\n"
                 "       qvlist --status [--size W] [--panel STYLE:WIDTH:TEXT]...\n"
                 "              [--progress MIN,MAX,POS] [--hit X,Y]... [--click X,Y]... "
                 "[OUT.png]\n"
                 "       qvlist --base [OUT.png] < SCRIPT\n"
                 "       qvlist [OUT.png] < SCRIPT\n");
    return 2;
}

// Bytes as the scripts read them: CR as \r, anything else outside 0x20-0x7E
// as \xHH.
std::string Escaped(const AnsiString& text) {
    std::string out;
    for (unsigned char c : text.std_str()) {
        if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c > 0x7E) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool ParsePair(const char* text, char separator, int& a, int& b) {
    char* end = nullptr;
    const long first = std::strtol(text, &end, 10);
    if (end == text || *end != separator) {
        return false;
    }
    const char* second = end + 1;
    const long last = std::strtol(second, &end, 10);
    if (end == second || *end != '\0' || first < -100000 || first > 100000 || last < -100000 ||
        last > 100000) {
        return false;
    }
    a = static_cast<int>(first);
    b = static_cast<int>(last);
    return true;
}

// A container that holds no picture: every name is missing.
class EmptyContainer : public THtmlPictureContainer {
public:
    THtmlPicture* FindPicture(const AnsiString&) override { return nullptr; }
};

int HtmlMode(const std::vector<std::string>& args) {
    if (args.empty()) {
        return Usage();
    }
    const AnsiString text(args[0]);
    int width = 300, height = 100;
    bool wrap = true;
    std::vector<std::pair<int, int>> hits;
    std::string out;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--size" && i + 1 < args.size()) {
            if (!ParsePair(args[++i].c_str(), 'x', width, height) || width < 1 || height < 1 ||
                width > 4096 || height > 4096) {
                std::fprintf(stderr, "qvlist: bad size %s\n", args[i].c_str());
                return 2;
            }
        } else if (a == "--nowrap") {
            wrap = false;
        } else if (a == "--hit" && i + 1 < args.size()) {
            int x = 0, y = 0;
            if (!ParsePair(args[++i].c_str(), ',', x, y)) {
                std::fprintf(stderr, "qvlist: bad point %s\n", args[i].c_str());
                return 2;
            }
            hits.emplace_back(x, y);
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }

    EnsureGuiToolkit();
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    TCanvas* canvas = bitmap.GetCanvas();
    canvas->GetBrush()->SetColor(clWhite);
    canvas->FillRect(TRect(0, 0, width, height));
    canvas->GetFont()->SetName("MS Sans Serif");
    canvas->GetFont()->SetHeight(-11);
    canvas->GetFont()->SetColor(clBlack);
    // Images by address load into the cache ("RES://", "FILE://"); names
    // find nothing in the empty container.
    EmptyContainer container;
    TVelaPictureCache cache;

    const TRect area(0, 0, width, height);
    AnsiString anchorValue, plain, focusValue;
    int w = 0, h = 0, anchors = 0, under = -1;
    TRect hover;
    DrawFormattedText(canvas, text, area, nullptr, -1, -1, -1, -1, 1, false, false, false, false,
                      true, false, wrap, 1.0, clBlue, clNone, clNone, clGray, anchorValue, plain,
                      focusValue, w, h, anchors, under, hover, &cache, &container);
    std::printf("plain %s\n", Escaped(plain).c_str());
    std::printf("size %d %d\n", w, h);
    std::printf("anchors %d\n", anchors);
    for (const auto& [x, y] : hits) {
        AnsiString value;
        AnsiString hitPlain;
        int hw = 0, hh = 0, hitAnchors = 0, number = -1;
        const bool hit = DrawFormattedText(canvas, text, area, nullptr, x, y, -1, -1, 1, true,
                                           false, false, false, true, false, wrap, 1.0, clBlue,
                                           clNone, clNone, clGray, value, hitPlain, focusValue, hw,
                                           hh, hitAnchors, number, hover, &cache, &container);
        if (hit) {
            std::printf("hit %d,%d %s %d\n", x, y, Escaped(value).c_str(), number);
        } else {
            std::printf("hit %d,%d none\n", x, y);
        }
    }
    if (!out.empty()) {
        try {
            bitmap.SavePNG(AnsiString(out));
        } catch (const Exception& e) {
            std::fprintf(stderr, "qvlist: cannot write %s: %s\n", out.c_str(), e.Message.c_str());
            return 1;
        }
    }
    return 0;
}

int PictureMode(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty() || args[0][0] == '-') {
        return Usage();
    }
    const AnsiString file(args[0]);
    int steps = -1;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--steps" && i + 1 < args.size()) {
            char* end = nullptr;
            const long n = std::strtol(args[++i].c_str(), &end, 10);
            if (end == args[i].c_str() || *end != '\0' || n < 0 || n > 1000000) {
                std::fprintf(stderr, "qvlist: bad step count %s\n", args[i].c_str());
                return 2;
            }
            steps = static_cast<int>(n);
        } else {
            return Usage();
        }
    }

    EnsureGuiToolkit();
    try {
        TVelaPicture picture;
        picture.LoadFromFile(file);
        const int frames = picture.GetFrameCount();
        std::printf("empty %d\n", picture.GetEmpty() ? 1 : 0);
        if (!picture.GetLoadError().IsEmpty()) {
            std::printf("refused %s\n", picture.GetLoadError().c_str());
        }
        std::printf("gif %d\n", picture.IsGIFFile() ? 1 : 0);
        std::printf("frames %d\n", frames);
        if (!picture.GetEmpty()) {
            std::printf("screen %d,%d\n", picture.GetMaxWidth(), picture.GetMaxHeight());
            std::printf("size %d,%d\n", picture.GetWidth(), picture.GetHeight());
            for (int k = 1; k <= frames; ++k) {
                picture.SetFrame(k);
                std::printf("frame %d delay %d at %d,%d %dx%d picture %dx%d\n", k,
                            picture.GetFrameTime(k), picture.GetFrameLeft(), picture.GetFrameTop(),
                            picture.GetFrameWidth(), picture.GetFrameHeight(), picture.GetWidth(),
                            picture.GetHeight());
            }
        }
        if (steps >= 0) {
            TVelaPicture fresh;
            fresh.LoadFromFile(file);
            std::string changes = "changes";
            for (int step = 1; step <= steps; ++step) {
                if (fresh.Step()) {
                    changes += (changes.size() == 7 ? " " : ",") + std::to_string(step);
                }
            }
            std::printf("%s\n", changes.c_str());
        }
    } catch (const Exception& e) {
        std::printf("error %s\n", e.Message.c_str());
        return 1;
    }
    return 0;
}

const struct {
    const char* name;
    TVelaStatusPanelStyle style;
} kPanelStyles[] = {
    {"html", TVelaStatusPanelStyle::psHTML},
    {"text", TVelaStatusPanelStyle::psText},
    {"ownerdraw", TVelaStatusPanelStyle::psOwnerDraw},
    {"time", TVelaStatusPanelStyle::psTime},
    {"date", TVelaStatusPanelStyle::psDate},
    {"numlock", TVelaStatusPanelStyle::psNumLock},
    {"capslock", TVelaStatusPanelStyle::psCapsLock},
    {"scrolllock", TVelaStatusPanelStyle::psScrollLock},
    {"progress", TVelaStatusPanelStyle::psProgress},
};

struct PanelArg {
    std::string style;
    TVelaStatusPanelStyle value;
    int width;
    std::string text;
};

bool ParsePanel(const std::string& arg, PanelArg& panel) {
    const size_t first = arg.find(':');
    const size_t second = first == std::string::npos ? first : arg.find(':', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    panel.style = arg.substr(0, first);
    bool known = false;
    for (const auto& s : kPanelStyles) {
        if (panel.style == s.name) {
            panel.value = s.style;
            known = true;
        }
    }
    const std::string width = arg.substr(first + 1, second - first - 1);
    char* end = nullptr;
    const long w = std::strtol(width.c_str(), &end, 10);
    if (!known || width.empty() || *end != '\0' || w < 0 || w > 100000) {
        return false;
    }
    panel.width = static_cast<int>(w);
    panel.text = arg.substr(second + 1);
    return true;
}

int StatusMode(const std::vector<std::string>& args) {
    int width = 400;
    std::vector<PanelArg> panels;
    bool progressGiven = false;
    int progress[3] = {0, 100, 0};
    std::vector<std::pair<int, int>> hits, clicks;
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool more = i + 1 < args.size();
        if (a == "--size" && more) {
            char* end = nullptr;
            const long w = std::strtol(args[++i].c_str(), &end, 10);
            if (args[i].empty() || *end != '\0' || w < 1 || w > 4096) {
                std::fprintf(stderr, "qvlist: bad size %s\n", args[i].c_str());
                return 2;
            }
            width = static_cast<int>(w);
        } else if (a == "--panel" && more) {
            PanelArg panel;
            if (!ParsePanel(args[++i], panel)) {
                std::fprintf(stderr, "qvlist: bad panel %s\n", args[i].c_str());
                return 2;
            }
            panels.push_back(panel);
        } else if (a == "--progress" && more) {
            const std::string& v = args[++i];
            if (std::sscanf(v.c_str(), "%d,%d,%d", &progress[0], &progress[1], &progress[2]) != 3 ||
                std::count(v.begin(), v.end(), ',') != 2) {
                std::fprintf(stderr, "qvlist: bad progress %s\n", v.c_str());
                return 2;
            }
            progressGiven = true;
        } else if ((a == "--hit" || a == "--click") && more) {
            int x = 0, y = 0;
            if (!ParsePair(args[++i].c_str(), ',', x, y)) {
                std::fprintf(stderr, "qvlist: bad point %s\n", args[i].c_str());
                return 2;
            }
            (a == "--hit" ? hits : clicks).emplace_back(x, y);
        } else if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }

    // Scripted services: the shell records what it is asked instead of
    // starting a program.
    LayerTest::Init();
    auto shell = std::make_shared<ScriptedShell>();
    SetShellService(shell);
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetClientSize(width, 19);
    auto* bar = new TVelaStatusBar(form.get());
    bar->SetParent(form.get());
    for (const PanelArg& p : panels) {
        TVelaStatusPanel* panel = bar->GetPanels()->Add();
        panel->SetStyle(p.value);
        panel->SetWidth(p.width);
        panel->SetText(AnsiString(p.text.c_str()));
        if (progressGiven) {
            panel->GetProgress()->SetMin(progress[0]);
            panel->GetProgress()->SetMax(progress[1]);
            panel->GetProgress()->SetPosition(progress[2]);
        }
    }
    std::vector<std::string> events;
    bar->OnAnchorClick = [&](TObject*, const AnsiString& anchor) {
        events.push_back("anchorclick " + Escaped(anchor));
    };
    form->Show();
    LayerTest::Pump();
    const HWND h = bar->GetHandle();
    for (size_t i = 0; i < panels.size() && i < static_cast<size_t>(kStatusBarMaxParts); ++i) {
        RECT r{};
        SendMessageA(h, SB_GETRECT, i, reinterpret_cast<LPARAM>(&r));
        std::printf("panel %zu %s %d,%d,%d,%d\n", i, panels[i].style.c_str(), r.Left, r.Top,
                    r.Right, r.Bottom);
    }
    for (const auto& [x, y] : hits) {
        const AnsiString anchor = bar->IsAnchor(x, y);
        if (anchor.IsEmpty()) {
            std::printf("hit %d,%d none\n", x, y);
        } else {
            std::printf("hit %d,%d %s\n", x, y, Escaped(anchor).c_str());
        }
    }
    const HWND top = form->GetHandle();
    for (const auto& [x, y] : clicks) {
        POINT p{x, y};
        MapWindowPoints(h, top, &p, 1);
        const size_t opened = shell->opened.size();
        LayerTest::QtMouse(top, RawMouseKind::Move, p);
        LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
        LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
        LayerTest::Pump();
        for (size_t i = opened; i < shell->opened.size(); ++i) {
            events.push_back("open " + Escaped(shell->opened[i]));
        }
        for (const std::string& e : events) {
            std::printf("%s\n", e.c_str());
        }
        events.clear();
    }
    int status = 0;
    if (!out.empty() && !LayerTest::SavePng(LayerTest::Capture(h), out.c_str())) {
        std::fprintf(stderr, "qvlist: cannot write %s\n", out.c_str());
        status = 1;
    }
    form.reset();
    LayerTest::Reset();
    return status;
}

// ---------------------------------------------------------------------------
// --base: a list view driven by a script

// A row's fields: split at TAB, then "\t" and "\\" unescaped.
std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            fields.emplace_back();
            ++i;
        } else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
            fields.back() += '\\';
            ++i;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// Indexes joined by ",", or "-" for none.
std::string Joined(const std::vector<int>& values) {
    std::string out;
    for (int v : values) {
        out += (out.empty() ? "" : ",") + std::to_string(v);
    }
    return out.empty() ? "-" : out;
}

UINT KeyCode(const std::string& name) {
    static const struct {
        const char* name;
        UINT vk;
    } keys[] = {{"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Up", VK_UP},
                {"Down", VK_DOWN},     {"Left", VK_LEFT},     {"Right", VK_RIGHT},
                {"Home", VK_HOME},     {"End", VK_END},       {"PageUp", VK_PRIOR},
                {"PageDown", VK_NEXT}, {"Space", VK_SPACE},   {"F2", VK_F1 + 1},
                {"Tab", VK_TAB},       {"Delete", VK_DELETE}};
    for (const auto& k : keys) {
        if (name == k.name) {
            return k.vk;
        }
    }
    return 0;
}

bool ParseInt(const std::string& text, int& value) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < -100000 || v > 100000) {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

void Click(HWND top, int x, int y) {
    LayerTest::QtMouse(top, RawMouseKind::Move, POINT{x, y});
    LayerTest::QtMouse(top, RawMouseKind::Press, POINT{x, y}, 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, POINT{x, y}, 1);
    LayerTest::Pump();
}

// A pause after each click, so that the next one is not its double click.
void Settle() {
    LayerTest::Advance(1000);
    LayerTest::Pump();
}

int BaseMode(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) {
        if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    LayerTest::Init();
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 200);
    auto* list = new TListView(form.get());
    list->SetParent(form.get());
    list->SetBorderStyle(bsNone);
    list->SetViewStyle(vsReport);
    list->SetShowColumnHeaders(false);
    list->SetBounds(0, 0, 400, 200);
    list->OnColumnClick = [](TObject*, TListColumn* column) {
        std::printf("columnclick %d\n", column->GetIndex());
        std::fflush(stdout);
    };
    list->OnEdited = [](TObject*, TListItem* item, AnsiString& text) {
        std::printf("edited %d %s\n", item->GetIndex(), text.c_str());
        std::fflush(stdout);
    };
    form->Show();
    LayerTest::Pump();
    const HWND top = form->GetHandle();
    int status = 0;
    std::string line;
    int lineNumber = 0;
    while (status == 0 && std::getline(std::cin, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::istringstream words(rest);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        auto bad = [&] {
            std::fprintf(stderr, "qvlist: line %d: bad command: %s\n", lineNumber, line.c_str());
            status = 2;
        };
        int a = 0;
        int b = 0;
        try {
            if (command.empty() || command[0] == '#') {
                continue;
            } else if (command == "column" && (w.size() == 2 || w.size() == 3) &&
                       ParseInt(w[1], a) && a >= 0) {
                TListColumn* c = list->GetColumns()->Add();
                c->SetCaption(w[0].c_str());
                c->SetWidth(a);
                if (w.size() == 3) {
                    if (w[2] == "right") {
                        c->SetAlignment(taRightJustify);
                    } else if (w[2] == "center") {
                        c->SetAlignment(taCenter);
                    } else if (w[2] != "left") {
                        bad();
                    }
                }
            } else if (command == "row") {
                const std::vector<std::string> fields = Fields(rest);
                TListItem* item = list->GetItems()->Add();
                item->SetCaption(fields[0].c_str());
                for (size_t i = 1; i < fields.size(); ++i) {
                    item->GetSubItems()->Add(fields[i].c_str());
                }
            } else if (command == "set" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
                const bool on = w[1] == "on";
                if (w[0] == "checkboxes") {
                    list->SetCheckboxes(on);
                } else if (w[0] == "rowselect") {
                    list->SetRowSelect(on);
                } else if (w[0] == "multiselect") {
                    list->SetMultiSelect(on);
                } else if (w[0] == "headers") {
                    list->SetShowColumnHeaders(on);
                } else if (w[0] == "gridlines") {
                    list->SetGridLines(on);
                } else {
                    bad();
                }
                LayerTest::Pump();
            } else if (command == "click" && w.size() == 2 && ParseInt(w[0], a) &&
                       ParseInt(w[1], b)) {
                Click(top, a, b);
                Settle();
            } else if (command == "hit" && w.size() == 2 && ParseInt(w[0], a) &&
                       ParseInt(w[1], b)) {
                LVHITTESTINFO h{};
                h.pt = POINT{a, b};
                SendMessageA(list->GetHandle(), LVM_SUBITEMHITTEST, 0,
                             reinterpret_cast<LPARAM>(&h));
                if (h.iItem < 0 || (h.flags & LVHT_ONITEM) == 0) {
                    std::printf("hit %d,%d none\n", a, b);
                } else {
                    std::printf("hit %d,%d %d %d\n", a, b, h.iItem, h.iSubItem);
                }
            } else if (command == "edit" && w.size() == 1 && ParseInt(w[0], a)) {
                SendMessageA(list->GetHandle(), LVM_EDITLABELA, static_cast<WPARAM>(a), 0);
                LayerTest::Pump();
            } else if (command == "type" && !rest.empty()) {
                for (char c : rest) {
                    const char text[2] = {c, '\0'};
                    const UINT vk = c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 'a' + 'A')
                                    : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                        ? static_cast<UINT>(c)
                                    : c == ' ' ? VK_SPACE
                                               : 0;
                    LayerTest::QtKey(top, true, vk, text);
                    LayerTest::QtKey(top, false, vk, "");
                    LayerTest::Pump();
                }
            } else if (command == "key" && w.size() == 1 && KeyCode(w[0]) != 0) {
                LayerTest::QtKey(top, true, KeyCode(w[0]), "");
                LayerTest::QtKey(top, false, KeyCode(w[0]), "");
                LayerTest::Pump();
            } else if (command == "header" && w.size() == 1 && ParseInt(w[0], a)) {
                const HWND header =
                    reinterpret_cast<HWND>(SendMessageA(list->GetHandle(), LVM_GETHEADER, 0, 0));
                RECT r{};
                // HDM_GETITEMRECT
                if (header == nullptr || !IsWindowVisible(header) ||
                    !SendMessageA(header, 0x1200 + 7, static_cast<WPARAM>(a),
                                  reinterpret_cast<LPARAM>(&r))) {
                    std::fprintf(stderr, "qvlist: line %d: no column header %d\n", lineNumber, a);
                    status = 1;
                    continue;
                }
                POINT p{(r.Left + r.Right) / 2, r.Top + 4};
                MapWindowPoints(header, top, &p, 1);
                Click(top, p.x, p.y);
                Settle();
            } else if (command == "wait" && w.size() == 1 && ParseInt(w[0], a) && a >= 0) {
                LayerTest::Advance(static_cast<uint32_t>(a));
                LayerTest::Pump();
            } else if (command == "state" && w.empty()) {
                std::string captions;
                std::vector<int> checked, selected, focused;
                TListItems* items = list->GetItems();
                for (int i = 0; i < items->GetCount(); ++i) {
                    TListItem* item = items->GetItem(i);
                    captions += (i == 0 ? "" : ",") + item->GetCaption().std_str();
                    if (item->GetChecked()) {
                        checked.push_back(i);
                    }
                    if (item->GetSelected()) {
                        selected.push_back(i);
                    }
                    if (item->GetFocused()) {
                        focused.push_back(i);
                    }
                }
                const int columns = list->GetColumns()->GetCount();
                std::vector<int> order(static_cast<size_t>(columns));
                SendMessageA(list->GetHandle(), LVM_GETCOLUMNORDERARRAY,
                             static_cast<WPARAM>(columns), reinterpret_cast<LPARAM>(order.data()));
                std::vector<int> widths;
                for (int i = 0; i < columns; ++i) {
                    widths.push_back(list->GetColumns()->GetItem(i)->GetWidth());
                }
                std::printf("items %s\n", captions.empty() ? "-" : captions.c_str());
                std::printf("checked %s\n", Joined(checked).c_str());
                std::printf("selected %s\n", Joined(selected).c_str());
                std::printf("focused %s\n", Joined(focused).c_str());
                std::printf("order %s\n", Joined(order).c_str());
                std::printf("widths %s\n", Joined(widths).c_str());
            } else {
                bad();
            }
        } catch (const Exception& e) {
            std::fprintf(stderr, "qvlist: line %d: %s\n", lineNumber, e.Message.c_str());
            status = 1;
        }
        std::fflush(stdout);
    }
    if (status == 0 && !out.empty()) {
        LayerTest::Pump();
        if (!LayerTest::SavePng(LayerTest::Capture(list->GetHandle()), out.c_str())) {
            std::fprintf(stderr, "qvlist: cannot write %s\n", out.c_str());
            status = 1;
        }
    }
    form.reset();
    LayerTest::Reset();
    return status;
}

// ---------------------------------------------------------------------------
// Without a mode flag: the trace list of the graph settings dialog

// One run of a script: the form, the list and where the script is.
struct TraceList {
    std::unique_ptr<TForm> form;
    TVelaListView* list = nullptr;
    HWND top = nullptr;
    int lineNumber = 0;
    // The comparison style OnGetFormat answers per column (`style`).
    std::map<int, TSortStyle> styles;
};

// A verb's words after its name: `rest` as written, `w` split at blanks.
struct VerbArgs {
    const std::string& rest;
    const std::vector<std::string>& w;
};

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool OnOff(const std::string& word, bool& on) {
    on = word == "on";
    return word == "on" || word == "off";
}

// The column OnCanEditCell allows; -1: every column.
int& EditColumn() {
    static int column = -1;
    return column;
}

// Each verb answers false for words it does not take.
bool VerbColumn(TraceList& t, const VerbArgs& a) {
    int width = 0;
    if ((a.w.size() != 2 && a.w.size() != 3) || !ParseInt(a.w[1], width) || width < 0) {
        return false;
    }
    TAlignment alignment = taLeftJustify;
    if (a.w.size() == 3) {
        if (a.w[2] == "right") {
            alignment = taRightJustify;
        } else if (a.w[2] == "center") {
            alignment = taCenter;
        } else if (a.w[2] != "left") {
            return false;
        }
    }
    TListColumn* c = t.list->GetColumns()->Add();
    c->SetCaption(a.w[0].c_str());
    c->SetWidth(width);
    c->SetAlignment(alignment);
    return true;
}

bool VerbRow(TraceList& t, const VerbArgs& a) {
    const std::vector<std::string> fields = Fields(a.rest);
    TListItem* item = t.list->GetItems()->Add();
    item->SetCaption(fields[0].c_str());
    for (size_t i = 1; i < fields.size(); ++i) {
        item->GetSubItems()->Add(fields[i].c_str());
    }
    return true;
}

bool VerbSet(TraceList& t, const VerbArgs& a) {
    if (a.w.size() == 2 && a.w[0] == "editcolumn") {
        return ParseInt(a.w[1], EditColumn());
    }
    bool on = false;
    if (a.w.size() != 2 || !OnOff(a.w[1], on)) {
        return false;
    }
    TVelaListView* l = t.list;
    static const struct {
        const char* name;
        void (*set)(TVelaListView* list, bool on);
    } switches[] = {
        {"checkboxes", [](TVelaListView* l, bool on) { l->SetCheckboxes(on); }},
        {"rowselect", [](TVelaListView* l, bool on) { l->SetRowSelect(on); }},
        {"multiselect", [](TVelaListView* l, bool on) { l->SetMultiSelect(on); }},
        {"headers", [](TVelaListView* l, bool on) { l->SetShowColumnHeaders(on); }},
        {"gridlines", [](TVelaListView* l, bool on) { l->SetGridLines(on); }},
        {"wordwrap", [](TVelaListView* l, bool on) { l->SetWordWrap(on); }},
        {"headerownerdraw", [](TVelaListView* l, bool on) { l->SetHeaderOwnerDraw(on); }},
        {"subitemedit", [](TVelaListView* l, bool on) { l->SetSubItemEdit(on); }},
        {"subitemselect", [](TVelaListView* l, bool on) { l->SetSubItemSelect(on); }},
        {"sortshow", [](TVelaListView* l, bool on) { l->SetSortShow(on); }},
        {"filterbar", [](TVelaListView* l, bool on) { l->SetFilterBar(on); }},
        {"urlshow", [](TVelaListView* l, bool on) { l->SetURLShow(on); }},
    };
    for (const auto& s : switches) {
        if (a.w[0] == s.name) {
            s.set(l, on);
            LayerTest::Pump();
            return true;
        }
    }
    return false;
}

bool VerbCheck(TraceList& t, const VerbArgs& a) {
    int item = 0;
    bool on = false;
    if (a.w.size() != 2 || !ParseInt(a.w[0], item) || !OnOff(a.w[1], on)) {
        return false;
    }
    t.list->GetItems()->GetItem(item)->SetChecked(on);
    LayerTest::Pump();
    return true;
}

bool VerbClick(TraceList& t, const VerbArgs& a) {
    int x = 0;
    int y = 0;
    if (a.w.size() != 2 || !ParseInt(a.w[0], x) || !ParseInt(a.w[1], y)) {
        return false;
    }
    Click(t.top, x, y);
    Settle();
    return true;
}

bool VerbHit(TraceList& t, const VerbArgs& a) {
    int x = 0;
    int y = 0;
    if (a.w.size() != 2 || !ParseInt(a.w[0], x) || !ParseInt(a.w[1], y)) {
        return false;
    }
    int item = -1;
    int column = -1;
    const std::string at = "hit " + std::to_string(x) + "," + std::to_string(y);
    if (t.list->GetIndexAtPoint(x, y, item, column)) {
        Print(at + " " + std::to_string(item) + " " + std::to_string(column) + " " +
              Escaped(t.list->GetTextAtPoint(x, y)));
    } else {
        Print(at + " none");
    }
    return true;
}

bool VerbEdit(TraceList& t, const VerbArgs& a) {
    int item = 0;
    if (a.w.size() != 1 || !ParseInt(a.w[0], item)) {
        return false;
    }
    SendMessageA(t.list->GetHandle(), LVM_EDITLABELA, static_cast<WPARAM>(item), 0);
    LayerTest::Pump();
    return true;
}

bool VerbType(TraceList& t, const VerbArgs& a) {
    if (a.rest.empty()) {
        return false;
    }
    for (char c : a.rest) {
        const char text[2] = {c, '\0'};
        const UINT vk = c >= 'a' && c <= 'z' ? static_cast<UINT>(c - 'a' + 'A')
                        : (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? static_cast<UINT>(c)
                        : c == ' '                                         ? VK_SPACE
                                                                           : 0;
        LayerTest::QtKey(t.top, true, vk, text);
        LayerTest::QtKey(t.top, false, vk, "");
        LayerTest::Pump();
    }
    return true;
}

bool VerbKey(TraceList& t, const VerbArgs& a) {
    if (a.w.size() != 1 || KeyCode(a.w[0]) == 0) {
        return false;
    }
    LayerTest::QtKey(t.top, true, KeyCode(a.w[0]), "");
    LayerTest::QtKey(t.top, false, KeyCode(a.w[0]), "");
    LayerTest::Pump();
    return true;
}

// A click 4 pixels below the top of column C's header item, in its middle.
bool VerbHeader(TraceList& t, const VerbArgs& a) {
    int column = 0;
    if (a.w.size() != 1 || !ParseInt(a.w[0], column)) {
        return false;
    }
    const HWND header = t.list->HeaderHandle();
    RECT r{};
    if (header == nullptr || !IsWindowVisible(header) ||
        !SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&r))) {
        throw Exception(AnsiString("no column header ") + AnsiString(column));
    }
    POINT p{(r.Left + r.Right) / 2, r.Top + 4};
    MapWindowPoints(header, t.top, &p, 1);
    Click(t.top, p.x, p.y);
    Settle();
    return true;
}

bool VerbWait(TraceList&, const VerbArgs& a) {
    int ms = 0;
    if (a.w.size() != 1 || !ParseInt(a.w[0], ms) || ms < 0) {
        return false;
    }
    LayerTest::Advance(static_cast<uint32_t>(ms));
    LayerTest::Pump();
    return true;
}

// The style OnGetFormat answers for column C.
bool VerbStyle(TraceList& t, const VerbArgs& a) {
    static const struct {
        const char* name;
        TSortStyle style;
    } styles[] = {{"alpha", ssAlphabetic},    {"nocase", ssAlphaNoCase}, {"numeric", ssNumeric},
                  {"financial", ssFinancial}, {"date", ssDate},          {"eu", ssShortDateEU},
                  {"us", ssShortDateUS}};
    int column = 0;
    if (a.w.size() != 2 || !ParseInt(a.w[0], column) || column < 0) {
        return false;
    }
    for (const auto& s : styles) {
        if (a.w[1] == s.name) {
            t.styles[column] = s.style;
            return true;
        }
    }
    return false;
}

std::string Captions(TVelaListView* list, const std::vector<int>& rows) {
    std::string out;
    for (int i : rows) {
        out += (out.empty() ? "" : ",") + Escaped(list->GetItems()->GetItem(i)->GetCaption());
    }
    return out.empty() ? "-" : out;
}

// The captions from the top.
bool VerbOrder(TraceList& t, const VerbArgs& a) {
    if (!a.w.empty()) {
        return false;
    }
    std::vector<int> rows(static_cast<size_t>(t.list->GetItems()->GetCount()));
    for (size_t i = 0; i < rows.size(); ++i) {
        rows[i] = static_cast<int>(i);
    }
    Print("order " + Captions(t.list, rows));
    return true;
}

// A click into column C's filter field (the lower half of its header item,
// left of its button), the text typed, then 1,100 ms of layer clock: the
// header's time-out.
bool VerbFilter(TraceList& t, const VerbArgs& a) {
    int column = 0;
    if (a.w.size() < 2 || !ParseInt(a.w[0], column)) {
        return false;
    }
    const std::string text = a.rest.substr(a.rest.find(' ') + 1);
    const HWND header = t.list->HeaderHandle();
    RECT r{};
    RECT client{};
    if (header == nullptr || !IsWindowVisible(header) || !t.list->GetFilterBar() ||
        !SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column),
                      reinterpret_cast<LPARAM>(&r))) {
        throw Exception(AnsiString("no filter field ") + AnsiString(column));
    }
    GetClientRect(header, &client);
    POINT p{r.Left + 8, client.Bottom * 3 / 4};
    MapWindowPoints(header, t.top, &p, 1);
    Click(t.top, p.x, p.y);
    VerbType(t, VerbArgs{text, a.w});
    LayerTest::Advance(1100);
    LayerTest::Pump();
    return true;
}

bool VerbState(TraceList& t, const VerbArgs& a) {
    if (!a.w.empty()) {
        return false;
    }
    TVelaListView* l = t.list;
    std::vector<int> checked;
    std::vector<int> selected;
    const int columns = std::max(1, l->GetColumns()->GetCount());
    for (int i = 0; i < l->GetItems()->GetCount(); ++i) {
        std::string row = "row " + std::to_string(i);
        for (int c = 0; c < columns; ++c) {
            row += "\t" + Escaped(l->GetTextAtColRow(c, i));
        }
        Print(row);
        if (l->GetItems()->GetItem(i)->GetChecked()) {
            checked.push_back(i);
        }
        if (l->GetItems()->GetItem(i)->GetSelected()) {
            selected.push_back(i);
        }
    }
    Print("checked " + Joined(checked));
    Print("selected " + Joined(selected));
    Print("current " + std::to_string(l->GetCurrentItem()) + " " +
          std::to_string(l->GetCurrentColumn()));
    return true;
}

// `print PATH`: the list on the PDF printer into PATH, then its page count.
bool VerbPrint(TraceList& t, const VerbArgs& a) {
    if (a.rest.empty()) {
        return false;
    }
    // The test kit records what is printed; this verb writes a real file.
    SetPrinterService(std::make_shared<ToolkitPrinters>());
    SetPrinter(nullptr);
    TPrinter* printer = Printer();
    printer->SetPrinterIndex(printer->GetPrinters()->IndexOf(kPdfPrinterName));
    printer->SetFileName(a.rest.c_str());
    t.list->Print();
    Print("printed " + std::to_string(printer->GetPageNumber()));
    return true;
}

// The path after a verb's first word, blanks kept.
std::string PathAfterFirst(const VerbArgs& a) {
    const size_t start = a.rest.find_first_not_of(' ', a.w[0].size());
    return start == std::string::npos ? std::string() : a.rest.substr(start);
}

// save html|xml|ascii|csv|file|stream|xls|doc PATH
bool VerbSave(TraceList& t, const VerbArgs& a) {
    if (a.w.size() < 2) {
        return false;
    }
    const AnsiString path = PathAfterFirst(a).c_str();
    TVelaListView* l = t.list;
    const std::string& form = a.w[0];
    if (form == "html") {
        l->SaveToHTML(path);
    } else if (form == "xml") {
        TStringList fields;
        fields.Add("name");
        fields.Add("value");
        l->SaveToXML(path, "list", "row", &fields);
    } else if (form == "ascii") {
        l->SaveToAscii(path);
    } else if (form == "csv") {
        l->SaveToCSV(path);
    } else if (form == "file") {
        l->SaveToFile(path);
    } else if (form == "stream") {
        TFileStream file(path, fmCreate);
        l->SaveToStream(&file);
    } else if (form == "xls") {
        l->SaveToXLS(path);
    } else if (form == "doc") {
        l->SaveToDOC(path);
    } else {
        return false;
    }
    return true;
}

// load file|stream|csv|xls PATH
bool VerbLoad(TraceList& t, const VerbArgs& a) {
    if (a.w.size() < 2) {
        return false;
    }
    const AnsiString path = PathAfterFirst(a).c_str();
    TVelaListView* l = t.list;
    const std::string& form = a.w[0];
    if (form == "file") {
        l->LoadFromFile(path);
    } else if (form == "stream") {
        TFileStream file(path, fmOpenRead);
        l->LoadFromStream(&file);
    } else if (form == "csv") {
        l->LoadFromCSV(path);
    } else if (form == "xls") {
        l->LoadFromXLS(path);
    } else {
        return false;
    }
    LayerTest::Pump();
    return true;
}

int TraceListMode(const std::vector<std::string>& args) {
    std::string out;
    for (const std::string& a : args) {
        if (out.empty() && !a.empty() && a[0] != '-') {
            out = a;
        } else {
            return Usage();
        }
    }
    // The verbs of the script, by name.
    static const struct {
        const char* name;
        bool (*run)(TraceList& t, const VerbArgs& a);
    } verbs[] = {
        {"column", VerbColumn}, {"row", VerbRow},       {"set", VerbSet},     {"check", VerbCheck},
        {"click", VerbClick},   {"hit", VerbHit},       {"edit", VerbEdit},   {"type", VerbType},
        {"key", VerbKey},       {"header", VerbHeader}, {"wait", VerbWait},   {"state", VerbState},
        {"save", VerbSave},     {"load", VerbLoad},     {"style", VerbStyle}, {"order", VerbOrder},
        {"filter", VerbFilter}, {"print", VerbPrint},
    };
    LayerTest::Init();
    TraceList t;
    t.form = std::make_unique<TForm>(nullptr);
    t.form->SetBorderStyle(bsNone);
    t.form->SetBounds(20, 20, 400, 200);
    t.list = new TVelaListView(t.form.get());
    t.list->SetParent(t.form.get());
    t.list->SetBorderStyle(bsNone);
    t.list->SetViewStyle(vsReport);
    t.list->SetOwnerDraw(true);
    t.list->SetItemHeight(13);
    t.list->SetShowColumnHeaders(false);
    t.list->SetBounds(0, 0, 400, 200);
    t.list->OnCheckboxClick = [](TObject*, int item, bool state) {
        Print("checkbox " + std::to_string(item) + (state ? " 1" : " 0"));
    };
    t.list->OnLeftClickCell = [](TObject*, int item, int column) {
        Print("cell " + std::to_string(item) + " " + std::to_string(column));
    };
    EditColumn() = -1;
    t.list->OnCanEditCell = [](TObject*, int item, int column, bool& allow) {
        allow = EditColumn() < 0 || column == EditColumn();
        Print("canedit " + std::to_string(item) + " " + std::to_string(column) +
              (allow ? " 1" : " 0"));
    };
    t.list->OnEdited = [](TObject*, TListItem* item, AnsiString& text) {
        Print("edited " + std::to_string(item->GetIndex()) + " " + Escaped(text));
    };
    // The format's key is the sub-item: column C is key C - 1.
    t.list->OnGetFormat = [&t](TObject*, int key, TSortStyle& style, AnsiString&, AnsiString&) {
        const auto found = t.styles.find(key + 1);
        if (found != t.styles.end()) {
            style = found->second;
        }
    };
    t.list->OnSortDone = [&t](TObject*, int column) {
        Print("sorted " + std::to_string(column) +
              (t.list->GetSortDirection() == sdAscending ? " asc" : " desc"));
    };
    t.list->OnFilterChange = [&t](TObject*, int column) {
        const AnsiString filter = t.list->GetFilter(column, false);
        std::vector<int> rows;
        for (int i = 0; i < t.list->GetItems()->GetCount(); ++i) {
            if (Matchstr(filter, t.list->GetTextAtColRow(column, i))) {
                rows.push_back(i);
            }
        }
        Print("filter " + std::to_string(column) + " " + Escaped(filter) + " " +
              Captions(t.list, rows));
    };
    t.form->Show();
    LayerTest::Pump();
    t.top = t.form->GetHandle();
    int status = 0;
    std::string line;
    while (status == 0 && std::getline(std::cin, line)) {
        ++t.lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (command.empty() || command[0] == '#') {
            continue;
        }
        std::istringstream words(rest);
        std::vector<std::string> w;
        for (std::string word; words >> word;) {
            w.push_back(word);
        }
        const auto verb = std::find_if(std::begin(verbs), std::end(verbs),
                                       [&](const auto& v) { return command == v.name; });
        try {
            if (verb == std::end(verbs) || !verb->run(t, VerbArgs{rest, w})) {
                std::fprintf(stderr, "qvlist: line %d: bad command: %s\n", t.lineNumber,
                             line.c_str());
                status = 2;
            }
        } catch (const Exception& e) {
            Print("error " + e.Message.std_str());
        }
    }
    if (status == 0 && !out.empty()) {
        LayerTest::Pump();
        if (!LayerTest::SavePng(LayerTest::Capture(t.list->GetHandle()), out.c_str())) {
            std::fprintf(stderr, "qvlist: cannot write %s\n", out.c_str());
            status = 1;
        }
    }
    t.form.reset();
    LayerTest::Reset();
    return status;
}

struct Mode {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

} // namespace

int main(int argc, char** argv) {
    static const Mode modes[] = {
        {"--html", HtmlMode},
        {"--picture", PictureMode},
        {"--status", StatusMode},
        {"--base", BaseMode},
    };
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) {
        for (const Mode& mode : modes) {
            if (std::strcmp(argv[1], mode.name) == 0) {
                return mode.run(std::vector<std::string>(argv + 2, argv + argc));
            }
        }
        return Usage();
    }
    return TraceListMode(std::vector<std::string>(argv + 1, argv + argc));
}
