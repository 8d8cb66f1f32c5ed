#pragma once
// What one load of outside content (a grid file, a list file, a workbook, a
// picture, a layout) may take in memory.
//
// Ordinary content always opens while it fits the machine, so the ceiling is
// drawn from the machine, not from the file's size: half of the memory the
// machine has available when the load starts, and no more than half of what
// the process's own limits (its address-space limit, its control group's
// memory limit) leave. A reader charges what it makes as it makes it and
// refuses past the ceiling with a message naming the file and the size it
// would need, before the loaded content changes.
//
// Amplification is bounded apart from this: declared counts and repeats are
// limits, never allocations, so a small file cannot make much more than it
// stores whatever the ceiling is.
//
// Any thread may ask; the test override is process-wide and meant to be set
// from the UI thread before the load it governs starts.

#include <cstdint>
#include <string>

// The ceiling of a load starting now, in bytes; at least 64 MiB, so that a
// machine under pressure still opens a small file.
int64_t LoadMemoryCeiling();

// How many times LoadMemoryCeiling has answered since the process started.
// An answer reads the machine's files (unless a test set the ceiling), so a
// load asks once, as it starts, and passes the answer on to its parts.
uint64_t LoadMemoryCeilingReads();

// Replaces the ceiling that LoadMemoryCeiling answers (0 or below: drawn from
// the machine again) and answers the one it replaced, so that no test result
// depends on the machine it runs on.
int64_t SetLoadMemoryCeiling(int64_t bytes);

// Which way MemorySizeText rounds.
enum class TSizeRounding { Nearest, Up, Down };

// "12.5 MB", "3 GB": a size for a message, in decimal units.
std::string MemorySizeText(int64_t bytes, TSizeRounding rounding = TSizeRounding::Nearest);

// What a refusal says a load or save needs and what the machine gives it,
// each to the nearest figure, unless the two would then read alike for a
// need above the ceiling: those round the need up and the ceiling down.
struct TNeedTexts {
    std::string need;
    std::string ceiling;
};
TNeedTexts MemoryNeedTexts(int64_t need, int64_t ceiling);

// Sets the ceiling while it lives, and puts the previous one back.
class TLoadCeilingScope {
public:
    explicit TLoadCeilingScope(int64_t bytes) : previous_(SetLoadMemoryCeiling(bytes)) {}
    ~TLoadCeilingScope() { SetLoadMemoryCeiling(previous_); }
    TLoadCeilingScope(const TLoadCeilingScope&) = delete;
    TLoadCeilingScope& operator=(const TLoadCeilingScope&) = delete;

private:
    int64_t previous_;
};
