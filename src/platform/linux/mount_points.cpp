/*
 * Keeps a parsed list of the mounts this process sees and parses it anew only after the kernel
 * reports a change. One descriptor stays open for the object's life, since the change mark belongs
 * to that open file.
 */
#include "platform/mount_points.h"

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vellumine::platform {

namespace {

// The kernel marks the open list with POLLPRI once a mount comes or goes, so it is read again only
// then: looking costs one poll.
class ProcMountPoints : public MountPoints {
public:
    ProcMountPoints() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
    ~ProcMountPoints() override
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    std::shared_ptr<const std::vector<MountPoint>> current() override
    {
        const std::lock_guard lock(mutex_);
        // The poll comes before the read, so a mount that changes during reading is marked again
        // for the next call.
        if (!mounts_ || changed())
            mounts_ = std::make_shared<const std::vector<MountPoint>>(parseMountInfo(readAll()));
        // Callers share an immutable list; a later change replaces the pointer and leaves their
        // copy intact.
        return mounts_;
    }

private:
    bool changed() const
    {
        if (fd_ < 0)
            return false;
        pollfd watched{fd_, POLLPRI, 0};
        return ::poll(&watched, 1, 0) > 0 && (watched.revents & (POLLPRI | POLLERR));
    }

    std::string readAll() const
    {
        std::string text;
        // Back to the start, as the previous read left the offset at the end.
        if (fd_ < 0 || ::lseek(fd_, 0, SEEK_SET) < 0)
            return text;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, std::size_t(got));
        }
        return text;
    }

    int fd_;
    std::mutex mutex_;
    std::shared_ptr<const std::vector<MountPoint>> mounts_;
};

} // namespace

std::unique_ptr<MountPoints> createMountPoints()
{
    return std::make_unique<ProcMountPoints>();
}

} // namespace vellumine::platform
