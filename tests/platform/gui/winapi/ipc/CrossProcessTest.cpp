/*
 * Exercises the layer's cross-process side: choosing a private runtime directory, finding and
 * posting to windows over Unix sockets, storing atoms as files and numbering registered messages.
 * Static initialization makes one temporary directory and points QV_RUNTIME_DIR into it before any
 * test runs. Tests then use named subdirectories of it, or the layer's own directory when they go
 * through the Win32-style calls. Server objects under made-up ids play other processes, with
 * Client or raw socket bytes on the other side; a fork and death tests cover what needs a real
 * second process.
 */
#include "platform/gui/CrossProcess.h"
#include "platform/gui/LayerTest.h"
#include "platform/gui/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace winlayer::ipc;

namespace {

namespace fs = std::filesystem;

// Every run gets a runtime directory of its own, set before the layer first
// looks, and removed when the run ends (after the layer's own exit work).
std::string MakeTempDir(const char* pattern) {
    std::string path = std::string("/tmp/") + pattern + "_XXXXXX";
    // mkdtemp replaces the six X's in place, so the string itself becomes the new directory's
    // name.
    if (mkdtemp(path.data()) == nullptr) {
        std::abort();
    }
    return path;
}

// Death tests' children run in the directory of the run that started them,
// which removes it.
const std::string& RunDir() {
    // Kept past the exit handlers, the last of which removes it.
    static const std::string* dir = [] {
        // A process that inherits the variable registers no exit handler, so its exit leaves the
        // directory to the run that owns it.
        if (const char* inherited = std::getenv("QV_IPC_TESTS_DIR")) {
            return new std::string(inherited);
        }
        auto* d = new std::string(MakeTempDir("qv_ipc_tests"));
        setenv("QV_IPC_TESTS_DIR", d->c_str(), 1);
        // Exit handlers run in reverse order of registration. The first call comes from a static
        // initializer, so this one runs after whatever is registered later.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(RunDir(), ec);
        });
        return d;
    }();
    return *dir;
}

// The value is unused; the initializer is there for its side effect. The comma expression makes
// setenv run before main, and the 1 overrides a QV_RUNTIME_DIR from the caller's environment.
const bool runDirSet = (setenv("QV_RUNTIME_DIR", (RunDir() + "/runtime").c_str(), 1), true);

// Empties the directory first, since a re-executed death test runs its body again in the same run
// directory and would otherwise meet its parent's files. Names must therefore differ between
// tests.
std::string FreshDir(const std::string& name) {
    const std::string path = RunDir() + "/" + name;
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path);
    return path;
}

// A runtime directory of its own for one test.
std::string FreshRuntime(const std::string& name) {
    // The path offered does not exist yet, so the layer makes it with the mode it wants.
    // FreshDir's own directory takes its mode from the umask, often 0755, and would be refused.
    RuntimeDir dir = OpenRuntimeDir((FreshDir(name) + "/rt").c_str(), nullptr);
    EXPECT_TRUE(dir.Usable()) << dir.error;
    return dir.path;
}

