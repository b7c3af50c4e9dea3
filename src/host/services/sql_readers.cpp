#include "host/services/sql_readers.h"

namespace vellumine::host {

SqlReaders::Lease::Lease(SqlReaders &readers, std::unique_ptr<SqlConnection> connection)
    : readers_(&readers), connection_(std::move(connection))
{
}

SqlReaders::Lease::~Lease()
{
    if (connection_)
        readers_->giveBack(std::move(connection_));
}

SqlReaders::SqlReaders(std::filesystem::path file, int kept) : file_(std::move(file)), kept_(static_cast<std::size_t>(kept)) {}

SqlReaders::Lease SqlReaders::acquire()
{
    {
        const std::lock_guard lock(mutex_);
        if (unavailable_)
            return Lease(*this, nullptr);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Opened outside the lock: the other readers go on being lent meanwhile. The readers open at
    // once are as many as the reads running at once, which the windows' lanes bound.
    try {
        return Lease(*this, std::make_unique<SqlConnection>(file_, SqlConnection::Role::Reader));
    } catch (const std::exception &) {
        const std::lock_guard lock(mutex_);
        unavailable_ = true;
        return Lease(*this, nullptr);
    }
}

void SqlReaders::giveBack(std::unique_ptr<SqlConnection> connection)
{
    // A reader past those kept closes as it comes back, once the lock is let go.
    const std::lock_guard lock(mutex_);
    if (idle_.size() < kept_)
        idle_.push_back(std::move(connection));
}

} // namespace vellumine::host
