// The item control base.

#include "bars/Qbbar_p.h"
