/*
 * Runs a helper executable as a plugin and checks what PluginRunner answers, hands to the process
 * and leaves behind. The fixture builds plugin, data and log paths under a temporary folder;
 * install links the helper in under a mode name, run makes a runner for one call, and runWith
 * waits for its answer. Some tests keep a runner of their own, to change the settings under it,
 * reach it through the dispatcher or destroy it while plugins run. Pid files in the data folder
 * let them check that processes were reaped or ended.
 */
#include "host/services/temp_folder.h"
#include "host/dispatcher.h"
#include "host/log_recorder.h"
#include "host/services/setting_value.h"
#include "windows/plugin_commands.h"
#include "windows/plugin_runner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace vellumine;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// An answer with its value taken as a string; text holds the reply when ok is true and the error
// otherwise.
struct Outcome {
    bool ok = false;
    std::string text;
};

// A plugin folder whose executables are the test helper under the names that pick its behaviour.
struct PluginRunnerTest : ::testing::Test {
    // Declared first because the paths below are initialised from it.
    test::TempFolder temp;
    // nullopt stands for a settings file without the key, which differs from a stored value of the
    // wrong type.
    std::optional<json> pluginPath = json(temp / "plugins");
    bool storeFails = false;
    std::string dataDir = temp / "data";
    std::string logDir = temp / "logs";

    PluginRunnerTest() { fs::create_directories(dataDir); }

    std::unique_ptr<windows::PluginRunner> makeRunner()
    {
        // pluginPath as settings.json holds it, read as the program reads it.
        windows::PluginRunnerContext context{[this]() {
                                                 // Both members are read through this at the time of
                                                 // the call, so a test can change them under a runner
                                                 // that already exists.
                                                 if (storeFails)
                                                     throw std::runtime_error("store unavailable");
                                                 return host::settingValue("pluginPath", pluginPath);
                                             },
                                             dataDir, logDir, "com.marn.Vellumine"};
        return std::make_unique<windows::PluginRunner>(std::move(context));
    }

    // Installs the helper as plugin ID's executable MODE.
    void install(const std::string &mode, const std::string &id = "sample")
    {
        // Mode "echo" of plugin "sample" becomes plugins/sample/rust/echo. create_symlink throws
        // if the link exists, so a test installs each mode only once per id.
        const fs::path folder = fs::path(temp / "plugins") / id / "rust";
        fs::create_directories(folder);
        fs::create_symlink(VELLUMINE_PLUGIN_HELPER, folder / mode);
    }

    Outcome run(const std::string &name, json payload = "payload", const std::string &id = "sample",
                const std::string &cmd = "go")
    {
        auto runner = makeRunner();
        return runWith(*runner, {id, name, cmd, std::move(payload)});
    }

    static Outcome runWith(windows::PluginRunner &runner, windows::PluginCall call)
    {
        // The callback refers to this local promise, so the function has to stay in get() until
        // the answer has been set. The value must be a JSON string, for errors as well as replies,
        // or get<std::string>() throws.
        std::promise<Outcome> answered;
        runner.run(call, [&](host::CommandAnswer answer) {
            answered.set_value({answer.ok, answer.value.get<std::string>()});
        });
        return answered.get_future().get();
    }

    // stoi throws on an empty text, so this may be called only once the helper has written its id.
    pid_t helperPid() const { return std::stoi(temp.read("data/helper.pid")); }
};

// True for a zombie as well, since its /proc entry stays until the parent has waited for it. That
// makes this the check for reaping, where processRuns checks only for ending.
bool processExists(pid_t pid)
{
    return fs::exists("/proc/" + std::to_string(pid));
}

