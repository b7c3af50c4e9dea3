#include "lib/run.h"

#include "config/app_identity.h"
#include "host/engine_flags.h"
#include "host/log.h"
#include "host/web_host.h"
#include "host/web_window.h"
#include "host/window_drawing.h"
#include "host/window_placement.h"
#include "lib/application.h"
#include "lib/context_thread.h"
#include "lib/setup.h"
#include "lib/single_instance.h"
#include "platform/children_environment.h"
#include "platform/termination_signals.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace vellumine::lib {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::lib";

QIcon iconFrom(const host::IconImage &image)
{
    // Borrowed pixels: QImage refers to the read-only data, the pixmap makes the one copy it needs.
    const QImage view(image.rgba.data(), int(image.width), int(image.height), QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(view));
}

QString text(std::string_view value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// A second start: bring the main window forward where it last was.
void onSecondInstance(Application &application)
{
    host::WebWindow *list = application.windows().window(QStringLiteral("list"));
    if (!list) {
        host::logError(kTarget, "主窗口不存在");
        return;
    }
    // Like a tray show: never where a window manager left the window parked at start.
    host::showForUser(*list, true);
}

void reportUnansweredHandOver(qint64 runningPid)
{
    const std::string who = runningPid > 0 ? " (process " + std::to_string(runningPid) + ")" : "";
    std::fprintf(stderr,
                 "%s is already running%s but did not answer within %d seconds; nothing was started.\n",
                 std::string(config::kProductName).c_str(), who.c_str(), SingleInstance::kHandOverTimeoutMs / 1000);
}

void reportUnavailableLock(const SingleInstance &singleInstance)
{
    std::fprintf(stderr, "%s cannot lock %s: %s; nothing was started.\n", std::string(config::kProductName).c_str(),
                 singleInstance.lockPath().toLocal8Bit().constData(), singleInstance.lockError().toLocal8Bit().constData());
}

void reportUnavailableSocket(const SingleInstance &singleInstance)
{
    std::fprintf(stderr, "%s cannot listen for later starts at %s: %s; nothing was started.\n",
                 std::string(config::kProductName).c_str(), singleInstance.serverName().toLocal8Bit().constData(),
                 singleInstance.listenError().toLocal8Bit().constData());
}

} // namespace

int run(int argc, char **argv, const std::vector<std::string> &startNotes)
{
    const host::FrontEndAssets assets(host::embeddedFrontEndTable());
    const host::ApplicationContext context = createContextOnThread(assets);

    host::WebHost::registerSchemes();
    // The programs this one starts get its environment as it was started.
    platform::keepEnvironmentForChildren();
    host::WindowDrawing drawing(argc, argv);
    host::EngineCommandLine engine(argc, argv);
    QApplication app(engine.argc(), engine.argv());
    drawing.finish();
    try {
        QApplication::setApplicationName(text(config::kProductName));
        QApplication::setApplicationVersion(text(config::kVersion));
        QApplication::setQuitOnLastWindowClosed(false);

        // The program's arguments as they were given, without the engine's flags it added.
        const QStringList all = QApplication::arguments();
        const QStringList arguments = all.mid(0, all.size() - engine.addedArguments());
        SingleInstance singleInstance(text(config::kIdentifier));
        switch (singleInstance.handOverToRunningInstance(arguments, QDir::currentPath())) {
        case SingleInstance::HandOver::Taken:
            return 0;
        case SingleInstance::HandOver::NoAnswer:
            reportUnansweredHandOver(singleInstance.runningProcessId());
            return 1;
        case SingleInstance::HandOver::LockUnavailable:
            reportUnavailableLock(singleInstance);
            return 1;
        case SingleInstance::HandOver::None:
            break;
        }

        // Before anything is built: a start that later starts could not reach must not run beside
        // the instance they do reach. Hand-overs arrive only once the event loop runs.
        Application *running = nullptr;
        if (!singleInstance.becomePrimary([&running](const QStringList &, const QString &) {
                if (running)
                    onSecondInstance(*running);
            })) {
            reportUnavailableSocket(singleInstance);
            return 1;
        }

        if (context.defaultWindowIcon)
            QApplication::setWindowIcon(iconFrom(*context.defaultWindowIcon));
        std::vector<std::string> relaunchArguments;
        for (qsizetype i = 1; i < arguments.size(); ++i)
            relaunchArguments.push_back(arguments[i].toStdString());
        // Outlives the application: its end, the stores' last save included, is over before a
        // second signal could end the process.
        bool ending = false;
        std::unique_ptr<platform::TerminationSignals> endRequests;
        Application application(context, singleInstance, std::move(relaunchArguments));
        running = &application;
        for (const auto &note : startNotes)
            host::logWarn(kTarget, note);
        if (engine.switchedSandboxOff())
            host::logWarn(kTarget, "running as root: the web engine's sandbox is switched off, as the engine does not "
                                   "start as root with it on");

        // Ended from outside (a logout, a closed terminal, kill): end as the tray's exit does. The end
        // is bounded, so a second request (Ctrl+C twice, a logout after a kill) lets it run its course.
        endRequests = platform::watchTerminationSignals([&ending](int signal) {
            if (ending) {
                host::logInfo(kTarget, "already ending; signal " + std::to_string(signal) + " changes nothing");
                return;
            }
            ending = true;
            host::logInfo(kTarget, "ending on signal " + std::to_string(signal));
            QCoreApplication::exit(0);
        });

        QTimer::singleShot(0, &app, [&application] { setupApp(application); });
        const int code = app.exec();
        ending = true;
        application.finishCopies();
        // The teardown below may still run events; a late hand-over then finds no application.
        running = nullptr;
        // A command stuck on a hung disk or a silent server is left behind, never waited for.
        if (!application.letCommandsEnd())
            application.endNow(code);
        return code;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "应用程序运行异常: %s\n", error.what());
        return 101;
    }
}

} // namespace vellumine::lib
