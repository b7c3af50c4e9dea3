#include "host/log_recorder.h"
#include "listener/unstored_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace vellumine;
using nlohmann::json;

namespace {

struct JournalFolder : ::testing::Test {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("unstored_journal_" + std::to_string(::getpid()));
    std::filesystem::path file = folder / listener::kUnstoredJournalName;
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void lay(const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }
};

} // namespace

TEST_F(JournalFolder, WhatIsWrittenIsReadBackInOrder)
{
    const std::vector<json> changes = {
        {{"content", "first \xF0\x9F\x98\x80 text"}, {"copy_time", 1}, {"type", "text"}},
        {{"copy_time", 2}, {"file_path", "[\"/a\",\"/b\"]"}, {"type", "file"}},
        {{"content", std::string(3 << 20, 'x')}, {"copy_time", 3}, {"type", "text"}},
    };
    listener::writeUnstoredJournal(file, changes);
    EXPECT_EQ(listener::readUnstoredJournal(file), changes);
    // Nothing left to keep: the journal goes.
    listener::writeUnstoredJournal(file, {});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(listener::readUnstoredJournal(file).empty());
}

TEST_F(JournalFolder, AJournalThatCannotBeUsedIsSetAsideAndNeverReadAgain)
{
    const struct {
        const char *name;
        std::string bytes;
        std::size_t read;
    } cases[] = {
        {"cut short", "[{\"type\":\"text\",\"content\":\"a\"},{\"ty", 0},
        {"no array", "{\"type\":\"text\"}", 0},
        {"entries that are no changes are skipped", "[1,{\"content\":\"x\"},{\"type\":\"text\",\"content\":\"kept\"}]", 1},
    };
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Error, "vellumine_lib::listener");
        lay(c.bytes);
        EXPECT_EQ(listener::readUnstoredJournal(file).size(), c.read) << c.name;
        if (c.read == 0) {
            EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
            EXPECT_TRUE(std::filesystem::exists(file.string() + ".unreadable")) << c.name;
            EXPECT_EQ(log.messages().size(), 1u) << c.name;
        }
        std::filesystem::remove(file);
        std::filesystem::remove(file.string() + ".unreadable");
    }
}
