// Saving the grid as a grid file.

#include "ZuroRovaIniFile.h"
#include "ZuroRova_p.h"

bool TZuroRova::SaveToIniFile(const AnsiString& fileName) {
    return DoSaveToIniFile(fileName, nullptr);
}

bool TZuroRova::SaveToIniStrings(TStrings* strings) {
    return DoSaveToIniFile(AnsiString(), strings);
}

bool TZuroRova::DoSaveToIniFile(const AnsiString&, TStrings*) {
    return false;
}
