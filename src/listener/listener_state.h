#pragma once

#include "listener/handler.h"
#include "platform/clipboard_backend.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::listener {

// What starting a watch needs from the rest of the program.
struct ListenerEnvironment {
    HandlerContext handler;
    std::function<std::unique_ptr<platform::ClipboardBackend>()> makeClipboard;
    std::function<std::unique_ptr<platform::ClipboardUpdateSource>()> makeUpdateSource;
    // Every window hears it.
    std::function<void(const std::string &event, const nlohmann::json &payload)> broadcast;
    // Runs the function on the GUI thread later.
    std::function<void(std::function<void()>)> postToGui;
    std::chrono::milliseconds idleWait{200};
};

// Whether the clipboard is watched, and the handles of the watcher that was started last.
// Start and stop hold the lock for their whole run; the watcher thread never takes it.
class ListenerState {
public:
    bool isListening();
    void start(const ListenerEnvironment &environment);
    void stop(const ListenerEnvironment &environment);

private:
    // A watcher that could not watch (told from its thread, run on the GUI thread).
    void watchFailed(std::uint64_t watch, const ListenerEnvironment &environment);

    std::mutex mutex_;
    std::shared_ptr<std::atomic_bool> shutdown_;
    std::uint64_t thread_ = 0; // the running watch's number; threads are detached, never joined
    bool running_ = false;
    std::uint64_t nextWatch_ = 1;
};

// The process-wide state, made on first use.
ListenerState &listenerState();

} // namespace vellumine::listener
