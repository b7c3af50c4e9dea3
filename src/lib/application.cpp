#include "lib/application.h"

#include "commands/file/archive_commands.h"
#include "commands/file/path_existence.h"
#include "commands/regedit/regedit_commands.h"
#include "commands/system/system_commands.h"
#include "commands/plugin/catalogue_command.h"
#include "commands/plugin/plugin_package_commands.h"
#include "commands/web/page_title_fetch.h"
#include "commands/web/web_commands.h"
#include "config/app_identity.h"
#include "host/app_scheme_handler.h"
#include "host/asset_scope.h"
#include "host/log.h"
#include "host/services/app_service.h"
#include "host/services/autostart_commands.h"
#include "host/services/dialog_commands.h"
#include "host/services/global_shortcut_commands.h"
#include "host/services/global_shortcut_service.h"
#include "host/services/http_service.h"
#include "host/services/notification_commands.h"
#include "host/services/event_commands.h"
#include "host/services/file_handles.h"
#include "host/services/fs_service.h"
#include "host/services/opener_service.h"
#include "host/services/os_service.h"
#include "host/services/path_service.h"
#include "host/services/process_service.h"
#include "host/services/settings_reader.h"
#include "host/services/sql_commands.h"
#include "host/services/sql_service.h"
#include "host/services/store_commands.h"
#include "host/services/store_service.h"
#include "host/services/updater/updater_service.h"
#include "host/services/window_commands.h"
#include "i18n/commands.h"
#include "i18n/window_titles.h"
#include "lib/dev_tool_command.h"
#include "lib/settings_notice_command.h"
#include "lib/logging/log_commands.h"
#include "lib/logging/logger.h"
#include "lib/single_instance.h"
#include "lib/store_settings_access.h"
#include "listener/listener_commands.h"
#include "tray/tray_commands.h"
#include "utils/plugin_folder.h"
#include "platform/autostart.h"
#include "platform/desktop_opener.h"
#include "platform/key_grabber.h"
#include "platform/notifier.h"
#include "platform/process_control.h"
#include "platform/registry.h"
#include "platform/system_control.h"
#include "windows/builder.h"
#include "windows/page_given_up_notice.h"
#include "windows/plugin_commands.h"
#include "windows/plugin_runner.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vellumine::lib {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::lib";
// The program ends within 3 s of a quit, a restart or a signal: first the list page has a moment to
// store what it was sent (the rest is kept for the next start), then what the plugins and the tasks
// have not finished is abandoned, leaving the rest of that time to the teardown.
constexpr std::chrono::milliseconds kPageStoringBound{700};
constexpr std::chrono::milliseconds kCommandsMayEndWithin{1800};

} // namespace

Application::Application(const host::ApplicationContext &context, SingleInstance &singleInstance,
                         std::vector<std::string> arguments)
    : context_(context), singleInstance_(singleInstance), arguments_(std::move(arguments))
{
    // Every window's store, sql and file writes and the assembly of large calls share these; what
    // waits on a user's path or the outside world has threads of its own (CommandThreads).
    QThreadPool::globalInstance()->setMaxThreadCount(std::max(QThreadPool::globalInstance()->maxThreadCount(), 16));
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

    registerServices();
    dispatcher_ = std::make_unique<host::Dispatcher>(*context.permissions, commands_, handle_.get(), threads_.lanes());
    webHost_ = std::make_unique<host::WebHost>(*context.assets, *dispatcher_, events_, *opener_);
    webHost_->assetScheme().setScopeCheck(
        host::assetScopeCheck(context.configuration.application.security.assetProtocol, handle_->folders()));
    webHost_->assetScheme().setReadThreads(&threads_.paths());
    // Files a page left open are closed with its window.
    QObject::connect(webHost_.get(), &host::WebHost::windowDestroyed, webHost_.get(),
                     [this](const QString &label) { fileHandles_->closeAll(label); });
    // So are those of a document that went (reloaded, or ended with its render process): the next
    // one starts clean, and the list page that listens next gets what the last one did not store.
    QObject::connect(webHost_.get(), &host::WebHost::pageLeft, webHost_.get(), [this](const QString &label) {
        fileHandles_->closeAll(label);
        listener::pageLeft(label.toStdString());
    });
    QObject::connect(webHost_.get(), &host::WebHost::pageGivenUp, webHost_.get(),
                     [this](const QString &, const QString &title) { showPageGivenUpNotice(title.toStdString()); });
    // Plugin pages load their bundles and style sheets from the plugin's own folder, as app content.
    webHost_->appScheme().addFolderRoute("/plugin-files/", [read = pluginPathReader()](const std::string &id) {
        return utils::installedPluginFolder(read, id);
    });
    handle_->setWindows(webHost_.get());
    // Before the watcher starts: what the last run could not store comes first.
    listener::restoreUnstoredChanges(*handle_);
}

