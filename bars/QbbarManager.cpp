// The bar manager: options, metrics, the owner checks, loading and the update lock.

#include "bars/Qbbar_p.h"
