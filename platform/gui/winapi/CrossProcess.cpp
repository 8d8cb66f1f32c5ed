// The sockets through which processes of the same user find each other's
// windows and post to them. Qt-free: the server thread reads only the copy
// of the top-level windows the UI thread keeps, and posts through the queue
// as any thread may.

#include "CrossProcess.h"

#include "LayerInternal.h"
#include "UIThread.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace winlayer::ipc {

namespace {

using Clock = std::chrono::steady_clock;

// Fills in the address for bind or connect. The size test leaves room for the ending NUL that the
// copy below includes: with Linux's 108-byte sun_path, a path of 107 characters fits and one of
// 108 is refused. On false the caller must not use the address, whose path is still blank.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A name that does not fit is never cut: another file could answer.
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Time until the deadline in the form poll takes. It is cut to whole milliseconds and never
// negative, because poll reads a negative timeout as "wait for ever". With 0.9 ms left it already
// gives 0, which WriteAll and Exchange take as time run out.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// Sends the whole string over a non-blocking socket, or gives up at the deadline. False may come
// after part of the bytes went out, so the caller can only close the connection, not retry on it.
bool WriteAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take only a part, so `done` moves on by what was accepted. MSG_NOSIGNAL turns a
        // peer that has hung up into an EPIPE error; without it SIGPIPE would by default end the
        // whole process.
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The socket buffer is full: wait until there is room again, but no longer than what is
        // left of the one deadline that covers all rounds of the loop.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int left = MillisecondsLeft(deadline);
            if (left == 0 || poll(&p, 1, left) <= 0) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

// Compares the user id the kernel holds for the other end with our effective one. Both sides ask:
// the server before it keeps a connection, the client before it sends its request. A failed query
// counts as a stranger.
bool PeerIsUs(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid();
}

} // namespace

// ---------------------------------------------------------------------------
// The server

Server::Server(std::string dir, uint32_t id, FindFn find, PostFn post)
    : dir_(std::move(dir)), id_(id), find_(std::move(find)), post_(std::move(post)) {}

Server::~Server() {
    Stop();
}

// The id in the file name is how Client::Find learns the peers and how Client::Post reaches one,
// so this pattern must stay the same in all three places.
std::string Server::SocketPath() const {
    return dir_ + "/windows/" + std::to_string(id_) + ".sock";
}

// Opens the socket, gives it its final name and only then starts the thread. On failure `error`
// holds the reason, the descriptors are closed again through Stop, and no thread is running.
bool Server::Start(std::string& error) {
    const std::string path = SocketPath();
    const std::string temp = dir_ + "/windows/" + std::to_string(id_) + ".new";
    sockaddr_un address{};
    // The order matters: both names are checked for length, but the second call overwrites the
    // first, so `address` ends up holding the temporary name that bind uses below.
    if (!FillAddress(path, address) || !FillAddress(temp, address)) {
        error = "socket path too long: " + path;
        return false;
    }
    listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The pipe exists only to wake the thread: Run polls its read end, and Stop writes a byte to
    // the other.
    if (listenFd_ < 0 || pipe2(wakeFd_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        Stop();
        return false;
    }
    // The socket listens under a name of its own first and then takes its
    // place, so that nobody ever finds it refusing and unlinks it.
    unlink(temp.c_str());
    // bind makes the file itself and fails if the name is taken, so a file left behind by an
    // earlier process with the same id had to be removed first.
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0) {
        error = std::string("cannot listen on ") + temp + ": " + std::strerror(errno);
        unlink(temp.c_str());
        Stop();
        return false;
    }
    {
        // The same lock is held where Stop and Client::Find compare a socket file and then unlink
        // it, so the renaming cannot fall between their check and their unlink.
        DirLock lock(dir_);
        struct stat st {};
        if (rename(temp.c_str(), path.c_str()) != 0 || lstat(path.c_str(), &st) != 0) {
            error = std::string("cannot name the socket ") + path + ": " + std::strerror(errno);
            unlink(temp.c_str());
            Stop();
            return false;
        }
        // Device and inode identify the file itself, whatever its name; Stop compares them later.
        // They are taken from the path because fstat on a socket descriptor describes the socket
        // object, not the file it is bound to.
        socketIno_ = st.st_ino;
        socketDev_ = st.st_dev;
    }
    // Started last, when everything Run reads is set. This also means that a joinable thread tells
    // Stop that the socket file got its final name.
    thread_ = std::thread([this] { Run(); });
    return true;
}

