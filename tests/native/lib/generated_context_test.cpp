/*
 * Checks the application context that generatedContext fills in: the program's identity and
 * settings, the default window icon and the updater settings. Each test gets a context of its own
 * from build. The updater settings can be replaced by two environment variables, which take effect
 * while the context is being built, so a test has to set them before it calls build.
 */
#include "lib/generated_context.h"

#include "config/security_policy.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace vellumine;

namespace {

// generatedContext fills an optional owned by the caller, and the context is then moved out of it.
// The check is EXPECT_TRUE because the fatal ASSERT form works only in functions that return void.
host::ApplicationContext build()
{
    const host::FrontEndAssets assets(host::embeddedFrontEndTable());
    std::optional<host::ApplicationContext> storage;
    lib::generatedContext(storage, assets);
    EXPECT_TRUE(storage);
    return std::move(*storage);
}

} // namespace

TEST(GeneratedContext, CarriesTheProgramsIdentity)
{
    const auto context = build();
    const auto &configuration = context.configuration;
    EXPECT_EQ(configuration.productName, "Vellumine");
    EXPECT_EQ(configuration.version, "0.3.0");
    EXPECT_EQ(configuration.identifier, "com.marn.Vellumine");
    EXPECT_TRUE(configuration.application.startupWindows.empty());
    EXPECT_FALSE(configuration.application.tray);
    EXPECT_FALSE(configuration.application.security.devContentSecurityPolicy);
    EXPECT_EQ(configuration.application.security.contentSecurityPolicy, std::string(config::contentSecurityPolicy()));
    EXPECT_EQ(configuration.application.security.assetProtocol.scopeAllow, std::vector<std::string>{"**/*"});
    // A fatal check, so the lines below never dereference an empty optional.
    ASSERT_TRUE(configuration.build.devServerUrl);
    EXPECT_EQ(configuration.build.devServerUrl->scheme, "http");
    EXPECT_EQ(configuration.build.devServerUrl->port, 23000);
    EXPECT_EQ(configuration.build.devServerUrl->path, "/");
    EXPECT_EQ(configuration.bundle.icons.size(), 4u);
    EXPECT_EQ(configuration.bundle.licenceFile, "../LICENSE");

    const auto &package = context.packageInformation;
    EXPECT_EQ(package.name, package.packageName);
    EXPECT_NE(package.name, configuration.identifier);
    EXPECT_EQ(package.version.toString(), "0.3.0");
    EXPECT_EQ(package.description, "简易的剪贴板管理工具");
    // The size counts bytes and not characters: ten Chinese characters at three UTF-8 bytes each
    // make 30.
    EXPECT_EQ(package.description.size(), 30u);

    EXPECT_FALSE(context.applicationIconFile);
    EXPECT_FALSE(context.trayIcon);
    EXPECT_FALSE(context.pluginGlobalScripts);
    ASSERT_TRUE(context.assets);
    EXPECT_TRUE(context.assets->read("/index.html"));
}

TEST(GeneratedContext, DefaultIconIsSquareWithTransparentCorners)
{
    const auto context = build();
    ASSERT_TRUE(context.defaultWindowIcon);
    const auto &icon = *context.defaultWindowIcon;
    EXPECT_EQ(icon.width, 256u);
    EXPECT_EQ(icon.height, 256u);
    // 256 * 256 pixels at 4 bytes each make 262144. The check is fatal because the corner at
    // 255,255 reads index 262143, the very last byte.
    ASSERT_EQ(icon.rgba.size(), 262144u);
    // Pixels are stored row by row from the top, and alpha is the last of the four bytes of each.
    const auto alphaAt = [&](std::size_t x, std::size_t y) { return icon.rgba[(y * 256 + x) * 4 + 3]; };
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}})
        EXPECT_EQ(alphaAt(x, y), 0) << x << "," << y;
    // The middle of the face is the light slate background, fully opaque.
    const std::size_t face = (20 * 256 + 128) * 4;
    EXPECT_EQ(icon.rgba[face + 0], 0xF1);
    EXPECT_EQ(icon.rgba[face + 1], 0xF5);
    EXPECT_EQ(icon.rgba[face + 2], 0xF9);
    EXPECT_EQ(icon.rgba[face + 3], 0xFF);
}

TEST(GeneratedContext, UpdaterSettingsHoldTheManifestAddressesAndTheReleaseKey)
{
    const auto context = build();
    const auto &plugins = context.configuration.pluginConfig;
    ASSERT_EQ(plugins.size(), 1u);
    ASSERT_TRUE(plugins.contains("updater"));
    const nlohmann::json &updater = plugins.at("updater");
    // The 14 characters are the opening brace, the quoted key, the colon and the bracket. The
    // default JSON object type sorts its keys, which puts endpoints first.
    EXPECT_EQ(updater.dump().substr(0, 14), R"({"endpoints":[)") << "endpoints stand before pubkey";
    ASSERT_EQ(updater.size(), 2u);

    const auto endpoints = updater.at("endpoints").get<std::vector<std::string>>();
    ASSERT_EQ(endpoints.size(), 2u);
    EXPECT_EQ(endpoints[1], "https://code.vellumine.invalid/marn/Vellumine/blob/master/latest.json");
    // The first address is the complete second address behind another host's prefix, so the two
    // must change together.
    EXPECT_EQ(endpoints[0], "https://dl.vellumine.invalid/" + endpoints[1]);

    const auto pubkey = updater.at("pubkey").get<std::string>();
    ASSERT_EQ(pubkey.size(), 152u);
    // With this flag a character that is not Base64 spoils the decoding. By default Qt would skip
    // it, and a damaged key could still get through the checks below.
    const QByteArray file = QByteArray::fromBase64(QByteArray::fromStdString(pubkey), QByteArray::AbortOnBase64DecodingErrors);
    const auto lines = file.split('\n');
    // split also returns the empty piece after the last line feed, so two ended lines give three
    // pieces.
    ASSERT_EQ(lines.size(), 3) << "two lines, each ended by a line feed";
    EXPECT_TRUE(lines[0].startsWith("untrusted comment: "));
    // The key line: "Ed", the 8-byte key id and the 32-byte key.
    const QByteArray key = QByteArray::fromBase64(lines[1], QByteArray::AbortOnBase64DecodingErrors);
    EXPECT_EQ(key.size(), 42);
    EXPECT_TRUE(key.startsWith("Ed"));
    EXPECT_TRUE(lines[2].isEmpty());
}

// The two blanks between the addresses act as one separator: the list gets two entries, with no
// empty one between them. The variables are removed before the checks, so the context must already
// hold their values.
TEST(GeneratedContext, TestBuildsMayAimTheUpdaterElsewhere)
{
    // The native tests link the testing build's reading of the environment.
    ::setenv("VELLUMINE_TEST_UPDATER_ENDPOINTS", "https://127.0.0.1:1/a.json  https://127.0.0.1:2/b.json", 1);
    ::setenv("VELLUMINE_TEST_UPDATER_PUBKEY", "other key", 1);
    const auto context = build();
    ::unsetenv("VELLUMINE_TEST_UPDATER_ENDPOINTS");
    ::unsetenv("VELLUMINE_TEST_UPDATER_PUBKEY");
    const nlohmann::json &updater = context.configuration.pluginConfig.at("updater");
    EXPECT_EQ(updater.at("endpoints"), nlohmann::json({"https://127.0.0.1:1/a.json", "https://127.0.0.1:2/b.json"}));
    EXPECT_EQ(updater.at("pubkey"), "other key");
}
