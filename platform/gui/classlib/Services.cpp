#include "Services.h"
#include "MMSystem.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace {

template <class Service> struct Installed {
    std::mutex mutex;
    std::shared_ptr<Service> service;
};

template <class Service>
std::shared_ptr<Service> Get(Installed<Service>& slot, std::shared_ptr<Service> (*make)()) {
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.service)
        slot.service = make();
    return slot.service;
}

template <class Service>
std::shared_ptr<Service> Set(Installed<Service>& slot, std::shared_ptr<Service> service) {
    std::lock_guard<std::mutex> lock(slot.mutex);
    std::shared_ptr<Service> previous = std::move(slot.service);
    slot.service = std::move(service);
    return previous;
}

Installed<SoundService>& Sound() {
    static Installed<SoundService> slot;
    return slot;
}

Installed<ShellService>& Shell() {
    static Installed<ShellService> slot;
    return slot;
}

Installed<DialogService>& Dialog() {
    static Installed<DialogService> slot;
    return slot;
}

Installed<HelpService>& Help() {
    static Installed<HelpService> slot;
    return slot;
}

std::shared_ptr<DialogService> MakeDesktopDialogs() {
    return std::make_shared<DesktopDialogs>();
}

std::shared_ptr<HelpService> MakeFileHelp() {
    return std::make_shared<FileHelp>();
}

std::shared_ptr<SoundService> MakeSilent() {
    return std::make_shared<SilentSound>();
}

std::shared_ptr<ShellService> MakeDesktop() {
    return std::make_shared<DesktopShell>();
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

} // namespace

std::shared_ptr<SoundService> GetSoundService() {
    return Get(Sound(), MakeSilent);
}

std::shared_ptr<SoundService> SetSoundService(std::shared_ptr<SoundService> service) {
    return Set(Sound(), std::move(service));
}

void ServiceMessageBeep(UINT) {
    GetSoundService()->Beep();
}

BOOL PlaySoundA(const char* name, HMODULE, DWORD flags) {
    if (name == nullptr) {
        return TRUE; // nothing plays on that lasts
    }
    if ((flags & SND_ALIAS_ID) != SND_ALIAS || (flags & (SND_FILENAME | SND_MEMORY)) != 0) {
        return FALSE;
    }
    GetSoundService()->Play(AnsiString(name));
    return TRUE;
}

std::shared_ptr<ShellService> GetShellService() {
    return Get(Shell(), MakeDesktop);
}

std::shared_ptr<ShellService> SetShellService(std::shared_ptr<ShellService> service) {
    return Set(Shell(), std::move(service));
}

std::shared_ptr<DialogService> GetDialogService() {
    return Get(Dialog(), MakeDesktopDialogs);
}

std::shared_ptr<DialogService> SetDialogService(std::shared_ptr<DialogService> service) {
    return Set(Dialog(), std::move(service));
}

std::shared_ptr<HelpService> GetHelpService() {
    return Get(Help(), MakeFileHelp);
}

std::shared_ptr<HelpService> SetHelpService(std::shared_ptr<HelpService> service) {
    return Set(Help(), std::move(service));
}

TShellTarget ClassifyShellTarget(const AnsiString& target) {
    const std::string& text = target.std_str();
    if (text.empty() || text.find('\0') != std::string::npos)
        return TShellTarget::Refused;
    for (const char* scheme : {"http://", "https://", "mailto:", "file://"}) {
        if (StartsWithNoCase(text, scheme)) {
            // A URL is one word: a line break or a blank would let it carry
            // more than an address.
            for (const char c : text) {
                const auto u = static_cast<unsigned char>(c);
                if (u <= 0x20 || u == 0x7F)
                    return TShellTarget::Refused;
            }
            return text.size() > std::strlen(scheme) ? TShellTarget::Url : TShellTarget::Refused;
        }
    }
    struct stat info {};
    if (::stat(text.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)))
        return TShellTarget::Path;
    return TShellTarget::Refused;
}

bool DesktopShell::Open(const AnsiString& target) {
    std::string argument;
    switch (ClassifyShellTarget(target)) {
    case TShellTarget::Refused:
        return false;
    case TShellTarget::Url:
        argument = target.std_str();
        break;
    case TShellTarget::Path: {
        char* absolute = ::realpath(target.c_str(), nullptr);
        if (absolute == nullptr)
            return false;
        argument = absolute;
        std::free(absolute);
        break;
    }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char program[] = "xdg-open";
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    // The opener hands over and ends; reap it without making anyone wait.
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char*, const char*, int) {
    const auto answer = [](int code) {
        return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(code));
    };
    if (verb != nullptr && *verb != '\0' && strcasecmp(verb, "open") != 0)
        return answer(SE_ERR_NOASSOC);
    if (file == nullptr || ClassifyShellTarget(file) == TShellTarget::Refused)
        return answer(SE_ERR_NOASSOC);
    return answer(GetShellService()->Open(file) ? 42 : SE_ERR_NOASSOC);
}
