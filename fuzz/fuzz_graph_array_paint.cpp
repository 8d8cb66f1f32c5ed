// A binary array record from arbitrary bytes, plotted and painted as every
// graph type that has a painter, with the mouse readout over the result.
#include "BasePack/XYZArray/File_stream.h"
#include "GraphFuzzSupport.h"

#include <cstdint>
#include <cstdio>
#include <vector>

using _QRB::_FILE_STREAM;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GraphFuzz::Headless();
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (file == nullptr) {
        return 0;
    }
    _FILE_STREAM stream;
    stream.attach(file, _FILE_STREAM::READ);
    TXYZArray array;
    if (!array.read(stream)) {
        return 0;
    }
    TGraph g;
    g.Plot(array);
    for (TGraphType t :
         {GT_Cartesian, GT_Polar, GT_Cartesian3D, GT_Spherical, GT_Temperature, GT_Radar}) {
        g.SetGraphType(t);
        GraphFuzz::PaintSmall(g);
        g.Zoom(3, -2, false);
        g.Rotate3D(4, 1);
    }
    return 0;
}
