#include "platform/mount_points.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellumine;

TEST(MountInfo, ReadsEachMountsNumberAndFolder)
{
    const auto mounts = platform::parseMountInfo(
        "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
        "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
        // Spaces, tabs and backslashes in a folder's name come as octal escapes.
        "61 28 0:50 /sub /media/My\\040Disk\\011\\134x rw shared:3 - vfat /dev/sdb1 rw\n"
        "not a mount line\n"
        "62 28 0:51 / relative rw - tmpfs tmpfs rw\n"
        "63 28 0:52");
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].id, 22u);
    EXPECT_EQ(mounts[0].path, "/proc");
    EXPECT_EQ(mounts[1].path, "/");
    EXPECT_EQ(mounts[2].id, 61u);
    EXPECT_EQ(mounts[2].path, "/media/My Disk\t\\x");
}

// The system's own list holds the root and the folder of this process's files.
TEST(MountInfo, TheSystemsListHoldsTheRoot)
{
    const auto mounts = platform::createMountPoints()->current();
    ASSERT_TRUE(mounts);
    EXPECT_TRUE(std::any_of(mounts->begin(), mounts->end(), [](const platform::MountPoint &mount) { return mount.path == "/"; }));
}
