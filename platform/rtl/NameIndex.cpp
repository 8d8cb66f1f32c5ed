#include "NameIndex.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <random>

namespace rtlindex {

namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

uint64_t Mix(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    x ^= x >> 31;
    return x;
}

uint64_t Seed() {
    static const uint64_t seed = [] {
        std::random_device device;
        const uint64_t drawn = (static_cast<uint64_t>(device()) << 32) ^ device();
        return Mix(drawn ^ static_cast<uint64_t>(
                               std::chrono::steady_clock::now().time_since_epoch().count()));
    }();
    return seed;
}

} // namespace

bool CaselessEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kMultiplier = 0x9fb21c651e98df25ull;

// Eight bytes with their ASCII capitals made small, all at once: a byte
// below 0x80 whose low seven bits lie in 'A'..'Z' gains 0x20.
uint64_t LowerWord(uint64_t w) {
    const uint64_t low = w & (0x7f * kOnes);
    const uint64_t atLeastA = low + (0x80 - 'A') * kOnes;
    const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
    const uint64_t capitals = atLeastA & ~pastZ & ~w & (0x80 * kOnes);
    return w | (capitals >> 2);
}

// One word folded into the state: the two halves of a 128-bit product, so
// that every bit of the word reaches every bit of the state.
uint64_t Fold(uint64_t state, uint64_t word) {
    using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(state ^ word) * kMultiplier;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

// A little-endian word of the type's size, wherever it lies in memory.
template <class Word> Word LoadLittle(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof w == 8) {
            w = __builtin_bswap64(w);
        } else {
            w = __builtin_bswap32(w);
        }
    }
    return w;
}

// The last word and the length end the hash.
uint64_t Finish(uint64_t state, uint64_t pending, uint64_t length) {
    return Mix(Fold(state, LowerWord(pending)) ^ length);
}

} // namespace

CaselessHasher::CaselessHasher() : state_(kBasis ^ Seed()) {}

void CaselessHasher::Add(std::string_view part) {
    for (const char c : part) {
        pending_ |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * (length_ % 8));
        ++length_;
        if (length_ % 8 == 0) {
            state_ = Fold(state_, LowerWord(pending_));
            pending_ = 0;
        }
    }
}

uint64_t CaselessHasher::Value() const {
    return Finish(state_, pending_, length_);
}

// As CaselessHasher, whole words loaded at once.
uint64_t CaselessHash(std::string_view name) {
    uint64_t state = kBasis ^ Seed();
    const char* p = name.data();
    std::size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
        state = Fold(state, LowerWord(LoadLittle<uint64_t>(p)));
    }
    // The last bytes, each at the place CaselessHasher puts it: within the
    // name by loads that overlap, rather than byte by byte.
    uint64_t pending = 0;
    if (n > 0 && name.size() >= 8) {
        pending = LoadLittle<uint64_t>(p + n - 8) >> (8 * (8 - n));
    } else if (n >= 4) {
        pending = static_cast<uint64_t>(LoadLittle<uint32_t>(p)) |
                  static_cast<uint64_t>(LoadLittle<uint32_t>(p + n - 4)) << (8 * (n - 4));
    } else if (n > 0) {
        pending = static_cast<uint64_t>(static_cast<unsigned char>(p[0])) |
                  static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << (8 * (n / 2)) |
                  static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << (8 * (n - 1));
    }
    return Finish(state, pending, name.size());
}

uint64_t HashWith(uint64_t hash, uint64_t number) {
    return Mix(hash ^ Mix(number + 0x9e3779b97f4a7c15ull));
}

} // namespace rtlindex
