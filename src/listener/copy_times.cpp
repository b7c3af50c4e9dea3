#include "listener/copy_times.h"

#include <algorithm>

namespace vellumine::listener {

std::int64_t CopyTimes::stamp(std::int64_t wallMs)
{
    std::int64_t last = last_.load();
    std::int64_t next;
    do
        next = std::max(wallMs, last + 1);
    while (!last_.compare_exchange_weak(last, next));
    return next;
}

void CopyTimes::notBefore(std::int64_t ms)
{
    std::int64_t last = last_.load();
    while (last < ms && !last_.compare_exchange_weak(last, ms)) {
    }
}

CopyTimes &copyTimes()
{
    static CopyTimes times;
    return times;
}

} // namespace vellumine::listener
