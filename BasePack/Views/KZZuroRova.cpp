#include "BasePack/Views/KZZuroRova.h"

char szGlobalYAxisFormat[20] = "0";
