#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vellumine::platform {

// Start at login as an XDG autostart entry: a desktop file whose Exec line runs the executable
// with the launch arguments. Enabled means the entry exists.
class Autostart {
public:
    Autostart(std::string executable, std::vector<std::string> launchArguments, std::filesystem::path entryFile);

    // The running executable, at $XDG_CONFIG_HOME/autostart/com.marn.Vellumine.desktop (default ~/.config).
    static Autostart forThisProgram(std::vector<std::string> launchArguments);

    bool isEnabled() const;
    // Writes the entry (replacing an older one, so a moved program is found again). Throws std::runtime_error.
    void enable() const;
    // Removes the entry; nothing to do when there is none. Throws std::runtime_error.
    void disable() const;

    std::string entryText() const;
    const std::filesystem::path &entryFile() const { return entryFile_; }

private:
    std::string executable_;
    std::vector<std::string> launchArguments_;
    std::filesystem::path entryFile_;
};

// The value of an Exec key that runs ARGUMENTS as they stand: arguments quoted where the
// desktop-entry rules reserve a character, "%" doubled, and the key's own escapes applied.
std::string desktopExecValue(const std::vector<std::string> &arguments);

} // namespace vellumine::platform
