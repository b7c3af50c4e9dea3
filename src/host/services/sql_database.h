#pragma once

#include "host/services/sql_caller.h"
#include "host/services/sql_connection.h"
#include "host/services/sql_readers.h"
#include "host/services/sql_writer.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace vellumine::host {

// One database file and its pool of connections, shared by every caller: in WAL mode, one writer
// and a few readers, so that a read never waits for a write or for another caller's read, and
// writes run one at a time. A query that is one statement that only reads goes to a reader (it sees
// every write that was answered before it started); anything else goes to the writer, as does every
// statement of a window whose transaction is open there.
class SqlDatabase {
public:
    // Creates the file (and its folder) when missing. A file that is not a database, or whose header
    // or schema is damaged, throws and is left as it was.
    explicit SqlDatabase(const std::filesystem::path &file);

    // `values`: a JSON array (null for none). SIGNAL, when given, may give the statement up.
    SqlExecuteResult execute(const std::string &query, const nlohmann::json &values, const SqlCaller &caller = {},
                             const GiveUpSignal *signal = nullptr);
    // Row objects keyed by column name (see SqlConnection::run).
    nlohmann::json select(const std::string &query, const nlohmann::json &values, const SqlCaller &caller = {},
                          const GiveUpSignal *signal = nullptr);

private:
    SqlExecuteResult run(const std::string &query, const nlohmann::json &values, nlohmann::json *rows,
                         const SqlCaller &caller, const GiveUpSignal *signal);

    // Declared first, closed last: the last connection to close folds the log into the file.
    SqlWriter writer_;
    std::unique_ptr<SqlReaders> readers_;
};

} // namespace vellumine::host
