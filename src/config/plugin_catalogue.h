#pragma once

#include <string_view>

namespace vellumine::config {

// The plugin catalogue: the plugin repository's raw file through the download proxy, which
// fetches the address that follows its own. Inside the first fetch origin.
inline constexpr std::string_view kPluginCatalogueUrl =
    "https://dl.vellumine.invalid/https://raw.vellumine.invalid/marn/Vellumine-plugins/main/plugins-list.json";

} // namespace vellumine::config
