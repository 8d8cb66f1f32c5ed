// The graph's stream readers on arbitrary bytes. The first byte chooses the
// reader in its two low bits: 0 the whole settings stream, 1 the data path
// block, 2 the level order block, 3 the old form of the settings block (raw).
// A graph that has plotted a small 3-D array reads the rest, then paints into
// a small bitmap, and once more as the graph type the first byte's upper bits
// name (polar, temperature, radar, Cartesian or none). A read either applies
// whole or leaves the graph unchanged.
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "GraphFuzzSupport.h"
#include "platform/rtl/Filer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> Settings(const TGraph& g) {
    TMemoryStream stream;
    TWriter writer(&stream);
    g.WriteSettings(&writer);
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphFuzz::Headless();
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0] % 4;
    TGraph g;
    g.Plot(GraphFuzz::SmallPattern());
    g.SetGraphType(GT_Spherical);

    TMemoryStream stream;
    stream.Write(data + 1, static_cast<int>(size - 1));
    stream.SetPosition(0);
    TReader reader(&stream);
    const std::vector<uint8_t> before = Settings(g);
    try {
        switch (mode) {
        case 0:
            g.ReadSettings(&reader, (size & 1) != 0);
            break;
        case 1: {
            TDataPath path;
            path.ReadPath(&reader);
            if (path.IsArrayType()) {
                g.SetDataPath(path);
            }
            break;
        }
        case 2: {
            TTranspositionBridge bridge;
            bridge.Read(&reader);
            g.SetTranspose(bridge);
            break;
        }
        default:
            g.SetGraphSettings(OldGraphSettingsFromBytes(data + 1, size - 1));
            break;
        }
    } catch (TKZExceptions&) {
        if (mode == 0 && Settings(g) != before) {
            std::fprintf(stderr, "broken: a failed read changed the graph\n");
            std::abort();
        }
    } catch (Exception&) {
        if (mode == 0 && Settings(g) != before) {
            std::fprintf(stderr, "broken: a failed read changed the graph\n");
            std::abort();
        }
    }
    // The painter the read left chosen, then the one the first byte's upper
    // bits name (none for 4): painting all five for every input cost more
    // than anything the input itself chose.
    GraphFuzz::PaintSmall(g);
    static constexpr TGraphType kPainters[] = {GT_Polar, GT_Temperature, GT_Radar, GT_Cartesian};
    const unsigned painter = (data[0] >> 2) % 5;
    if (painter < std::size(kPainters)) {
        g.SetGraphType(kPainters[painter]);
        GraphFuzz::PaintSmall(g);
    }
    return 0;
}