// Gives the permission bits as four octal digits, such as "0700". lstat reports on a symbolic link
// itself, and a path that is missing reads as "0000".
std::string Mode(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// ---------------------------------------------------------------------------
// The runtime directory

TEST(RuntimeDirectory, OnlyAPrivateDirectoryOfOursIsUsed) {
    // Each case builds its path and offers it to OpenRuntimeDir, then compares the whole error
    // text, so a refusal for the wrong reason fails too.
    const std::string base = FreshDir("refusals");
    struct Case {
        const char* name;
        // Runs just before the path is opened, so each case sets up its own files when its turn
        // comes.
        std::function<std::string()> make; // answers the path to offer
        const char* refusal;               // nullptr: usable
    };
    const std::vector<Case> cases = {
        {"created fresh", [&] { return base + "/fresh"; }, nullptr},
        {"already there, 0700",
         [&] {
             mkdir((base + "/kept").c_str(), 0700);
             return base + "/kept";
         },
         nullptr},
        {"mode 0755",
         [&] {
             mkdir((base + "/open").c_str(), 0700);
             // chmod sets the mode exactly; the mode given to mkdir is cut by the umask, and under
             // 077 a request for 0755 would come out as 0700.
             chmod((base + "/open").c_str(), 0755);
             return base + "/open";
         },
         "(mode 0755, not 0700)"},
        {"not ours",
         [&] {
             // An ordinary user cannot give a directory away, so "/" serves as one owned by
             // somebody else. Root owns "/" itself and has to chown one instead.
             if (geteuid() != 0) {
                 return std::string("/"); // root's
             }
             mkdir((base + "/theirs").c_str(), 0700);
             EXPECT_EQ(chown((base + "/theirs").c_str(), 65534, 65534), 0);
             return base + "/theirs";
         },
         "(not ours)"},
        {"a symbolic link to a good one",
         [&] {
             // The target would pass by itself, so the refusal can come only from the link.
             mkdir((base + "/target").c_str(), 0700);
             symlink((base + "/target").c_str(), (base + "/link").c_str());
             return base + "/link";
         },
         "(not a directory)"},
        {"a file",
         [&] {
             std::ofstream(base + "/file") << "x";
             return base + "/file";
         },
         "(not a directory)"},
        {"its windows folder open to others",
         [&] {
             mkdir((base + "/leaky").c_str(), 0700);
             mkdir((base + "/leaky/windows").c_str(), 0777);
             // Again past the umask, which would commonly turn the 0777 above into 0755 and change
             // the expected text.
             chmod((base + "/leaky/windows").c_str(), 0777);
             return base + "/leaky";
         },
         "(its windows folder: mode 0777, not 0700)"},
        {"too long for a socket address",
         [&] { return base + "/" + std::string(100 - base.size(), 'l'); },
         "(its path is too long for a socket address)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make();
        // The second argument is the fallback parent; a path named explicitly must win, so the
        // fallback must not show up in the result.
        const RuntimeDir dir = OpenRuntimeDir(path.c_str(), "/nonexistent");
        if (c.refusal == nullptr) {
            ASSERT_TRUE(dir.Usable()) << dir.error;
            EXPECT_EQ(dir.path, path);
            // Opening also makes the windows and atoms folders, and all three must be closed to
            // other users.
            EXPECT_EQ(Mode(path), "0700");
            EXPECT_EQ(Mode(path + "/windows"), "0700");
            EXPECT_EQ(Mode(path + "/atoms"), "0700");
        } else {
            EXPECT_FALSE(dir.Usable());
            EXPECT_EQ(dir.error, "quarvel-layer: runtime directory " + path + " refused " +
                                     c.refusal + "; this process works alone");
        }
    }
    // A path that does not fit is refused before anything is made.
    EXPECT_FALSE(fs::exists(base + "/" + std::string(100 - base.size(), 'l')));
}

TEST(RuntimeDirectory, ChosenFromTheEnvironment) {
    const std::string xdg = FreshDir("xdg");
    const RuntimeDir fromXdg = OpenRuntimeDir(nullptr, xdg.c_str());
    EXPECT_EQ(fromXdg.path, xdg + "/quarvel-layer");
    // An empty explicit path counts as unset and falls back like a null one.
    const RuntimeDir emptyExplicit = OpenRuntimeDir("", xdg.c_str());
    EXPECT_EQ(emptyExplicit.path, xdg + "/quarvel-layer");
    // A trailing slash is dropped, so paths built by appending "/windows" keep a single separator.
    const RuntimeDir named = OpenRuntimeDir((xdg + "/named/").c_str(), xdg.c_str());
    EXPECT_EQ(named.path, xdg + "/named");
}

using RuntimeDirectoryDeathTest = ::testing::Test;

TEST_F(RuntimeDirectoryDeathTest, ARefusedDirectoryLeavesTheProcessAloneWithOneLine) {
    // The threadsafe style starts the test binary afresh for the child. The layer there has not
    // yet picked its directory, so the setenv inside the statement still takes effect.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string open = FreshDir("alone");
    // Fixed by chmod because the expected message quotes the mode, whatever the umask is.
    chmod(open.c_str(), 0755);
    // The child reports its checks through its exit code. The pattern is anchored at both ends, so
    // two atom calls and a window search together must print the refusal exactly once.
    EXPECT_EXIT(
        {
            setenv("QV_RUNTIME_DIR", open.c_str(), 1);
            // Atoms still work within the process; nobody else is asked.
            const ATOM a = GlobalAddAtomA("Alone");
            const ATOM b = GlobalAddAtomA("ALONE");
            char name[16] = {};
            const bool named =
                GlobalGetAtomNameA(a, name, sizeof name) == 5 && std::strcmp(name, "Alone") == 0;
            const bool found = FindWindowA(nullptr, "Anything") != nullptr;
            const bool nothingMade = !fs::exists(open + "/windows") && !fs::exists(open + "/atoms");
            std::exit(a >= 0xC000 && a == b && named && !found && nothingMade ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^quarvel-layer: runtime directory [^\n]*/alone refused \\(mode 0755, not 0700\\); "
        "this process works alone\n$");
}

// ---------------------------------------------------------------------------
// The wire

int Connect(const std::string& path) {
    // A failed connect is recorded as a test failure but the descriptor is still returned, and the
    // caller closes it.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Everything the server sends until it closes; "<open>" when it does not
// close within a long bound.
std::string ReadToEnd(int fd) {
    std::string all;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Thirty seconds without data ends the wait. The marker appended here keeps a connection
        // left open from passing for a clean reply.
        if (poll(&p, 1, 30000) <= 0) {
            return all + "<open>";
        }
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // An orderly close and a receive error end the reply alike, with whatever arrived so far.
        if (n <= 0) {
            return all;
        }
        all.append(buffer, static_cast<size_t>(n));
    }
}

// The answer in a server's whole reply, which must be one frame.
Answer ReplyOf(const std::string& reply) {
    FrameReader reader;
    Answer answer;
    // Set before decoding, so when no whole frame arrived the caller's comparison fails with the
    // reply's size in the message.
    answer.error = "<no answer: " + std::to_string(reply.size()) + " bytes>";
    if (reader.Feed(reply.data(), reply.size()) == FrameReader::State::Done) {
        EXPECT_TRUE(DecodeAnswer(reader.Payload(), answer));
    }
    return answer;
}

// Writes the least significant byte first, as the wire does with lengths: 65537 is 0x00010001 and
// becomes the bytes 01 00 01 00.
std::string Le32(uint32_t v) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    return out;
}

// A null title means any title, while "" asks for a window whose title is empty. An empty class
// matches any class. The desktop is this process's own, as a search does not cross desktops.
Request FindRequest(std::string cls, const char* title) {
    Request r;
    r.kind = Request::Kind::Find;
    r.className = std::move(cls);
    r.anyTitle = title == nullptr;
    r.title = title != nullptr ? title : "";
    r.desktop = ThisDesktop();
    return r;
}

// A post with its fields left at their defaults. It encodes to 25 bytes: one for the kind, four
// each for handle and message, eight each for wParam and lParam.
Request PostRequest() {
    Request r;
    r.kind = Request::Kind::Post;
    return r;
}

// Sends raw bytes past the Client to see how the server treats what a proper client would not
// write. The two counters show that no malformed frame reaches a handler.
TEST(Wire, BadOversizedAndLateFramesGetAnErrorAndTheConnectionCloses) {
    int finds = 0;
    int posts = 0;
    // Frames that are complete when sent meet a server with a generous limit,
    // so a busy machine cannot turn them late; only the frames that never
    // complete meet a short one.
    auto start = [&](const char* name, uint32_t pid, int limitMs) {
        auto server = std::make_unique<Server>(
            FreshRuntime(name), pid,
            [&](const Request&) {
                ++finds;
                return 7u;
            },
            [&](const Request&) {
                ++posts;
                return true;
            });
        // Set before Start, so the limit is in place for the first connection.
        server->frameTimeoutMs = limitMs;
        std::string error;
        EXPECT_TRUE(server->Start(error)) << error;
        return server;
    };
    const std::unique_ptr<Server> patient = start("frames", 4000000001u, 60000);
    const std::unique_ptr<Server> hasty = start("frames-late", 4000000002u, 50);

    const std::string goodFind = EncodeRequest(FindRequest("", "t"));
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    };
    // The third case announces nine class bytes and supplies two. The oversized ones are judged by
    // the length alone, as their payload does not follow. In the late ones the server is left
    // waiting: two of four length bytes, two of ten payload bytes, or nothing. The explicit size 2
    // keeps the NUL that a plain literal would lose.
    const std::vector<Case> cases = {
        {"unknown kind", Frame("Z"), "bad frame"},
        {"empty payload", Frame(""), "bad frame"},
        {"class length past the end", Frame(std::string("F") + Le32(9) + "ab"), "bad frame"},
        {"post one byte short", Frame(EncodeRequest(PostRequest()).substr(0, 24)), "bad frame"},
        {"post one byte long", Frame(EncodeRequest(PostRequest()) + "x"), "bad frame"},
        {"bytes after the frame", Frame(goodFind) + "x", "bad frame"},
        {"length over 64 KiB", Le32(64 * 1024 + 1), "oversized frame"},
        {"length far over", Le32(0xFFFFFFFFu) + "F", "oversized frame"},
        {"half a length", std::string("\x05\x00", 2), "late frame"},
        {"payload short of its length", Le32(10) + "F\x01", "late frame"},
        {"nothing at all", std::string(), "late frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool late = std::string(c.error) == "late frame";
        const int fd = Connect((late ? hasty : patient)->SocketPath());
        // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a
        // SIGPIPE that would end the whole test run. For the empty case, send returns 0, which
        // equals its size.
        ASSERT_EQ(send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(c.bytes.size()));
        const Answer answer = ReplyOf(ReadToEnd(fd));
        close(fd);
        EXPECT_EQ(answer.kind, Answer::Kind::Error);
        EXPECT_EQ(answer.error, c.error);
    }
    EXPECT_EQ(finds, 0);
    EXPECT_EQ(posts, 0);

    // A frame of exactly 64 KiB is answered, and the server still serves.
    Request big = FindRequest("", "");
    // With the title still empty, the encoded size is the overhead of the other fields, including
    // the desktop, whose length varies by machine. Filling the rest gives 65536 bytes exactly.
    big.title.assign(64 * 1024 - EncodeRequest(big).size(), 't');
    ASSERT_EQ(EncodeRequest(big).size(), 64u * 1024u);
    const int fd = Connect(patient->SocketPath());
    const std::string frame = Frame(EncodeRequest(big));
    ASSERT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(frame.size()));
    const Answer answer = ReplyOf(ReadToEnd(fd));
    close(fd);
    EXPECT_EQ(answer.kind, Answer::Kind::Handle);
    // The 7 comes from the find handler, so the request was carried out and not merely accepted.
    EXPECT_EQ(answer.value, 7u);
    EXPECT_EQ(finds, 1);
}

TEST(Wire, RequestsAndAnswersReadBackAsWritten) {
    Request post;
    post.kind = Request::Kind::Post;
    post.handle = 0x12345678u;
    post.message = 0xD4FF;
    // Both 64-bit values have their top bit set, so a field narrowed to 32 bits on the way would
    // not compare equal.
    post.wParam = 0xFFFFFFFFFFFFFFFFull;
    post.lParam = 0x8000000000000001ull;
    // Reused for the decodes below, so a field that a decode failed to overwrite would show up
    // with its earlier value.
    Request back;
    ASSERT_TRUE(DecodeRequest(EncodeRequest(post), back));
    EXPECT_EQ(back.handle, post.handle);
    EXPECT_EQ(back.message, post.message);
    EXPECT_EQ(back.wParam, post.wParam);
    EXPECT_EQ(back.lParam, post.lParam);

    for (const Request& find :
         {FindRequest("", nullptr), FindRequest("Cls", std::string("a\0b", 3).c_str()),
          FindRequest(std::string("\xFF\0", 2), "")}) {
        // The last class name holds a 0xFF and a NUL byte; it comes back whole because strings
        // travel with their length and not up to a terminator.
        ASSERT_TRUE(DecodeRequest(EncodeRequest(find), back));
        EXPECT_EQ(back.className, find.className);
        EXPECT_EQ(back.anyTitle, find.anyTitle);
        EXPECT_EQ(back.title, find.title);
        EXPECT_EQ(back.desktop, find.desktop);
    }
    Request elsewhere = FindRequest("Cls", "t");
    elsewhere.desktop = DesktopName(":7", "wayland-7");
    ASSERT_TRUE(DecodeRequest(EncodeRequest(elsewhere), back));
    EXPECT_EQ(back.desktop, elsewhere.desktop);
    // A find without its desktop is cut short.
    const std::string full = EncodeRequest(elsewhere);
    // The desktop is the last field, four bytes of length and then its text, so cutting its size
    // plus 4 removes exactly that field.
    EXPECT_FALSE(DecodeRequest(full.substr(0, full.size() - elsewhere.desktop.size() - 4), back));
    // "No title" with a title is not a request anybody writes.
    std::string odd = EncodeRequest(FindRequest("", "x"));
    // Byte 0 is the kind and bytes 1 to 4 the class length, here zero with no class bytes after
    // it, so byte 5 is the title flag. Clearing it leaves the "x" behind.
    odd[5] = 0;
    EXPECT_FALSE(DecodeRequest(odd, back));
}

// ---------------------------------------------------------------------------
// Finding windows

class WindowsFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LayerTest::Init(); }
    void SetUp() override {
        LayerTest::Reset();
        for (const char* name : {"Alpha", "Beta"}) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = name;
            // Kept in registration order: atoms_[0] is Alpha and atoms_[1] is Beta, which the
            // lookups by atom depend on.
            atoms_.push_back(RegisterClassA(&wc));
        }
        // The list is static and outlives the fixture object, so messages from an earlier test
        // would still be in it.
        received.clear();
    }
    void TearDown() override { LayerTest::Reset(); }

    // Makes a window without a parent, which is what the searches look through. Each new one goes
    // to the top of the Z order.
    static HWND Top(const char* cls, const char* title, bool visible) {
        return CreateWindowExA(0, cls, title, WS_OVERLAPPED | (visible ? WS_VISIBLE : 0), 0, 0, 50,
                               50, nullptr, nullptr, nullptr, nullptr);
    }
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Registered messages start at 0xC000. Recording from there keeps creation, activation and
        // similar traffic out of the counts.
        if (msg >= 0xC000) {
            received.push_back({hwnd, msg, wParam, lParam});
        }
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }

    // Static because the window procedure is a plain function with no fixture object to reach.
    static inline std::vector<TracedMessage> received;
    std::vector<ATOM> atoms_;
};

