#pragma once

#include "listener/handler.h"
#include "platform/clipboard_backend.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace vellumine::listener {

// One watch: its stop channel, its change handler and where updates come from.
struct ListenerWatch {
    std::shared_ptr<std::atomic_bool> stopRequested = std::make_shared<std::atomic_bool>(false);
    std::unique_ptr<ClipboardChangeHandler> handler;
    std::unique_ptr<platform::ClipboardUpdateSource> updates;
    // Told on the watcher thread when the watch could not begin or its updates failed.
    std::function<void()> onFailure;
    std::chrono::milliseconds idleWait{200};
};

// The watcher thread's body: once watching, has the picture folder tidied; then, until a stop
// request, take one pending update per pass and handle
// it, else let the handler read an unanswered copy again if it is time, and wait the idle time.
// An update ends the wait at once: a copy is read while its owner still holds it, before a next
// copy replaces it. A stop request is noticed within the idle time.
void clipboardWatchThread(ListenerWatch watch);

} // namespace vellumine::listener
