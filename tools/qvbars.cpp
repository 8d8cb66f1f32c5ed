// qvbars --model [OUT_DIR]
//
// Drives the toolbar library's model headless, on the window layer's
// virtual clock, and prints one line per fact:
//   metrics STYLE arrow A button WxH grip O,S indent I
//                                  each style with small icons and arrow
//                                  width 9
//   metrics large arrow A button WxH
//                                  the enhanced style with large icons
//   metrics arrow-width 10 arrow A the drop-down arrow of width 10
//   recent P COUNT                 the recent-use count per percentage
//   flat FACE DOWNED DOWNED-SEL SEL
//                                  the flat style's colours
//   error TEXT                     a manager owned by no form, then a
//                                  second manager on one form
//   textof A B C                   captions without accelerator marks
//   arrow WxH right SIZE [at X,Y]  an item arrow's size and first corner
//   control ITEM CONTROL|none      the registry's control class of a button
//                                  and of a descendant of it
//   categories NAMES items LIST    the categories and the items' category
//                                  after a move; after deleting the only
//                                  one, the items left
//   group error TEXT               recursive groups refused
//   group V V                      a nested group and its item under an
//                                  outer group of ivNever
//   hint-rule HINT                 the hint a caption change leaves
//   radio D,D,D ...                three check buttons of one group
//   edit WIDTH WIDTH MAXLENGTH     an edit item's limits
//   begin-group B,B                the effective separators of two links
//   click EVENTS                   the click order of "&Open"; a raising
//                                  handler
//   hint MS TEXT RECT|none         the hint window's timing and placement
//   glyph LOOK PIXEL...            glyph cells in the four looks
// With OUT_DIR it saves hint.png (the hint window at 1000 ms) and
// glyphs.png (the four glyph cells side by side, 92 x 22). Exit status 0
// when every step ran, else 1 after a line "failed: STEP"; 2 for bad
// arguments.

#include "bars/Qbbar.h"

#include "platform/gui/Forms.h"
#include "platform/gui/LayerTest.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

void Print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool Fail(const std::string& step) {
    Print("failed: " + step);
    return false;
}

std::string Rgb(COLORREF c) {
    return std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," +
           std::to_string(GetBValue(c));
}

std::string Rect(const RECT& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) +
           "," + std::to_string(r.Bottom);
}

// ---------------------------------------------------------------------------
// The bar manager

const char* StyleName(TqbBarManagerStyle style) {
    switch (style) {
    case bmsStandard:
        return "bmsStandard";
    case bmsEnhanced:
        return "bmsEnhanced";
    default:
        return "bmsFlat";
    }
}

std::string Button(TqbBarManager* m) {
    return std::to_string(m->GetButtonWidth()) + "x" + std::to_string(m->GetButtonHeight());
}

bool Metrics(TqbBarManager* m) {
    for (TqbBarManagerStyle style : {bmsStandard, bmsEnhanced, bmsFlat}) {
        m->SetStyle(style);
        Print(std::string("metrics ") + StyleName(style) + " arrow " +
              std::to_string(m->GetButtonArrowWidthReal()) + " button " + Button(m) + " grip " +
              std::to_string(m->GetGripOffset()) + "," + std::to_string(m->GetGripSize()) +
              " indent " + std::to_string(m->GetSeparatorIndent()));
    }
    m->SetStyle(bmsEnhanced);
    m->SetLargeIcons(true);
    Print("metrics large arrow " + std::to_string(m->GetButtonArrowWidthReal()) + " button " +
          Button(m));
    m->SetLargeIcons(false);
    m->SetButtonArrowWidth(10);
    Print("metrics arrow-width 10 arrow " + std::to_string(m->GetButtonArrowWidthReal()));
    m->SetButtonArrowWidth(9);
    for (int percents : {95, 50, 0, 100}) {
        m->SetMostRecentItemsPercents(percents);
        Print("recent " + std::to_string(percents) + " " +
              std::to_string(m->GetMostRecentlyUsedUseCount()));
    }
    m->SetMostRecentItemsPercents(95);
    Print("flat " + Rgb(m->GetFlatToolbarsColor()) + " " + Rgb(m->GetFlatToolbarsDownedColor()) +
          " " + Rgb(m->GetFlatToolbarsDownedSelColor()) + " " + Rgb(m->GetFlatToolbarsSelColor()));
    return true;
}

