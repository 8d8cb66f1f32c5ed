#pragma once
// TVelaListView: a report list over the class library's list view that
// paints every row itself (check boxes or glyphs, images, indents, plain,
// HTML, rich-text and progress cells, a detail line), keeps a fixed row
// height, owner-draws its header with sort glyphs, edits single sub-items in
// place, sorts by eleven comparison styles, filters through the header's
// filter bar, prints, exports and imports its rows and keeps column widths.
//
// The class is organised in sections, one per topic source file:
//   rows and life cycle              VelaListView.cpp, VelaListViewPaint.cpp
//   header and column layout         VelaListViewHeader.cpp
//   editing and input                VelaListViewInput.cpp
//   sorting, filtering and cells     VelaListViewSort.cpp, VelaListViewCells.cpp
//   printing                         VelaListViewPrint.cpp
//   files, office exchange, clipboard VelaListViewFiles.cpp
// Messages enter through Dispatch (VelaListView.cpp), one line per message
// into a named handler; handlers that several topics add steps to call one
// named step function per topic.

#include "controls/VelaPicture.h"

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"

#include <functional>
#include <memory>
#include <vector>

class TVelaListView;
class TVelaRichEdit;

// Errors of the list view's files and automation, message only.
class EVelaListViewError : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Enumerations

enum TVAlignment { vtaCenter, vtaTop, vtaBottom };
enum TSortDirection { sdAscending, sdDescending };
enum TSortIndicator { siLeft, siRight };
enum TLVExtendedStyle {
    lvxGridLines,
    lvxSubItemImages,
    lvxCheckboxes,
    lvxTrackSelect,
    lvxHeaderDragDrop,
    lvxFullRowSelect,
    lvxOneClickActivate,
    lvxTwoClickActivate
};
using TLVExtendedStyles = TSet<TLVExtendedStyle>;
// The comparison style of a column (values 0 to 10).
enum TSortStyle {
    ssAutomatic,
    ssAlphabetic,
    ssNumeric,
    ssDate,
    ssAlphaNoCase,
    ssAlphaCase,
    ssShortDateEU,
    ssShortDateUS,
    ssCustom,
    ssFinancial,
    ssRaw
};
enum TSizeStorage { stInifile, stRegistry };
enum TPrintPosition {
    ppNone,
    ppTopLeft,
    ppTopRight,
    ppTopCenter,
    ppBottomLeft,
    ppBottomRight,
    ppBottomCenter
};
enum TPrintBorders { pbNoborder, pbSingle, pbDouble, pbVertical, pbHorizontal };
enum TFitToPage { fpNever, fpGrow, fpShrink, fpAlways, fpCustom };

// ---------------------------------------------------------------------------
// Events (Sender is the list view)

using TDrawItemProp =
    std::function<void(TObject* Sender, int itemindex, int subitemindex, TOwnerDrawState AState,
                       TBrush* ABrush, TFont* AFont, const AnsiString& ItemText)>;
// After a row is painted. Named apart from the class library's
// TDrawItemEvent of list boxes, which has other parameters.
using TVelaDrawItemEvent = std::function<void(TObject* Sender, TCanvas* aCanvas, int itemindex,
                                              const TRect& Rect, TOwnerDrawState State)>;
using TCheckboxClickEvent = std::function<void(TObject* Sender, int iItem, bool State)>;
using TEditCellEvent = std::function<void(TObject* Sender, int iItem, int iSubItem, bool& Allow)>;
using TClickCellEvent = std::function<void(TObject* Sender, int iItem, int iSubItem)>;
using TLVAnchorClick = std::function<void(TObject* Sender, const AnsiString& Anchor)>;
using TURLClickEvent =
    std::function<void(TObject* Sender, int iItem, const AnsiString& URL, bool& Handled)>;
using TStartColumnTrackEvent = std::function<void(TObject* Sender, int Column, bool& Allow)>;
using TEndColumnTrackEvent = std::function<void(TObject* Sender, int Column)>;
using TColumnSizeEvent = std::function<void(TObject* Sender, int Column)>;
using TFilterChange = std::function<void(TObject* Sender, int iItem)>;
using TFilterBtnClick = std::function<void(TObject* Sender, int iItem)>;
using TFormatEvent = std::function<void(TObject* Sender, int ACol, TSortStyle& AStyle,
                                        AnsiString& aPrefix, AnsiString& aSuffix)>;
