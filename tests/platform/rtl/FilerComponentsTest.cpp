/*
 * Checks how component trees and variants are written to a stream and read back, and how damaged
 * streams are refused. The test classes name their properties in DefineProperties, which serves
 * both directions: a writer runs the write callbacks, and a reader matches stored names and runs
 * the read ones. Objects are made from their stored class names, so the fixture registers the
 * classes before any reading. A stream holds a header and then an object: class name, own name,
 * properties up to a vaNull, and children up to another vaNull.
 */
#include "platform/rtl/Filer.h"
#include "platform/rtl/Variant.h"

#include "tests/support/CommonTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using qvtest::LoadStream;
using qvtest::StreamBytes;

// An object property that streams as "Font.Size" and "Font.Name".
class TTestFont : public TPersistent {
public:
    int Size = 10;
    AnsiString Name = "Arial";

protected:
    // The last argument says whether the property is written. A Size of 10 is left out and a
    // reader then keeps the value the object was built with, so this condition must agree with the
    // initial value of the field. The names carry no prefix here; "Font." is added where the
    // owning item hands this object over.
    void DefineProperties(TFiler* filer) override {
        filer->DefineProperty(
            "Size", [this](TReader* r) { Size = r->ReadInteger(); },
            [this](TWriter* w) { w->WriteInteger(Size); }, Size != 10);
        filer->DefineProperty(
            "Name", [this](TReader* r) { Name = r->ReadString(); },
            [this](TWriter* w) { w->WriteString(Name); }, true);
    }
};

// Carries integer, 8-bit text, variant, boolean, wide text and nested object properties, so that
// one component exercises the different value tags of the stream.
class TTestItem : public TComponent {
public:
    using TComponent::TComponent;

    int Count = 0;
    AnsiString Title;
    Variant Value;
    bool Flag = false;
    WideString Caption;
    TTestFont Font;

protected:
    // The order of these calls is the order in the stream, and tests below compare whole streams
    // byte by byte. The base class comes first, which puts Tag ahead of Count. Title and Value are
    // written even when empty; the others are left out at their defaults.
    void DefineProperties(TFiler* filer) override {
        TComponent::DefineProperties(filer);
        filer->DefineProperty(
            "Count", [this](TReader* r) { Count = r->ReadInteger(); },
            [this](TWriter* w) { w->WriteInteger(Count); }, Count != 0);
        filer->DefineProperty(
            "Title", [this](TReader* r) { Title = r->ReadString(); },
            [this](TWriter* w) { w->WriteString(Title); }, true);
        filer->DefineObjectProperties("Font", &Font);
        filer->DefineProperty(
            "Value", [this](TReader* r) { Value = r->ReadVariant(); },
            [this](TWriter* w) { w->WriteVariant(Value); }, true);
        filer->DefineProperty(
            "Flag", [this](TReader* r) { Flag = r->ReadBoolean(); },
            [this](TWriter* w) { w->WriteBoolean(Flag); }, Flag);
        filer->DefineProperty(
            "Caption", [this](TReader* r) { Caption = r->ReadWideString(); },
            [this](TWriter* w) { w->WriteWideString(Caption); }, !Caption.IsEmpty());
    }
};

// Streams the components it owns as its children.
class TTestBox : public TComponent {
public:
    using TComponent::TComponent;

    // Passes the components in index order, which is the order they are stored in and the order in
    // which they rejoin the box on reading.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override {
        (void)root;
        for (int i = 0; i < ComponentCount(); ++i) {
            proc(Components(i));
        }
    }
};

class FilerComponents : public ::testing::Test {
protected:
    // Registration is shared by the whole process, so TearDown takes both names out again.
    void SetUp() override {
        RegisterClass("TTestItem", [](TComponent* owner) { return new TTestItem(owner); });
        RegisterClass("TTestBox", [](TComponent* owner) { return new TTestBox(owner); });
    }
    void TearDown() override {
        UnRegisterClass("TTestItem");
        UnRegisterClass("TTestBox");
    }
};

// Gives the whole stream for a component, header included, so that tests can compare it, cut it
// short or read it back.
Bytes Written(TComponent* component) {
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteComponent(component);
    return StreamBytes(stream);
}

// Reads a component owned by `owner` from the bytes.
TComponent* ReadBack(const Bytes& bytes, TComponent* owner) {
    TMemoryStream stream;
    LoadStream(stream, bytes);
    TReader reader(&stream);
    return reader.ReadComponent(owner);
}

