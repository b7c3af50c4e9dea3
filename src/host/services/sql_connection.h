#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vellumine::host {

class GiveUpSignal;

struct SqlExecuteResult {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// One SQLite connection of a database's pool, used by one caller at a time. Foreign keys are on. A
// query may hold several statements. Values are bound, never spliced: `$N` (or `?N`) takes the Nth
// value, a plain `?` the next one in order. Errors throw std::runtime_error with SQLite's message;
// a statement given up throws SqlGivenUp.
class SqlConnection {
public:
    enum class Role {
        // Creates the file (and its folder) when missing, and puts it in WAL mode. A file that is
        // not a database, or whose header or schema is damaged, throws and is left as it was. A
        // file in WAL mode whose log cannot be indexed beside it (a full disk, a read-only folder)
        // is opened for this connection alone, or only to be read.
        Writer,
        // Reads only, beside the writer and the other readers.
        Reader,
    };

    // How long a statement waits for another connection's lock before it fails ("database is locked").
    static constexpr std::chrono::milliseconds kLockWait{5000};

    SqlConnection(const std::filesystem::path &file, Role role);
    ~SqlConnection();
    SqlConnection(const SqlConnection &) = delete;
    SqlConnection &operator=(const SqlConnection &) = delete;

    // Whether the writer put the file in WAL mode: only then may readers run beside it.
    bool writeAhead() const { return writeAhead_; }

    // Every statement of QUERY in turn; ROWS, when given, takes their rows, keyed by column name
    // (NULL as null, integers and reals as numbers, text as strings, blobs as arrays of bytes). A
    // query that fails leaves no transaction it began open. SIGNAL, when given, is looked at while
    // it runs, and stops it until something that the query wrote lasts; a write in a transaction
    // that the query did not begin runs to its end.
    SqlExecuteResult run(const std::string &query, const nlohmann::json &values, nlohmann::json *rows,
                         const GiveUpSignal *signal);
    // As run, when QUERY is one statement that only reads; nothing, having run nothing, otherwise
    // (a statement that writes, or one that does not prepare here). SQLite counts BEGIN, COMMIT,
    // ATTACH and PRAGMA among the statements that only read: those are kept away by their words
    // (mayOnlyRead).
    std::optional<SqlExecuteResult> runRead(const std::string &query, const nlohmann::json &values,
                                            nlohmann::json *rows, const GiveUpSignal *signal);

    bool inTransaction() const;
    // Ends the transaction that a caller left open.
    void rollBack();
    // After a large write, or one that gives pages back: empties the log into the file and cuts it
    // to nothing, unless a reader still reads from it (it is cut at a later write then).
    void cutLogBack();

private:
    // How the file is opened: beside the other connections; by this one alone, the log's index in
    // memory; or read only, as a file that nothing changes.
    enum class Access { Shared, Alone, Unchanging };

    void open(const std::filesystem::path &file, Role role, Access access);
    void runOrFail(const std::filesystem::path &file, const char *statement);
    [[noreturn]] void closeAndFail(const std::filesystem::path &file, const std::string &message);
    bool givenUp() const;
    // Whether the file holds more pages than the database has: the log gives some back once in it.
    bool fileLongerThanDatabase() const;
    [[noreturn]] void fail() const;
    // Runs one prepared statement of a query.
    void step(sqlite3_stmt *statement, const nlohmann::json &values, std::size_t &nextPositional,
              nlohmann::json *rows, SqlExecuteResult &result);

    sqlite3 *db_ = nullptr;
    bool writeAhead_ = false;
    // The pages in the log after the last commit.
    int logPages_ = 0;
    // What the statement running now looks at, and whether it may stop it now; set and read on the
    // caller's thread only.
    const GiveUpSignal *signal_ = nullptr;
    bool heedsGiveUp_ = true;
};

} // namespace vellumine::host
