#pragma once

#include "host/services/sql_caller.h"
#include "host/services/sql_connection.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace vellumine::host {

// The one connection of a database that writes: its calls run one at a time, in the order they
// come. A transaction that a window leaves open over several calls keeps the writer that window's
// to its end: the other windows' calls wait for it a moment (then fail as SQLite does, "database is
// locked"), and one whose page has gone is rolled back.
class SqlWriter {
public:
    explicit SqlWriter(const std::filesystem::path &file);

    bool writeAhead() const { return connection_.writeAhead(); }
    // Whether WINDOW has a transaction open here: what it reads must come from it too.
    bool holdsTransaction(const std::string &window) const;

    SqlExecuteResult run(const std::string &query, const nlohmann::json &values, nlohmann::json *rows,
                         const SqlCaller &caller, const GiveUpSignal *signal);

private:
    // Waits until CALLER may run here; with the lock held.
    void waitForTurn(std::unique_lock<std::mutex> &lock, const SqlCaller &caller, const GiveUpSignal *signal);
    void release(const SqlCaller &caller);

    SqlConnection connection_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    bool busy_ = false;
    // The caller whose transaction stays open between its calls.
    std::optional<SqlCaller> owner_;
};

} // namespace vellumine::host
