// The standard item classes: the button, the edit and the window item.

#include "bars/Qbbar_p.h"
