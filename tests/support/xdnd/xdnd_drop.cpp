// xdnd_drop TITLE PATH...: drops files on the top-level window titled TITLE
// as a file manager does, by the X drag-and-drop protocol straight on the X
// connection, so that a test sees the program from outside as a desktop
// does. The drop goes where a user would let go: on a part of the window
// that no window above it covers (a splash over the centre takes no drop),
// waiting while it is covered whole. Prints "class INSTANCE,CLASS icon I xdnd V" (WM_CLASS, 1 when
// _NET_WM_ICON is set, the XdndAware version), then "drop accepted" (exit
// 0), "drop refused" or "drop not taken" (exit 1). Exit 2: a usage error, no
// display, or no window of that title within the wait.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// An answer in transit is waited for this long; a window that never answers
// costs it whole.
constexpr auto kWait = std::chrono::seconds(10);
// A program just started may take long to map its window on a loaded machine
// under sanitizers; the wait ends as soon as the window is there.
constexpr auto kWindowWait = std::chrono::seconds(120);
// The protocol's version this source speaks.
constexpr uint32_t kVersion = 5;

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> Own(T* reply) {
    return Reply<T>(reply, &std::free);
}

struct Atoms {
    xcb_atom_t netWmName, utf8String, wmClass, netWmIcon, xdndAware, xdndEnter, xdndPosition,
        xdndStatus, xdndLeave, xdndDrop, xdndFinished, xdndSelection, xdndActionCopy, uriList,
        targets, stamp;
};

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    auto reply =
        Own(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A property's bytes, empty when it is not set.
std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name, xcb_atom_t type,
                     bool* set = nullptr) {
    auto reply =
        Own(xcb_get_property_reply(c, xcb_get_property(c, 0, w, name, type, 0, 1 << 20), nullptr));
    if (set != nullptr) {
        *set =
            reply && reply->type != XCB_ATOM_NONE && xcb_get_property_value_length(reply.get()) > 0;
    }
    if (!reply || reply->type == XCB_ATOM_NONE) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(bytes, bytes + std::max(length, 0));
}

std::string Title(xcb_connection_t* c, const Atoms& a, xcb_window_t w) {
    bool set = false;
    std::string name = Property(c, w, a.netWmName, a.utf8String, &set);
    return set ? name : Property(c, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY);
}

// The first viewable window of that title, searched depth first below
// root: under a window manager the program's window is a frame's child.
xcb_window_t FindTitled(xcb_connection_t* c, const Atoms& a, xcb_window_t w,
                        const std::string& title) {
    auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
    if (!tree) {
        return XCB_WINDOW_NONE;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Topmost first: the stacking order lists the lowest child first.
    for (int i = count - 1; i >= 0; --i) {
        auto attributes = Own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        if (Title(c, a, children[i]) == title) {
            return children[i];
        }
        if (xcb_window_t found = FindTitled(c, a, children[i], title); found != XCB_WINDOW_NONE) {
            return found;
        }
    }
    return XCB_WINDOW_NONE;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Holds(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// A window's place on the screen, its border included.
std::optional<Box> ScreenBox(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
    auto origin = Own(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, root, 0, 0), nullptr));
    if (!geometry || !origin) {
        return std::nullopt;
    }
    const int border = geometry->border_width;
    return Box{origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
               geometry->height + 2 * border};
}

// The child of root that holds w: the program's window, or the frame a
// window manager put it in.
xcb_window_t TopLevel(xcb_connection_t* c, xcb_window_t root, xcb_window_t w) {
    for (;;) {
        auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE) {
            return w;
        }
        w = tree->parent;
    }
}

// The viewable windows stacked above the target's top level.
std::vector<Box> Covering(xcb_connection_t* c, xcb_window_t root, xcb_window_t target) {
    const xcb_window_t top = TopLevel(c, root, target);
    auto tree = Own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    std::vector<Box> above;
    if (!tree) {
        return above;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = count - 1; i >= 0 && children[i] != top; --i) {
        auto attributes = Own(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
            attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY) {
            continue;
        }
        if (std::optional<Box> box = ScreenBox(c, root, children[i])) {
            above.push_back(*box);
        }
    }
    return above;
}

