#pragma once

#include "host/command_table.h"
#include "host/path_threads.h"

#include <QThreadPool>

#include <chrono>
#include <memory>

namespace vellumine::host {

// The threads a call's task runs on, by its lane: what waits on a user's path or on the world
// outside the program runs on threads of its own, so that a hung disk or a silent server never
// takes the threads that the store, sql and large calls need.
struct LanePools {
    // Every lane on ALL, path work unshared: for tests and tools.
    LanePools(QThreadPool *all = QThreadPool::globalInstance()) : inOrder(all), paths(nullptr), outside(all) {}
    LanePools(QThreadPool *inOrder, PathThreads *paths, QThreadPool *outside)
        : inOrder(inOrder), paths(paths), outside(outside)
    {
    }

    // The pool of a lane's tasks that do not go through PATHS: path work does where there is one.
    QThreadPool *forLane(CommandLane lane) const;

    QThreadPool *inOrder;
    PathThreads *paths;
    QThreadPool *outside;
};

// The program's command threads: the shared pool for work that only waits on the program itself,
// and bounded pools of their own for the waits.
class CommandThreads {
public:
    CommandThreads();
    ~CommandThreads();

    LanePools lanes() const { return {QThreadPool::globalInstance(), pathWork_.get(), outside_.get()}; }
    PathThreads &paths() const { return *pathWork_; }

    // Waits up to BOUND for every task to end. False when some still run (stuck on a hung disk or
    // a server that never answers): they are abandoned, and the process must end without joining
    // them.
    bool finish(std::chrono::milliseconds bound);

private:
    std::unique_ptr<QThreadPool> paths_;
    std::unique_ptr<PathThreads> pathWork_;
    std::unique_ptr<QThreadPool> outside_;
    bool abandoned_ = false;
};

} // namespace vellumine::host
