// The standard item controls.

#include "bars/Qbbar_p.h"
