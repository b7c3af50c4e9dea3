#pragma once

namespace vellumine::platform {
class Notifier;
}

namespace vellumine::host {

class CommandTable;

// plugin:notification|is_permission_granted {} -> boolean (a notification service exists),
// request_permission {} -> "granted" | "denied", and notify {options: {title, body?, icon?}} -> null.
void registerNotificationCommands(CommandTable &table, const platform::Notifier &notifier);

} // namespace vellumine::host
