// Runs ipc_peer as a viewer and as its second start, with one runtime
// directory of its own, and checks the hand-over end to end:
//   ipc_check PATH_TO_IPC_PEER
// Prints one line per check; exits 1 when any failed.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* peer = nullptr;
int failures = 0;

// Only counts a failure and goes on, so one run reports all the checks it reaches.
void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    if (!ok) {
        ++failures;
    }
}

// Holds the read end of the pipe until Wait closes it, so each Child is waited for once.
struct Child {
    pid_t pid = -1;
    int out = -1; // the child's standard output
};

Child Spawn(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    Child c;
    c.pid = fork();
    if (c.pid == 0) {
        // Only standard output is redirected; error lines still go to the checker's own standard
        // error and do not disturb the comparisons.
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(peer));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(peer, argv.data());
        // Reached only when execv failed. _exit avoids flushing a copy of the parent's buffered
        // output a second time.
        _exit(127);
    }
    // While the parent holds a write end, reading would never see the end of the output.
    close(pipeFds[1]);
    c.out = pipeFds[0];
    return c;
}

// Reads until `until` has been seen or the output ends; a generous bound
// keeps a broken peer from hanging the test.
std::string ReadOutput(Child& c, const std::string& until = {}) {
    std::string text;
    for (;;) {
        // Text that arrived together with the awaited word is returned too. A later call starts
        // empty and gives just what came after.
        if (!until.empty() && text.find(until) != std::string::npos) {
            return text;
        }
        pollfd p{c.out, POLLIN, 0};
        if (poll(&p, 1, 60000) <= 0) {
            return text + "<no more output>";
        }
        char buffer[256];
        const ssize_t n = read(c.out, buffer, sizeof buffer);
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Answers the exit code, or 128 plus the signal number for a killed child: SIGKILL, 9, gives 137.
int Wait(Child& c) {
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Result {
    int status;
    std::string out;
};

Result Run(const std::vector<std::string>& args) {
    Child c = Spawn(args);
    // Read to the end before waiting, as a child that filled the pipe would block and never exit.
    std::string out = ReadOutput(c);
    return Result{Wait(c), out};
}

// A folder that cannot be opened gives an empty list, just like an empty folder.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
                names.push_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

// lstat checks the directory entry itself, so a socket counts whether or not anyone listens on it.
bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "ipc_check PATH_TO_IPC_PEER\n");
        return 2;
    }
    peer = argv[1];
    char base[] = "/tmp/qv_ipc_check_XXXXXX";
    if (mkdtemp(base) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(base) + "/runtime";
    // Set before the first Spawn, because the children learn the directory from the environment
    // they inherit.
    setenv("QV_RUNTIME_DIR", dir.c_str(), 1);
    const std::string title = "Quarvel File Viewer";

    Check(Run({}).status == 2, "no arguments exit 2");
    Check(Run({"--send", title}).status == 2, "a short --send exits 2");
    Check(Run({"--serve"}).status == 2, "a short --serve exits 2");

    Result alone = Run({"--send", title, "/tmp/x.raw"});
    Check(alone.status == 1 && alone.out == "not found\n", "nobody serves: not found, exit 1");

    {
        Child server = Spawn({"--serve", title});
        // Sending before this line appears could find no server yet and fail by timing alone.
        const std::string ready = ReadOutput(server, "ready\n");
        Check(ready == "ready\n", "the server is ready");
        Result sent = Run({"--send", title, "/tmp/\xC3\xA4 b.raw"});
        Check(sent.status == 0 && sent.out.empty(), "the second start hands over and exits 0");
        // Runs to the end of the output, which comes when the server closes it, so there is
        // nothing after the path that goes unnoticed.
        const std::string got = ReadOutput(server);
        Check(got == "got /tmp/\xC3\xA4 b.raw\n", "the server got the path: " + got);
        Check(Wait(server) == 0, "the server exits 0");
        // Looked at after the server has exited, when both sides are done with the atom that
        // carried the path.
        Check(Entries(dir + "/atoms").empty(), "no atom is left");
        Check(Entries(dir + "/windows").empty(), "the server's socket went with it");
    }

    {
        Child doomed = Spawn({"--serve", "Doomed"});
        Check(ReadOutput(doomed, "ready\n") == "ready\n", "the doomed server is ready");
        const std::string socket = dir + "/windows/" + std::to_string(doomed.pid) + ".sock";
        // SIGKILL cannot be caught, so the server has no chance to remove its socket.
        kill(doomed.pid, SIGKILL);
        // The status is of no interest here; waiting makes sure the process is gone before the
        // next search tries its socket.
        Wait(doomed);
        Check(Exists(socket), "a killed server leaves its socket");
        Result sent = Run({"--send", "Doomed", "/tmp/y.raw"});
        Check(sent.status == 1 && sent.out == "not found\n", "a dead server is not found");
        Check(!Exists(socket), "the dead server's socket is gone after the next --send");
        Check(Entries(dir + "/atoms").empty(), "nothing was added for nobody");
    }

    std::error_code ec;
    std::filesystem::remove_all(base, ec);
    std::printf("%s\n", failures == 0 ? "all checks passed" : "some checks failed");
    return failures == 0 ? 0 : 1;
}
