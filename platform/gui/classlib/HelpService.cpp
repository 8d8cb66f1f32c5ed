// Help as pages of HTML beside the help file, opened with the user's own
// browser through the shell service.

#include "Forms.h"
#include "Services.h"

#include <string>

#include <sys/stat.h>

namespace {

bool IsFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// The application's HelpFile is the one name of the help file.
AnsiString HelpFileName() {
    return Application->GetHelpFile();
}

void SetHelpFileName(const AnsiString& name) {
    Application->SetHelpFile(name);
}

AnsiString HelpPage(const AnsiString& helpFile, int context) {
    const std::string& file = helpFile.std_str();
    if (file.empty()) {
        return AnsiString();
    }
    const std::size_t slash = file.rfind('/');
    const std::string folder =
        (slash == std::string::npos ? std::string() : file.substr(0, slash + 1)) + "help/";
    if (context != 0) {
        const std::string page = folder + std::to_string(context) + ".html";
        if (IsFile(page)) {
            return AnsiString(page);
        }
    }
    // A context without a page of its own still finds the contents.
    const std::string index = folder + "index.html";
    return IsFile(index) ? AnsiString(index) : AnsiString();
}

bool FileHelp::Context(int context) {
    const AnsiString page = HelpPage(HelpFileName(), context);
    if (!page.IsEmpty() && GetShellService()->Open(page)) {
        return true;
    }
    MessageBoxA(nullptr, "Help is not available.", nullptr, MB_OK | MB_ICONINFORMATION);
    return false;
}

bool ScriptedHelp::Contents() {
    requests.push_back("contents");
    return answer;
}

bool ScriptedHelp::Context(int context) {
    requests.push_back(AnsiString::Format("context %d", context));
    return answer;
}

bool ScriptedHelp::ContextPopup(int context, POINT point) {
    requests.push_back(AnsiString::Format("popup %d at %d,%d", context, static_cast<int>(point.x),
                                          static_cast<int>(point.y)));
    return answer;
}
