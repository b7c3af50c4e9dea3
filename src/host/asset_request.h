#pragma once

#include "host/front_end_assets.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host {

// What the app: scheme answers for one request of the embedded front end.
struct AssetAnswer {
    std::string key;
    std::vector<std::uint8_t> bytes;
    std::string contentType;
};

// Percent-decodes text as UTF-8; a sequence that is not valid UTF-8 becomes U+FFFD.
std::string percentDecodeUtf8(std::string_view encoded);

// Answers a request path (the URL without origin, query and fragment, still percent-encoded):
// the file itself, then PATH.html, PATH/index.html and last the root document.
std::optional<AssetAnswer> answerAssetRequest(const FrontEndAssets &assets, std::string_view urlPath);

// Content type of the front end's kinds of file by the last "."-separated part of PATH (exact case).
std::optional<std::string> knownTypeForExtension(std::string_view path);

// Content type by the bytes' signature, else by the last "."-separated part of the path.
std::string contentTypeFor(std::span<const std::uint8_t> bytes, std::string_view requestPath);

} // namespace vellumine::host
