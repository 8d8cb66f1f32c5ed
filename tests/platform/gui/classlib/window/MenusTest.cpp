// Menus: short cut texts, the item tree's index arithmetic, the form's menu
// band with the toolkit's bar, opening menus by mouse and keyboard, hints,
// and pop-up menus through the scripted menu service.

#include "platform/gui/Menus.h"
#include "MdiTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/Mdi.h"
#include "platform/gui/MenuService.h"
#include "platform/gui/StdActns.h"
#include "platform/rtl/ServiceScope.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace wintest;

namespace {

using Menus = LayerFixture;
using MenusDeathTest = LayerFixture;

TMenuItem* Item(TComponent* owner, const char* caption, const char* name = "") {
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    item->SetName(name);
    return item;
}

std::vector<std::string> Captions(TMenuItem* parent) {
    std::vector<std::string> out;
    for (int i = 0; i < parent->GetCount(); ++i) {
        out.push_back(parent->Items(i)->GetCaption().c_str());
    }
    return out;
}

// The main window's menus as the viewer builds them.
struct MainWindow {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TMainMenu* menu = new TMainMenu(form.get());
    TMenuItem* file = Item(form.get(), "&File", "File1");
    TMenuItem* open = Item(form.get(), "&Open", "FileOpenItem");
    TMenuItem* close = Item(form.get(), "&Close", "FileCloseItem");
    TMenuItem* histSep = Item(form.get(), "-", "HistMenuSep");
    TMenuItem* exit = Item(form.get(), "E&xit", "FileExitItem");
    TMenuItem* window = Item(form.get(), "&Window", "Window1");
    TMenuItem* help = Item(form.get(), "&Help", "Help1");
    std::vector<std::string> children{"a.raw", "b.raw"};
    int windowClicks = 0;
    int recentClicks = 0;
    int recentTag = -1;

    MainWindow() {
        form->SetBounds(40, 40, 400, 300);
        file->SetHint("File related commands");
        menu->GetItems()->Add(file);
        menu->GetItems()->Add(window);
        menu->GetItems()->Add(help);
        for (TMenuItem* i : {open, close, histSep, exit}) {
            file->Add(i);
        }
        open->SetShortCut(ShortCut('O', TShiftState{ssCtrl}));
        for (const char* c :
             {"&Cascade", "Tile &Horizontally", "Tile &Vertically", "&Minimize All", "Close All"}) {
            window->Add(Item(form.get(), c));
        }
        help->Add(Item(form.get(), "Quarvel Viewer &Help"));
        window->OnClick = Closure(this, &MainWindow::Window1Click);
        form->SetMenu(menu);
    }

    void Window1Click(TObject*) {
        ++windowClicks;
        while (window->GetCount() > 5) {
            delete window->Items(5);
        }
        window->Add(Item(form.get(), "-"));
        for (size_t i = 0; i < children.size(); ++i) {
            TMenuItem* item = Item(form.get(), children[i].c_str());
            item->SetChecked(i == 0);
            item->SetTag(static_cast<int>(i));
            window->Add(item);
        }
    }

    void RecentFileClick(TObject* sender) {
        ++recentClicks;
        recentTag = static_cast<TMenuItem*>(sender)->GetTag();
    }

    // Frees the recently-used items above HistMenuSep and inserts the
    // entries (oldest first) newest first under a new separator.
    void RebuildRecentFilesMenu(const std::vector<std::string>& entries) {
        while (file->Items(2) != histSep) {
            delete file->Items(2);
        }
        file->Insert(2, Item(form.get(), "-"));
        for (size_t i = 0; i < entries.size(); ++i) {
            TMenuItem* item = Item(form.get(), entries[i].c_str());
            item->SetHint(("C:\\Data\\" + entries[i]).c_str());
            item->SetTag(static_cast<int>(i));
            item->OnClick = Closure(this, &MainWindow::RecentFileClick);
            file->Insert(3, item);
        }
    }

    HWND Handle() { return form->GetHandle(); }

    // Where the bar shows its index-th item, in the client coordinates
    // LayerTest::QtMouse takes.
    POINT BarPoint(UINT index) {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(Handle(), menu->GetHandle(), index, &r));
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ScreenToClient(Handle(), &p);
        return p;
    }

    void ClickBar(UINT index) {
        const POINT p = BarPoint(index);
        LayerTest::QtMouse(Handle(), RawMouseKind::Press, p, 1);
        LayerTest::Pump();
        LayerTest::QtMouse(Handle(), RawMouseKind::Release, p, 1);
        LayerTest::Pump();
    }
};

std::vector<std::string> AltKey(UINT vk, const char16_t* text) {
    RawKeyInput(true, VK_MENU);
    if (vk != 0) {
        RawKeyInput(true, vk, 0, false, text);
        RawKeyInput(false, vk);
    }
    RawKeyInput(false, VK_MENU);
    LayerTest::Pump();
    std::vector<std::string> shown = LayerTest::QtOpenMenu();
    LayerTest::QtCloseMenus();
    LayerTest::Pump();
    return shown;
}

const std::vector<std::string> kFileMenu{"&Open\tCtrl+O", "&Close", "-", "E&xit"};

} // namespace

