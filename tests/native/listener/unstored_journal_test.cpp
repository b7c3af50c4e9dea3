#include "host/log_recorder.h"
#include "host/services/child_run.h"
#include "host/services/syscall_filter.h"
#include "listener/change_journal.h"
#include "listener/unstored_journal.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vellumine;
using nlohmann::json;

namespace {

struct JournalFolder : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("unstored_journal_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path numbered(std::uint64_t number) { return listener::journalPath(folder, number); }
    void lay(const std::filesystem::path &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::string bytesOf(const std::filesystem::path &file)
    {
        std::ostringstream bytes;
        bytes << std::ifstream(file, std::ios::binary).rdbuf();
        return bytes.str();
    }
    // What a start finds in the folder.
    listener::KeptChanges readAll() { return listener::readUnstoredJournals(listener::findUnstoredJournals(folder).files); }
    // No journal of the folder is being written anew.
    bool noRewrite()
    {
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            if (entry.path().extension() == ".rewrite")
                return false;
        return true;
    }
    // What a start finds once the journal has written what it was handed: EXPECTED, unless it
    // never comes to that.
    std::vector<json> settled(const std::vector<json> &expected)
    {
        for (int tries = 0; tries < 10000; ++tries) {
            std::vector<json> found = readAll().changes;
            if (found == expected && noRewrite())
                return found;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return readAll().changes;
    }
};

json text(const std::string &content, std::int64_t time)
{
    return {{"content", content}, {"copy_time", time}, {"type", "text"}};
}

// A payload as the delivery hands it to the journal.
std::shared_ptr<const json> shared(json payload)
{
    return std::make_shared<const json>(std::move(payload));
}

// The line that keeps CHANGE under ID, and the one that lets it go.
std::size_t lineLength(std::uint64_t id, const json &change)
{
    return ("{\"id\":" + std::to_string(id) + ",\"change\":").size() + listener::journalText(change).size() + 2;
}
std::size_t storedLength(std::uint64_t id)
{
    return ("{\"stored\":" + std::to_string(id) + "}\n").size();
}

std::vector<std::int64_t> timesOf(const std::vector<json> &changes)
{
    std::vector<std::int64_t> times;
    for (const json &change : changes)
        times.push_back(change["copy_time"]);
    return times;
}

} // namespace

TEST_F(JournalFolder, WhatIsKeptIsOnDiskAMomentAfterAndReadBackInOrderWithoutWhatWasStored)
{
    const std::vector<json> changes = {
        text("first \xF0\x9F\x98\x80 text", 1),
        {{"copy_time", 2}, {"file_path", "[\"/a\",\"/b\"]"}, {"type", "file"}},
        text(std::string(3 << 20, 'x'), 3),
        text(std::string(1000, '\x01'), 4),
    };
    listener::ChangeJournal journal(numbered(1));
    for (std::size_t i = 0; i < changes.size(); ++i)
        journal.keep(listener::kMaxKeptChanges + 1 + i, shared(changes[i]));
    journal.forget(listener::kMaxKeptChanges + 2);
    // Nothing closed: a run killed now leaves this.
    EXPECT_EQ(settled({changes[0], changes[2], changes[3]}), (std::vector<json>{changes[0], changes[2], changes[3]}));
    // Everything stored: the file holds nothing, and goes at the end.
    for (const std::uint64_t id : {1u, 3u, 4u})
        journal.forget(listener::kMaxKeptChanges + id);
    EXPECT_EQ(settled({}), std::vector<json>{});
    EXPECT_EQ(std::filesystem::file_size(numbered(1)), 0u);
    journal.close();
    ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(numbered(1)));
    // Closed: nothing more is taken.
    journal.keep(listener::kMaxKeptChanges + 5, shared(changes[0]));
    EXPECT_FALSE(journal.takeOver({{changes[0]}, {}, {}}));
    EXPECT_FALSE(std::filesystem::exists(numbered(1)));
}

TEST_F(JournalFolder, AJournalKeepsItsBoundsAndWhatItKeptIsReadWhole)
{
    // A file of at most 4 KiB, the changes kept in it at most 2 KiB, written anew from 1 KiB on.
    test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
    {
        listener::ChangeJournal journal(numbered(1), {4096, 2048, 1024});
        std::uint64_t id = listener::kMaxKeptChanges;
        std::vector<json> kept;
        for (int round = 0; round < 200; ++round) {
            // Control characters take six times their size as JSON: the bound is on what is written.
            const json change = text(std::string(std::size_t(round % 40), '\x02') + std::to_string(round), round);
            journal.keep(++id, shared(change));
            kept.push_back(change);
            // The page stores all but every tenth copy, and those only while few are kept.
            if (round % 10 != 0 || kept.size() > 3) {
                journal.forget(id);
                kept.pop_back();
            }
            ASSERT_EQ(settled(kept), kept) << round;
            ASSERT_LE(std::filesystem::file_size(numbered(1)), 4096u) << round;
        }
        journal.keep(++id, shared(text(std::string(2049, 'y'), 0)));
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
        EXPECT_EQ(log.messages(), std::vector<std::string>{"剪贴板变化过大，不为下次启动保留: type text, 2049 bytes"});
        EXPECT_EQ(readAll().changes, kept);
    }
    std::filesystem::remove(numbered(1));
    {
        // Kept past the bound, the oldest are no longer kept: the newest always are.
        listener::ChangeJournal journal(numbered(1), {4096, 400, 1024});
        const std::vector<json> changes = {text(std::string(100, 'a'), 1), text(std::string(100, 'b'), 2), text(std::string(100, 'c'), 3)};
        for (std::size_t i = 0; i < changes.size(); ++i)
            journal.keep(listener::kMaxKeptChanges + 1 + i, shared(changes[i]));
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
        EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{2, 3}));
        EXPECT_EQ(log.messages().back(), "未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 100 bytes");
    }
}

