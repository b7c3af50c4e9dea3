#include "host/log_recorder.h"
#include "listener/change_delivery.h"
#include "listener/change_journal.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace vellumine;
using nlohmann::json;

namespace {

// What the windows were sent, in order.
struct SentChanges {
    std::mutex mutex;
    std::vector<json> sent;
    listener::ChangeDelivery::Send send = [this](json payload) {
        std::lock_guard lock(mutex);
        sent.push_back(std::move(payload));
    };
    std::vector<int> numbers()
    {
        std::lock_guard lock(mutex);
        std::vector<int> found;
        for (const json &payload : sent)
            found.push_back(payload["n"]);
        return found;
    }
};

json change(int n, std::size_t textBytes = 1)
{
    return {{"content", std::string(textBytes, 'x')}, {"n", n}, {"type", "text"}};
}

// FROM, FROM + 1, ... up to TO, less one.
std::vector<int> between(int from, int to)
{
    std::vector<int> numbers;
    for (int i = from; i < to; ++i)
        numbers.push_back(i);
    return numbers;
}

std::vector<int> upTo(int count)
{
    return between(0, count);
}

} // namespace

TEST(ChangeDelivery, ChangesReadBeforeTheListListensReachItInOrderOnceItDoes)
{
    listener::ChangeDelivery delivery;
    SentChanges windows;
    for (int n = 0; n < 3; ++n)
        delivery.deliver(change(n), windows.send);
    EXPECT_TRUE(windows.numbers().empty());
    EXPECT_EQ(delivery.open(windows.send), 3u);
    delivery.deliver(change(3), windows.send);
    EXPECT_EQ(windows.numbers(), upTo(4));
    // A page that starts listening again (reloaded) gets again only what it has not stored.
    for (const int n : {0, 2})
        delivery.stored(windows.sent[n]["change_id"].get<std::uint64_t>());
    EXPECT_EQ(delivery.open(windows.send), 2u);
    delivery.deliver(change(4), windows.send);
    EXPECT_EQ(windows.numbers(), (std::vector<int>{0, 1, 2, 3, 1, 3, 4}));
    // Those sent again may have been stored before the page reloaded: they say so.
    std::vector<bool> before;
    for (const json &payload : windows.sent)
        before.push_back(payload.value("delivered_before", false));
    EXPECT_EQ(before, (std::vector<bool>{false, false, false, false, true, true, false}));
}

TEST(ChangeDelivery, ChangesReadWhileTheListStartsListeningKeepTheirOrder)
{
    for (int round = 0; round < 20; ++round) {
        listener::ChangeDelivery delivery;
        SentChanges windows;
        std::thread watcher([&] {
            for (int n = 0; n < 500; ++n)
                delivery.deliver(change(n), windows.send);
        });
        delivery.open(windows.send);
        watcher.join();
        ASSERT_EQ(windows.numbers(), upTo(500)) << "round " << round;
    }
}

// A list page that goes mid-delivery (reloaded, or its render process ended) and a new one that
// listens: the new one gets every change not stored, once and in the order read, whether the old one
// was sent it or it came in between; nothing goes to nobody meanwhile.
TEST(ChangeDelivery, APageThatGoesMidDeliveryLeavesEveryUnstoredChangeToTheNextOnce)
{
    listener::ChangeDelivery delivery;
    SentChanges gone;
    SentChanges next;
    delivery.open(gone.send);
    for (int n = 0; n < 4; ++n)
        delivery.deliver(change(n), gone.send);
    // The old page stored 1 before it went; its word on 2 still comes after it went.
    delivery.stored(gone.sent[1]["change_id"].get<std::uint64_t>());
    delivery.pageLeft();
    delivery.stored(gone.sent[2]["change_id"].get<std::uint64_t>());
    for (int n = 4; n < 6; ++n)
        delivery.deliver(change(n), gone.send);
    EXPECT_EQ(gone.numbers(), upTo(4));
    EXPECT_EQ(delivery.open(next.send), 4u);
    delivery.deliver(change(6), next.send);
    EXPECT_EQ(next.numbers(), (std::vector<int>{0, 3, 4, 5, 6}));
    // Each keeps its id: the old page's word on one it was sent counts for the new page too.
    EXPECT_EQ(next.sent[0]["change_id"], gone.sent[0]["change_id"]);
    EXPECT_FALSE(delivery.stored(gone.sent[1]["change_id"].get<std::uint64_t>()));
}

