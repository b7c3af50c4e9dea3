/*
 * Shows notifications by blocking calls to the desktop's notification service over D-Bus. Before a
 * text is sent, the service is asked whether it reads markup in the body, and only then is the
 * body escaped. Failures to show end in an exception, while the questions about the service answer
 * false when they get no valid reply.
 */
#include "platform/linux/dbus_notifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>

#include <stdexcept>

namespace vellumine::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// Holds for one call; showing a notification with a body makes two, so it can block for up to 20
// seconds.
constexpr int kCallTimeoutMs = 10000;

QString fromUtf8(const std::string &text)
{
    // The length is passed along, so a zero byte does not end the text early.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Only the characters that the notification service's body markup reads specially.
QString escapedMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the original text, so the ampersand of an inserted entity is not escaped a
    // second time.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

} // namespace

DbusNotifier::DbusNotifier(QDBusConnection connection, QString applicationName)
    : connection_(std::move(connection)), applicationName_(std::move(applicationName))
{
}

bool DbusNotifier::isAvailable() const
{
    if (!connection_.isConnected())
        return false;
    const QDBusConnectionInterface *bus = connection_.interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(kService).value())
        return true;
    // A service that is not running yet still counts when the bus can start it, which happens on
    // the first call to it.
    const QDBusReply<QStringList> activatable = connection_.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
        QDBus::Block, kCallTimeoutMs);
    return activatable.isValid() && activatable.value().contains(kService);
}

bool DbusNotifier::supportsBodyMarkup() const
{
    const QDBusReply<QStringList> capabilities = connection_.call(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")), QDBus::Block,
        kCallTimeoutMs);
    // Without a valid answer the body is taken as plain text and goes out unescaped.
    return capabilities.isValid() && capabilities.value().contains(QStringLiteral("body-markup"));
}

void DbusNotifier::show(const Notification &notification) const
{
    if (!connection_.isConnected())
        throw std::runtime_error("no D-Bus session: " + connection_.lastError().message().toStdString());
    QString body = fromUtf8(notification.body);
    // A service that reads markup would swallow texts like "<none>" or a stray "&".
    if (!body.isEmpty() && supportsBodyMarkup())
        body = escapedMarkup(body);

    // Argument order and types must match the Notify signature, hence the explicit quint32 and
    // qint32. The 0 replaces no earlier notification, the empty list and map mean no actions and
    // no hints, and -1 leaves the display time to the service.
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << applicationName_ << quint32(0) << fromUtf8(notification.icon) << fromUtf8(notification.title) << body
         << QStringList() << QVariantMap() << qint32(-1);
    const QDBusReply<quint32> reply = connection_.call(call, QDBus::Block, kCallTimeoutMs);
    // Covers a refusal by the service as well as a timeout. The id in a valid reply is not kept,
    // so a shown notification cannot be changed or closed later.
    if (!reply.isValid())
        throw std::runtime_error("the notification could not be shown: " + reply.error().message().toStdString());
}

std::unique_ptr<Notifier> createSessionNotifier(const std::string &applicationName)
{
    return std::make_unique<DbusNotifier>(QDBusConnection::sessionBus(), fromUtf8(applicationName));
}

} // namespace vellumine::platform
