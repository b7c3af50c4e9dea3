#include "host/held_messages.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>

#include <array>
#include <cstdio>

namespace vellumine::host {

namespace {

// Unguessable, so only the page it was sent to can name it.
std::string newTicket()
{
    std::array<quint32, 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
    return text;
}

} // namespace

HeldMessages::HeldMessages(QObject *parent) : QObject(parent), sweep_(new QTimer(this))
{
    sweep_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kKeepFor) / 2);
    connect(sweep_, &QTimer::timeout, this, [this] { dropExpired(); });
}

std::string HeldMessages::hold(QByteArray text)
{
    std::string ticket = newTicket();
    {
        const std::lock_guard lock(mutex_);
        held_[ticket] = {std::move(text), Clock::now()};
    }
    // The sweep runs only while something is held; this may be a worker thread.
    QMetaObject::invokeMethod(
        this, [this] {
            if (!sweep_->isActive())
                sweep_->start();
        },
        Qt::QueuedConnection);
    return ticket;
}

std::optional<QByteArray> HeldMessages::take(const std::string &ticket)
{
    const std::lock_guard lock(mutex_);
    const auto found = held_.find(ticket);
    if (found == held_.end())
        return std::nullopt;
    QByteArray text = std::move(found->second.text);
    held_.erase(found);
    return text;
}

void HeldMessages::release(const std::string &ticket)
{
    const std::lock_guard lock(mutex_);
    held_.erase(ticket);
}

void HeldMessages::dropExpired(Clock::time_point now)
{
    bool empty = false;
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(held_, [now](const auto &entry) { return now - entry.second.since > kKeepFor; });
        empty = held_.empty();
    }
    if (empty && thread() == QThread::currentThread())
        sweep_->stop();
}

} // namespace vellumine::host
