/*
 * Hands out collected errors by checked index and exports them as two string lists, each appending
 * one entry per error in order, so equal positions match when both lists start empty. A null list
 * is ignored.
 */
#include "RvErrorsList.h"

#include "RiVEVNode.h"
#include "platform/rtl/Classes.h"

TRvError* TRvErrorsList::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EStringListError(AnsiString::Format("List index out of bounds (%d)", index));
    return FItems[static_cast<std::size_t>(index)].get();
}

void TRvErrorsList::CreateMessagesList(TStrings* strings) const {
    if (!strings)
        return;
    for (const auto& error : FItems)
        strings->Add(error->Message);
}

void TRvErrorsList::CreateNodesList(TStrings* strings) const {
    if (!strings)
        return;
    for (const auto& error : FItems)
        strings->Add(error->Node ? WideToAnsi(error->Node->GetName()) : AnsiString());
}
