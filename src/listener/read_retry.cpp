/*
 * Paces retries with a doubling, capped wait, counted from each failed try's end.
 */
#include "listener/read_retry.h"

#include <algorithm>

namespace vellumine::listener {

ReadRetrySchedule::ReadRetrySchedule(Clock::time_point silentAt) : firstSilence_(silentAt), next_(silentAt + kFirstDelay) {}

bool ReadRetrySchedule::again(Clock::time_point now)
{
    // On false next_ stays past, so due() remains true; the caller must stop.
    if (now - firstSilence_ >= kSpan)
        return false;
    delay_ = std::min<Clock::duration>(delay_ * 2, kLongestDelay);
    next_ = now + delay_;
    return true;
}

} // namespace vellumine::listener