// May be called repeatedly, and after a failed Start: the file is touched only if there was a
// thread to join, and each descriptor is set to -1 once closed. The destructor relies on this.
void Server::Stop() {
    if (thread_.joinable()) {
        const char byte = 0;
        (void)!write(wakeFd_[1], &byte, 1);
        // Run still polls these descriptors until it sees the byte, so they may be closed only
        // after the join. Closed earlier, their numbers could be reused for other files under the
        // thread's hands.
        thread_.join();
        // Only our own socket goes: a later server of the same id may have
        // replaced it.
        DirLock lock(dir_);
        struct stat there {};
        if (lstat(SocketPath().c_str(), &there) == 0 && there.st_ino == socketIno_ &&
            there.st_dev == socketDev_) {
            unlink(SocketPath().c_str());
        }
    }
    for (int* fd : {&listenFd_, &wakeFd_[0], &wakeFd_[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

// The server thread's loop. Each pass polls the wake pipe, the listening socket and the open
// connections, feeds what arrived to each connection's reader, drops the finished ones and then
// accepts new ones. A connection carries one request and one answer.
void Server::Run() {
    struct Connection {
        int fd = -1;
        Clock::time_point deadline;
        FrameReader reader;
    };
    constexpr size_t kMaxConnections = 32;
    std::vector<Connection> connections;
    // Answers and closes, but only marks the connection with fd -1: removing it here would shift
    // the others against their poll entries. The short deadline is there because one thread serves
    // everybody, so a client that does not read holds up the rest for about 100 ms at most.
    auto finish = [](Connection& c, const Answer& answer) {
        WriteAll(c.fd, Frame(EncodeAnswer(answer)), Clock::now() + std::chrono::milliseconds(100));
        close(c.fd);
        c.fd = -1;
    };
    auto error = [&](Connection& c, const char* text) {
        Answer a;
        a.kind = Answer::Kind::Error;
        a.error = text;
        finish(c, a);
    };
    for (;;) {
        // Rebuilt on each pass: entry 0 is the pipe, entry 1 the listener, and connection i has
        // entry i + 2. revents start at 0, so after a poll interrupted by a signal nothing looks
        // ready and only the deadlines are checked.
        std::vector<pollfd> fds;
        fds.push_back({wakeFd_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        // With no connections, -1 lets poll sleep until something happens. Otherwise the nearest
        // deadline wins: with 300 ms and 120 ms left, poll wakes after 120 ms at the latest.
        int timeout = -1;
        for (const Connection& c : connections) {
            fds.push_back({c.fd, POLLIN, 0});
            const int left = MillisecondsLeft(c.deadline);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            break;
        }
        for (size_t i = 0; i < connections.size(); ++i) {
            Connection& c = connections[i];
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                const ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    // Zero means the client closed its end. EAGAIN and EINTR only mean there is
                    // nothing to read just now, so the connection stays for the next pass.
                    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        close(c.fd); // gone before its frame was whole
                        c.fd = -1;
                    }
                    continue;
                }
                switch (c.reader.Feed(buffer, static_cast<size_t>(n))) {
                case FrameReader::State::More:
                    break;
                case FrameReader::State::Oversized:
                    error(c, "oversized frame");
                    break;
                case FrameReader::State::Excess:
                    error(c, "bad frame");
                    break;
                case FrameReader::State::Done: {
                    // One frame and nothing after it: a byte already waiting
                    // makes it bad.
                    char extra = 0;
                    if (recv(c.fd, &extra, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
                        error(c, "bad frame");
                        break;
                    }
                    Request request;
                    if (!DecodeRequest(c.reader.Payload(), request)) {
                        error(c, "bad frame");
                        break;
                    }
                    Answer answer;
                    // Both callbacks run on this server thread, not on the UI thread. A find
                    // answers 0 for "no such window", which makes the asking client go on to its
                    // next peer; a post answers 1 or 0 for success.
                    if (request.kind == Request::Kind::Find) {
                        answer.kind = Answer::Kind::Handle;
                        answer.value = find_ ? find_(request) : 0;
                    } else {
                        answer.kind = Answer::Kind::Result;
                        answer.value = post_ && post_(request) ? 1 : 0;
                    }
                    finish(c, answer);
                    break;
                }
                }
            }
            // A connection answered or closed above has fd -1 and is left out; without that test
            // it would be written to and closed a second time.
            if (c.fd >= 0 && Clock::now() >= c.deadline) {
                error(c, "late frame");
            }
        }
        // Only now, with the poll entries no longer matched by index, may the list shrink;
        // accepting below may make it grow for the same reason.
        std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        if ((fds[1].revents & POLLIN) != 0) {
            // Takes all waiting connections at once; the listener is non-blocking, so accept4
            // fails when the queue is empty and ends the loop.
            for (;;) {
                const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    break;
                }
                // Only the user's own processes are answered; a crowd beyond
                // the limit is turned away without a word.
                if (!PeerIsUs(fd) || connections.size() >= kMaxConnections) {
                    close(fd);
                    continue;
                }
                Connection c;
                c.fd = fd;
                // Set once, at accept, and not moved when bytes come in: a client that trickles
                // its frame still runs into it.
                c.deadline = Clock::now() + std::chrono::milliseconds(frameTimeoutMs);
                connections.push_back(std::move(c));
            }
        }
    }
    for (Connection& c : connections) {
        close(c.fd);
    }
}

// ---------------------------------------------------------------------------
// The client

Client::Client(std::string dir, uint32_t selfId) : dir_(std::move(dir)), selfId_(selfId) {}

// One round trip: connect, check the peer, send the request, read one answer frame. `answer`
// counts only if true is returned. `refused` tells a socket without a listener from other
// failures, and Find removes the socket file only in that case.
bool Client::Exchange(const std::string& path, const std::string& request, Answer& answer,
                      bool& refused) {
    refused = false;
    sockaddr_un address{};
    if (!FillAddress(path, address)) {
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // One deadline covers sending and receiving together, so a slow send leaves less time for the
    // answer.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Only ECONNREFUSED shows that nobody listens. A server whose queue is full gives EAGAIN
        // on a non-blocking Unix socket; it is alive and must keep its file.
        refused = errno == ECONNREFUSED;
    } else if (PeerIsUs(fd) && WriteAll(fd, Frame(request), deadline)) {
        FrameReader reader;
        // Runs while the frame is incomplete. A timeout, a hang-up or a malformed frame ends it
        // too, and then the state is not Done and the result is false.
        while (reader.Current() == FrameReader::State::More) {
            pollfd p{fd, POLLIN, 0};
            const int left = MillisecondsLeft(deadline);
            if (left == 0 || poll(&p, 1, left) <= 0) {
                break;
            }
            char buffer[4096];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            reader.Feed(buffer, static_cast<size_t>(n));
        }
        ok = reader.Current() == FrameReader::State::Done && DecodeAnswer(reader.Payload(), answer);
    }
    close(fd);
    return ok;
}

// Asks the other processes one after another, the oldest socket first, and returns the first
// window found, or 0. The peers are listed before any is asked, so one that has gone in the
// meantime simply fails its exchange.
uint64_t Client::Find(const Request& find) {
    struct Peer {
        uint32_t id;
        struct stat st;
    };
    std::vector<Peer> peers;
    const std::string folder = dir_ + "/windows";
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string_view name = e->d_name;
            const size_t dot = name.find('.');
            // Accepts one to ten digits followed by ".sock", as in "1234.sock", where the dot is
            // at 4. A name without a dot gives npos, which is also above 10. The temporary ".new"
            // sockets drop out here.
            if (dot == 0 || dot > 10 || name.substr(dot) != ".sock" ||
                name.substr(0, dot).find_first_not_of("0123456789") != std::string_view::npos) {
                continue;
            }
            const uint64_t id = std::strtoull(e->d_name, nullptr, 10);
            Peer p{static_cast<uint32_t>(id), {}};
            // Ten digits can exceed 32 bits: 4294967295 still fits, 4294967296 does not. Our own
            // socket is skipped since FindWindowA has already searched this process. lstat does
            // not follow links, so a symbolic link is not taken for a socket.
            if (id > UINT32_MAX || p.id == selfId_ ||
                lstat((folder + "/" + e->d_name).c_str(), &p.st) != 0 || !S_ISSOCK(p.st.st_mode)) {
                continue;
            }
            peers.push_back(p);
        }
        closedir(d);
    }
    // Directory order is arbitrary; sorting by modification time and then by id gives repeated
    // lookups the same order of peers.
    std::sort(peers.begin(), peers.end(), [](const Peer& a, const Peer& b) {
        if (a.st.st_mtim.tv_sec != b.st.st_mtim.tv_sec) {
            return a.st.st_mtim.tv_sec < b.st.st_mtim.tv_sec;
        }
        if (a.st.st_mtim.tv_nsec != b.st.st_mtim.tv_nsec) {
            return a.st.st_mtim.tv_nsec < b.st.st_mtim.tv_nsec;
        }
        return a.id < b.id;
    });
    const std::string request = EncodeRequest(find);
    for (const Peer& p : peers) {
        const std::string path = folder + "/" + std::to_string(p.id) + ".sock";
        Answer answer;
        bool refused = false;
        if (Exchange(path, request, answer, refused)) {
            if (answer.kind == Answer::Kind::Handle && answer.value != 0) {
                // The process id goes into the upper half and the window's handle there into the
                // lower: id 0x1234 and handle 0x10001 give 0x0000123400010001. PostToOtherProcess
                // takes the two apart again.
                return (static_cast<uint64_t>(p.id) << 32) | answer.value;
            }
            continue;
        }
        if (refused) {
            // Nobody listens: its process is gone. The socket is unlinked
            // only if it is still the one that refused.
            DirLock lock(dir_);
            struct stat now {};
            // A new process may have got the same id and renamed its own socket into place since
            // the listing. Its inode or device then differs from the saved ones and the file
            // stays.
            if (lstat(path.c_str(), &now) == 0 && now.st_ino == p.st.st_ino &&
                now.st_dev == p.st.st_dev) {
                unlink(path.c_str());
            }
        }
    }
    return 0;
}

// TRUE means that the peer answered and its own posting succeeded, not that the message has been
// handled. A late, missing or malformed answer gives FALSE.
BOOL Client::Post(uint32_t peer, const Request& post) {
    Answer answer;
    bool refused = false;
    const std::string path = dir_ + "/windows/" + std::to_string(peer) + ".sock";
    if (!Exchange(path, EncodeRequest(post), answer, refused)) {
        return FALSE;
    }
    return answer.kind == Answer::Kind::Result && answer.value != 0 ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// This process

namespace {

// The copy of the top-level windows shared by two threads: TopLevelsChanged writes it and FindIn
// reads it, both under the mutex. It holds its own strings, so the server thread need not touch
// the window records.
struct Snapshot {
    std::mutex mutex;
    std::vector<TopLevelEntry> entries;
};

Snapshot& TopLevels() {
    static auto* s = new Snapshot; // windows may still go during exit
    return *s;
}

// `classAtom` non-zero: the class given as an atom; else an empty class
// matches any.
uint32_t FindIn(ATOM classAtom, std::string_view className, bool anyTitle, std::string_view title) {
    // The first match in list order wins. With anyTitle false the title must be equal as a whole,
    // and an empty one then matches only windows without a title.
    Snapshot& s = TopLevels();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (const TopLevelEntry& e : s.entries) {
        const bool classMatches = classAtom != 0 ? e.classAtom == classAtom
                                                 : className.empty() || e.className == className;
        if (classMatches && (anyTitle || e.title == title)) {
            return e.handle;
        }
    }
    return 0;
}

// The process id serves both as the name of the socket and as the upper half of the handles given
// to other processes.
uint32_t SelfId() {
    return static_cast<uint32_t>(getpid());
}

// The process's server, made with the first top-level window and stopped
// at exit. A child made by fork has no thread to stop and leaves the
// socket to its parent.
struct ProcessServer {
    std::unique_ptr<Server> server;
    pid_t owner = 0;
    bool tried = false;
};

ProcessServer& TheServer() {
    static auto* s = new ProcessServer; // outlives the exit handlers
    return *s;
}

// Exit handlers are inherited by fork. In a child the process id differs from `owner`, and Stop,
// which would join a thread that does not exist there, is not called.
void StopProcessServer() {
    ProcessServer& s = TheServer();
    if (s.server != nullptr && s.owner == getpid()) {
        s.server->Stop();
    }
}

void StartProcessServer() {
    ProcessServer& s = TheServer();
    if (s.tried) {
        return;
    }
    // Set before the first attempt, so a failure is reported once and not again at each change of
    // the windows; it also keeps the exit handler from being registered twice.
    s.tried = true;
    ProcessLink& link = Link();
    if (!link.dir.Usable()) {
        return;
    }
    // What the server thread touches exists before the exit handler is
    // registered, so it is torn down after the thread stopped.
    TheQueue();
    Windows();
    auto server = std::make_unique<Server>(
        link.dir.path, SelfId(), [](const Request& r) { return FindTopLevel(r); },
        PostFromOtherProcess);
    std::string error;
    // When Start fails, the server object is destroyed on return. Its Stop then finds neither
    // thread nor open descriptors and does nothing.
    if (!server->Start(error)) {
        std::fprintf(stderr, "quarvel-layer: %s; this process works alone\n", error.c_str());
        return;
    }
    s.server = std::move(server);
    s.owner = getpid();
    std::atexit(StopProcessServer);
}

} // namespace

// Run's handler for a post request, called on the server thread. An ordinary message such as
// WM_CLOSE, 0x0010, is below 0xC000 and refused, and the sender gets FALSE.
bool PostFromOtherProcess(const Request& r) {
    // Only registered messages cross: their numbers mean the same in every
    // process, and they carry no pointers into this one.
    if (r.handle == 0 || r.message < 0xC000 || r.message > 0xFFFF) {
        return false;
    }
    return PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(r.handle)), r.message,
                        static_cast<WPARAM>(r.wParam), static_cast<LPARAM>(r.lParam)) != FALSE;
}

