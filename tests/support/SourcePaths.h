#pragma once
// Files of the source tree that tests open (the fixtures under tests/data,
// the samples), found at run time from the test program's own place in the
// build tree. The program's target compiles in the path from its folder to
// the source tree's root (qv_test_source_paths in tests/CMakeLists.txt), not
// the root itself: a checkout in another folder then compiles the very same
// units, and the compiler cache serves them.

#include <filesystem>
#include <string>

#ifndef QV_SOURCE_FROM_PROGRAM
#error "the test program's target calls qv_test_source_paths"
#endif

namespace qvtest {

// The source tree's root, with `relative` (from a "/" on) after it.
inline std::string SourcePath(const std::string& relative) {
    static const std::string root = [] {
        std::string path = std::filesystem::weakly_canonical(
                               std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                               QV_SOURCE_FROM_PROGRAM)
                               .string();
        while (path.size() > 1 && path.back() == '/') {
            path.pop_back();
        }
        return path;
    }();
    return root + relative;
}

inline std::string TestData(const std::string& relative) {
    return SourcePath("/tests/data" + relative);
}

inline std::string Samples(const std::string& relative) {
    return SourcePath("/samples" + relative);
}

} // namespace qvtest
