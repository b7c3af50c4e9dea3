/*
 * Checks, from one table, how the path of a URL becomes a file path or is refused.
 */
#include "host/asset_path.h"

#include <gtest/gtest.h>

using vellumine::host::assetPathFromUrlPath;

TEST(AssetPath, DecodesTheWholePathAndRefusesClimbing)
{
    // An encoded and a plain leading slash give the same path. Two dots are refused only as a
    // whole component, also before a backslash, so a..b.png passes.
    const struct {
        const char *urlPath;
        std::optional<std::string> path;
    } cases[] = {
        {"/%2Fhome%2Fuser%2FPictures%2Fa.png", "/home/user/Pictures/a.png"},
        {"/%2Ftmp%2F%E5%9B%BE%20%231.jpg", "/tmp/图 #1.jpg"},
        {"/home/user/a.png", "/home/user/a.png"},
        {"/%2Fhome%2Fuser%2F..%2Fother%2Fa.png", std::nullopt},
        {"/%2Fhome%2F..", std::nullopt},
        {"/..%5Cetc%5Cpasswd", std::nullopt},
        {"/%2Fhome%2Fa..b.png", "/home/a..b.png"},
        {"/", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(assetPathFromUrlPath(c.urlPath), c.path) << c.urlPath;
}
