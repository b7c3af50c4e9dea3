#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vellumine::platform {

// Hands addresses and files to the desktop: the default handler for a URL, the file manager for a file.
class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;

    // Opens URL with the desktop's default handler; false when no handler took it.
    virtual bool openUrl(const std::string &url) = 0;
    // Opens URL as openUrl does and waits a moment for the handler to answer: nothing once it took
    // the address (or is still at it after the moment), else why not. Waits: never on the GUI thread.
    virtual std::optional<std::string> openUrlAnswered(const std::string &url) = 0;

    // Shows the file manager with PATH selected, or at least opens the folder that holds it.
    // Nothing on success, else the reason.
    virtual std::optional<std::string> revealItem(const std::string &path) = 0;
};

// The implementation of this platform.
std::unique_ptr<DesktopOpener> createDesktopOpener();

} // namespace vellumine::platform
