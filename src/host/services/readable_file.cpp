/*
 * Opens a path without waiting, then judges what it got by fstat on the descriptor, and keeps that
 * descriptor only for a regular file.
 */
#include "host/services/readable_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::host {

ReadableFile::ReadableFile(const std::string &path, Links links)
{
    const int noFollow = links == Links::Refused ? O_NOFOLLOW : 0;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        // Saved before close, which may set errno itself.
        error_ = errno;
        ::close(fd_);
        fd_ = -1;
        return;
    }
    type_ = info.st_mode & S_IFMT;
    size_ = info.st_size;
    // A directory or a pipe is no error: error() stays 0 and type() tells what was found, though
    // fd() is -1.
    if (!S_ISREG(type_)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Reads of a regular file wait as usual.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

ReadableFile::~ReadableFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace vellumine::host
