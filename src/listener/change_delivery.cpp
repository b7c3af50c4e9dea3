#include "listener/change_delivery.h"

#include "host/log.h"

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

// What a held change costs: its text or paths.
std::size_t sizeOf(const nlohmann::json &payload)
{
    std::size_t bytes = 0;
    for (const char *key : {"content", "file_path"})
        if (const auto field = payload.find(key); field != payload.end() && field->is_string())
            bytes += field->get_ref<const std::string &>().size();
    return bytes;
}

} // namespace

ChangeDelivery &changeDelivery()
{
    static ChangeDelivery delivery;
    return delivery;
}

void ChangeDelivery::deliver(nlohmann::json payload, const Send &send)
{
    std::lock_guard lock(mutex_);
    if (open_) {
        send(std::move(payload));
        return;
    }
    heldBytes_ += sizeOf(payload);
    held_.push_back(std::move(payload));
    while (held_.size() > 1 && (held_.size() > maxHeldChanges_ || heldBytes_ > maxHeldBytes_)) {
        const nlohmann::json &oldest = held_.front();
        heldBytes_ -= sizeOf(oldest);
        host::logWarn(kTarget, "列表页面尚未开始接收，放弃最早的剪贴板变化: type " + oldest.value("type", std::string("?")) +
                                   ", " + std::to_string(sizeOf(oldest)) + " bytes");
        held_.pop_front();
    }
}

std::size_t ChangeDelivery::open(const Send &send)
{
    std::lock_guard lock(mutex_);
    const std::size_t count = held_.size();
    open_ = true;
    if (count > 0)
        host::logInfo(kTarget, "列表页面开始接收剪贴板变化，送出此前的 " + std::to_string(count) + " 条");
    while (!held_.empty()) {
        nlohmann::json payload = std::move(held_.front());
        held_.pop_front();
        heldBytes_ -= sizeOf(payload);
        send(std::move(payload));
    }
    return count;
}

} // namespace vellumine::listener