// A manager that must not be made: its error's text.
bool Refused(const std::function<void()>& make, const char* step) {
    try {
        make();
    } catch (Exception& e) {
        Print("error " + e.Message.std_str());
        return true;
    }
    return Fail(step);
}

bool Errors(TForm* form) {
    TComponent notAForm(nullptr);
    return Refused([&] { new TqbBarManager(&notAForm); }, "error: a manager without a form") &&
           Refused([&] { new TqbBarManager(form); }, "error: a second manager");
}

// ---------------------------------------------------------------------------
// Captions and arrows

bool Texts() {
    Print("textof " + GetTextOf("&File").std_str() + " " + GetTextOf("A&&B").std_str() + " " +
          GetTextOf("End&").std_str());
    RECT tall{0, 0, 16, 22};
    POINT corners[3];
    ItemArrowCorners(tall, atRight, ItemArrowSize(tall, atRight), corners);
    Print("arrow 16x22 right " + std::to_string(ItemArrowSize(tall, atRight)) + " at " +
          std::to_string(corners[0].x) + "," + std::to_string(corners[0].y));
    RECT flat{0, 0, 16, 8};
    Print("arrow 16x8 right " + std::to_string(ItemArrowSize(flat, atRight)));
    return true;
}

// ---------------------------------------------------------------------------
// The item-class registry

// A button class of the tool's own: the registry pairs exact classes only.
class TToolButton : public TqbBarButton {
public:
    using TqbBarButton::TqbBarButton;
};

bool Controls() {
    const TqbBarItemControlClass button = qbBarItemControlClassOf(typeid(TqbBarButton));
    if (!button) {
        return Fail("control: the button has no control class");
    }
    Print("control TqbBarButton " + button.Name.std_str());
    const TqbBarItemControlClass descendant = qbBarItemControlClassOf(typeid(TToolButton));
    Print(std::string("control descendant ") + (descendant ? descendant.Name.std_str() : "none"));
    return true;
}

// ---------------------------------------------------------------------------
// Categories and groups

bool Categories() {
    {
        std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
        auto* m = new TqbBarManager(form.get());
        TStrings* categories = m->GetCategories();
        std::vector<TqbBarItem*> items;
        for (const char* name : {"A", "B", "C"}) {
            // The list starts with the one category "Default": A takes its place.
            if (items.empty()) {
                categories->Put(0, name);
            } else {
                categories->Add(name);
            }
            auto* item = new TqbBarButton(form.get());
            item->SetCategory(categories->Count() - 1);
            items.push_back(item);
        }
        categories->Move(0, 2);
        std::string names;
        for (int i = 0; i < categories->Count(); ++i) {
            names += (i > 0 ? "," : "") + categories->Get(i).std_str();
        }
        std::string of;
        for (TqbBarItem* item : items) {
            of += (of.empty() ? "" : ",") + std::to_string(item->GetCategory());
        }
        Print("categories " + names + " items " + of);
    }
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    auto* m = new TqbBarManager(form.get());
    TStrings* categories = m->GetCategories();
    categories->Put(0, "Only");
    auto* item = new TqbBarButton(form.get());
    item->SetCategory(0);
    // Deleting a category destroys its items; "Default" takes the empty
    // list's place.
    categories->Delete(0);
    Print("categories " + categories->Get(0).std_str() + " items " +
          std::to_string(m->GetItemCount()));
    return categories->Count() == 1 || Fail("categories: the default category");
}

const char* VisibleName(TqbBarItemVisible v) {
    switch (v) {
    case ivNever:
        return "ivNever";
    case ivInCustomizing:
        return "ivInCustomizing";
    default:
        return "ivAlways";
    }
}

bool Groups() {
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    auto* m = new TqbBarManager(form.get());
    (void)m;
    auto* a = new TqbBarGroup(form.get());
    auto* b = new TqbBarGroup(form.get());
    a->Add(b);
    try {
        b->Add(a);
        return Fail("group: recursion accepted");
    } catch (Exception& e) {
        Print("group error " + e.Message.std_str());
    }
    auto* item = new TqbBarButton(form.get());
    b->Add(item);
    a->SetVisible(ivNever);
    Print(std::string("group ") + VisibleName(b->GetVisible()) + " " +
          VisibleName(item->GetVisible()));
    return true;
}

// ---------------------------------------------------------------------------
// Items

