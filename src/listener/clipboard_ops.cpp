/*
 * Puts an entry on the clipboard through the backend call its format selects; a format it does not
 * know is logged and answered with false.
 */
#include "listener/clipboard_ops.h"

#include "host/log.h"

#include <nlohmann/json.hpp>

namespace vellumine::listener {

bool writeToClipboard(platform::ClipboardBackend &clipboard, const std::string &content, const std::string &format)
{
    if (format == "text")
        return clipboard.writeText(content);
    if (format == "image")
        return clipboard.writeFileList({content});
    if (format == "files") {
        // With exceptions off, broken JSON parses to a discarded value, which is no array and so
        // ends in false.
        const auto parsed = nlohmann::json::parse(content, nullptr, false);
        if (!parsed.is_array())
            return false;
        // Gathered in full before the write, so one non-string element leaves the clipboard
        // untouched.
        std::vector<std::string> paths;
        for (const auto &path : parsed) {
            if (!path.is_string())
                return false;
            paths.push_back(path.get<std::string>());
        }
        return clipboard.writeFileList(paths);
    }
    host::logError("vellumine_lib::listener::clipboard_ops", "文件类型不支持:" + format + "复制到剪贴板");
    return false;
}

} // namespace vellumine::listener
