#include "host/services/sql_connection.h"

#include "host/services/sql_give_ups.h"
#include "host/services/sql_like.h"
#include "host/utf8_decoder.h"

#include <sqlite3.h>

#include <cctype>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>

namespace vellumine::host {

namespace {

using nlohmann::json;

// Pages are read through a memory map instead of one read call each: a substring search scans every
// page of the history, and those calls were a third of its time. SQLite maps at most this much.
constexpr const char *kMapDatabase = "PRAGMA mmap_size = 268435456";
// A commit is in the log once written there, so a process killed at any point keeps every row it
// committed; only a crash of the system itself may lose the last commits, never the file.
constexpr const char *kCommitToLog = "PRAGMA synchronous = NORMAL";
// The log grows by what a large copy writes; once copied into the file it is cut back to this.
constexpr const char *kLogKeptBytes = "PRAGMA journal_size_limit = 4194304";
// SQLite's own: the log is copied into the file once it holds this many pages.
constexpr int kCopyLogAtPages = 1000;
// A log that holds more than this after a write (a large copy) is emptied and cut at once.
constexpr int kLogKeptPages = 1024;
// How many virtual machine steps a statement takes between two looks at whether it is given up.
constexpr int kStepsBetweenLooks = 1000;

struct StatementCloser {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

[[noreturn]] void failWithDatabaseMessage(sqlite3 *db)
{
    throw std::runtime_error(sqlite3_errmsg(db));
}

// The index into `values` that parameter `index` of the statement takes.
std::size_t valueIndexOf(sqlite3_stmt *statement, int index, std::size_t &nextPositional)
{
    const char *name = sqlite3_bind_parameter_name(statement, index);
    if (!name)
        return nextPositional++;
    const std::string_view text(name);
    std::size_t number = 0;
    if (text.size() > 1 && (text[0] == '$' || text[0] == '?')) {
        const auto [end, error] = std::from_chars(text.data() + 1, text.data() + text.size(), number);
        if (error == std::errc() && end == text.data() + text.size() && number >= 1)
            return number - 1;
    }
    throw std::runtime_error("unsupported parameter " + std::string(text) + ": values bind to $1, $2, ... or ?");
}

void bindValue(sqlite3 *db, sqlite3_stmt *statement, int index, const json &value)
{
    int rc = SQLITE_OK;
    switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
        rc = sqlite3_bind_null(statement, index);
        break;
    case json::value_t::boolean:
        rc = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
        break;
    case json::value_t::number_integer:
        rc = sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
        break;
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        rc = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                 ? sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number))
                 : sqlite3_bind_double(statement, index, static_cast<double>(number));
        break;
    }
    case json::value_t::number_float:
        rc = sqlite3_bind_double(statement, index, value.get<double>());
        break;
    case json::value_t::string: {
        const auto &text = value.get_ref<const std::string &>();
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case json::value_t::binary: {
        const auto &bytes = value.get_binary();
        rc = sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    case json::value_t::array:
    case json::value_t::object: {
        const std::string text = value.dump();
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK)
        failWithDatabaseMessage(db);
}

void bindValues(sqlite3 *db, sqlite3_stmt *statement, const json &values, std::size_t &nextPositional)
{
    const int count = sqlite3_bind_parameter_count(statement);
    for (int index = 1; index <= count; ++index) {
        const std::size_t valueIndex = valueIndexOf(statement, index, nextPositional);
        if (valueIndex >= values.size()) {
            const char *name = sqlite3_bind_parameter_name(statement, index);
            throw std::runtime_error("no value for parameter " + std::string(name ? name : "?") + ": " +
                                     std::to_string(values.size()) + " given");
        }
        bindValue(db, statement, index, values[valueIndex]);
    }
}

json columnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_TEXT: {
        const unsigned char *text = sqlite3_column_text(statement, column);
        // Text that is not UTF-8 would make the answer unserialisable.
        return replaceInvalidUtf8(std::string_view(reinterpret_cast<const char *>(text),
                                                    static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
    }
    case SQLITE_BLOB: {
        const auto *bytes = static_cast<const std::uint8_t *>(sqlite3_column_blob(statement, column));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        json array = json::array();
        for (std::size_t i = 0; i < size; ++i)
            array.push_back(bytes[i]);
        return array;
    }
    default:
        return nullptr;
    }
}

json rowObject(sqlite3_stmt *statement)
{
    json row = json::object();
    const int columns = sqlite3_column_count(statement);
    for (int column = 0; column < columns; ++column) {
        const char *name = sqlite3_column_name(statement, column);
        row[name ? name : ""] = columnValue(statement, column);
    }
    return row;
}

// The first column of the first row of STATEMENT_TEXT as text, or nothing when it fails.
std::optional<std::string> firstText(sqlite3 *db, const char *statementText)
{
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare_v2(db, statementText, -1, &prepared, nullptr) != SQLITE_OK)
        return std::nullopt;
    const Statement statement(prepared);
    if (sqlite3_step(statement.get()) != SQLITE_ROW)
        return std::nullopt;
    const auto *text = sqlite3_column_text(statement.get(), 0);
    return text ? std::optional<std::string>(reinterpret_cast<const char *>(text)) : std::nullopt;
}

// Opening failed with SQLite's CODE.
struct OpenFailure : std::runtime_error {
    OpenFailure(const std::string &message, int code) : std::runtime_error(message), code(code) {}
    int code;
};

// Whether CODE says that the shared index of the file's log could not be made beside it.
bool logIndexRefused(int code)
{
    return code == SQLITE_IOERR_SHMOPEN || code == SQLITE_IOERR_SHMSIZE || code == SQLITE_IOERR_SHMMAP ||
           code == SQLITE_READONLY_DIRECTORY || code == SQLITE_READONLY_CANTINIT || code == SQLITE_CANTOPEN;
}

// FILE as a URI that opens it as a file that nothing changes.
std::string immutableUri(const std::filesystem::path &file)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// Points the connection's looks at SIGNAL while one call runs.
class Watching {
public:
    Watching(const GiveUpSignal *&slot, bool &heeded, const GiveUpSignal *signal) : slot_(slot), heeded_(heeded)
    {
        slot_ = signal;
        heeded_ = true;
    }
    ~Watching() { slot_ = nullptr; }
    Watching(const Watching &) = delete;
    Watching &operator=(const Watching &) = delete;

private:
    const GiveUpSignal *&slot_;
    bool &heeded_;
};

} // namespace

