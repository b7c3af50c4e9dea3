/*
 * Drives the listener through its registered commands and through its shutdown path. The first
 * test plays the watcher and the windows on one thread: changes go in by the application
 * environment's handler, and an event sink shows when they come out. The second runs a real
 * watcher thread over a fake clipboard and begins the end while a read is in progress, then looks
 * for that copy in the journal. Both work on the delivery object returned by changeDelivery(),
 * which the code under test uses too.
 */
#include "host/app_handle.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "listener/change_delivery.h"
#include "listener/change_journal.h"
#include "listener/handler.h"
#include "listener/listener_commands.h"
#include "listener/listener_state.h"
#include "listener/unstored_journal.h"
#include "platform/fake/fake_clipboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

using namespace vellumine;
using nlohmann::json;

namespace {

int argc = 1;
char arg0[] = "listener_commands_test";
char *argv[] = {arg0, nullptr};

} // namespace

TEST(ListenerCommands, ChangesReadBeforeTheListListensReachItWhenTheListWindowAsks)
{
    QCoreApplication app(argc, argv);
    host::ApplicationContext context;
    host::EventBus events;
    host::AppHandle handle(context, {}, events, nullptr);
    std::vector<std::string> heard;
    std::vector<json> payloads;
    // Other events are dropped here, so the later checks on heard count clipboard changes alone.
    events.addSink([&](const host::HostEvent &event) {
        if (event.name != "clipboard-change")
            return;
        heard.push_back(event.payload["content"]);
        payloads.push_back(event.payload);
    });
    host::CommandTable table;
    listener::registerListenerCommands(table);
    // Runs a command body as if the named window had called it. The event loop is drained before
    // returning, so anything the command posted has reached the sink by the time the caller
    // checks.
    const auto call = [&](const char *command, const char *window, const json &args) {
        const host::CallContext context{QString::fromUtf8(window), &handle, {}};
        const json answer = std::get<host::CommandBody>(table.find(command)->body)(args, context);
        QCoreApplication::processEvents();
        return answer;
    };
    const auto deliver = [&](const char *window) { return call("deliver_clipboard_changes", window, json::object()); };
    // Enters where a watcher would, with a fixed read time of 1 that the copy_time check below
    // relies on.
    const auto watcherReads = [&](const char *text) {
        listener::applicationEnvironment(handle).handler.broadcast(listener::textPayload(text, 1), {});
        QCoreApplication::processEvents();
    };

    watcherReads("copied while the windows start");
    EXPECT_TRUE(heard.empty());
    // Another window's word opens nothing: only the list window stores changes.
    EXPECT_EQ(deliver("about"), 0);
    EXPECT_TRUE(heard.empty());
    // The answer counts the changes handed over: one was waiting, so 1.
    EXPECT_EQ(deliver("list"), 1);
    EXPECT_EQ(heard, std::vector<std::string>{"copied while the windows start"});
    // It keeps the time it was read at, whatever the history holds.
    EXPECT_EQ(payloads[0]["copy_time"].get<std::int64_t>(), 1);
    // Delivery is open by now, so this change reaches the sink without another command.
    watcherReads("copied later");
    EXPECT_EQ(heard, (std::vector<std::string>{"copied while the windows start", "copied later"}));

    // Only the list window's word that a change is stored lets the host forget it.
    const json stored = {{"change_id", payloads[0]["change_id"]}};
    EXPECT_EQ(call("clipboard_change_stored", "about", stored), false);
    // An id sent as a string is answered false even when the list window sends it.
    EXPECT_EQ(call("clipboard_change_stored", "list", {{"change_id", "1"}}), false);
    EXPECT_EQ(call("clipboard_change_stored", "list", stored), true);
    // Two changes were read and one was reported stored, which leaves one.
    EXPECT_EQ(listener::changeDelivery().unstoredCount(), 1u);
}

TEST(ListenerCommands, TheEndKeepsTheCopyAWatcherIsStillReading)
{
    using namespace std::chrono_literals;
    QCoreApplication app(argc, argv);
    host::ApplicationContext context;
    host::EventBus events;
    host::AppHandle handle(context, {}, events, nullptr);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("listener_commands_end_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path journal = listener::journalPath(folder, 1);
    // The journal has to be set before the watcher starts, so that the copy it delivers has a file
    // to be kept in.
    listener::changeDelivery().keepIn(std::make_shared<listener::ChangeJournal>(journal));

    auto contents = std::make_shared<platform::FakeClipboardContents>();
    auto updates = std::make_shared<platform::FakeUpdates>();
    contents->text = "a large text";
    std::promise<void> reading;
    std::atomic_bool told{false};
    // The end begins while the watcher is still reading the copy, which takes it a moment more.
    contents->afterRead = [&] {
        // Only the first read signals and sleeps; a second set_value on the promise would throw on
        // the watcher's thread.
        if (told.exchange(true))
            return;
        reading.set_value();
        std::this_thread::sleep_for(300ms);
    };
    listener::ListenerEnvironment environment;
    // Hands the copy to the shared delivery with a sender that discards it. Nothing ever reports
    // it stored, so it must turn up in the journal.
    environment.handler.broadcast = [](json payload, const std::string &about) {
        return listener::changeDelivery().deliver(std::move(payload), [](json) {}, about);
    };
    environment.handler.settings = [](const std::string &) { return json(); };
    environment.makeClipboard = [contents] { return std::make_unique<platform::FakeClipboardBackend>(contents); };
    environment.makeUpdateSource = [updates] { return std::make_unique<platform::FakeUpdateSource>(updates); };
    environment.broadcast = [](const std::string &, const json &) {};
    environment.postToGui = [](std::function<void()>) {};
    environment.idleWait = 5ms;
    listener::listenerState().start(environment);
    updates->pending += 1;
    // Returns once the watcher is inside its read, with about 300ms of it left, so the end below
    // overlaps the read.
    reading.get_future().wait();

    // Far longer than the read: the end waits for the watcher, not on the bound.
    listener::keepUnstoredChanges(handle, 60s);
    // The journal is read only after its writing is confirmed; otherwise the loop below could find
    // it incomplete.
    ASSERT_TRUE(listener::unstoredChangesWritten(10s));
    std::vector<std::string> kept;
    for (const json &payload : listener::readUnstoredJournals({journal}).changes)
        kept.push_back(payload["content"]);
    EXPECT_EQ(kept, std::vector<std::string>{"a large text"});
    // The later wait at exit finds the watcher joined.
    EXPECT_TRUE(listener::shutdownClipboardListener(0ms));
    std::filesystem::remove_all(folder);
}
