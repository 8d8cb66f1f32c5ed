// qvbars [OUT_DIR]
//
// Builds a borderless form at (0, 0) with a 640 x 400 client area, a bar
// manager (bmsEnhanced, shortcuts in hints, a 16 x 16 image list) and three
// bars docked at the top: "Main menu" (row 0: File, Edit, Help), "Standard"
// (row 1 at 0, floating client width 144: New, Open, Save, then a group
// Cut, Copy, Paste) and "Format" (row 1 at 200: checked Bold, Italic,
// Underline). It drives the form through raw input on the virtual clock
// and prints one line per fact: each bar's style, row, column and window
// rectangle on the screen, the top dock, the "Open" item, the hovered
// item, the hint at 999 and 1000 ms, clicks and what they clicked, keys
// (Ctrl+O, Alt, Right, Return) and the head of the active chain with its
// selected item, the drag of "Standard" out to float (its floating client
// size), a double click on its caption that docks it back, and the drag of
// "Format" into the left dock. With OUT_DIR it saves floating.png (the
// floating "Standard" with its frame) and form.png (the form at the end).
// Exit status 0 when every step ran, else 1 after a line "failed: STEP"; 2
// for bad arguments.
//
// qvbars --form menus < COMMANDS
//
// The form "menus" driven by commands read from standard input; see
// qvbars_menus.cpp for the commands and the lines they print.
//
// qvbars --form items [--locale en|de] < COMMANDS
//
// The special items driven by commands on standard input, in the "en"
// (default) or "de" preset's conventions (qvbars_items.cpp).
//
// qvbars --form mdi
//
// An MDI frame driven by commands on standard input (qvbars_mdi.cpp).
//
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

#include "tools/qvbars_forms.h"

#include "bars/Qbbar.h"

#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Menus.h"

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

// ---------------------------------------------------------------------------
// The demonstration form

const char* DockingStyleName(TqbBarDockingStyle style) {
    switch (style) {
    case dsLeft:
        return "dsLeft";
    case dsTop:
        return "dsTop";
    case dsRight:
        return "dsRight";
    case dsBottom:
        return "dsBottom";
    default:
        return "dsNone";
    }
}

RECT WindowRectOf(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    return r;
}

// A 16 x 16 glyph: a square of `rgb` on fuchsia, the transparent colour.
void AddGlyph(TImageList* images, COLORREF rgb) {
    TBitmap glyph;
    glyph.SetWidth(16);
    glyph.SetHeight(16);
    TCanvas* canvas = glyph.GetCanvas();
    canvas->GetBrush()->SetColor(TColor(RGB(255, 0, 255)));
    canvas->FillRect(TRect(0, 0, 16, 16));
    canvas->GetBrush()->SetColor(TColor(rgb));
    canvas->FillRect(TRect(2, 2, 14, 14));
    images->AddMasked(&glyph, TColor(RGB(255, 0, 255)));
}

class DemoForm;

// The demonstration form: its parts are made while it is built.
class DemoWindow : public TForm {
public:
    DemoWindow(TComponent* owner, DemoForm* demo);
};

class DemoForm {
public:
    explicit DemoForm(const std::string& outDir) : outDir_(outDir) {}

    bool Run() {
        Build();
        return Layout() && Mouse() && Keys() && Drags();
    }

private:
    TqbBarButton* AddButton(TqbBar* bar, const char* caption, TShortCut shortCut = 0,
                            int image = -1, bool beginGroup = false,
                            TqbBarButtonStyle style = bsDefault) {
        auto* button = new TqbBarButton(owner_);
        button->SetCaption(caption);
        const std::string name = GetTextOf(caption).std_str();
        button->SetHint(name.c_str());
        button->SetShortCut(shortCut);
        button->SetImageIndex(image);
        button->SetButtonStyle(style);
        button->OnClick = [name](TPersistent*) { Print("clicked " + name); };
        TqbBarItemLink* link = bar->GetItemLinks()->Add();
        link->SetItem(button);
        link->SetBeginGroup(beginGroup);
        items_.push_back({name, button});
        return button;
    }

