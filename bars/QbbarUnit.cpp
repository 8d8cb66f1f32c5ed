// The unit's start-up and shut-down: the item classes it registers, the
// cursors, the lists and the pattern brush.

#include "bars/Qbbar_p.h"
