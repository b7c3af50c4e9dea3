/*
 * Makes one blocking ShowItems call to the desktop's file manager and turns its outcome into yes
 * or no, so the caller can try another way.
 */
#include "platform/linux/file_manager_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

namespace vellumine::platform {

namespace {

constexpr int kShowItemsTimeoutMs = 5000;

} // namespace

bool showItemOverFileManagerBus(const QString &path)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                               QStringLiteral("/org/freedesktop/FileManager1"),
                                               QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The interface takes a list of URIs, not paths, so characters such as a space must be
    // percent-encoded (%20).
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    const auto reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
    // An error reply, a missing service and a timeout all count as no.
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace vellumine::platform
