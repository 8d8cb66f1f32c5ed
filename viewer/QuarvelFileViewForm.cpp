#include "viewer/QuarvelFileViewForm.h"

#include "BasePack/DataFile/DataAwareTypes.h"
#include "BasePack/DataFile/DataFile.h"
#include "BasePack/Views/KZImageList.h"
#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/XYZArray/Tkzexceptions.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/Filer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

AnsiString InvalidFileTypeMessage(const AnsiString& path) {
    return AnsiString("Invalid File Type\r\nFileName:  ") + path;
}

AnsiString LoadFailureMessage(const AnsiString& path, int code, const TKZExceptions* reported) {
    const AnsiString fileLine = AnsiString("\r\nFileName:  ") + path;
    if (code == TKZExceptions::ecFileOpenError) {
        struct stat info {};
        if (path.IsEmpty() || ::stat(path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ENOTDIR || path.IsEmpty()) {
                return AnsiString("File Does Not Exist.") + fileLine;
            }
        } else if (S_ISDIR(info.st_mode)) {
            return AnsiString("The name is a folder, not a file.") + fileLine;
        } else if (!S_ISREG(info.st_mode)) {
            return AnsiString("The name is no regular file.") + fileLine;
        }
        // The file is there: the system says why it cannot be read.
        errno = 0;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int cause = fd < 0 ? errno : 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return AnsiString("Unable to open the file") +
               (cause != 0 ? AnsiString(" (") + std::strerror(cause) + ")" : AnsiString()) + "." +
               fileLine;
    }
    const TKZExceptions::TExceptionCode first =
        reported != nullptr ? reported->GetFirstStandardError() : TKZExceptions::ecNoError;
    if (code == TKZExceptions::ecNewerFileVersion ||
        first == TKZExceptions::ecNewerParameterVersion ||
        first == TKZExceptions::ecNewerFileVersion) {
        return TKZExceptions(TKZExceptions::ecNewerFileVersion).GetErrorMessage() + fileLine;
    }
    AnsiString message = InvalidFileTypeMessage(path);
    // What the reader found wrong, innermost: the contexts wrapped around it
    // name the reader's routines, which tell the user nothing.
    if (reported != nullptr) {
        const AnsiString cause = reported->GetFirstException()->GetErrorMessage();
        if (!cause.IsEmpty()) {
            message += AnsiString("\r\n\r\n") + cause;
        }
    }
    return message;
}

