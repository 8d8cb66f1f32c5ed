#pragma once
// A check list box with no behaviour of its own beyond the class library's:
// a class of the view layer's, so that forms name it as their designs do.

#include "platform/gui/CheckLst.h"

class TMultiCheckListBox : public TCheckListBox {
public:
    using TCheckListBox::TCheckListBox;
};