bool Items(TForm* form, TqbBarManager* m) {
    auto* save = new TqbBarButton(form);
    save->SetCaption("&Save...");
    auto* ab = new TqbBarButton(form);
    ab->SetCaption("A&&B");
    Print("hint-rule " + save->GetHint().std_str() + " " + ab->GetHint().std_str());
    auto* print = new TqbBarButton(form);
    print->SetCaption("&Print");
    print->SetHint("Print|Sends the page to the printer");
    print->SetCaption("Print &now");
    Print("hint-rule " + print->GetHint().std_str());
    print->SetCaption("&Print");
    print->SetHint("Printer");
    print->SetCaption("Print &now");
    Print("hint-rule " + print->GetHint().std_str());

    std::vector<TqbBarButton*> radio;
    for (int i = 0; i < 3; ++i) {
        auto* button = new TqbBarButton(form);
        button->SetButtonStyle(bsChecked);
        button->SetGroupIndex(1);
        radio.push_back(button);
    }
    auto downs = [&] {
        std::string s;
        for (TqbBarButton* button : radio) {
            s += (s.empty() ? "" : ",") + std::string(button->GetDown() ? "1" : "0");
        }
        return s;
    };
    radio[0]->SetDown(true);
    std::string line = "radio " + downs();
    radio[1]->SetDown(true);
    line += " " + downs();
    radio[1]->SetDown(false);
    Print(line + " " + downs());

    auto* edit = new TqbBarEdit(form);
    edit->SetWidth(5);
    const int narrow = edit->GetWidth();
    edit->SetWidth(1000);
    const int wide = edit->GetWidth();
    edit->SetMaxLength(-3);
    Print("edit " + std::to_string(narrow) + " " + std::to_string(wide) + " " +
          std::to_string(edit->GetMaxLength()));

    TqbBarItemLinks links(m, nullptr);
    for (const char* caption : {"A", "B", "C"}) {
        auto* button = new TqbBarButton(form);
        button->SetCaption(caption);
        TqbBarItemLink* link = links.Add();
        link->SetItem(button);
        link->SetBeginGroup(*caption != 'C');
    }
    links.GetItem(1)->SetVisible(false);
    Print(std::string("begin-group ") + (links.GetItem(0)->GetBeginGroup() ? "1" : "0") + "," +
          (links.GetItem(2)->GetBeginGroup() ? "1" : "0"));

    std::string clicks;
    m->OnClickItem = [&](TqbBarManager*, TqbBarItem* item) {
        clicks += " OnClickItem " + GetTextOf(item->GetCaption()).std_str();
    };
    auto* open = new TqbBarButton(form);
    open->SetCaption("&Open");
    open->OnClick = [&](TPersistent*) {
        clicks += " OnClick " + GetTextOf(open->GetCaption()).std_str();
    };
    open->Click();
    Print("click" + clicks);
    m->OnClickItem = nullptr;
    std::string handled;
    Application->OnException = [&](TObject*, Exception* e) { handled = e->Message.std_str(); };
    open->OnClick = [](TPersistent*) { throw Exception("boom"); };
    open->Click();
    Application->OnException = nullptr;
    if (handled.empty()) {
        return Fail("click: the raising handler's exception was not handled");
    }
    Print("click handled " + handled);
    return true;
}

// ---------------------------------------------------------------------------
// Hint timing and placement

// "hint LABEL [TEXT] [RECT]" as asked, or "hint LABEL none".
std::string HintState(const std::string& label, bool withText, bool withRect) {
    AnsiString text;
    RECT rect{};
    if (!qbBarHintShowing(&text, &rect)) {
        return "hint " + label + " none";
    }
    return "hint " + label + (withText ? " " + text.std_str() : "") +
           (withRect ? " " + Rect(rect) : "");
}

// The cursor moves there as the user's mouse would move it.
void MoveCursor(int x, int y) {
    RawMouseInput(RawMouseKind::Move, POINT{x, y});
    LayerTest::Pump();
}