// Searches this process only. As in the Windows API, a class pointer below 0x10000 is not a string
// but an atom and must not be read through; null is tested first, since it means any class.
uint32_t FindTopLevel(const char* className, const char* title) {
    const auto classValue = reinterpret_cast<uintptr_t>(className);
    if (className != nullptr && classValue < 0x10000) {
        return FindIn(static_cast<ATOM>(classValue), {}, title == nullptr,
                      title != nullptr ? title : "");
    }
    return FindIn(0, className != nullptr ? className : "", title == nullptr,
                  title != nullptr ? title : "");
}

uint32_t FindTopLevel(const Request& find) {
    // As on Windows, a lookup sees only its own desktop's windows: a start
    // on another display must not hand its file to a screen nobody sees.
    if (find.desktop != ThisDesktop()) {
        return 0;
    }
    return FindIn(0, find.className, find.anyTitle, find.title);
}

// Builds the text by which two processes tell whether they share a desktop. The dot is looked for
// only after the last colon, so "my.host:10.1" becomes "my.host:10" and the dot in the host name
// stays. ":0.1" with "wayland-0" gives "x11=:0;wayland=wayland-0".
std::string DesktopName(const char* display, const char* waylandDisplay) {
    std::string x11 = display != nullptr ? display : "";
    // "host:display.screen": the screen is a part of the same desktop.
    if (const size_t colon = x11.rfind(':'); colon != std::string::npos) {
        if (const size_t dot = x11.find('.', colon); dot != std::string::npos) {
            x11.erase(dot);
        }
    }
    const std::string wayland = waylandDisplay != nullptr ? waylandDisplay : "";
    return "x11=" + x11 + ";wayland=" + wayland;
}

