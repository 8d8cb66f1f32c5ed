// The manager's item categories.

#include "bars/Qbbar_p.h"
