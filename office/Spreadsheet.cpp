// The spreadsheet application's server.

#include "office/OfficeServers_p.h"

namespace {

class TSpreadsheetServer : public IOleServer {
public:
    std::shared_ptr<IOleDispatch> CreateObject() override {
        auto application = std::make_shared<TOleDispatchObject>();
        auto visible = std::make_shared<bool>(false);
        application->AddProperty(
            "Visible", [visible](const std::vector<Variant>&) { return Variant(*visible); },
            [visible](const std::vector<Variant>&, const Variant& value) {
                *visible = value.AsBool();
            });
        return application;
    }
};

} // namespace

std::shared_ptr<IOleServer> SpreadsheetServer() {
    return std::make_shared<TSpreadsheetServer>();
}
