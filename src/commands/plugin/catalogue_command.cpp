/*
 * Answers with the catalogue address, preferring a test setting over the built-in one. The setting
 * is looked up on each call, not once at registration, and any value present wins.
 */
#include "commands/plugin/catalogue_command.h"

#include "config/plugin_catalogue.h"
#include "config/test_settings.h"
#include "host/command_table.h"

namespace vellumine::commands::plugin {

void registerCatalogueCommand(host::CommandTable &table)
{
    table.add("get_plugin_catalogue_url", host::RunOn::UiThread, [](const nlohmann::json &, const host::CallContext &) {
        return nlohmann::json(config::testSetting(config::kTestPluginCatalogueUrl)
                                  .value_or(std::string(config::kPluginCatalogueUrl)));
    });
}

} // namespace vellumine::commands::plugin
