#pragma once
// A small MDI frame as the application's main form, documents for it, and
// one idle step of the application's loop.

#include "WindowTestSupport.h"

#include <string>

namespace wintest {

// The viewer's main window in small: an MDI frame with its caption.
class MdiFrame : public TForm {
public:
    explicit MdiFrame(TComponent* owner) : TForm(owner) {
        SetFormStyle(fsMDIForm);
        SetCaption("Quarvel File Viewer");
        SetBounds(40, 30, 640, 480);
        SetClientSize(600, 400);
    }
};

// A document window with an edit that takes the focus.
class MdiDoc : public TForm {
public:
    MdiDoc(TComponent* owner, const char* caption) : TForm(owner) {
        SetFormStyle(fsMDIChild);
        SetPosition(poDefault);
        SetCaption(caption);
        edit = AddControl<EditControl>(this, "Edit1", TRect(8, 8, 120, 30));
        SetActiveControl(edit);
    }
    EditControl* edit = nullptr;
};

// Made as the main form and shown; the caller adds its components first
// through `build`.
template <class Build> MdiFrame* MakeMdiFrame(Build build) {
    MdiFrame* frame = nullptr;
    Application->CreateForm(frame);
    build(frame);
    frame->Show();
    LayerTest::Pump();
    return frame;
}

// A document, freed when closed (as the viewer's are) unless `keep`: then
// closing minimises it, as a child does by default.
inline MdiDoc* OpenDoc(const char* caption, bool keep = false) {
    MdiDoc* doc = NewForm<MdiDoc>(Application, caption);
    if (!keep) {
        doc->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    }
    LayerTest::Pump();
    return doc;
}

// The queue emptied, then one idle step of the application (its action
// updates); a message posted from the wait ends it.
inline void IdleOnce(HWND any) {
    Application->ProcessMessages();
    LayerTest::OnModalIdle([any] { PostMessageA(any, WM_NULL, 0, 0); });
    Application->HandleMessage();
}

} // namespace wintest