using FindWindows = WindowsFixture;

TEST_F(FindWindows, ExactBytesAnyClassWhenEmptyHiddenIncludedTopOfTheZOrderFirst) {
    // After these three, the order from the top is other, beta, alpha; the expected results below
    // follow from it.
    HWND alpha = Top("Alpha", "Viewer", true);
    HWND beta = Top("Beta", "Viewer", false); // newer: above alpha, and hidden
    HWND other = Top("Alpha", "Other", true);
    HWND child = CreateWindowExA(0, "Alpha", "Kid", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, other,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);

    // The same lookups in this process and through a server of its windows.
    const std::string dir = FreshRuntime("find");
    // The handler runs the same FindTopLevel on this process's windows, so local and remote
    // results must name the same window. Posts are refused, as this test sends none.
    Server server(
        dir, 4000000002u, [](const Request& r) { return FindTopLevel(r); },
        [](const Request&) { return false; });
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // The client carries the real process id, so the server's made-up id looks like another
    // process to it.
    Client client(dir, static_cast<uint32_t>(getpid()));
    // A window of another process is its id in the upper 32 bits and its local handle in the
    // lower. Id 4000000002 is 0xEE6B2802, so a local handle 0x10 would become 0xEE6B280200000010.
    // Nothing found stays 0.
    auto remote = [&](HWND local) {
        return local == nullptr
                   ? 0
                   : (uint64_t{4000000002u} << 32) | reinterpret_cast<uintptr_t>(local);
    };

    struct Case {
        const char* name;
        const char* cls;
        const char* title;
        HWND expected;
    };
    // "Viewer" alone gives beta, since it lies above alpha and being hidden does not exclude it.
    // With no class and no title the search stops at other, the topmost.
    const std::vector<Case> cases = {
        {"no class: the topmost of that title, though hidden", nullptr, "Viewer", beta},
        {"an empty class matches any", "", "Viewer", beta},
        {"the class narrows", "Alpha", "Viewer", alpha},
        {"class names are exact bytes", "alpha", "Viewer", nullptr},
        {"titles are exact bytes", nullptr, "viewer", nullptr},
        {"no title: any title of the class", "Beta", nullptr, beta},
        {"no class and no title: the top window", nullptr, nullptr, other},
        {"children are not top-level windows", nullptr, "Kid", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindWindowA(c.cls, c.title), c.expected);
        // The request has no null class, so a null one is sent as the empty string, which matches
        // any class too.
        EXPECT_EQ(client.Find(FindRequest(c.cls != nullptr ? c.cls : "", c.title)),
                  remote(c.expected));
    }

    // Order, texts and lifetimes reach the lookups at once.
    SetWindowPos(alpha, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(FindWindowA(nullptr, "Viewer"), alpha);
    EXPECT_EQ(client.Find(FindRequest("", "Viewer")), remote(alpha));
    SetWindowTextA(alpha, "Renamed");
    EXPECT_EQ(FindWindowA(nullptr, "Renamed"), alpha);
    // Alpha no longer carries the old title, so the search passes it and reaches beta below.
    EXPECT_EQ(FindWindowA(nullptr, "Viewer"), beta);
    DestroyWindow(beta);
    EXPECT_EQ(FindWindowA(nullptr, "Viewer"), nullptr);
    EXPECT_EQ(client.Find(FindRequest("", "Viewer")), 0u);
    // A class given as an atom is this process's class.
    EXPECT_EQ(FindWindowA(MAKEINTATOM(atoms_[0]), "Other"), other);
    EXPECT_EQ(FindWindowA(MAKEINTATOM(atoms_[1]), "Other"), nullptr);
}

TEST_F(FindWindows, AWindowOfAnotherProcessTakesOnlyRegisteredPosts) {
    HWND viewer = Top("Alpha", "Quarvel File Viewer", false);
    // A stand-in for another process: a server of this process's windows
    // under another id, in the directory this process uses.
    ASSERT_TRUE(Link().dir.Usable()) << Link().dir.error;
    auto peer = std::make_unique<Server>(
        Link().dir.path, 4000000003u, [](const Request& r) { return FindTopLevel(r); },
        PostFromOtherProcess);
    std::string error;
    ASSERT_TRUE(peer->Start(error)) << error;
    const uint64_t found = Client(Link().dir.path, static_cast<uint32_t>(getpid()))
                               .Find(FindRequest("", "Quarvel File Viewer"));
    // The handle needs more than 32 bits, since the process id sits in its upper half.
    HWND remote = reinterpret_cast<HWND>(static_cast<uintptr_t>(found));
    ASSERT_EQ(found, (uint64_t{4000000003u} << 32) | reinterpret_cast<uintptr_t>(viewer));

    EXPECT_FALSE(IsWindow(remote));
    EXPECT_EQ(SendMessageA(remote, WM_USER, 0, 0), 0);
    const UINT message = RegisterWindowMessageA("QUARVELVIEWMSG");
    // Both values need more than 32 bits, so the comparison after the pump shows that nothing was
    // cut on the way.
    EXPECT_TRUE(
        PostMessageA(remote, message, static_cast<WPARAM>(-1), static_cast<LPARAM>(0x123456789AB)));
    EXPECT_FALSE(PostMessageA(remote, WM_USER + 1, 0, 0)); // not a registered message
    EXPECT_FALSE(PostMessageA(remote, WM_CLOSE, 0, 0));    // nor a system one
    // The process id is right, so the post reaches the peer, which must refuse it because the
    // handle names none of its windows.
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>((uint64_t{4000000003u} << 32) | 0x7FFFFFF0u),
                              message, 0, 0)); // no such window there
    // A posted message waits in the queue until it is pumped. One entry afterwards shows that the
    // refused posts left nothing behind.
    LayerTest::Pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].hwnd, viewer);
    EXPECT_EQ(received[0].message, message);
    EXPECT_EQ(received[0].wParam, static_cast<WPARAM>(-1));
    EXPECT_EQ(received[0].lParam, static_cast<LPARAM>(0x123456789AB));

    // Once the peer is gone, a post to it fails and its socket went with it.
    const std::string socket = peer->SocketPath();
    peer.reset();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_FALSE(PostMessageA(remote, message, 0, 0));
}