// ---------------------------------------------------------------------------
// Short cut texts

TEST(ShortCuts, TextsRoundTrip) {
    struct Row {
        const char* name;
        TShortCut shortCut;
        const char* text;
    };
    const Row rows[] = {
        {"CtrlLetter", static_cast<TShortCut>(scCtrl | 'O'), "Ctrl+O"},
        {"ShiftDelete", static_cast<TShortCut>(scShift | VK_DELETE), "Shift+Del"},
        {"Backspace", VK_BACK, "BkSp"},
        {"Escape", VK_ESCAPE, "Esc"},
        {"PageUp", VK_PRIOR, "PgUp"},
        {"PageDown", VK_NEXT, "PgDn"},
        {"Insert", VK_INSERT, "Ins"},
        {"Enter", VK_RETURN, "Enter"},
        {"Space", VK_SPACE, "Space"},
        {"Tab", VK_TAB, "Tab"},
        {"Arrow", static_cast<TShortCut>(scAlt | VK_LEFT), "Alt+Left"},
        {"F1", VK_F1, "F1"},
        {"F12", VK_F12, "F12"},
        {"AltF4", static_cast<TShortCut>(scAlt | (VK_F1 + 3)), "Alt+F4"},
        {"AllModifiersInOrder", static_cast<TShortCut>(scShift | scCtrl | scAlt | 'S'),
         "Shift+Ctrl+Alt+S"},
        {"Digit", static_cast<TShortCut>(scCtrl | '5'), "Ctrl+5"},
        {"Keypad", 0x65, "Num 5"},
        {"Punctuation", static_cast<TShortCut>(scCtrl | 0xBC), "Ctrl+,"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(ShortCutToText(row.shortCut).c_str(), row.text);
        EXPECT_EQ(TextToShortCut(row.text), row.shortCut);
    }
    EXPECT_EQ(ShortCut('O', TShiftState{ssCtrl}), scCtrl | 'O');
    EXPECT_EQ(ShortCut(0x1234, TShiftState{ssCtrl}), scNone); // no such key
    WORD key = 0;
    TShiftState shift;
    ShortCutToKey(static_cast<TShortCut>(scShift | scAlt | (VK_F1 + 4)), key, shift);
    EXPECT_EQ(key, VK_F1 + 4);
    EXPECT_TRUE(shift == (TShiftState{ssShift, ssAlt}));
    // The reading ignores case and the modifiers' order; anything else is 0.
    EXPECT_EQ(TextToShortCut("ctrl+shift+o"), scCtrl | scShift | 'O');
    EXPECT_EQ(TextToShortCut("CTRL+PGDN"), scCtrl | VK_NEXT);
    struct Bad {
        const char* name;
        const char* text;
    };
    for (const Bad& bad : {Bad{"Empty", ""}, Bad{"ModifierAlone", "Ctrl+"},
                           Bad{"UnknownKey", "Ctrl+Foo"}, Bad{"UnknownModifier", "Hyper+A"},
                           Bad{"Twice", "Ctrl+Ctrl+A"}, Bad{"Trailing", "Ctrl+A+"}}) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(TextToShortCut(bad.text), scNone);
    }
    EXPECT_STREQ(ShortCutToText(scNone).c_str(), "");
    EXPECT_STREQ(ShortCutToText(static_cast<TShortCut>(scCtrl | 0xFF)).c_str(), "");
}

// ---------------------------------------------------------------------------
// The item tree

TEST_F(Menus, Index) {
    MainWindow m;
    m.RebuildRecentFilesMenu({"one.raw", "two.raw", "three.raw"});
    EXPECT_EQ(Captions(m.file), (std::vector<std::string>{"&Open", "&Close", "-", "three.raw",
                                                          "two.raw", "one.raw", "-", "E&xit"}));
    EXPECT_EQ(m.histSep->GetMenuIndex(), 6);
    EXPECT_EQ(m.file->IndexOf(m.exit), 7);
    EXPECT_EQ(m.file->Items(3)->GetTag(), 2);
    // Rebuilding frees the old items: each leaves the menu and its owner.
    const int owned = m.form->ComponentCount();
    m.RebuildRecentFilesMenu({"four.raw"});
    EXPECT_EQ(Captions(m.file),
              (std::vector<std::string>{"&Open", "&Close", "-", "four.raw", "-", "E&xit"}));
    EXPECT_EQ(m.form->ComponentCount(), owned - 2); // four freed, two made
    EXPECT_EQ(m.histSep->GetMenuIndex(), 4);
    m.RebuildRecentFilesMenu({});
    EXPECT_EQ(Captions(m.file), (std::vector<std::string>{"&Open", "&Close", "-", "-", "E&xit"}));
    // Taken out is not freed; an item has one place only.
    m.file->Remove(m.exit);
    EXPECT_EQ(m.exit->GetParent(), nullptr);
    EXPECT_EQ(m.exit->GetMenuIndex(), -1);
    m.file->Add(m.exit);
    EXPECT_THROW(m.window->Add(m.exit), EMenuError);
    EXPECT_THROW(m.file->Insert(9, Item(m.form.get(), "x")), EMenuError);
    EXPECT_THROW(m.file->Items(5), EMenuError);
    EXPECT_THROW(m.file->Add(m.file), EMenuError);
    m.exit->SetMenuIndex(0);
    EXPECT_EQ(m.file->Items(0), m.exit);
    EXPECT_EQ(m.exit->GetParentMenu(), m.menu);

    // The Window menu: its OnClick runs once per opening and the menu shows
    // the list it rebuilt.
    m.form->Show();
    LayerTest::Pump();
    const std::vector<std::string> statics{
        "&Cascade", "Tile &Horizontally", "Tile &Vertically", "&Minimize All", "Close All", "-"};
    m.ClickBar(1);
    EXPECT_EQ(m.windowClicks, 1);
    std::vector<std::string> expected = statics;
    expected.insert(expected.end(), {"a.raw", "b.raw"});
    EXPECT_EQ(LayerTest::QtOpenMenu(), expected);
    LayerTest::QtCloseMenus();
    LayerTest::Pump();
    m.children = {"c.raw"};
    m.ClickBar(1);
    EXPECT_EQ(m.windowClicks, 2);
    expected = statics;
    expected.push_back("c.raw");
    EXPECT_EQ(LayerTest::QtOpenMenu(), expected);
    EXPECT_EQ(m.window->GetCount(), 7);
    LayerTest::QtCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(m.windowClicks, 2);
}

