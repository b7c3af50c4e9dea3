/*
 * Reads a byte range with pread, which leaves the descriptor's own position alone, and keeps going
 * after short reads until the range is full, the file ends or a read fails.
 */
#include "host/services/descriptor_read.h"

#include <cerrno>
#include <sys/types.h>
#include <unistd.h>

namespace vellumine::host {

std::string readAt(int fd, std::uint64_t offset, std::size_t count, int *error)
{
    if (error)
        *error = 0;
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t read = ::pread(fd, bytes.data() + got, count - got, off_t(offset + got));
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0 && error)
            *error = errno;
        if (read <= 0)
            break;
        got += std::size_t(read);
    }
    // Cuts off the unfilled zero bytes.
    bytes.resize(got);
    return bytes;
}

} // namespace vellumine::host
