#include "i18n/byte_source.h"

#include "i18n/json_error.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace vellumine::i18n {

std::optional<unsigned char> FileByteSource::next()
{
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(fd_, &byte, 1);
        if (count == 1)
            return byte;
        if (count == 0)
            return std::nullopt;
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
