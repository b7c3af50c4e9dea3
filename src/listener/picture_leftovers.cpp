#include "listener/picture_leftovers.h"

#include "listener/picture_file.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumine::listener {

namespace fs = std::filesystem;

namespace {

bool writerEnded(pid_t writer)
{
    return writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
}

// The entry NAME of the folder open at FOLDER, when it is a plain file of this user's.
std::optional<struct stat> ownFile(int folder, const char *name)
{
    struct stat info {};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    return info;
}

bool notOlder(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

// The device and inode numbers a writing mark holds; nothing while it holds none yet.
std::optional<std::pair<dev_t, ino_t>> markedFile(int folder, const char *mark)
{
    const int fd = ::openat(folder, mark, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    char text[64];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return std::nullopt;
    const std::string_view held(text, std::size_t(got));
    const std::size_t blank = held.find(' ');
    unsigned long long device = 0, inode = 0;
    if (blank == std::string_view::npos ||
        std::from_chars(held.data(), held.data() + blank, device).ec != std::errc() ||
        std::from_chars(held.data() + blank + 1, held.data() + held.size(), inode).ec != std::errc())
        return std::nullopt;
    return std::pair{dev_t(device), ino_t(inode)};
}

// A picture written under its own name by a writer that ended before it was whole, and its mark.
void removeMarkedPicture(int folder, const char *markName, const WritingMark &mark)
{
    const auto markInfo = ownFile(folder, markName);
    if (!markInfo)
        return;
    if (const auto picture = ownFile(folder, mark.picture.c_str())) {
        const auto marked = markedFile(folder, markName);
        // Without the numbers the writer had made the picture, if at all, and written nothing.
        const bool itsPicture = marked ? picture->st_dev == marked->first && picture->st_ino == marked->second
                                       : picture->st_size == 0 && notOlder(picture->st_mtim, markInfo->st_mtim);
        if (itsPicture)
            ::unlinkat(folder, mark.picture.c_str(), 0);
    }
    ::unlinkat(folder, markName, 0);
}

// The worker that tidies picture folders one after the other, for the process's whole life.
class Tidying {
public:
    void once(const fs::path &folder)
    {
        const std::lock_guard lock(mutex_);
        if (!seen_.insert(folder).second)
            return;
        waiting_.push_back(folder);
        if (!started_) {
            started_ = true;
            std::thread([this] { run(); }).detach();
        }
        more_.notify_one();
    }

private:
    [[noreturn]] void run()
    {
        // Behind the program's own work on a busy machine.
        ::setpriority(PRIO_PROCESS, 0, 10);
        for (;;) {
            fs::path folder;
            {
                std::unique_lock lock(mutex_);
                more_.wait(lock, [this] { return !waiting_.empty(); });
                folder = std::move(waiting_.front());
                waiting_.pop_front();
            }
            removeInterruptedPictureWrites(folder);
        }
    }

    std::mutex mutex_;
    std::condition_variable more_;
    std::set<fs::path> seen_;
    std::deque<fs::path> waiting_;
    bool started_ = false;
};

} // namespace

void removeInterruptedPictureWrites(const fs::path &path)
{
    DIR *listing = ::opendir(path.c_str());
    if (!listing)
        return;
    const int folder = ::dirfd(listing);
    const auto aMinuteAgo = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::minutes(1));
    while (const dirent *entry = ::readdir(listing)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN)
            continue;
        const std::string_view name = entry->d_name;
        if (name.starts_with('.')) {
            if (const auto writer = partFileWriter(name); writer && writerEnded(*writer) && ownFile(folder, entry->d_name))
                ::unlinkat(folder, entry->d_name, 0);
            else if (const auto mark = writingMarkOf(name); mark && writerEnded(mark->writer))
                removeMarkedPicture(folder, entry->d_name, *mark);
        } else if (isSavedPictureName(name)) {
            const auto info = ownFile(folder, entry->d_name);
            struct stat ownMark {};
            if (info && info->st_size == 0 && info->st_mtime < aMinuteAgo &&
                ::fstatat(folder, writingMarkName(name, ::getpid()).c_str(), &ownMark, AT_SYMLINK_NOFOLLOW) != 0)
                ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

void tidyPictureFolderOnce(const fs::path &folder)
{
    // Never destroyed: the worker may still be at a folder when the program ends.
    static auto *tidying = new Tidying;
    tidying->once(folder);
}

} // namespace vellumine::listener
