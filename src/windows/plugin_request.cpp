#include "windows/plugin_request.h"

#include "utils/utf8_text.h"

namespace vellumine::windows {

std::string pluginRequestDocument(const std::string &cmd, const nlohmann::json &payload)
{
    // nlohmann keeps object members sorted by their names' bytes and writes the short escapes,
    // \u00XX in lower case for other control characters, and everything else as it stands.
    const nlohmann::json document = {{"cmd", cmd}, {"payload", payload}};
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string pluginExecutablePath(const std::filesystem::path &root, const std::string &id, const std::string &name)
{
    std::string path = root.string();
    if (!path.ends_with('/'))
        path += '/';
    return path + id + "/rust/" + name;
}

std::string_view extractJsonObject(std::string_view output)
{
    const std::size_t first = output.find('{');
    const std::size_t last = output.rfind('}');
    if (first != std::string_view::npos && last != std::string_view::npos && last >= first)
        output = output.substr(first, last - first + 1);
    return utils::trimWhiteSpace(output);
}

} // namespace vellumine::windows
