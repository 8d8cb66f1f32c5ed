// The image combo's "ImageIndexes" comes from a filed form: whatever the
// bytes, ReadImageIndexes either raises the filer's EReadError or reads the
// whole list, leaving the reader right after its end, every entry holding
// a value read or -1, and written out again it reads back the same.
//
// Byte 0 (mod 16) is the number of entries of the combo; the rest is the
// filer's bytes.
#include "FuzzSupport.h"

#include "bars/Qbbar.h"
#include "bars/Qbbarextitems.h"

#include "platform/gui/GuiToolkit.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using qvfuzz::Check;

void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiToolkit();
        return true;
    }();
    (void)started;
}

std::vector<int> Indexes(const TqbBarImageCombo& combo) {
    std::vector<int> indexes;
    for (int i = 0; i < combo.GetItems()->Count(); ++i) {
        indexes.push_back(combo.GetImageIndexes(i));
    }
    return indexes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Start();
    const int count = data[0] % 16;
    TqbBarImageCombo combo(nullptr);
    for (int i = 0; i < count; ++i) {
        combo.GetItems()->Add("entry " + IntToStr(i));
        combo.SetImageIndexes(i, 7);
    }
    TMemoryStream stream;
    if (size > 1) {
        stream.WriteBuffer(data + 1, static_cast<int>(size - 1));
    }
    stream.SetPosition(0);
    TReader reader(&stream);
    try {
        combo.ReadImageIndexes(reader);
    } catch (const EReadError&) {
        return 0;
    }
    Check(combo.GetItems()->Count() == count, "the entries stay");

    // The list as a plain reading sees it.
    std::vector<int> values;
    stream.SetPosition(0);
    TReader plain(&stream);
    plain.ReadListBegin();
    while (!plain.EndOfList()) {
        values.push_back(plain.ReadInteger());
    }
    plain.ReadListEnd();
    Check(plain.GetPosition() == reader.GetPosition(), "reading stops right after the list");
    const std::vector<int> read = Indexes(combo);
    for (int i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i);
        Check(read[at] == (at < values.size() ? values[at] : -1),
              "each entry holds its value, or -1 past the list");
    }

    TMemoryStream copy;
    {
        TWriter writer(&copy);
        combo.WriteImageIndexes(writer);
    }
    TqbBarImageCombo again(nullptr);
    again.GetItems()->Assign(combo.GetItems());
    copy.SetPosition(0);
    TReader copyReader(&copy);
    again.ReadImageIndexes(copyReader);
    Check(Indexes(again) == read, "written and read back, the indexes stay");
    Check(copyReader.BytesLeft() == 0, "the written list is read whole");
    return 0;
}
