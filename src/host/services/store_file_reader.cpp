/*
 * Turns a store file's path into its text or a reason for not having it, and that text into a JSON
 * object or an error. readStoreFile opens the path without following a link and sorts the outcome
 * by error, kind and size before it reads the first byte. parseStoreText works on the text alone.
 * Both report what they find through the fields of the struct they return, so a caller looks at
 * which field is set.
 */
#include "host/services/store_file_reader.h"

#include "host/services/data_file_name.h"
#include "host/services/readable_file.h"

#include <cerrno>
#include <cstring>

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

StoreFileContent refused(std::string why)
{
    StoreFileContent content;
    content.refusal = std::move(why);
    return content;
}

StoreFileContent tooLarge()
{
    StoreFileContent content;
    content.tooLarge = "it is " + largerThanTheBound();
    return content;
}

// Names the target as the link stores it, one step and unresolved; when it cannot be read, the
// text simply leaves it out.
std::string aLink(const std::filesystem::path &path)
{
    std::error_code error;
    const auto target = std::filesystem::read_symlink(path, error);
    return "it is a link" + (error ? std::string() : " (to " + target.string() + ")") + ", not a regular file";
}

StoreFileContent withText(std::string text)
{
    StoreFileContent content;
    content.text = std::move(text);
    return content;
}

// Derives from std::exception and not from json::exception, so that parseStoreText can tell the
// nesting bound from a syntax error.
class DepthExceeded : public std::exception {
public:
    const char *what() const noexcept override { return "nesting deeper than the store allows"; }
};

} // namespace

StoreFileContent readStoreFile(const std::filesystem::path &path)
{
    const ReadableFile file(path.string(), ReadableFile::Links::Refused);
    // A missing file leaves every field unset, while an empty file has a text of length zero.
    if (file.error() == ENOENT)
        return {};
    std::error_code kindError;
    // ELOOP can also come from links among the folders above, so the path itself is looked at
    // before it is called a link.
    if (file.error() == ELOOP && std::filesystem::is_symlink(std::filesystem::symlink_status(path, kindError))) {
        (void)std::filesystem::canonical(path, kindError);
        if (!kindError)
            return refused(aLink(path));
        StoreFileContent content;
        content.danglingTo = missingLinkEnd(path);
        content.refusal = "it is a link to " + content.danglingTo->string() + ", which does not exist";
        return content;
    }
    if (file.error())
        return refused(cannotRead(file.error()));
    if (!file.isRegular())
        return refused(notRegular(file.type()));
    // A file of exactly 67108864 bytes passes, one byte more does not.
    if (std::uint64_t(file.size()) > kMaxStoreFileBytes)
        return tooLarge();

    std::string text;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
        if (got == 0)
            return withText(std::move(text));
        if (got < 0) {
            // A signal interrupted the read before it gave any bytes; nothing is lost by asking
            // again.
            if (errno == EINTR)
                continue;
            return refused(cannotRead(errno));
        }
        // It may have grown since it was opened.
        if (text.size() + std::size_t(got) > kMaxStoreFileBytes)
            return tooLarge();
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

ParsedStore parseStoreText(std::string_view text)
{
    using nlohmann::json;
    // The callback sees every opening bracket with the number of brackets around it.
    const json::parser_callback_t boundDepth = [](int depth, json::parse_event_t event, json &) {
        const bool opens = event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
        // The file's own object opens at depth 0, so 256 nested brackets open at depths 0 to 255
        // and the next one, at 256, throws. Returning false instead would drop the value and let
        // the parse go on.
        if (opens && !storeMayNest(depth))
            throw DepthExceeded();
        return true;
    };
    try {
        json parsed = json::parse(text, boundDepth);
        // Valid JSON is not enough: "[1]" parses, and is answered with "the file holds array, not
        // an object".
        if (!parsed.is_object())
            return {std::nullopt, "the file holds " + std::string(parsed.type_name()) + ", not an object"};
        return {std::move(parsed), {}};
    } catch (const DepthExceeded &) {
        return {std::nullopt, "values " + deeperThanTheBound()};
    } catch (const json::exception &error) {
        return {std::nullopt, error.what()};
    }
}

} // namespace vellumine::host
