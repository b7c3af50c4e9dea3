#include "lib/settings_reset_command.h"

#include "host/command_table.h"
#include "host/services/store_service.h"

namespace vellumine::lib {

void registerSettingsResetCommand(host::CommandTable &table, host::StoreService &stores)
{
    // A task: taking the note waits for a save of the store that may be writing to the disk.
    table.add("take_damaged_settings_file", host::RunOn::Task, [&stores](const nlohmann::json &, const host::CallContext &) {
        const auto settings = stores.find("settings.json");
        const auto keptAside = settings ? settings->takeKeptAside() : std::nullopt;
        return keptAside ? nlohmann::json(keptAside->string()) : nlohmann::json();
    });
}

} // namespace vellumine::lib
