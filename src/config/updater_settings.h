#pragma once

#include <array>
#include <string_view>

// Where the updater finds the release manifest, and the key that signs every update.
namespace vellumine::config {

inline constexpr std::string_view kUpdaterPluginName = "updater";

// The manifest directly from the code-hosting site.
inline constexpr std::string_view kManifestDirectAddress =
    "https://code.vellumine.invalid/marn/Vellumine/blob/master/latest.json";
// The same manifest through the download proxy, which fetches the address that follows its own.
inline constexpr std::string_view kManifestProxyAddress =
    "https://dl.vellumine.invalid/https://code.vellumine.invalid/marn/Vellumine/blob/master/latest.json";

// Tried in this order: the proxy first.
inline constexpr std::array<std::string_view, 2> kUpdaterEndpoints = {kManifestProxyAddress, kManifestDirectAddress};

// Base64 of the minisign public-key file (comment line and key line) of the release key, id CD072BC1597C52A3.
inline constexpr std::string_view kUpdaterPubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0QwNzJCQzE1OTdDNTJBMwpSV1NqVW54WndTc0h6YmpxaFd5YjlMKzYv"
    "TlhHKy9DRXVoYjZUNFZVRnUxOE1QUDBGdG1yWDN2Ywo=";

// The manifest's name for this build's platform.
#if defined(__x86_64__)
inline constexpr std::string_view kUpdaterTarget = "linux-x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kUpdaterTarget = "linux-aarch64";
#elif defined(__i386__)
inline constexpr std::string_view kUpdaterTarget = "linux-i686";
#else
inline constexpr std::string_view kUpdaterTarget = "linux-unknown";
#endif

} // namespace vellumine::config