SqlConnection::SqlConnection(const std::filesystem::path &file, Role role)
{
    if (role == Role::Reader) {
        open(file, role, Access::Shared);
        return;
    }
    std::error_code folderError;
    std::filesystem::create_directories(file.parent_path(), folderError);
    if (folderError)
        throw std::runtime_error("failed to create " + file.parent_path().string() + ": " + folderError.message());
    // A file in WAL mode is read through the shared index of its log, a file beside it. Where that
    // cannot be made (a full disk, a read-only folder) the file is still read, by this connection
    // alone, as before it was in WAL mode.
    std::optional<OpenFailure> first;
    for (const Access access : {Access::Shared, Access::Alone, Access::Unchanging}) {
        try {
            open(file, role, access);
            return;
        } catch (const OpenFailure &failure) {
            if (!first)
                first = failure;
            if (!logIndexRefused(first->code))
                break;
        }
    }
    throw std::runtime_error(first->what());
}

void SqlConnection::open(const std::filesystem::path &file, Role role, Access access)
{
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
    std::string name = file.string();
    if (access == Access::Unchanging) {
        // Nothing can be written where not even the log's index can: the file is read as it is.
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
        name = immutableUri(file);
    } else if (role == Role::Writer) {
        flags |= SQLITE_OPEN_CREATE;
    }
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK)
        closeAndFail(file, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
    sqlite3_busy_timeout(db_, static_cast<int>(kLockWait.count()));
    // Before the file is first read: the log's index is then kept in memory instead of beside it.
    if (access == Access::Alone)
        runOrFail(file, "PRAGMA locking_mode = EXCLUSIVE");
    runOrFail(file, "PRAGMA foreign_keys = ON");
    runOrFail(file, kMapDatabase);
    try {
        installStoppableLike(db_, [this] { return givenUp(); });
    } catch (const std::exception &error) {
        closeAndFail(file, error.what());
    }
    sqlite3_progress_handler(
        db_, kStepsBetweenLooks, [](void *self) { return static_cast<SqlConnection *>(self)->givenUp() ? 1 : 0; }, this);
    // SQLite reads the file only at the first statement. Reading the schema now makes a file that is
    // no database, or a damaged one, fail the load itself, before any statement could write to it.
    runOrFail(file, "SELECT count(*) FROM sqlite_master");
    if (role == Role::Reader) {
        // A statement that would write is refused here even if it were sent to a reader.
        runOrFail(file, "PRAGMA query_only = ON");
        return;
    }
    // Where the file cannot take a log (its folder is read-only, say), or is read by this connection
    // alone, every statement goes to the writer, as before the pool.
    writeAhead_ = access == Access::Shared && firstText(db_, "PRAGMA journal_mode = WAL") == "wal";
    if (writeAhead_) {
        runOrFail(file, kCommitToLog);
        runOrFail(file, kLogKeptBytes);
        // In place of SQLite's own copying of the log into the file, the same, noting its size.
        sqlite3_wal_hook(
            db_,
            [](void *self, sqlite3 *db, const char *name, int pages) {
                static_cast<SqlConnection *>(self)->logPages_ = pages;
                if (pages >= kCopyLogAtPages)
                    sqlite3_wal_checkpoint(db, name);
                return SQLITE_OK;
            },
            this);
    }
}

bool SqlConnection::fileLongerThanDatabase() const
{
    sqlite3_file *file = nullptr;
    sqlite3_int64 fileBytes = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods ||
        file->pMethods->xFileSize(file, &fileBytes) != SQLITE_OK)
        return false;
    const auto pages = firstText(db_, "PRAGMA page_count");
    const auto pageBytes = firstText(db_, "PRAGMA page_size");
    return pages && pageBytes && std::stoll(*pages) * std::stoll(*pageBytes) < fileBytes;
}

