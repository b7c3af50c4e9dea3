/*
 * Checks that events emitted on the bus wait for the GUI thread's event loop and reach the sinks
 * there, in order. Each test creates an application object, registers a sink, emits, and then runs
 * the loop or processes pending events before looking at the results.
 */
#include "host/event_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <thread>

using namespace vellumine::host;

namespace {
// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these are
// globals.
int argc = 1;
char arg0[] = "event_bus_test";
char *argv[] = {arg0, nullptr};
} // namespace

TEST(EventBus, DeliversEmitsFromAnyThreadOnTheGuiThread)
{
    QCoreApplication app(argc, argv);
    EventBus bus;
    std::vector<HostEvent> received;
    bool allOnGuiThread = true;
    bus.addSink([&](const HostEvent &event) {
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == app.thread();
        received.push_back(event);
        // 401 is four threads with 100 events each, plus the targeted one emitted last.
        if (received.size() == 401)
            app.quit();
    });

    std::vector<std::thread> emitters;
    for (int t = 0; t < 4; ++t)
        emitters.emplace_back([&bus, t] {
            for (int i = 0; i < 100; ++i)
                bus.emitEvent("clipboard-change", {{"thread", t}, {"i", i}});
        });
    // Joining before the next emit makes the targeted event the last one queued, which the final
    // check relies on.
    for (auto &emitter : emitters)
        emitter.join();
    bus.emitTo(QStringLiteral("settings"), "open-settings", "");
    // If an event is lost, the loop ends after five seconds and the size check fails instead of
    // the test hanging.
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();

    ASSERT_EQ(received.size(), 401u);
    EXPECT_TRUE(allOnGuiThread);
    // Each thread's events keep their order.
    std::vector<int> next(4, 0);
    for (const auto &event : received) {
        if (event.name != "clipboard-change")
            continue;
        const int thread = event.payload["thread"];
        // The counter holds the number expected next from that thread; events of different threads
        // may interleave freely.
        EXPECT_EQ(event.payload["i"].get<int>(), next[thread]++);
        EXPECT_FALSE(event.targetLabel);
    }
    EXPECT_EQ(received.back().targetLabel, QStringLiteral("settings"));
}

TEST(EventBus, ASinkRemovedStopsReceiving)
{
    QCoreApplication app(argc, argv);
    EventBus bus;
    int count = 0;
    const int sink = bus.addSink([&](const HostEvent &) { ++count; });
    bus.emitEvent("a", nullptr);
    // Delivers "a" while the sink is still registered; without this step it would still be waiting
    // when the sink is removed.
    QCoreApplication::processEvents();
    bus.removeSink(sink);
    bus.emitEvent("b", nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(count, 1);
}

// An emitter that waits hears, once every sink has had the event, why it did not reach its window.
TEST(EventBus, AnEmitterThatWaitsHearsWhyItsEventDidNotArrive)
{
    QCoreApplication app(argc, argv);
    EventBus bus;
    bus.addSink([](const HostEvent &event) {
        // The callback is tested before use because an event may carry none. For "fits" the sink
        // reports nothing, so its emitter hears nullopt.
        if (event.undelivered && event.name == "too-large")
            event.undelivered("no room in " + event.targetLabel->toStdString());
    });
    std::vector<std::optional<std::string>> heard;
    bus.emitTo(QStringLiteral("list"), "too-large", nullptr, {}, [&](std::optional<std::string> why) { heard.push_back(why); });
    bus.emitTo(QStringLiteral("list"), "fits", nullptr, {}, [&](std::optional<std::string> why) { heard.push_back(why); });
    // Even an emit from the GUI thread is queued, so nobody has been answered yet.
    EXPECT_TRUE(heard.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::optional<std::string>>{"no room in list", std::nullopt}));
}