void Application::finishCopies()
{
    if (copiesFinished_)
        return;
    copiesFinished_ = true;
    // A page that ends now (a logout ends the render processes too) would only start loading again
    // while the program goes.
    if (webHost_)
        webHost_->programEnds();
    commands::web::abandonTitleFetches();
    listener::keepUnstoredChanges(*handle_, kPageStoringBound);
}

void Application::showPageGivenUpNotice(const std::string &windowTitle)
{
    // A round trip on the session bus: beside the GUI thread.
    threads_.lanes().outside->start([notifier = notifier_.get(), notice = windows::pageGivenUpNotice(languages_, windowTitle)] {
        try {
            notifier->show(notice);
        } catch (const std::runtime_error &error) {
            host::logWarn(kTarget, std::string("the notice of a window left alone could not be shown: ") + error.what());
        }
    });
}

void Application::registerServices()
{
    const host::AppFolders &folders = handle_->folders();
    // Pages write their files (customTheme.json, ...) into the data folder from the first start on.
    std::error_code ignored;
    std::filesystem::create_directories(folders.data, ignored);
    stores_ = std::make_unique<host::StoreService>(folders.data);
    settings_ = std::make_unique<StoreSettingsAccess>(*stores_);
    sql_ = std::make_unique<host::SqlService>(folders.data);
    opener_ = platform::createDesktopOpener();
    processControl_ = platform::createProcessControl(arguments_);
    // A relaunch lets the new process become the running instance.
    // The new process finds what this one kept.
    process_ = std::make_unique<host::services::ProcessService>(*processControl_, [this] {
        finishCopies();
        singleInstance_.release();
    });
    handle_->addService(stores_.get());
    handle_->addService(sql_.get());
    handle_->addService(process_.get());

    host::registerEventCommands(commands_);
    host::registerWindowCommands(commands_);
    host::services::registerAppCommands(commands_, context_);
    host::services::registerOsCommands(commands_);
    host::services::registerPathCommands(commands_, folders);
    fileHandles_ = std::make_unique<host::FileHandles>();
    host::services::registerFsCommands(commands_, folders, *fileHandles_);
    host::registerResourceCommands(commands_, *fileHandles_);
    host::registerStoreCommands(commands_, *stores_);
    registerSettingsNoticeCommand(commands_, *stores_);
    host::registerSqlCommands(commands_, *sql_);
    host::services::registerProcessCommands(commands_, *process_);
    host::services::registerOpenerCommands(commands_, *opener_);
    logging::registerLogCommands(commands_);

    http_ = std::make_unique<host::HttpService>();
    host::registerHttpCommands(commands_, *http_);
    const std::filesystem::path executable = processControl_->executable();
    updater_ = std::make_unique<host::updater::UpdaterService>(
        host::updater::UpdaterSettings::fromPluginConfig(context_.configuration.pluginConfig),
        context_.packageInformation.version,
        host::updater::InstallTarget{executable.parent_path(), executable.filename().string()}, events_);
    host::updater::registerUpdaterCommands(commands_, *updater_);
    host::registerDialogCommands(commands_);
    notifier_ = platform::createSessionNotifier(std::string(config::kProductName));
    host::registerNotificationCommands(commands_, *notifier_);
    keyGrabber_ = platform::createKeyGrabber();
    globalShortcuts_ = std::make_unique<host::GlobalShortcutService>(*keyGrabber_, events_);
    host::registerGlobalShortcutCommands(commands_, *globalShortcuts_);

    registerDevToolCommand(commands_);
    tray_ = std::make_unique<tray::Tray>(*handle_, languages_);
    tray::registerTrayCommands(commands_, *tray_);
    // The tray's labels and the open windows' titles follow the language.
    i18n::registerLocaleCommands(commands_, languages_, languageLoader(), [this](const std::string &previous) {
        tray_->build();
        if (webHost_)
            i18n::retitleWindows(*webHost_, languages_, previous);
    });
    listener::registerListenerCommands(commands_);
    commands::web::registerWebCommands(commands_);
    system_ = platform::createSystemControl();
    commands::system::registerSystemCommands(commands_, *system_);
    commands::file::registerArchiveCommands(commands_);
    // The stand-in for the local machine's registry: writable only with administrator rights.
    registry_ = platform::createRegistry(folders.data + "/registry/HKEY_LOCAL_MACHINE",
                                         [this] { return system_->runsAsAdministrator(); });
    commands::regedit::registerRegeditCommands(commands_, *registry_);
    commands::file::registerPathExistenceCommands(commands_, threads_.paths());
    windows::registerWindowBuilderCommands(commands_);

    const utils::PluginPathReader pluginPath = pluginPathReader();
    pluginRunner_ = std::make_unique<windows::PluginRunner>(
        windows::PluginRunnerContext{pluginPath, folders.data, folders.log, std::string(config::kIdentifier)});
    windows::registerPluginCommands(commands_, *pluginRunner_);
    commands::plugin::registerPluginPackageCommands(commands_, pluginPath);
    commands::plugin::registerCatalogueCommand(commands_);
}

