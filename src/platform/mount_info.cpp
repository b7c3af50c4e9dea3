#include "platform/mount_points.h"

#include <algorithm>
#include <charconv>

namespace vellumine::platform {

namespace {

// A mountinfo field writes a space, a tab, a line end and a backslash as three octal digits.
std::string unescaped(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (std::size_t at = 0; at < field.size(); ++at) {
        const auto isOctal = [&](std::size_t i) { return i < field.size() && field[i] >= '0' && field[i] <= '7'; };
        if (field[at] == '\\' && isOctal(at + 1) && isOctal(at + 2) && isOctal(at + 3)) {
            text += char((field[at + 1] - '0') * 64 + (field[at + 2] - '0') * 8 + (field[at + 3] - '0'));
            at += 3;
        } else {
            text += field[at];
        }
    }
    return text;
}

// The first COUNT space-separated fields of LINE; fewer when it has fewer.
std::vector<std::string_view> fieldsOf(std::string_view line, std::size_t count)
{
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (fields.size() < count && at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

} // namespace

std::vector<MountPoint> parseMountInfo(std::string_view text)
{
    // "36 35 98:0 /root /mnt/a rw,noatime master:1 - ext3 /dev/root rw": the id, the parent's id,
    // the device, the root within the file system, then the mount point.
    std::vector<MountPoint> mounts;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const auto fields = fieldsOf(line, 5);
        if (fields.size() < 5)
            continue;
        MountPoint mount;
        const auto [rest, failure] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), mount.id);
        mount.path = unescaped(fields[4]);
        if (failure != std::errc() || rest != fields[0].data() + fields[0].size() || !mount.path.starts_with('/'))
            continue;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

} // namespace vellumine::platform
