#pragma once
// The benchmarks' own X server and the processes they start on it: an Xvfb
// whose screen is a file mapped here, so that the screen's pixels are read
// without a request to the server (a watcher polling by requests would
// compete with the processes it watches for the server), and a process
// started on its display with a settings and runtime folder of its own,
// whose output is read line by line as it comes.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvbench {

using Clock = std::chrono::steady_clock;

inline double MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// An X server of the benchmark's own whose screen is a file (Xvfb -fbdir)
// mapped here, so that the screen's pixels are read without a request to
// the server and without slowing the processes being watched.
class ScreenServer {
public:
    ScreenServer() = default;
    ScreenServer(const ScreenServer&) = delete;
    ScreenServer& operator=(const ScreenServer&) = delete;
    ~ScreenServer() { Stop(); }

    // False (with the reason in `why`) when no server could be started.
    bool Start(std::string& why) {
        char folder[] = "/tmp/qvbench_screen_XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            why = "no folder for the screen";
            return false;
        }
        folder_ = folder;
        // The first display number that neither a socket nor a lock claims;
        // high, away from the developers' own servers.
        for (int n = 71; n < 100 && display_.empty(); ++n) {
            struct stat st;
            const std::string number = std::to_string(n);
            if (stat(("/tmp/.X11-unix/X" + number).c_str(), &st) != 0 &&
                stat(("/tmp/.X" + number + "-lock").c_str(), &st) != 0) {
                display_ = ":" + number;
            }
        }
        if (display_.empty()) {
            why = "no free display number";
            return false;
        }
        // No cursor: the server draws its cursor into the screen's pixels,
        // where the windows' own changes are to be seen.
        std::vector<std::string> args = {"Xvfb",   display_, "-screen",   "0",   "1280x1024x24",
                                         "-fbdir", folder_,  "-nolisten", "tcp", "-nocursor"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const bool spawned =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!spawned) {
            pid_ = -1;
            why = "Xvfb is not installed (Debian: xvfb)";
            return false;
        }
        const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
        for (int i = 0; i < 500 && !Map(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        struct stat st;
        for (int i = 0; i < 500 && stat(socket.c_str(), &st) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pixels_ == nullptr || stat(socket.c_str(), &st) != 0) {
            why = "Xvfb did not start";
            return false;
        }
        return true;
    }

    const std::string& Display() const { return display_; }

    // A hash of the screen's pixels in the rectangle (clipped to the screen).
    uint64_t Hash(int x, int y, int w, int h) const {
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        const int right = std::min(x + w, width_);
        const int bottom = std::min(y + h, height_);
        uint64_t hash = 1469598103934665603ULL;
        for (int row = top; row < bottom; ++row) {
            const auto* line = reinterpret_cast<const volatile uint32_t*>(
                pixels_ + static_cast<std::size_t>(row) * bytesPerLine_);
            for (int col = left; col < right; ++col) {
                hash = (hash ^ (line[col] & 0xFFFFFFu)) * 1099511628211ULL;
            }
        }
        return hash;
    }

private:
    // Maps the screen's file once its header is written: an XWD image, its
    // header's words big-endian, 32 bits a pixel.
    bool Map() {
        const std::string file = folder_ + "/Xvfb_screen0";
        const int fd = open(file.c_str(), O_RDONLY);
        if (fd < 0) {
            return false;
        }
        struct stat st;
        if (fstat(fd, &st) != 0 || st.st_size < 100) {
            close(fd);
            return false;
        }
        void* at =
            mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (at == MAP_FAILED) {
            return false;
        }
        const auto* bytes = static_cast<const unsigned char*>(at);
        const auto word = [bytes](int i) {
            const unsigned char* w = bytes + 4 * i;
            return (uint32_t{w[0]} << 24) | (uint32_t{w[1]} << 16) | (uint32_t{w[2]} << 8) | w[3];
        };
        const uint32_t header = word(0);
        const uint32_t colours = word(19);
        width_ = static_cast<int>(word(4));
        height_ = static_cast<int>(word(5));
        bytesPerLine_ = word(12);
        const std::size_t offset = header + std::size_t{colours} * 12;
        if (word(11) != 32 || width_ <= 0 || height_ <= 0 ||
            offset + std::size_t{bytesPerLine_} * static_cast<std::size_t>(height_) >
                static_cast<std::size_t>(st.st_size)) {
            munmap(at, static_cast<std::size_t>(st.st_size));
            return false;
        }
        mapped_ = at;
        mappedBytes_ = static_cast<std::size_t>(st.st_size);
        pixels_ = bytes + offset;
        return true;
    }

    void Stop() {
        if (mapped_ != nullptr) {
            munmap(mapped_, mappedBytes_);
            mapped_ = nullptr;
            pixels_ = nullptr;
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
            folder_.clear();
        }
    }

    std::string folder_;
    std::string display_;
    pid_t pid_ = -1;
    void* mapped_ = nullptr;
    std::size_t mappedBytes_ = 0;
    const unsigned char* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    uint32_t bytesPerLine_ = 0;
};

// A process started on a screen server's display (QT_QPA_PLATFORM=xcb) with
// a settings and runtime folder of its own, its standard output read as it
// comes; killed, waited for and its folders removed when it goes.
class DisplayProcess {
public:
    DisplayProcess() = default;
    DisplayProcess(const DisplayProcess&) = delete;
    DisplayProcess& operator=(const DisplayProcess&) = delete;
    ~DisplayProcess() {
        Kill();
        std::error_code ignored;
        if (!folder_.empty()) {
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    // False when it could not be started.
    bool Start(const ScreenServer& screen, std::vector<std::string> args) {
        char folder[] = "/tmp/qvbench_pixels_XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return false;
        }
        folder_ = folder;
        const std::string config = folder_ + "/config";
        const std::string runtime = folder_ + "/runtime";
        mkdir(config.c_str(), 0700);
        mkdir(runtime.c_str(), 0700);
        std::vector<std::string> environment = {"DISPLAY=" + screen.Display(),
                                                "QT_QPA_PLATFORM=xcb", "QV_CONFIG_DIR=" + config,
                                                "QV_RUNTIME_DIR=" + runtime};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            if (!entry.starts_with("DISPLAY=") && !entry.starts_with("QT_QPA_PLATFORM=") &&
                !entry.starts_with("QV_CONFIG_DIR=") && !entry.starts_with("QV_RUNTIME_DIR=") &&
                !entry.starts_with("WAYLAND_DISPLAY=")) {
                environment.emplace_back(entry);
            }
        }
        std::vector<char*> envp;
        for (std::string& e : environment) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        forked_ = Clock::now();
        const bool spawned =
            posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (!spawned) {
            pid_ = -1;
            close(out[0]);
            return false;
        }
        out_ = out[0];
        fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    Clock::time_point Forked() const { return forked_; }

    // The whole lines it printed since the last call, without waiting;
    // `eof` becomes true once its output has ended.
    std::vector<std::string> Lines(bool& eof) {
        std::vector<std::string> lines;
        char buffer[4096];
        const ssize_t got = out_ >= 0 ? read(out_, buffer, sizeof buffer) : 0;
        if (got > 0) {
            pending_.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            eof = true;
        }
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines;
    }

    // Waits for its end, reading the rest of its output so that it never
    // blocks on a full pipe; true when it ended with status 0.
    bool Succeeded() {
        Reap();
        return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }

    // Ends it at once, if it still runs.
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
        }
        Reap();
    }

private:
    void Reap() {
        if (out_ >= 0) {
            fcntl(out_, F_SETFL, fcntl(out_, F_GETFL) & ~O_NONBLOCK);
            char rest[4096];
            while (read(out_, rest, sizeof rest) > 0) {
            }
            close(out_);
            out_ = -1;
        }
        if (pid_ > 0) {
            waitpid(pid_, &status_, 0);
            pid_ = -1;
        }
    }

    std::string folder_;
    pid_t pid_ = -1;
    int out_ = -1;
    int status_ = -1;
    std::string pending_;
    Clock::time_point forked_;
};

} // namespace qvbench
