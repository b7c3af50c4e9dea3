/*
 * Tests the administrator check, the restart and the folder opening through the command table,
 * with a fake system control standing in for the real one. The fixture registers the commands on
 * that fake; each test sets what the fake should answer, runs a command by name with JSON
 * arguments and compares the result. The fake also records restart requests and shown items, which
 * tells whether a command reached the system at all.
 */
#include "commands/system/system_commands.h"

#include "host/services/run_command.h"
#include "platform/fake/fake_system_control.h"

#include <gtest/gtest.h>

namespace {

using namespace vellumine;
using nlohmann::json;
using Outcome = platform::FolderOpening::Outcome;

class SystemCommandsTest : public ::testing::Test {
protected:
    SystemCommandsTest() { commands::system::registerSystemCommands(table, system); }

    // Declared before the table, so it is built first and outlives the commands that refer to it.
    platform::FakeSystemControl system;
    host::CommandTable table;
};

TEST_F(SystemCommandsTest, CheckAdminAnswersTheEffectiveRights)
{
    // The rights change after registration, so the command has to ask on each call and not
    // remember its first answer.
    for (const bool administrator : {false, true}) {
        system.setAdministrator(administrator);
        const auto answer = test::runCommand(table, "check_admin", json::object());
        ASSERT_TRUE(answer.ok);
        EXPECT_EQ(answer.value, json(administrator));
    }
    EXPECT_EQ(table.find("check_admin")->runOn, host::RunOn::UiThread);
}

TEST_F(SystemCommandsTest, RestartAnswersNullOrTheRefusalWithItsPrefix)
{
    auto answer = test::runCommand(table, "restart_computer", json::object());
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json(nullptr));

    system.setRestartFailure("Interactive authentication required.");
    answer = test::runCommand(table, "restart_computer", json::object());
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.error, "重启失败: Interactive authentication required.");
    // The refused request counts as well: one success and one refusal.
    EXPECT_EQ(system.restartRequests(), 2);
    EXPECT_EQ(table.find("restart_computer")->runOn, host::RunOn::Task);
}

TEST_F(SystemCommandsTest, OpenFolderMapsEachOutcome)
{
    struct Case {
        const char *name;
        platform::FolderOpening opening;
        bool ok;
        std::string error;
    };
    // A failing exit brings no text of its own and gets a fixed message, while a failure to start
    // passes its text on unaltered.
    const Case cases[] = {
        {"shown", {Outcome::Shown, {}}, true, {}},
        {"non-zero exit", {Outcome::ExitedWithError, {}}, false, "Failed to run explorer"},
        {"not started", {Outcome::NotStarted, "execvp: No such file or directory"}, false, "execvp: No such file or directory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        system.setFolderOpening(c.opening);
        const auto answer = test::runCommand(table, "open_folder", {{"path", "/tmp/My Files/a.txt"}});
        EXPECT_EQ(answer.ok, c.ok);
        EXPECT_EQ(answer.error, c.error);
        if (c.ok)
            EXPECT_EQ(answer.value, json(nullptr));
    }
    // The path goes on unchanged, blanks and all, and is not checked first.
    EXPECT_EQ(system.shownItems(), std::vector<std::string>(3, "/tmp/My Files/a.txt"));
}

TEST_F(SystemCommandsTest, OpenFolderRefusesAMissingOrNonTextPathBeforeAnythingRuns)
{
    // One call lacks the key, the other has a number in its place.
    for (const json &args : {json::object(), json{{"path", 3}}}) {
        const auto answer = test::runCommand(table, "open_folder", args);
        EXPECT_FALSE(answer.ok);
        // The message must name the argument at fault.
        EXPECT_NE(answer.error.find("path"), std::string::npos) << answer.error;
    }
    EXPECT_TRUE(system.shownItems().empty());
}

} // namespace
