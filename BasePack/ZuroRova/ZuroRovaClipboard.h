#pragma once
// Clipboard exchange of cells: the text form that copies write and pastes
// read, and the free routines they share.
//
// Text form: the fields of a row are separated by TAB, rows by CR LF, with
// nothing after the last field or row. A field holding CR LF travels as LF
// inside double quotes (inner quotes doubled); any other field as it is.
// Reading is lenient with other programs: the text ends at its first NUL,
// and a text without any CR has each LF outside a quoted field read as CR
// LF, so that a range copied where lines end with LF alone pastes as rows.

#include "ZuroRova.h"

#include "platform/gui/Clipbrd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// Every line break becomes CR LF: a lone CR or a lone LF gets its partner.
void NormalizeLineBreaks(WideString& text);
// Whether every line break of the text is CR LF already.
bool LineBreaksNormal(std::u16string_view text);
// Without the leading and trailing characters below 33.
WideString TrimWide(const WideString& text);
// A non-empty text, normalised, as a 16-bit text value; empty text clears.
void WideTextToVariant(Variant& value, const WideString& text);

// The clipboard's Unicode text, else its 8-bit text widened; up to the
// first NUL either way.
WideString GetClipboardWideText();
// Puts the text as 8-bit and as Unicode text, in the caller's clipboard
// session when one is open.
void SetClipboardWideText(const WideString& text);
// Puts a block of bytes under a format.
void SetClipboardBuffer(UINT format, const void* data, std::size_t size);

// One cell's text as a field of the text form.
WideString ClipboardTextField(const WideString& plainText);
// The text as a paste reads it: cut at its first NUL, LF-only lines read as
// CR LF.
WideString ClipboardTextToRead(const WideString& text);
// A text that names one value: no TAB but a final one, no CR LF but a final
// one.
bool ClipboardTextIsSingleValue(const WideString& text);
// The value of such a text: one final TAB or CR LF dropped, then dequoted
// when it is one whole quoted text.
WideString ClipboardSingleValue(const WideString& text);
// Whether the text is one whole quoted text: a quote, then characters with
// every quote doubled, then the closing quote as the last character.
bool IsWholeQuotedText(std::u16string_view text);

// A field of a text block: its place from the block's first field and its
// text, dequoted when it holds an LF and is one whole quoted text.
struct TZuroRovaClipboardField {
    int64_t Col = 0;
    int64_t Row = 0;
    WideString Text;
};
// Splits a text as read (ClipboardTextToRead) into its fields: a field ends
// at a TAB (the next column), at CR LF (the next row, from the first column)
// or at the end; a final TAB or CR LF adds no field.
std::vector<TZuroRovaClipboardField> SplitClipboardText(const WideString& text);

// ---------------------------------------------------------------------------
// Snapshots of cells, as the component format carries them

// The base of the two snapshot classes; their children need no unique names.
class TZuroRovaClipboardComponent : public TComponent {
public:
    using TComponent::TComponent;
};

// One cell: its place in the source grid, its spans, value, formula and
// every attribute as the cell resolved it. Each property is written only
// where it differs from the default a new snapshot has; the font, picture,
// places, value, texts and custom data are always written.
class TZuroRovaClipboardCell : public TZuroRovaClipboardComponent {
public:
    explicit TZuroRovaClipboardCell(TComponent* owner);

    int32_t AbsoluteCol = 0;
    int32_t AbsoluteRow = 0;
    // 16-bit, so that a span of 256 or more further lines arrives whole.
    uint16_t AddCols = 0;
    uint16_t AddRows = 0;
    TFont Font;
    TPicture Picture;
    Variant Value;
    WideString Formula;
    WideString Format;
    AnsiString Hint;
    TColor Color = clWindow;
    TColor ButtonColor = clDefault;
    TColor SelectedColor = clDefault;
    TColor SelectedFontColor = clDefault;
    TZuroRovaHorizontalAlignment HorizontalAlignment = haGeneral;
    TTextLayout TextLayout = tlTop;
    TAlignment GraphicAlignment = taLeftJustify;
    TTextLayout GraphicLayout = tlTop;
    uint16_t MaxLength = 0;
    bool Enabled = true;
    bool ReadOnly = false;
    bool WordWrap = true;
    bool CheckBox = false;
    bool CheckBoxChecked = false;
    TAlignment CheckBoxAlignment = taCenter;
    bool Button = false;
    // Left, top, right, bottom.
    uint8_t InnerBorderWidth[4] = {};
    uint8_t OuterBorderWidth[4] = {};
    // Left, top, right, bottom, top left, top right, bottom left, bottom
    // right.
    TColor InnerBorderColor[8];
    TColor OuterBorderColor[8];
    Variant CustomData;

    void SetFont(const TFont* font) { Font.Assign(font); }
    void SetPicture(const TPicture* picture);

protected:
    void DefineProperties(TFiler* filer) override;
};

// A block of cells: the snapshots are its children, placed by their offset
// from the smallest absolute column and row.
class TZuroRovaClipboardCells : public TZuroRovaClipboardComponent {
public:
    using TZuroRovaClipboardComponent::TZuroRovaClipboardComponent;

    int32_t MinCol = 2147483647;
    int32_t MinRow = 2147483647;

    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    // The snapshots, in order.
    std::vector<TZuroRovaClipboardCell*> Cells() const;

protected:
    void DefineProperties(TFiler* filer) override;
};

// Makes the two snapshot classes known to component streams (done when the
// grid unit starts; again is harmless).
void RegisterZuroRovaClipboardClasses();

// Fills the snapshot from the cell.
void CellToClipboardCell(TZuroRovaCell* cell, TZuroRovaClipboardCell* clip);
// Fills the snapshot of a position without a cell from what the position
// shows: its column's attributes, else the grid's.
void PositionToClipboardCell(TZuroRova* grid, int32_t absCol, int32_t absRow,
                             TZuroRovaClipboardCell* clip);
// Applies the snapshot to the cell: its span, its formula moved by the
// distance from the snapshot's place, else its value, and its attributes
// as the cell's own.
void CellFromClipboardCell(TZuroRovaCell* cell, TZuroRovaClipboardCell* clip);
// The component on the clipboard, owned by the caller; none when the
// clipboard holds none or it cannot be read (a damaged stream counts as
// absent).
std::unique_ptr<TComponent> ReadClipboardComponent();
