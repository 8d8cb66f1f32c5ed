/*
 * Builds small 3-D models out of coloured polygons and paints them as a shaded inset whose faces
 * are sorted by depth. A model is a pool of shared vertices plus faces that refer to them by
 * index; the built-in shapes, the shape file reader and Merge all add their corners through
 * AddVertex, which scales them and folds equal ones together. InitSurface picks the source from
 * ShapeType, rebuilds the model and then turns it by Top and Front. Code that moves vertices in
 * place has to set IndexDirty, because the lookup index is keyed by coordinates. Paint only reads
 * the model: it projects each vertex once, orders the faces from far to near and hands them over
 * in batches. The settings block stores the choice of model and its placement, never the geometry.
 */
#include "3DSurface.h"

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "platform/gui/GdiExtra.h"
#include "platform/gui/Graphics.h"
#include "platform/rtl/Filer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Red sits in the lowest byte and blue in the third, so 0xFF0000 is blue and 0xFFFF00, blue plus
// green, is aqua.
constexpr TColor kAqua = 0xFFFF00;
constexpr TColor kTeal = 0x808000;
constexpr TColor kGrey = 0x808080;
constexpr TColor kSilver = 0xC0C0C0;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGreen = 0x008000;
constexpr TColor kLime = 0x00FF00;
constexpr TColor kOlive = 0x008080;
constexpr TColor kDarkGrey = 0x505050;
constexpr TColor kMidGrey = 0x909090;

// Shape files larger than this are not read: no device model needs more.
constexpr off_t kMaxShapeFile = 16 * 1024 * 1024;
// Characters of one line that make up its record.
constexpr std::size_t kLineLimit = 249;

struct TVec {
    float x, y, z;
};

// Gives a + k * b, so a grid point is reached from its origin in one multiplication per axis
// instead of by adding up steps and their rounding errors.
TVec Add(TVec a, TVec b, float k) {
    return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z};
}

// Colours of the code tables: 1 silver, 2 grey, 3 blue.
TColor CodeColour(char code, TColor fallback) {
    switch (code) {
    case '1':
        return kSilver;
    case '2':
        return kGrey;
    case '3':
        return kBlue;
    default:
        return fallback;
    }
}

// Integer field: blanks, a sign and digits; the rest ignored. Saturates at
// the 32-bit range.
int32_t ParseInt(const std::string& field) {
    // A field without digits gives 0, and reading ends at the first other character: " -12abc"
    // gives -12.
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    int64_t v = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        // The cap at 2^32 is applied after every digit, so the product cannot overflow 64 bits
        // however long the field is. It lies outside the 32-bit range on both sides, so the final
        // clamp still saturates: 99999999999 stops at 4294967296 and comes out as 2147483647.
        v = std::min<int64_t>(v * 10 + (field[i] - '0'), int64_t(1) << 32);
        ++i;
    }
    v = negative ? -v : v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Real field, locale-free; anything not finite reads 0.
float ParseReal(const std::string& field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) {
        ++i;
    }
    // std::from_chars accepts a minus sign but no plus sign, so the plus is stepped over here.
    if (i < field.size() && field[i] == '+') {
        ++i;
    }
    double v = 0;
    const auto r = std::from_chars(field.data() + i, field.data() + field.size(), v);
    // The bound lies just under the largest float, which keeps the narrowing cast in range. Text
    // after the number is ignored, so "1.5mm" gives 1.5, while a field with no number at all gives
    // 0.
    if (r.ec != std::errc() || !std::isfinite(v) || std::fabs(v) > 3.4e38) {
        return 0.0f;
    }
    return static_cast<float>(v);
}

// Yields one field more than there are commas, so the result is never empty: "1,,2" gives three
// fields with an empty one in the middle, and an empty line gives a single empty field.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return fields;
}

// The lines of a text, each cut to the record limit.
class TLineReader {
public:
    // Only a reference is kept, so the text must outlive the reader and stay unchanged while lines
    // are taken from it.
    explicit TLineReader(const std::string& text) : text_(text) {}

    bool Next(std::vector<std::string>& fields) {
        // A line break at the very end of the text does not produce a further empty line, but an
        // empty line in the middle does count as a record.
        if (pos_ >= text_.size()) {
            return false;
        }
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string::npos) {
            end = text_.size();
        }
        // The cut affects only what is parsed. The position moves on past the real end of the
        // line, so the tail of an overlong line is skipped and not taken for the next record.
        std::string line = text_.substr(pos_, std::min(end - pos_, kLineLimit));
        pos_ = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        fields = SplitFields(line);
        return true;
    }

private:
    const std::string& text_;
    std::size_t pos_ = 0;
};

// A missing field reads as 0, the same as an empty one, so short records need no separate handling
// by the caller.
int32_t IntField(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? ParseInt(fields[i]) : 0;
}

float RealField(const std::vector<std::string>& fields, std::size_t i) {
    return i < fields.size() ? ParseReal(fields[i]) : 0.0f;
}

bool ReadSmallRegularFile(const AnsiString& fileName, std::string& text) {
    // O_NONBLOCK keeps the open from hanging when the name belongs to a pipe with no writer. The
    // test for a regular file can only be made afterwards, on the open descriptor, so that it
    // concerns the very file that is read.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxShapeFile;
    if (ok) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        // One read may deliver less than was asked for, hence the loop. If the file has become
        // shorter since its size was taken, the text is cut to the bytes that arrived.
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    return ok;
}

