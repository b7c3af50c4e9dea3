/*
 * Assembles the application context from build constants, with test settings able to replace the
 * updater's values. The configuration is filled first, the version is parsed next, and the
 * finished context is moved into the caller's storage last. A value that does not parse throws
 * before that move, so the storage is left untouched; createContextOnThread turns the exception
 * into a failed start.
 */
#include "lib/generated_context.h"

#include "config/app_identity.h"
#include "config/command_grants.h"
#include "config/default_icon.h"
#include "config/security_policy.h"
#include "config/test_settings.h"
#include "config/updater_settings.h"

#include <stdexcept>

namespace vellumine::lib {

namespace {

host::ParsedUrl parseDevServerUrl(std::string_view text)
{
    // A constant of the build: "scheme://host:port/path".
    const std::size_t schemeEnd = text.find("://");
    // If "://" is missing, this unsigned sum wraps round to 2; the searches below still run
    // harmlessly and the check after them throws.
    const std::size_t hostStart = schemeEnd + 3;
    const std::size_t portStart = text.find(':', hostStart);
    const std::size_t pathStart = text.find('/', hostStart);
    if (schemeEnd == std::string_view::npos || portStart == std::string_view::npos || pathStart == std::string_view::npos)
        throw std::logic_error("development address does not parse");
    return {std::string(text.substr(0, schemeEnd)), std::string(text.substr(hostStart, portStart - hostStart)),
            static_cast<std::uint16_t>(std::stoi(std::string(text.substr(portStart + 1, pathStart - portStart - 1)))),
            std::string(text.substr(pathStart))};
}

// The updater's entry: the manifest addresses in the order tried, then the release key.
nlohmann::json updaterSettings()
{
    using namespace config;
    nlohmann::json endpoints = nlohmann::json::array();
    // A test list replaces the built-in addresses completely; the two are not merged.
    if (const auto overridden = testSettingList(kTestUpdaterEndpoints)) {
        for (const auto &address : *overridden)
            endpoints.push_back(address);
    } else {
        for (const auto address : kUpdaterEndpoints)
            endpoints.push_back(std::string(address));
    }
    nlohmann::json settings = nlohmann::json::object();
    settings["endpoints"] = std::move(endpoints);
    settings["pubkey"] = testSetting(kTestUpdaterPubkey).value_or(std::string(kUpdaterPubkey));
    return settings;
}

} // namespace

void generatedContext(std::optional<host::ApplicationContext> &storage, const host::FrontEndAssets &assets)
{
    using namespace config;
    host::AppConfiguration configuration;
    configuration.productName = std::string(kProductName);
    configuration.version = std::string(kVersion);
    configuration.identifier = std::string(kIdentifier);
    configuration.application.security.contentSecurityPolicy = std::string(contentSecurityPolicy());
    configuration.application.security.assetProtocol.scopeAllow = {std::string(kAssetScopeAllow)};
    configuration.build.devServerUrl = parseDevServerUrl(kDevServerUrl);
    configuration.build.frontendFolder = std::string(kFrontendFolder);
    configuration.bundle.icons.assign(kBundleIcons.begin(), kBundleIcons.end());
    configuration.bundle.licenceFile = std::string(kLicenceFile);
    configuration.pluginConfig[std::string(kUpdaterPluginName)] = updaterSettings();

    // The configuration keeps the version as text, while the package information needs it parsed,
    // so both come from the same constant.
    auto version = host::SemanticVersion::parse(kVersion);
    if (!version)
        throw std::logic_error("package version does not parse");

    // The context owns its own copy of the asset record, so the caller's need not outlive this
    // call.
    host::ApplicationContext context{
        .configuration = std::move(configuration),
        .packageInformation = {std::string(kProductName), std::move(*version), kAuthors, kDescription, kPackageName},
        .applicationIconFile = std::nullopt,
        .defaultWindowIcon = host::IconImage{defaultIconRgba(), kDefaultIconSize, kDefaultIconSize},
        .trayIcon = std::nullopt,
        .permissions = std::make_unique<const host::PermissionAuthority>(commandGrantRows()),
        .assets = std::make_unique<const host::FrontEndAssets>(assets),
        .pluginGlobalScripts = std::nullopt,
    };
    storage.emplace(std::move(context));
}

} // namespace vellumine::lib
