/*
 * Writes a whole buffer through a descriptor, at its current position or at a given offset. Both
 * ways share one loop and differ in the system call handed to it; the syncing variant builds on
 * the first.
 */
#include "host/services/descriptor_write.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace vellumine::host {

namespace {

// BYTES whole through WRITE(bytes, written so far), which answers as write(2) does.
template <typename Write>
int writeWhole(std::string_view bytes, Write write)
{
    std::uint64_t done = 0;
    while (!bytes.empty()) {
        const ssize_t written = write(bytes, done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        // After 4 of 10 bytes, 6 are left and `done` is 4, so a positioned write goes on at offset
        // + 4.
        bytes.remove_prefix(std::size_t(written));
        done += std::uint64_t(written);
    }
    return 0;
}

} // namespace

int writeAll(int fd, std::string_view bytes)
{
    return writeWhole(bytes, [fd](std::string_view left, std::uint64_t) { return ::write(fd, left.data(), left.size()); });
}

int writeAllAt(int fd, std::uint64_t offset, std::string_view bytes)
{
    return writeWhole(bytes, [fd, offset](std::string_view left, std::uint64_t done) {
        return ::pwrite(fd, left.data(), left.size(), off_t(offset + done));
    });
}

int writeSyncAndClose(int fd, std::string_view bytes)
{
    int error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    // Closed even after a failure, but a close error never hides an earlier one.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

} // namespace vellumine::host
