#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::platform {

// One mount the process sees: the system's number for it (a new one for each mount, also where a
// mount replaces another at the same place) and the folder it is mounted on.
struct MountPoint {
    std::uint64_t id = 0;
    std::string path;
};

// The mounts of the process, found without looking at any mounted file system. Thread-safe.
class MountPoints {
public:
    virtual ~MountPoints() = default;
    // The mounts as they are now: the list last answered, unless they have changed since.
    virtual std::shared_ptr<const std::vector<MountPoint>> current() = 0;
};

// The system's own list (/proc/self/mountinfo), read again only once the system says it changed.
std::unique_ptr<MountPoints> createMountPoints();

// The mounts a mountinfo text lists, in its order; lines that are not whole are left out.
std::vector<MountPoint> parseMountInfo(std::string_view text);

} // namespace vellumine::platform
