// Reading a spherical measurement from its XML form: the bytes parsed into a
// document by our XML parser and the "XYZ" element read with
// TXYZArray::LoadXML, against the same bytes parsed by expat with handlers
// that only count what they are given. The array (2 x 181 x 361 complex
// values) is written by TXYZArray::SaveXML, about 17 MB of UTF-8; the bytes
// stay in memory, so neither side reads a file. The ratio of the two is
// printed at the end, the median of rounds that run both sides in turn.
//
// A second document carries a document type: an internal subset of 200
// entity declarations and a body of 10,000 references to them, parsed by both
// (expat expands internal entities too).
//
// expat is the yardstick of this benchmark only; the product never links it.
//
// As in the binary reader's benchmark, every allocation stays in the heap and
// nothing freed goes back to the kernel, so that both sides work on memory
// that is already mapped and the ratio does not measure page faults.

#include "BasePack/XYZArray/XYZArray.h"
#include "platform/rtl/Classes.h"
#include "xml/RiVEVParser.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <climits>
#include <complex>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvbench::RatioReporter;
using qvbench::SphericalTree;

// The tree as the data files hold a dataset: an "XYZ" element in a "DATA"
// element, in UTF-8.
std::string XmlBytes(const TXYZArray& tree) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    document.AssignParser(&parser);
    document.SetEncoding(u"UTF-8");
    TRiVEVElement* root = document.SetDocumentElement(document.CreateElement(u"DATA"));
    tree.SaveXML(&document, root);
    TStringStream out;
    document.Write(&out);
    return out.DataString().std_str();
}

// The bytes as a read-only stream, so that neither side copies its input.
class TBytesStream : public TStream {
public:
    explicit TBytesStream(const std::string& bytes) : bytes_(bytes) {}
    int Read(void* buffer, int count) override {
        const std::size_t n = std::min<std::size_t>(count < 0 ? 0 : static_cast<std::size_t>(count),
                                                    bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int>(n);
    }
    int Write(const void*, int) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        int64_t base = 0;
        if (origin == soCurrent)
            base = static_cast<int64_t>(position_);
        else if (origin == soEnd)
            base = static_cast<int64_t>(bytes_.size());
        const int64_t target =
            std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(bytes_.size()));
        position_ = static_cast<std::size_t>(target);
        return target;
    }
    int64_t GetSize() override { return static_cast<int64_t>(bytes_.size()); }

private:
    const std::string& bytes_;
    std::size_t position_ = 0;
};

// Rounds of the sphere's alternated measurement and timed runs of each side
// in a round.
constexpr int kSphereRounds = 5;
constexpr int kSphereRuns = 2;

bool ParseAndLoadOnce(const std::string& bytes) {
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    TBytesStream stream(bytes);
    parser.Parse(&stream, document);
    TXYZArray array;
    TRiVEVElement* root = document.GetDocumentElement();
    const bool ok = root && array.LoadXML(root->GetFirstChild()) && array.TotalSize() != 0;
    benchmark::DoNotOptimize(array);
    return ok;
}

void ParseAndLoad(benchmark::State& state, const std::string* bytes, const TXYZArray* expected) {
    for (auto _ : state) {
        if (!ParseAndLoadOnce(*bytes)) {
            state.SkipWithError("load failed");
            break;
        }
    }
    TRiVEVParser parser(nullptr);
    TRiVEVDocument document;
    TBytesStream stream(*bytes);
    parser.Parse(&stream, document);
    TXYZArray array;
    array.LoadXML(document.GetDocumentElement()->GetFirstChild());
    if (!(array == *expected))
        state.SkipWithError("the tree read differs from the one written");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes->size()));
}

struct TExpatCounts {
    long elements = 0;
    long characters = 0;
};

void XMLCALL StartElement(void* data, const XML_Char*, const XML_Char**) {
    ++static_cast<TExpatCounts*>(data)->elements;
}
void XMLCALL EndElement(void*, const XML_Char*) {}
void XMLCALL CharacterData(void* data, const XML_Char*, int length) {
    static_cast<TExpatCounts*>(data)->characters += length;
}

bool ExpatParseOnce(const std::string& bytes) {
    TExpatCounts counts;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &counts);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, CharacterData);
    const bool ok =
        XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    benchmark::DoNotOptimize(counts);
    return ok && counts.elements != 0;
}

