// The graph settings stream: its exact bytes, write-read-write identity, the
// older versions, kept labels, and damaged streams that must leave the graph
// exactly as it was.

#include "BasePack/Graph/Graph.h"
#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/Filer.h"
#include "tests/support/TestTrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns a copy of the stream's memory, because the stream and its buffer end with this function.
Bytes Written(const TGraph& g) {
    TMemoryStream stream;
    TWriter writer(&stream);
    g.WriteSettings(&writer);
    return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
}

// Writing leaves the position at the end, so it is set back to 0 before the reader starts.
// Exceptions from ReadSettings pass through to the caller, which the tests of damaged streams
// depend on.
void ReadInto(TGraph& g, const Bytes& bytes, bool keepLabels = false) {
    TMemoryStream stream;
    stream.Write(bytes.data(), static_cast<int>(bytes.size()));
    stream.SetPosition(0);
    TReader reader(&stream);
    g.ReadSettings(&reader, keepLabels);
}

template <class T> Bytes BytesOf(const T& record) {
    Bytes b(sizeof(T));
    std::memcpy(b.data(), &record, sizeof(T));
    return b;
}

TXYZArray Curve(double y0, double y1) {
    return xyztest::SweepInDecibels({1.0, 2.0}, {y0, y1});
}

// Two levels with one curve each plot as two traces, the count that the trace and level order
// checks below rely on.
TXYZArray TwoTraces() {
    return xyztest::described::Level({1, 2}, {Curve(1, 2), Curve(3, 4)}, xyztest::kGigahertz);
}

// A stream laid out by hand, version by version.
struct StreamRecipe {
    // The defaults describe a valid version 5 stream without traces. Build does not check that
    // sizes and counts agree with the bytes beside them, so a test can change one field and get a
    // stream that contradicts itself.
    int version = 5;
    int blockSize = 88;
    TGraphSettings block;
    int traceCount = 0;
    int recordSize = 8;
    Bytes records;
    // Writes the path's version marker, its type and its number of entries. Entries would follow
    // as raw 4-byte words, so a count of 0 ends the path here.
    std::function<void(TWriter&)> path = [](TWriter& w) {
        w.WriteInteger(-1);
        w.WriteInteger(8);
        w.WriteInteger(0);
    };
    Bytes levelOrder; // entries as 4-byte words
    std::vector<std::string> labels = {"X", "Y", "Z", "T", "D"};
    int headerSize = 112;
    // One 112-byte record for each of the X, Y and Z scales. Changing headerSize alone does not
    // resize these bytes.
    Bytes headers = Bytes(3 * 112, 0);
    // One string for each trace whose record carries TIF_UserNamed, written from version 3 on. A
    // flagged trace without its string would make the reader take the overlay's bytes for a name.
    std::vector<std::string> names;
    // Version 2, surface type 2, top 0 and front 0, followed by the three insets. The insets are
    // 0.5 to differ from a new graph's 0.85, 0.15 and 0.25, so a test can see whether they were
    // read.
    std::function<void(TWriter&)> overlay = [](TWriter& w) {
        w.WriteInteger(2);
        w.WriteInteger(2);
        w.WriteInteger(0);
        w.WriteInteger(0);
        w.WriteFloat(0.5);
        w.WriteFloat(0.5);
        w.WriteFloat(0.5);
    };

    // Parts are written in the order the reader expects, and those added by later versions are
    // left out for earlier ones: level order from 2, names from 3, overlay from 4. The result is
    // copied while the writer is still alive, so its writes must already have reached the stream.
    Bytes Build() const {
        TMemoryStream stream;
        TWriter w(&stream);
        w.WriteInteger(version);
        w.WriteInteger(blockSize);
        Bytes b = BytesOf(block);
        // Pads or cuts the block to the declared size. A size of -1 is still written above as it
        // stands, but counts as 0 bytes here; converted to size_t directly it would ask for a huge
        // vector.
        b.resize(static_cast<std::size_t>(std::max(blockSize, 0)), 0);
        w.Write(b.data(), static_cast<int>(b.size()));
        w.WriteInteger(traceCount);
        w.WriteInteger(recordSize);
        w.Write(records.data(), static_cast<int>(records.size()));
        path(w);
        if (version >= 2) {
            w.WriteInteger(1);
            // The count is in entries, not bytes: 8 bytes of level order give 2.
            w.WriteInteger(static_cast<int32_t>(levelOrder.size() / 4));
            w.Write(levelOrder.data(), static_cast<int>(levelOrder.size()));
        }
        for (const std::string& s : labels) {
            w.WriteString(AnsiString(s.c_str()));
        }
        w.WriteInteger(headerSize);
        w.Write(headers.data(), static_cast<int>(headers.size()));
        if (version >= 3) {
            for (const std::string& s : names) {
                w.WriteString(AnsiString(s.c_str()));
            }
        }
        if (version >= 4) {
            overlay(w);
        }
        return Bytes(stream.Memory(), stream.Memory() + stream.GetSize());
    }
};

