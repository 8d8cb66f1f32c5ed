/*
 * Converts between TEncoding values and their names through one table whose positions are the enum
 * values.
 */
#include "Rvcodepages.h"

const char* const cps[14] = {"not supported", "ISO-8859-1", "ISO-8859-2",  "ISO-8859-3",
                             "ISO-8859-4",    "ISO-8859-5", "ISO-8859-6",  "ISO-8859-7",
                             "ISO-8859-8",    "ISO-8859-9", "ISO-8859-10", "US-ASCII",
                             "UTF-8",         "UTF-16"};

AnsiString EncodingToString(TEncoding encoding) {
    if (encoding > UTF_16)
        return cps[n_sup];
    return cps[encoding];
}

TEncoding StringToEncoding(const AnsiString& name) {
    // Starts at 1 because entry 0 is a placeholder text, not a name; an unknown name falls through
    // to n_sup.
    for (int e = i8859_1; e <= UTF_16; ++e)
        if (name.CompareIC(cps[e]) == 0)
            return static_cast<TEncoding>(e);
    return n_sup;
}
