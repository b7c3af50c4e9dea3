#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vellumine::host::services {

// What fs stat and lstat answer: {isFile, isDirectory, isSymlink, size, mtime, atime, readonly,
// mode}, times in ms since the epoch. FOLLOW_LINKS describes a link's target (stat) instead of the
// link itself (lstat). Throws CommandError when the path cannot be reached.
nlohmann::json fileInfo(const std::string &path, bool followLinks);

// The text of the operating system's error number ("No such file or directory").
std::string systemErrorText(int errorNumber);

} // namespace vellumine::host::services