namespace {

using Handler = void (TQuarvelFileViewForm::*)(TObject*);

// One action of the Graph page's toolbar: its hint is its caption twice.
TAction* NewGraphAction(TQuarvelFileViewForm* form, const char* name, const char* caption,
                        int imageIndex, Handler update, Handler execute) {
    auto* action = new TAction(form);
    action->SetName(name);
    action->SetActionList(form->ActionList1);
    action->SetCategory("Veiwer");
    action->SetCaption(caption);
    action->SetHint(AnsiString(caption) + "|" + caption);
    action->SetImageIndex(imageIndex);
    action->OnUpdate = [form, update](TObject* sender) { (form->*update)(sender); };
    action->OnExecute = [form, execute](TObject* sender) { (form->*execute)(sender); };
    return action;
}

enum class ButtonKind { Plain, Grouped, Separator };

TToolButton* NewToolButton(TQuarvelFileViewForm* form, const char* name, TAction* action,
                           ButtonKind kind) {
    auto* button = new TToolButton(form);
    button->SetName(name);
    button->SetParent(form->ToolBar1);
    if (kind == ButtonKind::Separator) {
        button->SetStyle(tbsSeparator);
        return button;
    }
    if (kind == ButtonKind::Grouped) {
        button->SetStyle(tbsCheck);
        button->SetGrouped(true);
    }
    button->SetAction(action);
    return button;
}

} // namespace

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

    // Every toolbar picture of the program: the pages' and the actions'
    // image indexes count in it.
    form->ImageList1 = new TKZImageList(form);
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
    // A toolbar sits at the top of its page unless told otherwise; the
    // multi-graph takes the rest.
    form->ToolBar1->SetAlign(alTop);
    form->ToolBar1->SetFlat(true);
    form->ToolBar1->SetButtonWidth(26);
    form->ToolBar1->SetHelpContext(1601);
    form->ToolBar1->SetImages(form->ImageList1);

    using F = TQuarvelFileViewForm;
    form->PanesTabs = NewGraphAction(form, "PanesTabs", "Panes/Tabs", 32, &F::PanesTabsUpdate,
                                     &F::PanesTabsExecute);
    form->LinkGraph = NewGraphAction(form, "LinkGraph", "Link Graph", 31, &F::LinkGraphUpdate,
                                     &F::LinkGraphExecute);
    form->Cartesian = NewGraphAction(form, "Cartesian", "Cartesian", 10, &F::CartesianUpdate,
                                     &F::CartesianExecute);
    form->Polar = NewGraphAction(form, "Polar", "Polar", 11, &F::PolarUpdate, &F::PolarExecute);
    form->Cartesian_3D = NewGraphAction(form, "Cartesian_3D", "Cartesian 3D", 12,
                                        &F::Cartesian_3DUpdate, &F::Cartesian_3DExecute);
    form->Spherical = NewGraphAction(form, "Spherical", "Spherical", 13, &F::SphericalUpdate,
                                     &F::SphericalExecute);
    form->Cursor_Readout = NewGraphAction(form, "Cursor_Readout", "Cursor Readout", 16,
                                          &F::Cursor_ReadoutUpdate, &F::Cursor_ReadoutExecute);
    form->Zoom = NewGraphAction(form, "Zoom", "Zoom", 14, &F::ZoomUpdate, &F::ZoomExecute);
    form->Pan = NewGraphAction(form, "Pan", "Pan", 15, &F::PanUpdate, &F::PanExecute);
    form->Zoom_Window = NewGraphAction(form, "Zoom_Window", "Zoom Window", 6, &F::Zoom_WindowUpdate,
                                       &F::Zoom_WindowExecute);
    form->Rotate_Zoom = NewGraphAction(form, "Rotate_Zoom", "Rotate/Zoom", 17,
                                       &F::Rotate_ZoomUpdate, &F::Rotate_ZoomExecute);
    form->Zoom_Extents = NewGraphAction(form, "Zoom_Extents", "Zoom Extents", 27,
                                        &F::Zoom_ExtentsUpdate, &F::Zoom_ExtentsExecute);
    form->XZ_Cut =
        NewGraphAction(form, "XZ_Cut", "XZ Cut", 20, &F::XZ_CutUpdate, &F::XZ_CutExecute);
    form->YZ_Cut =
        NewGraphAction(form, "YZ_Cut", "YZ Cut", 21, &F::YZ_CutUpdate, &F::YZ_CutExecute);
    form->XY_Cut =
        NewGraphAction(form, "XY_Cut", "XY Cut", 22, &F::XY_CutUpdate, &F::XY_CutExecute);

    using K = ButtonKind;
    form->ToolButton16 = NewToolButton(form, "ToolButton16", form->PanesTabs, K::Plain);
    form->ToolButton18 = NewToolButton(form, "ToolButton18", form->LinkGraph, K::Plain);
    form->ToolButton17 = NewToolButton(form, "ToolButton17", nullptr, K::Separator);
    form->ToolButton1 = NewToolButton(form, "ToolButton1", form->Cartesian, K::Grouped);
    form->ToolButton2 = NewToolButton(form, "ToolButton2", form->Polar, K::Grouped);
    form->ToolButton3 = NewToolButton(form, "ToolButton3", form->Cartesian_3D, K::Grouped);
    form->ToolButton4 = NewToolButton(form, "ToolButton4", form->Spherical, K::Grouped);
    form->ToolButton5 = NewToolButton(form, "ToolButton5", nullptr, K::Separator);
    form->ToolButton6 = NewToolButton(form, "ToolButton6", form->Cursor_Readout, K::Grouped);
    form->ToolButton7 = NewToolButton(form, "ToolButton7", form->Zoom, K::Grouped);
    form->ToolButton8 = NewToolButton(form, "ToolButton8", form->Pan, K::Grouped);
    form->ToolButton9 = NewToolButton(form, "ToolButton9", form->Zoom_Window, K::Grouped);
    form->ToolButton10 = NewToolButton(form, "ToolButton10", form->Rotate_Zoom, K::Grouped);
    form->ToolButton11 = NewToolButton(form, "ToolButton11", form->Zoom_Extents, K::Plain);
    form->ToolButton12 = NewToolButton(form, "ToolButton12", nullptr, K::Separator);
    form->ToolButton13 = NewToolButton(form, "ToolButton13", form->XZ_Cut, K::Plain);
    form->ToolButton14 = NewToolButton(form, "ToolButton14", form->YZ_Cut, K::Plain);
    form->ToolButton15 = NewToolButton(form, "ToolButton15", form->XY_Cut, K::Plain);

    form->SetActiveControl(form->RichEdit1);
}

