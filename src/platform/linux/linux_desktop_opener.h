#pragma once

#include "platform/desktop_opener.h"

namespace vellumine::platform {

// URLs through QDesktopServices (xdg-open underneath), or through xdg-open itself where the answer
// counts: it ends with an error when no program takes the address (no browser). Files through the file manager's
// org.freedesktop.FileManager1.ShowItems on the session bus, else xdg-open on the folder.
class LinuxDesktopOpener : public DesktopOpener {
public:
    bool openUrl(const std::string &url) override;
    std::optional<std::string> openUrlAnswered(const std::string &url) override;
    std::optional<std::string> revealItem(const std::string &path) override;
};

} // namespace vellumine::platform
