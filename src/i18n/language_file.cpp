/*
 * Owns one file descriptor, with -1 for none: open creates the owner, a move hands the number on
 * and leaves -1 behind, and the destructor closes what is left.
 */
#include "i18n/language_file.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vellumine::i18n {

std::optional<LanguageFile> LanguageFile::open(const std::string &path, std::string &error)
{
    int fd = -1;
    // A signal can interrupt open with EINTR; the call is then repeated.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = std::system_category().message(errno);
        return std::nullopt;
    }
    return LanguageFile(fd);
}

LanguageFile &LanguageFile::operator=(LanguageFile &&other) noexcept
{
    // Without this check a self-move would close the descriptor and lose it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

LanguageFile::~LanguageFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace vellumine::i18n
