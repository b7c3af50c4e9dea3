/*
 * Turns a folder number sent by a page into a path, taken from AppFolders or, for temporary files,
 * from the system, and joins further paths below a folder as plain text.
 */
#include "host/services/base_directory.h"

#include "host/command_error.h"

#include <filesystem>

namespace vellumine::host::services {

namespace {

std::string temporaryFolder()
{
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error).string();
    if (error || folder.empty())
        folder = "/tmp";
    // "/var/tmp/" becomes "/var/tmp"; the size check keeps a bare "/" whole.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string baseDirectoryPath(std::int64_t number, const AppFolders &folders)
{
    switch (static_cast<BaseDirectory>(number)) {
    case BaseDirectory::Resource:
        return folders.resource;
    case BaseDirectory::Temp:
        return temporaryFolder();
    case BaseDirectory::AppConfig:
        return folders.config;
    case BaseDirectory::AppData:
        return folders.data;
    case BaseDirectory::AppLocalData:
        return folders.localData;
    case BaseDirectory::AppLog:
        return folders.log;
    case BaseDirectory::Home:
        return folders.home;
    }
    // The cast above accepts any number, so 16, which matches no case, ends here.
    throw CommandError("unsupported base directory: " + std::to_string(number));
}

std::string joinBelow(const std::string &folder, const std::string &path)
{
    if (path.empty())
        return folder;
    // A leading slash does not replace the folder: "/a" and "/b" give "/a/b".
    if (folder.empty() || folder.back() == '/' || path.front() == '/')
        return folder + path;
    return folder + "/" + path;
}

} // namespace vellumine::host::services
