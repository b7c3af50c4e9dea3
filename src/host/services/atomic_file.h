#pragma once

#include <sys/types.h>

#include <cstddef>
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
    // For a user's file rather than one of the program's own: where the rename would not keep the
    // file as its user had it (its owner, group and mode, its other hard links, its extended
    // attributes and ACLs), where the folder does not let the writer create or rename a file, and
    // where the path is no regular file (a device, a named pipe), the file is written in place
    // instead. Such a write keeps all of that, but a kill during it can leave the file cut short.
    bool inPlaceWhereRenameLoses = false;
};

// Replaces `target` with `bytes` so that a reader, or the next start after a crash or a full disk,
// finds either the old file or the whole new one: a temporary file in the same folder is written,
// synced, then renamed over the target. A link is followed, so the file it points to is replaced
// (or, for a link that leads nowhere, created) and the link stays. The replacement keeps an
// existing file's mode (and owner where it may). Throws AtomicWriteError; a failed write leaves the
// old file as it was and no temporary file behind.
void writeFileAtomically(const std::filesystem::path &target, std::string_view bytes, AtomicWriteOptions options = {});

// The file the links at PATH lead to, link after link: PATH itself when it is no link; the last
// one need not exist. Throws AtomicWriteError (ELOOP for a circle of links).
std::filesystem::path linkTarget(const std::filesystem::path &path);

// Removes the temporary files that writes of TARGET left beside it when they were killed; answers
// how many it removed.
std::size_t removeLeftoverTemporaries(const std::filesystem::path &target);

} // namespace vellumine::host
