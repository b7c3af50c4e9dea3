/*
 * Keeps one description for each copy in hand, in a map under one mutex. hold() enters it, and the
 * Hold it returns rewords, gives up or releases it by id. logGivenUp may empty the map while Holds
 * still live, so the calls by id accept one that is gone.
 */
#include "listener/copies_in_hand.h"

#include "host/log.h"

namespace vellumine::listener {

namespace {
constexpr std::string_view kTarget = "vellumine_lib::listener";
}

CopiesInHand::Hold CopiesInHand::hold(std::string description)
{
    const std::lock_guard lock(mutex_);
    // Ids only count up, so the map's order is oldest first and a stale Hold cannot reach a newer
    // copy.
    const std::uint64_t id = nextId_++;
    held_.emplace(id, std::move(description));
    // Hold can be neither copied nor moved: it has to be built in the return itself.
    return Hold(*this, id);
}

std::vector<std::string> CopiesInHand::descriptions()
{
    const std::lock_guard lock(mutex_);
    std::vector<std::string> all;
    for (const auto &[id, description] : held_)
        all.push_back(description);
    return all;
}

void CopiesInHand::describe(std::uint64_t id, std::string description)
{
    const std::lock_guard lock(mutex_);
    if (const auto found = held_.find(id); found != held_.end())
        found->second = std::move(description);
}

void CopiesInHand::giveUp(std::uint64_t id, std::string_view why)
{
    // Logged with the lock held: an end's logGivenUp tells each copy once, before or after this.
    const std::lock_guard lock(mutex_);
    if (const auto found = held_.find(id); found != held_.end()) {
        host::logWarn(kTarget, std::string(why) + found->second);
        held_.erase(found);
    }
}

void CopiesInHand::logGivenUp()
{
    const std::lock_guard lock(mutex_);
    for (const auto &[id, description] : held_)
        host::logWarn(kTarget, "程序退出，放弃未完成的剪贴板变化: " + description);
    held_.clear();
}

void CopiesInHand::release(std::uint64_t id)
{
    const std::lock_guard lock(mutex_);
    held_.erase(id);
}

CopiesInHand &copiesInHand()
{
    static auto *copies = new CopiesInHand;
    return *copies;
}

void logCopiesGivenUp()
{
    copiesInHand().logGivenUp();
}

} // namespace vellumine::listener
