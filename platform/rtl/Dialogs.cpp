#include "Dialogs.h"

#include <cstdio>
#include <mutex>

namespace {
void DefaultShowMessage(const AnsiString& message) {
    std::fprintf(stderr, "%s\n", message.ToDisplayUtf8().c_str());
}

std::mutex& HandlerMutex() {
    static std::mutex m;
    return m;
}

TShowMessageHandler& Handler() {
    static TShowMessageHandler handler = DefaultShowMessage;
    return handler;
}
} // namespace

void ShowMessage(const AnsiString& message) {
    TShowMessageHandler handler;
    {
        std::lock_guard<std::mutex> lock(HandlerMutex());
        handler = Handler();
    }
    handler(message);
}

TShowMessageHandler SetShowMessageHandler(TShowMessageHandler handler) {
    std::lock_guard<std::mutex> lock(HandlerMutex());
    TShowMessageHandler previous = Handler();
    Handler() = handler ? std::move(handler) : TShowMessageHandler(DefaultShowMessage);
    return previous;
}