    TqbBar* AddBar(const char* caption, int row, int left) {
        TqbBar* bar = manager_->GetBars()->Add();
        bar->SetCaption(caption);
        bar->SetDockingStyle(dsTop);
        bar->SetRow(row);
        bar->SetDockedLeft(left);
        return bar;
    }

    void Build() {
        form_.reset(NewForm<DemoWindow>(nullptr, this));
        form_->Show();
        SetActiveWindow(form_->GetHandle());
        LayerTest::Pump();
    }

public:
    // The form's parts, made while the form is built (as a form resource
    // would make them): the manager lays its docks out once when the form
    // has loaded.
    void Populate(TForm* form) {
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 0, 640, 400);
        form->SetClientWidth(640);
        form->SetClientHeight(400);
        images_ = std::make_unique<TImageList>(nullptr);
        for (COLORREF rgb :
             {RGB(255, 255, 255), RGB(255, 255, 0), RGB(0, 0, 255), RGB(255, 0, 0), RGB(0, 128, 0),
              RGB(128, 128, 0), RGB(0, 0, 0), RGB(128, 0, 128), RGB(0, 128, 128)}) {
            AddGlyph(images_.get(), rgb);
        }
        owner_ = form;
        manager_ = new TqbBarManager(form);
        manager_->SetStyle(bmsEnhanced);
        manager_->SetShowShortCutInHint(true);
        manager_->SetImages(images_.get());

        TqbBar* menu = AddBar("Main menu", 0, 0);
        menu->SetIsMainMenu(true);
        AddButton(menu, "&File");
        AddButton(menu, "&Edit");
        AddButton(menu, "&Help");

        standard_ = AddBar("Standard", 1, 0);
        standard_->SetFloatClientWidth(144);
        AddButton(standard_, "&New", ShortCut('N', TShiftState{ssCtrl}), 0);
        AddButton(standard_, "&Open", ShortCut('O', TShiftState{ssCtrl}), 1);
        AddButton(standard_, "&Save", ShortCut('S', TShiftState{ssCtrl}), 2);
        AddButton(standard_, "Cu&t", 0, 3, true);
        AddButton(standard_, "&Copy", 0, 4);
        AddButton(standard_, "&Paste", 0, 5);

        format_ = AddBar("Format", 1, 200);
        AddButton(format_, "&Bold", 0, 6, false, bsChecked);
        AddButton(format_, "&Italic", 0, 7, false, bsChecked);
        AddButton(format_, "&Underline", 0, 8, false, bsChecked);

        bars_ = {menu, standard_, format_};
        for (TqbBar* bar : bars_) {
            bar->SetVisible(true);
        }
    }