// A point of the target no window above covers, in screen coordinates: the
// centre when it is free, else the first free point of a grid over the
// window, nearest the centre first.
std::optional<std::pair<int, int>> FreePoint(xcb_connection_t* c, xcb_window_t root,
                                             xcb_window_t target) {
    const std::optional<Box> box = ScreenBox(c, root, target);
    if (!box || box->width <= 0 || box->height <= 0) {
        return std::nullopt;
    }
    const std::vector<Box> above = Covering(c, root, target);
    constexpr int kSteps = 16;
    std::vector<std::pair<int, int>> points;
    for (int i = 1; i < kSteps; ++i) {
        for (int j = 1; j < kSteps; ++j) {
            points.emplace_back(box->x + box->width * i / kSteps,
                                box->y + box->height * j / kSteps);
        }
    }
    const int cx = box->x + box->width / 2;
    const int cy = box->y + box->height / 2;
    std::stable_sort(points.begin(), points.end(), [&](const auto& p, const auto& q) {
        const auto distance = [&](const auto& r) {
            const long dx = r.first - cx;
            const long dy = r.second - cy;
            return dx * dx + dy * dy;
        };
        return distance(p) < distance(q);
    });
    for (const auto& point : points) {
        const bool covered = std::any_of(above.begin(), above.end(), [&](const Box& b) {
            return b.Holds(point.first, point.second);
        });
        if (!covered) {
            return point;
        }
    }
    return std::nullopt;
}

// An absolute path without "." and ".." parts, as a file manager names it.
std::string Absolute(const std::string& path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        std::vector<char> cwd(4096);
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            cwd.resize(cwd.size() * 2);
        }
        whole = std::string(cwd.data()) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= whole.size()) {
        std::size_t end = whole.find('/', start);
        if (end == std::string::npos) {
            end = whole.size();
        }
        const std::string part = whole.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

// "file://" and the path, every byte other than unreserved ones and "/"
// percent-encoded.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char ch : path) {
        if (std::isalnum(ch) != 0 || std::strchr("-._~/", ch) != nullptr) {
            uri += static_cast<char>(ch);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            uri += hex;
        }
    }
    return uri;
}

class Drag {
public:
    Drag(xcb_connection_t* c, const Atoms& a, xcb_window_t source, xcb_window_t target,
         std::string uris)
        : c_(c), a_(a), source_(source), target_(target), uris_(std::move(uris)) {}

    void Send(xcb_atom_t type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4) {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = target_;
        e.type = type;
        e.data.data32[0] = source_;
        e.data.data32[1] = d1;
        e.data.data32[2] = d2;
        e.data.data32[3] = d3;
        e.data.data32[4] = d4;
        xcb_send_event(c_, 0, target_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    }

    // Serves the events until the client message of that type comes from
    // the target (true, its data in `message`) or the wait ends (false).
    bool Await(xcb_atom_t type, xcb_client_message_data_t& message) {
        const auto deadline = Clock::now() + kWait;
        const int fd = xcb_get_file_descriptor(c_);
        for (;;) {
            xcb_flush(c_);
            while (xcb_generic_event_t* raw = xcb_poll_for_event(c_)) {
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
                const uint8_t kind = event->response_type & 0x7F;
                if (kind == XCB_SELECTION_REQUEST) {
                    Answer(*reinterpret_cast<xcb_selection_request_event_t*>(raw));
                } else if (kind == XCB_CLIENT_MESSAGE) {
                    const auto* m = reinterpret_cast<xcb_client_message_event_t*>(raw);
                    if (m->type == type && m->data.data32[0] == target_) {
                        message = m->data;
                        return true;
                    }
                }
            }
            if (xcb_connection_has_error(c_) != 0) {
                return false;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        }
    }

private:
    // The target asks for the dragged data: the URI list, or which types
    // there are; anything else is refused.
    void Answer(const xcb_selection_request_event_t& r) {
        xcb_atom_t property = r.property != XCB_ATOM_NONE ? r.property : r.target;
        if (r.selection == a_.xdndSelection && r.target == a_.uriList) {
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, a_.uriList, 8,
                                uris_.size(), uris_.data());
        } else if (r.selection == a_.xdndSelection && r.target == a_.targets) {
            const xcb_atom_t types[] = {a_.targets, a_.uriList};
            xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r.requestor, property, XCB_ATOM_ATOM, 32,
                                2, types);
        } else {
            property = XCB_ATOM_NONE;
        }
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.property = property;
        xcb_send_event(c_, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&n));
        xcb_flush(c_);
    }

    xcb_connection_t* c_;
    const Atoms& a_;
    xcb_window_t source_;
    xcb_window_t target_;
    std::string uris_;
};

// A server time to own the selection with: the stamp of a property change
// on the source's own window.
xcb_timestamp_t ServerTime(xcb_connection_t* c, const Atoms& a, xcb_window_t source) {
    xcb_change_property(c, XCB_PROP_MODE_APPEND, source, a.stamp, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    while (xcb_generic_event_t* raw = xcb_wait_for_event(c)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(raw, &std::free);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(raw);
            if (p->window == source && p->atom == a.stamp) {
                return p->time;
            }
        }
    }
    return XCB_CURRENT_TIME;
}

