// A spin edit of fuzzed type, list type, Format, bounds and items on a shown
// form reads a fuzzed text, steps up and down, and takes a click and drag on
// its gauge and a drag of its pop-up track bar, painting between. Whatever
// the bytes: no sanitizer report, every error an EConvertError of the Format
// that leaves the text as it was, and after each change the text and the
// value agree: the text is what the value shows, the value lies in the
// range, and a second read changes neither.
//
// Bytes 0..17 are settings (see Settings below); the rest is split at line
// feeds into the Format, the text and the items.
#include "FuzzSupport.h"

#include "BasePack/Utils/Utils.h"
#include "BasePack/Views/BMSpinEdit.h"

#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"

#include "platform/gui/Forms.h"
#include "platform/gui/GuiToolkit.h"
#include "platform/gui/WinUser.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvfuzz::Check;

TForm* form = nullptr;
bool formatEnabled = false;

// What escapes a handler of the user's input (a step, a gauge click, a drag
// with a Format that cannot build the text) reaches the application's
// handler in the program; here it must be that conversion error.
void InputError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const EConvertError&) {
        Check(formatEnabled, "a conversion error without a Format");
    } catch (...) {
        Check(false, "an error other than a conversion error");
    }
}

// The program's loop hands what escapes a dispatched handler to the
// application; this one to InputError.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        try {
            DispatchMessageA(&msg);
        } catch (...) {
            InputError(std::current_exception());
        }
    }
}

void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        EnsureGuiToolkit();
        SetDispatchExceptionHandler(InputError);
        form = new TForm(nullptr);
        form->SetBorderStyle(bsNone);
        form->SetBounds(10, 10, 400, 300);
        form->Show();
        Drain();
        return true;
    }();
    (void)started;
}

// A bound from a 16-bit mantissa and a decimal exponent; the top bit of the
// exponent byte asks for the end of the double range instead.
double Bound(const uint8_t* p, bool low) {
    if ((p[2] & 0x80) != 0) {
        return low ? -DBL_MAX : DBL_MAX;
    }
    const int16_t mantissa = static_cast<int16_t>(p[0] | (p[1] << 8));
    return mantissa * std::pow(10.0, (p[2] & 15) - 8);
}

struct Settings {
    explicit Settings(const uint8_t* b)
        : type(static_cast<TVSEType>(b[0] & 3)),
          listType(static_cast<TVSEListType>((b[0] >> 2) & 3)), formatEnabled((b[0] & 16) != 0),
          gaugeVisible((b[0] & 32) == 0), orientation((b[0] & 64) != 0 ? trVertical : trHorizontal),
          german((b[0] & 128) != 0), precision(b[1] & 7), changeOnMouseUp((b[1] & 8) != 0),
          ignoreEditChanged((b[1] & 16) == 0), readOnly((b[1] & 32) != 0), min(Bound(b + 2, true)),
          max(Bound(b + 5, false)), increment(static_cast<int8_t>(b[8]) / 4.0),
          incrementGauge(b[9] / 8.0), gaugeBounds(b[10]), centre(static_cast<int8_t>(b[11])),
          ups(b[12] & 15), downs(b[13] & 15), gaugeX(static_cast<int8_t>(b[14])),
          popupX(static_cast<int8_t>(b[15])), popupY(static_cast<int8_t>(b[16])),
          trackBarWidth(b[17] * 2) {}
    TVSEType type;
    TVSEListType listType;
    bool formatEnabled, gaugeVisible;
    TTrackBarOrientation orientation;
    bool german;
    int precision;
    bool changeOnMouseUp, ignoreEditChanged, readOnly;
    double min, max, increment, incrementGauge;
    uint8_t gaugeBounds;
    double centre;
    int ups, downs, gaugeX, popupX, popupY, trackBarWidth;
};
constexpr std::size_t kHeader = 18;

bool IsItemOf(TBMSpinEdit& edit, const AnsiString& text, double value) {
    TStrings* items = edit.GetItems();
    const int count = items->Count();
    switch (edit.GetListType()) {
    case vselString:
    case vselNumberIndex:
        if (count == 0) {
            return value == -1 && text.IsEmpty();
        }
        return value >= 0 && value < count && value == std::trunc(value) &&
               items->Get(static_cast<int>(value)) == text;
    case vselStringEdit:
        return value == -1 ||
               (value >= 0 && value < count && items->Get(static_cast<int>(value)) == text);
    case vselNumber:
        if (count == 0) {
            return value == -1 && text.IsEmpty();
        }
        for (int i = 0; i < count; ++i) {
            if (items->Get(i) == text) {
                return ReadLeadingNumber(text) == value;
            }
        }
        return false;
    }
    return false;
}

// Reads the value twice; the text shows it and stays as the first read left
// it. An EConvertError of the Format leaves the text unchanged.
void CheckAgreement(TBMSpinEdit& edit) {
    const AnsiString before = edit.GetText();
    double value = 0;
    try {
        value = edit.GetValue();
    } catch (const EConvertError&) {
        Check(edit.GetFormatEnabled(), "a conversion error without a Format");
        Check(edit.GetText() == before, "a failed conversion changed the text");
        return;
    }
    const AnsiString text = edit.GetText();
    Check(std::isfinite(value), "a value that is not finite");
    if (edit.GetType() == vseList) {
        Check(IsItemOf(edit, text, value), "a list text that is not its value's item");
    } else {
        const double min = edit.GetMinValue();
        const double max = edit.GetMaxValue();
        if (min <= max) {
            Check(value >= min && value <= max, "a value outside the range");
        }
        Check(edit.FormatText(value) == text, "a text that does not show the value");
    }
    const double again = edit.GetValue();
    if (!edit.GetFormatEnabled()) {
        // Without a Format the text is canonical once read.
        Check(edit.GetText() == text, "a second read changed the text");
        if (!(edit.GetType() == vseList && edit.GetListType() == vselNumber)) {
            Check(again == value, "a second read changed the value");
        }
    }
}

