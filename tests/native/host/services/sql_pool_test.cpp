// The history's pool: one writer and readers beside it, shared by every window; statements a page
// gives up; what a killed process leaves.
#include "host/services/sql_service.h"

#include "host/services/child_run.h"
#include "host/services/temp_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using namespace vellumine;
using test::TempFolder;
using test_support::waitUntil;

const std::string kDb = "sqlite:clipboard.db";
// A read of the history that never ends by itself.
const std::string kEndlessRead = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                 "SELECT max(i) AS i FROM n WHERE i > (SELECT count(*) FROM t)";
// A write that never ends by itself.
const std::string kEndlessWrite = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                  "INSERT INTO t (owner) SELECT 'endless' FROM n WHERE i < 0";

host::SqlCall as(const std::string &window, const std::string &key = {},
                 std::shared_ptr<const std::atomic_bool> pageLeft = nullptr)
{
    return {{window, std::move(pageLeft)}, key};
}

class SqlPool : public ::testing::Test {
protected:
    SqlPool() : service(folder.path())
    {
        service.execute(kDb, "CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT)", nullptr);
    }

    // Starts QUERY for WINDOW tagged KEY on a thread of its own: its rows, or its error text.
    std::future<std::string> startTagged(const std::string &window, const std::string &key, const std::string &query,
                                         std::shared_ptr<const std::atomic_bool> pageLeft = nullptr)
    {
        auto answer = std::async(std::launch::async, [=, this] {
            try {
                return service.select(kDb, query, nullptr, as(window, key, pageLeft)).dump();
            } catch (const std::exception &error) {
                return std::string(error.what());
            }
        });
        EXPECT_TRUE(waitUntil([&] { return service.running(window, key); }));
        return answer;
    }

    // Starts QUERY for the list window tagged KEY on a thread of its own: "(no error)" or its error text.
    std::future<std::string> runTagged(const std::string &query, const std::string &key)
    {
        return std::async(std::launch::async, [=, this] {
            try {
                service.execute(kDb, query, nullptr, as("list", key));
                return std::string("(no error)");
            } catch (const std::exception &error) {
                return std::string(error.what());
            }
        });
    }