TEST_F(JournalFolder, JournalsOfEarlierRunsAreTakenOverAndGoOnlyOnceTheNewOneHoldsTheirChanges)
{
    // A journal of an older version, one of a run killed while it took an older one over, and one
    // of a run that ended.
    lay(folder / listener::kUnstoredJournalName, json::array({text("older version", 1)}).dump());
    // What a write of it killed left beside it.
    const std::filesystem::path leftover =
        folder / ("." + std::string(listener::kUnstoredJournalName) + ".vellumine-" + std::to_string(test::endedProcessId()) + "-aB3dE6");
    lay(leftover, "[{\"type\":\"te");
    lay(numbered(3), "{\"id\":1,\"change\":" + text("only half taken over", 9).dump() + "}\n" + "{\"id\":20001,\"change\":" +
                         text("run 3", 2).dump() + "}\n");
    lay(numbered(4), "{\"id\":20001,\"change\":" + text("run 4", 3).dump() + "}\n{\"id\":20002,\"change\":" + text("stored", 4).dump() +
                         "}\n{\"stored\":20002}\n{\"id\":20003,\"change\":{\"type\":\"text\",\"content\":\"cut sh");
    const auto found = listener::findUnstoredJournals(folder);
    EXPECT_EQ(found.nextNumber, 5u);
    listener::KeptChanges kept = listener::readUnstoredJournals(found.files);
    EXPECT_EQ(timesOf(kept.changes), (std::vector<std::int64_t>{1, 2, 3}));

    listener::ChangeJournal journal(numbered(found.nextNumber));
    journal.keep(listener::kMaxKeptChanges + 1, shared(text("read while they were read", 5)));
    ASSERT_TRUE(journal.takeOver(kept));
    for (const auto &file : found.files)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    EXPECT_FALSE(std::filesystem::exists(leftover));
    // A run killed now: its journal holds theirs first, then its own.
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{1, 2, 3, 5}));
    journal.forget(2);
    journal.close();
    ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{1, 3, 5}));
}