void Step(TBMSpinEdit& edit, bool up) {
    try {
        if (up) {
            edit.UpClick();
        } else {
            edit.DownClick();
        }
    } catch (const EConvertError&) {
        return;
    }
    CheckAgreement(edit);
}

POINT ScreenPoint(TControl* control, int x, int y) {
    const TPoint p = control->ClientToScreen(TPoint(x, y));
    return POINT{p.x, p.y};
}

void Mouse(RawMouseKind kind, POINT p) {
    RawMouseInput(kind, p, kind == RawMouseKind::Move ? 0 : 1);
    Drain();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Start();
    std::vector<uint8_t> header(data, data + std::min(size, kHeader));
    header.resize(kHeader, 0);
    const Settings s(header.data());
    // The Format and the items are kept to printable ASCII, which the
    // native edit shows and gives back byte for byte, so that a text can be
    // compared with them; the typed text stays as it came.
    std::vector<std::string> fields(1);
    for (std::size_t i = kHeader; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            fields.emplace_back();
        } else if (fields.size() == 2) {
            fields.back() += c;
        } else {
            const char ascii = static_cast<char>(data[i] & 0x7F);
            fields.back() += ascii < 0x20 || ascii == 0x7F ? ' ' : ascii;
        }
    }
    fields.resize(std::max<std::size_t>(fields.size(), 2));
    formatEnabled = s.formatEnabled;
    const TFormatSettings saved = FormatSettings;
    SetFormatSettingsPreset(s.german ? "de" : "en");

    auto edit = std::make_unique<TBMSpinEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, 140, 20);
    try {
        edit->SetType(s.type);
        edit->SetListType(s.listType);
        TStringList items;
        for (std::size_t i = 2; i < fields.size(); ++i) {
            items.Add(fields[i].c_str());
        }
        edit->SetItems(&items);
        edit->SetMinValue(s.min);
        edit->SetMaxValue(s.max);
        edit->SetIncrement(s.increment);
        edit->SetPrecision(s.precision);
        edit->SetIncrementGauge(s.incrementGauge);
        if (s.gaugeBounds != 0) {
            edit->SetGaugeMinValue(s.min - (s.gaugeBounds & 15));
            edit->SetGaugeMaxValue(s.max + (s.gaugeBounds >> 4) - 8);
        }
        edit->SetGaugeAroundCenter(s.centre);
        edit->SetGaugeVisible(s.gaugeVisible);
        edit->SetTrackBarOrientation(s.orientation);
        edit->SetTrackBarWidth(s.trackBarWidth);
        edit->SetChangeOnMouseUp(s.changeOnMouseUp);
        edit->SetIgnoreEditChanged(s.ignoreEditChanged);
        edit->SetReadOnly(s.readOnly);
        edit->OnChange = [](TObject*) {};
        edit->SetFormat(fields[0].c_str());
        edit->SetFormatEnabled(s.formatEnabled);
    } catch (const EConvertError&) {
        Check(s.formatEnabled, "a conversion error without a Format");
    }
    Check(edit->GetHeight() >= edit->MinimumHeight(), "lower than the minimum height");
    try {
        edit->SetText(fields[1].c_str());
    } catch (const EConvertError&) {
        Check(s.formatEnabled, "a conversion error without a Format");
    }
    Drain();
    CheckAgreement(*edit);
    for (int i = 0; i < s.ups; ++i) {
        Step(*edit, true);
    }
    for (int i = 0; i < s.downs; ++i) {
        Step(*edit, false);
    }
    Drain();

    // A click and a drag on the gauge.
    TControl* gauge = edit->GetGauge();
    if (gauge->Showing()) {
        const int y = gauge->GetHeight() / 2;
        Mouse(RawMouseKind::Press, ScreenPoint(gauge, s.gaugeX + 64, y));
        Mouse(RawMouseKind::Move, ScreenPoint(gauge, s.gaugeX * 3, y));
        Mouse(RawMouseKind::Release, ScreenPoint(gauge, s.gaugeX * 2, y));
        CheckAgreement(*edit);
    }

    // A drag of the pop-up track bar.
    TSpeedButton* button = edit->GetDropButton();
    if (button->GetVisible()) {
        const POINT press = ScreenPoint(button, button->GetWidth() / 2, button->GetHeight() / 2);
        Mouse(RawMouseKind::Press, press);
        Mouse(RawMouseKind::Move, POINT{press.x + s.popupX, press.y + s.popupY});
        Mouse(RawMouseKind::Move, POINT{press.x + s.popupX * 4, press.y + s.popupY * 4});
        CheckAgreement(*edit);
        Mouse(RawMouseKind::Release, POINT{press.x + s.popupX, press.y + s.popupY});
        Check(!edit->GetPopupForm()->GetVisible(), "the pop-up stays after the release");
        CheckAgreement(*edit);
    }
    Drain();
    edit.reset();
    Drain();
    FormatSettings = saved;
    return 0;
}
