#include "host/command_args.h"
#include "host/command_error.h"
#include "host/dispatcher.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <future>

using namespace vellumine;
using host::CommandAnswer;
using nlohmann::json;

namespace {

// Member order matters: the dispatcher is built from the permissions, table and pool above it, and
// is destroyed before them.
struct Fixture {
    host::PermissionAuthority permissions{config::commandGrantRows()};
    host::CommandTable table;
    QThreadPool pool;
    host::Dispatcher dispatcher{permissions, table, nullptr, &pool};

    Fixture()
    {
        table.add("echo_text", host::RunOn::UiThread, [](const json &args, const host::CallContext &) {
            return json(host::CommandArgs(args, "echo_text").string("content"));
        });
        // The explicit return type is needed because the body only throws; without it the lambda
        // would return void and not fit a handler that yields json.
        table.add("fails", host::RunOn::UiThread,
                  [](const json &, const host::CallContext &) -> json { throw host::CommandError("重启失败"); });
        // Yields true only when run off the application's own thread, so a QCoreApplication must
        // exist before this is called.
        table.add("on_worker", host::RunOn::Task, [](const json &, const host::CallContext &) {
            return json(QThread::currentThread() != QCoreApplication::instance()->thread());
        });
        // Echoes the scope numbers the dispatcher put into the call context, which lets a test see
        // what the permission lookup granted.
        table.add("plugin:fs|read_file", host::RunOn::UiThread, [](const json &, const host::CallContext &call) {
            return json(call.scopeNumbers);
        });
        // Counts its runs, so a test can tell a refusal made beforehand from a failure after the
        // handler ran. It captures this, so the fixture must stay where it was built.
        table.add("plugin:window|maximize", host::RunOn::UiThread,
                  [this](const json &, const host::CallContext &) { ++maximised; return json(); });
    }

    // Turns the callback interface into a blocking call. The caller defaults to local content in
    // the "list" window; false as the second field makes it remote.
    CommandAnswer call(const std::string &command, json args, host::Caller caller = {"list", true})
    {
        std::promise<CommandAnswer> promise;
        int answers = 0;
        dispatcher.dispatch({command, std::move(args), caller}, [&](CommandAnswer answer) {
            // Setting a promise twice throws, so only the first answer reaches it and a repeat
            // shows up in the count instead. The count is raised before the promise is set, so the
            // read after get() sees it even when a worker answered.
            if (++answers == 1)
                promise.set_value(std::move(answer));
        });
        auto result = promise.get_future().get();
        EXPECT_EQ(answers, 1);
        return result;
    }

    int maximised = 0;
};

// QCoreApplication keeps a reference to argc and uses argv for its whole lifetime, so both live at
// namespace scope.
int argc = 1;
char arg0[] = "dispatcher_test";
char *argv[] = {arg0, nullptr};

} // namespace

TEST(Dispatcher, AnswersEachCallOnceWithItsValueOrErrorText)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    // Names match exactly: other case or a trailing space finds nothing, and the space is kept in
    // the message, hence the two blanks before "not found". Extra keys such as "format" are
    // ignored, while a null content is a type error, not a missing key. For failures, value holds
    // the error text.
    const struct {
        const char *command;
        json args;
        bool ok;
        json value;
    } cases[] = {
        {"echo_text", {{"content", "a"}, {"format", "text"}, {"app", "ignored"}}, true, "a"},
        {"echo_text", json::object(), false, "invalid args `content` for command `echo_text`: command echo_text missing required key content"},
        {"echo_text", {{"content", 5}}, false, "invalid args `content` for command `echo_text`: invalid type: integer `5`, expected a string"},
        {"echo_text", {{"content", nullptr}}, false, "invalid args `content` for command `echo_text`: invalid type: null, expected a string"},
        {"fails", json::object(), false, "重启失败"},
        {"ECHO_TEXT", json::object(), false, "Command ECHO_TEXT not found"},
        {"echo_text ", json::object(), false, "Command echo_text  not found"},
        {"plugin:fs|read_file", json::object(), true, json::array({2})},
        {"plugin:sql|select", json::object(), false, "Command plugin:sql|select not found"},
    };
    for (const auto &c : cases) {
        const auto answer = f.call(c.command, c.args);
        EXPECT_EQ(answer.ok, c.ok) << c.command;
        EXPECT_EQ(answer.value, c.value) << c.command;
    }
}

