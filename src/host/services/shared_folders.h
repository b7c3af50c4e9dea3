#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vellumine::host {

// A folder that every user may write into and that keeps the sticky bit (/tmp, /var/tmp): another
// user can leave a file or a link there under a name the writer will use. The system's own
// protections for them (fs.protected_symlinks, fs.protected_regular) only guard links the system
// follows and files it is asked to create, so a writer that follows links itself keeps to them
// here: it follows no link of another user (nor of anyone, where the link leads nowhere) and
// writes into no file of another user. "Another user" is neither the writer nor the folder's owner.
struct SharedFolder {
    std::filesystem::path path;
    uid_t owner;
};

// FOLDER when it is such a folder, links followed; else nothing.
std::optional<SharedFolder> sharedFolder(const std::filesystem::path &folder);

// Why the writer may not follow the link described by LINK in FOLDER, or nothing when it may.
std::optional<std::string> refusedLink(const SharedFolder &folder, const struct stat &link);

// Why the writer may not write into the existing file described by FILE in FOLDER, or nothing.
std::optional<std::string> refusedFile(const SharedFolder &folder, const struct stat &file);

// Why no file may be made at the missing TARGET that a link in FOLDER leads to.
std::string refusedDanglingLink(const SharedFolder &folder, const std::filesystem::path &target);

} // namespace vellumine::host
