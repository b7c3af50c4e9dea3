#pragma once

#include <string>

namespace vellumine::host {

// The program's folders, absolute, joined with "/" and without a trailing "/".
struct AppFolders {
    std::string data;      // roaming data: clipboard.db, the store files, customTheme.json
    std::string localData; // local data: logs/, and the first-start images/ and plugins/
    std::string config;    // configuration
    std::string resource;  // beside the executable: resources/locales
    std::string log;       // localData + "/logs"
    std::string home;      // the user's home folder

    // From the XDG variables (defaults ~/.local/share, ~/.local/state, ~/.config) and the identifier.
    static AppFolders fromEnvironment(const std::string &identifier, const std::string &executableDir);
};

} // namespace vellumine::host