// A short tagged string as the stream holds it.
Bytes Str(const std::string& text) {
    // The length takes one byte, so the text must not be longer than 255. "Count" becomes
    // vaString, 5 and its five letters.
    Bytes out = {vaString, static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

const Bytes kHeader = {'Q', 'V', 'C', '1'};

TEST_F(FilerComponents, ATreeComesBackWithItsPropertiesChildrenAndOwners) {
    TTestBox box(nullptr);
    box.SetName("Box");
    box.SetTag(7);
    // The box owns its items, so they go with it and the test does not delete them.
    auto* first = new TTestItem(&box);
    first->SetName("First");
    // Too large for the one-byte integer form that small values use.
    first->Count = 300;
    first->Title = "caf\xE9";
    first->Value = Variant(2.5);
    first->Flag = true;
    first->Caption = WideString(u"\u03B1\u03B2");
    first->Font.Size = 12;
    first->Font.Name = "Mono";
    // Left without a name, count or caption, to show what an item looks like when those properties
    // are not stored.
    auto* second = new TTestItem(&box);
    second->Value = Variant::FromError(2042);

    TComponent owner(nullptr);
    TComponent* read = ReadBack(Written(&box), &owner);

    // Only the box belongs to the outer owner; its two items must belong to the box.
    ASSERT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), read);
    auto* readBox = dynamic_cast<TTestBox*>(read);
    ASSERT_NE(readBox, nullptr);
    EXPECT_EQ(readBox->GetName(), "Box");
    EXPECT_EQ(readBox->GetTag(), 7);
    ASSERT_EQ(readBox->ComponentCount(), 2);
    auto* a = dynamic_cast<TTestItem*>(readBox->Components(0));
    auto* b = dynamic_cast<TTestItem*>(readBox->Components(1));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->GetName(), "First");
    EXPECT_EQ(a->Count, 300);
    EXPECT_EQ(a->Title, "caf\xE9");
    EXPECT_TRUE(VarSameValue(a->Value, Variant(2.5)));
    EXPECT_TRUE(a->Flag);
    EXPECT_EQ(a->Caption, WideString(u"\u03B1\u03B2"));
    EXPECT_EQ(a->Font.Size, 12);
    EXPECT_EQ(a->Font.Name, "Mono");
    EXPECT_EQ(b->GetName(), "");
    EXPECT_EQ(b->Value.VType(), varError);
    EXPECT_EQ(b->Value.ErrorCode(), 2042);
    // Zero was not written, so this is the value the new item started with.
    EXPECT_EQ(b->Count, 0);
}

TEST_F(FilerComponents, PropertiesAtTheirDefaultsAreLeftOutAndTheRestKeepTheirOrder) {
    TTestItem item(nullptr);
    item.Title = "t";
    item.Font.Name = "A";
    item.Flag = true;
    // Count at 0, Font.Size at 10 and the empty Caption do not appear, while the empty Value is
    // stored as vaNil. A boolean is its tag alone, with no bytes after it. The first vaNull ends
    // the properties and the second ends the list of children, empty here.
    const Bytes expected = Join({kHeader,
                                 Str("TTestItem"),
                                 Str(""),
                                 Str("Title"),
                                 Str("t"),
                                 Str("Font.Name"),
                                 Str("A"),
                                 Str("Value"),
                                 {vaNil},
                                 Str("Flag"),
                                 {vaTrue},
                                 {vaNull},
                                 {vaNull}});
    EXPECT_EQ(Written(&item), expected);

    // -1 fits the one-byte form and is stored as 0xFF.
    item.SetTag(-1);
    item.Count = 2;
    item.Font.Size = 9;
    // The added properties take their places by the order of DefineProperties and not by when they
    // were set: Tag before Count, and Font.Size before Font.Name.
    const Bytes changed = Join({kHeader,
                                Str("TTestItem"),
                                Str(""),
                                Str("Tag"),
                                {vaInt8, 0xFF},
                                Str("Count"),
                                {vaInt8, 2},
                                Str("Title"),
                                Str("t"),
                                Str("Font.Size"),
                                {vaInt8, 9},
                                Str("Font.Name"),
                                Str("A"),
                                Str("Value"),
                                {vaNil},
                                Str("Flag"),
                                {vaTrue},
                                {vaNull},
                                {vaNull}});
    EXPECT_EQ(Written(&item), changed);
}

