#pragma once

#include "host/command_table.h"
#include "platform/process_control.h"

#include <functional>

namespace vellumine::host::services {

// Ending and relaunching the program.
class ProcessService {
public:
    // BEFORE_RELAUNCH runs first in every relaunch: it releases the single-instance lock, so that
    // the new process does not hand over to this one and end.
    ProcessService(platform::ProcessControl &process, std::function<void()> beforeRelaunch);

    // Ends the application with CODE once the current handler has returned.
    void exit(int code);
    // Starts the executable again with this process's arguments, then ends this one with code 0.
    // A new process that cannot be started is logged; this one ends all the same.
    void restart();

private:
    platform::ProcessControl &process_;
    std::function<void()> beforeRelaunch_;
};

// "plugin:process|exit" {code} and "plugin:process|restart" {}, both on the GUI thread; answer null.
void registerProcessCommands(CommandTable &table, ProcessService &service);

} // namespace vellumine::host::services
