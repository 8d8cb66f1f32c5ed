// Registration of the office servers under their program identifiers.

#include "office/OfficeServers.h"

#include "office/OfficeServers_p.h"

#include "platform/rtl/ComObj.h"

// word processor server
#include "office/WordServer.h"
// end word processor server

namespace {

constexpr const char* kSpreadsheetId = "Excel.Application";
constexpr const char* kWordId = "Word.Document";
// word processor server
constexpr const char* kWordApplicationId = "Word.Application";
// end word processor server

} // namespace

void RegisterOfficeServers() {
    RegisterAutomationServer(kSpreadsheetId, SpreadsheetApplication);
    // word processor server: a new document of the running
    // application; the list view starts from the application itself.
    RegisterAutomationServer(kWordId, NewWordDocument);
    RegisterAutomationServer(kWordApplicationId, WordApplication);
    // end word processor server
}

void UnregisterOfficeServers() {
    UnregisterAutomationServer(kSpreadsheetId);
    UnregisterAutomationServer(kWordId);
    // word processor server
    UnregisterAutomationServer(kWordApplicationId);
    // end word processor server
}
