#include "viewer/ViewerAboutBox.h"

#include "platform/gui/GdiExtra.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/PlaceControl.h"
#include "platform/gui/Resources.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/WorkAhead.h"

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

constexpr const char* kOrigin = "Antenna measurement file viewer";
constexpr const char* kSuite = "Part of the Quarvel measurement suite";

AnsiString VersionLine() {
    return AnsiString(" Version ") + ViewerVersion + " ";
}

// The face of the lines drawn over the picture: bold Arial in a warm gold.
void SetPictureFont(TFont& font) {
    font.SetName("Arial");
    font.SetHeight(-16);
    font.SetStyle(TFontStyles() << fsBold);
    font.SetColor(static_cast<TColor>(0x6DBDE6));
}

// The lines' face is used by the splash alone, and it is the first text the
// viewer shows: loading it, measuring the lines and rendering their glyphs
// is done on a thread of its own while the main window is built. The font
// layer keeps what it made for the UI thread's labels of the same face.
void LayOutLines() {
    TFont font;
    SetPictureFont(font);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(1, 1, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font.GetHandle());
    SetBkMode(dc, TRANSPARENT);
    // An empty caption is measured as a space.
    const AnsiString version = VersionLine();
    for (const char* line : {" ", version.c_str(), kOrigin, kSuite}) {
        RECT r{0, 0, 1, 1};
        DrawTextA(dc, line, -1, &r, DT_SINGLELINE | DT_NOCLIP | DT_NOPREFIX);
    }
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

TWorkAhead& Lines() {
    // Destroyed at exit, where it waits for a worker still running.
    static TWorkAhead lines;
    return lines;
}

// A line over the picture, raised by a black edge so that the gold text
// stands out.
TLabel3D* PictureLabel(TViewerAboutBox* form, const char* name, int top, const char* caption) {
    auto* label = new TLabel3D(form);
    label->SetName(name);
    label->SetTransparent(true);
    label->SetTextStyle(tsLightRaised);
    label->SetShift(2);
    label->SetColorRR(clBlack, clBlack);
    label->SetBorder(false);
    // The face before the parent, set whole: the label measures its caption
    // at every change of its font and on joining its parent, and each face,
    // size and weight on the way would be one more to load.
    TFont font;
    font.Assign(label->GetFont());
    SetPictureFont(font);
    label->GetFont()->Assign(&font);
    label->SetParent(form->pnlSplash);
    label->SetBounds(16, top, 97, 19);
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
    form->OnClose = [form](TObject* sender, TCloseAction& action) {
        form->FormClose(sender, action);
    };

    // The picture fills the panel's client inside its single border.
    form->pnlSplash = PlaceControl<TPanel>(form, form, "pnlSplash", 0, 0, 389, 391);
    form->pnlSplash->SetAlign(alClient);
    form->pnlSplash->SetBevelOuter(bvNone);
    form->pnlSplash->SetBorderStyle(bsSingle);
    form->pnlSplash->SetCaption("");

    form->Image4 = PlaceControl<TImage>(form, form->pnlSplash, "Image4", 0, 0, 387, 389);
    form->Image4->SetAlign(alClient);
    form->Image4->SetAutoSize(true);
    // The picture is drawn at 96 pixels per inch; on a finer screen the
    // scaled form's panel is larger by the screen's whole ratio, and each
    // of the picture's pixels becomes a square of the screen's.
    form->Image4->SetStretch(true);
    // Decoded straight into the bitmap the picture keeps: a bitmap loaded
    // apart and given to the picture would be copied pixel by pixel into a
    // second one, as many fresh pages again as the picture fills.
    TMemoryStream picture;
    if (ResourcePictureStream(kPicture, picture)) {
        form->Image4->GetPicture()->LoadFromStream(&picture, std::make_unique<TBitmap>());
    }

    Lines().Wait();
    form->lbVersion = PictureLabel(form, "lbVersion", 262, "");
    form->lbOrigin = PictureLabel(form, "lbOrigin", 284, kOrigin);
    form->lbSuite = PictureLabel(form, "lbSuite", 308, kSuite);

    form->bnOk = PlaceControl<TButton>(form, form, "bnOk", 155, 356, 79, 25);
    form->bnOk->SetCaption("OK");
    form->bnOk->SetDefault(true);
    // The box's one button answers Escape as well, as a box with OK alone
    // does on the desktop; hidden in the splash, it takes no key there.
    form->bnOk->SetCancel(true);
    form->bnOk->SetModalResult(mrOk);
    form->bnOk->OnClick = [form](TObject* sender) { form->bnOkClick(sender); };

    form->Timer1 = new TTimer(form);
    form->Timer1->SetName("Timer1");
    form->Timer1->SetInterval(2000);
    form->Timer1->SetOnTimer([form](TObject* sender) { form->Timer1Timer(sender); });
}

TViewerAboutBox::TViewerAboutBox(TComponent* owner) : TForm(owner) {
    BuildViewerAboutBox(this);
    lbVersion->SetCaption(VersionLine());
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
    Lines().Start(LayOutLines);
    std::string png;
    if (LoadResourceBitmapPng(kPicture, png)) {
        DecodeBitmapAhead(png.data(), png.size());
    }
}