TEST_F(Menus, RadioItemsOfAGroupCheckOneAtATime) {
    TForm form(nullptr);
    TMenuItem* parent = Item(&form, "View");
    std::vector<TMenuItem*> radios;
    for (const char* c : {"a", "b", "c"}) {
        TMenuItem* i = Item(&form, c);
        i->SetRadioItem(true);
        i->SetGroupIndex(1);
        parent->Add(i);
        radios.push_back(i);
    }
    TMenuItem* other = Item(&form, "d");
    other->SetRadioItem(true);
    other->SetGroupIndex(2);
    other->SetChecked(true);
    parent->Add(other);
    radios[0]->SetChecked(true);
    radios[2]->SetChecked(true);
    EXPECT_FALSE(radios[0]->GetChecked());
    EXPECT_TRUE(radios[2]->GetChecked());
    EXPECT_TRUE(other->GetChecked()); // another group
    delete parent;                    // frees its items
    EXPECT_EQ(form.ComponentCount(), 0);
}

// ---------------------------------------------------------------------------
// The menu band

TEST_F(Menus, BandTakesItsRoomFromTheClientAndHitsAsMenu) {
    MainWindow m;
    m.form->Show();
    LayerTest::Pump();
    const HWND hwnd = m.Handle();
    EXPECT_EQ(GetMenu(hwnd), m.menu->GetHandle());
    RECT client{};
    GetClientRect(hwnd, &client);
    RECT window{};
    GetWindowRect(hwnd, &window);
    const int withBand = client.Height();
    RECT item{};
    ASSERT_TRUE(GetMenuItemRect(hwnd, m.menu->GetHandle(), 0, &item));
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    EXPECT_LE(item.Bottom, origin.y); // above the client area
    EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(item.Left + 2, item.Top + 2)), HTMENU);
    EXPECT_EQ(SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(origin.x + 2, origin.y - 1)), HTMENU);
    // Under the bar's widget the surface shows the band in the menu colour.
    const CapturedImage frame = LayerTest::CaptureFrame(hwnd);
    EXPECT_EQ(frame.At(item.Left - window.Left + 2, item.Top - window.Top + 2),
              GetSysColor(COLOR_MENU));
    EXPECT_EQ(frame.At(origin.x - window.Left + 2, origin.y - window.Top - 1),
              GetSysColor(COLOR_MENU));
    m.form->SetMenu(nullptr);
    EXPECT_EQ(GetMenu(hwnd), nullptr);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.Height(), withBand + GetSystemMetrics(SM_CYMENU));
    EXPECT_FALSE(GetMenuItemRect(hwnd, m.menu->GetHandle(), 0, &item));
    // A form whose handle comes later gets its band then.
    TForm later(nullptr);
    later.SetMenu(m.menu);
    EXPECT_EQ(m.menu->GetForm(), &later);
    EXPECT_EQ(GetMenu(later.GetHandle()), m.menu->GetHandle());
    EXPECT_EQ(m.form->GetMenu(), nullptr);
    // Freeing the menu takes the band away.
    delete m.menu;
    EXPECT_EQ(later.GetMenu(), nullptr);
    EXPECT_EQ(GetMenu(later.GetHandle()), nullptr);
    // Adjusting for a menu adds its band.
    RECT r(0, 0, 100, 100);
    RECT rm(0, 0, 100, 100);
    AdjustWindowRectEx(&r, WS_CAPTION, FALSE, 0);
    AdjustWindowRectEx(&rm, WS_CAPTION, TRUE, 0);
    EXPECT_EQ(rm.Height(), r.Height() + GetSystemMetrics(SM_CYMENU));
}

