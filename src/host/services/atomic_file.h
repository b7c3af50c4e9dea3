#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace vellumine::host {

enum class AtomicWriteStep { Opening, Writing };

// Why a whole-file write failed: before anything was written (the file or its folder cannot be
// reached) or after, and the system's error number.
struct AtomicWriteError : std::runtime_error {
    AtomicWriteError(const std::filesystem::path &target, AtomicWriteStep step, const char *doing, int error);
    AtomicWriteStep step;
    int error;
};

struct AtomicWriteOptions {
    // For a file that does not exist yet, less the umask.
    mode_t newFileMode = 0600;
    bool createFolder = true;
};

// Replaces `target` with `bytes` so that a reader, or the next start after a crash or a full disk,
// finds either the old file or the whole new one: a temporary file in the same folder is written,
// synced, then renamed over the target. A link is followed, so the file it points to is replaced
// and the link stays. The replacement keeps an existing file's mode (and owner where it may).
// Throws AtomicWriteError; a failed write leaves the old file as it was and no temporary file behind.
void writeFileAtomically(const std::filesystem::path &target, std::string_view bytes, AtomicWriteOptions options = {});

} // namespace vellumine::host
