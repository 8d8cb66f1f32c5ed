#pragma once
// The fixtures' makers under tests/data run as programs (kept apart from
// CommonTest.h, which nearly every test includes).

#include <string>
#include <vector>

namespace qvtest {

// Runs the script file at `path` as python3 runs a program (as __main__,
// sys.argv[0] its path) with the arguments after it, commonly the folder
// or file to write into; answers as RunPython3(script) does: what it
// printed, or its status when it failed without a word.
std::string RunPython3File(const std::string& path, const std::vector<std::string>& args);

} // namespace qvtest
