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
#include <thread>
#include <vector>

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
    ListenerState() = default;
    ListenerState(const ListenerState &) = delete;
    ListenerState &operator=(const ListenerState &) = delete;
    ~ListenerState();

    bool isListening();
    void start(const ListenerEnvironment &environment);
    // Asks the watcher to end and does not wait for it.
    void stop(const ListenerEnvironment &environment);
    // At exit, before anything a handler uses is freed: stops the watch and waits up to BOUND until
    // every watcher thread, those stopped earlier included, has ended. False when some still run
    // (held by a hung disk or a silent owner): they are never joined, and the process must end
    // without freeing what they use. Broadcasts nothing.
    bool shutdown(std::chrono::milliseconds bound);

private:
    struct WatcherThread {
        std::thread thread;
        std::shared_ptr<std::atomic_bool> stopRequested;
        std::shared_ptr<std::atomic_bool> ended;
    };
    // Joins the threads that have ended already; called with the lock held.
    void joinEnded();

    // A watcher that could not watch (told from its thread, run on the GUI thread).
    void watchFailed(std::uint64_t watch, const ListenerEnvironment &environment);

    std::mutex mutex_;
    std::shared_ptr<std::atomic_bool> shutdown_;
    std::uint64_t thread_ = 0; // the running watch's number
    bool running_ = false;
    std::uint64_t nextWatch_ = 1;
    // Every watcher thread not joined yet; a stopped one may still finish its last wait.
    std::vector<WatcherThread> watchers_;
};

// The process-wide state, made on first use.
ListenerState &listenerState();

} // namespace vellumine::listener
