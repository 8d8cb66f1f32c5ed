#include "viewer/QuarvelFileViewForm.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"

#include <memory>

AnsiString InvalidFileTypeMessage(const AnsiString& path) {
    return AnsiString("Invalid File Type\r\nFileName:  ") + path;
}

void BuildQuarvelFileViewForm(TQuarvelFileViewForm* form) {
    // One window per file, all owned by the application: the second and
    // later take the name with a number behind it.
    AnsiString name = "QuarvelFileViewForm";
    for (int n = 1; form->GetOwner() != nullptr && form->GetOwner()->FindComponent(name) != nullptr;
         ++n) {
        name = AnsiString::Format("QuarvelFileViewForm_%d", n);
    }
    form->SetName(name);
    form->SetFormStyle(fsMDIChild);
    form->SetPosition(poDefault);
    form->SetBounds(0, 0, 697, 480);
    form->GetFont()->SetName("MS Sans Serif");
    form->GetFont()->SetHeight(-11);
    form->OnClose = [form](TObject* sender, TCloseAction& action) {
        form->FormClose(sender, action);
    };

    form->ImageList1 = new TImageList(form);
    form->ImageList1->SetName("ImageList1");
    form->ActionList1 = new TActionList(form);
    form->ActionList1->SetName("ActionList1");
    form->ActionList1->SetImages(form->ImageList1);

    form->PageControl1 = new TPageControl(form);
    form->PageControl1->SetName("PageControl1");
    form->PageControl1->SetParent(form);
    form->PageControl1->SetAlign(alClient);
    form->PageControl1->SetImages(form->ImageList1);

    auto sheet = [form](const char* name, const char* caption, int helpContext) {
        auto* page = new TTabSheet(form);
        page->SetName(name);
        page->SetPageControl(form->PageControl1);
        page->SetCaption(caption);
        page->SetHelpContext(helpContext);
        return page;
    };
    form->TabSheet1 = sheet("TabSheet1", "Parameters", 1063);
    form->TabSheet2 = sheet("TabSheet2", "Graph", 1070);
    form->TabSheet2->SetImageIndex(1);
    form->TabSheet3 = sheet("TabSheet3", "Table", 1080);
    form->TabSheet3->SetImageIndex(2);

    form->ParametersPage = NewForm<TParametersPage>(form);
    form->ParametersPage->SetParent(form->TabSheet1);
    form->RichEdit1 = form->ParametersPage->RichEdit1;

    form->ToolBar1 = new TToolBar(form);
    form->ToolBar1->SetName("ToolBar1");
    form->ToolBar1->SetParent(form->TabSheet2);
    form->ToolBar1->SetFlat(true);
    form->ToolBar1->SetButtonWidth(26);
    form->ToolBar1->SetHelpContext(1601);
    form->ToolBar1->SetImages(form->ImageList1);

    form->SetActiveControl(form->RichEdit1);
}

TQuarvelFileViewForm::TQuarvelFileViewForm(TComponent* owner, AnsiString path)
    : TForm(owner), FFileName(std::move(path)) {
    BuildQuarvelFileViewForm(this);
    ParametersPage->SetFileName(FFileName);
    PageControl1->SetActivePageIndex(0);

    FTableView = new TKZZuroRova(this);
    FTableView->SetName("TableView");
    FTableView->SetVisible(false);
    FTableView->SetParent(TabSheet3);
    FTableView->SetBounds(154, 1, 145, 200);
    FTableView->SetColCount(1);
    FTableView->SetRowCount(1);
    FTableView->SetFixedCols(0);
    FTableView->SetFixedRows(0);
    FTableView->SetAlign(alClient);
    FTableView->SetParentFont(true);
    FTableView->SetTabOrder(0);
    FTableView->SetDefaultColWidth(64);
    FTableView->SetDefaultRowHeight(18);
    // The table is for reading: no range to select, and its copy keys do
    // nothing.
    FTableView->SetOptions(FTableView->GetOptions() & ~(pgoRangeSelect | pgoCopy));
    FTableView->SetEditorOptions(0);
    FTableView->EditControlOptions = 0;
    FTableView->CellMargins.SetTop(2);
    FTableView->CellMargins.SetBottom(2);

    FMultiGraph = new TKZMultiGraph(this);
    FMultiGraph->SetName("MultiGraph");
    FMultiGraph->SetParent(TabSheet2);
    FMultiGraph->SetBounds(154, 1, 145, 200);
    FMultiGraph->SetAlign(alClient);
    FMultiGraph->SetTabOrder(1);
    FMultiGraph->SetTabStop(false);
    FMultiGraph->SetFontSize(12);
    FMultiGraph->SetGraphCount(1);
}

