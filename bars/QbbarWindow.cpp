// The common bar window.

#include "bars/Qbbar_p.h"
