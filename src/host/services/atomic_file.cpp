#include "host/services/atomic_file.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vellumine::host {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLength = 6;
// As the system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// ".NAME.tmp-": what every temporary file of NAME starts with; six letters follow.
std::string temporaryPrefix(const fs::path &target)
{
    return "." + target.filename().string() + ".tmp-";
}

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

bool writeAllAt(int fd, std::string_view bytes)
{
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        offset += written;
    }
    return true;
}

// The rename is only durable once the folder's entry is on disk too.
void syncFolder(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Created new beside the target with MODE (the umask applies); -1 with errno set.
int createTemporary(const fs::path &folder, const fs::path &target, mode_t mode, std::string &path)
{
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kSuffixLength, ' ');
        for (char &c : suffix)
            c = kLetters[pick(random)];
        path = (folder / (temporaryPrefix(target) + suffix)).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

bool hasExtendedAttributes(const fs::path &path)
{
    return ::llistxattr(path.c_str(), nullptr, 0) > 0;
}

// What a new file can only have if it is the old one: the owner, the group and the mode.
bool keepsOwnerAndMode(int fd, const struct stat &old)
{
    struct stat made {};
    return ::fstat(fd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
}

// Rewrites the existing TARGET through its own inode, so that everything the file is besides its
// bytes stays. Space for the new bytes is claimed first where the file system can, so that a full
// disk fails before the old bytes are touched.
void writeInPlace(const fs::path &target, std::string_view bytes)
{
    using enum AtomicWriteStep;
    // Not blocking at the open: a named pipe without a reader fails at once instead.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw AtomicWriteError(target, Opening, "opening", errno);
    const auto fail = [&](const char *doing, int error) {
        ::close(fd);
        throw AtomicWriteError(target, Writing, doing, error);
    };
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail("opening", errno);
    if (!S_ISREG(info.st_mode)) {
        if (!writeAll(fd, bytes))
            fail("writing", errno);
        if (::close(fd) != 0)
            throw AtomicWriteError(target, Writing, "closing", errno);
        return;
    }
    if (!bytes.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        fail("writing", errno);
    if (!writeAllAt(fd, bytes))
        fail("writing", errno);
    if (::ftruncate(fd, off_t(bytes.size())) != 0)
        fail("writing", errno);
    if (::fsync(fd) != 0)
        fail("syncing", errno);
    if (::close(fd) != 0)
        throw AtomicWriteError(target, Writing, "closing", errno);
}

} // namespace

AtomicWriteError::AtomicWriteError(const fs::path &target, AtomicWriteStep step, const char *doing, int error)
    : std::runtime_error("failed to save " + target.string() + ": " + doing + ": " + std::strerror(error)), step(step),
      error(error)
{
}

fs::path linkTarget(const fs::path &path)
{
    fs::path current = path;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        std::error_code error;
        if (fs::symlink_status(current, error).type() != fs::file_type::symlink)
            return current;
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            throw AtomicWriteError(path, AtomicWriteStep::Opening, "following the link", error.value());
        if (next.is_absolute()) {
            current = next;
            continue;
        }
        // Relative to the folder the link is in, as the system reads it, links in that folder's
        // own path included.
        const fs::path folder = fs::canonical(current.has_parent_path() ? current.parent_path() : ".", error);
        if (error)
            throw AtomicWriteError(path, AtomicWriteStep::Opening, "following the link", error.value());
        current = folder / next;
    }
    throw AtomicWriteError(path, AtomicWriteStep::Opening, "following the link", ELOOP);
}

void writeFileAtomically(const fs::path &requested, std::string_view bytes, AtomicWriteOptions options)
{
    using enum AtomicWriteStep;
    const fs::path target = linkTarget(requested);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
    if (options.createFolder) {
        std::error_code folderError;
        fs::create_directories(folder, folderError);
        if (folderError)
            throw AtomicWriteError(target, Opening, "creating the folder", folderError.value());
    }

    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        throw AtomicWriteError(target, Opening, "opening", EISDIR);
    const bool replacing = exists && S_ISREG(old.st_mode);
    const bool inPlaceAllowed = options.inPlaceWhereRenameLoses && exists;
    if (inPlaceAllowed && (!replacing || old.st_nlink > 1 || hasExtendedAttributes(target)))
        return writeInPlace(target, bytes);

    std::string temporary;
    const int fd = createTemporary(folder, target, replacing ? 0600 : options.newFileMode, temporary);
    if (fd < 0) {
        if (inPlaceAllowed && (errno == EACCES || errno == EPERM))
            return writeInPlace(target, bytes);
        throw AtomicWriteError(target, Opening, "creating a temporary file", errno);
    }

    const auto dropTemporary = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
    };
    const auto abandon = [&](const char *doing, int error) {
        dropTemporary();
        throw AtomicWriteError(target, Writing, doing, error);
    };
    if (replacing) {
        // Root writing a user's file leaves it theirs.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0 && !inPlaceAllowed)
            abandon("keeping the file's mode", errno);
        if (inPlaceAllowed && !keepsOwnerAndMode(fd, old)) {
            dropTemporary();
            return writeInPlace(target, bytes);
        }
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
        // A folder with the sticky bit lets the writer change the file but not replace it.
        if (inPlaceAllowed && (error == EACCES || error == EPERM))
            return writeInPlace(target, bytes);
        throw AtomicWriteError(target, Writing, "replacing the file", error);
    }
    syncFolder(folder);
}

std::size_t removeLeftoverTemporaries(const fs::path &target)
{
    const std::string prefix = temporaryPrefix(target);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::error_code error;
    std::size_t removed = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const bool ours = name.size() == prefix.size() + kSuffixLength && name.starts_with(prefix) &&
                          name.find_first_not_of(kLetters, prefix.size()) == std::string::npos;
        std::error_code kindError;
        if (ours && entry->symlink_status(kindError).type() == fs::file_type::regular &&
            ::unlink(entry->path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace vellumine::host
