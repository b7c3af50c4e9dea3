/*
 * Binds the tray's actions to the running application: the listener, the event bus and the process
 * service. The result is a set of closures, most of them holding a plain pointer to the AppHandle,
 * so the handle must outlive every copy of the actions. Services are looked up at each call, not
 * when the actions are built.
 */
#include "tray/tray_actions.h"

#include "host/app_handle.h"
#include "host/event_bus.h"
#include "host/log.h"
#include "host/services/process_service.h"
#include "listener/listener_commands.h"
#include "listener/listener_state.h"

#include <QCoreApplication>

namespace vellumine::tray {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::tray::tray_actions";

} // namespace

TrayActions applicationTrayActions(host::AppHandle &app)
{
    host::AppHandle *handle = &app;
    TrayActions actions;
    actions.isListening = [] { return listener::listenerState().isListening(); };
    actions.startListening = [handle] { listener::startClipboardListener(*handle); };
    actions.stopListening = [handle] { listener::stopClipboardListener(*handle); };
    actions.broadcast = [handle](const std::string &event) { handle->events().emitEvent(event, ""); };
    // Without the process service Qt's own exit is used; it only tells the event loop to stop and
    // returns to the caller.
    actions.exit = [handle] {
        if (auto *process = handle->service<host::services::ProcessService>())
            process->exit(0);
        else
            QCoreApplication::exit(0);
    };
    actions.restart = [handle] {
        auto *process = handle->service<host::services::ProcessService>();
        // With no service there is nothing to start the new process, so the program just ends,
        // leaving the reason in the log.
        if (!process) {
            host::logError(kTarget, "restart failed: the process service is not available");
            QCoreApplication::exit(0);
            return;
        }
        // The process service releases the single-instance lock before the new process starts.
        process->restart();
    };
    actions.followListening = [handle](std::function<void()> changed) -> std::function<void()> {
        host::EventBus &events = handle->events();
        // The sink sees the bus's other events too, so it filters by name before calling CHANGED.
        const int sink = events.addSink([changed = std::move(changed)](const host::HostEvent &event) {
            if (event.name == "update-listening")
                changed();
        });
        // Holds the bus by reference and the sink by number: it must be called while the bus still
        // exists, as Tray's destructor does first of all.
        return [&events, sink] { events.removeSink(sink); };
    };
    return actions;
}

} // namespace vellumine::tray
