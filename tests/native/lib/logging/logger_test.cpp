/*
 * Checks that Logger formats a record once and hands it to its targets: a stream, the file
 * logs.log and any added sinks. The tests use a fixed clock, so whole lines can be compared, and
 * cover dropped levels, failing targets, many threads writing at once and a sink that logs again.
 * The last one goes through the host log functions, which reach a logger only while one is
 * installed.
 */
#include "lib/logging/logger.h"

#include "lib/logging/log_test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

using vellumine::host::LogLevel;
using vellumine::lib::logging::LocalTime;
using vellumine::lib::logging::Logger;
using vellumine::lib::logging::LogRecord;
using namespace vellumine::lib::logging::testing;

namespace {

// Two unnamed temporary files stand in for standard output and standard error. The tests declare
// this before the logger, so the logger is destroyed first and never holds a closed stream.
struct Streams {
    Streams() : out(std::tmpfile()), err(std::tmpfile()) {}
    ~Streams()
    {
        std::fclose(out);
        std::fclose(err);
    }
    std::FILE *out;
    std::FILE *err;
};

} // namespace

TEST(Logger, FormatsEachLineAndDropsLevelsBelowInfo)
{
    struct Case {
        LocalTime time;
        LogLevel level;
        const char *target;
        const char *message;
        const char *line; // nullptr: dropped
    };
    // Parts of the time are padded with zeros, so 7 milliseconds become .007. An empty message
    // still leaves the blank after the bracket.
    const Case cases[] = {
        {{2025, 3, 7, 14, 5, 9, 123}, LogLevel::Info, "vellumine_lib::listener::handler", "复制了文本",
         "2025-03-07 14:05:09.123 [INFO vellumine_lib::listener::handler] 复制了文本\n"},
        {{2025, 1, 2, 3, 4, 5, 7}, LogLevel::Warn, "vellumine_lib::i18n::loader", "w",
         "2025-01-02 03:04:05.007 [WARN vellumine_lib::i18n::loader] w\n"},
        {{2024, 12, 31, 23, 59, 59, 999}, LogLevel::Error, "webview:<anonymous>@app://localhost/a.js:1:2", "",
         "2024-12-31 23:59:59.999 [ERROR webview:<anonymous>@app://localhost/a.js:1:2] \n"},
        {{2025, 3, 7, 14, 5, 9, 123}, LogLevel::Debug, "vellumine_lib::listener", "debug", nullptr},
        {{2025, 3, 7, 14, 5, 9, 123}, LogLevel::Trace, "vellumine_lib::listener", "trace", nullptr},
    };
    for (const auto &testCase : cases) {
        TempFolder folder;
        ManualClock clock{testCase.time};
        Streams streams;
        Logger logger({folder.path, clock.clock(), streams.out, streams.err});
        std::vector<LogRecord> received;
        logger.addSink([&](const LogRecord &record) { received.push_back(record); });

        logger.write(testCase.level, testCase.target, testCase.message);

        // For a dropped level the expected text is empty, so the stream and the file must both
        // have received nothing.
        const std::string expected = testCase.line ? testCase.line : "";
        EXPECT_EQ(contentsOf(streams.out), expected) << testCase.target << " " << testCase.message;
        EXPECT_EQ(readFile(folder.path / "logs.log"), expected);
        if (testCase.line) {
            ASSERT_EQ(received.size(), 1u);
            EXPECT_EQ(received[0].level, testCase.level);
            EXPECT_EQ(received[0].target, testCase.target);
            EXPECT_EQ(received[0].message, testCase.message);
            // The record's line has no line feed; the stream and the file get one added.
            EXPECT_EQ(received[0].line + "\n", expected);
        } else {
            EXPECT_TRUE(received.empty());
        }
        // Dropping a record is not an error, so nothing may be reported for it either.
        EXPECT_EQ(contentsOf(streams.err), "");
    }
}

