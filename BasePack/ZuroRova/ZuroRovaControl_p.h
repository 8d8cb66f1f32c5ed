#pragma once
// The grid control's private part: the state and the steps behind its mouse,
// keys, scrolling, editor, application edit control and focus handling,
// which the grid's public face (ZuroRova.h) does not declare. The grid owns
// one TControlPart; its steps reach the grid through `g`, with the access of
// the grid's own members. Only the grid's own units include this header.

#include "ZuroRova.h"

#include <functional>

class TCustomForm;
class TPopupMenu;
class TZuroRovaInplaceEdit;

class TZuroRova::TControlPart {
public:
    explicit TControlPart(TZuroRova& grid) : g(grid) {}
    TControlPart(const TControlPart&) = delete;
    TControlPart& operator=(const TControlPart&) = delete;

    TZuroRova& g;

    // ---- Editor mode (ZuroRovaEditor.cpp) ----
    // What the editor mode, the keys, the mouse and an application edit
    // control share of an edit under way.
    struct TEditorState {
        TWinControl* editControl = nullptr; // the application's, not owned
        WideString startText;               // the cell's text when it opened
        AnsiString startRTF;                // its rich text, in RTF mode only
        TWndMethod savedWndProc;            // the edit control's own, while hooked
        bool open = false;
        bool closing = false;    // a closing edit control gives the focus back
        bool cancelling = false; // Escape: close without storing
        bool startEmpty = false; // the next opening starts with no text
        bool exiting = false;    // DoExit runs
        bool enteredByMouse = false;
        int savedRowHeight = 0; // restored by a cancel
        WideString selText;     // the in-place editor's last selected text
    };
    TEditorState editor;
    TZuroRovaInplaceEdit* inplaceEdit = nullptr; // owned by the grid as a component
    TPopupMenu* editorMenu = nullptr;            // owned by the grid as a component
    bool inplaceScrollBar = false;
    // The real editor mode behind the grid's own host.
    void DoSetEditorMode(bool value);
    bool DoCloseEditor();
    void DoCheckAlwaysShowEditor();
    bool IsActiveControl();
    void ShowEditorChar(char16_t ch);
    void CreateEditor();
    void OpenEditor();
    void OpenInplaceEditor(TZuroRovaCell* cell, const WideString& text, const AnsiString& rtf);
    // False when CellChanged refused: the editor stays open.
    bool CloseInplaceEditor();
    // The edited text (and rich text) into the current cell.
    void StoreEdit(const WideString& text, const AnsiString& rtf);
    void PositionInplaceEditor();
    void FocusInplaceEditor();
    void ResolveInplaceEditor();
    // The window of the open editor: the edit control's or the in-place
    // editor's.
    HWND EditorWindow();

    // ---- Application edit control (ZuroRovaEditControl.cpp) ----
    // What the control gives back as text on closing.
    WideString EditControlResultText() const;
    // The key routing of the hook (CM_CHILDKEY, CN_KEYDOWN).
    void EditControlChildKey(TMessage& message);
    void EditControlKeyDown(TMessage& message);
    // Answers a key as taken and posts it to the grid as a key-down.
    void PostKeyToGrid(TMessage& message, WORD key, LPARAM keyData);
    // The validation error of the control's exit, reported.
    void ReportEditControlError(const AnsiString& message);
    // Pixels between the grid's outer edge and its client area.
    int EditControlBorderOffset() const;

    // ---- Focus and leaving the grid (ZuroRovaFocus.cpp) ----
    // The hook DoCancelMode puts in the form's OnCloseQuery: refuses while
    // the editor stays open, else asks the form's own handler; either way
    // gives the form its own handler back.
    void CloseQuery(TObject* sender, bool& canClose);
    struct TCloseQueryHook;
    // The hooked form and its own handler; a grid going first gives the
    // form its handler back, a form going first is forgotten.
    struct TCloseQueryLink {
        explicit TCloseQueryLink(TZuroRova* owner) : grid(owner) {}
        TCloseQueryLink(const TCloseQueryLink&) = delete;
        TCloseQueryLink& operator=(const TCloseQueryLink&) = delete;
        TZuroRova* grid;
        TCustomForm* form = nullptr;
        std::function<void(TObject*, bool&)> saved;
        // Puts the form's own handler back when the hook is still there.
        void Release();
        ~TCloseQueryLink() { Release(); }
    };
    TCloseQueryLink closeQuery{&g};
    // The stamp of the press that started a drag, move or pick, in days of
    // the layer's clock; 0 when none is under way.
    double mouseTime = 0;
    bool moveSuppressed = false; // a click scrolled the grid; the timed scroll clears it

