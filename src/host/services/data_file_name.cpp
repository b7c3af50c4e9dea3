/*
 * Maps a name given by a page to a path inside the data folder. Both public lookups go through
 * locate, which checks the name as text first and then walks it on disk, resolving links as it
 * meets them. They differ in one case, a final link that cannot be resolved: one throws
 * DanglingDataLink, the other answers the link itself.
 */
#include "host/services/data_file_name.h"

#include <stdexcept>
#include <vector>

namespace vellumine::host {

namespace {

namespace fs = std::filesystem;

// Compares whole components, so "/data2/x" does not lie within "/data". The folder itself does not
// count as within: something must be left of the path after it.
bool liesWithin(const fs::path &path, const fs::path &folder)
{
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner) {
        if (outer->empty())
            continue; // the trailing "" of "folder/"
        if (inner == path.end() || *inner != *outer)
            return false;
    }
    return inner != path.end();
}

enum class LastLink { Refused, LeftUnfollowed };

} // namespace

fs::path missingLinkEnd(const fs::path &link)
{
    fs::path current = link;
    std::error_code error;
    // The limit of 40 ends the walk for links that form a circle.
    for (int followed = 0; followed < 40 && fs::is_symlink(fs::symlink_status(current, error)); ++followed) {
        const fs::path next = fs::read_symlink(current, error);
        if (error)
            break;
        // A relative link counts from the folder that holds it: "/d/a" reading "../b" leads to
        // "/b".
        current = (next.is_absolute() ? next : current.parent_path() / next).lexically_normal();
    }
    // Something still stands at the end, as in a circle, so there is no missing path to name and
    // the first link's own text is answered.
    if (fs::exists(fs::symlink_status(current, error)))
        return fs::read_symlink(link, error);
    return current;
}

namespace {

fs::path locate(const fs::path &folder, const std::string &name, std::string_view what, LastLink lastLink)
{
    const auto refuse = [&](std::string_view why) {
        throw std::invalid_argument(std::string(what) + " must be a relative name inside the data folder (" +
                                    std::string(why) + "): " + name);
    };
    if (name.empty())
        refuse("it is empty");
    if (name.find('\0') != std::string::npos)
        refuse("it holds a NUL character");
    const fs::path given(name);
    if (given.is_absolute())
        refuse("it is absolute");

    std::vector<fs::path> parts;
    for (const fs::path &part : given) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            refuse("it climbs with \"..\"");
        parts.push_back(part);
    }

    std::error_code error;
    // The root is resolved too, since link targets come back canonical and are compared with it
    // part by part. The folder need not exist yet.
    const fs::path root = fs::weakly_canonical(folder, error);
    if (error)
        refuse("the data folder cannot be resolved");
    // Walk the name part by part, resolving every link met on the way, so that no link to a folder
    // leads out. A link in place of the file itself is the user's own doing (a history moved to
    // another disk) and is followed wherever it leads.
    fs::path current = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        current /= parts[i];
        if (!fs::is_symlink(fs::symlink_status(current, error)))
            continue;
        const bool last = i + 1 == parts.size();
        // Fails when the target is missing or the links go round in a circle.
        const fs::path target = fs::canonical(current, error);
        if (last && !error)
            return target;
        if (last && lastLink == LastLink::LeftUnfollowed)
            return current;
        if (last)
            throw DanglingDataLink(current, missingLinkEnd(current));
        if (error)
            refuse("a link on the way leads nowhere");
        // A link back to the root itself is refused here as well.
        if (!liesWithin(target, root))
            refuse("a link on the way leads out of it");
        current = target;
    }
    // A name such as "." leaves no parts, so the walk never moved off the root.
    if (!liesWithin(current, root))
        refuse("it names the data folder itself");
    return current;
}

} // namespace

DanglingDataLink::DanglingDataLink(const fs::path &link, const fs::path &target)
    : std::invalid_argument("the file " + link.string() + " is a link to " + target.string() +
                            ", which does not exist; it was left as it is"),
      link(link), target(target)
{
}

fs::path fileInsideFolder(const fs::path &folder, const std::string &name, std::string_view what)
{
    return locate(folder, name, what, LastLink::Refused);
}

fs::path fileOrLinkInsideFolder(const fs::path &folder, const std::string &name, std::string_view what)
{
    return locate(folder, name, what, LastLink::LeftUnfollowed);
}

bool mayBeSetAside(const fs::path &path)
{
    // The link itself is examined, not its target. The match is exact: "a.JSON" does not qualify,
    // nor does a file named just ".json", which has no extension.
    return path.extension() == ".json" && !fs::is_symlink(fs::symlink_status(path));
}

} // namespace vellumine::host
