#include "listener/change_delivery.h"

#include "host/log.h"
#include "listener/change_journal.h"

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

// Its text or paths: what a log line may say of a change.
std::size_t sizeOf(const nlohmann::json &payload)
{
    std::size_t bytes = 0;
    for (const char *key : {"content", "file_path"})
        if (const auto field = payload.find(key); field != payload.end() && field->is_string())
            bytes += field->get_ref<const std::string &>().size();
    return bytes;
}

std::string describe(const nlohmann::json &payload)
{
    const auto type = payload.find("type");
    return "type " + (type != payload.end() && type->is_string() ? type->get<std::string>() : std::string("?")) + ", " +
           std::to_string(sizeOf(payload)) + " bytes";
}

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
    if (first > 0)
        host::logWarn(kTarget, "未存储的剪贴板变化过多，不再为下次启动保留最早的 " + std::to_string(first) + " 条");
    for (std::size_t i = first; i < payloads.size(); ++i) {
        const std::size_t bytes = sizeOf(payloads[i]);
        add(i - first + 1, Unstored{std::make_shared<nlohmann::json>(std::move(payloads[i])), bytes, false, true});
    }
    keepWithinBounds();
    if (open_)
        sendUnsent(false);
}

void ChangeDelivery::deliver(nlohmann::json payload, const Send &send)
{
    const std::size_t bytes = sizeOf(payload);
    std::lock_guard lock(mutex_);
    if (closed_) {
        // Only a watcher that outlived the end's wait for it (a hung disk) comes this late.
        host::logWarn(kTarget, "程序正在退出，不再保留剪贴板变化: " + describe(payload));
        return;
    }
    const std::uint64_t id = nextId_++;
    Unstored &entry = add(id, Unstored{std::make_shared<nlohmann::json>(std::move(payload)), bytes});
    // On disk a moment after, whether or not the page stores it by then.
    if (journal_)
        journal_->keep(id, entry.payload);
    if (open_ && !restoring_) {
        entry.sent = true;
        nlohmann::json sent = *entry.payload;
        sent["change_id"] = id;
        send(std::move(sent));
    } else {
        ++heldCount_;
    }
    keepWithinBounds();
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
    if (held) {
        host::logWarn(kTarget, "列表页面尚未开始接收，放弃最早的剪贴板变化: " + describe(*entry->second.payload));
        --heldCount_;
    } else {
        host::logWarn(kTarget, "未存储的剪贴板变化过多，不再为下次启动保留最早的: " + describe(*entry->second.payload));
    }
    if (journal_)
        journal_->forget(entry->first);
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
