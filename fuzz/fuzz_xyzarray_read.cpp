// Feeds arbitrary bytes to the binary array reader, record after record as a
// data file holds them. Whatever it accepts must keep the container's size
// rule, survive the walkers and the sharing operations, and write back to a
// record that reads again to a tree of the same shape and the same bytes.
#include "ArrayFuzzSupport.h"
#include "BasePack/XYZArray/File_stream.h"
#include "BasePack/XYZArray/XYZArray.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using _QRB::_FILE_STREAM;

namespace {

using qvfuzz::Check;
using qvfuzz::CheckTree;
using qvfuzz::KeepsSizeRule;

bool CountLeaf(const TXYZArray& node, void* data) {
    *static_cast<unsigned long*>(data) += node.size();
    return true;
}

bool Read(std::vector<uint8_t>& bytes, TXYZArray& array) {
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr)
        return false;
    _FILE_STREAM stream;
    stream.attach(file, _FILE_STREAM::READ);
    return array.read(stream);
}

void Exercise(const TXYZArray& array) {
    CheckTree(array, 1);
    unsigned long leafValues = 0;
    RecurseXYZArray(array, CountLeaf, &leafValues);
    for (unsigned int level = 0; level < 4; ++level)
        RecurseXYZArray(array, level, KeepsSizeRule, nullptr);

    // What is written reads back to a tree of the same shape, and from then
    // on the bytes stay the same. (Not from the first write on: a Format
    // that a NUL cuts to nothing is written empty and read back as "%g".)
    std::vector<uint8_t> first = qvfuzz::BinaryImage(array);
    TXYZArray again;
    Check(Read(first, again), "read back");
    Check(again.MatchesDimensionalityOf(array), "same shape");
    std::vector<uint8_t> second = qvfuzz::BinaryImage(again);
    TXYZArray thrice;
    Check(Read(second, thrice), "read back again");
    Check(qvfuzz::BinaryImage(thrice) == second, "same bytes");

    TXYZArray copy = array;
    copy.AutoReduceAll();
    copy.ZUnique();
    copy.SetZLevelXAxisFlag(1, AF_MultiGraph);
    CheckTree(copy, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr)
        return 0;
    _FILE_STREAM stream;
    stream.attach(file, _FILE_STREAM::READ);
    // A data file holds its records one after another.
    for (int record = 0; record < 8; ++record) {
        TXYZArray array;
        if (!array.read(stream))
            break;
        Exercise(array);
    }
    return 0;
}
