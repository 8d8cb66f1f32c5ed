#pragma once
// Standard actions: the edit commands on the focused edit, memo or rich
// edit, and the window commands on the MDI frame. Without their target
// they are disabled by the next update, and their short cuts stay with
// the focused control.

#include "ActnList.h"

#include <functional>

// ---------------------------------------------------------------------------
// Edit actions: WM_CUT, WM_COPY and WM_PASTE to the focused window when it
// is an edit field: it answers WM_GETDLGCODE with DLGC_HASSETSEL (the edit,
// the rich edit, a combo box with an edit field).

class TEditAction : public TAction {
public:
    explicit TEditAction(TComponent* owner) : TAction(owner) {}
    // The focused edit-like window, or null.
    static HWND FocusedEdit();

protected:
    bool UpdateStandard() override;
    bool ExecuteStandard() override;
    virtual UINT Command() const = 0;
    virtual bool CanRun(HWND edit) const;
};

class TEditCut : public TEditAction {
public:
    using TEditAction::TEditAction;

protected:
    UINT Command() const override;
};

class TEditCopy : public TEditAction {
public:
    using TEditAction::TEditAction;

protected:
    UINT Command() const override;
};

// Enabled while the clipboard holds text.
class TEditPaste : public TEditAction {
public:
    using TEditAction::TEditAction;

protected:
    UINT Command() const override;
    bool CanRun(HWND edit) const override;
};

// ---------------------------------------------------------------------------
// Window actions: the MDI frame's commands, enabled only while the frame
// has a child.

enum class TMdiCommand { Close, Cascade, TileHorizontal, TileVertical, MinimizeAll, Arrange };

// What the window actions need of the MDI frame; the MDI forms install it.
struct TMdiFrameHooks {
    // The frame an action works on: `preferred` (the action's Form) when
    // it is one, else the active frame; null when there is none.
    std::function<TCustomForm*(TCustomForm* preferred)> Frame;
    std::function<int(TCustomForm* frame)> ChildCount;
    std::function<void(TCustomForm* frame, TMdiCommand command)> Run;
};
// Installs the hooks and answers the previous ones.
TMdiFrameHooks SetMdiFrameHooks(TMdiFrameHooks hooks);

class TWindowAction : public TAction {
public:
    explicit TWindowAction(TComponent* owner) : TAction(owner) {}
    TCustomForm* GetForm() const { return form_; }
    void SetForm(TCustomForm* form) { form_ = form; }

protected:
    bool UpdateStandard() override;
    bool ExecuteStandard() override;
    virtual TMdiCommand Command() const = 0;

private:
    TCustomForm* form_ = nullptr;
};

// Closes the active child.
class TWindowClose : public TWindowAction {
public:
    using TWindowAction::TWindowAction;

protected:
    TMdiCommand Command() const override { return TMdiCommand::Close; }
};

class TWindowCascade : public TWindowAction {
public:
    using TWindowAction::TWindowAction;

protected:
    TMdiCommand Command() const override { return TMdiCommand::Cascade; }
};

class TWindowTileHorizontal : public TWindowAction {
public:
    using TWindowAction::TWindowAction;

protected:
    TMdiCommand Command() const override { return TMdiCommand::TileHorizontal; }
};

class TWindowTileVertical : public TWindowAction {
public:
    using TWindowAction::TWindowAction;

protected:
    TMdiCommand Command() const override { return TMdiCommand::TileVertical; }
};

class TWindowMinimizeAll : public TWindowAction {
public:
    using TWindowAction::TWindowAction;

protected:
    TMdiCommand Command() const override { return TMdiCommand::MinimizeAll; }
};

class TWindowArrange : public TWindowAction {
public:
    using TWindowAction::TWindowAction;

protected:
    TMdiCommand Command() const override { return TMdiCommand::Arrange; }
};

// ---------------------------------------------------------------------------
// The hint action: the application's hint changed without an OnHint. It
// goes to the showing controls of the forms (the active form first), each
// asked by ExecuteAction, until one takes it; a status bar with AutoHint
// shows it.

class THintAction : public TCustomAction {
public:
    explicit THintAction(TComponent* owner) : TCustomAction(owner) {}

protected:
    bool ExecuteStandard() override;
};
