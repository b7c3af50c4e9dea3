/*
 * Keeps a table of files open for reading, keyed by number and tied to the window that opened
 * them. Seeking and reading look the entry up under the table lock, take a shared reference, drop
 * that lock and then work under the file's own lock, so a slow read leaves the table free. The
 * descriptor closes when the last reference goes, which may be after its id has left the table.
 */
#include "host/services/file_handles.h"

#include "host/command_args.h"
#include "host/command_error.h"
#include "host/command_table.h"
#include "host/services/readable_file.h"
#include "host/services/descriptor_read.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::host {

struct FileHandles::File {
    File(int fd, QString owner, std::string path) : fd(fd), owner(std::move(owner)), path(std::move(path)) {}
    ~File() { ::close(fd); }

    const int fd;
    const QString owner;
    const std::string path;
    // Guards position and is held through a whole read, so two reads on one id cannot start from
    // the same place.
    std::mutex mutex;
    std::uint64_t position = 0;
};

namespace {

[[noreturn]] void fail(const std::string &what, const std::string &path, const std::string &reason)
{
    throw CommandError("failed to " + what + " at path: " + path + " with error: " + reason);
}

[[noreturn]] void invalidId(std::uint32_t rid)
{
    throw CommandError("resource id " + std::to_string(rid) + " is invalid");
}

} // namespace

FileHandles::~FileHandles() = default;

std::uint32_t FileHandles::open(const std::string &path, const QString &owner)
{
    // A named pipe without a writer does not hold the task: refused here.
    ReadableFile opened(path);
    if (opened.error())
        fail("open file", path, std::strerror(opened.error()));
    if (!opened.isRegular())
        fail("open file", path, "it is not a regular file");
    // From here on File owns the descriptor, so the throw for a full window closes it as well.
    const int fd = opened.release();
    auto file = std::make_shared<File>(fd, owner, path);

    const std::lock_guard lock(mutex_);
    // Counted under the same lock as the insertion, so parallel opens cannot both take the last
    // place: with 31 held one succeeds, the next finds 32 and throws.
    if (countOf(owner) >= kMaxPerWindow)
        fail("open file", path, "too many open files in this window");
    // After id 4294967295 the counter wraps to 0, which is skipped, as is an id still in use.
    while (nextRid_ == 0 || files_.contains(nextRid_))
        ++nextRid_;
    const std::uint32_t rid = nextRid_++;
    files_.emplace(rid, std::move(file));
    return rid;
}

// An id held by another window fails just like an unknown one.
std::shared_ptr<FileHandles::File> FileHandles::find(std::uint32_t rid, const QString &owner) const
{
    const std::lock_guard lock(mutex_);
    const auto it = files_.find(rid);
    if (it == files_.end() || it->second->owner != owner)
        invalidId(rid);
    return it->second;
}

std::uint64_t FileHandles::seek(std::uint32_t rid, const QString &owner, std::int64_t offset, SeekFrom from)
{
    const auto file = find(rid, owner);
    const std::lock_guard lock(file->mutex);
    std::int64_t base = 0;
    if (from == SeekFrom::Current) {
        base = std::int64_t(file->position);
    } else if (from == SeekFrom::End) {
        struct stat info {};
        if (::fstat(file->fd, &info) != 0)
            throw CommandError(std::string("failed to seek: ") + std::strerror(errno));
        base = info.st_size;
    }
    // Tested before adding, since signed overflow is undefined. From the end of a 100-byte file,
    // -30 gives 70 and -101 is refused; a position past the end is accepted.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
        throw CommandError("failed to seek: the position would lie before the start of the file");
    file->position = std::uint64_t(base + offset);
    return file->position;
}

std::string FileHandles::read(std::uint32_t rid, const QString &owner, std::size_t length)
{
    const auto file = find(rid, owner);
    const std::lock_guard lock(file->mutex);
    int error = 0;
    std::string bytes = readAt(file->fd, file->position, std::min(length, kMaxReadBytes), &error);
    if (error)
        throw CommandError(std::string("failed to read: ") + std::strerror(error));
    // Moves by the bytes obtained, which may be fewer than asked; a failure throws before this and
    // leaves the position unchanged.
    file->position += bytes.size();
    return bytes;
}

void FileHandles::close(std::uint32_t rid, const QString &owner)
{
    // Declared before the lock and so destroyed after it: if this is the last reference, the
    // descriptor closes with the table unlocked.
    std::shared_ptr<File> closing;
    const std::lock_guard lock(mutex_);
    const auto it = files_.find(rid);
    if (it == files_.end() || it->second->owner != owner)
        invalidId(rid);
    // A read still running keeps its file until it has answered.
    closing = std::move(it->second);
    files_.erase(it);
}

std::string FileHandles::pathOf(std::uint32_t rid, const QString &owner) const
{
    const std::lock_guard lock(mutex_);
    const auto it = files_.find(rid);
    return it == files_.end() || it->second->owner != owner ? std::string() : it->second->path;
}

PathGrouping FileHandles::grouping()
{
    // The callback keeps this, so the object must outlive the grouping.
    return {.pathsOf = [this](const nlohmann::json &args, const CallContext &call) {
        // A wrong id throws, and the call runs ungrouped: the body meets the same fault and answers
        // it, so the text thrown here, and the command it would name, is never shown.
        return std::vector<std::string>{pathOf(CommandArgs(args, {}).resourceId(), call.windowLabel)};
    }, .effect = PathEffect::Looks};
}

void FileHandles::closeAll(const QString &owner)
{
    const std::lock_guard lock(mutex_);
    std::erase_if(files_, [&owner](const auto &entry) { return entry.second->owner == owner; });
}

// The mutex is not recursive: locking it here would deadlock open() and openCount().
std::size_t FileHandles::countOf(const QString &owner) const
{
    std::size_t held = 0;
    for (const auto &[rid, file] : files_)
        held += file->owner == owner;
    return held;
}

std::size_t FileHandles::openCount(const QString &owner) const
{
    const std::lock_guard lock(mutex_);
    return countOf(owner);
}

void registerResourceCommands(CommandTable &table, FileHandles &handles)
{
    // The owner is the calling window's label, not an argument, so a page cannot close another
    // window's file by naming its id.
    table.addPathCommand("plugin:resources|close", [&handles](const nlohmann::json &args, const CallContext &call) {
        handles.close(CommandArgs(args, "plugin:resources|close").resourceId(), call.windowLabel);
        return nlohmann::json(nullptr);
    }, handles.grouping());
}

} // namespace vellumine::host
