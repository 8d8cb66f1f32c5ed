#pragma once
// The servers' makers, one per source file, for the registration.

#include "platform/rtl/ComObj.h"

#include <memory>

// A new spreadsheet application object, holding no workbook (Spreadsheet.cpp).
std::shared_ptr<IOleDispatch> SpreadsheetApplication();