TEST(Desktops, TheScreenNumberIsDroppedAndEachDisplayCounts) {
    struct Case {
        const char* name;
        const char* display;
        const char* wayland;
        const char* same; // the desktop the first pair must equal
        const char* sameWayland;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"screen 0 of display 0 is display 0", ":0.0", nullptr, ":0", nullptr, true},
        {"another screen of the same display", ":0.1", nullptr, ":0", nullptr, true},
        {"a remote display keeps its host", "host:10.0", nullptr, "host:10", nullptr, true},
        {"another display", ":1", nullptr, ":0", nullptr, false},
        {"another host", "host:0", nullptr, ":0", nullptr, false},
        {"unset and empty are alike", "", "", nullptr, nullptr, true},
        {"a Wayland display besides the same X one", ":0", "wayland-0", ":0", nullptr, false},
        {"another Wayland display", nullptr, "wayland-1", nullptr, "wayland-0", false},
        {"no display at all is one desktop too", nullptr, nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compares the two names with each other and not with a fixed text, so the format of a
        // desktop name may change freely as long as the same displays stay equal.
        EXPECT_EQ(DesktopName(c.display, c.wayland) == DesktopName(c.same, c.sameWayland), c.equal);
    }
    EXPECT_EQ(ThisDesktop(), DesktopName(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
}

TEST_F(FindWindows, AnotherDesktopsWindowIsNotFound) {
    HWND viewer = Top("Alpha", "Quarvel File Viewer", false);
    const std::string dir = FreshRuntime("desktops");
    Server server(
        dir, 4000000004u, [](const Request& r) { return FindTopLevel(r); },
        [](const Request&) { return false; });
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    Client client(dir, static_cast<uint32_t>(getpid()));

    Request here = FindRequest("", "Quarvel File Viewer");
    EXPECT_EQ(client.Find(here),
              (uint64_t{4000000004u} << 32) | reinterpret_cast<uintptr_t>(viewer));
    for (const std::string& other :
         {DesktopName(":98", nullptr), DesktopName(nullptr, "wayland-98"), std::string()}) {
        SCOPED_TRACE(other);
        // Differs from the request that just succeeded in the desktop alone, so a 0 can come only
        // from that.
        Request there = here;
        there.desktop = other;
        EXPECT_EQ(client.Find(there), 0u);
        EXPECT_EQ(FindTopLevel(there), 0u);
    }
}

TEST(FindPeers, OldestFirstAndStaleSocketsUnlinked) {
    const std::string dir = FreshRuntime("peers");
    // Each server answers every find with one fixed handle, so the result tells which server was
    // heard. Handle 0 means it has no such window.
    auto answering = [&](uint32_t id, uint32_t handle) {
        auto s = std::make_unique<Server>(
            dir, id, [handle](const Request&) { return handle; },
            [](const Request&) { return false; });
        std::string error;
        EXPECT_TRUE(s->Start(error)) << error;
        return s;
    };
    // Sets the socket's modification time, which decides the order of asking. Smaller numbers are
    // older and are asked earlier.
    auto age = [&](uint32_t id, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, (dir + "/windows/" + std::to_string(id) + ".sock").c_str(),
                            times, AT_SYMLINK_NOFOLLOW),
                  0);
    };
    auto a = answering(11, 0xA);
    auto b = answering(22, 0xB);
    auto none = answering(33, 0);
    Client client(dir, 99);
    age(11, 2000);
    age(22, 1000);
    age(33, 500);
    // The order is 33, 22, 11. Server 33 is oldest but answers 0, so the search goes on to 22 and
    // stops there.
    EXPECT_EQ(client.Find(FindRequest("", "x")), (uint64_t{22} << 32) | 0xB);
    // At 900, server 11 now comes before 22 at 1000 and is the first to answer with a handle.
    age(11, 900);
    EXPECT_EQ(client.Find(FindRequest("", "x")), (uint64_t{11} << 32) | 0xA);
    // Its own socket is never asked.
    EXPECT_EQ(Client(dir, 11).Find(FindRequest("", "x")), (uint64_t{22} << 32) | 0xB);

    // A socket nobody listens on is unlinked; what is not a socket is left.
    const std::string stale = dir + "/windows/44.sock";
    {
        // Binding creates the socket file and closing does not remove it. As nothing listens, a
        // later connect is refused, just as after a killed process.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, stale.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd);
    }
    std::ofstream(dir + "/windows/55.sock") << "not a socket";
    // Makes it the oldest, so the search meets it before server 11 answers. Were it newer, the
    // search would end first and the file would stay.
    age(44, 100);
    EXPECT_EQ(client.Find(FindRequest("", "x")), (uint64_t{11} << 32) | 0xA);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(dir + "/windows/55.sock"));
    EXPECT_TRUE(fs::exists(dir + "/windows/11.sock"));

    // A server replaces what a process of its id left, and takes its socket
    // with it when it stops.
    a.reset();
    EXPECT_FALSE(fs::exists(dir + "/windows/11.sock"));
    // Puts a plain file where the socket belongs; Start has to remove it, as bind fails on a path
    // that exists.
    std::ofstream(dir + "/windows/11.sock") << "left over";
    a = answering(11, 0xAA);
    age(11, 10);
    EXPECT_EQ(client.Find(FindRequest("", "x")), (uint64_t{11} << 32) | 0xAA);
    // The socket of 44 was unlinked above, so there is nobody to take the post.
    EXPECT_FALSE(client.Post(44, PostRequest()));
}

