/*
 * Checks when a log writer moves its live logs.log to a dated name, how many dated files it keeps,
 * and how it recovers when the live file cannot be opened or vanishes. Each test uses a temporary
 * folder and a hand-set clock, so dated names are known beforehand. It calls start() and, where
 * lines matter, write(), then judges by the names and contents on disk. Both calls return a value
 * that tests false on success.
 */
#include "lib/logging/rotating_log_file.h"

#include "lib/logging/log_test_support.h"

#include <gtest/gtest.h>

using vellumine::lib::logging::RotatingLogFile;
using namespace vellumine::lib::logging::testing;

namespace {

constexpr std::size_t kLimit = RotatingLogFile::kMaxFileSize;
// The name a rotation gives at the time a ManualClock starts with; only the thirty-file test moves
// the clock.
const char *const kDatedName = "logs_2025-03-07_14-05-09.log";

// The length counts the newline: lineOf(20) is 19 fill characters and '\n'. It must be at least 1,
// as 0 would wrap around in length - 1.
std::string lineOf(std::size_t length, char fill = 'x') { return std::string(length - 1, fill) + '\n'; }

} // namespace

TEST(RotatingLogFile, RotatesOnlyWhenTheLineWouldPassTheLimit)
{
    struct Case {
        const char *name;
        std::size_t liveSize;
        std::size_t lineLength;
        bool rotates;
    };
    // The limit is 1,024,000 bytes: 1,023,990 + 20 = 1,024,010 passes it and rotates, while
    // 1,023,980 + 20 lands on it exactly and stays. An empty live file is not rotated however long
    // the line, as that would only yield an empty dated file; a single byte in it changes that.
    const Case cases[] = {
        {"line passes the limit", 1'023'990, 20, true},
        {"line ends exactly at the limit", 1'023'980, 20, false},
        {"line longer than the limit into an empty file", 0, 2'000'000, false},
        {"line longer than the limit after one byte", 1, 2'000'000, true},
    };
    for (const auto &testCase : cases) {
        TempFolder folder;
        ManualClock clock;
        const std::string before(testCase.liveSize, 'o');
        writeFile(folder.path / "logs.log", before);
        RotatingLogFile file(folder.path, clock.clock());
        ASSERT_FALSE(file.start()) << testCase.name;

        const std::string line = lineOf(testCase.lineLength);
        ASSERT_FALSE(file.write(line)) << testCase.name;
        if (testCase.rotates) {
            EXPECT_EQ(readFile(folder.path / kDatedName), before) << testCase.name;
            EXPECT_EQ(readFile(folder.path / "logs.log"), line) << testCase.name;
        } else {
            EXPECT_EQ(fileNames(folder.path), std::set<std::string>{"logs.log"}) << testCase.name;
            EXPECT_EQ(readFile(folder.path / "logs.log"), before + line) << testCase.name;
        }
    }
}

// A line past the limit is written whole, not split or cut. It leaves the live file over the
// limit, so even the five bytes of "next\n" rotate it.
TEST(RotatingLogFile, AnOversizedLineIsFollowedByARotation)
{
    TempFolder folder;
    ManualClock clock;
    RotatingLogFile file(folder.path / "logs", clock.clock()); // the folder is created
    ASSERT_FALSE(file.start());
    const std::string big = lineOf(2'000'000);
    ASSERT_FALSE(file.write(big));
    ASSERT_FALSE(file.write("next\n"));
    EXPECT_EQ(readFile(folder.path / "logs" / kDatedName), big);
    EXPECT_EQ(readFile(folder.path / "logs/logs.log"), "next\n");
}

TEST(RotatingLogFile, StartRotatesALiveFileThatIsAlreadyFull)
{
    // start() rotates at exactly the limit, though write() may fill a file up to it: a full file
    // has no room for another line anyway.
    for (const std::size_t size : {kLimit - 1, kLimit}) {
        TempFolder folder;
        ManualClock clock;
        writeFile(folder.path / "logs.log", std::string(size, 'o'));
        RotatingLogFile file(folder.path, clock.clock());
        ASSERT_FALSE(file.start());
        if (size == kLimit) {
            EXPECT_EQ(std::filesystem::file_size(folder.path / kDatedName), kLimit);
            EXPECT_EQ(std::filesystem::file_size(folder.path / "logs.log"), 0u);
        } else {
            EXPECT_EQ(fileNames(folder.path), std::set<std::string>{"logs.log"});
        }
    }
}

