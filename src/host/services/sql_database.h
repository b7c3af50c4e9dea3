#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

struct sqlite3;

namespace vellumine::host {

struct SqlExecuteResult {
    std::int64_t rowsAffected = 0;
    std::int64_t lastInsertId = 0;
};

// One SQLite connection, shared by every caller; statements run one at a time. Foreign keys are on.
// A query may hold several statements. Values are bound, never spliced: `$N` (or `?N`) takes the
// Nth value, a plain `?` the next one in order. Errors throw std::runtime_error with SQLite's message.
class SqlDatabase {
public:
    // Creates the file (and its folder) when missing. A file that is not a database, or whose header
    // or schema is damaged, throws and is left as it was.
    explicit SqlDatabase(const std::filesystem::path &file);
    ~SqlDatabase();
    SqlDatabase(const SqlDatabase &) = delete;
    SqlDatabase &operator=(const SqlDatabase &) = delete;

    // `values`: a JSON array (null for none).
    SqlExecuteResult execute(const std::string &query, const nlohmann::json &values);
    // Row objects keyed by column name: NULL as null, integers and reals as numbers, text as
    // strings, blobs as arrays of bytes.
    nlohmann::json select(const std::string &query, const nlohmann::json &values);

private:
    void runOrFail(const std::filesystem::path &file, const char *statement);
    [[noreturn]] void closeAndFail(const std::filesystem::path &file, const std::string &message);
    SqlExecuteResult run(const std::string &query, const nlohmann::json &values, nlohmann::json *rows);
    SqlExecuteResult runLocked(const std::string &query, const nlohmann::json &bound, nlohmann::json *rows);

    std::mutex mutex_;
    sqlite3 *db_ = nullptr;
};

} // namespace vellumine::host
