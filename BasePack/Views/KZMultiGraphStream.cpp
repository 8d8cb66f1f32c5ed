// The multi-graph's settings stream: the layout, the splitters' shares and
// every graph's settings. Reading takes the whole stream first and changes
// the multi-graph only once all of it was read.

#include "BasePack/Views/KZMultiGraph.h"

#include "BasePack/Graph/GraphSettings.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

void PutInt32(uint8_t* at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) {
        at[b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

int32_t GetInt32(const uint8_t* at) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
        v |= static_cast<uint32_t>(at[b]) << (8 * b);
    }
    return static_cast<int32_t>(v);
}

// A size or count that the rest of the stream cannot hold is refused
// before anything is read past it.
void CheckFits(TReader* reader, int64_t value, const char* what) {
    if (value < 0) {
        throw TKZExceptions("Multi-graph settings: negative %s (%lld).", what,
                            static_cast<long long>(value));
    }
    const int64_t left = reader->BytesLeft();
    if (value > left) {
        throw TKZExceptions("Multi-graph settings: %s %lld exceeds the %lld bytes left.", what,
                            static_cast<long long>(value), static_cast<long long>(left));
    }
}

// Reads the first `room` bytes of a block of `size` bytes into `into`
// (zero-filled when the block is shorter) and passes over the rest.
void ReadBlock(TReader* reader, int size, uint8_t* into, int room) {
    std::memset(into, 0, static_cast<size_t>(room));
    const int taken = std::min(size, room);
    reader->Read(into, taken);
    reader->SkipBytes(size - taken);
}

} // namespace

void TKZMultiGraph::WriteSettings(TWriter* writer) {
    writer->WriteInteger(SettingsVersion);
    writer->WriteInteger(8);
    uint8_t header[8];
    PutInt32(header, GetActiveGraphIndex());
    PutInt32(header + 4, static_cast<int32_t>(GetMultiGraphType()));
    writer->Write(header, sizeof header);
    int count = 0;
    while (count < MaxGraphs - 1 && FSplitters[count] != nullptr) {
        ++count;
    }
    writer->WriteInteger(count);
    writer->WriteInteger(4);
    for (int k = 0; k < count; ++k) {
        const float proportion = FSplitters[k]->GetProportion();
        uint32_t bits = 0;
        std::memcpy(&bits, &proportion, sizeof bits);
        uint8_t bytes[4];
        PutInt32(bytes, static_cast<int32_t>(bits));
        writer->Write(bytes, sizeof bytes);
    }
    writer->WriteInteger(FGraphCount);
    for (int i = 0; i < FGraphCount; ++i) {
        FGraphs[i]->WriteSettings(writer);
    }
}

std::optional<TKZMultiGraphView> TKZMultiGraph::ReadStored(TReader* reader, int kept) const {
    TKZMultiGraphView stored;
    const int version = reader->ReadInteger();
    if (version > SettingsVersion) {
        // A newer program's stream: nothing of it is taken.
        return std::nullopt;
    }

    const int headerSize = reader->ReadInteger();
    CheckFits(reader, headerSize, "header size");
    uint8_t header[8];
    ReadBlock(reader, headerSize, header, sizeof header);
    stored.ActiveIndex = GetInt32(header);
    stored.Layout = header[4];

    if (version >= 2) {
        const int count = reader->ReadInteger();
        CheckFits(reader, count, "proportion count");
        const int elementSize = reader->ReadInteger();
        if (elementSize < 0) {
            throw TKZExceptions("Multi-graph settings: negative proportion size (%d).",
                                elementSize);
        }
        CheckFits(reader, int64_t{count} * elementSize, "proportion block");
        for (int k = 0; k < count; ++k) {
            uint8_t bytes[4];
            ReadBlock(reader, elementSize, bytes, sizeof bytes);
            const auto bits = static_cast<uint32_t>(GetInt32(bytes));
            float proportion = 0;
            std::memcpy(&proportion, &bits, sizeof proportion);
            if (k < MaxGraphs - 1) {
                stored.Proportions.push_back(proportion);
            }
        }
    }

    const int graphs = reader->ReadInteger();
    CheckFits(reader, graphs, "graph count");
    // Each block goes into a copy of its graph's engine, or a new graph's;
    // blocks beyond those kept are read into a scratch engine and dropped.
    kept = std::min(graphs, kept);
    stored.Graphs.reserve(static_cast<size_t>(kept));
    for (int j = 0; j < graphs; ++j) {
        if (j < kept) {
            stored.Graphs.push_back(j < FGraphCount ? FGraphs[j]->GetGraph() : NewEngine());
            stored.Graphs.back().ReadSettings(reader, false);
        } else {
            TGraph scratch;
            scratch.ReadSettings(reader, false);
        }
    }
    return stored;
}

void TKZMultiGraph::ApplyLayout(const TKZMultiGraphView& stored) {
    if (!DefaultGraphSettings.Loaded || DefaultGraphSettings.FileSettingsOverPreferences) {
        SetMultiGraphType(static_cast<TMultiGraphType>(stored.Layout));
    }
    SetActiveGraphIndex(stored.ActiveIndex);
    for (size_t k = 0; k < stored.Proportions.size() && FSplitters[k] != nullptr; ++k) {
        const float proportion = stored.Proportions[k];
        // A share that is no share leaves that splitter as it is.
        if (std::isfinite(proportion) && proportion >= 0.0f && proportion <= 1.0f) {
            FSplitters[k]->SetProportion(proportion);
        }
    }
    for (int j = 0; j < FGraphCount && j < static_cast<int>(stored.Graphs.size()); ++j) {
        if (TTabSheet* sheet = Sheet(j)) {
            sheet->SetCaption(FGraphs[j]->GetTitle());
        }
    }
}

void TKZMultiGraph::ReadSettings(TReader* reader) {
    const std::optional<TKZMultiGraphView> stored = ReadStored(reader, FGraphCount);
    if (!stored) {
        return;
    }
    // Everything was read: apply it in the stream's order.
    for (size_t j = 0; j < stored->Graphs.size(); ++j) {
        FGraphs[j]->TakeSettings(stored->Graphs[j]);
    }
    ApplyLayout(*stored);
}

std::optional<TKZMultiGraphView> TKZMultiGraph::ParseSettings(TStream* stream) const {
    stream->SetPosition(0);
    // Read into copies: a stream that fails fails here, before any view has
    // changed.
    TReader reader(stream, 4096);
    return ReadStored(&reader, MaxGraphs);
}

void TKZMultiGraph::Plot(const TXYZArray& array, const TKZMultiGraphView* view,
                         const TGraphAhead* ahead) {
    if (view == nullptr) {
        PlotArray(array, ahead);
        return;
    }
    // The graphs the array needs, each with its stored settings before its
    // array: one drawing each.
    SetGraphCount(GraphsFor(array));
    for (int j = 0; j < FGraphCount && j < static_cast<int>(view->Graphs.size()); ++j) {
        FGraphs[j]->TakeSettings(view->Graphs[static_cast<size_t>(j)]);
    }
    PlotArray(array, ahead);
    ApplyLayout(*view);
}
