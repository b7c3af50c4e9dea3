/*
 * Turns the result of stat or lstat into a JSON object, and a failure into a CommandError carrying
 * the system's error text.
 */
#include "host/services/file_info.h"

#include "host/command_error.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace vellumine::host::services {

namespace {

std::int64_t milliseconds(const timespec &time)
{
    // Drops the part below a millisecond: 1 s and 234567890 ns give 1234.
    return std::int64_t(time.tv_sec) * 1000 + std::int64_t(time.tv_nsec) / 1000000;
}

} // namespace

std::string systemErrorText(int errorNumber)
{
    return std::generic_category().message(errorNumber);
}

nlohmann::json fileInfo(const std::string &path, bool followLinks)
{
    struct stat status {};
    // A link whose target is missing fails with stat but is still described by lstat.
    const int result = followLinks ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status);
    if (result != 0)
        throw CommandError("failed to get information about path: " + path + " with error: " + systemErrorText(errno));

    // The mode keeps its file type bits: a regular 0644 file gives 0100644, which is 33188. For
    // readonly, no write bit may be set for owner, group or others; whether this process may write
    // is not asked.
    return {
        {"isFile", S_ISREG(status.st_mode)},
        {"isDirectory", S_ISDIR(status.st_mode)},
        {"isSymlink", S_ISLNK(status.st_mode)},
        {"size", std::uint64_t(status.st_size)},
        {"mtime", milliseconds(status.st_mtim)},
        {"atime", milliseconds(status.st_atim)},
        {"readonly", (status.st_mode & 0222) == 0},
        {"mode", std::uint32_t(status.st_mode)},
    };
}

} // namespace vellumine::host::services