using TCustomCompareEvent = std::function<void(TObject* Sender, int ACol, const AnsiString& str1,
                                               const AnsiString& str2, int& res)>;
using TRawCompareEvent =
    std::function<void(TObject* Sender, int Col, int Row1, int Row2, int& res)>;
using TSortStartEvent = std::function<void(TObject* Sender, int Column, bool& Enable)>;
using TSortDoneEvent = std::function<void(TObject* Sender, int Column)>;
using TPrintPageEvent =
    std::function<void(TObject* Sender, TCanvas* Canvas, int pagenr, int pagexsize, int pageysize)>;
using TPrintNewPageEvent = std::function<void(TObject* Sender, int ARow, bool& NewPage)>;
using TDoFitToPageEvent = std::function<void(TObject* Sender, double& ScaleFactor, bool& Allow)>;
using TPrintColumnWidthEvent = std::function<void(TObject* Sender, int ACol, int& width)>;

// ---------------------------------------------------------------------------
// Companions

// The detail line drawn at the bottom of each row. Setters store only a
// different value (Column and Height also ignore negative ones) and
// repaint the list.
class TDetails : public TPersistent {
public:
    explicit TDetails(TVelaListView* owner);
    ~TDetails() override;

    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    // 0 shows the caption, n > 0 sub-item n - 1.
    int GetColumn() const { return column_; }
    void SetColumn(int value);
    TFont* GetFont() const { return font_.get(); }
    void SetFont(TFont* value);
    // The detail line's height in pixels within the row.
    int GetHeight() const { return height_; }
    void SetHeight(int value);
    int GetIndent() const { return indent_; }
    void SetIndent(int value);
    // A black line above the detail line.
    bool GetSplitLine() const { return splitLine_; }
    void SetSplitLine(bool value);

private:
    void Changed();

    TVelaListView* owner_;
    bool visible_ = false;
    int column_ = 0;
    std::unique_ptr<TFont> font_;
    int height_ = 16;
    int indent_ = 0;
    bool splitLine_ = false;
};

// Colours of progress cells; every setter fires OnChange.
class TProgressSettings : public TPersistent {
public:
    TProgressSettings() = default;

    TColor GetColorFrom() const { return colorFrom_; }
    void SetColorFrom(TColor value);
    TColor GetFontColorFrom() const { return fontColorFrom_; }
    void SetFontColorFrom(TColor value);
    TColor GetColorTo() const { return colorTo_; }
    void SetColorTo(TColor value);
    TColor GetFontColorTo() const { return fontColorTo_; }
    void SetFontColorTo(TColor value);
    void Assign(const TPersistent* source) override;

    TNotifyEvent OnChange;

protected:
    void Changed();

private:
    TColor colorFrom_ = clSilver;
    TColor fontColorFrom_ = clBlack;
    TColor colorTo_ = clWhite;
    TColor fontColorTo_ = clGray;
};

// Column width persistence and stretching.
class TColumnSize : public TPersistent {
public:
    explicit TColumnSize(TVelaListView* owner) : owner_(owner) {}

    bool GetSave() const { return save_; }
    void SetSave(bool value) { save_ = value; }
    // Ini file name, or registry key under the current user.
    const AnsiString& GetKey() const { return key_; }
    void SetKey(const AnsiString& value) { key_ = value; }
    const AnsiString& GetSection() const { return section_; }
    void SetSection(const AnsiString& value) { section_ = value; }
    bool GetStretch() const { return stretch_; }
    // Stores the value and stretches the right column.
    void SetStretch(bool value);
    TSizeStorage GetStorage() const { return storage_; }
    void SetStorage(TSizeStorage value) { storage_ = value; }

private:
    TVelaListView* owner_;
    bool save_ = false;
    AnsiString key_;
    AnsiString section_;
    bool stretch_ = false;
    TSizeStorage storage_ = stInifile;
};

// Printing settings; lengths in tenths of a millimetre.
class TPrintsettings : public TPersistent {
public:
    TPrintsettings();
    ~TPrintsettings() override;

