/*
 * Lets pages read and switch the autostart entry through three commands on the UI thread; enabling
 * and disabling answer null.
 */
#include "host/services/autostart_commands.h"

#include "host/command_table.h"
#include "platform/autostart.h"

namespace vellumine::host {

void registerAutostartCommands(CommandTable &table, const platform::Autostart &autostart)
{
    using nlohmann::json;
    // The handlers keep a reference to `autostart`, not a copy, so it must outlive the commands in
    // the table.
    table.add("plugin:autostart|is_enabled", RunOn::UiThread,
              [&autostart](const json &, const CallContext &) { return json(autostart.isEnabled()); });
    table.add("plugin:autostart|enable", RunOn::UiThread, [&autostart](const json &, const CallContext &) {
        autostart.enable();
        return json();
    });
    table.add("plugin:autostart|disable", RunOn::UiThread, [&autostart](const json &, const CallContext &) {
        autostart.disable();
        return json();
    });
}

} // namespace vellumine::host