TEST(Dispatcher, RefusesWithheldCommandsAndRemoteContentWithoutRunningThem)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    // The command is in the table and the caller is local, so the refusal comes from the
    // permissions and not from a failed lookup.
    EXPECT_FALSE(f.call("plugin:window|maximize", json::object()).ok);
    EXPECT_EQ(f.maximised, 0);
    // Differs from the default caller only in the flag; both commands below succeed for local
    // content.
    const host::Caller remote{"list", false};
    EXPECT_FALSE(f.call("echo_text", {{"content", "a"}}, remote).ok);
    EXPECT_FALSE(f.call("plugin:fs|read_file", json::object(), remote).ok);
}

TEST(Dispatcher, RunsTasksOnTheWorkerPool)
{
    QCoreApplication app(argc, argv);
    Fixture f;
    const auto answer = f.call("on_worker", json::object());
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, true);
}

// A wait on a hung mount or a silent server holds only the threads of its own kind: the store and
// sql work of every window still runs.
TEST(Dispatcher, WaitsOnPathsAndTheOutsideWorldNeverTakeTheSharedThreads)
{
    QCoreApplication app(argc, argv);
    host::PermissionAuthority permissions{config::commandGrantRows()};
    host::CommandTable table;
    QThreadPool shared, pathPool, outside;
    // With one thread each, a single stuck task fills a pool, so any work wrongly sent to it could
    // not start.
    for (QThreadPool *pool : {&shared, &pathPool, &outside})
        pool->setMaxThreadCount(1);
    host::PathThreads paths(&pathPool);
    host::Dispatcher dispatcher{permissions, table, nullptr, {&shared, &paths, &outside}};
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    // Captures the shared future by value, so both registered copies wait on the same release.
    const auto stuck = [released](const json &, const host::CallContext &) {
        released.wait();
        return json();
    };
    table.add("stat_on_hung_mount", host::RunOn::Task, stuck, host::CommandLane::Paths);
    table.add("title_from_silent_server", host::RunOn::Task, stuck, host::CommandLane::Beside);
    // Names no lane, so it belongs on the shared pool.
    table.add("select", host::RunOn::Task, [](const json &, const host::CallContext &) { return json(1); });
    for (const char *command : {"stat_on_hung_mount", "title_from_silent_server"})
        dispatcher.dispatch({command, json::object(), {"list", true}}, [](CommandAnswer) {});

    std::promise<CommandAnswer> answered;
    dispatcher.dispatch({"select", json::object(), {"settings", true}},
                        [&answered](CommandAnswer answer) { answered.set_value(std::move(answer)); });
    // The release comes only after this answer. If a stuck command had taken the shared thread,
    // this would block forever rather than fail.
    EXPECT_EQ(answered.get_future().get().value, 1);
    release.set_value();
    pathPool.waitForDone();
}

// Calls of a look at a path go by their path and window: the same look at a path that hangs, asked
// again and again, is made once more at most, and the window's other paths and the other windows'
// calls answer meanwhile; every caller gets the answer.
TEST(Dispatcher, SharedLooksAtAHungPathAreMadeOnceAndHoldNothingElse)
{
    QCoreApplication app(argc, argv);
    host::PermissionAuthority permissions{config::commandGrantRows()};
    host::CommandTable table;
    QThreadPool pathPool;
    // Room for all 17 calls at once, so a low running count comes from sharing and not from a full
    // pool.
    pathPool.setMaxThreadCount(64);
    host::PathThreads paths(&pathPool);
    host::Dispatcher dispatcher{permissions, table, nullptr, {QThreadPool::globalInstance(), &paths, QThreadPool::globalInstance()}};
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<int> looks{0};
    table.addPathCommand("look", [&](const json &args, const host::CallContext &) {
        // Counted before the wait, so a look that hangs is included.
        ++looks;
        if (args.at("path") == "/mnt/hung/a.txt")
            released.wait();
        return json(args.at("path"));
    }, {.pathsOf = {}, .shared = true});

    std::atomic<int> hungAnswers{0};
    for (int i = 0; i < 17; ++i)
        dispatcher.dispatch({"look", {{"path", "/mnt/hung/a.txt"}}, {"list", true}}, [&](CommandAnswer answer) {
            EXPECT_EQ(answer.value, "/mnt/hung/a.txt");
            ++hungAnswers;
        });
    for (const char *window : {"list", "settings"}) {
        std::promise<CommandAnswer> answered;
        dispatcher.dispatch({"look", {{"path", "/home/b.txt"}}, {window, true}},
                            [&answered](CommandAnswer answer) { answered.set_value(std::move(answer)); });
        // Answered while the other path still hangs, since the release comes later.
        EXPECT_EQ(answered.get_future().get().value, "/home/b.txt") << window;
    }
    // A piece counts as running until just after it has answered.
    EXPECT_TRUE(test_support::waitUntil([&] { return paths.running() == 1u; })) << paths.running();
    release.set_value();
    pathPool.waitForDone();
    EXPECT_EQ(hungAnswers, 17);
    // Two looks serve the 17 hung calls: the first, and one more shared by those that came while
    // it ran. The other two are /home/b.txt, looked at once for each window, as windows do not
    // share.
    EXPECT_EQ(looks, 2 + 2);
}

