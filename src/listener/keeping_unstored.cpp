#include "listener/keeping_unstored.h"

#include "listener/change_delivery.h"
#include "listener/unstored_journal.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

namespace vellumine::listener {

void keepUnstoredChanges(ChangeDelivery &delivery, const std::filesystem::path &journal, std::chrono::milliseconds bound)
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
    const auto left = delivery.close();
    // What is left includes what an earlier run kept and this one did not store; a journal whose
    // changes are all stored goes.
    std::error_code ignored;
    if (!left.empty() || std::filesystem::exists(journal, ignored))
        writeUnstoredJournal(journal, left);
}

} // namespace vellumine::listener
