#pragma once
// The X server as a user's desktop and devices meet it, on a connection of
// the test's own: what the window manager says of the windows (its stacking
// order, the active window, a window's frame), and keys, buttons and pointer
// motion made by the server's test extension, which the server hands on as
// it would a keyboard's and a mouse's. Header only, for the test programs
// that link libxcb and run on an X server (label xcb).

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

// Runs `step` (a round of the program's events) until `done` holds or ten
// seconds have passed: the X server and its window manager are other
// processes, so only a bound on their time keeps a broken run from hanging.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class XServer {
public:
    XServer() : c_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(c_) != 0) {
            return;
        }
        const xcb_setup_t* setup = xcb_get_setup(c_);
        root_ = xcb_setup_roots_iterator(setup).data->root;
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &Extension());
        input_ = ext != nullptr && ext->present != 0;
        minKey_ = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (map != nullptr) {
            perCode_ = map->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
            symbols_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map));
            std::free(map);
        }
    }
    ~XServer() { xcb_disconnect(c_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // Connected to a server.
    bool Open() const { return root_ != 0; }
    // Connected, with the test extension and a keyboard to type on.
    bool HasInput() const { return Open() && input_ && !symbols_.empty(); }

    // What keeps a test from typing and clicking on this server, "" when
    // nothing does: the test extension missing, or the window manager that
    // the run names in QV_WINDOW_MANAGER not up while `step` runs the
    // program's events.
    std::string InputUnusable(const std::function<void()>& step) {
        if (!HasInput()) {
            return "the X server has no test extension";
        }
        if (std::getenv("QV_WINDOW_MANAGER") != nullptr &&
            !WaitFor([this] { return Managed(); }, step)) {
            return "no window manager came up";
        }
        return "";
    }

    // ---- the window manager's view ----

    // The windows a property of a window names (empty when it has none).
    std::vector<uint32_t> Windows(uint32_t window, const char* property) {
        return Values(window, property, XCB_ATOM_WINDOW);
    }
    std::vector<uint32_t> RootWindows(const char* property) { return Windows(root_, property); }

    // The names of the atoms a property of a window lists.
    std::vector<std::string> AtomNames(uint32_t window, const char* property) {
        std::vector<std::string> names;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, Atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply == nullptr) {
            return names;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
            xcb_get_atom_name_reply_t* name =
                xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, atoms[i]), nullptr);
            if (name != nullptr) {
                names.emplace_back(xcb_get_atom_name_name(name),
                                   static_cast<size_t>(xcb_get_atom_name_name_length(name)));
                std::free(name);
            }
        }
        std::free(reply);
        return names;
    }

    // The numbers a CARDINAL property of a window holds (empty when it has
    // none).
    std::vector<uint32_t> Cardinals(uint32_t window, const char* property) {
        return Values(window, property, XCB_ATOM_CARDINAL);
    }

    // A window manager says it runs by a check window on the root.
    bool Managed() { return !RootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }

    // The manager's stacking order, bottom first.
    std::vector<uint32_t> StackingOrder() { return RootWindows("_NET_CLIENT_LIST_STACKING"); }

    // A place on the screen, or a width and height.
    struct Point {
        int x = 0;
        int y = 0;
        bool operator==(const Point& o) const { return x == o.x && y == o.y; }
    };

    // The window's outermost ancestor below the root: the manager's frame
    // around a managed window, else the window itself; 0 when the server
    // does not know the window.
    uint32_t Outer(uint32_t window) {
        uint32_t outer = window;
        for (;;) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(c_, xcb_query_tree(c_, outer), nullptr);
            if (tree == nullptr) {
                return 0;
            }
            const uint32_t parent = tree->parent;
            std::free(tree);
            if (parent == root_ || parent == 0) {
                return outer;
            }
            outer = parent;
        }
    }
    // Whether the manager has put a frame around the window.
    bool Framed(uint32_t window) {
        const uint32_t outer = Outer(window);
        return outer != 0 && outer != window;
    }

    // The top left corner on the screen of the window's frame ({-1, -1}
    // when the server does not know the window).
    Point FramePlace(uint32_t window) {
        const uint32_t outer = Outer(window);
        xcb_get_geometry_reply_t* g =
            outer != 0 ? xcb_get_geometry_reply(c_, xcb_get_geometry(c_, outer), nullptr) : nullptr;
        if (g == nullptr) {
            return Point{-1, -1};
        }
        const Point place{g->x, g->y};
        std::free(g);
        return place;
    }

    // The window's own width and height ({-1, -1} when the server does not
    // know the window).
    Point Size(uint32_t window) {
        xcb_get_geometry_reply_t* g =
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (g == nullptr) {
            return Point{-1, -1};
        }
        const Point size{g->width, g->height};
        std::free(g);
        return size;
    }

    // Whether the window shows on the screen: mapped, and its ancestors
    // (a manager's frame) as well.
    bool Viewable(uint32_t window) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

    // The window's top left corner on the screen ({-1, -1} when the server
    // does not know the window).
    Point Place(uint32_t window) {
        xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
            c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
        if (t == nullptr) {
            return Point{-1, -1};
        }
        const Point place{t->dst_x, t->dst_y};
        std::free(t);
        return place;
    }

    // Asks the window manager to move a managed window's frame to (x, y), as
    // a user's drag of its title bar does (_NET_MOVERESIZE_WINDOW, from a
    // pager or a user's tool). The place asked for is the window's own, in
    // the gravity the window gave the manager, as the manager's own move
    // keeps it: a frame's corner in north-west gravity makes some managers
    // keep the window's place in a gravity other than its own, so that its
    // next change of size alone moves it by the frame's width.
    void MoveFrame(uint32_t window, int x, int y) {
        const Point frame = FramePlace(window);
        const Point inner = Place(window);
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = Atom("_NET_MOVERESIZE_WINDOW");
        // The window's gravity, x and y given, source 2 (a user's tool).
        e.data.data32[0] = (1u << 8) | (1u << 9) | (2u << 12);
        e.data.data32[1] = static_cast<uint32_t>(x + inner.x - frame.x);
        e.data.data32[2] = static_cast<uint32_t>(y + inner.y - frame.y);
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
        Sync();
    }

    // ---- input ----

    // The key whose first symbol is `keysym` (0 when the keyboard has none).
    uint8_t Code(uint32_t keysym) const {
        for (size_t i = 0; perCode_ != 0 && i < symbols_.size(); i += perCode_) {
            if (symbols_[i] == keysym) {
                return static_cast<uint8_t>(minKey_ + i / perCode_);
            }
        }
        return 0;
    }

    void Key(uint32_t keysym, bool down) { Fake(down ? 2 : 3, Code(keysym)); }
    void Tap(uint32_t keysym) {
        Key(keysym, true);
        Key(keysym, false);
    }
    // Button 1 is the left one.
    void Button(uint8_t button, bool down) { Fake(down ? 4 : 5, button); }
    void MoveTo(int x, int y) { Fake(6, 0, x, y); }
    void Click(int x, int y) {
        MoveTo(x, y);
        Button(1, true);
        Button(1, false);
    }
    // Returns once the server has taken every request sent so far.
    void Sync() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    static xcb_extension_t& Extension() {
        static xcb_extension_t xtest = {"XTEST", 0};
        return xtest;
    }

    // The 32-bit values of a property of the given type.
    std::vector<uint32_t> Values(uint32_t window, const char* property, xcb_atom_t type) {
        std::vector<uint32_t> out;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, Atom(property), type, 0, 1024), nullptr);
        if (reply != nullptr) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            out.assign(v, v + xcb_get_property_value_length(reply) / 4);
            std::free(reply);
        }
        return out;
    }

    xcb_atom_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom =
            reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // The extension's FakeInput request: type 2 and 3 key press and release,
    // 4 and 5 button press and release, 6 pointer motion to an absolute place.
    void Fake(uint8_t type, uint8_t detail, int x = 0, int y = 0) {
        struct Request {
            uint8_t major;
            uint8_t minor;
            uint16_t length;
            uint8_t type;
            uint8_t detail;
            uint8_t pad0[2];
            uint32_t time;
            uint32_t root;
            uint8_t pad1[8];
            int16_t rootX;
            int16_t rootY;
            uint8_t pad2[7];
            uint8_t device;
        } request{};
        static_assert(sizeof(Request) == 36);
        request.type = type;
        request.detail = detail;
        request.root = type == 6 ? root_ : 0;
        request.rootX = static_cast<int16_t>(x);
        request.rootY = static_cast<int16_t>(y);
        iovec parts[3];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof(request);
        xcb_protocol_request_t info = {1, &Extension(), 2, 1};
        xcb_send_request(c_, 0, parts + 2, &info);
        xcb_flush(c_);
        Sync();
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    bool input_ = false;
    uint8_t minKey_ = 0;
    uint8_t perCode_ = 0;
    std::vector<xcb_keysym_t> symbols_;
};

} // namespace xtest
