#pragma once
// The font families the drawing layer offers, as a replaceable service: the
// toolkit's font database in the program, a fixed list in tests (so that a
// font list does not depend on the machine's fonts). For the UI thread.

#include <memory>
#include <string>
#include <vector>

struct FontFamilyInfo {
    std::string name;     // UTF-8
    bool scalable = true; // outlines of any size (TrueType), else fixed sizes
};

class FontService {
public:
    virtual ~FontService() = default;
    // Every family, in the order a font list shows them.
    virtual std::vector<FontFamilyInfo> Families() = 0;
};

// The families the toolkit's font database knows, sorted by name, without
// its private (system-internal) families.
class ToolkitFontService : public FontService {
public:
    std::vector<FontFamilyInfo> Families() override;
};

// A fixed list, answered as given.
class FixedFontService : public FontService {
public:
    explicit FixedFontService(std::vector<FontFamilyInfo> families)
        : families_(std::move(families)) {}
    std::vector<FontFamilyInfo> Families() override { return families_; }

private:
    std::vector<FontFamilyInfo> families_;
};

// The installed service (the toolkit's unless replaced).
std::shared_ptr<FontService> GetFontService();
// Installs a service and returns the previous one; null restores the
// toolkit's.
std::shared_ptr<FontService> SetFontService(std::shared_ptr<FontService> service);