// The bar comes back with its window after a hide.
TEST_F(Menus, BarSurvivesHidingItsWindow) {
    MainWindow m;
    m.form->Show();
    LayerTest::Pump();
    m.form->Hide();
    LayerTest::Pump();
    m.form->Show();
    LayerTest::Pump();
    m.ClickBar(0);
    EXPECT_EQ(LayerTest::QtOpenMenu(), kFileMenu);
    LayerTest::QtCloseMenus();
    // A line that becomes an item shows as one; radio items keep one check.
    m.histSep->SetCaption("&Recent");
    m.open->SetRadioItem(true);
    m.close->SetRadioItem(true);
    m.open->SetChecked(true);
    m.close->SetChecked(true);
    EXPECT_FALSE(m.open->GetChecked());
    m.ClickBar(0);
    EXPECT_EQ(LayerTest::QtOpenMenu(),
              (std::vector<std::string>{"&Open\tCtrl+O", "&Close", "&Recent", "E&xit"}));
    LayerTest::QtCloseMenus();
}

TEST_F(Menus, QtClick) {
    MainWindow m;
    int opens = 0;
    std::vector<std::string> shownAtClick{"not run"};
    m.open->OnClick = [&](TObject*) {
        ++opens;
        shownAtClick = LayerTest::QtOpenMenu();
    };
    std::vector<std::string> hints;
    TMenuHintSink previous =
        SetMenuHintSink([&](const AnsiString& h) { hints.push_back(h.c_str()); });
    m.open->SetHint("Open|Open a file");
    m.form->Show();
    LayerTest::Pump();
    m.ClickBar(0);
    EXPECT_EQ(LayerTest::QtOpenMenu(), kFileMenu);
    EXPECT_EQ(GetCapture(), nullptr); // the pop-up took the pointer
    EXPECT_TRUE(LayerTest::QtPickMenuItem("&Open\tCtrl+O"));
    EXPECT_EQ(opens, 0); // not inside the menu's own event
    LayerTest::Pump();
    EXPECT_EQ(opens, 1);
    EXPECT_TRUE(shownAtClick.empty()); // it ran after the menu closed
    // Opening showed the menu's hint, hovering the item's; closing cleared it.
    EXPECT_EQ(hints, (std::vector<std::string>{"File related commands", "Open|Open a file", ""}));
    LayerTest::Pump();
    EXPECT_EQ(opens, 1);
    SetMenuHintSink(previous);
    // A top item without items is a command of the bar itself.
    int abouts = 0;
    TMenuItem* about = Item(m.form.get(), "&About");
    about->OnClick = [&](TObject*) { ++abouts; };
    m.menu->GetItems()->Add(about);
    m.ClickBar(3);
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    EXPECT_EQ(abouts, 1);
}

// Items show their picture from the menu's image list; its transparent
// pixels stay out, and a list that goes away takes the pictures with it.
TEST_F(Menus, ItemsShowTheirMenusPictures) {
    MainWindow m;
    auto* images = new TImageList(m.form.get());
    TBitmap picture;
    picture.SetWidth(16);
    picture.SetHeight(16);
    picture.GetCanvas()->GetBrush()->SetColor(clWhite);
    picture.GetCanvas()->FillRect(TRect(0, 0, 16, 16));
    picture.GetCanvas()->GetBrush()->SetColor(clRed);
    picture.GetCanvas()->FillRect(TRect(4, 4, 12, 12));
    images->AddMasked(&picture, clWhite);
    m.menu->SetImages(images);
    m.close->SetImageIndex(0);
    m.exit->SetImageIndex(5); // outside the list: none
    m.form->Show();
    LayerTest::Pump();
    m.ClickBar(0);
    EXPECT_EQ(LayerTest::QtMenuItemPicturePixel("&Close", 8, 8), RGB(255, 0, 0));
    EXPECT_EQ(LayerTest::QtMenuItemPicturePixel("&Close", 1, 1), CLR_INVALID);
    EXPECT_EQ(LayerTest::QtMenuItemPicturePixel("E&xit", 8, 8), CLR_INVALID);
    LayerTest::QtCloseMenus();
    delete images;
    EXPECT_EQ(m.menu->GetImages(), nullptr);
    m.ClickBar(0);
    EXPECT_EQ(LayerTest::QtMenuItemPicturePixel("&Close", 8, 8), CLR_INVALID);
    LayerTest::QtCloseMenus();
}

// Decision 1: a press on the band that opens nothing holds the capture for
// the bar until the release; the form never sees the mouse meanwhile.
TEST_F(Menus, PressOnTheBandHoldsTheCaptureUntilTheRelease) {
    MainWindow m;
    m.form->Show();
    LayerTest::Pump();
    const HWND hwnd = m.Handle();
    RECT client{};
    GetClientRect(hwnd, &client);
    const POINT empty{client.Right - 4, -GetSystemMetrics(SM_CYMENU) / 2};
    LayerTest::StartTrace({hwnd});
    LayerTest::QtMouse(hwnd, RawMouseKind::Press, empty, 1);
    LayerTest::Pump();
    EXPECT_EQ(GetCapture(), hwnd);
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    LayerTest::QtMouse(hwnd, RawMouseKind::Move, POINT{20, 60}, 1);
    LayerTest::QtMouse(hwnd, RawMouseKind::Release, POINT{20, 60}, 1);
    LayerTest::Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    for (UINT msg : LayerTest::TracedNumbers()) {
        EXPECT_NE(msg, WM_LBUTTONUP);
        EXPECT_NE(msg, WM_MOUSEMOVE);
    }
    // The next press on an item opens its menu as usual.
    m.ClickBar(2);
    EXPECT_EQ(LayerTest::QtOpenMenu(), (std::vector<std::string>{"Quarvel Viewer &Help"}));
    LayerTest::QtCloseMenus();
}