// Only the low byte of the stored number counts, so 256 reads as style 0. Bytes above
// psInsideFrame become a solid pen, which keeps the cast within the known styles.
TPenStyle StoredPenStyle(int32_t value) {
    const uint8_t b = static_cast<uint8_t>(value);
    return b <= psInsideFrame ? static_cast<TPenStyle>(b) : psSolid;
}

} // namespace

// ---------------------------------------------------------------------------
// Vertices and faces

int T3DSurface::AddVertex(TVertex v) {
    // Scaling comes before the lookup because the pool and its index hold scaled coordinates.
    // Callers pass unscaled values, and a later change of Scale affects new vertices only.
    v.x *= Scale;
    v.y *= Scale;
    v.z *= Scale;
    // Vertices count as equal only when all three bit patterns agree. There is no tolerance, and
    // 0.0 and -0.0 are different keys, so corners that merely coincide on screen may be stored
    // twice.
    const TKey key{std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(v.y),
                   std::bit_cast<uint32_t>(v.z)};
    if (IndexDirty) {
        // The vertices were moved since the index was made: the first of
        // equal patterns is the one a search from the start finds.
        Index.clear();
        for (std::size_t i = 0; i < Vertices.size(); ++i) {
            const TVertex& w = Vertices[i];
            Index.emplace(TKey{std::bit_cast<uint32_t>(w.x), std::bit_cast<uint32_t>(w.y),
                               std::bit_cast<uint32_t>(w.z)},
                          static_cast<int>(i));
        }
        IndexDirty = false;
    }
    const auto found = Index.find(key);
    if (found != Index.end()) {
        return found->second;
    }
    const int index = static_cast<int>(Vertices.size());
    Vertices.push_back(v);
    Index.emplace(key, index);
    return index;
}

// Expects 3 * count floats in x, y, z order and copies them into the vertex pool, so the caller's
// array may be temporary. A count of 0 stores a face without corners, which Paint passes over.
void T3DSurface::AddFace(TColor brush, TColor pen, TPenStyle style, int width, const float* corners,
                         int count) {
    T3DElement e;
    e.BrushColor = brush;
    e.PenColor = pen;
    e.PenStyle = style;
    e.PenWidth = width;
    e.Vertices.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        e.Vertices.push_back(AddVertex({corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]}));
    }
    Elements.push_back(std::move(e));
}

void T3DSurface::AddElement(const TSource3DElement& e) {
    int n = 0;
    // The corner list has no count: it ends where the x of the next corner is positive infinity.
    // The array must contain that mark, or the loop reads past its end. Negative infinity does not
    // end the list.
    while (!(std::isinf(e.Corners[3 * n]) && e.Corners[3 * n] > 0)) {
        ++n;
    }
    AddFace(e.BrushColor, e.PenColor, e.PenStyle, e.PenWidth, e.Corners, n);
}

void T3DSurface::AddElement(const TVariable3DElement& e) {
    AddFace(e.BrushColor, e.PenColor, e.PenStyle, e.PenWidth, e.Corners, e.Count);
}

void T3DSurface::AddElement(const T3DElement& e, const T3DSurface& owner) {
    // The indices in the face refer to the owner's vertices, so each is looked up there and
    // replaced by an index into this surface. Colours, pen and label travel with the copy. The
    // owner's coordinates already carry its own scale and are multiplied by this surface's Scale
    // on top.
    T3DElement copy = e;
    for (int& index : copy.Vertices) {
        const TVertex& v = owner.Vertices[static_cast<std::size_t>(index)];
        index = AddVertex(v);
    }
    Elements.push_back(std::move(copy));
}

// The other surface must not be this one: AddElement appends to Elements, which would invalidate
// the walk over it.
void T3DSurface::Merge(const T3DSurface& other) {
    for (const T3DElement& e : other.Elements) {
        AddElement(e, other);
    }
}

// Scale, Top, Front and the inset placement survive. The type and the file name do not, so callers
// that still need them take a copy first.
void T3DSurface::Clear() {
    Elements.clear();
    Vertices.clear();
    Index.clear();
    IndexDirty = false;
    ShapeType = 0;
    FileName = "";
}

// Lays out nu by nv separate four-cornered faces from the origin, nu along u and nv along v. The
// steps need not be at right angles, which is how the leaning lids are made. When codes is given
// it must hold nu * nv characters, one row along u after another.
void T3DSurface::AddGrid(const float origin[3], const float u[3], const float v[3], int nu, int nv,
                         TColor pen, TPenStyle style, int width, const char* codes, TColor fill) {
    const TVec o{origin[0], origin[1], origin[2]};
    const TVec du{u[0], u[1], u[2]};
    const TVec dv{v[0], v[1], v[2]};
    for (int j = 0; j < nv; ++j) {
        for (int i = 0; i < nu; ++i) {
            // The corners go round the cell in the order origin, plus u, plus u and v, plus v, so
            // the outline does not cross itself.
            const TVec a = Add(Add(o, du, static_cast<float>(i)), dv, static_cast<float>(j));
            const TVec b = Add(a, du, 1);
            const TVec c = Add(b, dv, 1);
            const TVec d = Add(a, dv, 1);
            const float corners[12] = {a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z, d.x, d.y, d.z};
            // With seven columns, the cell at i = 1, j = 1 takes character 8. In the front table
            // of Phone that is the '2' after the first '1' of the second row, which means grey.
            const TColor brush = codes != nullptr ? CodeColour(codes[j * nu + i], fill) : fill;
            AddFace(brush, pen, style, width, corners, 4);
        }
    }
}