TEST(Logger, AFailingTargetIsReportedAndTheOthersStillGetTheLine)
{
    TempFolder folder;
    ManualClock clock;
    Streams streams;
    std::filesystem::create_directories(folder.path / "logs.log"); // the file target cannot open
    Logger logger({folder.path, clock.clock(), streams.out, streams.err});
    int delivered = 0;
    // The throwing sink is added first, so the count in the second one shows that delivery goes on
    // after a failure.
    logger.addSink([](const LogRecord &) { throw std::runtime_error("window gone"); });
    logger.addSink([&](const LogRecord &) { ++delivered; });

    logger.write(LogLevel::Info, "vellumine_lib::listener", "first");
    const std::string line = "2025-03-07 14:05:09.123 [INFO vellumine_lib::listener] first\n";
    EXPECT_EQ(contentsOf(streams.out), line);
    EXPECT_EQ(delivered, 1);
    // Two failures are expected here, from the sink and from the file. At the end, find and rfind
    // give different positions only if the line occurs at least twice; if it were missing, both
    // would give npos and the check would fail.
    const std::string report = contentsOf(streams.err);
    EXPECT_NE(report.find("window gone"), std::string::npos) << report;
    EXPECT_NE(report.find("log file"), std::string::npos) << report;
    // Both reports carry the line that failed.
    EXPECT_NE(report.find(line), report.rfind(line)) << report;

    // The next line opens the file again.
    std::filesystem::remove(folder.path / "logs.log");
    // With the folder out of the way the write succeeds. The file then holds only the second line,
    // so the one that failed is not written again later.
    logger.write(LogLevel::Info, "vellumine_lib::listener", "second");
    EXPECT_EQ(readFile(folder.path / "logs.log"), "2025-03-07 14:05:09.123 [INFO vellumine_lib::listener] second\n");
}

TEST(Logger, LinesFromManyThreadsNeverInterleave)
{
    TempFolder folder;
    ManualClock clock;
    Logger logger({folder.path, clock.clock(), nullptr, nullptr});
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&logger, t] {
            // Each thread repeats one letter of its own, from a for thread 0 to h for thread 7, so
            // text from two threads in one line can be told apart.
            const std::string message(200, char('a' + t));
            for (int i = 0; i < kLines; ++i)
                logger.write(LogLevel::Info, "vellumine_lib::test", message);
        });
    for (auto &thread : threads)
        thread.join();

    std::istringstream lines(readFile(folder.path / "logs.log"));
    // The group takes one letter and \1{199} demands the same one 199 times more, 200 in all, so a
    // mixed or cut line does not match.
    const std::regex whole(R"(2025-03-07 14:05:09\.123 \[INFO vellumine_lib::test\] ([a-h])\1{199})");
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 80);
    // 8 * 500 = 4000 lines are expected, which also catches lines that were lost whole.
    EXPECT_EQ(count, kThreads * kLines);
}

TEST(Logger, HostLogReachesTheInstalledLogger)
{
    TempFolder folder;
    ManualClock clock;
    {
        // The inner block ends the logger's life before the checks that need it gone.
        Logger logger({folder.path, clock.clock(), nullptr, nullptr});
        logger.install();
        // A sink that logs again must not lock up the logger.
        logger.addSink([](const LogRecord &record) {
            // The condition stops the sink from answering its own record, which would otherwise
            // make it log without end.
            if (record.message == "from a feature")
                vellumine::host::logError("vellumine_lib::test", "from a sink");
        });
        ::testing::internal::CaptureStderr();
        vellumine::host::logInfo("vellumine_lib::commands::regedit", "from a feature");
        vellumine::host::logDebug("vellumine_lib::commands::regedit", "not shown");
        // The nested record turns up on standard error, and the file check below shows that it did
        // not reach the log file.
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("from a sink"), std::string::npos);
    }
    EXPECT_EQ(readFile(folder.path / "logs.log"),
              "2025-03-07 14:05:09.123 [INFO vellumine_lib::commands::regedit] from a feature\n");

    // Once the logger is gone, records go to standard error.
    ::testing::internal::CaptureStderr();
    // Without a logger the record is printed with no time in front, only level, target and
    // message.
    vellumine::host::logWarn("vellumine_lib::test", "after");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[WARN vellumine_lib::test] after\n");
}
