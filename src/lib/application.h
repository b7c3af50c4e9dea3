#pragma once

#include "host/app_handle.h"
#include "host/application_context.h"
#include "host/command_table.h"
#include "host/command_threads.h"
#include "host/dispatcher.h"
#include "host/event_bus.h"
#include "host/web_host.h"
#include "i18n/loader_context.h"
#include "i18n/state.h"
#include "tray/tray.h"
#include "utils/plugin_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace vellumine::host::services {
class ProcessService;
}

namespace vellumine::host {
class SqlService;
class StoreService;
} // namespace vellumine::host

namespace vellumine::host {
class GlobalShortcutService;
class FileHandles;
class HttpService;
} // namespace vellumine::host

namespace vellumine::host::updater {
class UpdaterService;
} // namespace vellumine::host::updater

namespace vellumine::platform {
class Autostart;
class DesktopOpener;
class KeyGrabber;
class Notifier;
class ProcessControl;
class Registry;
class SystemControl;
} // namespace vellumine::platform

namespace vellumine::windows {
class PluginRunner;
} // namespace vellumine::windows

namespace vellumine::lib {

namespace logging {
class Logger;
}
class SingleInstance;
class StoreSettingsAccess;

// The assembled application: the services, the command table with every command, the dispatcher,
// the event bus and the windows. Built after the application object exists.
class Application {
public:
    // ARGUMENTS: what the program was started with (without the program), for a relaunch.
    Application(const host::ApplicationContext &context, SingleInstance &singleInstance, std::vector<std::string> arguments);
    ~Application();

    host::AppHandle &handle() { return *handle_; }
    host::WebHost &windows() { return *webHost_; }
    host::CommandTable &commands() { return commands_; }
    SingleInstance &singleInstance() { return singleInstance_; }
    i18n::I18nState &languages() { return languages_; }
    tray::Tray &tray() { return *tray_; }
    host::GlobalShortcutService &globalShortcuts() { return *globalShortcuts_; }
    i18n::LoaderContext languageLoader();
    // Setup's first step: the start-up entry, launched with these arguments.
    void registerAutostart(std::vector<std::string> launchArguments);
    // The program is ending (exit, relaunch, a signal): copies read are stored or kept for the next
    // start, and nothing waits on a page title. Runs the event loop for a moment; once only.
    void finishCopies();

    // The end's first step, once the event loop has returned: stops what starts new work and lets
    // the running commands end. False when some are still stuck on a hung disk or a silent server
    // after the end's bound; then the process must end with endNow, which does not join them.
    bool letCommandsEnd();
    // Saves what the stores hold unsaved, lets later starts in, and ends the process with CODE at
    // once, leaving the stuck commands behind (what they committed is on disk already); a copy a
    // stuck watcher still holds is logged as given up.
    [[noreturn]] void endNow(int code);

private:
    void registerServices();
    // Tells the user on the desktop that the window WINDOW_TITLE kept ending and is left alone.
    void showPageGivenUpNotice(const std::string &windowTitle);
    // The `pluginPath` setting, read at every call.
    utils::PluginPathReader pluginPathReader();

    const host::ApplicationContext &context_;
    SingleInstance &singleInstance_;
    std::vector<std::string> arguments_;
    host::EventBus events_;
    host::CommandTable commands_;
    host::CommandThreads threads_;
    std::unique_ptr<host::AppHandle> handle_;
    std::unique_ptr<logging::Logger> logger_;
    i18n::I18nState languages_;
    std::unique_ptr<tray::Tray> tray_;
    std::unique_ptr<host::StoreService> stores_;
    std::unique_ptr<StoreSettingsAccess> settings_;
    std::unique_ptr<host::SqlService> sql_;
    std::unique_ptr<platform::DesktopOpener> opener_;
    std::unique_ptr<platform::ProcessControl> processControl_;
    std::unique_ptr<host::services::ProcessService> process_;
    // The shortcut service gives its grabs back before the grabber goes.
    std::unique_ptr<platform::KeyGrabber> keyGrabber_;
    std::unique_ptr<host::GlobalShortcutService> globalShortcuts_;
    std::unique_ptr<platform::Notifier> notifier_;
    std::unique_ptr<host::FileHandles> fileHandles_;
    std::unique_ptr<host::HttpService> http_;
    std::unique_ptr<host::updater::UpdaterService> updater_;
    std::unique_ptr<platform::Autostart> autostart_;
    std::unique_ptr<platform::SystemControl> system_;
    std::unique_ptr<platform::Registry> registry_;
    std::unique_ptr<windows::PluginRunner> pluginRunner_;
    std::unique_ptr<host::Dispatcher> dispatcher_;
    std::unique_ptr<host::WebHost> webHost_;
    bool copiesFinished_ = false;
};

} // namespace vellumine::lib