// The angles are in degrees. The turn changes the stored vertices, so repeated calls add up.
void T3DSurface::ApplyRotation(float a, float b, float c) {
    const float ra = static_cast<float>(a * M_PI / 180);
    const float rb = static_cast<float>(b * M_PI / 180);
    const float rc = static_cast<float>(c * M_PI / 180);
    const float ca = std::cos(ra), sa = std::sin(ra);
    const float cb = std::cos(rb), sb = std::sin(rb);
    const float cc = std::cos(rc), sc = std::sin(rc);
    const std::array<float, 9> m = EulerRotation(ca, sa, cb, sb, cc, sc);
    for (TVertex& v : Vertices) {
        // All three results need the old coordinates, so the vertex is copied before its first
        // component is overwritten.
        const TVertex w = v;
        v.x = m[0] * w.x + m[1] * w.y + m[2] * w.z;
        v.y = m[3] * w.x + m[4] * w.y + m[5] * w.z;
        v.z = m[6] * w.x + m[7] * w.y + m[8] * w.z;
    }
    // The index still holds the old coordinates as keys. Without this mark AddVertex could return
    // a vertex that has since moved elsewhere.
    IndexDirty = true;
}

void T3DSurface::ApplyFaceRotation() {
    // Values outside the 6 by 4 choices leave the model as it was built.
    if (Top < 0 || Top > 5 || Front < 0 || Front > 3) {
        return;
    }
    for (TVertex& v : Vertices) {
        const float x = v.x, y = v.y, z = v.z;
        TVertex r = v;
        // Top chooses the axis the model's z goes to, in the order +z, -z, +x, -x, +y, -y, and
        // Front chooses among the remaining four directions for the model's x. Top 2 with Front 0
        // is case 8, which takes (0, 0, 1) to (1, 0, 0). The 24 cases are the rotations of a cube;
        // none is a mirror image, so a new or changed entry must keep the handedness.
        switch (Top * 4 + Front) {
        case 0:
            r = {x, y, z};
            break;
        case 1:
            r = {-x, -y, z};
            break;
        case 2:
            r = {-y, x, z};
            break;
        case 3:
            r = {y, -x, z};
            break;
        case 4:
            r = {x, -y, -z};
            break;
        case 5:
            r = {-x, y, -z};
            break;
        case 6:
            r = {y, x, -z};
            break;
        case 7:
            r = {-y, -x, -z};
            break;
        case 8:
            r = {z, x, y};
            break;
        case 9:
            r = {z, -x, -y};
            break;
        case 10:
            r = {z, -y, x};
            break;
        case 11:
            r = {z, y, -x};
            break;
        case 12:
            r = {-z, x, -y};
            break;
        case 13:
            r = {-z, -x, y};
            break;
        case 14:
            r = {-z, y, x};
            break;
        case 15:
            r = {-z, -y, -x};
            break;
        case 16:
            r = {x, z, -y};
            break;
        case 17:
            r = {-x, z, y};
            break;
        case 18:
            r = {y, z, x};
            break;
        case 19:
            r = {-y, z, -x};
            break;
        case 20:
            r = {x, -z, y};
            break;
        case 21:
            r = {-x, -z, -y};
            break;
        case 22:
            r = {-y, -z, x};
            break;
        case 23:
            r = {y, -z, -x};
            break;
        default:
            break;
        }
        v = r;
    }
    IndexDirty = true;
}

void T3DSurface::InitSurface() {
    switch (ShapeType) {
    case 1: {
        // The reader clears the model and sets the type from the result.
        const AnsiString name = FileName;
        // If the file cannot be read, the surface is left empty with type 0 and no file name, and
        // the turn below has no vertices to work on.
        LoadSurface(name);
        break;
    }
    case 2:
        Phone();
        break;
    case 3:
        FlipPhone();
        break;
    case 4:
        FlipPhone2();
        break;
    case 5:
        PhantomHead(0);
        break;
    case 6:
        PhantomHead(6);
        break;
    case 7:
        PhantomHead(7);
        break;
    case 8:
        Laptop();
        break;
    case 9:
        Horn();
        break;
    case 10:
        Dipole();
        break;
    case 11:
        Sphere();
        break;
    case 12:
        Hemisphere();
        break;
    default: {
        // Clear resets the type and the name, so both are carried over it. A type with no model
        // here then keeps its number, and is written out again by WriteSettings, while the
        // geometry is empty.
        const uint8_t type = ShapeType;
        const AnsiString name = FileName;
        Clear();
        ShapeType = type;
        FileName = name;
        return;
    }
    }
    ApplyFaceRotation();
}

// ---------------------------------------------------------------------------
// Built-in models. Coordinates are given in tenths where the scale is 0.1.

namespace {

// Starts each built-in model from an empty pool. The scale has to be set before the first face is
// added, since AddVertex applies it on entry. The file name is kept although these models do not
// use it.
void Begin(T3DSurface& s, uint8_t type, float scale) {
    const AnsiString name = s.FileName;
    s.Clear();
    s.FileName = name;
    s.ShapeType = type;
    s.Scale = scale;
}

} // namespace

