#include "platform/linux/linux_desktop_opener.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace vellumine::platform {

namespace {

constexpr int kShowItemsTimeoutMs = 5000;

bool showInFileManager(const QString &path)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    const auto reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool LinuxDesktopOpener::openUrl(const std::string &url)
{
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

std::optional<std::string> LinuxDesktopOpener::revealItem(const std::string &path)
{
    const QString item = QString::fromStdString(path);
    if (showInFileManager(item))
        return std::nullopt;
    // No file manager on the bus: open the folder itself. An argument list, never a shell line.
    const QString folder = QFileInfo(item).absolutePath();
    if (QProcess::startDetached(QStringLiteral("xdg-open"), {folder}))
        return std::nullopt;
    return "failed to open the folder " + folder.toStdString() + " with xdg-open";
}

std::unique_ptr<DesktopOpener> createDesktopOpener()
{
    return std::make_unique<LinuxDesktopOpener>();
}

} // namespace vellumine::platform
