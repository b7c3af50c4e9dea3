#include "host/services/atomic_file.h"

#include "host/services/descriptor_read.h"
#include "host/services/descriptor_write.h"
#include "host/services/file_attributes.h"
#include "host/services/readable_file.h"
#include "host/services/shared_folders.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::host {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kSuffixLength = 6;
// As the system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// ".NAME.vellumine-PID-": what every temporary file of NAME that process PID writes starts with;
// six letters follow. The program's name and the writer's pid keep it apart from a user's own
// files and tell whether its writer still runs.
std::string temporaryPrefix(const fs::path &target)
{
    return "." + target.filename().string() + ".vellumine-";
}

// The pid a temporary file's name carries, if NAME is one of TARGET's.
std::optional<pid_t> temporaryWriter(const fs::path &target, const std::string &name)
{
    const std::string prefix = temporaryPrefix(target);
    if (!name.starts_with(prefix))
        return std::nullopt;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9 ||
        name.find_first_not_of("0123456789", prefix.size()) != dash || name.size() != dash + 1 + kSuffixLength ||
        name.find_first_not_of(kLetters, dash + 1) != std::string::npos)
        return std::nullopt;
    return pid_t(std::stol(name.substr(prefix.size(), dash - prefix.size())));
}

// ".NAME.vellumine-rewrite": the whole new bytes of a rewrite of NAME in place, kept beside it until
// the rewrite is done. Its pid-less tail keeps it apart from the temporary files.
fs::path rewriteCopyOf(const fs::path &target)
{
    return target.parent_path() / ("." + target.filename().string() + ".vellumine-rewrite");
}

// Rewrites in place and their completion take turns: both write the same file's bytes.
std::mutex &rewriteTurns()
{
    static std::mutex turns;
    return turns;
}

bool processRuns(pid_t pid)
{
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The temporary files this process is writing right now: a write of the same file beside them
// must not take them for what a killed write left.
class TemporariesInUse {
public:
    void add(const std::string &path)
    {
        const std::lock_guard lock(mutex_);
        paths_.insert(path);
    }
    void remove(const std::string &path)
    {
        const std::lock_guard lock(mutex_);
        paths_.erase(path);
    }
    bool contains(const std::string &path) const
    {
        const std::lock_guard lock(mutex_);
        return paths_.contains(path);
    }

private:
    mutable std::mutex mutex_;
    std::set<std::string> paths_;
};

TemporariesInUse &temporariesInUse()
{
    static TemporariesInUse inUse;
    return inUse;
}

// Takes the temporary file out of use when the write is over, renamed or removed.
struct TemporaryDone {
    const std::string &path;
    ~TemporaryDone() { temporariesInUse().remove(path); }
};

// Created new beside the target with MODE (the umask applies); -1 with errno set.
int createTemporary(const fs::path &folder, const fs::path &target, mode_t mode, std::string &path)
{
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix(kSuffixLength, ' ');
        for (char &c : suffix)
            c = kLetters[pick(random)];
        path = (folder / (temporaryPrefix(target) + std::to_string(::getpid()) + "-" + suffix)).string();
        // In use before it exists, so that no write of this process beside it can take it for a
        // leftover; other processes see its pid alive, and the lock where pids do not tell (a
        // writer in another pid namespace).
        temporariesInUse().add(path);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        const int error = errno;
        temporariesInUse().remove(path);
        errno = error;
        if (error != EEXIST)
            return -1;
    }
    return -1;
}

[[noreturn]] void refuse(const fs::path &target, std::string why)
{
    throw AtomicWriteError(target, AtomicWriteStep::Opening, EACCES, std::move(why));
}

