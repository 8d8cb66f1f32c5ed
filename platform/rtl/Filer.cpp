#include "Filer.h"

#include "Extended.h"

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace {

const char* const kInvalidValue = "Invalid property value";
const char* const kReadError = "Stream read error";
const char* const kWriteError = "Stream write error";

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
        bits = static_cast<U>(bits | static_cast<U>(U{in[i]} << (8 * i)));
    }
    return bits;
}

} // namespace

TFiler::TFiler(TStream* stream, int bufSize) : stream_(stream) {
    (void)bufSize;
    if (!stream) {
        throw EFilerError("Stream is nil");
    }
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

// ---------------------------------------------------------------------------
// TReader

void TReader::Read(void* buffer, int count) {
    if (count < 0) {
        throw EReadError(kReadError);
    }
    stream_->ReadBuffer(buffer, count);
}

void TReader::SkipBytes(int64_t count) {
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

TValueType TReader::NextValue() {
    const TValueType value = ReadValue();
    stream_->Seek(-1, soCurrent);
    return value;
}

void TReader::CheckValue(TValueType expected) {
    if (ReadValue() != expected) {
        throw EReadError(kInvalidValue);
    }
}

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
    const TValueType value = NextValue();
    switch (value) {
    case vaInt8:
    case vaInt16:
    case vaInt32:
        return ReadInteger();
    case vaInt64:
        ReadValue();
        Read(bytes, 8);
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