private:
    TqbBarButton* Item(const std::string& name) const {
        for (const auto& [itemName, button] : items_) {
            if (itemName == name) {
                return button;
            }
        }
        return nullptr;
    }

    // The item's rectangle on the screen, empty when it does not show.
    RECT ItemOnScreen(const std::string& name) const {
        TqbBarButton* button = Item(name);
        for (TqbBar* bar : bars_) {
            TqbBarItemLinks* links = bar->GetItemLinks();
            for (int i = 0; button != nullptr && i < links->GetCount(); ++i) {
                TqbBarItemLink* link = links->GetItem(i);
                if (link->GetItem() != button || bar->GetControl() == nullptr) {
                    continue;
                }
                RECT r = link->GetItemRect();
                POINT origin{0, 0};
                ClientToScreen(bar->GetControl()->GetHandle(), &origin);
                return RECT(r.Left + origin.x, r.Top + origin.y, r.Right + origin.x,
                            r.Bottom + origin.y);
            }
        }
        return RECT();
    }

    POINT Centre(const std::string& name) const {
        const RECT r = ItemOnScreen(name);
        return POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
    }

    std::string DockLine(TqbBarDockingStyle style, const char* name) const {
        TqbDockControl* dock = manager_->GetBars()->GetDockControl(style);
        if (dock == nullptr || !dock->HandleAllocated()) {
            return std::string("dock ") + name + " none";
        }
        return std::string("dock ") + name + " " + Rect(WindowRectOf(dock->GetHandle()));
    }

    static std::string HintLine() {
        AnsiString text;
        RECT rect{};
        if (!qbBarHintShowing(&text, &rect)) {
            return "hint none";
        }
        return "hint " + text.std_str() + " " + Rect(rect);
    }

    std::string ActiveLine() const {
        auto* active = dynamic_cast<TqbBarControl*>(ActiveBarControl());
        if (active == nullptr || active->GetBar() == nullptr) {
            return "active none";
        }
        std::string line = "active " + active->GetBar()->GetCaption().std_str();
        if (TqbBarItemControl* selected = active->GetSelectedItem()) {
            if (selected->GetItem() != nullptr) {
                line += " " + GetTextOf(selected->GetItem()->GetCaption()).std_str();
            }
        }
        return line;
    }

    void Mouse(RawMouseKind kind, POINT p) {
        RawMouseInput(kind, p, kind == RawMouseKind::Move ? 0 : 1);
        LayerTest::Pump();
    }

    void Click(const std::string& name) {
        Print("click " + name);
        const POINT p = Centre(name);
        Mouse(RawMouseKind::Move, p);
        Mouse(RawMouseKind::Press, p);
        Mouse(RawMouseKind::Release, p);
    }

    void Key(const char* label, std::vector<UINT> keys) {
        Print(std::string("key ") + label);
        for (UINT vk : keys) {
            RawKeyInput(true, vk);
            LayerTest::Pump();
        }
        for (auto vk = keys.rbegin(); vk != keys.rend(); ++vk) {
            RawKeyInput(false, *vk);
            LayerTest::Pump();
        }
    }

    // A press, one move and a release: the press starts the drag's loop,
    // which takes the move and the release when it waits.
    void Drag(TqbBar* bar, POINT from, POINT to) {
        Print("drag " + bar->GetCaption().std_str() + " " + std::to_string(from.x) + "," +
              std::to_string(from.y) + " " + std::to_string(to.x) + "," + std::to_string(to.y));
        Mouse(RawMouseKind::Move, from);
        LayerTest::OnModalIdle([to] { RawMouseInput(RawMouseKind::Move, to, 0); });
        LayerTest::OnModalIdle([to] { RawMouseInput(RawMouseKind::Release, to, 1); });
        Mouse(RawMouseKind::Press, from);
        LayerTest::Pump();
    }

    bool Layout() {
        for (TqbBar* bar : bars_) {
            Print(BarLine(bar));
        }
        Print(DockLine(dsTop, "top"));
        Print("item Open " + Rect(ItemOnScreen("Open")));
        return true;
    }

    bool Mouse() {
        Mouse(RawMouseKind::Move, Centre("Open"));
        TqbBarItemControl* selected = manager_->GetSelectedItem();
        Print(std::string("hover ") + (selected != nullptr && selected->GetItem() != nullptr
                                           ? GetTextOf(selected->GetItem()->GetCaption()).std_str()
                                           : "none"));
        LayerTest::Advance(999);
        Print(HintLine());
        LayerTest::Advance(1);
        Print(HintLine());
        Click("Open");
        Click("Bold");
        Print(std::string("down Bold ") + (Item("Bold")->GetDown() ? "1" : "0"));
        return true;
    }

    bool Keys() {
        Key("Ctrl+O", {VK_CONTROL, 'O'});
        Key("Alt", {VK_MENU});
        Print(ActiveLine());
        Key("Right", {VK_RIGHT});
        Print(ActiveLine());
        Key("Return", {VK_RETURN});
        Print(ActiveLine());
        return true;
    }

    bool Drags() {
        Drag(standard_, POINT{4, 39}, POINT{300, 250});
        Print(BarLine(standard_));
        if (!outDir_.empty()) {
            TqbBarControl* floating = standard_->GetControl();
            if (floating == nullptr ||
                !LayerTest::SavePng(LayerTest::CaptureFrame(floating->GetHandle()),
                                    (outDir_ + "/floating.png").c_str())) {
                return Fail("save floating.png");
            }
        }
        const POINT at{376, 234};
        Print("dblclick Standard 376,234");
        Mouse(RawMouseKind::Move, at);
        // The first press starts a drag on the caption; its loop takes the
        // release waiting behind it.
        for (int i = 0; i < 2; ++i) {
            RawMouseInput(RawMouseKind::Press, at, 1);
            RawMouseInput(RawMouseKind::Release, at, 1);
            LayerTest::Pump();
        }
        Print(BarLine(standard_));
        Drag(format_, POINT{204, 39}, POINT{10, 200});
        Print(BarLine(format_));
        Print(DockLine(dsLeft, "left"));
        if (!outDir_.empty() && !LayerTest::SavePng(LayerTest::CaptureFrame(form_->GetHandle()),
                                                    (outDir_ + "/form.png").c_str())) {
            return Fail("save form.png");
        }
        return true;
    }

    std::string outDir_;
    std::unique_ptr<TForm> form_;
    std::unique_ptr<TImageList> images_;
    TForm* owner_ = nullptr;
    TqbBarManager* manager_ = nullptr;
    TqbBar* standard_ = nullptr;
    TqbBar* format_ = nullptr;
    std::vector<TqbBar*> bars_;
    std::vector<std::pair<std::string, TqbBarButton*>> items_;
};

