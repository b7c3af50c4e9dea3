// The front end compiled into the executable must be exactly the front-end build's output.
#include "config/security_policy.h"
#include "host/asset_request.h"
#include "host/front_end_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

using namespace vellumine::host;
namespace fs = std::filesystem;

namespace {

// Root of the front-end build on disk. The table's keys are paths below it, written with a leading
// slash, so both sides can be compared as strings.
const fs::path kDist = VELLUMINE_FRONTEND_DIST;

std::string readFile(const fs::path &path)
{
    // Binary mode keeps line endings as they are, since images and sound are compared byte for
    // byte. A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string text(const std::vector<std::uint8_t> &bytes) { return {bytes.begin(), bytes.end()}; }

// Finds the boot script by reading the built index.html, because the part of its name after
// "index-" is not fixed here. The captured group keeps the leading slash, so the result works both
// as a request path and as a table key.
std::string bootModulePath()
{
    std::smatch match;
    // The match holds iterators into this string, so it has to be a named variable that lives
    // until the result is copied out.
    const std::string index = readFile(kDist / "index.html");
    EXPECT_TRUE(std::regex_search(index, match, std::regex(R"re(src="(/js/index-[^"]+\.js)")re")));
    return match[1];
}

} // namespace

TEST(EmbeddedFrontEnd, HoldsEveryBuiltFileByteForByte)
{
    const FrontEndAssets assets(embeddedFrontEndTable());
    std::set<std::string> built;
    // Directories are skipped because the table has keys for files alone; generic_string gives
    // forward slashes on every platform, as the keys have.
    for (const auto &entry : fs::recursive_directory_iterator(kDist))
        if (entry.is_regular_file())
            built.insert("/" + fs::relative(entry.path(), kDist).generic_string());

    std::set<std::string> embedded;
    assets.iterate([&](std::string_view key, std::span<const std::uint8_t> stored) {
        embedded.emplace(key);
        EXPECT_FALSE(stored.empty()) << key;
    });
    // Comparing the sets both ways catches a built file that was not embedded as well as an
    // embedded one that the build no longer makes.
    EXPECT_EQ(embedded, built);
    for (const auto &key : built) {
        const auto bytes = assets.read(key);
        ASSERT_TRUE(bytes) << key;
        // The slash is cut off because joining kDist with an absolute path would drop kDist.
        EXPECT_EQ(text(*bytes), readFile(kDist / key.substr(1))) << key;
    }
    for (const char *fixed : {"/index.html", "/logo.png", "/logo.svg", "/video.mp3"})
        EXPECT_TRUE(built.count(fixed)) << fixed;
    EXPECT_TRUE(assets.cspHashesFor("/index.html").empty());
}

TEST(EmbeddedFrontEnd, RootDocumentCarriesThePolicyFirst)
{
    const FrontEndAssets assets(embeddedFrontEndTable());
    const auto answer = answerAssetRequest(assets, "/");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->contentType, "text/html");
    const std::string html = text(answer->bytes);
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                             std::string(vellumine::config::contentSecurityPolicy()) + "\">";
    const auto charset = html.find("<meta charset=\"UTF-8\"");
    const auto policy = html.find(meta);
    ASSERT_NE(policy, std::string::npos) << html;
    // A missing charset tag gives npos, which is not less than the policy's position, so this also
    // fails when the tag is absent.
    EXPECT_LT(charset, policy);
    EXPECT_EQ(html.find("<script"), html.find("<script type=\"module\""));
    // A policy in a meta tag does not govern what stands before it, so it has to precede the first
    // script and the first link.
    EXPECT_LT(policy, html.find("<script"));
    EXPECT_LT(policy, html.find("<link"));
}

TEST(EmbeddedFrontEnd, ServesTheBuiltFilesWithTheirTypes)
{
    const FrontEndAssets assets(embeddedFrontEndTable());
    const std::string boot = bootModulePath();
    std::string encodedDash = boot;
    // "/js/index-x.js" becomes "/js/index%2Dx.js" and must still find the same key, which shows
    // that the path is decoded before the lookup.
    encodedDash.replace(encodedDash.find('-'), 1, "%2D");
    std::string capitals = boot;
    // "/js/" becomes "/JS/": keys are case-sensitive, so this path is answered with index.html
    // like an unknown route.
    capitals.replace(1, 2, "JS");

    const struct {
        std::string path;
        std::string key;
        std::string type;
    } cases[] = {
        {"/list", "/index.html", "text/html"},
        {"/item-editor", "/index.html", "text/html"},
        {boot, boot, "text/javascript"},
        {encodedDash, boot, "text/javascript"},
        {capitals, "/index.html", "text/html"},
        {"/js/", "/index.html", "text/html"},
        {"/logo.svg", "/logo.svg", "image/svg+xml"},
        {"/logo.png", "/logo.png", "image/png"},
        {"/video.mp3", "/video.mp3", "audio/mpeg"},
    };
    for (const auto &c : cases) {
        const auto answer = answerAssetRequest(assets, c.path);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->key, c.key) << c.path;
        EXPECT_EQ(answer->contentType, c.type) << c.path;
    }

    // Without this flag the font check would pass unnoticed if the table held no .woff2 file.
    bool sawFont = false;
    assets.iterate([&](std::string_view key, std::span<const std::uint8_t>) {
        if (key.ends_with(".woff2")) {
            sawFont = true;
            EXPECT_EQ(answerAssetRequest(assets, key)->contentType, "application/font-woff");
        }
        if (key.ends_with(".css"))
            EXPECT_EQ(answerAssetRequest(assets, key)->contentType, "text/css");
    });
    EXPECT_TRUE(sawFont);
}