    static bool answered(const std::future<std::string> &answer)
    {
        return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    std::int64_t count(const std::string &window = "list")
    {
        return service.select(kDb, "SELECT count(*) AS n FROM t", nullptr, as(window))[0]["n"].get<std::int64_t>();
    }

    TempFolder folder;
    host::SqlService service;
};

// One window's long read holds neither the other window's reads nor its writes.
TEST_F(SqlPool, AWindowsLongReadHoldsNoOtherWindowsStatements)
{
    auto endless = startTagged("list", "search", kEndlessRead);
    for (int i = 0; i < 20; ++i) {
        const auto inserted = service.execute(kDb, "INSERT INTO t (owner) VALUES ('settings')", nullptr, as("settings"));
        EXPECT_EQ(service.select(kDb, "SELECT owner FROM t WHERE id = $1", {inserted.lastInsertId}, as("settings")),
                  json::parse(R"([{"owner":"settings"}])"));
        // The long read's window reads beside it too, another search of its own.
        EXPECT_EQ(count("list"), i + 1);
    }
    EXPECT_FALSE(answered(endless));

    service.giveUp("list", "search");
    EXPECT_EQ(endless.get(), host::kStatementGivenUp);
}

// A long write holds no window's reads: they read what was committed before it.
TEST_F(SqlPool, ALongWriteHoldsNoReads)
{
    service.execute(kDb, "INSERT INTO t (owner) VALUES ('before')", nullptr, as("list"));
    auto writing = runTagged(kEndlessWrite, "write");
    ASSERT_TRUE(waitUntil([&] { return service.running("list", "write"); }));
    for (const char *window : {"settings", "tags", "list"})
        EXPECT_EQ(count(window), 1) << window;
    EXPECT_FALSE(answered(writing));
    service.giveUp("list", "write");
    EXPECT_EQ(writing.get(), host::kStatementGivenUp);
    EXPECT_EQ(count(), 1);
}

// A window's own write is seen by its next read, whichever connection each runs on; and what a
// statement asks of the connection itself is the writer's answer.
TEST_F(SqlPool, AWindowsReadSeesItsOwnWriteBefore)
{
    for (int i = 1; i <= 200; ++i) {
        service.execute(kDb, "INSERT INTO t (owner) VALUES ('list')", nullptr, as("list"));
        ASSERT_EQ(count(), i);
    }
    const auto inserted = service.execute(kDb, "INSERT INTO t (owner) VALUES ('x')", nullptr, as("list"));
    EXPECT_EQ(service.select(kDb, "SELECT last_insert_rowid() AS id, changes() AS n", nullptr, as("list")),
              (json::array({{{"id", inserted.lastInsertId}, {"n", 1}}})));
    // A statement that writes as it answers rows runs on the writer.
    EXPECT_EQ(service.select(kDb, "UPDATE t SET owner = 'y' WHERE id = $1 RETURNING owner", {inserted.lastInsertId}, as("list")),
              json::parse(R"([{"owner":"y"}])"));
    EXPECT_EQ(service.select(kDb, "WITH d AS (SELECT 1) DELETE FROM t WHERE id = $1 RETURNING id", {inserted.lastInsertId},
                             as("list")).size(), 1u);
    // A table made just before is read at once.
    service.execute(kDb, "CREATE TABLE u (x); INSERT INTO u VALUES (7)", nullptr, as("list"));
    EXPECT_EQ(service.select(kDb, "SELECT x FROM u", nullptr, as("settings")), json::parse(R"([{"x":7}])"));
}

// A transaction a window opens over several calls stays on the writer to its end: that window reads
// what it wrote inside it, the others read what was committed and their writes wait for its end.
TEST_F(SqlPool, ATransactionOverSeveralCallsStaysOneWindows)
{
    service.execute(kDb, "BEGIN", nullptr, as("list"));
    service.execute(kDb, "INSERT INTO t (owner) VALUES ('list')", nullptr, as("list"));
    EXPECT_EQ(count("list"), 1);
    EXPECT_EQ(count("settings"), 0);
    // Another window's write waits for the transaction's end and is no part of it.
    auto write = std::async(std::launch::async, [this] {
        service.execute(kDb, "INSERT INTO t (owner) VALUES ('settings')", nullptr, as("settings", "write"));
    });
    ASSERT_TRUE(waitUntil([&] { return service.running("settings", "write"); }));
    service.execute(kDb, "ROLLBACK", nullptr, as("list"));
    write.get();
    EXPECT_EQ(service.select(kDb, "SELECT owner FROM t", nullptr, as("list")), json::parse(R"([{"owner":"settings"}])"));

    // One that waits for another window's transaction longer than SQLite would fails as SQLite does.
    service.execute(kDb, "BEGIN; INSERT INTO t (owner) VALUES ('list')", nullptr, as("list"));
    EXPECT_THROW(
        {
            try {
                service.execute(kDb, "DELETE FROM t", nullptr, as("settings"));
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "database is locked");
                throw;
            }
        },
        std::runtime_error);
    service.execute(kDb, "COMMIT", nullptr, as("list"));
    EXPECT_EQ(count("settings"), 2);
}

// A transaction whose page has gone is rolled back when the writer is wanted, even by the same
// window's next document.
TEST_F(SqlPool, ATransactionWhosePageWentIsRolledBack)
{
    auto left = std::make_shared<std::atomic_bool>(false);
    service.execute(kDb, "BEGIN; INSERT INTO t (owner) VALUES ('list')", nullptr, as("list", {}, left));
    *left = true;
    service.execute(kDb, "INSERT INTO t (owner) VALUES ('next document')", nullptr, as("list"));
    EXPECT_EQ(service.select(kDb, "SELECT owner FROM t", nullptr, as("settings")), json::parse(R"([{"owner":"next document"}])"));
}