// ---------------------------------------------------------------------------
// Atoms

TEST(Atoms, IntegerAtomsNeedNoStore) {
    // The case name is kept apart from the atom name, since MAKEINTATOM makes a small number
    // posing as a pointer that must not be printed as text.
    struct Case {
        const char* name;
        const char* atomName;
        ATOM expected;
    };
    const std::vector<Case> cases = {
        {"#1", "#1", 1},
        {"the last integer atom", "#49151", 0xBFFF},
        {"leading zeros", "#007", 7},
        {"#0 is none", "#0", 0},
        {"past the integer atoms", "#49152", 0},
        {"far past", "#99999999999999999999", 0},
        {"MAKEINTATOM", MAKEINTATOM(5), 5},
        {"MAKEINTATOM past the integer atoms", MAKEINTATOM(0xC000), 0},
        {"an empty name", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GlobalAddAtomA(c.atomName), c.expected);
    }
    char name[8] = {};
    // Integer atoms have a name without having been added: 12 reads as "#12", three bytes.
    EXPECT_EQ(GlobalGetAtomNameA(12, name, sizeof name), 3u);
    EXPECT_STREQ(name, "#12");
    // Returning 0 means success, yet the atom remains, as the next line shows; integer atoms are
    // not counted.
    EXPECT_EQ(GlobalDeleteAtom(12), 0);
    EXPECT_EQ(GlobalGetAtomNameA(12, name, sizeof name), 3u);
    // "#" and more than digits is an ordinary name.
    const ATOM named = GlobalAddAtomA("#12a");
    ASSERT_GE(named, 0xC000);
    EXPECT_EQ(GlobalGetAtomNameA(named, name, sizeof name), 4u);
    EXPECT_STREQ(name, "#12a");
    EXPECT_EQ(GlobalDeleteAtom(named), 0);
}

