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
// Reading errors are EReadError: "Invalid property value" for a tag the call
// does not accept, "Stream read error" when the stream ends before the value
// does (or a stored length exceeds the bytes left). Writing errors are
// EWriteError "Stream write error".

#include "AnsiString.h"
#include "Classes.h"

#include <cstdint>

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
};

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

protected:
    TStream* stream_;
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

private:
    void CheckValue(TValueType expected);
};
