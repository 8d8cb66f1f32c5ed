#include "viewer/ViewerAboutBox.h"

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Resources.h"
#include "platform/gui/WinUser.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kPicture = "SPLASH";

// The splash picture's PNG bytes in the stream, at its start; false when the
// program has no such resource.
bool ResourcePictureStream(const char* name, TMemoryStream& stream) {
    std::string png;
    if (!LoadResourceBitmapPng(name, png)) {
        return false;
    }
    stream.Write(png.data(), static_cast<int>(png.size()));
    stream.SetPosition(0);
    return true;
}

template <class T>
T* Place(TComponent* owner, TWinControl* parent, const char* name, int left, int top, int width,
         int height) {
    auto* control = new T(owner);
    control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The lines drawn over the picture: bold Arial in a warm gold, raised
// by a black edge.
TLabel3D* PictureLabel(TViewerAboutBox* form, const char* name, int top, const char* caption) {
    auto* label = Place<TLabel3D>(form, form->pnlSplash, name, 16, top, 97, 19);
    label->SetTransparent(true);
    // Raised by black copies, so the gold text stands out on the picture.
    label->SetTextStyle(tsLightRaised);
    label->SetShift(2);
    label->SetColorRR(clBlack, clBlack);
    label->SetBorder(false);
    // Set whole: the label measures its caption at every change of its
    // font, and each size and weight on the way would be a face to load.
    TFont font;
    font.Assign(label->GetFont());
    font.SetName("Arial");
    font.SetHeight(-16);
    font.SetStyle(TFontStyles() << fsBold);
    font.SetColor(static_cast<TColor>(0x6DBDE6));
    label->GetFont()->Assign(&font);
    label->SetCaption(caption);
    return label;
}

} // namespace

void BuildViewerAboutBox(TViewerAboutBox* form) {
    form->SetName("ViewerAboutBox");
    form->SetBorderStyle(bsDialog);
    form->SetBorderIcons(TBorderIcons());
    form->SetCaption("About Quarvel Viewer");
    form->SetClientSize(389, 391);
    form->SetPosition(poDesktopCenter);
    form->SetScaled(false);
    form->OnClose = [form](TObject* sender, TCloseAction& action) {
        form->FormClose(sender, action);
    };

    // The picture fills the panel's client inside its single border.
    form->pnlSplash = Place<TPanel>(form, form, "pnlSplash", 0, 0, 389, 391);
    form->pnlSplash->SetAlign(alClient);
    form->pnlSplash->SetBevelOuter(bvNone);
    form->pnlSplash->SetBorderStyle(bsSingle);
    form->pnlSplash->SetCaption("");

    form->Image4 = Place<TImage>(form, form->pnlSplash, "Image4", 0, 0, 387, 389);
    form->Image4->SetAlign(alClient);
    form->Image4->SetAutoSize(true);
    // Decoded straight into the bitmap the picture keeps: a bitmap loaded
    // apart and given to the picture would be copied pixel by pixel into a
    // second one, as many fresh pages again as the picture fills.
    TMemoryStream picture;
    if (ResourcePictureStream(kPicture, picture)) {
        form->Image4->GetPicture()->LoadFromStream(&picture, std::make_unique<TBitmap>());
    }

    form->lbVersion = PictureLabel(form, "lbVersion", 262, "");
    form->lbOrigin = PictureLabel(form, "lbOrigin", 284, "Antenna measurement file viewer");
    form->lbSuite = PictureLabel(form, "lbSuite", 308, "Part of the Quarvel measurement suite");

    form->bnOk = Place<TButton>(form, form, "bnOk", 155, 356, 79, 25);
    form->bnOk->SetCaption("OK");
    form->bnOk->SetDefault(true);
    form->bnOk->SetModalResult(mrOk);
    form->bnOk->OnClick = [form](TObject* sender) { form->bnOkClick(sender); };

    form->Timer1 = new TTimer(form);
    form->Timer1->SetName("Timer1");
    form->Timer1->SetInterval(2000);
    form->Timer1->SetOnTimer([form](TObject* sender) { form->Timer1Timer(sender); });
}

TViewerAboutBox::TViewerAboutBox(TComponent* owner) : TForm(owner) {
    BuildViewerAboutBox(this);
    lbVersion->SetCaption(AnsiString(" Version ") + ViewerVersion + " ");
}

TViewerAboutBox::~TViewerAboutBox() = default;

void TViewerAboutBox::ShowSplash() {
    splash_ = true;
    splashStart_ = GetTickCount();
    SetFormStyle(fsStayOnTop);
    bnOk->SetVisible(false);
    Show();
}

void TViewerAboutBox::Timer1Timer(TObject*) {
    if (!splash_) {
        return;
    }
    // Unsigned 32-bit difference: right also when the counter wrapped
    // since the splash appeared.
    const uint32_t elapsed = static_cast<uint32_t>(GetTickCount()) - splashStart_;
    if (elapsed < SplashLeastMs) {
        return;
    }
    if (bnOk->GetVisible()) {
        bnOk->SetEnabled(true);
    } else {
        Close();
    }
}

void TViewerAboutBox::bnOkClick(TObject*) {
    // A modal box ends with OK; closing it as well would turn the result
    // into Cancel, so only a modeless one is closed.
    SetModalResult(mrOk);
    if (!IsModal()) {
        Close();
    }
}

void TViewerAboutBox::FormClose(TObject*, TCloseAction& action) {
    if (splash_) {
        action = caFree;
    }
}

void PrepareViewerAboutBoxPicture() {
    std::string png;
    if (LoadResourceBitmapPng(kPicture, png)) {
        DecodeBitmapAhead(png.data(), png.size());
    }
}
