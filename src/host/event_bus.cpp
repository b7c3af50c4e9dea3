/*
 * Turns an emit from any thread into one queued call on the thread the bus lives on, which hands
 * the event to the sinks in the order they were added. The payload is split into page text before
 * it is queued, so that work stays with the emitter. The sink list and its id counter are shared
 * between threads behind one mutex, which is not held while sinks run.
 */
#include "host/event_bus.h"

#include <QMetaObject>
#include <QThreadPool>

#include <memory>

namespace vellumine::host {

EventBus::EventBus(QObject *parent) : QObject(parent) {}

void EventBus::emitEvent(std::string name, nlohmann::json payload, QString sourceLabel)
{
    post({std::move(name), std::move(payload), {}, std::nullopt, std::move(sourceLabel), {}});
}

void EventBus::emitTo(const QString &label, std::string name, nlohmann::json payload, QString sourceLabel,
                      Delivered delivered)
{
    post({std::move(name), std::move(payload), {}, label, std::move(sourceLabel), {}}, std::move(delivered));
}

void EventBus::post(HostEvent event, Delivered delivered)
{
    event.pagePayload = splitLongStrings(event.payload);
    // Shared by the callback in the event and the queued call, which reads it right after deliver
    // returns, so a sink has to report before it returns. The first reason stays and later ones
    // are dropped.
    auto undelivered = std::make_shared<std::optional<std::string>>();
    if (delivered)
        event.undelivered = [undelivered](std::string why) {
            if (!*undelivered)
                *undelivered = std::move(why);
        };
    // Always queued, also from the GUI thread, so an emit inside a handler never re-enters it.
    QMetaObject::invokeMethod(
        this,
        [this, event = std::make_shared<HostEvent>(std::move(event)), delivered = std::move(delivered),
         undelivered]() mutable {
            deliver(*event);
            if (delivered)
                delivered(*undelivered);
            // Taking a large payload apart walks every value of it: not on the GUI thread.
            if (event->pagePayload.isLarge())
                QThreadPool::globalInstance()->start([done = std::move(event)] {});
        },
        Qt::QueuedConnection);
}

int EventBus::addSink(Sink sink)
{
    std::lock_guard lock(sinksMutex_);
    const int id = nextSinkId_++;
    sinks_.emplace_back(id, std::move(sink));
    return id;
}

void EventBus::removeSink(int id)
{
    std::lock_guard lock(sinksMutex_);
    std::erase_if(sinks_, [id](const auto &entry) { return entry.first == id; });
}

void EventBus::deliver(const HostEvent &event)
{
    // Copied so that a sink may call addSink or removeSink without locking the mutex twice on one
    // thread. A sink removed during the round still gets this event.
    std::vector<Sink> sinks;
    {
        std::lock_guard lock(sinksMutex_);
        for (const auto &[id, sink] : sinks_)
            sinks.push_back(sink);
    }
    for (const auto &sink : sinks)
        sink(event);
}

} // namespace vellumine::host