// Pages come and go while the watcher reads: each page gets every change it is sent once, in the
// order read, and only while it is the one that listens; the last one gets them all.
TEST(ChangeDelivery, PagesThatComeAndGoWhileChangesAreReadGetEachOnceInOrder)
{
    for (int round = 0; round < 20; ++round) {
        listener::ChangeDelivery delivery;
        std::mutex mutex;
        int listening = -1; // the page that listens now; none between one going and the next listening
        std::vector<std::vector<int>> heard(8);
        bool toNobody = false;
        // Every window hears what is sent; only the page that listens stores it.
        const listener::ChangeDelivery::Send send = [&](json payload) {
            std::lock_guard lock(mutex);
            if (listening < 0)
                toNobody = true;
            else
                heard[std::size_t(listening)].push_back(payload["n"]);
        };
        const auto listen = [&](int page) {
            std::lock_guard lock(mutex);
            listening = page;
        };
        std::thread watcher([&] {
            for (int n = 0; n < 500; ++n)
                delivery.deliver(change(n), send);
        });
        for (int page = 0; page < int(heard.size()); ++page) {
            listen(page);
            delivery.open(send);
            std::this_thread::yield();
            if (page + 1 < int(heard.size())) {
                delivery.pageLeft();
                listen(-1);
            }
        }
        watcher.join();
        std::lock_guard lock(mutex);
        EXPECT_FALSE(toNobody) << "round " << round;
        for (const std::vector<int> &numbers : heard)
            EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()) &&
                        std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end())
                << "round " << round;
        ASSERT_EQ(heard.back(), upTo(500)) << "round " << round;
    }
}

TEST(ChangeDelivery, EachBoundCostsOnlyTheOldestChangesThatPassIt)
{
    // At most 100 bytes, 10 changes held before the page listens and 20 unstored in all. Changes are
    // numbered in the order read, those restored first.
    struct Copies {
        int count;
        std::size_t bytes;
    };
    const struct {
        const char *name;
        bool listening; // from the start: every change is sent as it comes
        int restored;   // of 1 byte each, before any change is read
        std::vector<Copies> read;
        std::vector<int> kept;
        std::vector<std::size_t> dropped; // the sizes the log names, in order
    } cases[] = {
        {"within every bound", false, 0, {{10, 10}}, upTo(10), {}},
        {"five held, then one past the byte bound alone", false, 0, {{5, 1}, {1, 101}}, upTo(6), {}},
        {"five sent, then one past the byte bound alone", true, 0, {{5, 1}, {1, 101}}, upTo(6), {}},
        {"fifteen restored, then one past the byte bound alone", true, 15, {{1, 101}}, upTo(16), {}},
        {"a second past the byte bound alone costs only the first", true, 0, {{5, 1}, {1, 101}, {1, 1}, {1, 101}},
         {0, 1, 2, 3, 4, 6, 7}, {101}},
        {"the total one byte past the byte bound", false, 0, {{2, 50}, {1, 1}}, {1, 2}, {50}},
        {"one held past the count of held", false, 0, {{11, 1}}, between(1, 11), {1}},
        {"one sent past the count of unstored", true, 0, {{21, 1}}, between(1, 21), {1}},
        {"one restored past the count of unstored", true, 21, {}, between(1, 21), {1}},
    };
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        listener::ChangeDelivery delivery(100, 10, 20);
        SentChanges windows;
        if (c.listening)
            delivery.open(windows.send);
        int n = 0;
        if (c.restored > 0) {
            std::vector<json> restored;
            for (; n < c.restored; ++n)
                restored.push_back(change(n));
            delivery.restore(std::move(restored));
        }
        for (const Copies &copies : c.read)
            for (int i = 0; i < copies.count; ++i)
                delivery.deliver(change(n++, copies.bytes), windows.send);
        // What is kept unstored: all of it goes out, in order, when the page listens (again).
        SentChanges kept;
        delivery.open(kept.send);
        EXPECT_EQ(kept.numbers(), c.kept) << c.name;
        // One line for each change dropped, naming its type and size only.
        std::vector<std::string> lines;
        for (const std::size_t bytes : c.dropped)
            lines.push_back(std::string(c.listening ? "未存储的剪贴板变化过多，不再为下次启动保留最早的"
                                                    : "列表页面尚未开始接收，放弃最早的剪贴板变化") +
                            ": type text, " + std::to_string(bytes) + " bytes");
        EXPECT_EQ(log.messages(), lines) << c.name;
    }
}

