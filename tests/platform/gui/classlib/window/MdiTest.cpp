// Multiple documents: the frame's client window, its children's places
// (default, cascade, tiles, icons), maximising and the frame's title,
// activation and its messages, the MDI keys, closing, and the non-client
// mouse of the children's frames (caption buttons, the move-and-size loop).

#include "platform/gui/Mdi.h"
#include "MdiTestSupport.h"
#include "WindowTestSupport.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Mdi_p.h"
#include "platform/gui/Menus.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace wintest;

namespace mditest {

constexpr UINT kF4 = 0x73;
constexpr UINT kF6 = 0x75;

class Mdi : public LayerFixture {};

using Frame = MdiFrame;

// A document that logs its activation.
class Doc : public MdiDoc {
public:
    // The handlers read the caption when they fire, so a document renamed after construction logs
    // its new name. They capture this, which holds because they are members of the document
    // itself.
    Doc(TComponent* owner, const char* caption) : MdiDoc(owner, caption) {
        OnActivate = [this](TObject*) { log.push_back(std::string(GetCaption().c_str()) + " on"); };
        OnDeactivate = [this](TObject*) {
            log.push_back(std::string(GetCaption().c_str()) + " off");
        };
    }
    // Grows through the whole test, so a test that checks one step clears it just before that
    // step.
    std::vector<std::string> log;
};

// CreateForm fills in the pointer passed to it, and the pointer's type decides which class is
// made. Application owns the result, so a test that needs a second frame calls
// Application->DestroyComponents first. The pump lets the messages of showing settle before the
// test measures anything.
Frame* MakeFrame() {
    Frame* frame = nullptr;
    Application->CreateForm(frame);
    frame->Show();
    LayerTest::Pump();
    return frame;
}

// The document belongs to Application, not to the frame or the caller, so the returned pointer is
// not to be deleted. When this returns, the messages queued by its creation and activation have
// been pumped.
Doc* Open(const char* caption) {
    Doc* doc = NewForm<Doc>(Application, caption);
    LayerTest::Pump();
    return doc;
}

// A window's rectangle in its parent's client coordinates.
RECT Placed(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT p[2] = {r.TopLeft(), r.BottomRight()};
    // A null source window means screen coordinates, and both corners are mapped in one call. For
    // a child document the parent is the MDI client; for the MDI client it is the frame.
    MapWindowPoints(nullptr, GetParent(hwnd), p, 2);
    return RECT(p[0], p[1]);
}

RECT ClientOf(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

// The offset from one default or cascaded place to the next: caption plus sizing frame, less one
// pixel. With a caption of 18 and a frame of 3 the step is 20.
int Step() {
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) - 1;
}

// The size expected of a minimised child: 160 border widths wide, and as high as a caption between
// two sizing frames. With a border of 1, a caption of 18 and a frame of 3 that is 160 by 24.
SIZE IconSize() {
    return SIZE{160 * GetSystemMetrics(SM_CXBORDER),
                GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME)};
}

// The modifiers go down before the key and come up after it in reverse order, as on a real
// keyboard, so the key itself arrives while they are held. The modifiers are key presses of their
// own too, which is why the short-cut handlers in the tests filter out VK_CONTROL and VK_SHIFT.
void Key(HWND top, UINT vk, bool ctrl, bool shift = false) {
    if (ctrl) {
        LayerTest::QtKey(top, true, VK_CONTROL);
    }
    if (shift) {
        LayerTest::QtKey(top, true, VK_SHIFT);
    }
    LayerTest::QtKey(top, true, vk);
    LayerTest::QtKey(top, false, vk);
    if (shift) {
        LayerTest::QtKey(top, false, VK_SHIFT);
    }
    if (ctrl) {
        LayerTest::QtKey(top, false, VK_CONTROL);
    }
    LayerTest::Pump();
}

// A screen point in the top-level window's client coordinates, as QtMouse
// takes it.
POINT OnTop(HWND top, POINT screen) {
    ScreenToClient(top, &screen);
    return screen;
}

TEST_F(Mdi, ClientTakesTheRoomAlignedControlsLeaveInTheFormsColour) {
    Frame* frame = MakeFrame();
    frame->SetColor(static_cast<TColor>(RGB(0x33, 0x66, 0x99)));
    auto* bar = AddControl<TPanel>(frame, "StatusBar", TRect(0, 0, 600, 20));
    // Aligned to the bottom, the bar takes 20 pixels off the client area, and the MDI client must
    // be laid into what is left.
    bar->SetAlign(alBottom);
    LayerTest::Pump();
    const HWND client = frame->GetClientHandle();
    ASSERT_NE(client, nullptr);
    char cls[32] = {};
    GetClassNameA(client, cls, sizeof cls);
    EXPECT_STREQ(cls, "MDICLIENT");
    // The frame's client area of 600 x 400 at 96 pixels per inch is scaled
    // to the screen's resolution as the form is built; the bar added later
    // keeps its 20 pixels.
    const int s = LayerTest::LayerScale();
    // At scale 1 the room is 600 by 380, at scale 2 it is 1200 by 780: the form's size is
    // multiplied, the bar's 20 pixels are not.
    const RECT room(0, 0, 600 * s, 400 * s - 20);
    EXPECT_EQ(Placed(client), room);
    const CapturedImage shown = LayerTest::Capture(client);
    // The middle of the frame, sampled while no document is open, so the pixel is the client's own
    // background.
    EXPECT_EQ(shown.At(300 * s, 200 * s), RGB(0x33, 0x66, 0x99));
    // The client never scrolls: a child moved past its edge leaves it as it was.
    Doc* doc = Open("doc");
    // Only the top left 50 by 30 pixels of the child stay inside the client. An MDI client with
    // scroll bars would show them for this, so the style bits and the unchanged client area below
    // prove that none appear.
    doc->SetBounds(room.Right - 50, room.Bottom - 30, 200 * s, 150 * s);
    LayerTest::Pump();
    EXPECT_EQ(GetWindowLongA(client, GWL_STYLE) & static_cast<LONG>(WS_HSCROLL | WS_VSCROLL), 0);
    EXPECT_EQ(ClientOf(client), room);
    // Without the frame a child cannot be made.
    frame->SetFormStyle(fsNormal);
    EXPECT_EQ(frame->GetClientHandle(), nullptr);
    // The orphan gets an owner of its own instead of Application. The owner goes at the end of the
    // scope, whatever the constructor did before it threw.
    std::unique_ptr<TComponent> owner = std::make_unique<TComponent>(nullptr);
    EXPECT_THROW(NewForm<Doc>(owner.get(), "orphan"), EInvalidOperation);
}

// Three vertical tiles are three columns of the client's full height.
TEST_F(Mdi, Tile) {
    Frame* frame = MakeFrame();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    Doc* c3 = Open("c3");
    frame->SetTileMode(tbVertical);
    frame->Tile();
    const RECT area = ClientOf(frame->GetClientHandle());
    std::vector<RECT> placed{Placed(c1->GetHandle()), Placed(c2->GetHandle()),
                             Placed(c3->GetHandle())};
    // Which child gets which column is left open, so the rectangles are sorted by their left edge
    // before they are compared.
    std::sort(placed.begin(), placed.end(),
              [](const RECT& a, const RECT& b) { return a.Left < b.Left; });
    // Each edge is a multiple of the width divided by 3, not a rounded width added up, so the
    // columns meet without gaps. A width of 700 gives edges at 0, 233, 466 and 700, and the last
    // column takes the odd pixel.
    const int w = area.Width();
    EXPECT_EQ(placed[0], RECT(0, 0, w / 3, area.Bottom));
    EXPECT_EQ(placed[1], RECT(w / 3, 0, 2 * w / 3, area.Bottom));
    EXPECT_EQ(placed[2], RECT(2 * w / 3, 0, w, area.Bottom));
    // The active child stays the active one.
    EXPECT_EQ(frame->GetActiveMDIChild(), c3);
}

