#pragma once

#include "platform/system_control.h"

namespace vellumine::platform {

// Administrator = effective uid 0; the restart goes to logind over the system bus; the file manager
// is reached over org.freedesktop.FileManager1, else xdg-open runs on the folder.
class LinuxSystemControl : public SystemControl {
public:
    bool runsAsAdministrator() override;
    std::optional<std::string> restartComputer() override;
    FolderOpening showInFileManager(const std::string &path) override;
};

} // namespace vellumine::platform
