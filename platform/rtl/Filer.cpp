/*
 * Moves single values, variants and whole component trees between memory and a stream as tagged
 * little-endian bytes, and keeps the table of named factories that reading needs. Both directions
 * share one description of an object: its DefineProperties calls DefineProperty on whichever filer
 * it is given. The writer answers by emitting the property, the reader by testing whether it is
 * the one just named in the stream. The reader's current name and taken flag, and the prefix for
 * nested objects, carry state between these calls. A class must be registered before a stream that
 * names it is read.
 */
#include "Filer.h"

#include "Extended.h"
#include "Variant.h"
#include "WideString.h"

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const char* const kInvalidValue = "Invalid property value";
const char* const kReadError = "Stream read error";
const char* const kWriteError = "Stream write error";
// Four bytes with no terminating NUL, so it has to be written and compared by explicit length, not
// as a C string.
const char kComponentHeader[4] = {'Q', 'V', 'C', '1'};

// Shifts bytes out of the value instead of copying memory, so the result does not depend on the
// host's byte order: the 16-bit value 300 (0x012C) becomes 2C 01. Going through the unsigned type
// keeps the shifts of negative values well defined.
template <typename T> void StoreLittleEndian(uint8_t* out, T value) {
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        out[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

template <typename U> U LoadLittleEndian(const uint8_t* in) {
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(U); ++i) {
        // The byte is widened to U before the shift. Left as a plain byte it would promote only to
        // int, and the shifts of 32 and more that a 64-bit load needs would be undefined.
        bits = static_cast<U>(bits | static_cast<U>(U{in[i]} << (8 * i)));
    }
    return bits;
}

// Folds only A to Z, independent of the locale; bytes outside ASCII must match exactly.
bool SameAsciiText(const AnsiString& a, const AnsiString& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a.data()[i]) != lower(b.data()[i])) {
            return false;
        }
    }
    return true;
}

// The mutex guards the vector, and each function below holds it while touching an entry. No two
// entries have names that differ only in ASCII case, because RegisterClass replaces instead of
// adding.
struct ClassRegistry {
    std::mutex lock;
    std::vector<std::pair<AnsiString, TComponentFactory>> classes;
};

ClassRegistry& Registry() {
    // Built on first use, so a class may be registered from another static initializer whatever
    // the order of initialization.
    static ClassRegistry registry;
    return registry;
}

// Restores the filer's prefix however DefineObjectProperties ends.
class PrefixScope {
public:
    // Extends the prefix for one nested object: "Font" turns an empty prefix into "Font.", and a
    // further "Style" inside it gives "Font.Style.". The whole earlier prefix is saved, so nested
    // scopes unwind correctly in reverse order.
    PrefixScope(AnsiString& prefix, const AnsiString& added) : prefix_(prefix), saved_(prefix) {
        prefix_ += added;
        prefix_ += ".";
    }
    ~PrefixScope() { prefix_ = saved_; }
    PrefixScope(const PrefixScope&) = delete;
    PrefixScope& operator=(const PrefixScope&) = delete;

private:
    AnsiString& prefix_;
    AnsiString saved_;
};

} // namespace

// ---------------------------------------------------------------------------
// Class registration and the streamed properties of components

void RegisterClass(const AnsiString& name, TComponentFactory factory) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (auto& entry : registry.classes) {
        if (SameAsciiText(entry.first, name)) {
            // Registering a name again replaces its factory in place; the entry keeps the spelling
            // it was first registered with.
            entry.second = std::move(factory);
            return;
        }
    }
    registry.classes.emplace_back(name, std::move(factory));
}

void UnRegisterClass(const AnsiString& name) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::erase_if(registry.classes,
                  [&](const auto& entry) { return SameAsciiText(entry.first, name); });
}

// Hands back a copy of the factory, so the caller runs it after the lock is released. A factory
// that itself looks up or registers classes therefore does not deadlock. An unknown name gives an
// empty function.
TComponentFactory GetClass(const AnsiString& name) {
    ClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const auto& entry : registry.classes) {
        if (SameAsciiText(entry.first, name)) {
            return entry.second;
        }
    }
    return {};
}