TEST(ChangeDelivery, OfMoreRestoredChangesThanAJournalKeepsTheNewestGoUnderTheIdsTheJournalGivesThem)
{
    test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
    listener::ChangeDelivery delivery(std::size_t(1) << 20, 10, listener::kMaxKeptChanges);
    SentChanges windows;
    std::vector<json> restored;
    for (int n = 0; n <= int(listener::kMaxKeptChanges); ++n)
        restored.push_back(change(n, 0));
    delivery.restore(std::move(restored));
    delivery.open(windows.send);
    ASSERT_EQ(windows.sent.size(), listener::kMaxKeptChanges);
    EXPECT_EQ(windows.sent.front()["n"], 1);
    EXPECT_EQ(windows.sent.front()["change_id"], 1);
    EXPECT_EQ(windows.sent.back()["change_id"], listener::kMaxKeptChanges);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 0 bytes"});
}

namespace {

std::vector<int> numbersOf(const std::vector<json> &payloads)
{
    std::vector<int> found;
    for (const json &payload : payloads)
        found.push_back(payload["n"]);
    return found;
}

std::uint64_t idOf(const json &payload)
{
    return payload["change_id"].get<std::uint64_t>();
}

// A journal in a folder of its own, and what it keeps for the next start once written.
struct KeptForNextStart {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("change_delivery_kept_" + std::to_string(::getpid()));
    std::filesystem::path file = listener::journalPath(folder, 1);

    KeptForNextStart() { std::filesystem::create_directories(folder); }
    ~KeptForNextStart() { std::filesystem::remove_all(folder); }
    KeptForNextStart(const KeptForNextStart &) = delete;
    KeptForNextStart &operator=(const KeptForNextStart &) = delete;

    std::vector<int> numbers() const { return numbersOf(listener::readUnstoredJournals({file}).changes); }
};

} // namespace

TEST(ChangeDelivery, WhatThePageHasNotStoredIsHandedOverInOrderAtTheEnd)
{
    const struct {
        const char *name;
        int sentBeforeOpen;
        int sentAfterOpen;
        std::vector<int> storedByPage; // indexes into what was sent
        std::vector<int> left;
    } cases[] = {
        {"nothing stored", 2, 2, {}, {0, 1, 2, 3}},
        {"some stored, out of order", 2, 3, {3, 0}, {1, 2, 4}},
        {"all stored", 1, 2, {0, 1, 2}, {}},
        {"the page never listened", -3, 0, {}, {0, 1, 2}},
    };
    for (const auto &c : cases) {
        const KeptForNextStart kept;
        listener::ChangeDelivery delivery;
        delivery.keepIn(std::make_shared<listener::ChangeJournal>(kept.file));
        SentChanges windows;
        int n = 0;
        for (int i = 0; i < std::abs(c.sentBeforeOpen); ++i)
            delivery.deliver(change(n++), windows.send);
        if (c.sentBeforeOpen >= 0)
            delivery.open(windows.send);
        for (int i = 0; i < c.sentAfterOpen; ++i)
            delivery.deliver(change(n++), windows.send);
        for (const int index : c.storedByPage)
            delivery.stored(idOf(windows.sent.at(index)));
        EXPECT_EQ(delivery.unstoredCount(), c.left.size()) << c.name;
        delivery.close();
        // Closed: nothing more is sent or kept (the caller is told, to name what it gives up), and a
        // second close changes nothing.
        EXPECT_FALSE(delivery.deliver(change(99), windows.send)) << c.name;
        EXPECT_EQ(int(windows.sent.size()), c.sentBeforeOpen >= 0 ? n : 0) << c.name;
        delivery.close();
        EXPECT_EQ(delivery.unstoredCount(), 0u) << c.name;
        ASSERT_TRUE(delivery.finish(std::chrono::seconds(30))) << c.name;
        EXPECT_EQ(kept.numbers(), c.left) << c.name;
    }
}