void T3DSurface::Phone() {
    // The body spans x -2 to 2, y -3 to 4 and z -10 to 5, which at scale 0.1 is 0.4 by 0.7 by 1.5.
    Begin(*this, 2, 0.1f);
    const float Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0}, DZ[3] = {0, 0, -1};
    const float back[3] = {-2, -3, -10};
    AddGrid(back, Y, Z, 7, 15, 0, psClear, 0, nullptr, kAqua);
    for (float y : {-3.0f, 4.0f}) {
        const float o[3] = {-2, y, -10};
        AddGrid(o, X, Z, 4, 15, 0, psClear, 0, nullptr, kTeal);
    }
    for (float z : {-10.0f, 5.0f}) {
        const float o[3] = {-2, -3, z};
        AddGrid(o, X, Y, 4, 7, 0, psClear, 0, nullptr, kGrey);
    }
    static const char front[] = "1111111"
                                "1222221"
                                "1222221"
                                "1222221"
                                "1222221"
                                "1222221"
                                "1111111"
                                "1313131"
                                "1111111"
                                "1313131"
                                "1111111"
                                "1313131"
                                "1111111"
                                "1313131"
                                "1111111";
    // The grid starts at the upper edge and steps down in z, so the rows of the table read from
    // top to bottom as they appear on the model.
    const float top[3] = {2, -3, 5};
    AddGrid(top, Y, DZ, 7, 15, 0, psClear, 0, front, kSilver);
    for (float x : {-1.0f, 0.0f}) {
        const float o[3] = {x, 2, 5};
        AddGrid(o, Y, Z, 1, 3, 0, psClear, 0, nullptr, kGreen);
    }
    for (float y : {2.0f, 3.0f}) {
        const float o[3] = {-1, y, 5};
        AddGrid(o, X, Z, 1, 3, 0, psClear, 0, nullptr, kLime);
    }
    const float cap[3] = {-1, 2, 8};
    AddGrid(cap, X, Y, 1, 1, 0, psClear, 0, nullptr, kOlive);
}

void T3DSurface::FlipPhone() {
    // The base is 3 deep, 7 wide and 9 high, from z = -10 to z = -1, where the lid begins.
    Begin(*this, 3, 0.1f);
    const float Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0}, DZ[3] = {0, 0, -1};
    const float back[3] = {-2, -3, -10};
    AddGrid(back, Y, Z, 7, 9, 0, psClear, 0, nullptr, kMidGrey);
    static const char keypad[] = "1111111"
                                 "1313131"
                                 "1111111"
                                 "1313131"
                                 "1111111"
                                 "1313131"
                                 "1111111"
                                 "1313131"
                                 "1111111";
    const float front[3] = {1, -3, -1};
    AddGrid(front, Y, DZ, 7, 9, 0, psClear, 0, keypad, kSilver);
    for (float z : {-10.0f, -1.0f}) {
        const float o[3] = {-2, -3, z};
        AddGrid(o, X, Y, 3, 7, 0, psClear, 0, nullptr, kGrey);
    }
    // The lid: a slab one tenth thick from the back of the base top, its
    // screen side leaning forward to x = 3.7 at z = 8.
    const float lean = 4.7f / 9.0f;
    static const char screen[] = "1111111"
                                 "1222221"
                                 "1222221"
                                 "1222221"
                                 "1222221"
                                 "1222221"
                                 "1222221"
                                 "1222221"
                                 "1111111";
    // Nine steps of the lean bring x from -1 to 3.7. Starting there and stepping down by the same
    // lean ends at x = -1, z = -1, on the base.
    const float screenTop[3] = {-1 + 9 * lean, -3, 8};
    const float down[3] = {-lean, 0, -1};
    AddGrid(screenTop, Y, down, 7, 9, 0, psClear, 0, screen, kSilver);
    const float lidBack[3] = {-2, -3, -1};
    const float up[3] = {lean, 0, 1};
    AddGrid(lidBack, Y, up, 7, 9, 0, psClear, 0, nullptr, kSilver);
    const float edge[3] = {-2 + 9 * lean, -3, 8};
    AddGrid(edge, Y, X, 7, 1, 0, psClear, 0, nullptr, kGrey);
    for (float y : {-3.0f, 4.0f}) {
        const float o[3] = {-2, y, -10};
        AddGrid(o, X, Z, 3, 9, 0, psClear, 0, nullptr, kTeal);
        const float lidSide[3] = {-2, y, -1};
        AddGrid(lidSide, up, X, 9, 1, 0, psClear, 0, nullptr, kTeal);
    }
    for (float x : {-1.6f, -0.6f}) {
        const float o[3] = {x, 2, -1};
        AddGrid(o, Y, Z, 1, 4, 0, psClear, 0, nullptr, kGreen);
    }
    for (float y : {2.0f, 3.0f}) {
        const float o[3] = {-1.6f, y, -1};
        AddGrid(o, X, Z, 1, 4, 0, psClear, 0, nullptr, kLime);
    }
    const float cap[3] = {-1.6f, 2, 3};
    AddGrid(cap, X, Y, 1, 1, 0, psClear, 0, nullptr, kOlive);
}

void T3DSurface::FlipPhone2() {
    FlipPhone();
    // FlipPhone has set type 3, so the type must be replaced after that call and not before it.
    ShapeType = 4;
    // The angle is -8 degrees in radians, a turn about the y axis: (0, 0, 1) goes to about
    // (-0.139, 0, 0.990). The vertices are scaled already, which does not matter to a rotation
    // about the origin.
    const float angle = -0.1396263f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (TVertex& v : Vertices) {
        const float x = v.x;
        const float z = v.z;
        v.x = c * x + s * z;
        v.z = c * z - s * x;
    }
    IndexDirty = true;
}