// Fills a real header and copies it out, so the field offsets come from the type itself. A colour
// or style of -1 and a width or mark of 0xFF are the automatic values of a new trace.
Bytes Record(int32_t colour, int8_t style, uint8_t width, uint8_t mark, uint8_t flags) {
    TTraceInfoHeader h;
    h.Color = colour;
    h.LineStyle = style;
    h.LineWidth = width;
    h.MarkType = mark;
    h.Flags = flags;
    return BytesOf(h);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// A graph with a little of everything set away from its defaults.
TGraph Configured() {
    TGraph g;
    // Plotting comes first because it creates the two TraceInfo entries; index 1 would not exist
    // before it.
    g.Plot(TwoTraces());
    // Switched off before the labels and title are set, so that automatic ones do not take their
    // place when the graph is updated.
    g.SetAutoLabelFlags({false, false, false});
    g.Label("Freq", "Gain");
    g.ZLabel = "Level";
    g.SetTitle("Chamber 3");
    g.SetFontSize(14);
    g.TraceInfo[1].Color = 0x123456;
    g.TraceInfo[1].Flags = TIF_UserNamed;
    g.TraceInfo[1].UserName = "second";
    g.SetScale(10, 20, -10, -20);
    g.GetSurface().ShapeType = 2;
    g.GetSurface().Top = 2;
    g.GetSurface().InsetX = 0.25;
    // Called after the shape, top and inset are assigned, so that the surface is set up from the
    // new values.
    g.GetSurface().InitSurface();
    TTranspositionBridge bridge;
    bridge.resize(2);
    // Swaps the two levels. An identity order would look the same as one that was never applied.
    bridge[0] = 1;
    bridge[1] = 0;
    g.SetTransposeOnly(bridge);
    return g;
}

} // namespace

TEST(GraphStream, FreshGraphWritesTheDocumentedBytes) {
    const TGraph g;
    const Bytes b = Written(g);
    // The sum is 4 bytes for version and block size, 88 for the block, 14 for seven small
    // integers, 10 for five empty strings, 2 for the scale size, 336 for three scales, and 8 + 33
    // for the overlay.
    ASSERT_EQ(b.size(), 495u);

    // Each small integer is a type byte 0x02 followed by one value byte: version 5, then block
    // size 0x58, which is 88.
    Bytes expected = {0x02, 0x05, 0x02, 0x58};
    const Bytes block = BytesOf(static_cast<const TGraphSettings&>(g));
    expected.insert(expected.end(), block.begin(), block.end());
    // In pairs: 0 traces, record size 8, path version -1, path type 8, 0 path entries, then 1 and
    // 0 for the level order.
    for (uint8_t v :
         {0x02, 0x00, 0x02, 0x08, 0x02, 0xFF, 0x02, 0x08, 0x02, 0x00, 0x02, 0x01, 0x02, 0x00}) {
        expected.push_back(v);
    }
    for (int i = 0; i < 5; ++i) {
        // An empty short string is its type byte 0x06 and a length of 0.
        expected.push_back(0x06);
        expected.push_back(0x00);
    }
    expected.push_back(0x02);
    expected.push_back(0x70);
    for (const TGraphAxisScale* s : {&g.XScale, &g.YScale, &g.ZScale}) {
        const Bytes h = BytesOf(s->GetHeader());
        expected.insert(expected.end(), h.begin(), h.end());
    }
    // The overlay: version 2, type 0, top 0, front 0, then three extended
    // floats.
    for (uint8_t v : {0x02, 0x02, 0x02, 0x00, 0x02, 0x00, 0x02, 0x00}) {
        expected.push_back(v);
    }
    for (double v : {0.85, 0.15, 0.25}) {
        expected.push_back(0x05);
        uint8_t ext[10];
        // The stream stores floats in the 10-byte extended format, so each double is converted
        // before comparing; with its type byte it takes 11 bytes.
        DoubleToExtended(v, ext);
        expected.insert(expected.end(), ext, ext + 10);
    }
    EXPECT_EQ(b, expected);
}

