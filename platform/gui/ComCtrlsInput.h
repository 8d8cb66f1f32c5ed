#pragma once

#include "Controls.h"
