#include "listener/keeping_unstored.h"

#include "listener/change_delivery.h"

#include <algorithm>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

namespace vellumine::listener {

void keepUnstoredChanges(ChangeDelivery &delivery, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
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
    // The journal has the last copies on disk a moment after they were read; a process that
    // starts after this one (a relaunch) finds it whole.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    delivery.finish(std::max(left, kJournalEndsWithin));
}

} // namespace vellumine::listener
