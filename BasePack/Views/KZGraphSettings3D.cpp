// The settings dialog's "  3-D" page: the device shape's controls and the
// animation's step labels.

#include "KZGraphSettings.h"

#include "BasePack/Views/BMSpinEdit.h"

void TKZGraphSettings::cbShapeChange(TObject*) {
    // Only the user-defined shape reads a file.
    const bool userDefined = cbShape->GetItemIndex() == 1;
    edShapeFile->SetEnabled(userDefined);
    bnBrowseShape->SetEnabled(userDefined);
    if (!userDefined) {
        edShapeFile->SetText("");
    }
}

void TKZGraphSettings::bnBrowseShapeClick(TObject*) {
    if (ShapeDialog->Execute()) {
        edShapeFile->SetText(ShapeDialog->GetFileName());
    }
}

void TKZGraphSettings::cbTopChange(TObject*) {
    // The front is one of the four directions perpendicular to the top.
    static const char* const kFronts[3][4] = {
        {"+X", "-X", "+Y", "-Y"}, {"+Y", "-Y", "+Z", "-Z"}, {"+X", "-X", "+Z", "-Z"}};
    const int top = cbTop->GetItemIndex();
    const int row = top == 0 || top == 1 ? 0 : (top == 2 || top == 3 ? 1 : 2);
    TStrings* items = cbFront->GetItems();
    items->Clear();
    for (const char* front : kFronts[row]) {
        items->Add(front);
    }
    cbFront->SetItemIndex(0);
}

void TKZGraphSettings::cbAnimate3DChange(TObject*) {
    switch (cbAnimate3D->GetItemIndex()) {
    case 2: // "Pattern Points"
        lbAzimuthStep->SetCaption("Angular Steps:");
        lbElevationStep->SetVisible(false);
        seElevationStep->SetVisible(false);
        break;
    case 3: // "Pattern Test"
        lbAzimuthStep->SetCaption("Angular Steps:");
        lbElevationStep->SetCaption("Fine Steps:");
        lbElevationStep->SetVisible(true);
        seElevationStep->SetVisible(true);
        break;
    default:
        lbAzimuthStep->SetCaption("Horizontal Step:");
        lbElevationStep->SetCaption("Vertical Step:");
        lbElevationStep->SetVisible(true);
        seElevationStep->SetVisible(true);
        break;
    }
}