TEST(GraphStream, ScaleRecordTravelsByteForByte) {
    TGraph g;
    TGraphAxisScaleHeader h = g.XScale.GetHeader();
    h.UserMax = 123.5;
    h.UserMin = -7.25;
    h.AutoMax = false;
    h.Log = true;
    h.FloatingGrid = true;
    g.XScale.SetHeader(h);
    const Bytes b = Written(g);
    // After version, block, traces, path, level order and labels.
    const std::size_t at = 4 + 88 + 4 + 6 + 4 + 10 + 2;
    // The offset comes to 118, and its last 2 bytes skip the scale size in front of the X record.
    // It holds only for a graph without traces, path entries, level order or label text, since any
    // of these would move the scales further back.
    const Bytes stored(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 112));
    EXPECT_EQ(stored, BytesOf(g.XScale.GetHeader()));
    double userMax = 0;
    std::memcpy(&userMax, stored.data() + 16, 8);
    EXPECT_EQ(userMax, 123.5);
    EXPECT_EQ(stored[100], 0); // AutoMax
    EXPECT_EQ(stored[102], 1); // Log
    EXPECT_EQ(stored[106], 1); // FloatingGrid

    TGraph back;
    ReadInto(back, b);
    EXPECT_EQ(back.XScale.UserMax, 123.5);
    EXPECT_EQ(back.XScale.UserMin, -7.25);
    EXPECT_FALSE(back.XScale.AutoMax);
    EXPECT_TRUE(back.XScale.Log);
    EXPECT_TRUE(back.XScale.FloatingGrid);
}

TEST(GraphStream, WriteReadWriteGivesTheSameBytes) {
    const TGraph g = Configured();
    const Bytes first = Written(g);
    TGraph other;
    // The second graph gets the same data before reading, so that the pipeline run after the read
    // finds two traces as in the first.
    other.Plot(TwoTraces());
    ReadInto(other, first);
    const Bytes second = Written(other);
    EXPECT_EQ(second, first);
    EXPECT_EQ(other.GetTitle(), "Chamber 3");
    EXPECT_EQ(other.XLabel, "Freq");
    ASSERT_EQ(other.TraceInfo.size(), 2u);
    EXPECT_EQ(other.TraceInfo[1].Color, 0x123456);
    EXPECT_EQ(other.TraceInfo[1].GetName(), "second");
    EXPECT_EQ(other.GetSurface().ShapeType, 2);
    // The stream holds only the overlay's type, top, front and insets, so a full element list
    // shows that the surface was rebuilt while reading.
    EXPECT_EQ(other.GetSurface().GetElements().size(), 399u);
    EXPECT_EQ(other.GetTranspose().size(), 2u);
}