int Run(xcb_connection_t* c, xcb_screen_t* screen, const std::string& title,
        const std::vector<std::string>& paths) {
    Atoms a{};
    a.netWmName = Intern(c, "_NET_WM_NAME");
    a.utf8String = Intern(c, "UTF8_STRING");
    a.wmClass = XCB_ATOM_WM_CLASS;
    a.netWmIcon = Intern(c, "_NET_WM_ICON");
    a.xdndAware = Intern(c, "XdndAware");
    a.xdndEnter = Intern(c, "XdndEnter");
    a.xdndPosition = Intern(c, "XdndPosition");
    a.xdndStatus = Intern(c, "XdndStatus");
    a.xdndLeave = Intern(c, "XdndLeave");
    a.xdndDrop = Intern(c, "XdndDrop");
    a.xdndFinished = Intern(c, "XdndFinished");
    a.xdndSelection = Intern(c, "XdndSelection");
    a.xdndActionCopy = Intern(c, "XdndActionCopy");
    a.uriList = Intern(c, "text/uri-list");
    a.targets = Intern(c, "TARGETS");
    a.stamp = Intern(c, "XDND_DROP_TIME");

    // A program just started may not have mapped its window yet.
    const auto deadline = Clock::now() + kWindowWait;
    xcb_window_t target = XCB_WINDOW_NONE;
    while ((target = FindTitled(c, a, screen->root, title)) == XCB_WINDOW_NONE) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xdnd_drop: no window titled \"%s\"\n", title.c_str());
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    std::string wmClass = Property(c, target, a.wmClass, XCB_ATOM_STRING);
    const std::size_t split = wmClass.find('\0');
    const std::string instance = wmClass.substr(0, split);
    std::string klass = split == std::string::npos ? "" : wmClass.substr(split + 1);
    klass = klass.substr(0, klass.find('\0'));
    bool icon = false;
    Property(c, target, a.netWmIcon, XCB_GET_PROPERTY_TYPE_ANY, &icon);
    const std::string aware = Property(c, target, a.xdndAware, XCB_ATOM_ATOM);
    uint32_t version = 0;
    if (aware.size() >= 4) {
        std::memcpy(&version, aware.data(), 4);
    }
    std::printf("class %s,%s icon %d xdnd %u\n", instance.c_str(), klass.c_str(), icon ? 1 : 0,
                version);
    std::fflush(stdout);
    if (version < 3) {
        // A window that does not take drops: a file manager drops nothing.
        std::printf("drop not taken\n");
        return 1;
    }

    std::string uris;
    for (const std::string& path : paths) {
        uris += FileUri(Absolute(path)) + "\r\n";
    }
    const xcb_window_t source = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, source, screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const xcb_timestamp_t time = ServerTime(c, a, source);
    xcb_set_selection_owner(c, source, a.xdndSelection, time);

    // A window covering the target whole (a splash still up) is waited out.
    std::optional<std::pair<int, int>> point;
    while (!(point = FreePoint(c, screen->root, target))) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "xdnd_drop: the window titled \"%s\" stays covered\n",
                         title.c_str());
            return 2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const uint32_t x = static_cast<uint16_t>(point->first);
    const uint32_t y = static_cast<uint16_t>(point->second);

    Drag drag(c, a, source, target, uris);
    const uint32_t used = std::min(version, kVersion);
    drag.Send(a.xdndEnter, used << 24, a.uriList, XCB_ATOM_NONE, XCB_ATOM_NONE);
    drag.Send(a.xdndPosition, 0, (x << 16) | y, time, a.xdndActionCopy);
    xcb_client_message_data_t status{};
    if (!drag.Await(a.xdndStatus, status)) {
        drag.Send(a.xdndLeave, 0, 0, 0, 0);
        std::printf("drop not taken\n");
        return 1;
    }
    if ((status.data32[1] & 1) == 0 || status.data32[4] == XCB_ATOM_NONE) {
        drag.Send(a.xdndLeave, 0, 0, 0, 0);
        std::printf("drop refused\n");
        return 1;
    }
    drag.Send(a.xdndDrop, 0, time, 0, 0);
    xcb_client_message_data_t finished{};
    if (!drag.Await(a.xdndFinished, finished)) {
        std::printf("drop not taken\n");
        return 1;
    }
    // From version 5 on the target says whether it took the drop.
    if (used >= 5 && (finished.data32[1] & 1) == 0) {
        std::printf("drop refused\n");
        return 1;
    }
    std::printf("drop accepted\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xdnd_drop TITLE PATH...\n");
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) != 0) {
        std::fprintf(stderr, "xdnd_drop: cannot open the display\n");
        xcb_disconnect(c);
        return 2;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    const int status = Run(c, it.data, argv[1], std::vector<std::string>(argv + 2, argv + argc));
    std::fflush(stdout);
    xcb_disconnect(c);
    return status;
}
