#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::listener {

// The copies the watchers are reading or saving and have not handed on yet, each told by its type
// and size, never its content. An end that leaves a watcher behind (a picture being saved into a
// folder that stopped answering) names what it gives up.
class CopiesInHand {
public:
    // One copy in hand until it goes. Left by an exception, it is given up with its description.
    class Hold {
    public:
        Hold(CopiesInHand &copies, std::uint64_t id) : copies_(&copies), id_(id), exceptions_(std::uncaught_exceptions()) {}
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold()
        {
            if (std::uncaught_exceptions() > exceptions_)
                giveUp("处理剪贴板变化失败，放弃剪贴板变化: ");
            copies_->release(id_);
        }
        // What is known of the copy now: "type image, 640 x 480", and so on.
        void describe(std::string description) { copies_->describe(id_, std::move(description)); }
        // The copy is given up: WHY and its description are logged as a warning, unless an end has
        // told it already.
        void giveUp(std::string_view why) { copies_->giveUp(id_, why); }

    private:
        CopiesInHand *copies_;
        std::uint64_t id_;
        int exceptions_;
    };

    Hold hold(std::string description);
    // Those in hand now, the oldest first.
    std::vector<std::string> descriptions();
    // Logs each of those in hand as given up, once: a hold given up later logs nothing more.
    void logGivenUp();

private:
    void describe(std::uint64_t id, std::string description);
    void giveUp(std::uint64_t id, std::string_view why);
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
