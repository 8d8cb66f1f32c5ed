#pragma once
// The word processor's server: "Word.Document" makes a new document of the
// running application (started when none runs); the application is the
// document's Application and, through "Word.Application", the list view's
// starting point. The application's Version is "9.0", so callers send RGB
// colours.

#include "platform/rtl/ComObj.h"

#include <memory>

std::shared_ptr<IOleDispatch> NewWordDocument();
std::shared_ptr<IOleDispatch> WordApplication();