TEST(GraphStream, OlderVersionsReadWhatTheyHold) {
    struct Case {
        const char* name;
        int version;
        uint8_t storedType;
        TGraphType readType;
        bool levelOrderRead;
        bool namesRead;
        bool overlayRead;
    };
    // The stored type byte depends on the version: 4 reads as GT_Default in version 3 but as
    // GT_Temperature from version 4 on. The three flags tell which later parts each version
    // carries.
    const Case cases[] = {
        {"version 1", 1, 2, GT_Cartesian3D, false, false, false},
        {"version 2", 2, 1, GT_Polar, true, false, false},
        {"version 3 type 4 is automatic", 3, 4, GT_Default, true, true, false},
        {"version 4 type 4 is temperature", 4, 4, GT_Temperature, true, true, true},
        {"version 5", 5, 4, GT_Temperature, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g;
        g.Plot(TwoTraces());
        TTranspositionBridge bridge;
        // One entry on purpose, so the size afterwards tells the outcomes apart: 1 would mean
        // untouched, 0 is cleared as for version 1, and 2 is read from the stream.
        bridge.resize(1);
        bridge[0] = 0;
        g.SetTransposeOnly(bridge);
        g.GetSurface().ShapeType = 11;
        g.GetSurface().InitSurface();

        StreamRecipe recipe;
        recipe.version = c.version;
        recipe.block.GraphType = static_cast<TGraphType>(c.storedType);
        recipe.traceCount = 1;
        // The name flag is set for every version, though only version 3 and later carry the
        // string. Before that the trace must end up with an empty user name, without the reader
        // looking for one.
        recipe.records = Record(-1, -1, 0xFF, 0xFF, TIF_UserNamed);
        // Two little-endian words, 1 and 0.
        recipe.levelOrder = {1, 0, 0, 0, 0, 0, 0, 0};
        recipe.names = {"named"};
        ReadInto(g, recipe.Build());

        EXPECT_EQ(g.GetGraphType(), c.readType);
        EXPECT_EQ(g.GetTranspose().size(), c.levelOrderRead ? 2u : 0u);
        EXPECT_EQ(g.TraceInfo[0].UserName, c.namesRead ? "named" : "");
        // The overlay of the stream is a phone; before version 4 the sphere
        // stays.
        EXPECT_EQ(g.GetSurface().ShapeType, c.overlayRead ? 2 : 11);
        EXPECT_EQ(g.GetSurface().InsetX, c.overlayRead ? 0.5 : 0.85);
    }
}

TEST(GraphStream, KeepLabelsLeavesLabelsAndTitle) {
    TGraph source = Configured();
    const Bytes b = Written(source);
    TGraph g;
    g.Plot(TwoTraces());
    // With automatic labels on, the graph could replace these texts itself, and the test could not
    // tell that from labels overwritten by the stream.
    g.SetAutoLabelFlags({false, false, false});
    g.Label("mine x", "mine y");
    g.ZLabel = "mine z";
    g.SetTitle("my title");
    ReadInto(g, b, true);
    EXPECT_EQ(g.XLabel, "mine x");
    EXPECT_EQ(g.YLabel, "mine y");
    EXPECT_EQ(g.ZLabel, "mine z");
    EXPECT_EQ(g.GetTitle(), "my title");
    // Everything else came over.
    EXPECT_EQ(g.GetFontSize(), 14);

    // The same bytes without the keep flag, which shows that the stream did hold labels and a
    // title to overwrite with.
    TGraph h;
    h.Plot(TwoTraces());
    ReadInto(h, b, false);
    EXPECT_EQ(h.XLabel, "Freq");
    EXPECT_EQ(h.GetTitle(), "Chamber 3");
}

TEST(GraphStream, AutoTitleTakesTheGraphsDefaultTitle) {
    StreamRecipe recipe;
    recipe.block.AutoTitle = true;
    TGraph g;
    // The stream has its own five strings, X, Y, Z, T and D, yet none becomes the title. With
    // AutoTitle stored as true, the default title the graph already has is used.
    g.SetDefaultTitle("from the data");
    ReadInto(g, recipe.Build());
    EXPECT_EQ(g.GetTitle(), "from the data");
}

// Reading has to be all or nothing: whatever fails, and however late, nothing read up to then may
// show in the graph.
TEST(GraphStream, DamagedStreamsLeaveTheGraphUnchanged) {
    struct Case {
        const char* name;
        std::function<void(StreamRecipe&)> damage;
        bool truncate;
    };
    const Case cases[] = {
        {"newer version", [](StreamRecipe& s) { s.version = 6; }, false},
        {"negative block size", [](StreamRecipe& s) { s.blockSize = -1; }, false},
        {"negative trace count", [](StreamRecipe& s) { s.traceCount = -3; }, false},
        {"negative record size", [](StreamRecipe& s) { s.recordSize = -8; }, false},
        {"trace count beyond the stream",
         [](StreamRecipe& s) {
             // A million records of 8 bytes would need 8,000,000 bytes, while only one record of 8
             // is supplied.
             s.traceCount = 1000000;
             s.records = Record(1, 1, 1, 1, 0);
         },
         false},
        {"huge record size",
         [](StreamRecipe& s) {
             // Twice 0x7FFFFFFF is 4,294,967,294, which does not fit a signed 32-bit integer and
             // would wrap to -2, so a size check done in 32 bits could let it pass.
             s.traceCount = 2;
             s.recordSize = 0x7FFFFFFF;
         },
         false},
        {"negative scale size", [](StreamRecipe& s) { s.headerSize = -112; }, false},
        {"newer data path",
         [](StreamRecipe& s) {
             s.path = [](TWriter& w) {
                 w.WriteInteger(-2);
                 w.WriteInteger(8);
                 w.WriteInteger(0);
             };
         },
         false},
        {"newer overlay",
         [](StreamRecipe& s) { s.overlay = [](TWriter& w) { w.WriteInteger(3); }; }, false},
        {"stream ends early", [](StreamRecipe&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGraph g = Configured();
        const Bytes before = Written(g);
        const TGraphType type = g.GetActualGraphType();
        StreamRecipe recipe;
        // Both values differ from those in Configured, whose font size is 14, so a block applied
        // before the failure would show up in the comparison below.
        recipe.block.FontSize = 30;
        recipe.block.GraphType = GT_Polar;
        c.damage(recipe);
        Bytes b = recipe.Build();
        if (c.truncate) {
            // The cut falls within the last 11-byte float of the overlay, so everything before it
            // reads well and the failure comes at the latest point.
            b.resize(b.size() - 5);
        }
        bool threw = false;
        try {
            ReadInto(g, b);
        } catch (TKZExceptions&) {
            // The two exception types are caught separately, since a rejected value and a stream
            // that runs out may be reported by different ones. Either counts as a refusal.
            threw = true;
        } catch (Exception&) {
            threw = true;
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(Written(g), before);
        // The actual type is worked out by the pipeline, so it is checked in addition to the
        // written bytes.
        EXPECT_EQ(g.GetActualGraphType(), type);
        EXPECT_EQ(g.TraceInfo.size(), 2u);
    }
}

TEST(GraphStream, NewerVersionNamesItself) {
    StreamRecipe recipe;
    // The rest of the recipe is laid out in full, so the version number is the only reason to
    // refuse it.
    recipe.version = 6;
    TGraph g;
    try {
        ReadInto(g, recipe.Build());
        FAIL() << "no exception";
    } catch (TKZExceptions& e) {
        EXPECT_EQ(e.GetErrorMessage(), "Newer graph settings version.");
    }
}

TEST(GraphStream, RecordSizesOtherThanEightAreTakenApart) {
    // Records of 5 bytes: colour and style; the rest of each header keeps a
    // new trace's defaults.
    StreamRecipe shortRecords;
    shortRecords.traceCount = 2;
    shortRecords.recordSize = 5;
    // The first record is 11 22 33 00, the little-endian colour 0x332211, then style 2. The second
    // starts at byte 5, not 8.
    shortRecords.records = {0x11, 0x22, 0x33, 0x00, 0x02, 0x44, 0x55, 0x66, 0x00, 0x03};
    TGraph g;
    ReadInto(g, shortRecords.Build());
    ASSERT_EQ(g.TraceInfo.size(), 2u);
    EXPECT_EQ(g.TraceInfo[0].Color, 0x332211);
    EXPECT_EQ(g.TraceInfo[0].LineStyle, 2);
    EXPECT_EQ(g.TraceInfo[1].Color, 0x665544);
    // Compared with a newly made trace instead of a number, because the default width follows the
    // program-wide settings.
    EXPECT_EQ(g.TraceInfo[1].LineWidth, TTraceInfo().LineWidth);
    EXPECT_EQ(g.TraceInfo[1].Flags, 0);

    // Records of 10 bytes: the two extra bytes are passed over.
    StreamRecipe longRecords;
    longRecords.traceCount = 2;
    longRecords.recordSize = 10;
    // The second record starts at byte 10. A reader that stepped by 8 would begin at EE EE 09 00
    // and get the colour 0x09EEEE instead of 9.
    longRecords.records =
        Concat({Record(7, 1, 2, 3, 0), {0xEE, 0xEE}, Record(9, 4, 5, 6, 1), {0xEE, 0xEE}});
    ReadInto(g, longRecords.Build());
    ASSERT_EQ(g.TraceInfo.size(), 2u);
    EXPECT_EQ(g.TraceInfo[1].Color, 9);
    EXPECT_EQ(g.TraceInfo[1].MarkType, 6);
    EXPECT_EQ(g.TraceInfo[1].Flags, TIF_Hidden);
}

TEST(GraphStream, EveryStoredBooleanIsItsByteAgainstZero) {
    StreamRecipe recipe;
    Bytes block = BytesOf(recipe.block);
    // These are the offsets of the block's booleans. 127 is neither 0 nor 1, so writing the
    // graph's block out again shows whether reading turned it into a plain 1.
    for (std::size_t at : {8u, 9u, 10u, 11u, 40u, 41u}) {
        block[at] = 127;
    }
    std::memcpy(&recipe.block, block.data(), block.size());
    for (std::size_t s = 0; s < 3; ++s) {
        for (std::size_t at = 100; at < 108; ++at) {
            // 0x80 has only its top bit set, so a test of the lowest bit, or for a value above
            // zero in a signed byte, would wrongly give false. The odd offsets stay 0 to show that
            // false is kept.
            recipe.headers[s * 112 + at] = (at % 2 == 0) ? 0x80 : 0;
        }
    }
    TGraph g;
    ReadInto(g, recipe.Build());
    const Bytes stored = BytesOf(static_cast<const TGraphSettings&>(g));
    for (std::size_t at : {8u, 9u, 10u, 11u, 40u, 41u}) {
        EXPECT_EQ(stored[at], 1) << at;
    }
    EXPECT_TRUE(g.RotatePolarZero);
    const Bytes header = BytesOf(g.ZScale.GetHeader());
    for (std::size_t at = 100; at < 108; ++at) {
        EXPECT_EQ(header[at], at % 2 == 0 ? 1 : 0) << at;
    }

    // The old form of the block as well.
    Bytes old = BytesOf(TOldGraphSettings());
    // The old block has its flags at other offsets, from 40 to 49. All ten bytes are filled, but
    // 45 and 48 are not checked.
    for (std::size_t at = 40; at < 50; ++at) {
        old[at] = 200;
    }
    const TOldGraphSettings o = OldGraphSettingsFromBytes(old.data(), old.size());
    const Bytes normal = BytesOf(o);
    for (std::size_t at : {40u, 41u, 42u, 43u, 44u, 46u, 47u, 49u}) {
        EXPECT_EQ(normal[at], 1) << at;
    }
    EXPECT_TRUE(o.XLog);
}

TEST(GraphStream, StoredValuesOutsideTheirBoundsAreMended) {
    StreamRecipe recipe;
    recipe.block.AnimationAzimuthStep = std::numeric_limits<float>::quiet_NaN();
    recipe.block.AnimationSpeed = std::numeric_limits<float>::infinity();
    recipe.block.Aspect = 0.5f;
    recipe.block.FontSize = 100000;
    // A path of type 6 with two entries, 1 and 0, written as raw words; the count of 2 must match
    // the 8 bytes that follow.
    recipe.path = [](TWriter& w) {
        w.WriteInteger(-1);
        w.WriteInteger(6);
        w.WriteInteger(2);
        const uint32_t entries[2] = {1, 0};
        w.Write(entries, 8);
    };
    TGraph g;
    ReadInto(g, recipe.Build());
    // Non-finite animation values return to the default of 10, whereas finite ones go to the
    // nearest bound: aspect 0.5 to 2 and font size 100000 to 500.
    EXPECT_EQ(g.AnimationAzimuthStep, 10.0f);
    EXPECT_EQ(g.AnimationSpeed, 10.0f);
    EXPECT_EQ(g.Aspect, 2.0f);
    EXPECT_EQ(g.GetFontSize(), 500);
    // A value path keeps its entries as an array path.
    EXPECT_EQ(g.GetDataPath().GetType(), XYZV_Array);
    EXPECT_EQ(g.GetDataPath().GetPathString(), "Z,1,0");
}

TEST(GraphStream, ReadingRerunsThePipeline) {
    TGraph g;
    g.Plot(TwoTraces());
    StreamRecipe recipe;
    recipe.block.GraphType = GT_Polar;
    ReadInto(g, recipe.Build());
    // No second Plot is called, so the polar type can only come from the update that ReadSettings
    // itself sets off.
    EXPECT_EQ(g.GetActualGraphType(), GT_Polar);
    // The stored list was empty; the pipeline grows it to the data's count.
    EXPECT_EQ(g.TraceInfo.size(), 2u);
    EXPECT_EQ(g.NumTraces, 2);
}
