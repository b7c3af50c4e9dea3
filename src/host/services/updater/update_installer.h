#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <system_error>

namespace vellumine::host::updater {

// A file at the root of an installed program folder: only a folder that has it may be replaced by
// an update (a build tree has none).
inline constexpr std::string_view kInstallMarker = "vellumine.install";

struct InstallTarget {
    // The program folder: the executable, resources/ and the install marker.
    std::filesystem::path folder;
    // The running executable's file name, which the update must bring.
    std::string executableName;
};

struct InstallLimits {
    std::size_t maxEntries = 20000;
    std::uint64_t maxUnpackedBytes = 2ull << 30;
};

using ExchangeFn = std::function<std::error_code(const std::filesystem::path &, const std::filesystem::path &)>;

// Installs ARCHIVE, a gzip tar of the new program folder whose signature was checked: unpacks it
// into a staging folder beside TARGET's folder (regular files and folders only; no absolute names,
// "..", links or devices; the executable and the marker present), then swaps the two folders in one
// step and keeps the old one as "<folder>.previous". Throws CommandError, leaving the folder as it was.
void installUpdate(std::span<const std::uint8_t> archive, const InstallTarget &target,
                   const InstallLimits &limits = {}, const ExchangeFn &exchange = {});

// Where the old program folder is kept.
std::filesystem::path previousFolderOf(const std::filesystem::path &folder);

} // namespace vellumine::host::updater