TEST_F(JournalFolder, WhatCannotBeReadIsSetAsideWholeUnderANameOfItsOwnAndLoggedNeverRemoved)
{
    const std::string numbered1 = "unstored_clipboard_changes.1.jsonl";
    const std::string known = "{\"id\":20002,\"change\":{\"type\":\"text\",\"content\":\"kept\"}}\n";
    const struct {
        const char *name;
        std::string file;
        std::string bytes; // empty: a named pipe
        std::size_t read;
        std::size_t skipped;
        std::string why; // when it is set aside unread
        bool earlierAside = false;
    } cases[] = {
        {"an older version's, cut short", listener::kUnstoredJournalName, "[{\"type\":\"text\",\"content\":\"a\"},{\"ty", 0, 0,
         "not a JSON array"},
        {"an older version's, no array", listener::kUnstoredJournalName, "{\"type\":\"text\"}", 0, 0, "not a JSON array"},
        {"an older version's, with entries that are no changes", listener::kUnstoredJournalName,
         "[1,{\"content\":\"x\"},{\"type\":\"text\",\"content\":\"kept\"}]", 1, 2, ""},
        {"of a form this version does not know", numbered1,
         "{\"v\":2,\"entry\":{\"type\":\"text\",\"content\":\"a\"}}\n{\"v\":2,\"entry\":{\"type\":\"text\",\"content\":\"b\"}}\n", 0, 2,
         ""},
        {"with lines that are not JSON, and a last one cut short", numbered1,
         "garbage\n\n{\"id\":20001,\"change\":{\"content\":\"x\"}}\n" + known + "{\"id\":20003,\"cha", 1, 3, ""},
        {"beside one set aside before", numbered1, "garbage\n" + known, 1, 1, "", true},
        // Only a line the writer began and never ended is taken for one cut short by a kill.
        {"binary, without a line's end", numbered1, std::string("\x89PNG\x1a\x00\x00\x00\x0dIHDR\x00\xff", 16), 0, 1, ""},
        {"lines, then bytes no line of the journal starts with", numbered1, known + "{\"v\":2,\"entry\":{", 1, 1, ""},
        {"a named pipe", numbered1, "", 0, 0, "not a regular file"},
    };
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        const std::filesystem::path file = folder / c.file;
        if (c.bytes.empty())
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << c.name;
        else
            lay(file, c.bytes);
        const std::filesystem::path earlier = file.string() + ".unreadable";
        if (c.earlierAside)
            lay(earlier, "set aside before");
        const listener::KeptChanges kept = readAll();
        EXPECT_EQ(kept.changes.size(), c.read) << c.name;
        // What could be read is taken over, and only then is the file let go of.
        listener::ChangeJournal journal(numbered(9));
        ASSERT_TRUE(journal.takeOver(kept)) << c.name;
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30))) << c.name;
        EXPECT_EQ(readAll().changes.size(), c.read) << c.name;

        const std::filesystem::path aside = file.string() + (c.earlierAside ? ".unreadable-2" : ".unreadable");
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file))) << c.name;
        if (c.bytes.empty())
            EXPECT_TRUE(std::filesystem::is_fifo(aside)) << c.name;
        else
            EXPECT_EQ(bytesOf(aside), c.bytes) << c.name;
        if (c.earlierAside)
            EXPECT_EQ(bytesOf(earlier), "set aside before") << c.name;
        const std::string told = c.skipped > 0 ? "未存储剪贴板记录文件中有 " + std::to_string(c.skipped) + " 行无法读取，已跳过；文件已移至 " + aside.string()
                                               : "未存储剪贴板记录文件无法读取，已移至 " + aside.string() + ": " + c.why;
        EXPECT_EQ(log.messages(), std::vector<std::string>{told}) << c.name;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
    }
}

TEST_F(JournalFolder, AtMostTheNewestOfWhatWasKeptAreRead)
{
    std::string lines;
    for (int i = 0; i < 26; ++i)
        lines += "{\"id\":" + std::to_string(20001 + i) + ",\"change\":" + text("copy", i).dump() + "}\n";
    lay(numbered(1), lines);
    const auto kept = listener::readUnstoredJournals(listener::findUnstoredJournals(folder).files, 25);
    EXPECT_EQ(timesOf(kept.changes).front(), 1);
    EXPECT_EQ(kept.changes.size(), 25u);
}

TEST_F(JournalFolder, EarlierRunsKeptPastTheBoundAreTakenOverNewestFirstAndGoOnce)
{
    // Two runs that each kept two changes, which with what this run kept already pass its bound of
    // 600 bytes: the oldest taken over go, and the earlier journals still go, so the next start
    // finds none of theirs twice.
    test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
    for (int run = 1; run <= 2; ++run)
        lay(numbered(run), "{\"id\":20001,\"change\":" + text(std::string(100, 'a'), 2 * run - 1).dump() + "}\n" +
                               "{\"id\":20002,\"change\":" + text(std::string(100, 'b'), 2 * run).dump() + "}\n");
    const auto found = listener::findUnstoredJournals(folder);
    listener::KeptChanges kept = listener::readUnstoredJournals(found.files);
    ASSERT_EQ(timesOf(kept.changes), (std::vector<std::int64_t>{1, 2, 3, 4}));
    {
        listener::ChangeJournal journal(numbered(found.nextNumber), {4096, 600, 1024});
        journal.keep(listener::kMaxKeptChanges + 1, shared(text(std::string(100, 'c'), 5)));
        ASSERT_TRUE(journal.takeOver(kept));
        for (const auto &file : found.files)
            EXPECT_FALSE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(log.messages(), std::vector<std::string>(2, "未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 100 bytes"));
        // The ids are those the delivery gives them: the newest taken over is still change 4.
        journal.forget(4);
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    }
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{3, 5}));
}

