#include "lib/env_file_access.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::lib {

namespace {

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

std::optional<std::string> refusalOf(const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        return "it is not a regular file";
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return "it is owned by user " + std::to_string(info.st_uid);
    if (info.st_mode & S_IWOTH)
        return std::string("it is writable by others");
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxEnvironmentFileBytes)
        return "it is " + std::to_string(info.st_size) + " bytes, more than " + std::to_string(kMaxEnvironmentFileBytes);
    return std::nullopt;
}

} // namespace

EnvironmentFileContent readEnvironmentFile(const std::filesystem::path &file)
{
    // Non-blocking, so that a named pipe put in the file's place cannot hold the start.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return {};
    const FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {};
    if (auto refusal = refusalOf(info))
        return {std::nullopt, std::move(refusal)};

    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // The load ends where the error struck: whole lines before it apply, a cut one does not.
            text.erase(text.rfind('\n') + 1);
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        // The file grew after the check.
        if (text.size() > kMaxEnvironmentFileBytes)
            return {std::nullopt, "it is more than " + std::to_string(kMaxEnvironmentFileBytes) + " bytes"};
    }
    return {std::move(text), std::nullopt};
}

} // namespace vellumine::lib
