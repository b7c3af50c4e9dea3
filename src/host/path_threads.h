#pragma once

#include "host/command_table.h"
#include "host/mount_table.h"
#include "host/mount_walk.h"
#include "platform/mount_points.h"

#include <QThreadPool>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace vellumine::host {

// The threads for work that looks at, reads or changes a user's path, where a mount that stops
// answering may hold a thread for minutes. What waits on a mount holds only work for that mount,
// however many paths and windows ask:
// - work is grouped by the mount its paths lie on (their links followed, see MountWalk), and each
//   mount runs at most kPerMount pieces at once; the pieces of all mounts at most kTotal;
// - work for one path runs one piece at a time, in the order it came, so a path that hangs holds one
//   thread however often it is asked for, and what a page changes there is seen by what it asks next;
// - a change at a path also waits for the work that came before it on the paths below it and on the
//   folders above it on its mount, and work there that comes after it waits for it (a remove of a
//   folder, then a write in it; a write in a folder, then the look at its entries). Looks alone go
//   side by side. Folders are found by name, their links not followed;
// - the same look at the same path, asked again while it waits for its turn, is made once and its
//   answer goes to every asker (once it runs, or once other work for its path came after it, a new
//   asker gets a look of its own);
// - a mount that no path reaches any more (unmounted, or another mounted over it) holds nothing but
//   its room: what waited for it goes to the mount now in its place, and the work for its paths
//   that it still holds no longer holds theirs.
// Thread-safe.
class PathThreads {
public:
    using Paths = std::vector<std::string>;
    static constexpr int kPerMount = 8;
    static constexpr int kTotal = 16 * kPerMount;

    // Runs on THREADS, which should let kTotal run at once; finds the mounts in MOUNTS.
    explicit PathThreads(QThreadPool *threads, std::shared_ptr<platform::MountPoints> mounts = platform::createMountPoints(),
                         MountWalk::LinkReader readLink = MountWalk::readLinkAt);
    PathThreads(const PathThreads &) = delete;
    PathThreads &operator=(const PathThreads &) = delete;

    // Runs TASK, which does EFFECT at PATHS, on a path thread once no earlier work it must follow
    // waits or runs and their mounts have room. No paths (empty ones count as none): TASK waits only
    // for room among the others of its kind. TASK must not throw.
    void start(const Paths &paths, std::function<void()> task, PathEffect effect = PathEffect::Changes);
    // Runs WORK, a look at PATHS, as start does, unless a look of the same KEY waits: ANSWER then gets
    // that one's answer. For looks whose answer depends on KEY alone.
    void share(const Paths &paths, const std::string &key, std::function<CommandAnswer()> work, AnswerFn answer);

    // Pieces waiting for their turn, and running now (tests).
    std::size_t waiting() const;
    std::size_t running() const;

private:
    using MountId = MountTable::MountId;
    struct Shared;
    struct Piece;
    // The pieces for one path still to start, and the looks they may share.
    struct PathQueue {
        std::deque<std::uint64_t> waiting;
        std::deque<std::uint64_t> changes; // of those and the one running, the changes
        std::set<std::string> openLooks;
        std::uint64_t running = 0; // the piece for it that has started and not finished, or 0
        std::size_t depth = 0;      // its names
        std::size_t mountDepth = 0; // the names of the mount point it lies below
        // The first of its pieces, or of its changes, not finished; none: past every serial.
        std::uint64_t first() const;
        std::uint64_t firstChange() const;
    };

    std::shared_ptr<Piece> enqueue(const Paths &paths, std::function<void()> task, PathEffect effect);
    void queue(const std::shared_ptr<Piece> &piece);
    void unqueue(const Piece &piece);
    // The mounts as they are now; *CHANGED, when given, tells whether they changed since last asked.
    std::shared_ptr<const MountTable> mountTable(bool *changed = nullptr);
    // After the mounts changed: work that waits for a mount no path reaches any more finds its mount
    // anew, and work held by one no longer holds its paths, whose work goes to the mount now there.
    void leaveGoneMounts(const MountTable &table);
    void placeOnMounts(Piece &piece, const MountTable &table);
    // Starts what may start now; the caller holds the lock.
    void startReady();
    bool mayStart(const Piece &piece) const;
    // Whether earlier work on the folders above PATH or on the paths below it must end before PIECE.
    bool followsFolders(const Piece &piece, const std::string &path) const;
    // After a change at PATH, no look made before it counts for a path it may have changed.
    void closeLooksAround(const std::string &path);
    void closeLooks(PathQueue &queue);
    bool full(MountId mount) const;
    void launch(const std::shared_ptr<Piece> &piece);
    void run(const std::shared_ptr<Piece> &piece);
    // Gives up the room PIECE took on its mounts and among all the running.
    void leaveThreads(const Piece &piece);
    void finished(const std::shared_ptr<Piece> &piece);
    // The running piece's paths are free for the work after it.
    void releasePaths(const Piece &piece);
    void forgetPath(const std::string &path);

    QThreadPool *threads_;
    std::shared_ptr<platform::MountPoints> mounts_;
    MountWalk::LinkReader readLink_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::vector<platform::MountPoint>> mountList_;
    std::shared_ptr<const MountTable> mountTable_;
    std::uint64_t nextSerial_ = 1;
    std::map<std::uint64_t, std::shared_ptr<Piece>> waiting_;      // by serial: the order they came
    std::map<std::uint64_t, std::shared_ptr<Piece>> onThreads_;    // by serial: started, on a thread now
    std::map<MountId, std::set<std::uint64_t>> waitingOnMount_;   // serials
    std::map<std::string, PathQueue> paths_;
    std::map<MountId, int> runningOnMount_;
    std::map<std::string, std::shared_ptr<Shared>> shared_; // by key, until started
};

} // namespace vellumine::host
