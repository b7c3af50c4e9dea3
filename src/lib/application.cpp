#include "lib/application.h"

#include "config/app_identity.h"
#include "host/services/event_commands.h"
#include "host/services/window_commands.h"
#include "lib/dev_tool_command.h"
#include "lib/logging/log_commands.h"
#include "lib/logging/logger.h"
#include "lib/single_instance.h"

#include <QCoreApplication>

namespace vellumine::lib {

Application::Application(const host::ApplicationContext &context, SingleInstance &singleInstance)
    : context_(context), singleInstance_(singleInstance)
{
    handle_ = std::make_unique<host::AppHandle>(
        context, host::AppFolders::fromEnvironment(std::string(config::kIdentifier),
                                                   QCoreApplication::applicationDirPath().toStdString()),
        events_, nullptr);

    logger_ = std::make_unique<logging::Logger>(logging::LoggerOptions{handle_->folders().log});
    logger_->install();
    // The web views hear every record too, as the log's third target.
    logger_->addSink([this](const logging::LogRecord &record) {
        events_.emitEvent("log://log", {{"level", int(record.level)}, {"message", record.line}});
    });

    host::registerEventCommands(commands_);
    host::registerWindowCommands(commands_);
    logging::registerLogCommands(commands_);
    registerDevToolCommand(commands_);

    dispatcher_ = std::make_unique<host::Dispatcher>(*context.permissions, commands_, handle_.get());
    webHost_ = std::make_unique<host::WebHost>(*context.assets, *dispatcher_, events_);
    handle_->setWindows(webHost_.get());
}

Application::~Application()
{
    host::uninstallLogBackend(logger_.get());
}

} // namespace vellumine::lib
