/*
 * Serializes calls on one SQLite connection. Each run waits for its turn, claims busy_, works
 * without holding the mutex, then gives the claim up and records in owner_ whether its caller left
 * a transaction open. That record decides which window may go next.
 */
#include "host/services/sql_writer.h"

#include "host/services/sql_give_ups.h"

#include <chrono>

namespace vellumine::host {

namespace {

using Clock = std::chrono::steady_clock;

// How often a call that waits looks whether it was given up.
constexpr std::chrono::milliseconds kLookEvery{20};

} // namespace

SqlWriter::SqlWriter(const std::filesystem::path &file) : connection_(file, SqlConnection::Role::Writer) {}

bool SqlWriter::holdsTransaction(const std::string &window) const
{
    const std::lock_guard lock(mutex_);
    return owner_ && owner_->window == window && !owner_->left();
}

// Polls, because nothing here notifies freed_ when a page goes or a call is given up.
void SqlWriter::waitForTurn(std::unique_lock<std::mutex> &lock, const SqlCaller &caller, const GiveUpSignal *signal)
{
    // As long as SQLite waits for another connection's lock.
    const auto deadline = Clock::now() + SqlConnection::kLockWait;
    for (;;) {
        if (!busy_ && owner_ && owner_->left()) {
            // Only while busy_ is false: a running call uses the connection without the mutex.
            connection_.rollBack();
            owner_.reset();
        }
        const bool othersTransaction = owner_ && owner_->window != caller.window;
        if (!busy_ && !othersTransaction)
            return;
        if (signal && signal->givenUp())
            throw SqlGivenUp();
        // The deadline counts from entry but applies only to an idle open transaction: a running
        // statement is waited out, however long.
        if (!busy_ && Clock::now() >= deadline)
            throw std::runtime_error("database is locked");
        freed_.wait_for(lock, kLookEvery);
    }
}

void SqlWriter::release(const SqlCaller &caller)
{
    {
        const std::lock_guard lock(mutex_);
        busy_ = false;
        if (connection_.inTransaction())
            owner_ = caller;
        else
            owner_.reset();
    }
    freed_.notify_all();
}

SqlExecuteResult SqlWriter::run(const std::string &query, const nlohmann::json &values, nlohmann::json *rows,
                                const SqlCaller &caller, const GiveUpSignal *signal)
{
    {
        std::unique_lock lock(mutex_);
        waitForTurn(lock, caller, signal);
        busy_ = true;
    }
    struct Release {
        SqlWriter &writer;
        const SqlCaller &caller;
        // Runs after cutLogBack, and also when the query throws; otherwise busy_ would stay set
        // and block every later call.
        ~Release() { writer.release(caller); }
    } release{*this, caller};
    auto result = connection_.run(query, values, rows, signal);
    connection_.cutLogBack();
    return result;
}

} // namespace vellumine::host
