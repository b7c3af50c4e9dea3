#include "listener/picture_file.h"

#include "host/services/atomic_file.h"
#include "host/services/descriptor_write.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::listener {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSavedPrefix = "Vellumine_";
constexpr std::string_view kJpeg = ".jpg";
constexpr std::string_view kPart = ".part";
constexpr std::string_view kWriting = ".writing";

bool digits(std::string_view text, std::size_t count)
{
    if (text.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

std::optional<pid_t> pidIn(std::string_view text)
{
    pid_t pid = 0;
    if (text.empty() || text.size() > 9 || std::from_chars(text.data(), text.data() + text.size(), pid).ptr != text.data() + text.size())
        return std::nullopt;
    return pid;
}

// The saved picture's name and what follows it in a leftover's name ".PICTURE.TAIL".
std::optional<std::pair<std::string_view, std::string_view>> pictureAndTail(std::string_view name)
{
    if (!name.starts_with('.'))
        return std::nullopt;
    const std::size_t end = name.rfind(std::string(kJpeg) + ".");
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view picture = name.substr(1, end + kJpeg.size() - 1);
    if (!isSavedPictureName(picture))
        return std::nullopt;
    return std::pair{picture, name.substr(end + kJpeg.size() + 1)};
}

enum class Move { Done, Taken, Unsupported, Failed };

// Moves FROM to TO unless a file is at TO already.
Move moveUnlessTaken(const fs::path &from, const fs::path &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Move::Done;
    if (errno == EEXIST)
        return Move::Taken;
    if (errno != EINVAL && errno != ENOSYS)
        return Move::Failed;
    // A file system that cannot: a second name made only where none is, then the first one taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return Move::Done;
    }
    if (errno == EEXIST)
        return Move::Taken;
    const int error = errno;
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EMLINK ? Move::Unsupported
                                                                                                      : Move::Failed;
}

// The folders whose file system can move a file neither way: their pictures are written under
// their own names. Kept for the process's life, the watcher thread's writes and a sweep's alike.
class FoldersWithoutExclusiveMoves {
public:
    bool contains(const fs::path &folder)
    {
        const std::lock_guard lock(mutex_);
        return folders_.contains(folder);
    }
    void add(const fs::path &folder)
    {
        const std::lock_guard lock(mutex_);
        folders_.insert(folder);
    }

private:
    std::mutex mutex_;
    std::set<fs::path> folders_;
};

FoldersWithoutExclusiveMoves &foldersWithoutExclusiveMoves()
{
    static auto *folders = new FoldersWithoutExclusiveMoves;
    return *folders;
}

enum class Written { Done, Taken, Failed };

// Written beside the name, then moved to it; MADE is the file.
Written writeThenMove(const fs::path &folder, const std::string &name, std::string_view bytes, fs::path &part, bool &unsupported,
                      struct stat &made)
{
    if (part.empty()) {
        static std::atomic<unsigned> counter{0};
        part = folder / ("." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(kPart));
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            part.clear();
            return Written::Failed;
        }
        ::fstat(fd, &made);
        if (host::writeSyncAndClose(fd, bytes) != 0)
            return Written::Failed;
    }
    switch (moveUnlessTaken(part, folder / name)) {
    case Move::Done:
        part.clear();
        return Written::Done;
    case Move::Taken:
        return Written::Taken;
    case Move::Unsupported:
        unsupported = true;
        return Written::Failed;
    case Move::Failed:
        break;
    }
    return Written::Failed;
}

// Written under its own name, made new, with its writing mark beside it until it is whole; MADE is
// the file.
Written writeUnderItsName(const fs::path &folder, const std::string &name, std::string_view bytes, struct stat &made)
{
    const fs::path picture = folder / name;
    const fs::path mark = folder / writingMarkName(name, ::getpid());
    const int markFd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (markFd < 0)
        return errno == EEXIST ? Written::Taken : Written::Failed;
    const int fd = ::open(picture.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const bool taken = errno == EEXIST;
        ::close(markFd);
        ::unlink(mark.c_str());
        return taken ? Written::Taken : Written::Failed;
    }
    // Which file the mark is for, on the disk with both names before any byte of the picture is:
    // after a crash the mark tells a picture cut short from a whole one.
    ::fstat(fd, &made);
    const std::string identity = std::to_string(made.st_dev) + " " + std::to_string(made.st_ino) + "\n";
    int error = host::writeSyncAndClose(markFd, identity);
    if (error == 0) {
        host::syncFolder(folder);
        error = host::writeSyncAndClose(fd, bytes);
    } else {
        ::close(fd);
    }
    if (error != 0) {
        ::unlink(picture.c_str());
        ::unlink(mark.c_str());
        return Written::Failed;
    }
    // The mark gone for good before a row names the picture, which a sweep would take else.
    ::unlink(mark.c_str());
    host::syncFolder(folder);
    return Written::Done;
}

} // namespace

