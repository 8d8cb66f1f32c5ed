#pragma once
// What the workbook readers share: the file's budget, the zip archive, the
// streaming XML parse and the numbers and dates of a file's text. Each
// format's reader lives in a unit of its own (WorkbookZip.cpp,
// WorkbookXlsx.cpp, WorkbookOds.cpp, WorkbookXls.cpp); ReadWorkbook
// (WorkbookRead.cpp) chooses among them by the file's first bytes.

#include "office/Workbook_p.h"

#include "platform/rtl/ComObj.h"
#include "platform/rtl/MemoryCeiling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace office::reading {

// Ordinary content inflates 10 to 100 times from its zip archive, plain
// numbers written tersely some 150 times; deflate's limit is about 1000,
// reached by repetition made on purpose. What the entries of one archive
// inflate to, all readings together, is held to this many times the
// archive's size, and to the floor for a small one, so that reading time
// stays in proportion to the file.
constexpr std::uint64_t kInflateFactor = 256;
constexpr std::uint64_t kInflateFloor = 1ull << 20;
// Cells an .ods makes by repeating one it stores: as many as this per byte
// of the file, and the floor for a small one.
constexpr std::uint64_t kRepeatFactor = 256;
constexpr std::uint64_t kRepeatFloor = 262144;
// Elements nest at most this deep.
constexpr int kMaxDepth = 256;
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// What one stored cell costs beyond its texts: the map's node.
constexpr std::uint64_t kCellCost = sizeof(std::pair<const std::pair<int, int>, TCell>) + 32;
// What one text Variant costs beyond its 16-bit characters: its body, made
// in one block with its counts, takes 160 bytes of the heap whatever the
// text (measured over 100,000 texts).
constexpr std::uint64_t kTextCost = 160;

// Refuses the file for the cause given; ReadWorkbook names the file.
[[noreturn]] void Bad(const std::string& cause);

// The cause of a refusal, before the file's name is put to it.
struct TRefusal {
    std::string cause;
};

std::string Narrow(const WideString& text);

// What a file's reading keeps in memory, charged as it goes, against the
// load's ceiling: the machine's, not the file's size.
class TBudget {
public:
    TBudget();
    std::uint64_t Limit() const { return limit_; }
    void Charge(std::uint64_t bytes) {
        used_ += bytes;
        if (used_ > limit_)
            Refuse(used_);
    }
    // Refuses a passing need of bytes that would not fit beside what is kept.
    void Check(std::uint64_t transient) const {
        if (transient > limit_ - std::min(used_, limit_))
            Refuse(used_ + transient);
    }
    // Charges n things of a cost each, refusing before the product overflows.
    void ChargeMany(std::uint64_t n, std::uint64_t each) {
        if (each != 0 && n > (limit_ - std::min(used_, limit_)) / each + 1)
            Refuse(n > UINT64_MAX / each ? UINT64_MAX : used_ + n * each);
        Charge(n * each);
    }
    // How much of what the file holds has been read, so that a refusal can
    // tell what the whole would need.
    void Progress(std::uint64_t done, std::uint64_t total) {
        done_ = done;
        total_ = total;
    }

private:
    [[noreturn]] void Refuse(std::uint64_t need) const;

    std::uint64_t limit_;
    std::uint64_t used_ = 0;
    std::uint64_t done_ = 0, total_ = 0;
};

std::uint64_t TextCost(std::size_t utf8Bytes);
// What one text of formats costs, charged where its body is made: the text
// and its 16-bit form. The cells that share it cost nothing more.
std::uint64_t SharedTextCost(std::size_t utf8Bytes);

// What a cell keeps on the heap beyond its node: its own texts too long to
// live in their strings. The texts of its format are shared, charged where
// they were made.
std::uint64_t CellCost(const TCell& cell);

// The entries of a zip archive, each checked against the archive's own
// records before it is read (WorkbookZip.cpp).
class TZip {
public:
    TZip(const std::string& path, TBudget& budget);
    ~TZip();
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    bool Has(const std::string& name);
    TBudget& Budget() { return budget_; }
    // The archive's size in bytes.
    std::uint64_t Size() const;

    using TSink = std::function<void(const char*, std::size_t)>;
    // Hands the entry's bytes to sink piece by piece, at most limit of them;
    // false when the entry is absent. The bytes must come to the size the
    // directory states, and their checksum is the directory's.
    bool Stream(const std::string& name, std::uint64_t limit, const TSink& sink);

    // The entry's bytes whole, for the small parts; false when it is absent.
    bool Read(const std::string& name, std::string& bytes, std::uint64_t limit);

private:
    struct TArchive;
    TBudget& budget_;
    std::unique_ptr<TArchive> archive_;
    // What the archive's entries may inflate to, all readings together, and
    // what they have; what its directory says they hold.
    std::uint64_t allowance_ = 0, inflated_ = 0, declared_ = 0;
};

// Events of a streaming parse; names arrive without their namespace prefix,
// attributes under their full names.
class TSax {
public:
    virtual ~TSax() = default;
    virtual void Start(const std::string& local, const char** attributes) = 0;
    virtual void End(const std::string& local) = 0;
    virtual void Text(const char*, int) {}
};

const char* FindAttr(const char** attributes, const char* name);
std::string AttrOf(const char** attributes, const char* name);

// Runs one entry through expat into the handler; false when it is absent.
// A document type declaration is refused (no part of a workbook has one),
// so no entity can expand; the handler's errors end the parse and reach
// the caller.
bool ParseEntry(TZip& zip, const std::string& name, TSax& handler);

long long Number(const std::string& text, const std::string& what);
double Real(const std::string& text, const std::string& what);

void CheckPosition(int r, int c);

// The left edge of a column and the top edge of a row of the sheet, in
// points: the stored widths and heights, the defaults for the rest.
double ColumnLeft(const TSheet& sheet, int column);
double RowTop(const TSheet& sheet, int row);

// Pictures a sheet may hold, and the bytes of all of them.
constexpr std::size_t kMaxPictures = 4096;
constexpr std::size_t kMaxPictureBytes = 64u << 20;

// The day serial of a civil date as workbooks count it: days from 30
// December 1899 from 1 March 1900 on, and before it the serial calendar's
// (1 January 1900 is day 1, its 29 February day 60, 31 December 1899 day 0).
double SerialOf(int y, int m, int d);
// "2024-05-17", "2024-05-17T12:30:00" or "12:30:00" as a serial number.
bool ParseIsoDate(const std::string& text, double& serial);

std::shared_ptr<TWorkbook> ReadXlsx(TZip& zip);
std::shared_ptr<TWorkbook> ReadOds(TZip& zip);
std::shared_ptr<TWorkbook> ReadXls(const std::string& path, TBudget& budget);

} // namespace office::reading
