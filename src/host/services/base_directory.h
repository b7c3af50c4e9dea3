#pragma once

#include "host/app_folders.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vellumine::host::services {

// The folders a page may name instead of an absolute path (fs `baseDir`, path `resolve_directory`).
// The numbers are the wire values and never change; only these are served.
enum class BaseDirectory : std::int64_t {
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppLog = 17,
    Home = 21,
};

// The folder a wire number names; throws CommandError for a number that names none we serve.
std::string baseDirectoryPath(std::int64_t number, const AppFolders &folders);

// PATH joined below FOLDER with "/" (an empty path names the folder itself).
std::string joinBelow(const std::string &folder, const std::string &path);

} // namespace vellumine::host::services
