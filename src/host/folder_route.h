#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vellumine::host {

// The folder whose files app://localhost/<prefix><name>/... serves, named by a feature; nothing
// when NAME names no such folder.
using FolderForName = std::function<std::optional<std::filesystem::path>(const std::string &name)>;

// A file that may be served, with its content type.
struct FolderFile {
    std::filesystem::path path;
    std::string contentType;
};

enum class FolderFileRefusal {
    NotFound,
    // The path climbs out of the folder, or a link inside it leads out.
    Outside,
};

// Resolves ENCODED, the still percent-encoded request path after the route's prefix
// ("<name>/<path>"), to a regular file inside the named folder, links resolved. An empty segment
// finds nothing; ".", "..", and segments that decode to one holding "/", "\" or NUL are outside.
std::variant<FolderFile, FolderFileRefusal> resolveFolderFile(std::string_view encoded, const FolderForName &folderFor);

} // namespace vellumine::host