// Worked out at the first call and then fixed, so a later change of the environment does not move
// the process to another desktop. The string is never freed, which keeps it valid for the server
// thread during exit.
const std::string& ThisDesktop() {
    static const std::string* desktop =
        new std::string(DesktopName(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
    return *desktop;
}

namespace {

// Read as the program starts, before anything may change the environment.
const bool desktopRead = (ThisDesktop(), true);

} // namespace

ProcessLink::ProcessLink(RuntimeDir d) : dir(std::move(d)), atoms(dir.path) {}

// Made once for the process. A folder that cannot be used is reported a single time, and the link
// is returned all the same: callers must test dir.Usable() before they use the path.
ProcessLink& Link() {
    static ProcessLink* link = [] {
        RuntimeDir dir =
            OpenRuntimeDir(std::getenv("QV_RUNTIME_DIR"), std::getenv("XDG_RUNTIME_DIR"));
        if (!dir.Usable()) {
            std::fprintf(stderr, "%s\n", dir.error.c_str());
        }
        return new ProcessLink(std::move(dir)); // used by exit handlers too
    }();
    return *link;
}

// Takes apart a handle made by Client::Find. A handle that names this process is posted directly
// by its lower half, without a socket. Otherwise the call waits for the peer's answer, up to the
// client's timeout.
BOOL PostToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto value = reinterpret_cast<uintptr_t>(hwnd);
    const auto peer = static_cast<uint32_t>(value >> 32);
    const auto handle = static_cast<uint32_t>(value & 0xFFFFFFFFu);
    if (peer == SelfId()) {
        return PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)), msg, wParam,
                            lParam);
    }
    ProcessLink& link = Link();
    if (!link.dir.Usable()) {
        return FALSE;
    }
    Request r;
    r.kind = Request::Kind::Post;
    r.handle = handle;
    r.message = msg;
    // Widened to 64 bits for the frame and cast back in PostFromOtherProcess; an lParam of -1
    // arrives as -1 again.
    r.wParam = static_cast<uint64_t>(wParam);
    r.lParam = static_cast<uint64_t>(lParam);
    return Client(link.dir.path, SelfId()).Post(peer, r);
}

} // namespace winlayer::ipc

