#include "listener/unstored_journal.h"

#include "host/log.h"
#include "host/services/atomic_file.h"
#include "host/services/readable_file.h"
#include "host/services/descriptor_read.h"

#include <cstring>
#include <string>

namespace vellumine::listener {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::listener";

bool isChange(const nlohmann::json &payload)
{
    const auto type = payload.is_object() ? payload.find("type") : payload.end();
    return payload.is_object() && type != payload.end() && type->is_string();
}

// A journal that cannot be used is kept aside for the user, and never read again.
void setAside(const std::filesystem::path &file, const std::string &why)
{
    std::error_code ignored;
    std::filesystem::path aside = file;
    aside += ".unreadable";
    std::filesystem::rename(file, aside, ignored);
    host::logError(kTarget, "未存储剪贴板记录文件无法读取，已移至 " + aside.string() + ": " + why);
}

} // namespace

std::vector<nlohmann::json> readUnstoredJournal(const std::filesystem::path &file)
{
    try {
        host::finishInterruptedRewrite(file);
    } catch (const host::AtomicWriteError &error) {
        host::logError(kTarget, error.what());
    }
    const host::ReadableFile opened(file.string());
    if (opened.error() == ENOENT)
        return {};
    if (!opened.isRegular()) {
        setAside(file, opened.error() ? std::strerror(opened.error()) : "not a regular file");
        return {};
    }
    if (std::size_t(opened.size()) > kMaxJournalBytes) {
        setAside(file, "larger than " + std::to_string(kMaxJournalBytes) + " bytes");
        return {};
    }
    const std::string bytes = host::readAt(opened.fd(), 0, std::size_t(opened.size()));
    const nlohmann::json parsed = nlohmann::json::parse(bytes, nullptr, false);
    if (!parsed.is_array()) {
        setAside(file, "not a JSON array");
        return {};
    }
    std::vector<nlohmann::json> changes;
    for (const auto &payload : parsed)
        if (isChange(payload))
            changes.push_back(payload);
    return changes;
}

void writeUnstoredJournal(const std::filesystem::path &file, const std::vector<nlohmann::json> &changes)
{
    if (changes.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return;
    }
    try {
        host::writeFileAtomically(file, nlohmann::json(changes).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        host::logInfo(kTarget, "尚未存储的 " + std::to_string(changes.size()) + " 条剪贴板变化已保留，下次启动时存储");
    } catch (const std::exception &error) {
        host::logError(kTarget, "保留未存储的剪贴板变化失败: " + std::string(error.what()));
    }
}

} // namespace vellumine::listener
