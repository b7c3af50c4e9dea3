#pragma once

#include "host/large_strings.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vellumine::host {

// A named event with its JSON payload, as every window's listeners receive it.
struct HostEvent {
    std::string name;
    nlohmann::json payload;
    // The payload as the pages receive it, written on the emitting thread: a large one would hold
    // the GUI thread.
    SplitJson pagePayload;
    // Set when the event is meant for one window only.
    std::optional<QString> targetLabel;
    // The window that emitted it; empty when native code did.
    QString sourceLabel;
    // Set when the emitter waits to hear whether the event reached its window: a sink that could
    // not hand it over says why.
    std::function<void(std::string why)> undelivered;
};

// Thread-safe: native code may emit from any thread; delivery is queued to the GUI thread.
class EventBus : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const HostEvent &)>;

    explicit EventBus(QObject *parent = nullptr);

    // To every window.
    void emitEvent(std::string name, nlohmann::json payload, QString sourceLabel = {});
    // Told on the GUI thread once every sink has had an event: why it did not reach its window, or
    // nothing when it did (or no window has its label).
    using Delivered = std::function<void(std::optional<std::string> undelivered)>;

    // To the window with this label only.
    void emitTo(const QString &label, std::string name, nlohmann::json payload, QString sourceLabel = {},
                Delivered delivered = {});

    // Receives every event on the GUI thread (the windows' bridges and native listeners use this).
    int addSink(Sink sink);
    void removeSink(int id);

private:
    void post(HostEvent event, Delivered delivered = {});
    void deliver(const HostEvent &event);

    std::mutex sinksMutex_;
    std::vector<std::pair<int, Sink>> sinks_;
    int nextSinkId_ = 1;
};

} // namespace vellumine::host
