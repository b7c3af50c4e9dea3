/*
 * Checks how an encoded "folder/path" request becomes a file on disk, or a refusal that says
 * whether the file was not found or lay outside its folder. A fixture builds a real directory tree
 * with links, and a lookup function maps folder names to directories. One test covers which
 * requests are answered, the other which content type an answer has.
 */
#include "host/folder_route.h"

#include "host/services/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace vellumine::host;
namespace fs = std::filesystem;

namespace {

// Two plugin folders side by side and a secret beside them, with links that stay and that leave.
class FolderRouteTest : public ::testing::Test {
protected:
    // Besides ordinary files, the tree holds a named pipe: it exists but is no regular file, and
    // opening it for reading would block until something writes to it.
    void SetUp() override
    {
        root.write("plugins/tool/tool.bundle.js", "export {}");
        root.write("plugins/tool/tool.css", "body{}");
        root.write("plugins/tool/locales/enUS.json", "{}");
        root.write("plugins/tool/a&b #1.txt", "text");
        root.write("plugins/tool/READ.ME", "notes");
        root.write("plugins/tool/page.HTML", "<p>");
        root.write("plugins/other/other.bundle.js", "export {}");
        root.write("secret.txt", "secret");
        // A relative link target is resolved from the link's own directory, so this one stays
        // inside "tool" while the next climbs into its neighbour.
        fs::create_symlink("locales/enUS.json", root / "plugins/tool/inside.js");
        fs::create_symlink("../other/other.bundle.js", root / "plugins/tool/neighbour.js");
        fs::create_symlink(root / "secret.txt", root / "plugins/tool/secret.js");
        fs::create_symlink(root.path(), root / "plugins/tool/up");
        fs::create_symlink("missing.js", root / "plugins/tool/dangling.js");
        ::mkfifo((root / "plugins/tool/pipe.js").c_str(), 0600);
    }

    // "gone" is a name the lookup knows but whose directory was not created, whereas "nobody" is
    // unknown to it. Both must end as not found.
    std::variant<FolderFile, FolderFileRefusal> resolve(std::string_view encoded) const
    {
        return resolveFolderFile(encoded, [this](const std::string &name) -> std::optional<fs::path> {
            if (name != "tool" && name != "other" && name != "gone")
                return std::nullopt;
            return fs::path(root / "plugins") / name;
        });
    }

    vellumine::test::TempFolder root;
};

} // namespace

TEST_F(FolderRouteTest, ServesFilesInsideTheNamedFolderOnly)
{
    struct Case {
        const char *encoded;
        const char *file; // relative to the plugin folder's parent; empty for a refusal
        FolderFileRefusal refusal = FolderFileRefusal::NotFound;
    };
    // The first segment is a name for the lookup, so "%2E%2E" is simply an unknown folder. In the
    // rest, "..%2F..%2Fsecret.txt" decodes to "../../secret.txt", which from plugins/tool is the
    // secret file, and is refused as outside. Dot segments are refused even where they would stay
    // inside, as in "tool/./tool.css", and so are encoded backslashes and null characters. A link
    // is judged by where it leads: "inside.js" is served, "neighbour.js" is not, though its target
    // is in another plugin's folder.
    const Case cases[] = {
        {"tool/tool.bundle.js", "tool/tool.bundle.js"},
        {"tool/locales/enUS.json", "tool/locales/enUS.json"},
        {"tool/a%26b%20%231.txt", "tool/a&b #1.txt"},
        {"tool/inside.js", "tool/locales/enUS.json"},
        {"tool/missing.js", ""},
        {"tool/dangling.js", ""},
        {"tool/locales", ""},
        {"tool/pipe.js", ""},
        {"tool/", ""},
        {"tool", ""},
        {"tool//tool.css", ""},
        {"nobody/tool.css", ""},
        {"gone/anything.js", ""},
        {"%2E%2E/secret.txt", ""},
        {"tool/../secret.txt", "", FolderFileRefusal::Outside},
        {"tool/%2e%2e/%2e%2e/secret.txt", "", FolderFileRefusal::Outside},
        {"tool/..%2F..%2Fsecret.txt", "", FolderFileRefusal::Outside},
        {"tool/..%5C..%5Csecret.txt", "", FolderFileRefusal::Outside},
        {"tool/./tool.css", "", FolderFileRefusal::Outside},
        {"tool/x%00.js", "", FolderFileRefusal::Outside},
        {"tool/neighbour.js", "", FolderFileRefusal::Outside},
        {"tool/secret.js", "", FolderFileRefusal::Outside},
        {"tool/up/secret.txt", "", FolderFileRefusal::Outside},
    };
    for (const Case &c : cases) {
        const auto answer = resolve(c.encoded);
        // An empty expected path starts with the terminating null character, so this test is false
        // for refusals.
        if (*c.file) {
            // std::get throws on the wrong alternative, so the kind of answer is asserted first.
            ASSERT_TRUE(std::holds_alternative<FolderFile>(answer)) << c.encoded;
            // The path in the answer is the link's target, not the link: "tool/inside.js" gives
            // "tool/locales/enUS.json".
            EXPECT_EQ(std::get<FolderFile>(answer).path, fs::path(root / "plugins") / c.file) << c.encoded;
        } else {
            ASSERT_TRUE(std::holds_alternative<FolderFileRefusal>(answer)) << c.encoded;
            EXPECT_EQ(std::get<FolderFileRefusal>(answer), c.refusal) << c.encoded;
        }
    }
}

TEST_F(FolderRouteTest, ScriptsAndStylesHaveTheirTypesAndNoOtherFileIsAPage)
{
    // The ending is compared without regard to case, so "page.HTML" is a page, and an unknown one
    // such as ".ME" falls back to plain bytes.
    const std::pair<const char *, const char *> cases[] = {
        {"tool/tool.bundle.js", "text/javascript"},
        {"tool/tool.css", "text/css"},
        {"tool/locales/enUS.json", "application/json"},
        // A link's type is its own name's: the script stays a script.
        {"tool/inside.js", "text/javascript"},
        {"tool/page.HTML", "text/html"},
        {"tool/READ.ME", "application/octet-stream"},
        {"tool/a%26b%20%231.txt", "application/octet-stream"},
    };
    for (const auto &[encoded, type] : cases) {
        const auto answer = resolve(encoded);
        ASSERT_TRUE(std::holds_alternative<FolderFile>(answer)) << encoded;
        EXPECT_EQ(std::get<FolderFile>(answer).contentType, type) << encoded;
    }
}