namespace winlayer {

// Brings the shared copy up to date with the windows that exist now, and starts the server once
// there is at least one. A change that is not followed by this call stays unseen by FindWindowA,
// here and in other processes.
void TopLevelsChanged() {
    // The list is rewritten in place: a form that makes many top-level
    // windows one after another (a layout of floating toolbars) changes it
    // several times per window, and building it anew each time would cost
    // an allocation per window per change.
    std::size_t count = 0;
    {
        ipc::Snapshot& s = ipc::TopLevels();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (HWND h : Windows().topLevels) {
            const WindowRecord* w = Find(h);
            if (w == nullptr) {
                continue;
            }
            // Overwrites the slots already there and adds one only when they run out; assign below
            // can then reuse the strings' memory.
            if (count == s.entries.size()) {
                s.entries.emplace_back();
            }
            ipc::TopLevelEntry& e = s.entries[count++];
            e.handle = static_cast<uint32_t>(Key(h));
            // A window without a class gets atom 0, which no search by atom can match, as FindIn
            // takes 0 to mean a search by name.
            e.classAtom = w->cls != nullptr ? w->cls->atom : 0;
            if (w->cls != nullptr) {
                e.className.assign(w->cls->name);
            } else {
                e.className.clear();
            }
            e.title.assign(w->text);
        }
        // Cuts off slots left from a longer list: with three entries before and two windows now,
        // slots 0 and 1 were rewritten and the third goes.
        s.entries.resize(count);
    }
    // The lock is released by now, so the server thread can read the list as soon as it runs.
    if (count > 0) {
        ipc::StartProcessServer();
    }
}

} // namespace winlayer

