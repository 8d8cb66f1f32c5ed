#pragma once
// What every fuzz target of the grid asks after an input: whether the
// grid's cells, merges and cell selection still hold together.

#include "FuzzSupport.h"

#include "BasePack/ZuroRova/ZuroRova.h"
#include "BasePack/ZuroRova/ZuroRovaConsistency.h"

#include <cstdio>
#include <string>

namespace qvfuzz {

// Stops the run, naming the fault, when the grid does not hold together.
inline void CheckConsistent(const TZuroRova* grid, const char* after) {
    std::string fault;
    if (!ZuroRovaGridConsistent(*grid, fault)) {
        std::fprintf(stderr, "after %s: %s\n", after, fault.c_str());
        Check(false, "the grid holds together");
    }
}

} // namespace qvfuzz
