/*
 * Tracks tagged statements from start until their Running object is destroyed, and remembers the
 * tags given up lately. Giving up a tag signals the statements registered under it and makes later
 * starts with that tag throw. One mutex guards both collections.
 */
#include "host/services/sql_give_ups.h"

#include <algorithm>

namespace vellumine::host {

namespace {
constexpr std::size_t kGiveUpsKept = 256;
}

StatementGiveUps::Running::Running(StatementGiveUps &giveUps, std::pair<std::string, std::string> tag,
                                   std::shared_ptr<GiveUpSignal> signal)
    : giveUps_(giveUps), tag_(std::move(tag)), signal_(std::move(signal))
{
}

StatementGiveUps::Running::~Running()
{
    giveUps_.finish(tag_, signal_.get());
}

std::unique_ptr<StatementGiveUps::Running> StatementGiveUps::start(const std::string &window, const std::string &key,
                                                                   std::shared_ptr<const std::atomic_bool> pageLeft)
{
    Tag tag{window, key};
    auto signal = std::make_shared<GiveUpSignal>(std::move(pageLeft));
    {
        // Check and registration share one lock, so a giveUp from another thread comes either
        // before both, and start throws, or after both, and it finds the signal.
        const std::lock_guard lock(mutex_);
        if (std::find(givenUp_.begin(), givenUp_.end(), tag) != givenUp_.end())
            throw SqlGivenUp();
        running_.emplace(tag, signal);
    }
    return std::make_unique<Running>(*this, std::move(tag), std::move(signal));
}

void StatementGiveUps::finish(const Tag &tag, const GiveUpSignal *signal)
{
    const std::lock_guard lock(mutex_);
    const auto [from, to] = running_.equal_range(tag);
    // Several statements may run under one tag, so the signal's address picks out the entry that
    // ends.
    for (auto it = from; it != to; ++it)
        if (it->second.get() == signal) {
            running_.erase(it);
            return;
        }
}

void StatementGiveUps::giveUp(const std::string &window, const std::string &key)
{
    Tag tag{window, key};
    const std::lock_guard lock(mutex_);
    const auto [from, to] = running_.equal_range(tag);
    for (auto it = from; it != to; ++it)
        it->second->giveUp();
    // A tag given up again keeps its old place in the queue.
    if (std::find(givenUp_.begin(), givenUp_.end(), tag) != givenUp_.end())
        return;
    givenUp_.push_back(std::move(tag));
    // With 256 tags kept, the 257th pushes out the oldest, which may then start again.
    if (givenUp_.size() > kGiveUpsKept)
        givenUp_.pop_front();
}

bool StatementGiveUps::running(const std::string &window, const std::string &key) const
{
    const std::lock_guard lock(mutex_);
    return running_.count({window, key}) > 0;
}

} // namespace vellumine::host
