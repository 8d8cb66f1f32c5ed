// Form definitions and what reads them: the manager's copy of its form, the
// reset of bars and of usage data.

#include "bars/Qbbar_p.h"

#include <map>

namespace {

std::map<std::string, TqbBarFormDefinition>& Definitions() {
    static std::map<std::string, TqbBarFormDefinition> definitions;
    return definitions;
}

} // namespace

bool& qbBarResetting() {
    static bool resetting = false;
    return resetting;
}

void qbBarRegisterFormDefinition(const AnsiString& className, TqbBarFormDefinition fn) {
    if (fn) {
        Definitions()[className.std_str()] = std::move(fn);
    } else {
        Definitions().erase(className.std_str());
    }
}

TqbBarFormDefinition qbBarFormDefinition(const AnsiString& className) {
    auto it = Definitions().find(className.std_str());
    return it == Definitions().end() ? TqbBarFormDefinition() : it->second;
}

TqbBarTempForm::TqbBarTempForm(TComponent* owner, const TqbBarFormDefinition& definition)
    : TForm(owner) {
    SetName("TempForm");
    if (definition) {
        definition(this, false);
    }
}

std::unique_ptr<TqbBarTempForm> TqbBarManager::LoadMainFormFromBin() {
    return nullptr;
}

void TqbBarManager::ResetUsageData() {}

void TqbBarManager::ResetUsageDataWithConfirmation() {}

void TqbBarManager::DoBarBeforeReset(TqbBar* bar) {
    if (OnBarBeforeReset) {
        OnBarBeforeReset(this, bar);
    }
}

void TqbBarManager::DoBarAfterReset(TqbBar* bar) {
    if (OnBarAfterReset) {
        OnBarAfterReset(this, bar);
    }
}

void TqbBar::Reset() {}

void TqbBar::ResetWithConfirmation() {}

void TqbBar::ResetToolbarClick(TPersistent*) {
    ResetWithConfirmation();
}
