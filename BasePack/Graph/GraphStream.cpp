// The graph settings stream: a graph's whole view state in the component
// filer's encoding. Reading goes into a copy that replaces the graph only
// when the whole stream, and the plot run that follows it, succeeded.

#include "Graph.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Raise this when the layout grows, and gate the new part in ReadSettingsInto. There the
// transposition is read from version 2 on, user trace names from 3 and the surface settings from
// 4.
constexpr int32_t kVersion = 5;

void Refuse(const char* message) {
    throw TKZExceptions(AnsiString(message));
}

// A stored size: never negative.
int64_t ReadSize(TReader* reader, const char* what) {
    const int32_t n = reader->ReadInteger();
    if (n < 0) {
        Refuse(what);
    }
    return n;
}

// Reads a raw record of stored size n over the start of size bytes at
// target and passes over whatever the record holds beyond them.
void ReadRecord(TReader* reader, int64_t n, uint8_t* target, std::size_t size) {
    // The caller fills target beforehand, because a short record leaves its tail untouched. With
    // size 88, a stored 60 keeps the last 28 bytes, while a stored 100 fills all 88 and skips 12,
    // leaving the reader at the next item.
    const int64_t take = std::min<int64_t>(n, static_cast<int64_t>(size));
    reader->Read(target, static_cast<int>(take));
    if (n > take) {
        reader->SkipBytes(n - take);
    }
}

// Every boolean of a stored record is its byte tested against 0: a stored
// 127 must not reach a bool.
void NormaliseBools(uint8_t* bytes, std::initializer_list<std::size_t> offsets) {
    for (std::size_t o : offsets) {
        bytes[o] = bytes[o] != 0 ? 1 : 0;
    }
}

} // namespace

// Works on the raw bytes, before they are copied into a TGraphSettings, because a bool object
// holding anything but 0 or 1 is undefined behaviour. A new bool in the block has to be added to
// this list.
void NormaliseSettingsBools(uint8_t* block) {
    NormaliseBools(
        block,
        {offsetof(TGraphSettings, AutoLabel) + 0, offsetof(TGraphSettings, AutoLabel) + 1,
         offsetof(TGraphSettings, AutoLabel) + 2, offsetof(TGraphSettings, AutoTitle),
         offsetof(TGraphSettings, AutoScaleToVisible), offsetof(TGraphSettings, RotatePolarZero)});
}

void NormaliseScaleBools(uint8_t* header) {
    NormaliseBools(
        header,
        {offsetof(TGraphAxisScaleHeader, AutoMax), offsetof(TGraphAxisScaleHeader, AutoMin),
         offsetof(TGraphAxisScaleHeader, Log), offsetof(TGraphAxisScaleHeader, AutoLog),
         offsetof(TGraphAxisScaleHeader, AutoStep), offsetof(TGraphAxisScaleHeader, Stepped),
         offsetof(TGraphAxisScaleHeader, FloatingGrid), offsetof(TGraphAxisScaleHeader, LogData)});
}

// Bytes past n come from base and bytes past the block are ignored: with n = 40 everything from
// AutoScaleToVisible (offset 40) on is base's. Ranges are not checked here; that is the work of
// ClampGraphSettings.
TGraphSettings GraphSettingsFromBytes(const uint8_t* bytes, std::size_t n,
                                      const TGraphSettings& base) {
    uint8_t block[sizeof(TGraphSettings)];
    std::memcpy(block, &base, sizeof block);
    std::memcpy(block, bytes, std::min(n, sizeof block));
    NormaliseSettingsBools(block);
    TGraphSettings s;
    std::memcpy(&s, block, sizeof s);
    return s;
}

// As above, but a short record is completed from a default-constructed block, not from one the
// caller supplies.
TOldGraphSettings OldGraphSettingsFromBytes(const uint8_t* bytes, std::size_t n) {
    const TOldGraphSettings base;
    uint8_t block[sizeof(TOldGraphSettings)];
    std::memcpy(block, &base, sizeof block);
    std::memcpy(block, bytes, std::min(n, sizeof block));
    NormaliseBools(
        block, {offsetof(TOldGraphSettings, AutoXLabel), offsetof(TOldGraphSettings, AutoYLabel),
                offsetof(TOldGraphSettings, AutoZLabel), offsetof(TOldGraphSettings, XLog),
                offsetof(TOldGraphSettings, YLog), offsetof(TOldGraphSettings, XAutoLog),
                offsetof(TOldGraphSettings, YAutoLog), offsetof(TOldGraphSettings, AutoTitle)});
    TOldGraphSettings s;
    std::memcpy(&s, block, sizeof s);
    return s;
}

