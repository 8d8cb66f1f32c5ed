// The bar item base: caption, glyph, hint, visibility, actions and the click.

#include "bars/Qbbar_p.h"
