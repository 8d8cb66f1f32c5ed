// Feeds arbitrary bytes to the readers of what crosses between processes:
// the frame reader (in pieces, as a socket delivers them), the request and
// answer decoders, and the atom-file decoder. Whatever they accept must
// write back to the very bytes read (requests, answers) or to a record that
// reads back the same (atom files); nothing may read past what it was given.
#include "FuzzSupport.h"
#include "platform/gui/CrossProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace winlayer::ipc;

namespace {

using qvfuzz::Check;

void Payload(std::string_view payload) {
    Request request;
    if (DecodeRequest(payload, request)) {
        Check(EncodeRequest(request) == payload, "a request writes back as read");
        Check(request.kind != Request::Kind::Find || !request.anyTitle || request.title.empty(),
              "a request for any title carries none");
    }
    Answer answer;
    if (DecodeAnswer(payload, answer)) {
        Check(EncodeAnswer(answer) == payload, "an answer writes back as read");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The stream in pieces: the first byte sets the piece size.
    FrameReader reader;
    const size_t piece = size == 0 ? 1 : 1 + static_cast<uint8_t>(bytes[0]) % 17;
    for (size_t at = 0; at < size; at += piece) {
        reader.Feed(bytes.data() + at, std::min(piece, size - at));
    }
    FrameReader whole;
    whole.Feed(bytes.data(), size);
    Check(reader.Current() == whole.Current(), "pieces read as the whole");
    if (whole.Current() == FrameReader::State::Done) {
        Check(whole.Payload().size() <= kMaxFrame, "frames stay within the limit");
        Check(reader.Payload() == whole.Payload(), "pieces gather the same payload");
        Check(Frame(whole.Payload()) == bytes, "a frame is its length and payload");
        Payload(whole.Payload());
    }
    Payload(bytes);

    AtomRecord record;
    if (DecodeAtomFile(bytes, record)) {
        Check(record.count != 0 && ValidAtomName(record.name), "an atom read is valid");
        AtomRecord again;
        Check(DecodeAtomFile(EncodeAtomFile(record), again), "an atom written reads back");
        Check(again.count == record.count && again.name == record.name, "the same atom");
    }
    const std::string name(bytes.substr(0, 300));
    const int integer = IntegerAtomName(name);
    Check(integer >= -1 && integer < static_cast<int>(kFirstStringAtom), "integer atoms in range");
    if (integer > 0) {
        Check(IntegerAtomName("#" + std::to_string(integer)) == integer, "integer atom names");
    }
    return 0;
}
