#include "host/held_messages.h"
#include "host/message_budget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>
#include <vector>

using namespace vellumine::host;

namespace {
int argc = 1;
char arg0[] = "held_messages_test";
char *argv[] = {arg0, nullptr};

struct HeldFixture : ::testing::Test {
    QCoreApplication app{argc, argv};
    // Small bounds: 1,000 bytes for one page, 1,500 for all, 100 of its own for each.
    MessageBudget budget{1000, 1500, 100};
    HeldMessages held{budget};

    std::string holdOne(const std::string &page, const QByteArray &text)
    {
        HeldMessages::Held one = held.hold(page, {text});
        EXPECT_EQ(one.refusal, "");
        return one.tickets.empty() ? std::string() : one.tickets[0];
    }
};
} // namespace

TEST_F(HeldFixture, EachTicketGivesItsTextOnceAndOnlyToItsPage)
{
    const QByteArray text(300, 'x');
    const HeldMessages::Held both = held.hold("list", {text, "second"});
    ASSERT_EQ(both.tickets.size(), 2u);
    EXPECT_NE(both.tickets[0], both.tickets[1]);
    EXPECT_EQ(both.tickets[0].size(), 32u);
    EXPECT_EQ(budget.heldFor("list"), 306);

    // Another page gets nothing, and the text stays for its own page.
    QByteArray taken;
    EXPECT_EQ(held.take(both.tickets[0], "tags", taken), HeldMessages::Take::OtherPage);
    held.release(both.tickets[0], "tags");
    EXPECT_EQ(held.take(both.tickets[0], "list", taken), HeldMessages::Take::Taken);
    EXPECT_EQ(taken, text);
    EXPECT_EQ(held.take(both.tickets[0], "list", taken), HeldMessages::Take::Gone);
    EXPECT_EQ(budget.heldFor("list"), 6);

    held.release(both.tickets[1], "list");
    EXPECT_EQ(held.take(both.tickets[1], "list", taken), HeldMessages::Take::Gone);
    EXPECT_EQ(held.take("not-a-ticket", "list", taken), HeldMessages::Take::Gone);
    EXPECT_EQ(budget.held(), 0);
}

TEST_F(HeldFixture, WhatPassesAPagesBoundOrTheWholeBoundIsNotHeldAtAll)
{
    holdOne("list", QByteArray(900, 'a'));
    // All or nothing: the second text would pass the page's bound.
    const HeldMessages::Held refused = held.hold("list", {QByteArray(50, 'b'), QByteArray(51, 'c')});
    EXPECT_TRUE(refused.tickets.empty());
    EXPECT_EQ(refused.refusal, "the host holds at most 1000 bytes of large messages for one window");
    EXPECT_EQ(budget.heldFor("list"), 900);

    // Another page has a bound of its own, up to what all pages may hold together...
    holdOne("tags", QByteArray(600, 'd'));
    const HeldMessages::Held overall = held.hold("editor", {QByteArray(101, 'e')});
    EXPECT_TRUE(overall.tickets.empty());
    EXPECT_EQ(overall.refusal, "the host holds at most 1500 bytes of large messages for all windows together");
    // ...but what others hold never takes the room each page has of its own.
    holdOne("editor", QByteArray(100, 'e'));
    EXPECT_EQ(budget.held(), 1600);
    EXPECT_TRUE(held.hold("editor", {QByteArray(1, 'e')}).tickets.empty());

    // A page that goes gives back what it held.
    held.releasePage("list");
    EXPECT_EQ(budget.heldFor("list"), 0);
    EXPECT_EQ(budget.held(), 700);
    holdOne("editor", QByteArray(800, 'f'));
}

// An event's text is one in memory for every window it goes to.
TEST_F(HeldFixture, ATextHeldForSeveralPagesCountsOnceForAllOfThem)
{
    const QByteArray shared(600, 's');
    const std::string forList = holdOne("list", shared);
    const std::string forTags = holdOne("tags", shared);
    holdOne("editor", shared);
    EXPECT_EQ(budget.heldFor("tags"), 600);
    EXPECT_EQ(budget.held(), 600);
    // Counted anew once it is gone.
    holdOne("about", QByteArray(800, 'n'));
    EXPECT_TRUE(held.hold("settings", {QByteArray(101, 'o')}).tickets.empty());

    QByteArray taken;
    EXPECT_EQ(held.take(forList, "list", taken), HeldMessages::Take::Taken);
    held.release(forTags, "tags");
    EXPECT_EQ(budget.held(), 1400);
    held.releasePage("editor");
    EXPECT_EQ(budget.held(), 800);
}

TEST_F(HeldFixture, TextsNobodyFetchedAreDroppedAfterTheirTimeAndGiveTheirRoomBack)
{
    const std::string early = holdOne("list", "early");
    const std::string late = holdOne("list", "late");
    const auto now = HeldMessages::Clock::now();
    held.dropExpired(now + HeldMessages::kKeepFor / 2);
    QByteArray taken;
    EXPECT_EQ(held.take(early, "list", taken), HeldMessages::Take::Taken);
    held.dropExpired(now + HeldMessages::kKeepFor + std::chrono::seconds(1));
    EXPECT_EQ(held.take(late, "list", taken), HeldMessages::Take::Gone);
    EXPECT_EQ(budget.held(), 0);
}

// Taking is safe from any thread; the texts are held on the GUI thread.
TEST(HeldMessages, TakesFromSeveralThreads)
{
    QCoreApplication app(argc, argv);
    MessageBudget budget;
    HeldMessages held(budget);
    std::vector<std::vector<std::pair<std::string, QByteArray>>> tickets(4);
    for (int t = 0; t < 4; ++t) {
        const std::string page = "page" + std::to_string(t);
        for (int i = 0; i < 200; ++i) {
            const QByteArray text = QByteArray::number(t * 1000 + i);
            tickets[t].emplace_back(held.hold(page, {text}).tickets.at(0), text);
        }
    }
    std::vector<std::thread> workers;
    std::vector<int> taken(4, 0);
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&, t] {
            const std::string page = "page" + std::to_string(t);
            for (const auto &[ticket, text] : tickets[t]) {
                QByteArray back;
                if (held.take(ticket, page, back) == HeldMessages::Take::Taken && back == text)
                    ++taken[t];
            }
        });
    for (auto &worker : workers)
        worker.join();
    EXPECT_EQ(taken, std::vector<int>(4, 200));
    EXPECT_EQ(budget.held(), 0);
}
