#include "host/services/store_file_reader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::host {

namespace {

std::string notRegular(mode_t mode)
{
    const char *kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe"
                       : S_ISSOCK(mode) ? "a socket"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                                                        : "not a file";
    return std::string("it is ") + kind + ", not a regular file";
}

std::string cannotRead(int error)
{
    return std::string("it cannot be read: ") + std::strerror(error);
}

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

class DepthExceeded : public std::exception {
public:
    const char *what() const noexcept override { return "nesting deeper than the store allows"; }
};

} // namespace

StoreFileContent readStoreFile(const std::filesystem::path &path)
{
    // Non-blocking, so that opening a named pipe answers at once instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return {std::nullopt, cannotRead(errno)};
    }
    const FileCloser closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return {std::nullopt, cannotRead(errno)};
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, notRegular(info.st_mode)};

    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return {std::move(text), std::nullopt};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return {std::nullopt, cannotRead(errno)};
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

ParsedStore parseStoreText(std::string_view text)
{
    using nlohmann::json;
    // The callback sees every opening bracket with the number of brackets around it.
    const json::parser_callback_t boundDepth = [](int depth, json::parse_event_t event, json &) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        if (opens && depth >= kMaxStoreNesting)
            throw DepthExceeded();
        return true;
    };
    try {
        json parsed = json::parse(text, boundDepth);
        if (!parsed.is_object())
            return {std::nullopt, "the file holds " + std::string(parsed.type_name()) + ", not an object"};
        return {std::move(parsed), {}};
    } catch (const DepthExceeded &) {
        return {std::nullopt, "values nest deeper than " + std::to_string(kMaxStoreNesting) + " levels"};
    } catch (const json::exception &error) {
        return {std::nullopt, error.what()};
    }
}

} // namespace vellumine::host
