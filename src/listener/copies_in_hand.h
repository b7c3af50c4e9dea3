#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vellumine::listener {

// The copies the watchers are reading or saving and have not handed on yet, each told by its type
// and size, never its content. An end that leaves a watcher behind (a picture being saved into a
// folder that stopped answering) names what it gives up.
class CopiesInHand {
public:
    // One copy in hand until it goes.
    class Hold {
    public:
        Hold(CopiesInHand &copies, std::uint64_t id) : copies_(&copies), id_(id) {}
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { copies_->release(id_); }
        // What is known of the copy now: "type image, 640 x 480", and so on.
        void describe(std::string description) { copies_->describe(id_, std::move(description)); }
        // The copy is given up, with LINE logged as a warning: unless an end told it already.
        void giveUp(const std::string &line) { copies_->giveUp(id_, line); }

    private:
        CopiesInHand *copies_;
        std::uint64_t id_;
    };

    Hold hold(std::string description);
    // Those in hand now, the oldest first.
    std::vector<std::string> descriptions();
    // Logs each of those in hand as given up, once: a hold given up later logs nothing more.
    void logGivenUp();

private:
    void describe(std::uint64_t id, std::string description);
    void giveUp(std::uint64_t id, const std::string &line);
    void release(std::uint64_t id);

    std::mutex mutex_;
    std::uint64_t nextId_ = 1;
    std::map<std::uint64_t, std::string> held_;
};

// The program's one record, made on first use and never freed: a watcher left behind at the end
// may still hold a copy as the process exits.
CopiesInHand &copiesInHand();

// At an end that does not wait for the watchers any longer: one warning for each copy they hold.
void logCopiesGivenUp();

} // namespace vellumine::listener
