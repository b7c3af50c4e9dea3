#pragma once

#include "platform/notifier.h"

#include <QDBusConnection>
#include <QString>

namespace vellumine::platform {

// org.freedesktop.Notifications on a D-Bus connection (the session bus in the program).
class DbusNotifier : public Notifier {
public:
    DbusNotifier(QDBusConnection connection, QString applicationName);

    bool isAvailable() const override;
    void show(const Notification &notification) const override;

private:
    bool supportsBodyMarkup() const;

    QDBusConnection connection_;
    QString applicationName_;
};

} // namespace vellumine::platform
