#include "platform/linux/linux_system_control.h"

#include "platform/linux/detached_process.h"
#include "platform/linux/file_manager_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>

#include <unistd.h>

namespace vellumine::platform {

namespace {

// Long enough for the user to answer an authentication prompt that logind may raise.
constexpr int kRebootReplyTimeoutMs = 120000;

std::string text(const QString &value)
{
    return value.toStdString();
}

} // namespace

bool LinuxSystemControl::runsAsAdministrator()
{
    return ::geteuid() == 0;
}

std::optional<std::string> LinuxSystemControl::restartComputer()
{
    auto bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return "the system bus is not available: " + text(bus.lastError().message());
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                               QStringLiteral("/org/freedesktop/login1"),
                                               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Reboot"));
    // Interactive: logind may ask the user to authenticate instead of refusing outright.
    call << true;
    const auto reply = bus.call(call, QDBus::Block, kRebootReplyTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QString reason = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return text(reason);
}

FolderOpening LinuxSystemControl::showInFileManager(const std::string &path)
{
    const QString item = QString::fromStdString(path);
    if (showItemOverFileManagerBus(item))
        return {};
    // No file manager on the bus: open the folder itself. An argument list, never a shell line; a
    // program of its own, so what xdg-open starts holds none of our descriptors.
    std::string error;
    const auto code = runProcessToEnd("xdg-open", {text(QFileInfo(item).absolutePath())}, &error);
    if (!code)
        return {FolderOpening::Outcome::NotStarted, error};
    if (*code != 0)
        return {FolderOpening::Outcome::ExitedWithError, {}};
    return {};
}

std::unique_ptr<SystemControl> createSystemControl()
{
    return std::make_unique<LinuxSystemControl>();
}

} // namespace vellumine::platform
