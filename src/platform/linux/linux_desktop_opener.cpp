#include "platform/linux/linux_desktop_opener.h"

#include "platform/linux/detached_process.h"
#include "platform/linux/file_manager_bus.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vellumine::platform {

bool LinuxDesktopOpener::openUrl(const std::string &url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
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
