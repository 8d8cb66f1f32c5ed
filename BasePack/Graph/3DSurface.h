#pragma once
// The device-shape overlay of the spherical view: a small polygon model of
// the device under test (built in, or read from a shape file), oriented by
// which face is up and where its front points, and drawn as an inset that
// turns with the pattern.

#include "platform/gui/Graphics.h"
#include "platform/rtl/AnsiString.h"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

class TReader;
class TWriter;
class TCanvas;

// The turn by azimuth a, elevation b and roll c, given by their cosines and
// sines, as a 3x3 matrix row by row: the one rotation that the spherical
// view and its device inset share. Each caller keeps its own precision.
template <class T> std::array<T, 9> EulerRotation(T ca, T sa, T cb, T sb, T cc, T sc) {
    return {ca * cc - sa * sb * sc,
            sa * cb,
            ca * sc + sa * sb * cc,
            -(sa * cc + ca * sb * sc),
            ca * cb,
            ca * sb * cc - sa * sc,
            -cb * sc,
            -sb,
            cb * cc};
}

class T3DSurface {
public:
    struct TVertex {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
    };
    // One face (two or more vertices) or text (one vertex).
    struct T3DElement {
        TColor BrushColor = 0;
        TColor PenColor = 0;
        TPenStyle PenStyle = psClear;
        int PenWidth = 0;
        std::vector<int> Vertices;
        AnsiString Label;
    };
    // A face given inline, its corner list ended by an x of +infinity.
    struct TSource3DElement {
        TColor BrushColor;
        TColor PenColor;
        TPenStyle PenStyle;
        int PenWidth;
        const float* Corners;
    };
    // A face with a counted corner list.
    struct TVariable3DElement {
        TColor BrushColor;
        TColor PenColor;
        TPenStyle PenStyle;
        int PenWidth;
        int Count;
        const float* Corners;
    };

    T3DSurface() = default;

    // Rebuilds the model for the shape type (1 the shape file, 2 to 12 the
    // built-in shapes, anything else none), then turns it by top and front.
    void InitSurface();
    // No elements, no vertices, shape type 0, file name "".
    void Clear();

    void Phone();
    void FlipPhone();
    void FlipPhone2();
    void PhantomHead(int variant);
    void Laptop();
    void Horn();
    void Dipole();
    void Sphere();
    void Hemisphere();

    // The index of v x scale, added when no vertex has the same bits.
    int AddVertex(TVertex v);
    void AddElement(const TSource3DElement& e);
    void AddElement(const TVariable3DElement& e);
    void AddElement(const T3DElement& e, const T3DSurface& owner);
    void Merge(const T3DSurface& other);
    // Angles in degrees.
    void ApplyRotation(float a, float b, float c);
    void ApplyFaceRotation();

    // Missing, unreadable, not a regular file or larger than 16 MiB: an
    // empty overlay of type 0 and false.
    bool LoadSurface(AnsiString fileName);
    bool SaveSurface(AnsiString fileName) const;

    // The inset in the plot rectangle, at its fraction of size.
    void Paint(TCanvas* canvas, const TRect& rect, const float matrix[9], float aspect,
               double size) const;
    // The model about a centre pixel.
    void Paint(TCanvas* canvas, int cx, int cy, const float matrix[9], float aspect,
               double scale) const;

    void ReadSettings(TReader* reader);
    void WriteSettings(TWriter* writer) const;

    // Ascending unsigned order.
    static void SortWeightedIndices(std::vector<uint64_t>& keys, int first, int last);

    const std::vector<T3DElement>& GetElements() const { return Elements; }
    const std::vector<TVertex>& GetVertices() const { return Vertices; }

    // Every vertex added is multiplied by it.
    float Scale = 1.0f;
    // The shape file of the user-defined shape (type 1).
    AnsiString FileName;
    // Which face is up, 0 to 5 for "+Z", "-Z", "+X", "-X", "+Y", "-Y", and
    // which way the front points, 0 to 3.
    int Top = 0;
    int Front = 0;
    // The inset's centre as fractions of the plot rectangle from its
    // top-left corner, and its size as a fraction of the painter's size.
    double InsetX = 0.85;
    double InsetY = 0.15;
    double InsetSize = 0.25;
    // 0 "None", 1 "User Defined", 2 to 12 the built-in shapes.
    uint8_t ShapeType = 0;

private:
    void AddFace(TColor brush, TColor pen, TPenStyle style, int width, const float* corners,
                 int count);
    // A box face of w x h squares of side 0.1 (model units before scale).
    void AddGrid(const float origin[3], const float u[3], const float v[3], int nu, int nv,
                 TColor pen, TPenStyle style, int width, const char* codes, TColor fill);

    // The three bit patterns of a vertex.
    struct TKey {
        uint32_t x, y, z;
        bool operator==(const TKey&) const = default;
    };
    struct TKeyHash {
        std::size_t operator()(const TKey& k) const {
            return (static_cast<std::size_t>(k.x) * 0x9E3779B97F4A7C15ull) ^
                   (static_cast<std::size_t>(k.y) * 0xC2B2AE3D27D4EB4Full) ^
                   (static_cast<std::size_t>(k.z) * 0x165667B19E3779F9ull);
        }
    };

    std::vector<T3DElement> Elements;
    std::vector<TVertex> Vertices;
    // Where each bit pattern was first stored, so that a large shape file
    // takes no quadratic time; remade after the vertices are moved.
    std::unordered_map<TKey, int, TKeyHash> Index;
    bool IndexDirty = false;
};