// Decision 1: the keyboard opens menus: Alt+letter the letter's, Alt alone
// and F10 the first; a letter no menu has opens nothing.
namespace {

// A control whose "&" letter takes Alt+letter (as a label's or button's).
class Accel : public TCustomControl {
public:
    explicit Accel(TComponent* owner) : TCustomControl(owner) {}
    int presses = 0;

protected:
    void Dispatch(TMessage& m) override {
        if (m.Msg == CM_DIALOGCHAR && IsAccel(static_cast<WORD>(m.WParam), GetCaption())) {
            ++presses;
            m.Result = 1;
            return;
        }
        TCustomControl::Dispatch(m);
    }
};

} // namespace

TEST_F(Menus, KeyboardOpensTheLettersMenuOrTheFirst) {
    MainWindow m;
    auto* accel = new Accel(m.form.get());
    accel->SetParent(m.form.get());
    accel->SetCaption("&Go");
    m.form->Show();
    LayerTest::Pump();
    EXPECT_EQ(AltKey('H', u"h"), (std::vector<std::string>{"Quarvel Viewer &Help"}));
    EXPECT_EQ(m.windowClicks, 0);
    EXPECT_EQ(AltKey('W', u"w").size(), 8u);
    EXPECT_EQ(m.windowClicks, 1);
    EXPECT_EQ(AltKey(0, nullptr), kFileMenu);
    EXPECT_TRUE(AltKey('Q', u"q").empty());
    // An accelerator takes its letter before the menus.
    m.file->SetCaption("&Go");
    EXPECT_TRUE(AltKey('G', u"g").empty());
    EXPECT_EQ(accel->presses, 1);
    RawKeyInput(true, VK_F10);
    RawKeyInput(false, VK_F10);
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::QtOpenMenu(), kFileMenu);
    LayerTest::QtCloseMenus();
}

// Keys the desktop gives the window while its menu is open choose in the
// menu: the underlined letter its item, Escape closes it; a letter nothing
// underlines does nothing. A key held when the menu opened is let go in the
// layer too.
TEST_F(Menus, LettersInAnOpenMenuChooseTheItemTheyUnderline) {
    MainWindow m;
    int opens = 0;
    int exits = 0;
    m.open->OnClick = [&](TObject*) { ++opens; };
    m.exit->OnClick = [&](TObject*) { ++exits; };
    m.form->Show();
    LayerTest::Pump();
    const HWND top = m.Handle();
    const auto key = [top](UINT vk, const char* text) {
        LayerTest::QtKey(top, true, vk, text);
        LayerTest::QtKey(top, false, vk, text);
        LayerTest::Pump();
    };
    m.ClickBar(0);
    key('Q', "q");
    EXPECT_EQ(LayerTest::QtOpenMenu(), kFileMenu);
    key('X', "x");
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(opens, 0);

    m.ClickBar(0);
    key(VK_ESCAPE, nullptr);
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    EXPECT_EQ(exits, 1);

    // Alt+F opens the menu while both keys are still down.
    LayerTest::QtKey(top, true, VK_MENU);
    LayerTest::QtKey(top, true, 'F', "f");
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::QtOpenMenu(), kFileMenu);
    LayerTest::QtKey(top, false, 'F', "f");
    LayerTest::QtKey(top, false, VK_MENU);
    LayerTest::Pump();
    EXPECT_EQ(GetAsyncKeyState(VK_MENU) & 0x8000, 0);
    EXPECT_EQ(GetAsyncKeyState('F') & 0x8000, 0);
    key('O', "o");
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(exits, 1);
}

// Decision 2: a top item's OnClick runs inside the exception barrier; a
// throwing handler leaves the menu to open with what it has.
TEST_F(Menus, ThrowingOpeningHandlerStaysInsideTheBarrier) {
    static int caught = 0;
    caught = 0;
    SetDispatchExceptionHandler([](std::exception_ptr) { ++caught; });
    MainWindow m;
    m.window->OnClick = [](TObject*) { throw std::runtime_error("window list"); };
    m.form->Show();
    LayerTest::Pump();
    m.ClickBar(1);
    EXPECT_EQ(caught, 1);
    EXPECT_EQ(LayerTest::QtOpenMenu().size(), 5u);
    LayerTest::QtCloseMenus();
}

