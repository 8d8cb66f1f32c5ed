// make_multigraph_seeds DIR: writes the seed corpus of
// fuzz_multigraph_settings into DIR (fuzz/corpus/fuzz_multigraph_settings);
// it is the one source of those seeds. The multi-graph is the fuzz target's
// (MultiGraphFuzzSupport.h); each seed is its settings stream:
//   panes_1, panes_2, panes_3   WriteSettings with 1, 2 and 3 graphs in panes
//   tabs_1, tabs_2, tabs_3      the same on tabs
//   version1_2                  a version 1 stream of 2 graphs: the header
//                               and the graph blocks, no proportions
// Exit status 0 when every seed was written, 1 otherwise.
#include "MultiGraphFuzzSupport.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteSeed(const std::string& dir, const char* name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "make_multigraph_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && written;
}

// The stream as version 1 wrote it: version, header size, the header (active
// graph index, layout), the graph count and each graph's block.
std::vector<uint8_t> VersionOne(TKZMultiGraph* multi) {
    TMemoryStream stream;
    {
        TWriter writer(&stream);
        writer.WriteInteger(1);
        writer.WriteInteger(8);
        const int32_t header[2] = {multi->GetActiveGraphIndex(),
                                   static_cast<int32_t>(multi->GetMultiGraphType())};
        writer.Write(header, sizeof header);
        writer.WriteInteger(multi->GetGraphCount());
        for (int i = 0; i < multi->GetGraphCount(); ++i) {
            multi->GetGraph(i)->WriteSettings(&writer);
        }
    }
    return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.GetSize());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_multigraph_seeds DIR\n");
        return 1;
    }
    const std::string dir = argv[1];
    bool ok = true;
    for (const TMultiGraphType layout : {MGT_Panes, MGT_Tabs}) {
        for (int count = 1; count <= 3; ++count) {
            MultiGraphFuzz::Host host;
            host.Multi()->SetGraphCount(count);
            host.Multi()->SetMultiGraphType(layout);
            host.Paint();
            const std::string name =
                std::string(layout == MGT_Panes ? "panes_" : "tabs_") + std::to_string(count);
            ok = WriteSeed(dir, name.c_str(), host.Settings()) && ok;
        }
    }
    MultiGraphFuzz::Host host;
    ok = WriteSeed(dir, "version1_2", VersionOne(host.Multi())) && ok;
    return ok ? 0 : 1;
}
