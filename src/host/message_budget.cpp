#include "host/message_budget.h"

#include "platform/freed_memory.h"

#include <QMetaObject>
#include <QThreadPool>

namespace vellumine::host {

namespace {

// Once this much has been freed, however small each part, it is worth giving back.
constexpr std::int64_t kWorthReturning = std::int64_t(1) << 20;
// Long enough for a burst of large messages to be done with, so the memory goes back once instead
// of at every message.
constexpr std::chrono::milliseconds kReturnAfter{1000};

std::string sizeText(std::int64_t bytes)
{
    if (bytes % (std::int64_t(1) << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

MessageBudget::MessageBudget(std::int64_t pageBytes, std::int64_t totalBytes, std::int64_t ownBytes, QObject *parent)
    : QObject(parent), pageBytes_(pageBytes), totalBytes_(totalBytes), ownBytes_(ownBytes),
      returnTimer_(new QTimer(this))
{
    returnTimer_->setSingleShot(true);
    returnTimer_->setInterval(kReturnAfter);
    // Trimming walks the whole heap: off the GUI thread.
    connect(returnTimer_, &QTimer::timeout, this,
            [] { QThreadPool::globalInstance()->start([] { platform::returnFreedMemory(); }); });
}

std::optional<std::string> MessageBudget::take(const std::string &page, std::int64_t bytes, std::int64_t newBytes)
{
    const std::lock_guard lock(mutex_);
    const auto found = pages_.find(page);
    const std::int64_t forPage = found == pages_.end() ? 0 : found->second;
    if (forPage + bytes > pageBytes_)
        return "the host holds at most " + sizeText(pageBytes_) + " of large messages for one window";
    if (total_ + newBytes > totalBytes_ && forPage + bytes > ownBytes_)
        return "the host holds at most " + sizeText(totalBytes_) + " of large messages for all windows together";
    pages_[page] = forPage + bytes;
    total_ += newBytes;
    return std::nullopt;
}

void MessageBudget::give(const std::string &page, std::int64_t bytes, std::int64_t freedBytes)
{
    bool worthReturning = false;
    {
        const std::lock_guard lock(mutex_);
        const auto found = pages_.find(page);
        if (found == pages_.end())
            return;
        found->second -= std::min(bytes, found->second);
        total_ -= std::min(freedBytes, total_);
        if (found->second == 0)
            pages_.erase(found);
        freedSinceReturn_ += freedBytes;
        worthReturning = freedSinceReturn_ >= kWorthReturning;
        if (worthReturning)
            freedSinceReturn_ = 0;
    }
    if (worthReturning)
        returnFreedMemorySoon();
}

std::int64_t MessageBudget::heldFor(const std::string &page) const
{
    const std::lock_guard lock(mutex_);
    const auto found = pages_.find(page);
    return found == pages_.end() ? 0 : found->second;
}

std::int64_t MessageBudget::held() const
{
    const std::lock_guard lock(mutex_);
    return total_;
}

bool MessageBudget::returnsFreedMemorySoon() const
{
    return returnTimer_->isActive();
}

void MessageBudget::returnFreedMemorySoon()
{
    // Once per burst: every large message done with starts the wait anew.
    QMetaObject::invokeMethod(this, [this] { returnTimer_->start(); }, Qt::QueuedConnection);
}

} // namespace vellumine::host