// The order of the writes is the format, and ReadSettingsInto has to take the items in the same
// order. Raw records are preceded by their size, which lets a reader whose structure is longer or
// shorter still find the next item.
void TGraph::WriteSettings(TWriter* writer) const {
    writer->WriteInteger(kVersion);
    writer->WriteInteger(static_cast<int32_t>(sizeof(TGraphSettings)));
    writer->Write(static_cast<const TGraphSettings*>(this), sizeof(TGraphSettings));

    writer->WriteInteger(static_cast<int32_t>(TraceInfo.size()));
    writer->WriteInteger(static_cast<int32_t>(sizeof(TTraceInfoHeader)));
    for (const TTraceInfo& t : TraceInfo) {
        // Only the fixed 8-byte header goes out here; a user's trace name has no fixed length and
        // follows after the scales.
        writer->Write(static_cast<const TTraceInfoHeader*>(&t), sizeof(TTraceInfoHeader));
    }
    FDataPath.WritePath(writer);
    FTranspose.Write(writer);
    writer->WriteString(XLabel);
    writer->WriteString(YLabel);
    writer->WriteString(ZLabel);
    writer->WriteString(Title);
    writer->WriteString(DefaultTitle);

    writer->WriteInteger(static_cast<int32_t>(sizeof(TGraphAxisScaleHeader)));
    for (const TGraphAxisScale* s : {&XScale, &YScale, &ZScale}) {
        writer->Write(&s->GetHeader(), sizeof(TGraphAxisScaleHeader));
    }
    // No count is stored for the names. The reader works out which traces have one from the
    // TIF_UserNamed flags it has already read.
    for (const TTraceInfo& t : TraceInfo) {
        if ((t.Flags & TIF_UserNamed) != 0) {
            writer->WriteString(t.UserName);
        }
    }
    FSurface.WriteSettings(writer);
}

void TGraph::ReadSettings(TReader* reader, bool keepLabels) {
    TGraph copy(*this);
    copy.ReadSettingsInto(reader, keepLabels);
    *this = std::move(copy);
}

void TGraph::ReadSettingsInto(TReader* reader, bool keepLabels) {
    const int32_t version = reader->ReadInteger();
    if (version > kVersion) {
        Refuse("Newer graph settings version.");
    }

    const int64_t blockSize = ReadSize(reader, "Graph settings block size is negative.");
    uint8_t block[sizeof(TGraphSettings)];
    // Starting from the graph's current settings means that a shorter stored block keeps the
    // current values for the fields it lacks.
    std::memcpy(block, static_cast<const TGraphSettings*>(this), sizeof block);
    ReadRecord(reader, blockSize, block, sizeof block);
    NormaliseSettingsBools(block);
    std::memcpy(static_cast<TGraphSettings*>(this), block, sizeof block);
    // Before version 4 a stored 4 is not taken as GT_Temperature; such a graph falls back to the
    // default type.
    if (version < 4 && static_cast<uint8_t>(GraphType) == 4) {
        GraphType = GT_Default;
    }
    ClampGraphSettings(*this);

    const int64_t count = ReadSize(reader, "Graph trace count is negative.");
    const int64_t recordSize = ReadSize(reader, "Graph trace record size is negative.");
    // The divisor is at least 8, so a record size of 0 neither divides by zero nor lets a huge
    // count reach the reserve below. With 800 bytes left, the limit is 100 traces for size 4 and
    // 50 for size 16.
    const int64_t perRecord = std::max<int64_t>(recordSize, sizeof(TTraceInfoHeader));
    if (count > 0 && count > reader->BytesLeft() / perRecord) {
        Refuse("Graph trace count exceeds the stream.");
    }
    TraceInfo.clear();
    TraceInfo.reserve(static_cast<std::size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        // A shorter record leaves the rest at a new trace's defaults.
        TTraceInfo trace;
        uint8_t bytes[sizeof(TTraceInfoHeader)];
        std::memcpy(bytes, static_cast<const TTraceInfoHeader*>(&trace), sizeof bytes);
        ReadRecord(reader, recordSize, bytes, sizeof bytes);
        std::memcpy(static_cast<TTraceInfoHeader*>(&trace), bytes, sizeof bytes);
        TraceInfo.push_back(trace);
    }

    FDataPath.ReadPath(reader);
    // The graph walks arrays only: a stored value or label path keeps its
    // entries as an array path.
    if (!FDataPath.IsArrayType()) {
        FDataPath.SetType(XYZV_Array);
    }
    // Version 1 streams hold no bridge, so the graph's present one is reset and does not linger
    // over the loaded data.
    if (version < 2) {
        FTranspose = TTranspositionBridge();
    } else {
        FTranspose.Read(reader);
    }

    AnsiString labels[5];
    // All five strings are read even when keepLabels is set, since the scale size comes right
    // after them.
    for (AnsiString& label : labels) {
        label = reader->ReadString();
    }
    if (!keepLabels) {
        XLabel = labels[0];
        YLabel = labels[1];
        ZLabel = labels[2];
        Title = labels[3];
        if (AutoTitle) {
            Title = DefaultTitle;
        }
    }

    const int64_t headerSize = ReadSize(reader, "Graph axis scale size is negative.");
    for (TGraphAxisScale* s : {&XScale, &YScale, &ZScale}) {
        uint8_t bytes[sizeof(TGraphAxisScaleHeader)];
        // One stored size serves all three scales, and each scale's present header fills in what a
        // shorter record lacks.
        std::memcpy(bytes, &s->GetHeader(), sizeof bytes);
        ReadRecord(reader, headerSize, bytes, sizeof bytes);
        NormaliseScaleBools(bytes);
        std::memcpy(static_cast<TGraphAxisScaleHeader*>(s), bytes, sizeof bytes);
    }

    // Relies on the flags loaded with the trace records above; one wrongly flagged trace would
    // shift everything read after it.
    if (version > 2) {
        for (TTraceInfo& t : TraceInfo) {
            if ((t.Flags & TIF_UserNamed) != 0) {
                t.UserName = reader->ReadString();
            }
        }
    }
    if (version > 3) {
        FSurface.ReadSettings(reader);
    }
    // These two run last, once angles, path, transposition, traces and scales have all been
    // replaced.
    UpdateRotationMatrix();
    ApplyTransposeAndPlot(FDataArray);
}
