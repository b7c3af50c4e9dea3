#pragma once

#include "host/command_table.h"

#include <QThreadPool>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vellumine::host {

// The threads for work that looks at or reads a user's path, where a hung mount may hold a thread for
// minutes. No path that does not answer takes more than its share:
// - work for one path runs one piece at a time, in the order it came, so a path that hangs holds one
//   thread however often it is asked for;
// - the same look at the same path, asked again while it waits for its turn, is made once and its
//   answer goes to every asker (once it runs, a new asker gets a look of its own);
// - each owner (a window, or the pictures and media that pages load) runs at most kPerOwner pieces at
//   once, so that one window's hung paths leave the others' work running.
// Thread-safe.
class PathThreads {
public:
    static constexpr int kPerOwner = 8;

    // Runs on THREADS, which must let every owner's share run at once.
    explicit PathThreads(QThreadPool *threads);
    PathThreads(const PathThreads &) = delete;
    PathThreads &operator=(const PathThreads &) = delete;

    // Runs TASK on a path thread in OWNER's share, once no other work for PATH runs. An empty PATH
    // waits for nothing. TASK must not throw.
    void start(const std::string &owner, const std::string &path, std::function<void()> task);
    // Runs WORK as start does, unless work of the same KEY waits or runs: ANSWER then gets that one's
    // answer. For looks whose answer depends on KEY alone.
    void share(const std::string &owner, const std::string &path, const std::string &key,
               std::function<CommandAnswer()> work, AnswerFn answer);

    // Pieces waiting for their turn, and running now (tests).
    std::size_t waiting() const;
    std::size_t running() const;

private:
    struct Shared;
    struct Piece {
        std::string owner;
        std::string path;
        std::function<void()> task;
        // A shared look's piece, and its key: it starts once, in whichever share frees first.
        std::shared_ptr<Shared> shared;
        std::string key;
    };

    // Starts what may start now; the caller holds the lock.
    void startReady();
    void finished(const Piece &piece);

    QThreadPool *threads_;
    mutable std::mutex mutex_;
    std::map<std::string, std::deque<Piece>> waiting_; // by owner
    std::map<std::string, int> runningByOwner_;
    std::map<std::string, int> runningByPath_;
    std::size_t running_ = 0;
    std::map<std::string, std::shared_ptr<Shared>> shared_; // by key, until answered
};

} // namespace vellumine::host
