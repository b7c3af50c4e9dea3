/*
 * Tests the command take_damaged_settings_file, which answers once with the path of a damaged
 * settings.json that was set aside, as a plain string, and with null when there is nothing to
 * tell. The fixture registers the command on a store service over a temporary folder; the test
 * damages the file, opens or reloads the store and takes the answer.
 */
#include "lib/settings_reset_command.h"

#include "host/command_table.h"
#include "host/log_recorder.h"
#include "host/services/run_command.h"
#include "host/services/store_service.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using nlohmann::json;
using namespace vellumine;

struct SettingsFolder {
    test::TempFolder folder;
    host::StoreService stores{folder.path()};
    host::CommandTable table;
    // Runs after the member initializers, so table and stores already exist.
    SettingsFolder() { lib::registerSettingsResetCommand(table, stores); }

    json take()
    {
        const auto answer = test::runCommand(table, "take_damaged_settings_file", json::object());
        EXPECT_TRUE(answer.ok) << answer.error;
        return answer.value;
    }
};

TEST(SettingsResetCommand, NamesTheFileKeptAsideOnceAndNothingWhileTheSettingsLoad)
{
    test::LogRecorder log(host::LogLevel::Error);
    SettingsFolder f;
    EXPECT_EQ(f.take(), json()) << "nothing opened yet";

    f.folder.write("settings.json", "{\"theme\": ");
    // Damaged as well and opened first, yet not named: only settings.json counts.
    f.folder.write("run.json", "not json");
    f.stores.open("run.json");
    const auto settings = f.stores.open("settings.json");
    const json named = f.take();
    ASSERT_TRUE(named.is_string());
    const std::filesystem::path aside = named.get<std::string>();
    EXPECT_EQ(aside.parent_path(), std::filesystem::path(f.folder.path()));
    EXPECT_TRUE(aside.filename().string().starts_with("settings.json.corrupt-")) << aside;
    EXPECT_EQ(f.folder.read(aside.filename().string()), "{\"theme\": ");
    EXPECT_EQ(f.take(), json()) << "told once";

    settings->reload();
    EXPECT_EQ(f.take(), json()) << "a file that loads";

    // Parses as JSON but is no object, so it is set aside like the cut-off text above.
    f.folder.write("settings.json", "[]");
    settings->reload();
    const json again = f.take();
    ASSERT_TRUE(again.is_string());
    EXPECT_NE(again, named);
    EXPECT_EQ(f.take(), json());
}

} // namespace
