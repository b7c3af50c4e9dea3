#include "host/services/debouncer.h"

namespace vellumine::host {

Debouncer::Debouncer() : thread_([this] { run(); }) {}

Debouncer::~Debouncer()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Debouncer::schedule(const void *key, std::chrono::milliseconds delay, std::function<void()> action)
{
    {
        const std::lock_guard lock(mutex_);
        pending_[key] = Pending{std::chrono::steady_clock::now() + delay, std::move(action)};
    }
    wake_.notify_all();
}

void Debouncer::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (pending_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto next = pending_.begin();
        for (auto it = pending_.begin(); it != pending_.end(); ++it)
            if (it->second.due < next->second.due)
                next = it;
        if (std::chrono::steady_clock::now() < next->second.due) {
            wake_.wait_until(lock, next->second.due);
            continue;
        }
        auto action = std::move(next->second.action);
        pending_.erase(next);
        // The action may schedule again (a store changed while saving), so the lock is let go.
        lock.unlock();
        try {
            action();
        } catch (...) {
            // An action reports its own failures; one that escapes must not end the thread.
        }
        lock.lock();
    }
}

} // namespace vellumine::host