    int GetFooterSize() const { return footerSize_; }
    void SetFooterSize(int value) { footerSize_ = value; }
    int GetHeaderSize() const { return headerSize_; }
    void SetHeaderSize(int value) { headerSize_ = value; }
    TPrintPosition GetTime() const { return time_; }
    void SetTime(TPrintPosition value) { time_ = value; }
    TPrintPosition GetDate() const { return date_; }
    void SetDate(TPrintPosition value) { date_ = value; }
    TPrintPosition GetPageNr() const { return pageNr_; }
    void SetPageNr(TPrintPosition value) { pageNr_ = value; }
    TPrintPosition GetTitle() const { return title_; }
    void SetTitle(TPrintPosition value) { title_ = value; }
    const AnsiString& GetDateFormat() const { return dateFormat_; }
    void SetDateFormat(const AnsiString& value) { dateFormat_ = value; }
    const AnsiString& GetTitleText() const { return titleText_; }
    void SetTitleText(const AnsiString& value) { titleText_ = value; }
    // The font setters copy.
    TFont* GetFont() const { return font_.get(); }
    void SetFont(TFont* value);
    TFont* GetHeaderFont() const { return headerFont_.get(); }
    void SetHeaderFont(TFont* value);
    TFont* GetFooterFont() const { return footerFont_.get(); }
    void SetFooterFont(TFont* value);
    TPrintBorders GetBorders() const { return borders_; }
    void SetBorders(TPrintBorders value) { borders_ = value; }
    TPenStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TPenStyle value) { borderStyle_ = value; }
    bool GetCentered() const { return centered_; }
    void SetCentered(bool value) { centered_ = value; }
    bool GetRepeatHeaders() const { return repeatHeaders_; }
    void SetRepeatHeaders(bool value) { repeatHeaders_ = value; }
    int GetLeftSize() const { return leftSize_; }
    void SetLeftSize(int value) { leftSize_ = value; }
    int GetRightSize() const { return rightSize_; }
    void SetRightSize(int value) { rightSize_ = value; }
    int GetColumnSpacing() const { return columnSpacing_; }
    void SetColumnSpacing(int value) { columnSpacing_ = value; }
    int GetRowSpacing() const { return rowSpacing_; }
    void SetRowSpacing(int value) { rowSpacing_ = value; }
    // The printer's orientation: 0 portrait, 1 landscape.
    int GetOrientation() const { return orientation_; }
    void SetOrientation(int value) { orientation_ = value; }
    const AnsiString& GetPagePrefix() const { return pagePrefix_; }
    void SetPagePrefix(const AnsiString& value) { pagePrefix_ = value; }
    const AnsiString& GetPageSuffix() const { return pageSuffix_; }
    void SetPageSuffix(const AnsiString& value) { pageSuffix_ = value; }
    int GetFixedWidth() const { return fixedWidth_; }
    void SetFixedWidth(int value) { fixedWidth_ = value; }
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedHeight(int value) { fixedHeight_ = value; }
    bool GetUseFixedWidth() const { return useFixedWidth_; }
    void SetUseFixedWidth(bool value) { useFixedWidth_ = value; }
    bool GetUseFixedHeight() const { return useFixedHeight_; }
    void SetUseFixedHeight(bool value) { useFixedHeight_ = value; }
    TFitToPage GetFitToPage() const { return fitToPage_; }
    void SetFitToPage(TFitToPage value) { fitToPage_ = value; }
    const AnsiString& GetJobName() const { return jobName_; }
    void SetJobName(const AnsiString& value) { jobName_ = value; }
    const AnsiString& GetPageNumSep() const { return pageNumSep_; }
    void SetPageNumSep(const AnsiString& value) { pageNumSep_ = value; }

private:
    int footerSize_ = 0;
    int headerSize_ = 0;
    TPrintPosition time_ = ppNone;
    TPrintPosition date_ = ppNone;
    TPrintPosition pageNr_ = ppNone;
    TPrintPosition title_ = ppNone;
    AnsiString dateFormat_ = "dd/mm/yyyy";
    AnsiString titleText_;
    std::unique_ptr<TFont> font_;
    std::unique_ptr<TFont> headerFont_;
    std::unique_ptr<TFont> footerFont_;
    TPrintBorders borders_ = pbNoborder;
    TPenStyle borderStyle_ = psSolid;
    bool centered_ = false;
    bool repeatHeaders_ = false;
    int leftSize_ = 0;
    int rightSize_ = 0;
    int columnSpacing_ = 0;
    int rowSpacing_ = 0;
    int orientation_ = 0;
    AnsiString pagePrefix_;
    AnsiString pageSuffix_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    bool useFixedWidth_ = false;
    bool useFixedHeight_ = false;
    TFitToPage fitToPage_ = fpNever;
    AnsiString jobName_;
    AnsiString pageNumSep_ = "/";
};