TComponentFactory FindClass(const AnsiString& name) {
    TComponentFactory factory = GetClass(name);
    // A class registered with an empty factory counts as not found too, so callers can invoke the
    // result without testing it.
    if (!factory) {
        throw EClassNotFound("Class " + name + " not found");
    }
    return factory;
}

void TPersistent::DefineProperties(TFiler* filer) {
    (void)filer;
}

// A Tag of zero is not written, so on reading such a component keeps the Tag its factory gave it.
void TComponent::DefineProperties(TFiler* filer) {
    filer->DefineProperty(
        "Tag", [this](TReader* reader) { SetTag(reader->ReadInteger()); },
        [this](TWriter* writer) { writer->WriteInteger(GetTag()); }, GetTag() != 0);
}

// By default no children are reported, and such a component is written with an empty child list.
void TComponent::GetChildren(const TGetChildProc& proc, TComponent* root) {
    (void)proc;
    (void)root;
}

TFiler::TFiler(TStream* stream, int bufSize) : stream_(stream) {
    (void)bufSize;
    // Refusing null here lets the other methods use stream_ without testing it.
    if (!stream) {
        throw EFilerError("Stream is nil");
    }
}

void TFiler::DefineObjectProperties(const AnsiString& name, TPersistent* object) {
    // When reading, a null object also means its stored properties find no taker, so ReadObject
    // reports them as properties that do not exist.
    if (!object) {
        return;
    }
    // The scope must stay alive through the next call, because DefineProperty asks for the prefix
    // while the object defines its properties.
    PrefixScope scope(prefix_, name);
    DefinePropertiesOf(object);
}

// ---------------------------------------------------------------------------
// TWriter

void TWriter::Write(const void* buffer, int count) {
    if (count < 0) {
        throw EWriteError(kWriteError);
    }
    stream_->WriteBuffer(buffer, count);
}

void TWriter::WriteValue(TValueType value) {
    const uint8_t tag = value;
    Write(&tag, 1);
}

// Picks the width by range: 127 takes two bytes with its tag, 128 takes three and 32768 takes
// five. ReadInteger accepts each width, so the choice does not matter to the reader.
void TWriter::WriteInteger(int32_t value) {
    uint8_t bytes[5];
    int size;
    if (value >= -128 && value <= 127) {
        bytes[0] = vaInt8;
        bytes[1] = static_cast<uint8_t>(static_cast<int8_t>(value));
        size = 2;
    } else if (value >= -32768 && value <= 32767) {
        bytes[0] = vaInt16;
        StoreLittleEndian(bytes + 1, static_cast<int16_t>(value));
        size = 3;
    } else {
        bytes[0] = vaInt32;
        StoreLittleEndian(bytes + 1, value);
        size = 5;
    }
    Write(bytes, size);
}

void TWriter::WriteString(const AnsiString& value) {
    const int length = value.Length();
    // 255 is the largest length one byte can hold; a text of 256 bytes gets the four-byte length
    // instead.
    if (length <= 255) {
        const uint8_t head[2] = {vaString, static_cast<uint8_t>(length)};
        Write(head, 2);
    } else {
        uint8_t head[5];
        head[0] = vaLString;
        StoreLittleEndian(head + 1, static_cast<uint32_t>(length));
        Write(head, 5);
    }
    Write(value.data(), length);
}

void TWriter::WriteBoolean(bool value) {
    WriteValue(value ? vaTrue : vaFalse);
}

void TWriter::WriteFloat(double value) {
    uint8_t bytes[11];
    bytes[0] = vaExtended;
    DoubleToExtended(value, bytes + 1);
    Write(bytes, 11);
}

void TWriter::WriteDouble(double value) {
    uint8_t bytes[9];
    bytes[0] = vaDouble;
    StoreLittleEndian(bytes + 1, std::bit_cast<uint64_t>(value));
    Write(bytes, 9);
}

