#pragma once
// The servers' makers, one per source file, for the registration.

#include "platform/rtl/ComObj.h"

#include <memory>

// The spreadsheet application's server (Spreadsheet*.cpp).
std::shared_ptr<IOleServer> SpreadsheetServer();
