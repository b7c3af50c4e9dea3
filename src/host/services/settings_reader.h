#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vellumine::host {

class AppHandle;

// One key of settings.json through the store every window shares; nothing when the key is absent.
// Throws when the store is not available or the file cannot be read.
std::optional<nlohmann::json> readSetting(const AppHandle &app, const std::string &key);

} // namespace vellumine::host
