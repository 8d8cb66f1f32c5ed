#pragma once
// The layer's reach into other processes of the same user, without the
// toolkit: a runtime directory holding one Unix-domain socket per process
// ("windows/<pid>.sock") and the global atoms ("atoms/<hex>"); the wire
// format spoken over the sockets; the server thread that answers lookups
// and posts for this process's windows; and the client that asks the other
// processes. Not for code outside the layer; the fuzz target and the tests
// read it.

#include "WinUser.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace winlayer::ipc {

// ---------------------------------------------------------------------------
// Wire format: one frame each way, a little-endian uint32 length and that
// many bytes of payload.

inline constexpr size_t kMaxFrame = 64 * 1024;

struct Request {
    enum class Kind { Find, Post };
    Kind kind = Kind::Find;
    // Find: an empty class matches any; without a title any title matches.
    std::string className;
    bool anyTitle = false;
    std::string title;
    // The asking process's desktop (DesktopName): a process on another one
    // answers none.
    std::string desktop;
    // Post
    uint32_t handle = 0;
    uint32_t message = 0;
    uint64_t wParam = 0;
    uint64_t lParam = 0;
};

struct Answer {
    enum class Kind { Handle, Result, Error };
    Kind kind = Kind::Error;
    uint32_t value = 0; // the handle found (0: none) or the post's result
    std::string error;
};

std::string EncodeRequest(const Request& request);
std::string EncodeAnswer(const Answer& answer);
// False for anything but exactly one well-formed payload.
bool DecodeRequest(std::string_view payload, Request& request);
bool DecodeAnswer(std::string_view payload, Answer& answer);
// The length prefix and the payload.
std::string Frame(std::string_view payload);

// Gathers one frame from the bytes of a stream as they arrive.
class FrameReader {
public:
    enum class State { More, Done, Oversized, Excess };
    // Oversized as soon as the length says so; Excess when bytes follow the
    // frame. Once not More, the state stays.
    State Feed(const char* data, size_t size);
    State Current() const { return state_; }
    const std::string& Payload() const { return payload_; }

private:
    State state_ = State::More;
    std::string header_;
    uint32_t length_ = 0;
    std::string payload_;
};

// ---------------------------------------------------------------------------
// Atom files: the count in decimal, a line feed, then the name's bytes.

inline constexpr ATOM kFirstStringAtom = 0xC000;
inline constexpr size_t kMaxAtomName = 255;

struct AtomRecord {
    uint32_t count = 0;
    std::string name;
};

bool ValidAtomName(std::string_view name);
// Names compare ignoring ASCII case.
bool SameAtomName(std::string_view a, std::string_view b);
std::string EncodeAtomFile(const AtomRecord& record);
// False for a count outside 1..4294967295 or a name that is not valid.
bool DecodeAtomFile(std::string_view bytes, AtomRecord& record);
// "#n" with n from 1 to 0xBFFF names the integer atom n; answers n, 0 for a
// name that is not an integer atom's, and -1 for "#" and digits out of range.
int IntegerAtomName(std::string_view name);

// 32-bit FNV-1a.
uint32_t Fnv1a(std::string_view bytes);
// 0xC000 + (FNV-1a of the upper-cased name) mod 0x4000.
UINT RegisteredMessageId(std::string_view name);

// ---------------------------------------------------------------------------
// The runtime directory

struct RuntimeDir {
    std::string path;  // empty when refused
    std::string error; // why it was refused, one line
    bool Usable() const { return !path.empty(); }
};

// `explicitDir` (QV_RUNTIME_DIR) names the directory; else
// `xdgRuntimeDir`/quarvel-layer; else /tmp/quarvel-layer-<uid>. Creates it
// with its "windows" and "atoms" folders, 0700. Refuses a directory that is
// not a real directory of ours with mode 0700, and one whose socket names
// would not fit a socket address.
RuntimeDir OpenRuntimeDir(const char* explicitDir, const char* xdgRuntimeDir);

// Holds the directory's lock (flock on the directory) while it lives.
class DirLock {
public:
    explicit DirLock(const std::string& dir);
    ~DirLock();
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_ = -1;
};

