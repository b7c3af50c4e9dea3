#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vellumine::host {

class AppHandle;

// One setting of settings.json through the store every window shares, read as the pages read it
// (see settingValue): the default when it is missing or of another type. Throws when the store is
// not available.
nlohmann::json readSetting(const AppHandle &app, const std::string &key);

} // namespace vellumine::host
