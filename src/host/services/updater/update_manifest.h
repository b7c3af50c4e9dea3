#pragma once

#include "host/semantic_version.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vellumine::host::updater {

// One release as the manifest "latest.json" describes it for one target:
// {"version", "date", "notes", "platforms": {"linux-x86_64": {"url", "signature"}}}.
struct UpdateManifest {
    std::string version;
    SemanticVersion parsedVersion;
    // ISO 8601 text, or "" when the manifest gives none that reads.
    std::string date;
    std::string notes;
    // The update archive (https) and the base64 text of its .minisig file.
    std::string url;
    std::string signature;
    nlohmann::json raw;
};

// Reads TEXT for TARGET; throws CommandError saying what is wrong with it.
UpdateManifest readUpdateManifest(std::string_view text, std::string_view target);

} // namespace vellumine::host::updater
