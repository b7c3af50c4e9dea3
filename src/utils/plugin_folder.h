#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vellumine::utils {

// Whether NAME names one entry directly inside a folder: not empty, not dots only, and free of
// "/", "\", ":" and NUL. Plugin ids and the names built from them pass this before any path is made.
bool isPlainFolderName(std::string_view name);

// The file in the plugin's `rust` folder that the list window has the runner start on this system:
// the id, "_plugin", then the system's executable extension, if it has one.
std::string pluginExecutableName(std::string_view id);

// NAME as a JSON string, for error texts: control characters and NUL stay readable.
std::string quotedName(std::string_view name);

// The `pluginPath` setting as the pages read it (the empty text when it is missing or no text);
// throws when the store cannot be opened.
using PluginPathReader = std::function<nlohmann::json()>;

// The plugin folder. Throws host::CommandError: "插件文件夹获取失败" when the store cannot be opened,
// "插件路径获取失败" when the setting is empty or is not an absolute path (a relative one would
// depend on the working folder), as the pages answer.
std::filesystem::path pluginRoot(const PluginPathReader &read);

// The folder of the installed plugin ID; nothing for an id that breaks the name rule, or while the
// plugin folder cannot be had. Whether the folder exists is not checked.
std::optional<std::filesystem::path> installedPluginFolder(const PluginPathReader &read, std::string_view id);

} // namespace vellumine::utils
