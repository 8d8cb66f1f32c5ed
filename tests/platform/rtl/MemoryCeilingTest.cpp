#include "platform/rtl/MemoryCeiling.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int64_t MiB = int64_t(1) << 20;

TEST(MemoryCeiling, DrawnFromTheMachineUnlessATestSetsIt) {
    const int64_t machine = LoadMemoryCeiling();
    // At least the floor, and never more than the machine has.
    EXPECT_GE(machine, 64 * MiB);
    const int64_t physical = int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    EXPECT_LE(machine, std::max(physical, 64 * MiB));
    {
        TLoadCeilingScope scope(5 * MiB);
        EXPECT_EQ(LoadMemoryCeiling(), 5 * MiB);
        {
            TLoadCeilingScope inner(7 * MiB);
            EXPECT_EQ(LoadMemoryCeiling(), 7 * MiB);
        }
        EXPECT_EQ(LoadMemoryCeiling(), 5 * MiB);
    }
    EXPECT_GE(LoadMemoryCeiling(), 64 * MiB);
    EXPECT_EQ(SetLoadMemoryCeiling(0), 0);
}

// A process whose address space is limited gets a ceiling within the limit,
// so that a load refuses with a message rather than failing to allocate.
TEST(MemoryCeiling, AProcessLimitLowersIt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The sanitizers map terabytes of shadow: measure the limit from what
        // is mapped now.
        const int64_t before = LoadMemoryCeiling();
        FILE* f = std::fopen("/proc/self/statm", "re");
        long long pages = 0;
        if (!f || std::fscanf(f, "%lld", &pages) != 1)
            _exit(3);
        std::fclose(f);
        const int64_t mapped = int64_t(pages) * sysconf(_SC_PAGESIZE);
        const rlimit limit{rlim_t(mapped + 600 * MiB), rlim_t(mapped + 600 * MiB)};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(4);
        const int64_t after = LoadMemoryCeiling();
        _exit(after <= 300 * MiB && after >= 64 * MiB && (before > 300 * MiB || after <= before)
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MemoryCeiling, SizesReadForAMessage) {
    struct Row {
        const char* name;
        int64_t bytes;
        const char* text;
    };
    const Row rows[] = {
        {"bytes", 512, "512 bytes"},           {"whole kilobytes", 12000, "12 kB"},
        {"a tenth", 12500000, "12.5 MB"},      {"hundreds round", 264000000, "264 MB"},
        {"gigabytes", 3200000000LL, "3.2 GB"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MemorySizeText(row.bytes), row.text) << row.name;
}

// A refusal never says a load needs "33.6 MB, more than the 33.6 MB" it may
// have: sizes that would read alike round apart, others to the nearest.
TEST(MemoryCeiling, ANeedReadsAboveTheCeilingItPasses) {
    struct Row {
        const char* name;
        int64_t need, ceiling;
        const char* needText;
        const char* ceilingText;
    };
    const Row rows[] = {
        {"apart: the nearest figures", 12500000, 8400000, "12.5 MB", "8.4 MB"},
        {"a tenth apart: the nearest figures", 33660000, 33560000, "33.7 MB", "33.6 MB"},
        {"alike to a tenth: need up, ceiling down", 33640000, 33560000, "33.7 MB", "33.5 MB"},
        {"alike in whole megabytes", 268600000, 268400000, "269 MB", "268 MB"},
        {"a byte apart", 16777217, 16777216, "16.8 MB", "16.7 MB"},
        {"a need within the ceiling keeps the nearest", 16777216, 16777216, "16.8 MB", "16.8 MB"},
    };
    for (const Row& row : rows) {
        const TNeedTexts texts = MemoryNeedTexts(row.need, row.ceiling);
        EXPECT_EQ(texts.need, row.needText) << row.name;
        EXPECT_EQ(texts.ceiling, row.ceilingText) << row.name;
    }
}

} // namespace
