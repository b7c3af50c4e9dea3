/*
 * Setters script the answers and the overridden calls hand them back while noting each request, so
 * a test can ask afterwards what was wanted. Nothing real happens: a restart is one step of a
 * counter and a shown item one more path in a list. A single mutex is held in every method, so the
 * test and the code under test may run on different threads.
 */
#include "platform/fake/fake_system_control.h"

namespace vellumine::platform {

bool FakeSystemControl::runsAsAdministrator()
{
    std::lock_guard lock(mutex_);
    return administrator_;
}

std::optional<std::string> FakeSystemControl::restartComputer()
{
    std::lock_guard lock(mutex_);
    ++restartRequests_;
    return restartFailure_;
}

FolderOpening FakeSystemControl::showInFileManager(const std::string &path)
{
    std::lock_guard lock(mutex_);
    shownItems_.push_back(path);
    return folderOpening_;
}

void FakeSystemControl::setAdministrator(bool administrator)
{
    std::lock_guard lock(mutex_);
    administrator_ = administrator;
}

void FakeSystemControl::setRestartFailure(std::optional<std::string> reason)
{
    std::lock_guard lock(mutex_);
    restartFailure_ = std::move(reason);
}

void FakeSystemControl::setFolderOpening(FolderOpening opening)
{
    std::lock_guard lock(mutex_);
    folderOpening_ = std::move(opening);
}

int FakeSystemControl::restartRequests() const
{
    std::lock_guard lock(mutex_);
    return restartRequests_;
}

// Answers a copy taken under the lock, which later calls cannot change.
std::vector<std::string> FakeSystemControl::shownItems() const
{
    std::lock_guard lock(mutex_);
    return shownItems_;
}

} // namespace vellumine::platform
