#pragma once
// Framed containers. This branch carries only what the splitter's panes
// need of a group: the frame styles and a container that keeps one; the
// drawing of the frames comes with the frame library's own file.

#include "platform/gui/Controls.h"

enum TPTFrameStyle {
    ptfsNone,
    ptfsGroup,
    ptfsLowered,
    ptfsRaised,
    ptfsDint,
    ptfsBump,
    ptfsSingle,
    ptfsHorzLine,
    ptfsHorzEdge,
    ptfsVertLine,
    ptfsVertEdge
};

class TPTCustomGroup : public TCustomControl {
public:
    explicit TPTCustomGroup(TComponent* owner) : TCustomControl(owner) {
        ControlStyle = TControlStyle{csAcceptsControls, csClickEvents, csDoubleClicks};
        SetBounds(GetLeft(), GetTop(), 64, 48);
    }
    TPTFrameStyle GetFrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TPTFrameStyle value) { frameStyle_ = value; }

private:
    TPTFrameStyle frameStyle_ = ptfsGroup;
};

class TPTGroup : public TPTCustomGroup {
public:
    using TPTCustomGroup::TPTCustomGroup;
};