void Application::registerAutostart(std::vector<std::string> launchArguments)
{
    autostart_ = std::make_unique<platform::Autostart>(platform::Autostart::forThisProgram(std::move(launchArguments)));
    host::registerAutostartCommands(commands_, *autostart_);
}

utils::PluginPathReader Application::pluginPathReader()
{
    return [this] { return host::readSetting(*handle_, "pluginPath"); };
}

i18n::LoaderContext Application::languageLoader()
{
    return {handle_->folders().resource, handle_->folders().localData, settings_.get()};
}

bool Application::letCommandsEnd()
{
    const auto deadline = std::chrono::steady_clock::now() + kCommandsMayEndWithin;
    const auto left = [deadline] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()),
                        std::chrono::milliseconds(0));
    };
    // Plugins still running end with the program.
    pluginRunner_.reset();
    // Tasks still running may use the services, which stay until they have ended.
    const bool tasksEnded = threads_.finish(left());
    // So may the watcher's handler (the settings store, the bus), which may be held saving a picture
    // on a hung disk: it was asked to end, and waited for a while, when the end began.
    const bool watchersEnded = listener::shutdownClipboardListener(left());
    // The copies still unstored are on disk before the program goes.
    const bool journalWritten = listener::unstoredChangesWritten(left());
    return tasksEnded && watchersEnded && journalWritten;
}

void Application::endNow(int code)
{
    host::logWarn(kTarget, "ending without the commands that are still running");
    // What a watcher or the journal held on a hung disk was saving is lost with it: the log says
    // what it was.
    listener::logCopiesGivenUpAtEnd();
    stores_->flush();
    singleInstance_.release();
    std::fflush(nullptr);
    std::_Exit(code);
}

Application::~Application()
{
    // Done already when the event loop ran; a second time finds nothing left to wait for.
    if (!letCommandsEnd())
        endNow(0);
    tray_.reset();
    webHost_.reset();
    globalShortcuts_.reset();
    keyGrabber_.reset();
    stores_.reset();
    host::uninstallLogBackend(logger_.get());
}

} // namespace vellumine::lib
