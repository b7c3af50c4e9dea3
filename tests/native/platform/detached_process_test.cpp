#include "platform/linux/detached_process.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vellumine::platform::startDetachedProcessWatched;

struct WatchedCase {
    const char *name;
    std::string program;
    std::vector<std::string> arguments;
    bool started;
    std::optional<int> exitCode;
};

class WatchedStart : public ::testing::TestWithParam<WatchedCase> {};

// As xdg-open answers: at once with its exit code, or by running on with the program it started.
TEST_P(WatchedStart, HearsAnEndWithinTheMomentAndLeavesARunningProgramToRun)
{
    const WatchedCase &c = GetParam();
    std::string error;
    const auto start = startDetachedProcessWatched(c.program, c.arguments, c.exitCode ? 20s : 200ms, &error);
    EXPECT_EQ(start.started, c.started) << error;
    EXPECT_EQ(start.exitCode, c.exitCode);
    EXPECT_EQ(error.empty(), c.started);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WatchedStart,
    ::testing::Values(WatchedCase{"TookIt", "sh", {"-c", "exit 0"}, true, 0},
                      // xdg-open's "no method available for opening".
                      WatchedCase{"NoHandler", "sh", {"-c", "exit 3"}, true, 3},
                      // Off the test's output, which the runner would otherwise wait for.
                      WatchedCase{"RunsOn", "sh", {"-c", "exec sleep 10 </dev/null >/dev/null 2>&1"}, true, std::nullopt},
                      WatchedCase{"NotThere", "no-such-program-anywhere", {}, false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
