#include "host/held_messages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>
#include <vector>

using namespace vellumine::host;

namespace {
int argc = 1;
char arg0[] = "held_messages_test";
char *argv[] = {arg0, nullptr};
} // namespace

TEST(HeldMessages, EachTicketGivesItsTextOnceThenNothing)
{
    QCoreApplication app(argc, argv);
    HeldMessages held;
    const QByteArray text(200 * 1024, 'x');
    const std::string first = held.hold(text);
    const std::string second = held.hold(text);
    ASSERT_NE(first, second);
    EXPECT_EQ(first.size(), 32u);

    EXPECT_EQ(held.take(first), text);
    EXPECT_EQ(held.take(first), std::nullopt);
    // Another page's ticket for the same text is its own.
    held.release(second);
    EXPECT_EQ(held.take(second), std::nullopt);
    EXPECT_EQ(held.take("not-a-ticket"), std::nullopt);
}

TEST(HeldMessages, TextsNobodyFetchedAreDroppedAfterTheirTime)
{
    QCoreApplication app(argc, argv);
    HeldMessages held;
    const std::string early = held.hold("early");
    const std::string late = held.hold("late");
    const auto now = HeldMessages::Clock::now();
    held.dropExpired(now + HeldMessages::kKeepFor / 2);
    EXPECT_EQ(held.take(early), QByteArray("early"));
    held.dropExpired(now + HeldMessages::kKeepFor + std::chrono::seconds(1));
    EXPECT_EQ(held.take(late), std::nullopt);
}

TEST(HeldMessages, HoldsAndTakesFromSeveralThreads)
{
    QCoreApplication app(argc, argv);
    HeldMessages held;
    std::vector<std::thread> workers;
    std::vector<int> taken(4, 0);
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const QByteArray text = QByteArray::number(t * 1000 + i);
                if (held.take(held.hold(text)) == text)
                    ++taken[t];
            }
        });
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(taken, std::vector<int>(4, 200));
}
