// The list view's readers of outside files, on a list without a window: its
// line file, its stream and CSV text. The first byte chooses the reader (its
// low two bits: line file, stream, CSV with the delimiter found, CSV with a
// given one) and the options (bit 2: captions in the first line; bits 3 to
// 5: the given delimiter). A refused input leaves the list as it was; what a
// reader took is saved and read again into a new list, which must then hold
// the same items, columns, cells and captions: every list the program saves
// reads back. The declared counts are the list's items and columns, so the
// ceiling is the least a machine draws: a few bytes may make as many empty
// items as it holds, three times over with the copies.
#include "FuzzSupport.h"

#include "controls/VelaListView.h"

#include "platform/gui/GuiToolkit.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/MemoryCeiling.h"
#include "platform/rtl/SysUtils.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using qvfuzz::Check;

void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        SetLoadMemoryCeiling(int64_t{64} << 20);
        EnsureGuiToolkit();
        return true;
    }();
    (void)started;
}

std::unique_ptr<TVelaListView> NewList() {
    auto list = std::make_unique<TVelaListView>(nullptr);
    list->SetViewStyle(vsReport);
    return list;
}

AnsiString Cell(TVelaListView* list, int row, int col) {
    TListItem* item = list->GetItems()->GetItem(row);
    if (col == 0) {
        return item->GetCaption();
    }
    TStrings* sub = item->GetSubItems();
    return col - 1 < sub->Count() ? sub->Get(col - 1) : AnsiString();
}

AnsiString Caption(TVelaListView* list, int col) {
    return col < list->GetColumns()->GetCount() ? list->GetColumns()->GetItem(col)->GetCaption()
                                                : AnsiString();
}

// The same items, and over the first list's columns the same cells and
// captions. Past both items' sub-items every cell is empty.
void CheckSame(TVelaListView* a, TVelaListView* b, const char* what) {
    Check(a->GetItems()->GetCount() == b->GetItems()->GetCount(), what);
    const int columns = a->GetColumns()->GetCount();
    for (int c = 0; c < columns; ++c) {
        Check(Caption(a, c) == Caption(b, c), what);
    }
    for (int r = 0; r < a->GetItems()->GetCount(); ++r) {
        const int places = std::max(a->GetItems()->GetItem(r)->GetSubItems()->Count(),
                                    b->GetItems()->GetItem(r)->GetSubItems()->Count()) +
                           1;
        for (int c = 0; c < std::min(columns, places); ++c) {
            Check(Cell(a, r, c) == Cell(b, r, c), what);
        }
    }
}

// Reads `saved` with `load` into `copy`, which must then be `list` again,
// its counts included.
template <typename Load>
void CheckReadBack(TVelaListView* list, TVelaListView* copy, Load load, const char* what) {
    try {
        load();
    } catch (const Exception&) {
        Check(false, what);
        return;
    }
    Check(list->GetColumns()->GetCount() == copy->GetColumns()->GetCount(), what);
    CheckSame(list, copy, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    if (size < 1) {
        return 0;
    }
    const uint8_t options = data[0];
    const int reader = options & 3;
    const bool header = (options & 4) != 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    static const std::string path = qvfuzz::ScratchPath("listview_files");
    static const std::string again = qvfuzz::ScratchPath("listview_files_again");

    std::unique_ptr<TVelaListView> list = NewList();
    list->SetLoadHeader(header);
    list->SetSaveHeader(header);
    if (reader == 3) {
        const char delimiters[] = {',', ';', '#', '\t', '|', ' ', 'a', '\x7F'};
        list->SetDelimiter(delimiters[(options >> 3) & 7]);
    }
    try {
        if (reader == 1) {
            TStringStream stream(text);
            stream.SetPosition(static_cast<int64_t>(text.size()));
            list->LoadFromStream(&stream);
        } else {
            qvfuzz::WriteBytes(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
            if (reader == 0) {
                list->LoadFromFile(path.c_str());
            } else {
                list->LoadFromCSV(path.c_str());
            }
        }
    } catch (const Exception&) {
        Check(list->GetItems()->GetCount() == 0 && list->GetColumns()->GetCount() == 0,
              "a refused file changed the list");
        return 0;
    }

    if (reader >= 2) {
        // CSV again, with the delimiter the first list found or was given,
        // or the comma it wrote without one.
        list->SaveToCSV(again.c_str());
        std::unique_ptr<TVelaListView> copy = NewList();
        copy->SetLoadHeader(header);
        copy->SetDelimiter(list->GetDelimiter() != 0 ? list->GetDelimiter() : ',');
        if (list->GetColumns()->GetCount() > 0 && list->GetItems()->GetCount() > 0) {
            copy->LoadFromCSV(again.c_str());
            CheckSame(list.get(), copy.get(), "CSV saved and read again");
        }
        unlink(again.c_str());
        return 0;
    }

    // The stream, and the line file with its captions, give the cells back.
    TMemoryStream stream;
    list->SaveToStream(&stream);
    std::unique_ptr<TVelaListView> copy = NewList();
    CheckReadBack(
        list.get(), copy.get(), [&] { copy->LoadFromStream(&stream); },
        "stream saved and read again");
    if (list->GetColumns()->GetCount() > 0 && list->GetItems()->GetCount() > 0) {
        list->SetSaveHeader(true);
        list->SaveToFile(again.c_str());
        std::unique_ptr<TVelaListView> file = NewList();
        file->SetLoadHeader(true);
        CheckReadBack(
            list.get(), file.get(), [&] { file->LoadFromFile(again.c_str()); },
            "line file saved and read again");
        unlink(again.c_str());
    }
    return 0;
}
