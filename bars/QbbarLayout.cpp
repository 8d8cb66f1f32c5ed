// Stored layouts: the registry and ini forms of a manager's bars, links and
// options.

#include "Qbbar_p.h"

bool qbBarReadingTempForm = false;

void TqbBarManager::SaveToRegistry(const AnsiString& path) {
    (void)path;
}

void TqbBarManager::LoadFromRegistry(const AnsiString& path) {
    (void)path;
}

void TqbBarManager::SaveToIniFile(const AnsiString& fileName) {
    (void)fileName;
}

void TqbBarManager::LoadFromIniFile(const AnsiString& fileName) {
    (void)fileName;
}
