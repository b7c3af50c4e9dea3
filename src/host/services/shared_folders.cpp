/*
 * Judges by owner and mode whether a writer may use a link or a file it finds in a folder open to
 * everyone. sharedFolder comes first, since its result carries the folder's owner, with which the
 * checks compare the entry's. A refusal is worded as the end of a sentence that the caller begins.
 */
#include "host/services/shared_folders.h"

#include <unistd.h>

namespace vellumine::host {

namespace {

bool isAnotherUsers(const SharedFolder &folder, uid_t owner)
{
    // With effective uid 1000 and a folder of uid 0, an entry of uid 1001 is another user's; those
    // of 1000 and 0 are not.
    return owner != ::geteuid() && owner != folder.owner;
}

} // namespace

std::optional<SharedFolder> sharedFolder(const std::filesystem::path &folder)
{
    struct stat info {};
    // A bare file name has an empty parent path, on which stat would fail, so it stands for the
    // current directory.
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    // Both bits are needed: mode 1777 passes, 0777 and 1755 do not.
    if (!(info.st_mode & S_ISVTX) || !(info.st_mode & S_IWOTH))
        return std::nullopt;
    return SharedFolder{folder, info.st_uid};
}

std::optional<std::string> refusedLink(const SharedFolder &folder, const struct stat &link)
{
    // LINK must come from lstat, as stat would give the owner of the target.
    if (!isAnotherUsers(folder, link.st_uid))
        return std::nullopt;
    return "it is a link that another user (uid " + std::to_string(link.st_uid) + ") made in the shared folder " +
           folder.path.string() + ", and such links are not followed";
}

std::optional<std::string> refusedFile(const SharedFolder &folder, const struct stat &file)
{
    if (!isAnotherUsers(folder, file.st_uid))
        return std::nullopt;
    return "it belongs to another user (uid " + std::to_string(file.st_uid) + ") in the shared folder " +
           folder.path.string() + ", and such files are not written";
}

std::string refusedDanglingLink(const SharedFolder &folder, const std::filesystem::path &target)
{
    return "it is a link in the shared folder " + folder.path.string() + " to " + target.string() +
           ", which does not exist, and no file is made through such a link";
}

} // namespace vellumine::host
