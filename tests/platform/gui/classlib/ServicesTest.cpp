/*
 * Checks how the shell judges a target, passes it to the installed service and starts the
 * desktop's opener, and how sound requests reach the sound service. Classification is tested
 * alone, then through ShellExecuteA with a service that records, then with DesktopShell running a
 * real script. The installed services are shared state, so a test replaces one only through a
 * ServiceScope, and the sound test checks that the former service is back once the scope ends.
 */
#include "platform/gui/Services.h"
#include "platform/rtl/ServiceScope.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

using ShellScope = ServiceScope<ShellService, SetShellService>;
using SoundScope = ServiceScope<SoundService, SetSoundService>;

// ShellExecuteA answers with a number dressed as a handle: above 32 means success, anything else
// is an error code such as SE_ERR_NOASSOC.
intptr_t Code(HINSTANCE answer) {
    return reinterpret_cast<intptr_t>(answer);
}

TEST(Shell, OnlyUrlsAndExistingPathsAreTargets) {
    const qvtest::TempFolder folder;
    // The name starts with a dash and holds a blank, yet the target is the full path, so neither
    // counts against it.
    const std::string file = folder.File("-rf report.qvl");
    ASSERT_TRUE(qvtest::WriteFile(file, "x"));
    struct Case {
        const char* name;
        std::string target;
        TShellTarget kind;
    };
    // Existence alone is not enough: /dev/null exists but is neither a regular file nor a folder.
    // Schemes match in either case, and a scheme with nothing after it is refused.
    const Case cases[] = {
        {"web page", "http://example.com/a?b=c", TShellTarget::Url},
        {"secure page, scheme in capitals", "HTTPS://example.com", TShellTarget::Url},
        {"mail address", "mailto:someone@example.com", TShellTarget::Url},
        {"file URL", "file:///tmp", TShellTarget::Url},
        {"existing file", file, TShellTarget::Path},
        {"existing folder", folder.Path(), TShellTarget::Path},
        {"missing file", folder.File("missing.qvl"), TShellTarget::Refused},
        {"scheme alone", "http://", TShellTarget::Refused},
        {"other scheme", "ftp://example.com", TShellTarget::Refused},
        {"script scheme", "javascript:alert(1)", TShellTarget::Refused},
        {"no scheme", "www.example.com", TShellTarget::Refused},
        {"blank inside a URL", "http://example.com/a b", TShellTarget::Refused},
        {"line break inside a URL", "http://example.com/\n--help", TShellTarget::Refused},
        {"option-like word", "--help", TShellTarget::Refused},
        {"empty", "", TShellTarget::Refused},
        {"device", "/dev/null", TShellTarget::Refused},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyShellTarget(AnsiString(c.target)), c.kind) << c.name;
}

TEST(Shell, ShellExecuteHandsOnlyTargetsToTheService) {
    // The test keeps its own reference so that it can read the recorded calls and change the
    // answer while the scope has the service installed.
    auto shell = std::make_shared<ScriptedShell>();
    const ShellScope scope(shell);
    // A null verb counts as "open".
    EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, "http://example.com", nullptr, nullptr,
                                 SW_SHOWNORMAL)),
              32);
    // The verb is matched without regard to case.
    EXPECT_GT(Code(ShellExecuteA(nullptr, "Open", "mailto:a@example.com", nullptr, nullptr,
                                 SW_SHOWNORMAL)),
              32);
    // The target is a good one here, so the verb alone causes the refusal.
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "print", "http://example.com", nullptr, nullptr,
                                 SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "rm -rf /", nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    // The three refused calls must have left no entry. This has to be an ASSERT, because the next
    // lines index the vector.
    ASSERT_EQ(shell->opened.size(), 2u);
    EXPECT_EQ(shell->opened[0], "http://example.com");
    EXPECT_EQ(shell->opened[1], "mailto:a@example.com");

    // A service that cannot hand the target on is a failure too.
    shell->answer = false;
    // Verb and target are both acceptable, so the error can only come from the service's answer.
    EXPECT_EQ(Code(ShellExecuteA(nullptr, "open", "https://example.com", nullptr, nullptr,
                                 SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
}

// The desktop's opener gets the target as one argument, a path made
// absolute: a stand-in opener on PATH writes down what it received.
TEST(Shell, DesktopShellStartsTheOpenerWithOneArgument) {
    const qvtest::TempFolder folder;
    const std::string received = folder.File("received");
    // The script writes to a .part file and renames it, so "received" appears only with its full
    // content and the wait below can go by its existence.
    ASSERT_TRUE(qvtest::WriteFile(folder.File("xdg-open"),
                                  "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + received +
                                      ".part\"\n"
                                      "mv \"" +
                                      received + ".part\" \"" + received + "\"\n"));
    ASSERT_EQ(::chmod(folder.File("xdg-open").c_str(), 0700), 0);
    // Read by a shell, this name would be an option, a command substitution and a second command.
    const std::string odd = "-x $(touch y); rm.qvl";
    ASSERT_TRUE(qvtest::WriteFile(folder.File(odd), "x"));

    const char* oldPath = std::getenv("PATH");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    // The folder goes first so that the script is found before an installed xdg-open.
    setenv("PATH", (folder.Path() + ":" + savedPath).c_str(), 1);
    const std::string cwd = std::filesystem::current_path().string();
    // The target is a bare file name, which exists only relative to this folder.
    std::filesystem::current_path(folder.Path());
    DesktopShell shell;
    const bool opened = shell.Open(AnsiString(odd));
    EXPECT_FALSE(shell.Open("ftp://example.com"));
    std::filesystem::current_path(cwd);
    setenv("PATH", savedPath.c_str(), 1);
    // Asserted only after the folder and PATH are restored, since a failing ASSERT leaves the test
    // at once.
    ASSERT_TRUE(opened);

    // Waits for the opener to finish, however slow the machine.
    for (int i = 0; i < 3000 && !qvtest::PathExists(received); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // "1" is the script's argument count: the blanks in the name did not split it.
    EXPECT_EQ(qvtest::ReadFile(received), "1|" + folder.File(odd));
    EXPECT_FALSE(qvtest::PathExists(folder.File("y")));
}

TEST(Sound, TheProgramIsSilentAndTheScriptRecords) {
    EXPECT_NE(dynamic_cast<SilentSound*>(GetSoundService().get()), nullptr);
    auto sound = std::make_shared<ScriptedSound>();
    {
        const SoundScope scope(sound);
        // Goes to the same service as a direct Beep, hence the first "beep" in the record.
        ServiceMessageBeep(0);
        GetSoundService()->Play("MenuPopup");
        GetSoundService()->Beep();
    }
    EXPECT_EQ(sound->requests, (std::vector<AnsiString>{"beep", "MenuPopup", "beep"}));
    EXPECT_NE(dynamic_cast<SilentSound*>(GetSoundService().get()), nullptr);
}

} // namespace
