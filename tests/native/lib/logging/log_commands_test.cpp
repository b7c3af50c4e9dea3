/*
 * Checks the log command that pages call, from its JSON arguments to the line in the log file. The
 * command is taken from a CommandTable and called directly, without a window. Accepted calls write
 * through whichever Logger is installed and return null, while malformed arguments end in a
 * CommandError whose full text is compared.
 */
#include "lib/logging/log_commands.h"

#include "host/command_error.h"
#include "lib/logging/log_test_support.h"
#include "lib/logging/logger.h"

#include <gtest/gtest.h>

using vellumine::host::CommandTable;
using vellumine::lib::logging::Logger;
using nlohmann::json;
using namespace vellumine::lib::logging::testing;

namespace {

// A missing command raises std::logic_error, which the handler for CommandError below does not
// catch, so a failed registration cannot pass for a refused argument.
json callLog(const CommandTable &table, const json &args)
{
    const auto *command = table.find("plugin:log|log");
    if (!command)
        throw std::logic_error("plugin:log|log is not registered");
    return std::get<vellumine::host::CommandBody>(command->body)(args, {});
}

} // namespace

TEST(LogCommands, WritesThePageLinesWithTheirLocation)
{
    struct Case {
        json args;
        const char *line; // "" when the level drops it
    };
    // Levels 3, 4 and 5 come out as INFO, WARN and ERROR, while 1 and 2 are dropped. A location is
    // joined to webview by a colon, and a null one counts as absent. The file, line and keyValues
    // arguments are accepted but do not show in the written line.
    const Case cases[] = {
        {{{"level", 5}, {"message", "加载失败"}, {"location", "<anonymous>@app://localhost/assets/index.js:1:234"}},
         "2025-03-07 14:05:09.123 [ERROR webview:<anonymous>@app://localhost/assets/index.js:1:234] 加载失败\n"},
        {{{"level", 3}, {"message", "started"}}, "2025-03-07 14:05:09.123 [INFO webview] started\n"},
        {{{"level", 4}, {"message", "w"}, {"location", nullptr}, {"file", nullptr}, {"line", nullptr}, {"keyValues", nullptr}},
         "2025-03-07 14:05:09.123 [WARN webview] w\n"},
        {{{"level", 3}, {"message", "m"}, {"location", "f@x.js:1:2"}, {"file", "x.js"}, {"line", 1}, {"keyValues", {{"k", "v"}}}},
         "2025-03-07 14:05:09.123 [INFO webview:f@x.js:1:2] m\n"},
        {{{"level", 2}, {"message", "debug"}}, ""},
        {{{"level", 1}, {"message", "trace"}}, ""},
    };
    // The commands are registered once, before any logger exists, so the command must find the
    // installed logger anew on each call.
    CommandTable table;
    vellumine::lib::logging::registerLogCommands(table);
    for (const auto &testCase : cases) {
        TempFolder folder;
        ManualClock clock;
        // With both streams null, the log file is the only target left to check.
        Logger logger({folder.path, clock.clock(), nullptr, nullptr});
        logger.install();
        EXPECT_EQ(callLog(table, testCase.args), json()) << testCase.args.dump();
        EXPECT_EQ(readFile(folder.path / "logs.log"), testCase.line) << testCase.args.dump();
    }
}

TEST(LogCommands, RefusesMalformedArguments)
{
    struct Case {
        json args;
        const char *error;
    };
    // The numbers 0 and 6 lie just outside the valid range on either side. The text "3" is refused
    // for its type and is not converted to a number.
    const Case cases[] = {
        {{{"message", "m"}},
         "invalid args `level` for command `plugin:log|log`: command plugin:log|log missing required key level"},
        {{{"level", 6}, {"message", "m"}},
         "invalid args `level` for command `plugin:log|log`: invalid value: integer `6`, expected a level from 1 to 5"},
        {{{"level", 0}, {"message", "m"}},
         "invalid args `level` for command `plugin:log|log`: invalid value: integer `0`, expected a level from 1 to 5"},
        {{{"level", "3"}, {"message", "m"}},
         "invalid args `level` for command `plugin:log|log`: invalid type: string \"3\", expected i64"},
        {{{"level", 3}},
         "invalid args `message` for command `plugin:log|log`: command plugin:log|log missing required key message"},
        {{{"level", 3}, {"message", "m"}, {"location", 5}},
         "invalid args `location` for command `plugin:log|log`: invalid type: integer `5`, expected a string"},
        {{{"level", 3}, {"message", "m"}, {"keyValues", "k=v"}},
         "invalid args `keyValues` for command `plugin:log|log`: invalid type: string \"k=v\", expected a map"},
    };
    CommandTable table;
    vellumine::lib::logging::registerLogCommands(table);
    for (const auto &testCase : cases) {
        try {
            callLog(table, testCase.args);
            // Reached only when the call did not throw, which would otherwise let the row pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << testCase.args.dump();
        } catch (const vellumine::host::CommandError &error) {
            EXPECT_STREQ(error.what(), testCase.error);
        }
    }
}
