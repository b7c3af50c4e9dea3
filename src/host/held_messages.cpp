/*
 * Keeps large texts under random tickets until their page takes or releases them, the page goes
 * away, or the sweep finds them too old. Every way out passes through forget, which removes the
 * ticket and gives its bytes back to the budget. Tickets and use counts change together under one
 * mutex.
 */
#include "host/held_messages.h"

#include "host/message_budget.h"
#include "host/random_token.h"

#include <set>

namespace vellumine::host {

HeldMessages::HeldMessages(MessageBudget &budget, QObject *parent)
    : QObject(parent), budget_(budget), sweep_(new QTimer(this))
{
    // A quarter of kKeepFor is 15 seconds, so an unfetched text goes roughly 60 to 75 seconds
    // after it was held.
    sweep_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kKeepFor) / 4);
    connect(sweep_, &QTimer::timeout, this, [this] { dropExpired(); });
}

HeldMessages::Held HeldMessages::hold(const std::string &page, std::vector<QByteArray> texts)
{
    Held held;
    const auto now = Clock::now();
    {
        const std::lock_guard lock(mutex_);
        std::int64_t bytes = 0;
        std::int64_t newBytes = 0;
        // Copies of a QByteArray share one data pointer, which tells shared bytes apart from equal
        // ones. Bytes count as new once, and only if no ticket holds them: a 2 MiB text already
        // held for one window adds 2 MiB to a second page's share and nothing to the total.
        std::set<const char *> counted;
        for (const QByteArray &text : texts) {
            bytes += text.size();
            if (!uses_.contains(text.constData()) && counted.insert(text.constData()).second)
                newBytes += text.size();
        }
        // Asked before anything is stored, so a refusal leaves no ticket behind.
        if (auto refusal = budget_.take(page, bytes, newBytes)) {
            held.refusal = std::move(*refusal);
            return held;
        }
        for (QByteArray &text : texts) {
            // Counted before the move below empties TEXT. The moved bytes keep their address, by
            // which forget finds the count again.
            ++uses_[text.constData()];
            std::string ticket = randomToken();
            held_[ticket] = {std::move(text), page, now};
            held.tickets.push_back(std::move(ticket));
        }
    }
    // The sweep runs only while something is held.
    if (!sweep_->isActive())
        sweep_->start();
    return held;
}

void HeldMessages::forget(std::map<std::string, Text>::iterator entry)
{
    const QByteArray &text = entry->second.text;
    std::int64_t freed = 0;
    const auto use = uses_.find(text.constData());
    if (use != uses_.end() && --use->second == 0) {
        uses_.erase(use);
        freed = text.size();
    }
    // Has to come before the erase, since the text and the page are read from the entry itself.
    // While other tickets share the bytes, freed is 0 and only the page's share shrinks.
    budget_.give(entry->second.page, text.size(), freed);
    held_.erase(entry);
}

HeldMessages::Take HeldMessages::take(const std::string &ticket, const std::string &page, QByteArray &text)
{
    const std::lock_guard lock(mutex_);
    const auto found = held_.find(ticket);
    if (found == held_.end())
        return Take::Gone;
    if (found->second.page != page)
        return Take::OtherPage;
    text = found->second.text;
    forget(found);
    return Take::Taken;
}

void HeldMessages::release(const std::string &ticket, const std::string &page)
{
    const std::lock_guard lock(mutex_);
    const auto found = held_.find(ticket);
    if (found != held_.end() && found->second.page == page)
        forget(found);
}

void HeldMessages::forgetWhere(const std::function<bool(const Text &)> &picks)
{
    for (auto it = held_.begin(); it != held_.end();) {
        // Taken first because forget erases the entry and with it the iterator; a map's other
        // iterators stay valid.
        const auto next = std::next(it);
        if (picks(it->second))
            forget(it);
        it = next;
    }
}

void HeldMessages::releasePage(const std::string &page)
{
    const std::lock_guard lock(mutex_);
    forgetWhere([&page](const Text &text) { return text.page == page; });
}

void HeldMessages::dropExpired(Clock::time_point now)
{
    bool empty = false;
    {
        const std::lock_guard lock(mutex_);
        forgetWhere([now](const Text &text) { return now - text.since > kKeepFor; });
        empty = held_.empty();
    }
    // Holding runs on this same thread, so no text can be added between the check and the stop.
    if (empty)
        sweep_->stop();
}

} // namespace vellumine::host
