// Stored layouts: the registry and ini forms of a manager's options, bars
// and links, written and read back.
//
// A stored layout is outside input: another version of the program, the
// user or a damaged disk may have written it. A stored count is a bounded
// limit, never a number of things to make: bars and links are made only for
// the sections or keys the layout holds. Every ordinal is checked, coordinates
// kept to what a screen can hold, and a glyph read only when it is a picture
// no larger than it stores and the load may take; a value that cannot be
// used leaves the current one.

#include "bars/QbbarBars.h"
#include "bars/QbbarItems.h"
#include "bars/QbbarManager.h"
#include "bars/QbbarTypes.h"
#include "bars/Qbbar_p.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

bool qbBarReadingTempForm = false;

namespace {

// A bar or sub-item reads at most this many links: each link added costs
// more the more links its collection holds, so a layout of far more links
// than any bar shows would take a long time to read.
constexpr int kMaxLayoutCount = 4096;
// A stored layout makes at most this many bars: each shown bar is a window
// of its own, and far fewer than this fill any screen.
constexpr int kMaxLayoutBars = 256;
// A user glyph may give at most this many pixels for each byte it stores,
// and any picture up to the floor: a few bytes of compressed picture
// claiming a huge one are refused before they are decoded.
constexpr int64_t kGlyphPixelsPerByte = 128;
constexpr int64_t kGlyphFloorPixels = int64_t{1} << 20;
// Stored positions and sizes stay where window coordinates can be added
// without overflow.
constexpr int kMaxCoordinate = 32000;

int BoundCoordinate(int value) {
    return std::clamp(value, -kMaxCoordinate, kMaxCoordinate);
}

int BoundSize(int value) {
    return std::clamp(value, 0, kMaxCoordinate);
}

bool ValidDockingStyle(int value) {
    return value >= dsNone && value <= dsBottom;
}

bool ValidMenuAnimations(int value) {
    return value >= maNone && value <= maSlide;
}

bool ValidPaintStyle(int value) {
    return value >= psStandard && value <= psCaptionGlyph;
}

int UserDefineBits(TqbBarUserDefines defines) {
    int bits = 0;
    for (TqbBarUserDefine d : {udCaption, udGlyph, udPaintStyle, udWidth}) {
        if (defines.Contains(d)) {
            bits |= 1 << d;
        }
    }
    return bits;
}

// Only the four defined bits count.
TqbBarUserDefines UserDefinesOf(int bits) {
    TqbBarUserDefines defines;
    for (TqbBarUserDefine d : {udCaption, udGlyph, udPaintStyle, udWidth}) {
        if ((bits & (1 << d)) != 0) {
            defines << d;
        }
    }
    return defines;
}

// "Bar" + n and the like: the number after the prefix (compared without
// regard to case) when it is written as the layout writes numbers; -1
// otherwise.
int NumberAfter(std::string_view text, std::string_view prefix) {
    if (text.size() <= prefix.size() || text.size() > prefix.size() + 9) {
        return -1;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return -1;
        }
    }
    const std::string_view digits = text.substr(prefix.size());
    if (digits.size() > 1 && digits[0] == '0') {
        return -1;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// The numbers below `count` of the names that are prefix + a number, in
// ascending order. A stored count is only a limit: what is read is what
// the layout holds below it.
std::vector<int> NumbersBelow(const std::set<int>& numbers, int count) {
    std::vector<int> list;
    for (int n : numbers) {
        if (n >= count) {
            break;
        }
        list.push_back(n);
    }
    return list;
}

// The root key's path: a backslash in front, one trailing backslash gone
// (the store treats both spellings as the same key; the path is built once
// here for every key below it).
AnsiString RegistryRoot(const AnsiString& path) {
    std::string root = path.std_str();
    if (root.empty() || root[0] != '\\') {
        root.insert(root.begin(), '\\');
    }
    if (root.size() > 1 && root.back() == '\\') {
        root.pop_back();
    }
    return AnsiString(root);
}

AnsiString Sub(const AnsiString& root, const AnsiString& name) {
    return root + "\\" + name;
}

AnsiString BarKeyName(int n) {
    return AnsiString("Bar") + IntToStr(n);
}

AnsiString LinkKeyName(int m) {
    return AnsiString("ItemLink") + IntToStr(m);
}

// A user glyph's bytes as the bitmap they encode, or false when they are no
// BMP or PNG image, or claim far more pixels than they store, or more than
// the load may take; the size is checked in the header before anything is
// decoded.
bool ReadGlyph(const std::vector<uint8_t>& bytes, TBitmap& glyph) {
    const size_t size = bytes.size();
    const uint8_t* d = bytes.data();
    int64_t width = 0;
    int64_t height = 0;
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto le32 = [&](size_t at) {
        return static_cast<int32_t>(
            static_cast<uint32_t>(d[at]) | (static_cast<uint32_t>(d[at + 1]) << 8) |
            (static_cast<uint32_t>(d[at + 2]) << 16) | (static_cast<uint32_t>(d[at + 3]) << 24));
    };
    auto be32 = [&](size_t at) {
        return (static_cast<int64_t>(d[at]) << 24) | (static_cast<int64_t>(d[at + 1]) << 16) |
               (static_cast<int64_t>(d[at + 2]) << 8) | static_cast<int64_t>(d[at + 3]);
    };
    if (size >= 26 && d[0] == 'B' && d[1] == 'M') {
        if (le32(14) == 12) {
            width = d[18] | (d[19] << 8);
            height = d[20] | (d[21] << 8);
        } else {
            width = le32(18);
            height = le32(22);
            // A top-down bitmap gives its height negative.
            height = height < 0 ? -height : height;
        }
    } else if (size >= 24 && std::memcmp(d, png, 8) == 0 && std::memcmp(d + 12, "IHDR", 4) == 0) {
        width = be32(16);
        height = be32(20);
    } else {
        return false;
    }
    const int64_t limit =
        std::min(std::max(static_cast<int64_t>(size) * kGlyphPixelsPerByte, kGlyphFloorPixels),
                 LoadMemoryCeiling() / 4);
    if (width < 1 || height < 1 || width > limit || height > limit / width) {
        return false;
    }
    TMemoryStream stream;
    stream.Write(d, static_cast<int>(size));
    stream.Seek(0, soBeginning);
    try {
        glyph.LoadFromStream(&stream);
    } catch (const Exception&) {
        return false;
    }
    return glyph.GetWidth() >= 1 && glyph.GetHeight() >= 1;
}

// Restores a Boolean when the scope ends, also on an exception.
class FlagRestore {
public:
    FlagRestore(bool current, std::function<void(bool)> set)
        : saved_(current), set_(std::move(set)) {}
    ~FlagRestore() { set_(saved_); }
    FlagRestore(const FlagRestore&) = delete;
    FlagRestore& operator=(const FlagRestore&) = delete;

private:
    bool saved_;
    std::function<void(bool)> set_;
};

} // namespace

// ---------------------------------------------------------------------------
// What the readers and writers share

namespace {

// The manager's bars that a layout holds, in order: every bar but the
// quick-customisation window's own.
std::vector<TqbBar*> LayoutBars(TqbBarManager* manager) {
    TqbBar* quickBar = nullptr;
    if (TqbBarQuickControl* quick = qbBarQuickControl()) {
        if (quick->GetBarManager() == manager) {
            quickBar = quick->GetOwnBar();
        }
    }
    std::vector<TqbBar*> bars;
    TqbBars* all = manager->GetBars();
    for (int i = 0; i < all->GetCount(); ++i) {
        if (all->GetItem(i) != quickBar) {
            bars.push_back(all->GetItem(i));
        }
    }
    return bars;
}

// Bar n of the layout, adding bars until it exists; bars are the layout's
// bars as LayoutBars gave them before the read, with those added since, so
// that a layout of n bars is not listed n times.
TqbBar* LayoutBar(TqbBarManager* manager, std::vector<TqbBar*>& bars, int n) {
    while (static_cast<int>(bars.size()) <= n) {
        bars.push_back(manager->GetBars()->Add());
    }
    return bars[static_cast<size_t>(n)];
}

// The manager's sub-items that have a name.
std::vector<TCustomqbBarSubItem*> NamedSubItems(TqbBarManager* manager) {
    std::vector<TCustomqbBarSubItem*> list;
    for (int i = 0; i < manager->GetItemCount(); ++i) {
        auto* sub = dynamic_cast<TCustomqbBarSubItem*>(manager->GetItem(i));
        if (sub != nullptr && !sub->GetName().IsEmpty()) {
            list.push_back(sub);
        }
    }
    return list;
}

bool WritesUsage(TqbBarManager* manager, TqbBarItemLinks* links) {
    return manager->GetStyle() != bmsStandard && links->GetUseRecentItems();
}

// A user dock site of the owner form by its component name; null for an
// empty name, a name the form lacks or a component of another kind.
TqbBarDockControl* DockSiteNamed(TqbBarManager* manager, const AnsiString& name) {
    TCustomForm* form = manager->GetMainForm();
    if (name.IsEmpty() || form == nullptr) {
        return nullptr;
    }
    return dynamic_cast<TqbBarDockControl*>(form->FindComponent(name));
}

// The stored dock sites and styles. A dock site found puts the bar in it;
// without one the bar takes its stored style, so a site the form no longer
// has docks the bar in the main dock of that style. A style outside the
// type leaves the current one.
void ApplyDocking(TqbBar* bar, TqbBarDockControl* dockedSite, int dockedStyle,
                  TqbBarDockControl* site, int style) {
    bar->SetDockedDockControl(dockedSite);
    if (ValidDockingStyle(dockedStyle)) {
        bar->SetDockedDockingStyle(static_cast<TqbBarDockingStyle>(dockedStyle));
    }
    if (site != nullptr) {
        bar->SetDockControl(site);
        return;
    }
    bar->SetDockControl(nullptr);
    if (ValidDockingStyle(style)) {
        bar->SetDockingStyle(static_cast<TqbBarDockingStyle>(style));
    }
}

// Makes the bar visible or not while the bars are marked loading: a
// docked bar then takes its stored row (Toolbar rows beyond the last open
// one new row; the rows left empty go when the layout is read).
void ApplyVisible(TqbBar* bar, bool visible) {
    TqbBars* bars = bar->GetBars();
    const FlagRestore loading(bars->GetLoading(), [bars](bool v) { bars->SetLoading(v); });
    bars->SetLoading(true);
    bar->SetVisible(visible);
}

// The common start and end of a layout read: the update lock, the bars
// hidden when the layout lists bars, the empty rows removed at the end.
class LayoutRead {
public:
    explicit LayoutRead(TqbBarManager* manager)
        : manager_(manager), wasLocked_(manager->GetLockUpdate()) {
        manager_->SetLockUpdate(true);
    }
    ~LayoutRead() {
        for (int i = 0; i < manager_->GetDockControlCount(); ++i) {
            manager_->GetDockControl(i)->RemoveEmptyRows();
        }
        manager_->SetLockUpdate(wasLocked_);
        // A floating bar stored off the screen (another monitor's place, a
        // damaged file) comes back inside the work area, where the user can
        // reach it; its stored place follows, so the layout saved next loads
        // to the same place.
        manager_->CheckToolbarsVisibility();
    }
    LayoutRead(const LayoutRead&) = delete;
    LayoutRead& operator=(const LayoutRead&) = delete;