TEST_F(JournalFolder, EachBoundOfTheJournalCostsOnlyTheChangesThatPassIt)
{
    // Five small changes, the last four of them stored, then a large one.
    constexpr std::uint64_t kFirst = listener::kMaxKeptChanges + 1;
    std::vector<json> changes;
    for (int i = 0; i < 5; ++i)
        changes.push_back(text("small " + std::to_string(i), i));
    changes.push_back(text(std::string(1000, 'l'), 5));
    std::size_t smallLines = 0;
    std::size_t beforeTheLarge = 0; // the file's size then
    for (std::uint64_t i = 0; i < 5; ++i) {
        smallLines += lineLength(kFirst + i, changes[i]);
        beforeTheLarge += lineLength(kFirst + i, changes[i]) + (i > 0 ? storedLength(kFirst + i) : 0);
    }
    const std::size_t large = lineLength(kFirst + 5, changes[5]);
    const std::size_t leftLines = lineLength(kFirst, changes[0]) + large;
    constexpr std::size_t kAny = std::size_t(1) << 20;
    const std::string tooLarge = "剪贴板变化过大，不为下次启动保留: type text, 1000 bytes";
    const struct {
        const char *name;
        listener::ChangeJournal::Bounds bounds;
        std::vector<int> forgotten;
        std::vector<std::int64_t> left;
        std::size_t fileSize;
        std::vector<std::string> log;
    } cases[] = {
        {"at the bound of what is kept", {kAny, smallLines + large, kAny}, {}, {0, 1, 2, 3, 4, 5}, smallLines + large, {}},
        {"one change one byte past the bound of what is kept", {kAny, large - 1, kAny}, {}, {0, 1, 2, 3, 4},
         smallLines, {tooLarge}},
        {"what is kept one byte past its bound", {kAny, smallLines + large - 1, kAny}, {}, {1, 2, 3, 4, 5},
         smallLines + storedLength(kFirst) + large,
         {"未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 7 bytes"}},
        {"the file one byte past its bound: written anew first", {beforeTheLarge + large - 1, kAny, kAny}, {1, 2, 3, 4}, {0, 5},
         leftLines, {}},
        {"the file at its bound", {beforeTheLarge + large, kAny, kAny}, {1, 2, 3, 4}, {0, 5}, beforeTheLarge + large, {}},
        {"mostly stored once past the size to write anew from", {kAny, kAny, beforeTheLarge}, {1, 2, 3, 4}, {0, 5}, leftLines, {}},
        {"mostly stored, short of that size", {kAny, kAny, beforeTheLarge + 1}, {1, 2, 3, 4}, {0, 5}, beforeTheLarge + large, {}},
    };
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        {
            listener::ChangeJournal journal(numbered(1), c.bounds);
            for (std::uint64_t i = 0; i < 5; ++i) {
                journal.keep(kFirst + i, shared(changes[i]));
                // Each stored once written, as a page storing it would.
                if (std::find(c.forgotten.begin(), c.forgotten.end(), int(i)) != c.forgotten.end()) {
                    ASSERT_TRUE(test_support::waitUntil([&] { return bytesOf(numbered(1)).find(changes[i].dump()) != std::string::npos; }));
                    journal.forget(kFirst + i);
                }
            }
            journal.keep(kFirst + 5, shared(changes[5]));
            // Killed now: once written, this is what the next start finds.
            std::vector<json> expected;
            for (const std::int64_t time : c.left)
                expected.push_back(changes[std::size_t(time)]);
            EXPECT_EQ(timesOf(settled(expected)), c.left) << c.name;
            EXPECT_EQ(std::filesystem::file_size(numbered(1)), c.fileSize) << c.name;
            EXPECT_FALSE(std::filesystem::exists(listener::journalRewritePath(numbered(1)))) << c.name;
            journal.close();
            ASSERT_TRUE(journal.finish(std::chrono::seconds(30))) << c.name;
        }
        EXPECT_EQ(log.messages(), c.log) << c.name;
        std::filesystem::remove(numbered(1));
    }
}