// ---------------------------------------------------------------------------
// Global atoms: files under the directory's lock, or this process's own
// table when there is no directory.

class AtomStore {
public:
    explicit AtomStore(std::string dir);
    // Adds a string atom or counts it up; 0 for a name that is not valid or
    // when every atom is taken.
    ATOM Add(std::string_view name);
    // The name of a string atom; false when unknown.
    bool Name(ATOM atom, std::string& name);
    // Counts down, removing at 0; false when unknown.
    bool Delete(ATOM atom);

private:
    std::map<ATOM, AtomRecord> Load();
    void Store(ATOM atom, const AtomRecord& record);
    void Remove(ATOM atom);

    std::string dir_; // empty: in this process only
    std::mutex mutex_;
    std::map<ATOM, AtomRecord> own_;
};

// ---------------------------------------------------------------------------
// The server: one thread answering the connections to this process's socket.

class Server {
public:
    using FindFn = std::function<uint32_t(const Request&)>;
    using PostFn = std::function<bool(const Request&)>;
    // `id` names the socket (the process id unless a test gives another).
    Server(std::string dir, uint32_t id, FindFn find, PostFn post);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The time a connection has to deliver its frame (tests shorten it).
    int frameTimeoutMs = 1000;

    // Replaces a leftover socket of the same id; false with a reason when no
    // socket could be made.
    bool Start(std::string& error);
    // Ends the thread and unlinks the socket.
    void Stop();
    std::string SocketPath() const;

private:
    void Run();

    std::string dir_;
    uint32_t id_;
    FindFn find_;
    PostFn post_;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    uint64_t socketIno_ = 0;
    uint64_t socketDev_ = 0;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// The client: asks the other processes' servers.

class Client {
public:
    Client(std::string dir, uint32_t selfId);

    // The time each peer has to connect and answer (tests shorten it).
    int timeoutMs = 1000;

    // Asks every other socket, oldest first, and answers the first window
    // found as (peer id << 32) | its handle there; 0 when none. A socket
    // whose connection is refused is unlinked.
    uint64_t Find(const Request& find);
    // FALSE when the peer is gone or refuses.
    BOOL Post(uint32_t peer, const Request& post);

private:
    // False when there was no answer; `refused` when nobody listens.
    bool Exchange(const std::string& path, const std::string& request, Answer& answer,
                  bool& refused);

    std::string dir_;
    uint32_t selfId_;
};

// ---------------------------------------------------------------------------
// Desktops

// Names the desktop of a process started with these DISPLAY and
// WAYLAND_DISPLAY values (null or empty: unset). The X screen number goes
// (":0.0" and ":0" are one desktop); a Wayland display is taken as named.
std::string DesktopName(const char* display, const char* waylandDisplay);
// The desktop this process started on, read from its environment once, as
// the program starts.
const std::string& ThisDesktop();

// ---------------------------------------------------------------------------
// This process

// The top-level windows as other threads and processes see them, top of the
// z-order first; kept by the UI thread (TopLevelsChanged).
struct TopLevelEntry {
    uint32_t handle = 0;
    ATOM classAtom = 0;
    std::string className;
    std::string title;
};
// The first entry matching: an empty (or null) class matches any class, a
// class given as an atom matches that class, a null title any title.
uint32_t FindTopLevel(const char* className, const char* title);
// Another process's lookup: none when it asks from another desktop.
uint32_t FindTopLevel(const Request& find);
// What the server does with another process's post: a local PostMessage of
// a registered message (0xC000 to 0xFFFF) to a window of this process.
bool PostFromOtherProcess(const Request& post);

// The process's directory, atoms and server. The directory is chosen at
// first use; a refusal prints its one line on standard error then, and the
// process works alone: atoms in its own table, no server, no peers.
struct ProcessLink {
    RuntimeDir dir;
    AtomStore atoms;
    explicit ProcessLink(RuntimeDir d);
};
ProcessLink& Link();

// Windows of another process carry its id in the upper 32 bits.
inline bool IsRemoteWindow(HWND hwnd) {
    return (reinterpret_cast<uintptr_t>(hwnd) >> 32) != 0;
}
BOOL PostToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace winlayer::ipc