    void HideBars() {
        for (TqbBar* bar : LayoutBars(manager_)) {
            bar->SetVisible(false);
        }
    }

private:
    TqbBarManager* manager_;
    bool wasLocked_;
};

// A link read from a layout: added, its item looked up by name. A link whose
// item is missing (or cannot be linked) goes again; null then.
TqbBarItemLink* AddLink(TqbBarManager* manager, TqbBarItemLinks* links, const AnsiString& name) {
    TqbBarItem* item = manager->GetItemByName(name);
    if (item == nullptr || name.IsEmpty()) {
        return nullptr;
    }
    TqbBarItemLink* link = links->Add();
    try {
        link->SetItem(item);
    } catch (const Exception&) {
    }
    if (link->GetItem() == nullptr) {
        delete link;
        return nullptr;
    }
    return link;
}

// The user values that UserDefine marks, each through the link's setter.
void ApplyUserValues(TqbBarItemLink* link, TqbBarUserDefines defines, const AnsiString& caption,
                     int paintStyle, int width) {
    link->SetUserDefine(defines);
    if (defines.Contains(udCaption)) {
        link->SetUserCaption(caption);
    }
    if (defines.Contains(udPaintStyle) && ValidPaintStyle(paintStyle)) {
        link->SetUserPaintStyle(static_cast<TqbBarPaintStyle>(paintStyle));
    }
    if (defines.Contains(udWidth)) {
        link->SetUserWidth(width);
    }
}

// The item links of one bar or sub-item, read alike from either store. The
// store lists the link numbers present below its count, opens a link and
// gives its values; the two differ in what a missing value means (the
// registry raises, which leaves the link as far as it was read; an ini file
// gives a default) and the ini form keeps no glyph.
template <class Store>
void ReadLinks(Store& store, TqbBarManager* manager, TqbBarItemLinks* links, bool ofBar) {
    links->Clear();
    try {
        const bool usage = WritesUsage(manager, links);
        for (int m : store.LinkNumbers()) {
            if (!store.OpenLink(m)) {
                continue;
            }
            try {
                TqbBarItemLink* link = AddLink(manager, links, store.ItemName());
                if (link == nullptr) {
                    continue;
                }
                link->SetBeginGroup(store.BeginGroup());
                TqbBarUserDefines defines = UserDefinesOf(store.UserDefineBits());
                const bool glyph = defines.Contains(udGlyph);
                defines >> udGlyph;
                const AnsiString caption =
                    defines.Contains(udCaption) ? store.UserCaption() : AnsiString();
                const int paintStyle =
                    defines.Contains(udPaintStyle) ? store.UserPaintStyle() : int(psStandard);
                const int width = defines.Contains(udWidth) ? store.UserWidth() : 0;
                ApplyUserValues(link, defines, caption, paintStyle, width);
                if (glyph) {
                    store.ReadUserGlyph(link);
                }
                if (ofBar) {
                    link->SetLoadedVisible(store.Visible());
                }
                if (usage) {
                    const int useCount = std::max(store.UseCount(), 0);
                    link->SetLoadedUsage(store.RecentIndex(), useCount);
                }
            } catch (const Exception&) {
                // The link stays as far as it was read.
            }
        }
    } catch (...) {
        links->Loaded(true);
        throw;
    }
    links->Loaded(true);
}

} // namespace

// ---------------------------------------------------------------------------
// The registry

namespace {

// An integer or Boolean value of the open key when it is there as a dword.
bool RegDWord(TRegistry& reg, const char* name, int& value) {
    if (reg.GetDataType(name) != rdInteger) {
        return false;
    }
    value = reg.ReadInteger(name);
    return true;
}

// Writes the values of one key and keeps their names (lower case), so that
// what an older layout left there can go afterwards.
class RegistryWriter {
public:
    explicit RegistryWriter(TRegistry& reg) : reg_(reg) {}
    void String(const char* name, const AnsiString& value) {
        reg_.WriteString(name, value);
        Keep(name);
    }
    void Integer(const char* name, int value) {
        reg_.WriteInteger(name, value);
        Keep(name);
    }
    void Bool(const char* name, bool value) {
        reg_.WriteBool(name, value);
        Keep(name);
    }
    void Binary(const char* name, const void* data, int size) {
        reg_.WriteBinaryData(name, data, size);
        Keep(name);
    }
    const std::set<std::string>& Names() const { return names_; }

private:
    void Keep(const char* name) { names_.insert(Lower(name)); }
    TRegistry& reg_;
    std::set<std::string> names_;
};

void WriteRegistryLink(RegistryWriter& w, TqbBarManager* manager, TqbBarItemLink* link,
                       bool ofBar) {
    w.String("ItemName", link->GetItem()->GetName());
    w.Bool("BeginGroup", link->GetRawBeginGroup());
    TqbBarUserDefines defines = link->GetUserDefine();
    // An empty user glyph has no picture to store: the link loads without
    // one, as it shows now.
    if (link->GetUserGlyph()->GetEmpty()) {
        defines >> udGlyph;
    }
    const uint8_t bits = static_cast<uint8_t>(UserDefineBits(defines));
    w.Binary("UserDefine", &bits, 1);
    if (defines.Contains(udCaption)) {
        w.String("UserCaption", link->GetUserCaption());
    }
    if (defines.Contains(udGlyph)) {
        TMemoryStream stream;
        link->GetUserGlyph()->SaveToStream(&stream);
        w.Binary("UserGlyph", stream.Memory(), static_cast<int>(stream.GetSize()));
    }
    if (defines.Contains(udPaintStyle)) {
        w.Integer("UserPaintStyle", link->GetUserPaintStyle());
    }
    if (defines.Contains(udWidth)) {
        w.Integer("UserWidth", link->GetUserWidth());
    }
    if (ofBar) {
        w.Bool("Visible", link->GetVisible());
    }
    if (WritesUsage(manager, link->GetLinks())) {
        w.Integer("UseCount", link->GetUseCount());
        w.Integer("RecentIndex", link->GetRecentIndex());
    }
}

// Removes what an older layout left in a key that was just written: the
// values and the sub-keys not written now. The new values are in place
// before anything old goes.
void PruneKey(TRegistry& reg, const AnsiString& key, const std::set<std::string>& values,
              const std::set<std::string>& subKeys) {
    if (!reg.OpenKey(key, false)) {
        return;
    }
    TStringList names;
    reg.GetValueNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
        if (values.count(Lower(names.Get(i).view())) == 0) {
            reg.DeleteValue(names.Get(i));
        }
    }
    reg.GetKeyNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
        if (subKeys.count(Lower(names.Get(i).view())) == 0) {
            reg.DeleteKey(Sub(key, names.Get(i)));
        }
    }
}

