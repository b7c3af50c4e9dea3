/*
 * Checks that the plugin catalogue address lies under the first fetch origin, and that an
 * environment variable replaces it.
 */
#include "commands/plugin/catalogue_command.h"
#include "config/fetch_origins.h"
#include "host/command_table.h"
#include "host/services/run_command.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vellumine;

TEST(CatalogueCommandTest, AnswersTheBuildsAddressUnlessATestBuildAimsItElsewhere)
{
    host::CommandTable table;
    commands::plugin::registerCatalogueCommand(table);

    const std::string builtIn = test::runCommand(table, "get_plugin_catalogue_url", {}).value.get<std::string>();
    EXPECT_TRUE(builtIn.starts_with(std::string(config::kFetchOrigins.front()) + "/")) << builtIn;
    EXPECT_TRUE(builtIn.ends_with("/plugins-list.json")) << builtIn;

    ::setenv("VELLUMINE_TEST_PLUGIN_CATALOGUE_URL", "http://127.0.0.1:8123/plugins-list.json", 1);
    // The command was registered before the variable was set, so this also shows that the variable
    // is read at the call, not at registration.
    EXPECT_EQ(test::runCommand(table, "get_plugin_catalogue_url", {}).value, "http://127.0.0.1:8123/plugins-list.json");
    ::unsetenv("VELLUMINE_TEST_PLUGIN_CATALOGUE_URL");
}