TEST(RotatingLogFile, KeepsThirtyDatedFilesAndNeverTouchesOthers)
{
    TempFolder folder;
    ManualClock clock;
    // 30 dated files: "logs_.log" sorts first, "logs_old.log" last; the rest is kept anyway.
    std::set<std::string> dated{"logs_.log", "logs_old.log"};
    for (int day = 1; day <= 28; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "logs_2025-02-%02d_10-00-00.log", day);
        dated.insert(name);
    }
    // Each misses the dated form: no logs_ at the start, or no .log at the end.
    const std::set<std::string> untouched{"logs.txt", "other.log", "logs_2025-01-01_00-00-00.log.bak", "logsX.log"};
    for (const auto &name : dated)
        writeFile(folder.path / name, name);
    for (const auto &name : untouched)
        writeFile(folder.path / name, name);
    writeFile(folder.path / "logs.log", std::string(kLimit, 'o'));

    RotatingLogFile file(folder.path, clock.clock());
    ASSERT_FALSE(file.start()); // rotates the full live file

    // The rotation makes 31 dated files, so the first by name goes and 30 remain, beside logs.log
    // and the four others.
    auto expected = dated;
    expected.erase("logs_.log");
    expected.insert(kDatedName);
    expected.insert("logs.log");
    expected.insert(untouched.begin(), untouched.end());
    EXPECT_EQ(fileNames(folder.path), expected);

    // The next rotation drops the oldest real date.
    ASSERT_FALSE(file.write(lineOf(kLimit)));
    // The line above fills the new live file to exactly the limit, so the next write rotates. A
    // second later it gets a name of its own; in the same second the earlier dated file would be
    // set aside as .bak instead.
    clock.now.second = 10;
    ASSERT_FALSE(file.write("a\n"));
    expected.erase("logs_2025-02-01_10-00-00.log");
    expected.insert("logs_2025-03-07_14-05-10.log");
    EXPECT_EQ(fileNames(folder.path), expected);
}

TEST(RotatingLogFile, StartTrimsTheDatedFilesToThirty)
{
    TempFolder folder;
    ManualClock clock;
    // Days 32 and 33 are no real dates but count as dated files all the same: of 33, the first
    // three by name go.
    for (int day = 1; day <= 33; ++day) {
        char name[64];
        std::snprintf(name, sizeof name, "logs_2025-01-%02d_00-00-00.log", day);
        writeFile(folder.path / name, "old\n");
    }
    RotatingLogFile file(folder.path, clock.clock());
    ASSERT_FALSE(file.start());
    const auto names = fileNames(folder.path);
    EXPECT_EQ(names.size(), 31u); // 30 dated files and logs.log
    for (const char *gone : {"logs_2025-01-01_00-00-00.log", "logs_2025-01-02_00-00-00.log", "logs_2025-01-03_00-00-00.log"})
        EXPECT_EQ(names.count(gone), 0u) << gone;
    EXPECT_EQ(names.count("logs_2025-01-04_00-00-00.log"), 1u);
}

TEST(RotatingLogFile, SecondRotationInTheSameSecondSetsTheFirstAside)
{
    TempFolder folder;
    ManualClock clock;
    RotatingLogFile file(folder.path, clock.clock());
    ASSERT_FALSE(file.start());
    const std::string first = lineOf(kLimit, 'a');
    const std::string second = lineOf(kLimit, 'b');
    ASSERT_FALSE(file.write(first));
    ASSERT_FALSE(file.write(second)); // rotation 1: first -> dated
    ASSERT_FALSE(file.write("c\n"));  // rotation 2, same second: first -> .bak, second -> dated

    EXPECT_EQ(readFile(folder.path / (std::string(kDatedName) + ".bak")), first);
    EXPECT_EQ(readFile(folder.path / kDatedName), second);
    EXPECT_EQ(readFile(folder.path / "logs.log"), "c\n");
}

TEST(RotatingLogFile, AFailedOpenFailsThatLineAndTheNextLineTriesAgain)
{
    TempFolder folder;
    ManualClock clock;
    std::filesystem::create_directories(folder.path / "logs.log"); // cannot be opened as a file
    RotatingLogFile file(folder.path, clock.clock());
    EXPECT_TRUE(file.start());
    // The line is dropped, not held back for a later write: the file ends up with "kept\n" alone.
    EXPECT_TRUE(file.write("lost\n"));

    std::filesystem::remove(folder.path / "logs.log");
    EXPECT_FALSE(file.write("kept\n"));
    EXPECT_EQ(readFile(folder.path / "logs.log"), "kept\n");
}

TEST(RotatingLogFile, ALiveFileRemovedOrReplacedMeanwhileGivesWayToANewOne)
{
    struct Case {
        const char *name;
        void (*change)(const std::filesystem::path &folder);
        const char *expected;
    };
    const Case cases[] = {
        {"the file was deleted", [](const std::filesystem::path &folder) { std::filesystem::remove(folder / "logs.log"); }, "after\n"},
        {"the folder was deleted", [](const std::filesystem::path &folder) { std::filesystem::remove_all(folder); }, "after\n"},
        {"another file took its name",
         [](const std::filesystem::path &folder) {
             // The removal comes first so that the new file is a different one, not the old one
             // with other content.
             std::filesystem::remove(folder / "logs.log");
             writeFile(folder / "logs.log", "other\n");
         },
         "other\nafter\n"},
    };
    for (const auto &testCase : cases) {
        TempFolder root;
        ManualClock clock;
        const auto folder = root.path / "logs";
        RotatingLogFile file(folder, clock.clock());
        ASSERT_FALSE(file.start()) << testCase.name;
        ASSERT_FALSE(file.write("before\n")) << testCase.name;
        testCase.change(folder);
        // write() has to cope with the change by itself, as start() is not called again.
        // "before\n" went with the old file, and a file found under the name is appended to, not
        // emptied.
        ASSERT_FALSE(file.write("after\n")) << testCase.name;
        EXPECT_EQ(readFile(folder / "logs.log"), testCase.expected) << testCase.name;
    }
}
