#include "host/command_error.h"
#include "host/scope/path_glob.h"
#include "host/scope/path_scope.h"
#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vellumine::host;
using namespace vellumine::host::scope;
using vellumine::test::TempFolder;

namespace {

// The program's folders inside a temporary folder; the configuration folder's name holds glob
// characters, which must count literally.
class PathScopeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders.data = root / "share/app";
        folders.localData = root / "state/app";
        folders.config = root / "conf*ig";
        folders.resource = root / "bin/resources";
        folders.log = folders.localData + "/logs";
        folders.home = root.path();
        for (const auto &folder : {folders.data, folders.localData, folders.config, folders.resource})
            std::filesystem::create_directories(folder);
        root.write("outside/secret.txt", "x");
        root.write("share/app/settings.json", "{}");
        // A link inside the data folder that leads out of it, and one outside that leads in.
        std::filesystem::create_directory_symlink(root / "outside", folders.data + "/escape");
        std::filesystem::create_directory_symlink(folders.data, root / "way-in");
    }

    bool admits(const std::string &pattern, const std::string &path) const
    {
        return PathScope(ScopeRecord{{nlohmann::json{{"path", pattern}}}, {}}, ScopeFolders::from(folders)).admits(path);
    }

    TempFolder root;
    AppFolders folders;
};

} // namespace

TEST_F(PathScopeTest, MatchesGlobsOverResolvedPaths)
{
    const auto &data = folders.data;
    struct Case {
        const char *pattern;
        std::string path;
        bool admitted;
    };
    const Case cases[] = {
        // "**/*" admits every path.
        {"**/*", "/", true},
        {"**/*", root / "a/b/c/d.txt", true},
        {"**/*", "relative/name", true},
        // A folder alone admits only itself; "/*" one level; "/**" every depth, itself included.
        {"$APPDATA", data, true},
        {"$APPDATA", data + "/settings.json", false},
        {"$APPDATA/*", data + "/settings.json", true},
        {"$APPDATA/*", data + "/images/a.png", false},
        {"$APPDATA/*", data, false},
        {"$RESOURCE/**", folders.resource + "/locales/zhCN.json", true},
        {"$RESOURCE/**", folders.resource, true},
        {"$RESOURCE/**", folders.resource + "-other/x", false},
        {"$APPLOCALDATA/*", folders.localData + "/logs", true},
        {"$APPCONFIG/*", folders.config + "/a", true},
        // Each variable stands for its own folder only.
        {"$APPLOCALDATA/*", data + "/settings.json", false},
        {"$APPDATAX/*", data + "/settings.json", false},
        // The folder's "*" is a letter, not a wildcard.
        {"$APPCONFIG/*", root / "confXig/a", false},
        // Wildcards inside a component do not cross separators.
        {"$APPDATA/*.json", data + "/settings.json", true},
        {"$APPDATA/*.json", data + "/settings.txt", false},
        {"$APPDATA/settings.?son", data + "/settings.json", true},
        {"$APPDATA/**/*.png", data + "/images/2024/a.png", true},
        {"$APPDATA/**/*.png", data + "/a.png", true},
        // "\" separates like "/".
        {"$APPDATA\\*", data + "/settings.json", true},
        // ".." is resolved before matching.
        {"$APPDATA/*", data + "/images/../settings.json", true},
        {"$APPDATA/**", data + "/../../outside/secret.txt", false},
        // Links are followed before matching.
        {"$APPDATA/**", data + "/escape/secret.txt", false},
        {"**/outside/*", data + "/escape/secret.txt", true},
        {"$APPDATA/*", root / "way-in/settings.json", true},
        {"$APPDATA/*", root / "way-in/not-yet-there.json", true},
        // A whole path: a pattern does not match a path's tail.
        {"app/*", data + "/settings.json", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(admits(c.pattern, c.path), c.admitted) << c.pattern << " on " << c.path;
}

TEST_F(PathScopeTest, VariableWithoutFolderAdmitsNothing)
{
    folders.resource.clear();
    EXPECT_FALSE(admits("$RESOURCE/**", "/"));
    EXPECT_FALSE(admits("$RESOURCE", folders.data));
}

TEST_F(PathScopeTest, DenyWinsAndRefusalNamesThePath)
{
    const ScopeRecord record{{nlohmann::json{{"path", "$APPDATA/**"}}}, {nlohmann::json{{"path", "$APPDATA/*.json"}}}};
    const PathScope scope(record, ScopeFolders::from(folders));
    EXPECT_NO_THROW(scope.check(folders.data + "/images/a.png"));

    const auto denied = folders.data + "/settings.json";
    try {
        scope.check(denied);
        FAIL() << "admitted " << denied;
    } catch (const CommandError &error) {
        EXPECT_EQ(std::string(error.what()), "forbidden path: " + denied);
    }
    const auto outside = root / "outside/secret.txt";
    EXPECT_THROW(scope.check(outside), CommandError);
}

TEST_F(PathScopeTest, ProgramScopeAdmitsEveryPath)
{
    // Whether or not the grant entry carries a number: the global "**/*" admits everything.
    for (const std::vector<std::uint64_t> &numbers : {std::vector<std::uint64_t>{}, std::vector<std::uint64_t>{5}}) {
        const auto scope = PathScope::forCall(numbers, folders);
        EXPECT_TRUE(scope.admits(folders.localData + "/images"));
        EXPECT_TRUE(scope.admits(folders.home + "/Documents/a/b/c/report.txt"));
        EXPECT_TRUE(scope.admits("/etc/hostname"));
    }
}

TEST(PathComponents, SplitsAtBothSeparators)
{
    EXPECT_EQ(pathComponents("/a//b\\c/"), (std::vector<std::string>{"", "a", "b", "c"}));
    EXPECT_EQ(pathComponents("a/b"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(pathComponents("").empty());
}