TEST(ChangeDelivery, RestoredChangesGoFirstEachMarkedAsPerhapsStoredBefore)
{
    const struct {
        const char *name;
        bool openFirst; // the page listens before the earlier run's journal is read
    } cases[] = {{"read before the page listens", false}, {"read after the page listens", true}};
    for (const auto &c : cases) {
        listener::ChangeDelivery delivery;
        SentChanges windows;
        delivery.beginRestore();
        delivery.deliver(change(2), windows.send); // read at start, before the journal was read
        if (c.openFirst) {
            EXPECT_EQ(delivery.open(windows.send), 0u) << c.name;
            delivery.deliver(change(3), windows.send);
            EXPECT_TRUE(windows.sent.empty()) << c.name << ": nothing goes out before what earlier runs kept";
        }
        delivery.restore({change(0), change(1)});
        if (!c.openFirst) {
            delivery.deliver(change(3), windows.send);
            EXPECT_EQ(delivery.open(windows.send), 4u) << c.name;
        }
        EXPECT_EQ(windows.numbers(), (std::vector<int>{0, 1, 2, 3})) << c.name;
        // An earlier run may have stored those it kept before it heard so.
        std::vector<bool> before;
        for (const json &payload : windows.sent)
            before.push_back(payload.value("delivered_before", false));
        EXPECT_EQ(before, (std::vector<bool>{true, true, false, false})) << c.name;
        // The ids follow the order sent; those restored are the ids their journal lines take.
        EXPECT_EQ(idOf(windows.sent[0]), 1u) << c.name;
        EXPECT_EQ(idOf(windows.sent[1]), 2u) << c.name;
        EXPECT_LT(idOf(windows.sent[1]), idOf(windows.sent[2])) << c.name;
        EXPECT_LT(idOf(windows.sent[2]), idOf(windows.sent[3])) << c.name;
        // An id answered twice, or never sent, changes nothing.
        EXPECT_TRUE(delivery.stored(idOf(windows.sent[1]))) << c.name;
        EXPECT_FALSE(delivery.stored(idOf(windows.sent[1]))) << c.name;
        EXPECT_FALSE(delivery.stored(12345)) << c.name;
        EXPECT_EQ(delivery.unstoredCount(), 3u) << c.name;
    }
}

TEST(ChangeDelivery, RestoredChangesAreBoundedByTheCountOfAllNotByThatOfTheHeld)
{
    // 10 held at most before the page listens, 1,500 kept in all.
    listener::ChangeDelivery delivery(std::size_t(1) << 20, 10, 1500);
    SentChanges windows;
    std::vector<json> restored;
    for (int n = 0; n < 1500; ++n)
        restored.push_back(change(n));
    delivery.restore(std::move(restored));
    for (int n = 1500; n < 1510; ++n)
        delivery.deliver(change(n), windows.send);
    EXPECT_EQ(delivery.open(windows.send), 1500u);
    const std::vector<int> all = upTo(1510);
    // The ten oldest restored ones went to keep 1,500 in all.
    EXPECT_EQ(windows.numbers(), std::vector<int>(all.begin() + 10, all.end()));
}

TEST(ChangeDelivery, TellsWhenNothingIsLeftUnstored)
{
    listener::ChangeDelivery delivery;
    SentChanges windows;
    delivery.open(windows.send);
    int told = 0;
    delivery.whenAllStored([&told] { ++told; });
    delivery.deliver(change(0), windows.send);
    delivery.deliver(change(1), windows.send);
    delivery.stored(idOf(windows.sent[1]));
    EXPECT_EQ(told, 0);
    delivery.stored(idOf(windows.sent[0]));
    EXPECT_EQ(told, 1);
}

TEST(ChangeDelivery, ChangesSentAndNotStoredHaveABoundOfTheirOwn)
{
    // At most 100 bytes and 10 held changes here, and 5 kept unstored in all.
    test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
    const KeptForNextStart kept;
    listener::ChangeDelivery delivery(100, 10, 5);
    delivery.keepIn(std::make_shared<listener::ChangeJournal>(kept.file));
    SentChanges windows;
    delivery.open(windows.send);
    for (int n = 0; n < 8; ++n)
        delivery.deliver(change(n), windows.send);
    // All were sent; only the newest five are kept for a later start.
    EXPECT_EQ(windows.numbers(), upTo(8));
    delivery.close();
    ASSERT_TRUE(delivery.finish(std::chrono::seconds(30)));
    EXPECT_EQ(kept.numbers(), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(log.messages(), std::vector<std::string>(3, "未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 1 bytes"));
}

TEST(ChangeDelivery, AChangePastTheByteBoundsOfTheDeliveryAndTheJournalCostsOnlyItself)
{
    // The delivery holds 1,000 bytes at most, and the journal keeps as much.
    const struct {
        const char *name;
        int restored; // taken over from an earlier run first
        int read;     // small ones read in this run, before the large one
    } cases[] = {{"five read in this run", 0, 5}, {"fifteen restored and being stored", 15, 0}};
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        const KeptForNextStart kept;
        listener::ChangeDelivery delivery(1000, 10, 100);
        auto journal = std::make_shared<listener::ChangeJournal>(kept.file, listener::ChangeJournal::Bounds{1 << 20, 1000, 1 << 20});
        delivery.keepIn(journal);
        SentChanges windows;
        delivery.open(windows.send);
        int n = 0;
        listener::KeptChanges earlier{{}, {listener::journalPath(kept.folder, 7)}, {}};
        for (; n < c.restored; ++n)
            earlier.changes.push_back(change(n));
        ASSERT_TRUE(journal->takeOver(earlier)) << c.name;
        delivery.restore(earlier.changes);
        for (int i = 0; i < c.read; ++i)
            delivery.deliver(change(n++), windows.send);
        delivery.deliver(change(n, 1001), windows.send);
        EXPECT_EQ(delivery.unstoredCount(), std::size_t(n + 1)) << c.name;
        // What a run killed now leaves: all but the large one.
        journal->close();
        ASSERT_TRUE(journal->finish(std::chrono::seconds(30))) << c.name;
        EXPECT_EQ(kept.numbers(), upTo(n)) << c.name;
        const std::string refused = "剪贴板变化过大，不为下次启动保留: type text, 1001 bytes";
        EXPECT_EQ(log.messages(), std::vector<std::string>{refused}) << c.name;
    }
}