TQuarvelFileViewForm::~TQuarvelFileViewForm() {
    // The grid goes with the window's components; its destructor waits for
    // a fill still running.
    FTableView = nullptr;
    delete FMultiGraph;
    FMultiGraph = nullptr;
}

void TQuarvelFileViewForm::Notification(TComponent* component, TOperation operation) {
    TForm::Notification(component, operation);
    if (operation == opRemove) {
        if (component == FMultiGraph) {
            FMultiGraph = nullptr;
        }
        if (component == FTableView) {
            FTableView = nullptr;
        }
    }
}

void TQuarvelFileViewForm::FormClose(TObject*, TCloseAction& Action) {
    Action = caFree;
}

void TQuarvelFileViewForm::ShowParameters(TParameter parameters) {
    ParametersPage->ShowParameters(std::move(parameters));
    FOutputPoints = ParametersPage->GetOutputPoints();
}

void TQuarvelFileViewForm::RestoreViewState(const TParameter& settings) {
    if (!settings.Isvalid(DAT::vpaGraphSettings)) {
        return;
    }
    auto stream = std::make_unique<TMemoryStream>();
    auto reader = std::make_unique<TReader>(stream.get(), 4096);
    try {
        PageControl1->SetActivePageIndex(settings.GetIParameter(DAT::iTabSelection, 0));

        settings.GetParameter(DAT::vpaGraphSettings, stream.get());
        reader->SetPosition(0);
        if (FMultiGraph != nullptr) {
            FMultiGraph->ReadSettings(reader.get());
        }
        if (FTableView != nullptr && settings.Isvalid(DAT::vpaTableSettings)) {
            stream->Clear();
            settings.GetParameter(DAT::vpaTableSettings, stream.get());
            reader->SetPosition(0);
            FTableView->ReadSettings(reader.get());
        }
    } catch (const TKZExceptions&) {
    } catch (const Exception&) {
    } catch (...) {
        // A damaged or newer stored view is not worth losing the file over:
        // the views keep what the plot and the fill gave them.
    }
    reader.reset();
    stream.reset();
}

void TQuarvelFileViewForm::LoadFile() {
    try {
        TDataFile dataFile;
        if (dataFile.Load(FFileName, true) != 0) {
            throw TKZExceptions(InvalidFileTypeMessage(FFileName));
        }
        SetCaption(AnsiString("FileName:  ") + FFileName);
        ShowParameters(dataFile.GetParameters());

        // The fill runs on its worker: the load goes on without waiting.
        if (FTableView != nullptr) {
            FTableView->FillTable(dataFile.GetDataArray(DST_FinalData), FOutputPoints);
        }
        if (FMultiGraph != nullptr) {
            FMultiGraph->SetVisible(false);
            FMultiGraph->Plot(dataFile.GetDataArray(DST_FinalData));
        }

        const TParameter parameters = dataFile.GetParameters();
        TParameter settings;
        if (parameters.Isvalid(DAT::tpSettings)) {
            parameters.GetParameter(DAT::tpSettings, settings);
        }
        RestoreViewState(settings);

        if (FMultiGraph != nullptr) {
            FMultiGraph->SetVisible(true);
        }
    } catch (TKZExceptions& e) {
        TKZExceptions error = e;
        // Closing frees the window later, from the queue: the dialog's loop
        // may well do it, so nothing of the window is used after this.
        Close();
        ShowExceptionDialog(error, false);
    }
}
