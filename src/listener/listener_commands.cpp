#include "listener/listener_commands.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "host/services/settings_reader.h"
#include "listener/change_delivery.h"
#include "listener/clipboard_ops.h"
#include "listener/listener_state.h"
#include "platform/clipboard_platform.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vellumine::listener {

namespace {

// Changes go to every window as `clipboard-change`; only the list page listens.
ChangeDelivery::Send clipboardChangeSender(host::AppHandle &app)
{
    return [handle = &app](nlohmann::json payload) { handle->events().emitEvent("clipboard-change", std::move(payload)); };
}

} // namespace

ListenerEnvironment applicationEnvironment(host::AppHandle &app)
{
    ListenerEnvironment environment;
    host::AppHandle *handle = &app;
    environment.handler.broadcast = [handle](nlohmann::json payload) {
        changeDelivery().deliver(std::move(payload), clipboardChangeSender(*handle));
    };
    environment.handler.settings = [handle](const std::string &key) { return host::readSetting(*handle, key); };
    environment.handler.localDataFolder = app.folders().localData;
    environment.makeClipboard = [] { return platform::createClipboardBackend(); };
    environment.makeUpdateSource = [] { return platform::createClipboardUpdateSource(); };
    environment.broadcast = [handle](const std::string &event, const nlohmann::json &payload) {
        handle->events().emitEvent(event, payload);
    };
    environment.postToGui = [](std::function<void()> work) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
    };
    return environment;
}

void startClipboardListener(host::AppHandle &app)
{
    listenerState().start(applicationEnvironment(app));
}

void stopClipboardListener(host::AppHandle &app)
{
    listenerState().stop(applicationEnvironment(app));
}

void shutdownClipboardListener()
{
    listenerState().shutdown();
}

void registerListenerCommands(host::CommandTable &table)
{
    table.add("is_listening", host::RunOn::UiThread,
              [](const nlohmann::json &, const host::CallContext &) { return nlohmann::json(listenerState().isListening()); });
    // The list page listens for clipboard-change now: what was read before goes to it first. Only
    // the list window stores changes, so no other window's word opens the way.
    table.add("deliver_clipboard_changes", host::RunOn::UiThread, [](const nlohmann::json &, const host::CallContext &call) {
        if (call.windowLabel != QStringLiteral("list"))
            return nlohmann::json(0);
        return nlohmann::json(changeDelivery().open(clipboardChangeSender(*call.app)));
    });
    table.add("write_to_clipboard", host::RunOn::UiThread, [](const nlohmann::json &args, const host::CallContext &) {
        const host::CommandArgs taken(args, "write_to_clipboard");
        const std::string content = taken.string("content");
        const std::string format = taken.string("format");
        auto clipboard = platform::createClipboardBackend();
        return nlohmann::json(clipboard && writeToClipboard(*clipboard, content, format));
    });
}

} // namespace vellumine::listener
