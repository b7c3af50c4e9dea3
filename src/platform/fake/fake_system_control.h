#pragma once

#include "platform/system_control.h"

#include <mutex>
#include <string>
#include <vector>

namespace vellumine::platform {

// Answers as told and records what it was asked; for tests and as the start of a new platform.
class FakeSystemControl : public SystemControl {
public:
    bool runsAsAdministrator() override;
    std::optional<std::string> restartComputer() override;
    FolderOpening showInFileManager(const std::string &path) override;

    void setAdministrator(bool administrator);
    void setRestartFailure(std::optional<std::string> reason);
    void setFolderOpening(FolderOpening opening);

    int restartRequests() const;
    std::vector<std::string> shownItems() const;

private:
    mutable std::mutex mutex_;
    bool administrator_ = false;
    std::optional<std::string> restartFailure_;
    FolderOpening folderOpening_;
    int restartRequests_ = 0;
    std::vector<std::string> shownItems_;
};

} // namespace vellumine::platform
