#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumine::host {

enum class AtomicWriteStep { Opening, Writing };

// Why a whole-file write failed: before anything was written (the file or its folder cannot be
// reached) or after, and the system's error number; for a write the program refuses itself, also
// its own words.
struct AtomicWriteError : std::runtime_error {
    AtomicWriteError(const std::filesystem::path &target, AtomicWriteStep step, const char *doing, int error);
    AtomicWriteError(const std::filesystem::path &target, AtomicWriteStep step, int error, std::string reason);
    AtomicWriteStep step;
    int error;
    // Empty where the system's text for `error` says why.
    std::string reason;
};

struct AtomicWriteOptions {
    // For a file that does not exist yet, less the umask.
    mode_t newFileMode = 0600;
    bool createFolder = true;
    // For a user's file rather than one of the program's own: a file the writer may not write
    // is refused, whichever way the write would go; where the rename cannot keep the file as its
    // user had it, it is written in place instead. That is where the new file cannot be given the
    // old one's owner, group, mode or extended attributes (its ACLs and security labels among
    // them), where the folder does not let the writer create or rename a file, and where the path
    // is no regular file (a device, a named pipe). Such a write keeps all of that, but a kill
    // during it can leave the file cut short, or the new bytes followed by the end of the old ones.
    bool inPlaceWhereRenameLoses = false;
};

// Replaces `target` with `bytes` so that a reader, or the next start after a crash or a full disk,
// finds either the old file or the whole new one: a temporary file `.NAME.vellumine-PID-XXXXXX` in
// the same folder is written (locked while it is), given the old file's owner, group, mode and
// extended attributes, synced, then renamed over the target. A kill before the rename leaves the
// old file whole and the temporary file beside it; the next write of the same file removes it
// (see removeLeftoverTemporaries). A file with other hard links is written in place, so that
// every name keeps showing it, a file of the program's own too; for one of the program's own, the
// new content is kept aside as ".NAME.vellumine-rewrite" until the file holds it, so that a reader
// that first calls finishInterruptedRewrite finds the old or the new content whole. A link is
// followed, so the file it points to is replaced (or, for a link that leads nowhere, created) and
// the link stays; in a shared folder (see shared_folders.h) another user's link, a link to nowhere
// and another user's file are refused. Throws AtomicWriteError; a failed write leaves the old file
// as it was and no temporary file behind.
void writeFileAtomically(const std::filesystem::path &target, std::string_view bytes, AtomicWriteOptions options = {});

// The file the links at PATH lead to, link after link: PATH itself when it is no link; the last
// one need not exist, unless a link of a shared folder leads to it. Throws AtomicWriteError (ELOOP
// for a circle of links; EACCES with a reason for a link refused in a shared folder).
std::filesystem::path linkTarget(const std::filesystem::path &path);

// Finishes a rewrite in place of TARGET (its links followed) that a kill or a crash broke off, so
// that the file holds the new content whole: the copy of it that the rewrite kept beside the file
// is written in and removed. Answers whether there was one; throws AtomicWriteError when it cannot
// be written in, the copy then kept for the next try.
bool finishInterruptedRewrite(const std::filesystem::path &target);

// Removes the temporary files that killed writes of TARGET left beside it: the writer's own
// regular files of that name whose process has ended (or is this one, not writing it) and that no
// writer holds locked. Answers how many it removed. A leftover whose pid a new process took stays
// until that one ends.
std::size_t removeLeftoverTemporaries(const std::filesystem::path &target);

// Puts FOLDER's entries on the disk (a rename, a new or a removed name is durable only then), where
// its file system can tell; a failure is not told.
void syncFolder(const std::filesystem::path &folder);

} // namespace vellumine::host
