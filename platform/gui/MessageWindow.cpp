// The program's message dialog, until message dialogs are forms of their
// own: it cannot ask the user yet, so it says so on the standard error
// stream, names the message, and answers the button that changes nothing.

#include "MessageWindow_p.h"

#include <cstdio>

int RunMessageWindow(const TMessageRequest& request) {
    std::fprintf(stderr, "message dialog not shown: %s: %s\n",
                 request.Title.ToDisplayUtf8().c_str(), request.Text.ToDisplayUtf8().c_str());
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbOK}) {
        if (request.Buttons.Contains(b)) {
            return ButtonResult(b);
        }
    }
    return mrCancel;
}
