/*
 * Binds four named commands to two fixed registry keys: two test whether a key opens for reading,
 * two move the whole tree from one key to the other. The handlers capture the registry by
 * reference, so it must outlive the table that holds them. A failure reaches the caller only as
 * false; its reason goes to the log.
 */
#include "commands/regedit/regedit_commands.h"

#include "commands/regedit/move_registry_key.h"
#include "commands/regedit/regedit_log.h"

namespace vellumine::commands::regedit {

namespace {

bool keyOpens(platform::Registry &registry, const char *path, const char *startLine)
{
    logLine(startLine);
    if (auto failure = registry.openForReading(path)) {
        logLine("没有找到注册表配置: " + *failure);
        return false;
    }
    return true;
}

} // namespace

void registerRegeditCommands(host::CommandTable &table, platform::Registry &registry)
{
    table.add("valid_clipboard_regedit", host::RunOn::UiThread, [&registry](const nlohmann::json &, const host::CallContext &) {
        return nlohmann::json(keyOpens(registry, kClipboardKey, "开始检查剪贴板注册表"));
    });
    table.add("valid_clipboard_backup_regedit", host::RunOn::UiThread, [&registry](const nlohmann::json &, const host::CallContext &) {
        return nlohmann::json(keyOpens(registry, kClipboardBackupKey, "开始检查剪贴板备份注册表"));
    });
    // The destination is the first argument. A backup is refused while the backup key exists, and
    // the clipboard key then stays as it was.
    table.add("backup_clipboard_regedit", host::RunOn::UiThread, [&registry](const nlohmann::json &, const host::CallContext &) {
        return nlohmann::json(moveRegistryKey(registry, kClipboardBackupKey, kClipboardKey));
    });
    // The same move with the paths swapped, so it is refused while the clipboard key exists.
    table.add("recover_clipboard_regedit", host::RunOn::UiThread, [&registry](const nlohmann::json &, const host::CallContext &) {
        return nlohmann::json(moveRegistryKey(registry, kClipboardKey, kClipboardBackupKey));
    });
}

} // namespace vellumine::commands::regedit
