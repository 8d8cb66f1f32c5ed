// Feeds arbitrary bytes to the data-file loader as an XML (".PRMX") file. A
// loaded file must survive what the viewer does with it, and its set must
// read back unchanged from the XML writer's file whenever the writer accepts
// it, and from the binary writer's container in any case.
#include "fuzz_datafile_load_common.h"

using namespace qvfuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchPath("input.prmx");
    TDataFile file;
    if (LoadInput(file, path, data, size)) {
        CheckXmlRoundTrip(file.GetParameters());
        const std::string binary = ScratchPath("binary.dat");
        Check(
            WriteDataFile(binary.c_str(), file.GetParameters(), file.GetDataArray(DST_WholeArray)),
            "write");
        TDataFile again;
        Check(again.Load(binary.c_str(), true) == 0, "written file loads");
        Check(StoredForm(again.GetParameters()) == StoredForm(file.GetParameters()), "same set");
        std::remove(binary.c_str());
    }
    std::remove(path.c_str());
    return 0;
}
