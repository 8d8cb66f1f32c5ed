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

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TDataFile;
class TKZExceptions;

// What the start read of its first file while it waited for the fonts, with
// what the first graph makes of its data: handed to the window that opens
// that file, which takes it rather than read the file again.
class TFileAhead {
public:
    // Reads the file. Silent: null when the file cannot be read or a reader
    // had anything to say, so that the window reads it and says it. UI
    // thread.
    static std::unique_ptr<TFileAhead> Read(const AnsiString& path);
    ~TFileAhead();

    const TDataFile& GetDataFile() const { return *FDataFile; }
    // What the first graph of the file's window makes of the data, made
    // ahead (TKZMultiGraph::PrepareAhead).
    void SetGraph(std::unique_ptr<TGraphAhead> graph) { FGraph = std::move(graph); }
    // True when `path` is the path it read and the file is still the one it
    // read (same file, size and modification time).
    bool IsOf(const AnsiString& path) const;
    std::unique_ptr<TDataFile> TakeDataFile();
    std::unique_ptr<TGraphAhead> TakeGraph() { return std::move(FGraph); }

private:
    struct TIdentity {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        int64_t Size = 0;
        int64_t Seconds = 0;
        int64_t Nanoseconds = 0;
        bool operator==(const TIdentity& other) const = default;
    };
    static std::optional<TIdentity> IdentityOf(const AnsiString& path);

    TFileAhead() = default;

    AnsiString FPath;
    TIdentity FIdentity;
    std::unique_ptr<TDataFile> FDataFile;
    std::unique_ptr<TGraphAhead> FGraph;
};

class TKZZuroRova;

// What a file view makes its table and its multi-graph with; empty makers
// make the program's own.
struct TFileViewMakers {
    std::function<TKZZuroRova*(TComponent* owner)> Table;
    std::function<TKZMultiGraph*(TComponent* owner)> MultiGraph;
};

class TQuarvelFileViewForm : public TForm {
public:
    // Made with NewForm<TQuarvelFileViewForm>(Application, path); the
    // window never loads another file.
    TQuarvelFileViewForm(TComponent* owner, AnsiString path, const TFileViewMakers& makers = {});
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

    // The Graph page's toolbar: its actions act on the multi-graph's active
    // graph, or on the multi-graph itself, and follow the graphs at every
    // idle update.
    TAction* PanesTabs = nullptr;
    TAction* LinkGraph = nullptr;
    TAction* Cartesian = nullptr;
    TAction* Polar = nullptr;
    TAction* Cartesian_3D = nullptr;
    TAction* Spherical = nullptr;
    TAction* Cursor_Readout = nullptr;
    TAction* Zoom = nullptr;
    TAction* Pan = nullptr;
    TAction* Zoom_Window = nullptr;
    TAction* Rotate_Zoom = nullptr;
    TAction* Zoom_Extents = nullptr;
    TAction* XZ_Cut = nullptr;
    TAction* YZ_Cut = nullptr;
    TAction* XY_Cut = nullptr;
    TToolButton* ToolButton16 = nullptr;
    TToolButton* ToolButton18 = nullptr;
    TToolButton* ToolButton17 = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* ToolButton2 = nullptr;
    TToolButton* ToolButton3 = nullptr;
    TToolButton* ToolButton4 = nullptr;
    TToolButton* ToolButton5 = nullptr;
    TToolButton* ToolButton6 = nullptr;
    TToolButton* ToolButton7 = nullptr;
    TToolButton* ToolButton8 = nullptr;
    TToolButton* ToolButton9 = nullptr;
    TToolButton* ToolButton10 = nullptr;
    TToolButton* ToolButton11 = nullptr;
    TToolButton* ToolButton12 = nullptr;
    TToolButton* ToolButton13 = nullptr;
    TToolButton* ToolButton14 = nullptr;
    TToolButton* ToolButton15 = nullptr;

