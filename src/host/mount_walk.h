#pragma once

#include "host/mount_table.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vellumine::host {

// Finds the mount a path leads to, following its links one name at a time. A look at a name waits
// on the mount that holds it, which may not answer: the walk makes a look only where its caller
// may wait, and otherwise stops before it, naming the mount that look would wait on.
//
// The names up to the longest mount point a path starts with are taken as they stand (the system
// lists a mount by the real folder it was mounted on); only the names below it are looked at.
class MountWalk {
public:
    using MountId = MountTable::MountId;
    // A look at one name: whether it is a link, and where to.
    struct Link {
        enum class Kind { NoLink, Link, Ends } kind = Kind::NoLink; // Ends: missing, or not to be looked into
        std::string target;
    };
    using LinkReader = std::function<Link(const std::string &path)>;

    // Links followed at most, as the system does; past them the path goes no further.
    static constexpr int kMaxLinks = 40;

    // PATH as a page names it; a relative one is taken from the current folder.
    MountWalk(const std::string &path, const MountTable &mounts);

    bool done() const { return pending_.empty(); }
    // Done, the mount the path leads to; else the mount the next look waits on.
    MountId mount() const { return mount_; }

    // Goes on while each look waits on a mount that MAY says can be waited on.
    void walk(const std::function<bool(MountId)> &may, const MountTable &mounts, const LinkReader &readLink = readLinkAt);

    // The system's look: readlink.
    static Link readLinkAt(const std::string &path);

private:
    // Takes the leading names that make a mount point as they stand.
    void startAtMountPoint(const MountTable &mounts);
    void place(const MountTable &mounts);

    std::vector<std::string> resolved_; // names whose links are followed
    std::deque<std::string> pending_;
    int links_ = 0;
    MountId mount_ = MountTable::kNoMount;
};

} // namespace vellumine::host
