#include "host/mount_walk.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace vellumine;
using host::MountTable;
using host::MountWalk;

namespace {

// "/" is 1, "/mnt/share" 2, "/mnt/share/inner" 3, "/media/usb" 4.
const MountTable kMounts({{1, "/"}, {2, "/mnt/share"}, {3, "/mnt/share/inner/"}, {4, "/media/usb"}});

// Links as a case lays them out, and the names the walk looked at.
struct Looks {
    std::map<std::string, std::string> links;
    std::set<std::string> missing;
    std::vector<std::string> looked;

    MountWalk::LinkReader reader()
    {
        return [this](const std::string &path) {
            looked.push_back(path);
            if (missing.contains(path))
                return MountWalk::Link{MountWalk::Link::Kind::Ends, {}};
            const auto link = links.find(path);
            if (link == links.end())
                return MountWalk::Link{};
            return MountWalk::Link{MountWalk::Link::Kind::Link, link->second};
        };
    }
};

} // namespace

TEST(MountTable, FindsTheLongestMountPointThatHoldsAPath)
{
    const struct {
        std::vector<std::string> names;
        MountTable::MountId mount;
    } cases[] = {
        {{}, 1},
        {{"home", "u", "a.txt"}, 1},
        {{"mnt", "share"}, 2},
        {{"mnt", "share", "inner", "x"}, 3},
        // A name that only begins like a mount point is not in it.
        {{"mnt", "shared", "x"}, 1},
        {{"media", "usb", "DCIM"}, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kMounts.mountOf(c.names), c.mount) << testing::PrintToString(c.names);
    // Mounted twice on one place, the later one covers the first; with no list, nothing is known.
    EXPECT_EQ(MountTable({{1, "/"}, {7, "/mnt/a"}, {8, "/mnt/a"}}).mountOf(std::vector<std::string>{"mnt", "a", "b"}), 8u);
    // No path reaches the one covered, nor one gone from the list.
    const MountTable covered({{1, "/"}, {7, "/mnt/a"}, {8, "/mnt/a"}});
    EXPECT_TRUE(covered.reaches(1));
    EXPECT_TRUE(covered.reaches(8));
    EXPECT_FALSE(covered.reaches(7));
    EXPECT_FALSE(covered.reaches(9));
    EXPECT_EQ(MountTable({}).mountOf(std::vector<std::string>{"home"}), MountTable::kNoMount);
}

// Where a path leads, and what the walk looked at on the way: never a name at or above the mount
// point the path starts with, never one on a mount it may not wait on.
TEST(MountWalk, FollowsLinksToTheirMountLookingOnlyWhereItMayWait)
{
    const struct {
        const char *name;
        std::string path;
        std::map<std::string, std::string> links;
        std::set<std::string> missing;
        MountTable::MountId mount;
        std::vector<std::string> looked;
    } cases[] = {
        {"a plain path on a mount", "/mnt/share/photos/a.jpg", {}, {}, 2, {"/mnt/share/photos", "/mnt/share/photos/a.jpg"}},
        {"names written two ways", "/mnt//share/./a.jpg", {}, {}, 2, {"/mnt/share/a.jpg"}},
        {"a folder that links to a share", "/home/u/Pictures/a.jpg", {{"/home/u/Pictures", "/mnt/share/pics"}}, {}, 2,
         {"/home", "/home/u", "/home/u/Pictures", "/mnt/share/pics", "/mnt/share/pics/a.jpg"}},
        {"a relative link up and out of the share", "/mnt/share/out/a.jpg", {{"/mnt/share/out", "../../media/usb"}}, {}, 4,
         {"/mnt/share/out", "/media", "/media/usb", "/media/usb/a.jpg"}},
        {"a file that links into the inner mount", "/home/a.jpg", {{"/home/a.jpg", "/mnt/share/inner/b.jpg"}}, {}, 3,
         {"/home", "/home/a.jpg", "/mnt/share/inner/b.jpg"}},
        {"up past the mount point", "/mnt/share/../notes.txt", {}, {}, 1, {"/mnt/notes.txt"}},
        {"a missing folder ends the walk where it is", "/mnt/share/new/deeper/x.txt", {}, {"/mnt/share/new"}, 2, {"/mnt/share/new"}},
        {"a link loop ends it too", "/home/loop/x", {{"/home/loop", "/home/loop"}}, {}, 1, {}},
    };
    for (const auto &c : cases) {
        Looks looks{c.links, c.missing, {}};
        MountWalk walk(c.path, kMounts);
        walk.walk([](MountTable::MountId) { return true; }, kMounts, looks.reader());
        EXPECT_TRUE(walk.done()) << c.name;
        EXPECT_EQ(walk.mount(), c.mount) << c.name;
        if (std::string(c.name) != "a link loop ends it too")
            EXPECT_EQ(looks.looked, c.looked) << c.name;
        else
            EXPECT_EQ(looks.looked.size(), std::size_t(2 * (MountWalk::kMaxLinks + 1))) << c.name;
    }
}

// Held to the mount a path starts on, the walk stops before the first look on another, naming it;
// let onto that one, it goes on from where it stopped.
TEST(MountWalk, StopsBeforeALookOnAMountItMayNotWaitOn)
{
    Looks looks{{{"/home/u/Pictures", "/mnt/share/pics"}}, {}, {}};
    MountWalk walk("/home/u/Pictures/a.jpg", kMounts);
    EXPECT_EQ(walk.mount(), 1u);
    walk.walk([](MountTable::MountId mount) { return mount == 1; }, kMounts, looks.reader());
    EXPECT_FALSE(walk.done());
    EXPECT_EQ(walk.mount(), 2u);
    EXPECT_EQ(looks.looked, (std::vector<std::string>{"/home", "/home/u", "/home/u/Pictures"}));

    looks.looked.clear();
    walk.walk([](MountTable::MountId mount) { return mount == 2; }, kMounts, looks.reader());
    EXPECT_TRUE(walk.done());
    EXPECT_EQ(walk.mount(), 2u);
    EXPECT_EQ(looks.looked, (std::vector<std::string>{"/mnt/share/pics", "/mnt/share/pics/a.jpg"}));
}
