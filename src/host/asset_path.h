#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumine::host {

// The local path that an asset:// URL path names ("/%2Fhome%2Fa.png" -> "/home/a.png"); nothing when
// the path climbs with "..".
std::optional<std::string> assetPathFromUrlPath(std::string_view encodedUrlPath);

} // namespace vellumine::host