void ExpatParse(benchmark::State& state, const std::string* bytes) {
    for (auto _ : state) {
        if (!ExpatParseOnce(*bytes)) {
            state.SkipWithError("expat failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes->size()));
}

// 200 entity declarations and 10,000 references, spread over 1,000 elements.
std::string DtdBytes() {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE r [\n";
    for (int i = 0; i < 200; ++i)
        out += "  <!ENTITY unit" + std::to_string(i) + " \"value of unit " + std::to_string(i) +
               "\">\n";
    out += "]>\n<r>\n";
    for (int e = 0; e < 1000; ++e) {
        out += "  <v n=\"" + std::to_string(e) + "\">";
        for (int k = 0; k < 10; ++k)
            out += "&unit" + std::to_string((e * 10 + k) * 7 % 200) + "; ";
        out += "</v>\n";
    }
    out += "</r>\n";
    return out;
}

// One element with 300,000 attributes: each name is checked against those
// before it, which must take constant time on average.
std::string ManyAttributesBytes() {
    std::string out = "<r";
    for (int i = 0; i < 300000; ++i)
        out += " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\"";
    out += "/>";
    return out;
}

// The memory the tree of a document of many empty elements takes, as a
// multiple of the document's size: heap in use after the parse less heap in
// use before it (the freed memory stays mapped, so the resident size would
// not tell). Measured once, not timed.
void ReportTreeMemory(long maxMegabytes) {
    const long elements = 5000000;
    std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><DATA>";
    bytes.reserve(static_cast<std::size_t>(elements) * 8 + 64);
    for (long i = 0; i < elements; ++i)
        bytes += "<Value/>";
    bytes += "</DATA>";
    // About 150 bytes per element today; skipped where the machine is small.
    if (elements * 160 / 1048576 > maxMegabytes) {
        std::printf("XML tree memory: skipped (needs more than --qv_max_mb=%ld)\n", maxMegabytes);
        return;
    }
    // Nodes freed by the runs before stay with the thread for new nodes;
    // given back first, the heap's count measures the tree alone.
    TRiVEVNode::ReleaseCachedNodes();
    const std::size_t before = mallinfo2().uordblks;
    std::size_t after = 0;
    {
        TRiVEVParser parser(nullptr);
        TRiVEVDocument document;
        TBytesStream stream(bytes);
        parser.Parse(&stream, document);
        after = mallinfo2().uordblks;
    }
    const double tree = static_cast<double>(after - before);
    std::printf("XML tree memory: %ld empty elements, %.1f MB document, tree %.1f MB = %.1f times "
                "the document (target <= 16)\n",
                elements, static_cast<double>(bytes.size()) / 1048576.0, tree / 1048576.0,
                tree / static_cast<double>(bytes.size()));
}

void ParseOnly(benchmark::State& state, const std::string* bytes) {
    for (auto _ : state) {
        TRiVEVParser parser(nullptr);
        TRiVEVDocument document;
        TBytesStream stream(*bytes);
        parser.Parse(&stream, document);
        TRiVEVElement* root = document.GetDocumentElement();
        if (!root || !root->GetFirstNode()) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bytes->size()));
}

} // namespace

int main(int argc, char** argv) {
    const long maxMegabytes = qvbench::MaxMegabytes(argc, argv);
    if (!qvbench::StartBenchmarks(argc, argv))
        return 1;

    const TXYZArray sphere = SphericalTree();
    const std::string bytes = XmlBytes(sphere);
    benchmark::RegisterBenchmark("XML_parse_LoadXML/sphere", ParseAndLoad, &bytes, &sphere)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("expat_parse/sphere", ExpatParse, &bytes)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const std::string dtd = DtdBytes();
    benchmark::RegisterBenchmark("XML_parse/dtd_entities", ParseOnly, &dtd)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("expat_parse/dtd_entities", ExpatParse, &dtd)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const std::string attributes = ManyAttributesBytes();
    benchmark::RegisterBenchmark("XML_parse/300000_attributes", ParseOnly, &attributes)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("expat_parse/300000_attributes", ExpatParse, &attributes)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The library runs each side once or twice, one after the other: on a
    // busy machine the two see different loads. The target is judged on
    // rounds of both sides in turn.
    const qvbench::TAlternatedRatio sphereRatio =
        qvbench::AlternatedRatio([&] { return ParseAndLoadOnce(bytes); },
                                 [&] { return ExpatParseOnce(bytes); }, kSphereRounds, kSphereRuns);
    if (sphereRatio.ratio > 0)
        std::printf("XML load ratio sphere (%.1f MB): parse + LoadXML / expat parse = %.2f "
                    "(target <= 3: %s; %.1f ms against %.1f ms, medians of %d alternated "
                    "rounds, rounds %.2f to %.2f)\n",
                    static_cast<double>(bytes.size()) / 1048576.0, sphereRatio.ratio,
                    sphereRatio.ratio <= 3 ? "met" : "NOT met", sphereRatio.oursMs,
                    sphereRatio.baseMs, kSphereRounds, sphereRatio.low, sphereRatio.high);
    const double oursDtd = reporter.Time("XML_parse/dtd_entities/real_time");
    const double expatDtd = reporter.Time("expat_parse/dtd_entities/real_time");
    if (oursDtd > 0 && expatDtd > 0)
        std::printf("XML load ratio dtd_entities (200 declarations, 10000 references): parse / "
                    "expat parse = %.2f (target <= 5: %s)\n",
                    oursDtd / expatDtd, oursDtd / expatDtd <= 5 ? "met" : "NOT met");
    const double oursAttributes = reporter.Time("XML_parse/300000_attributes/real_time");
    const double expatAttributes = reporter.Time("expat_parse/300000_attributes/real_time");
    if (oursAttributes > 0 && expatAttributes > 0)
        std::printf("XML load ratio 300000_attributes (%.1f MB): parse / expat parse = %.2f\n",
                    static_cast<double>(attributes.size()) / 1048576.0,
                    oursAttributes / expatAttributes);
    ReportTreeMemory(maxMegabytes);
    benchmark::Shutdown();
    return 0;
}
