#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace vellumine::listener {

// Clipboard changes on their way to the list page, kept until the page says each is stored. The
// watcher starts before the list page listens; what it reads until then is held, in order, and
// sent once the page says it listens. From then on every change is sent as it comes, each once,
// with a `change_id` the page answers when it has stored it. What is still unstored when the
// program ends is handed over to be kept for the next start.
class ChangeDelivery {
public:
    using Send = std::function<void(nlohmann::json payload)>;
    // Held before the page listens, at most; the oldest go first (the newest is always kept).
    static constexpr std::size_t kMaxHeldBytes = std::size_t(256) << 20;
    static constexpr std::size_t kMaxHeldChanges = 1000;
    // Sent and not yet stored, at most: past it the oldest are no longer kept for a later start.
    static constexpr std::size_t kMaxUnstoredChanges = 20000;

    explicit ChangeDelivery(std::size_t maxHeldBytes = kMaxHeldBytes, std::size_t maxHeldChanges = kMaxHeldChanges,
                            std::size_t maxUnstoredChanges = kMaxUnstoredChanges)
        : maxHeldBytes_(maxHeldBytes), maxHeldChanges_(maxHeldChanges), maxUnstoredChanges_(maxUnstoredChanges)
    {
    }
    ChangeDelivery(const ChangeDelivery &) = delete;
    ChangeDelivery &operator=(const ChangeDelivery &) = delete;

    // Changes an earlier run could not store: they go first, ahead of anything read now.
    void restore(std::vector<nlohmann::json> payloads);
    // From the watcher thread: sends PAYLOAD, or holds it while the page does not listen yet.
    void deliver(nlohmann::json payload, const Send &send);
    // The list page listens: sends what was held, in order, and answers how many there were. A page
    // that listens again gets again, in order, what it has not said it stored. BEFORESEND may change
    // each held payload this run read first (not those restored).
    std::size_t open(const Send &send, const std::function<void(nlohmann::json &payload)> &beforeSend = {});
    // The page is done with change ID (stored, or refused for good). Answers true when this was
    // the last unstored one of those restored.
    bool stored(std::uint64_t id);
    // Told on the thread of `stored` each time nothing is left unstored; empty to stop telling.
    void whenAllStored(std::function<void()> onAllStored);

    bool isOpen();
    std::size_t unstoredCount();
    // Ends the delivery: nothing is sent or held from now on. Answers what is still unstored, in
    // the order read, without the ids; a second call answers nothing.
    std::vector<nlohmann::json> close();

private:
    struct Unstored {
        nlohmann::json payload;
        bool sent = false;
        bool restored = false;
    };
    void keepWithinBounds();

    const std::size_t maxHeldBytes_;
    const std::size_t maxHeldChanges_;
    const std::size_t maxUnstoredChanges_;
    std::mutex mutex_; // held while sending, so held and new changes go out in the order read
    bool open_ = false;
    bool closed_ = false;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, Unstored> unstored_; // by id, which is the order read
    std::size_t heldCount_ = 0;
    std::size_t unstoredBytes_ = 0;
    std::size_t restoredLeft_ = 0;
    std::function<void()> onAllStored_;
};

// The program's one delivery, kept across watcher restarts.
ChangeDelivery &changeDelivery();

} // namespace vellumine::listener
