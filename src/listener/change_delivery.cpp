#include "listener/change_delivery.h"

#include "host/log.h"

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

// What a kept change costs: its text or paths.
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

void ChangeDelivery::restore(std::vector<nlohmann::json> payloads)
{
    std::lock_guard lock(mutex_);
    for (auto &payload : payloads) {
        // Restored changes go before those read already in this run.
        unstoredBytes_ += sizeOf(payload);
        unstored_.emplace(nextId_++, Unstored{std::move(payload), false, true});
        ++heldCount_;
        ++restoredLeft_;
    }
    // Read ones keep their place after them: renumber what this run read before the restore.
    if (unstored_.size() > payloads.size()) {
        std::map<std::uint64_t, Unstored> ordered;
        std::uint64_t id = 1;
        for (auto &[old, entry] : unstored_)
            if (entry.restored)
                ordered.emplace(id++, std::move(entry));
        for (auto &[old, entry] : unstored_)
            if (!entry.restored)
                ordered.emplace(id++, std::move(entry));
        unstored_ = std::move(ordered);
        nextId_ = id;
    }
    keepWithinBounds();
}

void ChangeDelivery::deliver(nlohmann::json payload, const Send &send)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return;
    const std::uint64_t id = nextId_++;
    unstoredBytes_ += sizeOf(payload);
    Unstored &entry = unstored_.emplace(id, Unstored{std::move(payload)}).first->second;
    if (open_) {
        entry.sent = true;
        nlohmann::json sent = entry.payload;
        sent["change_id"] = id;
        send(std::move(sent));
    } else {
        ++heldCount_;
    }
    keepWithinBounds();
}

void ChangeDelivery::keepWithinBounds()
{
    // The newest change is always kept.
    while (unstored_.size() > 1 && (unstoredBytes_ > maxHeldBytes_ || heldCount_ > maxHeldChanges_ ||
                                    unstored_.size() > maxUnstoredChanges_)) {
        auto oldest = unstored_.begin();
        // Over the count of held changes alone, the oldest held one goes.
        if (unstoredBytes_ <= maxHeldBytes_ && unstored_.size() <= maxUnstoredChanges_)
            while (oldest->second.sent)
                ++oldest;
        const Unstored &entry = oldest->second;
        if (entry.sent) {
            host::logWarn(kTarget, "未存储的剪贴板变化过多，不再为下次启动保留最早的: " + describe(entry.payload));
        } else {
            host::logWarn(kTarget, "列表页面尚未开始接收，放弃最早的剪贴板变化: " + describe(entry.payload));
            --heldCount_;
        }
        if (entry.restored)
            --restoredLeft_;
        unstoredBytes_ -= sizeOf(entry.payload);
        unstored_.erase(oldest);
    }
}

std::size_t ChangeDelivery::open(const Send &send, const std::function<void(nlohmann::json &payload)> &beforeSend)
{
    std::lock_guard lock(mutex_);
    if (closed_)
        return 0;
    // A list page that listens again (its page reloaded) gets again what it had not stored.
    const bool again = open_;
    const std::size_t count = again ? unstored_.size() : heldCount_;
    open_ = true;
    if (count > 0)
        host::logInfo(kTarget, "列表页面开始接收剪贴板变化，送出此前的 " + std::to_string(count) + " 条");
    for (auto &[id, entry] : unstored_) {
        if (entry.sent && !again)
            continue;
        if (!entry.sent && beforeSend && !entry.restored)
            beforeSend(entry.payload);
        entry.sent = true;
        nlohmann::json sent = entry.payload;
        sent["change_id"] = id;
        send(std::move(sent));
    }
    heldCount_ = 0;
    return count;
}

bool ChangeDelivery::stored(std::uint64_t id)
{
    std::function<void()> tell;
    bool lastRestored = false;
    {
        std::lock_guard lock(mutex_);
        const auto found = unstored_.find(id);
        if (found == unstored_.end() || !found->second.sent)
            return false;
        if (found->second.restored)
            lastRestored = --restoredLeft_ == 0;
        unstoredBytes_ -= sizeOf(found->second.payload);
        unstored_.erase(found);
        if (unstored_.empty())
            tell = onAllStored_;
    }
    if (tell)
        tell();
    return lastRestored;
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

std::vector<nlohmann::json> ChangeDelivery::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    std::vector<nlohmann::json> left;
    left.reserve(unstored_.size());
    for (auto &[id, entry] : unstored_)
        left.push_back(std::move(entry.payload));
    unstored_.clear();
    heldCount_ = 0;
    unstoredBytes_ = 0;
    restoredLeft_ = 0;
    return left;
}

} // namespace vellumine::listener
