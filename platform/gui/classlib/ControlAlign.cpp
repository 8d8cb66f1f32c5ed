// Alignment and anchors: aligned children take their sides of the client
// area in the order top, bottom, left, right, client (each group in the
// order of the child list), then anchored children keep their distances to
// the sides they are anchored to.

#include "Controls_p.h"

void TWinControl::Realign() {
    if (ComponentState.Contains(csDestroying)) {
        return;
    }
    if (alignLevel_ != 0) {
        ControlState << csAlignmentNeeded;
        return;
    }
    DisableAlign();
    try {
        TRect r = GetClientRect();
        AlignControls(nullptr, r);
    } catch (...) {
        ControlState >> csAlignmentNeeded;
        --alignLevel_;
        throw;
    }
    ControlState >> csAlignmentNeeded;
    EnableAlign();
}

void TWinControl::EnableAlign() {
    if (alignLevel_ > 0) {
        --alignLevel_;
    }
    if (alignLevel_ == 0 && ControlState.Contains(csAlignmentNeeded)) {
        Realign();
    }
}

void TWinControl::AlignControls(TControl*, TRect& rect) {
    const TRect client = GetClientRect();
    const TPoint parentSize(client.Right, client.Bottom);
    AdjustClientRect(rect);
    std::vector<TControl*> all(controls_.begin(), controls_.end());
    all.insert(all.end(), winControls_.begin(), winControls_.end());
    for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        for (TControl* c : all) {
            if (c->parent_ == this && c->align_ == align &&
                (c->visible_ || c->ComponentState.Contains(csDesigning))) {
                DoPosition(c, align, rect, parentSize);
            }
        }
    }
    for (TControl* c : all) {
        if (c->parent_ == this && c->align_ == alNone &&
            !(c->anchors_ == TAnchors{akLeft, akTop})) {
            DoPosition(c, alNone, rect, parentSize);
        }
    }
}

void TWinControl::DoPosition(TControl* control, TAlign align, TRect& rect,
                             const TPoint& parentSize) {
    int newLeft = control->left_;
    int newTop = control->top_;
    int newWidth = control->width_;
    int newHeight = control->height_;
    if (align == alNone) {
        const TPoint original = control->originalParentSize_;
        if (original.x == 0 && original.y == 0) {
            return; // the rules were taken before the parent had a size
        }
        const TAnchors a = control->anchors_;
        // One axis at a time: the near and far anchors, the rule, the
        // parent's size then and now, and the position and extent to set.
        const auto axis = [](bool nearSide, bool farSide, int rule, int was, int now, int& pos,
                             int& extent) {
            if (farSide) {
                if (nearSide) {
                    extent = now - (was - rule);
                } else {
                    pos = rule + (now - was);
                }
            } else if (!nearSide && was != 0) {
                pos = MulDiv(rule, now, was) - extent / 2;
            }
        };
        axis(a.Contains(akLeft), a.Contains(akRight), control->anchorRules_.x, original.x,
             parentSize.x, newLeft, newWidth);
        axis(a.Contains(akTop), a.Contains(akBottom), control->anchorRules_.y, original.y,
             parentSize.y, newTop, newHeight);
    } else {
        newWidth = rect.Width();
        if (newWidth < 0 || align == alLeft || align == alRight) {
            newWidth = control->width_;
        }
        newHeight = rect.Height();
        if (newHeight < 0 || align == alTop || align == alBottom) {
            newHeight = control->height_;
        }
        newLeft = rect.Left;
        newTop = rect.Top;
        switch (align) {
        case alTop:
            rect.Top += newHeight;
            break;
        case alBottom:
            rect.Bottom -= newHeight;
            newTop = rect.Bottom;
            break;
        case alLeft:
            rect.Left += newWidth;
            break;
        case alRight:
            rect.Right -= newWidth;
            newLeft = rect.Right;
            break;
        default:
            break;
        }
    }
    control->anchorMove_ = true;
    try {
        control->SetBounds(newLeft, newTop, newWidth, newHeight);
    } catch (...) {
        control->anchorMove_ = false;
        throw;
    }
    control->anchorMove_ = false;
    // A control that did not take the size it was given keeps its own, and
    // the rest of the area follows.
    if (control->width_ != newWidth || control->height_ != newHeight) {
        switch (align) {
        case alTop:
            rect.Top -= newHeight - control->height_;
            break;
        case alBottom:
            rect.Bottom += newHeight - control->height_;
            break;
        case alLeft:
            rect.Left -= newWidth - control->width_;
            break;
        case alRight:
            rect.Right += newWidth - control->width_;
            break;
        default:
            break;
        }
    }
}