// Writes an owner's key (its own values by `writeOwn`, then "ItemLinkCount")
// and its links' keys, each replacing what an older layout had there.
void WriteRegistryLinks(TRegistry& reg, TqbBarManager* manager, const AnsiString& key,
                        TqbBarItemLinks* links, bool ofBar,
                        const std::function<void(RegistryWriter&)>& writeOwn) {
    if (!reg.OpenKey(key, true)) {
        return;
    }
    RegistryWriter own(reg);
    writeOwn(own);
    own.Integer("ItemLinkCount", links->GetCount());
    std::set<std::string> linkKeys;
    for (int m = 0; m < links->GetCount(); ++m) {
        TqbBarItemLink* link = links->GetItem(m);
        if (link->GetItem() == nullptr || link->GetItem()->GetName().IsEmpty()) {
            continue;
        }
        const AnsiString linkKey = Sub(key, LinkKeyName(m));
        if (!reg.OpenKey(linkKey, true)) {
            continue;
        }
        RegistryWriter values(reg);
        WriteRegistryLink(values, manager, link, ofBar);
        PruneKey(reg, linkKey, values.Names(), {});
        linkKeys.insert(Lower(LinkKeyName(m).view()));
    }
    PruneKey(reg, key, own.Names(), linkKeys);
}

} // namespace

