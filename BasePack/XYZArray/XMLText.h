#pragma once
// What the readers of the XML data forms take as the text of an element.

#include "platform/rtl/WideString.h"

class TRiVEVElement;

// All the character data of the element's own content in document order,
// CDATA sections included and comments and processing instructions skipped,
// so that "1<!--x-->2" reads as 12 and "<![CDATA[Gain]]>" as Gain. Empty
// when the element holds no character data.
WideString ElementText(const TRiVEVElement* element);
