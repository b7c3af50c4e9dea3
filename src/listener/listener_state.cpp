#include "listener/listener_state.h"

#include "host/log.h"
#include "listener/copies_in_hand.h"
#include "listener/watch_loop.h"

#include <algorithm>
#include <thread>

namespace vellumine::listener {

namespace {
constexpr std::string_view kTarget = "vellumine_lib::listener";
}

ListenerState &listenerState()
{
    static ListenerState state;
    return state;
}

bool ListenerState::isListening()
{
    std::lock_guard lock(mutex_);
    return running_;
}

void ListenerState::start(const ListenerEnvironment &environment)
{
    std::lock_guard lock(mutex_);
    if (running_) {
        host::logInfo(kTarget, "已经在监听了");
        return;
    }
    try {
        auto clipboard = environment.makeClipboard();
        auto updates = environment.makeUpdateSource();
        if (!clipboard || !updates)
            throw std::runtime_error("no clipboard access");

        const std::uint64_t number = nextWatch_++;
        ListenerWatch watch;
        watch.handler = std::make_unique<ClipboardChangeHandler>(environment.handler, std::move(clipboard));
        watch.updates = std::move(updates);
        watch.idleWait = environment.idleWait;
        // The thread never takes our lock: it only asks the GUI thread to look.
        watch.onFailure = [this, number, environment] {
            environment.postToGui([this, number, environment] { watchFailed(number, environment); });
        };
        auto stopHandle = watch.stopRequested;
        auto ended = std::make_shared<std::atomic_bool>(false);
        joinEnded();
        watchers_.reserve(watchers_.size() + 1); // a joinable thread must never be dropped
        // The watch, with its handler, is gone by the time the thread says it has ended.
        std::thread thread([watch = std::move(watch), ended]() mutable {
            clipboardWatchThread(std::move(watch));
            ended->store(true);
        });
        watchers_.push_back({std::move(thread), stopHandle, std::move(ended)});

        if (shutdown_)
            shutdown_->store(true);
        shutdown_ = std::move(stopHandle);
        thread_ = number;
        running_ = true;
    } catch (const std::exception &error) {
        host::logError(kTarget, std::string("启动剪贴板监听失败: ") + error.what());
        return;
    }
    environment.broadcast("update-listening", true);
    host::logInfo(kTarget, "已开始监听剪贴板");
}

void ListenerState::stop(const ListenerEnvironment &environment)
{
    std::lock_guard lock(mutex_);
    if (!running_) {
        host::logInfo(kTarget, "当前没有监听，不需要停止监听");
        return;
    }
    shutdown_->store(true);
    shutdown_.reset();
    thread_ = 0;
    running_ = false;
    environment.broadcast("update-listening", false);
    host::logInfo(kTarget, "已停止监听剪贴板");
}

ListenerState::~ListenerState()
{
    // Only an end that did not wait for them finds them still running (the X server gone).
    if (!shutdown(std::chrono::seconds(1))) {
        logCopiesGivenUp();
        for (WatcherThread &watcher : watchers_)
            watcher.thread.detach();
    }
}

bool ListenerState::shutdown(std::chrono::milliseconds bound)
{
    std::lock_guard lock(mutex_);
    shutdown_.reset();
    thread_ = 0;
    running_ = false;
    for (WatcherThread &watcher : watchers_)
        watcher.stopRequested->store(true);
    // The threads never take the lock, so holding it keeps a late start out without blocking them.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    const auto allEnded = [this] {
        return std::all_of(watchers_.begin(), watchers_.end(), [](const WatcherThread &watcher) { return watcher.ended->load(); });
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    joinEnded();
    return watchers_.empty();
}

void ListenerState::joinEnded()
{
    std::erase_if(watchers_, [](WatcherThread &watcher) {
        if (!watcher.ended->load())
            return false;
        watcher.thread.join();
        return true;
    });
}

void ListenerState::watchFailed(std::uint64_t watch, const ListenerEnvironment &environment)
{
    std::lock_guard lock(mutex_);
    // A failure of an older watch that was already replaced or stopped changes nothing.
    if (!running_ || thread_ != watch)
        return;
    shutdown_.reset();
    thread_ = 0;
    running_ = false;
    environment.broadcast("update-listening", false);
}

} // namespace vellumine::listener