    // ---- Keyboard (ZuroRovaKeys.cpp) ----
    struct TKeyMove;
    void PlainKey(WORD key, TShiftState shift, TKeyMove& m);
    void CtrlKey(WORD key, TShiftState shift, TKeyMove& m);
    void TabKey(bool forward, TKeyMove& m);
    // Leaves the grid by Tab: closes the editor and, once it is closed,
    // posts one Tab to the parent window.
    void TabOut();
    // Presses the button or check box of the current cell for a key.
    bool PushCurrentCell(bool buttonOnly);

    // ---- Moving the current cell (ZuroRovaFocus.cpp) ----
    // Whether a position may become current: its cell's, else its column's
    // switch (a heading row is not enabled), else true.
    bool PositionEnabled(int col, int row) const;
    // Scrolls the axis that a target in one fixed band leaves scrolled, so
    // that the target's line shows.
    void ShowFixedBandTarget(int col, int row);
    // The Loaded steps of LoadedEvents: the streamed current cell offered to
    // SelectCell, the walk forward when it refuses.
    void LoadedSelectCell();
    // The selection's scrolled headings follow the base's view.
    void ConnectSelectionViewport();
    // MoveColRow with holdLeft keeping the view's left column at
    // oldTopLeft.X: the move's own scrolling is undone and a change of the
    // top row reported once.
    void MoveColRowHoldingLeft(int col, int row, bool moveAnchor, bool show, bool holdLeft,
                               TGridCoord oldTopLeft);
    bool selectRefused = false; // SelectCell refused since last cleared

    // ---- Mouse, drag and sizing (ZuroRovaMouse.cpp) ----
    // The line events for either axis: the axis's handler, guarded, given
    // the answer to start from.
    bool LineDragDrop(TZuroRovaAxis axis, int fromIndex, int toIndex);
    void LineResized(TZuroRovaAxis axis, int index, int oldSize, int newSize);
    bool LineStartDrag(TZuroRovaAxis axis, int index, bool canDrag);
    void MouseDoubleClick(TShiftState shift, int x, int y, TGridCoord p);
    bool HeadingClickSelect(TShiftState shift, TGridCoord p);
    // A press while the editor holds a formula puts the pressed cell's name
    // into it at its selection (the editor stays, the current cell too);
    // false when the press is no such pick.
    bool StartFormulaPick(TShiftState shift, TGridCoord p);
    // The release of a pick: held half a second and over another cell, the
    // reference becomes a range to that cell.
    void EndFormulaPick(int x, int y);
    bool PositionSelectable(TGridCoord p) const;
    // The cell at the position when it takes a press (a button, or an
    // editable check box), created then; none otherwise.
    TZuroRovaCell* PressableCell(TGridCoord p, TShiftState shift);
    void StartLineMove(int axis, int index);
    void StartSelectionDrag();
    void StopMouseTimer();
    // Milliseconds since the mouse time stamp on the layer clock.
    double MouseHeldMs() const;
    // The base's move handling with the state shown to it as given: it
    // fires OnMouseMove and notes the mouse for the timer.
    void BaseMouseMove(TShiftState shift, int x, int y, TGridState shownState);
    // Carries out a pending sort click (toggle or new column).
    void DoPendingSort();
    void EndUserSizing(TGridState state);
    // Focuses the grid for a press; false when it did not become the
    // active control.
    bool FocusForMouse();
    // The cell held down, while it is still the cell at its position.
    TZuroRovaCell* PressedCell() const;
    TZuroRovaCell* pressedCell = nullptr;
    TGridCoord pressedPos{-1, -1};
    TGridCoord hintPos{-1, -1};
    TZuroRovaCell* formulaPick = nullptr;
    int pendingSort = 0; // 0 none, -1 toggle, k > 0 sort by column k - 1

    // ---- Auto-size, row resizing and scrolling (ZuroRovaScroll.cpp) ----
    void WMScrollByPages(int axis, TMessage& message);
    // The width a cell of the column needs, 0 when it shows nothing.
    int MeasureColumnCell(TZuroRovaCell* cell, int col, bool headingBold, TCanvas* canvas);
    uint32_t lastStyle = 0; // the window style the scroll-bar event last saw
};
