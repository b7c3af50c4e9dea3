#include "host/bridge_object.h"

#include "host/app_origin.h"
#include "host/dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace vellumine::host {

BridgeObject::BridgeObject(const QString &label, PageUrl pageUrl, const Dispatcher &dispatcher, QObject *parent)
    : QObject(parent), label_(label), pageUrl_(std::move(pageUrl)), dispatcher_(dispatcher)
{
}

bool BridgeObject::showsOwnContent() const
{
    return pageUrl_ && isAppContent(pageUrl_());
}

void BridgeObject::invoke(int id, const QString &command, const QString &argsJson)
{
    nlohmann::json args = nlohmann::json::parse(argsJson.toStdString(), nullptr, false);
    if (args.is_discarded()) {
        emit answered(id, false, QString::fromStdString(nlohmann::json("invalid arguments: not JSON").dump()));
        return;
    }
    CommandCall call{command.toStdString(), std::move(args), {label_.toStdString(), showsOwnContent()}};

    QPointer<BridgeObject> self(this);
    dispatcher_.dispatch(std::move(call), [self, id](CommandAnswer answer) {
        // Answers may come from a worker thread; the page is touched on the GUI thread only.
        const QString text = QString::fromStdString(answer.value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, id, ok = answer.ok, text] {
                if (self)
                    emit self->answered(id, ok, text);
            },
            Qt::QueuedConnection);
    });
}

void BridgeObject::deliverEvent(const QString &name, const QString &payloadJson, const QString &sourceLabel)
{
    if (!showsOwnContent())
        return;
    emit eventArrived(name, payloadJson, sourceLabel);
}

} // namespace vellumine::host