void T3DSurface::PhantomHead(int variant) {
    // The type starts as 5 for every variant and is replaced further down when a phone is added.
    Begin(*this, 5, 1.0f);
    // The half shell: 9 bands along the head (x), each of 16 faces round
    // half of its cross-section (z >= 0 before the final turn).
    const auto corner = [](int band, int step, float out[3]) {
        // The angle t runs from one end of the head to the other, so x goes from 0.7 down to -0.75
        // and the radius shrinks to nothing at both ends. The angle p covers only half a turn,
        // which gives z of 0 or more.
        const double t = M_PI * band / 9;
        const double p = M_PI * step / 16;
        const double r = std::sin(t);
        out[0] = static_cast<float>(-0.025 + 0.725 * std::cos(t));
        out[1] = static_cast<float>(0.9 * r * std::cos(p));
        out[2] = static_cast<float>(0.61 * r * std::sin(p));
    };
    const auto addHalf = [&]() {
        for (int b = 0; b < 9; ++b) {
            for (int k = 0; k < 16; ++k) {
                float c[12];
                corner(b, k, c);
                corner(b, k + 1, c + 3);
                corner(b + 1, k + 1, c + 6);
                corner(b + 1, k, c + 9);
                const TVariable3DElement e{kAqua, 0, psSolid, 1, 4, c};
                AddElement(e);
            }
        }
    };
    addHalf();
    // Mirrors the half already stored to negative z, so that the second call fills the positive
    // side. The faces need no change because they hold indices only.
    for (TVertex& v : Vertices) {
        v.z = -v.z;
    }
    // Must be set before the second half is added; otherwise its corners would be matched with
    // vertices that now lie on the mirrored side.
    IndexDirty = true;
    addHalf();
    // A quarter turn about x puts the 0.9 half-width along z and the 0.61 one along y.
    for (TVertex& v : Vertices) {
        const float y = v.y;
        v.y = -v.z;
        v.z = y;
    }
    IndexDirty = true;
    if (variant == 6 || variant == 7) {
        // The phone is built and placed on a surface of its own, so that moving and turning it
        // leaves the head alone.
        T3DSurface phone;
        phone.FlipPhone();
        for (TVertex& v : phone.Vertices) {
            // The shift must precede the rotation, which turns about the origin and thus swings
            // the phone round the head instead of only tilting it on the spot.
            v.x -= 1.2f;
        }
        phone.IndexDirty = true;
        if (variant == 6) {
            phone.ApplyRotation(90, -50, -20);
        } else {
            phone.ApplyRotation(-90, 50, -20);
        }
        ShapeType = static_cast<uint8_t>(variant);
        // AddVertex applies this to the incoming phone vertices alone, halving a phone 1.8 units
        // tall to 0.9. The head is already in the pool and keeps its size.
        Scale = 0.5f;
        Merge(phone);
    }
}

void T3DSurface::Laptop() {
    // The base spans x -3 to 8, y -7 to 8 and z -5 to -4, in tenths.
    Begin(*this, 8, 0.1f);
    const float Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, X[3] = {1, 0, 0};
    const float bottom[3] = {-3, -7, -5};
    AddGrid(bottom, X, Y, 11, 15, 0, psClear, 2, nullptr, kDarkGrey);
    // The keyboard: five rows of 13 keys, outlined; a pad of 2 x 3 in front.
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 15; ++j) {
            const float o[3] = {-3.0f + i, -7.0f + j, -4};
            // The cells are added one at a time because the keys need a visible pen and their
            // neighbours do not, while a single grid has one pen for all its cells.
            const bool key = i >= 4 && i <= 8 && j >= 1 && j <= 13;
            const bool pad = i >= 1 && i <= 2 && j >= 6 && j <= 8;
            if (key) {
                AddGrid(o, X, Y, 1, 1, 0, psSolid, 2, nullptr, kGrey);
            } else {
                AddGrid(o, X, Y, 1, 1, 0, psClear, 2, nullptr, pad ? TColor(0) : kSilver);
            }
        }
    }
    for (float y : {-7.0f, 8.0f}) {
        const float o[3] = {-3, y, -5};
        AddGrid(o, X, Z, 11, 1, 0, psClear, 2, nullptr, kGrey);
    }
    for (float x : {-3.0f, 8.0f}) {
        const float o[3] = {x, -7, -5};
        AddGrid(o, Y, Z, 15, 1, 0, psClear, 2, nullptr, kMidGrey);
    }
    // The lid, hinged at x = -2 and leaning back to x = -6.3 at z = 7.
    const float up[3] = {-4.3f / 11, 0, 1};
    const float back[3] = {-2, -7, -4};
    AddGrid(back, Y, up, 15, 11, 0, psClear, 2, nullptr, kSilver);
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 15; ++j) {
            // The inner side of the lid runs parallel to its back, one tenth further forward.
            // Cells 1 to 9 by 1 to 13 form the screen, leaving a frame one cell wide.
            const float o[3] = {-1 + up[0] * i, -7.0f + j, -4.0f + i};
            const bool screen = i >= 1 && i <= 9 && j >= 1 && j <= 13;
            AddGrid(o, Y, up, 1, 1, 0, psClear, 2, nullptr, screen ? kAqua : kGrey);
        }
    }
    // Eleven steps of the lean lead from x = -2, z = -4 to x = -6.3, z = 7, where the top edge
    // closes the gap between back and front.
    const float edge[3] = {-2 + 11 * up[0], -7, 7};
    AddGrid(edge, Y, X, 15, 1, 0, psClear, 2, nullptr, kDarkGrey);
    for (float y : {-7.0f, 8.0f}) {
        const float o[3] = {-2, y, -4};
        AddGrid(o, up, X, 11, 1, 0, psClear, 2, nullptr, kMidGrey);
    }
}

