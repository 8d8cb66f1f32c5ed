// The open-addressed table behind cells by position and formulas by the
// position they read, checked against a node map driven by the same inserts,
// overwrites and erases. The hashes of the cases make runs of occupied slots
// that wrap around the table's end, keys that all share one home, and a
// column of neighbouring rows searched beside a column that holds nothing:
// the places where an erase that shifts the run back can lose or strand a key.
// A table whose empty key is all zero bytes takes its slots zeroed from the
// allocator instead of writing them: it is driven by the same cases, with
// the zero key among the stored ones, and grown past the size that is
// advised to take huge pages.

#include <gtest/gtest.h>

#include "BasePack/ZuroRova/ZuroRovaFlatMap.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using THashFunction = uint64_t (*)(uint64_t);

// The table takes its hash as a type; the case's function is set per case.
THashFunction currentHash = nullptr;
struct TCaseHash {
    std::size_t operator()(uint64_t key) const { return currentHash(key); }
};
using TMap = TZuroRovaFlatMap<uint64_t, int, TCaseHash>;

constexpr uint64_t kEmpty = ~uint64_t(0);

uint64_t Position(int32_t col, int32_t row) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32) | static_cast<uint32_t>(row);
}

struct MapCase {
    std::string name;
    THashFunction hash;
    std::vector<uint64_t> keys; // the keys the operations draw from
    uint64_t empty = kEmpty;    // the key that marks free slots
};

void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<uint64_t> Range(uint64_t from, uint64_t count) {
    std::vector<uint64_t> keys;
    for (uint64_t k = from; k < from + count; ++k) {
        keys.push_back(k);
    }
    return keys;
}

std::vector<MapCase> Cases() {
    std::vector<uint64_t> column;
    for (int32_t row = 0; row < 300; ++row) {
        column.push_back(Position(0, row));
        column.push_back(Position(1, row)); // mostly absent: drawn as often
    }
    std::vector<uint64_t> withEmpty = Range(0, 40);
    withEmpty.push_back(kEmpty);
    const THashFunction mixed = [](uint64_t k) -> uint64_t { return k * 0xBF58476D1CE4E5B9ull; };
    return {
        {"all_keys_share_one_home", [](uint64_t) -> uint64_t { return 7; }, Range(100, 40)},
        {"two_homes_at_the_table_end",
         [](uint64_t k) -> uint64_t { return (k & 1) ? ~uint64_t(0) : ~uint64_t(0) - 8; },
         Range(0, 60)},
        {"neighbouring_rows_of_two_columns", [](uint64_t k) -> uint64_t { return k; }, column},
        {"the_empty_key_stored_among_others", [](uint64_t k) -> uint64_t { return k % 5; },
         withEmpty},
        {"mixed_hash_many_keys", mixed, Range(1, 3000)},
        {"zeroed_slots_the_zero_key_stored", [](uint64_t k) -> uint64_t { return k % 5; },
         Range(0, 40), 0},
        {"zeroed_slots_wrapping_at_the_table_end",
         [](uint64_t k) -> uint64_t { return (k & 1) ? ~uint64_t(0) : ~uint64_t(0) - 8; },
         Range(0, 60), 0},
    };
}

class FlatMapTest : public testing::TestWithParam<MapCase> {};

