#pragma once

#include "platform/desktop_opener.h"

#include <mutex>
#include <string>
#include <vector>

namespace vellumine::platform {

// Records what it was asked to open and answers as told; for tests and as the start of a new platform.
class FakeDesktopOpener : public DesktopOpener {
public:
    bool openUrl(const std::string &url) override;
    // Answers as openUrl does, "no handler" for false.
    std::optional<std::string> openUrlAnswered(const std::string &url) override;
    std::optional<std::string> revealItem(const std::string &path) override;

    std::vector<std::string> openedUrls() const;
    std::vector<std::string> revealedItems() const;

    // What the next calls answer.
    void setOpenUrlResult(bool opened);
    void setRevealFailure(std::optional<std::string> reason);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> openedUrls_;
    std::vector<std::string> revealedItems_;
    bool openUrlResult_ = true;
    std::optional<std::string> revealFailure_;
};

} // namespace vellumine::platform
