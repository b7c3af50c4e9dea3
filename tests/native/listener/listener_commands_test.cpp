#include "host/app_handle.h"
#include "host/command_table.h"
#include "host/event_bus.h"
#include "listener/change_delivery.h"
#include "listener/handler.h"
#include "listener/listener_commands.h"
#include "listener/listener_state.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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
    events.addSink([&](const host::HostEvent &event) {
        if (event.name != "clipboard-change")
            return;
        heard.push_back(event.payload["content"]);
        payloads.push_back(event.payload);
    });
    host::CommandTable table;
    listener::registerListenerCommands(table);
    const auto call = [&](const char *command, const char *window, const json &args) {
        const host::CallContext context{QString::fromUtf8(window), &handle, {}};
        const json answer = std::get<host::CommandBody>(table.find(command)->body)(args, context);
        QCoreApplication::processEvents();
        return answer;
    };
    // The list tells the newest copy time its history holds.
    const auto deliver = [&](const char *window) { return call("deliver_clipboard_changes", window, {{"newest_copy_time", 5000}}); };
    const auto watcherReads = [&](const char *text) {
        listener::applicationEnvironment(handle).handler.broadcast(listener::textPayload(text, 1));
        QCoreApplication::processEvents();
    };

    watcherReads("copied while the windows start");
    EXPECT_TRUE(heard.empty());
    // Another window's word opens nothing: only the list window stores changes.
    EXPECT_EQ(deliver("about"), 0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(deliver("list"), 1);
    EXPECT_EQ(heard, std::vector<std::string>{"copied while the windows start"});
    // Read at the wall clock's 1, before the list told its newest copy: timed after it.
    EXPECT_GT(payloads[0]["copy_time"].get<std::int64_t>(), 5000);
    watcherReads("copied later");
    EXPECT_EQ(heard, (std::vector<std::string>{"copied while the windows start", "copied later"}));

    // Only the list window's word that a change is stored lets the host forget it.
    const json stored = {{"change_id", payloads[0]["change_id"]}};
    EXPECT_EQ(call("clipboard_change_stored", "about", stored), false);
    EXPECT_EQ(call("clipboard_change_stored", "list", {{"change_id", "1"}}), false);
    EXPECT_EQ(call("clipboard_change_stored", "list", stored), true);
    EXPECT_EQ(listener::changeDelivery().unstoredCount(), 1u);
}