TEST(Atoms, NamesShareAnAtomIgnoringCaseAndCountTheirAdditions) {
    const std::string dir = FreshRuntime("atoms");
    AtomStore store(dir);
    const ATOM a = store.Add("C:/Data/Dipole.raw");
    EXPECT_EQ(a, 0xC000);
    EXPECT_EQ(store.Add("c:/data/DIPOLE.RAW"), a);
    EXPECT_EQ(store.Add("other"), 0xC001);
    std::string name;
    ASSERT_TRUE(store.Name(a, name));
    EXPECT_EQ(name, "C:/Data/Dipole.raw"); // the first spelling stays
    // The file is named after the atom in hexadecimal and holds the count, a newline and the first
    // spelling. Two additions under different case give the 2.
    std::ifstream file(dir + "/atoms/c000", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "2\nC:/Data/Dipole.raw");

    // The first delete lowers the count from 2 to 1 and the name stays. The second reaches 0 and
    // removes the file, so a third finds nothing.
    EXPECT_TRUE(store.Delete(a));
    EXPECT_TRUE(store.Name(a, name));
    EXPECT_TRUE(store.Delete(a));
    EXPECT_FALSE(store.Name(a, name));
    EXPECT_FALSE(fs::exists(dir + "/atoms/c000"));
    EXPECT_FALSE(store.Delete(a));
    // A freed number is taken again.
    EXPECT_EQ(store.Add("next"), 0xC000);

    // Lengths: 1 to 255 bytes, the longest read back whole and counted.
    const std::string longest(255, 'n');
    const ATOM full = store.Add(longest);
    // c000 holds "next" and c001 "other", so this is the lowest number left.
    EXPECT_EQ(full, 0xC002);
    EXPECT_EQ(store.Add(std::string(255, 'N')), full);
    ASSERT_TRUE(store.Name(full, name));
    EXPECT_EQ(name, longest);
    EXPECT_EQ(store.Add(std::string(256, 'n')), 0);
    // A NUL inside a name is refused, not taken as its end.
    EXPECT_EQ(store.Add(std::string("a\0b", 3)), 0);

    // A file that does not read as an atom keeps its number and its bytes.
    std::ofstream(dir + "/atoms/c004") << "garbage";
    std::ofstream(dir + "/atoms/c005") << "0\nzero count";
    EXPECT_EQ(store.Add("after"), 0xC003);
    EXPECT_EQ(store.Add("later"), 0xC006);
    EXPECT_FALSE(store.Name(0xC004, name));
    EXPECT_FALSE(store.Delete(0xC005));
    EXPECT_TRUE(fs::exists(dir + "/atoms/c005"));
}

