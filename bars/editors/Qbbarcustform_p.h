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

// Sets a flag for a scope and puts it back when the scope ends, also on an
// exception.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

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
// The Commands page's list: one 22-pixel entry per command of the chosen
// category (its caption, with the item as object), drawn as the bars draw
// it. A left press that turns into a drag carries the command to a bar.
class TqbBarCustomizingForm::TCommandsListBox : public TListBox {
public:
    explicit TCommandsListBox(TqbBarCustomizingForm* form);

    // The item of an entry; null outside the list.
    TqbBarItem* ItemOf(int index) const;
    TqbBarItem* SelectedItem();

protected:
    void WndProc(TMessage& message) override;
    void MeasureItem(int index, int& height) override;
    void DrawItem(int index, TRect rect, TOwnerDrawState state) override;
    void DrawItemMessage(DRAWITEMSTRUCT& item) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void DblClick() override;

private:
    void FillBelowLastEntry(HDC dc);

    TqbBarCustomizingForm* form_;
    bool focused_ = false;
};

// A flat caption button that drops a popup menu below itself and stays
// down while the menu is open.
class TqbBarCustomizingForm::TCheckableButton : public TGraphicControl {
public:
    explicit TCheckableButton(TComponent* owner);
    ~TCheckableButton() override;

    bool GetDown() const { return down_; }
    // Down opens the menu (its loop runs before this returns).
    void SetDown(bool value);
    TqbBarPopupMenu* GetPopupMenu() const { return popupMenu_; }
    // The button becomes the menu's close-up handler.
    void SetPopupMenu(TqbBarPopupMenu* value);

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Dispatch(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void MenuClosed();

    bool down_ = false;
    TqbBarPopupMenu* popupMenu_ = nullptr;
    bool ignoreNextPress_ = false;
    bool mouseOver_ = false;
};

// ---- end of command lists, categories and groups ----