bool isSavedPictureName(std::string_view name)
{
    // Vellumine_2025-03-07_09-05-03-042[-N].jpg
    if (!name.starts_with(kSavedPrefix) || !name.ends_with(kJpeg))
        return false;
    std::string_view stamp = name.substr(kSavedPrefix.size(), name.size() - kSavedPrefix.size() - kJpeg.size());
    constexpr std::string_view shape = "dddd-dd-dd_dd-dd-dd-ddd";
    if (stamp.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(stamp[i])) : stamp[i] != shape[i])
            return false;
    stamp.remove_prefix(shape.size());
    if (stamp.empty())
        return true;
    return stamp.size() >= 2 && stamp.front() == '-' && digits(stamp.substr(1), stamp.size() - 1);
}

std::optional<pid_t> partFileWriter(std::string_view name)
{
    const auto found = pictureAndTail(name);
    if (!found || !found->second.ends_with(kPart))
        return std::nullopt;
    const std::string_view tail = found->second.substr(0, found->second.size() - kPart.size());
    const std::size_t dash = tail.find('-');
    if (dash == std::string_view::npos || !digits(tail.substr(dash + 1), tail.size() - dash - 1) || dash + 1 == tail.size())
        return std::nullopt;
    return pidIn(tail.substr(0, dash));
}

std::string writingMarkName(std::string_view picture, pid_t writer)
{
    return "." + std::string(picture) + "." + std::to_string(writer) + std::string(kWriting);
}

std::optional<WritingMark> writingMarkOf(std::string_view name)
{
    const auto found = pictureAndTail(name);
    if (!found || !found->second.ends_with(kWriting))
        return std::nullopt;
    const auto writer = pidIn(found->second.substr(0, found->second.size() - kWriting.size()));
    if (!writer)
        return std::nullopt;
    return WritingMark{std::string(found->first), *writer};
}

std::optional<WrittenPicture> writeNewPictureFile(const fs::path &folder, const std::function<std::string(int attempt)> &nameFor,
                                                  int tries, std::string_view bytes)
{
    fs::path part;
    struct stat made {};
    bool unsupported = foldersWithoutExclusiveMoves().contains(folder);
    for (int attempt = 0; attempt < tries; ++attempt) {
        const std::string name = nameFor(attempt);
        Written written = Written::Failed;
        if (!unsupported) {
            written = writeThenMove(folder, name, bytes, part, unsupported, made);
            if (unsupported) {
                foldersWithoutExclusiveMoves().add(folder);
                ::unlink(part.c_str());
                part.clear();
            }
        }
        if (unsupported)
            written = writeUnderItsName(folder, name, bytes, made);
        if (written == Written::Done)
            return WrittenPicture{folder / name, made.st_dev, made.st_ino, off_t(bytes.size())};
        if (written == Written::Failed)
            break;
    }
    if (!part.empty())
        ::unlink(part.c_str());
    return std::nullopt;
}

bool removeWrittenPicture(const WrittenPicture &picture)
{
    // Looked at in the folder it was written into, whatever its path's links lead to meanwhile.
    const int folder = ::open(picture.path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const std::string name = picture.path.filename().string();
    struct stat found {};
    const bool itsFile = isSavedPictureName(name) && ::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISREG(found.st_mode) && found.st_dev == picture.device && found.st_ino == picture.inode &&
                         found.st_size == picture.size;
    const bool removed = itsFile && ::unlinkat(folder, name.c_str(), 0) == 0;
    ::close(folder);
    return removed;
}

} // namespace vellumine::listener
