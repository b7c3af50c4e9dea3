#include "host/services/sql_readers.h"

#include "host/services/sql_give_ups.h"

#include <chrono>

namespace vellumine::host {

namespace {
// How often a call that waits for a reader looks whether it was given up.
constexpr std::chrono::milliseconds kLookEvery{20};
}

SqlReaders::Lease::Lease(SqlReaders &readers, std::unique_ptr<SqlConnection> connection)
    : readers_(&readers), connection_(std::move(connection))
{
}

SqlReaders::Lease::~Lease()
{
    if (connection_)
        readers_->giveBack(std::move(connection_));
}

SqlReaders::SqlReaders(std::filesystem::path file, int most) : file_(std::move(file)), most_(most) {}

SqlReaders::Lease SqlReaders::acquire(const GiveUpSignal *signal)
{
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (unavailable_)
                return Lease(*this, nullptr);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return Lease(*this, std::move(connection));
            }
            if (open_ < most_)
                break;
            if (signal && signal->givenUp())
                throw SqlGivenUp();
            freed_.wait_for(lock, kLookEvery);
        }
        ++open_;
    }
    // Opened outside the lock: the other readers go on being lent meanwhile.
    try {
        return Lease(*this, std::make_unique<SqlConnection>(file_, SqlConnection::Role::Reader));
    } catch (const std::exception &) {
        const std::lock_guard lock(mutex_);
        --open_;
        unavailable_ = true;
        return Lease(*this, nullptr);
    }
}

void SqlReaders::giveBack(std::unique_ptr<SqlConnection> connection)
{
    {
        const std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    freed_.notify_one();
}

} // namespace vellumine::host