void T3DSurface::Horn() {
    Begin(*this, 9, 0.1f);
    // Each list holds x, y, z per corner, so 12 numbers make one four-cornered face; a list whose
    // length is not a multiple of three would lose its remainder.
    const auto face = [&](std::initializer_list<float> c) {
        AddFace(kAqua, kTeal, psSolid, 1, c.begin(), static_cast<int>(c.size() / 3));
    };
    // One end wall and four sides form a box 4 by 2 across from x = -5 to x = -3. The last four
    // faces widen it to 8 by 6 at x = 3, and that end stays open.
    face({-5, -2, -1, -5, 2, -1, -5, 2, 1, -5, -2, 1});
    face({-5, -2, 1, -5, 2, 1, -3, 2, 1, -3, -2, 1});
    face({-5, -2, -1, -5, 2, -1, -3, 2, -1, -3, -2, -1});
    face({-5, -2, -1, -5, -2, 1, -3, -2, 1, -3, -2, -1});
    face({-5, 2, -1, -5, 2, 1, -3, 2, 1, -3, 2, -1});
    face({-3, -2, 1, -3, 2, 1, 3, 4, 3, 3, -4, 3});
    face({-3, -2, -1, -3, 2, -1, 3, 4, -3, 3, -4, -3});
    face({-3, -2, -1, -3, -2, 1, 3, -4, 3, 3, -4, -3});
    face({-3, 2, -1, -3, 2, 1, 3, 4, 3, 3, 4, -3});
}

void T3DSurface::Dipole() {
    Begin(*this, 10, 0.1f);
    const auto rim = [](int k, float z, float* out) {
        // Twelve steps of 30 degrees make the full circle of radius 1.
        const double a = M_PI * k / 6;
        out[0] = static_cast<float>(std::cos(a));
        out[1] = static_cast<float>(std::sin(a));
        out[2] = z;
    };
    const auto arm = [&](float z0, TColor brush, TColor pen) {
        for (int s = 0; s < 9; ++s) {
            for (int k = 0; k < 12; ++k) {
                float c[12];
                rim(k, z0 + s, c);
                rim(k + 1, z0 + s, c + 3);
                rim(k + 1, z0 + s + 1, c + 6);
                rim(k, z0 + s + 1, c + 9);
                AddFace(brush, pen, psSolid, 1, c, 4);
            }
        }
        for (float z : {z0, z0 + 9}) {
            // Each end is closed by six four-cornered faces, from the centre over three
            // neighbouring rim points, which is why k advances by 2.
            for (int k = 0; k < 12; k += 2) {
                float c[12] = {0, 0, z};
                rim(k, z, c + 3);
                rim(k + 1, z, c + 6);
                rim(k + 2, z, c + 9);
                AddFace(brush, pen, psSolid, 1, c, 4);
            }
        }
    };
    // The arms reach from z = 1 to 10 and from z = -10 to -1, leaving a gap of 2 tenths round the
    // origin.
    arm(1, kAqua, kTeal);
    arm(-10, kLime, kGreen);
}

namespace {

// Each band covers 15 degrees from the pole at z = 1 downwards, with 24 faces round the full
// circle. Twelve bands close the unit sphere and six stop at the equator with no face across the
// opening. In the band at a pole two corners of each face coincide, so it looks like a triangle.
void SphereBands(T3DSurface& s, int bands) {
    const auto corner = [](int t, int p, float* out) {
        const double theta = M_PI * t / 12;
        const double phi = M_PI * p / 12;
        out[0] = static_cast<float>(std::sin(theta) * std::cos(phi));
        out[1] = static_cast<float>(std::sin(theta) * std::sin(phi));
        out[2] = static_cast<float>(std::cos(theta));
    };
    for (int t = 0; t < bands; ++t) {
        for (int p = 0; p < 24; ++p) {
            float c[12];
            corner(t, p, c);
            corner(t, p + 1, c + 3);
            corner(t + 1, p + 1, c + 6);
            corner(t + 1, p, c + 9);
            s.AddElement(T3DSurface::TVariable3DElement{kAqua, 0, psSolid, 1, 4, c});
        }
    }
}

} // namespace

void T3DSurface::Sphere() {
    Begin(*this, 11, 1.0f);
    SphereBands(*this, 12);
}

void T3DSurface::Hemisphere() {
    Begin(*this, 12, 1.0f);
    SphereBands(*this, 6);
}

// ---------------------------------------------------------------------------
// Shape file

bool T3DSurface::LoadSurface(AnsiString fileName) {
    // The name is taken by value because a caller may well pass this surface's own FileName, which
    // is emptied here. The old model is gone even when reading then fails.
    Clear();
    std::string text;
    if (!ReadSmallRegularFile(fileName, text)) {
        return false;
    }
    ShapeType = 1;
    FileName = fileName;
    Scale = 1.0f;

    TLineReader lines(text);
    std::vector<std::string> fields;
    // A readable but empty file counts as loaded and gives a model without faces.
    if (!lines.Next(fields)) {
        return true;
    }
    // A negative count is taken as 0. A count larger than the file can supply merely ends the loop
    // when the lines run out.
    const int32_t faces = std::max(IntField(fields, 0), 0);
    std::vector<float> corners;
    for (int32_t f = 0; f < faces; ++f) {
        if (!lines.Next(fields)) {
            break;
        }
        const TColor brush = IntField(fields, 0);
        const TColor pen = IntField(fields, 1);
        const TPenStyle style = StoredPenStyle(IntField(fields, 2));
        // A pen wider than the inset itself draws nothing more.
        const int width = std::clamp(IntField(fields, 3), 0, 100);
        const int32_t n = std::max(IntField(fields, 4), 0);
        corners.clear();
        bool whole = true;
        // The corner list grows line by line and is not sized from n, so a huge count in the
        // record costs no more memory than the lines that really follow.
        for (int32_t i = 0; i < n; ++i) {
            if (!lines.Next(fields)) {
                whole = false;
                break;
            }
            corners.push_back(RealField(fields, 0));
            corners.push_back(RealField(fields, 1));
            corners.push_back(RealField(fields, 2));
        }
        // A face cut off by the end of the text is dropped whole, while the faces before it stay
        // and the load still succeeds.
        if (!whole) {
            break;
        }
        AddFace(brush, pen, style, width, corners.data(), n);
    }
    return true;
}