TEST_F(JournalFolder, OfTheChangesTakenOverOnePastTheBoundsCostsOnlyItself)
{
    const listener::KeptChanges earlier{{text("a", 0), text(std::string(1000, 'l'), 1), text("b", 2)}, {numbered(1)}, {}};
    const std::size_t line = ("{\"taken_over\":[\"" + numbered(1).filename().string() + "\"]}\n").size();
    {
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        listener::ChangeJournal journal(numbered(2), {1 << 20, lineLength(2, earlier.changes[1]) + line - 1, 1 << 20});
        ASSERT_TRUE(journal.takeOver(earlier));
        EXPECT_EQ(log.messages(), std::vector<std::string>{"剪贴板变化过大，不为下次启动保留: type text, 1000 bytes"});
        // The ids are those the delivery gives them.
        journal.forget(3);
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    }
    EXPECT_EQ(timesOf(readAll().changes), std::vector<std::int64_t>{0});
    std::filesystem::remove(numbered(2));

    // One more than a journal keeps: the oldest is not taken, and the others take the ids 1, 2, ...
    listener::KeptChanges many{{}, {numbered(1)}, {}};
    for (std::size_t i = 0; i <= listener::kMaxKeptChanges; ++i)
        many.changes.push_back(text("c", std::int64_t(i)));
    listener::ChangeJournal journal(numbered(2));
    ASSERT_TRUE(journal.takeOver(many));
    const std::string bytes = bytesOf(numbered(2));
    EXPECT_EQ(std::size_t(std::count(bytes.begin(), bytes.end(), '\n')), listener::kMaxKeptChanges + 1);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), "{\"id\":1,\"change\":" + listener::journalText(text("c", 1)) + "}\n");
    journal.forget(listener::kMaxKeptChanges);
    journal.close();
    ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    const auto kept = readAll().changes;
    ASSERT_EQ(kept.size(), listener::kMaxKeptChanges - 1);
    EXPECT_EQ(kept.front()["copy_time"], 1);
    EXPECT_EQ(kept.back()["copy_time"], std::int64_t(listener::kMaxKeptChanges) - 1);
}

TEST_F(JournalFolder, AJournalPastTheReadersBoundIsSetAsideUnread)
{
    test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
    lay(numbered(1), "");
    std::filesystem::resize_file(numbered(1), listener::kMaxJournalBytes + 1);
    EXPECT_TRUE(readAll().changes.empty());
    EXPECT_FALSE(std::filesystem::exists(numbered(1)));
    EXPECT_EQ(std::filesystem::file_size(numbered(1).string() + ".unreadable"), listener::kMaxJournalBytes + 1);
    EXPECT_EQ(log.messages().size(), 1u);
}

// The writer never writes a line longer than a quarter of the reader's bound: one that is, is
// none of its, and is not held whole to find that out.
TEST_F(JournalFolder, ALinePastTheLongestTheWriterWritesIsSkippedAndItsJournalSetAside)
{
    const std::string known = "{\"id\":20001,\"change\":" + text("kept", 1).dump() + "}\n";
    const std::string after = "{\"id\":20003,\"change\":" + text("after it", 3).dump() + "}\n";
    for (const bool ended : {true, false}) {
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        lay(numbered(1), known);
        std::filesystem::resize_file(numbered(1), known.size() + listener::kMaxJournalLineBytes + 1);
        if (ended)
            std::ofstream(numbered(1), std::ios::binary | std::ios::app) << "\n" << after;
        const std::uintmax_t size = std::filesystem::file_size(numbered(1));
        const listener::KeptChanges kept = readAll();
        EXPECT_EQ(kept.changes.size(), ended ? 2u : 1u);
        {
            listener::ChangeJournal journal(numbered(2));
            ASSERT_TRUE(journal.takeOver(kept));
            journal.close();
            ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
        }
        const std::filesystem::path aside = numbered(1).string() + ".unreadable";
        EXPECT_EQ(std::filesystem::file_size(aside), size) << ended;
        EXPECT_EQ(log.messages(), std::vector<std::string>{"未存储剪贴板记录文件中有 1 行无法读取，已跳过；文件已移至 " + aside.string()}) << ended;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
    }
}