TEST_P(FlatMapTest, AgreesWithANodeMapThroughInsertsOverwritesAndErases) {
    const MapCase& c = GetParam();
    currentHash = c.hash;
    TMap map(c.empty);
    std::unordered_map<uint64_t, int> expected;
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, c.keys.size() - 1);
    const int steps = static_cast<int>(c.keys.size()) * 20;
    for (int step = 0; step < steps; ++step) {
        const uint64_t key = c.keys[pick(random)];
        switch (random() % 4) {
        case 0:
        case 1: { // keeps what is there, as an insert of a node does
            const auto [value, inserted] = map.Insert(key, step);
            const auto [it, expectedInserted] = expected.emplace(key, step);
            ASSERT_EQ(inserted, expectedInserted) << "insert at step " << step;
            ASSERT_EQ(*value, it->second) << "insert at step " << step;
            break;
        }
        case 2:
            map[key] = -step;
            expected[key] = -step;
            break;
        default:
            ASSERT_EQ(map.Erase(key), expected.erase(key) == 1) << "erase at step " << step;
            break;
        }
        if (step % 97 == 0 || step == steps - 1) {
            ASSERT_EQ(map.Size(), expected.size()) << "step " << step;
            for (const uint64_t k : c.keys) {
                const int* found = map.Find(k);
                const auto it = expected.find(k);
                ASSERT_EQ(found != nullptr, it != expected.end())
                    << "key " << k << " step " << step;
                if (found) {
                    ASSERT_EQ(*found, it->second) << "key " << k << " step " << step;
                }
            }
        }
    }
    // Emptied key by key, the table finds nothing and has let its slots go
    // once it had grown, then fills again.
    const bool grown = map.Capacity() > (std::size_t(2) << kZuroRovaFlatMapGroupBits);
    for (const uint64_t k : c.keys) {
        map.Erase(k);
    }
    EXPECT_EQ(map.Size(), 0u);
    if (grown) {
        EXPECT_EQ(map.Capacity(), 0u);
    }
    for (const uint64_t k : c.keys) {
        EXPECT_EQ(map.Find(k), nullptr) << k;
    }
    for (const uint64_t k : c.keys) {
        map[k] = static_cast<int>(k & 0xFFFF);
    }
    for (const uint64_t k : c.keys) {
        ASSERT_NE(map.Find(k), nullptr) << k;
        EXPECT_EQ(*map.Find(k), static_cast<int>(k & 0xFFFF));
    }
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Capacity(), 0u);
    EXPECT_EQ(map.Find(c.keys.front()), nullptr);
    map[c.keys.back()] = 5;
    ASSERT_NE(map.Find(c.keys.back()), nullptr);
    EXPECT_EQ(*map.Find(c.keys.back()), 5);
}

// A key of two words: with a value of one, a slot of 24 bytes, so that a
// table of a power of two of slots may end inside a huge page.
struct TWideKey {
    uint64_t a = 0;
    uint64_t b = 0;
    friend bool operator==(const TWideKey& x, const TWideKey& y) {
        return x.a == y.a && x.b == y.b;
    }
};
struct TWideHash {
    std::size_t operator()(const TWideKey& k) const {
        return (k.a * 0x9E3779B97F4A7C15ull) ^ (k.b * 0xBF58476D1CE4E5B9ull);
    }
};

// Zeroed slots grown through every size to megabytes (a mapping of their
// own, its end inside a huge page): each grow moves every key, an erase
// shifts runs in memory no insert wrote before, and the table emptied lets
// its mapping go and takes a new one.
TEST(FlatMapZeroedTest, ALargeTableFromZeroedSlotsKeepsEveryKey) {
    TZuroRovaFlatMap<TWideKey, uint64_t, TWideHash> map(TWideKey{});
    constexpr uint64_t kKeys = 90000;
    auto key = [](uint64_t k) { return TWideKey{k, k * 3}; };
    for (uint64_t k = 0; k < kKeys; ++k) {
        map[key(k)] = k + 1;
    }
    ASSERT_EQ(map.Size(), kKeys);
    EXPECT_NE(map.Capacity() * (sizeof(TWideKey) + sizeof(uint64_t)) % (std::size_t(2) << 20), 0u)
        << "the slots end inside a huge page";
    for (uint64_t k = 0; k < kKeys; k += 2) {
        ASSERT_TRUE(map.Erase(key(k))) << k;
    }
    for (uint64_t k = 0; k < kKeys; ++k) {
        const uint64_t* found = map.Find(key(k));
        ASSERT_EQ(found != nullptr, k % 2 == 1) << k;
        if (found) {
            ASSERT_EQ(*found, k + 1);
        }
        ASSERT_EQ(map.Find(TWideKey{k, k * 3 + 1}), nullptr) << k;
    }
    for (uint64_t k = 1; k < kKeys; k += 2) {
        ASSERT_TRUE(map.Erase(key(k))) << k;
    }
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Capacity(), 0u);
    map.Reserve(kKeys);
    const std::size_t reserved = map.Capacity();
    for (uint64_t k = 0; k < kKeys; ++k) {
        map.Insert(key(k), k + 7);
    }
    EXPECT_EQ(map.Capacity(), reserved) << "a reserved table does not grow";
    for (uint64_t k = 0; k < kKeys; ++k) {
        ASSERT_NE(map.Find(key(k)), nullptr) << k;
        ASSERT_EQ(*map.Find(key(k)), k + 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Hashes, FlatMapTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<MapCase>& info) {
                             return info.param.name;
                         });

} // namespace
