#pragma once

#include "host/app_handle.h"
#include "host/application_context.h"
#include "host/command_table.h"
#include "host/dispatcher.h"
#include "host/event_bus.h"
#include "host/web_host.h"

#include <memory>

namespace vellumine::lib::logging {
class Logger;
}

namespace vellumine::lib {

// The assembled application: the command table with every service and command, the dispatcher,
// the event bus and the windows. Built after the application object exists.
class SingleInstance;

class Application {
public:
    Application(const host::ApplicationContext &context, SingleInstance &singleInstance);
    ~Application();

    host::AppHandle &handle() { return *handle_; }
    host::WebHost &windows() { return *webHost_; }
    host::CommandTable &commands() { return commands_; }
    SingleInstance &singleInstance() { return singleInstance_; }

private:
    const host::ApplicationContext &context_;
    SingleInstance &singleInstance_;
    std::unique_ptr<logging::Logger> logger_;
    host::EventBus events_;
    host::CommandTable commands_;
    std::unique_ptr<host::AppHandle> handle_;
    std::unique_ptr<host::Dispatcher> dispatcher_;
    std::unique_ptr<host::WebHost> webHost_;
};

} // namespace vellumine::lib