// Killed at any step of writing the journal anew, a run leaves every change it kept in the journal
// or the new file beside it (the change that set it off from the moment its line is written), and
// the next start takes them over from both and lets both go.
TEST_F(JournalFolder, ARewriteKilledAtAnyStepLeavesEveryChangeInOneOfTheTwoFiles)
{
    // Six changes whose lines are of one length, and a journal that keeps two: each change from the
    // third on lets the oldest go, and the sixth would take the file past its bound.
    std::vector<json> changes;
    for (int i = 0; i < 6; ++i)
        changes.push_back(text("copy " + std::to_string(i), i));
    constexpr std::uint64_t kFirst = listener::kMaxKeptChanges + 1;
    const std::size_t line = lineLength(kFirst, changes[0]);
    const std::size_t stored = storedLength(kFirst);
    const listener::ChangeJournal::Bounds bounds{5 * line + 3 * stored, 2 * line, std::size_t(1) << 20};
    const struct {
        const char *name;
        std::initializer_list<long> killedAt;
        std::vector<std::int64_t> kept;
    } cases[] = {
        {"before the new file is made", {SYS_unlink, SYS_unlinkat}, {4}},
        {"before the change that set it off is written into it", {SYS_write}, {4}},
        {"before the changes kept are copied into it", {SYS_pread64}, {4, 5}},
        {"before it takes the journal's name", {SYS_rename, SYS_renameat, SYS_renameat2}, {4, 5}},
        {"once it has the journal's name", {SYS_close}, {4, 5}},
    };
    for (const auto &c : cases) {
        const auto run = test::runInChild([&] {
            // The writer thread starts with the journal, under the same filter; the log writes
            // nothing meanwhile.
            test::LogRecorder quiet(host::LogLevel::Error);
            test::killAtFirstCallOf(c.killedAt);
            listener::ChangeJournal journal(numbered(1), bounds);
            for (std::size_t i = 0; i < changes.size(); ++i)
                journal.keep(kFirst + i, shared(changes[i]));
            journal.close();
            return std::string(journal.finish(std::chrono::seconds(60)) ? "never written anew" : "still writing");
        });
        ASSERT_EQ(run.exitCode, -1) << c.name << ": " << run.output;
        const auto found = listener::findUnstoredJournals(folder);
        listener::KeptChanges kept = listener::readUnstoredJournals(found.files);
        EXPECT_EQ(timesOf(kept.changes), c.kept) << c.name;
        // The next start takes them over, and neither file is left.
        {
            listener::ChangeJournal journal(numbered(found.nextNumber));
            ASSERT_TRUE(journal.takeOver(kept)) << c.name;
            journal.close();
            ASSERT_TRUE(journal.finish(std::chrono::seconds(30))) << c.name;
        }
        EXPECT_FALSE(std::filesystem::exists(numbered(1))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(listener::journalRewritePath(numbered(1)))) << c.name;
        EXPECT_EQ(timesOf(readAll().changes), c.kept) << c.name;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
    }
}

