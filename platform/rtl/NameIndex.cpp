#include "NameIndex.h"

#include <chrono>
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

CaselessHasher::CaselessHasher() : state_(0xcbf29ce484222325ull ^ Seed()) {}

void CaselessHasher::Add(std::string_view part) {
    uint64_t h = state_;
    for (const char c : part) {
        h ^= static_cast<unsigned char>(Lower(c));
        h *= 0x100000001b3ull;
    }
    state_ = h;
}

uint64_t CaselessHasher::Value() const {
    return Mix(state_);
}

uint64_t CaselessHash(std::string_view name) {
    CaselessHasher hasher;
    hasher.Add(name);
    return hasher.Value();
}

uint64_t HashWith(uint64_t hash, uint64_t number) {
    return Mix(hash ^ Mix(number + 0x9e3779b97f4a7c15ull));
}

} // namespace rtlindex
