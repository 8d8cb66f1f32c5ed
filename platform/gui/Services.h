#pragma once
// What the desktop does for a dialog or a control: sounds, and opening an
// address or a file with the user's own program. Each service has the
// program's implementation and a scripted one that records what it was
// asked; tests install theirs with ServiceScope:
//
//     auto shell = std::make_shared<ScriptedShell>();
//     ServiceScope<ShellService, SetShellService> scope(shell);

#include "WinUser.h"

#include "platform/rtl/AnsiString.h"

#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// Sounds

class SoundService {
public:
    virtual ~SoundService() = default;
    // The warning sound of a refused action (MessageBeep).
    virtual void Beep() = 0;
    // A sound of the desktop's scheme by its alias ("MenuPopup").
    virtual void Play(const AnsiString& alias) = 0;
};

// The program's sounds: silent. A viewer that beeps at its user on every
// refused key is more annoying than helpful, and a headless run has no one
// to hear it.
class SilentSound : public SoundService {
public:
    void Beep() override {}
    void Play(const AnsiString&) override {}
};

// Records each request: "beep" for Beep, the alias for Play.
class ScriptedSound : public SoundService {
public:
    void Beep() override { requests.push_back("beep"); }
    void Play(const AnsiString& alias) override { requests.push_back(alias); }

    std::vector<AnsiString> requests;
};

std::shared_ptr<SoundService> GetSoundService();
// Installs a service and answers the previous one; null restores the
// silent one.
std::shared_ptr<SoundService> SetSoundService(std::shared_ptr<SoundService> service);

// The sound service's Beep with MessageBeep's signature, for the window
// layer's replaceable sound function.
void ServiceMessageBeep(UINT type);

// ---------------------------------------------------------------------------
// Opening addresses and files

// What a target given to the shell is.
enum class TShellTarget {
    Refused, // anything else: never handed on
    Url,     // http:, https:, mailto: or file: (the scheme in any case)
    Path,    // an existing file or folder
};
TShellTarget ClassifyShellTarget(const AnsiString& target);

class ShellService {
public:
    virtual ~ShellService() = default;
    // Opens the target with the user's program for it; false when it is
    // refused or cannot be handed on.
    virtual bool Open(const AnsiString& target) = 0;
};

// Hands URLs and existing paths to the desktop's opener (xdg-open), as
// one argument of a program started directly, never through a shell; a
// path goes as an absolute path, so no target can pass for an option.
class DesktopShell : public ShellService {
public:
    bool Open(const AnsiString& target) override;
};

// Records each target it accepts and answers `answer`.
class ScriptedShell : public ShellService {
public:
    bool Open(const AnsiString& target) override {
        opened.push_back(target);
        return answer;
    }

    std::vector<AnsiString> opened;
    bool answer = true;
};

std::shared_ptr<ShellService> GetShellService();
// Installs a service and answers the previous one; null restores the
// desktop's.
std::shared_ptr<ShellService> SetShellService(std::shared_ptr<ShellService> service);

inline constexpr int SE_ERR_NOASSOC = 31;

// The verb "open" (or none) on a target the shell service takes: a value
// above 32 when it was handed on; SE_ERR_NOASSOC (31) for every other verb
// and target and when the service fails. Parameters and folder are not
// used.
HINSTANCE ShellExecuteA(HWND window, const char* verb, const char* file, const char* parameters,
                        const char* folder, int show);
inline HINSTANCE ShellExecute(HWND window, const char* verb, const char* file,
                              const char* parameters, const char* folder, int show) {
    return ShellExecuteA(window, verb, file, parameters, folder, show);
}
