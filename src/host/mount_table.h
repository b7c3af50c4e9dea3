#pragma once

#include "platform/mount_points.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vellumine::host {

// Which mount a path lies on, by its name alone: the mount on the longest folder that holds it.
// Nothing here looks at a file system, so a mount that does not answer cannot hold a lookup.
class MountTable {
public:
    using MountId = std::uint64_t;
    // A path when no mount in the list holds it (no list at all, say).
    static constexpr MountId kNoMount = 0;

    explicit MountTable(const std::vector<platform::MountPoint> &mounts);

    // The mount of the path /COMPONENTS[0]/COMPONENTS[1]/..., each a name (no "", "." or "..").
    template <typename Components> MountId mountOf(const Components &components) const
    {
        MountId found = root_;
        std::string prefix;
        for (const std::string &component : components) {
            prefix += '/';
            prefix += component;
            if (const auto mount = byPath_.find(prefix); mount != byPath_.end())
                found = mount->second;
        }
        return found;
    }
    // How many of COMPONENTS' leading names make the longest mount point they start with.
    std::size_t mountPointLength(const std::deque<std::string> &components) const;
    // Whether a path can lead to MOUNT: it is in the list, and no mount lies over it.
    bool reaches(MountId mount) const { return reached_.contains(mount); }

private:
    std::unordered_map<std::string, MountId> byPath_;
    std::unordered_set<MountId> reached_;
    MountId root_ = kNoMount;
};

// The names of PATH, without the empty and "." ones, which name nothing.
std::deque<std::string> pathNames(std::string_view path);

} // namespace vellumine::host
