#include "host/services/file_attributes.h"

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <sys/xattr.h>
#include <unistd.h>

namespace vellumine::host {

namespace {

using Attributes = std::map<std::string, std::string>;
// Fills a buffer of the given size, or answers the size needed when asked with none.
using SizedRead = std::function<ssize_t(char *, std::size_t)>;
using Getter = std::function<ssize_t(const char *, void *, std::size_t)>;

// Asks for the size, then for the bytes, again when they grew in between.
std::optional<std::string> sizedRead(const SizedRead &read)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::string bytes(std::size_t(size), '\0');
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(std::size_t(got));
            return bytes;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// Every attribute and its value; none on a file system without them; nothing when they cannot be read.
std::optional<Attributes> attributes(const SizedRead &list, const Getter &get)
{
    const auto names = sizedRead(list);
    if (!names)
        return errno == ENOTSUP ? std::optional<Attributes>(Attributes{}) : std::nullopt;
    Attributes found;
    for (std::size_t at = 0; at < names->size();) {
        const std::string name(names->c_str() + at);
        at += name.size() + 1;
        if (name.empty())
            continue;
        const auto value =
            sizedRead([&](char *buffer, std::size_t size) { return get(name.c_str(), buffer, size); });
        if (!value) {
            if (errno == ENODATA)
                continue; // gone meanwhile
            return std::nullopt;
        }
        found.emplace(name, *value);
    }
    return found;
}

std::optional<Attributes> attributesOf(const std::filesystem::path &path)
{
    return attributes([&](char *names, std::size_t size) { return ::llistxattr(path.c_str(), names, size); },
                      [&](const char *name, void *value, std::size_t size) {
                          return ::lgetxattr(path.c_str(), name, value, size);
                      });
}

std::optional<Attributes> attributesOf(int fd)
{
    return attributes([fd](char *names, std::size_t size) { return ::flistxattr(fd, names, size); },
                      [fd](const char *name, void *value, std::size_t size) { return ::fgetxattr(fd, name, value, size); });
}

} // namespace

bool carryOverAttributes(int fd, const std::filesystem::path &oldPath, const struct stat &old)
{
    // The owner first: a change of owner clears the set-id bits and file capabilities, which the
    // mode and the attributes below then give back.
    struct stat made {};
    if (::fstat(fd, &made) != 0)
        return false;
    if (made.st_uid != old.st_uid || made.st_gid != old.st_gid)
        (void)::fchown(fd, old.st_uid, old.st_gid);

    const auto wanted = attributesOf(oldPath);
    const auto present = attributesOf(fd);
    bool kept = wanted && present;
    if (kept) {
        for (const auto &[name, value] : *wanted)
            if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
                kept = false;
        for (const auto &[name, value] : *present)
            if (!wanted->contains(name) && ::fremovexattr(fd, name.c_str()) != 0)
                kept = false;
    }
    // Last: an ACL set above took its mask from the old mode's group bits, which this keeps.
    (void)::fchmod(fd, old.st_mode & 07777);

    if (::fstat(fd, &made) != 0)
        return false;
    return kept && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777) && attributesOf(fd) == wanted;
}

} // namespace vellumine::host
