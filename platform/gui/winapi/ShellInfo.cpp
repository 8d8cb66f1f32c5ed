// File information and the system image list: the program's own document
// and folder icons, made into a small and a large image list on first use
// and kept for the process.

#include "CommCtrl.h"
#include "Resources.h"
#include "ShellAPI.h"
#include "Windows.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kDocumentIcon = 0;
constexpr int kFolderIcon = 1;

// Adds the icon resource `name` to `list`: its colours, and a mask that is
// white where the icon is transparent.
void AddIcon(HIMAGELIST list, const char* name, int size) {
    TResourceImage image;
    if (!GetResourceIconImage(LoadIconA(HInstance, name), image) || image.width != size ||
        image.height != size) {
        // A missing picture still takes its index: a blank one.
        image.width = image.height = size;
        image.pixels.assign(static_cast<size_t>(size) * size, 0);
    }
    std::vector<uint32_t> colours(image.pixels.size());
    std::vector<uint32_t> mask(image.pixels.size());
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        const bool opaque = (p >> 24) >= 0x80;
        colours[i] = opaque ? (p & 0x00FFFFFF) : 0;
        mask[i] = opaque ? 0x000000 : 0xFFFFFF;
    }
    HBITMAP bits = CreateBitmap(size, size, 1, 32, colours.data());
    HBITMAP maskBits = CreateBitmap(size, size, 1, 32, mask.data());
    ImageList_Add(list, bits, maskBits);
    DeleteObject(bits);
    DeleteObject(maskBits);
}

HIMAGELIST SystemList(bool small) {
    static std::mutex mutex;
    static HIMAGELIST lists[2] = {nullptr, nullptr};
    std::lock_guard<std::mutex> lock(mutex);
    HIMAGELIST& list = lists[small ? 0 : 1];
    if (list == nullptr) {
        const int size = small ? 16 : 32;
        list = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 2, 0);
        AddIcon(list, small ? "SHELLDOCUMENT16" : "SHELLDOCUMENT32", size);
        AddIcon(list, small ? "SHELLFOLDER16" : "SHELLFOLDER32", size);
    }
    return list;
}

void CopyText(char* out, size_t size, const std::string& text) {
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

DWORD_PTR SHGetFileInfoA(const char* path, DWORD attributes, SHFILEINFOA* info, UINT infoSize,
                         UINT flags) {
    if (path == nullptr || (info == nullptr && flags != 0) ||
        (info != nullptr && infoSize < sizeof(SHFILEINFOA))) {
        return 0;
    }
    bool folder = false;
    if ((flags & SHGFI_USEFILEATTRIBUTES) != 0) {
        folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else {
        struct stat st {};
        if (*path == '\0' || stat(path, &st) != 0) {
            return 0;
        }
        folder = S_ISDIR(st.st_mode);
    }
    if (info == nullptr) {
        return 1;
    }
    *info = SHFILEINFOA{};
    info->iIcon = folder ? kFolderIcon : kDocumentIcon;
    info->dwAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    const bool small = (flags & SHGFI_SMALLICON) != 0;
    if ((flags & SHGFI_ICON) != 0) {
        info->hIcon =
            LoadIconA(HInstance, folder ? (small ? "SHELLFOLDER16" : "SHELLFOLDER32")
                                        : (small ? "SHELLDOCUMENT16" : "SHELLDOCUMENT32"));
    }
    if ((flags & SHGFI_DISPLAYNAME) != 0) {
        std::string name = path;
        while (name.size() > 1 && name.back() == '/') {
            name.pop_back();
        }
        const size_t slash = name.find_last_of('/');
        CopyText(info->szDisplayName, sizeof info->szDisplayName,
                 slash == std::string::npos || name.size() == 1 ? name : name.substr(slash + 1));
    }
    if ((flags & SHGFI_TYPENAME) != 0) {
        CopyText(info->szTypeName, sizeof info->szTypeName, folder ? "File folder" : "File");
    }
    if ((flags & SHGFI_SYSICONINDEX) != 0) {
        return reinterpret_cast<DWORD_PTR>(SystemList(small));
    }
    return 1;
}
