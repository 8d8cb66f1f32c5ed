#pragma once
// The address of one part of a measurement tree: an index per nesting level,
// walked from the root through the children, and a type that says what the
// path ends in (a sub-array, one of its axes, an axis caption or one value).
// A graph keeps one and follows it to find the array it draws.

#include "SmartVector.h"

#include "BasePack/XYZArray/XYZArray.h"
#include "BasePack/XYZArray/Xyzvariant.h"
#include "platform/rtl/AnsiString.h"

#include <cstdint>

class TReader;
class TWriter;

class TDataPath {
public:
    TDataPath() = default;
    TDataPath(const TDataPath&) = default;
    TDataPath& operator=(const TDataPath&) = default;
    ~TDataPath() = default;

    TXYZVariantType GetType() const { return FType; }
    // Accepts the labels (2 to 4), the values (6, 7) and the arrays (8 to 10);
    // anything else throws "Unsupported DataPath type." and changes nothing.
    void SetType(TXYZVariantType type);
    // True for the types SetType accepts.
    static bool IsSupportedType(int type);

    unsigned int size() const { return FPath.size(); }
    unsigned int& operator[](unsigned int i) { return FPath[i]; }
    unsigned int operator[](unsigned int i) const { return FPath[i]; }
    void resize(unsigned int n) { FPath.resize(n); }
    // Types 8, 9 and 10.
    bool IsArrayType() const;
    bool operator!=(const TDataPath& other) const;

    // ---- Walking a tree ----
    // Throws "DataPath is undefined." for type 0. The entries are checked on
    // the way: an entry that leads past the tree throws "DataPath does not fit
    // the array." instead of reading outside it. walked receives the levels
    // walked (the position of the value index for types 6 and 7).
    const TXYZArray& GetPathPointer(const TXYZArray& root, int* walked) const;
    bool VerifyPath(const TXYZArray& root) const;
    // Cuts and clamps the entries to the tree; true when nothing changed.
    bool ValidatePath(const TXYZArray& root);
    // Array types only ("DataPath is not array type."). The writable form
    // unshares every node on the way.
    const TXYZArray& ApplyArrayPath(const TXYZArray& root) const;
    TXYZArray& ApplyArrayPath(TXYZArray& root) const;
    // Mend the path while walking.
    TXYZArray& ApplyValidatedArrayPath(TXYZArray& root);
    const TXYZArray& ApplyValidatedArrayPath(const TXYZArray& root);
    // The walk on clamped private entries; the path is unchanged.
    const TXYZArray& ApplyValidArrayPath(const TXYZArray& root) const;
    TXYZVariant ApplyPath(const TXYZArray& root) const;
    // A display text; "" for anything that cannot be shown.
    AnsiString ApplyPathFormat(const TXYZArray& root) const;

    // ---- Building a path to a known node ----
    // By value (operator==) or by address; depth first, the root tested first.
    bool BuildPath(const TXYZArray& root, const TXYZArray& target);
    bool BuildPath(const TXYZArray* root, const TXYZArray* target);

    // ---- Reshaping ----
    void ToArrayPath();
    TDataPath ArrayPath() const;
    void ToTail();
    TDataPath Tail() const;
    TDataPath SubPath(unsigned int first, unsigned int count) const;
    void Prepend(const TDataPath& head);
    void Append(const TDataPath& tail);

    // ---- Text forms ----
    // "Z,0,3"; "" for type 0.
    AnsiString GetPathString() const;
    void SetPathString(AnsiString s);
    // "[0][3]Z".
    AnsiString PrintPath() const;

    // ---- Stream block ----
    void WritePath(TWriter* writer) const;
    // Refuses a newer version, an unsupported type and a count the stream
    // cannot hold before anything is changed.
    void ReadPath(TReader* reader);

private:
    // Levels walked from the root: the entries, less the value index of the
    // types 6 and 7.
    unsigned int WalkCount() const;
    template <class Compare>
    bool BuildUpPath(const TXYZArray& node, const TXYZArray& target, Compare matches);
    void CheckArrayType() const;

    TXYZVariantType FType = XYZV_Undefined;
    TSmartVector<unsigned int> FPath;
};

// A root and a node inside it, with the path between them. Kept for callers
// that remember a node by its place in a tree.
struct TXYZPointer {
    TXYZArray* Root = nullptr;
    TXYZArray* Target = nullptr;
    TDataPath Path;

    void Init();
    void Init(const TXYZPointer* other);
    void MakeUnique();
};
