#include "host/log_recorder.h"
#include "listener/change_delivery.h"

#include <gtest/gtest.h>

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
    // A page that starts listening again gets nothing twice.
    EXPECT_EQ(delivery.open(windows.send), 0u);
    delivery.deliver(change(4), windows.send);
    EXPECT_EQ(windows.numbers(), upTo(5));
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
