/*
 * Gives out copy times from one atomic, the latest time given or noted, which threads advance by
 * compare-and-exchange without a lock.
 */
#include "listener/copy_times.h"

#include <algorithm>

namespace vellumine::listener {

namespace {

bool tooFarAhead(std::int64_t ms, std::int64_t wallMs)
{
    return ms > wallMs && ms - wallMs > CopyTimes::kMaxLeadMs;
}

} // namespace

std::int64_t CopyTimes::stamp(std::int64_t wallMs)
{
    std::int64_t last = last_.load();
    std::int64_t next;
    do {
        // With last at 1000 and the clock at 990, this gives 1001.
        next = std::max(wallMs, last + 1);
        if (tooFarAhead(next, wallMs))
            next = wallMs;
    } while (!last_.compare_exchange_weak(last, next));
    return next;
}

void CopyTimes::notBefore(std::int64_t ms, std::int64_t wallMs)
{
    if (tooFarAhead(ms, wallMs))
        return;
    std::int64_t last = last_.load();
    // A failed exchange reloads last, so the loop also ends once another thread has stored ms or
    // later.
    while (last < ms && !last_.compare_exchange_weak(last, ms)) {
    }
}

std::int64_t CopyTimes::restored(std::int64_t ms, std::int64_t wallMs)
{
    const std::int64_t kept = tooFarAhead(ms, wallMs) ? wallMs : ms;
    // Notes the corrected time: notBefore would ignore one too far ahead.
    notBefore(kept, wallMs);
    return kept;
}

CopyTimes &copyTimes()
{
    static CopyTimes times;
    return times;
}

} // namespace vellumine::listener
