/*
 * Turns a plugin id and the stored plugin path into names and folders. The path setting is read
 * through a callback on every call, so nothing is cached here. pluginRoot reports failures by
 * throwing, while installedPluginFolder turns the same failures into an empty result.
 */
#include "utils/plugin_folder.h"

#include "host/command_error.h"
#include "platform/executable_name.h"

#include <exception>

namespace vellumine::utils {

bool isPlainFolderName(std::string_view name)
{
    // Finding nothing but dots rejects "." and ".." as well as "...".
    if (name.empty() || name.find_first_not_of('.') == std::string_view::npos)
        return false;
    // NUL too: the system would cut the path there, and "..\0x" would name the parent.
    return name.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

std::string pluginExecutableName(std::string_view id)
{
    std::string name = std::string(id) + "_plugin";
    if (!platform::kExecutableExtension.empty())
        name += "." + std::string(platform::kExecutableExtension);
    return name;
}

std::string quotedName(std::string_view name)
{
    // The replace handler puts U+FFFD for invalid UTF-8, where the default handler would throw
    // while an error text is being built.
    return nlohmann::json(std::string(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::filesystem::path pluginRoot(const PluginPathReader &read)
{
    nlohmann::json stored;
    try {
        stored = read();
    } catch (const std::exception &) {
        throw host::CommandError("插件文件夹获取失败");
    }
    if (!stored.is_string())
        throw host::CommandError("插件路径获取失败");
    const std::filesystem::path root = stored.get<std::string>();
    if (root.empty() || !root.is_absolute())
        throw host::CommandError("插件路径获取失败");
    return root;
}

std::optional<std::filesystem::path> installedPluginFolder(const PluginPathReader &read, std::string_view id)
{
    // Checked before joining: path's operator/ drops the root when the right side is absolute, as
    // "/x" is.
    if (!isPlainFolderName(id))
        return std::nullopt;
    try {
        return pluginRoot(read) / std::string(id);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace vellumine::utils