void TqbBarManager::SaveToRegistry(const AnsiString& path) {
    if (path.IsEmpty()) {
        return;
    }
    const AnsiString root = RegistryRoot(path);
    TRegistry reg;
    if (!reg.OpenKey(root, true)) {
        return;
    }
    // The store file is rewritten once for the whole layout rather than at
    // each of its keys, which would cost the layout's size for every key.
    // Should the save stop half-way, what was written so far is written
    // when the registry object goes.
    reg.BeginUpdate();
    const bool enhanced = style_ != bmsStandard;
    if (enhanced) {
        reg.WriteBool("MenusShowRecentItemsFirst", menusShowRecentItemsFirst_);
        reg.WriteBool("ShowFullMenusAfterDelay", showFullMenusAfterDelay_);
    } else {
        // A standard manager's layout carries no personalisation.
        reg.DeleteValue("MenusShowRecentItemsFirst");
        reg.DeleteValue("ShowFullMenusAfterDelay");
    }
    reg.WriteBool("LargeIcons", largeIcons_);
    reg.WriteInteger("MenuAnimations", menuAnimations_);
    reg.WriteBool("ShowHint", showHint_);
    reg.WriteBool("ShowShortCutInHint", showShortCutInHint_);
    const std::vector<TqbBar*> bars = LayoutBars(this);
    reg.WriteInteger("BarCount", static_cast<int>(bars.size()));
    reg.CloseKey();

    std::set<std::string> written;
    for (size_t n = 0; n < bars.size(); ++n) {
        TqbBar* bar = bars[n];
        const AnsiString key = Sub(root, BarKeyName(static_cast<int>(n)));
        WriteRegistryLinks(reg, this, key, bar->GetItemLinks(), true, [bar](RegistryWriter& w) {
            w.String("Caption", bar->GetCaption());
            if (TqbBarDockControl* docked = bar->GetDockedDockControl()) {
                w.String("DockedDockControl", docked->GetName());
            }
            w.Integer("DockedDockingStyle", bar->GetDockedDockingStyle());
            w.Integer("DockedLeft", bar->GetDockedLeft());
            w.Integer("DockedTop", bar->GetDockedTop());
            w.Bool("OneOnRow", bar->GetOneOnRow());
            w.Integer("Row", bar->GetRow());
            w.Integer("FloatLeft", bar->GetFloatLeft());
            w.Integer("FloatTop", bar->GetFloatTop());
            w.Integer("FloatClientWidth", bar->GetFloatClientWidth());
            w.Integer("FloatClientHeight", bar->GetFloatClientHeight());
            if (TqbBarDockControl* site = bar->GetDockControl()) {
                w.String("DockControl", site->GetName());
            }
            w.Integer("DockingStyle", bar->GetDockingStyle());
            w.Bool("Visible", bar->GetVisible());
        });
        written.insert(Lower(BarKeyName(static_cast<int>(n)).view()));
    }
    for (TCustomqbBarSubItem* sub : NamedSubItems(this)) {
        const AnsiString name = AnsiString("SubItem_") + sub->GetName();
        WriteRegistryLinks(reg, this, Sub(root, name), sub->GetItemLinks(), false,
                           [](RegistryWriter&) {});
        written.insert(Lower(name.view()));
    }
    reg.CloseKey();
    // The keys of bars and sub-items the layout no longer has go last; every
    // other key under the path is the application's own and stays.
    if (reg.OpenKey(root, false)) {
        TStringList names;
        reg.GetKeyNames(&names);
        for (int i = 0; i < names.Count(); ++i) {
            const std::string_view name = names.Get(i).view();
            const bool layoutKey =
                NumberAfter(name, "Bar") >= 0 || StartsWithNoCase(name, "SubItem_");
            if (layoutKey && written.count(Lower(name)) == 0) {
                reg.DeleteKey(Sub(root, names.Get(i)));
            }
        }
    }
    reg.CloseKey();
    reg.EndUpdate();
}

