/*
 * Checks what a pick in the tray menu leads to, at two depths. The first test feeds a table of ids
 * to handleTrayMenuEvent with recording callbacks and compares the calls, stdout and stderr. The
 * second takes its callbacks from applicationTrayActions, so a real process service and event bus
 * take part, and a fake process control keeps the steps of exit and restart in order.
 */
#include "tray/menu_handler.h"

#include "host/app_handle.h"
#include "host/event_bus.h"
#include "host/services/process_service.h"
#include "platform/fake/fake_process_control.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vellumine;

std::string joined(const std::vector<std::string> &parts)
{
    std::string out;
    for (const auto &part : parts)
        out += (out.empty() ? "" : ", ") + part;
    return out;
}

// The two settings come first so that a row can fill them in braces and leave calls empty. The
// callbacks hold this, so a Recorder must outlive the actions it hands out.
struct Recorder {
    bool listening = false;
    bool broadcastFails = false;
    std::vector<std::string> calls;

    tray::TrayActions actions()
    {
        // Filled by position, so the order must follow the members of TrayActions. Start and stop
        // have the same signature: swapped, they would still compile.
        return {
            [this] { return listening; },
            [this] { calls.push_back("start"); },
            [this] { calls.push_back("stop"); },
            [this](const std::string &event) {
                // Thrown before the call is recorded, so the failing rows expect no calls. The
                // text is expected on stderr, which means the handler catches the exception.
                if (broadcastFails)
                    throw std::runtime_error("event bus closed");
                calls.push_back("broadcast " + event);
            },
            [this] { calls.push_back("exit"); },
            [this] { calls.push_back("restart"); },
        };
    }
};

TEST(TrayMenuHandler, EachPick)
{
    // One id can lead to different calls: clipboard_monitor stops when listening is true and
    // starts when it is false. A failed settings broadcast leaves stdout empty, so the line about
    // opening the window may only be printed once the broadcast went through.
    const struct {
        const char *id;
        bool listening;
        bool broadcastFails;
        const char *calls;
        const char *out;
        const char *err;
    } cases[] = {
        {"exit", false, false, "exit", "", ""},
        {"restart", false, false, "exit, restart", "", ""},
        {"settings", false, false, "broadcast open-settings", "打开设置窗口\n", ""},
        {"about", false, false, "broadcast open-about", "", ""},
        {"check_update", false, false, "broadcast check-update", "", ""},
        {"clipboard_monitor", true, false, "stop", "停止监听剪贴板\n", ""},
        {"clipboard_monitor", false, false, "start", "开始监听剪贴板\n", ""},
        {"quit", false, false, "", "菜单项 \"quit\" 未处理\n", ""},
        {"settings", false, true, "", "", "event bus closed\n"},
        {"about", false, true, "", "", "event bus closed\n"},
    };
    for (const auto &c : cases) {
        Recorder recorder{c.listening, c.broadcastFails};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        tray::handleTrayMenuEvent(recorder.actions(), c.id);
        // Both captures end before the expectations, so a failure message reaches the real output.
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(joined(recorder.calls), c.calls) << c.id;
        EXPECT_EQ(out, c.out) << c.id;
        EXPECT_EQ(err, c.err) << c.id;
    }
}

// QCoreApplication keeps a reference to argc, so this and argv live as long as the program.
int argc = 1;
char arg0[] = "menu_handler_test";
char *argv[] = {arg0, nullptr};

TEST(TrayMenuHandler, ApplicationActionsEndRelaunchAndBroadcast)
{
    QCoreApplication app(argc, argv);
    host::ApplicationContext context;
    host::EventBus events;
    host::AppHandle handle(context, {}, events, nullptr);
    platform::FakeProcessControl process("/opt/vellumine/vellumine", {"--flag1", "--flag2"});
    // The release goes into the fake's own list of steps, so its place between exit and start can
    // be checked.
    host::services::ProcessService service(process, [&process] { process.steps.push_back("release lock"); });
    handle.addService(&service);
    std::vector<std::string> heard;
    // dump() writes the payload as JSON, so an empty string is heard as two quote marks.
    events.addSink([&heard](const host::HostEvent &event) { heard.push_back(event.name + " " + event.payload.dump()); });

    const tray::TrayActions actions = tray::applicationTrayActions(handle);
    tray::handleTrayMenuEvent(actions, "exit");
    EXPECT_EQ(joined(process.steps), "exit");
    EXPECT_EQ(process.exitCode, 0);

    // The fake keeps adding to its records. Clearing them makes the steps and the exit code below
    // those of the restart alone.
    process.steps.clear();
    process.exitCode.reset();
    tray::handleTrayMenuEvent(actions, "restart");
    // The lock is free before the new process starts, so it does not hand over to this one.
    EXPECT_EQ(joined(process.steps), "exit, release lock, start, exit");
    ASSERT_EQ(process.started.size(), 1u);
    EXPECT_EQ(process.started[0].program, "/opt/vellumine/vellumine");
    EXPECT_EQ(process.started[0].arguments, (std::vector<std::string>{"--flag1", "--flag2"}));
    EXPECT_EQ(process.exitCode, 0);

    process.steps.clear();
    // A start that fails is still a step, and the exit with code 0 still follows.
    process.startSucceeds = false;
    testing::internal::CaptureStderr();
    tray::handleTrayMenuEvent(actions, "restart");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(joined(process.steps), "exit, release lock, start, exit");
    EXPECT_EQ(process.exitCode, 0);

    testing::internal::CaptureStdout();
    for (const char *id : {"settings", "about", "check_update"})
        tray::handleTrayMenuEvent(actions, id);
    testing::internal::GetCapturedStdout();
    // Lets deliveries posted to the event loop arrive before heard is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(joined(heard), "open-settings \"\", open-about \"\", check-update \"\"");
}

} // namespace
