// The class library's message dialog: a form of the layer's with the
// type's picture, the word-wrapped text beside it and a centred row of
// buttons below. The program's dialog service shows it modally for every
// message dialog and box. Qt-free.

#include "Dialogs.h"

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

#include <algorithm>
#include <vector>

namespace {

// Sizes at 96 pixels per inch; the box lays itself out at the screen's.
constexpr int kMargin = 8;
constexpr int kIconSize = 32;
constexpr int kIconGap = 10;
constexpr int kTextWidth = 400;
constexpr int kRowGap = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
constexpr int kMinimumWidth = 160;

// The type's picture, drawn here: a yellow triangle with "!" for a warning,
// a red disc with a cross for an error, blue discs with "i" and "?" for
// information and a question. The corners are the dialog's face colour.
void DrawTypePicture(TMsgDlgType type, TBitmap& bitmap) {
    bitmap.SetSize(kIconSize, kIconSize);
    TCanvas* c = bitmap.GetCanvas();
    c->GetBrush()->SetColor(clBtnFace);
    c->GetPen()->SetColor(clBtnFace);
    c->FillRect(TRect(0, 0, kIconSize, kIconSize));
    c->GetPen()->SetColor(clBlack);
    c->GetPen()->SetWidth(1);
    const auto bar = [c](int left, int top, int right, int bottom, TColor colour) {
        c->GetBrush()->SetColor(colour);
        c->FillRect(TRect(left, top, right, bottom));
    };
    switch (type) {
    case mtWarning: {
        c->GetBrush()->SetColor(static_cast<TColor>(RGB(0xFF, 0xD4, 0x00)));
        const TPoint triangle[] = {TPoint(15, 1), TPoint(30, 29), TPoint(1, 29)};
        c->Polygon(triangle, 3);
        bar(14, 9, 18, 21, clBlack);
        bar(14, 23, 18, 27, clBlack);
        break;
    }
    case mtError: {
        c->GetBrush()->SetColor(static_cast<TColor>(RGB(0xD0, 0x10, 0x10)));
        c->Ellipse(1, 1, 31, 31);
        c->GetPen()->SetColor(clWhite);
        c->GetPen()->SetWidth(4);
        c->MoveTo(10, 10);
        c->LineTo(22, 22);
        c->MoveTo(22, 10);
        c->LineTo(10, 22);
        break;
    }
    case mtInformation:
        c->GetBrush()->SetColor(static_cast<TColor>(RGB(0x20, 0x60, 0xD0)));
        c->Ellipse(1, 1, 31, 31);
        bar(14, 7, 18, 11, clWhite);
        bar(14, 13, 18, 25, clWhite);
        break;
    case mtConfirmation:
        c->GetBrush()->SetColor(static_cast<TColor>(RGB(0x20, 0x60, 0xD0)));
        c->Ellipse(1, 1, 31, 31);
        // A question mark of bars: the hook, the stem, the dot.
        bar(11, 7, 21, 10, clWhite);
        bar(19, 9, 22, 16, clWhite);
        bar(14, 15, 21, 18, clWhite);
        bar(14, 17, 17, 21, clWhite);
        bar(14, 23, 17, 26, clWhite);
        break;
    case mtCustom:
        break;
    }
}

// The width a box's caption needs, in the screen's pixels: the title in the
// desktop's caption font beside the window's icon and the caption's buttons,
// so that the desktop shows the title whole, as its own message boxes do.
// The desktop's window manager draws the title bar, in a face of its own
// and with buttons the box does not ask for.
int CaptionWidth(const AnsiString& title) {
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof(metrics);
    if (title.IsEmpty() ||
        !SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        return 0;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontIndirectA(&metrics.lfCaptionFont);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE text{};
    GetTextExtentPoint32A(dc, title.c_str(), static_cast<int>(title.Length()), &text);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // A manager's face may be a third wider than the caption font. Its bar
    // holds the window's icon, then the title, then minimise, maximise and
    // close, each a caption button wide; the title keeps clear of the icon
    // and the buttons by about a button's width again on either side, and
    // the bar's ends by an edge.
    const int button = GetSystemMetrics(SM_CXSIZE);
    return text.cx + text.cx / 3 + GetSystemMetrics(SM_CXSMICON) + 3 * button + 2 * button +
           2 * GetSystemMetrics(SM_CXEDGE);
}

int IndexOf(const std::vector<TMsgDlgBtn>& row, TMsgDlgBtn button) {
    const auto it = std::find(row.begin(), row.end(), button);
    return it != row.end() ? static_cast<int>(it - row.begin()) : -1;
}

class TMessageForm : public TForm {
public:
    TMessageForm(TComponent* owner, const TMessageRequest& request) : TForm(owner) {
        Build(request);
    }

protected:
    void Dispatch(TMessage& message) override {
        // The close box answers what Escape answers: the cancel button's
        // result, as the box's own buttons would.
        if (message.Msg == WM_CLOSE && IsModal() && cancel_ != mrNone) {
            SetModalResult(cancel_);
            message.Result = 0;
            return;
        }
        TForm::Dispatch(message);
    }

private:
    void Build(const TMessageRequest& request);
    void HelpClick(TObject*) { Application->HelpContext(GetHelpContext()); }

    TModalResult cancel_ = mrNone;
};

void TMessageForm::Build(const TMessageRequest& request) {
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetCaption(request.Title);
    SetHelpContext(request.HelpContext);

    // The box is laid out at the screen's resolution rather than scaled once
    // built: its text is measured in the font it is drawn in. A font scaled
    // by the screen's ratio draws a text a little wider than the ratio, so a
    // line measured at 96 pixels per inch and scaled would wrap.
    const int ppi = Screen->GetPixelsPerInch();
    GetFont()->SetSize(MulDiv(GetFont()->GetSize(), ppi, GetPixelsPerInch()));
    SetPixelsPerInch(ppi);
    const auto scaled = [ppi](int size) { return MulDiv(size, ppi, 96); };
    const int margin = scaled(kMargin);
    const int iconSize = scaled(kIconSize);
    const int buttonWidth = scaled(kButtonWidth);
    const int buttonHeight = scaled(kButtonHeight);
    const int buttonGap = scaled(kButtonGap);

    const bool pictured = request.Type != mtCustom;
    auto* image = new TImage(this);
    image->SetName("Image");
    image->SetParent(this);
    image->SetBounds(margin, margin, iconSize, iconSize);
    if (pictured) {
        TBitmap picture;
        DrawTypePicture(request.Type, picture);
        image->GetPicture()->SetBitmap(&picture);
        // Each of the picture's pixels becomes a square of the screen's.
        image->SetStretch(true);
    } else {
        image->SetVisible(false);
    }

    const int textLeft = pictured ? margin + iconSize + scaled(kIconGap) : margin;
    auto* message = new TLabel(this);
    message->SetName("Message");
    message->SetParent(this);
    message->SetShowAccelChar(false);
    // Wrapping on, then the width to wrap at: the caption is measured at
    // that width, not at the width of the empty caption before it.
    message->SetWordWrap(true);
    message->SetBounds(textLeft, margin, scaled(kTextWidth), scaled(13));
    message->SetCaption(request.Text);

    std::vector<TMsgDlgBtn> row =
        request.Order.empty() ? ButtonRow(request.Buttons) : request.Order;
    if (row.empty()) {
        row.push_back(mbOK); // a dialog no button could close
    }
    int defaultIndex = request.HasDefault ? IndexOf(row, request.Default) : -1;
    for (TMsgDlgBtn b : {mbOK, mbYes}) {
        defaultIndex = defaultIndex >= 0 ? defaultIndex : IndexOf(row, b);
    }
    defaultIndex = std::max(defaultIndex, 0);
    int cancelIndex = -1;
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
        cancelIndex = cancelIndex >= 0 ? cancelIndex : IndexOf(row, b);
    }

    const int count = static_cast<int>(row.size());
    const int rowWidth = count * buttonWidth + (count - 1) * buttonGap;
    const int textBottom =
        std::max(message->GetTop() + message->GetHeight(), pictured ? margin + iconSize : 0);
    const int clientWidth =
        std::max({textLeft + message->GetWidth() + margin, rowWidth + 2 * margin,
                  scaled(kMinimumWidth), CaptionWidth(request.Title)});
    const int top = textBottom + scaled(kRowGap);
    int left = (clientWidth - rowWidth) / 2;
    for (int i = 0; i < count; ++i) {
        const TMsgDlgBtn kind = row[static_cast<std::size_t>(i)];
        auto* button = new TButton(this);
        button->SetName(ButtonName(kind));
        button->SetParent(this);
        button->SetCaption(ButtonCaption(kind));
        button->SetBounds(left, top, buttonWidth, buttonHeight);
        button->SetModalResult(ButtonResult(kind));
        if (kind == mbHelp) {
            // Help leaves the dialog open.
            button->OnClick = [this](TObject* sender) { HelpClick(sender); };
        }
        if (i == defaultIndex) {
            button->SetDefault(true);
            SetActiveControl(button);
        }
        if (i == cancelIndex) {
            button->SetCancel(true);
            cancel_ = ButtonResult(kind);
        }
        left += buttonWidth + buttonGap;
    }
    SetClientSize(clientWidth, top + buttonHeight + margin);

    if (request.X >= 0 && request.Y >= 0) {
        SetPosition(poDesigned);
        SetLeft(request.X);
        SetTop(request.Y);
    }
}

} // namespace

TForm* CreateMessageDialog(const TMessageRequest& request) {
    return NewForm<TMessageForm>(Application, request);
}

TForm* CreateMessageDialog(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    TMessageRequest request;
    request.Title = DialogCaption(type);
    request.Text = msg;
    request.Type = type;
    request.Buttons = buttons;
    return CreateMessageDialog(request);
}