TEST(Atoms, NamesAreCopiedIntoTheBufferCutWithANul) {
    // The space after \xA4 also ends the hex escape, which would otherwise run on into the "b".
    const ATOM a = GlobalAddAtomA("/tmp/\xC3\xA4 b.raw");
    ASSERT_GE(a, 0xC000);
    struct Case {
        int size;
        UINT copied;
        std::string text;
    };
    // 13 bytes: the path's bytes, not its characters.
    for (const Case& c : std::vector<Case>{{64, 13, "/tmp/\xC3\xA4 b.raw"},
                                           {14, 13, "/tmp/\xC3\xA4 b.raw"},
                                           {13, 12, "/tmp/\xC3\xA4 b.ra"},
                                           {7, 6, "/tmp/\xC3"},
                                           {2, 1, "/"},
                                           {1, 0, ""}}) {
        SCOPED_TRACE(c.size);
        // Filled with 'x' so the last check can tell that nothing was written past the given size.
        // Size 7 leaves room for six bytes and a NUL, which cuts the two-byte character in half.
        std::vector<char> buffer(80, 'x');
        EXPECT_EQ(GlobalGetAtomNameA(a, buffer.data(), c.size), c.copied);
        EXPECT_EQ(std::string(buffer.data()), c.text);
        EXPECT_EQ(buffer[static_cast<size_t>(c.size)], 'x');
    }
    char untouched[4] = {'x', 'x', 'x', '\0'};
    EXPECT_EQ(GlobalGetAtomNameA(a, untouched, 0), 0u);
    EXPECT_STREQ(untouched, "xxx");
    EXPECT_EQ(GlobalGetAtomNameA(0xFFFE, untouched, 4), 0u);
    // The call answers 0 when it succeeds and the atom itself when it fails.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalGetAtomNameA(a, untouched, 4), 0u);
    EXPECT_EQ(GlobalDeleteAtom(a), a); // unknown now
}