// An open menu shows its items' changes at once.
TEST_F(Menus, OpenMenuFollowsItsItems) {
    MainWindow m;
    m.form->Show();
    LayerTest::Pump();
    m.ClickBar(0);
    m.file->Insert(2, Item(m.form.get(), "&Save"));
    m.open->SetEnabled(false);
    m.exit->SetCaption("&Quit");
    delete m.close;
    EXPECT_EQ(LayerTest::QtOpenMenu(),
              (std::vector<std::string>{"&Open\tCtrl+O", "&Save", "-", "&Quit"}));
    EXPECT_FALSE(LayerTest::QtPickMenuItem("&Close"));
    m.histSep->SetVisible(false);
    EXPECT_EQ(LayerTest::QtOpenMenu(),
              (std::vector<std::string>{"&Open\tCtrl+O", "&Save", "&Quit"}));
    // A disabled item runs nothing when picked.
    int opens = 0;
    m.open->OnClick = [&](TObject*) { ++opens; };
    LayerTest::QtPickMenuItem("&Open\tCtrl+O");
    LayerTest::QtCloseMenus();
    LayerTest::Pump();
    EXPECT_EQ(opens, 0);
    // The bar follows its own items too.
    m.help->SetVisible(false);
    m.window->SetCaption("&Windows");
    RECT r{};
    EXPECT_FALSE(GetMenuItemRect(m.Handle(), m.menu->GetHandle(), 2, &r));
    m.ClickBar(1);
    EXPECT_EQ(m.windowClicks, 1);
    LayerTest::QtCloseMenus();
}

// Decision 2: a chosen item runs after the menu closed, inside the
// barrier; it may free its own menu, and a command whose item is gone
// meanwhile does nothing.
TEST_F(Menus, ChosenItemMayFreeItsMenu) {
    static int caught = 0;
    caught = 0;
    SetDispatchExceptionHandler([](std::exception_ptr) { ++caught; });
    MainWindow m;
    m.close->OnClick = [](TObject*) { throw std::runtime_error("close"); };
    int exits = 0;
    m.exit->OnClick = [&](TObject*) {
        ++exits;
        delete m.file;
    };
    m.form->Show();
    LayerTest::Pump();
    m.ClickBar(0);
    EXPECT_TRUE(LayerTest::QtPickMenuItem("&Close"));
    LayerTest::Pump();
    EXPECT_EQ(caught, 1);
    m.ClickBar(0);
    EXPECT_TRUE(LayerTest::QtPickMenuItem("E&xit"));
    LayerTest::Pump();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(Captions(m.menu->GetItems()), (std::vector<std::string>{"&Window", "&Help"}));
    m.ClickBar(0);
    EXPECT_EQ(m.windowClicks, 1);
    EXPECT_TRUE(LayerTest::QtPickMenuItem("a.raw"));
    delete m.window; // before the command runs
    LayerTest::Pump();
    EXPECT_EQ(Captions(m.menu->GetItems()), (std::vector<std::string>{"&Help"}));
}

// ---------------------------------------------------------------------------
// Pop-up menus

namespace {

class Panel : public TCustomControl {
public:
    explicit Panel(TComponent* owner) : TCustomControl(owner) {}
};

struct EditorPopup {
    TForm form{nullptr};
    TPopupMenu* popup = new TPopupMenu(&form);
    std::vector<std::string> clicked;
    std::vector<std::string> log;

    EditorPopup() {
        form.SetBorderStyle(bsNone);
        form.SetBounds(20, 20, 300, 200);
        for (const char* c : {"Undo", "-", "Cu&t", "Copy", "Paste", "Delete", "-", "Select All"}) {
            TMenuItem* item = Item(&form, c);
            if (!item->IsLine()) {
                item->OnClick = [this](TObject* sender) {
                    clicked.push_back(static_cast<TMenuItem*>(sender)->GetCaption().c_str());
                };
            }
            popup->GetItems()->Add(item);
        }
        popup->OnPopup = [this](TObject*) { log.push_back("popup"); };
    }

    void RightClick(HWND hwnd, POINT client) {
        ClientToScreen(hwnd, &client);
        RawMouseInput(RawMouseKind::Press, client, 2);
        RawMouseInput(RawMouseKind::Release, client, 2);
        LayerTest::Pump();
    }
};

} // namespace

