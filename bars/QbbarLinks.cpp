// Item links and their collections.

#include "bars/Qbbar_p.h"
