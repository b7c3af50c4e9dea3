#pragma once

#include <memory>
#include <optional>
#include <string>

namespace vellumine::platform {

// What asking the file manager to show an item came to.
struct FolderOpening {
    enum class Outcome {
        Shown,           // the file manager took the item
        ExitedWithError, // the program that opens folders ran and failed
        NotStarted,      // no program could be run; `reason` holds the system's text
    };
    Outcome outcome = Outcome::Shown;
    std::string reason;
};

// The system facts and actions that the settings window asks for: administrator rights, a restart of
// the computer, and the file manager opened at an item.
class SystemControl {
public:
    virtual ~SystemControl() = default;

    // Whether the program runs with administrator rights.
    virtual bool runsAsAdministrator() = 0;

    // Asks the system to restart the computer now. Nothing when the request was accepted, else the reason.
    virtual std::optional<std::string> restartComputer() = 0;

    // Opens the file manager at the folder that holds PATH, with PATH selected where it can; waits for
    // the program it runs. PATH is not checked first.
    virtual FolderOpening showInFileManager(const std::string &path) = 0;
};

// The implementation of this platform.
std::unique_ptr<SystemControl> createSystemControl();

} // namespace vellumine::platform
