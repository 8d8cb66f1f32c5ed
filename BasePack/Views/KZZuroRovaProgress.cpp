// The table fill's progress form: built on the UI thread, updated by the
// worker through blocking requests at most once a second.

#include "BasePack/Views/KZZuroRova.h"
#include "BasePack/Views/VCLInterface.h"

#include "platform/gui/WinUser.h"
#include "platform/rtl/Dialogs.h"
#include "platform/rtl/SysFormat.h"

#include <cmath>

namespace {

constexpr double kSecond = 1.0 / 86400.0;

template <class T>
T* Add(TKZZuroRovaProgress& form, const char* name, int left, int top, int width = 0,
       int height = 0) {
    auto* c = new T(&form);
    c->SetName(name);
    c->SetParent(&form);
    if (width > 0) {
        c->SetBounds(left, top, width, height);
    } else {
        c->SetLeft(left);
        c->SetTop(top);
    }
    return c;
}

TLabel* AddLabel(TKZZuroRovaProgress& form, const char* name, int left, int top,
                 const char* caption) {
    auto* label = Add<TLabel>(form, name, left, top);
    label->SetCaption(caption);
    return label;
}

// A label whose right edge stays where its designed text ends.
TLabel* AddRightLabel(TKZZuroRovaProgress& form, const char* name, int left, int top,
                      const char* caption) {
    TLabel* label = AddLabel(form, name, left, top, caption);
    label->SetAlignment(taRightJustify);
    return label;
}

} // namespace

void KZZuroRovaProgressBuilder(TKZZuroRovaProgress& form) {
    form.SetBorderStyle(bsNone);
    form.SetClientSize(212, 108);
    form.Label1 = AddLabel(form, "Label1", 8, 8, "Filling Grid");
    form.Label3 = AddLabel(form, "Label3", 128, 8, "Progress:");
    form.lbProgress = AddRightLabel(form, "lbProgress", 188, 8, "0%");
    form.ProgressBar1 = Add<TProgressBar>(form, "ProgressBar1", 8, 24, 193, 16);
    form.ProgressBar1->SetMin(0);
    form.ProgressBar1->SetMax(100);
    form.Label4 = AddLabel(form, "Label4", 8, 44, "Estimated time to completion:");
    form.lbTimeToComplete = AddRightLabel(form, "lbTimeToComplete", 160, 44, "00:00:00");
    form.bnCancel = Add<TButton>(form, "bnCancel", 68, 68, 75, 25);
    form.bnCancel->SetCaption("Cancel");
    form.bnCancel->OnClick = [&form](TObject* sender) { form.bnCancelClick(sender); };
}

TKZZuroRovaProgress::TKZZuroRovaProgress(TComponent* owner) : TForm(owner) {
    KZZuroRovaProgressBuilder(*this);
}

TKZZuroRovaProgress::~TKZZuroRovaProgress() {
    lastUpdate_ = Now();
    cancelled_ = true;
    auto* grid = dynamic_cast<TKZZuroRova*>(GetOwner());
    if (grid == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(grid->progressMutex_);
        if (grid->fillProgress_ == this) {
            grid->fillProgress_ = nullptr;
        }
    }
    grid->cancel_ = true;
    // The worker may be inside an update, waiting for its display step:
    // serve it until the worker has left, telling the user once when that
    // takes long, and never free the form under it.
    const uint32_t start = ClockTickCount();
    bool told = false;
    for (;;) {
        WaitWhilePumping([&] { return !updating_ || (!told && ClockTickCount() - start > 10000); },
                         -1);
        if (!updating_) {
            return;
        }
        told = true;
        ShowMessage("Unable to abort table filling progress update.");
    }
}

void TKZZuroRovaProgress::Start() {
    startTime_ = Now();
    // The first display step comes a second after the start: a fill done
    // sooner shows nothing but "0.0%".
    lastUpdate_ = startTime_;
    ProgressBar1->SetPosition(0);
    lbTimeToComplete->SetCaption("");
    lbProgress->SetCaption("0.0%");
    cancelled_ = false;
    updating_ = false;
}

bool TKZZuroRovaProgress::Update(double position) {
    updating_ = true;
    // Compared in milliseconds: a day count of some 46,000 keeps about a
    // microsecond of resolution.
    if ((Now() - lastUpdate_.load()) / kSecond * 1000.0 >= 999.5) {
        position_ = position;
        Synchronize([this] {
            Display();
            return 0;
        });
    }
    updating_ = false;
    return cancelled_;
}

void TKZZuroRovaProgress::Display() {
    const TDateTime now = Now();
    if (cancelled_) {
        lastUpdate_ = now;
        return;
    }
    ProgressBar1->SetPosition(static_cast<int>(position_));
    const double fraction = position_ / ProgressBar1->GetMax();
    lastUpdate_ = now;
    if (fraction > 0) {
        const double left = (now - startTime_) * (1.0 / fraction - 1.0);
        if (std::isfinite(left) && left >= 0) {
            lbTimeToComplete->SetCaption(FormatDateTime("hh:mm:ss", left));
        }
    }
    lbProgress->SetCaption(AnsiString::Format("%0.1f%%", fraction * 100.0));
}

void TKZZuroRovaProgress::bnCancelClick(TObject*) {
    cancelled_ = true;
}
