#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vellumine::listener {

// Clipboard changes on their way to the list page. The watcher starts before the list page
// listens; what it reads until then is held, in order, and sent once the page says it listens.
// From then on every change is sent as it comes. Each change is sent once.
class ChangeDelivery {
public:
    using Send = std::function<void(nlohmann::json payload)>;
    // Held before the page listens, at most; the oldest go first (the newest is always kept).
    static constexpr std::size_t kMaxHeldBytes = std::size_t(256) << 20;
    static constexpr std::size_t kMaxHeldChanges = 1000;

    explicit ChangeDelivery(std::size_t maxHeldBytes = kMaxHeldBytes, std::size_t maxHeldChanges = kMaxHeldChanges)
        : maxHeldBytes_(maxHeldBytes), maxHeldChanges_(maxHeldChanges)
    {
    }
    ChangeDelivery(const ChangeDelivery &) = delete;
    ChangeDelivery &operator=(const ChangeDelivery &) = delete;

    // From the watcher thread: sends PAYLOAD, or holds it while the page does not listen yet.
    void deliver(nlohmann::json payload, const Send &send);
    // The list page listens: sends what was held, in order, and answers how many there were.
    std::size_t open(const Send &send);

private:
    const std::size_t maxHeldBytes_;
    const std::size_t maxHeldChanges_;
    std::mutex mutex_; // held while sending, so held and new changes go out in the order read
    bool open_ = false;
    std::deque<nlohmann::json> held_;
    std::size_t heldBytes_ = 0;
};

// The program's one delivery, kept across watcher restarts.
ChangeDelivery &changeDelivery();

} // namespace vellumine::listener