// Not ended: a zombie whose new parent has not reaped it yet has ended.
bool processRuns(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The line reads like "123 (name) S ...". The name may itself contain ")", so the last one is
    // searched for, and the state letter stands two characters after it.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A killed process closes its descriptors a moment before it has ended.
bool endsSoon(pid_t pid)
{
    // Polls for about ten seconds at most.
    for (int i = 0; i < 1000 && processRuns(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !processRuns(pid);
}

// The reply is cut as text and not parsed: two_objects keeps both objects, which together are not
// one JSON document, and the call still succeeds.
TEST_F(PluginRunnerTest, RepliesAreCutToTheOutermostObjectAndTrimmed)
{
    struct Case {
        const char *mode;
        const char *reply;
    };
    const Case cases[] = {
        {"chatty", "{\"ok\":true}"},            // a log line and a line break before, a line break after
        {"two_objects", "{\"a\":1} {\"b\":2}"}, // from the first "{" to the last "}"
        {"bare_word", "ready"},                 // no "{" at all
        {"brace_before", "} then {"},           // the only "}" before the first "{"
        {"silent", ""},                         // nothing written is an empty success
    };
    for (const Case &c : cases) {
        install(c.mode);
        const Outcome outcome = run(c.mode);
        EXPECT_TRUE(outcome.ok) << c.mode << ": " << outcome.text;
        EXPECT_EQ(outcome.text, c.reply) << c.mode;
    }
}

TEST_F(PluginRunnerTest, FailuresAnswerTheirErrorText)
{
    struct Case {
        const char *mode;
        const char *error;
    };
    // A negative code is the number of the signal that ended the process, so -15 is SIGTERM.
    // Invalid bytes are treated differently by stream: on standard error each becomes U+FFFD and
    // the message survives, on standard output they fail the call.
    const Case cases[] = {
        {"exit3", "Plugin exited with error (code 3): something broke\n"},
        {"bad_stderr", "Plugin exited with error (code 2): bad \xEF\xBF\xBD byte"},
        {"terminated", "Plugin exited with error (code -15): "},
        {"bad_utf8", "Invalid UTF-8 from plugin: invalid UTF-8 sequence of 1 byte at byte 6"},
        {"over_cap", "Plugin process failed: more than 16 MiB on its standard output"},
    };
    for (const Case &c : cases) {
        install(c.mode);
        const Outcome outcome = run(c.mode);
        EXPECT_FALSE(outcome.ok) << c.mode;
        EXPECT_EQ(outcome.text, c.error) << c.mode;
    }
    install("missing_target");
    // Removes the link and not the helper it points to. The folder stays, so it is the spawn
    // itself that fails.
    fs::remove(fs::path(temp / "plugins") / "sample/rust/missing_target");
    EXPECT_EQ(run("missing_target").text, "Failed to spawn plugin: No such file or directory");
}

TEST_F(PluginRunnerTest, TheRequestIsOneCompactDocumentWithSortedMembers)
{
    install("echo");
    const json payload = {{"b", 1}, {"a", {{"z", "x/y \"q\" \x01\t"}, {"m", 1.5}}}, {"c", "\xE5\x9B\xBE"}};
    const Outcome outcome = run("echo", payload, "sample", "open");
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(outcome.text, "{\"cmd\":\"open\",\"payload\":{\"a\":{\"m\":1.5,\"z\":\"x/y \\\"q\\\" \\u0001\\t\"},\"b\":1,"
                            "\"c\":\"\xE5\x9B\xBE\"}}");

    // The list window's payload is itself a JSON text: it travels as a string.
    const Outcome text = run("echo", "{\"itemId\":3}", "sample", "open");
    EXPECT_EQ(text.text, "{\"cmd\":\"open\",\"payload\":\"{\\\"itemId\\\":3}\"}");
}

TEST_F(PluginRunnerTest, ThePluginStartsCleanWithThePluginVariables)
{
    install("probe");
    // What this process has set up must not reach the plugin.
    ::signal(SIGPIPE, SIG_IGN);
    // A signal mask is inherited by new threads and by child processes, and survives exec, as an
    // ignored SIGPIPE does. Without a reset in the child the plugin would start with both.
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
    // Left open across exec unless the runner closes it; the helper would then list more than
    // 0,1,2.
    const int leaked = ::open("/dev/null", O_RDONLY); // no close-on-exec
    ::setenv("PLUGIN_TEST_INHERITED", "kept", 1);
    ::setenv("VELLUMINE_IDENTIFIER", "stale", 1);

    const Outcome outcome = run("probe");

    ::close(leaked);
    // The process state is put back before the first ASSERT, because a failed ASSERT returns at
    // once and would leave it changed for the tests that follow.
    pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::unsetenv("PLUGIN_TEST_INHERITED");
    ::unsetenv("VELLUMINE_IDENTIFIER");
    ASSERT_TRUE(outcome.ok) << outcome.text;
    EXPECT_EQ(json::parse(outcome.text), json({{"arguments", 0},
                                               {"descriptors", "0,1,2"},
                                               {"sigpipeDefault", true},
                                               {"blockedSignals", 0},
                                               {"dataDir", dataDir},
                                               {"identifier", "com.marn.Vellumine"},
                                               {"logs", logDir},
                                               {"inherited", "kept"}}));

    // Unknown folders: "." for the data folder, and an empty (not a missing) log variable.
    dataDir.clear();
    // run makes a new runner, so the cleared folders take effect on the next call.
    logDir.clear();
    const json unknown = json::parse(run("probe").text);
    EXPECT_EQ(unknown["dataDir"], ".");
    EXPECT_EQ(unknown["logs"], "");
}

TEST_F(PluginRunnerTest, BothOutputsDrainWhileALargeRequestIsWritten)
{
    install("flood");
    // 2 MiB is far more than a pipe holds by default, so the request cannot be written in one go.
    // If the runner did not read the outputs meanwhile, it and the plugin could block on each
    // other's full pipes.
    const std::string big(2 << 20, 'p');
    const Outcome outcome = run("flood", big);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    // The frame around the payload is 25 bytes and each p takes one, so the helper must count
    // 2097152 + 25 = 2097177 bytes, with no line break after the document.
    EXPECT_EQ(outcome.text, "{\"read\":" + std::to_string(big.size() + std::string("{\"cmd\":\"go\",\"payload\":\"\"}").size()) + "}");
}

TEST_F(PluginRunnerTest, AClosedInputFailsTheWriteAndTheChildIsStillReaped)
{
    install("closes_stdin");
    // The request must exceed the pipe's buffer: a small one could be accepted whole before the
    // helper closes its end, and the write would succeed.
    const Outcome outcome = run("closes_stdin", std::string(4 << 20, 'p'));
    EXPECT_EQ(outcome.text, "Failed to write to plugin stdin: Broken pipe");
    EXPECT_FALSE(processExists(helperPid())) << "the child was left behind";

    install("over_cap");
    run("over_cap");
    EXPECT_FALSE(processExists(helperPid())) << "the killed child was left behind";
}

TEST_F(PluginRunnerTest, RefusedNamesAndFoldersStartNothing)
{
    // A plugin that would leave a trace if it ran, at every place a refused name could lead to.
    install("probe");
    // The name "../x" would lead from sample/rust to sample/x, so the helper is placed there too.
    fs::create_symlink(VELLUMINE_PLUGIN_HELPER, fs::path(temp / "plugins") / "sample" / "x");
    struct Case {
        std::string id;
        std::string name;
        const char *error;
    };
    const Case cases[] = {
        {"", "probe", "Invalid plugin id: \"\""},
        {"..", "probe", "Invalid plugin id: \"..\""},
        {"a/b", "probe", "Invalid plugin id: \"a/b\""},
        {std::string("sample\0x", 8), "probe", "Invalid plugin id: \"sample\\u0000x\""},
        {"sample", "../x", "Invalid plugin executable name: \"../x\""},
        {"sample", "", "Invalid plugin executable name: \"\""},
    };
    auto runner = makeRunner();
    for (const Case &c : cases) {
        const Outcome outcome = runWith(*runner, {c.id, c.name, "go", "payload"});
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.text, c.error);
    }

    struct Setting {
        std::optional<json> value;
        bool storeFails;
        const char *error;
    };
    // An empty, relative, absent or non-text path gives one message and a store that throws gives
    // another. The last row has a usable path, so its error can come only from the throw.
    const Setting settings[] = {
        {json(""), false, "插件路径获取失败"},
        {json("plugins"), false, "插件路径获取失败"},
        {std::nullopt, false, "插件路径获取失败"},
        {json(5), false, "插件路径获取失败"},
        {json(temp / "plugins"), true, "插件文件夹获取失败"},
    };
    for (const Setting &s : settings) {
        pluginPath = s.value;
        storeFails = s.storeFails;
        EXPECT_EQ(runWith(*runner, {"sample", "probe", "go", "payload"}).text, s.error);
    }
    EXPECT_EQ(runner->runningPlugins(), 0u);
}

TEST_F(PluginRunnerTest, LogsTheCallWithThePayloadAsASize)
{
    install("silent");
    pluginPath = json(temp / "plugins/"); // a trailing "/" is not doubled
    test::LogRecorder log(host::LogLevel::Info, "vellumine_lib::windows::plugin_runner");
    run("silent", {{"filePath", "/home/me/secret.txt"}}, "sample", "open");
    // The payload {"filePath":"/home/me/secret.txt"} is 34 bytes long as compact JSON. Only that
    // size is logged, which keeps the user's path out of the log.
    const std::vector<std::string> expected = {
        "invoke_external_plugin: sample, silent, open, <34 bytes>",
        "plugin_path: " + (temp / "plugins/sample/rust/silent"),
        "app_data_dir: " + dataDir,
        "log_path: " + logDir,
    };
    EXPECT_EQ(log.messages(), expected);
}

// Hung plugins hold threads of their own: the pool's workers keep answering other commands.
TEST_F(PluginRunnerTest, HungPluginsDoNotHoldTheWorkersAndEndWithTheRunner)
{
    install("hang");
    auto runner = makeRunner();
    host::CommandTable table;
    windows::registerPluginCommands(table, *runner);
    table.add("quick", host::RunOn::Task, [](const json &, const host::CallContext &) { return json("done"); });
    host::PermissionAuthority permissions{config::commandGrantRows()};
    QThreadPool pool;
    // With a single worker, one hung plugin that occupied it would be enough to keep "quick" from
    // running.
    pool.setMaxThreadCount(1);
    host::Dispatcher dispatcher{permissions, table, nullptr, &pool};

    std::vector<std::future<Outcome>> hung;
    for (int i = 0; i < 2; ++i) {
        // Shared with the callback, because the answer comes long after this loop pass has ended.
        auto promise = std::make_shared<std::promise<Outcome>>();
        hung.push_back(promise->get_future());
        dispatcher.dispatch({"invoke_external_plugin",
                             {{"pluginId", "sample"}, {"pluginName", "hang"}, {"cmd", "go"}, {"payload", nullptr}},
                             {"list", true}},
                            [promise](host::CommandAnswer answer) {
                                promise->set_value({answer.ok, answer.value.get<std::string>()});
                            });
    }
    std::promise<json> quick;
    dispatcher.dispatch({"quick", json::object(), {"list", true}},
                        [&](host::CommandAnswer answer) { quick.set_value(answer.value); });
    auto quickAnswer = quick.get_future();
    ASSERT_EQ(quickAnswer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(quickAnswer.get(), "done");
    // A zero wait only asks for the state: timeout means that the call is still unanswered.
    for (auto &call : hung)
        EXPECT_EQ(call.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Both plugins must be running before the runner goes, since the expected -15 needs a process
    // that SIGTERM can end.
    while (runner->runningPlugins() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    runner.reset();
    for (auto &call : hung)
        EXPECT_EQ(call.get().text, "Plugin exited with error (code -15): ");
}

// At exit each plugin's whole process group is ended, and the calls are waited for only so long.
TEST_F(PluginRunnerTest, AtExitThePluginGroupsEndAndTheirCallsAnswer)
{
    struct Case {
        const char *mode;
        bool leavesChild;
        const char *answer;
    };
    const Case cases[] = {
        // Answers, but a child in its group keeps the outputs open: SIGTERM ends the child.
        {"background_child", true, "{}"},
        // SIGTERM is not enough: SIGKILL after the grace.
        {"ignores_term", false, "Plugin process failed: the program is ending"},
        // A child outside the group holds the outputs: the call is given up all the same.
        {"escaping_child", true, "Plugin process failed: the program is ending"},
    };
    for (const Case &c : cases) {
        install(c.mode);
        // Removes the ids of the previous case; otherwise the wait below would end at once and the
        // checks would look at old processes.
        fs::remove(temp / "data/helper.pid");
        fs::remove(temp / "data/child.pid");
        auto runner = makeRunner();
        auto answered = std::make_shared<std::promise<Outcome>>();
        auto outcome = answered->get_future();
        runner->invoke({"sample", c.mode, "go", nullptr}, [answered](host::CommandAnswer answer) {
            answered->set_value({answer.ok, answer.value.get<std::string>()});
        });
        // The helper notes the child's id last, once everything is set up.
        const char *noted = c.leavesChild ? "data/child.pid" : "data/helper.pid";
        // Waits up to about thirty seconds for the helper to be ready, so that the runner is not
        // destroyed during the plugin's setup.
        for (int i = 0; i < 3000 && temp.read(noted).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(temp.read(noted).empty()) << c.mode << " did not start";
        const pid_t plugin = helperPid();
        // 0 means no child and must never reach kill, which would then signal the test's own
        // process group.
        const pid_t child = c.leavesChild ? std::stoi(temp.read("data/child.pid")) : 0;

        auto ending = std::async(std::launch::async, [&runner] { runner.reset(); });
        ASSERT_EQ(ending.wait_for(std::chrono::seconds(60)), std::future_status::ready) << c.mode << ": the exit hangs";
        // The zero wait requires the answer to be there already when the runner's destructor has
        // returned.
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(0)), std::future_status::ready) << c.mode;
        EXPECT_EQ(outcome.get().text, c.answer) << c.mode;
        EXPECT_TRUE(endsSoon(plugin)) << c.mode;
        // The escaped child is expected to survive the runner, so the test kills it without first
        // waiting for its end. A child in the group must end by itself; if it does not, the check
        // below fails and it is killed as well.
        if (child && (std::string(c.mode) == "escaping_child" || !endsSoon(child))) {
            EXPECT_EQ(std::string(c.mode), "escaping_child") << "the child in its group was left running";
            ::kill(child, SIGKILL);
        }
    }
}

TEST_F(PluginRunnerTest, MissingArgumentsFailBeforeAnythingRuns)
{
    auto runner = makeRunner();
    host::CommandTable table;
    windows::registerPluginCommands(table, *runner);
    host::PermissionAuthority permissions{config::commandGrantRows()};
    QThreadPool pool;
    host::Dispatcher dispatcher{permissions, table, nullptr, &pool};
    std::promise<host::CommandAnswer> answered;
    // The payload key is left out altogether. A null payload counts as present, as the other calls
    // with nullptr show.
    dispatcher.dispatch({"invoke_external_plugin", {{"pluginId", "sample"}, {"pluginName", "x"}, {"cmd", "go"}}, {"list", true}},
                        [&](host::CommandAnswer answer) { answered.set_value(answer); });
    const auto answer = answered.get_future().get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "invalid args `payload` for command `invoke_external_plugin`: command invoke_external_plugin "
                            "missing required key payload");

    const struct {
        json args;
        // The expected type is worded differently for the two arguments, "a borrowed string" for
        // pluginId and "a string" for pluginName, so each has its own row.
        const char *error;
    } wrongTypes[] = {
        {{{"pluginId", 5}, {"pluginName", "x"}, {"cmd", "go"}, {"payload", nullptr}},
         "invalid args `pluginId` for command `invoke_external_plugin`: invalid type: integer `5`, expected a borrowed string"},
        {{{"pluginId", "sample"}, {"pluginName", 5}, {"cmd", "go"}, {"payload", nullptr}},
         "invalid args `pluginName` for command `invoke_external_plugin`: invalid type: integer `5`, expected a string"},
    };
    for (const auto &wrong : wrongTypes) {
        std::promise<host::CommandAnswer> refused;
        dispatcher.dispatch({"invoke_external_plugin", wrong.args, {"list", true}},
                            [&](host::CommandAnswer answer) { refused.set_value(answer); });
        const auto answer = refused.get_future().get();
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, wrong.error);
    }
    EXPECT_EQ(runner->runningPlugins(), 0);
}

} // namespace