TQuarvelFileViewForm::TQuarvelFileViewForm(TComponent* owner, AnsiString path,
                                           const TFileViewMakers& makers)
    : TForm(owner), FFileName(std::move(path)) {
    BuildQuarvelFileViewForm(this);
    ParametersPage->SetFileName(FFileName);
    PageControl1->SetActivePageIndex(0);

    FTableView = makers.Table ? makers.Table(this) : new TKZZuroRova(this);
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

    FMultiGraph = makers.MultiGraph ? makers.MultiGraph(this) : new TKZMultiGraph(this);
    FMultiGraph->SetName("MultiGraph");
    // The size before the window: a graph with a window draws its empty
    // frame again at each change of its font, and the plot draws over it.
    FMultiGraph->SetFontSize(12);
    FMultiGraph->SetParent(TabSheet2);
    FMultiGraph->SetBounds(154, 1, 145, 200);
    FMultiGraph->SetAlign(alClient);
    FMultiGraph->SetTabOrder(1);
    FMultiGraph->SetTabStop(false);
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
    // The table's worker lets go before the window's teardown begins.
    if (FTableView != nullptr) {
        FTableView->AbandonFill();
    }
}

void TQuarvelFileViewForm::ShowParameters(TParameter parameters) {
    ParametersPage->ShowParameters(std::move(parameters));
    FOutputPoints = ParametersPage->GetOutputPoints();
}

namespace {

// The view the measurement program stored with the file, read before the
// views get their data.
struct TStoredView {
    std::optional<int> Page;
    std::optional<TKZMultiGraphView> Graphs;
    std::optional<TKZZuroRovaView> Table;
};

// Without the multi-graph's settings nothing is taken, not even the page.
// A stream that fails ends the reading there: what was read before it is
// kept, the rest is left at what the plot and the fill give.
// The graphs' settings are read for `graphs`, which shows them.
TStoredView ReadStoredView(const TParameter& parameters, const AnsiString& path,
                           const TKZMultiGraph* graphs) {
    TStoredView view;
    TParameter settings;
    if (parameters.Isvalid(DAT::tpSettings)) {
        parameters.GetParameter(DAT::tpSettings, settings);
    }
    if (!settings.Isvalid(DAT::vpaGraphSettings)) {
        return view;
    }
    // Set when a stream fails: why the rest of the stored view is dropped.
    std::optional<AnsiString> dropped;
    try {
        view.Page = settings.GetIParameter(DAT::iTabSelection, 0);
        TMemoryStream stream;
        settings.GetParameter(DAT::vpaGraphSettings, &stream);
        if (graphs != nullptr) {
            view.Graphs = graphs->ParseSettings(&stream);
        }
        if (settings.Isvalid(DAT::vpaTableSettings)) {
            stream.Clear();
            settings.GetParameter(DAT::vpaTableSettings, &stream);
            stream.SetPosition(0);
            TReader reader(&stream, 4096);
            view.Table = TKZZuroRova::ParseSettings(&reader);
        }
    } catch (const TKZExceptions& e) {
        dropped = e.GetErrorMessage();
    } catch (const Exception& e) {
        dropped = e.Message;
    } catch (const std::exception& e) {
        dropped = AnsiString(e.what());
    } catch (...) {
        dropped = AnsiString("an unknown failure");
    }
    if (dropped) {
        // A damaged stored view is not worth losing the file over: the file
        // opens with the views as its data gives them, and the log says why.
        std::fprintf(stderr, "QuarvelViewer: %s: the stored view is restored only in part: %s\n",
                     path.c_str(), dropped->c_str());
    }
    return view;
}

// Reads the file with its data. The readers show why they gave up, each
// wrapping the cause in its own context; the caller says it once, with the
// file's name, so their dialogs are only kept: the first in `reported`.
int ReadDataFile(TDataFile& dataFile, const AnsiString& path,
                 std::unique_ptr<TKZExceptions>& reported) {
    TShowExceptionDialogHandler previous =
        SetShowExceptionDialogHandler([&reported](TKZExceptions& e, bool) {
            if (reported == nullptr) {
                reported = std::make_unique<TKZExceptions>(e);
            }
        });
    struct Restore {
        TShowExceptionDialogHandler& handler;
        ~Restore() { SetShowExceptionDialogHandler(std::move(handler)); }
    } restore{previous};
    return dataFile.Load(path, true);
}

} // namespace

