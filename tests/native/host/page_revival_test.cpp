// When a page whose render process ended loads again: at once, then after growing pauses, and not
// at all once it keeps ending, until the user asks for its window again.
#include "host/page_revival.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using vellumine::host::PageRevival;
using namespace std::chrono_literals;
using Pause = std::optional<std::chrono::milliseconds>;

const PageRevival::Clock::time_point kStart{};

// The pauses for ends at AFTER from the start.
std::vector<Pause> pausesFor(PageRevival &revival, const std::vector<std::chrono::milliseconds> &after)
{
    std::vector<Pause> pauses;
    for (const auto at : after)
        pauses.push_back(revival.ended(kStart + at));
    return pauses;
}

TEST(PageRevival, EndsInARowLoadAgainAfterGrowingPausesThenTheyStop)
{
    PageRevival revival;
    EXPECT_EQ(pausesFor(revival, {0ms, 500ms, 2s, 6s, 7s}), (std::vector<Pause>{0ms, 1000ms, 3000ms, std::nullopt, std::nullopt}));
    EXPECT_TRUE(revival.givenUp());
    EXPECT_EQ(revival.endsInARow(), 4u);
}

TEST(PageRevival, AnEndLongAfterTheOneBeforeStartsAgainFromTheFirst)
{
    PageRevival revival;
    const auto later = PageRevival::kInARow + 1s;
    // A page that lives a while between ends is never left: each end is the first of its row.
    EXPECT_EQ(pausesFor(revival, {0ms, later, 2 * later, 2 * later + 1s, 3 * later + 1s}),
              (std::vector<Pause>{0ms, 0ms, 0ms, 1000ms, 0ms}));
    EXPECT_FALSE(revival.givenUp());
}

TEST(PageRevival, AWindowAskedForAgainGetsARoundOfItsOwn)
{
    PageRevival revival;
    pausesFor(revival, {0ms, 1ms, 2ms, 3ms});
    ASSERT_TRUE(revival.givenUp());
    revival.startAgain();
    EXPECT_FALSE(revival.givenUp());
    EXPECT_EQ(pausesFor(revival, {4ms, 5ms, 6ms, 7ms}), (std::vector<Pause>{0ms, 1000ms, 3000ms, std::nullopt}));
}

} // namespace
