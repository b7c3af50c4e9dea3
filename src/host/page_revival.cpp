/*
 * Counts the ends that follow closely on each other and uses the count to pick the pause.
 */
#include "host/page_revival.h"

namespace vellumine::host {

std::optional<std::chrono::milliseconds> PageRevival::ended(Clock::time_point now)
{
    if (givenUp_)
        return std::nullopt;
    if (!lastEnd_ || now - *lastEnd_ > kInARow)
        inARow_ = 0;
    lastEnd_ = now;
    ++inARow_;
    // With three pauses, the fourth end in a row gives up.
    if (inARow_ > kPauses.size()) {
        givenUp_ = true;
        return std::nullopt;
    }
    return kPauses[inARow_ - 1];
}

void PageRevival::startAgain()
{
    inARow_ = 0;
    lastEnd_.reset();
    givenUp_ = false;
}

} // namespace vellumine::host
