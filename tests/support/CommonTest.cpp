#include "CommonTest.h"

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale.h>
#include <sys/stat.h>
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
