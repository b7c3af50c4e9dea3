#include "listener/copy_times.h"

#include <gtest/gtest.h>

using namespace vellumine;

TEST(CopyTimes, EveryCopyIsTimedAfterTheOnesBeforeWhateverTheClockDid)
{
    const struct {
        const char *name;
        std::int64_t newestStored; // 0: none told
        std::vector<std::int64_t> wall;
        std::vector<std::int64_t> stamped;
    } cases[] = {
        {"a clock going forward", 0, {100, 200, 300}, {100, 200, 300}},
        {"two reads in one millisecond", 0, {100, 100}, {100, 101}},
        {"the clock set back an hour", 0, {3'600'000, 10, 20}, {3'600'000, 3'600'001, 3'600'002}},
        {"a history copied while the clock ran ahead", 5000, {100, 6000}, {5001, 6000}},
    };
    for (const auto &c : cases) {
        listener::CopyTimes times;
        if (c.newestStored)
            times.notBefore(c.newestStored);
        std::vector<std::int64_t> stamped;
        for (const auto wall : c.wall)
            stamped.push_back(times.stamp(wall));
        EXPECT_EQ(stamped, c.stamped) << c.name;
    }
}