// Tells the file at a path from the one that was there when it was read.
std::optional<TFileAhead::TIdentity> TFileAhead::IdentityOf(const AnsiString& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return TIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim.tv_sec,
                     info.st_mtim.tv_nsec};
}

TFileAhead::~TFileAhead() = default;

std::unique_ptr<TFileAhead> TFileAhead::Read(const AnsiString& path) {
    // Taken before the read: a file changed while it is read differs from
    // it when the window asks.
    const std::optional<TIdentity> identity = IdentityOf(path);
    if (!identity) {
        return nullptr;
    }
    try {
        std::unique_ptr<TFileAhead> ahead(new TFileAhead());
        ahead->FPath = path;
        ahead->FIdentity = *identity;
        ahead->FDataFile = std::make_unique<TDataFile>();
        std::unique_ptr<TKZExceptions> reported;
        if (ReadDataFile(*ahead->FDataFile, path, reported) != 0 || reported != nullptr) {
            return nullptr;
        }
        return ahead;
    } catch (...) {
        // The window's own read meets the failure again and tells it.
        return nullptr;
    }
}

std::unique_ptr<TDataFile> TFileAhead::TakeDataFile() {
    return std::move(FDataFile);
}

bool TFileAhead::IsOf(const AnsiString& path) const {
    return FDataFile != nullptr && path == FPath && IdentityOf(path) == FIdentity;
}

void TQuarvelFileViewForm::LoadFailed(const TKZExceptions& error) {
    TKZExceptions shown = error;
    // Closing frees the window later, from the queue: the dialog's loop
    // may well do it, so nothing of the window is used after this.
    Close();
    ShowExceptionDialog(shown, false);
}

void TQuarvelFileViewForm::LoadFile(std::unique_ptr<TFileAhead> ahead) {
    try {
        std::unique_ptr<TDataFile> dataFile;
        std::unique_ptr<TGraphAhead> graphAhead;
        if (ahead != nullptr && ahead->IsOf(FFileName)) {
            dataFile = ahead->TakeDataFile();
            graphAhead = ahead->TakeGraph();
        }
        ahead.reset();
        if (dataFile == nullptr) {
            dataFile = std::make_unique<TDataFile>();
            std::unique_ptr<TKZExceptions> reported;
            const int result = ReadDataFile(*dataFile, FFileName, reported);
            if (result != 0) {
                throw TKZExceptions(LoadFailureMessage(FFileName, result, reported.get()));
            }
            if (reported != nullptr) {
                // Read after all: what the reader reported still reaches the
                // user.
                ShowExceptionDialog(*reported, false);
            }
        }
        SetCaption(AnsiString("FileName:  ") + FFileName);
        ShowParameters(dataFile->GetParameters());

        // The stored view goes in with the data: a table showing all points
        // would fill again, and every graph draw again, were it applied after.
        const TStoredView stored =
            ReadStoredView(dataFile->GetParameters(), FFileName, FMultiGraph);
        if (stored.Page) {
            PageControl1->SetActivePageIndex(*stored.Page);
        }
        if (FMultiGraph != nullptr) {
            FMultiGraph->SetVisible(false);
            FMultiGraph->Plot(dataFile->GetDataArray(DST_FinalData),
                              stored.Graphs ? &*stored.Graphs : nullptr, graphAhead.get());
            FMultiGraph->SetVisible(true);
        }
        // The fill runs on its worker: the load goes on without waiting. It
        // starts once the graphs are drawn, so that their drawing has the
        // machine to itself rather than sharing it with the worker's.
        if (FTableView != nullptr) {
            const TXYZArray data = dataFile->GetDataArray(DST_FinalData);
            if (stored.Table) {
                FTableView->FillTable(data, FOutputPoints, *stored.Table);
            } else {
                FTableView->FillTable(data, FOutputPoints);
            }
        }
    } catch (const TKZExceptions& e) {
        LoadFailed(e);
    } catch (const Exception& e) {
        // The layer's failures (a stream, a window) and the library's are
        // told like the data model's: with the file's name.
        LoadFailed(TKZExceptions(AnsiString("Unable to show the file.\r\nFileName:  ") + FFileName +
                                 "\r\n\r\n" + e.Message));
    } catch (const std::exception& e) {
        LoadFailed(TKZExceptions(AnsiString("Unable to show the file.\r\nFileName:  ") + FFileName +
                                 "\r\n\r\n" + e.what()));
    }
}

