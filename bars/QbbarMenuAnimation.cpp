// Menu animation and personalised expansion.

#include "bars/Qbbar_p.h"

void TqbBarSubMenuControl::FinishAnimation() {}

bool TqbBarSubMenuControl::IsAnimating() const {
    return false;
}

void TqbBarSubMenuControl::StartAnimation() {
    FAnimate = false;
}

void TqbBarSubMenuControl::SetRecentItemCount() {}

void TqbBarSubMenuControl::StartExpandMenuTimer(unsigned) {}

void TqbBarSubMenuControl::StopExpandMenuTimer() {}

bool TqbBarSubMenuControl::MarkExists() {
    return false;
}

void TqbBarSubMenuControl::SetMarkState(int value) {
    markState_ = value;
}