// Links planted where the journal reads and writes its files: none is followed, and the user's
// file each leads to stays as it was, as does a copy planted beside it under the name the writer of
// whole files keeps one of a rewrite in place.
TEST_F(JournalFolder, NoLinkIsFollowedAndAUsersFileStaysAsItWas)
{
    const std::filesystem::path home = folder / "home";
    const std::filesystem::path data = folder / "data";
    const std::string journalLine = "{\"id\":20001,\"change\":" + text("kept", 1).dump() + "}\n";
    const struct {
        const char *name;
        std::string link;        // in the data folder, to the user's file
        std::string regular;     // a journal of the program's beside it, if any
        std::size_t read;
    } cases[] = {
        {"a journal", "unstored_clipboard_changes.1.jsonl", "", 0},
        {"an older version's journal", listener::kUnstoredJournalName, "", 0},
        {"a rewrite left beside a journal", "unstored_clipboard_changes.1.jsonl.rewrite", "unstored_clipboard_changes.1.jsonl", 1},
    };
    for (const auto &c : cases) {
        std::filesystem::create_directories(home);
        std::filesystem::create_directories(data);
        const std::string notes = "[{\"type\":\"text\",\"content\":\"the user's notes\"}]";
        lay(home / "notes.txt", notes);
        lay(home / ".notes.txt.vellumine-rewrite", "planted");
        std::filesystem::create_symlink(home / "notes.txt", data / c.link);
        if (!c.regular.empty())
            lay(data / c.regular, journalLine);
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        const auto found = listener::findUnstoredJournals(data);
        listener::KeptChanges kept = listener::readUnstoredJournals(found.files);
        EXPECT_EQ(kept.changes.size(), c.read) << c.name;
        {
            listener::ChangeJournal journal(listener::journalPath(data, found.nextNumber));
            ASSERT_TRUE(journal.takeOver(kept)) << c.name;
            journal.close();
            ASSERT_TRUE(journal.finish(std::chrono::seconds(30))) << c.name;
        }
        EXPECT_EQ(bytesOf(home / "notes.txt"), notes) << c.name;
        EXPECT_EQ(bytesOf(home / ".notes.txt.vellumine-rewrite"), "planted") << c.name;
        // The link is set aside as it stands, and said.
        EXPECT_TRUE(std::filesystem::is_symlink(data / (c.link + ".unreadable"))) << c.name;
        EXPECT_EQ(log.messages(),
                  std::vector<std::string>{"未存储剪贴板记录文件无法读取，已移至 " + (data / (c.link + ".unreadable")).string() +
                                           ": it is a link, not a regular file"})
            << c.name;
        std::filesystem::remove_all(home);
        std::filesystem::remove_all(data);
    }

    // Links planted at the names this run writes: its journal, and the file it writes it anew in.
    std::filesystem::create_directories(home);
    lay(home / "notes.txt", "the user's notes");
    std::filesystem::create_symlink(home / "notes.txt", numbered(1));
    {
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        listener::ChangeJournal journal(numbered(1));
        journal.keep(listener::kMaxKeptChanges + 1, shared(text("kept", 1)));
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_TRUE(log.messages()[0].starts_with("保留未存储的剪贴板变化失败: " + numbered(1).string())) << log.messages()[0];
    }
    EXPECT_EQ(bytesOf(home / "notes.txt"), "the user's notes");
    std::filesystem::remove(numbered(1));
    std::filesystem::create_symlink(home / "notes.txt", listener::journalRewritePath(numbered(2)));
    {
        // Mostly stored from its first kilobyte on: the change after the large one writes it anew.
        listener::ChangeJournal journal(numbered(2), {1 << 20, 1 << 20, 1024});
        journal.keep(listener::kMaxKeptChanges + 1, shared(text("kept", 1)));
        journal.keep(listener::kMaxKeptChanges + 2, shared(text(std::string(2000, 's'), 2)));
        ASSERT_TRUE(test_support::waitUntil([&] { return bytesOf(numbered(2)).find(std::string(2000, 's')) != std::string::npos; }));
        journal.forget(listener::kMaxKeptChanges + 2);
        journal.keep(listener::kMaxKeptChanges + 3, shared(text("next", 3)));
        ASSERT_TRUE(test_support::waitUntil([&] { return bytesOf(numbered(2)).starts_with("{\"id\":20003,"); }));
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    }
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{1, 3}));
    EXPECT_EQ(bytesOf(home / "notes.txt"), "the user's notes");
    EXPECT_LT(std::filesystem::file_size(numbered(2)), 1024u);
}

