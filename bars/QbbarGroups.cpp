// Item groups: members, recursion checks, the members' visibility and enabling.

#include "bars/Qbbar_p.h"
