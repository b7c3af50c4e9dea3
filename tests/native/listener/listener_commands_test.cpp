#include "host/app_handle.h"
#include "host/command_table.h"
#include "host/event_bus.h"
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
    events.addSink([&heard](const host::HostEvent &event) {
        if (event.name == "clipboard-change")
            heard.push_back(event.payload["content"]);
    });
    host::CommandTable table;
    listener::registerListenerCommands(table);
    const auto deliver = [&](const char *window) {
        const host::CallContext call{QString::fromUtf8(window), &handle, {}};
        const json answer = std::get<host::CommandBody>(table.find("deliver_clipboard_changes")->body)(json::object(), call);
        QCoreApplication::processEvents();
        return answer;
    };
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
    watcherReads("copied later");
    EXPECT_EQ(heard, (std::vector<std::string>{"copied while the windows start", "copied later"}));
}
