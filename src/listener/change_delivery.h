#pragma once

#include "listener/unstored_journal.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vellumine::listener {

class ChangeJournal;

// Clipboard changes on their way to the list page, kept until the page says each is stored. The
// watcher starts before the list page listens; what it reads until then is held, in order, and
// sent once the page says it listens. From then on every change is sent as it comes, each once,
// with a `change_id` the page answers when it has stored it. A change that may have been stored
// already (sent again to a page that listens again, or kept by an earlier run) goes out with
// `delivered_before`, so that the page does not take it for a new copy of what it repeats. A list
// page that goes (reloaded, its render process ended) leaves what it did not store, and what is
// read until the next one listens, to that one. Every change kept is handed to the
// journal as it is read, which has it on disk a moment later, so the next start has whatever was
// unstored however the program ended.
class ChangeDelivery {
public:
    using Send = std::function<void(nlohmann::json payload)>;
    // Held unstored, at most; the oldest go first (the newest is always kept). A change that alone
    // is past it is not counted against the others, which it would all push out without ever
    // fitting: it is kept while it is the newest of its kind, and the journal does not keep it.
    static constexpr std::size_t kMaxHeldBytes = std::size_t(256) << 20;
    // Of those this run read before the page listens.
    static constexpr std::size_t kMaxHeldChanges = 1000;
    // Sent and not yet stored, restored ones included: past it the oldest are no longer kept.
    static constexpr std::size_t kMaxUnstoredChanges = kMaxKeptChanges;

    explicit ChangeDelivery(std::size_t maxHeldBytes = kMaxHeldBytes, std::size_t maxHeldChanges = kMaxHeldChanges,
                            std::size_t maxUnstoredChanges = kMaxUnstoredChanges)
        : maxHeldBytes_(maxHeldBytes), maxHeldChanges_(maxHeldChanges), maxUnstoredChanges_(maxUnstoredChanges)
    {
    }
    ChangeDelivery(const ChangeDelivery &) = delete;
    ChangeDelivery &operator=(const ChangeDelivery &) = delete;

    // Every change kept from now on is written to JOURNAL as it comes, and let go there.
    void keepIn(std::shared_ptr<ChangeJournal> journal);
    // What earlier runs kept is being read: nothing goes out until restore brings it.
    void beginRestore();
    // Changes an earlier run could not store, already in the journal under the ids 1, 2, ... (of
    // more than kMaxKeptChanges, the newest: see firstTakenOver): they go first, ahead of anything
    // read in this run.
    void restore(std::vector<nlohmann::json> payloads);
    // From the watcher thread: sends PAYLOAD, or holds it while no list page listens. ABOUT is what
    // a log line says of it, should a bound give it up (empty: what the payload tells). False once
    // closed: it is neither sent nor kept, and the caller names what it gives up.
    bool deliver(nlohmann::json payload, const Send &send, std::string about = {});
    // The list page listens: sends, in order, every change it has not said it stored (what was held,
    // and what an earlier page was sent), and answers how many there were.
    std::size_t open(const Send &send);
    // The list page is gone (reloaded, or its render process ended): nothing goes out until a page
    // listens again, which gets every change then unstored once.
    void pageLeft();
    // The page is done with change ID (stored, or refused for good). False when it was not kept.
    bool stored(std::uint64_t id);
    // Told on the thread of `stored` each time nothing is left unstored; empty to stop telling.
    void whenAllStored(std::function<void()> onAllStored);

    bool isOpen();
    std::size_t unstoredCount();
    // Ends the delivery: nothing is sent or held from now on, and the journal is closed with what is
    // still unstored, kept for the next start. A second call does nothing.
    void close();
    // Once closed: waits up to BOUND for the journal to have written what it was handed. False when
    // it is still writing (a hung disk).
    bool finish(std::chrono::milliseconds bound);
    // At an end that does not wait for the journal any longer: one warning for each change it was
    // handed and has not written.
    void logUnwrittenGivenUp();

private:
    struct Unstored {
        std::shared_ptr<nlohmann::json> payload; // shared with the journal until it is written
        std::string about;
        std::size_t bytes = 0;
        bool sent = false;
        bool restored = false;
    };
    void keepWithinBounds();
    bool oversized(const Unstored &entry) const { return entry.bytes > maxHeldBytes_; }
    // Changes go in by add and out by remove alone, so that the counts of bytes stay right.
    Unstored &add(std::uint64_t id, Unstored entry);
    void remove(std::map<std::uint64_t, Unstored>::iterator entry);
    // Sends what was not sent yet (AGAIN: everything unstored); answers how many went.
    std::size_t sendUnsent(bool again);
    void drop(std::map<std::uint64_t, Unstored>::iterator entry);

    const std::size_t maxHeldBytes_;
    const std::size_t maxHeldChanges_;
    const std::size_t maxUnstoredChanges_;
    std::mutex mutex_; // held while sending, so held and new changes go out in the order read
    bool open_ = false;
    bool restoring_ = false;
    bool closed_ = false;
    Send send_;
    std::shared_ptr<ChangeJournal> journal_;
    // Those restored have the ids up to kMaxKeptChanges, those read in this run the ids after it.
    std::uint64_t nextId_ = kMaxKeptChanges + 1;
    std::map<std::uint64_t, Unstored> unstored_; // by id, which is the order read
    std::size_t heldCount_ = 0;                   // read in this run and not sent yet
    std::size_t unstoredBytes_ = 0;               // of those within the byte bound alone
    std::size_t oversizedCount_ = 0;              // those past it
    std::function<void()> onAllStored_;
};

// The program's one delivery, kept across watcher restarts.
ChangeDelivery &changeDelivery();

} // namespace vellumine::listener
