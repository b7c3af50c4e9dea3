#include "host/log_recorder.h"
#include "listener/change_delivery.h"
#include "listener/change_journal.h"

#include <gtest/gtest.h>

#include <unistd.h>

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

std::vector<int> upTo(int count)
{
    std::vector<int> numbers(count);
    for (int i = 0; i < count; ++i)
        numbers[i] = i;
    return numbers;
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

TEST(ChangeDelivery, WhatIsHeldHasABoundAndTheOldestGoFirst)
{
    // At most 100 bytes and 10 changes here.
    const struct {
        const char *name;
        int changes;
        std::size_t bytes;
        std::vector<int> kept; // the first and the last sent
    } cases[] = {
        {"more changes than are held", 12, 1, {2, 11}},
        {"more bytes than are held", 3, 40, {1, 2}},
        {"one change larger than the bound", 2, 101, {1, 1}},
        {"within both bounds", 10, 10, {0, 9}},
    };
    for (const auto &c : cases) {
        test::LogRecorder log(host::LogLevel::Warn, "vellumine_lib::listener");
        listener::ChangeDelivery delivery(100, 10);
        SentChanges windows;
        for (int n = 0; n < c.changes; ++n)
            delivery.deliver(change(n, c.bytes), windows.send);
        delivery.open(windows.send);
        const auto numbers = windows.numbers();
        ASSERT_FALSE(numbers.empty()) << c.name;
        // The first kept and the last: everything before the first was dropped.
        EXPECT_EQ(numbers.front(), c.kept[0]) << c.name;
        EXPECT_EQ(numbers.back(), c.kept[1]) << c.name;
        EXPECT_EQ(int(numbers.size()), c.changes - c.kept[0]) << c.name;
        // One line for each change dropped, naming its type and size only.
        const std::string line = "列表页面尚未开始接收，放弃最早的剪贴板变化: type text, " + std::to_string(c.bytes) + " bytes";
        EXPECT_EQ(log.messages(), std::vector<std::string>(c.kept[0], line)) << c.name;
    }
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
        // Closed: nothing more is sent or kept, and a second close changes nothing.
        delivery.deliver(change(99), windows.send);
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
