#pragma once

#include <array>
#include <string_view>

namespace vellumine::config {

// The only origins the pages may fetch from, in this order: three download proxies, the
// code-hosting site that holds the repository, and its raw-content host. Scheme and host only:
// no port, no path, no closing "/".
inline constexpr std::array<std::string_view, 5> kFetchOrigins = {
    "https://dl.vellumine.invalid",
    "https://mirror1.vellumine.invalid",
    "https://mirror2.vellumine.invalid",
    "https://code.vellumine.invalid",
    "https://raw.vellumine.invalid",
};

} // namespace vellumine::config