// Writes the layout LoadSurface reads: the face count, then for each face its colours, pen style,
// pen width and corner count, followed by one line per corner. Shared vertices are written out
// again for every face and are folded together on loading. The coordinates are the stored ones,
// scaled and turned; labels are not written.
bool T3DSurface::SaveSurface(AnsiString fileName) const {
    std::FILE* f = std::fopen(fileName.c_str(), "w");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "%d\n", static_cast<int>(Elements.size()));
    for (const T3DElement& e : Elements) {
        std::fprintf(f, "%d, %d, %d, %d, %d\n", static_cast<int>(e.BrushColor),
                     static_cast<int>(e.PenColor), static_cast<int>(e.PenStyle), e.PenWidth,
                     static_cast<int>(e.Vertices.size()));
        for (int index : e.Vertices) {
            const TVertex& v = Vertices[static_cast<std::size_t>(index)];
            // "%g" keeps six significant digits, so 0.1234567 is written as 0.123457.
            std::fprintf(f, "%s, %s, %s\n", AnsiString::Format("%g", v.x).c_str(),
                         AnsiString::Format("%g", v.y).c_str(),
                         AnsiString::Format("%g", v.z).c_str());
        }
    }
    // Buffered output may reach the disk only on closing, so the result of the close belongs to
    // the answer.
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------------------
// Painting

