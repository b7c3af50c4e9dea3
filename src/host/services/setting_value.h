#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vellumine::host {

// What the pages' getter of KEY answers while settings.json holds STORED (nothing: the key is
// absent), by the pages' own table: a number written as text ("3") read as that number for a key
// whose default is one; the default when the value is missing (absent or null), of another type
// than the default, or, for a key whose empty value falls back, false, 0 or ""; a number of a
// bounded key rounded and held to its bounds; else the value as stored. So the native
// side does what the settings window shows. Throws std::out_of_range for a key the table lacks.
nlohmann::json settingValue(std::string_view key, const std::optional<nlohmann::json> &stored);

// Whether STORED counts as missing: absent or null.
bool settingMissing(const std::optional<nlohmann::json> &stored);

} // namespace vellumine::host
