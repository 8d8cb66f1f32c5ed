#pragma once
// The component filer: TWriter and TReader put values on a stream in the
// class library's tagged encoding. Each value is one tag byte (TValueType)
// followed by its payload, little-endian:
//   vaInt8 / vaInt16 / vaInt32   1, 2 or 4 signed bytes
//   vaExtended                   10-byte x87 extended float (Extended.h)
//   vaDouble / vaSingle          8- or 4-byte IEEE float
//   vaString                     1 length byte, then the bytes
//   vaLString                    uint32 length, then the bytes
//   vaFalse / vaTrue / vaNull    no payload (vaNull ends a list)
// Raw blocks (Write/Read) carry no tag and no length.
//
// The filer works straight on the stream, without read-ahead or write-behind
// buffers: the stream's position is always the filer's position, so a stream
// may be shared with other code, repositioned, or read while a writer on it
// still exists. FlushBuffer is kept for the callers that flush before they
// reread a stream; there is never anything to flush.
//
// Component streams (WriteComponent, ReadComponent) begin with the bytes
// "QVC1"; then each object is its class name and its component name (both
// vaString/vaLString), each property the object defines (DefineProperties)
// and has data for as its name (vaString/vaLString) and one tagged value,
// vaNull, its children (GetChildren) written alike, and vaNull.
//
// Variants (WriteVariant, ReadVariant) keep their kind:
//   empty vaNil, null vaNull, byte vaInt8 (unsigned), 16-bit integer
//   vaInt16, 32-bit integer vaInt32, single vaSingle, double vaDouble,
//   currency vaCurrency (the amount times 10000, 8 bytes), date vaDate
//   (8-byte IEEE serial), Boolean vaFalse/vaTrue, 8-bit text vaString or
//   vaLString, 16-bit text vaWString (uint32 count of units, then the
//   units), an error vaVarError (int32 code), and an array vaList, the
//   count of elements (an integer), then each element. The tags of errors
//   and of counted arrays are the layer's own: an array needs a count
//   because a null element would read as the end of a list.
//
// Reading errors are EReadError: "Invalid property value" for a tag the call
// does not accept, "Stream read error" when the stream ends before the value
// does (or a stored length exceeds the bytes left). Writing errors are
// EWriteError "Stream write error". Reading a component stream also raises
// EClassNotFound for an unregistered class and EReadError for a wrong
// header ("Invalid stream format"), an unknown property ("Property X does
// not exist") and objects or arrays nested deeper than kMaxStreamNesting.

#include "AnsiString.h"
#include "Classes.h"

#include <cstdint>
#include <functional>

class Variant;
class WideString;

enum TValueType : uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaExtended = 5,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaBinary = 10,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
    vaCollection = 14,
    vaSingle = 15,
    vaCurrency = 16,
    vaDate = 17,
    vaWString = 18,
    vaInt64 = 19,
    vaUTF8String = 20,
    vaDouble = 21,
    // The layer's own: a variant holding an error code.
    vaVarError = 22,
};

// Objects of a component stream, and arrays inside a variant, nest at most
// this deep; the root object and a variant's outermost array are level 1.
constexpr int kMaxStreamNesting = 16;

class TReader;
class TWriter;
// A property's value: the reader proc reads exactly the one tagged value
// the writer proc wrote.
using TReaderProc = std::function<void(TReader* reader)>;
using TWriterProc = std::function<void(TWriter* writer)>;

class TFiler {
public:
    // bufSize is accepted for the class library's signature; the filer does
    // not buffer. A null stream raises EFilerError.
    explicit TFiler(TStream* stream, int bufSize = 4096);
    virtual ~TFiler() = default;
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;

    TStream* Stream() const { return stream_; }
    int64_t GetPosition() const { return stream_->GetPosition(); }
    void SetPosition(int64_t position) { stream_->SetPosition(position); }
    virtual void FlushBuffer() {}