void SqlConnection::cutLogBack()
{
    if (logPages_ == 0 || inTransaction())
        return;
    // A large log, or one whose copy into the file gives pages back (a VACUUM's): the file is as
    // small as it is only once the log is in it.
    if (logPages_ <= kLogKeptPages && !fileLongerThanDatabase())
        return;
    // Without waiting: a reader that still reads the log keeps it until a later write.
    sqlite3_busy_timeout(db_, 0);
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) == SQLITE_OK)
        logPages_ = 0;
    sqlite3_busy_timeout(db_, static_cast<int>(kLockWait.count()));
}

void SqlConnection::runOrFail(const std::filesystem::path &file, const char *statement)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, statement, nullptr, nullptr, &error) == SQLITE_OK)
        return;
    const std::string message = error ? error : sqlite3_errmsg(db_);
    sqlite3_free(error);
    closeAndFail(file, message);
}

void SqlConnection::closeAndFail(const std::filesystem::path &file, const std::string &message)
{
    const int code = db_ ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw OpenFailure("cannot open the database " + file.string() + ": " + message, code);
}

SqlConnection::~SqlConnection()
{
    sqlite3_close_v2(db_);
}

bool SqlConnection::givenUp() const
{
    return signal_ && heedsGiveUp_ && signal_->givenUp();
}

void SqlConnection::fail() const
{
    if (givenUp())
        throw SqlGivenUp();
    failWithDatabaseMessage(db_);
}

bool SqlConnection::inTransaction() const
{
    return sqlite3_get_autocommit(db_) == 0;
}

void SqlConnection::rollBack()
{
    if (inTransaction())
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqlConnection::step(sqlite3_stmt *statement, const json &values, std::size_t &nextPositional, json *rows,
                         SqlExecuteResult &result)
{
    bindValues(db_, statement, values, nextPositional);
    if (givenUp())
        throw SqlGivenUp();
    const auto changesBefore = sqlite3_total_changes64(db_);
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            fail();
        if (rows)
            rows->push_back(rowObject(statement));
    }
    // sqlite3_changes keeps the last write's count through statements that write nothing.
    if (sqlite3_total_changes64(db_) != changesBefore)
        result.rowsAffected += sqlite3_changes64(db_);
}

SqlExecuteResult SqlConnection::run(const std::string &query, const json &values, json *rows, const GiveUpSignal *signal)
{
    const Watching watching(signal_, heedsGiveUp_, signal);
    // A query that fails halfway leaves no transaction it began open: the next caller's statements
    // would run inside it.
    const bool inTransactionBefore = inTransaction();
    try {
        SqlExecuteResult result;
        std::size_t nextPositional = 0;
        // Whether a statement of the query wrote, and whether something it did stays whatever
        // follows.
        bool wrote = false;
        bool lasting = false;
        const char *rest = query.data();
        const char *const end = query.data() + query.size();
        while (rest < end) {
            sqlite3_stmt *prepared = nullptr;
            const char *tail = nullptr;
            if (sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &prepared, &tail) != SQLITE_OK)
                fail();
            rest = tail;
            if (!prepared)
                continue; // only white space or a comment was left
            const Statement statement(prepared);
            const bool writes = !sqlite3_stmt_readonly(statement.get());
            const bool transactionBefore = inTransaction();
            // A give-up must leave the query's writes whole: it stops the query only until something
            // it did lasts, and never a write in the caller's own transaction, which SQLite rolls
            // back whole when it interrupts a write.
            heedsGiveUp_ = !lasting && (!writes || !transactionBefore || !inTransactionBefore);
            step(statement.get(), values, nextPositional, rows, result);
            wrote = wrote || writes;
            // What it wrote lasts once committed or inside the caller's transaction; a transaction
            // that ends may have held the caller's writes.
            const bool inOwnTransaction = inTransaction() && !inTransactionBefore;
            lasting = lasting || (wrote && !inOwnTransaction) || (transactionBefore && !inTransaction());
        }
        result.lastInsertId = sqlite3_last_insert_rowid(db_);
        return result;
    } catch (...) {
        if (!inTransactionBefore)
            rollBack();
        throw;
    }
}

std::optional<SqlExecuteResult> SqlConnection::runRead(const std::string &query, const json &values, json *rows,
                                                       const GiveUpSignal *signal)
{
    const Watching watching(signal_, heedsGiveUp_, signal);
    const char *const end = query.data() + query.size();
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_, query.data(), static_cast<int>(query.size()), &prepared, &tail) != SQLITE_OK || !prepared)
        return std::nullopt;
    const Statement statement(prepared);
    if (!sqlite3_stmt_readonly(statement.get()))
        return std::nullopt;
    // Anything after it makes the query the writer's: a later statement may depend on what an
    // earlier one did.
    if (tail && tail < end) {
        sqlite3_stmt *next = nullptr;
        const int rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || next)
            return std::nullopt;
    }
    SqlExecuteResult result;
    std::size_t nextPositional = 0;
    step(statement.get(), values, nextPositional, rows, result);
    result.lastInsertId = sqlite3_last_insert_rowid(db_);
    return result;
}

} // namespace vellumine::host