// ---------------------------------------------------------------------------
// The Graph page's toolbar

TKZGraph* TQuarvelFileViewForm::ActiveGraph() const {
    return FMultiGraph != nullptr ? FMultiGraph->GetActiveGraph() : nullptr;
}

void TQuarvelFileViewForm::GraphTypeUpdate(TAction* action, TGraphType type) {
    if (TKZGraph* graph = ActiveGraph()) {
        action->SetChecked(graph->GetActualGraphType() == type);
        action->SetEnabled((graph->GetAllowedGraphTypes() & (1u << type)) != 0);
    }
}

void TQuarvelFileViewForm::GraphTypeExecute(TGraphType type) {
    if (TKZGraph* graph = ActiveGraph()) {
        graph->SetGraphType(type);
    }
}

void TQuarvelFileViewForm::MouseModeUpdate(TAction* action, TGraphMouseMode mode) {
    if (ActiveGraph() != nullptr) {
        action->SetChecked(TKZGraph::GetGraphMouseMode() == mode);
    }
}

void TQuarvelFileViewForm::MouseModeExecute(TGraphMouseMode mode) {
    // One mode for every graph of the program: the other windows' toolbars
    // show it at their next update.
    if (TKZGraph* graph = ActiveGraph()) {
        graph->SetGraphMouseMode(mode);
    }
}

namespace {

TCutType CutOf(const TKZGraph* graph, TGraphAxes axis) {
    switch (axis) {
    case X_Axis:
        return graph->GetXCut();
    case Y_Axis:
        return graph->GetYCut();
    default:
        return graph->GetZCut();
    }
}

} // namespace

void TQuarvelFileViewForm::CutUpdate(TAction* action, TGraphAxes axis) {
    TKZGraph* graph = ActiveGraph();
    action->SetEnabled(graph != nullptr && graph->GetActualGraphType() == GT_Spherical);
    if (graph != nullptr) {
        action->SetChecked(CutOf(graph, axis) != GCT_None);
    }
}

void TQuarvelFileViewForm::CutExecute(TAction* action, TGraphAxes axis) {
    TKZGraph* graph = ActiveGraph();
    if (graph == nullptr) {
        return;
    }
    int next = static_cast<int>(CutOf(graph, axis)) + 1;
    if (next > GCT_Negative) {
        next = GCT_None;
    }
    // The next update checks the button again from the new cut.
    action->SetChecked(false);
    const auto cut = static_cast<TCutType>(next);
    switch (axis) {
    case X_Axis:
        graph->SetXCut(cut);
        break;
    case Y_Axis:
        graph->SetYCut(cut);
        break;
    default:
        graph->SetZCut(cut);
        break;
    }
}

void TQuarvelFileViewForm::PanesTabsUpdate(TObject*) {
    if (FMultiGraph != nullptr && FMultiGraph->GetGraphCount() > 1) {
        // A layout nobody chose yet shows as panes.
        if (FMultiGraph->GetMultiGraphType() == MGT_Default) {
            FMultiGraph->SetMultiGraphType(MGT_Panes);
        }
        PanesTabs->SetEnabled(true);
        PanesTabs->SetChecked(FMultiGraph->GetMultiGraphType() == MGT_Panes);
    } else {
        PanesTabs->SetEnabled(false);
    }
}

void TQuarvelFileViewForm::PanesTabsExecute(TObject*) {
    if (FMultiGraph == nullptr) {
        return;
    }
    const TMultiGraphType type =
        FMultiGraph->GetMultiGraphType() == MGT_Panes ? MGT_Tabs : MGT_Panes;
    FMultiGraph->SetMultiGraphType(type);
    PanesTabs->SetChecked(type == MGT_Panes);
}

void TQuarvelFileViewForm::LinkGraphUpdate(TObject*) {
    TKZGraph* graph = ActiveGraph();
    if (FMultiGraph == nullptr || FMultiGraph->GetGraphCount() <= 1 || graph == nullptr) {
        LinkGraph->SetEnabled(false);
        return;
    }
    LinkGraph->SetEnabled(true);
    LinkGraph->SetChecked(graph->GetLinked() != 0);
}

