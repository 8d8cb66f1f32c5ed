// qvrender FILE OUT.png [WIDTH HEIGHT] [--path TEXT] [--type N]: loads a data
// file as the viewer does, plots its final data into a graph, optionally
// follows a data path (the text form, such as "Z,0,0") and chooses graph
// type N (0 Cartesian, 1 polar, 2 Cartesian 3-D, 3 spherical, 4 temperature,
// 5 radar, 6 automatic), paints it at 96 dpi into a WIDTH x HEIGHT bitmap
// (800 x 600 unless given) and saves that as a PNG.
//
// It prints the effective graph type, the trace count, the plot rectangle
// and whether the painter got through to the data ("valid 1"). Exit status:
// 0 when the PNG was written, 1 for a usage, path, load or write error.
//
// A benchmark option: with QV_PHASE_TIMES set and not empty, the end of each
// phase goes to stderr as "phase NAME MS", MS the monotonic clock in
// milliseconds, so that the caller who noted that clock as it started the
// process reads the time before main as well (bench/qvrender_start.py
// --phases). The phases are main (the process's start up to main), toolkit,
// load, plot, fonts, paint and png. The toolkit is then started before the
// load and the font database read by measuring one text before the paint,
// both of which the paint does otherwise when it first writes text; the
// picture is the same.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Graph/Graph.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysUtils.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvrender FILE OUT.png [WIDTH HEIGHT] [--path TEXT] [--type N]\n"
                         "  WIDTH, HEIGHT 1 to 16384 (default 800 x 600); N 0 to 6\n");
    return 1;
}

bool ReadInt(const char* text, int low, int high, int& value) {
    return TryStrToInt(text, value) && value >= low && value <= high;
}

// The phase marks of QV_PHASE_TIMES.
class TPhases {
public:
    TPhases() {
        const char* flag = std::getenv("QV_PHASE_TIMES");
        on_ = flag != nullptr && *flag != 0;
    }
    bool On() const { return on_; }
    void End(const char* name) const {
        if (!on_)
            return;
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(stderr, "phase %s %.3f\n", name,
                     static_cast<double>(now.tv_sec) * 1e3 +
                         static_cast<double>(now.tv_nsec) / 1e6);
    }

private:
    bool on_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const TPhases phases;
    phases.End("main");
    SetShowMessageHandler(
        [](const AnsiString& message) { std::fprintf(stderr, "[message] %s\n", message.c_str()); });
    SetShowExceptionDialogHandler([](TKZExceptions& e, bool) {
        std::fprintf(stderr, "[exception dialog] %s\n", e.GetErrorList().c_str());
    });

    const char* positional[4] = {};
    int count = 0;
    int type = -1;
    const char* pathText = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--path") == 0) {
            if (i + 1 >= argc) {
                return Usage();
            }
            pathText = argv[++i];
        } else if (std::strcmp(argv[i], "--type") == 0) {
            if (i + 1 >= argc || !ReadInt(argv[i + 1], 0, GT_Default, type)) {
                return Usage();
            }
            ++i;
        } else if (count < 4) {
            positional[count++] = argv[i];
        } else {
            return Usage();
        }
    }
    int width = 800;
    int height = 600;
    if (count == 4) {
        if (!ReadInt(positional[2], 1, 16384, width) || !ReadInt(positional[3], 1, 16384, height)) {
            return Usage();
        }
    } else if (count != 2) {
        return Usage();
    }
    const char* path = positional[0];
    const char* out = positional[1];

    if (phases.On()) {
        EnsureGuiToolkit();
        phases.End("toolkit");
    }
    TDataFile file;
    const int code = file.Load(path, true);
    if (code != 0) {
        // The code's text ends in a blank meant to join it to a name.
        std::fprintf(stderr, "qvrender: %s: %s\n", path,
                     AnsiString(_KZErrorCodes[code]).TrimRight().ToDisplayUtf8().c_str());
        return 1;
    }
    phases.End("load");
    TGraph graph;
    try {
        graph.Plot(file.GetDataArray(DST_FinalData));
        if (pathText != nullptr) {
            TDataPath dataPath;
            dataPath.SetPathString(pathText);
            graph.SetDataPath(dataPath);
        }
    } catch (TKZExceptions& e) {
        std::fprintf(stderr, "qvrender: %s: %s\n", path, e.GetErrorList().ToDisplayUtf8().c_str());
        return 1;
    }
    if (type >= 0) {
        graph.SetGraphType(static_cast<TGraphType>(type));
    }

    const TGraphType effective = graph.GetActualGraphType();
    std::printf("type %d\n", static_cast<int>(effective));
    std::printf("traces %d\n", graph.NumTraces);

    phases.End("plot");
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(width, height);
    if (phases.On()) {
        (void)bitmap.GetCanvas()->TextExtent("0");
        phases.End("fonts");
    }
    try {
        graph.Paint(bitmap.GetCanvas(), TRect(0, 0, width, height));
    } catch (TKZExceptions& e) {
        std::fprintf(stderr, "qvrender: %s: %s\n", path, e.GetErrorList().ToDisplayUtf8().c_str());
        return 1;
    }
    const TRect r = graph.GetGraphRect();
    std::printf("plot rectangle %d %d %d %d\n", r.Left, r.Top, r.Right, r.Bottom);
    std::printf("valid %d\n", graph.IsGraphValid() ? 1 : 0);
    phases.End("paint");
    try {
        bitmap.SavePNG(out);
    } catch (Exception& e) {
        std::fprintf(stderr, "qvrender: %s: %s\n", out, e.Message.ToDisplayUtf8().c_str());
        return 1;
    }
    phases.End("png");
    return 0;
}