namespace {

// The links under a registry key, for ReadLinks: each link a key of its own.
class RegistryLinks {
public:
    RegistryLinks(TRegistry& reg, const AnsiString& key) : reg_(reg), key_(key) {}

    // The ItemLink numbers present under the key, below the stored count.
    std::vector<int> LinkNumbers() {
        int count = 0;
        std::set<int> numbers;
        if (reg_.OpenKey(key_, false)) {
            RegDWord(reg_, "ItemLinkCount", count);
            TStringList names;
            reg_.GetKeyNames(&names);
            for (int i = 0; i < names.Count(); ++i) {
                const int m = NumberAfter(names.Get(i).view(), "ItemLink");
                if (m >= 0) {
                    numbers.insert(m);
                }
            }
        }
        return NumbersBelow(numbers, std::min(count, kMaxLayoutCount));
    }
    bool OpenLink(int m) { return reg_.OpenKey(Sub(key_, LinkKeyName(m)), false); }
    AnsiString ItemName() { return reg_.ReadString("ItemName"); }
    bool BeginGroup() { return reg_.ReadBool("BeginGroup"); }
    // One byte of binary data as written, or a dword as older layouts kept it.
    int UserDefineBits() {
        uint8_t bits = 0;
        if (reg_.GetDataType("UserDefine") == rdBinary && reg_.GetDataSize("UserDefine") == 1) {
            reg_.ReadBinaryData("UserDefine", &bits, 1);
        } else {
            int value = 0;
            if (!RegDWord(reg_, "UserDefine", value)) {
                throw ERegistryException("UserDefine");
            }
            bits = static_cast<uint8_t>(value);
        }
        return bits;
    }
    AnsiString UserCaption() { return reg_.ReadString("UserCaption"); }
    int UserPaintStyle() { return reg_.ReadInteger("UserPaintStyle"); }
    int UserWidth() { return reg_.ReadInteger("UserWidth"); }
    void ReadUserGlyph(TqbBarItemLink* link) {
        const int size = reg_.GetDataSize("UserGlyph");
        if (reg_.GetDataType("UserGlyph") != rdBinary || size <= 0 || size > LoadMemoryCeiling()) {
            return;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        reg_.ReadBinaryData("UserGlyph", bytes.data(), size);
        TBitmap picture;
        if (ReadGlyph(bytes, picture)) {
            link->SetUserGlyph(&picture);
        }
    }
    bool Visible() { return reg_.ReadBool("Visible"); }
    int UseCount() { return reg_.ReadInteger("UseCount"); }
    int RecentIndex() { return reg_.ReadInteger("RecentIndex"); }

private:
    TRegistry& reg_;
    AnsiString key_;
};

void ReadRegistryLinks(TRegistry& reg, TqbBarManager* manager, const AnsiString& key,
                       TqbBarItemLinks* links, bool ofBar) {
    RegistryLinks store(reg, key);
    ReadLinks(store, manager, links, ofBar);
}

} // namespace

void TqbBarManager::LoadFromRegistry(const AnsiString& path) {
    if (path.IsEmpty()) {
        return;
    }
    const AnsiString root = RegistryRoot(path);
    TRegistry reg;
    if (!reg.OpenKey(root, false)) {
        return;
    }
    LayoutRead read(this);
    int value = 0;
    if (style_ != bmsStandard) {
        if (RegDWord(reg, "MenusShowRecentItemsFirst", value)) {
            SetMenusShowRecentItemsFirst(value != 0);
        }
        if (RegDWord(reg, "ShowFullMenusAfterDelay", value)) {
            SetShowFullMenusAfterDelay(value != 0);
        }
    }
    if (RegDWord(reg, "LargeIcons", value)) {
        SetLargeIcons(value != 0);
    }
    if (RegDWord(reg, "MenuAnimations", value) && ValidMenuAnimations(value)) {
        SetMenuAnimations(static_cast<TqbBarMenuAnimations>(value));
    }
    if (RegDWord(reg, "ShowHint", value)) {
        SetShowHint(value != 0);
    }
    if (RegDWord(reg, "ShowShortCutInHint", value)) {
        SetShowShortCutInHint(value != 0);
    }
    int barCount = 0;
    const bool hasBars = RegDWord(reg, "BarCount", barCount);
    // The keys below the root, read once: bars and sub-items are looked up
    // only where a key exists.
    std::set<int> barNumbers;
    std::set<std::string> subItemKeys;
    TStringList names;
    reg.GetKeyNames(&names);
    for (int i = 0; i < names.Count(); ++i) {
        const std::string_view name = names.Get(i).view();
        const int n = NumberAfter(name, "Bar");
        if (n >= 0) {
            barNumbers.insert(n);
        } else if (StartsWithNoCase(name, "SubItem_")) {
            subItemKeys.insert(Lower(name));
        }
    }
    reg.CloseKey();
    if (hasBars) {
        read.HideBars();
        barCount = std::clamp(barCount, 0, kMaxLayoutBars);
        std::vector<TqbBar*> bars = LayoutBars(this);
        for (int n : NumbersBelow(barNumbers, barCount)) {
            const AnsiString key = Sub(root, BarKeyName(n));
            if (!reg.OpenKey(key, false)) {
                continue;
            }
            TqbBar* bar = LayoutBar(this, bars, n);
            const FlagRestore barLock(bar->GetLockUpdate(),
                                      [bar](bool v) { bar->SetLockUpdate(v); });
            bar->SetLockUpdate(true);
            ReadRegistryLinks(reg, this, key, bar->GetItemLinks(), true);
            if (!reg.OpenKey(key, false)) {
                continue;
            }
            try {
                bar->SetCaption(reg.ReadString("Caption"));
                TqbBarDockControl* docked =
                    DockSiteNamed(this, reg.ReadString("DockedDockControl"));
                const int dockedStyle = reg.ReadInteger("DockedDockingStyle");
                bar->SetDockedLeft(BoundCoordinate(reg.ReadInteger("DockedLeft")));
                bar->SetDockedTop(BoundCoordinate(reg.ReadInteger("DockedTop")));
                bar->SetOneOnRow(reg.ReadBool("OneOnRow"));
                bar->SetRow(reg.ReadInteger("Row"));
                bar->SetFloatLeft(BoundCoordinate(reg.ReadInteger("FloatLeft")));
                bar->SetFloatTop(BoundCoordinate(reg.ReadInteger("FloatTop")));
                bar->SetFloatClientWidth(BoundSize(reg.ReadInteger("FloatClientWidth")));
                bar->SetFloatClientHeight(BoundSize(reg.ReadInteger("FloatClientHeight")));
                TqbBarDockControl* site = DockSiteNamed(this, reg.ReadString("DockControl"));
                const int style = reg.ReadInteger("DockingStyle");
                ApplyDocking(bar, docked, dockedStyle, site, style);
                const bool visible = reg.ReadBool("Visible");
                ApplyVisible(bar, visible);
            } catch (const ERegistryException&) {
                // A bar whose values cannot be read is not lost from sight.
                ApplyVisible(bar, true);
            }
        }
    }
    for (TCustomqbBarSubItem* sub : NamedSubItems(this)) {
        const AnsiString name = AnsiString("SubItem_") + sub->GetName();
        if (subItemKeys.count(Lower(name.view())) != 0) {
            ReadRegistryLinks(reg, this, Sub(root, name), sub->GetItemLinks(), false);
        }
    }
}

// ---------------------------------------------------------------------------
// Ini files

namespace {

// The form is reached as a window control: the save runs also while the
// form is being deleted.
AnsiString IniPrefix(TqbBarManager* manager) {
    TWinControl* form = manager->GetMainFormWindow();
    return (form != nullptr ? form->GetName() : AnsiString()) + "." + manager->GetName() + ".";
}

void WriteIniLinks(TMemIniFile& ini, TqbBarManager* manager, const AnsiString& section,
                   TqbBarItemLinks* links, bool ofBar) {
    ini.WriteInteger(section, "ItemLinkCount", links->GetCount());
    const bool usage = WritesUsage(manager, links);
    // One name for the sections of all links, its number written anew for
    // each, rather than one built from pieces per link.
    AnsiString s = section + ".ItemLink";
    const int stem = s.Length();
    for (int m = 0; m < links->GetCount(); ++m) {
        TqbBarItemLink* link = links->GetItem(m);
        if (link->GetItem() == nullptr || link->GetItem()->GetName().IsEmpty()) {
            continue;
        }
        s.SetLength(stem);
        s += IntToStr(m);
        ini.WriteString(s, "ItemName", link->GetItem()->GetName());
        ini.WriteBool(s, "BeginGroup", link->GetRawBeginGroup());
        const TqbBarUserDefines defines = link->GetUserDefine();
        ini.WriteInteger(s, "UserDefine", UserDefineBits(defines));
        if (defines.Contains(udCaption)) {
            ini.WriteString(s, "UserCaption", link->GetUserCaption());
        }
        if (defines.Contains(udPaintStyle)) {
            ini.WriteInteger(s, "UserPaintStyle", link->GetUserPaintStyle());
        }
        if (defines.Contains(udWidth)) {
            ini.WriteInteger(s, "UserWidth", link->GetUserWidth());
        }
        if (ofBar) {
            ini.WriteBool(s, "Visible", link->GetVisible());
        }
        if (usage) {
            ini.WriteInteger(s, "UseCount", link->GetUseCount());
            ini.WriteInteger(s, "RecentIndex", link->GetRecentIndex());
        }
    }
}

// The sections of this manager's layout in a file: which bars, which links
// of each bar and of each sub-item (by lower-case name) exist, so that a
// read looks only where a section is.
struct IniSections {
    std::set<int> bars;
    std::map<int, std::set<int>> barLinks;
    std::map<std::string, std::set<int>> subItemLinks;
};

IniSections ScanIni(const TMemIniFile& ini, const AnsiString& prefix) {
    IniSections found;
    TStringList sections;
    ini.ReadSections(&sections);
    const std::string_view linkTag = ".ItemLink";
    for (int i = 0; i < sections.Count(); ++i) {
        const std::string_view name = sections.Get(i).view();
        if (!StartsWithNoCase(name, prefix.view())) {
            continue;
        }
        std::string_view rest = name.substr(prefix.size());
        int link = -1;
        const size_t dot = rest.rfind('.');
        if (dot != std::string_view::npos) {
            link = NumberAfter(rest.substr(dot), linkTag);
            if (link < 0) {
                continue;
            }
            rest = rest.substr(0, dot);
        }
        const int bar = NumberAfter(rest, "Bar");
        if (bar >= 0) {
            if (link >= 0) {
                found.barLinks[bar].insert(link);
            } else {
                found.bars.insert(bar);
            }
        } else if (link >= 0 && StartsWithNoCase(rest, "SubItem_")) {
            found.subItemLinks[Lower(rest)].insert(link);
        }
    }
    return found;
}

// The links of an ini section, for ReadLinks: each link a section of its
// own, found beforehand by ScanIni; a missing value reads as its default.
class IniLinks {
public:
    IniLinks(const TMemIniFile& ini, const AnsiString& section, const std::set<int>& present)
        : ini_(ini), section_(section), present_(present) {}