TEST_F(FilerComponents, VariantsOfEveryCellKindComeBackWithTheirKind) {
    struct Case {
        const char* name;
        Variant value;
    };
    // The rows differ in kind even where the values are close, such as a byte, a smallint and an
    // integer. Texts include a NUL, a length beyond one byte and a character that needs two 16-bit
    // units, as these break a reader that stops at a NUL or miscounts.
    const std::vector<Case> cases = {
        {"empty", Variant()},
        {"null", Variant::Null()},
        {"byte", Variant::FromByte(200)},
        {"smallint", Variant::FromSmallint(-300)},
        {"small integer", Variant(5)},
        {"integer", Variant(-2000000000)},
        {"single", Variant::FromSingle(1.25f)},
        {"double", Variant(-0.1)},
        {"not a number", Variant(std::nan(""))},
        {"currency", Variant::FromCurrency(-123456789012345)},
        {"date", Variant::FromDate(45000.75)},
        {"false", Variant(false)},
        {"true", Variant(true)},
        {"8-bit text with a NUL", Variant(AnsiString(std::string("a\0\xB0", 3)))},
        {"long 8-bit text", Variant(AnsiString(std::string(300, 'x')))},
        {"16-bit text", Variant(WideString(u"\u03B1\U0001F600"))},
        {"empty 16-bit text", Variant(WideString())},
        {"error", Variant::FromError(-2146826259)},
        {"empty array", Variant::FromArray({})},
        {"array with a null and an array",
         Variant::FromArray({Variant(1), Variant::Null(), Variant::FromArray({Variant("x")})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream stream;
        TWriter writer(&stream);
        writer.WriteVariant(c.value);
        writer.WriteInteger(77);
        // Writing leaves the position at the end, so it goes back to the start before the reader
        // begins.
        stream.SetPosition(0);
        TReader reader(&stream);
        const Variant read = reader.ReadVariant();
        // The kind is checked apart from the value, so that a byte coming back as an integer of
        // the same value would be noticed.
        EXPECT_EQ(read.VType(), c.value.VType());
        // NaN is not equal to itself, so it cannot go through the comparison of values.
        if (c.value.VType() == varDouble && std::isnan(c.value.AsDouble())) {
            EXPECT_TRUE(std::isnan(read.AsDouble()));
        } else {
            EXPECT_TRUE(VarSameValue(read, c.value));
        }
        // Exactly the value's bytes were taken.
        EXPECT_EQ(reader.ReadInteger(), 77);
    }
}

TEST_F(FilerComponents, VariantsNestedTooDeeplyAreRefusedBothWays) {
    Variant deepest = Variant(1);
    // Wraps the number in exactly kMaxStreamNesting arrays, the deepest value that both sides must
    // still accept.
    for (int i = 0; i < kMaxStreamNesting; ++i) {
        deepest = Variant::FromArray({deepest});
    }
    TMemoryStream stream;
    TWriter writer(&stream);
    writer.WriteVariant(deepest);
    stream.SetPosition(0);
    TReader reader(&stream);
    EXPECT_EQ(reader.ReadVariant().VType(), deepest.VType());

    const Variant tooDeep = Variant::FromArray({deepest});
    TMemoryStream other;
    TWriter otherWriter(&other);
    // One array more than the limit. The writer has to refuse it too, or it would produce a stream
    // that its own reader rejects.
    EXPECT_THROW(otherWriter.WriteVariant(tooDeep), EWriteError);

    Bytes bytes;
    // Each pass opens a list holding one element, and <= makes one list more than the limit. The
    // bytes are put together by hand because the writer refuses to make such a stream.
    for (int i = 0; i <= kMaxStreamNesting; ++i) {
        bytes.insert(bytes.end(), {vaList, vaInt8, 1});
    }
    bytes.push_back(vaNil);
    TMemoryStream crafted;
    LoadStream(crafted, bytes);
    TReader craftedReader(&crafted);
    EXPECT_THROW(craftedReader.ReadVariant(), EReadError);
}

TEST_F(FilerComponents, EveryCutOfAStreamIsRefusedAndLeavesNothingBehind) {
    TTestBox box(nullptr);
    box.SetTag(3);
    auto* item = new TTestItem(&box);
    item->Title = "title";
    item->Value = Variant::FromArray({Variant(WideString(u"w")), Variant::FromCurrency(5)});
    item->Caption = WideString(u"cap");
    // With a second child, some cuts fall after a finished item, so children already read must be
    // given up along with the box.
    new TTestItem(&box);
    const Bytes whole = Written(&box);

    TComponent owner(nullptr);
    // Tries each length from nothing up to one byte short of the whole, so even a stream lacking
    // only its last vaNull has to fail.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(ReadBack(cut, &owner), EReadError);
        // One owner serves all the cuts, so a component left behind by one of them would show here
        // and in the rounds after it.
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
    // After all the failures the same owner must still take the complete tree.
    TComponent* read = ReadBack(whole, &owner);
    EXPECT_EQ(read->ComponentCount(), 2);
}

// The message of the filer error that reading the bytes raises.
std::string ReadFailure(const Bytes& bytes) {
    // Declared outside the try block so that it is still alive in the handler, where it is
    // searched for leftovers.
    TComponent owner(nullptr);
    try {
        ReadBack(bytes, &owner);
    } catch (const EFilerError& e) {
        // A leftover replaces the message, which makes the caller's comparison fail and say why.
        if (owner.ComponentCount() != 0) {
            return "left a component";
        }
        // Both kinds arrive through the common base class, so the cast tells them apart and the
        // label puts the kind into the compared text.
        return (dynamic_cast<const EClassNotFound*>(&e) ? "EClassNotFound: " : "EReadError: ") +
               e.Message.std_str();
    }
    return "no error";
}

TEST_F(FilerComponents, DamagedStreamsAreRefusedWithAClearError) {
    // An item whose property list is still open: a case adds its properties and then `end`, which
    // closes that list and the empty list of children.
    const Bytes item = Join({Str("TTestItem"), Str("")});
    const Bytes end = {vaNull, vaNull};
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    };
    Bytes deep = kHeader;
    // Each box closes its properties at once, so the next box becomes its child. The loop opens
    // one more than the limit and closes none, because the reader must stop at the depth before it
    // finds that the bytes run out.
    for (int i = 0; i <= kMaxStreamNesting; ++i) {
        deep = Join({deep, Str("TTestBox"), Str(""), {vaNull}});
    }
    // Each row damages one thing and names the exact error. The long lengths are little-endian:
    // 0xF0 0xFF 0xFF 0x7F claims 0x7FFFFFF0 characters where nine follow, and that must end as a
    // read error. The byte 0xFF after vaInt8 is a count of -1. The text "3" is refused for Count
    // and not converted to a number.
    const std::vector<Case> cases = {
        {"wrong header", Join({{'Q', 'V', 'C', '2'}, item, end}),
         "EReadError: Invalid stream format"},
        {"unknown class", Join({kHeader, Str("TNope"), Str(""), end}),
         "EClassNotFound: Class TNope not found"},
        {"unknown property", Join({kHeader, item, Str("Bogus"), {vaInt8, 1}, end}),
         "EReadError: Property Bogus does not exist"},
        {"unknown sub-property", Join({kHeader, item, Str("Font.Color"), {vaInt8, 1}, end}),
         "EReadError: Property Font.Color does not exist"},
        {"value of another kind", Join({kHeader, item, Str("Count"), Str("3"), end}),
         "EReadError: Invalid property value"},
        {"property name that is no string", Join({kHeader, item, {vaInt8, 1}, end}),
         "EReadError: Invalid property value"},
        {"unknown variant tag", Join({kHeader, item, Str("Value"), {vaIdent}, end}),
         "EReadError: Invalid property value"},
        {"class name longer than the stream",
         Join({kHeader, {vaLString, 0xF0, 0xFF, 0xFF, 0x7F}, Str("TTestItem")}),
         "EReadError: Stream read error"},
        {"16-bit text longer than the stream",
         Join({kHeader, item, Str("Caption"), {vaWString, 0x00, 0x00, 0x00, 0x40}, end}),
         "EReadError: Stream read error"},
        {"array longer than the stream",
         Join({kHeader, item, Str("Value"), {vaList, vaInt32, 0xFF, 0xFF, 0xFF, 0x7F}, end}),
         "EReadError: Stream read error"},
        {"negative array count", Join({kHeader, item, Str("Value"), {vaList, vaInt8, 0xFF}, end}),
         "EReadError: Invalid property value"},
        {"a child of an unknown class after a good one",
         Join({kHeader,
               Str("TTestBox"),
               Str(""),
               {vaNull},
               item,
               end,
               Str("TNope"),
               Str(""),
               end,
               {vaNull}}),
         "EClassNotFound: Class TNope not found"},
        {"objects nested too deeply", deep, "EReadError: Components nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadFailure(c.bytes), c.error);
    }
}

TEST_F(FilerComponents, ClassesAreFoundByNameInAnyCase) {
    EXPECT_TRUE(GetClass("ttestitem"));
    // GetClass answers an unknown name with an empty result, while FindClass below raises an
    // error.
    EXPECT_FALSE(GetClass("TUnknown"));
    try {
        FindClass("TUnknown");
        // Reached only if nothing was thrown; without it the test would pass when the error is
        // missing.
        ADD_FAILURE() << "no error";
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message, "Class TUnknown not found");
    }
    // A later registration replaces the first.
    RegisterClass("TTESTITEM", [](TComponent* owner) { return new TTestBox(owner); });
    TComponent owner(nullptr);
    // Asks with another spelling than the one just registered and must get the box, which shows
    // that both spellings share one entry.
    TComponent* made = FindClass("TTestItem")(&owner);
    EXPECT_NE(dynamic_cast<TTestBox*>(made), nullptr);
    EXPECT_EQ(made->GetOwner(), &owner);
}

} // namespace
