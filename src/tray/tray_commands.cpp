#include "tray/tray_commands.h"

#include "host/command_table.h"
#include "tray/tray.h"

namespace vellumine::tray {

void registerTrayCommands(host::CommandTable &table, Tray &tray)
{
    // Only the flags: the page has hidden the window already.
    table.add("hide_win_msg", host::RunOn::UiThread, [&tray](const nlohmann::json &, const host::CallContext &) {
        tray.hiddenByPage();
        return nlohmann::json(nullptr);
    });
}

} // namespace vellumine::tray
