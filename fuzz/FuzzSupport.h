#pragma once
// What every fuzz target shares: the check of a rule that must hold for any
// input.

#include <cstdio>
#include <cstdlib>

namespace qvfuzz {

// Stops the run with the rule's text when it does not hold, so that the
// fuzzer keeps the input that broke it.
inline void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace qvfuzz