void TWriter::WriteWideString(const WideString& value) {
    const std::size_t length = value.size();
    if (length > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2)) {
        throw EWriteError(kWriteError);
    }
    std::vector<uint8_t> bytes(5 + 2 * length);
    bytes[0] = vaWString;
    // The stored count is in 16-bit units, not bytes: three units give a count of 3 and 5 + 6 = 11
    // bytes in all.
    StoreLittleEndian(bytes.data() + 1, static_cast<uint32_t>(length));
    for (std::size_t i = 0; i < length; ++i) {
        StoreLittleEndian(bytes.data() + 5 + 2 * i, static_cast<uint16_t>(value.data()[i]));
    }
    Write(bytes.data(), static_cast<int>(bytes.size()));
}

void TWriter::WriteVariant(const Variant& value) {
    WriteVariantAt(value, 0);
}

void TWriter::WriteVariantAt(const Variant& value, int level) {
    uint8_t bytes[9];
    // The payload's type decides how many bytes follow the tag, so the casts at the calls below
    // fix the stored format. The buffer has room for the tag and at most eight bytes.
    const auto tagged = [&](TValueType tag, auto payload) {
        bytes[0] = tag;
        StoreLittleEndian(bytes + 1, payload);
        Write(bytes, 1 + static_cast<int>(sizeof(payload)));
    };
    switch (value.VType()) {
    case varEmpty:
        WriteValue(vaNil);
        return;
    case varNull:
        WriteValue(vaNull);
        return;
    case varByte:
        // The byte is unsigned under this tag: 200 is stored as C8, which ReadVariant returns as
        // 200 while ReadInteger would return -56.
        tagged(vaInt8, static_cast<uint8_t>(value.AsInt()));
        return;
    case varSmallint:
        tagged(vaInt16, static_cast<int16_t>(value.AsInt()));
        return;
    case varInteger:
        // Does not go through WriteInteger, which would shorten a small value. The width of the
        // tag is what tells the reader the variant's kind, so 5 held as a 32-bit integer must stay
        // vaInt32.
        tagged(vaInt32, static_cast<int32_t>(value.AsInt()));
        return;
    case varSingle:
        tagged(vaSingle, std::bit_cast<uint32_t>(static_cast<float>(value.AsDouble())));
        return;
    case varDouble:
        tagged(vaDouble, std::bit_cast<uint64_t>(value.AsDouble()));
        return;
    case varCurrency:
        tagged(vaCurrency, value.CurrencyScaled());
        return;
    case varDate:
        tagged(vaDate, std::bit_cast<uint64_t>(value.AsDouble()));
        return;
    case varBoolean:
        WriteBoolean(value.BoolValue());
        return;
    case varString:
        WriteString(value.AsString());
        return;
    case varOleStr:
        WriteWideString(value.TextValue());
        return;
    case varError:
        tagged(vaVarError, value.ErrorCode());
        return;
    default:
        break;
    }
    // Arrays reach this point through the default case, and every other unhandled kind is refused
    // here. The outermost array has level 0, so levels 0 to 15 pass, which makes 16 nested arrays.
    if (!value.IsArray() || level >= kMaxStreamNesting) {
        throw EWriteError(kWriteError);
    }
    WriteValue(vaList);
    // Elements are numbered from 1, so the high bound serves as the count. No end tag follows the
    // elements.
    WriteInteger(value.ArrayHigh());
    for (int i = 1; i <= value.ArrayHigh(); ++i) {
        WriteVariantAt(value.ArrayItem(i), level + 1);
    }
}

void TWriter::WriteComponent(TComponent* component) {
    // Tested before the header goes out, so a null component leaves nothing on the stream.
    if (!component) {
        throw EWriteError(kWriteError);
    }
    Write(kComponentHeader, 4);
    WriteObject(component, component, 1);
}