DemoWindow::DemoWindow(TComponent* owner, DemoForm* demo) : TForm(owner) {
    demo->Populate(this);
}

int RunForm(const std::string& outDir) {
    LayerTest::Init();
    LayerTest::Clock().SetTickCount(0);
    bool ok = false;
    {
        DemoForm form(outDir);
        ok = form.Run();
    }
    LayerTest::Reset();
    return ok ? 0 : 1;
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

std::string BarLine(TqbBar* bar) {
    TqbBarControl* control = bar->GetControl();
    if (control == nullptr) {
        return "bar " + bar->GetCaption().std_str() + " hidden";
    }
    const TqbBarDockingStyle style = control->GetDockingStyle();
    std::string line = "bar " + bar->GetCaption().std_str() + " " + DockingStyleName(style);
    if (style != dsNone) {
        line += " row " + std::to_string(control->GetRow()) + " col " +
                std::to_string(control->GetCol());
    }
    line += " " + Rect(WindowRectOf(control->GetHandle()));
    if (style == dsNone) {
        RECT client{};
        ::GetClientRect(control->GetHandle(), &client);
        line += " client " + std::to_string(client.Right) + "x" + std::to_string(client.Bottom);
    }
    return line;
}

// The MDI form of qvbars_mdi.cpp.
int RunMdiForm();

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--form" && std::string(argv[2]) == "mdi") {
        return RunMdiForm();
    }
    if (argc >= 2 && std::string(argv[1]) == "--form") {
        if (argc == 3 && std::string(argv[2]) == "menus") {
            return RunMenusForm();
        }
        if (argc >= 3 && std::string(argv[2]) == "items") {
            if (argc == 3) {
                return RunItemsForm("en");
            }
            if (argc == 5 && std::string(argv[3]) == "--locale" &&
                (std::string(argv[4]) == "en" || std::string(argv[4]) == "de")) {
                return RunItemsForm(argv[4]);
            }
        }
        std::fprintf(stderr, "usage: qvbars --form menus|mdi|items [--locale en|de] < COMMANDS\n");
        return 2;
    }
    const bool model = argc >= 2 && std::string(argv[1]) == "--model";
    const int first = model ? 2 : 1;
    if (argc > first + 1 || (argc == first + 1 && argv[first][0] == '-')) {
        std::fprintf(stderr, "usage: qvbars [--model] [OUT_DIR] | --form menus|mdi|items\n");
        return 2;
    }
    const std::string outDir = argc == first + 1 ? argv[first] : "";
    if (!outDir.empty() && !std::filesystem::is_directory(outDir)) {
        std::fprintf(stderr, "qvbars: %s is no folder\n", outDir.c_str());
        return 2;
    }
    return model ? Run(outDir) : RunForm(outDir);
}
