/*
 * Puts three commands for desktop notifications into the command table. The two permission
 * commands both rest on the notifier's availability check and differ only in the form of the
 * answer, while notify turns its JSON options into a Notification and hands that over. The
 * handlers hold the notifier by reference, so it has to outlive every call made through the table.
 */
#include "host/services/notification_commands.h"

#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "platform/notifier.h"

namespace vellumine::host {

void registerNotificationCommands(CommandTable &table, const platform::Notifier &notifier)
{
    using nlohmann::json;
    // D-Bus round trips: on the worker pool, so a slow service never holds up the windows, nor the
    // page's other calls.
    table.add("plugin:notification|is_permission_granted", RunOn::Task,
              [&notifier](const json &, const CallContext &) { return json(notifier.isAvailable()); },
              CommandLane::Beside);
    table.add("plugin:notification|request_permission", RunOn::Task, [&notifier](const json &, const CallContext &) {
        return json(notifier.isAvailable() ? "granted" : "denied");
    }, CommandLane::Beside);
    table.add("plugin:notification|notify", RunOn::Task, [&notifier](const json &args, const CallContext &) {
        const CommandArgs taken(args, "plugin:notification|notify");
        const json &options = taken.value("options");
        // Checked before the nested reader is built, so a string or null is reported against
        // "options" itself and not as a missing title.
        if (!options.is_object())
            taken.fail("options", "invalid type: " + describeJsonValue(options) + ", expected a map");
        const CommandArgs option(options, "plugin:notification|notify");
        platform::Notification notification;
        notification.title = option.string("title");
        notification.body = option.optionalString("body").value_or("");
        notification.icon = option.optionalString("icon").value_or("");
        try {
            notifier.show(notification);
        } catch (const std::runtime_error &error) {
            // Keeps the notifier's message but changes the type to the command error; exceptions
            // not derived from std::runtime_error pass through.
            throw CommandError(error.what());
        }
        return json();
    }, CommandLane::Beside);
}

} // namespace vellumine::host
