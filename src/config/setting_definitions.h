#pragma once

#include <string_view>

namespace vellumine::config {

// The pages' table of settings.json (frontend/src/services/settings/settingDefinitions.json, copied
// in by the build): every key with its default, its fallback rule and its bounds, as JSON text.
std::string_view settingDefinitionsJson();

} // namespace vellumine::config
