// The hint window and the hint timing.

#include "bars/Qbbar_p.h"