TEST_F(Menus, ScriptedPopupPicksByCaptionAfterItsOnPopup) {
    auto menus = std::make_shared<ScriptedMenu>();
    menus->picks = {"Cut", "", "Paste"};
    ServiceScope<MenuService, SetMenuService> scope(menus);
    EditorPopup p;
    auto* panel = new Panel(&p.form);
    panel->SetParent(&p.form);
    panel->SetBounds(10, 10, 100, 80);
    panel->SetPopupMenu(p.popup);
    p.form.Show();
    LayerTest::Pump();
    TMenuItem* paste = p.popup->GetItems()->Items(4);
    paste->OnClick = [&](TObject*) {
        p.clicked.push_back("Paste");
        EXPECT_EQ(p.popup->GetPopupComponent(), panel);
    };
    p.RightClick(panel->GetHandle(), POINT{20, 30});
    EXPECT_EQ(p.clicked, (std::vector<std::string>{"Cu&t"}));
    EXPECT_EQ(p.log, (std::vector<std::string>{"popup"}));
    ASSERT_EQ(menus->shown.size(), 1u);
    EXPECT_EQ(menus->shown[0].size(), 8u);
    POINT screen{20, 30};
    ClientToScreen(panel->GetHandle(), &screen);
    EXPECT_EQ(menus->points[0], TPoint(screen.x, screen.y));
    // "" closes without a choice; a keyboard request pops up at the corner.
    SendMessageA(panel->GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel->GetHandle()),
                 -1);
    LayerTest::Pump();
    EXPECT_EQ(p.clicked.size(), 1u);
    // A disabled item is never chosen.
    paste->SetEnabled(false);
    p.RightClick(panel->GetHandle(), POINT{5, 5});
    EXPECT_EQ(p.clicked.size(), 1u);
    paste->SetEnabled(true);
    menus->picks = {"Paste"};
    p.popup->Popup(50, 60);
    EXPECT_EQ(p.clicked.size(), 1u); // posted: runs from the queue
    p.popup->SetPopupComponent(panel);
    LayerTest::Pump();
    EXPECT_EQ(p.clicked.back(), "Paste");
    // An item of a sub-menu is reached through its parent, whose OnClick
    // opens it; the parent itself is never the choice.
    TMenuItem* more = Item(&p.form, "More");
    int moreOpened = 0;
    more->OnClick = [&](TObject*) { ++moreOpened; };
    TMenuItem* deep = Item(&p.form, "&Deep");
    deep->OnClick = [&](TObject*) { p.clicked.push_back("Deep"); };
    more->Add(deep);
    p.popup->GetItems()->Add(more);
    menus->picks = {"More", "Deep"};
    p.popup->Popup(50, 60);
    p.popup->Popup(50, 60);
    LayerTest::Pump();
    EXPECT_EQ(moreOpened, 1);
    EXPECT_EQ(p.clicked.back(), "Deep");
    EXPECT_EQ(menus->shown.back().size(), 10u);
    // Freeing the menu leaves no dangling reference in the control.
    delete p.popup;
    EXPECT_EQ(panel->GetPopupMenu(), nullptr);
    p.RightClick(panel->GetHandle(), POINT{20, 30});
    EXPECT_TRUE(menus->picks.empty());
}

// A control's pop-up menu wins over a native edit's own menu: neither the
// edit's menu nor the form hears of the right click.
TEST_F(Menus, ControlsPopupMenuWinsOverTheEditsOwn) {
    auto menus = std::make_shared<ScriptedMenu>();
    menus->picks = {"Copy"};
    ServiceScope<MenuService, SetMenuService> scope(menus);
    EditorPopup p;
    auto* edit = new EditControl(&p.form);
    edit->SetParent(&p.form);
    edit->SetBounds(10, 10, 120, 24);
    edit->SetPopupMenu(p.popup);
    int formMenus = 0;
    p.form.OnContextPopup = [&](TObject*, TPoint, bool& handled) {
        ++formMenus;
        handled = true;
    };
    p.form.Show();
    LayerTest::Pump();
    p.RightClick(edit->GetHandle(), POINT{5, 5});
    EXPECT_EQ(p.clicked, (std::vector<std::string>{"Copy"}));
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    EXPECT_EQ(formMenus, 0);
    // Without one, the right click is the edit's again.
    edit->SetPopupMenu(nullptr);
    p.RightClick(edit->GetHandle(), POINT{5, 5});
    LayerTest::QtCloseMenus();
    EXPECT_EQ(menus->shown.size(), 1u);
}

// The program's menu service runs the toolkit's menu until it closes; the
// choice runs later, from the queue; sub-menus open with their OnClick.
TEST_F(Menus, ToolkitPopupRunsUntilClosedAndPostsTheChoice) {
    ServiceScope<MenuService, SetMenuService> scope(nullptr);
    EditorPopup p;
    TMenuItem* more = Item(&p.form, "More");
    int moreOpened = 0;
    more->OnClick = [&](TObject*) { ++moreOpened; };
    more->Add(Item(&p.form, "Deep"));
    p.popup->GetItems()->Add(more);
    p.popup->GetItems()->Items(0)->SetEnabled(false);
    p.form.Show();
    LayerTest::Pump();
    LayerTest::QtPickMenuItemWhenOpen("Copy");
    p.popup->Popup(40, 40);
    EXPECT_TRUE(LayerTest::QtOpenMenu().empty());
    EXPECT_TRUE(p.clicked.empty());
    LayerTest::Pump();
    EXPECT_EQ(p.clicked, (std::vector<std::string>{"Copy"}));
    EXPECT_EQ(p.log, (std::vector<std::string>{"popup"}));
    // A disabled item and closing choose nothing.
    LayerTest::QtPickMenuItemWhenOpen("Undo");
    p.popup->Popup(40, 40);
    LayerTest::QtPickMenuItemWhenOpen("");
    p.popup->SetAlignment(paRight);
    p.popup->Popup(200, 40);
    LayerTest::Pump();
    EXPECT_EQ(p.clicked.size(), 1u);
    EXPECT_EQ(moreOpened, 0);
}

