// The list view's input on a borderless form, through the toolkit's mouse
// and keys: the label editor pinned over a single cell and what an edit
// stores, column moves, dragging items, links and anchors with what reaches
// the shell, cell hints and the scroll hint.

#include "VelaListViewFixture.h"

#include "platform/gui/Services.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The screen cursor the list shows over links.
constexpr TCursor kLinkCursor = 8019;

// The visible hint windows other than the application's: the list's own
// scroll hint.
BOOL CollectHintWindow(HWND hwnd, LPARAM param) {
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (std::strcmp(name, "THintWindow") == 0 && IsWindowVisible(hwnd) &&
        hwnd != LayerTest::ShownHintWindow()) {
        *reinterpret_cast<HWND*>(param) = hwnd;
    }
    return TRUE;
}

HWND ScrollHintWindow() {
    HWND found = nullptr;
    EnumWindows(CollectHintWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string WindowText(HWND hwnd) {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(hwnd)) + 1, '\0');
    text.resize(
        static_cast<size_t>(GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

class VelaEdit : public VelaListViewFixture {
public:
    void SubItemEdits();
    void Endings();
    void Refused();
    void LongText();
    void CaptionEdits();
    void WindowGoes();
    void ColumnMoves();
    void CellClicks();
    void Drags();
    void AutoScroll();
    void LinkCursor();
    void Anchors();
    void OpenedAddresses();
    void CellHints();
    void ScrollHint();

    // The graph settings dialog's trace list: names editable in column 1.
    void Traces() {
        AddColumn("Trace", 60);
        AddColumn("Name", 150);
        AddRow({"1", "dipole"});
        AddRow({"2", "patch"});
        AddRow({"3", "horn"});
        list->SetSubItemEdit(true);
        list->SetSubItemSelect(true);
        editColumn = 1;
    }
    // Events as lines, in order.
    void Record() {
        list->OnCanEditCell = [this](TObject*, int item, int column, bool& allow) {
            allow = editColumn < 0 || column == editColumn;
            events.push_back("canedit " + std::to_string(item) + " " + std::to_string(column) +
                             (allow ? " 1" : " 0"));
        };
        list->OnEdited = [this](TObject*, TListItem* item, AnsiString& text) {
            events.push_back("edited " + std::to_string(item->GetIndex()) + " " + text.std_str());
            text = text + editSuffix.c_str();
        };
        list->OnURLClick = [this](TObject*, int item, const AnsiString& url, bool& handled) {
            events.push_back("url " + std::to_string(item) + " " + url.std_str());
            handled = handleUrls;
        };
        list->OnAnchorClick = [this](TObject*, const AnsiString& anchor) {
            events.push_back("anchor " + anchor.std_str());
        };
        list->OnAnchorEnter = [this](TObject*, const AnsiString& anchor) {
            events.push_back("enter " + anchor.std_str());
        };
        list->OnAnchorExit = [this](TObject*, const AnsiString& anchor) {
            events.push_back("exit " + anchor.std_str());
        };
    }
    // A pause after a click, so that the next one is no double click.
    void Settle() {
        LayerTest::Advance(1000);
        LayerTest::Pump();
    }
    void ClickAt(int x, int y) {
        Click(x, y);
        Settle();
    }
    void Type(const char* text) {
        for (const char* c = text; *c != '\0'; ++c) {
            const char one[2] = {*c, '\0'};
            const UINT vk = *c >= 'a' && *c <= 'z' ? static_cast<UINT>(*c - 'a' + 'A') : 0;
            LayerTest::QtKey(form->GetHandle(), true, vk, one);
            LayerTest::QtKey(form->GetHandle(), false, vk, "");
            LayerTest::Pump();
        }
    }
    HWND Editor() { return list->GetEditHandle(); }
    // The editor's rectangle in the list's client coordinates.
    RECT EditorRect() {
        RECT r{};
        GetWindowRect(Editor(), &r);
        POINT corners[2] = {{r.Left, r.Top}, {r.Right, r.Bottom}};
        MapWindowPoints(nullptr, list->GetHandle(), corners, 2);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    RECT CellRect(int item, int column) {
        const TRect r = list->GetItemRect(item, column);
        return RECT{r.Left, r.Top, r.Right, r.Bottom};
    }
    std::vector<std::string> Captions() {
        std::vector<std::string> out;
        for (int i = 0; i < list->GetItems()->GetCount(); ++i) {
            out.push_back(list->GetItems()->GetItem(i)->GetCaption().std_str());
        }
        return out;
    }
    int TopIndex() {
        return static_cast<int>(SendMessageA(list->GetHandle(), LVM_GETTOPINDEX, 0, 0));
    }
    // Runs each step on a fresh list, under its name.
    template <class Fixture>
    void Steps(std::initializer_list<std::pair<const char*, void (Fixture::*)()>> steps) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(name);
            Fresh();
            events.clear();
            editColumn = -1;
            editSuffix.clear();
            handleUrls = false;
            Record();
            (static_cast<Fixture*>(this)->*step)();
        }
    }

    std::vector<std::string> events;
    int editColumn = -1;
    std::string editSuffix;
    bool handleUrls = false;
};

using Lines = std::vector<std::string>;

// F2 on the name cell opens the editor exactly over it, and it stays there
// whatever the list asks when it changes size; Return stores the typed
// text in the cell and keeps the caption.
void VelaEdit::SubItemEdits() {
    Traces();
    Show();
    ClickAt(100, 3);
    ASSERT_EQ(list->GetCurrentColumn(), 1);
    events.clear();
    Key(VK_F2);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(events, Lines({"canedit 0 1 1"}));
    const RECT cell = CellRect(0, 1);
    EXPECT_EQ(cell.Left, 60);
    EXPECT_EQ(EditorRect(), cell);
    char text[64] = {};
    GetWindowTextA(Editor(), text, sizeof text);
    EXPECT_STREQ(text, "dipole");

    list->SetBounds(0, 0, 380, 180);
    LayerTest::Pump();
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(EditorRect(), cell);
    MoveWindow(Editor(), 0, 0, 10, 10, TRUE);
    EXPECT_EQ(EditorRect(), cell);

    Type("monopole");
    Key(VK_RETURN);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(events, Lines({"canedit 0 1 1", "edited 0 monopole"}));
    EXPECT_EQ(list->GetTextAtColRow(1, 0), AnsiString("monopole"));
    EXPECT_EQ(list->GetTextAtColRow(0, 0), AnsiString("1"));
    EXPECT_EQ(list->GetItems()->GetItem(1)->GetSubItems()->Get(0), AnsiString("patch"));

    // The caption cell: the editor's left edge 2 pixels left of the label.
    ClickAt(30, 16);
    ASSERT_EQ(list->GetCurrentColumn(), 0);
    editColumn = -1;
    Key(VK_F2);
    ASSERT_NE(Editor(), nullptr);
    RECT caption = CellRect(1, 0);
    caption.Left -= 2;
    EXPECT_EQ(EditorRect(), caption);
    list->SetEditText("P2");
    Key(VK_RETURN);
    EXPECT_EQ(list->GetTextAtColRow(0, 1), AnsiString("P2"));
    EXPECT_EQ(list->GetTextAtColRow(1, 1), AnsiString("patch"));
}

// How an edit ends: Return and a click elsewhere store the text (with what
// OnEdited makes of it), Escape stores nothing; the next edit works.
void VelaEdit::Endings() {
    const struct {
        const char* name;
        int how; // 0 Return, 1 Escape, 2 a click on another row
        const char* suffix;
        const char* stored;
        bool edited;
    } cases[] = {
        {"Return stores", 0, "", "yagi", true},
        {"OnEdited changes the text", 0, "-2", "yagi-2", true},
        {"Escape cancels", 1, "", "dipole", false},
        {"a click elsewhere stores", 2, "", "yagi", true},
    };
    Traces();
    // The first move away from anchors reports an exit; not of these cases.
    list->OnAnchorExit = nullptr;
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetTextAtColRow(1, 0, "dipole");
        editSuffix = c.suffix;
        ClickAt(100, 3);
        events.clear();
        Key(VK_F2);
        ASSERT_NE(Editor(), nullptr);
        Type("yagi");
        if (c.how == 0) {
            Key(VK_RETURN);
        } else if (c.how == 1) {
            Key(VK_ESCAPE);
        } else {
            ClickAt(100, 29);
        }
        EXPECT_EQ(Editor(), nullptr);
        EXPECT_EQ(list->GetTextAtColRow(1, 0), AnsiString(c.stored));
        EXPECT_EQ(list->GetTextAtColRow(0, 0), AnsiString("1"));
        const Lines expected =
            c.edited ? Lines({"canedit 0 1 1", "edited 0 yagi"}) : Lines({"canedit 0 1 1"});
        EXPECT_EQ(events, expected);
    }
}

// OnCanEditCell refusing the caption column: no editor, nothing stored.
void VelaEdit::Refused() {
    Traces();
    Show();
    ClickAt(30, 3);
    ASSERT_EQ(list->GetCurrentColumn(), 0);
    events.clear();
    Key(VK_F2);
    EXPECT_EQ(Editor(), nullptr);
    Type("x");
    Key(VK_RETURN);
    EXPECT_EQ(events, Lines({"canedit 0 0 0"}));
    EXPECT_EQ(list->GetTextAtColRow(0, 0), AnsiString("1"));
    EXPECT_EQ(list->GetTextAtColRow(1, 0), AnsiString("dipole"));
    // Allowed again, an edit opens.
    Key(VK_RIGHT);
    Key(VK_F2);
    EXPECT_NE(Editor(), nullptr);
    Key(VK_ESCAPE);
}

// The editor's whole text is stored, however long.
void VelaEdit::LongText() {
    Traces();
    Show();
    std::string longName;
    for (int i = 0; i < 2000; ++i) {
        longName += static_cast<char>('a' + i % 26);
    }
    list->StartEdit(1, 1);
    ASSERT_NE(Editor(), nullptr);
    list->SetEditText(longName.c_str());
    Key(VK_RETURN);
    EXPECT_EQ(list->GetTextAtColRow(1, 1).Length(), 2000);
    EXPECT_EQ(list->GetTextAtColRow(1, 1), AnsiString(longName.c_str()));
    EXPECT_EQ(list->GetTextAtColRow(0, 1), AnsiString("2"));
}

// Without SubItemEdit an edit of the caption is the base class's: it stores
// the caption and calls OnEdited.
void VelaEdit::CaptionEdits() {
    Traces();
    list->SetSubItemEdit(false);
    Show();
    list->StartEdit(2, 0);
    ASSERT_NE(Editor(), nullptr);
    list->SetEditText("horn antenna");
    Key(VK_RETURN);
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(list->GetTextAtColRow(0, 2), AnsiString("horn antenna"));
    EXPECT_EQ(list->GetTextAtColRow(1, 2), AnsiString("horn"));
    EXPECT_EQ(events, Lines({"edited 2 horn antenna"}));
}

// The list's window made again with an editor open: the editor goes with
// it, and the next click makes its cell current as usual.
void VelaEdit::WindowGoes() {
    Traces();
    Show();
    ClickAt(100, 3);
    Key(VK_F2);
    ASSERT_NE(Editor(), nullptr);
    list->SetBorderStyle(bsSingle);
    LayerTest::Pump();
    EXPECT_EQ(Editor(), nullptr);
    ClickAt(30, 30);
    EXPECT_EQ(list->GetCurrentItem(), 2);
    EXPECT_EQ(list->GetCurrentColumn(), 0);
    EXPECT_EQ(list->GetTextAtColRow(1, 0), AnsiString("dipole"));
    Key(VK_RIGHT);
    Key(VK_F2);
    EXPECT_NE(Editor(), nullptr);
    Key(VK_ESCAPE);
}

TEST_F(VelaEdit, SubItemEditor) {
    Steps<VelaEdit>({
        {"the name cell", &VelaEdit::SubItemEdits},
        {"endings", &VelaEdit::Endings},
        {"refused column 0", &VelaEdit::Refused},
        {"2,000 characters", &VelaEdit::LongText},
        {"caption edits without SubItemEdit", &VelaEdit::CaptionEdits},
        {"the window made again during an edit", &VelaEdit::WindowGoes},
    });
}

// Left and Right move the current column and stop at the ends.
void VelaEdit::ColumnMoves() {
    AddColumn("Trace", 60);
    AddColumn("Name", 150);
    AddColumn("Level", 80);
    AddRow({"1", "dipole", "-3"});
    AddRow({"2", "patch", "-10"});
    list->SetSubItemSelect(true);
    Show();
    ClickAt(30, 16);
    ASSERT_EQ(list->GetCurrentColumn(), 0);
    const struct {
        const char* name;
        UINT key;
        int column;
    } steps[] = {
        {"Left at column 0 stays", VK_LEFT, 0},
        {"Right", VK_RIGHT, 1},
        {"Right to the last", VK_RIGHT, 2},
        {"Right at the last stays", VK_RIGHT, 2},
        {"Left back", VK_LEFT, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        Key(s.key);
        EXPECT_EQ(list->GetCurrentColumn(), s.column);
        EXPECT_EQ(list->GetCurrentItem(), 1);
        EXPECT_TRUE(list->GetItems()->GetItem(1)->GetSelected());
    }
    list->SetColumnIndex(2);
    EXPECT_EQ(list->GetCurrentColumn(), 2);
    EXPECT_TRUE(list->GetItems()->GetItem(1)->GetSelected());
    EXPECT_FALSE(list->GetItems()->GetItem(0)->GetSelected());
    // Without SubItemSelect or SubItemEdit the keys leave the column alone.
    list->SetSubItemSelect(false);
    Key(VK_LEFT);
    EXPECT_EQ(list->GetCurrentColumn(), 2);
}

// A list that records the hook of a newly selected item.
class SelectionList : public TVelaListView {
public:
    using TVelaListView::TVelaListView;
    void SelectionChanged(int index) override { selected.push_back(index); }
    std::vector<int> selected;
};

// Left and right clicks name their cell; SwapItems exchanges two items'
// contents with their checks; the hover time reaches the control.
void VelaEdit::CellClicks() {
    AddColumn("Trace", 60);
    AddColumn("Name", 150);
    AddRow({"1", "dipole"});
    AddRow({"2", "patch"});
    list->SetCheckboxes(true);
    list->OnLeftClickCell = [this](TObject*, int item, int column) {
        events.push_back("cell " + std::to_string(item) + " " + std::to_string(column));
    };
    list->OnRightClickCell = [this](TObject*, int item, int column) {
        events.push_back("right " + std::to_string(item) + " " + std::to_string(column));
    };
    list->OnAnchorExit = nullptr;
    Show();
    events.clear();
    ClickAt(100, 16);
    ClickAt(30, 3);
    Click(100, 3, 2);
    Settle();
    EXPECT_EQ(events, Lines({"cell 1 1", "cell 0 0", "right 0 1"}));

    list->GetItems()->GetItem(1)->SetChecked(true);
    list->SwapItems(0, 1);
    EXPECT_EQ(Captions(), Lines({"2", "1"}));
    EXPECT_EQ(list->GetTextAtColRow(1, 0), AnsiString("patch"));
    EXPECT_EQ(list->GetTextAtColRow(1, 1), AnsiString("dipole"));
    EXPECT_TRUE(list->GetItems()->GetItem(0)->GetChecked());
    EXPECT_FALSE(list->GetItems()->GetItem(1)->GetChecked());
    list->SwapItems(0, 5);
    EXPECT_EQ(Captions(), Lines({"2", "1"}));

    list->SetHoverTime(250);
    EXPECT_EQ(list->GetHoverTime(), 250);
    EXPECT_EQ(SendMessageA(list->GetHandle(), LVM_GETHOVERTIME, 0, 0), 250);

    // A descendant hears each item that becomes selected.
    auto* other = new SelectionList(form.get());
    other->SetViewStyle(vsReport);
    other->SetParent(form.get());
    other->GetColumns()->Add()->SetWidth(100);
    for (int i = 0; i < 3; ++i) {
        other->GetItems()->Add()->SetCaption("x");
    }
    LayerTest::Pump();
    other->GetItems()->GetItem(2)->SetSelected(true);
    other->GetItems()->GetItem(2)->SetSelected(false);
    other->GetItems()->GetItem(0)->SetSelected(true);
    EXPECT_EQ(other->selected, std::vector<int>({2, 0}));
}

// Dragging an item with ReArrangeItems: released on empty space it goes to
// the end, on an item to that item's place; leaving the control ends the
// drag without moving. The item keeps its check, the rows their height.
void VelaEdit::Drags() {
    const struct {
        const char* name;
        int toX, toY;
        Lines order;
    } cases[] = {
        {"below the last item: to the end", 100, 150, {"a", "b", "d", "e", "c"}},
        {"onto item 0", 100, 10, {"c", "a", "b", "d", "e"}},
        {"onto item 4", 30, 90, {"a", "b", "d", "e", "c"}},
        {"out of the control", 100, 260, {"a", "b", "c", "d", "e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        AddColumn("Trace", 60);
        AddColumn("Name", 150);
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            AddRow({name, std::string("trace ") + name});
        }
        list->SetCheckboxes(true);
        list->SetReArrangeItems(true);
        list->SetItemHeight(20);
        Show();
        list->GetItems()->GetItem(2)->SetChecked(true);
        Mouse(RawMouseKind::Move, 30, 50);
        Mouse(RawMouseKind::Press, 30, 50, 1);
        Mouse(RawMouseKind::Move, c.toX, c.toY);
        const bool inside = c.toY < 200;
        EXPECT_EQ(list->GetCursor(), inside ? crDrag : crDefault);
        Mouse(RawMouseKind::Release, c.toX, c.toY, 1);
        Settle();
        EXPECT_EQ(Captions(), c.order);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(list->GetItems()->GetItem(i)->GetChecked(), c.order[i] == "c") << i;
            EXPECT_EQ(list->GetTextAtColRow(1, i), AnsiString(("trace " + c.order[i]).c_str()));
        }
        EXPECT_EQ(ItemRect(1).Top - ItemRect(0).Top, 20);
        Mouse(RawMouseKind::Move, 100, 150);
        EXPECT_EQ(list->GetCursor(), crDefault);
    }
}

// Near the bottom edge a drag scrolls a line every 300 ms of the list's
// timer; the drop lands on the item under the mouse.
void VelaEdit::AutoScroll() {
    AddColumn("Trace", 100);
    for (int i = 0; i < 40; ++i) {
        AddRow({std::to_string(i)});
    }
    list->SetReArrangeItems(true);
    Show();
    Mouse(RawMouseKind::Move, 30, 19);
    Mouse(RawMouseKind::Press, 30, 19, 1);
    Mouse(RawMouseKind::Move, 30, 195);
    EXPECT_EQ(TopIndex(), 0);
    LayerTest::Advance(300);
    LayerTest::Pump();
    EXPECT_EQ(TopIndex(), 1);
    LayerTest::Advance(300);
    LayerTest::Pump();
    EXPECT_EQ(TopIndex(), 2);
    Mouse(RawMouseKind::Release, 30, 195, 1);
    Settle();
    // Row 195 / 13 = 15 of the shown ones, 17 of the list.
    EXPECT_EQ(list->GetItems()->GetItem(17)->GetCaption(), AnsiString("1"));
    EXPECT_EQ(list->GetItems()->GetItem(1)->GetCaption(), AnsiString("2"));
    // No drag, no scrolling.
    Mouse(RawMouseKind::Move, 30, 195);
    LayerTest::Advance(600);
    LayerTest::Pump();
    EXPECT_EQ(TopIndex(), 2);
}

// With URLShow the mouse over a link shows the link cursor, past the check
// box (x > 16) in a list with check boxes.
void VelaEdit::LinkCursor() {
    AddColumn("Site", 150);
    AddColumn("Note", 150);
    AddRow({"http://example.org/trace", "plain"});
    AddRow({"plain", "mailto:lab@example.org"});
    list->SetCheckboxes(true);
    list->SetURLShow(true);
    Show();
    const struct {
        const char* name;
        int x, y;
        TCursor cursor;
    } cases[] = {
        {"over the check box at x 16", 16, 6, crDefault},
        {"past it at x 17", 17, 6, kLinkCursor},
        {"a plain cell", 200, 6, crDefault},
        {"a mail link in a sub-item", 200, 19, kLinkCursor},
        {"below the rows", 200, 100, crDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mouse(RawMouseKind::Move, c.x, c.y);
        EXPECT_EQ(list->GetCursor(), c.cursor);
        // The shape shows from the next move on: the toolkit asks the window
        // for it as the mouse arrives, before the list hears of the move.
        Mouse(RawMouseKind::Move, c.x, c.y);
        EXPECT_EQ(LayerTest::HostCursor(form->GetHandle()),
                  c.cursor == crDefault ? "arrow" : "hand");
    }
    list->SetURLShow(false);
    Mouse(RawMouseKind::Move, 18, 6);
    Mouse(RawMouseKind::Move, 17, 6);
    EXPECT_EQ(list->GetCursor(), crDefault);
}

// Moving onto an HTML anchor fires OnAnchorEnter once and shows the link
// cursor; moving off fires OnAnchorExit. The first move away from anchors
// reports an exit with no anchor, as the inside flag starts set.
void VelaEdit::Anchors() {
    AddColumn("Trace", 60);
    AddColumn("Name", 200);
    AddRow({"1", "<A HREF=\"trace2\">trace two</A> and more"});
    AddRow({"2", "plain"});
    Show();
    const struct {
        const char* name;
        int x, y;
        Lines events;
        TCursor cursor;
    } steps[] = {
        {"a plain cell first", 100, 19, {"exit "}, crDefault},
        {"onto the anchor", 70, 6, {"enter trace2"}, kLinkCursor},
        {"along the anchor", 80, 6, {}, kLinkCursor},
        {"past its end", 200, 6, {"exit trace2"}, crDefault},
        {"off the anchor again", 100, 19, {}, crDefault},
        {"back onto it", 72, 7, {"enter trace2"}, kLinkCursor},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        events.clear();
        Mouse(RawMouseKind::Move, s.x, s.y);
        EXPECT_EQ(events, s.events);
        EXPECT_EQ(list->GetCursor(), s.cursor);
    }
}

// Clicked links and anchors: OnURLClick first; when it does not handle
// them only web and mail addresses reach the shell.
void VelaEdit::OpenedAddresses() {
    auto shell = std::make_shared<ScriptedShell>();
    const std::shared_ptr<ShellService> previous = SetShellService(shell);
    const struct {
        const char* name;
        const char* cell;
        int x;
        bool handled;
        Lines events;
        Lines opened;
    } cases[] = {
        {"a web link opens",
         "http://example.org/a",
         100,
         false,
         {"url 0 http://example.org/a"},
         {"http://example.org/a"}},
        {"a secure web link opens",
         "HTTPS://example.org/b",
         100,
         false,
         {"url 0 HTTPS://example.org/b"},
         {"HTTPS://example.org/b"}},
        {"a mail link opens",
         "mailto:lab@example.org",
         100,
         false,
         {"url 0 mailto:lab@example.org"},
         {"mailto:lab@example.org"}},
        {"a handled link stays",
         "http://example.org/a",
         100,
         true,
         {"url 0 http://example.org/a"},
         {}},
        {"a file link is refused",
         "file:///etc/passwd",
         100,
         false,
         {"url 0 file:///etc/passwd"},
         {}},
        {"another scheme is refused",
         "ftp://example.org/x",
         100,
         false,
         {"url 0 ftp://example.org/x"},
         {}},
        {"a text merely holding a link stays",
         "see http://example.org",
         100,
         false,
         {"url 0 see http://example.org"},
         {}},
        {"a web anchor opens",
         "<A HREF=\"https://example.org/c\">site</A>",
         68,
         false,
         {"url 0 https://example.org/c"},
         {"https://example.org/c"}},
        {"a file anchor is refused",
         "<A HREF=\"file:///tmp/x\">file</A>",
         68,
         false,
         {"url 0 file:///tmp/x"},
         {}},
        {"a handled anchor stays",
         "<A HREF=\"https://example.org/c\">site</A>",
         68,
         true,
         {"url 0 https://example.org/c"},
         {}},
        {"an anchor without a scheme",
         "<A HREF=\"trace2\">two</A>",
         68,
         false,
         {"anchor trace2"},
         {}},
        {"beside the anchor", "<A HREF=\"trace2\">two</A>", 180, false, {}, {}},
    };
    AddColumn("Trace", 60);
    AddColumn("Name", 200);
    AddRow({"1", ""});
    list->SetURLShow(true);
    Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetTextAtColRow(1, 0, c.cell);
        handleUrls = c.handled;
        events.clear();
        shell->opened.clear();
        ClickAt(c.x, 6);
        Lines clicks;
        for (const std::string& e : events) {
            if (e.rfind("url ", 0) == 0 || e.rfind("anchor ", 0) == 0) {
                clicks.push_back(e);
            }
        }
        EXPECT_EQ(clicks, c.events);
        std::vector<std::string> opened;
        for (const AnsiString& o : shell->opened) {
            opened.push_back(o.std_str());
        }
        EXPECT_EQ(opened, c.opened);
    }
    SetShellService(previous);
}

// With AutoHint a cell's text shows as its hint at the cell, and only for a
// cell whose column cuts it; HTML shows as plain text unless HTMLHint. A
// move to another cell takes the hint away.
void VelaEdit::CellHints() {
    AddColumn("Trace", 60);
    AddColumn("Name", 150);
    AddRow({"a long trace caption", "<B>bold</B> words that run well past the end of the column"});
    AddRow({"1", "<B>fits</B>"});
    list->SetShowHint(true);
    list->SetAutoHint(true);
    Show();
    const struct {
        const char* name;
        int x, y;
        bool htmlHint;
        const char* hint;
        int column; // of the cell whose corner the hint takes
    } cases[] = {
        {"a cut caption", 30, 6, false, "a long trace caption", 0},
        {"a caption that fits", 30, 19, false, "", 0},
        {"a cut HTML cell as plain text", 100, 6, false,
         "bold words that run well past the end of the column", 1},
        {"with HTMLHint, its tags", 100, 6, true,
         "<B>bold</B> words that run well past the end of the column", 1},
        {"an HTML cell that fits", 100, 19, false, "", 1},
        {"below the rows", 100, 100, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        list->SetHTMLHint(c.htmlHint);
        Application->CancelHint();
        Mouse(RawMouseKind::Move, c.x, c.y);
        Mouse(RawMouseKind::Move, c.x + 1, c.y);
        LayerTest::Advance(Application->GetHintPause() + 10);
        LayerTest::Pump();
        EXPECT_EQ(LayerTest::ShownHint(), c.hint);
        if (*c.hint != '\0') {
            RECT shown{};
            GetWindowRect(LayerTest::ShownHintWindow(), &shown);
            const TRect cell = list->GetItemRect(c.y / 13, c.column);
            const TPoint corner =
                list->ClientToScreen(TPoint(c.column == 0 ? 0 : cell.Left, cell.Top));
            EXPECT_EQ(shown.Left, corner.x);
            EXPECT_EQ(shown.Top, corner.y);
        }
    }
    SCOPED_TRACE("a move to another cell");
    list->SetHTMLHint(false);
    Application->CancelHint();
    Mouse(RawMouseKind::Move, 30, 6);
    Mouse(RawMouseKind::Move, 31, 6);
    LayerTest::Advance(Application->GetHintPause() + 10);
    LayerTest::Pump();
    ASSERT_EQ(LayerTest::ShownHint(), "a long trace caption");
    Mouse(RawMouseKind::Move, 32, 7);
    EXPECT_EQ(LayerTest::ShownHint(), "a long trace caption");
    Mouse(RawMouseKind::Move, 100, 6);
    EXPECT_EQ(LayerTest::ShownHint(), "");
}

// With ScrollHint, dragging the scroll bar's thumb shows the caption of
// the item at the thumb's position 10 pixels right of the mouse; the end of
// scrolling hides it.
void VelaEdit::ScrollHint() {
    AddColumn("Trace", 100);
    for (int i = 0; i < 40; ++i) {
        AddRow({"trace " + std::to_string(i)});
    }
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        list->SetScrollHint(on);
        Show();
        RECT frame{};
        GetWindowRect(list->GetHandle(), &frame);
        const int x = frame.Right - GetSystemMetrics(SM_CXVSCROLL) / 2;
        std::string shown = "none";
        RECT hint{};
        POINT cursor{};
        int track = -1;
        LayerTest::OnModalIdle([&] {
            RawMouseInput(RawMouseKind::Move, POINT{x, frame.Top + 120});
        });
        LayerTest::OnModalIdle([&] {
            if (const HWND h = ScrollHintWindow()) {
                shown = WindowText(h);
                GetWindowRect(h, &hint);
            }
            GetCursorPos(&cursor);
            SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS, 0, 0, 0, 0, 0};
            GetScrollInfo(list->GetHandle(), SB_VERT, &si);
            track = si.nTrackPos;
            RawMouseInput(RawMouseKind::Release, POINT{x, frame.Top + 120}, 1);
        });
        // Below the arrow, on the thumb.
        RawMouseInput(RawMouseKind::Press, POINT{x, frame.Top + 40}, 1);
        LayerTest::Pump();
        EXPECT_GT(track, 0);
        if (on) {
            EXPECT_EQ(shown, "trace " + std::to_string(track));
            EXPECT_EQ(hint.Left, cursor.x + 10);
            EXPECT_EQ(hint.Top, cursor.y);
        } else {
            EXPECT_EQ(shown, "none");
        }
        EXPECT_EQ(ScrollHintWindow(), nullptr);
        SendMessageA(list->GetHandle(), WM_VSCROLL, SB_TOP, 0);
        Settle();
    }
}

TEST_F(VelaEdit, MouseAndKeys) {
    Steps<VelaEdit>({
        {"column moves", &VelaEdit::ColumnMoves},
        {"cell clicks, swaps and hover time", &VelaEdit::CellClicks},
        {"drags", &VelaEdit::Drags},
        {"auto-scroll", &VelaEdit::AutoScroll},
        {"link cursor", &VelaEdit::LinkCursor},
        {"anchors", &VelaEdit::Anchors},
        {"opened addresses", &VelaEdit::OpenedAddresses},
        {"cell hints", &VelaEdit::CellHints},
        {"scroll hint", &VelaEdit::ScrollHint},
    });
}

} // namespace
