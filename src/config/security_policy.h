#pragma once

#include <string_view>

namespace vellumine::config {

// The content-security policy of every page (generated from content_security_policy.txt,
// the same text the front-end build puts into index.html).
std::string_view contentSecurityPolicy();

// Every path of the machine may be served through the asset protocol.
inline constexpr std::string_view kAssetScopeAllow = "**/*";

} // namespace vellumine::config