// HTML export settings.
class THTMLSettings : public TPersistent {
public:
    int GetBorderSize() const { return borderSize_; }
    void SetBorderSize(int value) { borderSize_ = value; }
    int GetCellSpacing() const { return cellSpacing_; }
    void SetCellSpacing(int value) { cellSpacing_ = value; }
    bool GetSaveColor() const { return saveColor_; }
    void SetSaveColor(bool value) { saveColor_ = value; }
    bool GetSaveFonts() const { return saveFonts_; }
    void SetSaveFonts(bool value) { saveFonts_ = value; }
    const AnsiString& GetFooterFile() const { return footerFile_; }
    void SetFooterFile(const AnsiString& value) { footerFile_ = value; }
    const AnsiString& GetHeaderFile() const { return headerFile_; }
    void SetHeaderFile(const AnsiString& value) { headerFile_ = value; }
    const AnsiString& GetTableStyle() const { return tableStyle_; }
    void SetTableStyle(const AnsiString& value) { tableStyle_ = value; }
    const AnsiString& GetPrefixTag() const { return prefixTag_; }
    void SetPrefixTag(const AnsiString& value) { prefixTag_ = value; }
    const AnsiString& GetSuffixTag() const { return suffixTag_; }
    void SetSuffixTag(const AnsiString& value) { suffixTag_ = value; }
    // Table width in percent.
    int GetWidth() const { return width_; }
    void SetWidth(int value) { width_ = value; }

private:
    int borderSize_ = 1;
    int cellSpacing_ = 0;
    bool saveColor_ = true;
    bool saveFonts_ = true;
    AnsiString footerFile_;
    AnsiString headerFile_;
    AnsiString tableStyle_;
    AnsiString prefixTag_;
    AnsiString suffixTag_;
    int width_ = 100;
};

// ---------------------------------------------------------------------------
// The list view

class TVelaListView : public TListView {
public:
    explicit TVelaListView(TComponent* owner);
    ~TVelaListView() override;

    // =======================================================================
    // Rows and life cycle (VelaListView.cpp, VelaListViewPaint.cpp)

