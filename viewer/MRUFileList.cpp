#include "viewer/MRUFileList.h"

#include "platform/rtl/FileUtils.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Locations.h"
#include "platform/rtl/SysUtils.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

unsigned MRUCapacity = 5;

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The decimal number at the start of the text after optional blanks and a
// sign; 0 without a digit. A number beyond 32 bits stops at the nearest
// 32-bit value.
int32_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Counted towards the limit of the sign's side.
    const long long limit = negative ? -static_cast<long long>(INT32_MIN) : INT32_MAX;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > limit) {
            value = limit;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

TMRUFileList::TMRUFileList(TMemIniFile* ini) : ini_(ini) {}

TMRUFileList::~TMRUFileList() = default;

AnsiString TMRUFileList::MakeDisplayName(const AnsiString& path) {
    // The drive part is empty on this system: names start at "/".
    return ExtractFileDrive(path) + "/.../" + ExtractFileName(path);
}

void TMRUFileList::AddFile(const AnsiString& path, int tag) {
    MRUStruct entry{path, MakeDisplayName(path), tag};
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->FileName == path && it->Tag == tag) {
            entries_.erase(it);
            break;
        }
    }
    entries_.push_back(std::move(entry));
    if (entries_.size() > MRUCapacity) {
        entries_.erase(entries_.begin());
    }
}

void TMRUFileList::LoadFromIni() {
    entries_.clear();
    if (ini_ == nullptr) {
        return;
    }
    TStringList keys;
    ini_->ReadSection(MRUSection, &keys);
    for (int k = 0; k < keys.Count(); ++k) {
        const AnsiString value = ini_->ReadString(MRUSection, keys.Get(k), "");
        const std::string_view text = value.view();
        // The ini file drops blanks before a value; those after a leading
        // "|" go too, so that what is saved reads back the same.
        const size_t start = text.find_first_not_of("| \t");
        const size_t bar = text.rfind('|');
        if (start == std::string_view::npos || bar == std::string_view::npos || bar < start ||
            bar + 1 == text.size()) {
            continue;
        }
        AddFile(AnsiString(text.substr(start, bar - start)), LeadingNumber(text.substr(bar + 1)));
    }
}

void TMRUFileList::SaveToIni() {
    if (ini_ == nullptr) {
        return;
    }
    ini_->EraseSection(MRUSection);
    for (size_t i = 0; i < entries_.size(); ++i) {
        ini_->WriteString(MRUSection, AnsiString("File") + AnsiString(static_cast<unsigned>(i)),
                          entries_[i].FileName + "|" + AnsiString(entries_[i].Tag));
    }
}

bool TMRUFileList::GetDisplayName(unsigned index, AnsiString& name) const {
    if (index >= entries_.size()) {
        return false;
    }
    name = entries_[index].DisplayName;
    return true;
}

bool TMRUFileList::GetFile(unsigned index, AnsiString& path, int& tag) const {
    if (index >= entries_.size()) {
        return false;
    }
    path = entries_[index].FileName;
    tag = entries_[index].Tag;
    return true;
}

AnsiString ViewerIniFileName() {
    return ConfigDir() + "QuarvelViewer.ini";
}

bool UpdateIniFileAtExit(TCustomIniFile& ini) {
    try {
        ini.UpdateFile();
        return true;
    } catch (const Exception& e) {
        std::fprintf(stderr, "QuarvelViewer: cannot write %s: %s\n", ini.FileName().c_str(),
                     e.Message.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "QuarvelViewer: cannot write %s: %s\n", ini.FileName().c_str(),
                     e.what());
    }
    return false;
}
