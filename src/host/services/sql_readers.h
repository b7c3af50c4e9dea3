#pragma once

#include "host/services/sql_connection.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace vellumine::host {

// The connections of a database that only read, beside its writer and one another: opened as
// calls need them, up to a few, and kept.
class SqlReaders {
public:
    class Lease {
    public:
        Lease(SqlReaders &readers, std::unique_ptr<SqlConnection> connection);
        ~Lease();
        Lease(Lease &&) = default;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        // Null when no reader could be opened.
        SqlConnection *get() const { return connection_.get(); }

    private:
        SqlReaders *readers_;
        std::unique_ptr<SqlConnection> connection_;
    };

    SqlReaders(std::filesystem::path file, int most);

    // A free reader; waits while every one is busy, unless SIGNAL is given up meanwhile (then
    // throws SqlGivenUp).
    Lease acquire(const GiveUpSignal *signal);

private:
    void giveBack(std::unique_ptr<SqlConnection> connection);

    const std::filesystem::path file_;
    const int most_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    int open_ = 0;
    // A reader failed to open: the writer serves the reads from then on.
    bool unavailable_ = false;
};

} // namespace vellumine::host