// Writes one object and then, through the callback, each of its children in the same layout,
// without repeating the header. The first vaNull ends the properties and the second the children.
// A property name starts with a string tag, so it cannot be mistaken for that end.
void TWriter::WriteObject(TComponent* component, TComponent* root, int level) {
    if (level > kMaxStreamNesting) {
        throw EWriteError(kWriteError);
    }
    WriteString(component->ClassName());
    WriteString(component->GetName());
    DefinePropertiesOf(component);
    WriteListEnd();
    component->GetChildren(
        [&](TComponent* child) {
            if (!child) {
                throw EWriteError(kWriteError);
            }
            WriteObject(child, root, level + 1);
        },
        root);
    WriteListEnd();
}

void TWriter::DefineProperty(const AnsiString& name, const TReaderProc& read,
                             const TWriterProc& write, bool hasData) {
    (void)read;
    // A skipped property leaves no trace in the stream, so the reader never sees its name.
    if (!hasData || !write) {
        return;
    }
    WriteString(PropertyPrefix() + name);
    // The name is already on the stream at this point, so the proc has to write exactly one value;
    // otherwise the reader would take the wrong bytes for the next name.
    write(this);
}

// ---------------------------------------------------------------------------
// TReader

void TReader::Read(void* buffer, int count) {
    if (count < 0) {
        throw EReadError(kReadError);
    }
    stream_->ReadBuffer(buffer, count);
}

void TReader::SkipBytes(int64_t count) {
    // The check comes before the seek, so a bad count leaves the position unchanged.
    if (count < 0 || count > BytesLeft()) {
        throw EReadError(kReadError);
    }
    stream_->Seek(count, soCurrent);
}

int64_t TReader::BytesLeft() const {
    const int64_t left = stream_->GetSize() - stream_->GetPosition();
    return left > 0 ? left : 0;
}

TValueType TReader::ReadValue() {
    uint8_t tag = 0;
    Read(&tag, 1);
    return static_cast<TValueType>(tag);
}

// Reads the tag and steps back one byte, so the stream must be able to seek backwards.
TValueType TReader::NextValue() {
    const TValueType value = ReadValue();
    stream_->Seek(-1, soCurrent);
    return value;
}

// The tag is consumed even when it does not match.
void TReader::CheckValue(TValueType expected) {
    if (ReadValue() != expected) {
        throw EReadError(kInvalidValue);
    }
}

// Opens a list that is closed by vaNull. The arrays inside variants use the same tag but store a
// count and have no closing tag.
void TReader::ReadListBegin() {
    CheckValue(vaList);
}

void TReader::ReadListEnd() {
    CheckValue(vaNull);
}

int32_t TReader::ReadInteger() {
    uint8_t bytes[4];
    switch (ReadValue()) {
    case vaInt8:
        Read(bytes, 1);
        // The cast to a signed type extends the sign: the byte FF gives -1, not 255.
        return static_cast<int8_t>(bytes[0]);
    case vaInt16:
        Read(bytes, 2);
        return static_cast<int16_t>(LoadLittleEndian<uint16_t>(bytes));
    case vaInt32:
        Read(bytes, 4);
        return static_cast<int32_t>(LoadLittleEndian<uint32_t>(bytes));
    default:
        throw EReadError(kInvalidValue);
    }
}

AnsiString TReader::ReadString() {
    uint32_t length = 0;
    switch (ReadValue()) {
    case vaString: {
        uint8_t byte = 0;
        Read(&byte, 1);
        length = byte;
        break;
    }
    case vaLString: {
        uint8_t bytes[4];
        Read(bytes, 4);
        length = LoadLittleEndian<uint32_t>(bytes);
        break;
    }
    default:
        throw EReadError(kInvalidValue);
    }
    // A damaged length must not make us allocate what the stream cannot hold.
    if (length > static_cast<uint64_t>(BytesLeft()) ||
        length > static_cast<uint32_t>(std::numeric_limits<int>::max())) {
        throw EReadError(kReadError);
    }
    std::string text(length, '\0');
    Read(text.data(), static_cast<int>(length));
    return AnsiString(std::move(text));
}

bool TReader::ReadBoolean() {
    switch (ReadValue()) {
    case vaTrue:
        return true;
    case vaFalse:
        return false;
    default:
        throw EReadError(kInvalidValue);
    }
}