// Rewrites the existing TARGET through its own inode, so that everything the file is besides its
// bytes stays. Space for the new bytes is claimed first where the file system can, so that a full
// disk fails before the old bytes are touched. A kill during the write can leave the file cut
// short, or the new bytes followed by the end of the old ones. *TOUCHED, where given, tells a
// failure whether the file's bytes may have changed by then.
void writeInPlace(const fs::path &target, std::string_view bytes, const std::optional<SharedFolder> &shared,
                  bool *touched = nullptr)
{
    using enum AtomicWriteStep;
    // Not blocking: a named pipe without a reader fails at once, and a full one (or a device that
    // is not ready) fails instead of holding the task until someone reads.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        throw AtomicWriteError(target, Opening, "opening", errno);
    const auto fail = [&](const char *doing, int error) {
        ::close(fd);
        throw AtomicWriteError(target, Writing, doing, error);
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        fail("opening", errno);
    if (S_ISREG(info.st_mode))
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // What was opened, not what was looked at before: it may have been swapped in between.
    if (const auto why = shared ? refusedFile(*shared, info) : std::nullopt) {
        ::close(fd);
        refuse(target, *why);
    }
    if (touched)
        *touched = !S_ISREG(info.st_mode);
    if (!S_ISREG(info.st_mode)) {
        if (const int error = writeAll(fd, bytes))
            fail("writing", error);
        if (::close(fd) != 0)
            throw AtomicWriteError(target, Writing, "closing", errno);
        return;
    }
    if (!bytes.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
        fail("writing", errno);
    if (touched)
        *touched = true;
    if (const int error = writeAllAt(fd, 0, bytes))
        fail("writing", error);
    if (::ftruncate(fd, off_t(bytes.size())) != 0)
        fail("writing", errno);
    if (::fsync(fd) != 0)
        fail("syncing", errno);
    if (::close(fd) != 0)
        throw AtomicWriteError(target, Writing, "closing", errno);
}

fs::path folderOf(const fs::path &path)
{
    return path.has_parent_path() ? path.parent_path() : ".";
}

// The whole of BYTES as the new file COPY beside TARGET, on the disk before it has the name: written
// as a temporary file of TARGET and renamed. -1 with errno set, or 0.
int writeCopyAside(const fs::path &target, const fs::path &copy, std::string_view bytes)
{
    const fs::path folder = folderOf(target);
    std::string temporary;
    const int fd = createTemporary(folder, target, 0600, temporary);
    if (fd < 0)
        return -1;
    const TemporaryDone done{temporary};
    int error = writeSyncAndClose(fd, bytes);
    if (error == 0 && ::rename(temporary.c_str(), copy.c_str()) == 0) {
        syncFolder(folder);
        return 0;
    }
    if (error == 0)
        error = errno;
    ::unlink(temporary.c_str());
    errno = error;
    return -1;
}

// The copy is gone for good: a copy that came back after a crash would be written over what the
// file holds by then.
void dropCopy(const fs::path &copy)
{
    if (::unlink(copy.c_str()) == 0)
        syncFolder(folderOf(copy));
}

// Rewrites one of the program's own files in place so that it holds the old or the new bytes at
// every moment, for the program's readers: the new bytes are kept whole beside it first, and only
// once the file holds them too does the copy go. A kill or crash meanwhile leaves the copy, which
// the next read of the file writes in (finishInterruptedRewrite); so does a failed write that may
// have cut the file short. One that failed before any byte of the file changed (it could not be
// opened, it is refused, no space for the new bytes) leaves the old file whole and is answered
// as failed: its copy goes, or a later read would write in what was refused.
void writeInPlaceKeepingCopy(const fs::path &target, std::string_view bytes, const std::optional<SharedFolder> &shared)
{
    const std::lock_guard turn(rewriteTurns());
    const fs::path copy = rewriteCopyOf(target);
    if (writeCopyAside(target, copy, bytes) != 0)
        throw AtomicWriteError(target, AtomicWriteStep::Opening, "keeping the new content aside", errno);
    bool touched = false;
    try {
        writeInPlace(target, bytes, shared, &touched);
    } catch (const AtomicWriteError &) {
        if (!touched)
            dropCopy(copy);
        throw;
    }
    dropCopy(copy);
}

} // namespace

AtomicWriteError::AtomicWriteError(const fs::path &target, AtomicWriteStep step, const char *doing, int error)
    : std::runtime_error("failed to save " + target.string() + ": " + doing + ": " + std::strerror(error)), step(step),
      error(error)
{
}

AtomicWriteError::AtomicWriteError(const fs::path &target, AtomicWriteStep step, int error, std::string why)
    : std::runtime_error("failed to save " + target.string() + ": " + why), step(step), error(error), reason(std::move(why))
{
}

fs::path linkTarget(const fs::path &path)
{
    fs::path current = path;
    // The shared folder of the last link followed, if it stood in one.
    std::optional<SharedFolder> sharedOnTheWay;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (sharedOnTheWay && (errno == ENOENT || errno == ENOTDIR))
                refuse(path, refusedDanglingLink(*sharedOnTheWay, current));
            return current;
        }
        if (!S_ISLNK(info.st_mode))
            return current;
        const fs::path folder = folderOf(current);
        sharedOnTheWay = sharedFolder(folder);
        if (const auto why = sharedOnTheWay ? refusedLink(*sharedOnTheWay, info) : std::nullopt)
            refuse(path, *why);
        std::error_code error;
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            throw AtomicWriteError(path, AtomicWriteStep::Opening, "following the link", error.value());
        if (next.is_absolute()) {
            current = next;
            continue;
        }
        // Relative to the folder the link is in, as the system reads it, links in that folder's
        // own path included.
        const fs::path resolvedFolder = fs::canonical(folder, error);
        if (error)
            throw AtomicWriteError(path, AtomicWriteStep::Opening, "following the link", error.value());
        current = resolvedFolder / next;
    }
    throw AtomicWriteError(path, AtomicWriteStep::Opening, "following the link", ELOOP);
}

