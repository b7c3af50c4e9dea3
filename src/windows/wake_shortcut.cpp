#include "windows/wake_shortcut.h"

#include "host/app_handle.h"
#include "host/log.h"
#include "host/services/global_shortcut_service.h"
#include "host/services/store_service.h"

namespace vellumine::windows {

namespace {

constexpr std::string_view kTarget = "vellumine_lib::windows::wake_shortcut";

} // namespace

std::optional<std::string> wakeAccelerator(const std::optional<nlohmann::json> &entry)
{
    if (!entry || entry->is_null())
        return "Alt+C";
    if (!entry->is_object() || !entry->contains("key") || !(*entry)["key"].is_array() || (*entry)["key"].empty())
        return std::nullopt;
    std::string accelerator;
    for (const auto &key : (*entry)["key"]) {
        if (!key.is_string())
            return std::nullopt;
        const auto name = key.get<std::string>();
        if (!accelerator.empty())
            accelerator += '+';
        // The page registers the meta key by the name the key grabs know it by.
        accelerator += name == "meta" || name == "Meta" ? "Super" : name;
    }
    return accelerator;
}

void holdWakeShortcut(host::AppHandle &app, host::GlobalShortcutService &shortcuts)
{
    try {
        auto *stores = app.service<host::StoreService>();
        if (!stores)
            return;
        const auto accelerator = wakeAccelerator(stores->open("shortcutKeys.json")->get("wakeUpRoutine"));
        if (accelerator && !shortcuts.holdFor(*accelerator, QStringLiteral("list")))
            host::logInfo(kTarget, "the wake shortcut waits for the main window's page");
    } catch (const std::exception &error) {
        // The page registers it in any case and reports what stands in the way.
        host::logInfo(kTarget, error.what());
    }
}

} // namespace vellumine::windows