TEST_F(Mdi, TilesShareTheRoomAboveTheIconsExactly) {
    // The expected lines count the columns in vertical mode and the rows in horizontal mode, for
    // the children that are not minimised.
    struct Case {
        const char* name;
        int children;
        int minimised;
        TTileMode mode;
        int lines; // columns side by side, rows stacked
    };
    const Case cases[] = {
        {"one alone", 1, 0, tbVertical, 1},
        {"two stacked", 2, 0, tbHorizontal, 2},
        {"three stacked", 3, 0, tbHorizontal, 3},
        {"four in two columns", 4, 0, tbVertical, 2},
        {"five in three columns", 5, 0, tbVertical, 3},
        {"seven in three rows", 7, 0, tbHorizontal, 3},
        {"three above an icon", 4, 1, tbVertical, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame* frame = MakeFrame();
        std::vector<Doc*> docs;
        for (int i = 0; i < c.children; ++i) {
            // The temporary string lives until Open has returned, so the pointer is good for the
            // whole construction of the document.
            docs.push_back(Open(("d" + std::to_string(i)).c_str()));
        }
        for (int i = 0; i < c.minimised; ++i) {
            // The children opened first are the ones minimised. In the last case that is d0, which
            // leaves d1 to d3 to be tiled in three columns.
            docs[static_cast<size_t>(i)]->SetWindowState(wsMinimized);
        }
        frame->SetTileMode(c.mode);
        frame->Tile();
        RECT room = ClientOf(frame->GetClientHandle());
        // One row of icons is taken off the room, however many children are minimised. That holds
        // while the icons of a case fit side by side; a case with more of them would have to
        // subtract further rows.
        if (c.minimised > 0) {
            room.Bottom -= IconSize().cy;
        }
        std::vector<RECT> tiles;
        for (Doc* d : docs) {
            if (!IsIconic(d->GetHandle())) {
                tiles.push_back(Placed(d->GetHandle()));
            }
        }
        // Three checks together prove an exact tiling without fixing where each tile lies: every
        // tile is inside the room, no two overlap, and their areas add up to the room's. A gap
        // would make the sum too small. The products are taken in long long, so large scales
        // cannot overflow them.
        long long area = 0;
        std::set<int> lines;
        for (size_t i = 0; i < tiles.size(); ++i) {
            const RECT& t = tiles[i];
            EXPECT_TRUE(t.Left >= room.Left && t.Top >= room.Top && t.Right <= room.Right &&
                        t.Bottom <= room.Bottom);
            area += static_cast<long long>(t.Width()) * t.Height();
            // Tiles in one column share their left edge, tiles in one row their top edge, so the
            // set keeps one entry per line. Left edges of 0, 200 and 400 count as three columns,
            // however many tiles stand under each.
            lines.insert(c.mode == tbVertical ? t.Left : t.Top);
            for (size_t j = i + 1; j < tiles.size(); ++j) {
                const RECT& u = tiles[j];
                // The comparisons are strict, so tiles that merely touch do not overlap. With one
                // tile ending at 200 and the next beginning there, the larger left and the smaller
                // right are both 200, and 200 < 200 is false.
                const bool overlap = std::max(t.Left, u.Left) < std::min(t.Right, u.Right) &&
                                     std::max(t.Top, u.Top) < std::min(t.Bottom, u.Bottom);
                EXPECT_FALSE(overlap) << i << " overlaps " << j;
            }
        }
        EXPECT_EQ(area, static_cast<long long>(room.Width()) * room.Height());
        EXPECT_EQ(static_cast<int>(lines.size()), c.lines);
        // Application owns the frame and its documents, so this clears both and the next case
        // starts with no child counted or placed.
        Application->DestroyComponents();
        LayerTest::Pump();
    }
}

TEST_F(Mdi, DefaultPlacesAndCascadeStepDownTheClient) {
    struct Case {
        const char* name;
        int clientHeight;
        int children;
    };
    const Case cases[] = {
        {"tall client wraps after m", 400, 8},
        {"short client wraps after one", 60, 3},
        {"too short for a step", 40, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame* frame = MakeFrame();
        // The frame has no aligned controls here, so the MDI client gets the whole 600 by
        // clientHeight.
        frame->SetClientSize(600, c.clientHeight);
        LayerTest::Pump();
        const int s = Step();
        // The number of steps that fit into a third of the client's height. With a step of 20 a
        // height of 400 gives 400 / 60 = 6, a height of 60 gives 1, and a height of 40 gives 0,
        // where every child fills the client from its corner.
        const int m = c.clientHeight / (3 * s);
        std::vector<Doc*> docs;
        for (int k = 0; k < c.children; ++k) {
            docs.push_back(Open(("d" + std::to_string(k)).c_str()));
            // There are m + 1 different places, after which the steps start again at the corner.
            // With m = 6 and a step of 20, child 6 lies at 120 and child 7 is back at 0.
            const int at = s * (k % (m + 1));
            // A child is smaller than the client by m steps, so the one in the last place just
            // reaches the client's far corner. With m = 6 and a step of 20 the width is 480, and
            // 120 + 480 = 600.
            EXPECT_EQ(Placed(docs.back()->GetHandle()),
                      RECT(at, at, at + 600 - m * s, at + c.clientHeight - m * s))
                << "default place of child " << k;
        }
        // Cascade: from the bottom of the z-order up, the active one last.
        docs.front()->BringToFront();
        frame->Cascade();
        // The documents were opened in order, each above the one before, and then the first was
        // raised. From the bottom up the z-order is therefore d1, d2 and so on, with d0 last. For
        // three children and m = 1, d1 lies at 0, d2 one step in, and d0 at 0 again.
        std::vector<Doc*> order(docs.begin() + 1, docs.end());
        order.push_back(docs.front());
        for (size_t k = 0; k < order.size(); ++k) {
            const int at = s * static_cast<int>(k % static_cast<size_t>(m + 1));
            EXPECT_EQ(Placed(order[k]->GetHandle()),
                      RECT(at, at, at + 600 - m * s, at + c.clientHeight - m * s))
                << "cascaded " << k;
        }
        Application->DestroyComponents();
        LayerTest::Pump();
    }
}

TEST_F(Mdi, MinimisedChildrenLieAsIconsAlongTheBottom) {
    Frame* frame = MakeFrame();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    Doc* c3 = Open("c3");
    // Taken before the child is minimised, as the place it must return to when it is restored.
    const RECT was = Placed(c1->GetHandle());
    const SIZE icon = IconSize();
    const int bottom = ClientOf(frame->GetClientHandle()).Bottom;
    // Slots count from the bottom left corner, with row 0 the lowest. With an icon of 160 by 24
    // and a client 400 high, slot(1, 0) is 160, 376, 320, 400.
    const auto slot = [&](int col, int row) {
        return RECT(col * icon.cx, bottom - (row + 1) * icon.cy, (col + 1) * icon.cx,
                    bottom - row * icon.cy);
    };
    c1->SetWindowState(wsMinimized);
    c2->SetWindowState(wsMinimized);
    EXPECT_EQ(Placed(c1->GetHandle()), slot(0, 0));
    EXPECT_EQ(Placed(c2->GetHandle()), slot(1, 0));
    // A restored child goes back; its slot is the next one taken.
    c1->SetWindowState(wsNormal);
    EXPECT_EQ(Placed(c1->GetHandle()), was);
    // Restoring a minimised child also activates it, although c3 was the active one until then.
    EXPECT_EQ(frame->GetActiveMDIChild(), c1);
    // c1 left the first slot free while c2 stayed in the second, so c3 fills the gap instead of
    // lining up behind c2.
    c3->SetWindowState(wsMinimized);
    EXPECT_EQ(Placed(c3->GetHandle()), slot(0, 0));
    // Arranged in the order they were made.
    frame->ArrangeIcons();
    // c3 held the first slot, but c2 was made earlier and so comes first after arranging. c1 is
    // restored and takes no slot.
    EXPECT_EQ(Placed(c2->GetHandle()), slot(0, 0));
    EXPECT_EQ(Placed(c3->GetHandle()), slot(1, 0));
    // A narrow client stacks them, still along its bottom.
    frame->SetClientSize(200, 300);
    LayerTest::Pump();
    const int narrowBottom = ClientOf(frame->GetClientHandle()).Bottom;
    // An icon is at least 160 wide, so a second one does not fit beside it in 200 pixels and
    // starts a new row above. No ArrangeIcons call is made here: the resize alone must move the
    // icons.
    EXPECT_EQ(Placed(c2->GetHandle()), RECT(0, narrowBottom - icon.cy, icon.cx, narrowBottom));
    EXPECT_EQ(Placed(c3->GetHandle()),
              RECT(0, narrowBottom - 2 * icon.cy, icon.cx, narrowBottom - icon.cy));
}

TEST_F(Mdi, Max) {
    // The menu band hears of every maximised child.
    std::vector<std::pair<HWND, HWND>> band;
    // Puts the earlier hook back when the test ends, by whatever way it ends. It is declared after
    // band, so it is destroyed first, and the hook that refers to band is gone before band is.
    struct Unhook {
        // Saved as the object is built, so unhook has to exist before the test installs its own
        // hook.
        std::function<void(HWND, HWND)> previous = winlayer::MdiMenuBandHook();
        ~Unhook() { winlayer::MdiMenuBandHook() = previous; }
    } unhook;
    winlayer::MdiMenuBandHook() = [&](HWND f, HWND c) { band.emplace_back(f, c); };
    Frame* frame = MakeFrame();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    const HWND top = frame->GetHandle();
    c2->SetWindowState(wsMaximized);
    BOOL maximised = FALSE;
    // WM_MDIGETACTIVE returns the active child and writes through lParam whether it is maximised.
    EXPECT_EQ(SendMessageA(frame->GetClientHandle(), WM_MDIGETACTIVE, 0,
                           reinterpret_cast<LPARAM>(&maximised)),
              reinterpret_cast<LRESULT>(c2->GetHandle()));
    EXPECT_TRUE(maximised);
    // The host's title carries the child's caption in brackets, while the window's own text stays
    // as it was. The next checks read that text and find the window by it, which must work without
    // the suffix.
    EXPECT_EQ(LayerTest::HostTitle(top), "Quarvel File Viewer - [c2]");
    char text[64] = {};
    GetWindowTextA(top, text, sizeof text);
    EXPECT_STREQ(text, "Quarvel File Viewer");
    EXPECT_EQ(FindWindowA(nullptr, "Quarvel File Viewer"), top);
    // The frame lies outside the client: the child's client area is the
    // client's.
    POINT childOrigin{0, 0};
    POINT clientOrigin{0, 0};
    ClientToScreen(c2->GetHandle(), &childOrigin);
    ClientToScreen(frame->GetClientHandle(), &clientOrigin);
    EXPECT_EQ(childOrigin.x, clientOrigin.x);
    EXPECT_EQ(childOrigin.y, clientOrigin.y);
    // An equal origin and an equal size together mean that the two client areas coincide on the
    // screen.
    EXPECT_EQ(ClientOf(c2->GetHandle()), ClientOf(frame->GetClientHandle()));
    // The title follows the maximised child's caption.
    c2->SetCaption("c2 renamed");
    EXPECT_EQ(LayerTest::HostTitle(top), "Quarvel File Viewer - [c2 renamed]");
    // Activating another child maximises it and restores the first.
    c1->BringToFront();
    // The maximised state passes with the activation: one child is zoomed at a time, and the title
    // names the new one.
    EXPECT_EQ(frame->GetActiveMDIChild(), c1);
    EXPECT_TRUE(IsZoomed(c1->GetHandle()));
    EXPECT_FALSE(IsZoomed(c2->GetHandle()));
    EXPECT_EQ(LayerTest::HostTitle(top), "Quarvel File Viewer - [c1]");
    // The client keeps a maximised child filling it as the frame grows.
    frame->SetClientSize(700, 450);
    LayerTest::Pump();
    EXPECT_EQ(ClientOf(c1->GetHandle()), ClientOf(frame->GetClientHandle()));
    c1->SetWindowState(wsNormal);
    EXPECT_EQ(LayerTest::HostTitle(top), "Quarvel File Viewer");
    const HWND h1 = c1->GetHandle();
    const HWND h2 = c2->GetHandle();
    // One call for c2 maximised, one for c1 taking over, and one with a null child for the
    // restore. The handover makes no null call in between, and neither the rename nor the resize
    // of the frame is reported. The list is compared here because the maximising below adds to it.
    EXPECT_EQ(band, (std::vector<std::pair<HWND, HWND>>{{top, h2}, {top, h1}, {top, nullptr}}));
    // A child made while another is maximised takes the state over.
    c2->SetWindowState(wsMaximized);
    Doc* c3 = Open("c3");
    EXPECT_TRUE(IsZoomed(c3->GetHandle()));
    EXPECT_FALSE(IsZoomed(h2));
    EXPECT_EQ(LayerTest::HostTitle(top), "Quarvel File Viewer - [c3]");
}

// The viewer opens its command line's files from the frame's OnShow, before
// the frame's window shows.
TEST_F(Mdi, ChildrenMadeWhileTheFrameShowsTakeTheFocusOnceItIsActive) {
    Frame* frame = nullptr;
    Application->CreateForm(frame);
    std::vector<Doc*> docs;
    // The documents are made from inside Show, at a time when the frame is not yet the active
    // window. The focus can therefore not simply be set as they are created; it has to arrive in
    // the last one's edit once the frame is active.
    frame->OnShow = [&](TObject*) {
        docs.push_back(NewForm<Doc>(Application, "a"));
        docs.push_back(NewForm<Doc>(Application, "b"));
    };
    frame->Show();
    LayerTest::Pump();
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(frame->GetMDIChildCount(), 2);
    EXPECT_EQ(frame->GetActiveMDIChild(), docs[1]);
    EXPECT_EQ(GetFocus(), docs[1]->edit->GetHandle());
    // The activation is logged once, so becoming active with the frame does not report it a second
    // time.
    EXPECT_EQ(docs[1]->log, (std::vector<std::string>{"b on"}));
}

// The frame's cancel mode reaches its own active control and the active
// child's, with the sender; not the other children's.
TEST_F(Mdi, FramesCancelModeReachesTheActiveChildsControl) {
    // Stands in front of a control's window procedure, notes the cancel-mode messages and hands
    // everything on, so the control behaves as before.
    struct Watch {
        TControl* control;
        std::vector<std::string>* log;
        // The control's own procedure, both to pass messages on to and to put back at the end of
        // the test.
        TWndMethod previous;
        void Proc(TMessage& m) {
            if (m.Msg == CM_CANCELMODE) {
                // The message carries its sender as a control pointer in LParam. Names are logged,
                // not captions, hence the SetName calls in the test.
                log->push_back(control->GetName().std_str() + " from " +
                               reinterpret_cast<TControl*>(m.LParam)->GetName().std_str());
            }
            previous(m);
        }
    };
    Frame* frame = MakeFrame();
    frame->SetName("Frame");
    auto* frameEdit = AddControl<EditControl>(frame, "FrameEdit", TRect(0, 0, 80, 20));
    frameEdit->SetAlign(alTop);
    Doc* a = Open("a");
    Doc* b = Open("b");
    a->edit->SetName("EditA");
    b->edit->SetName("EditB");
    ASSERT_EQ(frame->GetActiveMDIChild(), b);
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Watch>> watches;
    for (TControl* c : std::initializer_list<TControl*>{a->edit, b->edit, frameEdit}) {
        // The old procedure is copied before the next line replaces it. Each Watch is allocated on
        // its own because the new procedure holds its address, which must not change when the
        // vector grows.
        watches.push_back(std::make_unique<Watch>(Watch{c, &log, c->WindowProc}));
        c->WindowProc = TWndMethod(watches.back().get(), &Watch::Proc);
    }
    frame->SendCancelMode(frame);
    // The test has given the frame no active control yet, so the active child's edit is the only
    // one to log. EditA belongs to a child that is not active and hears nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"EditB from Frame"}));
    log.clear();
    frame->SetActiveControl(frameEdit);
    frame->SendCancelMode(a->edit);
    // With an active control of its own the frame tells that one first and then the active
    // child's. EditA appears as the sender, not as a receiver.
    EXPECT_EQ(log, (std::vector<std::string>{"FrameEdit from EditA", "EditB from EditA"}));
    // The watches and the log are locals, while the controls live on after the test. The old
    // procedures must be back before this function returns, so the checks since the hooking are
    // EXPECTs, which do not return early.
    for (const auto& w : watches) {
        w->control->WindowProc = w->previous;
    }
}

TEST_F(Mdi, TheActiveChildsCaptionFollowsTheFramesActivation) {
    Frame* frame = MakeFrame();
    Doc* doc = Open("doc");
    // Captures the child's frame anew at each call and reads one pixel of its caption, just below
    // the top frame and 60 pixels in from the side frame.
    const auto caption = [&] {
        const CapturedImage image = LayerTest::CaptureFrame(doc->GetHandle());
        return image.At(GetSystemMetrics(SM_CXFRAME) + 60, GetSystemMetrics(SM_CYFRAME) + 3);
    };
    EXPECT_EQ(caption(), GetSysColor(COLOR_ACTIVECAPTION));
    std::unique_ptr<TForm> other(NewForm<TForm>(nullptr));
    other->SetBounds(700, 100, 200, 100);
    other->Show();
    LayerTest::Pump();
    // Without another active window the next colour check would say nothing about losing the
    // activation.
    ASSERT_NE(GetActiveWindow(), frame->GetHandle());
    EXPECT_EQ(caption(), GetSysColor(COLOR_INACTIVECAPTION));
    frame->Show();
    LayerTest::Pump();
    EXPECT_EQ(caption(), GetSysColor(COLOR_ACTIVECAPTION));
    // The focus comes back to the edit inside the active child, not to the frame itself.
    EXPECT_EQ(GetFocus(), doc->edit->GetHandle());
}

TEST_F(Mdi, RaisingAChildActivatesItInWindowsOrder) {
    Frame* frame = MakeFrame();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    c1->BringToFront();
    LayerTest::Pump();
    // The logs still hold the activations of opening and raising, which are not part of what is
    // checked.
    c1->log.clear();
    c2->log.clear();
    const HWND h1 = c1->GetHandle();
    const HWND h2 = c2->GetHandle();
    LayerTest::StartTrace({h1, h2});
    c2->BringToFront();
    LayerTest::StopTrace();
    std::vector<TracedMessage> seen;
    for (const TracedMessage& t : LayerTest::Trace()) {
        // Raising a child sends many more messages. Only these two kinds are kept, because their
        // order between the two windows is the subject.
        if (t.message == WM_NCACTIVATE || t.message == WM_MDIACTIVATE) {
            seen.push_back(t);
        }
    }
    // Fatal, because the checks below index the four entries.
    ASSERT_EQ(seen.size(), 4u);
    const auto w = [](HWND h) { return reinterpret_cast<WPARAM>(h); };
    const auto l = [](HWND h) { return reinterpret_cast<LPARAM>(h); };
    // The old child is finished before the new one begins: its caption goes inactive, it is told
    // of the change, and then the same pair goes to the new child. Both WM_MDIACTIVATE messages
    // carry the same handles, the one losing the activation in wParam and the one gaining it in
    // lParam.
    EXPECT_TRUE(seen[0].hwnd == h1 && seen[0].message == WM_NCACTIVATE && seen[0].wParam == FALSE);
    EXPECT_TRUE(seen[1].hwnd == h1 && seen[1].message == WM_MDIACTIVATE &&
                seen[1].wParam == w(h1) && seen[1].lParam == l(h2));
    EXPECT_TRUE(seen[2].hwnd == h2 && seen[2].message == WM_NCACTIVATE && seen[2].wParam == TRUE);
    EXPECT_TRUE(seen[3].hwnd == h2 && seen[3].message == WM_MDIACTIVATE &&
                seen[3].wParam == w(h1) && seen[3].lParam == l(h2));
    EXPECT_EQ(c1->log, (std::vector<std::string>{"c1 off"}));
    EXPECT_EQ(c2->log, (std::vector<std::string>{"c2 on"}));
    EXPECT_EQ(GetFocus(), c2->edit->GetHandle());
    EXPECT_EQ(frame->GetActiveMDIChild(), c2);

    // A press into the lower child's client area raises and activates it.
    const HWND top = frame->GetHandle();
    POINT inside{4, 100}; // left of the upper child, which lies one step in
    ClientToScreen(h1, &inside);
    const POINT p = OnTop(top, inside);
    LayerTest::QtMouse(top, RawMouseKind::Move, p);
    LayerTest::QtMouse(top, RawMouseKind::Press, p, 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, p, 1);
    LayerTest::Pump();
    EXPECT_EQ(frame->GetActiveMDIChild(), c1);
    // GW_CHILD gives the topmost child, so this checks the raising apart from the activation.
    EXPECT_EQ(GetWindow(frame->GetClientHandle(), GW_CHILD), h1);
    EXPECT_EQ(GetFocus(), c1->edit->GetHandle());
}

TEST_F(Mdi, CtrlF6CyclesAndCtrlF4ClosesBeforeShortCuts) {
    Frame* frame = MakeFrame();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    Doc* c3 = Open("c3");
    // The children pass their keys on to the frame's short cuts.
    std::vector<std::string> shortCuts;
    for (Doc* d : {c1, c2, c3}) {
        // Captures d by value, as the loop variable changes with each pass. The flag for a handled
        // key is left alone, so the key goes on from the child to the frame.
        d->OnShortCut = [&shortCuts, d](TWMKey& msg, bool&) {
            if (msg.CharCode == VK_CONTROL || msg.CharCode == VK_SHIFT) {
                return;
            }
            shortCuts.push_back(std::string(d->GetCaption().c_str()) + " " +
                                std::to_string(msg.CharCode));
        };
    }
    frame->OnShortCut = [&](TWMKey& msg, bool& handled) {
        if (msg.CharCode == VK_CONTROL || msg.CharCode == VK_SHIFT) {
            return;
        }
        shortCuts.push_back("frame " + std::to_string(msg.CharCode));
        // Ends the key's way here, so it does nothing further after it is logged.
        handled = true;
    };
    const HWND top = frame->GetHandle();
    ASSERT_EQ(frame->GetActiveMDIChild(), c3);
    std::vector<TCustomForm*> visited;
    for (int i = 0; i < 3; ++i) {
        Key(top, kF6, true);
        visited.push_back(frame->GetActiveMDIChild());
    }
    // Each Ctrl+F6 puts the active child at the bottom and activates the next one down. From the
    // top the order c3, c2, c1 becomes c2, c1, c3, then c1, c3, c2, then c3, c2, c1 again. Merely
    // raising the second child would swap c3 and c2 for ever.
    EXPECT_EQ(visited, (std::vector<TCustomForm*>{c2, c1, c3}));
    EXPECT_EQ(GetFocus(), c3->edit->GetHandle());
    Key(top, kF6, true, true);
    // With Shift the bottom child comes to the top instead: from c3, c2, c1 first c1, then c2.
    EXPECT_EQ(frame->GetActiveMDIChild(), c1);
    Key(top, kF6, true, true);
    EXPECT_EQ(frame->GetActiveMDIChild(), c2);
    EXPECT_EQ(GetFocus(), c2->edit->GetHandle());
    // Ctrl+Tab is not the MDI's.
    Key(top, VK_TAB, true);
    EXPECT_EQ(frame->GetActiveMDIChild(), c2);
    // Ctrl+F4 closes the active child, which minimises by default.
    Key(top, kF4, true);
    EXPECT_TRUE(IsIconic(c2->GetHandle()));
    EXPECT_EQ(frame->GetMDIChildCount(), 3);
    // Only the Ctrl+Tab reached the short cuts, the child's then the frame's.
    EXPECT_EQ(shortCuts, (std::vector<std::string>{"c2 9", "frame 9"}));
}

TEST_F(Mdi, ClosingMinimisesUnlessFreedAndTheNextTakesOver) {
    Frame* frame = MakeFrame();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    Doc* c3 = Open("c3");
    c2->Close();
    EXPECT_TRUE(IsIconic(c2->GetHandle()));
    // Minimising is the default answer to a close, so the child still exists and still counts.
    EXPECT_EQ(frame->GetMDIChildCount(), 3);
    c3->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    // Makes c3 the active child before it is freed, so that its closing has an activation to hand
    // over.
    c3->BringToFront();
    c3->Close();
    LayerTest::Pump();
    ASSERT_EQ(frame->GetMDIChildCount(), 2);
    // The children are indexed in the order they were made, not by z-order, and the freed one
    // leaves no gap. With two left, index 2 is already out of range and throws.
    EXPECT_EQ(frame->MDIChildren(0), c1);
    EXPECT_EQ(frame->MDIChildren(1), c2);
    EXPECT_THROW(frame->MDIChildren(2), EStringListError);
    // The one below the freed child is the active one now.
    TCustomForm* active = frame->GetActiveMDIChild();
    ASSERT_NE(active, nullptr);
    // Either survivor is accepted, although c2 is minimised. What matters is that there is one and
    // that it is also the topmost.
    EXPECT_TRUE(active == c1 || active == c2);
    EXPECT_EQ(GetWindow(frame->GetClientHandle(), GW_CHILD), active->GetHandle());
    // A hidden active child hands over too.
    TCustomForm* other = active == c1 ? static_cast<TCustomForm*>(c2) : c1;
    active->Hide();
    EXPECT_EQ(frame->GetActiveMDIChild(), other);
    other->Hide();
    // With both remaining children hidden there is no active child, though neither has been
    // destroyed.
    EXPECT_EQ(frame->GetActiveMDIChild(), nullptr);
}

// ---------------------------------------------------------------------------
// The children's frames, on the window core alone.

struct RawMdi {
    HWND frame = nullptr;
    HWND client = nullptr;
    HWND child = nullptr;
};

// Builds a frame, an MDI client and one child from plain windows, without the form classes. The
// given handler receives the child's messages and has to pass what it does not answer to
// DefMDIChildProcA, which does the work of the frame.
RawMdi MakeRaw(Handler childProc) {
    RawMdi r;
    r.frame = Top(20, 20, 500, 400, WS_POPUP | WS_VISIBLE);
    CLIENTCREATESTRUCT ccs{nullptr, 100};
    r.client = CreateWindowExA(0, "MDICLIENT", nullptr,
                               WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 500,
                               400, r.frame, nullptr, nullptr, &ccs);
    // Entered under the null key before the child is created: its handle is not known until
    // WM_MDICREATE returns, yet messages reach it during creation.
    Handlers()[nullptr] = std::move(childProc);
    MDICREATESTRUCTA mcs{TestClass(),
                         "doc",
                         nullptr,
                         30,
                         40,
                         200,
                         150,
                         WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX |
                             WS_MAXIMIZEBOX,
                         0};
    // WM_MDICREATE returns the new child's handle as its result.
    r.child = reinterpret_cast<HWND>(
        SendMessageA(r.client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    LayerTest::Pump();
    return r;
}

LRESULT ChildDefault(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefMDIChildProcA(h, m, w, l);
}

// The point of a hit code on a window's frame, in screen coordinates. The
// toolkit's pointer lands on whole pixels of the screen's scale, so the
// point is one of those.
POINT FindHit(HWND hwnd, LRESULT code) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int s = LayerTest::LayerScale();
    // Scans rows from the top and each row from the right, so the answer is the rightmost point of
    // the topmost row that gives the code. For a caption that is its right end, for the bottom
    // right corner the upper part of the grip.
    for (int y = r.Top; y < r.Bottom; ++y) {
        for (int x = r.Right - 1; x >= r.Left; --x) {
            // At scale 2 this skips odd coordinates, on which the pointer could not land.
            if (x % s != 0 || y % s != 0) {
                continue;
            }
            if (SendMessageA(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == code) {
                return POINT{x, y};
            }
        }
    }
    // Records the failure but does not end the test, so callers get a point to go on with, the
    // window's corner.
    ADD_FAILURE() << "no point answers " << code;
    return POINT{r.Left, r.Top};
}

// Presses at the first point, moves through the others and releases at the last. An empty list
// makes it a plain click, released where it was pressed. With escape set, the key goes out before
// the release, while the button is still down.
void Drag(HWND top, POINT from, const std::vector<POINT>& to, bool escape) {
    LayerTest::QtMouse(top, RawMouseKind::Move, OnTop(top, from));
    LayerTest::QtMouse(top, RawMouseKind::Press, OnTop(top, from), 1);
    for (const POINT& p : to) {
        LayerTest::QtMouse(top, RawMouseKind::Move, OnTop(top, p));
    }
    if (escape) {
        LayerTest::QtKey(top, true, VK_ESCAPE);
        LayerTest::QtKey(top, false, VK_ESCAPE);
    }
    LayerTest::QtMouse(top, RawMouseKind::Release, OnTop(top, to.empty() ? from : to.back()), 1);
    LayerTest::Pump();
}

TEST_F(Mdi, MoveLoopFollowsTheMouseAndEscapeRestores) {
    std::vector<RECT> moving;
    std::vector<RECT> placedThen;
    bool captured = true;
    RawMdi m = MakeRaw([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_MOVING) {
            moving.push_back(*reinterpret_cast<RECT*>(l));
            // WM_MOVING carries the proposed rectangle in screen coordinates and comes before the
            // window takes it, so at this moment the window still stands where the move before put
            // it.
            placedThen.push_back(Placed(h));
            // Stays true only if the child held the capture at each WM_MOVING.
            captured = captured && GetCapture() == h;
        }
        return DefMDIChildProcA(h, msg, w, l);
    });
    const RECT before = Placed(m.child);
    RECT screen{};
    // Two records of the same place: the loop's rectangles are in screen coordinates, Placed
    // answers in the client's.
    GetWindowRect(m.child, &screen);
    const POINT grip = FindHit(m.child, HTCAPTION);
    LayerTest::StartTrace({m.child});
    // Both points are offsets from the grip, not from each other, so the second lies 50 and 25
    // pixels away from the start.
    Drag(m.frame, grip, {POINT{grip.x + 30, grip.y + 20}, POINT{grip.x + 50, grip.y + 25}}, true);
    LayerTest::StopTrace();
    std::vector<UINT> loop;
    for (const TracedMessage& t : LayerTest::Trace()) {
        if (t.message == WM_SYSCOMMAND || t.message == WM_GETMINMAXINFO ||
            t.message == WM_ENTERSIZEMOVE || t.message == WM_MOVING ||
            t.message == WM_CAPTURECHANGED || t.message == WM_EXITSIZEMOVE) {
            loop.push_back(t.message);
        }
    }
    // The size limits are asked for before the loop is entered, and the capture is given up before
    // the loop reports its end. Putting the window back on Escape sends no further WM_MOVING.
    EXPECT_EQ(loop, (std::vector<UINT>{WM_SYSCOMMAND, WM_GETMINMAXINFO, WM_ENTERSIZEMOVE, WM_MOVING,
                                       WM_MOVING, WM_CAPTURECHANGED, WM_EXITSIZEMOVE}));
    ASSERT_EQ(moving.size(), 2u);
    EXPECT_EQ(moving[0],
              RECT(screen.Left + 30, screen.Top + 20, screen.Right + 30, screen.Bottom + 20));
    // The window followed: at the second move it stood where the first put it.
    EXPECT_EQ(placedThen[1],
              RECT(before.Left + 30, before.Top + 20, before.Right + 30, before.Bottom + 20));
    EXPECT_TRUE(captured);
    EXPECT_EQ(Placed(m.child), before);
    EXPECT_EQ(GetCapture(), nullptr);

    // From the keyboard (no caption in wParam) the move starts where the
    // mouse is.
    const POINT at{grip.x + 5, grip.y + 5};
    LayerTest::QtMouse(m.frame, RawMouseKind::Move, OnTop(m.frame, at));
    LayerTest::Pump();
    // These steps run one after the other when the move loop has nothing to do. They have to be
    // queued beforehand, since SendMessageA does not return until the loop has ended.
    LayerTest::OnModalIdle([&] {
        LayerTest::QtMouse(m.frame, RawMouseKind::Move, OnTop(m.frame, POINT{at.x + 10, at.y + 5}));
    });
    LayerTest::OnModalIdle([&] { LayerTest::QtKey(m.frame, true, VK_RETURN); });
    SendMessageA(m.child, WM_SYSCOMMAND, SC_MOVE, 0);
    // The shift is 10 and 5, measured from where the mouse was when the command came; measured
    // from the grip it would be 15 and 10. Return keeps the new place where Escape would give it
    // up.
    EXPECT_EQ(Placed(m.child),
              RECT(before.Left + 10, before.Top + 5, before.Right + 10, before.Bottom + 5));
}

TEST_F(Mdi, SizeLoopTakesTheRewrittenRectangleWithinTheTrackingSizes) {
    std::vector<WPARAM> edges;
    RawMdi m = MakeRaw([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        // Raises the minimum tracking size to 150 by 100 for the second drag.
        if (msg == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{150, 100};
            return 0;
        }
        if (msg == WM_SIZING) {
            edges.push_back(w);
            auto* r = reinterpret_cast<RECT*>(l);
            // Rounds the width down to tens by moving the right edge, which is the one being
            // dragged. TRUE tells the loop that the rectangle was changed.
            r->Right = r->Left + r->Width() / 10 * 10; // widths in tens
            return TRUE;
        }
        return DefMDIChildProcA(h, msg, w, l);
    });
    const RECT before = Placed(m.child);
    // Moves by whole pixels of the screen's scale, as the pointer makes them.
    const int s = LayerTest::LayerScale();
    const POINT grip = FindHit(m.child, HTBOTTOMRIGHT);
    Drag(m.frame, grip, {POINT{grip.x + 37 * s, grip.y + 21 * s}}, false);
    RECT now = Placed(m.child);
    // At scale 1 the dragged width is 200 + 37 = 237, rewritten to 230, and the height is 150 + 21
    // = 171, which the handler leaves as it is.
    EXPECT_EQ(now, RECT(before.Left, before.Top, before.Left + (before.Width() + 37 * s) / 10 * 10,
                        before.Bottom + 21 * s));
    // Past the minimum the minimum tracking size holds. The drag starts at
    // the frame's very corner, so that the pointer stays below the caption
    // (taller the larger the scale: a move over it ends the loop).
    RECT corner{};
    GetWindowRect(m.child, &corner);
    // The last pixel inside the frame, rounded down to the scale: at scale 2 a right edge of 252
    // gives 251 / 2 * 2 = 250. The check below makes sure the rounded point is still on the
    // corner.
    const POINT grip2{(corner.Right - 1) / s * s, (corner.Bottom - 1) / s * s};
    ASSERT_EQ(SendMessageA(m.child, WM_NCHITTEST, 0, MAKELPARAM(grip2.x, grip2.y)), HTBOTTOMRIGHT);
    Drag(m.frame, grip2, {POINT{grip2.x - 150, grip2.y - 120}}, false);
    now = Placed(m.child);
    // At scale 1 the drag asks for 230 - 150 = 80 by 171 - 120 = 51, and the limits hold it at 150
    // by 100. The top left corner stays fixed, as the bottom right is the one that moves.
    EXPECT_EQ(now, RECT(before.Left, before.Top, before.Left + 150, before.Top + 100));
    EXPECT_EQ(edges, (std::vector<WPARAM>{WMSZ_BOTTOMRIGHT, WMSZ_BOTTOMRIGHT}));
}

TEST_F(Mdi, CaptionButtonsActOnReleaseOverThemAndDoubleClicksToggle) {
    std::vector<WPARAM> commands;
    RawMdi m = MakeRaw([&](HWND h, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
        if (msg == WM_SYSCOMMAND) {
            // The low four bits of a system command carry extra information: a move begun on the
            // caption arrives as SC_MOVE with the hit code added. Masked, it compares equal to
            // SC_MOVE.
            commands.push_back(w & 0xFFF0);
        }
        return DefMDIChildProcA(h, msg, w, l);
    });
    // Pressed, the button shows pressed while the mouse is over it; released
    // off it: nothing.
    const POINT max = FindHit(m.child, HTMAXBUTTON);
    const POINT off{max.x - 60, max.y + 40};
    const HWND top = m.frame;
    const CapturedImage up = LayerTest::CaptureFrame(m.child);
    CapturedImage pressed;
    CapturedImage left;
    // The press starts a loop that runs until the release, so the steps inside it are queued
    // before the press. The first captures the button held down and moves off it, the second
    // captures it again and releases there.
    LayerTest::OnModalIdle([&] {
        pressed = LayerTest::CaptureFrame(m.child);
        LayerTest::QtMouse(top, RawMouseKind::Move, OnTop(top, off));
    });
    LayerTest::OnModalIdle([&] {
        left = LayerTest::CaptureFrame(m.child);
        LayerTest::QtMouse(top, RawMouseKind::Release, OnTop(top, off), 1);
    });
    LayerTest::QtMouse(top, RawMouseKind::Move, OnTop(top, max));
    LayerTest::QtMouse(top, RawMouseKind::Press, OnTop(top, max), 1);
    LayerTest::Pump();
    EXPECT_NE(pressed.rgb, up.rgb);
    EXPECT_EQ(left.rgb, up.rgb);
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(IsZoomed(m.child));
    // Released over it: maximised.
    Drag(m.frame, max, {}, false);
    EXPECT_EQ(commands, (std::vector<WPARAM>{SC_MAXIMIZE}));
    EXPECT_TRUE(IsZoomed(m.child));
    // Back to the normal state, so that the next press finds the child with its usual frame.
    SendMessageA(m.client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m.child), 0);
    // The minimise button makes an icon; a double click on it restores.
    commands.clear();
    Drag(m.frame, FindHit(m.child, HTMINBUTTON), {}, false);
    ASSERT_TRUE(IsIconic(m.child));
    // Found once and used for both clicks: they have to hit the same spot to count as a double
    // click.
    const POINT icon = FindHit(m.child, HTCAPTION);
    Drag(m.frame, icon, {}, false);
    Drag(m.frame, icon, {}, false);
    EXPECT_FALSE(IsIconic(m.child));
    // A double click on the caption maximises.
    const POINT caption = FindHit(m.child, HTCAPTION);
    Drag(m.frame, caption, {}, false);
    Drag(m.frame, caption, {}, false);
    EXPECT_TRUE(IsZoomed(m.child));
    // The first click of each pair is a press on the caption and so begins a move, which ends with
    // nothing moved. The second becomes the double click: restore on the icon, maximise on the
    // normal caption.
    EXPECT_EQ(commands,
              (std::vector<WPARAM>{SC_MINIMIZE, SC_MOVE, SC_RESTORE, SC_MOVE, SC_MAXIMIZE}));
    // The close button closes: the client destroys the child.
    SendMessageA(m.client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(m.child), 0);
    Drag(m.frame, FindHit(m.child, HTCLOSE), {}, false);
    EXPECT_FALSE(IsWindow(m.child));
    EXPECT_EQ(SendMessageA(m.client, WM_MDIGETACTIVE, 0, 0), 0);
}

} // namespace mditest

namespace mditest {

// The frame's band: a maximised child's icon at its left end, its minimise,
// restore and close buttons at its right end, around the bar's items.
TEST_F(Mdi, MaximisedChildsIconAndButtonsSitInTheMenuBand) {
    // MakeFrame is not used because the menu has to be set before the frame is first shown.
    Frame* frame = nullptr;
    Application->CreateForm(frame);
    auto* menu = new TMainMenu(frame);
    auto* file = new TMenuItem(frame);
    file->SetCaption("&File");
    auto* open = new TMenuItem(frame);
    open->SetCaption("&Open");
    file->Add(open);
    menu->GetItems()->Add(file);
    frame->SetMenu(menu);
    frame->Show();
    LayerTest::Pump();
    const HWND top = frame->GetHandle();
    Doc* c1 = Open("c1");
    Doc* c2 = Open("c2");
    // The buttons are known by the hit codes of a normal frame; HTMAXBUTTON stands for the restore
    // button, since the child is maximised when it is shown.
    const struct Part {
        const char* name;
        LRESULT hit;
    } parts[] = {{"Icon", HTSYSMENU},
                 {"Minimise", HTMINBUTTON},
                 {"Restore", HTMAXBUTTON},
                 {"Close", HTCLOSE}};
    const auto noneShown = [&] {
        for (const Part& part : parts) {
            EXPECT_TRUE(winlayer::MdiBandButtonRect(top, part.hit).IsEmpty()) << part.name;
        }
    };
    noneShown();
    const auto firstItem = [&] {
        RECT r{};
        EXPECT_TRUE(GetMenuItemRect(top, menu->GetHandle(), 0, &r));
        return r;
    };
    // The item's place with no child maximised, to which it must return exactly once the buttons
    // are gone.
    const RECT plainItem = firstItem();
    RECT band{};
    GetWindowRect(top, &band);
    POINT clientOrigin{0, 0};
    ClientToScreen(top, &clientOrigin);
    RECT clientRect = ClientOf(top);
    // The band is the strip one menu height tall directly above the frame's client area, as wide
    // as that area, in screen coordinates.
    band = RECT(clientOrigin.x, clientOrigin.y - GetSystemMetrics(SM_CYMENU),
                clientOrigin.x + clientRect.Right, clientOrigin.y);

    c2->SetWindowState(wsMaximized);
    LayerTest::Pump();
    const RECT icon = winlayer::MdiBandButtonRect(top, HTSYSMENU);
    const RECT minimise = winlayer::MdiBandButtonRect(top, HTMINBUTTON);
    const RECT restore = winlayer::MdiBandButtonRect(top, HTMAXBUTTON);
    const RECT close = winlayer::MdiBandButtonRect(top, HTCLOSE);
    for (const Part& part : parts) {
        const RECT r = winlayer::MdiBandButtonRect(top, part.hit);
        EXPECT_FALSE(r.IsEmpty()) << part.name;
        EXPECT_TRUE(r.Left >= band.Left && r.Right <= band.Right && r.Top >= band.Top &&
                    r.Bottom <= band.Bottom)
            << part.name;
    }
    // The bar's items move right of the icon; the buttons stand right of them.
    const RECT item = firstItem();
    EXPECT_GE(item.Left, icon.Right);
    EXPECT_GT(item.Left, plainItem.Left);
    EXPECT_LT(item.Right, minimise.Left);
    // Minimise and restore may touch, while close must stand apart from them, hence the strict
    // comparison below.
    EXPECT_LE(minimise.Right, restore.Left);
    EXPECT_LT(restore.Right, close.Left);
    // Drawn: each button shows its glyph in the band, as the host shows it
    // too (the bar does not cover them).
    RECT window{};
    GetWindowRect(top, &window);
    const CapturedImage surface = LayerTest::CaptureFrame(top);
    const CapturedImage host = LayerTest::CaptureHost(top);
    const RECT insets = winlayer::DecorationInsets(*winlayer::Find(top));
    // Pixel counts can be compared only when the host shows the surface at the layer's own scale.
    // Otherwise the comparison with the host is left out.
    const bool sameScale =
        LayerTest::HostRatio(top) == static_cast<double>(LayerTest::LayerScale());
    const auto darkIn = [](const CapturedImage& img, const RECT& r, POINT at) {
        int dark = 0;
        for (int y = r.Top; y < r.Bottom; ++y) {
            for (int x = r.Left; x < r.Right; ++x) {
                const COLORREF c = img.At(x - at.x, y - at.y);
                // A pixel counts as dark when red and green are both below 64. Blue is not looked
                // at, so a dark blue counts too.
                dark += c != CLR_INVALID && GetRValue(c) < 64 && GetGValue(c) < 64 ? 1 : 0;
            }
        }
        return dark;
    };
    const POINT surfaceAt{window.Left, window.Top};
    // The two images start at different points: the surface at the window's corner, the host's
    // image inside the decoration. Each origin is subtracted from the screen coordinates before a
    // pixel is read.
    const POINT hostAt{window.Left + insets.Left, window.Top + insets.Top};
    // Cuts 3 pixels from each side, so that the button's dark edges are not taken for its glyph.
    const auto shrunk = [](RECT r) {
        return RECT(r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3);
    };
    for (const RECT& r : {minimise, restore, close}) {
        EXPECT_GT(darkIn(surface, shrunk(r), surfaceAt), 0);
        if (sameScale) {
            EXPECT_EQ(darkIn(host, shrunk(r), hostAt), darkIn(surface, shrunk(r), surfaceAt));
        }
    }

    // A press shows the button pushed while the mouse is over it; released
    // off it, nothing happens.
    LayerTest::StartTrace({c1->GetHandle(), c2->GetHandle()});
    // The band lies above the client area, so the y coordinates this gives are negative.
    const auto centre = [&](const RECT& r) {
        return OnTop(top, POINT{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    };
    const auto closeUp = LayerTest::CaptureFrame(top);
    LayerTest::QtMouse(top, RawMouseKind::Move, centre(close));
    LayerTest::QtMouse(top, RawMouseKind::Press, centre(close), 1);
    LayerTest::Pump();
    const CapturedImage pushed = LayerTest::CaptureFrame(top);
    EXPECT_NE(pushed.rgb, closeUp.rgb);
    // The button is still held here. Off its own button the close button must look up again, and
    // the release over the icon must not act for either of them.
    LayerTest::QtMouse(top, RawMouseKind::Move, centre(icon));
    LayerTest::Pump();
    EXPECT_EQ(LayerTest::CaptureFrame(top).rgb, closeUp.rgb);
    LayerTest::QtMouse(top, RawMouseKind::Release, centre(icon), 1);
    LayerTest::Pump();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(IsZoomed(c2->GetHandle()));
    // A click on the icon sends nothing either.
    LayerTest::QtMouse(top, RawMouseKind::Press, centre(icon), 1);
    LayerTest::QtMouse(top, RawMouseKind::Release, centre(icon), 1);
    LayerTest::Pump();
    // Empties the trace after reading, so each call reports the commands since the one before.
    // Only c1 and c2 are traced, so what is not c1 is c2. It asks c1 for its handle and so cannot
    // be called once c1 is freed.
    const auto commands = [&] {
        std::vector<std::string> out;
        for (const TracedMessage& t : LayerTest::Trace()) {
            if (t.message == WM_SYSCOMMAND) {
                out.push_back((t.hwnd == c1->GetHandle() ? "c1 " : "c2 ") +
                              std::to_string(t.wParam & 0xFFF0));
            }
        }
        LayerTest::ClearTrace();
        return out;
    };
    EXPECT_TRUE(commands().empty());
    const auto click = [&](const RECT& r) {
        LayerTest::QtMouse(top, RawMouseKind::Move, centre(r));
        LayerTest::QtMouse(top, RawMouseKind::Press, centre(r), 1);
        LayerTest::Pump();
        LayerTest::QtMouse(top, RawMouseKind::Release, centre(r), 1);
        LayerTest::Pump();
    };
    // Restore: the buttons go, the bar takes the whole band again.
    click(restore);
    EXPECT_EQ(commands(), (std::vector<std::string>{"c2 " + std::to_string(SC_RESTORE)}));
    EXPECT_FALSE(IsZoomed(c2->GetHandle()));
    noneShown();
    EXPECT_EQ(firstItem(), plainItem);
    const CapturedImage plain = LayerTest::CaptureFrame(top);
    // The button's whole former rectangle is checked, edges included, so nothing of it may be left
    // in the band.
    EXPECT_EQ(darkIn(plain, close, surfaceAt), 0);
    // Minimise.
    c2->SetWindowState(wsMaximized);
    LayerTest::Pump();
    // The rectangles measured at the first maximising are used again, which relies on the buttons
    // coming back to the same places.
    click(minimise);
    EXPECT_EQ(commands(), (std::vector<std::string>{"c2 " + std::to_string(SC_MINIMIZE)}));
    EXPECT_TRUE(IsIconic(c2->GetHandle()));
    noneShown();
    // Close: the child's own close (this one minimises).
    c1->SetWindowState(wsMaximized);
    LayerTest::Pump();
    click(close);
    EXPECT_EQ(commands(), (std::vector<std::string>{"c1 " + std::to_string(SC_CLOSE)}));
    EXPECT_TRUE(IsIconic(c1->GetHandle()));
    // Without a menu no band shows them.
    c1->SetWindowState(wsMaximized);
    LayerTest::Pump();
    // Shows that the button is there before the menu goes, so that the empty rectangles afterwards
    // mean something.
    EXPECT_FALSE(winlayer::MdiBandButtonRect(top, HTCLOSE).IsEmpty());
    frame->SetMenu(nullptr);
    LayerTest::Pump();
    noneShown();
    // Losing the band does not restore the child: it stays maximised without buttons.
    EXPECT_TRUE(IsZoomed(c1->GetHandle()));
    // A menu given back shows them again.
    frame->SetMenu(menu);
    LayerTest::Pump();
    EXPECT_FALSE(winlayer::MdiBandButtonRect(top, HTCLOSE).IsEmpty());
    // A child freed by its close takes the buttons along.
    c1->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    click(winlayer::MdiBandButtonRect(top, HTCLOSE));
    // Fatal, because c1 is gone only if the count has dropped, and the next line indexes what is
    // left.
    ASSERT_EQ(frame->GetMDIChildCount(), 1);
    EXPECT_EQ(frame->MDIChildren(0), c2);
    noneShown();
    EXPECT_EQ(firstItem(), plainItem);
}

// One item of a system menu as GetMenuItemInfoA reports it.
struct MenuLine {
    // Zero marks a separator, for which MenuLines puts "-" as the text.
    UINT id;
    std::string text;
    UINT state;
    HBITMAP bitmap;
};

std::vector<MenuLine> MenuLines(HMENU menu) {
    std::vector<MenuLine> lines;
    // A menu that no longer exists gives -1, so the loop does not run and the list is empty.
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[64] = "untouched";
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask =
            MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_BITMAP;
        // A value that is not null, so the check below proves that the call itself cleared it.
        info.hSubMenu = reinterpret_cast<HMENU>(1);
        info.dwTypeData = text;
        // The call overwrites cch with the length of the text, so it has to be the buffer's size
        // again for each item; here the whole structure is made anew.
        info.cch = sizeof text;
        EXPECT_TRUE(GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info));
        EXPECT_EQ(info.hSubMenu, nullptr);
        EXPECT_EQ(info.hbmpChecked, nullptr);
        EXPECT_EQ(info.fType, info.wID == 0 ? MFT_SEPARATOR : MFT_STRING);
        lines.push_back({info.wID, info.wID == 0 ? std::string("-") : std::string(text),
                         info.fState, info.hbmpItem});
    }
    return lines;
}

// An MDI child's system menu lists the standard commands with the MDI keys;
// the states follow the child's as it is when asked.
TEST_F(Mdi, SystemMenuOfAChildFollowsItsState) {
    MakeFrame();
    Doc* doc = Open("doc");
    const HWND child = doc->GetHandle();
    const HMENU menu = GetSystemMenu(child, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(child, FALSE), menu); // the same menu each time
    constexpr UINT G = MFS_GRAYED;
    struct Case {
        const char* name;
        TWindowState state;
        // The expected state flags of the five commands that change with the child's state: zero
        // for enabled, G for greyed.
        UINT restore, move, size, minimise, maximise;
    };
    const Case cases[] = {
        {"normal", wsNormal, G, 0, 0, 0, 0},
        {"maximised", wsMaximized, 0, G, G, 0, G},
        {"minimised", wsMinimized, 0, G, G, G, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->SetWindowState(c.state);
        LayerTest::Pump();
        // Read through the handle fetched before the loop, so the states must follow the child
        // without the menu being asked for again.
        const std::vector<MenuLine> lines = MenuLines(menu);
        // Fatal, because want has exactly nine entries and is indexed by i.
        ASSERT_EQ(lines.size(), 9u);
        const MenuLine want[] = {
            {SC_RESTORE, "&Restore", c.restore, HBMMENU_POPUP_RESTORE},
            {SC_MOVE, "&Move", c.move, nullptr},
            {SC_SIZE, "&Size", c.size, nullptr},
            {SC_MINIMIZE, "Mi&nimize", c.minimise, HBMMENU_POPUP_MINIMIZE},
            {SC_MAXIMIZE, "Ma&ximize", c.maximise, HBMMENU_POPUP_MAXIMIZE},
            {0, "-", 0, nullptr},
            {SC_CLOSE, "&Close\tCtrl+F4", MFS_DEFAULT, HBMMENU_POPUP_CLOSE},
            {0, "-", 0, nullptr},
            {SC_NEXTWINDOW, "Nex&t\tCtrl+F6", 0, nullptr},
        };
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(want[i].text);
            EXPECT_EQ(lines[i].id, want[i].id);
            EXPECT_EQ(lines[i].text, want[i].text);
            EXPECT_EQ(lines[i].state, want[i].state);
            EXPECT_EQ(lines[i].bitmap, want[i].bitmap);
            // GetMenuState puts the separator flag together with the state, where GetMenuItemInfoA
            // reports the two in separate fields.
            EXPECT_EQ(GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION),
                      (want[i].id == 0 ? MF_SEPARATOR : 0u) | want[i].state);
        }
        EXPECT_EQ(GetMenuState(menu, SC_RESTORE, MF_BYCOMMAND), c.restore);
        EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), SC_CLOSE);
        // Asked by position, the default is 6: five commands and a separator come before Close,
        // counted from 0.
        EXPECT_EQ(GetMenuDefaultItem(menu, TRUE, 0), 6u);
    }
    doc->SetWindowState(wsNormal);
    LayerTest::Pump();

    // Texts up to the buffer, by command or position; lengths without one.
    char small[6] = {};
    // Six bytes hold five characters and the terminator, and the result counts the characters
    // without it.
    EXPECT_EQ(GetMenuStringA(menu, SC_CLOSE, small, sizeof small, MF_BYCOMMAND), 5);
    EXPECT_STREQ(small, "&Clos");
    // The length of the ninth item's text: five characters of "Nex&t", the tab, and seven of
    // "Ctrl+F6" make 13.
    EXPECT_EQ(GetMenuStringA(menu, 8, nullptr, 0, MF_BYPOSITION), 13);
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = small;
    info.cch = 4;
    ASSERT_TRUE(GetMenuItemInfoA(menu, SC_MINIMIZE, FALSE, &info));
    EXPECT_STREQ(small, "Mi&");
    // On the way in cch is the buffer's size, 4 with the terminator; on the way out it is the 3
    // characters copied.
    EXPECT_EQ(info.cch, 3u);
    info.dwTypeData = nullptr;
    ASSERT_TRUE(GetMenuItemInfoA(menu, SC_MINIMIZE, FALSE, &info));
    // With no buffer the full length comes back, nine characters for "Mi&nimize".
    EXPECT_EQ(info.cch, 9u);

    // No such item; a window gone takes its menu with it.
    EXPECT_FALSE(GetMenuItemInfoA(menu, 9, TRUE, &info));
    EXPECT_FALSE(GetMenuItemInfoA(menu, 0x1234, FALSE, &info));
    EXPECT_EQ(GetMenuState(menu, 0x1234, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuStringA(menu, 0x1234, small, sizeof small, MF_BYCOMMAND), 0);
    doc->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    doc->Close();
    LayerTest::Pump();
    ASSERT_FALSE(IsWindow(child));
    // The handle outlives the menu. Asking a destroyed menu gives the error values, -1 here and
    // the same bits as an unsigned number below.
    EXPECT_EQ(GetMenuItemCount(menu), -1);
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 0xFFFFFFFFu);
}

} // namespace mditest
