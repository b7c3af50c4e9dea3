#include "listener/copies_in_hand.h"

#include "host/log.h"

namespace vellumine::listener {

CopiesInHand::Hold CopiesInHand::hold(std::string description)
{
    const std::lock_guard lock(mutex_);
    const std::uint64_t id = nextId_++;
    held_.emplace(id, std::move(description));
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
    for (const std::string &copy : copiesInHand().descriptions())
        host::logWarn("vellumine_lib::listener", "程序退出，放弃未完成的剪贴板变化: " + copy);
}

} // namespace vellumine::listener
