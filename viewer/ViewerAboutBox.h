#pragma once
// One window with two uses: the modal About box of the Help menu, and the
// start-up splash, stay-on-top and without its OK button, which closes and
// frees itself about six seconds after it appeared.

#include "BasePack/Views/Label3D.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

#include <cstdint>

class TViewerAboutBox : public TForm {
public:
    explicit TViewerAboutBox(TComponent* owner);
    ~TViewerAboutBox() override;

    TPanel* pnlSplash = nullptr;
    TImage* Image4 = nullptr;
    TLabel3D* lbVersion = nullptr;
    TLabel3D* lbOrigin = nullptr;
    TLabel3D* lbSuite = nullptr;
    TButton* bnOk = nullptr;
    TTimer* Timer1 = nullptr;

    // Switches to splash mode and shows the window modeless. The splash
    // frees itself: keep no pointer to it.
    void ShowSplash();

    void Timer1Timer(TObject* Sender);
    void bnOkClick(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    bool SplashMode() const { return splash_; }

private:
    friend void BuildViewerAboutBox(TViewerAboutBox* form);

    bool splash_ = false;
    uint32_t splashStart_ = 0;
};

// The program's version as the About box shows it.
inline constexpr const char* ViewerVersion = "1.08.01";
// How long the splash stays at least, in milliseconds; its timer ticks
// every two seconds, so it closes at the third tick.
inline constexpr uint32_t SplashLeastMs = 5001;

// Starts decoding the window's picture, and loading the face of the lines
// over it with their glyphs, on threads of their own, so that the splash
// finds both done. Call on the UI thread once the application is
// initialised.
void PrepareViewerAboutBoxPicture();
