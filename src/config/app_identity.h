#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Who the program is: fixed when it is built, never read from a file.
namespace vellumine::config {

inline constexpr std::string_view kProductName = "Vellumine";
inline constexpr std::string_view kVersion = "0.3.0";
inline constexpr std::string_view kIdentifier = "com.marn.Vellumine";
inline constexpr std::string_view kPackageName = "Vellumine";
inline constexpr std::string_view kAuthors = "marn";
inline constexpr std::string_view kDescription = "简易的剪贴板管理工具";

// Development builds load the front end from this server; release builds embed kFrontendFolder.
inline constexpr std::string_view kDevServerUrl = "http://localhost:23000/";
inline constexpr std::string_view kFrontendFolder = "../dist";

inline constexpr std::array<std::string_view, 4> kBundleIcons = {
    "icons/128x128.png",
    "icons/128x128@2x.png",
    "icons/icon.icns",
    "icons/icon.ico",
};
inline constexpr std::string_view kLicenceFile = "../LICENSE";

inline constexpr std::uint32_t kDefaultIconSize = 256;

} // namespace vellumine::config
