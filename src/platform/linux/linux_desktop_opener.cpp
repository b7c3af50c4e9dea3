#include "platform/linux/linux_desktop_opener.h"

#include "platform/linux/detached_process.h"
#include "platform/linux/file_manager_bus.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QUrl>

#include <chrono>
#include <future>
#include <memory>

namespace vellumine::platform {

bool LinuxDesktopOpener::openUrl(const std::string &url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

namespace {

// xdg-open answers as soon as the handler has the address or has failed; one that starts a browser
// in the foreground runs on with it, which counts as taken.
constexpr std::chrono::seconds kHandlerAnswersWithin{2};

// Without xdg-open, the toolkit's own search for a browser, made on the GUI thread; none taken
// when the GUI thread does not get to it within the moment.
bool openThroughToolkit(const std::string &url)
{
    auto opened = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = opened->get_future();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [url, opened] { opened->set_value(QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode))); },
        Qt::QueuedConnection);
    return answer.wait_for(kHandlerAnswersWithin) == std::future_status::ready && answer.get();
}

} // namespace

std::optional<std::string> LinuxDesktopOpener::openUrlAnswered(const std::string &url)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        if (openThroughToolkit(url))
            return std::nullopt;
        return "Unable to detect a web browser";
    }
    std::string error;
    const WatchedStart start = startDetachedProcessWatched("xdg-open", {url}, kHandlerAnswersWithin, &error);
    if (!start.started)
        return "xdg-open did not start: " + error;
    if (start.exitCode && *start.exitCode != 0)
        return "no program opened the address (xdg-open ended with " + std::to_string(*start.exitCode) + ")";
    return std::nullopt;
}

std::optional<std::string> LinuxDesktopOpener::revealItem(const std::string &path)
{
    const QString item = QString::fromStdString(path);
    if (showItemOverFileManagerBus(item))
        return std::nullopt;
    // No file manager on the bus: open the folder itself. An argument list, never a shell line.
    const QString folder = QFileInfo(item).absolutePath();
    if (startDetachedProcess("xdg-open", {folder.toStdString()}))
        return std::nullopt;
    return "failed to open the folder " + folder.toStdString() + " with xdg-open";
}

std::unique_ptr<DesktopOpener> createDesktopOpener()
{
    return std::make_unique<LinuxDesktopOpener>();
}

} // namespace vellumine::platform
