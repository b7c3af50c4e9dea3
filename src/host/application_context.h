/*
 * Plain structs that gather the program's settings, package facts, icons, permissions and
 * front-end assets under ApplicationContext. An optional member tells a value that was not given
 * from one that is empty. The unique_ptr members let a context be moved but not copied.
 * PackageInformation and IconImage hold views, so the storage behind them must outlive the
 * context.
 */
#pragma once

#include "host/front_end_assets.h"
#include "host/permission_authority.h"
#include "host/semantic_version.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

struct ParsedUrl {
    std::string scheme;
    std::string host;
    // Stays 0 until a port is set.
    std::uint16_t port = 0;
    std::string path;
};

struct AssetProtocolSettings {
    std::vector<std::string> scopeAllow;
    std::vector<std::string> scopeDeny;
    // Has three states: unset is distinct from an explicit true or false.
    std::optional<bool> leadingDotLiteral;
    bool enabled = true;
};

struct SecuritySettings {
    std::optional<std::string> contentSecurityPolicy;
    std::optional<std::string> devContentSecurityPolicy;
    // Set: nothing (nonces, hashes) is ever added to the policy.
    bool freezePolicy = true;
    bool freezeObjectPrototype = false;
    AssetProtocolSettings assetProtocol;
};

struct WindowSettings {
    std::string label;
};

struct ApplicationSettings {
    std::vector<WindowSettings> startupWindows;
    SecuritySettings security;
    std::optional<std::string> tray;
};

struct BuildSettings {
    // Independent of the folder below: the types allow both, either or neither to be set.
    std::optional<ParsedUrl> devServerUrl;
    std::optional<std::string> frontendFolder;
};

struct BundleSettings {
    std::vector<std::string> icons;
    std::optional<std::string> licenceFile;
};

using PluginConfigMap = std::map<std::string, nlohmann::json>;

struct AppConfiguration {
    std::optional<std::string> productName;
    std::optional<std::string> version;
    // Not optional, unlike the name and version above: when nothing sets it, it is an empty
    // string.
    std::string identifier;
    ApplicationSettings application;
    BuildSettings build;
    BundleSettings bundle;
    PluginConfigMap pluginConfig;
};

struct PackageInformation {
    std::string name;
    SemanticVersion version;
    std::string_view authors;
    std::string_view description;
    std::string_view packageName;
};

struct IconImage {
    // A view of pixels held elsewhere; copying an IconImage copies the view, not the pixels.
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Everything the program knows about itself before its first window opens; built once, then read only.
struct ApplicationContext {
    AppConfiguration configuration;
    PackageInformation packageInformation;
    // Owns its bytes, unlike the two icons below.
    std::optional<std::vector<std::uint8_t>> applicationIconFile;
    std::optional<IconImage> defaultWindowIcon;
    std::optional<IconImage> trayIcon;
    // Null until filled in; the const pointee keeps holders of the context from changing it
    // through this pointer.
    std::unique_ptr<const PermissionAuthority> permissions;
    std::unique_ptr<const FrontEndAssets> assets;
    std::optional<std::vector<std::string>> pluginGlobalScripts;
};

} // namespace vellumine::host
