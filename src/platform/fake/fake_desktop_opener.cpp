/*
 * Keeps each requested address and path in call order, including those answered with a failure,
 * and replies with the result set beforehand. One mutex covers the records and the answers, so
 * calls and checks may come from different threads.
 */
#include "platform/fake/fake_desktop_opener.h"

namespace vellumine::platform {

bool FakeDesktopOpener::openUrl(const std::string &url)
{
    std::lock_guard lock(mutex_);
    openedUrls_.push_back(url);
    return openUrlResult_;
}

std::optional<std::string> FakeDesktopOpener::openUrlAnswered(const std::string &url)
{
    // openUrl takes the mutex itself, and it is not recursive, so it must not be held here.
    if (openUrl(url))
        return std::nullopt;
    return "no handler";
}

std::optional<std::string> FakeDesktopOpener::revealItem(const std::string &path)
{
    std::lock_guard lock(mutex_);
    revealedItems_.push_back(path);
    return revealFailure_;
}

std::vector<std::string> FakeDesktopOpener::openedUrls() const
{
    std::lock_guard lock(mutex_);
    // The copy is made under the lock, so later calls do not change it.
    return openedUrls_;
}

std::vector<std::string> FakeDesktopOpener::revealedItems() const
{
    std::lock_guard lock(mutex_);
    return revealedItems_;
}

void FakeDesktopOpener::setOpenUrlResult(bool opened)
{
    std::lock_guard lock(mutex_);
    openUrlResult_ = opened;
}

void FakeDesktopOpener::setRevealFailure(std::optional<std::string> reason)
{
    std::lock_guard lock(mutex_);
    revealFailure_ = std::move(reason);
}

} // namespace vellumine::platform
