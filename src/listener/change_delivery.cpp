#include "listener/change_delivery.h"

#include "host/log.h"
#include "listener/change_description.h"
#include "listener/change_journal.h"

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

} // namespace

ChangeDelivery &changeDelivery()
{
    static ChangeDelivery delivery;
    return delivery;
}

void ChangeDelivery::keepIn(std::shared_ptr<ChangeJournal> journal)
{
    std::lock_guard lock(mutex_);
    journal_ = std::move(journal);
}

void ChangeDelivery::beginRestore()
{
    std::lock_guard lock(mutex_);
    restoring_ = true;
}

void ChangeDelivery::restore(std::vector<nlohmann::json> payloads)
{
    std::lock_guard lock(mutex_);
    restoring_ = false;
    if (closed_)
        return;
    const std::size_t first = firstTakenOver(payloads.size());
    for (std::size_t i = 0; i < first; ++i)
        host::logWarn(kTarget, std::string(kOldestLetGo) + describeChange(payloads[i]));
    for (std::size_t i = first; i < payloads.size(); ++i) {
        const std::size_t bytes = changeBytes(payloads[i]);
        std::string about = describeChange(payloads[i]);
        add(i - first + 1, Unstored{std::make_shared<nlohmann::json>(std::move(payloads[i])), std::move(about), bytes, false, true});
    }
    keepWithinBounds();
    if (open_)
        sendUnsent(false);
}

bool ChangeDelivery::deliver(nlohmann::json payload, const Send &send, std::string about)
{
    const std::size_t bytes = changeBytes(payload);
    if (about.empty())
        about = describeChange(payload);
    std::lock_guard lock(mutex_);
    // Only a watcher that outlived the end's wait for it (a hung disk) comes this late.
    if (closed_)
        return false;
    const std::uint64_t id = nextId_++;
    Unstored &entry = add(id, Unstored{std::make_shared<nlohmann::json>(std::move(payload)), std::move(about), bytes});
    // On disk a moment after, whether or not the page stores it by then.
    if (journal_)
        journal_->keep(id, entry.payload, entry.about);
    if (open_ && !restoring_) {
        entry.sent = true;
        nlohmann::json sent = *entry.payload;
        sent["change_id"] = id;
        send(std::move(sent));
    } else {
        ++heldCount_;
    }
    keepWithinBounds();
    return true;
}

ChangeDelivery::Unstored &ChangeDelivery::add(std::uint64_t id, Unstored entry)
{
    if (oversized(entry))
        ++oversizedCount_;
    else
        unstoredBytes_ += entry.bytes;
    return unstored_.emplace_hint(unstored_.end(), id, std::move(entry))->second;
}

void ChangeDelivery::remove(std::map<std::uint64_t, Unstored>::iterator entry)
{
    if (oversized(entry->second))
        --oversizedCount_;
    else
        unstoredBytes_ -= entry->second.bytes;
    unstored_.erase(entry);
}

void ChangeDelivery::drop(std::map<std::uint64_t, Unstored>::iterator entry)
{
    const bool held = !entry->second.sent && !entry->second.restored;
    if (held)
        --heldCount_;
    // The journal may have given it up for a bound of its own already, and said so.
    const bool told = journal_ && journal_->forget(entry->first);
    if (!told)
        host::logWarn(kTarget, std::string(held ? "列表页面尚未开始接收，放弃最早的剪贴板变化: " : kOldestLetGo) + entry->second.about);
    remove(entry);
}

void ChangeDelivery::keepWithinBounds()
{
    // The newest change is always kept, and every bound costs the oldest changes that make it
    // pass: a change past the byte bound alone costs only another such change.
    const auto oldestWhere = [this](auto matches) {
        auto entry = unstored_.begin();
        while (!matches(entry->second))
            ++entry;
        return entry;
    };
    while (unstored_.size() > 1) {
        if (oversizedCount_ > 1)
            drop(oldestWhere([this](const Unstored &entry) { return oversized(entry); }));
        else if (unstoredBytes_ > maxHeldBytes_)
            drop(oldestWhere([this](const Unstored &entry) { return !oversized(entry); }));
        else if (unstored_.size() > maxUnstoredChanges_)
            drop(unstored_.begin());
        // Over the count of held changes alone, the oldest held one goes: those restored and those
        // sent are bounded by the count of all.
        else if (heldCount_ > maxHeldChanges_)
            drop(oldestWhere([](const Unstored &entry) { return !entry.sent && !entry.restored; }));
        else
            return;
    }
}

std::size_t ChangeDelivery::sendUnsent(bool again)
{
    std::size_t count = 0;
    for (const auto &[id, entry] : unstored_)
        count += again || !entry.sent;
    if (count > 0)
        host::logInfo(kTarget, "列表页面开始接收剪贴板变化，送出此前的 " + std::to_string(count) + " 条");
    for (auto &[id, entry] : unstored_) {
        if (entry.sent && !again)
            continue;
        nlohmann::json sent = *entry.payload;
        sent["change_id"] = id;
        if (entry.sent || entry.restored)
            sent["delivered_before"] = true;
        entry.sent = true;
        send_(std::move(sent));
    }
    heldCount_ = 0;
    return count;
}

std::size_t ChangeDelivery::open(const Send &send)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return 0;
    // What an earlier list page was sent and did not store goes again; on the first open nothing
    // was sent yet.
    open_ = true;
    send_ = send;
    // What earlier runs kept goes first: everything waits for it.
    if (restoring_)
        return 0;
    return sendUnsent(true);
}

void ChangeDelivery::pageLeft()
{
    std::lock_guard lock(mutex_);
    // What comes meanwhile is held for the next page, as before the first one listened.
    open_ = false;
}

bool ChangeDelivery::stored(std::uint64_t id)
{
    std::function<void()> tell;
    {
        std::lock_guard lock(mutex_);
        const auto found = unstored_.find(id);
        if (found == unstored_.end() || !found->second.sent)
            return false;
        if (journal_)
            journal_->forget(id);
        remove(found);
        if (unstored_.empty())
            tell = onAllStored_;
    }
    if (tell)
        tell();
    return true;
}

void ChangeDelivery::whenAllStored(std::function<void()> onAllStored)
{
    std::lock_guard lock(mutex_);
    onAllStored_ = std::move(onAllStored);
}

bool ChangeDelivery::isOpen()
{
    std::lock_guard lock(mutex_);
    return open_ && !closed_;
}

std::size_t ChangeDelivery::unstoredCount()
{
    std::lock_guard lock(mutex_);
    return unstored_.size();
}

void ChangeDelivery::close()
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    closed_ = true;
    unstored_.clear();
    heldCount_ = 0;
    unstoredBytes_ = 0;
    oversizedCount_ = 0;
    send_ = {};
    if (journal_)
        journal_->close();
}

void ChangeDelivery::logUnwrittenGivenUp()
{
    std::shared_ptr<ChangeJournal> journal;
    {
        std::lock_guard lock(mutex_);
        journal = journal_;
    }
    if (journal)
        journal->logUnwrittenGivenUp();
}

bool ChangeDelivery::finish(std::chrono::milliseconds bound)
{
    std::shared_ptr<ChangeJournal> journal;
    {
        std::lock_guard lock(mutex_);
        journal = journal_;
    }
    return !journal || journal->finish(bound);
}

} // namespace vellumine::listener