    // Loads the file and shows it: the view the file stores is read first,
    // so that the table fills once and the graphs are drawn once. Whatever
    // fails closes the window, which frees it, and shows the exception
    // dialog once: touch the window no more after that. What was read
    // ahead is taken in place of a read when it is of this file, and let go
    // either way.
    void LoadFile(std::unique_ptr<TFileAhead> ahead = nullptr);
    // Closing frees the window.
    void FormClose(TObject* Sender, TCloseAction& Action);
    // The Parameters page's fill; it also takes the output points.
    void ShowParameters(TParameter parameters);
    void SetParagraphStyle(int style) { ParametersPage->SetParagraphStyle(style); }

    // The toolbar's handlers.
    void PanesTabsUpdate(TObject* Sender);
    void PanesTabsExecute(TObject* Sender);
    void LinkGraphUpdate(TObject* Sender);
    void LinkGraphExecute(TObject* Sender);
    void CartesianUpdate(TObject* Sender);
    void CartesianExecute(TObject* Sender);
    void PolarUpdate(TObject* Sender);
    void PolarExecute(TObject* Sender);
    void Cartesian_3DUpdate(TObject* Sender);
    void Cartesian_3DExecute(TObject* Sender);
    void SphericalUpdate(TObject* Sender);
    void SphericalExecute(TObject* Sender);
    void Cursor_ReadoutUpdate(TObject* Sender);
    void Cursor_ReadoutExecute(TObject* Sender);
    void ZoomUpdate(TObject* Sender);
    void ZoomExecute(TObject* Sender);
    void PanUpdate(TObject* Sender);
    void PanExecute(TObject* Sender);
    void Zoom_WindowUpdate(TObject* Sender);
    void Zoom_WindowExecute(TObject* Sender);
    void Rotate_ZoomUpdate(TObject* Sender);
    void Rotate_ZoomExecute(TObject* Sender);
    void Zoom_ExtentsUpdate(TObject* Sender);
    void Zoom_ExtentsExecute(TObject* Sender);
    void XZ_CutUpdate(TObject* Sender);
    void XZ_CutExecute(TObject* Sender);
    void YZ_CutUpdate(TObject* Sender);
    void YZ_CutExecute(TObject* Sender);
    void XY_CutUpdate(TObject* Sender);
    void XY_CutExecute(TObject* Sender);

    const AnsiString& GetFileName() const { return FFileName; }
    TKZMultiGraph* GetMultiGraph() const { return FMultiGraph; }
    TKZZuroRova* GetTableView() const { return FTableView; }
    const TXYZArray& GetOutputPoints() const { return FOutputPoints; }

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend void BuildQuarvelFileViewForm(TQuarvelFileViewForm* form);
    // A failed load: the window closes and the dialog says why.
    void LoadFailed(const TKZExceptions& error);
    // The multi-graph's active graph, null without one.
    TKZGraph* ActiveGraph() const;
    // The graph-type actions: checked for the type drawn, enabled when the
    // data allows it.
    void GraphTypeUpdate(TAction* action, TGraphType type);
    void GraphTypeExecute(TGraphType type);
    // The mouse-mode actions: checked for the mode all graphs share.
    void MouseModeUpdate(TAction* action, TGraphMouseMode mode);
    void MouseModeExecute(TGraphMouseMode mode);
    // The cut actions: enabled on a spherical view, checked while the axis
    // is cut; a press steps the cut none, positive, negative, none.
    void CutUpdate(TAction* action, TGraphAxes axis);
    void CutExecute(TAction* action, TGraphAxes axis);

    AnsiString FFileName;
    TKZZuroRova* FTableView = nullptr;
    TKZMultiGraph* FMultiGraph = nullptr;
    TXYZArray FOutputPoints;
};

// What the load reports for a file it cannot read.
AnsiString InvalidFileTypeMessage(const AnsiString& path);
// What the load reports for a file that `TDataFile::Load` refused with
// `code`: the cause the user can act on (no such file, no permission, a
// newer version, or no data file at all) and the file's name, with the
// innermost cause a reader reported, when there is one.
AnsiString LoadFailureMessage(const AnsiString& path, int code, const TKZExceptions* reported);
