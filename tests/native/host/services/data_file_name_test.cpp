// Store paths and database names that pages send must never reach a file outside the data folder.
#include "host/services/sql_commands.h"
#include "host/services/sql_service.h"
#include "host/services/store_commands.h"
#include "host/services/store_service.h"

#include "host/command_table.h"
#include "host/services/run_command.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using nlohmann::json;
using namespace vellumine;
using test::TempFolder;
namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kThesis = "chapter one, not JSON\n";

std::vector<std::string> entriesOf(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A home with a document beside the data folder, and links inside the data folder: to the
// document, to its folder, to nowhere, and one that stays inside.
class DataFileNames : public ::testing::Test {
protected:
    DataFileNames()
    {
        home.write("Documents/thesis.txt", kThesis);
        home.write("data/sub/kept.json", "{}");
        fs::create_directory_symlink(home / "Documents", data / "documents");
        fs::create_symlink(home / "Documents/thesis.txt", data / "thesis.json");
        fs::create_symlink(home / "Documents/missing.db", data / "dangling.db");
        fs::create_directory_symlink(data / "sub", data / "inner");
        stores = std::make_unique<host::StoreService>(data);
        sql = std::make_unique<host::SqlService>(data);
        host::registerStoreCommands(table, *stores);
        host::registerSqlCommands(table, *sql);
    }

    void expectDocumentsUntouched()
    {
        EXPECT_EQ(home.read("Documents/thesis.txt"), kThesis);
        EXPECT_EQ(entriesOf(home / "Documents"), std::vector<std::string>{"thesis.txt"});
    }

    TempFolder home;
    const fs::path data = home / "data";
    host::CommandTable table;
    std::unique_ptr<host::StoreService> stores;
    std::unique_ptr<host::SqlService> sql;
};

TEST_F(DataFileNames, NamesThatLeadOutOfTheDataFolderAreRefused)
{
    const std::pair<const char *, std::string> refused[] = {
        {"absolute", home / "Documents/thesis.txt"},
        {"climbing", "../Documents/thesis.txt"},
        {"climbing from a subfolder", "sub/../../Documents/thesis.txt"},
        {"through a folder link", "documents/thesis.txt"},
        {"the folder itself", "."},
    };
    for (const auto &[why, name] : refused) {
        SCOPED_TRACE(why);
        const auto store = test::runCommand(table, "plugin:store|load", {{"path", name}});
        const auto database = test::runCommand(table, "plugin:sql|load", {{"db", "sqlite:" + name}});
        EXPECT_FALSE(store.ok);
        EXPECT_FALSE(database.ok);
        EXPECT_TRUE(store.error.starts_with("a store path must be a relative name inside the data folder"))
            << store.error;
        EXPECT_TRUE(database.error.starts_with("a database name must be a relative name inside the data folder"))
            << database.error;
        EXPECT_TRUE(store.error.ends_with(": " + name)) << store.error;
        expectDocumentsUntouched();
    }
    EXPECT_FALSE(fs::exists(home / "Documents/missing.db"));
}

// A link in place of the file itself that leads out or nowhere: a database is refused; a store is
// left alone as a folder in its place is, running on its defaults in memory, and never reads or
// writes what the link points to.
TEST_F(DataFileNames, AFileLinkThatLeadsOutIsRefusedAsADatabaseAndLeftAloneAsAStore)
{
    const std::pair<const char *, std::string> links[] = {{"a file link", "thesis.json"}, {"a link to nowhere", "dangling.db"}};
    for (const auto &[why, name] : links) {
        SCOPED_TRACE(why);
        const auto database = test::runCommand(table, "plugin:sql|load", {{"db", "sqlite:" + name}});
        EXPECT_FALSE(database.ok);
        EXPECT_TRUE(database.error.starts_with("a database name must be a relative name inside the data folder"))
            << database.error;

        const json defaults = {{"theme", "light"}};
        ASSERT_TRUE(test::runCommand(table, "plugin:store|load", {{"path", name}, {"options", {{"defaults", defaults}}}}).ok);
        EXPECT_EQ(test::runCommand(table, "plugin:store|entries", {{"path", name}}).value, json::array({{"theme", "light"}}));
        ASSERT_TRUE(test::runCommand(table, "plugin:store|set", {{"path", name}, {"key", "theme"}, {"value", "dark"}}).ok);
        const auto saved = test::runCommand(table, "plugin:store|save", {{"path", name}});
        EXPECT_FALSE(saved.ok);
        EXPECT_NE(saved.error.find("it is a link (to " + home / "Documents/"), std::string::npos) << saved.error;
        EXPECT_TRUE(fs::is_symlink(data / name));
        expectDocumentsUntouched();
    }
    stores.reset();
    EXPECT_FALSE(fs::exists(home / "Documents/missing.db"));
    expectDocumentsUntouched();
}

TEST_F(DataFileNames, PlainNamesAndLinksThatStayInsideOpen)
{
    for (const std::string name : {"settings.json", "plugins/notes.json", "inner/kept.json", "./run.json"}) {
        SCOPED_TRACE(name);
        const auto store = test::runCommand(table, "plugin:store|load", {{"path", name}});
        EXPECT_TRUE(store.ok) << store.error;
        const auto database = test::runCommand(table, "plugin:sql|load", {{"db", "sqlite:" + name + ".db"}});
        EXPECT_TRUE(database.ok) << database.error;
    }
    EXPECT_TRUE(fs::exists(data / "plugins/notes.json.db"));
    EXPECT_TRUE(fs::exists(data / "sub/kept.json.db"));
    expectDocumentsUntouched();
}

// Only a store file of its own kind is renamed aside and replaced: loading the history database as
// a store must not set it aside, nor may a link put in place of a store file after it was opened
// (that one is left alone at the reload).
TEST_F(DataFileNames, OnlyTheProgramsOwnStoreFilesAreSetAside)
{
    const std::string history = "SQLite format 3\0 rows of history"s;
    home.write("data/clipboard.db", history);
    const auto asDatabase = test::runCommand(table, "plugin:store|load", {{"path", "clipboard.db"}});
    EXPECT_FALSE(asDatabase.ok);
    EXPECT_NE(asDatabase.error.find("it is not a store file, so it was left as it is"), std::string::npos)
        << asDatabase.error;
    EXPECT_EQ(home.read("data/clipboard.db"), history);

    ASSERT_TRUE(test::runCommand(table, "plugin:store|load", {{"path", "notes.json"}}).ok);
    fs::remove(data / "notes.json");
    fs::create_symlink(home / "Documents/thesis.txt", data / "notes.json");
    EXPECT_TRUE(test::runCommand(table, "plugin:store|reload", {{"path", "notes.json"}}).ok);
    EXPECT_FALSE(test::runCommand(table, "plugin:store|save", {{"path", "notes.json"}}).ok);
    EXPECT_TRUE(fs::is_symlink(data / "notes.json"));
    expectDocumentsUntouched();

    const auto kinds = entriesOf(data);
    EXPECT_TRUE(std::none_of(kinds.begin(), kinds.end(), [](const std::string &name) {
        return name.find(".corrupt-") != std::string::npos;
    }));
}

} // namespace