TEST(CommandThreads, StuckTasksAreAbandonedAtTheEndAndFinishedOnesLetItGoOn)
{
    QCoreApplication app(argc, argv);
    std::promise<void> release;
    {
        host::CommandThreads threads;
        // The task owns its share of the future, so it can still wait safely after threads is
        // gone.
        threads.lanes().outside->start([released = release.get_future().share()] { released.wait(); });
        threads.paths().start({"/home/a.txt"}, [] {});
        // The finished path task does not count against the deadline; the stuck one makes this
        // false.
        EXPECT_FALSE(threads.finish(std::chrono::milliseconds(50)));
        // Leaving the scope must not join the stuck thread.
    }
    release.set_value();
    host::CommandThreads idle;
    idle.paths().start({"/home/a.txt"}, [] {});
    // The minute is only an upper limit for a slow machine; finish returns true once the work is
    // done.
    EXPECT_TRUE(idle.finish(std::chrono::seconds(60)));
}

TEST(Dispatcher, AnswerOnceIgnoresLaterAnswers)
{
    int count = 0;
    auto answer = host::answerOnce([&](CommandAnswer) { ++count; });
    answer(CommandAnswer::success(1));
    answer(CommandAnswer::error("late"));
    EXPECT_EQ(count, 1);
}

TEST(CommandArgs, TypeMessagesNameWhatWasFound)
{
    const json args = {{"b", true}, {"f", 1.5}, {"a", json::array()}, {"o", json::object()}, {"s", "x"}, {"n", nullptr}};
    const host::CommandArgs taken(args, "read_tar_data");
    // Runs the call and returns the CommandError text. "no error" stands for a call that did not
    // throw, so a mismatch reads clearly.
    const auto message = [&](auto take) {
        try {
            take();
        } catch (const host::CommandError &error) {
            return std::string(error.what());
        }
        return std::string("no error");
    };
    const std::string prefix = "invalid args `path` for command `read_tar_data`: ";
    // The temporary json lives until the end of the full expression, so string() must be called
    // within it.
    EXPECT_EQ(message([&] { host::CommandArgs(json{{"path", true}}, "read_tar_data").string("path"); }),
              prefix + "invalid type: boolean `true`, expected a string");
    EXPECT_EQ(message([&] { host::CommandArgs(json{{"path", 1.5}}, "read_tar_data").string("path"); }),
              prefix + "invalid type: floating point `1.5`, expected a string");
    EXPECT_EQ(message([&] { host::CommandArgs(json{{"path", json::array()}}, "read_tar_data").string("path"); }),
              prefix + "invalid type: sequence, expected a string");
    EXPECT_EQ(message([&] { host::CommandArgs(json{{"path", json::object()}}, "read_tar_data").string("path"); }),
              prefix + "invalid type: map, expected a string");
    // The dispatcher's borrowed texts, by key, wherever they are taken.
    for (const char *key : {"pluginId", "windowName"}) {
        // The key alone decides the wording: these two say "borrowed string" through both string
        // and optionalString, while pluginName below, under the same command, says plain "string".
        EXPECT_EQ(message([&] { host::CommandArgs(json{{key, 1}}, "x").string(key); }),
                  "invalid args `" + std::string(key) + "` for command `x`: invalid type: integer `1`, expected a borrowed string");
        EXPECT_EQ(message([&] { host::CommandArgs(json{{key, false}}, "x").optionalString(key); }),
                  "invalid args `" + std::string(key) + "` for command `x`: invalid type: boolean `false`, expected a borrowed string");
    }
    EXPECT_EQ(message([&] { host::CommandArgs(json{{"pluginName", 1}}, "x").string("pluginName"); }),
              "invalid args `pluginName` for command `x`: invalid type: integer `1`, expected a string");
    // A binary payload has no keys, so it gets its own message instead of one about a missing key.
    EXPECT_EQ(message([&] { host::CommandArgs(json::binary({1, 2}), "read_tar_data").string("path"); }),
              prefix + "command read_tar_data expected a value for key path but the IPC call used a bytes payload");
    // value passes null through, while optionalString treats null and an absent key alike.
    EXPECT_TRUE(taken.value("n").is_null());
    EXPECT_EQ(taken.optionalString("n"), std::nullopt);
    EXPECT_EQ(taken.optionalString("missing"), std::nullopt);
}