    // Row height in pixels; values that are not positive are ignored.
    int GetItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);
    TVAlignment GetVAlignment() const { return vAlignment_; }
    void SetVAlignment(TVAlignment value);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    TColor GetSelectionColor() const { return selectionColor_; }
    void SetSelectionColor(TColor value);
    TColor GetSelectionTextColor() const { return selectionTextColor_; }
    void SetSelectionTextColor(TColor value);
    bool GetSubImages() const { return subImages_; }
    void SetSubImages(bool value);
    bool GetSizeWithForm() const { return sizeWithForm_; }
    void SetSizeWithForm(bool value) { sizeWithForm_ = value; }
    TDetails* GetDetailView() const { return detailView_.get(); }
    // When both glyphs are non-empty they replace the system check box; the
    // setters copy.
    TBitmap* GetCheckTrueGlyph() const { return checkTrueGlyph_.get(); }
    void SetCheckTrueGlyph(TBitmap* value);
    TBitmap* GetCheckFalseGlyph() const { return checkFalseGlyph_.get(); }
    void SetCheckFalseGlyph(TBitmap* value);
    TVelaPictureContainer* GetVelaPictureContainer() const { return container_; }
    void SetContainer(TVelaPictureContainer* value);
    TVelaPictureCache* GetPictureCache() const { return pictureCache_.get(); }

    // The cell rectangle as the control reports it (sub-item 0 = caption).
    TRect GetItemRect(int item, int subitem);
    // The cell under a client point; on a miss item and subitem stay.
    bool GetIndexAtPoint(int x, int y, int& item, int& subitem);
    AnsiString GetTextAtPoint(int x, int y);
    // Column 0 is the caption; row < 0 the column captions.
    AnsiString GetTextAtColRow(int col, int row);
    void SetTextAtColRow(int col, int row, const AnsiString& text);
    void SelectItem(int index);
    // Deletes the items and empties the column captions.
    void Clear();
    void ClearInit(int rows, int cols);
    int GetVisibleItems();
    void BeginUpdate();
    void EndUpdate();
    int GetSubItemImage(int item, int subitem);
    void SetSubItemImage(int item, int subitem, int image);
    int GetItemIndent(int item, int col);
    void SetItemIndent(int item, int col, int indent);
    TLVExtendedStyles GetExtendedStyles();
    void SetExtendedStyles(TLVExtendedStyles value);
    void SetExtendedViewStyle(DWORD style, bool on);

    int GetCurrentItem() const { return currentItem_; }
    int GetCurrentColumn() const { return currentColumn_; }

    virtual void LVDrawItem(int index, const TRect& rect, TOwnerDrawState state);
    virtual void SelectionChanged(int index);
    virtual void LeftClickCell(int item, int subitem);
    virtual void RightClickCell(int item, int subitem);
    virtual void QueryDrawProp(int item, int subitem, TOwnerDrawState state, TBrush* brush,
                               TFont* font, const AnsiString& text);
    virtual int GetVersionNr();
    virtual AnsiString GetVersionString();

    void SetBounds(int left, int top, int width, int height) override;

    TDrawItemProp OnDrawItemProp;
    TVelaDrawItemEvent OnDrawItem; // hides the base class's event of that name
    TCheckboxClickEvent OnCheckboxClick;

    // =======================================================================
    // Header and column layout (VelaListViewHeader.cpp)

    HWND HeaderHandle();
    bool GetHeaderOwnerDraw() const { return headerOwnerDraw_; }
    void SetHeaderOwnerDraw(bool value);
    TColor GetHeaderColor() const { return headerColor_; }
    void SetHeaderColor(TColor value);
    int GetHeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(int value);
    TFont* GetHeaderFont() const { return headerFont_.get(); }
    void SetHeaderFont(TFont* value);
    TCustomImageList* GetHeaderImages() const { return headerImages_; }
    void SetHeaderImages(TCustomImageList* value);
    bool GetHeaderHotTrack() const { return headerHotTrack_; }
    void SetHeaderHotTrack(bool value);
    bool GetHeaderDragDrop() const { return headerDragDrop_; }
    void SetHeaderDragDrop(bool value);
    bool GetHeaderFlatStyle() const { return headerFlatStyle_; }
    void SetHeaderFlatStyle(bool value);
    TSortIndicator GetSortIndicator() const { return sortIndicator_; }
    void SetSortIndicator(TSortIndicator value) { sortIndicator_ = value; }
    TBitmap* GetSortUpGlyph() const { return GetUpGlyph(); }
    TBitmap* GetSortDownGlyph() const { return GetDownGlyph(); }
    TBitmap* GetUpGlyph() const { return sortUpGlyph_.get(); }
    void SetUpGlyph(TBitmap* value);
    TBitmap* GetDownGlyph() const { return sortDownGlyph_.get(); }
    void SetDownGlyph(TBitmap* value);
    bool GetSortShow() const { return sortShow_; }
    void SetSortShow(bool value);
    bool GetStretchColumn() const { return stretchColumn_; }
    void SetStretchColumn(bool value);
    TColumnSize* GetColumnSize() const { return columnSize_.get(); }

    void HeaderFontChange();
    void SetHeaderSize(int value);
    void UpdateHeaderOD(int column);
    void UpdateAlignment(int column);
    void ReOrganize();
    void SetHeaderList(HIMAGELIST handle);
    void SetColumnImage(int column, int image);
    int GetColumnImage(int column);
    void SetSortImage(int column);
    void StretchRightColumn();
    void AutoSizeColumn(int column);
    void AutoSizeColumns();
    void SwapColumns(int a, int b);
    void MoveColumn(int from, int to);
    // The display order of the columns, one entry per column.
    std::vector<int> ColumnOrder();

    TStartColumnTrackEvent OnStartColumnTrack;
    TEndColumnTrackEvent OnEndColumnTrack;
    TColumnSizeEvent OnColumnSized;
    TColumnSizeEvent OnColumnRClick;

    // =======================================================================
    // Editing and input (VelaListViewInput.cpp)

    bool GetSubItemEdit() const { return subItemEdit_; }
    void SetSubItemEdit(bool value) { subItemEdit_ = value; }
    bool GetSubItemSelect() const { return subItemSelect_; }
    void SetSubItemSelect(bool value) { subItemSelect_ = value; }
    bool GetAutoHint() const { return autoHint_; }
    void SetAutoHint(bool value) { autoHint_ = value; }
    bool GetHTMLHint() const { return htmlHint_; }
    void SetHTMLHint(bool value) { htmlHint_ = value; }
    bool GetScrollHint() const { return scrollHint_; }
    void SetScrollHint(bool value) { scrollHint_ = value; }
    bool GetReArrangeItems() const { return reArrangeItems_; }
    void SetReArrangeItems(bool value) { reArrangeItems_ = value; }
    int GetHoverTime() const { return hoverTime_; }
    void SetHoverTime(int value);
    bool GetClipboardEnable() const { return clipboardEnable_; }
    void SetClipboardEnable(bool value) { clipboardEnable_ = value; }

    void StartEdit(int item, int column);
    void SetEditText(const AnsiString& text);
    void SetColumnIndex(int column);
    int FocusRepaint();
    void MoveItem(int from, int to);
    void SwapItems(int a, int b);
    void ShowHintProc(AnsiString& hintText, bool& canShow, THintInfo& hintInfo);

    TEditCellEvent OnCanEditCell;
    TClickCellEvent OnLeftClickCell;
    TClickCellEvent OnRightClickCell;
    TLVAnchorClick OnAnchorClick;
    TLVAnchorClick OnAnchorEnter;
    TLVAnchorClick OnAnchorExit;
    TURLClickEvent OnURLClick;

    // =======================================================================
    // Sorting, filtering and cells (VelaListViewSort.cpp, VelaListViewCells.cpp)

    TSortDirection GetSortDirection() const { return sortDirection_; }
    void SetSortDirection(TSortDirection value);
    bool GetFilterBar() const { return filterBar_; }
    void SetFilterBar(bool value);
    int GetFilterTimeOut() const { return filterTimeOut_; }
    void SetFilterTimeOut(int value);
    TColor GetURLColor() const { return urlColor_; }
    void SetURLColor(TColor value);
    bool GetURLShow() const { return urlShow_; }
    void SetURLShow(bool value);
    bool GetURLFull() const { return urlFull_; }
    void SetURLFull(bool value);
    bool GetSelectionRTFKeep() const { return selectionRTFKeep_; }
    void SetSelectionRTFKeep(bool value) { selectionRTFKeep_ = value; }
    TProgressSettings* GetProgressSettings() const { return progressSettings_.get(); }
    TBitmap* GetWallpaper() const { return wallpaper_.get(); }
    void SetWallpaper(TBitmap* value);
    void WallPaperChanged();

    void SetSortColumn(int column);
    void DoSort(int column);
    void Sort();
    void GetFormat(int col, TSortStyle& style, AnsiString& prefix, AnsiString& suffix);
    void CustCompare(int col, const AnsiString& str1, const AnsiString& str2, int& res);
    void RawCompare(int col, int row1, int row2, int& res);
    void ShowFilter(bool show);
    AnsiString GetFilter(int column, bool numeric);
    void SetFilter(int column, int type, int number, const AnsiString& text);
    void SetProgress(int item, int column, int value);
    int GetProgress(int item, int column);
    TVelaRichEdit* GetRichEdit();
    void ItemToRich(int item, int subitem, TVelaRichEdit* richEdit);
    void RichToItem(int item, int subitem, TVelaRichEdit* richEdit);
    void RTFPaint(int item, int subitem, TCanvas* canvas, const TRect& rect);
    void HilightInList(const AnsiString& text, bool matchCase);
    void UnHilightInList();
    void HilightInItem(int index, const AnsiString& text, bool matchCase);
    void UnHilightInItem(int index);
    void MarkInList(const AnsiString& text, bool matchCase);
    void UnMarkInList();
    void MarkInItem(int index, const AnsiString& text, bool matchCase);
    void UnMarkInItem(int index);

    TFilterChange OnFilterChange;
    TFilterBtnClick OnFilterBtnClick;
    TFormatEvent OnGetFormat;
    TCustomCompareEvent OnCustomCompare;
    TRawCompareEvent OnRawCompare;
    TSortStartEvent OnSortStart;
    TSortDoneEvent OnSortDone;

    // =======================================================================
    // Printing (VelaListViewPrint.cpp)

    TPrintsettings* GetPrintSettings() const { return printSettings_.get(); }
    void Print();
    void Preview(TCanvas* canvas, const TRect& rect);
    void BuildPage(TCanvas* canvas, bool preview);
    int GetPrintColWidth(int i) const;
    int GetPrintColOffset(int i) const;
    static int MapFontHeight(int points);
    static int MapFontSize(int height);

    TPrintPageEvent OnPrintPage;
    TPrintNewPageEvent OnPrintNewPage;
    TDoFitToPageEvent OnFitToPage;
    TPrintColumnWidthEvent OnPrintSetColumnWidth;

    // =======================================================================
    // Files, office exchange and clipboard (VelaListViewFiles.cpp)

    THTMLSettings* GetHTMLSettings() const { return htmlSettings_.get(); }
    bool GetSaveHeader() const { return saveHeader_; }
    void SetSaveHeader(bool value) { saveHeader_ = value; }
    bool GetLoadHeader() const { return loadHeader_; }
    void SetLoadHeader(bool value) { loadHeader_ = value; }

    void SaveToHTML(const AnsiString& name);
    void SaveToXML(const AnsiString& name, const AnsiString& listTag, const AnsiString& recordTag,
                   TStrings* fieldNames);
    void SaveToAscii(const AnsiString& name);
    void SaveToCSV(const AnsiString& name);
    void SaveToFile(const AnsiString& name);
    void LoadFromFile(const AnsiString& name);
    void SaveToStream(TStream* stream);
    void LoadFromStream(TStream* stream);
    void LoadFromCSV(const AnsiString& name);
    void InsertFromCSV(const AnsiString& name);
    void InputFromCSV(const AnsiString& name, bool insert);
    void SaveToDOC(const AnsiString& name);
    void SaveToXLS(const AnsiString& name);
    void LoadFromXLS(const AnsiString& name);
    void SaveColumnSizes();
    void LoadColumnSizes();
    void CopyToClipBoard();
    void CopySelectionToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // The CSV delimiter kept by the list (0: not yet known).
    char GetDelimiter() const { return delimiter_; }
    void SetDelimiter(char value) { delimiter_ = value; }

