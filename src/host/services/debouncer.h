#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace vellumine::host {

// Runs an action once its key has been quiet for a while: scheduling a key again replaces its
// action and restarts its delay. Actions run on the debouncer's own thread, one at a time.
// Destruction drops what is still pending; owners flush themselves.
class Debouncer {
public:
    Debouncer();
    ~Debouncer();
    Debouncer(const Debouncer &) = delete;
    Debouncer &operator=(const Debouncer &) = delete;

    void schedule(const void *key, std::chrono::milliseconds delay, std::function<void()> action);

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::function<void()> action;
    };

    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<const void *, Pending> pending_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace vellumine::host