// A disk with room for a line but not for the file written anew: each copy is still kept, and the
// rewrite is tried again only once the file has grown as far again, not for every copy.
TEST_F(JournalFolder, ARewriteTheDiskHasNoRoomForIsNotTriedForEveryCopy)
{
    const auto run = test::runInChild([&] {
        // Lines are appended with writev; the new file is written with write, which finds no room.
        test::answerSyscalls({{SYS_write, SECCOMP_RET_ERRNO | ENOSPC}});
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        listener::ChangeJournal journal(numbered(1), {1 << 20, 1 << 20, 1024});
        std::uint64_t id = listener::kMaxKeptChanges;
        journal.keep(++id, shared(text("kept", 0)));
        // Mostly stored from here on: a change done with of 2,000 bytes, then ten small copies.
        const auto storedLarge = [&] {
            const std::uint64_t before = journal.bytesWritten();
            journal.keep(++id, shared(text(std::string(2000, 's'), 0)));
            // Written (the small copies before it are far less), before it is stored.
            if (!test_support::waitUntil([&] { return journal.bytesWritten() > before + 2000; }))
                ::_exit(100);
            journal.forget(id);
        };
        storedLarge();
        for (int copy = 1; copy <= 10; ++copy)
            journal.keep(++id, shared(text("copy", copy)));
        storedLarge();
        journal.keep(++id, shared(text("copy", 11)));
        journal.close();
        journal.finish(std::chrono::seconds(60));
        // The answer's pipe is written with write too: the count of errors told is the exit status.
        ::_exit(int(log.messages().size()));
        return std::string();
    });
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(JournalFolder, AJournalWhoseReadFailsIsSetAsideNotRemoved)
{
    const std::string lines = "{\"id\":20001,\"change\":" + text("kept", 1).dump() + "}\n";
    lay(numbered(1), lines);
    const auto run = test::runInChild([&] {
        test::answerSyscalls({{SYS_pread64, SECCOMP_RET_ERRNO | EIO}});
        test::LogRecorder quiet(host::LogLevel::Error);
        listener::KeptChanges kept = readAll();
        listener::ChangeJournal journal(numbered(2));
        journal.takeOver(kept);
        return std::to_string(kept.files.size()) + " " + quiet.messages().at(0);
    });
    EXPECT_EQ(run.output, "0 未存储剪贴板记录文件无法读取，已移至 " + numbered(1).string() + ".unreadable: Input/output error");
    EXPECT_EQ(bytesOf(numbered(1).string() + ".unreadable"), lines);
}

namespace {

// Keeps the warnings; with HOLD, holds the thread that tells a failed write until released, as a
// hung disk holds a writer at its write.
class HoldingLog : public host::LogBackend {
public:
    explicit HoldingLog(bool hold) : hold_(hold) { host::installLogBackend(this); }
    ~HoldingLog() override
    {
        release();
        host::uninstallLogBackend(this);
    }

    void write(host::LogLevel level, std::string_view, std::string_view message) override
    {
        std::unique_lock lock(mutex_);
        if (hold_ && message.starts_with("保留未存储的剪贴板变化失败")) {
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        } else if (level == host::LogLevel::Warn) {
            warnings_.emplace_back(message);
        }
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    void release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<std::string> warnings()
    {
        std::lock_guard lock(mutex_);
        return warnings_;
    }

private:
    const bool hold_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::vector<std::string> warnings_;
};

} // namespace

// What the journal was handed and never wrote is lost with the run: each copy is told once, by its
// type and size, whether the end gives up on a writer that a hung disk holds or the writes failed.
// One stored meanwhile is not.
TEST_F(JournalFolder, EachChangeHandedToTheJournalAndNeverWrittenIsToldOnceAtTheEnd)
{
    const struct {
        const char *name;
        bool held;
        std::vector<std::string> told;
    } cases[] = {
        {"the writer held at its first write: the end does not wait for it", true,
         {"程序退出，放弃尚未写入磁盘的剪贴板变化: type text, 1 bytes, being written",
          "程序退出，放弃尚未写入磁盘的剪贴板变化: type text, 3 bytes"}},
        {"every write failed", false,
         {"程序退出，未能为下次启动保留剪贴板变化: type text, 1 bytes", "程序退出，未能为下次启动保留剪贴板变化: type text, 3 bytes"}},
    };
    for (const auto &c : cases) {
        HoldingLog log(c.held);
        {
            // Its folder gone: no write succeeds.
            listener::ChangeJournal journal(listener::journalPath(folder / "gone", 1));
            journal.keep(1, shared(text("a", 1)));
            if (c.held)
                ASSERT_TRUE(log.waitUntilHeld()) << c.name;
            journal.keep(2, shared(text("bb", 2)));
            journal.keep(3, shared(text("ccc", 3)));
            journal.forget(2);
            journal.close();
            if (c.held) {
                EXPECT_FALSE(journal.finish(std::chrono::milliseconds(0))) << c.name;
                journal.logUnwrittenGivenUp();
                // Should the disk answer after all, nothing is told twice.
                log.release();
            }
            ASSERT_TRUE(journal.finish(std::chrono::seconds(30))) << c.name;
        }
        EXPECT_EQ(log.warnings(), c.told) << c.name;
    }
}
