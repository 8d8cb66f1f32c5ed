// The multi-graph's settings stream on arbitrary bytes. A multi-graph of two
// graphs that plotted a small array reads the input as its stream. A read
// that fails must leave the multi-graph as it was: its settings stream
// written afterwards equals the one written before. Either way the graphs
// paint afterwards. The seeds come from make_multigraph_seeds.
#include "FuzzSupport.h"
#include "MultiGraphFuzzSupport.h"

#include "BasePack/XYZArray/Tkzexceptions.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MultiGraphFuzz::Host host;
    const std::vector<uint8_t> before = host.Settings();
    TMemoryStream stream;
    stream.Write(data, static_cast<int>(size));
    stream.SetPosition(0);
    bool failed = false;
    try {
        TReader reader(&stream);
        host.Multi()->ReadSettings(&reader);
    } catch (TKZExceptions&) {
        failed = true;
    } catch (Exception&) {
        failed = true;
    }
    if (failed) {
        qvfuzz::Check(host.Settings() == before, "a failed read changed the multi-graph");
    }
    host.Paint();
    return 0;
}
