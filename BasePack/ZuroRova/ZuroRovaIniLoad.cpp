// Loading a grid file into the grid: the grid's own keys.

#include "ZuroRovaIniFile.h"
#include "ZuroRova_p.h"

bool TZuroRova::LoadFromIniFile(const AnsiString& fileName) {
    return DoLoadFromIniFile(fileName, nullptr);
}

bool TZuroRova::LoadFromIniStrings(TStrings* strings) {
    if (strings == nullptr) {
        return false;
    }
    return DoLoadFromIniFile(AnsiString(), strings);
}

bool TZuroRova::DoLoadFromIniFile(const AnsiString&, TStrings*) {
    return false;
}
