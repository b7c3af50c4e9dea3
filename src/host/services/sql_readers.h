#pragma once

#include "host/services/sql_connection.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vellumine::host {

// The connections of a database that only read, beside its writer and one another: opened as
// calls need them, so that no read waits for another, and a few kept for the next reads.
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

    // KEPT: how many readers stay open between reads.
    SqlReaders(std::filesystem::path file, int kept);

    // A free reader, opened when every one is busy.
    Lease acquire();

private:
    void giveBack(std::unique_ptr<SqlConnection> connection);

    const std::filesystem::path file_;
    const std::size_t kept_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqlConnection>> idle_;
    // A reader failed to open: the writer serves the reads from then on.
    bool unavailable_ = false;
};

} // namespace vellumine::host