TEST(Atoms, AnAtomOutlivesTheProcessThatAddedIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        const ATOM a = GlobalAddAtomA("Left behind");
        (void)!write(fds[1], &a, sizeof a);
        // The child inherited the handler that removes the run directory. A normal exit would run
        // it and delete the atom's file before the parent could look.
        _exit(0);
    }
    // With its own write end closed, the parent's read ends if the child dies without writing,
    // instead of blocking.
    close(fds[1]);
    ATOM a = 0;
    ASSERT_EQ(read(fds[0], &a, sizeof a), static_cast<ssize_t>(sizeof a));
    close(fds[0]);
    int status = 0;
    // Waits until the child is gone, so the lookups below really come after its death.
    waitpid(child, &status, 0);
    ASSERT_GE(a, 0xC000);
    char name[32] = {};
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 11u);
    EXPECT_STREQ(name, "Left behind");
    EXPECT_EQ(GlobalAddAtomA("LEFT BEHIND"), a);
    // The child's addition and the one above make a count of 2, so it takes two deletes to free
    // the atom.
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 0u);
}

// ---------------------------------------------------------------------------
// Registered messages

TEST(RegisteredMessages, OneIdInEveryProcessFromTheUpperCasedName) {
    struct Case {
        const char* name;
        UINT id;
    };
    // 0xC000 + FNV-1a mod 0x4000, worked out apart from the layer.
    const std::vector<Case> cases = {
        {"QUARVELVIEWMSG", 0xD4FF},
        {"quarvelViewMsg", 0xD4FF},
        {"A", 0xF6CC},
        {"a", 0xF6CC},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(RegisterWindowMessageA(c.name), c.id);
        // Asking again must return the same id and not be taken for two names colliding.
        EXPECT_EQ(RegisterWindowMessageA(c.name), c.id);
    }
    // The hash by itself does not change case. With no input it returns its starting value.
    EXPECT_EQ(Fnv1a(""), 0x811C9DC5u);
    EXPECT_EQ(Fnv1a("a"), 0xE40C292Cu);
}

using RegisteredMessagesDeathTest = ::testing::Test;

TEST_F(RegisteredMessagesDeathTest, TwoNamesOnOneIdAbort) {
    // The collision aborts the process, so both names are registered in the child alone. The
    // message shows the first name as stored, upper-cased, and the second as it was passed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both come to 0xC336.
    EXPECT_DEATH(
        {
            RegisterWindowMessageA("msg31");
            RegisterWindowMessageA("msg350");
        },
        "RegisterWindowMessage: \"MSG31\" and \"msg350\" share the id 0xC336");
}

} // namespace
