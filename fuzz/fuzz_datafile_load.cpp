// Feeds arbitrary bytes to the data-file loader as a binary container. A
// loaded file must survive what the viewer does with it, write back to a
// container that loads, settle after one round to write the very same bytes,
// and read back from the XML form whenever the XML writer accepts its set.
#include "fuzz_datafile_load_common.h"

using namespace qvfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchPath("input.dat");
    TDataFile file;
    if (LoadInput(file, path, data, size)) {
        // The first write may normalise what the input held (a text cut at
        // a NUL byte, an empty format that reads back as the default); from
        // then on writing and loading change nothing.
        const std::string first = ScratchPath("first.dat");
        const std::string second = ScratchPath("second.dat");
        const std::string third = ScratchPath("third.dat");
        Check(WriteDataFile(first.c_str(), file.GetParameters(), file.GetDataArray(DST_WholeArray)),
              "write");
        TDataFile again;
        Check(again.Load(first.c_str(), true) == 0, "written file loads");
        Check(WriteDataFile(second.c_str(), again.GetParameters(),
                            again.GetDataArray(DST_WholeArray)),
              "write again");
        TDataFile thrice;
        Check(thrice.Load(second.c_str(), true) == 0, "rewritten file loads");
        Check(WriteDataFile(third.c_str(), thrice.GetParameters(),
                            thrice.GetDataArray(DST_WholeArray)),
              "write a third time");
        Check(ReadBytes(second) == ReadBytes(third), "same bytes");
        CheckXmlRoundTrip(file.GetParameters());
        std::remove(first.c_str());
        std::remove(second.c_str());
        std::remove(third.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