double TReader::ReadFloat() {
    uint8_t bytes[10];
    // Only peeks, because ReadInteger needs to see the tag itself; the other branches consume it
    // before their payload.
    const TValueType value = NextValue();
    switch (value) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
        return ReadInteger();
    case vaInt64:
        ReadValue();
        Read(bytes, 8);
        // A double holds integers exactly only up to 2^53; larger ones may be rounded.
        return static_cast<double>(static_cast<int64_t>(LoadLittleEndian<uint64_t>(bytes)));
    case vaSingle:
        ReadValue();
        Read(bytes, 4);
        return std::bit_cast<float>(LoadLittleEndian<uint32_t>(bytes));
    case vaDouble:
        ReadValue();
        Read(bytes, 8);
        return std::bit_cast<double>(LoadLittleEndian<uint64_t>(bytes));
    case vaExtended:
        ReadValue();
        Read(bytes, 10);
        return ExtendedToDouble(bytes);
    default:
        ReadValue();
        throw EReadError(kInvalidValue);
    }
}

void TReader::CheckCount(uint64_t count, uint64_t unit) {
    // Dividing the bytes left, instead of multiplying the count, cannot overflow: with 7 bytes
    // left and a unit of 2, a count of 3 passes and 4 is refused. The unit must not be zero.
    if (count > static_cast<uint64_t>(BytesLeft()) / unit) {
        throw EReadError(kReadError);
    }
}

WideString TReader::ReadWideString() {
    const TValueType value = NextValue();
    if (value == vaString || value == vaLString) {
        return WideString(ReadString());
    }
    if (ReadValue() != vaWString) {
        throw EReadError(kInvalidValue);
    }
    uint8_t head[4];
    Read(head, 4);
    const uint32_t length = LoadLittleEndian<uint32_t>(head);
    CheckCount(length, 2);
    // Keeps twice the length within int, which is the type of the byte count that Read takes.
    if (length > static_cast<uint32_t>(std::numeric_limits<int>::max() / 2)) {
        throw EReadError(kReadError);
    }
    std::vector<uint8_t> bytes(2 * static_cast<std::size_t>(length));
    Read(bytes.data(), static_cast<int>(bytes.size()));
    std::u16string units(length, u'\0');
    for (std::size_t i = 0; i < length; ++i) {
        units[i] = static_cast<char16_t>(LoadLittleEndian<uint16_t>(bytes.data() + 2 * i));
    }
    return WideString(std::move(units));
}

Variant TReader::ReadVariant() {
    return ReadVariantAt(0);
}