TEST(ChangeDelivery, EveryChangeKeptIsOnDiskAMomentAfterItIsReadAndLeavesItOnceDoneWith)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("change_delivery_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = listener::journalPath(folder, 1);
    // What a run killed now would leave, once the journal has written what it was handed.
    const auto onDisk = [&](const std::vector<int> &expected) {
        for (int tries = 0; tries < 10000; ++tries) {
            if (numbersOf(listener::readUnstoredJournals({file}).changes) == expected)
                return expected;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return numbersOf(listener::readUnstoredJournals({file}).changes);
    };
    {
        listener::ChangeDelivery delivery(300, 10, 100);
        delivery.keepIn(std::make_shared<listener::ChangeJournal>(file));
        SentChanges windows;
        // Held before the page listens, and sent: both on disk.
        delivery.deliver(change(0), windows.send);
        EXPECT_EQ(onDisk({0}), std::vector<int>{0});
        delivery.open(windows.send);
        delivery.deliver(change(1), windows.send);
        EXPECT_EQ(onDisk({0, 1}), (std::vector<int>{0, 1}));
        delivery.stored(listener::kMaxKeptChanges + 1);
        EXPECT_EQ(onDisk({1}), std::vector<int>{1});
        // Past the bound the oldest goes from the journal too.
        delivery.deliver(change(2, 300), windows.send);
        EXPECT_EQ(onDisk({2}), std::vector<int>{2});
        EXPECT_EQ(delivery.unstoredCount(), 1u);
        delivery.close();
        EXPECT_TRUE(delivery.finish(std::chrono::seconds(30)));
    }
    EXPECT_EQ(onDisk({2}), std::vector<int>{2});
    std::filesystem::remove_all(folder);
}

// A copy that the journal lets go of for its own bound and that the delivery lets go of later is
// told once, whichever comes first; the journal's word is enough for one the delivery keeps on.
TEST(ChangeDelivery, ACopyLetGoOfByTheJournalAndTheDeliveryIsToldOnce)
{
    const auto lineOf = [](int n) {
        return "{\"id\":" + std::to_string(listener::kMaxKeptChanges + 1 + std::size_t(n)) + ",\"change\":" +
               listener::journalText(change(n, 100 + std::size_t(n))) + "}\n";
    };
    for (const bool journalFirst : {true, false}) {
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        const KeptForNextStart kept;
        // The journal keeps two of these, the delivery three.
        listener::ChangeDelivery delivery(1 << 20, 10, 3);
        delivery.keepIn(std::make_shared<listener::ChangeJournal>(
            kept.file, listener::ChangeJournal::Bounds{1 << 20, lineOf(2).size() + lineOf(3).size(), 1 << 20}));
        SentChanges windows;
        delivery.open(windows.send);
        for (int n = 0; n < 3; ++n)
            delivery.deliver(change(n, 100 + std::size_t(n)), windows.send);
        // The journal has let copy 0 go before the delivery does, or they go at once.
        if (journalFirst)
            ASSERT_TRUE(test_support::waitUntil([&] { return kept.numbers() == std::vector<int>{1, 2}; }));
        delivery.deliver(change(3, 103), windows.send);
        delivery.close();
        ASSERT_TRUE(delivery.finish(std::chrono::seconds(30)));
        EXPECT_EQ(kept.numbers(), (std::vector<int>{2, 3}));
        std::vector<std::string> told = log.messages();
        std::sort(told.begin(), told.end());
        EXPECT_EQ(told, (std::vector<std::string>{"未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 100 bytes",
                                                  "未存储的剪贴板变化过多，不再为下次启动保留最早的: type text, 101 bytes"}))
            << (journalFirst ? "the journal first" : "as they come");
    }
}
