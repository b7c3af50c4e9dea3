/*
 * Each call asks the store service for settings.json again and holds no store between calls, so
 * only the service must outlive this object.
 */
#include "lib/store_settings_access.h"

#include "host/services/setting_value.h"
#include "host/services/store_service.h"

namespace vellumine::lib {

std::optional<nlohmann::json> StoreSettingsAccess::get(const std::string &key)
{
    const auto stored = stores_.open("settings.json")->get(key);
    if (host::settingMissing(stored))
        return std::nullopt;
    return host::settingValue(key, stored);
}

void StoreSettingsAccess::set(const std::string &key, const nlohmann::json &value)
{
    auto store = stores_.open("settings.json");
    store->set(key, value);
    // Comes after set, so that the save includes the new value.
    store->save();
}

} // namespace vellumine::lib
