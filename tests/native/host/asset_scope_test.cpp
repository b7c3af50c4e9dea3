/*
 * Checks which paths an asset scope serves, using real files because a symbolic link has to be
 * followed on disk. Each row pairs settings with a path; assetScopeCheck turns the settings and
 * folders into a predicate, which is then asked about that path.
 */
#include "config/security_policy.h"
#include "host/asset_scope.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellumine;

namespace {

TEST(AssetScope, TheConfiguredPatternsDecideWhatIsServed)
{
    test::TempFolder root;
    host::AppFolders folders;
    folders.data = root / "data";
    std::filesystem::create_directories(folders.data);
    root.write("data/picture.png", "x");
    root.write("elsewhere/secret.txt", "x");
    // Inside the data folder, leading out of it.
    std::filesystem::create_directory_symlink(root / "elsewhere", folders.data + "/escape");

    struct Case {
        const char *name;
        host::AssetProtocolSettings settings;
        std::string path;
        bool served;
    };
    // The first list allows and the second denies; $APPDATA stands for folders.data.
    const host::AssetProtocolSettings program{{std::string(config::kAssetScopeAllow)}, {}, std::nullopt, true};
    const host::AssetProtocolSettings dataOnly{{"$APPDATA/**"}, {}, std::nullopt, true};
    const host::AssetProtocolSettings denied{{"**/*"}, {"$APPDATA/**"}, std::nullopt, true};
    // A denial beats a pattern that allows the same path, and empty settings serve nothing. A link
    // is judged by where it leads, and a path need not exist to be allowed.
    const Case cases[] = {
        {"the program's scope: any path", program, root / "elsewhere/secret.txt", true},
        {"the program's scope: a file that does not exist", program, "/nowhere/a.png", true},
        {"allowed folder", dataOnly, folders.data + "/picture.png", true},
        {"outside the allowed folder", dataOnly, root / "elsewhere/secret.txt", false},
        {"a link out of the allowed folder", dataOnly, folders.data + "/escape/secret.txt", false},
        {"a denied folder", denied, folders.data + "/picture.png", false},
        {"nothing allowed", {}, folders.data + "/picture.png", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host::assetScopeCheck(c.settings, folders)(c.path), c.served) << c.name;
}

} // namespace
