#pragma once

#include <filesystem>
#include <string_view>

namespace vellumine::host {

// Replaces `target` with `bytes` so that a reader, or the next start after a crash, finds either the
// old file or the whole new one: a temporary file in the same folder is written, synced, then renamed
// over the target. Creates the folder when it is missing. Throws std::runtime_error; a failed write
// leaves the old file as it was and no temporary file behind.
void writeFileAtomically(const std::filesystem::path &target, std::string_view bytes);

} // namespace vellumine::host
