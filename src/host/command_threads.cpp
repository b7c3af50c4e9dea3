#include "host/command_threads.h"

#include <QDeadlineTimer>

namespace vellumine::host {

namespace {

// Each stuck call holds a thread until its wait ends; past these, further waits queue behind them
// instead of growing the process without end.
constexpr int kPathThreads = PathThreads::kTotal;
constexpr int kOutsideThreads = 48;

std::unique_ptr<QThreadPool> poolOf(int threads)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(threads);
    return pool;
}

} // namespace

QThreadPool *LanePools::forLane(CommandLane lane) const
{
    switch (lane) {
    case CommandLane::Beside:
        return outside;
    // Path work comes here only where there are no path threads: the dispatcher hands every task
    // of the lane to PATHS where there are.
    case CommandLane::Paths:
    case CommandLane::InOrder:
    case CommandLane::Ahead:
        break;
    }
    return inOrder;
}

CommandThreads::CommandThreads()
    : paths_(poolOf(kPathThreads)), pathWork_(std::make_unique<PathThreads>(paths_.get())),
      outside_(poolOf(kOutsideThreads))
{
}

CommandThreads::~CommandThreads()
{
    // The path threads stay to the end of the process: the engine may give back a picture's file,
    // which closes on them, after the windows have gone; and a task stuck on a hung mount comes back
    // to them whenever its wait ends.
    (void)pathWork_.release();
    (void)paths_.release();
    // A pool's destructor joins its threads: one that is stuck would hold the end forever.
    if (abandoned_)
        (void)outside_.release();
}

bool CommandThreads::finish(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    bool done = true;
    for (QThreadPool *pool : {QThreadPool::globalInstance(), paths_.get(), outside_.get()})
        done = pool->waitForDone(int(deadline.remainingTime())) && done;
    abandoned_ = !done;
    return done;
}

} // namespace vellumine::host
