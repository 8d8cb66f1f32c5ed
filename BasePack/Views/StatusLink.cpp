// The status and progress links: texts routed to a panel of either kind of
// status bar, and progress shown in an HTML status panel from any thread.

#include "StatusLink.h"

#include "VCLInterface.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

const char* const kNoEstimate = "--% --:--:-- ";
const char* const kCalculating = "Calculating Est. Time Left";

constexpr double kSecondsPerDay = 86400.0;

// The nearest int to the whole part of v; 0 for a value that is not finite.
int ClampToInt(double v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(std::trunc(v));
}

// Hours, minutes and seconds of a time left; a time that is not finite or
// below 0 is none, and the hours stop at the largest int.
struct TimeParts {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};

TimeParts PartsOf(double secondsLeft) {
    const double s = std::isfinite(secondsLeft) && secondsLeft > 0 ? secondsLeft : 0.0;
    TimeParts t;
    t.hours = ClampToInt(std::floor(s / 3600.0));
    t.minutes = static_cast<int>(std::floor(std::fmod(s, 3600.0) / 60.0));
    t.seconds = static_cast<int>(std::fmod(s, 60.0));
    return t;
}

AnsiString Clock(const TimeParts& t) {
    return AnsiString::Format("%02d:%02d:%02d", t.hours, t.minutes, t.seconds);
}

// Whole milliseconds from one time to another, so that steps of the clock
// compare and count exactly.
long long MillisecondsBetween(TDateTime from, TDateTime to) {
    const double ms = std::round((to - from) * kSecondsPerDay * 1000.0);
    return std::isfinite(ms) ? static_cast<long long>(std::clamp(ms, -9e15, 9e15)) : 0;
}

// The time left, in seconds, after the time from start to now for `done`
// of `whole`; the time taken counts at least one second.
double SecondsLeft(TDateTime start, TDateTime now, double done, double whole) {
    const double taken =
        std::max(static_cast<double>(MillisecondsBetween(start, now)) / 1000.0, 1.0);
    return taken * (whole - done) / done;
}

} // namespace

// ---------------------------------------------------------------------------
// TCustomStatusLink

TCustomStatusLink::TCustomStatusLink(TComponent* owner) : TComponent(owner) {}

TCustomStatusLink::~TCustomStatusLink() {
    SetStatusBar(nullptr);
    SetVelaStatusBar(nullptr);
}

void TCustomStatusLink::SetStatusBar(TStatusBar* bar) {
    if (bar == statusBar_) {
        return;
    }
    if (statusBar_ != nullptr) {
        statusBar_->RemoveFreeNotification(this);
    }
    statusBar_ = bar;
    if (bar != nullptr) {
        bar->FreeNotification(this);
        SetVelaStatusBar(nullptr);
    }
}

void TCustomStatusLink::SetVelaStatusBar(TVelaStatusBar* bar) {
    if (bar == velaStatusBar_) {
        return;
    }
    if (velaStatusBar_ != nullptr) {
        velaStatusBar_->RemoveFreeNotification(this);
    }
    velaStatusBar_ = bar;
    if (bar != nullptr) {
        bar->FreeNotification(this);
        SetStatusBar(nullptr);
    }
}

void TCustomStatusLink::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove) {
        return;
    }
    if (component == statusBar_) {
        statusBar_ = nullptr;
    }
    if (component == velaStatusBar_) {
        velaStatusBar_ = nullptr;
    }
}

void TCustomStatusLink::SetText(const AnsiString& text) {
    if (statusBar_ != nullptr) {
        TStatusPanels* panels = statusBar_->GetPanels();
        if (!statusBar_->GetSimplePanel() && panelIndex_ >= 0 && panelIndex_ < panels->GetCount()) {
            panels->GetItem(panelIndex_)->SetText(text);
        } else {
            statusBar_->SetSimpleText(text);
        }
    } else if (velaStatusBar_ != nullptr) {
        TVelaStatusPanels* panels = velaStatusBar_->GetPanels();
        if (!velaStatusBar_->GetSimplePanel() && panelIndex_ >= 0 &&
            panelIndex_ < panels->GetCount()) {
            panels->GetItem(panelIndex_)->SetText(text);
        } else {
            velaStatusBar_->SetSimpleText(text);
        }
    } else if (text_ != text) {
        text_ = text;
    }
}

AnsiString TCustomStatusLink::GetText() const {
    if (statusBar_ != nullptr) {
        TStatusPanels* panels = statusBar_->GetPanels();
        if (!statusBar_->GetSimplePanel() && panelIndex_ >= 0 && panelIndex_ < panels->GetCount()) {
            return panels->GetItem(panelIndex_)->GetText();
        }
        return statusBar_->GetSimpleText();
    }
    if (velaStatusBar_ != nullptr) {
        TVelaStatusPanels* panels = velaStatusBar_->GetPanels();
        if (!velaStatusBar_->GetSimplePanel() && panelIndex_ >= 0 &&
            panelIndex_ < panels->GetCount()) {
            return panels->GetItem(panelIndex_)->GetText();
        }
        return velaStatusBar_->GetSimpleText();
    }
    return text_;
}