protected:
    // =======================================================================
    // Life cycle and message dispatch (VelaListView.cpp)
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void MouseMove(TShiftState shift, int x, int y) override;

    // Rows, painting and check boxes
    void CNMeasureItem(TMessage& message);
    void CNDrawItem(TMessage& message);
    void CNNotify(TMessage& message);
    void WMLButtonDown(TMessage& message);
    void WMKeyDown(TMessage& message);
    // Left button down at client x <= 14 of an owner-drawn list with check
    // boxes: toggles the check, fires OnCheckboxClick; true when it did.
    bool LButtonDownCheckbox(int x, int y);
    // After the base class saw the click: OnCheckboxClick when it toggled
    // the current item's check.
    void LButtonDownCheckChanged(bool wasChecked);
    void KeyDownCheckbox(WORD key);

    // Header
    void HeaderDrawItem(TMessage& message);
    // Header notifications before the base class; true when answered.
    bool HeaderNotifyBefore(TMessage& message);
    void HeaderNotifyAfter(TMessage& message);
    void WMNotify(TMessage& message);
    void WMSize(TMessage& message);

    // Editing and input
    void NotifyBeginLabelEdit(TMessage& message);
    void NotifyEndLabelEdit(TMessage& message);
    void NotifyItemChanged(TMessage& message);
    void NotifyClick(TMessage& message);
    // Steps 2 to 6 of a left button down on a hit cell (anchors, links,
    // dragging, the current column).
    void LButtonDownInput(int x, int y);
    // After the base class: the re-hit-test and the focus repaint.
    void LButtonDownAfterBase(int x, int y);
    void WMLButtonUp(TMessage& message);
    void CMMouseLeave(TMessage& message);
    void CMHintShow(TMessage& message);
    void WMTimer(TMessage& message);
    void WMVScroll(TMessage& message);
    // Column moves, F2 and Space of sub-item editing.
    void KeyDownInput(WORD key);

    // Sorting, filter bar and cells
    // The column-click hook; the base class's OnColumnClick follows.
    void ColClick(int column);
    void HeaderNotifyFilter(TMessage& message);
    void DestroyRichEdit();
    // When the window is made: the filter bar and wallpaper set before it.
    void CreateWndSortCells();
    // Before each paint: the wallpaper under the area to paint.
    void PaintWallpaper();

    // Files and clipboard
    // Clipboard keys; true when the key was one of them.
    bool KeyDownClipboard(WORD key, TShiftState shift);
    void CutFunc();
    void PasteFunc();

