#pragma once
// What the array readers' fuzz targets share: the container's size rule over
// a whole tree and the array's binary image, which holds every description
// field and every value bit for bit.

#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "FuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qvfuzz {

// Every present axis as long as the others at the node (a tree walker's
// callback: the second argument is not used).
inline bool KeepsSizeRule(const TXYZArray& node, void* = nullptr) {
    const unsigned int n = node.size();
    Check(!node.HasXAxis() || node.X.size() == n, "X length");
    Check(!node.HasYAxis() || node.Y.size() == n, "Y length");
    Check(!node.HasZAxis() || node.Z.size() == n, "Z length");
    Check(!node.HasCAxis() || node.C.size() == n, "C length");
    return true;
}

// The size rule at every node, none deeper than a reader goes.
inline void CheckTree(const TXYZArray& node, unsigned int depth) {
    Check(depth <= TXYZArray::MaxReadDepth, "depth");
    KeepsSizeRule(node);
    if (!node.HasZAxis())
        return;
    for (unsigned int i = 0; i < node.size(); ++i)
        CheckTree(node.Z[i], depth + 1);
}

inline std::vector<uint8_t> BinaryImage(const TXYZArray& array) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* file = open_memstream(&buffer, &length);
    Check(file != nullptr, "memory stream");
    {
        _QRB::_FILE_STREAM stream;
        stream.attach(file, _QRB::_FILE_STREAM::WRITE);
        Check(array.write(stream), "binary write");
    }
    std::vector<uint8_t> bytes(buffer, buffer + length);
    std::free(buffer);
    return bytes;
}

} // namespace qvfuzz