// ---------------------------------------------------------------------------
// TProgressLink

TProgressLink::TProgressLink(TComponent* owner) : TCustomStatusLink(owner) {}

TProgressLink::State TProgressLink::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

bool TProgressLink::GetVisible() const {
    return Snapshot().visible;
}

TVelaStatusPanel* TProgressLink::Panel() const {
    TVelaStatusBar* bar = GetVelaStatusBar();
    if (bar == nullptr) {
        return nullptr;
    }
    TVelaStatusPanels* panels = bar->GetPanels();
    const int index = GetPanelIndex();
    return index >= 0 && index < panels->GetCount() ? panels->GetItem(index) : nullptr;
}

void TProgressLink::SetVisible(bool value) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.visible = value;
    }
    if (value) {
        return;
    }
    Synchronize([this] {
        if (TVelaStatusPanel* panel = Panel()) {
            panel->GetProgress()->SetPosition(0);
            panel->SetText("");
            panel->SetHint("");
        }
        return 0;
    });
}

void TProgressLink::StartProgress(int max) {
    Synchronize([this, max] {
        TVelaStatusPanel* panel = Panel();
        if (panel == nullptr) {
            return 0;
        }
        const TDateTime now = Now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            state_.max = max;
            state_.start = now;
            state_.lastUpdate = now - 1.0 / kSecondsPerDay;
            state_.value = 0;
            state_.secondsLeft = 0;
        }
        TProgressStyle* progress = panel->GetProgress();
        progress->SetMin(0);
        progress->SetMax(max);
        progress->SetPosition(0);
        panel->SetText(kNoEstimate);
        panel->SetHint(kCalculating);
        return 0;
    });
}

void TProgressLink::StepProgress() {
    Synchronize([this] {
        TVelaStatusPanel* panel = Panel();
        if (panel == nullptr) {
            return 0;
        }
        TProgressStyle* progress = panel->GetProgress();
        const int max = progress->GetMax();
        if (progress->GetPosition() < max) {
            progress->SetPosition(progress->GetPosition() + 1);
        }
        // A maximum of 0 or less has no fraction to show.
        const long long position = progress->GetPosition();
        if (max > 0 && position > 0) {
            const AnsiString left = Clock(PartsOf(SecondsLeft(
                Snapshot().start, Now(), static_cast<double>(position), static_cast<double>(max))));
            // The whole percent of the integers, free of rounding.
            panel->SetText(IntToStr(position * 100 / max) + "% - " + left);
            panel->SetHint("Est. Time Left:  " + left);
        } else {
            panel->SetText(kNoEstimate);
            panel->SetHint(kCalculating);
        }
        if (TVelaStatusBar* bar = GetVelaStatusBar()) {
            bar->Repaint();
        }
        return 0;
    });
}

void TProgressLink::UpdateProgress(double value) {
    double secondsLeft = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const TDateTime now = Now();
        if (!state_.visible || value == 0 || MillisecondsBetween(state_.lastUpdate, now) < 1000) {
            return;
        }
        state_.lastUpdate = now;
        state_.value = value;
        state_.secondsLeft = SecondsLeft(state_.start, now, value, 1.0);
        secondsLeft = state_.secondsLeft;
    }
    Synchronize([this, value, secondsLeft] {
        Show(value, secondsLeft);
        return 0;
    });
}

void TProgressLink::UpdateProgress(double value, double secondsLeft) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_.value = value;
        state_.secondsLeft = secondsLeft;
    }
    Synchronize([this, value, secondsLeft] {
        Show(value, secondsLeft);
        return 0;
    });
}

void TProgressLink::Show(double value, double secondsLeft) {
    TVelaStatusPanel* panel = Panel();
    if (panel == nullptr) {
        return;
    }
    TProgressStyle* progress = panel->GetProgress();
    const int max = progress->GetMax();
    // Within the progress range; a value that is not finite is none.
    const int position = max > 0 ? std::clamp(ClampToInt(value * max), 0, max) : 0;
    progress->SetPosition(position);
    if (max > 0 && value > 0) {
        const TimeParts t = PartsOf(secondsLeft);
        panel->SetText(AnsiString::Format("%2d%% - %02d:%02d:%02d", ClampToInt(value * 100.0),
                                          t.hours, t.minutes, t.seconds));
        panel->SetHint("Est. Time Left: " + Clock(t));
    } else {
        panel->SetText(kNoEstimate);
        panel->SetHint(kCalculating);
    }
    if (TVelaStatusBar* bar = GetVelaStatusBar()) {
        bar->Repaint();
    }
}