void TQuarvelFileViewForm::LinkGraphExecute(TObject*) {
    if (TKZGraph* graph = ActiveGraph()) {
        graph->SetLinked(graph->GetLinked() != 0 ? 0 : 1);
    }
}

void TQuarvelFileViewForm::CartesianUpdate(TObject*) {
    GraphTypeUpdate(Cartesian, GT_Cartesian);
}

void TQuarvelFileViewForm::CartesianExecute(TObject*) {
    GraphTypeExecute(GT_Cartesian);
}

void TQuarvelFileViewForm::PolarUpdate(TObject*) {
    GraphTypeUpdate(Polar, GT_Polar);
}

void TQuarvelFileViewForm::PolarExecute(TObject*) {
    GraphTypeExecute(GT_Polar);
}

void TQuarvelFileViewForm::Cartesian_3DUpdate(TObject*) {
    GraphTypeUpdate(Cartesian_3D, GT_Cartesian3D);
}

void TQuarvelFileViewForm::Cartesian_3DExecute(TObject*) {
    GraphTypeExecute(GT_Cartesian3D);
}

void TQuarvelFileViewForm::SphericalUpdate(TObject*) {
    GraphTypeUpdate(Spherical, GT_Spherical);
}

void TQuarvelFileViewForm::SphericalExecute(TObject*) {
    GraphTypeExecute(GT_Spherical);
}

void TQuarvelFileViewForm::Cursor_ReadoutUpdate(TObject*) {
    // The readout works on every graph type.
    if (ActiveGraph() != nullptr) {
        Cursor_Readout->SetEnabled(true);
    }
    MouseModeUpdate(Cursor_Readout, GMM_Marker);
}

void TQuarvelFileViewForm::Cursor_ReadoutExecute(TObject*) {
    MouseModeExecute(GMM_Marker);
}

void TQuarvelFileViewForm::ZoomUpdate(TObject*) {
    MouseModeUpdate(Zoom, GMM_XYZoom);
}

void TQuarvelFileViewForm::ZoomExecute(TObject*) {
    MouseModeExecute(GMM_XYZoom);
}

void TQuarvelFileViewForm::PanUpdate(TObject*) {
    MouseModeUpdate(Pan, GMM_XYPan);
}

void TQuarvelFileViewForm::PanExecute(TObject*) {
    MouseModeExecute(GMM_XYPan);
}

void TQuarvelFileViewForm::Zoom_WindowUpdate(TObject*) {
    MouseModeUpdate(Zoom_Window, GMM_ZoomRect);
}

void TQuarvelFileViewForm::Zoom_WindowExecute(TObject*) {
    MouseModeExecute(GMM_ZoomRect);
}

void TQuarvelFileViewForm::Rotate_ZoomUpdate(TObject*) {
    TKZGraph* graph = ActiveGraph();
    const TGraphType type = graph != nullptr ? graph->GetActualGraphType() : GT_Default;
    Rotate_Zoom->SetEnabled(type == GT_Spherical || type == GT_Cartesian3D);
    MouseModeUpdate(Rotate_Zoom, GMM_Rotate3D);
}

void TQuarvelFileViewForm::Rotate_ZoomExecute(TObject*) {
    MouseModeExecute(GMM_Rotate3D);
}

void TQuarvelFileViewForm::Zoom_ExtentsUpdate(TObject*) {
    if (ActiveGraph() != nullptr) {
        Zoom_Extents->SetEnabled(true);
    }
}

void TQuarvelFileViewForm::Zoom_ExtentsExecute(TObject*) {
    if (TKZGraph* graph = ActiveGraph()) {
        graph->AutoScale();
    }
}

void TQuarvelFileViewForm::XZ_CutUpdate(TObject*) {
    CutUpdate(XZ_Cut, Y_Axis);
}

void TQuarvelFileViewForm::XZ_CutExecute(TObject*) {
    CutExecute(XZ_Cut, Y_Axis);
}

void TQuarvelFileViewForm::YZ_CutUpdate(TObject*) {
    CutUpdate(YZ_Cut, X_Axis);
}

void TQuarvelFileViewForm::YZ_CutExecute(TObject*) {
    CutExecute(YZ_Cut, X_Axis);
}

void TQuarvelFileViewForm::XY_CutUpdate(TObject*) {
    CutUpdate(XY_Cut, Z_Axis);
}

void TQuarvelFileViewForm::XY_CutExecute(TObject*) {
    CutExecute(XY_Cut, Z_Axis);
}
