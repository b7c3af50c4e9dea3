#include "host/log_recorder.h"
#include "listener/change_journal.h"
#include "listener/unstored_journal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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
    // What a start finds once the journal has written what it was handed: EXPECTED, unless it
    // never comes to that.
    std::vector<json> settled(const std::vector<json> &expected)
    {
        for (int tries = 0; tries < 10000; ++tries) {
            std::vector<json> found = readAll().changes;
            if (found == expected)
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
        EXPECT_EQ(log.messages(), std::vector<std::string>{"剪贴板变化过大，不为下次启动保留: 2091 bytes"});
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
        EXPECT_EQ(log.messages().back(), "未存储的剪贴板变化过多，不再为下次启动保留最早的: 165 bytes");
    }
}

TEST_F(JournalFolder, JournalsOfEarlierRunsAreTakenOverAndGoOnlyOnceTheNewOneHoldsTheirChanges)
{
    // A journal of an older version, one of a run killed while it took an older one over, and one
    // of a run that ended.
    lay(folder / listener::kUnstoredJournalName, json::array({text("older version", 1)}).dump());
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
    // A run killed now: its journal holds theirs first, then its own.
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{1, 2, 3, 5}));
    journal.forget(2);
    journal.close();
    ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{1, 3, 5}));
}

TEST_F(JournalFolder, AJournalThatCannotBeUsedIsSetAsideAndNeverReadAgain)
{
    const struct {
        const char *name;
        const char *file;
        std::string bytes;
        std::size_t read;
    } cases[] = {
        {"an older version's, cut short", listener::kUnstoredJournalName, "[{\"type\":\"text\",\"content\":\"a\"},{\"ty", 0},
        {"an older version's, no array", listener::kUnstoredJournalName, "{\"type\":\"text\"}", 0},
        {"entries that are no changes are skipped", listener::kUnstoredJournalName,
         "[1,{\"content\":\"x\"},{\"type\":\"text\",\"content\":\"kept\"}]", 1},
        {"lines that are no journal lines are skipped", "unstored_clipboard_changes.1.jsonl",
         "garbage\n{\"id\":20001,\"change\":{\"content\":\"x\"}}\n{\"id\":20002,\"change\":{\"type\":\"text\",\"content\":\"kept\"}}\n", 1},
    };
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        const std::filesystem::path file = folder / c.file;
        lay(file, c.bytes);
        const listener::KeptChanges kept = readAll();
        EXPECT_EQ(kept.changes.size(), c.read) << c.name;
        if (c.read == 0) {
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
            EXPECT_TRUE(std::filesystem::exists(file.string() + ".unreadable")) << c.name;
            EXPECT_EQ(log.messages().size(), 1u) << c.name;
            EXPECT_TRUE(kept.files.empty()) << c.name;
        }
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + ".unreadable");
    }
}

TEST_F(JournalFolder, AtMostTheNewestOfWhatWasKeptAreRead)
{
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "{\"id\":" + std::to_string(20001 + i) + ",\"change\":" + text("copy", i).dump() + "}\n";
    lay(numbered(1), lines);
    const auto kept = listener::readUnstoredJournals(listener::findUnstoredJournals(folder).files, 25);
    EXPECT_EQ(timesOf(kept.changes).front(), 5);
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
        EXPECT_EQ(log.messages(), std::vector<std::string>{"未存储的剪贴板变化过多，不再为下次启动保留最早的 2 条"});
        // The ids are those the delivery gives them: the newest taken over is still change 4.
        journal.forget(4);
        journal.close();
        ASSERT_TRUE(journal.finish(std::chrono::seconds(30)));
    }
    EXPECT_EQ(timesOf(readAll().changes), (std::vector<std::int64_t>{3, 5}));
}
