#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace vellumine::host {

// A file opened for reading without ever waiting: a named pipe with no writer or a device opens at
// once, and what was opened is checked on the descriptor itself, so nothing swapped in between the
// check and the open can hold the reader.
class ReadableFile {
public:
    enum class Links { Followed, Refused };
    // With Links::Refused a link in place of the file is not opened: error() is ELOOP.
    explicit ReadableFile(const std::string &path, Links links = Links::Followed);
    ~ReadableFile();
    ReadableFile(const ReadableFile &) = delete;
    ReadableFile &operator=(const ReadableFile &) = delete;

    // Open, and a regular file: read from fd(), which blocks as a regular file does.
    bool isRegular() const { return fd_ >= 0 && S_ISREG(type_); }
    int fd() const { return fd_; }
    // The system's error number when the open (or the look at what it opened) failed, else 0.
    int error() const { return error_; }
    // The kind of file found (S_IFMT bits); 0 when nothing was opened.
    mode_t type() const { return type_; }
    // Its size when it was opened.
    off_t size() const { return size_; }
    // Hands the descriptor over to the caller, who closes it.
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
    int error_ = 0;
    mode_t type_ = 0;
    off_t size_ = 0;
};

} // namespace vellumine::host
