#include "host/services/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::host {

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const std::filesystem::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// ".NAME.tmp-XXXXXX" beside the target, created new with MODE (the umask applies); -1 with errno set.
int createTemporary(const std::filesystem::path &folder, const std::string &name, mode_t mode, std::string &path)
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(6, ' ');
        for (char &c : suffix)
            c = kLetters[pick(random)];
        path = (folder / ("." + name + ".tmp-" + suffix)).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

AtomicWriteError::AtomicWriteError(const std::filesystem::path &target, AtomicWriteStep step, const char *doing, int error)
    : std::runtime_error("failed to save " + target.string() + ": " + doing + ": " + std::strerror(error)), step(step),
      error(error)
{
}

void writeFileAtomically(const std::filesystem::path &requested, std::string_view bytes, AtomicWriteOptions options)
{
    using enum AtomicWriteStep;
    std::error_code linkError;
    std::filesystem::path target = requested;
    if (std::filesystem::symlink_status(requested, linkError).type() == std::filesystem::file_type::symlink) {
        target = std::filesystem::weakly_canonical(requested, linkError);
        if (linkError)
            throw AtomicWriteError(requested, Opening, "following the link", linkError.value());
    }

    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (options.createFolder) {
        std::error_code folderError;
        std::filesystem::create_directories(folder, folderError);
        if (folderError)
            throw AtomicWriteError(target, Opening, "creating the folder", folderError.value());
    }

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw AtomicWriteError(target, Opening, "opening", EISDIR);
    const bool replacing = exists && S_ISREG(old.st_mode);
    std::string temporary;
    const int fd = createTemporary(folder, target.filename().string(), replacing ? 0600 : options.newFileMode, temporary);
    if (fd < 0)
        throw AtomicWriteError(target, Opening, "creating a temporary file", errno);

    const auto abandon = [&](const char *doing, int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw AtomicWriteError(target, Writing, doing, error);
    };
    if (replacing) {
        // Root writing a user's file leaves it theirs.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            abandon("keeping the file's mode", errno);
    }
    if (!writeAll(fd, bytes))
        abandon("writing", errno);
    if (::fsync(fd) != 0)
        abandon("syncing", errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw AtomicWriteError(target, Writing, "closing", error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw AtomicWriteError(target, Writing, "replacing the file", error);
    }
    syncFolder(folder);
}

} // namespace vellumine::host
