// Registration of the office servers under their program identifiers.

#include "office/OfficeServers.h"

#include "office/OfficeServers_p.h"

#include "platform/rtl/ComObj.h"

namespace {

constexpr const char* kSpreadsheetId = "Excel.Application";
constexpr const char* kWordId = "Word.Document";

} // namespace

void RegisterOfficeServers() {
    RegisterAutomationServer(kSpreadsheetId, SpreadsheetApplication);
}

void UnregisterOfficeServers() {
    UnregisterAutomationServer(kSpreadsheetId);
    UnregisterAutomationServer(kWordId);
}
