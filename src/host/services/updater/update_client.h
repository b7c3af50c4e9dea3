#pragma once

#include "host/services/http_transfer.h"
#include "host/services/updater/minisign.h"
#include "host/services/updater/update_manifest.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumine::host::updater {

// Manifests are small: a larger answer is not one.
HttpLimits manifestLimits();
// Updates: a size cap checked against Content-Length before the body, and a stall limit.
HttpLimits downloadLimits();

// Asks ENDPOINTS in order, the next on any failure (network, status, a manifest that does not
// read for TARGET); https only, on every redirect hop. None when the newest release is not newer
// than CURRENT. Throws CommandError naming each endpoint's failure when none answers.
std::optional<UpdateManifest> findUpdate(const std::vector<std::string> &endpoints, const SemanticVersion &current,
                                         std::string_view target, const std::atomic_bool &cancelled,
                                         const HttpLimits &limits = manifestLimits());

struct DownloadProgress {
    std::function<void(std::optional<std::uint64_t> contentLength)> started;
    std::function<void(std::size_t chunkLength)> chunk;
};

// Fetches the update's archive and checks its signature with KEY; its bytes only when both succeed.
// Throws CommandError.
std::string downloadUpdate(const UpdateManifest &update, const MinisignKey &key, const DownloadProgress &progress,
                           const std::atomic_bool &cancelled, const HttpLimits &limits = downloadLimits());

} // namespace vellumine::host::updater
