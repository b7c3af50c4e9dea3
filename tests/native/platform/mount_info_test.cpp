#include "platform/mount_points.h"

#include "../host/services/child_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include <sched.h>
#include <sys/mount.h>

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

// The system's own list holds the root, stays the same list while no mount comes or goes, and is
// read anew once one does (in a mount namespace of a child's own: needs root).
TEST(MountInfo, TheSystemsListIsReadAgainOnceAMountComesOrGoes)
{
    constexpr int kNotSetUp = 3;
    const std::string folder = (std::filesystem::temp_directory_path() / "vellumine-mount-XXXXXX").string();
    std::string made = folder;
    ASSERT_TRUE(::mkdtemp(made.data()));
    const vellumine::test::ChildRun outcome = vellumine::test::runInChild([&made] {
        const auto holds = [&made](const std::shared_ptr<const std::vector<platform::MountPoint>> &mounts) {
            return std::any_of(mounts->begin(), mounts->end(), [&made](const platform::MountPoint &mount) { return mount.path == made; });
        };
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            ::_exit(kNotSetUp);
        const auto mounts = platform::createMountPoints();
        const auto before = mounts->current();
        const bool unchanged = mounts->current() == before;
        const bool rootThere = std::any_of(before->begin(), before->end(), [](const platform::MountPoint &mount) { return mount.path == "/"; });
        if (::mount("tmpfs", made.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(kNotSetUp);
        const bool mounted = holds(mounts->current());
        ::umount(made.c_str());
        const bool gone = !holds(mounts->current());
        return std::string{char('0' + rootThere), char('0' + unchanged), char('0' + !holds(before)), char('0' + mounted), char('0' + gone)};
    });
    std::filesystem::remove(made);
    if (outcome.exitCode == kNotSetUp) {
        std::cout << "[  SKIPPED ] the child cannot mount here (no root, or no mount namespaces)\n";
        return;
    }
    // The root; the same list twice; without the mount, with it, without it again.
    EXPECT_EQ(outcome.output, "11111");
}
