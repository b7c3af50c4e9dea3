#include "host/services/event_commands.h"

#include "host/app_handle.h"
#include "host/command_args.h"
#include "host/command_table.h"
#include "host/event_bus.h"

namespace vellumine::host {

void registerEventCommands(CommandTable &table)
{
    // On the pool: writing a large payload out for the pages would hold the GUI thread, and with it
    // every window, for as long as it takes.
    table.add("plugin:event|emit", RunOn::Task, [](const nlohmann::json &args, const CallContext &call) {
        const CommandArgs taken(args, "plugin:event|emit");
        const std::string event = taken.string("event");
        const auto *payload = taken.optionalValue("payload");
        call.app->events().emitEvent(event, payload ? *payload : nlohmann::json(), call.windowLabel);
        return nlohmann::json();
    });
    // Answered once the event has been handed to its window: one too large to hold for it is an error.
    table.addDeferred("plugin:event|emit_to", [](const nlohmann::json &args, const CallContext &call, AnswerFn answer) {
        const CommandArgs taken(args, "plugin:event|emit_to");
        const std::string target = taken.string("target");
        const std::string event = taken.string("event");
        const auto *payload = taken.optionalValue("payload");
        call.app->events().emitTo(QString::fromStdString(target), event, payload ? *payload : nlohmann::json(),
                                  call.windowLabel, [answer](std::optional<std::string> undelivered) {
                                      answer(undelivered ? CommandAnswer::error(std::move(*undelivered))
                                                         : CommandAnswer::success(nullptr));
                                  });
    }, CommandLane::InOrder, RunOn::Task);
    // Listening happens inside the page; these only answer so that the calls are admitted as granted.
    for (const char *name : {"plugin:event|listen", "plugin:event|unlisten"})
        table.add(name, RunOn::UiThread, [](const nlohmann::json &, const CallContext &) { return nlohmann::json(); });
}

} // namespace vellumine::host