    std::vector<int> LinkNumbers() const {
        return NumbersBelow(
            present_, std::min(ini_.ReadInteger(section_, "ItemLinkCount", 0), kMaxLayoutCount));
    }
    bool OpenLink(int m) {
        link_ = section_ + ".ItemLink" + IntToStr(m);
        return true;
    }
    AnsiString ItemName() const { return ini_.ReadString(link_, "ItemName", ""); }
    bool BeginGroup() const { return ini_.ReadBool(link_, "BeginGroup", false); }
    int UserDefineBits() const { return ini_.ReadInteger(link_, "UserDefine", 0); }
    AnsiString UserCaption() const { return ini_.ReadString(link_, "UserCaption", ""); }
    int UserPaintStyle() const { return ini_.ReadInteger(link_, "UserPaintStyle", 0); }
    int UserWidth() const { return ini_.ReadInteger(link_, "UserWidth", 100); }
    void ReadUserGlyph(TqbBarItemLink*) const {}
    bool Visible() const { return ini_.ReadBool(link_, "Visible", true); }
    int UseCount() const { return ini_.ReadInteger(link_, "UseCount", 0); }
    int RecentIndex() const { return ini_.ReadInteger(link_, "RecentIndex", -1); }

private:
    const TMemIniFile& ini_;
    AnsiString section_;
    const std::set<int>& present_;
    AnsiString link_;
};

void ReadIniLinks(const TMemIniFile& ini, TqbBarManager* manager, const AnsiString& section,
                  const std::set<int>& present, TqbBarItemLinks* links, bool ofBar) {
    IniLinks store(ini, section, present);
    ReadLinks(store, manager, links, ofBar);
}

} // namespace

void TqbBarManager::SaveToIniFile(const AnsiString& fileName) {
    if (fileName.IsEmpty()) {
        return;
    }
    const AnsiString prefix = IniPrefix(this);
    // The whole file is rebuilt in memory and written once: an error on the
    // way, or a failed write, leaves the file as it was.
    TMemIniFile ini(fileName);
    ini.EraseSectionsStartingWith(prefix);
    const AnsiString main = prefix + "Main";
    if (style_ != bmsStandard) {
        ini.WriteBool(main, "MenusShowRecentItemsFirst", menusShowRecentItemsFirst_);
        ini.WriteBool(main, "ShowFullMenusAfterDelay", showFullMenusAfterDelay_);
    }
    ini.WriteBool(main, "LargeIcons", largeIcons_);
    ini.WriteInteger(main, "MenuAnimations", menuAnimations_);
    ini.WriteBool(main, "ShowHint", showHint_);
    ini.WriteBool(main, "ShowShortCutInHint", showShortCutInHint_);
    const std::vector<TqbBar*> bars = LayoutBars(this);
    ini.WriteInteger(main, "BarCount", static_cast<int>(bars.size()));
    for (size_t n = 0; n < bars.size(); ++n) {
        TqbBar* bar = bars[n];
        const AnsiString s = prefix + BarKeyName(static_cast<int>(n));
        ini.WriteString(s, "Caption", bar->GetCaption());
        if (TqbBarDockControl* docked = bar->GetDockedDockControl()) {
            ini.WriteString(s, "DockedDockControl", docked->GetName());
        }
        ini.WriteInteger(s, "DockedDockingStyle", bar->GetDockedDockingStyle());
        ini.WriteInteger(s, "DockedLeft", bar->GetDockedLeft());
        ini.WriteInteger(s, "DockedTop", bar->GetDockedTop());
        ini.WriteBool(s, "OneOnRow", bar->GetOneOnRow());
        ini.WriteInteger(s, "Row", bar->GetRow());
        ini.WriteInteger(s, "FloatLeft", bar->GetFloatLeft());
        ini.WriteInteger(s, "FloatTop", bar->GetFloatTop());
        ini.WriteInteger(s, "FloatClientWidth", bar->GetFloatClientWidth());
        ini.WriteInteger(s, "FloatClientHeight", bar->GetFloatClientHeight());
        if (TqbBarDockControl* site = bar->GetDockControl()) {
            ini.WriteString(s, "DockControl", site->GetName());
        }
        ini.WriteInteger(s, "DockingStyle", bar->GetDockingStyle());
        ini.WriteBool(s, "Visible", bar->GetVisible());
        WriteIniLinks(ini, this, s, bar->GetItemLinks(), true);
    }
    for (TCustomqbBarSubItem* sub : NamedSubItems(this)) {
        WriteIniLinks(ini, this, prefix + "SubItem_" + sub->GetName(), sub->GetItemLinks(), false);
    }
    ini.UpdateFile();
}

void TqbBarManager::LoadFromIniFile(const AnsiString& fileName) {
    if (fileName.IsEmpty()) {
        return;
    }
    const TMemIniFile ini(fileName);
    const AnsiString prefix = IniPrefix(this);
    const AnsiString main = prefix + "Main";
    const IniSections sections = ScanIni(ini, prefix);
    LayoutRead read(this);
    if (style_ != bmsStandard) {
        SetMenusShowRecentItemsFirst(
            ini.ReadBool(main, "MenusShowRecentItemsFirst", menusShowRecentItemsFirst_));
        SetShowFullMenusAfterDelay(
            ini.ReadBool(main, "ShowFullMenusAfterDelay", showFullMenusAfterDelay_));
    }
    SetLargeIcons(ini.ReadBool(main, "LargeIcons", largeIcons_));
    const int animations = ini.ReadInteger(main, "MenuAnimations", menuAnimations_);
    if (ValidMenuAnimations(animations)) {
        SetMenuAnimations(static_cast<TqbBarMenuAnimations>(animations));
    }
    SetShowHint(ini.ReadBool(main, "ShowHint", showHint_));
    SetShowShortCutInHint(ini.ReadBool(main, "ShowShortCutInHint", showShortCutInHint_));
    const int barCount = ini.ReadInteger(main, "BarCount", -1);
    if (barCount >= 0) {
        read.HideBars();
        const std::set<int> none;
        std::vector<TqbBar*> bars = LayoutBars(this);
        for (int n : NumbersBelow(sections.bars, std::min(barCount, kMaxLayoutBars))) {
            const AnsiString s = prefix + BarKeyName(n);
            const int row = ini.ReadInteger(s, "Row", -1000);
            if (row < -999) {
                continue;
            }
            TqbBar* bar = LayoutBar(this, bars, n);
            const FlagRestore barLock(bar->GetLockUpdate(),
                                      [bar](bool v) { bar->SetLockUpdate(v); });
            bar->SetLockUpdate(true);
            const auto links = sections.barLinks.find(n);
            ReadIniLinks(ini, this, s, links != sections.barLinks.end() ? links->second : none,
                         bar->GetItemLinks(), true);
            bar->SetCaption(ini.ReadString(s, "Caption", bar->GetCaption()));
            TqbBarDockControl* docked =
                DockSiteNamed(this, ini.ReadString(s, "DockedDockControl", ""));
            const int dockedStyle =
                ini.ReadInteger(s, "DockedDockingStyle", bar->GetDockedDockingStyle());
            bar->SetDockedLeft(
                BoundCoordinate(ini.ReadInteger(s, "DockedLeft", bar->GetDockedLeft())));
            bar->SetDockedTop(
                BoundCoordinate(ini.ReadInteger(s, "DockedTop", bar->GetDockedTop())));
            bar->SetOneOnRow(ini.ReadBool(s, "OneOnRow", bar->GetOneOnRow()));
            bar->SetRow(row);
            bar->SetFloatLeft(
                BoundCoordinate(ini.ReadInteger(s, "FloatLeft", bar->GetFloatLeft())));
            bar->SetFloatTop(BoundCoordinate(ini.ReadInteger(s, "FloatTop", bar->GetFloatTop())));
            bar->SetFloatClientWidth(
                BoundSize(ini.ReadInteger(s, "FloatClientWidth", bar->GetFloatClientWidth())));
            bar->SetFloatClientHeight(
                BoundSize(ini.ReadInteger(s, "FloatClientHeight", bar->GetFloatClientHeight())));
            TqbBarDockControl* site = DockSiteNamed(this, ini.ReadString(s, "DockControl", ""));
            const int style = ini.ReadInteger(s, "DockingStyle", bar->GetDockingStyle());
            ApplyDocking(bar, docked, dockedStyle, site, style);
            ApplyVisible(bar, ini.ReadBool(s, "Visible", false));
        }
    }
    for (TCustomqbBarSubItem* sub : NamedSubItems(this)) {
        const AnsiString s = prefix + "SubItem_" + sub->GetName();
        if (ini.ReadInteger(s, "ItemLinkCount", -1) < 0) {
            continue;
        }
        const std::set<int> none;
        const auto links = sections.subItemLinks.find(Lower(("SubItem_" + sub->GetName()).view()));
        ReadIniLinks(ini, this, s, links != sections.subItemLinks.end() ? links->second : none,
                     sub->GetItemLinks(), false);
    }
}