bool Hints(TqbBarManager* m, const std::string& outDir) {
    const AnsiString more = "More Buttons";
    MoveCursor(100, 100);
    m->HintActivate(true, more);
    LayerTest::Advance(999);
    Print(HintState("999", true, true));
    LayerTest::Advance(1);
    Print(HintState("1000", true, true));
    if (!outDir.empty()) {
        TqbBarHintWindow* window = qbBarHintWindow();
        if (window == nullptr || !LayerTest::SavePng(LayerTest::Capture(window->GetHandle()),
                                                     (outDir + "/hint.png").c_str())) {
            return Fail("save hint.png");
        }
    }
    LayerTest::Advance(9999);
    Print(HintState("10999", true, false));
    LayerTest::Advance(1);
    Print(HintState("11000", true, false));

    // Near the bottom of the 800 x 800 work area it shows above the point.
    MoveCursor(100, 790);
    m->HintActivate(true, more);
    LayerTest::Advance(1000);
    Print(HintState("bottom", false, true));
    m->HintActivate(false, "");

    // A request with nothing to show opens 400 ms of quick hints: one
    // 399 ms later shows at once, moved left to end at the right edge.
    m->HintActivate(true, "");
    LayerTest::Advance(399);
    MoveCursor(780, 100);
    m->HintActivate(true, more);
    Print(HintState("quick", false, true));

    // Withdrawn, and 400 ms later the next one waits its second again.
    m->HintActivate(false, "");
    LayerTest::Advance(400);
    m->HintActivate(true, more);
    Print(HintState("wait", false, true));
    m->HintActivate(false, "");
    return true;
}

// ---------------------------------------------------------------------------
// Glyph cells

// A 16 x 16 glyph: fuchsia with a blue 10 x 10 square at (3, 3).
std::unique_ptr<TBitmap> SquareGlyph() {
    auto glyph = std::make_unique<TBitmap>();
    glyph->SetWidth(16);
    glyph->SetHeight(16);
    TCanvas* canvas = glyph->GetCanvas();
    canvas->GetBrush()->SetColor(TColor(RGB(255, 0, 255)));
    canvas->FillRect(TRect(0, 0, 16, 16));
    canvas->GetBrush()->SetColor(TColor(RGB(0, 0, 255)));
    canvas->FillRect(TRect(3, 3, 13, 13));
    return glyph;
}

bool Glyphs(const std::string& outDir) {
    std::unique_ptr<TBitmap> glyph = SquareGlyph();
    TBitmap cells;
    cells.SetWidth(92);
    cells.SetHeight(22);
    HDC dc = cells.GetCanvas()->GetHandle();
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    struct Look {
        const char* name;
        bool enabled, greyed, flat, selected;
        std::vector<POINT> pixels;
    };
    const Look looks[] = {
        {"enabled", true, false, false, false, {{10, 10}}},
        {"greyed", true, true, false, false, {{10, 10}}},
        {"disabled", false, false, false, false, {{10, 10}, {16, 16}}},
        {"lifted", true, false, true, true, {{9, 9}, {16, 16}}},
    };
    int left = 0;
    for (const Look& look : looks) {
        const RECT target{left, 0, left + 23, 22};
        const RECT glyphRect{left + 3, 3, left + 19, 19};
        TransparentDraw(dc, face, target, glyphRect, glyph.get(), nullptr, -1, look.enabled,
                        look.greyed, look.flat, look.selected, false, clNone);
        std::string line = std::string("glyph ") + look.name;
        for (const POINT& p : look.pixels) {
            line += " " + Rgb(GetPixel(dc, left + p.x, p.y));
        }
        Print(line);
        left += 23;
    }
    if (!outDir.empty()) {
        CapturedImage image;
        image.width = 92;
        image.height = 22;
        for (int y = 0; y < 22; ++y) {
            for (int x = 0; x < 92; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                image.rgb.push_back(static_cast<uint32_t>(GetRValue(c)) << 16 |
                                    static_cast<uint32_t>(GetGValue(c)) << 8 | GetBValue(c));
            }
        }
        if (!LayerTest::SavePng(image, (outDir + "/glyphs.png").c_str())) {
            return Fail("save glyphs.png");
        }
    }
    return true;
}

int Run(const std::string& outDir) {
    LayerTest::Init();
    LayerTest::Clock().SetTickCount(0);
    std::unique_ptr<TForm> form(NewForm<TForm>(nullptr));
    auto* manager = new TqbBarManager(form.get());
    const bool ok = Metrics(manager) && Errors(form.get()) && Texts() && Controls() &&
                    Categories() && Groups() && Items(form.get(), manager) &&
                    Hints(manager, outDir) && Glyphs(outDir);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || std::string(argv[1]) != "--model" ||
        (argc == 3 && argv[2][0] == '-')) {
        std::fprintf(stderr, "usage: qvbars --model [OUT_DIR]\n");
        return 2;
    }
    const std::string outDir = argc == 3 ? argv[2] : "";
    if (!outDir.empty() && !std::filesystem::is_directory(outDir)) {
        std::fprintf(stderr, "qvbars: %s is no folder\n", outDir.c_str());
        return 2;
    }
    return Run(outDir);
}
