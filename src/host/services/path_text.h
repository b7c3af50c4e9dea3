#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lexical path operations with "/" as the separator; nothing here touches the disk.
namespace vellumine::host::services::path_text {

// "a//b/./c/../d/" -> "a/b/d/"; an empty path is "."; ".." above the root of an absolute path is dropped.
std::string normalize(std::string_view path);
// The non-empty segments joined with "/", then normalised; no segment at all gives ".".
std::string join(const std::vector<std::string> &segments);
// Absolute: from the right, segments are prepended until one is absolute, then CURRENT_FOLDER.
// Normalised, without a closing "/".
std::string resolve(const std::vector<std::string> &segments, std::string_view currentFolder);
// "/a/b/" -> "/a", "a" -> ".", "/" -> "/".
std::string dirname(std::string_view path);
// The last component, without closing separators; SUFFIX is cut off when it ends it and is not all of it.
std::string basename(std::string_view path, std::string_view suffix = {});
// The extension after the last "." of the last component, without the dot; "" when there is none
// (a leading dot, as in ".profile", starts no extension).
std::string extname(std::string_view path);
bool isAbsolute(std::string_view path);

} // namespace vellumine::host::services::path_text