void writeFileAtomically(const fs::path &requested, std::string_view bytes, AtomicWriteOptions options)
{
    using enum AtomicWriteStep;
    const fs::path target = linkTarget(requested);
    const fs::path folder = folderOf(target);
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
    const auto shared = sharedFolder(folder);
    if (const auto why = exists && shared ? refusedFile(*shared, old) : std::nullopt)
        refuse(target, *why);
    removeLeftoverTemporaries(target);

    const bool replacing = exists && S_ISREG(old.st_mode);
    const bool inPlaceAllowed = options.inPlaceWhereRenameLoses && exists;
    // Whichever way the write goes: a rename would replace a file its user keeps from being
    // written, the mode carried over to the new one but never asked first.
    if (inPlaceAllowed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw AtomicWriteError(target, Opening, "opening", errno);
    // A rename would give the other names of the file the old bytes, and cannot replace a device.
    // That holds for the program's own files too: one kept as a link in a dotfiles folder, whose
    // reader must find the old or the new content whatever stops the write.
    if (replacing && old.st_nlink > 1 && !options.inPlaceWhereRenameLoses)
        return writeInPlaceKeepingCopy(target, bytes, shared);
    if ((inPlaceAllowed && !replacing) || (replacing && old.st_nlink > 1))
        return writeInPlace(target, bytes, shared);

    std::string temporary;
    const int fd = createTemporary(folder, target, replacing ? 0600 : options.newFileMode, temporary);
    if (fd < 0) {
        if (inPlaceAllowed && (errno == EACCES || errno == EPERM))
            return writeInPlace(target, bytes, shared);
        throw AtomicWriteError(target, Opening, "creating a temporary file", errno);
    }
    const TemporaryDone done{temporary};

    const auto dropTemporary = [&] {
        ::close(fd);
        ::unlink(temporary.c_str());
    };
    const auto abandon = [&](const char *doing, int error) {
        dropTemporary();
        throw AtomicWriteError(target, Writing, doing, error);
    };
    // Root writing a user's file leaves it theirs. The program's own files are replaced whatever
    // of this the writer may not give; a user's file is then written in place.
    if (replacing && !carryOverAttributes(fd, target, old) && inPlaceAllowed) {
        dropTemporary();
        return writeInPlace(target, bytes, shared);
    }
    // From here a kill leaves the old file whole and the temporary file beside it, which the next
    // write of the file (and, for a store, its next load) removes.
    if (const int error = writeAll(fd, bytes))
        abandon("writing", error);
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
            return writeInPlace(target, bytes, shared);
        throw AtomicWriteError(target, Writing, "replacing the file", error);
    }
    // One an earlier rewrite in place left is older than what the file now holds.
    ::unlink(rewriteCopyOf(target).c_str());
    syncFolder(folder);
}

bool finishInterruptedRewrite(const fs::path &requested)
{
    const fs::path target = linkTarget(requested);
    const fs::path copy = rewriteCopyOf(target);
    struct stat kept {};
    if (::lstat(copy.c_str(), &kept) != 0)
        return false;
    // Only the program's own copy: what another user or a link put there under the name is left.
    if (!S_ISREG(kept.st_mode) || kept.st_nlink != 1 || kept.st_uid != ::geteuid())
        return false;
    const std::lock_guard turn(rewriteTurns());
    const ReadableFile file(copy.string(), ReadableFile::Links::Refused);
    // Gone meanwhile: the rewrite it was kept for has ended.
    if (file.error() == ENOENT)
        return false;
    if (!file.isRegular())
        throw AtomicWriteError(target, AtomicWriteStep::Opening, "reading the content kept aside", file.error() ? file.error() : EINVAL);
    int error = 0;
    const std::string bytes = readAt(file.fd(), 0, std::size_t(file.size()), &error);
    if (error)
        throw AtomicWriteError(target, AtomicWriteStep::Opening, "reading the content kept aside", error);
    struct stat now {};
    if (::lstat(target.c_str(), &now) == 0 && S_ISREG(now.st_mode))
        writeInPlace(target, bytes, sharedFolder(folderOf(target)));
    // A file that is gone since has nothing left to finish.
    dropCopy(copy);
    return true;
}

std::size_t removeLeftoverTemporaries(const fs::path &target)
{
    const fs::path folder = folderOf(target);
    std::error_code error;
    std::size_t removed = 0;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string path = entry->path().string();
        const auto writer = temporaryWriter(target, entry->path().filename().string());
        if (!writer || temporariesInUse().contains(path) || (*writer != ::getpid() && processRuns(*writer)))
            continue;
        // Only the writer's own plain files: what another user or a link put there under such a
        // name is not ours to remove (nor opened: a device may act on an open).
        struct stat named {};
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_nlink != 1 ||
            named.st_uid != ::geteuid())
            continue;
        // A lock that cannot be had is a writer's that is still going. One left with a mode that
        // lets nobody read it has only its pid to tell.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0 && errno != EACCES)
            continue;
        struct stat opened {};
        const bool same = fd < 0 || (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino);
        if (same && (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) == 0) && ::unlink(path.c_str()) == 0)
            ++removed;
        if (fd >= 0)
            ::close(fd);
    }
    return removed;
}

void syncFolder(const fs::path &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace vellumine::host
