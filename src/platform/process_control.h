#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vellumine::platform {

// The running process as the process commands see it: its program, its arguments, its end.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;

    // The executable file of this process and the arguments it was started with (without the program).
    virtual std::string executable() const = 0;
    virtual std::vector<std::string> arguments() const = 0;

    // Starts PROGRAM with ARGUMENTS as a process of its own; false when it could not be started.
    virtual bool startDetached(const std::string &program, const std::vector<std::string> &arguments) = 0;

    // Asks the event loop to end the application with CODE once the current handler has returned;
    // without an event loop the process ends at once.
    virtual void requestExit(int code) = 0;
};

// The implementation of this platform (Qt's application object and QProcess), for a process
// started with ARGUMENTS (without the program).
std::unique_ptr<ProcessControl> createProcessControl(std::vector<std::string> arguments);

} // namespace vellumine::platform
