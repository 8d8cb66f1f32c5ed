// Delimited text, lines and a picture of the grid.

#include "ZuroRova_p.h"

bool TZuroRova::LoadFromCSV(const AnsiString& fileName, int colOffset, int rowOffset) {
    return DoLoadFromTextFile(0, fileName, colOffset, rowOffset);
}

bool TZuroRova::LoadFromTabDelimited(const AnsiString& fileName, int colOffset, int rowOffset) {
    return DoLoadFromTextFile(1, fileName, colOffset, rowOffset);
}

bool TZuroRova::DoLoadFromTextFile(int, const AnsiString&, int, int) {
    return false;
}

bool TZuroRova::SaveToCSV(const AnsiString& fileName) {
    return DoSaveToTextFile(0, fileName);
}

bool TZuroRova::SaveToTabDelimited(const AnsiString& fileName) {
    return DoSaveToTextFile(1, fileName);
}

bool TZuroRova::DoSaveToTextFile(int, const AnsiString&) {
    return false;
}

bool TZuroRova::SaveToStrings(TStrings*) {
    return false;
}

bool TZuroRova::SaveToBitmap(TBitmap*) {
    return false;
}

void TZuroRova::SetExportTag(const AnsiString& value) {
    const AnsiString trimmed = value.Trim();
    if (!trimmed.IsEmpty()) {
        ExportTag = trimmed;
    }
}

void TZuroRova::ExportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    if (OnExportProgress) {
        zurorova_detail::Guarded([&] { OnExportProgress(this, finishedSteps, totalSteps, stop); });
    }
}

void TZuroRova::ImportProgress(int32_t finishedSteps, int32_t totalSteps, bool& stop) {
    if (OnImportProgress) {
        zurorova_detail::Guarded([&] { OnImportProgress(this, finishedSteps, totalSteps, stop); });
    }
}
