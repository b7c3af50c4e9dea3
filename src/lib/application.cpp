#include "lib/application.h"

#include "config/app_identity.h"
#include "host/services/event_commands.h"
#include "host/services/window_commands.h"

#include <QCoreApplication>

namespace vellumine::lib {

Application::Application(const host::ApplicationContext &context) : context_(context)
{
    handle_ = std::make_unique<host::AppHandle>(
        context, host::AppFolders::fromEnvironment(std::string(config::kIdentifier),
                                                   QCoreApplication::applicationDirPath().toStdString()),
        events_, nullptr);

    host::registerEventCommands(commands_);
    host::registerWindowCommands(commands_);

    dispatcher_ = std::make_unique<host::Dispatcher>(*context.permissions, commands_, handle_.get());
    webHost_ = std::make_unique<host::WebHost>(*context.assets, *dispatcher_, events_);
    handle_->setWindows(webHost_.get());
}

Application::~Application() = default;

} // namespace vellumine::lib
