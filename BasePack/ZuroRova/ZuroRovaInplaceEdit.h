#pragma once
// The grid's in-place editor: a rich edit over the current cell that the
// grid opens, places, fills and closes (ZuroRovaEditor.cpp). It reads and
// writes its text as UTF-16 with CR LF line breaks (caret positions count a
// break as one character, as the rich edit does), rich text through the
// rich edit's streams, pastes without formatting outside RTF mode, hands
// the keys that leave the cell to the grid, grows and shrinks the row while
// the text needs it, and keeps the cell's margins around its text.

#include "platform/gui/ComCtrls.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/WideString.h"

class TZuroRova;

class TZuroRovaInplaceEdit : public TRichEdit {
public:
    // The owner must be a grid (EInvalidCast otherwise); it is also the
    // parent. The editor starts hidden, without tab stop and border.
    explicit TZuroRovaInplaceEdit(TComponent* owner);

    TZuroRova* GetGrid() const { return grid_; }

    // The content as RTF; a final CR LF NUL of the stream is left out.
    AnsiString GetRTF();
    // Loads rich text, or plain text when it does not start with "{\rtf".
    void SetRTF(const AnsiString& rtf);
    // The whole or the selected text, UTF-16 with CR LF, falling back to the
    // 8-bit text when the 16-bit request does not deliver.
    WideString GetText();
    WideString GetSelText();
    void SetText(const WideString& text);
    // Replaces the selection (inserts at the caret when there is none).
    void SetSelText(const WideString& text);
    // Outside RTF mode only text comes in: the clipboard's Unicode text, or
    // its 8-bit text pasted without formatting; as far as the maximum length
    // lets it in.
    void PasteFromClipboard();
    // The text's length in caret positions (a line break counts one).
    int CaretLength();

    // Hands a drag over the editor to the grid, at the grid's point.
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;
    void DragDrop(TObject* source, int x, int y) override;

protected:
    void Dispatch(TMessage& message) override;
    void KeyDown(WORD& key, TShiftState shift) override;
    void KeyUp(WORD& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void SelectionChange() override;
    // The rich edit's request for the height its content needs: the row
    // grows or shrinks with it as the editor options allow.
    void RequestSize(const TRect& rect) override;

private:
    static TZuroRova* GridOf(TComponent* owner);
    int LineOfChar(int pos);
    // The part of a pasted text the maximum length lets in.
    WideString WithinRoom(const WideString& text);
    // Fits the edited row to its content, repainting the row and what lies
    // below it.
    void ResizeEditedRow(bool increase, bool decrease);
    void NCCalcSize(TMessage& message);
    void NCPaint(TMessage& message);

    TZuroRova* grid_;
    int lastRequestedHeight_ = 0;
    bool scrollBarWanted_ = false;
};
