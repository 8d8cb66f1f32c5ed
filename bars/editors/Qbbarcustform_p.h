#pragma once
// The customising form's private classes and builders, shared by the
// form's sources.

#include "bars/editors/Qbbarcustform.h"

// Builds the form: its components with their properties and events.
void BuildqbBarCustomizingForm(TqbBarCustomizingForm* form);
// Builds the components of the Commands, All commands and Groups pages and
// the form's own bar manager with its popup menus; the form's builder
// calls it once the pages exist.
void BuildqbBarCustomizingFormCommands(TqbBarCustomizingForm* form);

// A library text by its number.
AnsiString qbBarCustFormText(int id);

// The toolbars list: a bar's caption behind a check box that shows and
// hides the bar.
class TqbBarCustomizingForm::TCheckListBox : public TListBox {
public:
    explicit TCheckListBox(TComponent* owner);

    // Shows or hides the bar of entry `index` when it may close; beeps when
    // it may not. Nothing for a bad index.
    void Toggle(int index);
    int GetCheckWidth() const { return FCheckWidth; }
    TqbBarManager* GetBarManager() const { return FBarManager; }
    void SetBarManager(TqbBarManager* manager) { FBarManager = manager; }
    // Repaints entry `index`'s check area at once.
    void InvalidateCheck(int index);
    // The bar of entry `index`; null for a bad index.
    TqbBar* BarAt(int index);

protected:
    void Dispatch(TMessage& message) override;
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;

private:
    // Whether a mouse message's point lies in an entry's check column, and
    // that entry.
    bool InCheckColumn(LPARAM position, int& index);

    int FCheckWidth = 0;
    TqbBarManager* FBarManager = nullptr;
};

// ---- Command lists, categories and groups ----
class TqbBarCustomizingForm::TCommandsListBox : public TListBox {
public:
    using TListBox::TListBox;
};

class TqbBarCustomizingForm::TCheckableButton : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
};
// ---- end of command lists, categories and groups ----
