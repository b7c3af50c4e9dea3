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

// A link in place of the file itself is the user's (a history moved to another disk) and is
// followed wherever it leads; what it leads to is opened as a file in its place would be, so a
// document that is no database or store is never written. One that leads nowhere is left as it
// is: a database says so, and a store runs on its defaults in memory.
TEST_F(DataFileNames, AFileLinkIsFollowedAndOneThatLeadsNowhereIsLeftAsItIs)
{
    home.write("Moved/history.db", "");
    home.write("Moved/settings.json", R"({"theme": "dark"})");
    fs::create_symlink(home / "Moved/history.db", data / "clipboard.db");
    fs::create_symlink(home / "Moved/settings.json", data / "settings.json");

    ASSERT_TRUE(test::runCommand(table, "plugin:sql|load", {{"db", "sqlite:clipboard.db"}}).ok);
    ASSERT_TRUE(test::runCommand(table, "plugin:sql|execute", {{"db", "sqlite:clipboard.db"}, {"query", "CREATE TABLE t (x)"}, {"values", json::array()}}).ok);
    EXPECT_GT(fs::file_size(home / "Moved/history.db"), 0u);
    ASSERT_TRUE(test::runCommand(table, "plugin:store|load", {{"path", "settings.json"}}).ok);
    EXPECT_EQ(test::runCommand(table, "plugin:store|get", {{"path", "settings.json"}, {"key", "theme"}}).value, json::array({"dark", true}));
    ASSERT_TRUE(test::runCommand(table, "plugin:store|set", {{"path", "settings.json"}, {"key", "theme"}, {"value", "pink"}}).ok);
    ASSERT_TRUE(test::runCommand(table, "plugin:store|save", {{"path", "settings.json"}}).ok);
    EXPECT_EQ(json::parse(home.read("Moved/settings.json"))["theme"], "pink");
    for (const char *link : {"clipboard.db", "settings.json"})
        EXPECT_TRUE(fs::is_symlink(data / link)) << link;
    // The database's log and its index lie beside the file the link leads to, none beside the link.
    EXPECT_EQ(entriesOf(home / "Moved"),
              (std::vector<std::string>{"history.db", "history.db-shm", "history.db-wal", "settings.json"}));
    EXPECT_FALSE(fs::exists(data / "clipboard.db-wal"));

    // A document behind a link: neither a database nor a store, and never written.
    const auto document = test::runCommand(table, "plugin:sql|load", {{"db", "sqlite:thesis.json"}});
    EXPECT_FALSE(document.ok);
    EXPECT_EQ(document.error, "cannot open the database " + home / "Documents/thesis.txt" + ": file is not a database");
    ASSERT_TRUE(test::runCommand(table, "plugin:store|load", {{"path", "thesis.json"}, {"options", {{"defaults", {{"theme", "light"}}}}}}).ok);
    EXPECT_EQ(test::runCommand(table, "plugin:store|entries", {{"path", "thesis.json"}}).value, json::array({{"theme", "light"}}));
    const auto saved = test::runCommand(table, "plugin:store|save", {{"path", "thesis.json"}});
    EXPECT_FALSE(saved.ok);
    EXPECT_NE(saved.error.find("it is not a store file, so it was left as it is"), std::string::npos) << saved.error;

    // A link to nowhere.
    const auto nowhere = test::runCommand(table, "plugin:sql|load", {{"db", "sqlite:dangling.db"}});
    EXPECT_FALSE(nowhere.ok);
    EXPECT_EQ(nowhere.error, "the file " + (data / "dangling.db").string() + " is a link to " + home / "Documents/missing.db" +
                                 ", which does not exist; it was left as it is");
    ASSERT_TRUE(test::runCommand(table, "plugin:store|load", {{"path", "dangling.db"}}).ok);
    const auto notSaved = test::runCommand(table, "plugin:store|save", {{"path", "dangling.db"}});
    EXPECT_FALSE(notSaved.ok);
    EXPECT_NE(notSaved.error.find("it is a link to " + home / "Documents/missing.db" + ", which does not exist"), std::string::npos)
        << notSaved.error;
    EXPECT_TRUE(fs::is_symlink(data / "dangling.db"));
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
