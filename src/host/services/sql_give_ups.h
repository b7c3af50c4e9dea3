#pragma once

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace vellumine::host {

// The answer of a statement that its page gave up.
inline constexpr const char *kStatementGivenUp = "the statement was given up";

struct SqlGivenUp : std::runtime_error {
    SqlGivenUp() : std::runtime_error(kStatementGivenUp) {}
};

// What a statement that may be given up looks at while it runs: given up by its page, or its page
// has gone (PAGE_LEFT, set by the bridge).
class GiveUpSignal {
public:
    explicit GiveUpSignal(std::shared_ptr<const std::atomic_bool> pageLeft) : pageLeft_(std::move(pageLeft)) {}

    void giveUp() { givenUp_.store(true, std::memory_order_relaxed); }
    bool givenUp() const
    {
        return givenUp_.load(std::memory_order_relaxed) || (pageLeft_ && pageLeft_->load(std::memory_order_relaxed));
    }

private:
    std::atomic_bool givenUp_ = false;
    const std::shared_ptr<const std::atomic_bool> pageLeft_;
};

// The statements that windows tagged with a key of their own, so that a page can give up what it no
// longer waits for (a search that a newer key replaced): those running stop, and those still to
// come answer as given up at once. Keys are the window's own: another window's never meet them.
class StatementGiveUps {
public:
    // While it lives, a statement of WINDOW tagged KEY runs and may be given up.
    class Running {
    public:
        Running(StatementGiveUps &giveUps, std::pair<std::string, std::string> tag, std::shared_ptr<GiveUpSignal> signal);
        ~Running();
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

        const GiveUpSignal &signal() const { return *signal_; }

    private:
        StatementGiveUps &giveUps_;
        const std::pair<std::string, std::string> tag_;
        const std::shared_ptr<GiveUpSignal> signal_;
    };

    // Throws SqlGivenUp when WINDOW gave KEY up already.
    std::unique_ptr<Running> start(const std::string &window, const std::string &key,
                                   std::shared_ptr<const std::atomic_bool> pageLeft);
    void giveUp(const std::string &window, const std::string &key);
    // Whether a statement WINDOW tagged KEY is running now.
    bool running(const std::string &window, const std::string &key) const;

private:
    using Tag = std::pair<std::string, std::string>;
    void finish(const Tag &tag, const GiveUpSignal *signal);

    mutable std::mutex mutex_;
    std::multimap<Tag, std::shared_ptr<GiveUpSignal>> running_;
    // The keys given up lately, the oldest first: enough for the statements a page still has on
    // their way when it gives them up, and bounded whatever the pages send.
    std::deque<Tag> givenUp_;
};

} // namespace vellumine::host