    // Called from an object's DefineProperties for each streamed property,
    // in declaration order. A writer writes the property only when hasData
    // (the value is not the declared default); a reader calls `read` when
    // the property it is reading has this name.
    virtual void DefineProperty(const AnsiString& name, const TReaderProc& read,
                                const TWriterProc& write, bool hasData) = 0;
    // Streams the properties `object` defines as properties of its own,
    // named `name` + "." + the object's name for each ("Font.Color"), so a
    // class whose property is an object (a font, a picture) streams it
    // without a class name. Nothing for a null object.
    void DefineObjectProperties(const AnsiString& name, TPersistent* object);

protected:
    // Lets each filer ask an object for its properties.
    void DefinePropertiesOf(TPersistent* object) { object->DefineProperties(this); }
    // What DefineObjectProperties puts before the names being defined.
    const AnsiString& PropertyPrefix() const { return prefix_; }

    TStream* stream_;

private:
    AnsiString prefix_;
};

class TWriter : public TFiler {
public:
    using TFiler::TFiler;

    void WriteValue(TValueType value);
    // The smallest of vaInt8, vaInt16 and vaInt32 that holds the value.
    void WriteInteger(int32_t value);
    // vaString up to 255 bytes, vaLString beyond.
    void WriteString(const AnsiString& value);
    void WriteBoolean(bool value);
    // vaExtended.
    void WriteFloat(double value);
    // vaDouble.
    void WriteDouble(double value);
    void WriteListBegin() { WriteValue(vaList); }
    void WriteListEnd() { WriteValue(vaNull); }
    // Raw bytes, no tag; a negative count raises EWriteError.
    void Write(const void* buffer, int count);

    // vaWString.
    void WriteWideString(const WideString& value);
    // Any value of a cell, with its kind; another kind (or arrays nested
    // deeper than kMaxStreamNesting) raises EWriteError.
    void WriteVariant(const Variant& value);
    // "QVC1" and the component with its children.
    void WriteComponent(TComponent* component);

    void DefineProperty(const AnsiString& name, const TReaderProc& read, const TWriterProc& write,
                        bool hasData) override;

private:
    void WriteVariantAt(const Variant& value, int level);
    void WriteObject(TComponent* component, TComponent* root, int level);
};

class TReader : public TFiler {
public:
    using TFiler::TFiler;

    // The next tag, consumed.
    TValueType ReadValue();
    // The next tag, left in the stream.
    TValueType NextValue();
    // True when the next tag is vaNull (the end of a list).
    bool EndOfList() { return NextValue() == vaNull; }

    // vaInt8, vaInt16 or vaInt32.
    int32_t ReadInteger();
    // vaString or vaLString.
    AnsiString ReadString();
    // vaTrue or vaFalse.
    bool ReadBoolean();
    // Any number: vaExtended, vaDouble, vaSingle or one of the integer tags.
    double ReadFloat();
    double ReadDouble() { return ReadFloat(); }
    void ReadListBegin();
    void ReadListEnd();

    // Raw bytes, no tag: exactly count bytes or EReadError.
    void Read(void* buffer, int count);
    // Passes over count raw bytes; EReadError when fewer are left.
    void SkipBytes(int64_t count);
    // Bytes from the reader's position to the end of the stream (0 when the
    // position lies beyond the end).
    int64_t BytesLeft() const;

    // vaWString (also vaString and vaLString, through Windows-1252).
    WideString ReadWideString();
    // A value WriteVariant wrote (vaExtended reads as a double), with its
    // kind; any other tag is EReadError "Invalid property value".
    Variant ReadVariant();
    // Reads a component stream: makes each object through its registered
    // class (the root owned by `owner`, which may be null; each child by
    // its parent object), then sets its name and its properties. Answers
    // the root. On any error everything made is freed again and the error
    // propagates; the stream's position is then unspecified.
    TComponent* ReadComponent(TComponent* owner);

    void DefineProperty(const AnsiString& name, const TReaderProc& read, const TWriterProc& write,
                        bool hasData) override;

private:
    void CheckValue(TValueType expected);
    Variant ReadVariantAt(int level);
    TComponent* ReadObject(TComponent* owner, int level);
    // A stored count or length that cannot fit in the bytes left, each
    // element taking at least `unit` bytes, is refused before anything is
    // allocated for it.
    void CheckCount(uint64_t count, uint64_t unit);

    // The full name of the property being read, and whether a definition
    // took it.
    AnsiString reading_;
    bool taken_ = false;
};
