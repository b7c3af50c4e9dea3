#include "lib/generated_context.h"

#include "config/security_policy.h"

#include <gtest/gtest.h>

using namespace vellumine;

namespace {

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
    ASSERT_EQ(icon.rgba.size(), 262144u);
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
