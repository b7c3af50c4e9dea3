#include "listener/copy_times.h"

#include <gtest/gtest.h>

#include <optional>

using namespace vellumine;

namespace {

constexpr std::int64_t kDay = listener::CopyTimes::kMaxLeadMs;
// 9999-12-31 23:59:59 and 2^53: times a copy of this program never had.
constexpr std::int64_t kYear9999 = 253402300799000;
constexpr std::int64_t kTwoTo53 = std::int64_t(1) << 53;
constexpr std::int64_t kNow = 1'700'000'000'000;

} // namespace

TEST(CopyTimes, EveryCopyIsTimedAfterTheOnesBeforeAndNeverADayPastTheClock)
{
    const struct {
        const char *name;
        std::optional<std::int64_t> newestStored;
        std::vector<std::int64_t> wall;
        std::vector<std::int64_t> stamped;
    } cases[] = {
        {"a clock going forward", {}, {100, 200, 300}, {100, 200, 300}},
        {"two reads in one millisecond", {}, {100, 100}, {100, 101}},
        {"the clock set back an hour", {}, {3'600'000, 10, 20}, {3'600'000, 3'600'001, 3'600'002}},
        {"a history copied while the clock ran ahead", 5000, {100, 6000}, {5001, 6000}},
        {"the clock set back more than a day", {}, {kNow, kNow - 2 * kDay, kNow - 2 * kDay}, {kNow, kNow - 2 * kDay, kNow - 2 * kDay + 1}},
        {"a history copied a year ahead", kNow + 365 * kDay, {kNow, kNow}, {kNow, kNow + 1}},
        {"a row of the year 9999", kYear9999, {kNow, kNow}, {kNow, kNow + 1}},
        {"a row at 2^53 ms", kTwoTo53, {kNow, kNow}, {kNow, kNow + 1}},
    };
    for (const auto &c : cases) {
        listener::CopyTimes times;
        if (c.newestStored)
            times.notBefore(*c.newestStored, c.wall.front());
        std::vector<std::int64_t> stamped;
        for (const auto wall : c.wall)
            stamped.push_back(times.stamp(wall));
        EXPECT_EQ(stamped, c.stamped) << c.name;
    }
}

TEST(CopyTimes, ACopyAnEarlierRunKeptKeepsItsTimeAndLaterCopiesComeAfterIt)
{
    const struct {
        const char *name;
        std::int64_t kept;
        std::int64_t restored;   // the time it goes out with
        std::int64_t nextStamp;  // a copy read at kNow
    } cases[] = {
        {"copied before the start", kNow - 60'000, kNow - 60'000, kNow},
        {"copied before the clock was set back an hour", kNow + 3'600'000, kNow + 3'600'000, kNow + 3'600'001},
        {"stamped a year ahead", kNow + 365 * kDay, kNow, kNow + 1},
        {"stamped in the year 9999", kYear9999, kNow, kNow + 1},
    };
    for (const auto &c : cases) {
        listener::CopyTimes times;
        EXPECT_EQ(times.restored(c.kept, kNow), c.restored) << c.name;
        EXPECT_EQ(times.stamp(kNow), c.nextStamp) << c.name;
    }
}
