/*
 * Gets a key from the shared settings store and leaves it to settingValue to choose between what
 * is stored and the default.
 */
#include "host/services/settings_reader.h"

#include "host/app_handle.h"
#include "host/services/setting_value.h"
#include "host/services/store_service.h"

#include <stdexcept>

namespace vellumine::host {

nlohmann::json readSetting(const AppHandle &app, const std::string &key)
{
    StoreService *stores = app.service<StoreService>();
    // Throwing keeps a missing store from passing for a setting at its default.
    if (!stores)
        throw std::runtime_error("the settings store is not available");
    return settingValue(key, stores->open("settings.json")->get(key));
}

} // namespace vellumine::host
