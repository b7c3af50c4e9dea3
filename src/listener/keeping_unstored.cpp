#include "listener/keeping_unstored.h"

#include "listener/change_delivery.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

namespace vellumine::listener {

void keepUnstoredChanges(ChangeDelivery &delivery, std::chrono::milliseconds bound)
{
    if (delivery.isOpen() && delivery.unstoredCount() > 0) {
        // The main event loop has ended, or this runs inside a command: a loop of its own.
        QEventLoop loop;
        delivery.whenAllStored([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        QTimer::singleShot(bound, &loop, &QEventLoop::quit);
        if (delivery.unstoredCount() > 0)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        delivery.whenAllStored({});
    }
    delivery.close();
}

} // namespace vellumine::listener
