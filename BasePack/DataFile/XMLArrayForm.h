#pragma once
// The data array's XML form as the data files use it. The array's own reader
// and writer belong to the data model; a build without them reads no array
// (the answer is false) and writes none (a TKZExceptions), so that no file is
// ever taken for complete without its data.

#include "BasePack/XYZArray/Tkzexceptions.h"
#include "BasePack/XYZArray/XYZArray.h"
#include "platform/rtl/AnsiString.h"

class TRiVEVDocument;
class TRiVEVElement;

template <class TArray>
constexpr bool HasArrayXMLForm = requires(TArray& array, const TArray& source,
                                          TRiVEVElement* element, TRiVEVDocument* document) {
    array.LoadXML(element);
    source.SaveXML(document, element);
};

template <class TArray> bool LoadArrayXML(TArray& array, TRiVEVElement* element) {
    if constexpr (HasArrayXMLForm<TArray>)
        return array.LoadXML(element);
    else
        return false;
}

template <class TArray>
void SaveArrayXML(const TArray& array, TRiVEVDocument* document, TRiVEVElement* parent) {
    if constexpr (HasArrayXMLForm<TArray>)
        array.SaveXML(document, parent);
    else
        throw TKZExceptions(AnsiString("XML form of data arrays is not available."));
}