TEST_F(SqlPool, AGivenUpKeyStopsItsStatementsOnly)
{
    auto mine = startTagged("list", "search 1", kEndlessRead);
    auto other = startTagged("list", "search 2", kEndlessRead);
    auto sameKeyOtherWindow = startTagged("settings", "search 1", kEndlessRead);
    service.giveUp("list", "search 1");
    EXPECT_EQ(mine.get(), host::kStatementGivenUp);
    // What comes with the key later answers at once, whatever it would do.
    for (const char *query : {kEndlessRead.c_str(), "INSERT INTO t (owner) VALUES ('late')", "SELECT 1"})
        EXPECT_THROW(service.select(kDb, query, nullptr, as("list", "search 1")), host::SqlGivenUp) << query;
    EXPECT_EQ(count(), 0);
    EXPECT_FALSE(answered(other));
    EXPECT_FALSE(answered(sameKeyOtherWindow));

    // A page that goes stops what it tagged.
    auto pageLeft = std::make_shared<std::atomic_bool>(false);
    auto leaving = startTagged("tags", "search", kEndlessRead, pageLeft);
    *pageLeft = true;
    EXPECT_EQ(leaving.get(), host::kStatementGivenUp);

    service.giveUp("list", "search 2");
    service.giveUp("settings", "search 1");
    EXPECT_EQ(other.get(), host::kStatementGivenUp);
    EXPECT_EQ(sameKeyOtherWindow.get(), host::kStatementGivenUp);
    // A statement given up on the writer, inside a transaction it began, leaves nothing behind.
    auto writing = runTagged("BEGIN; INSERT INTO t (owner) VALUES ('half'); " + kEndlessWrite + "; COMMIT", "write");
    ASSERT_TRUE(waitUntil([&] { return service.running("list", "write"); }));
    service.giveUp("list", "write");
    EXPECT_EQ(writing.get(), host::kStatementGivenUp);
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(service.execute(kDb, "INSERT INTO t (owner) VALUES ('after')", nullptr, as("settings")).rowsAffected, 1);
}

// A give-up never leaves part of a query's writes behind: once something it wrote lasts (committed
// on its own, or inside the page's own transaction, which an interrupted write would roll back
// whole), the query runs to its end.
TEST_F(SqlPool, AGiveUpLeavesNoHalfAppliedWrite)
{
    const std::string longInsert = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 1000000) "
                                   "INSERT INTO t (owner) SELECT 'long' FROM n";
    const auto owned = [this](const char *owner) {
        return service.select(kDb, "SELECT count(*) AS n FROM t WHERE owner = $1", {owner}, as("settings"))[0]["n"];
    };

    // Outside a transaction: the first insert is committed before the second starts.
    auto both = runTagged("INSERT INTO t (owner) VALUES ('first'); " + longInsert, "write 1");
    ASSERT_TRUE(waitUntil([&] { return owned("first") == 1; }));
    service.giveUp("list", "write 1");
    EXPECT_EQ(both.get(), "(no error)");
    EXPECT_EQ(owned("long"), 1000000);

    // Inside the page's transaction: its earlier write stays in it, with the rest of what it sends.
    service.execute(kDb, "DELETE FROM t; BEGIN; INSERT INTO t (owner) VALUES ('before')", nullptr, as("list"));
    auto inside = runTagged(longInsert, "write 2");
    ASSERT_TRUE(waitUntil([&] { return service.running("list", "write 2"); }));
    service.giveUp("list", "write 2");
    inside.get();
    service.execute(kDb, "INSERT INTO t (owner) VALUES ('after')", nullptr, as("list"));
    service.execute(kDb, "COMMIT", nullptr, as("list"));
    EXPECT_EQ(owned("before"), owned("after"));
    EXPECT_EQ(owned("before"), 1);
    // A query that ends the page's transaction has made it last.
    service.execute(kDb, "DELETE FROM t; BEGIN; INSERT INTO t (owner) VALUES ('committed')", nullptr, as("list"));
    auto ending = runTagged("COMMIT; " + longInsert, "write 4");
    ASSERT_TRUE(waitUntil([&] { return owned("committed") == 1; }));
    service.giveUp("list", "write 4");
    EXPECT_EQ(ending.get(), "(no error)");
    EXPECT_EQ(owned("long"), 1000000);
    // A read given up there leaves the transaction as it was.
    service.execute(kDb, "BEGIN; INSERT INTO t (owner) VALUES ('kept')", nullptr, as("list"));
    auto reading = startTagged("list", "read", kEndlessRead);
    service.giveUp("list", "read");
    EXPECT_EQ(reading.get(), host::kStatementGivenUp);
    service.execute(kDb, "COMMIT", nullptr, as("list"));
    EXPECT_EQ(owned("kept"), 1);

    // A single write given up while it runs rolls back whole; so does one in a transaction the query
    // began (see AGivenUpKeyStopsItsStatementsOnly).
    service.execute(kDb, "DELETE FROM t", nullptr, as("list"));
    auto single = runTagged(kEndlessWrite, "write 3");
    ASSERT_TRUE(waitUntil([&] { return service.running("list", "write 3"); }));
    service.giveUp("list", "write 3");
    EXPECT_EQ(single.get(), host::kStatementGivenUp);
    EXPECT_EQ(count(), 0);
}

