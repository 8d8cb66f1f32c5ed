#pragma once
// The window of one data file: an MDI child with the pages "Parameters",
// "Graph" and "Table". Its load routine reads the file, writes the
// parameter set into the Parameters page, fills the table, plots the graphs
// and restores the view the measurement program stored in the file.

#include "viewer/ParametersPage.h"

#include "BasePack/Views/KZMultiGraph.h"
#include "BasePack/XYZArray/XYZArray.h"

#include "platform/gui/ActnList.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ImgList.h"

class TKZZuroRova;

class TQuarvelFileViewForm : public TForm {
public:
    // Made with NewForm<TQuarvelFileViewForm>(Application, path); the
    // window never loads another file.
    TQuarvelFileViewForm(TComponent* owner, AnsiString path);
    ~TQuarvelFileViewForm() override;

    TPageControl* PageControl1 = nullptr;
    TTabSheet* TabSheet1 = nullptr;
    TParametersPage* ParametersPage = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    TTabSheet* TabSheet2 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TTabSheet* TabSheet3 = nullptr;
    TImageList* ImageList1 = nullptr;
    TActionList* ActionList1 = nullptr;

    // Loads the file and shows it. A TKZExceptions closes the window, which
    // frees it, and shows the exception dialog: touch the window no more
    // after that. Other exceptions leave to the caller with the window open.
    void LoadFile();
    // Closing frees the window.
    void FormClose(TObject* Sender, TCloseAction& Action);
    // The Parameters page's fill; it also takes the output points.
    void ShowParameters(TParameter parameters);
    void SetParagraphStyle(int style) { ParametersPage->SetParagraphStyle(style); }

    const AnsiString& GetFileName() const { return FFileName; }
    TKZMultiGraph* GetMultiGraph() const { return FMultiGraph; }
    TKZZuroRova* GetTableView() const { return FTableView; }
    const TXYZArray& GetOutputPoints() const { return FOutputPoints; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend void BuildQuarvelFileViewForm(TQuarvelFileViewForm* form);
    // Step 7c of the load: the page, the multi-graph's and the table's
    // settings from the set stored in the file. Whatever fails here leaves
    // the views as they were and the load going.
    void RestoreViewState(const TParameter& settings);

    AnsiString FFileName;
    TKZZuroRova* FTableView = nullptr;
    TKZMultiGraph* FMultiGraph = nullptr;
    TXYZArray FOutputPoints;
};

// What the load reports for a file it cannot read.
AnsiString InvalidFileTypeMessage(const AnsiString& path);
