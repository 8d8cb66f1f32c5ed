// The customising form's command pages: categories and commands, all
// commands and item groups.
#include "bars/editors/Qbbarcustform_p.h"

void BuildqbBarCustomizingFormCommands(TqbBarCustomizingForm* form) {
    (void)form;
}

void TqbBarCustomizingForm::SetUpCommandPages() {}
void TqbBarCustomizingForm::FillCommandPages() {}
void TqbBarCustomizingForm::FillDesignTimePages() {}
void TqbBarCustomizingForm::CommandPagesChange() {}
void TqbBarCustomizingForm::DoUpdateCustomizingBarItems() {}
void TqbBarCustomizingForm::DoUpdateCustomizingBarItemsEx(TqbBarItem* item, bool force) {
    (void)item;
    (void)force;
}
void TqbBarCustomizingForm::DoFullUpdateCustomizingBarItems() {}
void TqbBarCustomizingForm::DoUpdateCustomizingAllCommands() {}
void TqbBarCustomizingForm::DoUpdateGroups() {}
void TqbBarCustomizingForm::DoUpdateGroupItems() {}
void TqbBarCustomizingForm::LCategoriesClick(TObject* sender) {
    (void)sender;
}
void TqbBarCustomizingForm::LCommandsClick(TObject* sender) {
    (void)sender;
}
