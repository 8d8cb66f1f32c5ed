#include "CommonTest.h"
#include "DataScripts.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void PrintTo(const AnsiString& text, std::ostream* os) {
    *os << '"' << text.std_str() << '"';
}

void PrintTo(const WideString& text, std::ostream* os) {
    *os << '"';
    for (char16_t c : text.u16()) {
        if (c >= 0x20 && c < 0x7F)
            *os << static_cast<char>(c);
        else
            *os << "\\u{" << std::hex << static_cast<unsigned>(c) << std::dec << "}";
    }
    *os << '"';
}

namespace qvtest {

std::vector<uint8_t> StreamBytes(TMemoryStream& stream) {
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

void LoadStream(TMemoryStream& stream, const std::vector<uint8_t>& bytes) {
    stream.Clear();
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

bool PathExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

std::string RunPython3(const std::string& script, const std::vector<std::string>& args,
                       int& status) {
    status = -1;
    std::vector<std::string> words{"/usr/bin/python3", "-c", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment{"PYTHONIOENCODING=utf-8", "PYTHONDONTWRITEBYTECODE=1"};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "PYTHONIOENCODING=", 17) != 0) {
            environment.emplace_back(*e);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        return "no pipe";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    if (spawned != 0) {
        return "python3 did not start";
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return out;
}

namespace {

std::string OutputOrStatus(const std::string& script, const std::vector<std::string>& args) {
    int status = 0;
    std::string out = RunPython3(script, args, status);
    if (status != 0 && out.empty()) {
        out = "python3 ended with status " + std::to_string(status);
    }
    return out;
}

} // namespace

std::string RunPython3(const std::string& script) {
    return OutputOrStatus(script, {});
}

std::string RunPython3File(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> words{path};
    words.insert(words.end(), args.begin(), args.end());
    // The path and the arguments travel as words of their own, so no quote
    // in them can end a string of the script.
    return OutputOrStatus("import runpy, sys\n"
                          "sys.argv = sys.argv[1:]\n"
                          "runpy.run_path(sys.argv[0], run_name='__main__')\n",
                          words);
}

TempFolder::TempFolder() {
    // Named by process and count rather than by mkdtemp's random letters,
    // so the name has no capitals: some readers try a path lower-cased.
    static std::atomic<unsigned> next{0};
    const std::string base = ::testing::TempDir() + "qvtest-" + std::to_string(getpid()) + "-";
    for (int tries = 0; tries < 1000; ++tries) {
        const std::string candidate = base + std::to_string(next++);
        if (mkdir(candidate.c_str(), 0700) == 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    ADD_FAILURE() << "cannot make a folder under " << ::testing::TempDir();
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

TempFile::TempFile(const std::string& bytes, const std::string& name) : path_(folder_.File(name)) {
    if (!WriteFile(path_, bytes))
        ADD_FAILURE() << "cannot write " << path_;
}

MessageRecorder::MessageRecorder()
    : previous_(SetShowMessageHandler([this](const AnsiString& m) { shown.push_back(m); })) {}

MessageRecorder::~MessageRecorder() {
    SetShowMessageHandler(previous_);
}

const char* CommaLocaleName() {
    static const char* const names[] = {"de_DE.UTF-8", "de_DE.utf8", "de_DE",
                                        "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"};
    for (const char* name : names) {
        const locale_t probe = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
        if (probe) {
            freelocale(probe);
            return name;
        }
    }
    return nullptr;
}

NumericLocale::NumericLocale(const char* name) : saved_(std::setlocale(LC_NUMERIC, nullptr)) {
    set_ = name != nullptr && std::setlocale(LC_NUMERIC, name) != nullptr;
}

NumericLocale::~NumericLocale() {
    std::setlocale(LC_NUMERIC, saved_.c_str());
}

} // namespace qvtest