// More windows reading at once than there are readers kept: none waits for another's read.
TEST_F(SqlPool, EveryReaderBusyHoldsNoFurtherRead)
{
    std::vector<std::future<std::string>> endless;
    for (int window = 0; window < 12; ++window)
        endless.push_back(startTagged("window " + std::to_string(window), "search", kEndlessRead));
    auto read = std::async(std::launch::async, [this] {
        return service.select(kDb, "SELECT count(*) AS n FROM t WHERE owner = 'settings'", nullptr, as("settings"))[0]["n"];
    });
    auto storing = std::async(std::launch::async, [this] {
        return service.execute(kDb, "INSERT INTO t (owner) SELECT 'copy' WHERE NOT EXISTS (SELECT 1 FROM t WHERE owner = 'copy')",
                               nullptr, as("list")).rowsAffected;
    });
    const bool answered = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready &&
                          storing.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    for (int window = 0; window < 12; ++window)
        service.giveUp("window " + std::to_string(window), "search");
    for (auto &answer : endless)
        EXPECT_EQ(answer.get(), host::kStatementGivenUp);
    ASSERT_TRUE(answered);
    EXPECT_EQ(read.get(), 0);
    EXPECT_EQ(storing.get(), 1);
}

// Closing the database while another window's statement runs: that statement goes on to its end,
// and the next statements of every window open it again.
TEST_F(SqlPool, ACloseWhileAnotherWindowReadsBreaksNeither)
{
    auto endless = startTagged("list", "search", kEndlessRead);
    EXPECT_TRUE(service.close(kDb));
    service.execute(kDb, "INSERT INTO t (owner) VALUES ('tags')", nullptr, as("tags"));
    EXPECT_EQ(count("list"), 1);
    EXPECT_FALSE(answered(endless));
    service.giveUp("list", "search");
    EXPECT_EQ(endless.get(), host::kStatementGivenUp);
    EXPECT_TRUE(service.close(kDb));
    // The last connection folds the log into the file.
    EXPECT_FALSE(std::filesystem::exists(folder / "clipboard.db-wal"));
    EXPECT_EQ(count("settings"), 1);
}