// ---------------------------------------------------------------------------
// The calls

using namespace winlayer::ipc;

// Looks in this process first and asks the others only if nothing matches. A local result has an
// upper half of zero, one from elsewhere carries the process id there, and null means not found or
// no usable folder.
HWND FindWindowA(const char* className, const char* windowName) {
    if (const uint32_t local = FindTopLevel(className, windowName); local != 0) {
        return reinterpret_cast<HWND>(static_cast<uintptr_t>(local));
    }
    ProcessLink& link = Link();
    // A class given as an atom names a class of this process only.
    if (!link.dir.Usable() ||
        (className != nullptr && reinterpret_cast<uintptr_t>(className) < 0x10000)) {
        return nullptr;
    }
    Request r;
    r.kind = Request::Kind::Find;
    r.className = className != nullptr ? className : "";
    r.anyTitle = windowName == nullptr;
    r.title = windowName != nullptr ? windowName : "";
    r.desktop = ThisDesktop();
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(Client(link.dir.path, SelfId()).Find(r)));
}

// Gives the number for a message name, or 0 for a null or empty one. The names seen so far are
// kept so that two different names with the same number are noticed; this covers only names
// registered in this process.
UINT RegisterWindowMessageA(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    static std::mutex mutex;
    static std::map<UINT, std::string> names;
    std::string upper = name;
    // Only the letters a to z are raised, whatever the locale. "Refresh" and "REFRESH" under one
    // id therefore count as the same message and not as a clash.
    for (char& c : upper) {
        c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const UINT id = RegisteredMessageId(name);
    std::lock_guard<std::mutex> lock(mutex);
    // emplace leaves an existing entry alone, so `it` points to the name that came first, and a
    // repeated registration passes the test below.
    auto [it, added] = names.emplace(id, upper);
    if (!added && it->second != upper) {
        // Two messages would be taken for one: nothing sound can follow.
        std::fprintf(stderr, "RegisterWindowMessage: \"%s\" and \"%s\" share the id 0x%04X\n",
                     it->second.c_str(), name, id);
        std::abort();
    }
    return id;
}