Variant TReader::ReadVariantAt(int level) {
    uint8_t bytes[8];
    const TValueType value = ReadValue();
    switch (value) {
    case vaNil:
        return Variant();
    case vaNull:
        return Variant::Null();
    case vaInt8:
        Read(bytes, 1);
        return Variant::FromByte(bytes[0]);
    case vaInt16:
        Read(bytes, 2);
        return Variant::FromSmallint(static_cast<int16_t>(LoadLittleEndian<uint16_t>(bytes)));
    case vaInt32:
        Read(bytes, 4);
        return Variant(static_cast<int32_t>(LoadLittleEndian<uint32_t>(bytes)));
    case vaSingle:
        Read(bytes, 4);
        return Variant::FromSingle(std::bit_cast<float>(LoadLittleEndian<uint32_t>(bytes)));
    case vaDouble:
        Read(bytes, 8);
        return Variant(std::bit_cast<double>(LoadLittleEndian<uint64_t>(bytes)));
    case vaExtended: {
        uint8_t extended[10];
        Read(extended, 10);
        // The kind changes here: what was stored as an extended float is a double from now on, and
        // would be written back as vaDouble.
        return Variant(ExtendedToDouble(extended));
    }
    case vaCurrency:
        Read(bytes, 8);
        return Variant::FromCurrency(static_cast<int64_t>(LoadLittleEndian<uint64_t>(bytes)));
    case vaDate:
        Read(bytes, 8);
        return Variant::FromDate(std::bit_cast<double>(LoadLittleEndian<uint64_t>(bytes)));
    case vaFalse:
        return Variant(false);
    case vaTrue:
        return Variant(true);
    case vaString:
    case vaLString:
        // Puts the tag back, since ReadString chooses between the short and long form by reading
        // it. The wide text below needs the same step.
        stream_->Seek(-1, soCurrent);
        return Variant(ReadString());
    case vaWString:
        stream_->Seek(-1, soCurrent);
        return Variant(ReadWideString());
    case vaVarError:
        Read(bytes, 4);
        return Variant::FromError(static_cast<int32_t>(LoadLittleEndian<uint32_t>(bytes)));
    case vaList: {
        // The same limit as in WriteVariantAt, so any nesting the writer accepts can be read back.
        // It also bounds the recursion for damaged data.
        if (level >= kMaxStreamNesting) {
            throw EReadError("Values nested too deeply");
        }
        const int32_t count = ReadInteger();
        // Must come before the conversion to unsigned, which would turn -1 into an enormous count.
        if (count < 0) {
            throw EReadError(kInvalidValue);
        }
        // Every element takes at least its tag byte.
        CheckCount(static_cast<uint64_t>(count), 1);
        std::vector<Variant> items;
        items.reserve(static_cast<std::size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            items.push_back(ReadVariantAt(level + 1));
        }
        return Variant::FromArray(std::move(items));
    }
    default:
        throw EReadError(kInvalidValue);
    }
}

TComponent* TReader::ReadComponent(TComponent* owner) {
    char header[4];
    Read(header, 4);
    if (std::memcmp(header, kComponentHeader, 4) != 0) {
        throw EReadError("Invalid stream format");
    }
    return ReadObject(owner, 1);
}

// Reads one object in the order WriteObject wrote it: class name, component name, properties,
// children. The class is looked up before anything is created, so an unknown class fails without a
// component to clean up.
TComponent* TReader::ReadObject(TComponent* owner, int level) {
    if (level > kMaxStreamNesting) {
        throw EReadError("Components nested too deeply");
    }
    const AnsiString className = ReadString();
    const TComponentFactory factory = FindClass(className);
    const AnsiString name = ReadString();
    // Owned here until it is whole: destroying it takes it from its owner
    // and frees the children read so far.
    std::unique_ptr<TComponent> made(factory(owner));
    if (!made) {
        throw EReadError("Class " + className + " made no component");
    }
    try {
        made->SetName(name);
    } catch (const EComponentError& e) {
        throw EReadError(e.Message);
    }
    // Each pass reads one stored name and runs all the object's definitions against it. For
    // "Font.Color" the definition of Tag does not match, while "Color" defined under the prefix
    // "Font." does and reads the value. Stored properties may therefore come in any order.
    while (NextValue() != vaNull) {
        reading_ = ReadString();
        // Must be cleared for each name, or the previous property's match would block this one and
        // hide an unknown name.
        taken_ = false;
        DefinePropertiesOf(made.get());
        if (!taken_) {
            throw EReadError("Property " + reading_ + " does not exist");
        }
    }
    ReadValue();
    while (NextValue() != vaNull) {
        // The returned pointer can be dropped because the child was created with this object as
        // its owner. The recursion overwrites reading_ and taken_, which is harmless only because
        // this object's properties are finished by now.
        ReadObject(made.get(), level + 1);
    }
    ReadValue();
    // The object is complete, so the local guard gives it up instead of destroying it.
    return made.release();
}

void TReader::DefineProperty(const AnsiString& name, const TReaderProc& read,
                             const TWriterProc& write, bool hasData) {
    (void)write;
    (void)hasData;
    // Once a definition has taken the name, later ones are ignored, even with the same name. A
    // property without a read proc is never taken, so its name in a stream is reported as not
    // existing.
    if (taken_ || !read || PropertyPrefix() + name != reading_) {
        return;
    }
    taken_ = true;
    read(this);
}