// The log grows by a large write while it is made; it is emptied into the file and cut at once
// after it, or, while another window still reads from it, after the next write; and the file gives
// back at once what a VACUUM frees.
TEST_F(SqlPool, ALargeWriteLeavesNoLargeLog)
{
    const auto logBytes = [this] { return std::filesystem::file_size(folder / "clipboard.db-wal"); };
    const std::string large(20'000'000, 'x');
    service.execute(kDb, "INSERT INTO t (owner) VALUES ($1)", {large}, as("list"));
    EXPECT_EQ(logBytes(), 0u);

    auto endless = startTagged("settings", "search", kEndlessRead);
    service.execute(kDb, "INSERT INTO t (owner) VALUES ($1)", {large}, as("list"));
    EXPECT_GT(logBytes(), large.size());
    service.giveUp("settings", "search");
    EXPECT_EQ(endless.get(), host::kStatementGivenUp);
    service.execute(kDb, "INSERT INTO t (owner) VALUES ('small')", nullptr, as("list"));
    EXPECT_LT(logBytes(), 100'000u);
    EXPECT_EQ(count(), 3);

    // What a VACUUM gives back leaves the file at once.
    const auto fileBytes = [this] { return std::filesystem::file_size(folder / "clipboard.db"); };
    service.execute(kDb, "DELETE FROM t", nullptr, as("list"));
    EXPECT_GT(fileBytes(), 2 * large.size());
    service.execute(kDb, "VACUUM", nullptr, as("list"));
    EXPECT_LT(fileBytes(), 100'000u);
    EXPECT_EQ(logBytes(), 0u);
}

// A history in WAL mode is read where no shared index of its log can be made beside it (a full
// disk, a file size limit, a read-only folder), as before it was in WAL mode; a write there fails
// with SQLite's error and changes nothing.
TEST_F(SqlPool, AHistoryIsReadWhereItsLogCannotBeIndexed)
{
    const std::string row(2000, 'r');
    service.execute(kDb, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 100) "
                         "INSERT INTO t (owner) SELECT $1 FROM n", {row});
    ASSERT_TRUE(service.close(kDb));
    ASSERT_FALSE(std::filesystem::exists(folder / "clipboard.db-shm"));
    const std::filesystem::path file = folder / "clipboard.db";
    // A name that a URI must escape.
    const std::filesystem::path apart = folder / "apart ?#%25 é";
    std::filesystem::create_directories(apart);
    ::chmod(folder.path().c_str(), 0755);

    const auto copyAsNobodys = [&](bool fileOwned) {
        constexpr uid_t kNobody = 65534;
        constexpr gid_t kNogroup = 65534;
        std::filesystem::copy_file(file, apart / "clipboard.db");
        return (!fileOwned || ::chown((apart / "clipboard.db").c_str(), kNobody, kNogroup) == 0) &&
               ::chmod(apart.c_str(), 0755) == 0 && ::setgroups(0, nullptr) == 0 && ::setgid(kNogroup) == 0 &&
               ::setuid(kNobody) == 0;
    };
    struct Case {
        const char *name;
        std::function<bool()> prepare;
    };
    const Case cases[] = {
        {"a full disk",
         [&] {
             if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", apart.c_str(), "tmpfs", 0, "size=1m") != 0)
                 return false;
             std::filesystem::copy_file(file, apart / "clipboard.db");
             std::ofstream filler(apart / "filler", std::ios::binary);
             const std::string block(4096, '\0');
             while (filler.write(block.data(), block.size()))
                 filler.flush();
             return true;
         }},
        {"the file size limit",
         [&] {
             std::filesystem::copy_file(file, apart / "clipboard.db");
             ::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{16 * 1024, 16 * 1024};
             return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
        // The file is nobody's own, its folder not.
        {"a read-only folder", [&] { return copyAsNobodys(true); }},
        {"a read-only file in a read-only folder", [&] { return copyAsNobodys(false); }},
    };
    constexpr int kNotSetUp = 75;
    for (const Case &c : cases) {
        const test::ChildRun run = test::runInChild([&] {
            if (!c.prepare())
                ::_exit(kNotSetUp);
            host::SqlService there(apart);
            const json rows = there.select(kDb, "SELECT count(*) AS n FROM t", nullptr, as("list"));
            std::string refused = "(written)";
            try {
                there.execute(kDb, "INSERT INTO t (owner) VALUES ($1)", {std::string(64 * 1024, 'x')}, as("list"));
            } catch (const std::exception &error) {
                refused = error.what();
            }
            return json{rows, refused, there.select(kDb, "SELECT count(*) AS n FROM t", nullptr, as("settings"))}.dump();
        });
        for (const char *left : {"clipboard.db", "clipboard.db-wal", "clipboard.db-shm"})
            std::filesystem::remove(apart / left);
        if (run.exitCode == kNotSetUp) {
            std::cout << "[  SKIPPED ] " << c.name << ": the child cannot be set up here (no root, or no mount namespaces)\n";
            continue;
        }
        if (run.exitCode != 0) {
            ADD_FAILURE() << c.name << ": " << run.output;
            continue;
        }
        const json found = json::parse(run.output);
        EXPECT_EQ(found[0], json::parse(R"([{"n":100}])")) << c.name;
        EXPECT_NE(found[1], "(written)") << c.name;
        EXPECT_EQ(found[2], json::parse(R"([{"n":100}])")) << c.name;
    }
}

// A process killed while it writes keeps every row whose insert had answered, and the file is whole.
TEST_F(SqlPool, AKilledWriterLosesNoCommittedRow)
{
    service.close(kDb);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        host::SqlService writer(folder.path());
        const std::string large(1 << 20, 'x');
        for (std::int64_t i = 1;; ++i) {
            writer.execute(kDb, "INSERT INTO t (owner) VALUES ($1)", {i % 10 == 0 ? large : std::to_string(i)});
            if (write(report[1], &i, sizeof i) != sizeof i)
                _exit(1);
        }
    }
    close(report[1]);
    std::int64_t committed = 0;
    while (committed < 300)
        ASSERT_EQ(read(report[0], &committed, sizeof committed), ssize_t(sizeof committed));
    kill(child, SIGKILL);
    // Whatever was reported after the last read is committed as well.
    for (std::int64_t later = 0; read(report[0], &later, sizeof later) == ssize_t(sizeof later);)
        committed = later;
    waitpid(child, nullptr, 0);
    close(report[0]);

    EXPECT_GE(count(), committed);
    EXPECT_EQ(service.select(kDb, "PRAGMA integrity_check", nullptr), json::parse(R"([{"integrity_check":"ok"}])"));
}

} // namespace
