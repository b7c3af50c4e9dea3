/*
 * Turns the mount list into a lookup by path string; afterwards lookups only compare strings, so
 * keys are kept with a leading slash and no trailing one.
 */
#include "host/mount_table.h"

#include <algorithm>

namespace vellumine::host {

MountTable::MountTable(const std::vector<platform::MountPoint> &mounts)
{
    // Mounted on one place twice, the later one covers the earlier: it is the one a path reaches.
    for (const platform::MountPoint &mount : mounts) {
        std::string path = mount.path;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // Root is held apart: the prefixes lookups build start at "/name" and never equal "/".
        if (path == "/")
            root_ = mount.id;
        else
            byPath_[path] = mount.id;
    }
    reached_.insert(root_);
    for (const auto &[path, mount] : byPath_)
        reached_.insert(mount);
}

std::size_t MountTable::mountPointLength(const std::deque<std::string> &components) const
{
    std::size_t longest = 0;
    std::string prefix;
    // A miss does not end the search: /a may be no mount point while /a/b is one.
    for (std::size_t count = 1; count <= components.size(); ++count) {
        prefix += '/';
        prefix += components[count - 1];
        if (byPath_.contains(prefix))
            longest = count;
    }
    return longest;
}

std::deque<std::string> pathNames(std::string_view path)
{
    std::deque<std::string> names;
    std::size_t at = 0;
    while (at <= path.size()) {
        // After the last name find gives npos; cut to the size, it puts the next start past the
        // end and stops the loop.
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (!name.empty() && name != ".")
            names.emplace_back(name);
        at = end + 1;
    }
    return names;
}

} // namespace vellumine::host
