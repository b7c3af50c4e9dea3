/*
 * Runs the SQL commands by name through the command table, with JSON arguments and a window label,
 * against a real SQLite file in a temporary folder. Googletest builds a new fixture object for
 * each test, so folder, service and table start fresh and no test sees another's rows. The helpers
 * build the arguments and pass them to one lookup-and-run method, and failures travel as
 * exceptions whose text the tests compare. Most tests send no load first, because a statement
 * opens the named database on its first use. The tests for giving up statements and for concurrent
 * callers partly go round the helpers, to the command table or the service itself.
 */
#include "host/services/sql_commands.h"
#include "host/services/sql_service.h"

#include "host/command_table.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using nlohmann::json;
using namespace vellumine;
using test::TempFolder;

const std::string kDb = "sqlite:clipboard.db";

// Fixture that registers the commands over a service on its own temporary folder.
class SqlCommands : public ::testing::Test {
protected:
    SqlCommands() : service(folder.path()) { host::registerSqlCommands(table, service); }

    // Runs the command's body directly on the calling thread and returns its answer; an exception
    // from the body passes through to the caller. An unregistered name throws too, so a mistyped
    // command fails the test instead of crashing on a null pointer.
    json call(const std::string &command, json args, const char *window = "list")
    {
        const auto *found = table.find("plugin:sql|" + command);
        if (!found)
            throw std::runtime_error("no command " + command);
        // Checks only where the command asks to run. The expectation is not fatal, so the body
        // still runs after a mismatch.
        EXPECT_EQ(found->runOn, host::RunOn::Task) << command;
        const host::CallContext context{QString::fromLatin1(window), nullptr, {}};
        return std::get<host::CommandBody>(found->body)(args, context);
    }
    // The values must form a JSON array, one item per parameter; a braced list such as {"a", "b"}
    // at the call becomes that array.
    json execute(const std::string &query, json values = json::array())
    {
        return call("execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }
    json select(const std::string &query, json values = json::array())
    {
        return call("select", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }
    // Turns a failure into its text. Success gives "(no error)", so a test that only needs some
    // failure compares against that text with EXPECT_NE.
    std::string errorOf(const std::string &command, json args)
    {
        try {
            call(command, std::move(args));
        } catch (const std::exception &error) {
            return error.what();
        }
        return "(no error)";
    }
    std::string executeError(const std::string &query, json values = json::array())
    {
        return errorOf("execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }

    // The order of these members matters: the service is built from the folder's path, and
    // destruction runs backwards, so the table and the service are gone before the folder.
    TempFolder folder;
    host::SqlService service;
    host::CommandTable table;
};

TEST_F(SqlCommands, LoadOpensTheNamedFileInTheDataFolder)
{
    EXPECT_EQ(call("load", {{"db", kDb}}), kDb);
    EXPECT_TRUE(std::filesystem::exists(folder / "clipboard.db"));

    // Three ways to be refused: no scheme, another scheme, and the right scheme with no file name
    // after it. The error repeats the name as it was given.
    for (const char *name : {"clipboard.db", "mysql://localhost/x", "sqlite:"})
        EXPECT_EQ(errorOf("load", {{"db", name}}), std::string("invalid connection url: ") + name);
}

// A history file that is no database, or a damaged one, fails the load with its reason and stays
// byte for byte as it was, whatever the windows send afterwards.
TEST_F(SqlCommands, ADamagedDatabaseFailsToLoadAndIsNeverWritten)
{
    std::string healthy;
    {
        TempFolder other;
        host::SqlService made(other.path());
        made.execute(kDb, "CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('row')", nullptr);
        // Closed before the file is read, so the bytes are taken with no connection open on them.
        made.close(kDb);
        healthy = other.read("clipboard.db");
    }
    // SQLite's default page is 4096 bytes and the table's rows start on a second page. Were the
    // file no longer than that, the "cut after the first page" case would be the whole, healthy
    // file.
    ASSERT_GT(healthy.size(), 4096u);
    const std::pair<const char *, std::string> files[] = {
        {"not a database", "these are someone's notes, not a database\n"},
        {"cut inside the header", healthy.substr(0, 60)},
        {"cut after the first page", healthy.substr(0, 4096)},
    };
    for (const auto &[name, bytes] : files) {
        SCOPED_TRACE(name);
        folder.write("clipboard.db", bytes);
        const std::string error = errorOf("load", {{"db", kDb}});
        EXPECT_TRUE(error.starts_with("cannot open the database " + folder / "clipboard.db" + ": ")) << error;
        // Either text will do: the test does not fix which kind of damage gives which SQLite
        // message.
        EXPECT_TRUE(error.ends_with("file is not a database") || error.ends_with("database disk image is malformed"))
            << error;
        // Statements open a database on first use, so this one could reach the damaged file
        // despite the failed load. It has to fail as well, and the checks after it show that
        // neither the file changed nor a journal was left.
        EXPECT_NE(executeError("CREATE TABLE IF NOT EXISTS clipboard_items (id INTEGER PRIMARY KEY)"), "(no error)");
        EXPECT_EQ(folder.read("clipboard.db"), bytes);
        EXPECT_FALSE(std::filesystem::exists(folder / "clipboard.db-journal"));
    }

    // A folder in the file's place is another way to fail. The damaged file has to go first, since
    // a folder cannot be created over it.
    std::filesystem::remove(folder / "clipboard.db");
    std::filesystem::create_directory(folder / "clipboard.db");
    EXPECT_EQ(errorOf("load", {{"db", kDb}}),
              "cannot open the database " + folder / "clipboard.db" + ": unable to open database file");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "clipboard.db"));
}

TEST_F(SqlCommands, QuotesAndWildcardsInValuesStayData)
{
    execute("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, content TEXT)");
    const char *texts[] = {"it's", "say \"hi\"", "50% off", "a_b", "'); DROP TABLE items; --", "%", "中文 ✓", ""};
    for (const char *text : texts)
        execute("INSERT INTO items (content) VALUES ($1)", {text});

    // Eight rows for eight texts: the DROP TABLE text was stored and not run, and the empty string
    // made a row as well.
    EXPECT_EQ(select("SELECT count(*) AS n FROM items")[0]["n"], std::size(texts));
    for (const char *text : texts) {
        const json rows = select("SELECT content FROM items WHERE content = $1", {text});
        ASSERT_EQ(rows.size(), 1u) << text;
        EXPECT_EQ(rows[0]["content"], text);
    }
    // The pattern itself is a value: an escaped "%" finds only the rows that hold one.
    const json percent = select("SELECT content FROM items WHERE content LIKE $1 ESCAPE '\\' ORDER BY id", {"%\\%%"});
    // SQLite sees the pattern %\%%, meaning anything, a literal percent sign, anything. Without
    // the escape it would be three wildcards and match all eight rows.
    EXPECT_EQ(percent, json::parse(R"([{"content":"50% off"},{"content":"%"}])"));
}

TEST_F(SqlCommands, ParametersTakeTheirNumberedValue)
{
    execute("CREATE TABLE t (a TEXT, b TEXT, c TEXT)");
    // SQLite treats $2 as a name and gives it index 1, being the first it meets. Binding by that
    // index would put "first" into a; binding by the written number gives second, first, second.
    execute("INSERT INTO t (a, b, c) VALUES ($2, $1, $2)", {"first", "second"});
    execute("INSERT INTO t (a, b, c) VALUES (?, ?, ?)", {"x", "y", "z"});
    execute("INSERT INTO t (a, b, c) VALUES (?3, ?1, ?2)", {"1", "2", "3"});
    EXPECT_EQ(select("SELECT a, b, c FROM t ORDER BY rowid"), json::parse(R"([
        {"a":"second","b":"first","c":"second"}, {"a":"x","b":"y","c":"z"}, {"a":"3","b":"1","c":"2"}])"));

    // Too few values is an error that names the parameter, not a silent NULL.
    EXPECT_EQ(executeError("INSERT INTO t (a) VALUES ($3)", {"only", "two"}), "no value for parameter $3: 2 given");
    EXPECT_EQ(executeError("INSERT INTO t (a) VALUES (:name)", {"x"}),
              "unsupported parameter :name: values bind to $1, $2, ... or ?");
}

TEST_F(SqlCommands, ValuesRoundTripByType)
{
    // The column has no declared type, so SQLite converts nothing and typeof shows the type that
    // was bound.
    execute("CREATE TABLE v (x)");
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through one would come
    // back as 9007199254740992.
    const json values = json::parse(R"([null, 42, 9007199254740993, -1.5, "text", true, false, {"a":[1,"b"]}, [1,2]])");
    for (const auto &value : values)
        execute("INSERT INTO v (x) VALUES ($1)", {value});
    // JSON has no binary type, so the blob is written as an SQL literal. It reads back as an array
    // of byte numbers: 00 01 ff becomes [0,1,255].
    execute("INSERT INTO v (x) VALUES (x'0001ff')");

    const json rows = select("SELECT x, typeof(x) AS type FROM v ORDER BY rowid");
    EXPECT_EQ(rows, json::parse(R"([
        {"x":null,"type":"null"}, {"x":42,"type":"integer"}, {"x":9007199254740993,"type":"integer"},
        {"x":-1.5,"type":"real"}, {"x":"text","type":"text"}, {"x":1,"type":"integer"}, {"x":0,"type":"integer"},
        {"x":"{\"a\":[1,\"b\"]}","type":"text"}, {"x":"[1,2]","type":"text"}, {"x":[0,1,255],"type":"blob"}])"));

    // A NULL bound to a comparison matches nothing; IS finds the stored NULL.
    EXPECT_EQ(select("SELECT count(*) AS n FROM v WHERE x IS $1", {nullptr})[0]["n"], 1);
}

TEST_F(SqlCommands, ExecuteAnswersRowsAffectedAndLastInsertId)
{
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into more macro arguments.
    EXPECT_EQ(execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER)"),
              (json{{"rowsAffected", 0}, {"lastInsertId", 0}}));
    EXPECT_EQ(execute("INSERT INTO t (n) VALUES (1), (2), (3)"), (json{{"rowsAffected", 3}, {"lastInsertId", 3}}));
    // n holds 1, 2 and 3, so n >= 2 changes two rows.
    EXPECT_EQ(execute("UPDATE t SET n = n + 1 WHERE n >= $1", {2})["rowsAffected"], 2);
    // A statement that writes nothing does not repeat the previous count.
    EXPECT_EQ(execute("CREATE TABLE u (x)")["rowsAffected"], 0);
    EXPECT_EQ(execute("DELETE FROM t WHERE n > 100")["rowsAffected"], 0);
    // Several statements in one query add up.
    EXPECT_EQ(execute("INSERT INTO u VALUES ($1); INSERT INTO u VALUES ($2);", {"a", "b"})["rowsAffected"], 2);
}

TEST_F(SqlCommands, ErrorsComeBackAsTheDatabaseText)
{
    execute("CREATE TABLE tags (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE)");
    execute("INSERT INTO tags (name) VALUES ($1)", {"work"});
    EXPECT_EQ(executeError("INSERT INTO tags (name) VALUES ($1)", {"work"}), "UNIQUE constraint failed: tags.name");
    EXPECT_EQ(executeError("INSERT INTO tags (name) VALUES (NULL)"), "NOT NULL constraint failed: tags.name");
    EXPECT_EQ(errorOf("select", {{"db", kDb}, {"query", "SELECT * FROM nope"}, {"values", json::array()}}),
              "no such table: nope");
    EXPECT_EQ(executeError("SELEC 1"), "near \"SELEC\": syntax error");
    EXPECT_EQ(errorOf("execute", {{"db", kDb}, {"query", "SELECT 1"}, {"values", "x"}}),
              "invalid args `values` for command `plugin:sql|execute`: invalid type: string \"x\", expected a sequence");
}

// A query that fails inside the transaction it began rolls it back: what it wrote is gone, and the
// next caller's statements are not held in it. One begun by an earlier call stays the caller's.
TEST_F(SqlCommands, AQueryThatFailsLeavesNoTransactionItBeganOpen)
{
    execute("CREATE TABLE t (x INTEGER UNIQUE)");
    // The second insert breaks the UNIQUE rule, so the COMMIT behind it is not reached.
    EXPECT_NE(executeError("BEGIN IMMEDIATE; INSERT INTO t VALUES (1); INSERT INTO t VALUES (1); COMMIT"), "(no error)");
    EXPECT_EQ(select("SELECT COUNT(*) AS n FROM t"), json::parse(R"([{"n": 0}])"));
    execute("BEGIN; INSERT INTO t VALUES (2)");
    // SQLite undoes just the failing insert here. Had the service rolled back the whole
    // transaction, the COMMIT that follows would fail for want of one and the row 2 would be lost.
    EXPECT_NE(executeError("INSERT INTO t VALUES (2)"), "(no error)");
    execute("COMMIT");
    EXPECT_EQ(select("SELECT x FROM t"), json::parse(R"([{"x": 2}])"));
}

TEST_F(SqlCommands, ForeignKeysAreEnforced)
{
    // SQLite keeps this setting per connection, and its usual default is off; without it the
    // orphan row below would be accepted and the delete would not cascade.
    EXPECT_EQ(select("PRAGMA foreign_keys"), json::parse(R"([{"foreign_keys":1}])"));
    execute("CREATE TABLE items (id INTEGER PRIMARY KEY)");
    execute("CREATE TABLE item_tags (item_id INTEGER, FOREIGN KEY (item_id) REFERENCES items (id) ON DELETE CASCADE)");
    execute("INSERT INTO items (id) VALUES (1)");
    execute("INSERT INTO item_tags (item_id) VALUES (1)");
    EXPECT_EQ(executeError("INSERT INTO item_tags (item_id) VALUES (2)"), "FOREIGN KEY constraint failed");

    execute("DELETE FROM items WHERE id = 1");
    EXPECT_EQ(select("SELECT count(*) AS n FROM item_tags")[0]["n"], 0);
}

TEST_F(SqlCommands, EveryWindowSharesOneDatabaseEvenAfterAClose)
{
    call("load", {{"db", kDb}}, "list");
    execute("CREATE TABLE t (n INTEGER)");
    call("load", {{"db", kDb}}, "tags");
    // Loads are not counted: after two of them, one close already closes the database and the next
    // finds nothing to close.
    EXPECT_EQ(call("close", {{"db", kDb}}, "tags"), true);
    EXPECT_EQ(call("close", {{"db", kDb}}, "tags"), false);

    // The list window goes on: the name opens again on its next use.
    EXPECT_EQ(execute("INSERT INTO t VALUES (1)")["rowsAffected"], 1);
    // Another spelling of the name is the same file.
    EXPECT_EQ(call("select", {{"db", "sqlite:./clipboard.db"}, {"query", "SELECT n FROM t"}, {"values", json::array()}}),
              json::parse(R"([{"n":1}])"));
}

// A page gives up its own statements by the key it tagged them with: the command runs at once,
// ahead of the page's calls waiting, and only that window's statements of that key answer as given up.
TEST_F(SqlCommands, AWindowGivesUpItsOwnTaggedStatements)
{
    // Looked up directly because the helper adds the plugin prefix and expects a command that runs
    // as a task.
    const auto *giveUp = table.find("give_up_statements");
    ASSERT_NE(giveUp, nullptr);
    EXPECT_EQ(giveUp->runOn, host::RunOn::UiThread);
    EXPECT_EQ(giveUp->lane, host::CommandLane::Ahead);
    const auto giveUpIn = [&](const char *window, json args) {
        return std::get<host::CommandBody>(giveUp->body)(args, host::CallContext{QString::fromLatin1(window), nullptr, {}});
    };
    const auto tagged = [](const std::string &key) {
        return json{{"db", kDb}, {"query", "SELECT 1 AS n"}, {"values", json::array()}, {"giveUpKey", key}};
    };
    // The key is given up before any statement carries it, and the select sent afterwards is still
    // refused, so the service remembers the key for that window.
    EXPECT_EQ(giveUpIn("list", {{"key", "search 1"}}), json());
    EXPECT_EQ(errorOf("select", tagged("search 1")), "the statement was given up");
    EXPECT_EQ(call("select", tagged("search 1"), "settings"), json::parse(R"([{"n":1}])"));
    EXPECT_EQ(call("select", tagged("search 2")), json::parse(R"([{"n":1}])"));

    // One byte over the limit of 256; the statement and the give-up command must both refuse it.
    const std::string tooLong(257, 'k');
    EXPECT_EQ(errorOf("select", tagged(tooLong)),
              "invalid args `giveUpKey` for command `plugin:sql|select`: a key of more than 256 bytes");
    try {
        giveUpIn("list", {{"key", tooLong}});
        ADD_FAILURE() << "a long key was taken";
    } catch (const std::exception &error) {
        EXPECT_STREQ(error.what(), "invalid args `key` for command `give_up_statements`: a key of more than 256 bytes");
    }
    EXPECT_TRUE(errorOf("select", {{"db", kDb}, {"query", "SELECT 1"}, {"giveUpKey", 5}}).starts_with("invalid args `giveUpKey`"));
}

// Statements from several threads run one at a time, so each caller's lastInsertId is its own row.
TEST_F(SqlCommands, ConcurrentCallersGetTheirOwnInsertIds)
{
    execute("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER)");
    constexpr int kThreads = 4;
    constexpr int kInserts = 20;
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    // The thread takes its owner number by copy, since the loop goes on changing the variable; the
    // rest is shared by reference and must outlive the joins.
    for (int owner = 0; owner < kThreads; ++owner)
        threads.emplace_back([&, owner] {
            for (int i = 0; i < kInserts; ++i) {
                const auto inserted = service.execute(kDb, "INSERT INTO t (owner) VALUES ($1)", {owner});
                // If another thread's insert could slip in before the id was read, this would
                // fetch that thread's row and the owner would differ.
                const json row = service.select(kDb, "SELECT owner FROM t WHERE id = $1", {inserted.lastInsertId});
                if (row.size() != 1 || row[0]["owner"] != owner)
                    ++mismatches;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, 0);
    // 4 threads with 20 inserts each must leave 80 rows, so no insert was lost.
    EXPECT_EQ(select("SELECT count(*) AS n FROM t")[0]["n"], kThreads * kInserts);
}

} // namespace