TEST_F(MenusDeathTest, UnansweredPopupAbortsWithItsCaptions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto menus = std::make_shared<ScriptedMenu>();
    ServiceScope<MenuService, SetMenuService> scope(menus);
    EditorPopup p;
    EXPECT_DEATH(p.popup->Popup(10, 10),
                 "unanswered popup menu: Undo, -, Cu&t, Copy, Paste, Delete, -, Select All");
}

namespace {

// The viewer's Window menu on a real frame: its list of open children,
// rebuilt on opening, and the choice of one of them.
struct WindowMenuFrame {
    MdiFrame* frame = nullptr;
    TMainMenu* menu = nullptr;
    TMenuItem* window = nullptr;
    TMenuItem* cascadeItem = nullptr;

    WindowMenuFrame() {
        frame = MakeMdiFrame([this](MdiFrame* f) {
            auto* list = new TActionList(f);
            auto* cascade = new TWindowCascade(f);
            cascade->SetActionList(list);
            cascade->SetCaption("&Cascade");
            menu = new TMainMenu(f);
            window = Item(f, "&Window", "Window1");
            cascadeItem = Item(f, "");
            window->Add(cascadeItem);
            cascadeItem->SetAction(cascade);
            window->Add(Item(f, "Close All"));
            window->OnClick = Closure(this, &WindowMenuFrame::Window1Click);
            menu->GetItems()->Add(window);
            f->SetMenu(menu);
        });
    }

    void Window1Click(TObject*) {
        while (window->GetCount() > 2) {
            delete window->Items(2);
        }
        window->Add(Item(frame, "-"));
        for (int i = 0; i < frame->GetMDIChildCount(); ++i) {
            TCustomForm* child = frame->MDIChildren(i);
            TMenuItem* item = Item(frame, child->GetCaption().c_str());
            item->SetChecked(child == frame->GetActiveMDIChild());
            item->SetTag(i);
            item->OnClick = Closure(this, &WindowMenuFrame::WindowListClick);
            window->Add(item);
        }
    }

    void WindowListClick(TObject* sender) {
        const int index = static_cast<TMenuItem*>(sender)->GetTag();
        if (index < 0 || index >= frame->GetMDIChildCount()) {
            return;
        }
        TCustomForm* child = frame->MDIChildren(index);
        if (child->GetWindowState() == wsMinimized) {
            child->SetWindowState(wsNormal);
        } else {
            child->BringToFront();
        }
    }

    // Opens the Window menu from the band and picks `caption` in it.
    std::vector<std::string> Choose(const char* caption) {
        const HWND top = frame->GetHandle();
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(top, menu->GetHandle(), 0, &r));
        POINT p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        ScreenToClient(top, &p);
        LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
        LayerTest::Pump();
        LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
        LayerTest::Pump();
        const std::vector<std::string> shown = LayerTest::QtOpenMenu();
        EXPECT_TRUE(LayerTest::QtPickMenuItem(caption)) << caption;
        LayerTest::Pump();
        return shown;
    }
};

// The WM_MDIACTIVATE messages a child received that made it the active one.
int Activations(HWND child) {
    int n = 0;
    for (const TracedMessage& m : LayerTest::Trace()) {
        if (m.hwnd == child && m.message == WM_MDIACTIVATE &&
            m.lParam == reinterpret_cast<LPARAM>(child)) {
            ++n;
        }
    }
    return n;
}

} // namespace

TEST_F(Menus, WindowListActivatesTheChosenChild) {
    WindowMenuFrame m;
    MdiDoc* c1 = OpenDoc("c1");
    MdiDoc* c2 = OpenDoc("c2");
    MdiDoc* c3 = OpenDoc("c3");
    ASSERT_EQ(m.frame->GetActiveMDIChild(), c3);
    LayerTest::StartTrace({c1->GetHandle(), c2->GetHandle(), c3->GetHandle()});
    const std::vector<std::string> shown = m.Choose("c1");
    EXPECT_EQ(shown, (std::vector<std::string>{"&Cascade", "Close All", "-", "c1", "c2", "c3"}));
    EXPECT_TRUE(m.cascadeItem->GetEnabled()); // its action updated as the menu opened
    EXPECT_EQ(m.frame->GetActiveMDIChild(), c1);
    EXPECT_EQ(Activations(c1->GetHandle()), 1);
    EXPECT_EQ(GetFocus(), c1->edit->GetHandle());
    // The list shows the active child checked, once.
    m.Choose("c2");
    EXPECT_EQ(m.frame->GetActiveMDIChild(), c2);
    EXPECT_EQ(m.window->GetCount(), 6);
    EXPECT_TRUE(m.window->Items(3)->GetChecked()); // c1 was active as it opened
    EXPECT_FALSE(m.window->Items(4)->GetChecked());
    // A minimised child is restored, and active.
    c3->SetWindowState(wsMinimized);
    LayerTest::Pump();
    LayerTest::ClearTrace();
    m.Choose("c3");
    EXPECT_FALSE(IsIconic(c3->GetHandle()));
    EXPECT_EQ(m.frame->GetActiveMDIChild(), c3);
    EXPECT_EQ(Activations(c3->GetHandle()), 1);
}