void T3DSurface::SortWeightedIndices(std::vector<uint64_t>& keys, int first, int last) {
    // Quicksort on the middle element, looping on the larger part so that
    // the stack stays shallow.
    while (first < last) {
        // Both bounds are inclusive. The keys made by Paint differ from one another because each
        // holds its face number, so the order does not depend on how the sort treats equals.
        const uint64_t pivot = keys[static_cast<std::size_t>(first + (last - first) / 2)];
        int i = first;
        int j = last;
        while (i <= j) {
            while (keys[static_cast<std::size_t>(i)] < pivot) {
                ++i;
            }
            while (keys[static_cast<std::size_t>(j)] > pivot) {
                --j;
            }
            if (i <= j) {
                std::swap(keys[static_cast<std::size_t>(i)], keys[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (j - first < last - i) {
            SortWeightedIndices(keys, first, j);
            first = i;
        } else {
            SortWeightedIndices(keys, i, last);
            last = j;
        }
    }
}

void T3DSurface::Paint(TCanvas* canvas, const TRect& rect, const float matrix[9], float aspect,
                       double size) const {
    // The inset position is a fraction of the rectangle: with Left 0, Right 200 and 0.85 the
    // centre is at 170. Values that are not finite fall back to the upper right.
    const double x = std::isfinite(InsetX) ? InsetX : 0.85;
    const double y = std::isfinite(InsetY) ? InsetY : 0.15;
    const double cx = rect.Left + (static_cast<double>(rect.Right) - rect.Left) * x;
    const double cy = rect.Top + (static_cast<double>(rect.Bottom) - rect.Top) * y;
    // An inset size of 0 stands for 0.2 of the given size and does not hide the model.
    const double scale = (InsetSize != 0 ? InsetSize : 0.2) * size;
    // The clamp keeps the conversion to int defined even for extreme fractions.
    Paint(canvas, static_cast<int>(std::clamp(cx, -1e7, 1e7)),
          static_cast<int>(std::clamp(cy, -1e7, 1e7)), matrix, aspect, scale);
}

void T3DSurface::Paint(TCanvas* canvas, int cx, int cy, const float matrix[9], float aspect,
                       double scale) const {
    if (Vertices.empty() || Elements.empty()) {
        return;
    }
    std::vector<TPoint> pixels(Vertices.size());
    std::vector<float> depth(Vertices.size());
    std::vector<uint8_t> usable(Vertices.size());
    float least = std::numeric_limits<float>::infinity();
    float greatest = -least;
    for (std::size_t i = 0; i < Vertices.size(); ++i) {
        const TVertex& v = Vertices[i];
        const float X = matrix[0] * v.x + matrix[1] * v.y + matrix[2] * v.z;
        const float Y = matrix[3] * v.x + matrix[4] * v.y + matrix[5] * v.z;
        const float Z = matrix[6] * v.x + matrix[7] * v.y + matrix[8] * v.z;
        // The viewer sits on the Z axis at height aspect, so a larger Z is nearer and drawn
        // larger. With aspect 4 and scale 100, a vertex at Z = 0 gets the factor 25 and one at Z =
        // 2 gets 50.
        const float d = aspect - Z;
        const float s = static_cast<float>(scale / d);
        const double px = cx + static_cast<double>(s) * X;
        // Pixel rows count downwards, hence the minus sign.
        const double py = cy - static_cast<double>(s) * Y;
        // A vertex at or behind the viewpoint has no picture.
        usable[i] = d > 0 && std::isfinite(px) && std::isfinite(py) && std::isfinite(Z);
        if (!usable[i]) {
            continue;
        }
        pixels[i] = TPoint(static_cast<int>(std::clamp(px, -1e7, 1e7)),
                           static_cast<int>(std::clamp(py, -1e7, 1e7)));
        depth[i] = Z;
        least = std::min(least, Z);
        greatest = std::max(greatest, Z);
    }
    // Spreads the depth range over 16 bits. For Z from -1 to 1 the factor is 32750, so a face with
    // mean depth 0 gets 32750 + 10 = 32760. A model of a single depth would divide by zero; it
    // gets 0, and all its faces share the part 10.
    const float k = greatest > least ? 65500.0f / (greatest - least) : 0.0f;
    std::vector<uint64_t> keys;
    keys.reserve(Elements.size());
    for (std::size_t i = 0; i < Elements.size(); ++i) {
        const T3DElement& e = Elements[i];
        if (e.Vertices.empty()) {
            continue;
        }
        bool ok = true;
        float sum = 0;
        for (int index : e.Vertices) {
            // One vertex without a picture drops the whole face, as nothing is clipped at the
            // viewpoint. Its depth entry is 0, which does no harm because the sum is then
            // discarded.
            ok = ok && usable[static_cast<std::size_t>(index)];
            sum += depth[static_cast<std::size_t>(index)];
        }
        if (!ok) {
            continue;
        }
        const float m = sum / static_cast<float>(e.Vertices.size());
        const uint64_t part =
            k > 0 ? static_cast<uint64_t>(std::clamp((m - least) * k + 10, 0.0f, 65535.0f)) : 10;
        // Depth goes in the upper half and the face number in the lower, so ascending order paints
        // the farthest faces first and nearer ones cover them. Faces of equal depth keep the order
        // in which they were added.
        keys.push_back((part << 32) | i);
    }
    if (!keys.empty()) {
        SortWeightedIndices(keys, 0, static_cast<int>(keys.size()) - 1);
    }
    // Faces in batches through the drawing layer; a text ends a batch.
    std::vector<POINT> points;
    std::vector<PolygonFace> faces;
    // Submits the collected faces and empties both lists together, since the offsets in the faces
    // refer to the point list of the same batch.
    const auto flush = [&]() {
        if (!faces.empty()) {
            PolygonFaces(canvas->GetHandle(), points.data(), static_cast<int>(points.size()),
                         faces.data(), static_cast<int>(faces.size()));
            points.clear();
            faces.clear();
        }
    };
    for (uint64_t key : keys) {
        const T3DElement& e = Elements[static_cast<std::size_t>(key & 0xFFFFFFFFu)];
        if (e.Vertices.size() == 1) {
            // The faces collected so far lie behind this label and must be drawn before it, or
            // they would cover it.
            flush();
            canvas->GetBrush()->SetColor(e.BrushColor);
            const TPoint p = pixels[static_cast<std::size_t>(e.Vertices[0])];
            canvas->TextOut(p.x, p.y, e.Label);
            continue;
        }
        // The reference stays valid to the end of this pass because only the point list grows
        // below.
        PolygonFace& f = faces.emplace_back();
        // The offset is taken before the corners are appended: two four-cornered faces in one
        // batch start at 0 and 4.
        f.first = static_cast<int>(points.size());
        f.count = static_cast<int>(e.Vertices.size());
        f.brushColor = static_cast<COLORREF>(e.BrushColor);
        f.penStyle = static_cast<int>(e.PenStyle);
        f.penWidth = e.PenWidth;
        f.penColor = static_cast<COLORREF>(e.PenColor);
        for (int index : e.Vertices) {
            points.push_back(pixels[static_cast<std::size_t>(index)]);
        }
    }
    // Draws the last batch, which no label has ended.
    flush();
}

// ---------------------------------------------------------------------------
// Settings block

void T3DSurface::WriteSettings(TWriter* writer) const {
    // The leading 2 is the layout version. Order and types must match ReadSettings step by step,
    // and any change of layout needs a higher number there and here.
    writer->WriteInteger(2);
    writer->WriteInteger(ShapeType);
    if (ShapeType == 1) {
        writer->WriteString(FileName);
    }
    writer->WriteInteger(Top);
    writer->WriteInteger(Front);
    writer->WriteFloat(InsetX);
    writer->WriteFloat(InsetY);
    writer->WriteFloat(InsetSize);
}

void T3DSurface::ReadSettings(TReader* reader) {
    const int32_t version = reader->ReadInteger();
    // Tested before anything else is read, so this surface is still unchanged when the exception
    // leaves.
    if (version > 2) {
        throw TKZExceptions(AnsiString("Newer 3-D surface settings version."));
    }
    ShapeType = static_cast<uint8_t>(reader->ReadInteger());
    // The name is present in the block only for type 1, so the test must be the same as in
    // WriteSettings or all later values shift. For other types the earlier name stays.
    if (ShapeType == 1) {
        FileName = reader->ReadString();
    }
    Top = reader->ReadInteger();
    Front = reader->ReadInteger();
    // Version 1 blocks end after Front, so the inset gets its defaults. In version 2 all three
    // numbers are read before any is checked, which keeps the reader in step even if one is not
    // finite.
    if (version >= 2) {
        const double x = reader->ReadFloat();
        const double y = reader->ReadFloat();
        const double size = reader->ReadFloat();
        InsetX = std::isfinite(x) ? x : 0.85;
        InsetY = std::isfinite(y) ? y : 0.15;
        InsetSize = std::isfinite(size) ? size : 0.25;
    } else {
        InsetX = 0.85;
        InsetY = 0.15;
        InsetSize = 0.25;
    }
    // Comes last because rebuilding the model uses the type, the name, Top and Front read above.
    InitSurface();
}
