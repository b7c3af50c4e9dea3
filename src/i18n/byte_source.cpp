/*
 * Supplies the JSON reader's bytes from a file descriptor, block by block, or from text in memory.
 */
#include "i18n/byte_source.h"

#include "i18n/json_error.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace vellumine::i18n {

bool FileByteSource::refill()
{
    for (;;) {
        const ssize_t count = ::read(fd_, buffer_.data(), buffer_.size());
        if (count > 0) {
            // Both marks change only after a successful read, so at the end of the file they stay
            // equal and next() keeps answering nothing.
            at_ = 0;
            filled_ = static_cast<std::size_t>(count);
            return true;
        }
        if (count == 0)
            return false;
        if (errno != EINTR)
            throw JsonError::withoutPosition(std::system_category().message(errno));
    }
}

std::optional<unsigned char> TextByteSource::next()
{
    if (at_ >= text_.size())
        return std::nullopt;
    return static_cast<unsigned char>(text_[at_++]);
}

} // namespace vellumine::i18n
