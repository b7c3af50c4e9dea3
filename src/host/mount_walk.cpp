/*
 * Splits a path into resolved names and pending ones, and moves names across one look at a time.
 * place() settles the mount of the next look before walk() asks whether it may wait there, so a
 * refused walk keeps its state and can be resumed. A link's target goes in front of the pending
 * names.
 */
#include "host/mount_walk.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace vellumine::host {

namespace {

std::string joined(const std::vector<std::string> &names)
{
    std::string path;
    for (const std::string &name : names)
        path += '/' + name;
    return path.empty() ? "/" : path;
}

} // namespace

MountWalk::MountWalk(const std::string &path, const MountTable &mounts)
{
    std::string absolute = path;
    if (!path.starts_with('/')) {
        std::error_code error;
        absolute = std::filesystem::current_path(error).string() + '/' + path;
    }
    pending_ = pathNames(absolute);
    startAtMountPoint(mounts);
    place(mounts);
}

void MountWalk::startAtMountPoint(const MountTable &mounts)
{
    const std::size_t length = mounts.mountPointLength(pending_);
    for (std::size_t i = 0; i < length; ++i) {
        resolved_.push_back(std::move(pending_.front()));
        pending_.pop_front();
    }
}

// The mount the next look waits on, or the one the path has led to.
void MountWalk::place(const MountTable &mounts)
{
    while (!pending_.empty() && pending_.front() == "..") {
        // The folder above is known already: going up looks at nothing.
        pending_.pop_front();
        // Above the root there is nothing to drop, so "/.." stays at the root.
        if (!resolved_.empty())
            resolved_.pop_back();
    }
    if (pending_.empty()) {
        mount_ = mounts.mountOf(resolved_);
        return;
    }
    // Added only for the lookup, since the next name may itself be a mount point.
    resolved_.push_back(pending_.front());
    mount_ = mounts.mountOf(resolved_);
    resolved_.pop_back();
}

void MountWalk::walk(const std::function<bool(MountId)> &may, const MountTable &mounts, const LinkReader &readLink)
{
    for (place(mounts); !pending_.empty() && may(mount_); place(mounts)) {
        resolved_.push_back(std::move(pending_.front()));
        pending_.pop_front();
        const Link link = readLink(joined(resolved_));
        if (link.kind == Link::Kind::NoLink)
            continue;
        // Only links count: 40 are followed, and the next one ends the walk.
        if (link.kind == Link::Kind::Ends || ++links_ > kMaxLinks) {
            // Nothing lies below: what the rest of the path makes is made on this mount.
            pending_.clear();
            continue;
        }
        // The link's own name goes, as a relative target counts from its folder: /a/l with target
        // ../b and c still pending becomes /a plus ../b/c, so /b/c.
        resolved_.pop_back();
        std::deque<std::string> target = pathNames(link.target);
        target.insert(target.end(), std::make_move_iterator(pending_.begin()), std::make_move_iterator(pending_.end()));
        pending_ = std::move(target);
        if (link.target.starts_with('/')) {
            resolved_.clear();
            startAtMountPoint(mounts);
        }
    }
}

MountWalk::Link MountWalk::readLinkAt(const std::string &path)
{
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    // A target that fills the buffer may have been cut short, so it is not followed.
    if (length >= 0 && std::size_t(length) < sizeof target)
        return {Link::Kind::Link, std::string(target, std::size_t(length))};
    // EINVAL means the name is there but is no link; other errors end the walk.
    if (length < 0 && errno == EINVAL)
        return {Link::Kind::NoLink, {}};
    return {Link::Kind::Ends, {}};
}

} // namespace vellumine::host
