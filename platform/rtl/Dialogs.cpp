/*
 * Passes each message to the installed handler or, when there is none, to a fallback that starts
 * out as standard error. One mutex guards both.
 */
#include "Dialogs.h"

#include <cstdio>
#include <mutex>

namespace {
void DefaultShowMessage(const AnsiString& message) {
    std::fprintf(stderr, "%s\n", message.ToDisplayUtf8().c_str());
}

struct Handlers {
    std::mutex mutex;
    TShowMessageHandler fallback = DefaultShowMessage;
    TShowMessageHandler installed; // empty: the fallback serves
};

Handlers& TheHandlers() {
    static Handlers handlers;
    return handlers;
}
} // namespace

void ShowMessage(const AnsiString& message) {
    TShowMessageHandler handler;
    {
        Handlers& h = TheHandlers();
        std::lock_guard<std::mutex> lock(h.mutex);
        handler = h.installed ? h.installed : h.fallback;
    }
    // Called on a copy after the lock is released, so a handler may itself show a message or
    // change the handlers without deadlock.
    handler(message);
}

TShowMessageHandler SetShowMessageHandler(TShowMessageHandler handler) {
    Handlers& h = TheHandlers();
    std::lock_guard<std::mutex> lock(h.mutex);
    // Only the installed handler is returned, never the fallback.
    TShowMessageHandler previous = std::move(h.installed);
    h.installed = std::move(handler);
    return previous;
}

void SetDefaultShowMessageHandler(TShowMessageHandler handler) {
    Handlers& h = TheHandlers();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.fallback = handler ? std::move(handler) : TShowMessageHandler(DefaultShowMessage);
}
