/*
 * Checks path handling on two levels: the text functions called directly, and the plugin:path
 * commands called by name through a command table. The command tests first register the commands
 * with a set of folders, then go through test::runCommand, which turns a thrown exception into the
 * error text of its answer. A success is therefore read from value and a refusal from error. The
 * sample paths are compared as text and need not exist on disk.
 */
#include "host/services/path_service.h"
#include "host/services/path_text.h"
#include "host/services/run_command.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellumine;
using namespace vellumine::host::services;
using nlohmann::json;

TEST(PathText, LexicalOperations)
{
    struct Case {
        const char *operation;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"normalize", "/a//b/./c/../d", "/a/b/d"},
        {"normalize", "a/b/../../..", ".."},
        {"normalize", "/../x", "/x"},
        {"normalize", "a/b/", "a/b/"},
        {"normalize", "", "."},
        {"normalize", "./", "./"},
        {"dirname", "/a/b/c.png", "/a/b"},
        {"dirname", "/a/b/", "/a"},
        {"dirname", "/a", "/"},
        {"dirname", "/", "/"},
        {"dirname", "c.png", "."},
        {"dirname", "", "."},
        {"basename", "/a/b/c.png", "c.png"},
        {"basename", "/a/b/", "b"},
        {"basename", "/", ""},
        {"extname", "/a/b/c.tar.gz", "gz"},
        {"extname", "/a/b.d/c", ""},
        {"extname", "/a/.profile", ""},
        {"extname", "file.", ""},
    };
    // The name becomes a std::string because == on two const char pointers would compare
    // addresses. Any name but the first three falls through to extname, so a misspelled operation
    // in the table would test the wrong function.
    for (const auto &c : cases) {
        const std::string operation = c.operation;
        const auto actual = operation == "normalize" ? path_text::normalize(c.input)
                            : operation == "dirname" ? path_text::dirname(c.input)
                            : operation == "basename" ? path_text::basename(c.input)
                                                      : path_text::extname(c.input);
        EXPECT_EQ(actual, c.expected) << c.operation << "(" << c.input << ")";
    }
    EXPECT_EQ(path_text::basename("/a/b/c.png", ".png"), "c");
    // A name that is nothing but the suffix keeps it, so the result is never cut down to an empty
    // string here.
    EXPECT_EQ(path_text::basename("/a/.png", ".png"), ".png");

    EXPECT_EQ(path_text::join({"/data", "images/", "../logs", "a.log"}), "/data/logs/a.log");
    EXPECT_EQ(path_text::join({"", ""}), ".");
    // An absolute entry discards what stands before it: "/b" drops both "a" and the working
    // directory, then "c/../d" shrinks to "d".
    EXPECT_EQ(path_text::resolve({"a", "/b", "c/../d"}, "/cwd"), "/b/d");
    EXPECT_EQ(path_text::resolve({"a/", "b"}, "/cwd"), "/cwd/a/b");
    EXPECT_EQ(path_text::resolve({}, "/cwd"), "/cwd");
}

TEST(PathService, ResolvesTheProgramsFolders)
{
    host::AppFolders folders;
    folders.data = "/x/share/com.marn.Vellumine";
    folders.localData = "/x/state/com.marn.Vellumine";
    folders.config = "/x/config/com.marn.Vellumine";
    folders.resource = "/opt/vellumine/resources";
    folders.log = "/x/state/com.marn.Vellumine/logs";
    folders.home = "/home/someone";
    host::CommandTable table;
    registerPathCommands(table, folders);

    const std::pair<int, std::string> directories[] = {
        {14, folders.data}, {15, folders.localData}, {13, folders.config}, {11, folders.resource},
        {17, folders.log},  {21, folders.home},
    };
    for (const auto &[number, folder] : directories)
        EXPECT_EQ(test::runCommand(table, "plugin:path|resolve_directory", {{"directory", number}}).value, folder) << number;
    // The optional path is appended to the folder with a separator.
    EXPECT_EQ(test::runCommand(table, "plugin:path|resolve_directory", {{"directory", 14}, {"path", "settings.json"}}).value,
              folders.data + "/settings.json");
    // The temporary folder comes from the system, as AppFolders is given none here.
    EXPECT_EQ(test::runCommand(table, "plugin:path|resolve_directory", {{"directory", 12}}).value,
              std::filesystem::temp_directory_path().string());
    EXPECT_EQ(test::runCommand(table, "plugin:path|resolve_directory", {{"directory", 6}}).error,
              "unsupported base directory: 6");
}

TEST(PathService, CommandsTakeTheirArguments)
{
    host::CommandTable table;
    // No folders are filled in, since the answers below depend on the arguments alone.
    registerPathCommands(table, {});
    const auto run = [&](const char *command, const json &args) { return test::runCommand(table, command, args); };

    EXPECT_EQ(run("plugin:path|join", {{"paths", {"/a", "b"}}}).value, "/a/b");
    EXPECT_EQ(run("plugin:path|basename", {{"path", "/a/b.png"}, {"ext", ".png"}}).value, "b");
    EXPECT_EQ(run("plugin:path|is_absolute", {{"path", "/a"}}).value, true);
    EXPECT_EQ(run("plugin:path|is_absolute", {{"path", "a"}}).value, false);
    EXPECT_EQ(run("plugin:path|resolve", {{"paths", {"/a", "../b"}}}).value, "/b");
    // A lone string is refused, not taken as a list of one.
    EXPECT_EQ(run("plugin:path|join", {{"paths", "/a"}}).error,
              "invalid args `paths` for command `plugin:path|join`: invalid type: string \"/a\", expected a sequence");
    // A wrong element is reported under the name of the whole argument, without its position.
    EXPECT_EQ(run("plugin:path|join", {{"paths", {"/a", 1}}}).error,
              "invalid args `paths` for command `plugin:path|join`: invalid type: integer `1`, expected a string");
}