private:
    friend class TDetails;
    friend class TColumnSize;
    friend struct VelaListViewAccess;

    // -- rows and life cycle
    std::unique_ptr<TControlCanvas> itemCanvas_;
    std::unique_ptr<TFont> defaultFont_;
    std::unique_ptr<TDetails> detailView_;
    std::unique_ptr<TVelaPictureCache> pictureCache_;
    std::unique_ptr<TBitmap> checkTrueGlyph_;
    std::unique_ptr<TBitmap> checkFalseGlyph_;
    TVelaPictureContainer* container_ = nullptr;
    int itemHeight_ = 13;
    TVAlignment vAlignment_ = vtaCenter;
    UINT vAlignFlag_ = 4; // DT_VCENTER for vtaCenter, 0 top, 8 bottom
    bool wordWrap_ = false;
    TColor selectionColor_ = clHighlight;
    TColor selectionTextColor_ = clHighlightText;
    bool subImages_ = false;
    bool sizeWithForm_ = false;
    int currentItem_ = 0;
    int currentColumn_ = 0;
    int updateCount_ = 0;
    TCursor loadedCursor_ = crDefault;

    // -- header and column layout
    std::unique_ptr<TFont> headerFont_;
    std::unique_ptr<TFont> headerHeightFont_;
    std::unique_ptr<TBitmap> sortUpGlyph_;
    std::unique_ptr<TBitmap> sortDownGlyph_;
    std::unique_ptr<TColumnSize> columnSize_;
    bool headerOwnerDraw_ = false;
    TColor headerColor_ = clNone;
    int headerHeight_ = 13;
    TCustomImageList* headerImages_ = nullptr;
    bool headerHotTrack_ = false;
    bool headerDragDrop_ = false;
    bool headerFlatStyle_ = false;
    TSortIndicator sortIndicator_ = siLeft;
    bool sortShow_ = false;
    bool stretchColumn_ = false;
    bool settingOwnerDraw_ = false; // re-entry guard of SetHeaderOwnerDraw
    bool columnTracking_ = false;
    // The sort glyph as the header shows it: a copy, since the glyph's own
    // bitmap stays selected into its canvas.
    HBITMAP headerGlyph_ = nullptr;

    // -- editing and input
    bool subItemEdit_ = false;
    bool subItemSelect_ = false;
    bool autoHint_ = false;
    bool htmlHint_ = false;
    bool scrollHint_ = false;
    bool reArrangeItems_ = false;
    bool clipboardEnable_ = false;
    int hoverTime_ = 0;
    bool editing_ = false;
    AnsiString savedCaption_;
    int draggedItem_ = -1;
    int timerId_ = -1;
    AnsiString anchorUnderMouse_;
    bool insideAnchor_ = true;
    int hintColumn_ = 0;
    int hintItem_ = 0;
    std::unique_ptr<THintWindow> scrollHintWindow_;

    // -- sorting, filtering and cells
    std::unique_ptr<TProgressSettings> progressSettings_;
    std::unique_ptr<TBitmap> wallpaper_;
    TVelaRichEdit* richEdit_ = nullptr; // owned as a component, made on demand
    TSortDirection sortDirection_ = sdAscending;
    int sortIndicatorColumn_ = -2;
    int lastSortedColumn_ = -1;
    int sortKey_ = -1;
    bool filterBar_ = false;
    int filterTimeOut_ = 0;
    TColor urlColor_ = clBlue;
    bool urlShow_ = false;
    bool urlFull_ = false;
    bool selectionRTFKeep_ = false;

    // -- printing
    std::unique_ptr<TPrintsettings> printSettings_;
    TRect previewRect_;
    std::vector<int> printColWidths_;  // one per column
    std::vector<int> printColOffsets_; // one per column and the closing one
    int bandFirst_ = 0;
    int bandLast_ = 0;
    int bandWidth_ = 0;

    // -- files, office exchange and clipboard
    std::unique_ptr<THTMLSettings> htmlSettings_;
    bool saveHeader_ = false;
    bool loadHeader_ = false;
    char delimiter_ = 0;
};
