#include "platform/instance_lock.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::platform {

namespace {

// An open-file-description lock: it belongs to this open of the file, not to the process, so a
// second lock in the same process conflicts, and closing another descriptor of the file keeps it.
struct flock wholeFile(short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 0;
    return range;
}

// Older versions hold the file with flock(2) (Qt's lock file), which on Linux never meets an
// open-file-description lock: this version holds both kinds, so that each version sees the other.
bool heldByAnOlderVersion(int fd)
{
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

} // namespace

InstanceLock::InstanceLock(std::string path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::open()
{
    // Never through a link: the file is rewritten once it is taken.
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        error_ = S_ISREG(info.st_mode) ? std::strerror(errno) : "it is not a regular file";
        closeFile();
        return false;
    }
    return true;
}

void InstanceLock::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool InstanceLock::stillAtPath() const
{
    struct stat opened {}, named {};
    return ::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

InstanceLock::Attempt InstanceLock::tryTake()
{
    if (held_)
        return Attempt::Taken;
    // A holder removes the file as it lets go; a lock on a file that is no longer at the path
    // would be a lock nobody else sees, so the file is opened afresh and checked once locked.
    for (int attempt = 0; attempt < 10; ++attempt) {
        closeFile();
        if (!open())
            return Attempt::Unavailable;
        struct flock range = wholeFile(F_WRLCK);
        if (::fcntl(fd_, F_OFD_SETLK, &range) != 0) {
            const int error = errno;
            closeFile();
            if (error == EAGAIN || error == EACCES)
                return Attempt::HeldElsewhere;
            error_ = std::strerror(error);
            return Attempt::Unavailable;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            closeFile(); // and with it the lock taken above
            if (error == EWOULDBLOCK)
                return Attempt::HeldElsewhere;
            error_ = std::strerror(error);
            return Attempt::Unavailable;
        }
        if (!stillAtPath())
            continue;
        held_ = true;
        // Only for the message of a later start; the lock itself never depends on what the file holds.
        const std::string id = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd_, 0) == 0)
            (void)!::pwrite(fd_, id.data(), id.size(), 0);
        return Attempt::Taken;
    }
    closeFile();
    return Attempt::HeldElsewhere;
}

pid_t InstanceLock::holder() const
{
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return 0;
    struct flock range = wholeFile(F_WRLCK);
    const bool locked = (::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK) || heldByAnOlderVersion(fd);
    // An older version's file starts with its pid too.
    char text[32] = {};
    const ssize_t count = locked ? ::pread(fd, text, sizeof text - 1, 0) : 0;
    ::close(fd);
    pid_t pid = 0;
    if (count <= 0 || std::from_chars(text, text + count, pid).ec != std::errc() || pid <= 0)
        return 0;
    return pid;
}

void InstanceLock::release()
{
    if (held_) {
        // Removed while still held, so that no start locks a file that is about to go.
        ::unlink(path_.c_str());
        struct flock range = wholeFile(F_UNLCK);
        ::fcntl(fd_, F_OFD_SETLK, &range);
        held_ = false;
    }
    closeFile();
}

} // namespace vellumine::platform
